/*
 * Holds the fixed description of the order list's columns as one constant table and hands it out
 * by reference. The model's constructor walks the whole table to build the default layout, and its
 * InsertColumn looks up a single kind; both copy the record into a TXOdrCol, so a column's filter
 * value and width never touch the table. A record is found by its position, so the rows must stay
 * in the order of TXOdrColItem.
 */
#include "views/orders/XOdrCols.h"

namespace {

using A = TXOdrColAlign;

// clang-format off
constexpr std::array<TXOdrColRec, kXOdrColCount> kRecs{{
    {xocAcc,        true,  u"帳戶",                     u"客戶帳號",         "xocAcc",        A::Left},
    {xocOP1,        false, u"",                         u"刪單",             "xocOP1",        A::Default},
    {xocOP2,        false, u"",                         u"減量",             "xocOP2",        A::Default},
    {xocOP3,        false, u"",                         u"改價",             "xocOP3",        A::Default},
    {xocX,          true,  u"商品",                     u"期權商品代號",     "xocX",          A::Left},
    {xocXname,      true,  u"商 品 名 稱",              u"期權商品名稱",     "xocXname",      A::Default},
    {xocYYYYMM,     true,  u"商品月份",                 u"商品月份",         "xocYYYYMM",     A::Center},
    {xocCP,         true,  u"CP",                       u"買權/賣權",        "xocCP",         A::Center},
    {xocSkPrice,    true,  u"履約",                     u"履約價",           "xocSkPrice",    A::Left},
    {xocBS,         true,  u"買賣",                     u"買賣別",           "xocBS",         A::Center},
    {xocLimit,      true,  u"條件",                     u"委託條件",         "xocLimit",      A::Center},
    {xocPrice,      false, u"委託價",                   u"委託價",           "xocPrice",      A::Left},
    {xocQty,        false, u"原量",                     u"原始委託數量",     "xocQty",        A::Left},
    {xocMPrice,     false, u"成交均價",                 u"成交均價",         "xocMPrice",     A::Left},
    {xocDeal,       false, u"成交",                     u"已成交數量",       "xocDeal",       A::Left},
    {xocCancel,     false, u"取消",                     u"已取消數量",       "xocCancel",     A::Left},
    {xocLeft,       false, u"剩量",                     u"剩餘有效委託數量", "xocLeft",       A::Left},
    {xocAckNo,      false, u"委託書號",                 u"委託書編號",       "xocAckNo",      A::Center},
    {xocMOdrTime,   false, u"最初成交",                 u"最初成交",         "xocMOdrTime",   A::Center},
    {xocOdrTime,    false, u"委託時間",                 u"委託時間",         "xocOdrTime",    A::Center},
    {xocSource,     true,  u"來源別代碼",               u"來源別代碼",       "xocSource",     A::Center},
    {xocOdrSource,  false, u"下單來源",                 u"下單來源",         "xocOdrSource",  A::Center},
    {xocMsg,        true,  u"    委  託  狀  態    ",   u"委託狀態",         "xocMsg",        A::Left},
    {xocDNTrading,  false, u"盤別",                     u"盤別",             "xocDNTrading",  A::Left},
    {xocOdrDate,    false, u"委託日期",                 u"委託日期",         "xocOdrDate",    A::Left},
    {xocSettleDate, false, u"結帳日期",                 u"結帳日期",         "xocSettleDate", A::Left},
    {xocBPrice,     false, u"基準價",                   u"基準價",           "xocBPrice",     A::Left},
}};
// clang-format on

} // namespace

// The reference stays valid for the whole run, as the table is a constant. The array's size is
// fixed at kXOdrColCount: a row too many fails to compile, but a missing one compiles and leaves a
// zeroed last record with null texts.
const std::array<TXOdrColRec, kXOdrColCount>& XOdrColRecs() { return kRecs; }

// The kind's value is the index: xocX is 4 and gives the fifth record. Id is not compared and the
// range is not checked, so id must be one of the 27 kinds.
const TXOdrColRec& XOdrColRec(TXOdrColItem id) { return kRecs[id]; }
