#pragma once
// The day's orders, stock and derivative, in one place that owns them. The
// books, accounts, positions, groups and sends only point at orders; an
// order stays until the store is cleared, which frees each order once.
// Main thread only.
#include <QtGlobal>
#include <memory>
#include <vector>

class TOdr;
class TXOdr;

class TOdrStore {
public:
    TOdrStore();
    ~TOdrStore();
    TOdrStore(const TOdrStore&) = delete;
    TOdrStore& operator=(const TOdrStore&) = delete;

    // Takes the order and returns it (nullptr for none).
    TOdr* Add(std::unique_ptr<TOdr> odr);
    TXOdr* Add(std::unique_ptr<TXOdr> xodr);

    qsizetype OdrCount() const { return qsizetype(odrs_.size()); }
    qsizetype XOdrCount() const { return qsizetype(xodrs_.size()); }

    // Free the stock orders, the derivative orders, or both. Whatever still
    // points at them must not be used afterwards.
    void ClearOdrs();
    void ClearXOdrs();
    void Clear();

private:
    std::vector<std::unique_ptr<TOdr>> odrs_;
    std::vector<std::unique_ptr<TXOdr>> xodrs_;
};

// The program's store, created on first use. CreateStkBooks and
// CreateXOdrBooks clear the orders of their kind with the books.
TOdrStore& OdrStore();
