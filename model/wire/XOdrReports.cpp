#include "model/wire/XOdrReports.h"
#include <algorithm>
#include <memory>
#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "model/wire/FieldTexts.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/trading/OdrStore.h"
#include "model/core/Services.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "model/trading/XPosDefs.h"

const char* const XOdrRecordErrText = "委託資料錯誤(11)";
const char* const MOdrInvalidCPText = "Invalid CP character read in 9902 Msg";

QByteArray TFixedRec::Raw(int pos, int len) const
{
    if (pos < 1 || len <= 0 || pos > rec_.size()) return QByteArray();
    return rec_.mid(pos - 1, len);
}

QByteArrayView TFixedRec::View(int pos, int len) const
{
    if (pos < 1 || len <= 0 || pos > rec_.size()) return QByteArrayView();
    return QByteArrayView(rec_.constData() + pos - 1, std::min<qsizetype>(len, rec_.size() - (pos - 1)));
}

QString TFixedRec::Str(int pos, int len) const { return FieldText(View(pos, len)); }
QString TFixedRec::Trim(int pos, int len) const { return TrimmedFieldText(View(pos, len)); }
QString TFixedRec::Shared(int pos, int len) const { return SharedFieldText(View(pos, len)); }
QString TFixedRec::SharedTrim(int pos, int len) const { return SharedTrimmedFieldText(View(pos, len)); }

int TFixedRec::Int(int pos, int len) const
{
    bool ok = false;
    const int v = View(pos, len).trimmed().toInt(&ok);
    if (!ok) throw EOdrParseError(NotAnIntegerText(Str(pos, len)));
    return v;
}

Currency TFixedRec::Price(int pos, int len) const
{
    bool ok = false;
    const qlonglong v = View(pos, len).trimmed().toLongLong(&ok);
    return ok ? Currency::fromRaw(v) : Currency();
}

char TFixedRec::Char(int pos) const { return (pos >= 1 && pos <= rec_.size()) ? rec_.at(pos - 1) : ' '; }

// ---- Report constructors --------------------------------------------------------

namespace {

const char* const kDupLogPrefix = "TXOdr.CreateXOdr ";

struct TLimitCode {
    TOdrLimit limit;
    const char* text;
};

TLimitCode LimitOfLetter(char c)
{
    switch (c) {
    case 'F': return {olFOK, "FOK"};
    case 'I': return {olIOC, "IOC"};
    case 'R': return {olROD, "ROD"};
    default: return {olNone, ""};
    }
}

void ApplyLimit(TXOdr& o, char letter)
{
    const TLimitCode l = LimitOfLetter(letter);
    o.SetOdrLimit(l.limit);
    // One text each, shared by the orders.
    static const QString texts[] = {QString::fromLatin1(LimitOfLetter(' ').text), QString::fromLatin1("FOK"),
                                    QString::fromLatin1("IOC"), QString::fromLatin1("ROD")};
    o.SetOdrLimit_Str(texts[l.limit == olFOK ? 1 : l.limit == olIOC ? 2 : l.limit == olROD ? 3 : 0]);
}

// Session code of a 9900 record; demo mode forces the regular session.
void ApplySession(TXOdr& o, const TFixedRec& r)
{
    o.SetDNTrading(r.SharedTrim(188, 1));
    if (IsDemo) o.SetDNTrading(IsRolkEdition() ? QStringLiteral("C") : QStringLiteral("R"));
}

// The fields every report constructor starts from.
std::unique_ptr<TXOdr> NewReportOrder()
{
    auto o = std::make_unique<TXOdr>();
    o->IsOCO = false;
    o->SetxGUID(QString());
    o->Ctime = NowUtc8();
    o->SetGUID(QString());
    o->SetOrdSource(0);
    o->SetBPrice(Currency());
    return o;
}

bool IsAcceptedCode(const QString& code, std::initializer_list<const char*> zeros)
{
    if (code.isEmpty()) return true;
    for (const char* z : zeros)
        if (code == QLatin1String(z)) return true;
    return false;
}

// The message of a 9900 rejection. Rejections of one code come in runs:
// the message made last is handed out again while code and reason repeat.
QString RejectionText(const QString& code, const QString& reason)
{
    struct Last {
        QString code, reason, text;
    };
    thread_local Last last;
    if (last.text.isNull() || last.code != code || last.reason != reason) {
        last.text = QStringLiteral("錯誤") + code + u':' + reason;
        last.code = code;
        last.reason = reason;
    }
    return last.text;
}

// Accepted: error code "000000" and status OK, unless the accepted book has
// the order already. Returns the KeyOK looked up.
QString ApplyAccepted(TXOdr& o)
{
    o.SetErrCode(QStringLiteral("000000"));
    QString keyOK = o.KeyOK();
    if (XOdrBooks().XOdrsOK.FindXOdr(keyOK)) throw EXOdrDupException();
    return keyOK;
}

// NewId3ToId(id).trimmed() for the record ids seen lately: a day's records
// name few products, and the answer depends on the id alone.
QString LongIdOf(const QString& id)
{
    thread_local QHash<QString, QString> seen;
    const auto it = seen.constFind(id);
    if (it != seen.cend()) return it.value();
    if (seen.size() >= 4096) seen.clear();
    const QString longId = NewId3ToId(id).trimmed();
    seen.insert(id, longId);
    return longId;
}

TCP CPOfLetter(char c) { return c == 'C' ? cpCall : c == 'P' ? cpPut : cpFtr; }

// A future by its record id: a product code or long id with the month, or an
// exchange symbol.
TFtr* FindFutureOf(const QString& recordId, const QString& yyyymm, bool fourOrFimtx)
{
    if (!FtrList) return nullptr;
    QString id = recordId;
    if (!fourOrFimtx && !id.startsWith(u"FI")) id = LongIdOf(id);
    const bool byMonth = fourOrFimtx ? (id.size() == 4 || id == u"FIMTX")
                                     : (id.size() == 4 || ((id.size() == 5 || id.size() == 6) && id.startsWith(u"FI")));
    return byMonth ? FtrList->FindFtr(id, yyyymm) : FtrList->FindFtrByNewId(recordId);
}

TOpt* FindOptionOf(const QString& id, const QString& yyyymm, Currency strike, TCP cp)
{
    if (!OptList) return nullptr;
    return id.size() == 3 ? OptList->FindOpt(id, yyyymm, strike, cp) : OptList->FindOptById10(id);
}

// Rejected report of an order already in the failed book: for 9000 and
// 9902 a duplicate error.
void ThrowIfRejectedBefore(const TXOdr& o)
{
    if (XOdrBooks().XOdrsFail.FindXOdr(o.KeyFail())) throw EXOdrDupException();
}

} // namespace

TXOdr* CreateXOdr(TXAcc* aXAcc, const QByteArray& a9900Msg)
{
    const TFixedRec r(a9900Msg);
    if (r.Length() != 188 && r.Length() != 189) throw EOdrParseError(QString::fromUtf8(XOdrRecordErrText));

    std::unique_ptr<TXOdr> o = NewReportOrder();
    o->SetSettleDate(r.SharedTrim(179, 8));
    ApplySession(*o, r);
    o->SetXAcc(aXAcc);
    AckNoInto(r.View(59, 10), o->FAckNo); // as SetAckNo of a domestic order
    o->SetErrCode(r.SharedTrim(173, 5));

    const char oc = r.Char(187);
    o->SetFtrDayTrade(oc == 'T');
    o->SetOC(oc == '7' ? oc7 : oc == 'C' ? ocC : oc == 'O' ? ocO : oc == 'T' ? ocT : ocAuto);

    const QString recordId = r.SharedTrim(94, 20);
    TXOdrType kind = xotF;
    const char productKind = r.Char(172);
    if (productKind == '0') kind = xotO;
    else if (productKind == '3') kind = (recordId.size() == 8 || recordId.size() == 11) ? xotF2 : xotO2;
    const char cpLetter = r.Char(132);
    if ((cpLetter == 'F' || cpLetter == ' ') && kind != xotF2 && kind != xotO2) kind = xotF;
    o->SetXOdrType(kind);

    const bool accepted = IsAcceptedCode(o->ErrCode(), {"00000"});
    QString keyOK;
    if (accepted) {
        keyOK = ApplyAccepted(*o);
    } else {
        o->ErrMsg = RejectionText(o->ErrCode(), GwErrText(o->ErrCode()));
    }

    FieldTextInto(r.View(41, 8), o->FOdrSeqNo);
    o->SetBS(r.Char(93) == 'B' ? bsBuy : bsSell);
    o->SetQty(r.Int(152, 4));
    o->SetQtyXLeft(o->Qty());
    const char priceType = r.Char(149);
    o->SetMktPriceType(priceType == '1' ? mtMktPrice : priceType == '2' ? mtScope : mtLimit);
    o->SetPrice(r.Price(137, 12));
    o->SetSource(r.Shared(39, 2));
    o->SetOdrTime(ConvertOrRaise<EOdrParseError>(
        [&r] { return DecodeYYYYMMDDField(r.View(79, 8)) + DecodeHHNNSSField(r.View(87, 6)); }));
    ApplyLimit(*o, r.Char(150));
    o->SetId(recordId);

    const QString yyyymm = r.SharedTrim(114, 6);
    switch (kind) {
    case xotF:
        if (TFtr* f = FindFutureOf(recordId, yyyymm, false)) {
            o->SetQuote(f);
            o->SetId(f->Id);
        }
        break;
    case xotF2: {
        TFtr* legA = nullptr;
        TFtr* legB = nullptr;
        GetFtrSpreadLegs(recordId, legA, legB);
        if (!legA || !legB) throw EXOdrDecodeError(QStringLiteral("xotF2 Decode id Err = ") + EscapeControls(recordId));
        o->SetQuote(SpreadOfLegs(legA, legB));
        break;
    }
    case xotO:
        if (TOpt* opt = FindOptionOf(recordId, yyyymm, r.Price(120, 12), CPOfLetter(cpLetter))) {
            o->SetQuote(opt);
            o->SetId(opt->Id);
        }
        break;
    case xotO2: {
        TOpt* legA = nullptr;
        TOpt* legB = nullptr;
        GetOptSpreadLegs(recordId, legA, legB);
        if (!legA || !legB) throw EXOdrDecodeError(QStringLiteral("xotO2 Decode id Err = ") + EscapeControls(recordId));
        o->SetQuote(legA);
        o->SetOpt2(legB);
        break;
    }
    default: break;
    }

    // Positions: the accepted book files an order with its position; a
    // rejected order has no working quantity and joins no position.
    TXOdrBooks& books = XOdrBooks();
    QString keyFail;
    if (!accepted) {
        keyFail = o->KeyFail();
        if (TXOdr* known = books.XOdrsFail.FindXOdr(keyFail)) {
            known->SetAckNo(r.Trim(59, 10));
            known->SetSettleDate(r.Trim(179, 8));
            // From the record, as the new order had it: its session code,
            // given as an application code, would be mapped a second time.
            ApplySession(*known, r);
            QelLog(QString::fromLatin1(kDupLogPrefix) + EscapeControls(keyFail));
            return known;
        }
        o->SetStatus(osErr);
        o->SetQtyXLeft(0);
    }
    // Checked: from here on the store owns the order and the books point at it.
    // Filed first, so the status write finds the order in its position.
    TXOdr* odr = OdrStore().Add(std::move(o));
    if (accepted) {
        books.XOdrsOK.AddXOdr(odr, keyOK);
        odr->SetStatus(osOK);
    } else {
        books.XOdrsFail.AddXOdr(odr, keyFail);
    }
    odr->SetOnXOdrChange(nullptr);
    return odr;
}

TXOdr* CreateMOdr(TXAcc* aXAcc, const QByteArray& a9902Msg)
{
    const TFixedRec r(a9902Msg);
    if (r.Length() < 211) throw EOdrParseError(QString::fromUtf8(XOdrRecordErrText));

    std::unique_ptr<TXOdr> o = NewReportOrder();
    o->SetXAcc(aXAcc);
    o->SetAckNo(r.Trim(59, 10));
    o->SetErrCode(r.Trim(207, 5));
    o->SetXOdrType(xotM);

    o->SetSource(r.Str(39, 2));
    o->SetOdrSeqNo(r.Str(41, 8));
    o->SetOdrTime(ConvertOrRaise<EOdrParseError>([&r] { return DecodeHHNNSS(r.Str(87, 6)); }));
    const QString recordId = r.Trim(93, 20);
    o->SetId(recordId);
    const QString yyyymm = r.Trim(113, 6);
    const Currency strike = r.Price(119, 12);
    const char cp = r.Char(131);
    if (cp != 'C' && cp != 'P' && cp != 'F' && cp != ' ') throw EOdrParseError(QString::fromUtf8(MOdrInvalidCPText));
    o->SetQty(r.Int(144, 4));
    o->SetQtyXLeft(o->Qty());
    o->SetPrice(r.Price(156, 12));
    o->SetSQty(r.Int(180, 4));
    o->SetSQtyLeft(o->SQty());
    o->SetSPrice(r.Price(192, 12));
    const char tif = r.Char(204);
    if (tif == 'R') {
        o->SetOdrLimit(olROD);
        o->SetOdrLimit_Str(QStringLiteral("R"));
    } else if (tif == 'Q') {
        o->SetOdrLimit(olIOC);
        o->SetOdrLimit_Str(QStringLiteral("Q"));
    } else {
        o->SetOdrLimit(olNone);
        o->SetOdrLimit_Str(QStringLiteral(" "));
    }

    TFtrOpt* inst = nullptr;
    if (cp == 'F' || cp == ' ') {
        if (TFtr* f = FindFutureOf(recordId, yyyymm, true)) {
            inst = f;
            o->SetId(f->Id);
        }
    } else if (TOpt* opt = FindOptionOf(recordId, yyyymm, strike, CPOfLetter(cp))) {
        inst = opt;
        o->SetId(opt->Id);
    }
    o->SetQuote(inst);
    // Session and settlement of a quote follow the new-order rules, asked
    // with the quote's instrument once it is known.
    o->SetDNTrading(GetNewDNTrading(inst));
    o->SetSettleDate(GetNewSettleDate(inst));

    const bool accepted = IsAcceptedCode(o->ErrCode(), {"00000"});
    if (accepted) ApplyAccepted(*o);
    else o->ErrMsg = QStringLiteral("錯誤") + o->ErrCode();

    TXOdrBooks& books = XOdrBooks();
    if (!accepted) {
        ThrowIfRejectedBefore(*o);
        o->SetQtyXLeft(0);
    }
    // Checked: from here on the store owns the order and the books point at it.
    TXOdr* odr = OdrStore().Add(std::move(o));
    if (!accepted) {
        books.XOdrsFail.AddXOdr(odr);
        odr->SetSQtyLeft(0);
        odr->SetStatus(osErr);
    } else {
        books.XOdrsOK.AddXOdr(odr);
        odr->SetStatus(osOK);
    }
    books.XOdrsDisp.AddXOdr(odr);
    odr->SetOnXOdrChange(nullptr);
    return odr;
}

namespace {

// Attribute of the 9000 element: the node loaded as ret, else as req.
QString Attr9000(const TWenloXml& xml, const char* name)
{
    const QString att = QString::fromLatin1(name);
    return !xml.ret().isNull() ? xml.getretvalue(att) : xml.getreqvalue(att);
}

// A whole-points price and its thousandths: each part 0 when unreadable.
Currency PriceOfParts(const QString& whole, const QString& thousandths)
{
    Currency w, t;
    if (!Currency::tryParse(whole, w)) w = Currency();
    if (!Currency::tryParse(thousandths, t)) t = Currency();
    return w + t / int64_t(1000);
}

// The account lists the foreign future among its positions; a foreign
// option has the account's record without instrument. The order is not
// linked to it here.
void EnsureForeignPosition(TXAcc* acc, TQuote* future)
{
    if (!acc || !acc->XAccFtrOpts) return;
    TXAccFtrOpts& positions = *acc->XAccFtrOpts;
    if (future) positions.Obtain(acc, future);
    else if (!positions.FindXAccFtrOpt(nullptr)) positions.AddXAccFtrOpt(std::make_unique<TXAccFtrOpt>(acc, nullptr));
}

// A month the foreign-futures list does not have yet: made from the product's
// listed months and filed with them, so the next report of the month finds
// the same future. Without the list there is no future (as for an unknown
// option).
TExFtr* FileForeignMonth(const QString& id, const QString& yyyymm)
{
    if (!ExFtrList) return nullptr;
    return ExFtrList->AddExFtr(std::make_unique<TExFtr>(id, yyyymm));
}

} // namespace

TXOdr* CreateExXOdrXML(TXAcc* aXAcc, const TWenloXml& xml)
{
    std::unique_ptr<TXOdr> o = NewReportOrder();
    o->isEx = true;
    o->KeyPass = false;
    o->SetXAcc(aXAcc);
    auto v = [&xml](const char* name) { return Attr9000(xml, name); };

    o->SetSettleDate(v("work_date"));
    o->SetDNTrading(v("okind"));
    o->SetOrdsqno(v("ordsqno"));
    o->SetAckNo(v("ordno").trimmed());
    o->SetErrCode(v("errcode").trimmed());
    const QString openCode = v("open_code");
    o->SetFtrDayTrade(openCode == u"T");
    o->SetOC(openCode == u"O" ? ocO : openCode == u"C" ? ocC : openCode == u"T" ? ocT : ocAuto);
    const QString excode = v("excode").trimmed();
    const QString ftrId = v("ftr_id").trimmed();
    const QString callput = v("callput");
    const bool isOption = !(callput == u"F" || callput.isEmpty());
    o->SetXOdrType(isOption ? xotExO : xotExF);
    const TCP cp = callput == u"C" ? cpCall : callput == u"P" ? cpPut : cpFtr;

    const bool accepted = IsAcceptedCode(o->ErrCode(), {"00000", "000000", "00000000"});
    if (accepted) ApplyAccepted(*o);
    else o->ErrMsg = QStringLiteral("錯誤") + o->ErrCode() + u':' + v("errmsg");

    o->SetOdrSeqNo(v("org_request_no"));
    o->SetBS(v("buysell") == u"B" ? bsBuy : bsSell);
    bool qtyOk = false;
    const int qty = v("od_qty").trimmed().toInt(&qtyOk);
    if (!qtyOk) throw EOdrParseError(NotAnIntegerText(v("od_qty")));
    o->SetQty(qty);
    o->SetQtyXLeft(qty);
    const QString flag = v("od_flag");
    o->SetMktPriceType(flag == u"2"   ? mtMktPrice
                       : flag == u"3" ? mtLossMktPrice
                       : flag == u"4" ? mtLossLimit
                                      : mtLimit);
    o->SetPrice(PriceOfParts(v("od_price"), v("od_price1")));
    o->SetPrice2(PriceOfParts(v("st_price"), v("st_price1")));
    o->SetSource(v("org_sys_code"));
    const QString ordTime = v("ord_time");
    try {
        o->SetOdrTime(DecodeYYYYMMDD(v("ord_date")) + DecodeHHNNSS(ordTime));
    } catch (const EConvertError&) {
        // An XML report keeps its order whatever its time says.
        QelLog(QStringLiteral("time error->") + EscapeControls(ordTime));
        o->SetOdrTime(0);
    }
    const QString yyyymm = v("ftr_mth").trimmed();
    const QString bsFlag = v("bs_flag");
    ApplyLimit(*o, bsFlag.size() == 1 ? bsFlag.at(0).toLatin1() : ' ');

    const QString id = excode + ftrId;
    o->SetId(id);
    TExFtr* future = nullptr;
    if (!isOption) {
        future = ExFtrList ? ExFtrList->FindExFtr(id, yyyymm) : nullptr;
        if (future) o->SetId(future->Id);
    } else {
        Currency strike;
        if (!Currency::tryParse(v("strike_price"), strike)) strike = Currency();
        if (TExOpt* opt = ExOptList ? ExOptList->FindExOpt(id, yyyymm, strike, cp) : nullptr) {
            o->SetQuote(opt);
            o->SetId(opt->Id);
        }
    }
    // A repeated rejection raises before the record changes any list.
    if (!accepted) ThrowIfRejectedBefore(*o);
    if (!isOption) {
        if (!future) future = FileForeignMonth(id, yyyymm);
        o->SetQuote(future);
    }
    EnsureForeignPosition(aXAcc, isOption ? nullptr : o->Quote());

    TXOdrBooks& books = XOdrBooks();
    if (!accepted) {
        o->SetQtyXLeft(0);
        // From here on the store owns the order and the books point at it.
        TXOdr* odr = OdrStore().Add(std::move(o));
        books.XOdrsFail.AddXOdr(odr);
        odr->SetStatus(osErr);
        odr->SetOnXOdrChange(nullptr);
        return odr;
    }
    TXOdr* filed = OdrStore().Add(std::move(o));
    books.XOdrsOK.AddXOdr(filed);
    filed->SetStatus(osOK);
    RetryHeldBackFills();
    filed->SetOnXOdrChange(nullptr);
    return filed;
}

void ApplyHeldBackFills(QList<QByteArray>& held, const std::function<bool(const QByteArray&)>& apply)
{
    for (qsizetype i = held.size() - 1; i >= 0; --i) {
        if (i >= held.size()) continue; // apply shortened the list
        const QByteArray fill = held.at(i);
        try {
            if (apply(fill) && i < held.size()) held.removeAt(i);
        } catch (const std::exception& e) {
            // The fill stays held back; the order being filed is not affected.
            QelLog(QStringLiteral("9001 retry error=") + EscapeControls(QString::fromUtf8(e.what()))
                   + QStringLiteral(" [") + EscapeControls(FromAnsi(fill)) + u']');
        }
    }
}
