/*
 * Turns an order into gateway requests, and blanks passwords in a frame bound for a log. The
 * fixed-width builders append fields one after another, so append order is the wire layout and
 * each field must keep its width. Their shared pieces end in Frame, which puts the header in front
 * and the control characters around it. The XML builders fill a TReq and pass it to XmlFrame. The
 * log functions work on finished frames of both kinds, as bytes or as text, and return a masked
 * copy.
 */
#include "model/wire/StkOdrReq.h"
#include <type_traits>
#include "common/AnsiCodec.h"
#include "common/Errors.h"
#include "model/core/Services.h"
#include "common/Header.h"
#include "model/trading/OdrDefs.h"
#include "common/TextUtil.h"
#include "model/core/QELGlobals.h"
#include "common/WenloXml.h"

namespace {

const char* const kPriceError = "Error Price Length!";
const char* const kQtyError = "Error Qty Length!";

// Converts before fitting, so the width counts code-page bytes and not characters.
QByteArray Fix(const QString& text, int width) { return FixWidthA(ToAnsi(text), width); }

// A number that does not fit its field would shift every later field, so
// such a request is refused instead of sent.
QByteArray Digits(int64_t value, int width, const char* error)
{
    // rightJustified pads but does not cut: 37 in width 4 gives "0037", while 12345 stays five
    // digits long and is caught by the size test below.
    const QByteArray text = QByteArray::number(qlonglong(value)).rightJustified(width, '0');
    // The sign needs its own test: -5 in width 4 becomes "00-5", which fits.
    if (value < 0 || text.size() > width) throw ERequestError(error);
    return text;
}

// Sessions count from 0 in TRound and from 1 on the wire. The field is one byte, so values above 8
// would widen it and shift the rest of the body.
QByteArray SessionDigit(TRound round) { return QByteArray::number(int(round) + 1); }

// Price x 100, truncated: 10.129 goes as 0001012.
QByteArray PriceField(Currency price) { return Digits(price.raw() / 100, 7, kPriceError); }

// First character of the type id, or a blank when the order has no type, so the field stays one
// byte wide.
QByteArray TypeCode(const TOdr& odr)
{
    const QString id = odr.OType() ? odr.OType()->Id() : QString();
    return Fix(id.left(1), 1);
}

// Ten bytes either way: level 2 gives "FORCE2" and four blanks, an order without a force password
// gives blanks only.
QByteArray ForceField(const TOdr& odr)
{
    if (odr.ForcePw().isEmpty()) return QByteArray(10, ' ');
    return Fix(QStringLiteral("FORCE") + QString::number(odr.ForceLevel()), 10);
}

// The fixed-width bodies carry the trading date; the XML requests take the gateway clock's date
// from GatewayDate instead.
QByteArray TradingDate() { return ToAnsi(FormatDateTime(QStringLiteral("yyyymmdd"), GwTradingDate())); }

QString GatewayDate() { return FormatDateTime(QStringLiteral("yyyymmdd"), GwGatewayClock()); }

// Fifteen bytes hold the longest dotted IPv4 address.
QByteArray ClientAddress() { return Fix(GwExternalIP(), 15); }

// The 3 bytes reserved beyond header and body are STX, ETX and LF.
QByteArray Frame(const THeader& header, const QByteArray& body)
{
    QByteArray frame;
    frame.reserve(THeader::Length + body.size() + 3);
    frame.append(StkReq::STX).append(ToAnsi(header.Data())).append(body).append(StkReq::ETX).append(StkReq::LF);
    return frame;
}

// bodyLen is a declared constant, not a measurement: whoever changes a field width in a builder
// must change the matching StkReq::BodyLen too. An order without an account gets empty branch and
// account fields.
THeader NewHeader(const TOdr& odr, const QString& reqNo, const QString& pw, const char* txId, int bodyLen)
{
    TAccObj* acc = odr.AccObj();
    THeader h;
    h.setReqNo(reqNo);
    h.setBranchId(acc ? acc->BranchID : QString());
    h.setAccNo(acc ? acc->AccNo : QString());
    h.setPW(pw);
    h.setTxId(QString::fromLatin1(txId));
    h.setRetCode(QStringLiteral("000000"));
    h.setBodyLen(bodyLen);
    return h;
}

// Date, stock, session, side, type, "0", price: the first 25 of 101 and 141.
QByteArray NewOrderHead(const TOdr& odr)
{
    QByteArray b = TradingDate();
    b += Fix(odr.StkId6(), 6);
    b += SessionDigit(odr.Round());
    b += odr.BSStr().toLatin1();
    b += TypeCode(odr);
    b += '0';
    // An after-hours order sends seven blanks, as wide as a price, and its price is not
    // range-checked.
    b += odr.Round() == pAfter ? QByteArray(7, ' ') : PriceField(odr.Price());
    return b;
}

QString SysCode() { return External ? EXT_AP_ID : AP_ID; }

// Same control characters as Frame, but no gateway header: account, password and request number
// travel as attributes. The result stays text, not yet code-page bytes.
QString XmlFrame(const TReq& req)
{
    const QString element = req.xmldata();
    QString frame;
    frame.reserve(element.size() + 3);
    frame.append(QChar(StkReq::STX)).append(element).append(QChar(StkReq::ETX)).append(QChar(StkReq::LF));
    return frame;
}

} // namespace

// 25 head + 4 quantity + 15 address + 10 force = 54, the declared BodyLen101. A quantity above
// 9999 raises before a frame exists.
QByteArray TOdr::Get101ReqMsg() const
{
    QByteArray body = NewOrderHead(*this);
    body += Digits(Qty(), 4, kQtyError);
    body += ClientAddress();
    body += ForceField(*this);
    return Frame(NewHeader(*this, OdrSeqNo(), ForcePw(), "101", StkReq::BodyLen101), body);
}

// Differs from 101 by an eight-digit quantity and two closing fields: 25 + 8 + 15 + 10 + 4 + 1 =
// 63.
QByteArray TOdr::Get141ReqMsg() const
{
    QByteArray body = NewOrderHead(*this);
    body += Digits(Qty(), 8, kQtyError);
    body += ClientAddress();
    body += ForceField(*this);
    body += Fix(Comp(), 4);
    // Always one byte: an empty TranType goes as a blank so the body keeps
    // the length the header declares.
    body += Fix(TranType(), 1);
    return Frame(NewHeader(*this, OdrSeqNo(), ForcePw(), "141", StkReq::BodyLen141), body);
}

// Refers to an order already acknowledged: AckNo names it, while the header carries chgSeqNo as
// this request's own number. No password is sent, and ten blanks hold the place of the force
// field.
QByteArray TOdr::Get102ReqMsg(const QString& chgSeqNo, const QString& qtyStr) const
{
    QByteArray body = TradingDate();
    body += '2';
    body += Fix(AckNo(), 10);
    body += Fix(StkId6(), 6);
    body += SessionDigit(Round());
    body += BSStr().toLatin1();
    body += TypeCode(*this);
    body += '0';
    body += PriceField(Price());
    body += Fix(qtyStr, 4);
    body += ClientAddress();
    body += QByteArray(10, ' ');
    return Frame(NewHeader(*this, chgSeqNo, QString(), "102", StkReq::BodyLen102), body);
}

QString TOdr::Get501ReqMsg() const
{
    TAccObj* acc = AccObj();
    TReq req(QStringLiteral("req"));
    req.set_sys_code(SysCode());
    req.set_request_no(OdrSeqNo());
    req.set_gate_func(QStringLiteral("501"));
    req.set_branch_id(acc ? acc->BranchID : QString());
    req.set_cust_id(acc ? acc->AccNo : QString());
    // The user's own text: escaped so that it cannot end the attribute.
    req.set_cust_pass(XmlEscape(ForcePw()));
    req.set_sales(QString());
    req.addXMLBody(QStringLiteral("od_price"), Round() == pAfter ? QString() : Price().toString());
    req.addXMLBody(QStringLiteral("cust_data"), GwExternalIP());
    req.addXMLBody(QStringLiteral("od_qty"), QString::number(Qty()));
    req.addXMLBody(QStringLiteral("apcode"), QString::number(int(Round()) + 1));
    req.addXMLBody(QStringLiteral("buysell"), BSStr());
    req.addXMLBody(QStringLiteral("trade"), QString::fromLatin1(TypeCode(*this)));
    req.addXMLBody(QStringLiteral("ord_date"), GatewayDate());
    req.addXMLBody(QStringLiteral("stock_no"), StkId6().trimmed());
    req.addXMLBody(QStringLiteral("price_flag"),
                   MktPriceType() == mtMktPrice ? QStringLiteral("4") : QStringLiteral("0"));
    static const char* const limits[] = {"N", "F", "I", "R"};
    // OdrLimit() is the index, so its values must run from 0 to 3 in the order of these letters;
    // another limit needs another entry.
    req.addXMLBody(QStringLiteral("bs_flag"), QString::fromLatin1(limits[OdrLimit()]));
    req.addXMLBody(QStringLiteral("recv_data"),
                   ForcePw().isEmpty() ? QString() : QString::fromLatin1(ForceField(*this)));
    return XmlFrame(req);
}

QString TOdr::Get502ReqMsg(const QString& chgSeqNo, const QString& qtyStr) const
{
    TAccObj* acc = AccObj();
    TReq req(QStringLiteral("req"));
    req.set_sys_code(SysCode());
    req.set_request_no(chgSeqNo);
    req.set_gate_func(QStringLiteral("502"));
    req.set_branch_id(acc ? acc->BranchID : QString());
    req.set_cust_id(acc ? acc->AccNo : QString());
    req.set_cust_pass(QString());
    req.set_sales(QString());
    req.addXMLBody(QStringLiteral("od_price"), Price().toString());
    req.addXMLBody(QStringLiteral("cust_data"), GwExternalIP());
    req.addXMLBody(QStringLiteral("trade"), QString::fromLatin1(TypeCode(*this)));
    req.addXMLBody(QStringLiteral("ord_date"), GatewayDate());
    req.addXMLBody(QStringLiteral("ord_type"), QStringLiteral("2"));
    req.addXMLBody(QStringLiteral("ordno"), AckNo());
    req.addXMLBody(QStringLiteral("stock_no"), StkId6().trimmed());
    req.addXMLBody(QStringLiteral("apcode"), QString::number(int(Round()) + 1));
    req.addXMLBody(QStringLiteral("buysell"), BSStr());
    req.addXMLBody(QStringLiteral("price_flag"), QStringLiteral("0"));
    bool ok = false;
    const int qty = qtyStr.trimmed().toInt(&ok);
    // A readable quantity loses its padding, " 0005" going as "5"; other text is passed on
    // trimmed.
    req.addXMLBody(QStringLiteral("od_qty"), ok ? QString::number(qty) : qtyStr.trimmed());
    return XmlFrame(req);
}

// ---- log form ---------------------------------------------------------------

namespace {
// Every cust_pass='...' (or "...") value as "****": a quote, characters that
// are no quote, and the same quote again, as the pattern
// cust_pass=(['"])[^'"]*\1 finds them, one after another. Text is a
// QString or, when every byte is ASCII, a QByteArray.
bool IsQuote(char c) { return c == '\'' || c == '"'; }
bool IsQuote(QChar c) { return c == u'\'' || c == u'"'; }

template <typename Text>
Text MaskCustPass(const Text& frame)
{
    constexpr bool kBytes = std::is_same_v<Text, QByteArray>;
    using Needle = std::conditional_t<kBytes, QByteArrayView, QLatin1StringView>;
    const Needle name("cust_pass=");
    using View = std::conditional_t<kBytes, QByteArrayView, QStringView>;
    Text out;
    qsizetype copied = 0;
    for (qsizetype at = frame.indexOf(name); at >= 0;) {
        // With the name at 5, q is 15; for the value 'ab' the closing quote is at 18 and copied
        // becomes 19.
        const qsizetype q = at + name.size();
        if (q < frame.size() && IsQuote(frame.at(q))) {
            qsizetype end = q + 1;
            while (end < frame.size() && !IsQuote(frame.at(end))) ++end;
            if (end < frame.size() && frame.at(end) == frame.at(q)) {
                if (out.isEmpty()) out.reserve(frame.size());
                // Always four asterisks, even for an empty value, so the log does not show the
                // password's length.
                out.append(View(frame).sliced(copied, q + 1 - copied)).append(Needle("****")).append(frame.at(q));
                copied = end + 1;
                at = frame.indexOf(name, copied);
                continue;
            }
        }
        // No complete quoted value here: the text stays uncopied for now and the search moves on
        // by one character.
        at = frame.indexOf(name, at + 1);
    }
    // A match leaves copied above 0, so 0 means nothing was masked.
    if (copied == 0) return frame;
    out.append(View(frame).sliced(copied));
    return out;
}

bool IsAsciiBytes(const QByteArray& bytes)
{
    // The cast matters where char is signed: bytes from 0x80 up would compare as negative.
    for (char c : bytes)
        if (uchar(c) >= 0x80) return false;
    return true;
}
} // namespace

QByteArray ReqMsgForLog(const QByteArray& frame)
{
    QByteArray out = frame;
    // A fixed-width frame: STX, then the header with PW at characters 29-48.
    constexpr int pwAt = 1 + 28, pwLen = 20;
    // XML frames start with STX as well; the "<" after it tells them apart and leaves them to the
    // cust_pass step.
    if (!out.isEmpty() && out.at(0) == StkReq::STX && out.size() >= 1 + THeader::Length && out.mid(1, 1) != "<")
        out.replace(pwAt, pwLen, QByteArray(pwLen, '*'));
    // ASCII reads the same as bytes and as text: no round trip through the code page.
    if (out.contains("cust_pass=")) out = IsAsciiBytes(out) ? MaskCustPass(out) : ToAnsi(ReqMsgForLog(FromAnsi(out)));
    return out;
}

// Without cust_pass, a fixed-width frame goes through the byte overload, because header positions
// count bytes.
QString ReqMsgForLog(const QString& frame)
{
    if (!frame.contains(QLatin1String("cust_pass="))) {
        if (frame.startsWith(QChar(StkReq::STX)) && frame.size() >= 1 + THeader::Length
            && frame.mid(1, 1) != QLatin1String("<"))
            return FromAnsi(ReqMsgForLog(ToAnsi(frame)));
        return frame;
    }
    return MaskCustPass(frame);
}
