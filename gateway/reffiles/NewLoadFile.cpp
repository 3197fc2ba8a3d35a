/*
 * Loads the day's reference files in one run: it asks the gateway for the trading day, fetches an
 * archive, downloads singly what the archive did not bring, then parses each file and applies its
 * records. Blocking work runs in QThreads that get copies of the settings and queue states and log
 * lines back; lists, rows and the host are touched on the main thread. A thread's finish handler
 * takes the next step, so a run is a chain of queued calls. A file is processed once the files it
 * depends on are done, and CheckComplete ends the run when no file is still under way.
 */
#include "gateway/reffiles/NewLoadFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>
#include <cmath>
#include <functional>

#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "gateway/link/FormComu.h"
#include "gateway/link/GateFrame.h"
#include "common/Header.h"
#include "gateway/link/SessionHeader.h"
#include "common/LogUtil.h"
#include "common/OwnerOnly.h"
#include "gateway/reffiles/LoadFileNet.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "model/market/RefFileLists.h"
#include "gateway/session/SessionGlobals.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"
#include "gateway/reffiles/ZipDownload.h"
#include "gateway/reffiles/ZipExchange.h"

namespace {

const QString kLoginFailed = QStringLiteral("系統登入失敗");
// Characters of a file's date and time at the start of a 119 reply's body.
constexpr qsizetype kBodyPrefix = 13;

// One row per load state: the name goes to the log, the format to the window with its %s filled
// in. err marks a state as a failure, which CheckBefore passes on to dependent files and
// CheckComplete counts against the run.
struct TStatusDef {
    const char* name;
    bool err;
    const char* format;
};

// Indexed by the value of TLoadStatus, so a row's place must match its enumerator; a state added
// to one must be added at the same place in the other.
const TStatusDef kStatus[] = {
    {"GetFileStart", false, "開始下載檔案!"},
    {"Connected", false, "連線建立... %s"},
    {"ConnectError", true, "連線失敗 %s"},
    {"ProxyLogining", false, "登入Proxy..."},
    {"ProxyLoginSuccess", false, "Proxy 登入成功"},
    {"ProxyLoginFail", true, "Proxy 登入失敗 %s"},
    {"GetFileSend", false, "請求檔案中"},
    {"GetFileRecving", false, "接收檔案中... %s"},
    {"GetFileRecved", false, "接收檔案完成"},
    {"GetFileFail", true, "檔案下載失敗!! 原因: %s"},
    {"GetFileDone", false, "檔案下載完成!"},
    {"BeforeNotFound", true, "找不到前置檔案 %s 請洽系統管理員!"},
    {"WaitBefore", false, "等待前置檔案 %s 處理完成!"},
    {"ProcFileStart", false, "處理檔案開始!"},
    {"ProcFileBegin", false, "處理檔案中... %s"},
    {"ProcFileEnd", false, "處理檔案結束!"},
    {"NoFile", true, "檔案不存在! %s"},
    {"ProcFileDone", false, "處理檔案完成!"},
};

// Both P09 files share one kind, while the two P08 files have a kind each. The kind chosen here
// must be the same for ParseRefLine and ApplyRefRecords, since the second works on the records the
// first collected.
TRefFileKind KindOf(TFileType t)
{
    switch (t) {
    case FTT30T: return TRefFileKind::T30Tse;
    case FTT30O: return TRefFileKind::T30Otc;
    case FTP09F:
    case FTP09O: return TRefFileKind::P09;
    case FTP08F: return TRefFileKind::P08Ftr;
    case FTP08O: return TRefFileKind::P08Opt;
    case FTRAHSTB: return TRefFileKind::ForeignFamily;
    case FTMHSTB: return TRefFileKind::ForeignProduct;
    case FTRAHRPC: return TRefFileKind::ForeignPrice;
    case FTSTCTX: return TRefFileKind::StkCredit;
    case FTErr: break;
    }
    // Only FTErr comes here, and processing handles that file before it asks for a kind, so this
    // value is not used for a listed file.
    return TRefFileKind::StkCredit;
}

QString Yyyymmdd(TDateTime d) { return FormatDateTime(QStringLiteral("yyyymmdd"), d); }

// What a download thread hands back.
struct TGetResult {
    // Stays false until the file is written, so each early return of FetchFile counts as a failed
    // download without further steps.
    bool ok = false;
    // Empty unless a dated reply is older than the host's day after the reset time. CheckComplete
    // reports a non-empty date but does not fail the run for it.
    QString fileDate;
};

// What a processing thread hands back: the records to apply.
struct TProcResult {
    bool ok = false;
    // The worker leaves its failure here instead of setting the state itself; the finish handler
    // puts it on the file once the thread has ended.
    TLoadStatus failStatus = lsNoFile;
    QString failText;
    QString procLog; // the file's text
    QStringList errs;
    // Collected by the worker and applied on the main thread, so the global lists do not change
    // while a file is still being parsed.
    TRefRecords records;
    QStringList errCodes;
    int fileCount = 0;
};

// What a download thread needs, copied on the main thread.
struct TFetchContext {
    // The worker reads these copies and not the loader's members, which the main thread may change
    // during the download.
    QString hostName;
    int port = 0;
    QByteArray login, request;
    bool dated = false;
    QString path, hostDay;
    bool afterReset = false;
    TLoadFileSettings set;
    // A plain pointer into files_. It stays valid because both run starts call JoinThreads before
    // they clear that list.
    TFileTypeObj* obj = nullptr; // its byte counters only
};

using TStatusFn = std::function<void(TLoadStatus, const QString&)>;
using TLogFn = std::function<void(const QString&)>;

// A peer's text as the loader window shows it: cut and escaped.
QString Shown(QByteArrayView bytes) { return EscapeControls(LogCut(bytes)); }

// Only TooLong gets a text of its own with the two limits; a closed connection and a stop are
// worded as a timeout, like a silence.
QString ReplyFailure(loadnet::ReadResult rr, qint64 maxBytes)
{
    if (rr == loadnet::ReadResult::TooLong)
        return QStringLiteral("回覆超過上限 (檔案 %1 Bytes, 每行 %2 Bytes)")
            .arg(maxBytes)
            .arg(peerlimits::kMaxLineBytes);
    return QStringLiteral("接收逾時");
}

// One file's exchange on a connection of its own: the login, the request,
// the reply saved from its first record.
void FetchFile(const TFetchContext& c, const std::atomic<bool>* stop, const TStatusFn& status, const TLogFn& log,
               TGetResult& result)
{
    const TLoadFileSettings& set = c.set;
    // Created inside the worker, because a socket belongs to the thread that makes it. The waits
    // block, so the thread needs no event loop.
    QTcpSocket s;
    s.connectToHost(c.hostName, quint16(c.port));
    if (!s.waitForConnected(set.ConnectTimeoutMs)) {
        status(lsConnectError, s.errorString() + QStringLiteral(" on ") + c.hostName + u' ' + QString::number(c.port));
        return;
    }
    // The whole exchange, login included, ends by this.
    const QDeadlineTimer deadline(set.ExchangeDeadlineMs);
    status(lsConnected, c.hostName + u':' + QString::number(c.port));
    auto sendLog = [&](const QByteArray& text) { log(loadnet::TcpInfo(s, true) + u' ' + FromAnsi(text)); };
    loadnet::SendLine(s, c.login, set.ReadTimeoutMs, sendLog);
    status(lsProxyLogining, {});
    QList<QByteArray> lines;
    TFileTypeObj* obj = c.obj;
    const auto counter = [obj](qsizetype) {
        obj->TotalBufSize += 4;
        obj->TmpBufSize += 4;
    };
    // No counter is passed for the login reply, so the speed shown in the window starts with the
    // file itself. Zero means no bound on the number of lines; MaxFileBytes still bounds the
    // reply.
    loadnet::ReadResult rr = loadnet::ReadReply(s, lines, set.ReadTimeoutMs, 0, {}, stop, set.MaxFileBytes, deadline);
    if (rr != loadnet::ReadResult::Ok) {
        status(lsProxyLoginFail,
               rr == loadnet::ReadResult::TooLong ? ReplyFailure(rr, set.MaxFileBytes) : QStringLiteral("逾時"));
        return;
    }
    const QByteArray loginReply = lines.join('\n');
    log(QStringLiteral("ProxyLogin ") + loadnet::TcpInfo(s, false) + u' ' + LogCut(QByteArrayView(loginReply)));
    if (!loginReply.contains("retcode='000000'")) {
        status(lsProxyLoginFail, Shown(loginReply));
        return;
    }
    status(lsProxyLoginSuccess, {});
    loadnet::SendLine(s, c.request, set.ReadTimeoutMs, sendLog);
    status(lsGetFileSend, {});
    // The list still holds the login reply, which must not end up at the head of the file.
    lines.clear();
    rr = loadnet::ReadReply(s, lines, set.ReadTimeoutMs, 0, counter, stop, set.MaxFileBytes, deadline);
    if (rr != loadnet::ReadResult::Ok) {
        log(QStringLiteral("GetFile refused: ") + ReplyFailure(rr, set.MaxFileBytes));
        status(lsGetFileFail, ReplyFailure(rr, set.MaxFileBytes));
        return;
    }
    status(lsGetFileRecved, {});
    s.disconnectFromHost();
    const QByteArray text = lines.join('\n');
    // Two forms of reply are told apart by content. An XML reply is checked for its retcode and
    // saved whole, with lines left as they came; any other must be a frame whose header and date
    // prefix are cut off before saving.
    if (text.contains("<?xml")) {
        if (!text.contains("retcode='000000'")) {
            status(lsGetFileFail, EscapeControls(GetXmlAttr(FromAnsi(text), QStringLiteral("retmsg"))));
            return;
        }
    } else {
        // The reply must open with its frame's header, each of its 62
        // characters one byte: anything else is no file.
        const QByteArray header = text.mid(1, THeader::Length);
        // A character of two bytes makes the decoded text shorter than its bytes, which the second
        // size test below catches before the header is split into fields.
        const QString headerText = FromAnsi(header);
        if (!text.startsWith(GateFrame::STX) || header.size() != THeader::Length
            || headerText.size() != THeader::Length) {
            log(QStringLiteral("GetFile bad frame ") + LogCut(QByteArrayView(text)));
            status(lsGetFileFail, QStringLiteral("檔頭錯誤 ") + Shown(text));
            return;
        }
        THeader h;
        h.setData(headerText);
        const QString ret = h.RetCode();
        if (ret != QLatin1String("000000")) {
            // The message starts at byte 63, after STX and the 62 header bytes, and leaves out the
            // closing byte. A reply of 100 bytes shows 36 of them, 63 to 98. With exactly 63 bytes
            // the length would be -1, so it is held at zero.
            status(lsGetFileFail, Shown(QByteArrayView(text).sliced(63, std::max<qsizetype>(0, text.size() - 64))));
            return;
        }
        if (c.dated) {
            // The body's first eight characters are compared as text with hostDay. Both are year,
            // month, day in fixed width, so text order is date order.
            const QString date = QString::fromLatin1(text.mid(63, 8));
            if (date < c.hostDay && c.afterReset) result.fileDate = date;
        }
        // The body opens with the file's date and time: a line of its
        // own (12 or 13 characters with its line end) or 13 characters
        // before the first record. Either way the saved file begins with
        // the first record.
        const QByteArray body = text.mid(63);
        const qsizetype lineEnd = body.indexOf('\n');
        // A line end at index 11 cuts 12 bytes and one at index 12 cuts 13, line end included.
        // With none among the first 13 bytes, the date and time run straight into the record and
        // 13 bytes are cut.
        const qsizetype prefix = lineEnd >= 0 && lineEnd < kBodyPrefix ? lineEnd + 1 : kBodyPrefix;
        // Replaces the whole reply with the records alone, so the write below serves both forms of
        // reply.
        lines = body.mid(prefix).split('\n');
    }
    // The permissions are narrowed after opening and before the first byte is written, so the
    // content is not on disk under wider ones. A failure of any of the three steps fails the file.
    QFile f(c.path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || !f.setPermissions(kOwnerOnlyFile)
        || f.write(lines.join('\n')) < 0) {
        status(lsGetFileFail, f.errorString());
        return;
    }
    // The QFile is closed when this function returns, before the thread ends, so the processing
    // that follows a finished download reads a complete file.
    result.ok = true;
}
} // namespace

// ---- File types and states ------------------------------------------------------------

const TFileTypeDef& FileTypeDef(TFileType t)
{
    // Picked by the value of TFileType, so the rows must keep the enum's order. The braces name
    // the files that must be processed first: the credit file FTSTCTX waits for both FTT30T and
    // FTT30O. These lists must not form a loop, or its files would wait for each other and the run
    // would never end.
    static const TFileTypeDef kDefs[] = {
        {"TSE T30股票檔", "T30T", 0, true, {}, "0A", "0", "A"},
        {"OTC T30股票檔", "T30O", 0, true, {FTT30T}, "1A", "1", "A"},
        {"期貨基本資料檔", "P09F", 100, false, {}, "1U", "2", "F"},
        {"選擇權基本資料檔", "P09O", 100, false, {FTP09F}, "1V", "3", "F"},
        {"期貨漲跌幅資料檔", "P08F", 160, true, {FTP09F}, "1Q", "2", "E"},
        {"選擇權漲跌幅資料檔", "P08O", 160, true, {FTP09O}, "1R", "3", "E"},
        {"國外期貨基本資料檔", "RAHSTB", 0, false, {}, "0X", "0", "X"},
        {"國外期貨商品檔", "MHSTB", 0, false, {FTRAHSTB}, "0Y", "0", "Y"},
        {"國外期貨價格檔", "RAHRPC", 0, false, {}, "0Z", "0", "Z"},
        {"證券信用配額檔", "STCTX", 63, true, {FTT30T, FTT30O}, "0T", "0", "T"},
        {"錯誤代碼對照表", "ERRCODE", 0, false, {}, "0N", "0", "N"},
    };
    return kDefs[int(t)];
}

QString LoadStatusName(TLoadStatus s) { return QString::fromLatin1(kStatus[int(s)].name); }
// An error state alone does not make a file final: its thread may still be about to finish, which
// is why CheckComplete looks at Running too.
bool IsErrStatus(TLoadStatus s) { return kStatus[int(s)].err; }

// A format without %s drops the argument, so the window may show less than the log, where
// SetStatus writes the argument beside the state's name.
QString LoadStatusText(TLoadStatus s, const QString& arg)
{
    QString f = QString::fromUtf8(kStatus[int(s)].format);
    return f.replace(QStringLiteral("%s"), arg);
}

QString LoadRate(qint64 n)
{
    const int digits = n <= 0 ? 1 : int(QString::number(n).size());
    if (digits <= 2) return QString::number(n) + QStringLiteral(" b/s");
    if (digits <= 6) return QString::number(double(n) / 1e3, 'f', 2) + QStringLiteral(" Kb/s");
    if (digits <= 9) return QString::number(double(n) / 1e6, 'f', 2) + QStringLiteral(" Mb/s");
    return QString::number(double(n) / 1e9, 'f', 2) + QStringLiteral(" Gb/s");
}

// ---- One file --------------------------------------------------------------------------

TFileTypeObj::TFileTypeObj(TNewLoadFile& owner, TFileType type, int row)
    : FileType(type),
      BeforeFTs(FileTypeDef(type).Before),
      Row(row),
      owner_(owner)
{
}

void TFileTypeObj::FTOLog(const QString& aMsg) const { owner_.Log(QStringLiteral("FTOLog ") + Key() + u' ' + aMsg); }

// Belongs on the main thread; workers reach it through queued calls. It changes the row's text and
// tells the window, but starts nothing: the next step is up to the caller.
void TFileTypeObj::SetStatus(TLoadStatus s, const QString& aMsg)
{
    // Only a change of state is logged. Progress and speed repeat the same state with a new text,
    // which would otherwise fill the log.
    if (s != LoadStatus) {
        LoadStatus = s;
        FTOLog(LoadStatusName(s) + u' ' + aMsg);
    }
    StatusText = LoadStatusText(s, aMsg);
    if (owner_.isDisp) emit owner_.rowChanged(Row);
}

void TFileTypeObj::SetNowPos(int n)
{
    if (n == FNowPos) return;
    FNowPos = n;
    if (FileCount <= 0) return;
    const int p = int(std::floor(double(n) / FileCount * 100));
    if (p <= FNowP) return;
    FNowP = p;
    Percent = p;
    SetStatus(lsProcFileBegin, QString::number(n) + u'/' + QString::number(FileCount));
}

// ---- The loader --------------------------------------------------------------------------

TNewLoadFile::TNewLoadFile(TfrmComu& comu, ILoadFileHost& host, TLoadFileSettings settings, QObject* parent)
    : QObject(parent),
      comu_(comu),
      host_(host),
      settings_(std::move(settings)),
      p09_(std::make_unique<TP09List>(true, Duplicates::Ignore)),
      stop_(std::make_shared<std::atomic<bool>>(false))
{
    // One tick per second, so the amount gathered in TmpBufSize between two ticks can be shown
    // directly as a rate per second.
    recvTimer_.setInterval(1000);
    connect(&recvTimer_, &QTimer::timeout, this, [this] {
        // Only files being fetched are touched, so a tick cannot overwrite a later state. exchange
        // reads and clears the counter in one step, so nothing a worker adds in between is lost.
        for (auto& f : files_)
            if (f->LoadStatus == lsGetFileSend || f->LoadStatus == lsGetFileRecving)
                f->SetStatus(lsGetFileRecving, QStringLiteral("速度 ") + LoadRate(f->TmpBufSize.exchange(0))
                                                   + QStringLiteral(" 已收 ") + LoadRate(f->TotalBufSize.load()));
    });
}

// The workers and their queued calls hold this pointer, so they must be gone before the members
// are destroyed.
TNewLoadFile::~TNewLoadFile() { JoinThreads(); }

// Ends the workers of the previous run and leaves the loader ready for a new one. It blocks the
// caller until the last thread has ended. The order matters: stop, wait, drop the queued calls,
// then delete.
void TNewLoadFile::JoinThreads()
{
    // One flag is shared by all workers of a run. It cuts short their reads and the parsing loop,
    // so the waits below need not last until a deadline.
    stop_->store(true);
    for (QThread* t : threads_) t->wait();
    // What the ended threads queued for the old run's files goes with them.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    // Deleting a QThread that still runs ends the program, so this comes after the waits. Finish
    // handlers do not delete their threads; they stay in the list until the next run or the
    // destructor.
    for (QThread* t : threads_) delete t;
    threads_.clear();
    // The archive's finish handler would have cleared this, but it may be among the calls just
    // dropped. Left set, it would keep TradingDayDone from starting the files.
    zipBusy_ = false;
    // A new flag, since the old one stays true and a worker started with it would stop at once.
    stop_ = std::make_shared<std::atomic<bool>>(false);
}

QString TNewLoadFile::LoadedCounts()
{
    const TRefLists l = GlobalRefLists(nullptr, nullptr);
    // A list that does not exist yet counts as zero.
    auto n = [](const auto* list) { return QString::number(list ? list->Count() : 0); };
    return QStringLiteral("Loaded TSE ") + QString::number(l.market ? l.market->TseList().Count() : 0)
           + QStringLiteral(" OTC ") + QString::number(l.market ? l.market->OtcList().Count() : 0)
           + QStringLiteral(" futures ") + n(l.ftrs) + QStringLiteral(" options ") + n(l.opts)
           + QStringLiteral(" foreign futures ") + n(l.exFtrs) + QStringLiteral(" foreign options ") + n(l.exOpts);
}

// The file objects and the workers' log calls end up here too, so masking and escaping are done in
// one place.
void TNewLoadFile::Log(const QString& text) const { QelLog(EscapeControls(MaskForLog(text))); }

QString TNewLoadFile::ProxyHost() const
{
    // The link's target as the link itself connects: its host name, else its address.
    return settings_.ProxyHost.isEmpty() ? comu_.ProxyTarget().ConnectName() : settings_.ProxyHost;
}

// A configured port counts only when above zero; otherwise the port of the link's current target
// is used, on the same pattern as the host name.
int TNewLoadFile::ProxyPort() const
{
    return settings_.ProxyPort > 0 ? settings_.ProxyPort : int(comu_.ProxyTarget().Port);
}

// Gives null for a file that is not part of this run, which CheckBefore treats as a prerequisite
// that cannot arrive.
TFileTypeObj* TNewLoadFile::FindFile(TFileType t) const
{
    for (const auto& f : files_)
        if (f->FileType == t) return f.get();
    return nullptr;
}

// The name ends in today's date in UTC+8, so a file unpacked on an earlier day does not pass for
// today's.
QString TNewLoadFile::ArchiveName(TFileType t) const
{
    return comu_.Settings.TmpDir + QString::fromLatin1(FileTypeDef(t).Key) + u'.' + Yyyymmdd(NowUtc8());
}

// Carries no date, so each download overwrites the one before. ProcFileStart reads this file when
// the archive did not supply one.
QString TNewLoadFile::DownloadName(TFileType t) const
{
    return comu_.Settings.TmpDir + QString::fromLatin1(FileTypeDef(t).Key) + QStringLiteral(".Tmp");
}

// Builds the request in one of two forms, chosen by GFP, which each run sets from Product_NO: a
// fixed header followed by a short code, or an XML body with two codes. In both, the branch and
// account are filled in from the link when PROXY is set.
QByteArray TNewLoadFile::FileRequest(TFileType t) const
{
    const TFileTypeDef& d = FileTypeDef(t);
    const bool proxy = comu_.Settings.PROXY;
    if (GFP == GFP119) {
        const THeader h = SessionHeader(QStringLiteral("119"), 2, proxy ? comu_.proxyBranchID : QStringLiteral("000"),
                                        proxy ? comu_.proxyAccNo : QString());
        return GateFrame::Make(ToAnsi(h.Data() + QString::fromLatin1(d.Body119)));
    }
    TReq req = SessionReq(QStringLiteral("519"));
    if (proxy) {
        // These values go into XML text, where a reserved character would break the request; the
        // fixed form above takes them unescaped.
        req.set_branch_id(XmlEscape(comu_.proxyBranchID));
        req.set_cust_id(XmlEscape(comu_.proxyAccNo));
    }
    req.set_cust_pass(QString());
    // The same two codes travel under other tag names when Product_NO is 4.
    const bool mosk = Product_NO == 4;
    req.addXMLBody(mosk ? QStringLiteral("qry_type") : QStringLiteral("qtype"), QString::fromLatin1(d.Code519A));
    req.addXMLBody(mosk ? QStringLiteral("file_type") : QStringLiteral("ttype"), QString::fromLatin1(d.Code519B));
    return GateFrame::Make(ToAnsi(req.xmldata()));
}

// Asks about the current day in UTC+8. The reply goes through TradingDayDone to ApplyTradingDay.
QByteArray TNewLoadFile::TradingDayRequest() const
{
    TReq req = SessionReq(QStringLiteral("004"));
    if (comu_.Settings.PROXY) {
        req.set_branch_id(XmlEscape(comu_.proxyBranchID));
        req.set_cust_id(XmlEscape(comu_.proxyAccNo));
    }
    req.addXMLBody(QStringLiteral("qry_date"), Yyyymmdd(NowUtc8()));
    return GateFrame::Make(ToAnsi(req.xmldata()));
}

void TNewLoadFile::AddFile(TFileType t)
{
    // The row number is the size before the insertion, so it equals the file's index. The objects
    // sit behind pointers because workers and queued calls keep their addresses while the list
    // grows.
    files_.push_back(std::make_unique<TFileTypeObj>(*this, t, int(files_.size())));
}

// A login run, with its progress shown. The old workers are joined first, since they point into
// the list cleared below. Each file is added after the files it depends on, an order
// RecheckWaiting relies on.
void TNewLoadFile::GoGetAllFile()
{
    JoinThreads();
    reload_ = false;
    GFP = Product_NO != 0 ? GFP519 : GFP119;
    isBigErr = false;
    files_.clear();
    isDisp = true;
    host_.CloseLoginStatus();
    if (settings_.EnStk) {
        AddFile(FTT30T);
        AddFile(FTT30O);
    }
    if (Product_NO == 4) AddFile(FTSTCTX);
    if (settings_.EnFtr)
        for (TFileType t : {FTP09F, FTP09O, FTP08F, FTP08O}) AddFile(t);
    if (settings_.EnForeign) {
        AddFile(FTRAHSTB);
        AddFile(FTMHSTB);
    }
    if (Product_NO == 0) AddFile(FTErr);
    // Set before the start, because a demo run whose local file is missing fails inside the call
    // below and clears it again. Set afterwards, it would mark a finished run as running.
    running_ = true;
    emit rowsChanged();
    StartDownLoadZip();
}

// Reloads the futures, options and foreign files without showing progress: isDisp is off, so no
// row or top signal goes out. With reload_ set, a missing trading day does not stop the run, and a
// failed file is reported as an error instead of ending the login.
void TNewLoadFile::GoReloadP08()
{
    JoinThreads();
    reload_ = true;
    files_.clear();
    isDisp = false;
    isBigErr = false;
    GFP = Product_NO != 0 ? GFP519 : GFP119;
    if (settings_.EnFtr)
        for (TFileType t : {FTP09F, FTP09O, FTP08F, FTP08O}) AddFile(t);
    if (settings_.EnForeign) {
        AddFile(FTRAHSTB);
        AddFile(FTMHSTB);
    }
    running_ = true;
    StartDownLoadZip();
}

void TNewLoadFile::StartAll()
{
    // Files of the archive go straight to processing; a file processed at
    // once may start a waiting one, so the list is walked by index.
    std::vector<TFileTypeObj*> fetch;
    for (size_t i = 0; i < files_.size(); ++i) {
        TFileTypeObj* f = files_[i].get();
        // In demo mode each file counts as present; otherwise a file counts only if this run's
        // archive was unpacked and holds it under today's name. Whatever the archive lacks is
        // downloaded singly.
        if (settings_.Demo || (UnZipSuccess && QFileInfo::exists(ArchiveName(f->FileType)))) GetFileDone(f, true);
        else fetch.push_back(f);
    }
    // The speed display is needed only when something is downloaded and shown.
    if (isDisp && !fetch.empty()) recvTimer_.start();
    for (TFileTypeObj* f : fetch) GetFileStart(f);
    // With no files no finish handler would ever run, so the end of the run is tested here.
    if (files_.empty()) CheckComplete();
}

// ---- The trading day and the archive ---------------------------------------------------------

void TNewLoadFile::SetTop(TLoadStatus s, const QString& arg)
{
    FTopStatus = s;
    TopText = QStringLiteral("交易日 ") + LoadStatusText(s, arg);
    Log(QStringLiteral("StartDownLoadZip ") + LoadStatusName(s) + u' ' + arg);
    if (isDisp) emit topChanged(TopText, IsErrStatus(s));
}

void TNewLoadFile::SetZipStatus(const QString& text, bool error)
{
    Log(QStringLiteral("SetZipStatus ") + text);
    TopText = text;
    if (isDisp) emit topChanged(DispStr(text), error);
}

void TNewLoadFile::StartDownLoadZip()
{
    // Cleared for each run, so that files left from an earlier archive are not taken for this
    // run's.
    UnZipSuccess = false;
    if (settings_.Demo) {
        const QString path = comu_.Settings.ExeDir + QStringLiteral("local/004.txt");
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            TradingDayDone(QStringLiteral("使用Demo模式 但是") + path + QStringLiteral(" 檔案不存在"), {});
            return;
        }
        TradingDayDone({}, f.readAll());
        return;
    }
    const QString hostName = ProxyHost();
    const int port = ProxyPort();
    // The worker gets copies of the host, requests and settings made here, because the link and
    // the loader's members belong to the main thread.
    const QByteArray login = Req077Str;
    const QByteArray request = TradingDayRequest();
    const TLoadFileSettings set = settings_;
    auto stop = stop_;
    struct TTradingDay {
        QString err;
        QByteArray reply;
    };
    // Shared by the worker, which fills it, and the finish handler, which reads it after the
    // thread has ended; so no lock is needed. A non-empty err means failure.
    auto result = std::make_shared<TTradingDay>();
    // The states and lines go to the main thread in order; a loader gone drops them.
    auto top = [this](TLoadStatus st, const QString& arg) {
        QMetaObject::invokeMethod(
            this, [this, st, arg] { SetTop(st, arg); }, Qt::QueuedConnection);
    };
    auto log = [this](const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { Log(text); }, Qt::QueuedConnection);
    };
    // As the archive's: the peer is waited for here, never on the main thread.
    QThread* t = QThread::create([=] {
        // An exception that leaves a thread's function ends the program, so it is turned into an
        // error text for the handler.
        try {
            QTcpSocket s;
            s.connectToHost(hostName, quint16(port));
            if (!s.waitForConnected(set.ConnectTimeoutMs)) {
                result->err = s.errorString() + QStringLiteral(" on ") + hostName + u' ' + QString::number(port);
                top(lsConnectError, result->err);
                return;
            }
            top(lsConnected, hostName + u':' + QString::number(port));
            const auto sent = [&](const QByteArray& text) {
                log(QStringLiteral("StartDownLoadZip ") + loadnet::TcpInfo(s, true) + u' ' + FromAnsi(text));
            };
            loadnet::SendLine(s, login, set.ReadTimeoutMs, sent);
            top(lsProxyLogining, {});
            QList<QByteArray> lines;
            // Covers both replies together, the login and the trading day; connecting has its own
            // timeout before it.
            const QDeadlineTimer deadline(set.ExchangeDeadlineMs);
            loadnet::ReadResult rr =
                loadnet::ReadReply(s, lines, set.ReadTimeoutMs, 1000, {}, stop.get(), set.MaxFileBytes, deadline);
            if (rr == loadnet::ReadResult::TooLong) {
                result->err = QStringLiteral("登入回覆超過上限");
                return;
            }
            // Silence, a closed connection and a stop all come here. After a stop the text is not
            // seen, because JoinThreads drops the finish handler.
            if (rr != loadnet::ReadResult::Ok) {
                result->err = QStringLiteral("登入逾時");
                return;
            }
            const QByteArray loginReply = lines.join('\n');
            if (!loginReply.contains("retcode='000000'")) {
                top(lsProxyLoginFail, LogCut(QByteArrayView(loginReply)));
                result->err = QStringLiteral("Proxy登入失敗");
                return;
            }
            top(lsProxyLoginSuccess, {});
            loadnet::SendLine(s, request, set.ReadTimeoutMs, sent);
            top(lsGetFileSend, {});
            lines.clear();
            rr = loadnet::ReadReply(s, lines, set.ReadTimeoutMs, 1000, {}, stop.get(), set.MaxFileBytes, deadline);
            if (rr == loadnet::ReadResult::TooLong) {
                result->err = QStringLiteral("交易日回覆超過上限");
                return;
            }
            if (rr != loadnet::ReadResult::Ok) {
                result->err = QStringLiteral("取得交易日逾時");
                return;
            }
            result->reply = lines.join('\n');
            top(lsGetFileRecved, {});
            s.disconnectFromHost();
            top(lsGetFileDone, {});
        } catch (const std::exception& e) {
            result->err = EscapeControls(QString::fromLocal8Bit(e.what()));
        }
    });
    threads_.push_back(t);
    connect(
        t, &QThread::finished, this,
        [this, t, result] {
            // The finished signal is sent shortly before the thread has really ended. States
            // queued by the worker were posted earlier and have been handled by now.
            t->wait();
            TradingDayDone(result->err, result->reply);
        },
        Qt::QueuedConnection);
    t->start();
}

// Decides what follows the trading day. A failed login run ends here with a message; a failed
// reload skips the archive and fetches its files singly. After a good reply the values are applied
// first, then the archive is requested, or in demo mode the files start directly.
void TNewLoadFile::TradingDayDone(const QString& err, const QByteArray& reply)
{
    if (!err.isEmpty()) {
        // A reload goes on without the day's values; a login ends here.
        if (!reload_) {
            running_ = false;
            host_.ShowError(DispStr(kLoginFailed) + u'\r' + err);
            host_.doTerminat(kLoginFailed + u'\r' + err);
            emit runEnded(false);
            return;
        }
    } else {
        SetTop(lsProcFileBegin, {});
        ApplyTradingDay(reply);
        SetTop(lsProcFileEnd, {});
        SetZipStatus(QStringLiteral("開始下載壓縮檔"));
        if (settings_.Demo) SetZipStatus(QStringLiteral("Demo模式完成 開始載入檔案!"));
        else DownLoadZip();
    }
    // While the archive is on its way, its finish handler calls StartAll. Calling it here as well
    // would start each file twice.
    if (!zipBusy_) StartAll();
}

void TNewLoadFile::ApplyTradingDay(const QByteArray& reply)
{
    // The gateway's refusal is only logged here: the values keep what they
    // held. A day that is no date fails a login run and is only logged in a
    // reload (ProcGetTradingDayXml01 knows the program is logged in).
    TWenloXml xml;
    xml.loadfromstring(reply);
    if (xml.retcode() != QLatin1String("000000")) {
        Log(QStringLiteral("ProcGetTradingDayXml01 Error: ") + xml.retcode());
        return;
    }
    comu_.ProcGetTradingDayXml01(reply);
}

void TNewLoadFile::DownLoadZip()
{
    // A host set for the loader comes first, then the archive link's target, then the configured
    // server. The port is chosen in the same order but separately.
    const QString hostName =
        settings_.ZipHost.isEmpty()
            ? (comu_.SktZip.Target.Host.isEmpty() ? comu_.Settings.zipserver : comu_.SktZip.Target.Host)
            : settings_.ZipHost;
    const int port = settings_.ZipPort > 0
                         ? settings_.ZipPort
                         : (comu_.SktZip.Target.Port ? int(comu_.SktZip.Target.Port) : comu_.Settings.zipport);
    const QString zipFile = comu_.Settings.TmpDir + QStringLiteral("WZIP.zip");
    const QString tmpDir = comu_.Settings.TmpDir;
    // The configured time is in seconds and held to at least one: 30 gives 30000 ms, and zero
    // gives 1000 ms instead of a deadline already past.
    const int deadlineMs =
        settings_.ZipDeadlineMs > 0 ? settings_.ZipDeadlineMs : std::max(1, comu_.Settings.ziptimeout) * 1000;
    const TLoadFileSettings set = settings_;
    auto stop = stop_;
    // Stays false on each early return below. A failed archive therefore does not fail the run;
    // StartAll downloads the files one by one.
    auto unzipped = std::make_shared<bool>(false);
    // The texts go to the main thread in order; a loader gone drops them.
    auto zipStatus = [this](const QString& text, bool error = false) {
        QMetaObject::invokeMethod(
            this, [this, text, error] { SetZipStatus(text, error); }, Qt::QueuedConnection);
    };
    auto log = [this](const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { Log(text); }, Qt::QueuedConnection);
    };
    SetZipStatus(QStringLiteral("下載壓縮檔連線中"));
    // A peer may stall or trickle: the exchange runs here, never on the
    // main thread, and ends at its deadline whatever the peer does.
    QThread* t = QThread::create([=] {
        try {
            const QDeadlineTimer deadline(deadlineMs);
            QTcpSocket s;
            s.connectToHost(hostName, quint16(port));
            // Connecting counts against the deadline: with a connect timeout of 10000 ms and 4000
            // ms left, it waits 4000. The wait is at least 1 ms.
            if (!s.waitForConnected(
                    std::min<qint64>(set.ConnectTimeoutMs, std::max<qint64>(1, deadline.remainingTime())))) {
                zipStatus(s.errorString() + QStringLiteral(" on ") + hostName + u' ' + QString::number(port));
                return;
            }
            zipStatus(QStringLiteral("請求壓縮檔中"));
            // Keeps track of where the exchange stands: Wanted gives the number of bytes to read
            // next, and Take moves it on. Both reads below depend on this order.
            TZipExchange exchange(ZipLoaderWire());
            loadnet::SendBytes(s, exchange.Wire().request, set.ReadTimeoutMs);
            // Drops the connection at once instead of closing it in order, since the peer may
            // still be sending.
            const auto failed = [&](const QString& why) {
                s.abort();
                zipStatus(why, true);
            };
            // Only the end of the whole deadline is called a timeout; a silence, a close or a stop
            // before it is shown as a plain failure.
            const auto timeText = [&] {
                return deadline.hasExpired() ? QStringLiteral("下載壓縮檔逾時") : QStringLiteral("下載壓縮檔失敗");
            };
            if (!loadnet::ReadExactly(
                    s, exchange.Wanted(), set.ReadTimeoutMs,
                    [&exchange](const QByteArray& b) {
                        exchange.Take(b);
                        return true;
                    },
                    stop.get(), deadline)) {
                failed(timeText());
                return;
            }
            const TZipHeader& header = exchange.Header();
            log(QStringLiteral("StartDownLoadZip Recv ") + LogCut(QByteArrayView(header.text)));
            // Tested on the header alone, before the output file is opened, so an archive over the
            // limit costs neither disk space nor time.
            if (exchange.step() == TZipExchange::Step::TooBig) {
                failed(QStringLiteral("壓縮檔長度超過上限 ") + QString::number(header.length) + QStringLiteral(" > ")
                       + QString::number(peerlimits::kMaxArchiveBytes));
                return;
            }
            if (exchange.step() != TZipExchange::Step::Archive && exchange.step() != TZipExchange::Step::Complete) {
                // "EMPTY", or a header that is neither: the files come one by one.
                zipStatus(QStringLiteral("下載壓縮檔失敗"), true);
                s.disconnectFromHost();
                return;
            }
            QFile out(zipFile);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || !out.setPermissions(kOwnerOnlyFile)) {
                failed(QStringLiteral("壓縮檔建立失敗 請確認是否正在開啟壓縮檔"));
                return;
            }
            zipStatus(QStringLiteral("壓縮檔長度") + QString::number(header.length));
            zipStatus(QStringLiteral("接收壓縮檔中"));
            QString writeErr;
            const bool got = loadnet::ReadExactly(
                s, exchange.Wanted(), set.ReadTimeoutMs,
                [&](const QByteArray& b) {
                    if (set.LogZip) log(LogCut(QByteArrayView(b)));
                    // Bytes are counted as taken only once written. A short write ends the read,
                    // and its text is kept so that the message names the disk and not the
                    // connection.
                    if (out.write(b) == b.size()) {
                        exchange.Take(b);
                        return true;
                    }
                    writeErr = out.errorString();
                    return false;
                },
                stop.get(), deadline);
            if (!got) {
                // Closed before removal because Windows refuses to delete an open file. Removing
                // it keeps a partial archive from staying behind.
                out.close();
                QFile::remove(zipFile);
                failed(writeErr.isEmpty() ? timeText() : QStringLiteral("壓縮檔寫入失敗 ") + writeErr);
                return;
            }
            zipStatus(QStringLiteral("壓縮檔收到 ") + QString::number(header.length) + QStringLiteral(" Bytes"));
            // The peer is told as soon as all bytes have been received; whether unpacking works is
            // a local matter.
            loadnet::SendBytes(s, exchange.Wire().done, set.ReadTimeoutMs);
            zipStatus(QStringLiteral("壓縮檔接收完成"));
            s.disconnectFromHost();
            // Writes out what is still buffered; Unzip opens the file by name and would otherwise
            // find it incomplete.
            out.close();
            const TZipDownload::TUnzipResult r = TZipDownload::Unzip(zipFile, tmpDir);
            for (const QString& name : r.skipped) log(QStringLiteral("Unzip skip:") + name);
            if (r.ok) {
                log(QStringLiteral("Unzip Success!!"));
                zipStatus(QStringLiteral("解壓縮壓縮檔成功"));
                *unzipped = true;
            } else {
                log(QStringLiteral("Unzip fail!! ") + r.why);
                zipStatus((QStringLiteral("解壓縮壓縮檔失敗 ") + r.why).trimmed(), true);
            }
        } catch (const std::exception& e) {
            zipStatus(QStringLiteral("下載壓縮檔失敗 ") + EscapeControls(QString::fromLocal8Bit(e.what())), true);
        }
    });
    threads_.push_back(t);
    // Tells TradingDayDone, which called this method, to leave StartAll to the handler below.
    zipBusy_ = true;
    connect(
        t, &QThread::finished, this,
        [this, t, unzipped] {
            t->wait();
            zipBusy_ = false;
            // Set before StartAll, which reads it to choose between the unpacked files and single
            // downloads.
            UnZipSuccess = *unzipped;
            StartAll();
        },
        Qt::QueuedConnection);
    t->start();
}

// ---- Downloads ----------------------------------------------------------------------------

void TNewLoadFile::GetFileStart(TFileTypeObj* obj)
{
    obj->SetStatus(lsGetFileStart);
    obj->Running = true;
    const QString hostName = ProxyHost();
    const int port = ProxyPort();
    const QByteArray login = Req077Str;
    const QByteArray request = FileRequest(obj->FileType);
    const bool dated = FileTypeDef(obj->FileType).Dated;
    const QString path = DownloadName(obj->FileType);
    const QString hostDay = Yyyymmdd(DateOf(HostDate));
    // Hours and minutes are compared as text of equal width: with a reset at 0830, 0831 is after
    // it and 0830 itself is not.
    const bool afterReset =
        FormatDateTime(QStringLiteral("hhnn"), NowUtc8()) > FormatDateTime(QStringLiteral("hhnn"), GetResetTime());
    // Filled by position, so the order must match the fields of TFetchContext; host name, path and
    // day are all strings and could be swapped unnoticed.
    const TFetchContext ctx{hostName, port, login, request, dated, path, hostDay, afterReset, settings_, obj};
    auto stop = stop_;
    auto result = std::make_shared<TGetResult>();
    // Status changes go to the main thread; a loader gone drops them.
    auto status = [this, obj](TLoadStatus s, const QString& msg) {
        // The call holds a plain pointer to the file object. JoinThreads drops pending calls
        // before the list is cleared, so the pointer is still good when the call runs.
        QMetaObject::invokeMethod(
            this, [obj, s, msg] { obj->SetStatus(s, msg); }, Qt::QueuedConnection);
    };
    auto log = [this, obj](const QString& msg) {
        QMetaObject::invokeMethod(
            this, [obj, msg] { obj->FTOLog(msg); }, Qt::QueuedConnection);
    };
    // Nothing a peer sends may end the program: a failure of any kind
    // fails this file, shown and logged escaped.
    QThread* t = QThread::create([=] {
        try {
            FetchFile(ctx, stop.get(), status, log, *result);
        } catch (const std::exception& e) {
            const QString why = EscapeControls(QString::fromLocal8Bit(e.what()));
            log(QStringLiteral("GetFile Err ") + why);
            status(lsGetFileFail, why);
        }
    });
    threads_.push_back(t);
    connect(
        t, &QThread::finished, this,
        [this, t, obj, result] {
            t->wait();
            // Cleared before GetFileDone, whose CheckComplete would otherwise still take this file
            // for unfinished.
            obj->Running = false;
            obj->FileDate = result->fileDate;
            // A failure has set its state already (queued before this).
            GetFileDone(obj, result->ok);
        },
        Qt::QueuedConnection);
    t->start();
}

void TNewLoadFile::GetFileDone(TFileTypeObj* obj, bool isSuccess)
{
    if (isSuccess) {
        obj->SetStatus(lsGetFileDone);
        CheckBefore(obj, false);
    } else {
        // Keeps the specific reason when the worker has already set an error state, and fills in a
        // general one when it has not.
        if (!IsErrStatus(obj->LoadStatus)) obj->SetStatus(lsGetFileFail, QString());
        // Files waiting for this one cannot go on.
        RecheckWaiting();
    }
    CheckComplete();
}

// Starts processing only when each prerequisite has reached lsProcFileDone; the first that has not
// decides the state, and its name is shown. fromWait changes only the wording of the log. A file
// left waiting is looked at again by RecheckWaiting.
void TNewLoadFile::CheckBefore(TFileTypeObj* obj, bool fromWait)
{
    for (TFileType b : obj->BeforeFTs) {
        TFileTypeObj* pre = FindFile(b);
        const QString preName = QString::fromUtf8(FileTypeDef(b).DispName);
        if (!pre) {
            if (fromWait) {
                Log(QStringLiteral("Err > ") + obj->Key() + QStringLiteral("前置檔案")
                    + QString::fromLatin1(FileTypeDef(b).Key) + QStringLiteral("無法在代處理列表中找到!"));
            } else {
                Log(QStringLiteral("TfrmNewLoadFile.GetFileDone ") + obj->Key() + QStringLiteral(" 前置檔案 ")
                    + QString::fromLatin1(FileTypeDef(b).Key) + QStringLiteral(" 無法在下載檔案列表中找到"));
            }
            // Nothing will bring it: waiting would never end.
            obj->SetStatus(lsBeforeNotFound, preName);
            return;
        }
        // A failure travels down the chain: if FTT30T fails, FTT30O becomes lsBeforeNotFound,
        // which is itself an error, and so FTSTCTX fails too. A prerequisite that is merely
        // unfinished leaves the file waiting.
        if (pre->LoadStatus != lsProcFileDone) {
            obj->SetStatus(IsErrStatus(pre->LoadStatus) ? lsBeforeNotFound : lsWaitBefore, preName);
            return;
        }
    }
    ProcFileStart(obj);
}

// Runs after each file's outcome. One pass is enough even for a chain, because files are added
// after their prerequisites and a state changed early in the list is seen further down. A file
// still downloading is not touched; it checks for itself when it arrives.
void TNewLoadFile::RecheckWaiting()
{
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i]->LoadStatus == lsWaitBefore) CheckBefore(files_[i].get(), true);
}

// ---- Processing ---------------------------------------------------------------------------

void TNewLoadFile::ProcFileStart(TFileTypeObj* obj)
{
    obj->SetStatus(lsProcFileStart);
    obj->Running = true;
    // Starts below zero so that position 0 counts as a change when a file is processed again.
    obj->FNowPos = -1;
    obj->FNowP = 0;
    const TFileType type = obj->FileType;
    const TFileTypeDef& def = FileTypeDef(type);
    const bool demo = settings_.Demo;
    const QString downloaded = DownloadName(type);
    const QString archived = ArchiveName(type);
    const bool unzipped = UnZipSuccess;
    // The working day begins at the reset time, not at midnight. With a reset at 08:00, 07:30
    // becomes 23:30 of the day before, while 08:10 becomes 00:10 of the same day.
    const QString today = Yyyymmdd(NowUtc8() - GetResetTime());
    const int minLen = def.MinLen;
    auto result = std::make_shared<TProcResult>();
    auto stop = stop_;
    auto status = [this, obj](TLoadStatus s, const QString& msg) {
        QMetaObject::invokeMethod(
            this, [obj, s, msg] { obj->SetStatus(s, msg); }, Qt::QueuedConnection);
    };
    auto work = [=, this] {
        // Runs in the worker and changes only the shared result; states and progress are queued.
        // Returning without setting ok means failure, with the reason in failStatus and failText.
        TProcResult& r = *result;
        status(lsProcFileBegin, {});
        QString path = downloaded;
        // Prefers the unpacked file over a download of the same type, which may be left from an
        // earlier run.
        if (!demo && unzipped && QFileInfo::exists(archived)) path = archived;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            r.failStatus = lsNoFile;
            r.failText = path;
            return;
        }
        // Tested before the file is read, because the next step takes all of it into memory.
        if (f.size() > peerlimits::kMaxRefFileBytes) {
            r.failStatus = lsGetFileFail;
            r.failText = QStringLiteral("檔案超過上限 %1 > %2 Bytes").arg(f.size()).arg(peerlimits::kMaxRefFileBytes);
            return;
        }
        const QByteArray all = f.readAll();
        if (!demo) r.procLog = QStringLiteral("Proc > \r") + LogCut(QByteArrayView(all));
        QList<QByteArray> lines = all.split('\n');
        // A text that ends in a line feed splits into one empty part too many: two records give
        // three parts. Without this the last would be parsed as a record.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        for (QByteArray& l : lines) {
            if (l.endsWith('\r')) l.chop(1);
            // A downloaded file keeps the reply's end on its last line.
            if (l.endsWith(GateFrame::ETX)) l.chop(1);
        }
        // Here each line is an entry in itself, so the length test and the record parser below are
        // skipped.
        if (type == FTErr) {
            for (const QByteArray& l : lines) r.errCodes.append(FromAnsi(l));
            r.ok = true;
            return;
        }
        const bool xml = all.contains("<?xml");
        // Only the first line is measured, as a sign that the file has the right format. P08F
        // needs 160 bytes there, so 159 or an empty file is refused. XML is exempt because its
        // first line need not be a record.
        if (!xml && minLen > 0 && (lines.isEmpty() || lines.first().size() < minLen)) {
            r.failStatus = lsGetFileFail;
            r.failText = QStringLiteral("格式錯誤");
            return;
        }
        r.fileCount = int(lines.size());
        const TRefFileKind kind = KindOf(type);
        int shownP = 0;
        for (int i = 0; i < lines.size(); ++i) {
            // Leaves ok false, but nobody sees this as a failure: the flag is set by JoinThreads,
            // which also drops the finish handler.
            if (stop->load()) return;
            QByteArray line = lines[i];
            if (line.size() > peerlimits::kMaxRecordBytes) {
                // Refused alone: the file's other records still count.
                r.errs.append(QString::number(i) + QStringLiteral(" 資料過長 ") + QString::number(line.size())
                              + QStringLiteral(" Bytes"));
                continue;
            }
            if (xml) {
                if (!line.contains("data='")) continue;
                // Takes the first quoted value on the line. In <r data='ABC' /> a is 7 and b is
                // 12, so mid(9, 3) gives ABC. The closing quote must be followed by a space, or
                // the line is skipped.
                const qsizetype a = line.indexOf("='");
                const qsizetype b = line.indexOf("' ");
                if (a < 0 || b < a + 2) continue;
                line = line.mid(a + 2, b - a - 2);
            }
            // A bad record adds an error text with its zero-based line number, and the loop goes
            // on; such errors are logged but do not fail the file.
            const QString err = ParseRefLine(kind, line, i, today, r.records);
            if (!err.isEmpty()) r.errs.append(QString::number(i) + u' ' + err);
            // Calls are queued only when a whole percent is passed, so even a large file sends at
            // most 99 to the main thread. The last line stays below 100, which the finish handler
            // sets.
            const int p = r.fileCount ? int(std::floor(double(i) / r.fileCount * 100)) : 0;
            if (p > shownP) {
                shownP = p;
                QMetaObject::invokeMethod(
                    this,
                    [obj, i, n = r.fileCount] {
                        // The count goes first, because SetNowPos shows nothing while it is zero.
                        obj->FileCount = n;
                        obj->SetNowPos(i);
                    },
                    Qt::QueuedConnection);
            }
        }
        r.ok = true;
    };
    QThread* t = QThread::create([work, result] {
        try {
            work();
        } catch (const std::exception& e) {
            result->ok = false;
            result->failStatus = lsGetFileFail;
            result->failText = EscapeControls(QString::fromLocal8Bit(e.what()));
        }
    });
    threads_.push_back(t);
    connect(
        t, &QThread::finished, this,
        [this, t, obj, result, type, demo] {
            t->wait();
            obj->Running = false;
            TProcResult& r = *result;
            if (!r.procLog.isEmpty()) obj->FTOLog(r.procLog);
            if (!r.ok) {
                // A missing or malformed file fails the run.
                obj->SetStatus(r.failStatus, r.failText);
                ProcFileDone(obj, false);
                return;
            }
            if (type == FTErr) {
                ErrCodes = r.errCodes;
                // The order replies find their texts there, whichever mode loaded them.
                if (RefFileLists()) RefFileLists()->ErrCodeList = r.errCodes;
            } else {
                // The records came from a peer: what applying them raises fails
                // this file, not the program.
                try {
                    // Runs on the main thread, where the global lists are changed. The same p09_
                    // list is handed in for each file, so what one file leaves in it is there for
                    // the next.
                    r.errs += ApplyRefRecords(KindOf(type), r.records, GlobalRefLists(p09_.get(), host_.ExCTYPEs()));
                } catch (const std::exception& e) {
                    obj->SetStatus(lsGetFileFail, EscapeControls(QString::fromLocal8Bit(e.what())));
                    ProcFileDone(obj, false);
                    return;
                }
                if (!r.records.log.isEmpty()) obj->FTOLog(LogCut(r.records.log.join(u'\n')));
            }
            if (!r.errs.isEmpty() && !demo) obj->FTOLog(QStringLiteral("ProcErr > \r") + LogCut(r.errs.join(u'\n')));
            // At this point FTRAHSTB, the prerequisite of this file, has been applied as well, so
            // both foreign files are in place when the names are loaded.
            if (type == FTMHSTB && !host_.ReLP08()) host_.LoadFtrOptIdNames();
            obj->SetStatus(lsProcFileEnd);
            obj->Percent = 100;
            // The state dependent files look for. It is set after the records are applied and
            // before ProcFileDone, so a file started from there finds its prerequisite's data in
            // the lists.
            obj->SetStatus(lsProcFileDone);
            ProcFileDone(obj, true);
        },
        Qt::QueuedConnection);
    t->start();
}

// Success and failure take the same path, since the outcome is read from the file's state. Waiting
// files are looked at first, so that one which starts now still counts as running when the end is
// tested.
void TNewLoadFile::ProcFileDone(TFileTypeObj*, bool)
{
    RecheckWaiting();
    CheckComplete();
}

// Called after each outcome, it returns until the last file is done or failed. Then it ends the
// run in one of three ways: follow-up work by the host, an error entry after a reload, or a failed
// login.
void TNewLoadFile::CheckComplete()
{
    if (!running_) return;
    QStringList dateErrs, fails;
    for (const auto& f : files_) {
        if (!f->FileDate.isEmpty()) dateErrs.append(f->DispName() + QStringLiteral(" 日期錯誤 ") + f->FileDate);
        // Running is tested too, because a worker's error state arrives before its finish handler.
        // Counting the file at that point would end the run while the handler is still to come.
        if (f->LoadStatus == lsProcFileDone && !f->Running) continue;
        if (IsErrStatus(f->LoadStatus) && !f->Running) {
            fails.append(f->DispName() + u' ' + f->StatusText);
            continue;
        }
        return;
    }
    recvTimer_.stop();
    // A failed login stays open: a later check only notes it again.
    if (fails.isEmpty() || reload_) running_ = false;
    SetZipStatus(QStringLiteral("登入完成"));
    if (fails.isEmpty()) {
        // An outdated file is reported to the user, yet the run still counts as a success.
        if (!dateErrs.isEmpty()) {
            Log(QStringLiteral("TfrmNewLoadFile.ProcFileDone Date Err \r") + dateErrs.join(u'\r'));
            host_.ShowDateErr(dateErrs.join(u'\r'));
        }
        Log(QStringLiteral("TfrmNewLoadFile.ProcFileDone All Done!"));
        Log(LoadedCounts());
        if (host_.ReLP08()) {
            host_.ReT30After();
        } else {
            host_.InitAfterLogin();
        }
        emit runEnded(true);
        return;
    }
    if (reload_) {
        // The program is already in use during a reload, so the failure is added to its errors and
        // the session goes on.
        host_.AddErr(QStringLiteral("E"), QStringLiteral("期貨商品換盤失敗! ") + fails.join(u','));
        emit runEnded(false);
        return;
    }
    // Makes the message and the shutdown happen once per run, even if a later check comes to the
    // same result. Both run starts clear it.
    if (isBigErr) {
        Log(QStringLiteral("is BigErr"));
        return;
    }
    Log(QStringLiteral("not BigErr"));
    isBigErr = true;
    Log(QStringLiteral("TfrmNewLoadFile.ProcFileDone is Err \r") + fails.join(u'\r'));
    host_.ShowError(DispStr(kLoginFailed) + u'\r' + fails.join(u'\r'));
    host_.doTerminat(kLoginFailed + u'\r' + fails.join(u'\r'));
    emit runEnded(false);
}
