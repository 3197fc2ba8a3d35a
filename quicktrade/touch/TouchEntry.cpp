/*
 * Turns a hand click into a touch in the product's list. Both entry points build a key from the
 * account, side and price text, let Obtain find or make the touch under it, then set its quantity,
 * armed state, window handle, open code and limit. An OCO click differs: its key carries the time,
 * it always makes a new touch, and the waiting leg shared with the window decides whether that
 * touch waits or completes a pair.
 */
#include "quicktrade/touch/TouchEntry.h"

#include <memory>
#include "common/Clock.h"
#include "model/market/QuoteDefs.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/touch/TouchActions.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/touch/TouchRules.h"
#include "quicktrade/touch/TouchWaitingLeg.h"
#include "quicktrade/touch/TouchWindow.h"

namespace {

const QString kSamePriceOCO = QStringLiteral("OCO觸價與第一次價格相同!");

} // namespace

TTouch* TTouchEntry::Obtain(const TTouchWindow& w, const QString& key, TBS side, Currency price, int qty,
                            TOdrLimit limit, const QString& openCode, const QString& addTag, bool apart)
{
    TQuote* q = w.Quote;
    TTouchBook book(q->TouchList);
    // An OCO leg skips the look-up, so it can't merge with a touch already listed at its price.
    TTouch* t = apart ? nullptr : book.Find(key);
    if (!t) {
        actions_.Log(w.AccNoText + u'.' + w.ProductId + addTag + key);
        auto made = std::make_unique<TTouch>(tkNormal, q, w.Acc, q->RefPrice(), price, side, qty, limit, openCode,
                                             QStringLiteral("0"));
        t = apart ? book.AddApart(key, std::move(made)) : book.Add(key, std::move(made));
    }
    t->aCaption = w.Caption;
    return t;
}

bool TTouchEntry::ColumnClick(const TTouchWindow& w, const TTouchRules& rules, TBS side, Currency price,
                              const QString& priceText, int qty, const QString& openCode, TOdrLimit limit)
{
    if (!w.Quote || rules.Strategy == TTouchStrategy::Plain) return false;
    const bool oco = rules.Strategy == TTouchStrategy::OCO;
    QString key = TTouch::KeyOfPriceText(w.AccNoText, side, priceText);
    if (oco) {
        // Refused before Obtain runs, so a repeated price leaves the list and the waiting leg as
        // they were.
        if (waiting_.At(price)) {
            actions_.AddError(QString(), kSamePriceOCO);
            return false;
        }
        key = TTouch::OCOKeyOf(key, NowUtc8());
    }
    TTouch* t = Obtain(w, key, side, price, qty, limit, openCode, QStringLiteral(" FTR Touch Add!"), oco);
    if (rules.Strategy == TTouchStrategy::Touch) {
        // The quantity goes in before arming: a disarmed touch starts again from the new quantity,
        // and arming it first would hide that state.
        TTouchBook::AddQty(t, qty);
        TTouchBook::SetEnabled(t, true);
    } else if (TTouchBook::EnterOCOLeg(waiting_, t)) {
        actions_.Log(QStringLiteral("QTClick OCO Finish ") + key);
    } else {
        actions_.Log(QStringLiteral("QTClick OCO First ") + key);
    }
    TTouchBook::TakeOver(t, w.Handle);
    // Obtain may return an older touch, so the latest click's open code and limit overwrite what
    // it held.
    t->OpenCode = openCode;
    t->OdrLmt = limit;
    return true;
}

bool TTouchEntry::PriceButton(const TTouchWindow& w, TBS side, Currency price, const QString& priceText, int qty,
                              const QString& openCode)
{
    if (!w.Quote) return false;
    const QString key = TTouch::KeyOfPriceText(w.AccNoText, side, priceText);
    TTouch* t = Obtain(w, key, side, price, qty, olROD, openCode, QStringLiteral(" Touch Add!"), false);
    TTouchBook::AddQty(t, qty);
    TTouchBook::SetEnabled(t, true);
    TTouchBook::TakeOver(t, w.Handle);
    t->OpenCode = openCode;
    t->OdrLmt = olROD;
    return true;
}
