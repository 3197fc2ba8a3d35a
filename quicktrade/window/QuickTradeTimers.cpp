// TfrmQuickTrade: the one-second tick (caption, automatic scrolling, the
// clock, the summary grid's focus colour, keeping in front, B_001 and the
// spot price), the status refresh the registry runs every second, and the
// summary grid's colours and clicks.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextStream>
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "gateway/GatewayServices.h"
#include "gateway/session/SessionGlobals.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/CancelDelay.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/XPosDefs.h"
#include "platform/desktop/FrontWindow.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/orders/QuickTradeVols.h"
#include "quicktrade/settings/QTColors.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/ShellServices.h"
#include "shell/login/AfterLogin.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/orders/OdrEntry.h"
#include "shell/settings/SiteSettings.h"

namespace {

// One second as a fraction of a day, the unit of TDateTime.
constexpr TDateTime kSecond = 1.0 / 86400;
constexpr int kSpotPriceSecs = 5;

bool Logined()
{
    IComuShell* shell = GatewayServices().ComuShell.Get();
    return shell && shell->Logined();
}

// True once the main form is shutting down; without a main form the answer is no.
bool Stopping() { return FrmMain() && FrmMain()->State().isTerminatIng; }

// [Params] Delay233 of the global settings, in seconds.
int Delay233()
{
    // Three seconds is used when the settings are not loaded or lack the key.
    TWenloIni* ini = FrmMain() ? FrmMain()->State().iniQELGlobals.get() : nullptr;
    return ini ? ini->ReadInteger(QStringLiteral("Params"), QStringLiteral("Delay233"), 3) : 3;
}

// "#,###.00".
QString Thousands2(double v)
{
    QLocale c(QLocale::C);
    // The C locale leaves out group separators by default; clearing the options brings them back,
    // so 1234.5 becomes "1,234.50". The zero before the point is then dropped: 0.5 gives ".50" and
    // -0.5 gives "-.50".
    c.setNumberOptions({});
    QString t = c.toString(v, 'f', 2);
    if (t.startsWith(QLatin1String("0."))) t.remove(0, 1);
    else if (t.startsWith(QLatin1String("-0."))) t.remove(1, 1);
    return t;
}

// Quantities with their amounts (price times quantity), so an average can be taken over several
// fills and accounts at the end.
struct TFillSums {
    int BuyQty = 0;
    Currency BuyAmt;
    int SellQty = 0;
    Currency SellAmt;
};

} // namespace

// ---- One-second tick -------------------------------------------------------------------

void TfrmQuickTrade::SecTimerTimer()
{
    // Runs the window's upkeep once a second. Caption, scrolling, clock and focus colour do not
    // need a login; the steps after the login check do.
    if (IsDemo2) {
        QString caption;
        if (TXAcc* xacc = core_.XAcc()) caption = xacc->AccNoName() + u';' + QString::number(core_.Handle());
        if (TOpt* opt = core_.Opt()) caption += opt->Id10() + u';' + opt->DNTradingName();
        if (windowTitle() != caption) setWindowTitle(caption);
    }

    if (!core_.Centring() && ctl_.AutoWheel() != 0) {
        // The last top row that still fills the view. With 100 rows and 30 visible it is 69, so
        // from 68 three wheel lines down stop at 69, not 71. The lower bound is applied last, so a
        // ladder shorter than its view stays at kFirstRungRow.
        const int last = core_.gridX().RowCount() - core_.GetVisibleRows() - 1;
        int top = core_.TopRow() + ctl_.AutoWheel() * QApplication::wheelScrollLines();
        top = std::max(kFirstRungRow, std::min(top, last));
        if (top != core_.TopRow()) {
            core_.SetTopRow(top);
            ScrollTo(top);
        }
    }

    if (!acct_.P096()->isHidden()) acct_.SetLabel(acct_.L096(), FormatDateTime(QStringLiteral("hh:nn:ss"), NowUtc8() + HostClockOffset));

    QWidget* focus = QApplication::focusWidget();
    // The focus may be in a child of one of these widgets, so ancestors count too.
    const auto holds = [focus](QWidget* w) { return w && focus && (focus == w || w->isAncestorOf(focus)); };
    const bool focused =
        holds(ctl_.ePrc()) || holds(gridX_) || holds(ctl_.edtQty()) || holds(ctl_.rgOdrLimit()) || holds(ctl_.rgOpenCode()) || isActiveWindow();
    QPalette pal = sg01_->palette();
    const QColor back = focused ? QColor(Qt::yellow) : ToQColor(core_.Style().Back[24]);
    const QColor font = focused ? ToQColor(clWindowText) : ToQColor(core_.Style().Font[24]);
    // Setting a palette makes Qt restyle and repaint the grid, so it is done only when a colour
    // really changes.
    if (pal.color(QPalette::Base) != back || pal.color(QPalette::Text) != font) {
        pal.setColor(QPalette::Base, back);
        pal.setColor(QPalette::Text, font);
        sg01_->setPalette(pal);
    }

    if (!Logined()) return;
    if (!windowFlags().testFlag(Qt::WindowStaysOnTopHint) && !KeepInFront()) return;

    // Hidden by EnF001 the button still carries the hotkey, which waits on it.
    if (!acct_.b001()->isEnabled() && NowUtc8() >= acct_.Time233() + Delay233() * kSecond)
        acct_.b001()->setEnabled(true);

    acct_.ShowSpotPrice();
}

// Returns true only when it has just brought this window forward. The switch in dlgSelFtrOpt must
// be on, and a window that is already active is left alone.
bool TfrmQuickTrade::KeepInFront()
{
    if (!dlgSelFtrOpt() || dlgSelFtrOpt()->btnTopQTTag == 0 || isActiveWindow()) return false;
    // A desktop that does not tell whose window is in front counts it as ours.
    const TFrontWindow front = FrontWindow();
    if (front.Pid == 0 || front.Pid == QCoreApplication::applicationPid()) return false;
    // Another process whose program name contains "QEL", in upper or lower case, is treated like
    // our own and not covered.
    if (front.Exe.toUpper().contains(QLatin1String("QEL"))) return false;
    raise();
    activateWindow();
    return true;
}

// Fills the spot price label for the chosen product. Without an account or a product, or without a
// known underlying stock, the bare caption is shown; for an index future this sets no text and the
// label takes what the core already holds.
void TQuickTradeAccountPanel::ShowSpotPrice()
{
    if (!PLAV || !w_.core_.CallPriceShown()) return;
    const QString bare = DispStr(QStringLiteral("現貨價"));
    TFtrOpt* fo = w_.core_.FtrOpt();
    if (!w_.core_.AccObj() || !fo) {
        w_.core_.SetSpotText(bare);
    } else if (!w_.core_.IsIndexFuture()) {
        TStk* under = fo->Stk;
        // The product may not be linked to its stock yet, so the market is searched by id; what is
        // found serves this call and is not stored in the product.
        if (!under && !fo->StkId().isEmpty())
            if (TMarket* market = GlobalMarket()) under = market->FindStk(fo->StkId(), -1);
        if (!under) {
            w_.core_.SetSpotText(bare);
        } else {
            // The seconds field of the time since the last ask, as the tick reads it.
            if (DecodeTime(NowUtc8() - TimeStkPrice_).second > kSpotPriceSecs) {
                // Noted before the asking, and also without a quote face, so the next attempt
                // waits its turn either way.
                TimeStkPrice_ = NowUtc8();
                IQuoteFace* face = ShellServices().QuoteFace.Get();
                // Without a quote face the price the core already has is shown again.
                Currency spot = w_.core_.SFPrice();
                if (face) {
                    face->StkRequestQuotation(under);
                    spot = face->GetStkSal(under);
                }
                w_.core_.SetSpotPrice(DispStr(QStringLiteral("現貨價:") + spot.toString()), spot);
                w_.gridX_->viewport()->update();
            }
        }
    }
    SetLabel(L_StkPrice_, w_.core_.Texts().L_StkPrice);
}

// ---- Status refresh -------------------------------------------------------------------------

void TfrmQuickTrade::UpdateCanUseTimerTimer()
{
    // While the program shuts down the accounts and positions are no longer touched.
    if (Stopping()) return;
    acct_.UpdateXCanUse();
    acct_.UpdateCanUse();
    const TDateTime now = NowUtc8();
    // Zero means no delay is running. Setting it back to zero makes UpDateDelTime run once per
    // delay instead of at each refresh.
    if (core_.QTAllDelTime() != 0 && TCancelDelay::PassedSince(core_.QTAllDelTime(), now)) {
        UpDateDelTime();
        core_.SetQTAllDelTime(0);
    }
    vols_->ExpireFreeze();
    if (core_.QTOdrMkt() == omStk)
        if (TAcc* acc = core_.Acc(); acc && !acc->HoldQueried) GetHold();
    acct_.ShowAvgPrice();
}

QString TQuickTradeAccountPanel::AvgPriceText(const QString& caption, int qty, Currency amount)
{
    // No quantity gives no text, which also keeps the division below from meeting zero. An amount
    // of 301 over 2 reads "150.50" after the caption.
    if (qty == 0) return QString();
    const QString text = caption + Thousands2(amount.toDouble() / qty);
    // The caption decides the colour: red for one containing 買, blue for the rest.
    const QString colour = caption.contains(u'買') ? QStringLiteral("#FF0000") : QStringLiteral("#0000FF");
    TOdrEntry* entry = OdrEntry();
    // The colour markup comes from the order entry; without it the text goes out plain.
    return (entry ? entry->AddColor(text, colour) : text) + u' ';
}

void TQuickTradeAccountPanel::ShowAvgPrice()
{
    if (w_.ctl_.p089()->isHidden()) return;
    SetLabel(w_.ctl_.p089(), QString());
    // Written whole each time: a product without figures must not keep the last product's.
    SetLabel(lbMPrice_, AvgPriceLabel());
}

// Builds the average prices of the chosen product: for futures and options from the matches of the
// account and its sub-accounts, for stocks from the holding's buy and sell totals. Without a
// position or a holding the label is empty.
QString TQuickTradeAccountPanel::AvgPriceLabel() const
{
    const QString head = QStringLiteral("成交均價: ");
    if (w_.core_.QTOdrMkt() != omStk) {
        TXAcc* xacc = w_.core_.XAcc();
        TFtrOpt* fo = w_.core_.FtrOpt();
        if (!xacc || !fo || !XAccList()) return QString();
        // The account and its sub-accounts together.
        TFillSums sums;
        bool any = false;
        for (qsizetype i = 0; i < XAccList()->count(); ++i) {
            TXAcc* a = XAccList()->GetXAcc(i);
            // Accounts count when they are the chosen one or name its number as their superior;
            // those without positions are passed over.
            if (!a || (a != xacc && a->GetSuperAcc() != xacc->AccNo) || !a->XAccFtrOpts) continue;
            TXAccFtrOpt* pos = a->XAccFtrOpts->FindXAccFtrOpt(fo);
            if (!pos) continue;
            any = true;
            // Brought up to date before its matches are read.
            pos->Update();
            for (const auto& [key, mat] : pos->XMats) {
                if (!mat) continue;
                if (mat->BS() == bsBuy) {
                    sums.BuyQty += mat->Qty();
                    // Summing amounts weights each price by its quantity: 2 at 100 and 1 at 103
                    // make 303 over 3, so 101.00, where a plain mean of the two prices would give
                    // 101.50.
                    sums.BuyAmt += mat->Price() * int64_t(mat->Qty());
                } else {
                    sums.SellQty += mat->Qty();
                    sums.SellAmt += mat->Price() * int64_t(mat->Qty());
                }
            }
        }
        // Tells a missing position from one without fills: the latter still shows the heading,
        // with no figures after it.
        if (!any) return QString();
        return DispStr(head + AvgPriceText(QStringLiteral("今買"), sums.BuyQty, sums.BuyAmt)
                       + AvgPriceText(QStringLiteral("今賣"), sums.SellQty, sums.SellAmt));
    }
    TAcc* acc = w_.core_.Acc();
    TStk* stk = w_.core_.Stk();
    TAccStk* hold = acc && stk && acc->AccStks ? acc->AccStks->FindStk(stk->ID()) : nullptr;
    if (!hold) return QString();
    const THoldRecs& h = hold->Holds;
    // Each pair comes from one kind of holding, and a side with no quantity drops out of the line
    // by itself.
    return DispStr(head + AvgPriceText(QStringLiteral("現買"), h[htC].BuyQty, h[htC].BuyAmt)
                   + AvgPriceText(QStringLiteral("現賣"), h[htC].SellQty, h[htC].SellAmt)
                   + AvgPriceText(QStringLiteral("資買"), h[htBC].BuyQty, h[htBC].BuyAmt)
                   + AvgPriceText(QStringLiteral("資賣"), h[htBC].SellQty, h[htBC].SellAmt)
                   + AvgPriceText(QStringLiteral("券買"), h[htBS].BuyQty, h[htBS].BuyAmt)
                   + AvgPriceText(QStringLiteral("券賣"), h[htBS].SellQty, h[htBS].SellAmt));
}

// ---- Summary grid ------------------------------------------------------------------------------

Qt::Alignment TfrmQuickTrade::SG01GetAlignment(int, int) { return Qt::AlignCenter; }

TCellColors TfrmQuickTrade::SG01GetCellColor(int col, int row) const
{
    if (row == 0) return {core_.Style().Back[23], core_.Style().Font[23]};
    TCellColors c{clDefault, clDefault};
    if (col == 3) {
        // The side is read from row 1 whichever row is being coloured, so column 3 has one colour
        // below the header.
        const QString side = core_.SG01().Cells(kSG01SideCol, 1);
        if (side == QLatin1String("1")) c.Font = clGreen;
        if (side == QLatin1String("2")) c.Font = clRed;
    } else if (col == 5) {
        // The sign is taken from the text: a minus makes it green, anything else red, an empty
        // cell included.
        c.Font = core_.SG01().Cells(5, row).contains(u'-') ? clGreen : clRed;
    }
    return c;
}

void TfrmQuickTrade::SG01DblClick()
{
    if (!EnDebug) return;
    const int tag = sg01_->property("Tag").toInt();
    // A tool window has no task-bar button.
    const bool shown = isVisible();
    // The first double click finds no tag, which reads as 0, and takes the tool flag off; the next
    // one puts it back. Changing window flags makes Qt hide the window, hence the show below if it
    // was visible.
    setWindowFlag(Qt::Tool, tag != 0);
    if (shown) show();
    const int next = tag == 0 ? 1 : 0;
    sg01_->setProperty("Tag", next);
    // The corner cell shows the new state, the same number as the tag.
    core_.SG01().SetCellEx(0, 0, QString::number(next));
}

void TfrmQuickTrade::PnlXPL01_0_TextClick()
{
    if (!IsDemo) return;
    TXAcc* xacc = core_.XAcc();
    TFtrOpt* fo = core_.FtrOpt();
    TXAccFtrOpt* pos = xacc && fo && xacc->XAccFtrOpts ? xacc->XAccFtrOpts->FindXAccFtrOpt(fo) : nullptr;
    if (!pos) return;
    // The file lies beside the program and is overwritten at each click, so it holds the
    // calculation of the last position clicked.
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/123.txt");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QTextStream out(&f);
        for (const QString& line : pos->UseAvgPrice03Detail) out << line << '\n';
    }
    Prompts().ShowMessage(DispStr(QStringLiteral("均價算法已儲存在 ")) + path);
}
