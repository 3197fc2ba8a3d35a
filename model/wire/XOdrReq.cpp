/*
 * Builds the texts an order is sent with: fixed-width frames for domestic orders and quotes, XML
 * elements for foreign orders and the second futures gateway, and the texts to be signed. The
 * frame builders read the order without changing it and throw EXOdrReqError when it cannot be
 * carried. A fixed-width body is finished first, then its size goes into the header, and the
 * envelope bytes go on last. PrepareXOdrSend ties the steps together for new orders: sign text,
 * then frame, and on an error FailXOdrSend marks the order and files it in the books.
 */
#include "model/wire/XOdrReq.h"
#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/core/Services.h"
#include "common/Header.h"
#include "common/TextUtil.h"
#include "common/Clock.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "common/WenloXml.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"

namespace {
// Values go in escaped, so a stray quote from a peer cannot end an attribute.
void AddAttr(TReq& r, const QString& name, const QString& value) { r.addXMLBody(name, XmlEscape(value)); }
} // namespace

// The sign travels apart from the digits because ImpliedPrice writes only the magnitude; zero and
// positive prices both give "0".
QByteArray PriceSign(Currency price) { return price.raw() < 0 ? QByteArrayLiteral("-") : QByteArrayLiteral("0"); }

// Writes the magnitude of the raw units, padded with zeros on the left: raw 15000 at width 11
// gives 00000015000. A number longer than the width is not cut but makes the field longer, so the
// range has to be checked before the call.
QByteArray ImpliedPrice(Currency price, int width)
{
    const int64_t raw = price.raw();
    // Negating the smallest int64 would overflow, so one is added before the negation and given
    // back in unsigned arithmetic: -5 becomes -4, then 4, then 5.
    const uint64_t a = raw < 0 ? uint64_t(-(raw + 1)) + 1 : uint64_t(raw);
    return QByteArray::number(qulonglong(a)).rightJustified(width, '0');
}

// Splits the decimal text at the dot, pads the fraction to at least three digits and then reads it
// as a number, which drops its leading zeros: 12.5 gives "12" and "500", 12.05 gives "12" and
// "50". The base is passed along as text and does not scale the fraction.
TSplitPrice SplitPrice(Currency price, int pbase)
{
    const QString text = price.toString();
    const qsizetype dot = text.indexOf(u'.');
    QString whole = dot < 0 ? text : text.left(dot);
    QString decimals = dot < 0 ? QString() : text.mid(dot + 1);
    if (whole == QLatin1String("-0")) whole = QStringLiteral("0");
    while (decimals.size() < 3) decimals += u'0';
    return TSplitPrice{whole, QString::number(decimals.toLongLong()), QString::number(pbase)};
}

// Puts header and body between the bytes 02 and 03 and ends with a line feed. The body length
// inside the header is not checked here, so the header must have been made from this same body.
QByteArray FixedFrame(const THeader& header, const QByteArray& body)
{
    QByteArray frame;
    // One byte for the opening mark and two for the closing mark and line feed.
    frame.reserve(1 + THeader::Length + body.size() + 2);
    frame += '\x02';
    frame += ToAnsi(header.Data());
    frame += body;
    frame += '\x03';
    frame += '\n';
    return frame;
}

// The same envelope without a header. The result is still Unicode text; PrepareXOdrSend converts
// it to the code page for a new foreign order.
QString XmlFrame(const QString& element)
{
    QString frame;
    frame.reserve(element.size() + 3);
    frame.append(QChar(0x02)).append(element).append(QChar(0x03)).append(QChar(u'\n'));
    return frame;
}

// ---- Requests of an order -----------------------------------------------------

namespace {

const QString kReqTIM = QStringLiteral("TIM");

QByteArray Blanks(int n) { return QByteArray(n, ' '); }
// The conversion comes before the width is fixed, so the width counts code page bytes and not
// characters.
QByteArray Fixed(const QString& text, int n) { return FixWidthA(ToAnsi(text), n); }
// Pads but never cuts: 12 at width 4 gives 0012, while 12345 would take five bytes and -5 would
// give 00-5. That is why quantities are checked at both ends before they get here.
QByteArray Digits(int64_t v, int width) { return QByteArray::number(qlonglong(v)).rightJustified(width, '0'); }

// Turns a missing account into the error the send step handles, so the builders can use the
// reference without a check of their own.
TXAcc& AccountOf(const TXOdr& odr)
{
    TXAcc* acc = odr.XAcc();
    if (!acc) throw EXOdrReqError(QStringLiteral("委託無帳號，無法送出"));
    return *acc;
}

// To be called last, since bodyLen is the byte count of the finished body. New orders and quotes
// pass the order's own sequence number as reqNo, changes pass the number of the change.
THeader RequestHeader(const TXOdr& odr, const QString& reqNo, const char* txId, int bodyLen)
{
    const TXAcc& acc = AccountOf(odr);
    THeader h;
    h.setReqNo(reqNo);
    h.setBranchId(acc.BranchID);
    h.setAccNo(acc.AccNo);
    h.setPW(QString());
    h.setTxId(QString::fromLatin1(txId));
    h.setRetCode(QStringLiteral("000000"));
    h.setBodyLen(bodyLen);
    return h;
}

// Fifteen bytes hold the longest dotted IPv4 address.
QByteArray ClientIP15() { return Fixed(GwExternalIP(), 15); }

// The open/close letter of 201 and 851. "7" (代沖銷) goes as the letter the
// report stream uses for it; a code outside the entry codes has none.
bool OpenCodeLetter(const QString& openCode, QString& letter)
{
    // An empty code counts as "0" and gives a blank, so the field keeps its one byte. For an
    // unknown code the letter is left untouched and only the result tells.
    if (openCode.isEmpty() || openCode == u"0") letter = QStringLiteral(" ");
    else if (openCode == u"1") letter = QStringLiteral("O");
    else if (openCode == u"2") letter = QStringLiteral("C");
    else if (openCode == u"3") letter = QStringLiteral("T");
    else if (openCode == u"7") letter = QStringLiteral("7");
    else return false;
    return true;
}

QString TifLetter(TOdrLimit l)
{
    switch (l) {
    case olFOK: return QStringLiteral("F");
    case olIOC: return QStringLiteral("I");
    default: return QStringLiteral("R"); // ROD, and none
    }
}

// The largest values the fixed fields can hold. One digit more would push all later fields of the
// record out of place.
const int64_t kMaxQty4 = 9999;
const int64_t kMaxPrice11 = 99999999999LL;  // raw units in eleven digits
const int64_t kMaxPrice12 = 999999999999LL; // and in twelve

// The range is the same on both sides of zero because only the magnitude takes up digits.
bool FitsDigits(Currency price, int64_t max) { return price.raw() >= -max && price.raw() <= max; }

bool IsStopType(TMktPriceType t) { return t == mtLossLimit || t == mtLossMktPrice; }
// Range-market orders count as market orders here: neither kind sends its stored price.
bool IsMarketType(TMktPriceType t) { return t == mtMktPrice || t == mtScope; }

// Why the fixed-width new-order request (201) cannot carry the order; empty when it can.
QString Refusal201(const TXOdr& odr)
{
    // The kind is decided first, so foreign orders and quotes get this text and not a complaint
    // about a field that does not apply to them.
    switch (odr.XOdrType()) {
    case xotF:
    case xotF2:
    case xotO:
    case xotO2: break;
    default: return QStringLiteral("此類委託無法以期貨新單送出");
    }
    // A quote alone is not enough for the option kinds: Get201ReqMsg reads the strike of a single
    // option from Opt.
    if (!odr.Quote() || ((odr.XOdrType() == xotO || odr.XOdrType() == xotO2) && !odr.Opt()))
        return QStringLiteral("委託無商品");
    if (IsStopType(odr.MktPriceType())) return QStringLiteral("國內期權委託不接受停損價格類別");
    QString letter;
    // Only the result matters here; Get201ReqMsg asks for the letter again when it writes the
    // field.
    if (!OpenCodeLetter(odr.OpenCode(), letter)) return QStringLiteral("開平倉碼錯誤:") + odr.OpenCode();
    // 0 and 9999 both pass, 10000 is refused.
    if (odr.Qty() < 0 || odr.Qty() > kMaxQty4) return QStringLiteral("委託數量超出範圍");
    if (!FitsDigits(odr.Price(), kMaxPrice11)) return QStringLiteral("委託價格超出範圍");
    return QString();
}

// Why the foreign new-order request (851) cannot carry the order.
QString Refusal851(const TXOdr& odr)
{
    if (odr.XOdrType() != xotExF && odr.XOdrType() != xotExO) return QStringLiteral("此類委託無法以海期新單送出");
    // Strike and call/put of a foreign option come from its option.
    if (odr.XOdrType() == xotExO ? !odr.ExOpt() : !odr.ExFtr()) return QStringLiteral("委託無商品");
    // Refused here because Get851ReqMsg has no od_flag for this price type. Quantity and price
    // ranges are not checked as in Refusal201, since an attribute has no fixed width to overflow.
    if (odr.MktPriceType() == mtScope) return QStringLiteral("海期委託不接受範圍市價");
    QString letter;
    if (!OpenCodeLetter(odr.OpenCode(), letter)) return QStringLiteral("開平倉碼錯誤:") + odr.OpenCode();
    return QString();
}

// Lets one set of checks serve two uses: XOdrEntryRefusal returns the text, the builders throw it.
void Require(const QString& refusal)
{
    if (!refusal.isEmpty()) throw EXOdrReqError(refusal);
}

} // namespace

// Runs the checks of the new-order builders without building anything; an empty text means no
// objection. A missing account is not noticed here, only when the header or the sign text is made.
QString XOdrEntryRefusal(const TXOdr& odr)
{
    switch (odr.XOdrType()) {
    case xotExF:
    case xotExO: return Refusal851(odr);
    // Get203ReqMsg checks a quote itself while building it, so an empty answer here does not
    // promise that it will go through.
    case xotM: return QString();
    default: return Refusal201(odr);
    }
}

QByteArray Get201ReqMsg(const TXOdr& odr)
{
    // Must stay ahead of the fields: it guarantees that quantity and price fit their widths and
    // that the open code has a letter, which is why the later OpenCodeLetter result is not looked
    // at.
    Require(Refusal201(odr));
    const TXOdrType kind = odr.XOdrType();
    TOpt* opt = odr.Opt();
    QByteArray b;
    // With a one-byte side the fields add up to this: 3+1+20+6+12+1+4+1+11+1+1+1+8+15+10 = 95.
    b.reserve(95);
    b += ToAnsi(kReqTIM);
    b += ToAnsi(odr.BSStr());
    b += Fixed(odr.Id(), 20);
    // The month field keeps its six bytes for every kind: blanks for a futures spread, zeros for a
    // two-leg option, the real month otherwise.
    if (kind == xotF2) b += Blanks(6);
    else if (kind == xotO2) b += "000000";
    else b += Fixed(odr.YYYYMM(), 6);
    // Only a single option has a strike to send; the other kinds fill the twelve bytes with
    // blanks.
    if (kind == xotO && opt) b += ImpliedPrice(opt->SPrice(), 12);
    else b += Blanks(12);
    if (kind == xotO) b += odr.CP() == cpPut ? "P" : "C";
    else if (kind == xotO2) b += " ";
    else b += "F";
    b += Digits(odr.Qty(), 4);
    b += PriceSign(odr.Price());
    // Market and range-market orders send eleven zeros whatever price the order holds.
    if (IsMarketType(odr.MktPriceType())) b += QByteArray(11, '0');
    else b += ImpliedPrice(odr.Price(), 11);
    b += odr.MktPriceType() == mtMktPrice ? "1" : odr.MktPriceType() == mtScope ? "2" : "0";
    b += ToAnsi(TifLetter(odr.OdrLimit()));
    QString oc;
    OpenCodeLetter(odr.OpenCode(), oc);
    // A day trade of a future or futures spread replaces the letter found above, so open code "1"
    // goes out as "T" and not "O".
    if (odr.FtrDayTrade() && (kind == xotF || kind == xotF2)) oc = QStringLiteral("T");
    b += ToAnsi(oc);
    b += Blanks(8);
    b += ClientIP15();
    b += Blanks(10);
    return FixedFrame(RequestHeader(odr, odr.OdrSeqNo(), "201", int(b.size())), b);
}

// Changes or cancels the quantity of the order named by AckNo. The exact text "0000" means cancel
// and sends action "0"; another quantity such as "0003" sends "1". Callers must therefore pass the
// quantity as four digits padded with zeros.
QByteArray Get202ReqMsg(const TXOdr& odr, const QString& aChgSeqNo, const QString& aChgQtyStr)
{
    QByteArray b;
    b += Fixed(odr.AckNo(), 10);
    b += aChgQtyStr == u"0000" ? "0" : "1";
    b += Fixed(aChgQtyStr, 4);
    b += "2";
    b += ClientIP15();
    return FixedFrame(RequestHeader(odr, aChgSeqNo, "202", int(b.size())), b);
}

QByteArray Get205RegMsg(const TXOdr& odr, const QString& aChgSeqNo, const QString& aMktPriceType,
                        const QString& abs_flag, Currency aNewPrice)
{
    // The only value checked here: the price type and abs_flag go out as given, one byte each.
    if (!FitsDigits(aNewPrice, kMaxPrice11)) throw EXOdrReqError(QStringLiteral("委託價格超出範圍"));
    QByteArray b;
    b += Fixed(odr.AckNo(), 10);
    b += Fixed(aMktPriceType, 1);
    b += Fixed(abs_flag, 1);
    b += PriceSign(aNewPrice);
    b += ImpliedPrice(aNewPrice, 11);
    b += "2";
    b += ClientIP15();
    return FixedFrame(RequestHeader(odr, aChgSeqNo, "205", int(b.size())), b);
}

// Sends a two-sided quote, each side with its own quantity and price. It makes its own checks,
// since XOdrEntryRefusal lets quotes pass.
QByteArray Get203ReqMsg(const TXOdr& odr)
{
    if (odr.XOdrType() != xotM) throw EXOdrReqError(QStringLiteral("此類委託無法以報價送出"));
    TOpt* opt = odr.Opt();
    TFtr* ftr = odr.Ftr();
    if (!opt && !ftr) throw EXOdrReqError(QStringLiteral("報價無商品"));
    // Both sides are checked, because an overlong number on either would shift the rest of the
    // body.
    if (odr.Qty() < 0 || odr.Qty() > kMaxQty4 || odr.SQty() < 0 || odr.SQty() > kMaxQty4)
        throw EXOdrReqError(QStringLiteral("委託數量超出範圍"));
    if (!FitsDigits(odr.Price(), kMaxPrice12) || !FitsDigits(odr.SPrice(), kMaxPrice12))
        throw EXOdrReqError(QStringLiteral("委託價格超出範圍"));
    QByteArray b;
    b += ToAnsi(kReqTIM);
    // The option wins when the order has both an option and a future.
    if (opt) {
        b += Fixed(opt->Id, 7);
        b += Fixed(opt->YYYYMM, 6);
        b += ImpliedPrice(opt->SPrice(), 12);
        b += opt->CP == cpPut ? "P" : "C";
    } else {
        // The contract's id is preferred; a future without a contract sends its own. The strike
        // bytes below stay blank so that later fields keep their positions.
        b += Fixed(ftr->Contract() ? ftr->Contract()->Id : ftr->Id, 7);
        b += Fixed(ftr->YYYYMM, 6);
        b += Blanks(12);
        b += "F";
    }
    b += Digits(odr.Qty(), 4);
    b += ImpliedPrice(odr.Price(), 12);
    b += Digits(odr.SQty(), 4);
    b += ImpliedPrice(odr.SPrice(), 12);
    b += Fixed(odr.OdrLimit_Str(), 1);
    b += Blanks(15);
    b += Blanks(10);
    return FixedFrame(RequestHeader(odr, odr.OdrSeqNo(), "203", int(b.size())), b);
}

QByteArray Get204ReqMsg(const TXOdr& odr, const QString& aChgSeqNo, const QString& aChgQtyStr,
                        const QString& aChgSQtyStr)
{
    QByteArray b;
    b += Fixed(odr.AckNo(), 10);
    // Only zero on both sides is a cancel. "0000" with "0005" is still a change and sends "1".
    b += (aChgQtyStr == u"0000" && aChgSQtyStr == u"0000") ? "0" : "1";
    b += Fixed(aChgQtyStr, 4);
    b += Fixed(aChgSQtyStr, 4);
    b += Blanks(15);
    b += Blanks(10);
    return FixedFrame(RequestHeader(odr, aChgSeqNo, "204", int(b.size())), b);
}

namespace {

// Shared start of the 851, 852 and 853 elements. As in the fixed-width header, requestNo is the
// order's number for a new order and the change's number otherwise.
TReq ForeignReq(const TXOdr& odr, const QString& requestNo, const char* func)
{
    const TXAcc& acc = AccountOf(odr);
    TReq r(QStringLiteral("req"));
    r.set_sys_code(XmlEscape(EXT_AP_ID));
    r.set_request_no(XmlEscape(requestNo));
    r.set_gate_func(XmlEscape(QString::fromLatin1(func)));
    r.set_branch_id(XmlEscape(acc.BranchID));
    r.set_cust_id(XmlEscape(acc.AccNo));
    r.set_cust_pass(XmlEscape(QString()));
    r.set_sales(XmlEscape(LoginIdentityAgentID()));
    return r;
}

// Price base of the foreign instrument; a foreign option has its own.
int ForeignPBase(const TXOdr& odr)
{
    // The future is asked first. Without any instrument the base is 0, which AddPriceAttrs takes
    // as a plain decimal price.
    if (TExFtr* f = odr.ExFtr()) return f->PBase;
    if (TExOpt* o = odr.ExOpt()) return o->PBase;
    return 0;
}

// od_price (or st_price) attributes of a price: shortest text, the split
// form for a fraction-priced future, currency text for an option.
void AddPriceAttrs(TReq& r, const QString& name, Currency price, bool isOption, int pbase)
{
    // For name od_price, a future at 12.5 with base 32 gives od_price 12, od_price1 500 and
    // od_price2 32; with base 0 it gives just od_price 12.5.
    if (!isOption && pbase != 0) {
        const TSplitPrice s = SplitPrice(price, pbase);
        AddAttr(r, name, s.Whole);
        AddAttr(r, name + u'1', s.Fraction);
        AddAttr(r, name + u'2', s.Base);
    } else {
        AddAttr(r, name, price.toString());
    }
}

// Writes all three attributes even when the base is 0, and for options too, unlike AddPriceAttrs.
void AddMarketPriceAttrs(TReq& r, int pbase)
{
    AddAttr(r, QStringLiteral("od_price"), QStringLiteral("0"));
    AddAttr(r, QStringLiteral("od_price1"), QStringLiteral("0"));
    AddAttr(r, QStringLiteral("od_price2"), QString::number(pbase));
}

} // namespace

QString Get851ReqMsg(const TXOdr& odr)
{
    // Ensures the instrument, a known open code and a price type that the switch below can
    // express.
    Require(Refusal851(odr));
    const bool isOption = odr.XOdrType() == xotExO;
    TExOpt* exOpt = odr.ExOpt();
    const int pbase = ForeignPBase(odr);
    TReq r = ForeignReq(odr, odr.OdrSeqNo(), "851");
    AddAttr(r, QStringLiteral("trader"), LoginIdentityID());
    AddAttr(r, QStringLiteral("fcm_no"), fcm_no);
    AddAttr(r, QStringLiteral("cust_data"), GwExternalIP());
    // The first three characters of the id are the exchange part and the rest is the product:
    // "ABCXY" gives "ABC" here and "XY" in ftr_id.
    AddAttr(r, QStringLiteral("excode"), odr.Id().left(3));
    AddAttr(r, QStringLiteral("buysell"), odr.BSStr());
    AddAttr(r, QStringLiteral("ftr_id"), odr.Id().mid(3));
    AddAttr(r, QStringLiteral("strike_price"), isOption && exOpt ? exOpt->SPrice.toString() : QString());
    // A foreign option order has no month of its own: its option has.
    AddAttr(r, QStringLiteral("ftr_mth"), isOption && exOpt ? exOpt->YYYYMM : odr.YYYYMM());
    // The order's own CP is cpFtr for foreign kinds: the option knows.
    AddAttr(r, QStringLiteral("callput"), isOption && exOpt ? exOpt->CPStr() : QStringLiteral("F"));
    // Price attributes first, then the code of the price type.
    QString odFlag;
    switch (odr.MktPriceType()) {
    case mtLimit:
        odFlag = QStringLiteral("1");
        AddPriceAttrs(r, QStringLiteral("od_price"), odr.Price(), isOption, pbase);
        break;
    case mtMktPrice:
        odFlag = QStringLiteral("2");
        AddMarketPriceAttrs(r, pbase);
        break;
    // A stop-limit order needs two prices: Price as the order price and Price2 in st_price.
    case mtLossLimit:
        odFlag = QStringLiteral("4");
        AddPriceAttrs(r, QStringLiteral("od_price"), odr.Price(), isOption, pbase);
        AddPriceAttrs(r, QStringLiteral("st_price"), odr.Price2(), isOption, pbase);
        break;
    // A stop-market order sends zeros as order price; only Price2 in st_price is a real price.
    case mtLossMktPrice:
        odFlag = QStringLiteral("3");
        AddMarketPriceAttrs(r, pbase);
        AddPriceAttrs(r, QStringLiteral("st_price"), odr.Price2(), isOption, pbase);
        break;
    case mtScope: break; // refused above
    }
    AddAttr(r, QStringLiteral("od_flag"), odFlag);
    AddAttr(r, QStringLiteral("od_qty"), QString::number(odr.Qty()));
    QString oc;
    OpenCodeLetter(odr.OpenCode(), oc);
    AddAttr(r, QStringLiteral("open_code"), oc);
    return XmlFrame(r.xmldata());
}

QString Get852ReqMsg(const TXOdr& odr, const QString& aChgSeqNo, const QString& aChgQtyStr)
{
    TReq r = ForeignReq(odr, aChgSeqNo, "852");
    AddAttr(r, QStringLiteral("trader"), LoginIdentityID());
    AddAttr(r, QStringLiteral("ordno"), odr.AckNo());
    AddAttr(r, QStringLiteral("cust_data"), GwExternalIP());
    // As in Get202ReqMsg, only the exact text "0000" is a cancel.
    AddAttr(r, QStringLiteral("act"), aChgQtyStr == u"0000" ? QStringLiteral("C") : QStringLiteral("M"));
    bool ok = false;
    // The number is written without its leading zeros, "0003" as "3". Text that is not a number
    // goes out trimmed but otherwise unchanged.
    const int qty = aChgQtyStr.trimmed().toInt(&ok);
    AddAttr(r, QStringLiteral("od_qty"), ok ? QString::number(qty) : aChgQtyStr.trimmed());
    AddAttr(r, QStringLiteral("ord_type"), QStringLiteral("2"));
    return XmlFrame(r.xmldata());
}

// The foreign counterpart of Get205RegMsg with the same parameters. The price type is not sent,
// and the price takes the split form when the future has a price base.
QString Get853RegMsg(const TXOdr& odr, const QString& aChgSeqNo, const QString& aMktPriceType, const QString& abs_flag,
                     Currency aNewPrice)
{
    Q_UNUSED(aMktPriceType);
    TReq r = ForeignReq(odr, aChgSeqNo, "853");
    AddAttr(r, QStringLiteral("cust_data"), GwExternalIP());
    AddAttr(r, QStringLiteral("ordno"), odr.AckNo());
    AddAttr(r, QStringLiteral("ord_type"), QStringLiteral("2"));
    AddAttr(r, QStringLiteral("bs_flag"), abs_flag);
    AddPriceAttrs(r, QStringLiteral("od_price"), aNewPrice, odr.XOdrType() == xotExO, ForeignPBase(odr));
    return XmlFrame(r.xmldata());
}

// ---- The "ord" element of the second futures gateway ----------------------------

namespace {

QString Side(TBS bs) { return bs == bsBuy ? QStringLiteral("B") : QStringLiteral("S"); }
TBS Opposite(TBS bs) { return bs == bsBuy ? bsSell : bsBuy; }

QString OrdTypeLetter(TMktPriceType t)
{
    switch (t) {
    case mtLimit: return QStringLiteral("L");
    case mtMktPrice: return QStringLiteral("M");
    case mtScope: return QStringLiteral("R");
    default: return QString(); // stop types: no attribute
    }
}

// Unlike TifLetter, which sends "R" for an order without a limit, this leaves the flag empty so
// that the attribute is omitted.
QString OrdFlagLetter(TOdrLimit l)
{
    switch (l) {
    case olFOK: return QStringLiteral("F");
    case olIOC: return QStringLiteral("I");
    case olROD: return QStringLiteral("R");
    default: return QString(); // none: no attribute
    }
}

// The letters differ from those of OpenCodeLetter: a day trade is "D" here but "T" in 201 and 851,
// so the two mappings cannot be swapped.
QString OpenCodeOrdLetter(TOC oc)
{
    switch (oc) {
    case ocO: return QStringLiteral("O");
    case ocC: return QStringLiteral("C");
    case ocT: return QStringLiteral("D");
    case ocAuto: return QStringLiteral("A");
    default: return QString(); // oc7: no attribute
    }
}

// Blanks around the text are ignored and "true" matches in any case, so " TRUE " counts while
// "yes" does not.
bool IsTruthy(const QString& text)
{
    const QString t = text.trimmed();
    return t == u"Y" || t == u"y" || t == u"1" || t == u"-1" || t.compare(u"true", Qt::CaseInsensitive) == 0;
}

// The fixed text, blanks included, is used only while net_seqno is empty.
QString NetSeqnoPrefix() { return net_seqno.isEmpty() ? AP_ID + QStringLiteral("00000020   00000200802") : net_seqno; }

// The suffix n numbers the leg: "1" gives ftrid1, ftrmth1, ftrprc1, callput1 and bs1.
void AddOptLeg(TReq& r, const char* n, const TOpt& opt, TBS side)
{
    const QString s = QString::fromLatin1(n);
    AddAttr(r, QStringLiteral("ftrid") + s, opt.Id);
    AddAttr(r, QStringLiteral("ftrmth") + s, opt.YYYYMM);
    AddAttr(r, QStringLiteral("ftrprc") + s, opt.SPriceStr());
    AddAttr(r, QStringLiteral("callput") + s, opt.CPStr());
    AddAttr(r, QStringLiteral("bs") + s, Side(side));
}

} // namespace

// Builds new orders and changes alike; Exectype decides where the values come from. For "M" the
// price, type and flag are those of the send, for "4" and "5" the quantity is, and everything else
// is read from the order.
QString GetSendXML(const TXOdrNewSend& send)
{
    TXOdr* p = send.XOdr();
    if (!p) throw EXOdrReqError(QStringLiteral("委託不存在"));
    const TXOdr& odr = *p;
    const TXAcc& acc = AccountOf(odr);
    const QString exectype = send.Exectype();
    const bool isChgPrice = exectype == u"M";

    TReq r(QStringLiteral("ord"));
    auto add = [&r](const char* name, const QString& value) { AddAttr(r, QString::fromLatin1(name), value); };
    add("orddate", FormatDateTime(QStringLiteral("yyyymmdd"), TodayUtc8()));
    add("ordtime", FormatDateTime(QStringLiteral("hhnnsszzz"), odr.OdrTime()));
    add("fcm_no", acc.fcm_no);
    add("acno", acc.GetSuperAcc());
    add("acnof", QStringLiteral("7"));
    add("bhno", IsRolkEdition() ? FtrCompanyCode : acc.CompanyID);
    add("ordno", odr.AckNo());
    add("net_seqno", NetSeqnoPrefix() + send.XOdrSeqNo());
    add("exectype", exectype);
    // Only exectype "0" carries apcode, and only with the Newapcode switch on. An instrument
    // without a flow group falls back to "R".
    if (exectype == u"0" && Newapcode) {
        // The casts bring future and option to their common base, as both branches of the
        // conditional need one type.
        TFtrOpt* inst = odr.Ftr() ? static_cast<TFtrOpt*>(odr.Ftr()) : static_cast<TFtrOpt*>(odr.Opt());
        add("apcode", inst && inst->FlowGroup ? inst->FlowGroup->DNTrading() : QStringLiteral("R"));
    }
    add("excode", QStringLiteral("T1"));
    add("bs", odr.BSStr());

    switch (odr.XOdrType()) {
    case xotF: {
        TFtr* f = odr.Ftr();
        if (!f) throw EXOdrReqError(QStringLiteral("委託無商品"));
        add("ftrid1", f->Id);
        add("ftrmth1", f->YYYYMM);
        add("bs1", odr.BSStr()); // a single leg goes on the order's own side
        break;
    }
    case xotF2: {
        TFtr* f = odr.Ftr();
        if (!f || !f->FtrA || !f->FtrB) throw EXOdrReqError(QStringLiteral("價差委託無法取得兩腳商品"));
        // Legs of a spread are always on opposite sides; equal sides mean the
        // order was made without them: near leg against the order, far leg with it.
        TBS bs1 = odr.BS1(), bs2 = odr.BS2();
        // For a buy order this gives leg 1 sell and leg 2 buy.
        if (bs1 == bs2) {
            bs1 = Opposite(odr.BS());
            bs2 = odr.BS();
        }
        add("ftrid1", f->FtrA->Id);
        add("ftrmth1", f->FtrA->YYYYMM);
        add("bs1", Side(bs1));
        add("ftrid2", f->FtrB->Id);
        add("ftrmth2", f->FtrB->YYYYMM);
        add("bs2", Side(bs2));
        break;
    }
    case xotO: {
        TOpt* o = odr.Opt();
        if (!o) throw EXOdrReqError(QStringLiteral("委託無商品"));
        AddOptLeg(r, "1", *o, odr.BS());
        break;
    }
    case xotO2: {
        TOpt* o = odr.Opt();
        if (!o || !odr.Opt2()) throw EXOdrReqError(QStringLiteral("複式委託無法取得兩腳商品"));
        AddOptLeg(r, "1", *o, odr.BS1());
        AddOptLeg(r, "2", *odr.Opt2(), odr.BS2());
        break;
    }
    // Quotes and foreign orders end here; they have builders of their own.
    default: throw EXOdrReqError(QStringLiteral("此類委託無法送往期貨閘道"));
    }

    // A market order keeps the price attribute but leaves it empty. A change to order type "M" has
    // no price attribute at all.
    if (!isChgPrice) add("price", IsMarketType(odr.MktPriceType()) ? QString() : odr.Price().toString());
    else if (send.OrdType() != u"M") add("price", send.Price().toString());
    add("qty", QString::number((exectype == u"4" || exectype == u"5") ? send.Qty() : odr.Qty()));
    const QString ordtype = isChgPrice ? send.OrdType() : OrdTypeLetter(odr.MktPriceType());
    // For a price change the attribute is written even when empty; otherwise an empty letter
    // leaves it out. The flag below follows the same rule.
    if (isChgPrice || !ordtype.isEmpty()) add("ordtype", ordtype);
    const QString ordflag = isChgPrice ? send.OrdFlag() : OrdFlagLetter(odr.OdrLimit());
    if (isChgPrice || !ordflag.isEmpty()) add("ordflag", ordflag);
    const QString opencode = OpenCodeOrdLetter(odr.OC());
    if (!opencode.isEmpty()) add("opencode", opencode);
    add("userid", LoginIdentityID());
    add("source", DMA_AP_ID);
    if (IsTruthy(send.Force())) add("force", QStringLiteral("Y"));
    if (EnFtrSubacc) {
        add("groups", odr.Groups);
        add("subacct", odr.Subacct);
        add("trader", odr.Trader);
    }
    return XmlFrame(r.xmldata());
}

// ---- Sign texts -------------------------------------------------------------------

namespace {

const char* const kCATextError = "GetNewXOdrCAText error";

// Logs and throws, never returning. Callers rely on that: they use a pointer right after the
// check, and CAInstrumentText may end without a return value.
[[noreturn]] void FailCAText(const QString& why)
{
    QelLog(QString::fromLatin1(kCATextError));
    throw EXOdrReqError(QStringLiteral("無法產生簽章內容:") + why);
}

QString Id10Of(const TOpt* opt)
{
    const QString id10 = opt ? opt->Id10() : QString();
    if (id10.isEmpty()) FailCAText(QStringLiteral("選擇權代碼"));
    return id10;
}

// The instrument part: option symbol(s), futures symbol, or (new orders of
// foreign futures) id and month. A part that cannot be built is an error.
QString CAInstrumentText(const TXOdr& odr, bool isNew)
{
    switch (odr.XOdrType()) {
    case xotO: return Id10Of(odr.Opt());
    case xotO2: return Id10Of(odr.Opt()) + u',' + Id10Of(odr.Opt2());
    case xotM:
        // A quote on an option is signed with the option's symbol; without one it falls through to
        // the futures symbol.
        if (odr.Opt()) return Id10Of(odr.Opt());
        [[fallthrough]];
    case xotF:
    case xotF2: {
        TFtr* f = odr.Ftr();
        if (!f || f->NewId.trimmed().isEmpty()) FailCAText(QStringLiteral("期貨代碼"));
        return f->NewId;
    }
    case xotExF: {
        if (!isNew) return QString(); // a change of a foreign order names no instrument
        TExFtr* f = odr.ExFtr();
        if (!f) FailCAText(QStringLiteral("海期代碼"));
        return f->Id + f->YYYYMM;
    }
    case xotExO:
        if (!isNew) return QString();
        // A new foreign option order has no sign text, so PrepareXOdrSend with sign set fails it
        // before a frame is built.
        FailCAText(QStringLiteral("海外選擇權"));
    }
    FailCAText(QString());
}

QString CALimitText(TOdrLimit l)
{
    switch (l) {
    case olFOK: return QStringLiteral("FOK");
    case olIOC: return QStringLiteral("IOC");
    case olROD: return QStringLiteral("ROD");
    default: return QStringLiteral("None");
    }
}

// The branch is the global FtrBranchId, whereas the request headers take BranchID from the
// account.
QString CAHead(const TXOdr& odr, const char* trade)
{
    return QStringLiteral("branch=") + FtrBranchId + QStringLiteral("|acc=") + AccountOf(odr).AccNo
           + QStringLiteral("|trade=") + QString::fromLatin1(trade);
}

// The time is read at each call, so building the text twice can give two different texts. The text
// that was signed has to be kept, not rebuilt.
QString CATime() { return FormatDateTime(QStringLiteral("yyyymmdd-hhnnss"), NowUtc8()); }

} // namespace

QString GetNewXOdrCAText(const TXOdr& odr)
{
    const QString head = CAHead(odr, "FTR-New");
    return head + QStringLiteral("|FTRId=") + CAInstrumentText(odr, true) + QStringLiteral("|OdrLimit=")
           + CALimitText(odr.OdrLimit()) + QStringLiteral("|Qty=") + QString::number(odr.Qty())
           + QStringLiteral("|Price=") + odr.Price().toString() + QStringLiteral("|DateTime=") + CATime();
}

QString GetChgXOdrCAText(const TXOdr& odr, const QString& aChgStr)
{
    const QString head = CAHead(odr, "FTR-Chg");
    // The change itself is in ChgQty, given by the caller; Price is the one the order holds at
    // this moment.
    return head + QStringLiteral("|AckNo=") + odr.AckNo() + QStringLiteral("|FTRId=") + CAInstrumentText(odr, false)
           + QStringLiteral("|OdrLimit=") + CALimitText(odr.OdrLimit()) + QStringLiteral("|ChgQty=") + aChgStr
           + QStringLiteral("|Price=") + odr.Price().toString() + QStringLiteral("|DateTime=") + CATime();
}

// ---- Send-step support --------------------------------------------------------

void FailXOdrSend(TXOdr& odr, const QString& message)
{
    // Message, remaining quantity and books are settled before the status is set at the end, so
    // whatever reacts to the status finds them in place.
    odr.ErrMsg = message;
    odr.SetQtyXLeft(0);
    TXOdrBooks& books = XOdrBooks();
    // The failed book is searched first, so an order whose key is already there is not added
    // again.
    if (!books.XOdrsFail.FindXOdr(odr.KeyFail())) books.XOdrsFail.AddXOdr(&odr);
    books.XOdrsDisp.AddXOdr(&odr);
    QelLog(QStringLiteral("XOdr send refused ") + odr.OdrSeqNo() + QStringLiteral(" : ") + message);
    odr.SetStatus(osErr);
}

// Fills out with the sign text, if wanted, and the frame. Errors do not leave this method as
// exceptions: the order is failed with the error's text and false is returned, so the caller must
// not send in that case.
bool PrepareXOdrSend(TXOdr& odr, bool sign, TXOdrSendItem& out)
{
    out = TXOdrSendItem();
    try {
        // The sign text first: an order whose text cannot be built whole is
        // neither signed nor sent.
        if (sign) out.CAText = GetNewXOdrCAText(odr);
        const bool foreign = odr.XOdrType() == xotExF || odr.XOdrType() == xotExO;
        // The 851 text still needs conversion to bytes, while the 201 frame is bytes already. A
        // quote also takes the 201 path and is refused there.
        out.Frame = foreign ? ToAnsi(Get851ReqMsg(odr)) : Get201ReqMsg(odr);
        return true;
    } catch (const EXOdrReqError& e) {
        FailXOdrSend(odr, e.Text());
    } catch (const std::exception& e) {
        FailXOdrSend(odr, QString::fromUtf8(e.what()));
    }
    // The sign text may already be filled when the frame fails; clearing again makes sure no
    // half-built item is left with the caller.
    out = TXOdrSendItem();
    return false;
}
