#pragma once
// The order list's columns: the 27 kinds in their fixed order, the table
// that describes each (caption, hint, whether it takes a filter value, how
// its cells align) and the column object the grid keeps per column.
#include <QString>
#include <array>
#include <cstdint>

// clang-format off
enum TXOdrColItem : uint8_t {
    xocAcc, xocOP1, xocOP2, xocOP3, xocX, xocXname, xocYYYYMM, xocCP, xocSkPrice, xocBS, xocLimit, xocPrice,
    xocQty, xocMPrice, xocDeal, xocCancel, xocLeft, xocAckNo, xocMOdrTime, xocOdrTime, xocSource, xocOdrSource,
    xocMsg, xocDNTrading, xocOdrDate, xocSettleDate, xocBPrice
};
// clang-format on
inline constexpr int kXOdrColCount = 27;

// How a column's data cells align across: the grid's default, centred or left.
enum class TXOdrColAlign : uint8_t { Default, Center, Left };

struct TXOdrColRec {
    TXOdrColItem Id;
    bool CanFilter;
    const char16_t* Caption;
    const char16_t* Hint;
    const char* sId; // the key of the column's width; the kind's own name
    TXOdrColAlign Align;
};

// One record per kind, in kind order.
const std::array<TXOdrColRec, kXOdrColCount>& XOdrColRecs();
const TXOdrColRec& XOdrColRec(TXOdrColItem id);

// One column of the grid: a copy of its record and its filter value.
class TXOdrCol {
public:
    explicit TXOdrCol(const TXOdrColRec& rec) : XOdrColRec(rec) {}

    TXOdrColItem ColType() const { return XOdrColRec.Id; }
    QString Caption() const { return QString::fromUtf16(XOdrColRec.Caption); }
    QString Name() const { return QString::fromLatin1(XOdrColRec.sId); }
    bool CanFilter() const { return XOdrColRec.CanFilter; }

    QString FilterStr; // empty: no filter
    TXOdrColRec XOdrColRec;
    int ColWidth = 0;
};

// The descriptor of each kind's grid column; nullptr for a kind without one.
using TXOdrColsByType = std::array<TXOdrCol*, kXOdrColCount>;
