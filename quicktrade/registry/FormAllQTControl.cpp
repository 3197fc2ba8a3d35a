/*
 * Builds a panel with a fixed row of menu actions above a scrolling grid of window buttons.
 * ReFreshAllQT throws the grid away and rebuilds it from the window registry, placing each button
 * by QTButtonRect. A click on an action goes to the main form as a menu code, while a click on a
 * window button acts on that window directly.
 */
#include "quicktrade/registry/FormAllQTControl.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include "common/TextUtil.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/ladder/QuickTradeCore.h"
#include "shell/mainwindow/FormMain.h"

namespace {

struct TPanelAction {
    const char16_t* Caption;
    const char* Code;
};

// The position matters: ActionButton(i) and ActionCode(i) both follow this order.
const TPanelAction kActions[5] = {
    {u"新增閃電", "frmQuickTrade"}, {u"多選閃電", "MuitiQT"}, {u"全部顯示", "AllQTRE"},
    {u"全部隱藏", "AllQTMin"},      {u"自動排列", "QTAlign"},
};

constexpr int kClientWidth = 479;
constexpr int kClientHeight = 54;

int PrimaryScreenWidth()
{
    // With no screen the width is 0, which QTButtonRect turns into a single column.
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

} // namespace

// ---- TQTButton -------------------------------------------------------------------

TQTButton::TQTButton(QWidget* AOwner, QWidget* aQT) : QPushButton(AOwner), fqt_(aQT)
{
    connect(this, &QPushButton::clicked, this, &TQTButton::QTBOnClick);
}

void TQTButton::QTBOnClick()
{
    // The QPointer reads null once the window is destroyed, so a button left from before the next
    // refresh does nothing.
    QWidget* w = fqt_.data();
    if (!w) return;
    // Tested before isVisible(), because Qt reports a minimised window as visible too and it would
    // be hidden instead of restored.
    if (w->isMinimized()) {
        w->showNormal();
    } else if (w->isVisible()) {
        w->hide();
    } else {
        w->show();
        w->raise();
        w->activateWindow();
    }
}

// ---- Tfrm_AllQTControl -----------------------------------------------------------

Tfrm_AllQTControl::Tfrm_AllQTControl(QWidget* owner)
    : T_FrmBase(owner, Qt::Window | Qt::WindowStaysOnTopHint), ScreenWidth(PrimaryScreenWidth)
{
    setObjectName(QStringLiteral("frm_AllQTControl"));
    setWindowTitle(QStringLiteral("閃電控制面板"));
    auto* top = new QHBoxLayout;
    top->setContentsMargins(2, 2, 2, 2);
    for (int i = 0; i < 5; ++i) {
        actions_[i] = new QPushButton(QString::fromUtf16(kActions[i].Caption), this);
        const QString code = QString::fromLatin1(kActions[i].Code);
        // The code is captured by value, as the click comes long after this loop. The main form is
        // looked up at click time.
        connect(actions_[i], &QPushButton::clicked, this, [code] {
            if (FrmMain()) FrmMain()->GoMenuAction(code);
        });
        top->addWidget(actions_[i]);
    }
    top->addStretch();
    scroll_ = new QScrollArea(this);
    box_ = new QWidget;
    scroll_->setWidget(box_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(scroll_, 1);
    resize(kClientWidth, kClientHeight + 120);
    FormCreate();
}

Tfrm_AllQTControl::~Tfrm_AllQTControl() { instanceSlot_.Reset(); }

const char* Tfrm_AllQTControl::ActionCode(int i) { return kActions[i].Code; }

QRect Tfrm_AllQTControl::QTButtonRect(int i, int screenWidth)
{
    // A screen narrower than one button still gets one per row.
    const int n = std::max(1, screenWidth / kBtnStepX);
    return QRect((i % n) * kBtnStepX, (i / n) * kBtnStepY, kBtnWidth, kBtnHeight);
}

QList<TQTButton*> Tfrm_AllQTControl::QTButtons() const
{
    return box_->findChildren<TQTButton*>(QString(), Qt::FindDirectChildrenOnly);
}

void Tfrm_AllQTControl::ReFreshAllQT(bool isFouceRefresh)
{
    if (!isVisible() && !isFouceRefresh) return;
    // Done before the registry is checked, so without a registry the panel ends up with no window
    // buttons.
    qDeleteAll(QTButtons());
    if (!dlgSelFtrOpt()) return;
    const int screenWidth = ScreenWidth ? ScreenWidth() : 0;
    QRect all;
    int i = 0;
    for (const TQuickTradeEntry& e : dlgSelFtrOpt()->QuickTradeForms()) {
        auto* b = new TQTButton(box_, e.Form);
        b->setText(e.Core ? e.Core->Texts().ProductCaption : QString());
        b->setGeometry(QTButtonRect(i++, screenWidth));
        // A child added to a parent that is already visible stays hidden until it is shown.
        b->show();
        all = all.united(b->geometry());
    }
    // The box has no layout, so it is sized by hand for the scroll area. QRect::right() is one
    // less than the width from 0: one button gives 79 + 1 = 80 by 30, and no buttons give 0 by 0.
    box_->resize(all.right() + 1, all.bottom() + 1);
}
