/*
 * Owns the orders through unique_ptr and hands out raw pointers, which stay good while the vectors
 * grow because only the owning pointers move.
 */
#include "model/trading/OdrStore.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/XOdrDefs.h"

TOdrStore::TOdrStore() = default;
TOdrStore::~TOdrStore() = default;

TOdr* TOdrStore::Add(std::unique_ptr<TOdr> odr)
{
    if (!odr) return nullptr;
    odrs_.push_back(std::move(odr));
    return odrs_.back().get();
}

TXOdr* TOdrStore::Add(std::unique_ptr<TXOdr> xodr)
{
    if (!xodr) return nullptr;
    xodrs_.push_back(std::move(xodr));
    return xodrs_.back().get();
}

void TOdrStore::ClearOdrs()
{
    // The swap empties odrs_ before any order is destroyed, so a destructor that looks here finds
    // no half-cleared list.
    std::vector<std::unique_ptr<TOdr>> gone;
    gone.swap(odrs_);
}

void TOdrStore::ClearXOdrs()
{
    std::vector<std::unique_ptr<TXOdr>> gone;
    gone.swap(xodrs_);
}

void TOdrStore::Clear()
{
    ClearXOdrs();
    ClearOdrs();
}

TOdrStore& OdrStore()
{
    static TOdrStore store;
    return store;
}
