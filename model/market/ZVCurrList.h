#pragma once
// A price ladder: the valid prices of a day in ascending value. Prices are
// kept as scaled integers and rows are found by halving; the text of a rung
// is made when asked for. Equal prices count once ('100' and '100.0' are the
// same rung). Spread ladders hold zero and negative prices too.
#include "common/Currency.h"
#include <QString>
#include <vector>

class TZVCurrList {
public:
    TZVCurrList() = default;

    int Count() const { return int(prices_.size()); }
    bool IsEmpty() const { return prices_.empty(); }
    void Clear()
    {
        prices_.clear();
        building_ = false;
    }

    // Adds a price in order; a price already present is ignored. Returns
    // the row of the price (the existing row for a duplicate).
    int Add(Currency price);
    // Adds the price a text stands for; -1 (nothing added) when the text is
    // not a number.
    int Add(const QString& text);

    // Rung value and text; index outside the ladder gives 0 and "".
    Currency Price(int index) const;
    QString Strings(int index) const;

    // Row of a price, -1 when it is not a rung.
    int IndexOf(Currency price) const;
    // Row of the price a text stands for, -1 when absent or not a number.
    int IndexOf(const QString& text) const;
    // True when the price is a rung; index is its row or the row it would take.
    bool Find(Currency price, int& index) const;

    // Bulk building: between BeginUpdate and EndUpdate, Append collects prices
    // in any order; EndUpdate sorts them and drops duplicates once, so a
    // ladder of thousands of rungs costs n log n instead of n squared.
    void BeginUpdate() { building_ = true; }
    void Append(Currency price);
    void EndUpdate();

    const std::vector<Currency>& Prices() const { return prices_; }

private:
    std::vector<Currency> prices_;
    bool building_ = false;
};
