/*
 * Turns an order and a column kind into what a list cell shows: its text, alignment, colour and
 * weight. Derivatives orders go through XOdrCellText and securities orders through OdrCellText,
 * and both draw on the same helpers for captions, limits, sources and status, so the two kinds
 * read alike in one grid. GridXOdrsGetCellColor takes the finished text as input, so the text has
 * to be made before the style. Nothing is kept between calls; names are looked up in the contract
 * table and the source names on each call.
 */
#include "views/orders/XOdrCells.h"

#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "model/core/QELGlobals.h"
#include "model/trading/AccDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"
#include "shell/settings/SiteSettings.h"

namespace {

// Splits a cell into two lines, one for each leg of a combined order.
const QString kCrLf = QStringLiteral("\r\n");

// The button captions of the three action columns.
QString ButtonText(TXOdrColItem col)
{
    switch (col) {
    case xocOP1: return QStringLiteral("刪");
    case xocOP2: return QStringLiteral("減");
    case xocOP3: return QStringLiteral("價");
    default: return QString();
    }
}

QString LimitText(TOdrLimit l)
{
    switch (l) {
    case olFOK: return QStringLiteral("FOK");
    case olIOC: return QStringLiteral("IOC");
    case olROD: return QStringLiteral("ROD");
    case olNone: break;
    }
    return QString();
}

// Zero and negative counts give an empty cell, so only quantities that exist stand out.
QString Positive(int v) { return v > 0 ? QString::number(v) : QString(); }

QString Hms(TDateTime t) { return FormatDateTime(QStringLiteral("hh:nn:ss"), t); }

QString SourceText(const QString& source)
{
    // A source without a configured name is shown as it is; a source "A" named "Web" would read
    // "A(Web)".
    if (SourceNames().IndexOfName(source) < 0) return source;
    return source + u'(' + SourceNames().Value(source) + u')';
}

QString ContractName(const QString& id)
{
    const TContract* c = Contracts ? Contracts->FindContract(id) : nullptr;
    return c ? c->Name : QString();
}

bool KnownContract(const QString& id) { return Contracts && Contracts->FindContract(id); }

// Common status texts; errMsg is the order's own message.
QString StatusText(TOdrStatus status, int dealt, int left, const QString& errMsg)
{
    // Only osOK looks at the quantities: 2 dealt and 3 left read as a partial fill, while 0 dealt
    // and 5 left stay blank. The switch has no default label, so a compiler that checks enum
    // switches can point out a status added later.
    switch (status) {
    case osNew: return QStringLiteral("委託送出，等待回報中");
    case osOK: return dealt > 0 && left > 0 ? QStringLiteral("部分成交") : QString();
    case osTimeout: return QStringLiteral("委託送出，後台回報逾時，狀態不明");
    case osErr:
    case osErrCanForce: return errMsg;
    case osCanceling: return QStringLiteral("取消中");
    case osChanging: return QStringLiteral("改量中");
    case osAllDealed: return QStringLiteral("已成交");
    case osCanceled: return errMsg.isEmpty() ? QStringLiteral("已取消") : QStringLiteral("已取消-") + errMsg;
    case osChgPricing: return QStringLiteral("改價成功");
    }
    return QString();
}

// A derivatives price: a foreign future's in its own format, else the
// shortest decimal text.
QString XPriceText(const TXOdr& odr, Currency price)
{
    if (const TExFtr* ex = odr.ExFtr()) return ex->GetPriceByPtr(0, price);
    return price.toString();
}

// Guards the leg pointers: callers read FtrA and FtrB without further tests once this is true.
bool BothLegs(const TXOdr& odr)
{
    const TFtr* f = odr.Ftr();
    return odr.XOdrType() == xotF2 && f && f->FtrA && f->FtrB;
}

QString XName(const TXOdr& odr)
{
    // The order's own id is tried first, then the future, the option and the foreign future, and
    // the bare id is the last resort. The test is whether the contract exists, not whether its
    // name is filled, so a known contract with an empty name shows an empty cell.
    if (KnownContract(odr.Id())) return ContractName(odr.Id());
    if (const TFtr* f = odr.Ftr()) {
        QString name = ContractName(f->Id);
        // A second line is added only for legs on different contracts whose names differ; two
        // months of one contract show one name.
        if (BothLegs(odr) && f->FtrA->Id != f->FtrB->Id) {
            const QString nameB = ContractName(f->FtrB->Id);
            if (nameB != name) name += kCrLf + nameB;
        }
        return name;
    }
    if (const TOpt* o = odr.Opt()) {
        QString name = ContractName(o->Id);
        if (const TOpt* o2 = odr.Opt2(); o2 && o2 != o) {
            const QString name2 = ContractName(o2->Id);
            if (name2 != name) name += kCrLf + name2;
        }
        return name;
    }
    if (const TExFtr* ex = odr.ExFtr()) return ex->Name();
    return odr.Id();
}

} // namespace

QString XOdrButtonText(TXOdrColItem col) { return ButtonText(col); }

QString XOdrStatusText(const TXOdr& odr)
{
    return StatusText(odr.Status(), odr.QtyDealed(), odr.QtyXLeft(), odr.ErrMsg);
}

QString OdrStatusText(const TOdr& odr) { return StatusText(odr.Status(), odr.QtyDealed(), odr.QtyLeft(), odr.ErrMsg); }

QString XOdrCellText(const TXOdr& odr, TXOdrColItem col)
{
    switch (col) {
    case xocAcc: return odr.AccObj() ? odr.AccObj()->AccNoName() : QString();
    case xocOP1:
    case xocOP2:
    case xocOP3: return odr.CanCancel() ? ButtonText(col) : QString();
    case xocX:
        // The second leg's id is left out when it equals the first: id "AA" with months "01" and
        // "02" gives "AA01/02", while legs "AA" and "BB" give "AA01/BB02".
        if (BothLegs(odr)) {
            const TFtr* f = odr.Ftr();
            return f->FtrA->Id + f->FtrA->MY() + u'/' + (f->FtrA->Id != f->FtrB->Id ? f->FtrB->Id : QString())
                   + f->FtrB->MY();
        }
        return odr.Id();
    case xocXname: return XName(odr);
    case xocYYYYMM: return odr.YYYYMM();
    case xocCP: return odr.CP_Str();
    case xocSkPrice: return odr.SPriceStr();
    // A two-leg option order shows one side per line. GridXOdrsGetCellColor matches only the
    // single texts for buy and sell, so this two-line text comes out black.
    case xocBS: return odr.XOdrType() == xotO2 ? odr.BS1CStr() + kCrLf + odr.BS2CStr() : odr.BSCStr();
    case xocLimit: return LimitText(odr.OdrLimit());
    case xocPrice:
        switch (odr.MktPriceType()) {
        case mtMktPrice: return QStringLiteral("市價");
        case mtScope: return QStringLiteral("範圍市價");
        case mtLimit: return XPriceText(odr, odr.Price());
        default: return QString();
        }
    case xocQty: return QString::number(odr.Qty());
    case xocMPrice:
        // The fills are read only once at least one lot has dealt. A buy takes AvgPrice, and any
        // other side takes AvgSPrice.
        if (odr.QtyDealed() < 1) return QString();
        return XPriceText(odr, odr.BS() == bsBuy ? odr.XMats->AvgPrice() : odr.XMats->AvgSPrice());
    case xocDeal: return Positive(odr.QtyDealed());
    case xocCancel: return Positive(odr.QtyCanceled());
    case xocLeft: return Positive(odr.QtyXLeft());
    case xocAckNo: return odr.AckNo();
    case xocMOdrTime: return odr.QtyDealed() >= 1 ? Hms(odr.XMats->BTime()) : QString();
    case xocOdrTime: return Hms(odr.OdrTime());
    case xocSource: return SourceText(odr.Source());
    case xocOdrSource: return odr.XOrdSourceStr();
    case xocMsg: return XOdrStatusText(odr);
    case xocDNTrading: return odr.DNTradingName();
    case xocOdrDate: return FormatDateTime(QStringLiteral("yyyymmdd"), odr.OdrTime());
    case xocSettleDate: return odr.SettleDate();
    case xocBPrice: return odr.BPrice().isZero() ? QString() : odr.BPrice().toString();
    }
    return QString();
}

QString OdrCellText(const TOdr& odr, TXOdrColItem col)
{
    switch (col) {
    case xocAcc: return odr.AccObj() ? odr.AccObj()->AccNoName() : QString();
    case xocOP1:
    case xocOP2:
    case xocOP3: return odr.CanCancel() ? ButtonText(col) : QString();
    case xocX: return odr.StkId();
    case xocXname: return odr.StkName();
    case xocBS: return odr.BSCStr();
    case xocLimit: return LimitText(odr.OdrLimit());
    case xocPrice: return odr.Price().toString();
    case xocQty: return QString::number(odr.Qty());
    case xocMPrice: return odr.QtyDealed() >= 1 ? odr.Mats->AvgPrice().toString() : QString();
    case xocDeal: return Positive(odr.QtyDealed());
    case xocCancel: return Positive(odr.QtyCanceled());
    case xocLeft: return Positive(odr.QtyLeft());
    case xocAckNo: return odr.AckNo();
    case xocMOdrTime: return odr.QtyDealed() >= 1 ? Hms(odr.Mats->BTime()) : QString();
    case xocOdrTime: return Hms(odr.OdrTime());
    case xocSource: return SourceText(odr.Source());
    case xocOdrSource: return odr.OrdSourceStr();
    case xocMsg: return OdrStatusText(odr);
    case xocOdrDate: return FormatDateTime(QStringLiteral("yyyymmdd"), odr.OdrTime());
    // Columns that securities orders leave blank. They are listed instead of caught by a default
    // label, so a new column kind has to be considered here as well.
    case xocYYYYMM:
    case xocCP:
    case xocSkPrice:
    case xocDNTrading:
    case xocSettleDate:
    case xocBPrice: break;
    }
    return QString();
}

Qt::Alignment XOdrCellAlignment(TXOdrColItem col)
{
    switch (XOdrColRec(col).Align) {
    case TXOdrColAlign::Center: return Qt::AlignTop | Qt::AlignHCenter;
    case TXOdrColAlign::Left: return Qt::AlignTop | Qt::AlignLeft;
    case TXOdrColAlign::Default: break;
    }
    return Qt::AlignTop | Qt::AlignLeft;
}

TXOdrCellStyle XOdrHeaderStyle(const TXOdrCol& col)
{
    // A filterable column turns from HotLight to red while its filter holds a value. This test
    // comes first, so the xocLeft case below applies only when that column cannot be filtered.
    if (col.CanFilter()) return {col.FilterStr.isEmpty() ? xodrcolor::HotLight : xodrcolor::Red, true, 0};
    if (col.ColType() == xocLeft) return {QColor(), true, 0};
    return {};
}

TXOdrCellStyle XOdrRowNumberStyle(const TOdrObj& odr, bool selected)
{
    // The side colour appears only on selected rows, and any side other than buy is blue.
    if (!selected) return {xodrcolor::DarkShadow, false, 0};
    return {odr.BS() == bsBuy ? xodrcolor::Red : xodrcolor::Blue, true, 0};
}

TXOdrCellStyle GridXOdrsGetCellColor(const TOdrObj& odr, const TXOdr* xodr, TXOdrColItem col, const QString& text,
                                     TDateTime now)
{
    using namespace xodrcolor;
    const TOdrStatus s = odr.Status();
    TXOdrCellStyle style;
    switch (col) {
    case xocOP1:
    case xocOP2:
    case xocOP3: style.PointSize = 8; break;
    case xocBS:
        style.Bold = true;
        style.Color = text == u"買" ? Red : text == u"賣" ? Blue : Black;
        break;
    case xocQty: style = {Black, true, 0}; break;
    case xocDeal: style = {Purple, true, 0}; break;
    case xocCancel: style = {Orange, true, 0}; break;
    case xocLeft: style = {Teal, true, 0}; break;
    case xocMsg:
        switch (s) {
        case osNew: style.Color = HotLight; break;
        case osOK: style.Color = Black; break;
        case osTimeout: style.Color = Red; break;
        case osErr:
        case osErrCanForce:
        case osAllDealed:
        case osCanceled: style.Color = Grey; break;
        case osCanceling:
        case osChanging: style.Color = Blue; break;
        case osChgPricing: break;
        }
        break;
    default:
        // Only live orders, osOK and osChgPricing, take the colour of their side. Timed-out,
        // cancelling and changing orders keep the style's initial colour here; the message column
        // is where those states get a colour of their own.
        switch (s) {
        case osNew:
        case osErr:
        case osErrCanForce:
        case osAllDealed:
        case osCanceled: style.Color = Grey; break;
        case osOK:
        case osChgPricing: style.Color = odr.BS() == bsBuy ? Red : Blue; break;
        default: break;
        }
    }
    // Inside its cancel delay a derivatives order is greyed whole.
    if (xodr && xodr->CancelDelay().Running(now)) style.Color = Grey;
    return style;
}
