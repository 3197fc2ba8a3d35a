#pragma once
// The order list's filters: the quick filters of the filter bar (account,
// status class, side, market, session), which hide an order, and the column
// filter values, which an order must all pass. Plain functions of the
// order and the filter state.
#include "views/orders/XOdrCols.h"

class TAccObj;
class TOdr;
class TXOdr;

// "成交", "未成", "委託", "錯誤", "全部" (rb101 .. rb105).
enum class TXOdrsStatusClass : uint8_t { Dealt, Working, Accepted, Error, All };

// The filter bar's state; everything shown by default.
struct TXOdrsQuickFilter {
    TAccObj* Acc = nullptr; // nullptr: "全部帳戶"
    TXOdrsStatusClass Status = TXOdrsStatusClass::All;
    bool Buy = true, Sell = true;                          // cb001, cb002
    bool Stk = true, Ftr = true, Opt = true, ExFtr = true; // cb_Stk, cb_Ftr, cb_Opt, cb_ExFtr
    bool Normal = true, After = true;                      // cb301, cb302
};

// True when the quick filters hide the order.
bool chkXOdr(const TXOdrsQuickFilter& f, const TXOdr& odr);
bool chkOdr(const TXOdrsQuickFilter& f, const TOdr& odr);

// True when the order passes every column filter value in force; filtered
// is set when some value is in force.
bool getXCandisplay(const TXOdrColsByType& cols, const TXOdr& odr, bool& filtered);
bool getCandisplay(const TXOdrColsByType& cols, const TOdr& odr, bool& filtered);

// The status class a filter value of the status column names: "已成交",
// "已取消", "錯誤單", "部分成交"; empty for an order in none of them.
QString XOdrStatusClass(const TXOdr& odr);
QString OdrStatusClass(const TOdr& odr);
