// The derivative and foreign reference files: the product records P09F and
// P09O, the series P08F and P08O, and the foreign families (RAHSTB), months
// (MHSTB) and reference prices (RAHRPC). Each relies on the ones before it.
#include <algorithm>

#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "common/Errors.h"
#include "common/LogUtil.h"
#include "model/market/ExCTypes.h"
#include "model/market/ExFtrDefs.h"
#include "gateway/link/FormComu.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "gateway/link/GwSocket.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "gateway/reffiles/RefFiles.h"
#include "model/market/RefFileLists.h"
#include "gateway/session/SessionGlobals.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"

namespace {
// A view, not a copy: a base file has tens of thousands of lines.
QStringView Mid(const QString& line, int pos, int len) { return QStringView(line).mid(pos - 1, len); }

// The first n characters are ASCII: their code-page bytes are the same
// characters, so a key cut from those bytes is the one cut from the text.
bool AsciiUpTo(const QString& line, int n)
{
    // A line shorter than n is checked whole, so a short line can still count as ASCII.
    return QtPrivate::isAscii(QStringView(line).left(std::min<qsizetype>(n, line.size())));
}

// Gives null while there is no global market as well as for an unknown id, so callers test the
// result before linking to it.
TStk* FindStk(const QString& id) { return GlobalMarket() ? GlobalMarket()->FindStk(id.trimmed(), -1) : nullptr; }

// The business date: the program clock less the daily reset time.
QString BusinessDate() { return FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8() - GetResetTime()); }

// An expired series is logged and left out.
bool Expired(const QString& text)
{
    // Both sides are eight digits, year first, so comparing them as text compares the dates. With
    // a last day of 20240117 the series is kept on 20240117 and left out from 20240118. A blank
    // field sorts before the digits and so counts as expired.
    const QStringView last = Mid(text, 35, 8);
    const QString today = BusinessDate();
    if (last >= today) return false;
    LogToMain(EscapeControls(text) + last.toString() + QLatin1Char('<') + today);
    return true;
}

// Many series share one underlying, so the tag is added by the first of them and found already
// there by the rest.
void MarkUnderlying(TStk* stk, const QString& tag)
{
    if (!stk->ftropt.contains(tag)) stk->ftropt += QLatin1Char(' ') + tag;
}

const char* Word(TRefFile f)
{
    switch (f) {
    case TRefFile::P09F: return "P09F";
    case TRefFile::P09O: return "P09O";
    case TRefFile::P08F: return "P08F";
    case TRefFile::P08O: return "P08O";
    case TRefFile::RAHSTB: return "RAHSTB";
    case TRefFile::MHSTB: return "MHSTB";
    default: return "RAHRPC";
    }
}

// Counted from zero, bytes 52 to 57 hold the result code. A reply too short to hold all six can't
// match and is taken as refused.
bool Accepted(const QByteArray& aAns) { return aAns.mid(52, 6) == "000000"; }
// The text runs from byte 63 up to, but not including, the last byte: a reply of 100 bytes gives
// bytes 63 to 98. With 64 bytes or fewer the text is empty.
QString Body(const QByteArray& aAns) { return FromAnsi(aAns.mid(63, aAns.size() - 64)); }
QString BodyForLog(const QByteArray& aAns)
{
    return EscapeControls(LogCut(QByteArrayView(aAns.mid(63, aAns.size() - 64))));
}
} // namespace

// ---- Lines ---------------------------------------------------------------------------

void TRefFiles::ApplyP09Line(const QByteArray& line, bool first, bool optFile, bool logAdded)
{
    // A short first line condemns the whole file: the exception leaves LoadDerivFile before
    // anything is applied. A short line further down is merely skipped.
    if (first && line.size() < TFtrOptP09::RecordLen)
        throw EParseError(optFile ? QStringLiteral("下載選擇權基本資料檔 P09O 錯誤")
                                  : QStringLiteral("下載期貨基本資料檔 P09F 錯誤"));
    if (line.size() < TFtrOptP09::RecordLen) return;
    TRefFileLists* lists = RefFileLists();
    // A product already listed stays as it is, and the check comes before the record is built, so
    // a repeat costs no parsing.
    if (!lists || lists->FindP09(QString::fromLatin1(line.left(4)))) return;
    auto rec = std::make_unique<TFtrOptP09>(line);
    // Copied now because the record is moved into the list on the next line and rec is empty by
    // the time the log text is put together.
    const QString id3 = rec->Id3.trimmed(), name = rec->Name.trimmed();
    if (lists->AddP09(id3, std::move(rec)) && logAdded)
        LogToMain(QStringLiteral("P09F Added:") + id3 + QLatin1Char(' ') + name);
}

void TRefFiles::ApplyP08FLine(const QByteArray& line, bool first, bool fromReply)
{
    const QString text = FromAnsi(line);
    // The length is counted in decoded characters, not bytes, because the fields below are cut
    // from the text by character position. A double-byte name makes the text shorter than the
    // line.
    if (first && text.size() < 160) throw EParseError(QStringLiteral("下載期貨基本資料檔 P08F 錯誤"));
    if (text.size() < 160 || !FtrList || Expired(text)) return;
    const QString id = NewId3ToId(Mid(text, 1, 3).trimmed().toString()).trimmed();
    const QString month = Mid(text, 11, 6).toString();
    // A known series is updated in place rather than replaced: Contracts was handed its raw
    // pointer when it was first added.
    if (TFtr* known = FtrList->FindFtr(id, month)) {
        known->UpdateP08(line);
        return;
    }
    auto ftr = std::make_unique<TFtr>(line);
    TRefFileLists* lists = RefFileLists();
    TFtrOptP09* rec = lists ? lists->FindP09(ftr->NewId3) : nullptr;
    // For a reply, a series whose own code has no product record borrows the one under its first
    // two characters and F: "CD1" falls back to "CDF". A local load does without the record.
    if (!rec && lists && fromReply) rec = lists->FindP09(ftr->NewId3.left(2) + QLatin1Char('F'));
    if (rec) {
        ftr->SetName(rec->Name);
        ftr->SetStkId(rec->StkId);
        if (TStk* stk = FindStk(rec->StkId)) {
            ftr->Stk = stk;
            MarkUnderlying(stk, QStringLiteral("[股期]"));
        }
        // A code ending in 1 to 9 gets that digit added to the product name, so series sharing a
        // record can be told apart: "CD1" with the name "X" becomes "X1". An empty id gives a null
        // character, which falls outside the range.
        const QChar last = ftr->Id.isEmpty() ? QChar() : ftr->Id.back();
        if (last >= u'1' && last <= u'9') ftr->SetName(rec->Name + last);
    }
    if (Contracts) {
        // The family gets the raw pointer while ftr still owns the series. Ownership passes to
        // FtrList at the very end, after which ftr is null and can't be used.
        TContract* family = Contracts->AddFtr(ftr.get());
        if (rec && family) family->ratio = rec->ContractSize;
    }
    FtrList->AddFtr(std::move(ftr));
}

void TRefFiles::ApplyP08OLine(const QByteArray& line, bool first, bool fromReply)
{
    Q_UNUSED(fromReply);
    const QString text = FromAnsi(line);
    if (first && text.size() < 160) throw EParseError(QStringLiteral("下載選擇權基本資料檔 P08O 錯誤"));
    if (text.size() < 160 || !OptList || Expired(text)) return;
    const QString id = Mid(text, 1, 3).trimmed().toString();
    const QString month = Mid(text, 11, 6).toString();
    // Whatever is not exactly C is read as a put, a blank included.
    const TCP cp = Mid(text, 26, 1) == u"C" ? cpCall : cpPut;
    bool ok = false;
    const qint64 raw = Mid(text, 17, 9).trimmed().toLongLong(&ok);
    // The field holds the strike in ten-thousandths: "000185000" reads as 185000 and gives 18.5. A
    // field that is no number gives a strike of zero.
    const Currency strike = Currency(int64_t(ok ? raw : 0)) / 10000;
    if (TOpt* known = OptList->FindOpt(id, month, strike, cp)) {
        known->UpdateP08(line);
        return;
    }
    auto opt = std::make_unique<TOpt>(line);
    TRefFileLists* lists = RefFileLists();
    TFtrOptP09* rec = lists ? lists->FindP09(opt->Id) : nullptr;
    if (rec) {
        opt->SetName(rec->Name);
        opt->SetStkId(rec->StkId);
        if (TStk* stk = FindStk(rec->StkId)) {
            opt->Stk = stk;
            MarkUnderlying(stk, QStringLiteral("[個權]"));
        }
    }
    // An option that cannot be filed is left out; a family must never
    // point at an option the list did not keep.
    try {
        // A second test for duplicates, by another key: FindOpt above compared id, month, strike
        // and side, while this one goes by Id10. A match drops the new option and leaves the
        // listed one untouched.
        if (OptList->FindOptById10(opt->Id10())) return;
        const QString logged = QStringLiteral("optid10:") + opt->Id10() + QLatin1Char(' ') + opt->CPStr()
                               + QLatin1Char(' ') + opt->SPriceStr() + QLatin1Char(' ') + EscapeControls(text);
        TOpt* raw = opt.get();
        // AddOpt answers with the option the list holds. If that is not this one, raw must not be
        // used any further, so the family is left alone and nothing is logged.
        if (OptList->AddOpt(std::move(opt)) != raw) return;
        if (Contracts) {
            TContract* family = Contracts->AddOpt(raw);
            if (rec && family) family->ratio = rec->ContractSize;
        }
        LogToMain(logged);
    } catch (const std::exception& e) {
        // Caught here, so one option that can't be filed does not end the file; the loop in
        // LoadDerivFile goes on to the next line.
        LogToMain(QStringLiteral("optid10 ") + EscapeControls(QString::fromUtf8(e.what())));
    }
}

// True just when a new family was filed. A known id, a missing list and a line that raises all
// give false, and the load goes on.
bool TRefFiles::ApplyRAHSTBLine(const QString& line)
{
    if (!ExContracts || ExContracts->FindContract(Mid(line, 1, 10).trimmed().toString())) return false;
    try {
        const QByteArray bytes = ToAnsi(line);
        // Its code-page id may be filed when its text's was not: the list
        // refuses a second family under an id, so none is made.
        if (!AsciiUpTo(line, 10) && ExContracts->Sorted() && ExContracts->FindContract(TContract::IdOfLine(bytes)))
            return false;
        ExContracts->AddContract(std::make_unique<TContract>(bytes));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TRefFiles::ApplyMHSTBLine(const QString& line) const
{
    const QStringView type = Mid(line, 1, 1);
    if (type == u"1" && ExFtrList) {
        // A month already listed is left as it is; unlike the P08 files, a repeated line updates
        // nothing.
        if (ExFtrList->FindExFtr(Mid(line, 2, 9).trimmed().toString(), Mid(line, 11, 6).trimmed().toString())) return;
        const QByteArray bytes = ToAnsi(line);
        // A month the sorted list holds under the line's own key would be
        // refused and freed: only its family is made, as filing it would.
        if (ExFtrList->Sorted() && ExFtrList->FindExFtr(TExFtr::KeyOfLine(bytes))) {
            // Foreign futures families are filed under a 1 followed by the product id, so "ABC" is
            // looked up as "1ABC". The option branch uses its id without adding anything.
            const QString familyId = QLatin1Char('1') + MHSTB::Text(bytes, MHSTB::ProductId);
            if (ExContracts && !ExContracts->FindContract(familyId)) ExContracts->ObtainForeign(familyId, true);
            return;
        }
        auto ftr = std::make_unique<TExFtr>(bytes);
        const QString familyId = QLatin1Char('1') + ftr->Id;
        if (ExContracts && !ExContracts->FindContract(familyId)) ExContracts->AddExFtr(ftr.get(), familyId);
        // Looked up again because AddExFtr may just have created the family. The month takes its
        // name and type caption from it, so this must come before the month is moved into its
        // list.
        if (TContract* family = ExContracts ? ExContracts->FindContract(familyId) : nullptr) {
            const TExCTYPEs* types = settings_.ExCTYPEs ? settings_.ExCTYPEs() : nullptr;
            if (TExCTYPE* t = types ? types->FindExCTYPEById(family->CType) : nullptr) ftr->CTypeName = t->Caption();
            ftr->SetName(family->Name);
        }
        ExFtrList->AddExFtr(std::move(ftr));
    } else if (type == u"2" && ExOptList) {
        if (ExOptList->Find(Mid(line, 2, TExOpt::KeyWidth).toString())) return;
        const QByteArray bytes = ToAnsi(line);
        // Filed under the line's own key already: the list would refuse it.
        if (!AsciiUpTo(line, 1 + TExOpt::KeyWidth) && ExOptList->Find(TExOpt::KeyOfLine(bytes))) {
            const QString id = MHSTB::Text(bytes, MHSTB::ProductId);
            if (ExContracts && !ExContracts->FindContract(id)) ExContracts->ObtainForeign(id, false);
            return;
        }
        auto opt = std::make_unique<TExOpt>(bytes);
        if (ExContracts && !ExContracts->FindContract(opt->Id)) ExContracts->AddExOpt(opt.get(), opt->Id);
        ExOptList->AddExOpt(std::move(opt));
    }
}

// With a base, the decimals are a count of parts, not a decimal fraction, and the result carries
// the leftover parts as thousandths. For "112.0040" and base 32: the parts are 40, n is 40 + 112 *
// 32 = 3624, which is 113 whole and 8 left, so the price is 113.008. Text that is no number gives
// zero.
Currency TRefFiles::RAHRPCPrice(const QString& text, int pBase)
{
    bool ok = false;
    const double p = text.trimmed().toDouble(&ok);
    if (!ok) return Currency();
    if (pBase == 0) return Currency::fromDouble(p);
    const qint64 whole = qint64(p);
    // Fifteen significant digits give back the decimals as they were written, without the noise of
    // the binary value. Trailing zeros are lost on the way, so the loop below restores four
    // places: "004" becomes "0040", or 40 parts rather than 4.
    const QString written = QString::number(p, 'g', 15);
    const qsizetype dot = written.indexOf(QLatin1Char('.'));
    QString digits = dot < 0 ? QString() : written.mid(dot + 1);
    while (digits.size() < 4) digits += QLatin1Char('0');
    const qint64 n = digits.toLongLong() + whole * pBase;
    return Currency(int64_t(n / pBase)) + Currency(int64_t(n % pBase)) / 1000;
}

void TRefFiles::ApplyRAHRPCLine(const QString& line, bool logName)
{
    const QStringView type = Mid(line, 9, 1);
    if (type != u"1" && type != u"2") return;
    const QString id = Mid(line, 10, 9).toString(), month = Mid(line, 19, 6).toString();
    TFtrOpt* inst = nullptr;
    int pBase = 0;
    if (type == u"1") {
        if (TExFtr* f = ExFtrList ? ExFtrList->FindExFtr(id, month) : nullptr) {
            inst = f;
            pBase = f->PBase;
        }
    } else {
        bool ok = false;
        const double s = Mid(line, 25, 11).trimmed().toDouble(&ok);
        // A strike past the money range reads as one that is no number.
        const double scaled = s * double(Currency::Scale);
        // The upper bound is excluded because 2^63 itself does not fit a signed 64-bit integer,
        // while -2^63 does. A NaN fails both comparisons and so also ends up as zero.
        const Currency strike = ok && scaled >= -0x1p63 && scaled < 0x1p63 ? Currency::fromDouble(s) : Currency();
        const TCP cp = Mid(line, 36, 1) == u"C" ? cpCall : cpPut;
        if (TExOpt* o = ExOptList ? ExOptList->FindExOpt(id.trimmed(), month, strike, cp) : nullptr) {
            inst = o;
            // The base comes from the instrument, so the lookup has to succeed before the price
            // can be read at all.
            pBase = o->PBase;
        }
    }
    // An instrument that MHSTB did not bring in has nowhere to keep a price; the line is logged
    // and passed over.
    if (!inst) {
        LogToMain(QStringLiteral("not ") + id + QLatin1Char('-') + month);
        return;
    }
    const Currency p = RAHRPCPrice(Mid(line, 37, 11).toString(), pBase);
    // Straight into the quote: no setter, no dirty flag.
    inst->TQuote::SetRefPrice(p);
    if (logName) LogToMain(inst->Name() + QLatin1Char(' ') + inst->FullID() + QLatin1Char(' ') + p.toString());
}

void TRefFiles::AfterMHSTB() const
{
    // An unset ReLP08 counts as false, so the names are loaded unless the setting exists and
    // answers true.
    if (!(settings_.ReLP08 && settings_.ReLP08())) LoadFtrOptIdNames();
}

// ---- Loading a whole file ------------------------------------------------------------------
// A line that raises ends the file (the lines before it stay applied).

TSubRet TRefFiles::LoadDerivFile(TRefFile f, const QByteArrayList& lines, bool fromReply)
{
    const QString word = QLatin1String(Word(f));
    int families = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& l = lines[i];
        const QString text = FromAnsi(l);
        QString logged = EscapeControls(text);
        if (fromReply && f == TRefFile::P08F) logged += QStringLiteral(" P08FLOG");
        if (fromReply && f == TRefFile::P08O) logged += QStringLiteral(" P08OLOG");
        // Logged before it is applied, so when a line raises and ends the file, it is the last one
        // in the log.
        LogToMain(logged);
        switch (f) {
        case TRefFile::P09F:
        case TRefFile::P09O: ApplyP09Line(l, i == 0, f == TRefFile::P09O, !fromReply && f == TRefFile::P09F); break;
        case TRefFile::P08F: ApplyP08FLine(l, i == 0, fromReply); break;
        case TRefFile::P08O: ApplyP08OLine(l, i == 0, fromReply); break;
        case TRefFile::RAHSTB:
            if (ApplyRAHSTBLine(text)) ++families;
            break;
        case TRefFile::MHSTB: ApplyMHSTBLine(text); break;
        default: ApplyRAHRPCLine(text, !fromReply); break;
        }
    }
    const QString count = QString::number(lines.size());
    switch (f) {
    case TRefFile::RAHSTB:
        // The figure after the semicolon is the size of the whole list, including families filed
        // before this load, not the number this file added.
        LogToMain((fromReply ? QStringLiteral("ProcGetRAHSTB processed ") : QStringLiteral("GetRAHSTBLocal processed "))
                  + count + QLatin1Char(';') + QString::number(ExContracts ? ExContracts->Count() : families));
        break;
    case TRefFile::MHSTB:
        AfterMHSTB();
        LogToMain((fromReply ? QStringLiteral("ProcGetMHSTB processed ") : QStringLiteral("GetMHSTBLocal processed "))
                  + count + QLatin1Char(';') + QString::number(ExFtrList ? ExFtrList->Count() : 0) + QLatin1Char(';')
                  + QString::number(ExOptList ? ExOptList->Count() : 0));
        break;
    case TRefFile::RAHRPC:
        LogToMain((fromReply ? QStringLiteral("ProcGetRAHRPC processed ") : QStringLiteral("GetRAHRPCLocal processed "))
                  + count);
        break;
    default:
        if (fromReply) LogToMain(word + QStringLiteral(" processed"));
        break;
    }
    // For an accepted reply ProcDeriv has already called ProgressOK, so here it is left to the
    // local load.
    if (!fromReply) ProgressOK();
    return Next(srMNext);
}

TSubRet TRefFiles::ProcDeriv(TRefFile f, const QByteArray& aAns)
{
    const TRefFileRow& r = Row(f);
    const QString word = QLatin1String(Word(f));
    const bool product = f == TRefFile::P09F || f == TRefFile::P09O || f == TRefFile::P08F || f == TRefFile::P08O;
    // In demo mode the foreign files come from DemoLines and the reply is not looked at, not even
    // its result code. The four product files are still taken from the reply.
    const bool demoLines = IsDemo && !product;
    if (product) LogToMain(word + QStringLiteral(" processing...") + FromAnsi(aAns.mid(1, 62)));
    if (!demoLines && (f == TRefFile::RAHRPC || f == TRefFile::MHSTB))
        LogToMain(word + QStringLiteral(" Recv ") + BodyForLog(aAns));
    if (demoLines) return LoadDerivFile(f, DemoLines(f), true);
    if (!Accepted(aAns)) {
        const QString why = Body(aAns);
        ResetLoginTimeout();
        if (product) {
            const QString kind = f == TRefFile::P08O ? QStringLiteral(" 選擇權檔下載失敗!! 原因: ")
                                                     : QStringLiteral(" 期貨檔下載失敗!! 原因: ");
            LoginErr(QStringLiteral("(1)") + word + kind + why);
            LogToMain(QStringLiteral("(2)") + word + kind + EscapeControls(why));
        } else {
            const QString text = word + QStringLiteral(" 檔下載失敗!! 原因: ") + why;
            LoginErr(text);
            LogToMain(EscapeControls(text));
        }
        // A refused file applies no line, so what the lists held before stays in place.
        return srErr;
    }
    ProgressOK();
    if (f == TRefFile::P08F || f == TRefFile::P08O) {
        const QString fileDate = Body(aAns).left(8);
        const QString host = FormatDateTime(QStringLiteral("yyyymmdd"), HostDate);
        // Both tests compare text of fixed width, and both must hold. With a file of 20240116, a
        // host date of 20240117 and a ResetTime of "0730", nothing is reported at 0700, but the
        // date error is at 0731.
        if (fileDate < host && FormatDateTime(QStringLiteral("hhnn"), NowUtc8()) > ResetTime) {
            ResetLoginTimeout();
            const QString shown =
                fileDate.left(4) + QLatin1Char('/') + fileDate.mid(4, 2) + QLatin1Char('/') + fileDate.mid(6, 2);
            ProgressErr(QStringLiteral("(2)") + word
                        + (f == TRefFile::P08F ? QStringLiteral(" 期貨檔案日期(") : QStringLiteral(" 選擇權檔案日期("))
                        + shown + QLatin1Char(',') + host + QStringLiteral(")錯誤!!!"));
        }
    }
    return LoadDerivFile(f, ReplyLines(aAns, 13, true, r.copy), true);
}
