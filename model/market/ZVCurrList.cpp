/*
 * Keeps a price vector ascending and free of duplicates so that Find can halve it; the text
 * overloads parse first and then take the same path. During a bulk build that order is suspended,
 * so Find and IndexOf give reliable rows again only after EndUpdate.
 */
#include "model/market/ZVCurrList.h"
#include <algorithm>

bool TZVCurrList::Find(Currency price, int& index) const
{
    const auto it = std::lower_bound(prices_.begin(), prices_.end(), price);
    index = int(it - prices_.begin());
    return it != prices_.end() && *it == price;
}

int TZVCurrList::Add(Currency price)
{
    // While building, the returned row is just the append position, which EndUpdate may change.
    if (building_) {
        prices_.push_back(price);
        return int(prices_.size()) - 1;
    }
    int at;
    if (Find(price, at)) return at;
    // Inserting at Find's row keeps the order: 10.5 goes between 10 and 11.
    prices_.insert(prices_.begin() + at, price);
    return at;
}

int TZVCurrList::Add(const QString& text)
{
    Currency v;
    if (!Currency::tryParse(text, v)) return -1;
    return Add(v);
}

Currency TZVCurrList::Price(int index) const
{
    return (index >= 0 && index < Count()) ? prices_[size_t(index)] : Currency();
}

QString TZVCurrList::Strings(int index) const
{
    return (index >= 0 && index < Count()) ? prices_[size_t(index)].toString() : QString();
}

int TZVCurrList::IndexOf(Currency price) const
{
    int at;
    return Find(price, at) ? at : -1;
}

int TZVCurrList::IndexOf(const QString& text) const
{
    Currency v;
    if (!Currency::tryParse(text, v)) return -1;
    return IndexOf(v);
}

void TZVCurrList::Append(Currency price)
{
    if (building_) prices_.push_back(price);
    else Add(price);
}

void TZVCurrList::EndUpdate()
{
    if (!building_) return;
    building_ = false;
    // Sorting must come first, because unique drops only neighbouring equals.
    std::sort(prices_.begin(), prices_.end());
    prices_.erase(std::unique(prices_.begin(), prices_.end()), prices_.end());
}
