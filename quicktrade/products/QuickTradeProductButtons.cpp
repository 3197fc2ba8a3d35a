// TfrmQuickTrade: the product buttons of the right panel, their tabs and
// list files, and the product-list editor's button.
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include "common/OwnerOnly.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/XPosDefs.h"
#include "quicktrade/products/DialogQTList.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/settings/SiteSettings.h"

namespace {

constexpr int kButtons = TQuickTradeAccountPanel::kButtons;
// Tab positions on ts001: 0 to 4 are the numbered lists with a file each, 5 to 9 the choice tabs,
// 10 and 11 two pages of the open positions, 12 the recent list. LoadQTList branches on these
// indexes, so a tab inserted or moved must be matched here.
constexpr int kFirstChoiceTab = 5;
constexpr int kLastChoiceTab = 9;
constexpr int kPositionsTab = 10;
constexpr int kPositions2Tab = 11;
constexpr int kRecentTab = 12;

// The list file of a window tab: "1".."5" and "暫" have their own.
QString ListFile(int tab)
{
    // Window and editor number their tabs separately: 3 stays 3, 12 becomes the editor's own
    // kRecentTab, and any other index falls back to 0, the first list.
    const int editorTab = tab >= 0 && tab <= 4 ? tab : tab == kRecentTab ? TdlgQTList::kRecentTab : 0;
    if (dlgQTList()) return dlgQTList()->FilePath(editorTab);
    return QCoreApplication::applicationDirPath() + u'/' + TdlgQTList::FileName(editorTab);
}

int ListSize()
{
    // The stored value is passed on unclamped, so the caller has to range-check it before using it
    // as an array index. A missing dialog or key gives 0.
    return dlgQuickTradeSettings()
               ? dlgQuickTradeSettings()->ConfigIni().ReadInteger(QStringLiteral("Quick Trade"),
                                                                  QStringLiteral("QTLstSize"), 0)
               : 0;
}

// The ids of the account's open positions, those without an underlying stock first.
QStringList PositionIds(TXAcc* xacc)
{
    // Each entry is an id behind a one-character sort key, "0" without an underlying stock and "1"
    // with one. B without and A with become "0B" and "1A", sort in that order, and come out as B,
    // A once the key is cut off.
    QStringList keyed;
    if (!xacc || !xacc->XAccFtrOpts) return keyed;
    for (const auto& it : *xacc->XAccFtrOpts) {
        const TXAccFtrOpt* p = it.obj;
        auto* fo = p ? dynamic_cast<TFtrOpt*>(p->FtrOpt()) : nullptr;
        if (!fo || !fo->Contract() || !TQuickTradeCore::HasOpenPosition(p)) continue;
        QString id;
        // NewId for futures and Id10 for options are the same forms MarkCurrentInQTList compares,
        // so a held contract can be marked on the position tabs.
        if (auto* f = dynamic_cast<TFtr*>(fo)) id = f->NewId;
        else if (auto* o = dynamic_cast<TOpt*>(fo)) id = o->Id10();
        else continue;
        // Products without an underlying stock sort first.
        const QString key = (fo->StkId().isEmpty() ? QStringLiteral("0") : QStringLiteral("1")) + id;
        // Several position entries may name the same contract; it gets one button.
        if (!keyed.contains(key)) keyed << key;
    }
    std::sort(keyed.begin(), keyed.end());
    for (QString& k : keyed) k.remove(0, 1);
    return keyed;
}

void AddErrE(const QString& msg)
{
    if (dlgErr()) dlgErr()->addErr(QStringLiteral("E"), msg);
    else AddErr(msg);
}

} // namespace

void TfrmQuickTrade::InitProductButtons()
{
    auto* list = new QWidget(lay_.plRPanel());
    list->setObjectName(QStringLiteral("plQTList"));
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    acct_.BuildProductList(list, layout);
    // The index is captured by value, so each button hands B_01Click its own position.
    for (int i = 0; i < kButtons; ++i)
        connect(acct_.bList(i), &QPushButton::clicked, this, [this, i] { B_01Click(i); });
    connect(acct_.ts001(), &QTabBar::currentChanged, this, &TfrmQuickTrade::ts001Change);
    connect(acct_.bEdit(), &QPushButton::clicked, this, &TfrmQuickTrade::B_EditClick);
    if (auto* panel = qobject_cast<QVBoxLayout*>(lay_.plRPanel()->layout())) panel->insertWidget(0, list);
}

// A tab bar without a current tab reports -1, which is read here as the first tab.
int TfrmQuickTrade::CurrentTab() const { return std::max(0, acct_.ts001()->currentIndex()); }

void TfrmQuickTrade::LoadQTList(int tabIndex)
{
    const int size = ListSize();
    static const int widths[] = {113, 176, 216};
    // The stock setting takes precedence over the size-based width. A size outside 0 to 2 leaves
    // width, font and height as they are.
    if (core_.QTOdrMkt() == omStk && dlgQuickTradeSettings() && dlgQuickTradeSettings()->QTStk601() != 0)
        lay_.plRPanel()->setFixedWidth(255);
    else if (size >= 0 && size <= 2)
        lay_.plRPanel()->setFixedWidth(widths[size]);
    // Indexed by the list size: 1 gives 12 point bold on buttons 25 high, while 0 is the one size
    // that is not bold.
    static const int points[] = {9, 12, 16};
    static const int heights[] = {21, 25, 30};
    if (size >= 0 && size <= 2)
        for (int i = 0; i < kButtons; ++i) {
            QPushButton* b = acct_.bList(i);
            QFont f = b->font();
            f.setPointSize(points[size]);
            f.setBold(size != 0);
            b->setFont(f);
            b->setFixedHeight(heights[size]);
        }

    // Whatever leaves this empty, such as a choice tab or a position tab while the list market is
    // not omFtr, ends with all buttons cleared below.
    QStringList lines;
    if (tabIndex >= kFirstChoiceTab && tabIndex <= kLastChoiceTab) {
        // The choice tabs have no list of their own.
    } else if (tabIndex == kPositionsTab || tabIndex == kPositions2Tab) {
        if (acct_.QTLstMkt() == omFtr) {
            // Without a derivatives account the buttons keep what they show.
            if (core_.QTOdrMkt() == omStk || !core_.XAcc()) return;
            lines = PositionIds(core_.XAcc());
            // The second page starts where the first ends: with kButtons + 3 positions, tab 10
            // shows the first kButtons and tab 11 the other 3.
            if (tabIndex == kPositions2Tab) lines = lines.mid(kButtons);
        }
    } else {
        const QString path = ListFile(tabIndex);
        QFile f(path);
        // Opening with WriteOnly truncates, so the exists() test must come first or a saved list
        // would be emptied.
        if (!f.exists() && f.open(QIODevice::WriteOnly)) {
            f.setPermissions(kOwnerOnlyFile);
            f.close();
        }
        lines = TdlgQTList::ReadList(path);
    }

    // The stored ids are cleared along with the captions; otherwise a blank button would still
    // select its former product in B_01Click.
    for (int i = 0; i < kButtons; ++i) {
        acct_.bList(i)->setText(QString());
        acct_.bList(i)->setToolTip(QString());
        acct_.SetFID(i, QString());
    }
    for (int i = 0; i < kButtons && i < lines.size(); ++i) {
        const QString id = lines.at(i).trimmed();
        TQuote* q = id.isEmpty() ? nullptr : FindQuote(id);
        // A blank or unknown id leaves its button empty, and later lines keep their own places
        // instead of moving up.
        if (!q) continue;
        // The id is kept as listed, so a near-month code is resolved anew at each click or
        // marking.
        acct_.SetFID(i, id);
        QString caption, hint;
        switch (q->Market()) {
        case mkFtr: {
            auto* f = dynamic_cast<TFtr*>(q);
            // For YYYYMM 202503 the caption ends in (03) and the hint in 2503.
            caption = q->Name() + u'(' + (f ? f->YYYYMM.right(2) : QString()) + u')';
            hint = q->Name() + (f ? f->YYYYMM.mid(2, 4) : QString());
            break;
        }
        case mkOpt: {
            auto* o = dynamic_cast<TOpt*>(q);
            caption = q->GetIDFormat1();
            hint = q->Name() + (o ? o->YYYYMM.mid(2, 4) + u' ' + o->CPStr() + o->SPriceStr() : QString());
            break;
        }
        case mkFFtr: {
            auto* ex = dynamic_cast<TExFtr*>(q);
            caption = q->Name() + u' ' + (ex ? ex->YYYYMM.mid(2, 4) : QString());
            hint = q->GetNameFormat1();
            break;
        }
        default: caption = hint = q->ID() + u' ' + q->Name(); break;
        }
        acct_.bList(i)->setText(DispStr(caption));
        acct_.bList(i)->setToolTip(DispStr(hint));
        acct_.bList(i)->setEnabled(true);
    }
}

void TfrmQuickTrade::ts001Change(int tabIndex)
{
    if (tabIndex < 0) return;
    // Loading replaces the stored ids that the marking compares, so it has to run first.
    LoadQTList(tabIndex);
    MarkCurrentInQTList();
}

void TfrmQuickTrade::MarkCurrentInQTList()
{
    if (!ChgQTColor) return;
    QString bound;
    if (TStk* s = core_.Stk()) bound = s->ID();
    else if (TOpt* o = core_.Opt()) bound = o->Id10();
    else if (TFtr* f = core_.Ftr()) bound = f->NewId;
    for (int i = 0; i < kButtons; ++i) {
        QString id = acct_.fIDs(i);
        // A near-month code is compared as the contract it stands for now.
        if (id.contains(u'@') || id.contains(u'&')) {
            // A code that neither list resolves keeps its listed form for the comparison.
            if (TOpt* o = OptList ? OptList->FindOptById10(id) : nullptr) id = o->Id10();
            else if (TFtr* f = FtrList ? FtrList->FindFtrByNewId(id) : nullptr) id = f->NewId;
        }
        QPalette pal = acct_.bList(i)->palette();
        // Every button is coloured, not just the match, which removes the previous mark. With no
        // product bound, none turns red.
        pal.setColor(QPalette::ButtonText,
                     !bound.isEmpty() && id == bound ? QColor(Qt::red) : palette().color(QPalette::WindowText));
        acct_.bList(i)->setPalette(pal);
    }
}

void TfrmQuickTrade::B_01Click(int index)
{
    if (index < 0 || index >= kButtons) return;
    const QString id = acct_.fIDs(index);
    core_.QTLog(QStringLiteral("QT B_01Click=") + id);
    if (id.isEmpty()) return;
    TQuote* q = FindQuote(id);
    if (!q) {
        core_.QTLog(QStringLiteral("QT B_01Click 無此商品"));
        AddErrE(QStringLiteral("無此商品 !!"));
        return;
    }
    if (q->Mkt() != acct_.QTLstMkt()) {
        // A refusal here ends the click before any touch is cancelled or the market and product
        // change.
        if (!chkTouch()) return;
        // This window's touches only: another window's stop-losses on the
        // same account stay armed.
        for (TBS side : {bsBuy, bsSell}) core_.CancelAllTouch(side, true);
        // The market is switched before the product is written, and only after the touches of both
        // sides are cancelled.
        WriteQTOdrMkt(q->Mkt());
    }
    core_.WriteQuote(q);
    SetQTYFocus();
}

void TfrmQuickTrade::B_EditClick()
{
    core_.QTLog(QStringLiteral("QT B_EditClick"));
    if (dlgQTList()) dlgQTList()->Execute();
}
