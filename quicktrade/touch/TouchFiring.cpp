/*
 * Sends the orders of touches that the last price has reached. A pass takes candidates from the
 * price index, rechecks each against the live list, and for an armed touch of this window disarms
 * it, builds the order from the touch and the rules, and sends it. The result of sending decides
 * what happens to an OCO partner. The marks left on the order are read again by TTouchFills when
 * it fills.
 */
#include "quicktrade/touch/TouchFiring.h"

#include <QStringBuilder>
#include <algorithm>
#include "model/market/QELDefs.h"
#include "model/market/QuoteDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/touch/TouchActions.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/touch/TouchPriceIndex.h"
#include "quicktrade/touch/TouchRules.h"
#include "quicktrade/touch/TouchTexts.h"
#include "quicktrade/touch/TouchWindow.h"

namespace {

const QString kNotSent = QStringLiteral("觸價單未送出 ");

} // namespace

void TTouchFiring::Fire(TBS side, const TTouchWindow& w, const TTouchRules& rules, TTouchPriceIndex& index)
{
    TQuote* q = w.Quote;
    TAccObj* acc = w.Acc;
    if (!q || !acc) return;
    TTouchBook book(q->TouchList);
    const bool buy = side == bsBuy;
    // Put in order because the price may have moved either way: a fall from 105 to 100 gives 100
    // to 105 and reaches a touch at 102.
    const Currency lo = std::min(w.PreSalPrice, w.CurSalPrice);
    const Currency hi = std::max(w.PreSalPrice, w.CurSalPrice);
    // A copy: firing may reach other windows, which may look the list up too.
    const std::vector<qsizetype> reached = book.Reached(index, lo, hi);
    for (qsizetype i : reached) {
        // The positions were found before the loop, and firing an earlier touch can change the
        // list, so each touch is fetched again and its price and state are tested afresh.
        TTouch* t = book.At(i);
        if (!t) continue;
        if (t->BS != side || !TTouchBook::OfAccount(t, acc)) continue;
        if (t->DPrice < lo || t->DPrice > hi) continue;
        const bool mine = TTouchBook::OfWindow(t, w.Handle);
        const bool foreign = !mine || t->FHandle() < 0;
        if (t->QTY() == 0 || !t->Enabled()) {
            // Spent touches stay listed and quotes keep reaching them: each line is built in one piece.
            const QString qty = QString::number(t->QTY());
            if (buy)
                actions_.Log(u" Touch.QTY = " % qty % u" Handle:" % TF(foreign) % u" Enabled:" % TF(t->Enabled()));
            else
                actions_.Log(u" Touch.QTY = " % qty % u" Handle:" % TF(foreign) % u',' % QString::number(t->FHandle())
                             % u"<>" % QString::number(w.Handle) % u" Enabled:" % TF(t->Enabled()));
            continue;
        }
        actions_.Log((buy ? QStringLiteral("買觸價 in") : QStringLiteral("賣觸價 in")) + QString::number(i) + u' '
                     + TF(w.ChkPrice) + u';' + w.CurSalPrice.toString() + u';' + w.PreSalPrice.toString() + u';'
                     + t->DPrice.toString());
        // Another window's touch waits for that window.
        if (!mine) continue;

        // Disarmed before the order is sent, so a pass started during sending can't fire it a
        // second time. It stays disarmed if sending fails.
        book.SetEnabled(t, false);
        TTouchOrder o;
        o.Quote = q;
        o.Acc = acc;
        o.PriceType = rules.TouchMode;
        o.Limit = rules.TouchMode == mtLimit ? t->OdrLmt : rules.MktOdrLimit;
        // Written to the touch itself, so the code used for the order also replaces the one the
        // touch was entered with.
        if (rules.StopLoss) t->OpenCode = rules.StopLossOpenCode;
        o.OpenCode = t->OpenCode;
        o.Price = t->DPrice;
        // A buy goes up and a sell goes down, which gives the limit room to fill: with 3 ticks, a
        // buy touch at 100 is ordered 3 ticks above 100.
        if (rules.BetterMode) o.Price = GetPriceByTicks(q, buy ? rules.BetterTicks : -rules.BetterTicks, o.Price);
        o.TouchPrice = o.Price;
        o.BetterPrice = t->BetterPrice;
        o.Range = t->Range;
        o.TouchQty = true;
        o.BS = side;
        o.Qty = t->QTY();
        o.Source = TOrdSource::QuickTouch;
        // A touch fired from a pair made by a fill sends no OCO ticks: two rounds at most.
        if (rules.Strategy == TTouchStrategy::OCO && rules.OCO2 && !t->isOCOMATTouch) {
            o.OCOStopLossTicks = rules.OCOStopLossTicks2;
            o.OCOTakeProfitTicks = rules.OCOTakeProfitTicks2;
        }
        TOdrObj* odr = actions_.SendOrder(o);
        if (!odr) {
            // Nothing went out and the position is still open: say so, and keep the partner armed.
            const QString product = t->aCaption.isEmpty() ? w.ProductId : t->aCaption;
            actions_.AddError(QStringLiteral("K"), kNotSent + product + u' '
                                                       + (buy ? QStringLiteral("買") : QStringLiteral("賣"))
                                                       + QStringLiteral(" 觸價:") + t->DPrice.toString()
                                                       + QStringLiteral(" 數量:") + QString::number(t->QTY()));
        } else if (TTouch* partner = t->OCOTouch()) {
            // Only now does the partner stop guarding the position, since an order is out to close
            // it.
            book.SetEnabled(partner, false);
            // Derivatives and stock orders carry separate IsOCO marks. CheckOCO reads the mark
            // from the fill to know that its pair is the second round.
            if (auto* x = dynamic_cast<TXOdr*>(odr)) x->IsOCO = true;
            else if (auto* s = dynamic_cast<TOdr*>(odr)) s->IsOCO = true;
        }
        if (buy) actions_.Log(QStringLiteral("買觸價 ") + TTouch::KeyOf(w.AccNoText, bsBuy, t->DPrice));
        else actions_.Log(QStringLiteral("賣觸價 ") + TTouch::KeyOf(acc->AccNo, bsSell, w.CurSalPrice));
        actions_.TouchesChanged();
    }
}
