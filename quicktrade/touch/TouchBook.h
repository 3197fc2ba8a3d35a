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
#include "common/Currency.h"
#include "common/KeyedList.h"

class TTouch;

class TTouchBook {
public:
    using TList = OwningKeyedList<TTouch>;

    explicit TTouchBook(TList& list) : list_(list) {}

    TTouch* Find(const QString& key) const { return list_.findObject(key); }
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
    void SetEnabled(TTouch* touch, bool enabled);

    // Counts the changes to every product's touches: a price index made
    // before the last one is out of date.
    static uint64_t Changes();

private:
    QString FreeKey(const QString& key, const TTouch* self) const;

    TList& list_;
};
