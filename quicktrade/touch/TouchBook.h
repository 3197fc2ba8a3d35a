#pragma once
// The touches of one product as the quick-trade windows keep them, over the
// product's touch list. Every change of a touch's trigger price, key or
// armed state goes through here, so each window's price index hears of it;
// a touch that must stand alone (an OCO leg) is filed under a key of its own
// however coarse the clock is, and a touch already filed is never freed by
// the list. Main thread.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include "common/Currency.h"
#include "common/DateTime.h"
#include "common/KeyedList.h"
#include "model/trading/OdrDefs.h" // TBS

class TAccObj;
class TQuote;
class TTouch;
class TTouchPriceIndex;
class TWaitingOCOLeg;

class TTouchBook {
public:
    using TList = OwningKeyedList<TTouch>;

    explicit TTouchBook(TList& list) : list_(list) {}

    // Whose a touch is: the window's (by its handle), and the account's too.
    static bool OfWindow(const TTouch* t, int32_t handle);
    static bool OfAccount(const TTouch* t, const TAccObj* acc);
    static bool Mine(const TTouch* t, const TAccObj* acc, int32_t handle);
    // Armed: enabled with a quantity left.
    static bool Armed(const TTouch* t);

    TTouch* Find(const QString& key) const { return list_.findObject(key); }
    // Still in the list (a cell may keep a touch that went with its product).
    bool Listed(const TTouch* t) const { return t && list_.indexOfObject(t) >= 0; }
    bool Empty() const { return list_.count() == 0; }
    // Every touch in list order, with its position; fn may change touches
    // through the book, not file new ones.
    template <typename Fn>
    void Each(Fn&& fn) const
    {
        for (qsizetype i = 0; i < list_.count(); ++i)
            if (TTouch* t = list_.object(i)) fn(t, i);
    }
    // The positions of the touches whose trigger lies between the two prices
    // (both included), in list order, from the window's index.
    const std::vector<qsizetype>& Reached(TTouchPriceIndex& index, Currency lo, Currency hi) const;
    TTouch* At(qsizetype i) const { return i < list_.count() ? list_.object(i) : nullptr; }
    // Files the touch under the key and returns the touch filed there: the
    // one already under the key when it was taken (the new one is dropped).
    TTouch* Add(const QString& key, std::unique_ptr<TTouch> touch);
    // Files the touch under the key, or under the key and a tie-breaker when
    // the key is taken; returns it.
    TTouch* AddApart(const QString& key, std::unique_ptr<TTouch> touch);
    // The touch's trigger price; its key stays.
    void Reprice(TTouch* touch, Currency price);
    // The touch filed again under the key (with a tie-breaker when taken).
    void Rekey(TTouch* touch, const QString& key);
    // The only writer of a touch's armed state.
    static void SetEnabled(TTouch* touch, bool enabled);

    // The only writers of a touch's quantity, owner and partner.
    // More of it: added to an armed touch, or the quantity it starts again from.
    static void AddQty(TTouch* touch, int qty);
    // Up to qty used up (a fill against the position); what it took.
    static int Consume(TTouch* touch, int qty);
    // All of it taken (to be filed again elsewhere); what it had.
    static int TakeAll(TTouch* touch);
    // Each the other's OCO partner.
    static void Pair(TTouch* a, TTouch* b);
    // The window (by its handle) that owns the touch from now on.
    static void TakeOver(TTouch* touch, int32_t handle);
    // An OCO leg entered by hand: with a leg waiting, the two are each the
    // other's partner, armed, tkCustomOCO, and the waiting one is taken and
    // answered; else this leg waits (disarmed) and null is answered.
    static TTouch* EnterOCOLeg(TWaitingOCOLeg& waiting, TTouch* leg);

    // ---- What a window does to its touches --------------------------------------------------
    // The account's enabled touches of the side disabled, only the window's
    // when a handle is given; those it disabled, in list order.
    std::vector<TTouch*> DisableSide(const TAccObj* acc, TBS side, std::optional<int32_t> handle);
    // The window has an armed touch for the account.
    bool AnyArmed(const TAccObj* acc, int32_t handle) const;
    // Every enabled touch of the window, whatever the account, disabled; how many.
    int DisableWindow(int32_t handle);
    // The window's enabled touches of the side at the price disabled, with
    // their OCO partners; whether any was.
    bool DisableAt(TBS side, Currency price, int32_t handle);
    // The window's enabled touches of the account, side and price dragged to
    // another price (toText: its row's text): their quantities go to the one
    // touch entered by hand there (added to an armed one), which the window
    // owns, armed, with the open code given.
    struct TDrop {
        TTouch* touch = nullptr; // none when nothing was there to move
        QString key;
        int qty = 0;
    };
    TDrop DropAt(TQuote* quote, TAccObj* acc, int32_t handle, TBS side, Currency from, Currency to,
                 const QString& toText, const QString& openCode);
    // The window's enabled OCO legs of the account at a price: those of the
    // side move to the new price; each is keyed again as an OCO leg of the
    // time given. Whether any moved.
    bool MoveOCOLegs(const TAccObj* acc, int32_t handle, TBS side, Currency from, Currency to, TDateTime at);

    // Counts the changes to every product's touches: a price index made
    // before the last one is out of date.
    static uint64_t Changes();

private:
    QString FreeKey(const QString& key, const TTouch* self) const;

    TList& list_;
};
