#pragma once
// The retry of securities XML matches that arrived before their order was
// known: each waits in a list that owns its loaded reader, and every retry
// walk applies what has become applicable and lets go of what never will.
// Main thread.
#include <QString>
#include <memory>
#include <vector>

class TWenloXml;

// What one try of a match gave.
enum class T9501Try {
    Applied, // applied now, or applied before: done
    Wait,    // its order is not held yet: try again later
    Drop,    // another branch or stock, an unknown account, unreadable fields: never applicable
};

// One try of a loaded match (reply node with branch_id, cust_id, apcode,
// ordno, stock_no, mat_time, mat_price, mat_qty, pay_price, mkt_seq_num).
// accLen is the site's account-number length ([Params] AccLen).
T9501Try ProcOdr9501(const TWenloXml& aWenloXML, int accLen);

// Matches waiting for their order, oldest first.
class TParked9501 {
public:
    TParked9501();
    ~TParked9501();
    TParked9501(const TParked9501&) = delete;
    TParked9501& operator=(const TParked9501&) = delete;

    void Park(std::unique_ptr<TWenloXml> xml);
    // Tries every entry once: an applied or inapplicable one leaves the list
    // (its reader freed with it), one still waiting stays. Returns how many
    // were applied.
    int Retry(int accLen);
    qsizetype Count() const { return qsizetype(entries_.size()); }

private:
    std::vector<std::unique_ptr<TWenloXml>> entries_;
};
