// TfrmQuickTrade: the hotkey commands, the keys that reach them, and the
// two price-relative orders the commands send (Better and cover).
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <exception>
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/market/FtrDefs.h"
#include "model/market/QELDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "model/trading/AccountGate.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/orders/OdrEntry.h"

namespace {

// Virtual-key numbers of the digits and the keypad digits.
constexpr uint16_t kKey0 = 48;
constexpr uint16_t kKey9 = 57;
constexpr uint16_t kPad0 = 96;
constexpr uint16_t kPad1 = 97;
constexpr uint16_t kPad9 = 105;

// The stock's base: the last price, the trial price before any trade, the reference price for 0.
Currency StkBasePrice(const TQuote* q)
{
    // Zero traded shares switch to the trial price, and a zero from either branch falls through to
    // the reference price, so a last price of 0 after trading is also replaced.
    Currency p = q->TradeShares() == 0 ? q->TrySalPrice() : q->SalPrice();
    return p.isZero() ? q->RefPrice() : p;
}

// Without a settings dialog the offset is 0 ticks, which leaves a relative order at its base
// price.
int Better() { return dlgQuickTradeSettings() ? dlgQuickTradeSettings()->Better() : 0; }

// A window that fails does not stop the command on the others.
template <typename Fn>
void OnEach(const QList<TfrmQuickTrade*>& windows, const char* what, Fn&& fn)
{
    for (TfrmQuickTrade* w : windows) {
        // The try sits inside the loop, so a std::exception is logged under the command's name and
        // the next window still runs. Anything else thrown leaves the loop.
        try {
            fn(*w);
        } catch (const std::exception& e) {
            QelLog(QLatin1String(what) + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        }
    }
}

} // namespace

// ---- Commands --------------------------------------------------------------------------------

QList<TfrmQuickTrade*> TfrmQuickTrade::AllWindows()
{
    QList<TfrmQuickTrade*> out;
    if (dlgSelFtrOpt())
        for (const TQuickTradeEntry& e : dlgSelFtrOpt()->QuickTradeForms())
            if (auto* f = qobject_cast<TfrmQuickTrade*>(e.Form)) out << f;
    // A window missing from the registry is put first, so a command for all windows still reaches
    // the one that received the key.
    if (!out.contains(this)) out.prepend(this);
    return out;
}

void TfrmQuickTrade::CancelSideOdrs(TBS aBS)
{
    if (core_.QTOdrMkt() == omStk) CancelAllOdrs(aBS);
    else CancelAllXOdrs(aBS, false);
}

void TfrmQuickTrade::GoRow(int row)
{
    if (core_.Centring()) lay_.plClient()->click();
    // Clamping keeps a short ladder valid: with 20 rows and 30 visible, the floor command asks for
    // row -11 and gets the first rung row. The scroll then uses the row the core holds, not the
    // argument.
    core_.SetTopRow(std::max(kFirstRungRow, row));
    ScrollTo(core_.TopRow());
}

void TfrmQuickTrade::ExecHotKeyFunc(TFuncID aFuncID)
{
    // An id beyond the table is logged with the HKNone entry, which keeps the index in range. The
    // switch below still tests the original id and does nothing when no case matches.
    const THotKeyItemRec& item = HotKeyItems()[aFuncID < kHotKeyCount ? aFuncID : HKNone];
    core_.QTLog(QStringLiteral(" Func = ") + item.FuncName + u'[' + item.Caption + u']');
    const auto touches = [this](TBS side) { CancelAllTouches(side, false); };
    switch (aFuncID) {
    case HKNone: break;
    case HKBetterBuy: BetterOdr(bsBuy); break;
    case HKBetterSell: BetterOdr(bsSell); break;
    case HKBetterInc:
    case HKBetterDec: {
        TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
        if (!s) break;
        // The offset stops at 0. A negative one would reverse the signs in BetterOdr and CoverOdr,
        // pricing buys below the base and sells above it.
        s->SetBetter(std::max(0, s->Better() + (aFuncID == HKBetterInc ? 1 : -1)));
        // The Better rows of the price column move on every ladder.
        OnEach(AllWindows(), "Better repaint", [s](TfrmQuickTrade& w) {
            // Each core is handed the new offset before its repaint, so the ladder draws with the
            // current value.
            w.core_.SetBetter(s->Better());
            emit w.core_.Repaint(true);
        });
        break;
    }
    case HKCancelAllB: CancelSideOdrs(bsBuy); break;
    case HKCancelAllS: CancelSideOdrs(bsSell); break;
    case HKMktPriceBuy: SendMktPriceOdr(true, bsBuy); break;
    case HKMktPriceSell: SendMktPriceOdr(true, bsSell); break;
    case HKScopeBuy: SendMktPriceOdr(false, bsBuy); break;
    case HKScopeSell: SendMktPriceOdr(false, bsSell); break;
    case HKPlClient: lay_.plClient()->click(); break;
    case HKisLimitQty: {
        TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
        if (!s) break;
        s->SetisLimitQty(!s->isLimitQty());
        ResetEdtQty();
        if (s->GetAllClientSync())
            OnEach(AllWindows(), "ResetEdtQty", [this](TfrmQuickTrade& w) {
                // This window has already been reset above, whether or not synchronisation is on,
                // so it is skipped here.
                if (&w != this) w.ResetEdtQty();
            });
        break;
    }
    case HKCancelAllCover:
        // Touches go before working orders on both sides, and the cover comes last. CoverOdr takes
        // its size from the position label as it reads at that moment.
        for (TBS side : {bsBuy, bsSell}) touches(side);
        for (TBS side : {bsBuy, bsSell}) CancelSideOdrs(side);
        CoverOdr();
        break;
    case HKCover: CoverOdr(); break;
    case HKAllCover: {
        // One cover per account and product: two windows on one position would close it twice.
        QSet<QPair<const TAccObj*, const TQuote*>> covered;
        OnEach(AllWindows(), "Cover", [&covered](TfrmQuickTrade& w) {
            const QPair<const TAccObj*, const TQuote*> key(w.core_.AccObj(), w.core_.Quote());
            if (covered.contains(key)) return;
            // The pair is recorded before the cover is tried, so a later window on the same
            // account and product is skipped even if this one returns early or throws.
            covered.insert(key);
            w.CoverOdr();
        });
        break;
    }
    case HKClearEdtqty: SetQtyText(QString()); break;
    case HKTCancelAllB: touches(bsBuy); break;
    case HKTCancelAllS: touches(bsSell); break;
    case HKAllCancelAllO:
        // Re-entering the single-window command lets each window choose stock or futures
        // cancelling by its own market.
        OnEach(AllWindows(), "CancelAllO", [](TfrmQuickTrade& w) { w.ExecHotKeyFunc(HKCancelAllO); });
        break;
    case HKAllCancelAll:
        OnEach(AllWindows(), "CancelAll", [](TfrmQuickTrade& w) { w.ExecHotKeyFunc(HKCancelAll); });
        break;
    case HKCancelAllO:
        for (TBS side : {bsBuy, bsSell}) CancelSideOdrs(side);
        break;
    case HKCancelAll:
        for (TBS side : {bsBuy, bsSell}) touches(side);
        for (TBS side : {bsBuy, bsSell}) CancelSideOdrs(side);
        break;
    case HKGoCeil: GoRow(kFirstRungRow); break;
    // With 100 rows and 30 visible this asks for top row 69.
    case HKGoFloor: GoRow(core_.gridX().RowCount() - core_.GetVisibleRows() - 1); break;
    case HKGo233:
        // Going through the button keeps B_001Click's account gate and confirmation. That handler
        // disables the button once it proceeds, so repeated keys do nothing until it is enabled
        // again.
        if (acct_.b001()->isEnabled()) acct_.b001()->click();
        break;
    }
}

// ---- Keys ------------------------------------------------------------------------------------

void TfrmQuickTrade::FormKeyDown(QObject* sender, uint16_t key, Qt::KeyboardModifiers shift)
{
    // Typing in the product box must not fire hotkeys.
    if (sender == acct_.edtStkId()) return;
    // Alt combinations end here and never reach the hotkey lookup. The hand cursor lasts until the
    // next key-up.
    if (shift.testFlag(Qt::AltModifier)) {
        if (dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnAltChgPrice())
            gridX_->setCursor(Qt::PointingHandCursor);
        return;
    }
    const QString code = EncodeHotKey(key, shift);
    const TFuncID id = dlgQuickTradeSettings() ? dlgQuickTradeSettings()->HKNameToFuncID(code) : HKNone;
    core_.QTLog(QStringLiteral("FormKeyDown ") + HotKeyText(code));
    ExecHotKeyFunc(id);
}

void TfrmQuickTrade::FormKeyUp(QObject* sender, uint16_t key, Qt::KeyboardModifiers)
{
    // This runs before the sender test, so the window's own key-up restores the cursor for every
    // relayed control.
    gridX_->unsetCursor();
    // The window's own key-up comes with every control's: the digit is the control's.
    if (sender == this) return;
    QWidget* focus = focusWidget();
    // Digits typed into these boxes are their own text and must not also set the quantity.
    if (focus && (focus == ctl_.edtQty() || focus == acct_.edtStkId() || focus == ctl_.ePrc())) return;
    if (!dlgQuickTradeSettings() || !dlgQuickTradeSettings()->GetEnTouchNum()) return;
    if (!((key >= kKey0 && key <= kKey9) || (key >= kPad0 && key <= kPad9))) return;
    // The digit must be on the tag before edtQtyChange runs. The null sender distinguishes this
    // call from a text change, which passes the box itself.
    ctl_.edtQty()->setProperty("tag", NumKeyToChar(key));
    edtQtyChange(nullptr);
}

QString TfrmQuickTrade::NumKeyToChar(uint16_t key)
{
    // The main digit codes 48 to 57 equal the characters' own codes, so a cast is enough. Keypad
    // codes need shifting: 100 gives '1' + 3, which is '4'. Keypad zero takes the final return.
    if (key >= kKey0 && key <= kKey9) return QString(QChar(key));
    if (key >= kPad1 && key <= kPad9) return QString(QChar(u'1' + (key - kPad1)));
    return QStringLiteral("0");
}

// ---- Price-relative orders -------------------------------------------------------------------

void TfrmQuickTrade::BetterOdr(TBS aBS)
{
    TQuote* q = core_.Quote();
    if (!q) return;
    // A hotkey order passes the account checks a click does, without the confirmation.
    if (!ChkCanOrderQuiet(true)) return;
    const Currency base = core_.FtrOpt() ? core_.FtrOpt()->CallPrice() : StkBasePrice(q);
    // A buy moves up from the base and a sell moves down: an offset of 2 gives +2 or -2 ticks.
    const int ticks = aBS == bsBuy ? Better() : -Better();
    const Currency price = GetPriceByTicks(q, ticks, base);
    TOdrEntry* e = OdrEntry();
    if (!e) return;
    TOdrRequest r = WindowOrder(aBS, ctl_.edtQty()->text().trimmed().toInt(), price, ctl_.GetOpenCode());
    r.StopLossGuid = ctl_.GetStopLoss() || ctl_.GetTakeProfit();
    r.Limit = ctl_.GetOdrLmt();
    e->GoSendOdr(r);
}

void TfrmQuickTrade::CoverOdr()
{
    TQuote* q = core_.Quote();
    bool ok = false;
    // The signed position is read from the label's text. Blank or non-numeric text leaves ok
    // false, and no order is sent.
    const int position = acct_.PnlXPL00_Text()->text().trimmed().toInt(&ok);
    if (!q || !ok || position == 0) return;
    // The position's size goes, not the box's: only the account checks.
    if (!ChkCanOrderQuiet(false)) return;
    // A long position is sold and a short one bought: -3 becomes a buy of 3.
    const TBS side = position > 0 ? bsSell : bsBuy;
    // Before the first trade the reference price stands for the last one.
    Currency last = q->SalPrice();
    // Unlike a stock's Better order, a cover does not consult the trial price.
    if (last.isZero()) last = q->RefPrice();
    const Currency price = GetPriceByTicks(q, side == bsBuy ? Better() : -Better(), last);
    TOdrEntry* e = OdrEntry();
    if (!e) return;
    // The open code is fixed here, where BetterOdr takes the window's current choice.
    TOdrRequest r = WindowOrder(side, std::abs(position), price, QStringLiteral("2"));
    r.StopLossGuid = ctl_.GetStopLoss() || ctl_.GetTakeProfit();
    r.Limit = ctl_.GetOdrLmt();
    e->GoSendOdr(r);
}
