#include "views/orders/XOdrsFilters.h"

#include "model/trading/XOdrDefs.h"
#include "views/orders/XOdrCells.h"

#include <type_traits>

namespace {

template <typename O>
bool StatusHidden(TXOdrsStatusClass c, const O& odr)
{
    const TOdrStatus s = odr.Status();
    switch (c) {
    case TXOdrsStatusClass::Dealt: return !(s == osAllDealed || (s == osOK && odr.QtyDealed() != 0));
    case TXOdrsStatusClass::Working:
        return s != osOK && s != osCanceling && s != osChanging && s != osChgPricing && odr.ErrCode() != u"T10";
    case TXOdrsStatusClass::Accepted: return s != osOK && s != osAllDealed;
    case TXOdrsStatusClass::Error: return s != osTimeout && s != osErr && s != osErrCanForce;
    case TXOdrsStatusClass::All: break;
    }
    return false;
}

// Account, status class and side, common to both kinds.
template <typename O>
bool CommonHidden(const TXOdrsQuickFilter& f, const O& odr)
{
    if (f.Acc && odr.AccObj() != f.Acc) return true;
    if (StatusHidden(f.Status, odr)) return true;
    return odr.BS() == bsBuy ? !f.Buy : !f.Sell;
}

template <typename O>
QString StatusClass(const O& odr)
{
    switch (odr.Status()) {
    case osAllDealed: return QStringLiteral("已成交");
    case osCanceled: return QStringLiteral("已取消");
    case osErr:
    case osErrCanForce: return QStringLiteral("錯誤單");
    case osOK: return odr.QtyDealed() != 0 ? QStringLiteral("部分成交") : QString();
    default: return QString();
    }
}

// The text a column compares with its filter value; refused: the column
// does not apply to the order. Where a cell's text holds more than the
// order's plain field (spreads, two-leg orders, named sources), it is the
// cell's text, so a filter taken from a cell keeps its own row.
template <typename O, typename CellText>
bool Passes(const TXOdrCol& col, const O& odr, CellText cellText, bool isX)
{
    const QString& v = col.FilterStr;
    switch (col.ColType()) {
    case xocAcc: return v.size() != 7 || (odr.AccObj() && odr.AccObj()->AccNo == v);
    case xocX:
    case xocXname:
    case xocBS:
    case xocSource: return cellText(col.ColType()) == v;
    case xocYYYYMM:
    case xocCP:
    case xocSkPrice: return isX && cellText(col.ColType()) == v;
    case xocLimit:
        if constexpr (std::is_same_v<O, TXOdr>) return odr.OdrLimit_Str() == v;
        return false;
    case xocMsg: return StatusClass(odr) == v;
    default: return true;
    }
}

template <typename O, typename CellText>
bool AllPass(const TXOdrColsByType& cols, const O& odr, bool& filtered, CellText cellText, bool isX)
{
    for (const TXOdrCol* col : cols) {
        if (!col || !col->CanFilter() || col->FilterStr.isEmpty()) continue;
        filtered = true;
        if (!Passes(*col, odr, cellText, isX)) return false;
    }
    return true;
}

} // namespace

bool chkXOdr(const TXOdrsQuickFilter& f, const TXOdr& odr)
{
    // The filter bar as it starts hides nothing: no field of the order needs reading.
    if (!f.Acc && f.Status == TXOdrsStatusClass::All && f.Buy && f.Sell && f.Ftr && f.Opt && f.ExFtr && f.Normal
        && f.After)
        return false;
    if (CommonHidden(f, odr)) return true;
    if (!f.Ftr && odr.Ftr()) return true;
    if (!f.Opt && odr.Opt()) return true;
    if (!f.ExFtr && odr.ExFtr()) return true;
    const bool after = odr.DNTrading() == u"P";
    return after ? !f.After : !f.Normal;
}

bool chkOdr(const TXOdrsQuickFilter& f, const TOdr& odr)
{
    if (!f.Stk) return true;
    return (f.Acc || f.Status != TXOdrsStatusClass::All || !f.Buy || !f.Sell) && CommonHidden(f, odr);
}

bool getXCandisplay(const TXOdrColsByType& cols, const TXOdr& odr, bool& filtered)
{
    return AllPass(
        cols, odr, filtered, [&odr](TXOdrColItem c) { return XOdrCellText(odr, c); }, true);
}

bool getCandisplay(const TXOdrColsByType& cols, const TOdr& odr, bool& filtered)
{
    return AllPass(
        cols, odr, filtered, [&odr](TXOdrColItem c) { return OdrCellText(odr, c); }, false);
}

QString XOdrStatusClass(const TXOdr& odr) { return StatusClass(odr); }

QString OdrStatusClass(const TOdr& odr) { return StatusClass(odr); }
