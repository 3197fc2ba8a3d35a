#pragma once
// The touches of one product by trigger price. Touches of the day stay in
// the product's list after they fired or were consumed, so a quote refresh
// must not walk them all: the index answers the list positions whose trigger
// lies between two prices, in list order. It is made again whenever the
// touch book has changed a touch since (a price, a key, an armed state) or
// the list it was made from changes length or ends. Main thread.
#include <QtGlobal>
#include <cstdint>
#include <utility>
#include <vector>
#include "common/Currency.h"
#include "common/KeyedList.h"

class TTouch;

class TTouchPriceIndex {
public:
    using TList = OwningKeyedList<TTouch>;
    // Positions in list whose touch's DPrice is in [lo, hi] (either order), ascending.
    const std::vector<qsizetype>& Reached(const TList& list, Currency lo, Currency hi);
    // Forgets the list: the next look-up makes the index again.
    void Reset();

private:
    bool Current(const TList& list) const;
    void Rebuild(const TList& list);

    const TList* list_ = nullptr;
    qsizetype count_ = -1;
    const TTouch* first_ = nullptr;
    const TTouch* last_ = nullptr;
    uint64_t changes_ = 0;
    // (trigger price as raw units, list position), by price then position.
    std::vector<std::pair<int64_t, qsizetype>> byPrice_;
    std::vector<qsizetype> found_;
};
