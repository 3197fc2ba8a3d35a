#pragma once
// One securities XML match applied to its order: applied, to be tried again
// once its order is held, or never applicable. Main thread.
#include <QString>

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
