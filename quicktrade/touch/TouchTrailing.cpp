/*
 * Keeps a window's stop-losses within the stop-loss ticks of the current price by merging those
 * left too far behind. Move first settles whether trailing applies and whether the account checks
 * pass, then empties the touches beyond the new level on each side and puts their total into one
 * touch at that level. The refusal text and its account are kept between calls: Refused uses them
 * to hold back repeats, and Clear drops them once trailing is off or the checks pass.
 */
#include "quicktrade/touch/TouchTrailing.h"

#include <memory>
#include "model/market/FtrDefs.h"
#include "model/market/QELDefs.h"
#include "model/market/QuoteDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/AccountGate.h"
#include "quicktrade/touch/TouchActions.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/touch/TouchRules.h"
#include "quicktrade/touch/TouchWindow.h"

void TTouchTrailing::Clear()
{
    refusal_.clear();
    refusalAcc_ = nullptr;
}

// The account and the text together make a refusal new, so the same text for another account is
// listed again. It is remembered even when toList is false.
void TTouchTrailing::Refused(const TAccObj* acc, const QString& msg, const QString& kind, bool toList)
{
    actions_.Log(msg);
    if (refusalAcc_ == acc && refusal_ == msg) return;
    refusalAcc_ = acc;
    refusal_ = msg;
    if (toList) actions_.AddError(kind, msg);
}

void TTouchTrailing::Move(const TTouchWindow& w, const TTouchRules& rules)
{
    TQuote* q = w.Quote;
    TXAcc* xacc = w.XAcc;
    if (w.Stock || !dynamic_cast<TFtrOpt*>(q) || rules.Strategy == TTouchStrategy::OCO) return;
    if (!xacc || !rules.StopLoss || !rules.Trailing || rules.StopLossTicks == 0) {
        // Switched off: a refusal shows again once it is switched back on.
        Clear();
        return;
    }
    TTouchBook book(q->TouchList);
    int total = 0;
    book.Each([&](TTouch* t, qsizetype) {
        if (t->Enabled() && TTouchBook::Mine(t, xacc, w.Handle)) total += t->QTY();
    });
    // With no enabled touch of this window the account checks are not run, and a remembered
    // refusal stays as it is.
    if (total == 0) return;

    // The order right is the login's: once refused it stays refused, and its
    // check would list its line again.
    const bool noRight = refusalAcc_ == xacc && refusal_ == kNoOrderRightText;
    const TGateRefusal r = AccountRefusal(checks_, xacc, TGatePurpose::Trailing, noRight);
    if (r.Refused) {
        // A refusal the gate has already listed is only logged and remembered here, so it does not
        // appear twice.
        if (!r.Text.isEmpty()) Refused(xacc, r.Text, r.Kind, !r.Listed);
        return;
    }
    Clear();

    actions_.Log(QStringLiteral("-StopLoss Move Chk2 -"));
    const int ticks = rules.StopLossTicks;
    // With a tick of 1, 5 ticks and a price of 100, upper is 105 and lower is 95: a buy stop at
    // 108 goes down to 105, a sell stop at 92 goes up to 95, and a buy stop at 103 stays.
    const Currency upper = GetPriceByTicks(q, ticks, w.CurSalPrice);
    const Currency lower = GetPriceByTicks(q, -ticks, w.CurSalPrice);
    int buyTotal = 0;
    int sellTotal = 0;
    book.Each([&](TTouch* t, qsizetype) {
        if (!t->Enabled() || (t->TouchKind != tkStopLoss && t->TouchKind != tkMove)) return;
        if (!TTouchBook::Mine(t, xacc, w.Handle)) return;
        // The comparison includes the level itself, because move empties the touch found there
        // before adding the total; a stop already on the level has to be part of that total.
        if (t->BS == bsBuy && t->DPrice >= upper) {
            buyTotal += TTouchBook::TakeAll(t);
        } else if (t->BS == bsSell && t->DPrice <= lower) {
            sellTotal += TTouchBook::TakeAll(t);
        }
    });
    const auto move = [&](TBS side, Currency level, int qty) {
        const QString key = TTouch::KeyOf(xacc->AccNo, side, level);
        TTouch* t = book.Find(key);
        if (!t) {
            actions_.Log(xacc->AccNo + u'.' + q->FullID() + QStringLiteral(" StopLoss Move Add!") + key);
            // Built with qty but emptied and refilled below like a touch that was found, so both
            // paths end with qty and not twice that.
            auto made = std::make_unique<TTouch>(tkMove, q, xacc, q->RefPrice(), level, side, qty, olROD,
                                                 QStringLiteral("1"), QStringLiteral("0"));
            made->aCaption = q->FullID();
            t = book.Add(key, std::move(made));
        } else {
            actions_.Log(xacc->AccNo + u'.' + q->FullID() + QStringLiteral(" StopLoss Move Chg!") + key);
        }
        actions_.Log(QStringLiteral("StopLoss Move:") + key + QStringLiteral(" - QTY:") + QString::number(qty));
        // The level's quantity is the total: its own stops were emptied into it above.
        TTouchBook::TakeAll(t);
        TTouchBook::AddQty(t, qty);
        TTouchBook::TakeOver(t, w.Handle);
        book.SetEnabled(t, true);
        t->OpenCode = rules.StopLossOpenCode;
        t->OdrLmt = olROD;
    };
    if (buyTotal != 0) move(bsBuy, upper, buyTotal);
    if (sellTotal != 0) move(bsSell, lower, sellTotal);
    if (buyTotal != 0 || sellTotal != 0) actions_.OwnTouchesChanged();
}
