/*
 * Reacts to a fill of the window's own order. Each public call first checks that the fill belongs
 * to the window, account and product and that the rules ask for a follow-up. Stop-loss and OCO
 * handling then net a derivatives fill against the position it reduces, using up the oldest
 * guarding touches, and arm new touches only for a quantity that still needs them. Take-profit
 * arms the whole fill once the order is confirmed, and the multi-order mode sends orders instead
 * of making touches. Stock and derivatives fills reach the OCO and multi-order code through one
 * common TTouchFill.
 */
#include "quicktrade/touch/TouchFills.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include "common/Clock.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/QELDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"
#include "model/trading/XPosDefs.h"
#include "model/trading/AccountGate.h"
#include "quicktrade/touch/TouchActions.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/touch/TouchRules.h"
#include "quicktrade/touch/TouchTexts.h"
#include "quicktrade/touch/TouchWindow.h"

namespace {

// The account's net position in the product before the fill: the report
// path files the fill with the position before it hands the fill on, so a
// fill already counted is taken out again.
int PositionBefore(TXAcc* xacc, TQuote* q, const TXMat* m)
{
    // A missing account or position counts as flat, so Reduces answers false and the fill is
    // treated as opening.
    if (!xacc || !q || !xacc->XAccFtrOpts) return 0;
    TXAccFtrOpt* pos = xacc->XAccFtrOpts->FindXAccFtrOpt(q);
    if (!pos) return 0;
    if (dynamic_cast<TExFtr*>(q)) return pos->ExHoldRecs.GetQty();
    int c = pos->CanUse();
    // Buys count as plus and sells as minus. With a position of 5 after a listed buy of 2, the
    // result is 3; with 3 after a listed sell of 2, it is 5. A fill not yet listed changes
    // nothing.
    if (m && pos->XMats.FindXMat(m)) c -= m->BS() == bsBuy ? m->Qty() : -m->Qty();
    return c;
}

// True when the fill goes against a position already held. A flat position is never reduced.
bool Reduces(int c, TBS bs) { return (c > 0 && bs == bsSell) || (c < 0 && bs == bsBuy); }

// CreateTime counts in days, so half a day gives 43200000. Rounding to whole milliseconds lets
// OldestFirst treat nearly equal times as the same and fall back on list order.
int64_t CreatedMs(const TTouch* t) { return std::llround(t->CreateTime * 86400000.0); }

QString SpentLine(const TTouch* t, bool foreign)
{
    return QStringLiteral(" Touch.QTY = ") + QString::number(t->QTY()) + QStringLiteral(" Handle:") + TF(foreign)
           + QStringLiteral(" Enabled:") + TF(t->Enabled());
}

// The window's armed touches of the account of one kind (or the stop-loss
// kinds), oldest first; the account's others are logged as passed over.
std::vector<TTouch*> OldestFirst(const TTouchBook& book, const TTouchWindow& w, const TAccObj* acc, bool stops,
                                 ITouchActions& actions)
{
    struct TAged {
        int64_t ms;
        qsizetype index;
        TTouch* touch;
    };
    std::vector<TAged> aged;
    book.Each([&](TTouch* t, qsizetype i) {
        if (!TTouchBook::OfAccount(t, acc)) return;
        const bool own = TTouchBook::OfWindow(t, w.Handle);
        // A trailing stop (tkMove) guards the position just as a fixed one does, so both are used
        // up by a reducing fill. Take-profit touches are in neither group.
        const bool kind = stops ? t->TouchKind == tkStopLoss || t->TouchKind == tkMove : t->TouchKind == tkMatOCO;
        if (kind && t->QTY() != 0 && t->Enabled() && own) aged.push_back({CreatedMs(t), i, t});
        else actions.Log(SpentLine(t, !own));
    });
    // Equal times are settled by list position, which keeps the order the same from run to run.
    std::sort(aged.begin(), aged.end(),
              [](const TAged& a, const TAged& b) { return a.ms != b.ms ? a.ms < b.ms : a.index < b.index; });
    std::vector<TTouch*> out;
    out.reserve(aged.size());
    for (const TAged& a : aged) out.push_back(a.touch);
    return out;
}

} // namespace

// ---- The fill as read here ----------------------------------------------------------------------

bool TTouchFill::ForProduct(const TQuote* quote) const
{
    // A derivatives order is matched by IsWindowProduct. A stock order must point to the very same
    // quote object, and an empty fill matches nothing.
    if (XOdr) return IsWindowProduct(quote, XOdr);
    return Odr && quote && dynamic_cast<const TStk*>(quote) && Odr->Stk() == quote;
}

namespace {
// What a stock and a derivatives fill and their orders share.
template <class TMatT, class TOdrT>
void ReadFill(TTouchFill& f, TMatT* m, TOdrT* odr)
{
    // These marks were put on the order when it was sent. They are copied here so that the checks
    // that follow need not know which order class they came from.
    f.xGUID = odr->xGUID();
    f.OCOSLTick = odr->OCOSLTick;
    f.OCOTPTick = odr->OCOTPTick;
    f.IsOCO = odr->IsOCO;
    f.isMOSP = odr->isMOSP;
    f.AllDealed = odr->Status() == osAllDealed;
    f.BS = m->BS();
    f.Qty = m->Qty();
    f.Price = m->Price();
}
} // namespace

TTouchFill FillOf(TXMat* m)
{
    TTouchFill f;
    TXOdr* odr = m ? m->XOdr() : nullptr;
    // Without an order the fill stays empty, with XOdr and Odr both null, and CheckOCO and
    // SendMOSPOrders turn it away on that.
    if (!odr) return f;
    f.Acc = m->XAcc();
    f.XMat = m;
    f.XOdr = odr;
    ReadFill(f, m, odr);
    return f;
}

TTouchFill FillOf(TMat* m)
{
    TTouchFill f;
    TOdr* odr = m ? m->Odr() : nullptr;
    if (!odr) return f;
    f.Acc = m->Acc();
    f.Odr = odr;
    ReadFill(f, m, odr);
    return f;
}

// ---- Common parts -------------------------------------------------------------------------------

void TTouchFills::Arm(const TTouchWindow& w, TTouchKind kind, TBS aBS, Currency price, int qty)
{
    TQuote* q = w.Quote;
    TXAcc* xacc = w.XAcc;
    TTouchBook book(q->TouchList);
    // This key has no time in it, so fills that lead to the same side and price share one touch
    // and their quantities add up.
    const QString key = TTouch::KeyOf(xacc->AccNo, aBS, price);
    TTouch* t = book.Find(key);
    if (!t) {
        actions_.Log(xacc->AccNo + u'.' + w.ProductId + QStringLiteral(" FTR Touch Add!") + key);
        actions_.Log(w.ProductId + u'.' + key);
        // Made with quantity 0 because AddQty below supplies it for new and found touches alike.
        auto made = std::make_unique<TTouch>(kind, q, xacc, q->RefPrice(), price, aBS, 0, olROD, QStringLiteral("0"),
                                             QStringLiteral("0"));
        t = book.Add(key, std::move(made));
    }
    t->aCaption = w.FillCaption;
    TTouchBook::AddQty(t, qty);
    book.SetEnabled(t, true);
    TTouchBook::TakeOver(t, w.Handle);
    t->OpenCode = QStringLiteral("2");
    t->OdrLmt = olROD;
    actions_.OwnTouchesChanged();
}

// Decides whether a fill may lead to a stop-loss or take-profit touch; takeProfit picks which
// switch, tick count and account check apply. It runs before any touch is changed, so a fill that
// fails here uses up no guarding touches either.
bool TTouchFills::Gate(const TTouchWindow& w, const TTouchRules& r, TXMat* m, bool takeProfit)
{
    TXAcc* xacc = w.XAcc;
    TXOdr* odr = m ? m->XOdr() : nullptr;
    if (!odr || !m->XAcc() || !xacc || xacc != m->XAcc()) return false;
    // A switch that is on with zero or negative ticks counts as off, since the touch would
    // otherwise sit at the fill price or on its wrong side.
    if (takeProfit ? !r.TakeProfit || r.TakeProfitTicks <= 0 : !r.StopLoss || r.StopLossTicks <= 0) return false;
    // Only an order sent while a switch was on carries the window's GUID.
    if (odr->GUID().isEmpty() || odr->GUID() != w.GUID) return false;
    if (r.Strategy != TTouchStrategy::Touch || !IsWindowProduct(w.Quote, odr)) return false;
    const TGateRefusal refusal =
        AccountRefusal(checks_, xacc, takeProfit ? TGatePurpose::TakeProfit : TGatePurpose::StopLoss);
    if (!refusal.Refused) return true;
    // The refusal blocks the touch in every case; only the message depends on Listed and on there
    // being a text.
    if (!refusal.Listed && !refusal.Text.isEmpty()) actions_.AddError(refusal.Kind, refusal.Text);
    return false;
}

// ---- Stop-loss and take-profit ------------------------------------------------------------------

bool TTouchFills::UpdateStopLoss(const TTouchWindow& w, const TTouchRules& r, TXMat* m)
{
    TXAcc* xacc = w.XAcc;
    if (m && m->XAcc() && xacc)
        actions_.Log(QStringLiteral("UpdateStopLoss ") + m->XAcc()->AccNo + xacc->AccNo
                     + QString::number(int(r.Strategy)));
    if (!Gate(w, r, m, false)) return false;
    TQuote* q = w.Quote;
    TTouchBook book(q->TouchList);
    const TBS bs = m->BS();
    int qty = m->Qty();
    const int c = PositionBefore(xacc, q, m);
    if (Reduces(c, bs)) {
        // The signed position after the fill. Long 2 and a sell of 5 gives -3, so 3 contracts are
        // newly short.
        const int d = bs == bsBuy ? c + qty : c - qty;
        actions_.Log(QStringLiteral("UpdateStopLoss A ") + QString::number(c) + QStringLiteral("||")
                     + QString::number(qty));
        const std::vector<TTouch*> stops = OldestFirst(book, w, xacc, true, actions_);
        // Walks the stops until the fill is used up. With a fill of 5 and stops of 2 and 4, the
        // first is emptied and disarmed, leaving 3, and the second covers those 3, so no new stop
        // is armed.
        for (size_t j = 0; j < stops.size() && qty > 0; ++j) {
            TTouch* t = stops[j];
            actions_.Log(QStringLiteral("停損反向成交 刪除停損 ") + QString::number(j) + u' ' + t->DPrice.toString());
            if (t->Enabled() && t->QTY() > 0) {
                if (t->QTY() >= qty) {
                    TTouchBook::Consume(t, qty);
                    qty = 0;
                } else {
                    // TakeAll returns what the touch held, so the subtraction has to use its
                    // result; reading the quantity afterwards would be too late.
                    qty -= TTouchBook::TakeAll(t);
                    book.SetEnabled(t, false);
                    actions_.Log(QStringLiteral("停損觸價 反向成交刪除數量"));
                }
            } else {
                actions_.Log(SpentLine(t, false));
            }
        }
        actions_.TouchesChanged();
        actions_.Log(QStringLiteral("UpdateStopLoss B ") + QString::number(c) + QStringLiteral("||")
                     + QString::number(qty));
        if (qty > 0) {
            // What is left opened a position of the other side.
            qty = bs == bsSell ? -d : d;
            actions_.Log(QStringLiteral("UpdateStopLoss C ") + QString::number(c) + QStringLiteral("||")
                         + QString::number(qty));
        }
    }
    if (qty <= 0) return false;
    const TBS side = bs == bsSell ? bsBuy : bsSell;
    const int ticks = r.StopLossTicks;
    // The stop lies on the losing side of the fill. After a buy with 10 ticks, a sell touch goes
    // 10 ticks below the fill price; after a sell, a buy touch goes 10 ticks above.
    Arm(w, tkStopLoss, side, GetPriceByTicks(q, side == bsBuy ? ticks : -ticks, m->Price()), qty);
    return true;
}

// Mirrors the stop-loss price: after a buy the touch sells above the fill, after a sell it buys
// below. The fill isn't netted against the position, so its full quantity is used.
bool TTouchFills::UpdateTakeProfit(const TTouchWindow& w, const TTouchRules& r, TXMat* m)
{
    if (!Gate(w, r, m, true)) return false;
    TQuote* q = w.Quote;
    const TBS side = m->BS() == bsSell ? bsBuy : bsSell;
    const int ticks = r.TakeProfitTicks;
    TTouchOrder asked;
    asked.Quote = q;
    asked.Acc = w.Acc;
    asked.BS = side;
    asked.Qty = m->Qty();
    asked.Price = GetPriceByTicks(q, side == bsBuy ? -ticks : ticks, m->Price());
    // Asked before Arm, so a declined order leaves no touch behind.
    if (!actions_.ConfirmOrder(asked)) return false;
    Arm(w, tkTakeProfit, side, asked.Price, m->Qty());
    return true;
}

// ---- OCO pair and the special multi-order follow-up ---------------------------------------------

bool TTouchFills::CheckOCO(const TTouchWindow& w, const TTouchRules& r, TXMat* m)
{
    return CheckOCO(w, r, FillOf(m));
}

bool TTouchFills::CheckOCO(const TTouchWindow& w, const TTouchRules& r, TMat* m)
{
    return CheckOCO(w, r, FillOf(m));
}

// Both tick counts must be set on the order, since a pair needs a stop and a target. The ticks
// come from the order and not from the current rules, so changing the settings after sending
// doesn't move the pair.
bool TTouchFills::CheckOCO(const TTouchWindow& w, const TTouchRules& r, const TTouchFill& m)
{
    TAccObj* acc = w.Acc;
    if (r.Strategy != TTouchStrategy::OCO || !acc) return false;
    if (!(m.XOdr || m.Odr) || m.Acc != acc || m.xGUID != w.GUID || m.OCOSLTick == 0 || m.OCOTPTick == 0)
        return false;
    if (!m.ForProduct(w.Quote)) return false;
    TQuote* q = w.Quote;
    TTouchBook book(q->TouchList);
    const TBS bs = m.BS;
    const TBS side = bs == bsBuy ? bsSell : bsBuy;
    // IsOCO is set by TTouchFiring when a touch with a partner fires. The pair made from such a
    // fill is marked through isOCOMATTouch, and firing it adds no further OCO ticks, which ends
    // the chain.
    const bool secondRound = m.IsOCO;
    int s = m.Qty;
    // A stock fill arms a pair of its whole quantity: only a derivatives
    // position is netted against the pairs that guarded it.
    const int c = m.XMat ? PositionBefore(w.XAcc, q, m.XMat) : 0;
    if (m.XMat && Reduces(c, bs)) {
        // The signed position after the fill, needed below if the pairs don't cover it all.
        const int g = bs == bsBuy ? c + s : c - s;
        actions_.Log(QStringLiteral("CheckOCO A ") + QString::number(c) + QStringLiteral("||") + QString::number(s));
        const std::vector<TTouch*> legs = OldestFirst(book, w, acc, false, actions_);
        for (size_t j = 0; j < legs.size() && s > 0; ++j) {
            TTouch* t = legs[j];
            actions_.Log(QStringLiteral("OCO反向成交 刪除OCO ") + QString::number(j) + u' ' + t->DPrice.toString());
            // Both legs of a pair can be in this list. Emptying one empties its partner too, so
            // when the partner comes up it is skipped here and the pair counts once. For a fill of
            // 3 and a first pair of 2, one leg takes 2, the other is skipped, and the next pair
            // covers 1.
            if (!(t->Enabled() && t->QTY() > 0)) continue;
            TTouch* partner = t->OCOTouch();
            if (t->QTY() >= s) {
                TTouchBook::Consume(t, s);
                // The partner loses the same amount, because both legs guard the same contracts
                // and must stay equal.
                TTouchBook::Consume(partner, s);
                s = 0;
            } else {
                s -= TTouchBook::TakeAll(t);
                book.SetEnabled(t, false);
                if (partner) {
                    TTouchBook::TakeAll(partner);
                    book.SetEnabled(partner, false);
                }
                actions_.Log(QStringLiteral("OCO觸價 反向成交刪除數量"));
            }
        }
        actions_.TouchesChanged();
        actions_.Log(QStringLiteral("CheckOCO B ") + QString::number(c) + QStringLiteral("||") + QString::number(s));
        if (s > 0) {
            // As for the stop-loss, only what opened on the other side gets a new pair: long 1 and
            // a sell of 3 gives g = -2 and a quantity of 2.
            s = bs == bsSell ? -g : g;
            actions_.Log(QStringLiteral("CheckOCO C ") + QString::number(c) + QStringLiteral("||")
                         + QString::number(s));
        }
    }
    if (s <= 0) return false;
    const Currency fill = m.Price;
    const bool buyPair = side == bsBuy;
    // With 8 stop ticks and 12 target ticks, a bought fill gets sell legs 8 ticks below and 12
    // above; a sold fill gets buy legs 8 above and 12 below.
    const Currency stop = GetPriceByTicks(q, buyPair ? m.OCOSLTick : -m.OCOSLTick, fill);
    const Currency target = GetPriceByTicks(q, buyPair ? -m.OCOTPTick : m.OCOTPTick, fill);
    // The time in the key, and a tie-breaker when the clock has not moved
    // since another leg: a pair never merges with another.
    const TDateTime now = NowUtc8();
    const QString stopKey = TTouch::OCOKeyOf(TTouch::KeyOf(w.AccNoText, side, stop), now);
    const QString targetKey = TTouch::OCOKeyOf(TTouch::KeyOf(w.AccNoText, side, target), now);
    actions_.Log(w.ProductId + QStringLiteral(" Touch Add!") + stopKey);
    actions_.Log(w.ProductId + QStringLiteral(" Touch Add!") + targetKey);
    // Takes s as it stands after netting. The handle and the second-round mark are set before the
    // list takes ownership, so the leg is never listed without them.
    const auto leg = [&](Currency price, const QString& key) {
        auto made = std::make_unique<TTouch>(tkMatOCO, q, acc, q->RefPrice(), price, side, s, olROD,
                                             QStringLiteral("0"), QStringLiteral("0"));
        made->aCaption = w.FillCaption;
        TTouchBook::TakeOver(made.get(), w.Handle);
        made->isOCOMATTouch = secondRound;
        return book.AddApart(key, std::move(made));
    };
    TTouch* a = leg(stop, stopKey);
    TTouch* b = leg(target, targetKey);
    // Paired before either is armed, so that an armed leg already has the partner that firing must
    // disarm.
    TTouchBook::Pair(a, b);
    book.SetEnabled(a, true);
    book.SetEnabled(b, true);
    actions_.OwnTouchesChanged();
    return true;
}

bool TTouchFills::SendMOSPOrders(const TTouchWindow& w, const TTouchRules& r, TXMat* m)
{
    return SendMOSPOrders(w, r, FillOf(m));
}

bool TTouchFills::SendMOSPOrders(const TTouchWindow& w, const TTouchRules& r, TMat* m)
{
    return SendMOSPOrders(w, r, FillOf(m));
}

// Waits for the order to be completely filled, so partial fills don't each send the whole table.
// Prices are counted from the price of the fill that completed it.
bool TTouchFills::SendMOSPOrders(const TTouchWindow& w, const TTouchRules& r, const TTouchFill& m)
{
    TAccObj* acc = w.Acc;
    if (!r.SpreadAfterFill || !acc) return false;
    if (!(m.XOdr || m.Odr) || m.Acc != acc || m.xGUID != w.GUID || !m.isMOSP || !m.AllDealed) return false;
    if (!m.ForProduct(w.Quote)) return false;
    TQuote* q = w.Quote;
    const bool oco = r.Strategy == TTouchStrategy::OCO && r.OCO;
    const bool buy = m.BS == bsBuy;
    for (const TTouchRules::TSpreadRow& row : r.SpreadRows) {
        TTouchOrder o;
        o.Quote = q;
        o.Acc = acc;
        o.OpenCode = r.OpenCode;
        o.BS = m.BS;
        o.Qty = row.Qty;
        // The new orders keep the fill's side and move to better prices: after a buy, a row of 2
        // ticks buys 2 ticks below the fill; after a sell, it sells 2 above.
        o.Price = GetPriceByTicks(q, buy ? -row.Ticks : row.Ticks, m.Price);
        // Gate accepts only fills whose order carries the window's GUID, so this is asked for when
        // either switch is on.
        o.StopLossGuid = r.StopLoss || r.TakeProfit;
        o.Source = TOrdSource::QuickSpread;
        o.PriceType = mtLimit;
        o.Limit = r.OdrLimit;
        o.OCOStopLossTicks = oco ? r.StopLossTicks : 0;
        o.OCOTakeProfitTicks = oco ? r.TakeProfitTicks : 0;
        actions_.Log(QStringLiteral("QT MOSP(") + QString::number(row.Index) + QStringLiteral("/5) : ") + acc->AccNo
                     + u'-' + w.ProductId + QStringLiteral("--") + QString::number(row.Qty) + u'-'
                     + o.Price.toString() + u'-' + o.OpenCode);
        actions_.SendOrder(o);
    }
    return true;
}
