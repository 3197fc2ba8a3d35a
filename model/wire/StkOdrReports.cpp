#include "model/wire/StkOdrReports.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include "common/AnsiCodec.h"
#include "model/wire/FieldTexts.h"
#include "model/core/Services.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/OdrStore.h"
#include "common/TextUtil.h"
#include "common/Sinks.h"
#include "model/market/StkDefs.h"
#include "common/WenloXml.h"
#include "model/market/QELDefs.h"

namespace {

const QString kShort9800 = QStringLiteral("委託資料錯誤(9800)");
const QString kBadRound = QStringLiteral("9800 CreateOdr Failed!! 盤別錯誤");

bool IsZeroErrCode(const QString& code, bool xml)
{
    return code.isEmpty() || code == QLatin1String("00000") || code == QLatin1String("00000000")
           || (xml && code == QLatin1String("000000"));
}

QString ErrMsgFor(const QString& code, const QString& text)
{
    // Rejections of one code come in runs: the message made last is handed
    // out again while code and text repeat.
    struct Last {
        QString code, text, msg;
    };
    thread_local Last last;
    if (!last.msg.isNull() && last.code == code && last.text == text) return last.msg;
    last.msg = text.size() < 2 ? QStringLiteral("錯誤(") + code + QLatin1Char(')')
                               : QStringLiteral("錯誤:") + text + QLatin1Char('(') + code + QLatin1Char(')');
    last.code = code;
    last.text = text;
    return last.msg;
}

// A quantity that is not a number cannot become an order.
int QtyOrThrow(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok) throw EOdrParseError(NotAnIntegerText(text));
    return v;
}

// The number of a field of blanks around plain digits, read at once; false
// for anything else (signs, other bytes, no digit), which goes to Qt's reader.
bool PlainDigitsOf(QByteArrayView bytes, qlonglong& v)
{
    // One pass: blanks, the digits, blanks.
    const char* p = bytes.data();
    const char* const e = p + bytes.size();
    while (p < e && IsBlankByte(*p)) ++p;
    const char* const digits = p;
    uint64_t r = 0;
    for (; p < e && uint8_t(*p - '0') <= 9; ++p) r = r * 10 + uint8_t(*p - '0');
    if (p == digits || p - digits > 18) return false;
    for (; p < e; ++p)
        if (!IsBlankByte(*p)) return false;
    v = qlonglong(r);
    return true;
}

int QtyOrThrow(QByteArrayView bytes)
{
    if (qlonglong v = 0; bytes.size() <= 9 && PlainDigitsOf(bytes, v)) return int(v);
    bool ok = false;
    const int v = IsPlainAscii(bytes) ? bytes.trimmed().toInt(&ok) : 0;
    if (!ok) return QtyOrThrow(FieldText(bytes));
    return v;
}

bool IsZeroErrCode(QByteArrayView code)
{
    const auto zeros = [code](qsizetype n) {
        return code.size() == n && std::memcmp(code.data(), "00000000", size_t(n)) == 0;
    };
    return code.isEmpty() || zeros(5) || zeros(8);
}

// MapReportOType of a one-byte field, from texts made once: a record's
// type costs no text of its own. Null ids for a code outside the table.
struct TReportTypeIds {
    const QString* id = nullptr;
    const QString* id9 = nullptr;
};

TReportTypeIds ReportTypeIdsOf(QByteArrayView code)
{
    struct TTable {
        QString ids[128][2];
        bool mapped[128] = {};
    };
    static const TTable table = [] {
        TTable t;
        for (int c = 0; c < 128; ++c)
            t.mapped[c] = MapReportOType(QString(QChar(char16_t(c))), t.ids[c][0], t.ids[c][1]);
        return t;
    }();
    if (code.size() != 1 || uint8_t(code[0]) >= 128 || !table.mapped[uint8_t(code[0])]) return {};
    const QString(&ids)[2] = table.ids[uint8_t(code[0])];
    return {&ids[0], &ids[1]};
}

// The program's types of a mapped code, looked up once while the type list
// stays as it was: a record's types cost no search.
struct TReportTypes {
    TOType* type = nullptr;
    TOType* type9 = nullptr;
};

TReportTypes ReportTypesOf(QByteArrayView code, const TReportTypeIds& ids)
{
    struct TCache {
        uint64_t version = UINT64_MAX; // none a list reaches
        bool known[128] = {};
        TReportTypes types[128];
    };
    thread_local TCache cache;
    const TOTypes& list = OTypes();
    if (cache.version != list.version()) {
        std::fill(std::begin(cache.known), std::end(cache.known), false);
        cache.version = list.version();
    }
    const uint8_t c = uint8_t(code[0]);
    if (!cache.known[c]) {
        TReportTypes& t = cache.types[c];
        t.type = list.FindOTypesById(*ids.id);
        t.type9 = *ids.id9 == *ids.id ? t.type : list.FindOTypesById(*ids.id9);
        cache.known[c] = true;
    }
    return cache.types[c];
}

bool HasLower(const QString& s)
{
    for (QChar c : s)
        if (c.isLower()) return true;
    return false;
}

// The XML reply's message number for a type code.
QString XmlTypeErrNo(const QString& code)
{
    static const struct {
        const char* code;
        const char* n;
    } table[] = {
        {"0", "2"},  {"1", "3"}, {"2", "4"}, {"3", "5"}, {"4", "6"}, {"5", "10"},
        {"6", "10"}, {"7", "7"}, {"8", "8"}, {"9", "9"}, {"A", "A"},
    };
    for (const auto& row : table)
        if (code == QLatin1String(row.code)) return QString::fromLatin1(row.n);
    return QStringLiteral("10");
}

} // namespace

bool MapReportOType(const QString& code, QString& oTypeId, QString& oType9Id)
{
    if (code.size() != 1) return false;
    const QChar c = code.at(0);
    if (c >= QLatin1Char('0') && c <= QLatin1Char('6')) {
        oTypeId = oType9Id = code;
        return true;
    }
    if (c == QLatin1Char('7')) {
        oTypeId = QStringLiteral("9");
        oType9Id = QStringLiteral("3");
        return true;
    }
    if (c == QLatin1Char('8')) {
        oTypeId = QStringLiteral("9");
        oType9Id = QStringLiteral("4");
        return true;
    }
    if (c == QLatin1Char('9') || c == QLatin1Char('A')) {
        oTypeId = oType9Id = code;
        return true;
    }
    return false;
}

QString RecField(const QByteArray& record, int pos, int width)
{
    // Read in place; plain ASCII needs no code-page conversion (FromAnsi).
    const qsizetype from = pos - 1;
    if (from < 0 || from >= record.size() || width <= 0) return QString();
    return FromAnsi(record.constData() + from, std::min<qsizetype>(width, record.size() - from));
}

void TOdr::SetReportStatus(bool rejected, const QString& errText, QString& keyOK, const TAcc* acc)
{
    // Written directly: no listener is attached yet.
    if (rejected) {
        FStatus = osErr;
        ErrMsg = ErrMsgFor(FErrCode, errText);
        keyOK.truncate(0);
        return;
    }
    // A text with storage of its own: the field's shared copy is found by it.
    static const QString kAccepted = QString::fromLatin1("000000");
    FErrCode = kAccepted;
    FStatus = osOK;
    KeyOKInto(keyOK);
    if (StkBooks().OdrsOK.Holds(this, keyOK, acc)) throw EOdrDupException();
}

void TOdr::SetReportIds(const QString& odrSeqNo, const QString& stkId)
{
    FOdrSeqNo = odrSeqNo;
    SetReportStock(stkId);
}

void TOdr::SetReportStock(const QString& stkId)
{
    QString room;
    const QString& id = TrimmedOf(stkId, room);
    if (HasLower(id)) SetStkId6(FixWidth(id, 6));
    else LinkStock(id, pNormal); // over all markets, whatever the session
}

TOdr* TOdr::CreateOdr(TAcc* acc, const QByteArray& record)
{
    QString keyOK;
    std::unique_ptr<TOdr> o = ParseOdr(acc, record, keyOK);
    // Checked: from here on the store owns the order and the books point at it.
    TStkBooks& books = StkBooks();
    TOdr* odr = OdrStore().Add(std::move(o));
    if (odr->FStatus == osErr) books.OdrsFail.AddOdr(odr);
    else books.OdrsOK.AddOdr(odr, keyOK);
    books.OdrsDisp.AddOdr(odr);
    if (acc) acc->AccOdrsDisp->AddOdr(odr);
    odr->FOdrsGroup = nullptr;
    odr->SetOnOdrChange(nullptr);
    return odr;
}

// Positions of the 9800 record (1-based) are in the table of the record.
std::unique_ptr<TOdr> TOdr::ParseOdr(TAcc* acc, const QByteArray& record, QString& keyOK)
{
    if (record.size() < Stk9800::MinLength) {
        QelLog(kShort9800);
        throw EOdrParseError(kShort9800);
    }
    auto o = std::unique_ptr<TOdr>(new TOdr());
    TStkBooks& books = StkBooks();
    const bool ed98 = IsEdition98();
    auto field = [&record](int pos, int width) { return FieldBytes(record, pos, width); };
    o->FAccObj = acc;
    AckNoInto(field(79, 10), o->FAckNo);
    const QByteArrayView errCode = field(129, ed98 ? 8 : 5);

    const QByteArrayView session = field(105, 1);
    if (session.size() != 1 || session[0] < '1' || session[0] > '4') {
        QelLog(kBadRound);
        throw EOdrParseError(kBadRound);
    }
    o->FRound = TRound(session[0] - '1');

    const bool rejected = !IsZeroErrCode(errCode);
    if (rejected) o->FErrCode = SharedFieldText(errCode);
    o->SetReportStatus(rejected, rejected ? GwErrText(o->FErrCode.Get().trimmed()).trimmed() : QString(), keyOK, acc);
    FieldTextInto(field(60, 8), o->FOdrSeqNo);
    // Most ids are four digits: such a stock is found by its value, without
    // the id's text; any other id, or one not known, goes the general way.
    TStk* stk = nullptr;
    if (TMarket* market = GlobalMarket()) {
        const int value = FixedDigitsValue(TrimmedBytes(field(99, 6)), 4);
        if (value >= 0) stk = market->FindStkOfValue(value);
    }
    if (stk) o->LinkFoundStock(stk);
    else o->SetReportStock(SharedTrimmedFieldTextNow(field(99, 6)));

    const QByteArrayView typeCode = field(107, 1);
    const TReportTypeIds ids = ReportTypeIdsOf(typeCode);
    if (!ids.id) {
        const QString code = SharedFieldText(typeCode);
        const QString fields =
            EscapeControls(o->FAckNo.Get() + QLatin1Char(';') + code + QLatin1Char(';') + FromAnsi(record));
        const QString text = QStringLiteral("委託資料錯誤 ") + fields;
        QelLog(QStringLiteral("委託資料錯誤 oType ") + fields);
        throw EOdrParseError(text);
    }
    const TReportTypes types = ReportTypesOf(typeCode, ids);
    o->FOType = types.type;
    o->FOType9 = types.type9;
    if (!o->FOType || !o->FOType9) {
        // A type that is not loaded here: no order can be built from it.
        const QString text = QStringLiteral("委託資料錯誤：OType=") + EscapeControls(SharedFieldText(typeCode))
                             + QStringLiteral(" a9800Msg=") + EscapeControls(FromAnsi(record));
        QelLog(text);
        throw EOdrParseError(text);
    }

    const QByteArrayView side = field(106, 1);
    o->FBS = side.size() == 1 && side[0] == 'B' ? bsBuy : bsSell;
    o->FQty = QtyOrThrow(field(116, 4));
    o->FQtyLeft = o->FQty;
    bool priceOk = false;
    const QByteArrayView price = field(109, 7);
    qlonglong cents = 0;
    if (PlainDigitsOf(price, cents)) priceOk = true;
    else cents = IsPlainAscii(price) ? price.trimmed().toLongLong(&priceOk) : 0;
    o->FPrice = priceOk ? Currency::fromRaw(cents * 100) : Currency();
    o->FSource = SharedFieldTextNow(field(58, 2));
    o->FOdrTime = ConvertOrRaise<EOdrParseError>([&field] { return DecodeHHNNSSField(field(52, 6)); });

    if (o->FStatus == osErr) {
        thread_local QString keyFail;
        o->KeyFailInto(keyFail);
        if (books.OdrsFail.FindOdr(keyFail)) {
            QelLog(QStringLiteral("TOdr.CreateOdr EOdrDupException ") + EscapeControls(keyFail));
            throw EOdrDupException();
        }
        o->FQtyLeft = 0;
    }
    return o;
}

TOdr* TOdr::CreateOdrXML(TAcc* acc, const TWenloXml& xml)
{
    QelLog(QStringLiteral("TOdr.CreateOdrXML start"));
    auto attr = [&xml](const char* name) { return xml.getretvalue(QString::fromLatin1(name)); };
    auto o = std::unique_ptr<TOdr>(new TOdr());
    TStkBooks& books = StkBooks();
    o->FAccObj = acc;
    o->FAckNo = attr("ordno").trimmed();
    o->FErrCode = attr("errcode").trimmed();

    bool roundOk = false;
    const int apcode = attr("apcode").trimmed().toInt(&roundOk);
    if (roundOk && apcode >= 1 && apcode <= 4) o->FRound = TRound(apcode - 1);
    else QelLog(kBadRound); // stays in the regular session

    const bool rejected = !IsZeroErrCode(o->FErrCode, true);
    QString keyOK;
    o->SetReportStatus(rejected, rejected ? attr("errmsg") : QString(), keyOK, acc);
    o->SetReportIds(attr("org_request_no"), attr("stock_no"));

    const QString code = attr("trade");
    QString typeId, type9Id;
    const bool mapped = MapReportOType(code, typeId, type9Id);
    if (mapped) {
        o->FOType = OTypes().FindOTypesById(typeId);
        o->FOType9 = OTypes().FindOTypesById(type9Id);
    }
    if (!mapped || !o->FOType || !o->FOType9) {
        const QString text = QStringLiteral("委託資料錯誤(") + XmlTypeErrNo(code) + QLatin1Char(')')
                             + EscapeControls(code + QLatin1Char(':') + xml.xmltext());
        QelLog(text);
        throw EOdrParseError(text);
    }

    o->FBS = attr("buysell") == QLatin1String("B") ? bsBuy : bsSell;
    o->FQty = QtyOrThrow(attr("org_qty"));
    o->FQtyLeft = o->FQty;
    Currency price;
    o->FPrice = Currency::tryParse(attr("od_price").trimmed(), price) ? price : Currency();
    o->FSource = attr("org_sys_code");
    const QString retTime = attr("ret_time");
    try {
        o->FOdrTime = DecodeHHNNSS(retTime);
    } catch (const EConvertError&) {
        // As with the derivative XML report: the order is kept, its time is 0.
        QelLog(QStringLiteral("time error->") + retTime);
        o->FOdrTime = 0;
    }

    if (o->FStatus == osErr) {
        QelLog(QStringLiteral("KeyFail=") + EscapeControls(o->KeyFail()));
        if (books.OdrsFail.FindOdr(o->KeyFail())) throw EOdrDupException();
        o->FQtyLeft = 0;
    }
    // Checked: from here on the store owns the order and the books point at it.
    TOdr* odr = OdrStore().Add(std::move(o));
    if (odr->FStatus == osErr) books.OdrsFail.AddOdr(odr);
    else books.OdrsOK.AddOdr(odr, keyOK);
    books.OdrsDisp.AddOdr(odr);
    odr->FOdrsGroup = nullptr;
    odr->SetOnOdrChange(nullptr);
    QelLog(QStringLiteral("TOdr.CreateOdrXML end"));
    return odr;
}

std::optional<int> StkFillQty(qint64 shares, int unit)
{
    unit = std::max(1, unit);
    if (shares <= 0 || shares > std::numeric_limits<int>::max() || shares % unit != 0) return std::nullopt;
    return int(shares / unit);
}
