// The file table, the requests, the sub-steps and the registrations; the
// lines of each file are in StkRefFiles.cpp and DerivRefFiles.cpp.
#include "gateway/reffiles/RefFiles.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "gateway/link/FormComu.h"
#include "gateway/link/GateFrame.h"
#include "gateway/link/GwSocket.h"
#include "gateway/link/SessionHeader.h"
#include "common/OwnerOnly.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "gateway/session/SessionGlobals.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"

namespace {
// Reply copies of the derivative files have names of their own: the demo
// files and the archive copies of "Tmp/" keep theirs.
// clang-format off
const TRefFileRow kRows[] = {
    {TRefFile::TseT30, 30, smTse, {"0A", "0A", "0A"}, "T30T.", TRefDate::Now, "T30T.tmp", "TseT30.tmp",
     "下載 TSE T30 股票檔 .....", "下載 TSE T30 股票檔失敗，嘗試從 APGW 取得...", "下載 TSE T30 股票檔 from APGW ....."},
    {TRefFile::OtcT30, 30, smOtc, {"1A", "1A", "1A"}, "T30O.", TRefDate::Now, "T30O.tmp", "OtcT30.tmp",
     "下載 OTC T30 股票檔 .....", "下載 OTC T30 股票檔失敗，嘗試從 APGW 取得...", "下載 OTC T30 股票檔 from APGW  ....."},
    {TRefFile::TseT40, 40, smTse, {"0B", "0B", "0B"}, "T40T.", TRefDate::Now, "T40T.tmp", nullptr,
     "下載 TSE T40 股票檔 .....", "下載 TSE T40 股票檔失敗，嘗試從 APGW 取得...", "下載 TSE T40 股票檔 from APGW ....."},
    {TRefFile::OtcT40, 40, smOtc, {"1B", "1B", "1B"}, "T40O.", TRefDate::Now, "T40O.tmp", nullptr,
     "下載 OTC T40 股票檔 .....", "下載 OTC T40 股票檔失敗，嘗試從 APGW 取得...", "下載 OTC T40 股票檔 from APGW ....."},
    {TRefFile::T32, 32, smTse, {"0J", "0J", "0K"}, "T32.", TRefDate::Host, "T32.tmp", "T32.tmp",
     "下載 T32 資料檔 .....", "下載 T32 失敗，嘗試從 APGW 取得...", "下載 T32 股票檔 from APGW....."},
    {TRefFile::EStk, 33, smTse, {"0K", "0K", "0K"}, "EStk.", TRefDate::Host, "EStk.tmp", "EStk.tmp",
     "下載 興櫃 資料檔 .....", "下載 興櫃資料檔 失敗，嘗試從 APGW 取得...", "下載 興櫃資料檔 from APGW....."},
    {TRefFile::SADNPER, 34, smTse, {"0M", "0M", "0M"}, "SADNPER.", TRefDate::Host, "SADNPER.tmp", "SADNPER.tmp",
     "下載 SADNPER 資料檔 .....", "下載 SADNPER 失敗，嘗試從 APGW 取得...", "下載 SADNPER 股票檔 from APGW ....."},
    {TRefFile::T45, 45, smTse, {"0I", "0I", "0I"}, "T45.", TRefDate::Host, "T45.tmp", "T45.tmp",
     "下載 T45 資料檔 .....", "下載 T45 資料檔失敗，嘗試從 APGW 取得...", "下載 T45 資料檔 from APGW....."},
    {TRefFile::Err, 99, smTse, {"0N", "0N", "0J"}, "ERRCODE.", TRefDate::Host, "ERRCODE.tmp", "errcode.tmp",
     "下載 ErrCode 資料檔 .....", "下載 ErrCode 資料檔失敗，嘗試從 APGW 取得...", "下載 ErrCode 資料檔 from APGW....."},
    {TRefFile::SASTCT, 0, smTse, {"      2", "      2", "      2"}, "SASTCT.", TRefDate::Host, "SASTCT.tmp",
     "SASTCT.tmp", "下載 SASTCT 融資融券資料檔 .....", "下載 SASTCT 股票檔失敗，嘗試從 APGW 取得...",
     "下載 SASTCT 股票檔 from APGW ....."},
    {TRefFile::P09F, 320, smTse, {"1U", "1S", "0W"}, "P09F.", TRefDate::Now, "P09F.tmp", "P09F.rcv.tmp",
     "下載期貨漲跌幅資料檔 P09F.....", "下載期貨漲跌幅資料檔 P09F 失敗，嘗試從 APGW 取得...", "下載 期貨 P09F 檔 from APGW ....."},
    {TRefFile::P09O, 340, smTse, {"1V", "1T", "0X"}, "P09O.", TRefDate::Host, "P09O.tmp", "P09O.rcv.tmp",
     "下載選擇權漲跌幅資料檔 P09O.....", "下載選擇權漲跌幅資料檔 P09O 失敗，嘗試從 APGW 取得...",
     "下載 選擇權 P09O 檔 from APGW ....."},
    {TRefFile::P08F, 360, smTse, {"1Q", "1N", "0U"}, "P08F.", TRefDate::Mkt, "P08F.tmp", "P08F.rcv.tmp",
     "下載期貨漲跌幅資料檔 P08F.....", "下載期貨漲跌幅資料檔 P08F 失敗，嘗試從 APGW 取得...", "下載 期貨 P08F 檔 from APGW ....."},
    {TRefFile::P08O, 380, smTse, {"1R", "1O", "0V"}, "P08O.", TRefDate::Mkt, "P08O.tmp", "P08O.rcv.tmp",
     "下載選擇權漲跌幅資料檔 P08O.....", "下載選擇權漲跌幅資料檔 P08O 失敗，嘗試從 APGW 取得...",
     "下載 選擇權 P08O 檔 from APGW ....."},
    {TRefFile::RAHSTB, 37, smTse, {"0X", "0X", "0X"}, "RAHSTB.", TRefDate::Mkt, "RAHSTB.tmp", "RAHSTB.tmp",
     "下載外期 RAHSTB 資料檔 .....", "下載資料檔 RAHSTB 失敗，嘗試從 APGW 取得...", "下載外期 RAHSTB 資料檔 from APGW....."},
    {TRefFile::MHSTB, 38, smTse, {"0Y", "0Y", "0Y"}, "MHSTB.", TRefDate::Mkt, "MHSTB.tmp", "MHSTB.tmp",
     "下載外期 MHSTB 資料檔 .....", "下載資料檔 MHSTB 失敗，嘗試從 APGW 取得...", "下載外期 MHSTB 資料檔 from APGW....."},
    {TRefFile::RAHRPC, 39, smTse, {"0Z", "0Z", "0Z"}, "RAHRPC.", TRefDate::Mkt, "RAHRPC.tmp", "RAHRPC.tmp",
     "下載外期 RAHRPC 資料檔 .....", "下載資料檔 RAHRPC 失敗，嘗試從 APGW 取得...", "下載外期 RAHRPC 資料檔 from APGW....."},
};
// clang-format on

QString U(const char* s) { return QString::fromUtf8(s); }

// The groups below decide how a file is named, checked and parsed. T32, EStk, SADNPER, T45, Err
// and SASTCT belong to none of them and take the plain branches.
bool IsT30(TRefFile f) { return f == TRefFile::TseT30 || f == TRefFile::OtcT30; }
bool IsT40(TRefFile f) { return f == TRefFile::TseT40 || f == TRefFile::OtcT40; }
bool IsP09(TRefFile f) { return f == TRefFile::P09F || f == TRefFile::P09O; }
bool IsP08(TRefFile f) { return f == TRefFile::P08F || f == TRefFile::P08O; }
bool IsForeign(TRefFile f) { return f == TRefFile::RAHSTB || f == TRefFile::MHSTB || f == TRefFile::RAHRPC; }
// Splits the parsing in two: these files go to LoadDerivFile and ProcDeriv, the others to
// LoadStkFile and ProcStk. A new file that is added to no group is parsed on the stock side.
bool IsDeriv(TRefFile f) { return IsP09(f) || IsP08(f) || IsForeign(f); }

// The loaders that log the file name with their fallback line.
bool FallbackNamesFile(TRefFile f) { return f == TRefFile::P09F || f == TRefFile::P08F || IsForeign(f); }

// Ties a login step to a file and to what RunFileStep does with it: kind 1 runs GetLocal, 2 runs
// GetReq, and any other value runs Proc.
struct TStepMap {
    TFileStep step;
    TRefFile file;
    int kind; // 1 loader, 2 request, 3 parser
};
// Ten files, each with its loader, request and parser step. Steps of the table's other files (T40,
// T32, EStk, SADNPER, T45, SASTCT) are not here, so they go to the handler behind this one.
const TStepMap kSteps[] = {
    {TFileStep::GetTseT30Local, TRefFile::TseT30, 1}, {TFileStep::GetTseT30, TRefFile::TseT30, 2},
    {TFileStep::ProcGetTseT30, TRefFile::TseT30, 3},  {TFileStep::GetOtcT30Local, TRefFile::OtcT30, 1},
    {TFileStep::GetOtcT30, TRefFile::OtcT30, 2},      {TFileStep::ProcGetOtcT30, TRefFile::OtcT30, 3},
    {TFileStep::GetP09FTLocal, TRefFile::P09F, 1},    {TFileStep::GetP09FT, TRefFile::P09F, 2},
    {TFileStep::ProcGetP09FT, TRefFile::P09F, 3},     {TFileStep::GetP09OTLocal, TRefFile::P09O, 1},
    {TFileStep::GetP09OT, TRefFile::P09O, 2},         {TFileStep::ProcGetP09OT, TRefFile::P09O, 3},
    {TFileStep::GetP08FTLocal, TRefFile::P08F, 1},    {TFileStep::GetP08FT, TRefFile::P08F, 2},
    {TFileStep::ProcGetP08FT, TRefFile::P08F, 3},     {TFileStep::GetP08OTLocal, TRefFile::P08O, 1},
    {TFileStep::GetP08OT, TRefFile::P08O, 2},         {TFileStep::ProcGetP08OT, TRefFile::P08O, 3},
    {TFileStep::GetRAHSTBLocal, TRefFile::RAHSTB, 1}, {TFileStep::GetRAHSTB, TRefFile::RAHSTB, 2},
    {TFileStep::ProcGetRAHSTB, TRefFile::RAHSTB, 3},  {TFileStep::GetMHSTBLocal, TRefFile::MHSTB, 1},
    {TFileStep::GetMHSTB, TRefFile::MHSTB, 2},        {TFileStep::ProcGetMHSTB, TRefFile::MHSTB, 3},
    {TFileStep::GetRAHRPCLocal, TRefFile::RAHRPC, 1}, {TFileStep::GetRAHRPC, TRefFile::RAHRPC, 2},
    {TFileStep::ProcGetRAHRPC, TRefFile::RAHRPC, 3},  {TFileStep::GetErrLocal, TRefFile::Err, 1},
    {TFileStep::Get119Err, TRefFile::Err, 2},         {TFileStep::ProcGet119Err, TRefFile::Err, 3},
};

// Null means the step is not ours. HasFileStep and RunFileStep both ask here, so the two cannot
// disagree about which steps are handled.
const TStepMap* FindStep(TFileStep step)
{
    for (const TStepMap& m : kSteps)
        if (m.step == step) return &m;
    return nullptr;
}

// Which file a 119 request asks for. SASTCT has no entry because it goes out as a 005 request,
// which BuildReq handles before it searches this table.
struct TReqMap {
    TGwReq req;
    TRefFile file;
};
const TReqMap kReqs[] = {
    {TGwReq::Req119TseT30, TRefFile::TseT30},   {TGwReq::Req119OtcT30, TRefFile::OtcT30},
    {TGwReq::Req119TseT40, TRefFile::TseT40},   {TGwReq::Req119OtcT40, TRefFile::OtcT40},
    {TGwReq::Req119T32, TRefFile::T32},         {TGwReq::Req119EStk, TRefFile::EStk},
    {TGwReq::Req119SADNPER, TRefFile::SADNPER}, {TGwReq::Req119T45, TRefFile::T45},
    {TGwReq::Req119Err, TRefFile::Err},         {TGwReq::Req119P09FT, TRefFile::P09F},
    {TGwReq::Req119P09OT, TRefFile::P09O},      {TGwReq::Req119P08FT, TRefFile::P08F},
    {TGwReq::Req119P08OT, TRefFile::P08O},      {TGwReq::Req119RAHSTB, TRefFile::RAHSTB},
    {TGwReq::Req119MHSTB, TRefFile::MHSTB},     {TGwReq::Req119RAHRPC, TRefFile::RAHRPC},
};

// Which file's parser a gateway reply belongs to. The SASTCT and 006 replies have parsers of their
// own, and ProcReply picks them out before it searches this table.
struct TProcMap {
    TGwProc proc;
    TRefFile file;
};
const TProcMap kProcs[] = {
    {TGwProc::ProcGetTseT30, TRefFile::TseT30},   {TGwProc::ProcGetOtcT30, TRefFile::OtcT30},
    {TGwProc::ProcGetTseT40, TRefFile::TseT40},   {TGwProc::ProcGetOtcT40, TRefFile::OtcT40},
    {TGwProc::ProcGet119T32, TRefFile::T32},      {TGwProc::ProcGetEStk, TRefFile::EStk},
    {TGwProc::ProcGetSADNPER, TRefFile::SADNPER}, {TGwProc::ProcGet119T45, TRefFile::T45},
    {TGwProc::ProcGet119Err, TRefFile::Err},      {TGwProc::ProcGetP09FT, TRefFile::P09F},
    {TGwProc::ProcGetP09OT, TRefFile::P09O},      {TGwProc::ProcGetP08FT, TRefFile::P08F},
    {TGwProc::ProcGetP08OT, TRefFile::P08O},      {TGwProc::ProcGetRAHSTB, TRefFile::RAHSTB},
    {TGwProc::ProcGetMHSTB, TRefFile::MHSTB},     {TGwProc::ProcGetRAHRPC, TRefFile::RAHRPC},
};

// The day in a dated file name. Now reads the clock at each call, so such a name changes at
// midnight; the other two follow the session's globals. The return after the switch serves a value
// outside the enumerators.
TDateTime DateOf(TRefDate d)
{
    switch (d) {
    case TRefDate::Now: return NowUtc8();
    case TRefDate::Host: return HostDate;
    case TRefDate::Mkt: return MktDateTime;
    }
    return NowUtc8();
}

// The whole text under a passing name, synced and renamed over the file, as
// QSaveFile does, without its file engine's many allocations: every reply
// of the login's file list is saved as it arrives. Owner-only.
bool WriteWhole(const QString& path, const QByteArray& text)
{
    const QByteArray name = QFile::encodeName(path);
    // mkstemp replaces the six X in place, so this needs a writable buffer of its own. The passing
    // file lies beside the target because rename replaces a file in one step only within one file
    // system.
    QByteArray passing = name + ".XXXXXX";
    const int fd = ::mkstemp(passing.data());
    if (fd < 0) return false;
    const char* p = text.constData();
    qsizetype left = text.size();
    // The mode is set on the open descriptor before the first byte is written, so the text is not
    // readable under a wider mode even for a moment.
    bool ok = ::fchmod(fd, kOwnerOnlyFileMode) == 0;
    // One write may take less than asked: of 10000 bytes, 4096 may go first, then p moves on by
    // 4096 and left is 5904. An interrupted call is repeated; a result of 0 counts as failure, as
    // repeating it could loop without end.
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            p += n;
            left -= n;
        }
    }
    // Before the rename, so that after a crash the final name does not stand for text that never
    // reached the disk.
    if (ok) ::fsync(fd); // a file system that cannot sync still keeps the text
    // close stands first in the expression so that the descriptor is released even when a write
    // has failed. An error reported by close also fails the save.
    ok = ::close(fd) == 0 && ok;
    // Until this rename the old file keeps its full content, so a reader sees either the old text
    // or the new, not a part. On failure the passing file is removed and the old one stays.
    if (ok && ::rename(passing.constData(), name.constData()) == 0) return true;
    ::unlink(passing.constData());
    return false;
}
} // namespace

// False means the file could not be opened, and lines then keeps its old content. An empty file
// gives true and an empty list, so callers that need content must check the count themselves.
bool ReadRefLines(const QString& path, QByteArrayList& lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray all = f.readAll();
    lines.clear();
    if (all.isEmpty()) return true;
    // Drops just the final line end: "A\r\nB\r\n" gives A and B, while a second LF at the end
    // still gives an empty last line.
    if (all.endsWith('\n')) all.chop(1);
    for (QByteArray& l : all.split('\n')) {
        if (l.endsWith('\r')) l.chop(1);
        lines.append(l);
    }
    return true;
}

TRefFiles::TRefFiles(TfrmComu& comu, TRefFileSettings settings) : comu_(comu), settings_(std::move(settings)) {}

TRefFiles::~TRefFiles() = default;

void TRefFiles::Register()
{
    // A second call must not register again: nextSteps_ and nextSession_ could then be this object
    // itself, and forwarding would call itself without end.
    if (!registrations_.empty()) return;
    // The present handlers are taken before this object goes in front of them, for the same
    // reason. Whatever the tables here do not know is passed on to these two, either of which may
    // be null.
    nextSteps_ = GatewayServices().FileSteps.Get();
    nextSession_ = GatewayServices().Session.Get();
    registrations_.push_back(TRegistration::InFrontOf(GatewayServices().FileSteps, this));
    registrations_.push_back(TRegistration::InFrontOf(GatewayServices().Session, this));
}

// The reference is to the static table and stays valid. A file without a row gets the first one,
// TseT30, so callers need no null check but a forgotten row shows up as the wrong file.
const TRefFileRow& TRefFiles::Row(TRefFile f)
{
    for (const TRefFileRow& r : kRows)
        if (r.file == f) return r;
    return kRows[0];
}

QByteArray TRefFiles::FileCode(TRefFile f, int edition)
{
    // The edition picks the code's column, and one out of range uses column 0: for P09F, edition 1
    // gives "1S" while 7 gives "1U".
    const int e = edition >= 0 && edition <= 2 ? edition : 0;
    return QByteArray(Row(f).code[e]);
}

// An empty result means that no local copy is to be used, and GetLocal then leaves the file to the
// gateway. A name returned is not proof that the file exists.
QString TRefFiles::LocalFileName(TRefFile f) const
{
    const TRefFileRow& r = Row(f);
    const QString tmp = comu_.Settings.TmpDir;
    const bool zip = comu_.Settings.LoadZip;
    TDateTime day = DateOf(r.date);
    // Without the archive the foreign files carry the host's date instead of the market date in
    // their row.
    if (IsForeign(f) && !zip) day = HostDate;
    // The folder and name are joined without a separator, so TmpDir must end with its own. A P08F
    // name is the folder, "P08F." and the eight digits of the day.
    const QString archive = tmp + QLatin1String(r.archive) + FormatDateTime(QStringLiteral("yyyymmdd"), day);
    const QString demo = tmp + QLatin1String(r.demo);
    if (IsT30(f) || IsT40(f)) {
        // With the archive on, the dated copy must be there even for the demo file.
        if (zip) return IsDemo && QFile::exists(archive) ? demo : archive;
        // Without the archive, T30 and T40 have a local file in the demo only.
        return IsDemo ? demo : QString();
    }
    // With the archive on, the dated copy is used even in the demo, unlike T30 and T40, which then
    // change to the demo file.
    if (IsP09(f) || IsP08(f) || f == TRefFile::SASTCT) {
        if (zip) return archive;
        return IsDemo ? demo : QString();
    }
    if (IsForeign(f)) return IsDemo && !zip ? demo : archive;
    // T32, EStk, SADNPER, T45 and Err: the archive setting plays no part, only the demo does.
    return IsDemo ? demo : archive;
}

// ---- Requests ----------------------------------------------------------------------

QByteArray TRefFiles::Req119(TRefFile f) const
{
    // Product_NO selects the code column. The body is that code alone, and its size goes into the
    // header, so the two must come from the same bytes.
    const QByteArray body = FileCode(f, Product_NO);
    const bool proxy = comu_.Settings.PROXY;
    const THeader h =
        SessionHeader(QStringLiteral("119"), int(body.size()), proxy ? comu_.proxyBranchID : QStringLiteral("000"),
                      proxy ? comu_.proxyAccNo : QString());
    return GateFrame::Make(ToAnsi(h.Data()) + body);
}

namespace {
// Shared by 005 and 006. Unlike Req119, without the proxy it sends the identity's own branch
// instead of "000". bodyLen is written to the header as given, so it must equal the body's size.
QByteArray QueryFrame(const TfrmComu& comu, const char* func, int bodyLen, const QByteArray& body)
{
    const bool proxy = comu.Settings.PROXY;
    const THeader h = SessionHeader(QLatin1String(func), bodyLen, proxy ? comu.proxyBranchID : comu.Identity.BranchID,
                                    proxy ? comu.proxyAccNo : QString());
    return GateFrame::Make(ToAnsi(h.Data()) + body);
}
} // namespace

QByteArray TRefFiles::Req005(const TStk* aStk) const
{
    // Both forms fill the 7 bytes stated in the header: a six-wide stock id and "3" for one stock,
    // or six blanks and "2" when there is none.
    const QByteArray body = aStk ? FixWidthA(ToAnsi(aStk->Id6), 6) + "3" : QByteArray("      2");
    return QueryFrame(comu_, "005", 7, body);
}

QByteArray TRefFiles::Req006() const { return QueryFrame(comu_, "006", 2, " 1"); }

// ---- Sub-steps ---------------------------------------------------------------------

TSubRet TRefFiles::Next(TSubRet r)
{
    // Tells the link's state machine the result and hands the same value back, so that a step can
    // report and return in one statement.
    comu_.NextState(r);
    return r;
}

void TRefFiles::Progress(const QString& text) const
{
    // The shell is looked up at each call and may be absent; the progress line is then dropped and
    // the load goes on.
    if (ISessionShell* s = GatewayServices().SessionShell.Get()) s->LoginStatusAddProgress(text);
}

void TRefFiles::ProgressOK() const
{
    if (ISessionShell* s = GatewayServices().SessionShell.Get()) s->LoginStatusAddOK();
}

void TRefFiles::ProgressErr(const QString& text) const
{
    // Logged first, so the text is kept even when no shell is there to show it.
    LogToMain(text);
    if (IComuShell* s = GatewayServices().ComuShell.Get()) s->LoginStatusAddErr(text);
}

void TRefFiles::LoginErr(const QString& text) const
{
    if (ISessionShell* s = GatewayServices().SessionShell.Get()) s->LoginErr(text);
    else LogToMain(text);
}

void TRefFiles::ResetLoginTimeout() const
{
    if (ISessionShell* s = GatewayServices().SessionShell.Get()) s->ResetLoginTimeout();
}

// The common way out when a local file cannot be used: logs the row's fallback text and ends with
// srSNext, so that the file is then asked from the gateway.
TSubRet TRefFiles::HandOver(TRefFile f, const QString& name)
{
    QString text = U(Row(f).fallback);
    if (FallbackNamesFile(f)) text += name;
    LogToMain(text);
    return Next(srSNext);
}

// Tries the local copy and parses it at once. Each reason not to use it ends in srSNext, so a
// missing or unreadable file does not stop the login here.
TSubRet TRefFiles::GetLocal(TRefFile f)
{
    Progress(U(Row(f).localProgress));
    if (f == TRefFile::SADNPER || f == TRefFile::T32 || f == TRefFile::EStk) ResetLoginTimeout();
    // Compares times as text, which works because "hhnn" has a fixed width: with a ResetTime of
    // "0500", "0130" is below it and "0845" is not. ResetTime must keep the same four-digit form.
    if (IsP08(f) && !IsDemo && lates_Enabled && FormatDateTime(QStringLiteral("hhnn"), NowUtc8()) < ResetTime)
        return Next(srSNext); // after midnight these two come from the gateway
    const QString name = LocalFileName(f);
    QByteArrayList lines;
    // The tests run left to right: an empty name is caught before the disk is asked, and the file
    // is read last, filling lines for the checks below.
    if (name.isEmpty() || !QFile::exists(name) || !ReadRefLines(name, lines)) return HandOver(f, name);
    // A T30 file that is too short counts as missing, so a cut-off copy is replaced from the
    // gateway. The other files have no such check here, and even an empty one goes to its loader.
    if (IsT30(f) && lines.size() < kMinT30Lines) return HandOver(f, name);
    return IsDeriv(f) ? LoadDerivFile(f, lines, false) : LoadStkFile(f, lines);
}

TSubRet TRefFiles::GetReq(TRefFile f)
{
    const TRefFileRow& r = Row(f);
    // The callback is optional; when unset, no reload is assumed. During a reload the EStk request
    // shows no progress line.
    const bool reloading = settings_.ReLP08 && settings_.ReLP08();
    if (f != TRefFile::EStk || !reloading) Progress(U(r.reqProgress));
    if (f == TRefFile::Err) LogToMain(QStringLiteral("ErrCode資料查詢 .....119/"));
    if (f == TRefFile::T45) LogToMain(QStringLiteral("T45資料查詢 .....119/"));
    if (f == TRefFile::T32) LogToMain(QStringLiteral("T32資料查詢 .....119/"));
    // In the demo these two files send no request: the parser runs at once, with a marker word in
    // place of a reply.
    if (IsDemo && f == TRefFile::EStk) {
        Proc(f, "Demo");
        return srMNext;
    }
    if (IsDemo && f == TRefFile::T32) {
        Proc(f, "Ans");
        return Next(srWait);
    }
    // SASTCT is fetched by the 005 query, so it leaves before the 119 fields below are touched.
    if (f == TRefFile::SASTCT) return GetSASTCT01();
    // The 119 call below names no file, so the row's code and market must be in the link before it
    // is made.
    comu_.FTX0 = r.ftx0;
    comu_.FTX0Mkt = r.mkt;
    if (comu_.Settings.PROXY) comu_.GWProXY(10119);
    return Next(srWait);
}

void TRefFiles::GetSASTCT(TStk* aStk)
{
    // Set before the request goes out, because BuildReq reads ComuStk when it builds the 005 body:
    // a stock asks for that one, null for the blank form. The link keeps the pointer, so the stock
    // must still exist then.
    comu_.ComuStk = aStk;
    if (!aStk) Progress(U(Row(TRefFile::SASTCT).reqProgress));
    if (comu_.Settings.PROXY) comu_.GWProXY(10005);
}

// The form of the query used as a login step: it ends in srWait, and the reply later reaches
// ProcGetSASTCT through ProcReply.
TSubRet TRefFiles::GetSASTCT01()
{
    Progress(U(Row(TRefFile::SASTCT).reqProgress));
    if (comu_.Settings.PROXY) comu_.GWProXY(10005);
    return Next(srWait);
}

TSubRet TRefFiles::Get006()
{
    if (comu_.Settings.PROXY) comu_.GWProXY(10006);
    LogToMain(QStringLiteral("警示資料查詢 .....006/"));
    return Next(srWait);
}

// Cuts a reply frame into lines without their line ends. head is the number of body bytes to skip,
// dropLast removes one more byte at the end, and copy names the file kept in the temporary folder,
// null for none.
QByteArrayList TRefFiles::ReplyLines(const QByteArray& aAns, int head, bool dropLast, const char* copy) const
{
    // The body between the header and ETX, after the cut, as a view: each
    // line is copied once, as the list keeps it.
    QByteArrayView body;
    // The header takes 63 bytes and ETX one: a frame of 100 bytes has a body of 36. A shorter
    // frame than 64 leaves the body empty instead of slicing outside it.
    if (aAns.size() >= 64) body = QByteArrayView(aAns).sliced(63, aAns.size() - 64);
    // A head as long as the body or longer gives an empty body, and so no lines; of 36 bytes, a
    // head of 8 leaves 28.
    body = head < body.size() ? body.sliced(head) : QByteArrayView();
    if (dropLast && !body.isEmpty()) body.chop(1);
    QByteArrayList lines;
    while (!body.isEmpty()) {
        const qsizetype lf = body.indexOf('\n');
        QByteArrayView l = lf < 0 ? body : body.first(lf);
        if (l.endsWith('\r')) l.chop(1);
        lines.append(l.toByteArray());
        if (lf < 0) break;
        body = body.sliced(lf + 1);
        // A body ending in LF has an empty last line, as split gives it.
        if (body.isEmpty()) lines.append(QByteArray(""));
    }
    // Saved before the lines are returned: if the copy cannot be written this raises, and the
    // caller gets no lines to parse.
    SaveCopy(copy, lines);
    return lines;
}

// Lines are written with CRLF, an empty last one included, so ReadRefLines gives back the same
// list: A and an empty line become "A\r\n\r\n" and are read as those two again.
void TRefFiles::SaveCopy(const char* copy, const QByteArrayList& lines) const
{
    if (!copy) return;
    const QString& dir = comu_.Settings.TmpDir;
    // The folder is made once and then remembered, to save that work at each reply. A changed
    // TmpDir is made anew. The null test keeps a folder that is not set from matching the still
    // unset madeTmpDir_.
    const bool made = dir == madeTmpDir_ && !dir.isNull();
    if (!made) {
        MakeOwnerOnlyDir(dir);
        madeTmpDir_ = dir;
    }
    // One buffer of the whole size: a base file has tens of thousands of lines.
    qsizetype size = 0;
    // Two bytes more per line for CRLF: lines of 3 and 5 bytes need 12.
    for (const QByteArray& l : lines) size += l.size() + 2;
    QByteArray text;
    text.reserve(size);
    for (const QByteArray& l : lines) text.append(l).append("\r\n");
    const QString name = dir + QLatin1String(copy);
    if (WriteWhole(name, text)) return;
    // The folder may have gone since it was made.
    if (made) {
        MakeOwnerOnlyDir(dir);
        if (WriteWhole(name, text)) return;
    }
    throw EFileError(QStringLiteral("Cannot create file ") + name);
}

QByteArrayList TRefFiles::DemoLines(TRefFile f) const
{
    QByteArrayList lines;
    // The result is not checked: a demo file that cannot be opened gives an empty list.
    ReadRefLines(comu_.Settings.TmpDir + QLatin1String(Row(f).demo), lines);
    return lines;
}

// The one way into the parsers, for login steps, gateway replies and the demo's marker words
// alike.
TSubRet TRefFiles::Proc(TRefFile f, const QByteArray& aAns)
{
    return IsDeriv(f) ? ProcDeriv(f, aAns) : ProcStk(f, aAns);
}

// ---- Registrations ---------------------------------------------------------------------

bool TRefFiles::HasFileStep(TFileStep step) const
{
    if (FindStep(step)) return true;
    return nextSteps_ && nextSteps_->HasFileStep(step);
}

TSubRet TRefFiles::RunFileStep(TFileStep step, const QByteArray& aAns)
{
    const TStepMap* m = FindStep(step);
    if (!m) {
        // A step nobody handles ends in srMNext instead of a wait, as no reply would come to end
        // that wait.
        if (nextSteps_ && nextSteps_->HasFileStep(step)) return nextSteps_->RunFileStep(step, aAns);
        return Next(srMNext);
    }
    // Only the parser uses aAns; the loader and the request ignore it.
    switch (m->kind) {
    case 1: return GetLocal(m->file);
    case 2: return GetReq(m->file);
    default: return Proc(m->file, aAns);
    }
}

// An empty result means there is no frame to send: the build failed, or no handler knows the
// request. obj matters only to the handler behind this one.
QByteArray TRefFiles::BuildReq(TGwReq req, TAccObj* obj)
{
    try {
        if (req == TGwReq::Req005) return Req005(comu_.ComuStk);
        if (req == TGwReq::Req006) return Req006();
        for (const TReqMap& m : kReqs)
            if (m.req == req) return Req119(m.file);
    } catch (const EQelError& e) {
        // A build error ends here as a log line and an error entry, and the request is not offered
        // to the next handler. Errors raised by that handler are not caught, as it is called
        // outside the try.
        LogToMain(QStringLiteral("Request ") + QString::number(int(req)) + QStringLiteral(" not built: ") + e.text());
        AddErr(e.text());
        return {};
    }
    return nextSession_ ? nextSession_->BuildReq(req, obj) : QByteArray();
}

void TRefFiles::ProcReply(TGwProc proc, const QByteArray& frame)
{
    // A reply that raises leaves its step waiting; the link goes on.
    try {
        if (proc == TGwProc::ProcGetSASTCT) {
            ProcGetSASTCT(frame);
            return;
        }
        if (proc == TGwProc::ProcGet006) {
            ProcGet006(frame);
            return;
        }
        // A reply found here is finished with its own parser and is not passed on, so two handlers
        // do not apply the same data.
        for (const TProcMap& m : kProcs)
            if (m.proc == proc) {
                Proc(m.file, frame);
                return;
            }
    } catch (const EQelError& e) {
        // A failed reply also returns here, so the handler behind does not see a frame that was
        // ours.
        LogToMain(QStringLiteral("Reply ") + QString::number(int(proc)) + QStringLiteral(" failed: ") + e.text());
        return;
    } catch (const std::exception& e) {
        LogToMain(QStringLiteral("Reply ") + QString::number(int(proc)) + QStringLiteral(" failed: ")
                  + QString::fromUtf8(e.what()));
        return;
    }
    if (nextSession_) nextSession_->ProcReply(proc, frame);
}

void TRefFiles::GetExternalIP()
{
    // Nothing of its own to do: this object stands in front of the session handler, so calls meant
    // for that one must be passed through or they would be lost.
    if (nextSession_) nextSession_->GetExternalIP();
}

void TRefFiles::SetReq077Str(const QByteArray& req)
{
    // Passed through for the same reason; without a next handler the request text is dropped.
    if (nextSession_) nextSession_->SetReq077Str(req);
}
