// The stock reference files: T30 (master records and limits), T40 and
// SASTCT (margin and short flags and quotas, SASTCT also as the query 005),
// SADNPER, T32, T45, the emerging stocks, the alarms of the query 006 and
// the gateway's error texts.
#include <QFile>
#include <algorithm>
#include <iterator>
#include <optional>

#include "common/AnsiCodec.h"
#include "common/Errors.h"
#include "common/LogUtil.h"
#include "gateway/link/FormComu.h"
#include "gateway/link/GwSocket.h"
#include "model/core/QELGlobals.h"
#include "gateway/reffiles/RefFiles.h"
#include "model/market/RefFileLists.h"
#include "gateway/session/SessionGlobals.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"

namespace {

// Characters pos (1-based) to pos + len - 1; what is there of them. Views,
// not copies: a base file has tens of thousands of lines.
QStringView Mid(const QString& line, int pos, int len) { return QStringView(line).mid(pos - 1, len); }
// Column pos counts from 1, as in Mid. A field that starts past the end gives a null view, and one
// cut short by the end gives the bytes that are there, so callers may ask for columns a short line
// lacks. sliced() needs this check because it must not be given a range outside the line.
QByteArrayView MidA(const QByteArray& line, int pos, int len)
{
    const qsizetype from = pos - 1;
    if (from >= line.size()) return {};
    return QByteArrayView(line).sliced(from, std::min<qsizetype>(len, line.size() - from));
}
// A null view from MidA has no data pointer, so an empty literal stands in for it with size 0.
QString Ansi(QByteArrayView bytes) { return FromAnsi(bytes.isNull() ? "" : bytes.data(), bytes.size()); }

// A whole number with blanks allowed only around it; nothing otherwise.
std::optional<int> WholeNumber(QStringView text)
{
    // Digits are checked before toInt because toInt alone would take a sign: "-5" and "+5" give
    // nothing here, as do an empty field and "1 2". Digits beyond the range of int also give
    // nothing, since toInt then clears ok.
    const QStringView t = text.trimmed();
    bool ok = !t.isEmpty();
    for (QChar c : t)
        if (c < u'0' || c > u'9') ok = false;
    const int v = ok ? t.toInt(&ok) : 0;
    if (!ok) return std::nullopt;
    return v;
}

// The same of bytes read as Latin-1, without making a text of them.
std::optional<int> WholeNumber(QByteArrayView bytes)
{
    // Numeric fields here are at most 8 bytes wide, so the stack buffer serves them without an
    // allocation; longer input takes the QString way. The uint8_t cast keeps a byte such as 0xA4
    // at U+00A4, where a signed char would widen to 0xFFA4.
    char16_t units[16];
    if (bytes.size() > qsizetype(std::size(units))) return WholeNumber(QString::fromLatin1(bytes));
    for (qsizetype i = 0; i < bytes.size(); ++i) units[i] = uint8_t(bytes[i]);
    return WholeNumber(QStringView(units, bytes.size()));
}

// The two overloads let IntField take text or bytes; the field is copied into a QString only when
// an exception is about to be raised.
QString FieldText(QStringView text) { return text.toString(); }
QString FieldText(QByteArrayView bytes) { return QString::fromLatin1(bytes); }

// A field that must be a whole number. Not one raises where the caller
// wants the reason (raise), else gives nothing: the exception costs more
// than a short line's whole reading.
template <typename Text>
std::optional<int> IntField(Text text, bool raise)
{
    // With raise set the result is sure to hold a value, so callers see nothing only in the
    // non-raising mode and turn that into Bad.
    const std::optional<int> v = WholeNumber(text);
    if (!v && raise) throw EConvertError(NotAnIntegerText(FieldText(text)));
    return v;
}

// Looser than WholeNumber: toInt accepts a sign, so "-5" gives -5. Empty, non-numeric or
// overflowing text gives the fallback.
int IntOr(QStringView text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// May be null; both FindStk overloads then find nothing, and code that adds a record has to test
// it itself.
TMarket* Mkt() { return GlobalMarket(); }

// Ids are looked up without their padding, so a six-column field holding "2330  " finds the stock
// "2330".
TStk* FindStk(QStringView id) { return Mkt() ? Mkt()->FindStk(id.trimmed().toString(), -1) : nullptr; }
// A text already made is trimmed without a copy when there is nothing to trim.
TStk* FindStk(const QString& id) { return Mkt() ? Mkt()->FindStk(id.trimmed(), -1) : nullptr; }

// The text starts at offset 63 and leaves out the frame's last byte: a 100-byte reply gives the 36
// bytes at offsets 63 to 98. A frame too short to have a body gives empty text.
QString Body(const QByteArray& aAns) { return FromAnsi(aAns.mid(63, aAns.size() - 64)); }
QString BodyForLog(const QByteArray& aAns)
{
    return EscapeControls(LogCut(QByteArrayView(aAns.mid(63, aAns.size() - 64))));
}
QString RetCode(const QByteArray& aAns) { return QString::fromLatin1(aAns.mid(52, 6)); }
// The return code is the six bytes at offset 52, compared as text; a frame too short to hold them
// counts as refused.
bool Accepted(const QByteArray& aAns) { return aAns.mid(52, 6) == "000000"; }

// A file's lines for one log line: joined by CR LF and cut as LogCut cuts,
// the length counting the whole file; only what is shown is converted.
QString LinesForLog(const QByteArrayList& lines)
{
    // total grows with every line and its CR LF, so lines of 3 and 5 bytes count as 10, while
    // shown stops growing once it is past the limit. That bounds the memory to the limit plus
    // about one line, however large the file.
    QByteArray shown;
    qsizetype total = 0;
    for (const QByteArray& l : lines) {
        if (total > 0) total += 2;
        total += l.size();
        if (shown.size() > kLogFrameBytes) continue;
        if (!shown.isEmpty()) shown += "\r\n";
        shown += l;
    }
    return EscapeControls(FromAnsi(shown.left(kLogFrameBytes)) + LogCutMark(total));
}

// Meant for the T30 and T40 files only: any other value would be called OTC.
const char* MarketWord(TRefFile f) { return (f == TRefFile::TseT30 || f == TRefFile::TseT40) ? "TSE" : "OTC"; }
} // namespace

// ---- Lines ------------------------------------------------------------------------------

TRefFiles::TLineResult TRefFiles::ReadT30Line(const QByteArray& line, TStkMktType mkt, bool raise)
{
    // Up to this length the fixed columns read below exist, which is what lets line.at() be used
    // without a check. The day-trade column may still be missing.
    if (line.size() < (mkt == smTse ? 63 : 65)) return TLineResult::Unused;
    // A line longer than 70 bytes after trimming has a name field of 16 bytes instead of 6, which
    // moves what follows it by 10. Trimming keeps trailing blanks from making a short layout look
    // like the long one.
    const int n = QByteArrayView(line).trimmed().size() > 70 ? 10 : 0;
    const QByteArrayView id6 = MidA(line, 1, 6);
    // The three prices are in hundredths, in the order ceiling, reference, floor: "012345" becomes
    // 123.45. All three are read before the stock is looked up, so a bad one leaves its record
    // untouched.
    const std::optional<int> ceil100 = IntField(MidA(line, 7, 6), raise);
    if (!ceil100) return TLineResult::Bad;
    const std::optional<int> ref100 = IntField(MidA(line, 13, 6), raise);
    if (!ref100) return TLineResult::Bad;
    const std::optional<int> floor100 = IntField(MidA(line, 19, 6), raise);
    if (!floor100) return TLineResult::Bad;
    const Currency ceil = Currency(*ceil100) / 100;
    const Currency ref = Currency(*ref100) / 100;
    const Currency floor = Currency(*floor100) / 100;
    // at() counts from 0 and MidA from 1: this is column 33, and at(40) below is column 41.
    const char setType = line.at(32);
    const QString markW = QString::fromLatin1(MidA(line, 34, 1));
    const QString markP = QString::fromLatin1(MidA(line, 35, 1));
    const QString industry = Ansi(MidA(line, 37, 2));
    const QString stkType = Ansi(MidA(line, 39, 2));
    const bool markM = line.at(40) == '1';
    const QString name = Ansi(MidA(line, 42, 6 + n)).trimmed();
    // Column 68 or 69, or 78 or 79 with the long name. A line that ends before it gives an empty
    // view, which matches neither letter and so means mdN.
    const QByteArrayView dt = MidA(line, (mkt == smTse ? 68 : 69) + n, 1);
    const TMarkDayTrade mark = dt == "Y" ? mdY : dt == "X" ? mdX : mdN;
    const QString id = Ansi(id6);
    // A known stock is updated in its existing object, so pointers to it stay good and loading the
    // same file again makes no duplicates. Without a market nothing is filed, yet the line still
    // counts as Used.
    if (TStk* stk = FindStk(id)) {
        stk->Update(mkt, id, name, ref, ceil, floor, industry, stkType, markM, setType, Currency(), Currency(), markW,
                    markP, mark);
    } else if (Mkt()) {
        Mkt()->AddStk(std::make_unique<TStk>(mkt, id, name, ref, ceil, floor, industry, stkType, markM, setType,
                                             Currency(), Currency(), markW, markP, mark));
    }
    return TLineResult::Used;
}

bool TRefFiles::ApplyT30Line(const QByteArray& line, TStkMktType mkt)
{
    // With raise set a bad number leaves as EConvertError, so false here means only that the line
    // was too short.
    return ReadT30Line(line, mkt, true) == TLineResult::Used;
}

TRefFiles::TLineResult TRefFiles::TryT30Line(const QByteArray& line, TStkMktType mkt)
{
    return ReadT30Line(line, mkt, false);
}

// Works only on stocks already filed, so T30 has to be loaded before T40; a line for an unknown id
// is left unused.
bool TRefFiles::ApplyT40Line(const QString& line)
{
    if (line.size() < 63) return false;
    TStk* stk = FindStk(Mid(line, 1, 6));
    if (!stk) return false;
    // Only ever set here: a blank in column 8 does not clear a mark from an earlier line.
    if (Mid(line, 8, 1).trimmed().size() > 0) stk->deratio = true;
    // One character decides both flags of a side: "@" sets CrD and clears CrStop, "O" does the
    // reverse, anything else clears both. Lines of 63 to 108 characters are accepted too and clear
    // all four, since both columns are then empty.
    const QStringView cr = Mid(line, 109, 1), db = Mid(line, 110, 1);
    stk->CrD = cr == u"@";
    stk->CrStop = cr == u"O";
    stk->DbD = db == u"%";
    stk->DbStop = db == u"X";
    stk->CanCrDb = true;
    return true;
}

TRefFiles::TLineResult TRefFiles::ReadSASTCTLine(const QString& line, bool raise)
{
    if (line.size() < 63) return TLineResult::Unused;
    TStk* stk = FindStk(Mid(line, 38, 6));
    if (!stk) return TLineResult::Unused;
    // Overwrites the stop flags that T40 may have set, so whichever of the two files is applied
    // last decides them.
    stk->CrStop = Mid(line, 1, 1) == u"S";
    stk->DbStop = Mid(line, 3, 1) == u"S";
    // Two digits of month and two of day; going through int drops leading zeros, so "0715" is
    // shown as 7/15. "0000", or a field that is not two numbers, leaves the earlier LastBackDay in
    // place.
    const QStringView back = Mid(line, 9, 4);
    if (back != u"0000") {
        bool okM = false, okD = false;
        const int m = back.left(2).toInt(&okM), d = back.mid(2, 2).toInt(&okD);
        if (okM && okD && back.size() == 4)
            stk->LastBackDay = QStringLiteral("【") + QString::number(m) + QLatin1Char('/') + QString::number(d)
                               + QStringLiteral("回補】 ");
    }
    // Filed one by one: a field that is not a number leaves the ones before it.
    struct TQuotaField {
        // Column, width and target member of each number, so that one loop reads them all in file
        // order.
        int pos, len;
        int TStk::*value;
    };
    static constexpr TQuotaField kQuotas[] = {
        {13, 8, &TStk::CrQty},
        {21, 8, &TStk::DbQty},
        {29, 4, &TStk::CrRatio},
        {33, 4, &TStk::DbRatio},
    };
    for (const TQuotaField& f : kQuotas) {
        const std::optional<int> v = IntField(Mid(line, f.pos, f.len), raise);
        // Stopping here also skips CanCrDb below. With a bad CrRatio, for example, the stop flags,
        // CrQty and DbQty are already the new ones while both ratios keep their old values.
        if (!v) return TLineResult::Bad;
        stk->*f.value = *v;
    }
    stk->CanCrDb = true;
    return TLineResult::Used;
}

bool TRefFiles::ApplySASTCTLine(const QString& line) { return ReadSASTCTLine(line, true) == TLineResult::Used; }

// 0 also comes back when no line was long enough or named a known stock. Both callers treat 0 as a
// failed file and need not tell the cases apart.
int TRefFiles::CountSASTCTLines(const QByteArrayList& lines)
{
    int used = 0;
    for (const QByteArray& l : lines) {
        const TLineResult r = TrySASTCTLine(FromAnsi(l));
        if (r == TLineResult::Bad) return 0;
        if (r == TLineResult::Used) ++used;
    }
    return used;
}

TRefFiles::TLineResult TRefFiles::TrySASTCTLine(const QString& line) { return ReadSASTCTLine(line, false); }

bool TRefFiles::ApplySADNPERLine(const QString& line)
{
    if (line.size() < 9) return false;
    TStk* stk = FindStk(Mid(line, 1, 6));
    if (!stk) return false;
    // The marks differ by column: "1" for dnper, "Y" for the other two. All three are rewritten by
    // each line, so any other character clears them.
    stk->dnper = Mid(line, 7, 1) == u"1";
    stk->incr = Mid(line, 8, 1) == u"Y";
    stk->indb = Mid(line, 9, 1) == u"Y";
    return true;
}

TRefFiles::TLineResult TRefFiles::ReadT32Line(const QString& line, bool raise)
{
    if (line.size() < 30) return TLineResult::Unused;
    const QString id = Mid(line, 1, 6).trimmed().toString();
    // Read before the stock is looked up or made, so a bad unit changes nothing.
    const std::optional<int> unit = IntField(Mid(line, 7, 5), raise);
    if (!unit) return TLineResult::Bad;
    const QString money = Mid(line, 12, 3).toString();
    TStk* stk = FindStk(id);
    std::unique_ptr<TStk> made;
    if (!stk) {
        // A stock no T30 line has named gets a placeholder with its id as the name and zero
        // prices. A T30 line that comes later finds it by id and fills it in through Update.
        made = std::make_unique<TStk>(smTse, id, id, Currency(), Currency(), Currency(), QString(), QString(), false,
                                      '0', Currency(), Currency(), QStringLiteral("0"), QStringLiteral("0"), mdN);
        stk = made.get();
    }
    stk->ForeignStock = true;
    stk->SetExUnit(*unit);
    stk->ExMoneyNo = money;
    // The new record goes to the market only after its foreign fields are set, and ownership moves
    // with it. If it is not filed, made frees it on return, so stk must not be used after this
    // line.
    if (made && Mkt() && !FindStk(id)) Mkt()->AddStk(std::move(made));
    return TLineResult::Used;
}

bool TRefFiles::ApplyT32Line(const QString& line) { return ReadT32Line(line, true) == TLineResult::Used; }

TRefFiles::TLineResult TRefFiles::TryT32Line(const QString& line) { return ReadT32Line(line, false); }

bool TRefFiles::ApplyT45Line(const QString& line) const
{
    if (line.size() < 10) return false;
    const QString id = Mid(line, 1, 6).trimmed().toString();
    TStk* stk = FindStk(id);
    if (!stk) {
        LogToMain(QStringLiteral("T45 not in Stk ") + EscapeControls(line));
        return false;
    }
    // Any other mark counts as a used line but does not clear an isT45 set earlier.
    if (Mid(line, 8, 1).trimmed() != u"Y") return true;
    LogToMain(QStringLiteral("T45 ") + id + QStringLiteral(" Y"));
    const QString ext = settings_.extt45.trimmed();
    // The exempt stock must match the whole id, and a setting shorter than three characters
    // exempts nothing. The log line above is written for the exempt stock too.
    if (ext.size() >= 3 && ext == id) return true;
    stk->isT45 = true;
    return true;
}

QString TRefFiles::CutCompName(const QString& name)
{
    // The marks are tried in this order, not by position: "A(B)-C" is cut at the hyphen and gives
    // "A(B)", although the bracket comes first. A name without any of them is kept whole.
    for (QChar c : {QChar(u'-'), QChar(u'('), QChar(u'自')}) {
        const qsizetype at = name.indexOf(c);
        if (at >= 0) return name.left(at);
    }
    return name;
}

bool TRefFiles::ApplyEStkLine(const QString& line) const
{
    if (line.size() < 20) return false;
    // Views of the fields: a text is made only of those kept.
    QList<QStringView> fields = QStringView(line).split(u',');
    // A field counts only when a comma follows it: "a,b," splits into three parts and keeps two.
    // The seventh field therefore needs its own closing comma.
    fields.removeLast(); // the text after the last comma
    // Fields count from 1, and one that is missing reads as empty, so a short line falls back to
    // the defaults below. The views point into line and are good only during this call.
    auto view = [&](int i) { return i <= fields.size() ? fields.at(i - 1).trimmed() : QStringView(); };
    auto field = [&](int i) { return i <= fields.size() ? fields.at(i - 1).trimmed().toString() : QString(); };
    const QString id = field(1);
    if (FindStk(id)) return false; // a listed stock is no emerging one
    TRefFileLists* lists = RefFileLists();
    if (!lists) return false;
    // Converted first: a price out of range raises before anything is filed.
    bool okPrice = false;
    // Text that is not a number does not reject the line; the reference price is then zero.
    const double price = view(5).toDouble(&okPrice);
    const Currency refPrice = okPrice ? Currency::fromDouble(price) : Currency();
    const QString comp = field(3);
    // Entries have the form code:name. The first name seen for a code stays, as later lines with
    // that code add nothing.
    if (!lists->HasEStkComp(comp)) lists->EStkComps.append(comp + QLatin1Char(':') + CutCompName(field(4)));
    const int unit = IntOr(view(6), 1000);
    // Several lines may name the same stock, one for each company. They share one record whose
    // Comps gathers the codes without repeats, while price, unit and kind come from the latest
    // line.
    TStk* stk = lists->FindEStk(id);
    if (!stk) {
        stk = lists->AddEStk(std::make_unique<TStk>(id, field(2), comp));
    } else if (!stk->Comps.contains(comp)) {
        stk->Comps.append(comp);
    }
    stk->IsEstk = true;
    stk->SetRefPrice(refPrice);
    stk->SetChkEQTY(unit);
    stk->EKind = field(7);
    stk->IsMyEStk = comp == settings_.EStkComp;
    return true;
}

bool TRefFiles::Apply006Line(const QString& line)
{
    if (line.size() < 35) return false;
    const QString id = Mid(line, 9, 6).trimmed().toString();
    const QStringView kind = Mid(line, 34, 1);
    // Kind 4 is looked up among the emerging stocks and 1 to 3 in the market, so the lists have to
    // be loaded first. Each kind sets its own flag and clears none, which lets several lines mark
    // one stock.
    if (kind == u"4") {
        TStk* e = RefFileLists() ? RefFileLists()->FindEStk(id) : nullptr;
        if (!e) return false;
        e->IsTseAlarm = true;
        LogToMain(QStringLiteral("Estk.IsTseAlarm:") + id);
        return true;
    }
    if (kind != u"1" && kind != u"2" && kind != u"3") return false;
    TStk* stk = FindStk(id);
    if (!stk) return false;
    if (kind == u"1") stk->IsTseAlarm = true;
    if (kind == u"2") stk->IsSelfAlarm = true;
    if (kind == u"3") stk->IsBLAlarm = true;
    LogToMain(QStringLiteral("Alarm ") + id + QLatin1Char('.') + kind.toString());
    return true;
}

void TRefFiles::LoadErrCodes(const QByteArrayList& lines) const
{
    if (!RefFileLists()) return;
    // The list is built in full and then replaces the old one, so codes from an earlier load do
    // not linger.
    QStringList list;
    for (const QByteArray& l : lines) list.append(FromAnsi(l));
    RefFileLists()->ErrCodeList = list;
}

// ---- Loading a whole file -----------------------------------------------------------------

void TRefFiles::ApplyStkFileLine(TRefFile f, const QByteArray& line, TStkMktType mkt) const
{
    // T30 goes on as bytes because its columns are byte offsets: converting a name of two-byte
    // characters first would shift the fields after it. The other files are converted and count
    // characters. Callers must catch, as a bad T30 or T32 number or an out-of-range emerging price
    // raises.
    switch (f) {
    case TRefFile::TseT30:
    case TRefFile::OtcT30: ApplyT30Line(line, mkt); break;
    case TRefFile::TseT40:
    case TRefFile::OtcT40: ApplyT40Line(FromAnsi(line)); break;
    case TRefFile::SADNPER: ApplySADNPERLine(FromAnsi(line)); break;
    case TRefFile::T32: ApplyT32Line(FromAnsi(line)); break;
    case TRefFile::T45: ApplyT45Line(FromAnsi(line)); break;
    case TRefFile::EStk: ApplyEStkLine(FromAnsi(line)); break;
    default: break;
    }
}

TSubRet TRefFiles::LoadStkFile(TRefFile f, const QByteArrayList& lines)
{
    const TRefFileRow& r = Row(f);
    if (f == TRefFile::Err) {
        LoadErrCodes(lines);
    } else if (f == TRefFile::SASTCT) {
        // A line with a field that is no number counts as a file with nothing in it.
        int used = 0;
        try {
            LogToMain(LinesForLog(lines));
            used = CountSASTCTLines(lines);
        } catch (const EQelError&) {
            used = 0;
        }
        // Nothing usable in the archive copy, so the step goes to the gateway request instead of
        // finishing here.
        if (used == 0) return HandOver(f, LocalFileName(f));
    } else {
        LogToMain(LinesForLog(lines));
        for (const QByteArray& l : lines) {
            // Caught line by line, so in the files other than T30 a bad line costs only itself and
            // the rest still load.
            try {
                ApplyStkFileLine(f, l, r.mkt);
            } catch (const EQelError&) {
                // The archive copy of T30 is all or the gateway's; the lines
                // applied so far stay.
                if (f == TRefFile::TseT30 || f == TRefFile::OtcT30) return HandOver(f, LocalFileName(f));
            }
        }
    }
    ProgressOK();
    return Next(srMNext);
}

// ---- Replies ------------------------------------------------------------------------------

TSubRet TRefFiles::ProcStk(TRefFile f, const QByteArray& aAns)
{
    const TRefFileRow& r = Row(f);
    // In demo mode these three files come from Tmp/ instead of the reply, so the return code, the
    // date check and the reply copy are all passed over.
    const bool demoLines = IsDemo && (f == TRefFile::SADNPER || f == TRefFile::EStk || f == TRefFile::T32);
    const QString body = demoLines ? QString() : Body(aAns);
    switch (f) {
    case TRefFile::SADNPER: LogToMain(QStringLiteral("SADNPER Recv ") + BodyForLog(aAns)); break;
    case TRefFile::T32: LogToMain(QStringLiteral("119T32 Recv ") + BodyForLog(aAns)); break;
    case TRefFile::T45: LogToMain(QStringLiteral("119T45 Recv ") + BodyForLog(aAns)); break;
    case TRefFile::Err: LogToMain(QStringLiteral("119Err Recv ") + BodyForLog(aAns)); break;
    default: break;
    }
    QByteArrayList lines;
    if (demoLines) {
        lines = DemoLines(f);
    } else {
        if (!Accepted(aAns)) {
            const QString why = body;
            // A refusal's body is the reason text. T30 reports it as a login error, T40, T32, the
            // emerging stocks and SADNPER on the progress display, T45 and the error texts only in
            // the log. Each returns srWait without going through Next.
            if (!(f == TRefFile::TseT40 || f == TRefFile::OtcT40)) ResetLoginTimeout();
            switch (f) {
            case TRefFile::TseT30:
            case TRefFile::OtcT30:
                LoginErr(QLatin1String(MarketWord(f)) + QStringLiteral(" T30 股票檔下載失敗!! 原因: ") + why);
                break;
            case TRefFile::TseT40:
            case TRefFile::OtcT40:
                ProgressErr(QLatin1String(MarketWord(f)) + QStringLiteral(" T40 股票檔下載失敗!! 原因: ") + why);
                break;
            case TRefFile::T32:
                ProgressErr(QStringLiteral("T32 股票檔下載失敗"));
                LogToMain(QStringLiteral("T32 股票檔下載失敗!! 原因: ") + EscapeControls(why));
                break;
            case TRefFile::EStk:
                ProgressErr(QStringLiteral("興櫃資料檔下載失敗"));
                LogToMain(QStringLiteral("興櫃資料檔下載失敗!! 原因: ") + EscapeControls(why));
                break;
            case TRefFile::SADNPER:
                ProgressErr(QStringLiteral("SADNPER 股票檔下載失敗"));
                LogToMain(QStringLiteral("SADNPER 股票檔下載失敗!! 原因: ") + EscapeControls(why));
                break;
            case TRefFile::T45: LogToMain(QStringLiteral("T45 股票檔下載失敗!! 原因: ") + EscapeControls(why)); break;
            default: LogToMain(QStringLiteral("ErrCode 資料檔下載失敗!! 原因: ") + EscapeControls(why)); break;
            }
            return srWait;
        }
        if (f != TRefFile::T45) ProgressOK();
        // The body opens with the file's date as yyyymmdd, compared as text with the host's day;
        // only T30 and T40 are held to it.
        const QString fileDate = body.left(8);
        const QString hostDay = FormatDateTime(QStringLiteral("yyyymmdd"), HostDate);
        if ((f == TRefFile::TseT30 || f == TRefFile::OtcT30 || f == TRefFile::TseT40 || f == TRefFile::OtcT40)
            && fileDate != hostDay) {
            const QString shown =
                fileDate.left(4) + QLatin1Char('/') + fileDate.mid(4, 2) + QLatin1Char('/') + fileDate.mid(6, 2);
            const bool t30 = f == TRefFile::TseT30 || f == TRefFile::OtcT30;
            const QString text = QLatin1String(MarketWord(f)) + (t30 ? QStringLiteral(" T30") : QStringLiteral(" T40"))
                                 + QStringLiteral(" 股票檔案日期(") + shown + QStringLiteral(")錯誤!!!");
            ProgressErr(text);
            // T40 of another day is left out; T30 still loads: without it
            // no stock can be ordered, and the person has been told.
            if (!t30) return srWait;
        }
        // The cut depends on the file: 12 for OtcT30 and 13 for the others, and every file but
        // TseT30 loses its last line. ReplyLines also saves the copy that the Err branch below
        // reads back.
        const int head = f == TRefFile::OtcT30 ? 12 : 13;
        lines = ReplyLines(aAns, head, f != TRefFile::TseT30, r.copy);
    }
    if (f == TRefFile::EStk) LogToMain(QStringLiteral("119EStk Recv ") + LinesForLog(lines));
    if (f == TRefFile::Err) {
        QByteArrayList saved;
        // The error texts are taken from the saved copy, not from lines. If it cannot be opened
        // the old list stays, and the step list moves on either way.
        if (ReadRefLines(comu_.Settings.TmpDir + QLatin1String(r.copy), saved)) LoadErrCodes(saved);
        else LogToMain(QStringLiteral("讀取errcode失敗..."));
        return Next(srMNext);
    }
    // Unlike the archive loader there is no other source to turn to, so a bad line is logged and
    // skipped, for T30 as well.
    for (const QByteArray& l : lines) {
        try {
            ApplyStkFileLine(f, l, r.mkt);
        } catch (const EQelError& e) {
            LogToMain(QLatin1String(r.copy) + u' ' + EscapeControls(e.text()));
        }
    }
    if (f == TRefFile::T32) return srWait; // the T32 reply moves no step
    return Next(srMNext);
}

void TRefFiles::ProcGetSASTCT(const QByteArray& aAns)
{
    // ComuStk tells the two uses of the query apart: when set, the reply is shown as that stock's
    // quota and no stock record is changed; when null, it is a whole file to apply.
    if (comu_.ComuStk) {
        ShowStkQuota(aAns, comu_.ComuStk);
        return;
    }
    IComuShell* shell = GatewayServices().ComuShell.Get();
    // The reply for every stock is applied only while the login status is on show; at other times
    // it is dropped without a message.
    if (!shell || !shell->LoginStatusShowing()) return;
    if (!Accepted(aAns)) {
        ProgressErr(QStringLiteral("SASTCT 下載失敗!! 原因: ") + Body(aAns));
        return;
    }
    ProgressOK();
    const QByteArrayList lines = ReplyLines(aAns, 4, false, Row(TRefFile::SASTCT).copy);
    int used = 0;
    try {
        used = CountSASTCTLines(lines);
    } catch (const EQelError&) {
        used = 0;
    }
    if (used == 0) ProgressErr(QStringLiteral("SASTCT 下載失敗!!"));
}

void TRefFiles::ShowStkQuota(const QByteArray& aAns, TStk* aStk)
{
    if (!Accepted(aAns)) {
        AddErr(QStringLiteral(" 資券查詢失敗 "));
        // Cleared on both ways out, or the next reply for every stock would be taken for this
        // stock's quota.
        comu_.ComuStk = nullptr;
        return;
    }
    const QString body = Body(aAns);
    // Eight characters from a 1-based column of the body; a missing or unreadable number counts as
    // 0, so the box still appears.
    auto value = [&](int pos) { return IntOr(Mid(body, pos, 8), 0); };
    // Column 104 belongs to none of the values: quota ends at 103 and c starts at 105. The
    // balances shown are differences, so c = 500 and a = 120 give 380.
    const int a = value(80), b = value(88), quota = value(96), c = value(105), d = value(113);
    const QString text = aStk->Id6 + QLatin1Char(' ') + aStk->Name() + QStringLiteral("\r\n")
                         + QStringLiteral("  融資餘額（張） : ") + QString::number(c - a) + QStringLiteral("\r\n")
                         + QStringLiteral("  融券餘額（張） : ") + QString::number(d - b) + QStringLiteral("\r\n")
                         + QStringLiteral("  現沖配額（張） : ") + QString::number(quota);
    if (IComuShell* shell = GatewayServices().ComuShell.Get()) shell->ShowMessage(text);
    else LogToMain(text);
    comu_.ComuStk = nullptr;
}

TSubRet TRefFiles::ProcGet006(const QByteArray& aAns)
{
    if (!Accepted(aAns)) {
        // A refusal is only logged and the step list goes on, so the login does not depend on the
        // alarms.
        LogToMain(QStringLiteral("006資買A資料查詢失敗: ") + RetCode(aAns));
        return Next(srMNext);
    }
    for (const QByteArray& l : ReplyLines(aAns, 4, false, nullptr)) {
        try {
            Apply006Line(FromAnsi(l));
        } catch (const EQelError& e) {
            LogToMain(QStringLiteral("006 ") + EscapeControls(e.text()));
        }
    }
    return Next(srMNext);
}
