/*
 * Finds touches by trigger price through a sorted copy of prices and list positions. Each look-up
 * first tests whether that copy still fits the list and rebuilds it if not. The result lives in a
 * member and is overwritten by the next look-up.
 */
#include "quicktrade/touch/TouchPriceIndex.h"

#include <algorithm>
#include "model/trading/TouchDefs.h"
#include "quicktrade/touch/TouchBook.h"

void TTouchPriceIndex::Reset()
{
    list_ = nullptr;
    count_ = -1;
    byPrice_.clear();
}

bool TTouchPriceIndex::Current(const TList& list) const
{
    if (&list != list_ || list.count() != count_ || TTouchBook::Changes() != changes_) return false;
    if (count_ == 0) return true;
    // Catches a list whose length is unchanged but whose ends differ.
    return list.object(0) == first_ && list.object(count_ - 1) == last_;
}

void TTouchPriceIndex::Rebuild(const TList& list)
{
    list_ = &list;
    count_ = list.count();
    changes_ = TTouchBook::Changes();
    first_ = count_ ? list.object(0) : nullptr;
    last_ = count_ ? list.object(count_ - 1) : nullptr;
    byPrice_.clear();
    byPrice_.reserve(size_t(count_));
    for (qsizetype i = 0; i < count_; ++i)
        if (const TTouch* t = list.object(i)) byPrice_.emplace_back(t->DPrice.raw(), i);
    std::sort(byPrice_.begin(), byPrice_.end());
}

const std::vector<qsizetype>& TTouchPriceIndex::Reached(const TList& list, Currency lo, Currency hi)
{
    if (hi < lo) std::swap(lo, hi);
    if (!Current(list)) Rebuild(list);
    found_.clear();
    // Position -1 sorts before every real one, so touches exactly at lo are included.
    const auto from = std::lower_bound(byPrice_.begin(), byPrice_.end(), std::make_pair(lo.raw(), qsizetype(-1)));
    for (auto it = from; it != byPrice_.end() && it->first <= hi.raw(); ++it) found_.push_back(it->second);
    // Back from price order to list order, the order in which touches fire.
    std::sort(found_.begin(), found_.end());
    return found_;
}
