/*
 * Runs a modal-style countdown that ends by pressing its own OK button. Each show sets the count
 * afresh and starts the one-second timer, each tick displays and lowers the count, and hiding
 * stops the timer. The stage is worked out once, in the constructor, not at each show.
 */
#include "shell/mainwindow/DialogQelClose.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include "shell/mainwindow/MainTimers.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"

namespace {
constexpr int kOkWidth = 417;
}

// CustomizeWindowHint with only the title hint leaves out the default title bar buttons, such as
// close.
TDlgQelClose::TDlgQelClose(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("自動關閉系統"));
    L_001 = new QLabel(this);
    L_001->setWordWrap(true);
    Label1 = new QLabel(QStringLiteral("倒數 : "), this);
    L_002 = new QLabel(this);
    btnOk = new QPushButton(QStringLiteral("確定"), this);
    btnOk->setFixedWidth(kOkWidth);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->hide();
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* count = new QHBoxLayout;
    count->addStretch();
    count->addWidget(Label1);
    count->addWidget(L_002);
    count->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(L_001);
    layout->addLayout(count);
    layout->addWidget(btnOk, 0, Qt::AlignHCenter);
    layout->addWidget(btnCancel);

    CloseformTimer = new QTimer(this);
    CloseformTimer->setInterval(1000);
    connect(CloseformTimer, &QTimer::timeout, this, &TDlgQelClose::CloseformTimerTimer);

    const QString now = NowHHNN();
    stage = AutoCloseStartStage(now);
    QelLog(QStringLiteral("NowTime : ") + now + QStringLiteral(" stage = ") + QString::number(stage));
}

TDlgQelClose::~TDlgQelClose() { instanceSlot_.Reset(); }

void TDlgQelClose::showEvent(QShowEvent* event)
{
    TimeCnt = CountFrom;
    // Names the second and third windows whichever one is closing.
    L_001->setText(QStringLiteral(" ") + ClsBegin + u'-' + ClsEnd + QStringLiteral(" 與 ") + ClsBegin1 + u'-' + ClsEnd1
                   + QStringLiteral(" 準備資料中 , 系統自動關閉 "));
    L_002->clear();
    // The size must be final before the move, as centring uses rect().
    adjustSize();
    if (const QScreen* s = screen()) move(s->geometry().center() - rect().center());
    CloseformTimer->start();
    QDialog::showEvent(event);
}

void TDlgQelClose::hideEvent(QHideEvent* event)
{
    CloseformTimer->stop();
    QDialog::hideEvent(event);
}

void TDlgQelClose::CloseformTimerTimer()
{
    // The first tick shows 20 and the twentieth shows 1; the one after finds 0 and presses OK.
    // That hides the dialog, which stops the timer, and the rest of this tick only updates the
    // label and count.
    if (TimeCnt < 1) btnOk->click();
    L_002->setText(QString::number(TimeCnt));
    --TimeCnt;
}

// QDialog passes both Esc and a window close to reject(); as the dialog stays visible, its
// closeEvent then ignores the close.
void TDlgQelClose::reject()
{
    // The close cannot be called off.
}
