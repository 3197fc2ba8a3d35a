/*
 * Keeps the quote control connected, subscribes instruments at it and copies its item values into
 * the model. The Add methods put instruments in the facade's queues; DrainQueues, paced by
 * TPLAVThread, requests and subscribes them and moves them to the subscribed lists. Events then
 * arrive in pvbk123NewData or pvbk123NewRecovery, which find the instrument and pass it to an
 * Update method that reads the items and queues the quote for display. Connect runs the control's
 * blocking call on its own thread and ConnectDone finishes the attempt. IsConnect gates the drain,
 * and connecting_ keeps other calls off the control meanwhile.
 */
#include "marketdata/feed/FeedClient.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>
#include <vector>
#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Sinks.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/feed/FeedControlHosts.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/core/QELGlobals.h"
#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/market/QELDefs.h"
#include "model/market/RefFileLists.h"
#include "model/market/StkDefs.h"
#include "shell/ShellServices.h"
#include "shell/login/DialogLogin.h"
#include "shell/settings/SiteSettings.h"

namespace {

// The TCP links of this process to the host's IPv4 addresses at port, shut
// both ways (not closed: the descriptor stays its owner's). Whoever waits on
// one sees it end. How many were.
int ShutLinks(const QString& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The host may be a name or an address. An empty host, a port of 0 or a failed lookup means
    // nothing is shut.
    if (host.isEmpty() || port <= 0 || getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0) return 0;
    std::vector<in_addr> addresses;
    for (addrinfo* a = found; a; a = a->ai_next)
        addresses.push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
    freeaddrinfo(found);
    int shut = 0;
    // On Linux this directory lists the process's open descriptors, which also finds sockets
    // opened inside the control that this code has no handle for.
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return 0;
    while (dirent* e = readdir(fds)) {
        char* end = nullptr;
        const long fd = strtol(e->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor that the listing itself
        // uses.
        if (!end || *end || fd < 0 || fd == dirfd(fds)) continue;
        struct stat st {};
        if (fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        int type = 0;
        socklen_t len = sizeof type;
        // Datagram sockets are passed over, as only stream links are to be shut.
        if (getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) continue;
        sockaddr_in peer{};
        len = sizeof peer;
        // A socket without a peer, such as a listening one, fails here, and an IPv6 link is
        // dropped by its family. The port arrives in network order, so it is converted before
        // comparing.
        if (getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET
            || ntohs(peer.sin_port) != port)
            continue;
        for (const in_addr& a : addresses)
            if (a.s_addr == peer.sin_addr.s_addr && shutdown(int(fd), SHUT_RDWR) == 0) {
                // The break below ends the address loop, so a descriptor counts once even when the
                // lookup returned the same address twice.
                ++shut;
                break;
            }
    }
    closedir(fds);
    return shut;
}


// DORQBK always goes over its Solace transport.
constexpr int16_t kDORQMode = 1;
constexpr int kSubscribeFlag = 1;
// The pause in milliseconds that TPLAVThread::QueueEmpty sleeps between two drain passes.
constexpr int kDrainMs = 100;
// The drain's refusals after which each refusal drops the entry it met.
constexpr int kDrainRetries = 3;
// A failed connect counts as this when the control raised.
constexpr int kConnectRaised = -99;
// The item of the last price.
constexpr int16_t kLastPriceItem = 125;

// The control's service numbers. The first two carry stocks, and the index T001 travels under
// svStk too. The rest carry futures and options, where ServiceOf picks the night number by the
// product's flow group.
enum TService : int16_t {
    svStk = 1,
    svEStk = 8,
    svFtr = 17,
    svExFtr = 18,
    svFtrNight = 19,
    svOpt = 34,
    svOptNight = 36,
};

const QString kMisId = QStringLiteral("T001");
const QString kInitFailed = QStringLiteral("Plenor行情元件啟動失敗，系統將無行情資訊！ ");
const QString kLostForGood = QStringLiteral(" VYN 行情斷線重連失敗(目前您的行情連線不穩定，請檢查網路環境) ...   ");
const QString kLost = QStringLiteral(" VYN 行情斷線(目前您的行情連線不穩定，請檢查網路環境) ...   ");

// clang-format off
struct TReturnText { int rtn; const char* text; };
// The texts start with a closing bracket because CheckReturn writes "PLAV Error(" and the number
// in front of them.
const TReturnText kReturnTexts[] = {
    {-33, ") PLAV_UNAUTHORIZED - 沒有授權"},
    {-32, ") PLAV_SUBJECT_OVER_LIMIT –<symbol>註冊數量超過限制, 最多一個連線可註冊4096 個"},
    {-31, ") PLAV_SUBJECT_TOO_LONG - 主題<subject>太長, 不可超過255 字元"},
    {-10, ") PLAV INVALIDED_SERVICE - 盤別或市場別錯誤"},
    {-5,  ") PLAV INVALIDED SYMBOL - 商品代碼錯誤"},
    {-4,  ") PLAV SEND FULL - 傳送socket 緩衝區已滿溢"},
    {-3,  ") PLAV DISCONNECT - 沒有連線"},
};
// clang-format on
constexpr int kDisconnected = -3;

QString Num(int64_t n) { return QString::number(n); }
QString What(const std::exception& e) { return QString::fromUtf8(e.what()); }
bool IsMarketService(int16_t s) { return s == svStk || s == svEStk; }
// Events whose service is in neither this group nor the market one are dropped by the handlers.
bool IsProductService(int16_t s)
{
    return s == svFtr || s == svExFtr || s == svFtrNight || s == svOpt || s == svOptNight;
}

// Clears the drain's busy mark on every way out.
struct TBusy {
    explicit TBusy(bool& flag) : flag_(flag) { flag_ = true; }
    ~TBusy() { flag_ = false; }
    bool& flag_;
};

} // namespace

// ---- ConvertFractionPrice --------------------------------------------------------

Currency ConvertFractionPrice(int pBase, int method, Currency value)
{
    // A base of 0 or 1 marks a plain decimal price, which needs no conversion.
    if (pBase <= 1) return value;
    const QString text = value.toString();
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0) return value;
    const QString whole = text.left(dot);
    const QString fraction = text.mid(dot + 1);
    Currency points;
    if (!Currency::tryParse(whole, points)) return value;
    // The result holds the count of steps in thousandths. With base 64, 110.165 is 16.5
    // thirty-seconds, which makes 2 * 16.5 = 33 steps, returned as 110.033.
    if (method == 3) {
        // 32nds in the first two digits, parts of a 32nd after them; in 256ths
        // the eighths arrive rounded to two digits.
        const QString f = fraction.leftJustified(5, u'0');
        // Restores the digit lost in rounding. With base 256 a fraction of 1662 means 16.625, so 8
        // * 16.625 = 133 steps. Read as 16.62 it would give 132.96, and the floor below would lose
        // a step.
        static const char* const kEighths[][2] = {{"13", ".125"}, {"37", ".375"}, {"62", ".625"}, {"87", ".875"}};
        QString g = f.left(2) + u'.' + f.mid(2, 3);
        if (pBase == 256)
            for (const auto& e : kEighths)
                if (f.mid(2, 2) == QLatin1String(e[0])) g = f.left(2) + QLatin1String(e[1]);
        const auto steps = int64_t(std::floor(pBase / 32.0 * g.toDouble()));
        return points + Currency::fromRaw(steps * (Currency::Scale / 1000));
    }
    const qint64 n = fraction.toLongLong();
    const QString t = QString::number(n * pBase);
    const qsizetype k = QString::number(pBase).size();
    Currency out;
    if (!Currency::tryParse(whole + u'.' + t.left(k).rightJustified(3, u'0'), out)) return value;
    return out;
}

// ---- TPLAVThread -------------------------------------------------------------------

TPLAVThread::TPLAVThread(TfrmPLAV& form) : TThreadQueue(false), form_(form) {}

TPLAVThread::~TPLAVThread()
{
    // The thread must have ended before its object goes, because ProcessQueue works through the
    // form_ reference.
    Stop();
    WaitFor();
}

void TPLAVThread::ProcessQueue() { form_.DrainQueues(); }

bool TPLAVThread::QueueEmpty()
{
    // The sleep sets the pace. Returning false reports the queue as not empty whatever it holds,
    // and DrainQueues itself checks whether there is work.
    std::this_thread::sleep_for(std::chrono::milliseconds(kDrainMs));
    return false;
}

// ---- TfrmPLAV ------------------------------------------------------------------------

TfrmPLAV::TfrmPLAV(TQface& face, TFeedHostForm& host, std::function<bool()> logined, QObject* owner)
    : QObject(owner),
      pvbktimer(new QTimer(this)),
      face_(face),
      host_(host),
      logined_(std::move(logined))
{
    // One tick a second, so PLAVSecs counts seconds. The timer is only set up here and runs from
    // EnablePvbkTimer on.
    pvbktimer->setInterval(1000);
    connect(pvbktimer, &QTimer::timeout, this, &TfrmPLAV::pvbktimerTimer);
    // FMktInfo is set before the registration below makes this form reachable as the feed source.
    FormCreate();
    feedReg_ = TRegistration(MarketDataServices().FeedForm, static_cast<IFeedSource*>(this));
}

TfrmPLAV::~TfrmPLAV()
{
    // The drain thread's last pass before what it drains goes.
    FPLAVThread.reset();
    // An attempt still running ends before the control goes (its result is
    // dropped with this form). A peer that stalls would hold it for the
    // control's own limit: its link is shut, so the control's wait ends now.
    if (connecting_) {
        // The address saved by Connect is used, since FeedHost and FeedPort may have been changed
        // after the attempt began.
        QelLog(QStringLiteral("PLAV Connect dropped: ") + QString::number(ShutLinks(connHost_, connPort_))
               + QStringLiteral(" link(s) shut"));
    }
    // Destroying a std::thread that is still joinable ends the program, so the join is needed even
    // when the connect has already finished.
    if (connector_.joinable()) connector_.join();
    // Connect placed this hold and ConnectDone will no longer run to lift it.
    if (connecting_) host_.HoldEvents(false);
    connecting_ = false;
    pvbktimer->stop();
    // The registration goes before the control is shut down, so the feed service no longer leads
    // to a form that is being taken apart.
    feedReg_.Reset();
    FormDestroy();
    instanceSlot_.Reset();
}

void TfrmPLAV::FormCreate()
{
    QelLog(QStringLiteral("TfrmPLAV.FormCreate"));
    // The model keeps the one record for the run.
    FMktInfo = &GlobalMktInfo();
    *FMktInfo = TMktInfo();
}

void TfrmPLAV::FormDestroy()
{
    // Without a control there is nothing to let go.
    if (!host_.HasControl()) return;
    // This runs inside the destructor, where an escaping exception would end the program. A raise
    // from Disconnect also skips Deinitialize.
    try {
        PvDisconnect();
        PvDeinitialize();
    } catch (const std::exception& e) {
        QelLog(QStringLiteral("TfrmPLAV.FormDestroy ") + What(e));
    }
}

// ---- The control's calls --------------------------------------------------------------
// While a connect runs on its thread the control is that thread's alone: a
// call from here answers as an unconnected control does.

int TfrmPLAV::PvInitialize() { return host_.pvbk().Initialize(); }

// Has no connecting_ check, unlike the calls below, because it is the call the connector thread
// makes while that flag is set.
int TfrmPLAV::PvConnect(const QString& strHost, int port) { return host_.pvbk().Connect(strHost, port, kDORQMode); }

int TfrmPLAV::PvSubscribe(int16_t service, const QString& symbol)
{
    // CheckReturn may answer this code with Connect, which returns false while an attempt runs, so
    // no second one starts.
    if (connecting_) return kDisconnected;
    return host_.pvbk().Subscribe(service, symbol, kSubscribeFlag);
}

int TfrmPLAV::PvUnsubscribe(int16_t service, const QString& symbol)
{
    if (connecting_) return kDisconnected;
    return host_.pvbk().Unsubscribe(service, symbol);
}

int TfrmPLAV::PvRequestQuotation(int16_t service, const QString& symbol)
{
    if (connecting_) return kDisconnected;
    return host_.pvbk().RequestQuotation(service, symbol);
}

QString TfrmPLAV::PvGetStringValue(int16_t service, const QString& symbol, int16_t itemNo)
{
    // Readers see an empty item here, the same as for a field the control leaves blank.
    if (connecting_) return QString();
    return host_.pvbk().GetStringValue(service, symbol, itemNo);
}

// Needs no connecting_ check in FormDestroy, which the destructor calls after joining the
// connector.
void TfrmPLAV::PvDisconnect() { host_.pvbk().Disconnect(); }

void TfrmPLAV::PvDeinitialize() { host_.pvbk().Deinitialize(); }

// ---- Connection -------------------------------------------------------------------------

void TfrmPLAV::init()
{
    // Stays 0 in the log line of the handler when Initialize raised instead of returning a code.
    int rc = 0;
    try {
        rc = PvInitialize();
        if (rc < 0) {
            face_.Log(QStringLiteral("pvbk.Initialize > ") + kInitFailed + Num(rc));
        } else {
            face_.Log(QStringLiteral("pvbk.Initialize > ") + Num(rc));
            PLAVConnects = 0;
        }
    } catch (const std::exception& e) {
        face_.Log(QStringLiteral("pvbk.Initialize > ") + kInitFailed + Num(rc) + QStringLiteral(" ErrMsg = ")
                  + What(e));
    }
    // The drain thread is made even after a failed start. Its passes return at once until
    // IsConnect is set.
    FPLAVThread = std::make_unique<TPLAVThread>(*this);
}

bool TfrmPLAV::Connect()
{
    if (IsConnect) return true;
    // One attempt at a time; its result comes back to ConnectDone.
    if (connecting_) return false;
    // Counts the attempt before its outcome is known. ConnectDone sets it back to 0 on success,
    // and a failure compares it with PLAVTimes.
    ++PLAVConnects;
    face_.Log(QStringLiteral("PLAV Connect:") + FeedHost + u':' + Num(FeedPort) + QStringLiteral(";Connect Times:")
              + Num(PLAVConnects));
    // The control's connect waits on its peer for up to seconds: it runs on
    // a thread of its own. The control takes one caller at a time, so its
    // window holds its events and this form makes no other call until the
    // result is back.
    connecting_ = true;
    // The hold is in place before the thread starts, so the window does not pump the control while
    // the other thread is inside it.
    host_.HoldEvents(true);
    // The thread works on copies, because the members may change while it waits.
    const QString host = FeedHost;
    const int port = FeedPort;
    connHost_ = host;
    connPort_ = port;
    // Assigning to a std::thread that is still joinable would end the program. The connecting_
    // check above and the join in ConnectDone keep the old one finished by now.
    connector_ = std::thread([this, host, port] {
        int rc = 0;
        QString message;
        try {
            rc = PvConnect(host, port);
        } catch (const std::exception& e) {
            // No code came back from the control, so a negative one is supplied to take the
            // failure branch in ConnectDone.
            rc = kConnectRaised;
            message = What(e);
        } catch (...) {
            rc = kConnectRaised;
        }
        // The queued call moves the result to this form's own thread, where connecting_, IsConnect
        // and the facade's lists are handled.
        QMetaObject::invokeMethod(this, [this, rc, message] { ConnectDone(rc, message); }, Qt::QueuedConnection);
    });
    // False means "not connected yet", not "failed". Callers store it in IsConnect, which then
    // stays false until ConnectDone sets it.
    return false;
}

void TfrmPLAV::ConnectDone(int rc, const QString& message)
{
    // Posting this call was the thread's last act, so the join takes almost no time.
    if (connector_.joinable()) connector_.join();
    // Has to be cleared before ClearAll below, whose unsubscribe calls would otherwise be answered
    // as disconnected without reaching the control.
    connecting_ = false;
    host_.HoldEvents(false);
    if (rc >= 0) {
        face_.Log(QStringLiteral("PLAV Connect OK"));
        PLAVConnects = 0;
        face_.PLAVQ.Clear();
        // The subscribed lists still describe the previous connection. Left filled, they would
        // make the Add methods skip those instruments and uptquery would queue nothing for them.
        ClearAll();
        // What uptquery queues is drained once the connection is marked.
        if (frmCQMod()) frmCQMod()->uptquery();
        IsConnect = true;
        return;
    }

    QString fail = QStringLiteral("PLAV Connect fail, Error(") + Num(rc) + QStringLiteral(") ");
    if (rc == -33) fail += QStringLiteral("沒有授權");
    else if (rc == -1) fail += QStringLiteral("socket 錯誤");
    else fail += message;
    face_.Log(fail);
    // A failed attempt empties the lists too, so the next connection starts from uptquery and not
    // from leftovers.
    face_.PLAVQ.Clear();
    ClearAll();
    face_.Log(FormatDateTime(QStringLiteral("hh:nn:ss"), NowUtc8()) + QStringLiteral(" : ") + fail + u'('
              + Num(PLAVConnects) + u')');
    // A PLAVTimes of 0 means no limit. With 5, the fifth failure in a row stops the timer, while
    // the first four just report the loss.
    if (PLAVTimes > 0 && PLAVConnects >= PLAVTimes) {
        pvbktimer->stop();
        QelLog(QStringLiteral("A VYN 行情斷線"));
        // The demo mode gets the log line without the message to the user.
        if (!IsDemo) AddErr(kLostForGood);
    } else {
        QelLog(QStringLiteral("B VYN 行情斷線"));
        AddErr(kLost);
    }
    ReconnectTick(false);
}

void TfrmPLAV::pvbktimerTimer() { ReconnectTick(true); }

void TfrmPLAV::ReconnectTick(bool mayConnect)
{
    // Without a login check the form counts as logged in. With one, ticks before the login are not
    // counted.
    if (logined_ && !logined_()) return;
    // While an attempt runs no tick counts, as none could while the main
    // thread waited for it.
    if (IsConnect || connecting_) return;
    // Once the attempts are used up, nothing is counted until PLAVConnects is reset, as a reported
    // disconnect does.
    if (PLAVTimes > 0 && PLAVConnects >= PLAVTimes) return;
    // With PLAVSecs at 10 the tenth count starts an attempt. If it fails, that failure is count 1
    // of the next round, so nine more ticks follow before the next try.
    ++pvbktimes;
    // Called from a failed Connect it only counts: connecting here would
    // recurse with every failure.
    if (mayConnect && pvbktimes >= std::max(1, PLAVSecs)) {
        // Reset before connecting, so the wait after this attempt is measured from zero. A
        // PLAVSecs of 0 or less acts as 1, a try on each counted tick.
        pvbktimes = 0;
        IsConnect = Connect();
    }
}

void TfrmPLAV::EnablePvbkTimer() { pvbktimer->start(); }

bool TfrmPLAV::PvbkTimerEnabled() const { return pvbktimer->isActive(); }

void TfrmPLAV::pvbk123NewStatus(int16_t status)
{
    face_.Log(QStringLiteral("PLAV NewStatus:") + Num(status));
    // Other status values are logged and change nothing.
    if (status != kDisconnected) return;
    // Cleared before the tick below, which does nothing while the form still counts as connected.
    IsConnect = false;
    // A lost connection starts with the full number of attempts again.
    PLAVConnects = 0;
    QelLog(QStringLiteral("C VYN 行情斷線"));
    ReconnectTick(true);
}

bool TfrmPLAV::CheckReturn(int rtn, bool reconnect)
{
    if (rtn >= 0) return true;
    // Codes missing from the table leave no line here. The caller still gets false for them.
    for (const TReturnText& t : kReturnTexts)
        if (t.rtn == rtn) face_.Log(QStringLiteral("PLAV Error(") + Num(rtn) + QString::fromUtf8(t.text));
    // Just the disconnect code leads to a reconnect. The others concern the request itself, and a
    // new connection would not change them.
    if (rtn == kDisconnected && reconnect) {
        IsConnect = Connect();
        return IsConnect;
    }
    return false;
}

// ---- Queueing ------------------------------------------------------------------------------

void TfrmPLAV::ServiceOf(TFtrOpt* aFtrOpt, int16_t& service, QString& symbol)
{
    // These defaults remain for a null pointer or a product that is none of the three kinds below:
    // the day futures service with an empty symbol.
    service = svFtr;
    symbol.clear();
    // A product without a flow group is treated as belonging to the day session.
    const bool night = aFtrOpt && aFtrOpt->FlowGroup && aFtrOpt->FlowGroup->IsAfterHours();
    if (auto* f = dynamic_cast<TFtr*>(aFtrOpt)) {
        service = night ? svFtrNight : svFtr;
        symbol = f->NewId;
    } else if (auto* o = dynamic_cast<TOpt*>(aFtrOpt)) {
        service = night ? svOptNight : svOpt;
        symbol = o->Id10();
    } else if (auto* x = dynamic_cast<TExFtr*>(aFtrOpt)) {
        // Foreign futures have a single service, so the night flag plays no part.
        service = svExFtr;
        symbol = x->GetVYNID();
    }
}

// Queues a stock for the drain and makes no call to the control. The text s is just a label for
// the log.
void TfrmPLAV::AddStk(TStk* aStk, const QString& s)
{
    if (!aStk) return;
    const QString& id = aStk->Id;
    face_.Log(QStringLiteral("PLAV AddStk StkId(") + s + QStringLiteral("):") + id);
    // An instrument is either waiting or subscribed, so both lists are searched. A repeated
    // request ends here and cannot subscribe twice.
    if (face_.PLAVList.indexOf(id) >= 0 || face_.PLAVQueue.indexOf(id) >= 0) return;
    face_.Log(QStringLiteral("PLAV AddStkQueue StkId:") + id);
    face_.PLAVQueue.add(id, aStk);
}

void TfrmPLAV::AddFtrOpt(TFtrOpt* aFtrOpt)
{
    if (!aFtrOpt) return;
    int16_t service;
    QString key;
    // The key is the symbol the control will use, the same one under which SubscribeQuote files
    // the product later.
    ServiceOf(aFtrOpt, service, key);
    face_.Log(QStringLiteral("PLAV AddFtrOpt Id:") + key);
    if (face_.PLAVFtrList.IndexOf(key) >= 0 || face_.PLAVFtrQueue.IndexOf(key) >= 0) return;
    face_.Log(QStringLiteral("PLAV AddFtrOptQueue Id:") + key);
    face_.PLAVFtrQueue.AddFtrOpt(key, aFtrOpt);
}

// Same path as the other Add methods, but index ids are plain texts without an object behind them.
void TfrmPLAV::AddMis(const QString& MisID)
{
    if (MisID.isEmpty()) return;
    face_.Log(QStringLiteral("PLAV AddMis MisId:") + MisID);
    if (face_.PLAVMisList.contains(MisID) || face_.PLAVMisQueue.contains(MisID)) return;
    face_.Log(QStringLiteral("PLAV AddMisQueue MisId:") + MisID);
    face_.PLAVMisQueue.append(MisID);
}

void TfrmPLAV::ClearAll()
{
    face_.Log(QStringLiteral("PLAV ClearAll Start"));
    // The control's answer is not looked at. A refused unsubscribe does not keep the entry, since
    // the lists are emptied anyway.
    auto unsubscribed = [this](int16_t service, const QString& symbol) {
        PvUnsubscribe(service, symbol);
        face_.Log(QStringLiteral("PLAV Unsubscribe serivce(") + Num(service) + QStringLiteral("); symbol:") + symbol);
    };
    try {
        // The waiting queues go first. They hold nothing the control knows about yet, so no call
        // is needed for them.
        face_.PLAVQueue.clear();
        face_.PLAVFtrQueue.Clear();
        face_.PLAVMisQueue.clear();
        for (int i = 0; i < face_.PLAVList.Count(); ++i)
            if (TStk* stk = face_.PLAVList.object(i)) unsubscribed(stk->IsEstk ? svEStk : svStk, stk->Id);
        face_.PLAVList.clear();
        for (int i = 0; i < face_.PLAVFtrList.Count(); ++i) {
            int16_t service;
            QString symbol;
            // The service is worked out from the product's present flow group, not taken from the
            // time of subscription.
            ServiceOf(face_.PLAVFtrList.GetFtrOpt(i), service, symbol);
            unsubscribed(service, symbol);
        }
        face_.PLAVFtrList.Clear();
        for (const QString& id : std::as_const(face_.PLAVMisList)) unsubscribed(svStk, id);
        face_.PLAVMisList.clear();
    } catch (const std::exception& e) {
        // A raise ends the clearing where it happened, and the lists not yet reached keep their
        // entries.
        face_.Log(QStringLiteral("PLAV ClearAll ") + What(e));
    }
    face_.Log(QStringLiteral("PLAV ClearAll End;"));
}

void TfrmPLAV::StkRequestQuotation(TStk* aStk)
{
    if (!aStk) return;
    try {
        // The overload by id lets exceptions through, so this one catches them for its callers.
        StkRequestQuotation(aStk->Id);
    } catch (const std::exception& e) {
        face_.Log(QStringLiteral("PLAV RequestQuotation ") + What(e));
    }
}

void TfrmPLAV::StkRequestQuotation(const QString& aStkid)
{
    const int rc = PvRequestQuotation(svStk, aStkid);
    if (rc < 0) CheckReturn(rc, true);
    else
        face_.Log(QStringLiteral("PLAV Service(") + Num(svStk) + QStringLiteral(") RequestQuotation symbol: ") + aStkid
                  + QStringLiteral("; OK"));
}

Currency TfrmPLAV::GetStkSal(const QString& aStkid)
{
    // No price and a refused price both count as zero here, which leads to the second item.
    Currency v = PriceItem(svStk, aStkid, 125, false).value_or(Currency());
    const QString line = QStringLiteral("PLAV GetStkSal service(") + Num(svStk) + QStringLiteral(") symbol:") + aStkid;
    face_.Log(line + QStringLiteral(" 125 = ") + v.toString());
    // Item 257 is the one UpdateStk stores as the trial price. It serves when there is no last
    // price, for example before the first trade.
    if (v.isZero()) {
        v = PriceItem(svStk, aStkid, 257, false).value_or(Currency());
        face_.Log(line + QStringLiteral(" 257 = ") + v.toString());
    }
    return v;
}

Currency TfrmPLAV::GetStkSal(TStk* aStk) { return aStk ? GetStkSal(aStk->Id) : Currency(); }

// ---- The drain ---------------------------------------------------------------------------------

bool TfrmPLAV::Refused() { return ++drainFails_ > kDrainRetries; }

void TfrmPLAV::DrainQueues()
{
    TQface& f = face_;
    // IsAddStk marks a running pass. A call that comes in while one is under way returns and
    // leaves the queues to it.
    if (!IsConnect || IsAddStk) return;
    if (f.PLAVQueue.isEmpty() && f.PLAVFtrQueue.Count() == 0 && f.PLAVMisQueue.isEmpty()) {
        drainFails_ = 0;
        return;
    }
    // Set after the check above, not before: a nested call that made its own guard would clear the
    // outer pass's mark on leaving.
    TBusy busy(IsAddStk);
    // A refusal ends the pass; the next pass, 100 ms on, tries the same head
    // again, so a refused entry never holds the main thread.
    f.Log(QStringLiteral("PLAV StkQueue Count:") + Num(f.PLAVQueue.Count()));
    // IsConnect is tested again for each entry, because a disconnect can arrive between two
    // subscriptions.
    while (IsConnect && !f.PLAVQueue.isEmpty()) {
        TStk* head = f.PLAVQueue.object(0);
        // The key is copied so that the entry can be found again by name after the call, wherever
        // it then stands.
        const QString key = f.PLAVQueue.key(0);
        const bool done = SubscribeStk(head);
        // The first three refusals end the pass and keep the entry. The fourth makes Refused true,
        // so the entry is removed below. The count is shared by the three queues and falls back to
        // 0 when they are empty, so until then further refusals drop their entry at once.
        if (!done && !Refused()) return;
        // A reconnect inside may have refilled the queue.
        if (const qsizetype at = f.PLAVQueue.indexOf(key); at >= 0) f.PLAVQueue.removeAt(at);
        // A dropped entry ends the pass as well, so at most one refusal is met per pass.
        if (!done) return;
    }
    f.Log(QStringLiteral("PLAV PLAVFtrQueue Count:") + Num(f.PLAVFtrQueue.Count()));
    // Futures and options are reached after the stocks have gone through. A refused stock
    // therefore delays them to a later pass.
    while (IsConnect && f.PLAVFtrQueue.Count() > 0) {
        TFtrOpt* head = f.PLAVFtrQueue.GetFtrOpt(0);
        const bool done = SubscribeFtrOpt(head);
        if (!done && !Refused()) return;
        // Removed by object, not by position, for the same reason as the key above: the head may
        // have changed during the call.
        f.PLAVFtrQueue.DelFtrOpt(head);
        if (!done) return;
    }
    f.Log(QStringLiteral("PLAV PLAVMisQueue Count:") + Num(f.PLAVMisQueue.size()));
    while (IsConnect && !f.PLAVMisQueue.isEmpty()) {
        const QString head = f.PLAVMisQueue.first();
        const bool done = SubscribeMis(head);
        if (!done && !Refused()) return;
        // removeOne does nothing when the id has gone in the meantime.
        f.PLAVMisQueue.removeOne(head);
        if (!done) return;
    }
    if (f.PLAVQueue.isEmpty() && f.PLAVFtrQueue.Count() == 0 && f.PLAVMisQueue.isEmpty()) drainFails_ = 0;
}

bool TfrmPLAV::SubscribeStk(TStk* stk)
{
    const int16_t service = stk->IsEstk ? svEStk : svStk;
    const QString& id = stk->Id;
    face_.Log(QStringLiteral("PLAV AddQuote Stk service(") + Num(service) + QStringLiteral(") symbol:") + id);
    // The present values are requested first and the running updates second. A refusal of either
    // leaves the stock out of PLAVList, and a retry repeats both calls.
    int rc = PvRequestQuotation(service, id);
    if (rc < 0) {
        // The result is ignored on purpose of the flow: even if the connection is back, this entry
        // counts as refused and is taken up by a later pass.
        CheckReturn(rc, true);
        return false;
    }
    face_.Log(QStringLiteral("PLAV Service(") + Num(service) + QStringLiteral(") RequestQuotation symbol: ") + id
              + QStringLiteral("; OK"));
    const QString line = QStringLiteral("PLAV Service(") + Num(service) + QStringLiteral(") Subscribe symbol: ") + id;
    face_.Log(line);
    rc = PvSubscribe(service, id);
    if (rc < 0) {
        CheckReturn(rc, true);
        return false;
    }
    face_.Log(line + QStringLiteral("; OK"));
    // Filed after both calls succeeded. From here on AddStk finds it as subscribed, and
    // DrainQueues then takes it off the queue.
    face_.PLAVList.add(id, stk);
    return true;
}

bool TfrmPLAV::SubscribeFtrOpt(TFtrOpt* opt)
{
    int16_t service;
    QString symbol;
    // Service and symbol are worked out again at this point, so the session in force now decides,
    // not the one when the product was queued.
    ServiceOf(opt, service, symbol);
    return SubscribeQuote(opt, service, symbol);
}

bool TfrmPLAV::SubscribeQuote(TFtrOpt* opt, int16_t service, const QString& symbol)
{
    face_.Log(QStringLiteral("PLAV AddQuote Ftr service(") + Num(service) + QStringLiteral(") symbol:") + symbol
              + QStringLiteral(" || ") + opt->ID() + u',' + opt->YYYYMM + u',' + opt->Name());
    // Follows the same two steps as SubscribeStk, with the service and symbol given by the caller.
    int rc = PvRequestQuotation(service, symbol);
    if (rc < 0) {
        CheckReturn(rc, true);
        return false;
    }
    face_.Log(QStringLiteral("PLAV Service(") + Num(service) + QStringLiteral(") RequestQuotation symbol: ") + symbol
              + QStringLiteral("; OK"));
    const QString line =
        QStringLiteral("PLAV Service(") + Num(service) + QStringLiteral(") Subscribe symbol: ") + symbol;
    face_.Log(line);
    rc = PvSubscribe(service, symbol);
    if (rc < 0) {
        CheckReturn(rc, true);
        return false;
    }
    face_.Log(line + QStringLiteral("; OK"));
    // Stored under the symbol, the key that AddFtrOpt searches for.
    face_.PLAVFtrList.AddFtrOpt(symbol, opt);
    return true;
}

bool TfrmPLAV::SubscribeMis(const QString& id)
{
    face_.Log(QStringLiteral("PLAV AddQuote Mis service(") + Num(svStk) + QStringLiteral(") symbol:") + id);
    // Index ids use the stock service. pvbk123NewData tells them apart again by the symbol.
    int rc = PvRequestQuotation(svStk, id);
    if (rc < 0) {
        CheckReturn(rc, true);
        return false;
    }
    face_.Log(QStringLiteral("PLAV Service(") + Num(svStk) + QStringLiteral(") RequestQuotation symbol: ") + id
              + QStringLiteral("; OK"));
    const QString line = QStringLiteral("PLAV Service(") + Num(svStk) + QStringLiteral(") Subscribe symbol: ") + id;
    face_.Log(line);
    rc = PvSubscribe(svStk, id);
    if (rc < 0) {
        CheckReturn(rc, true);
        return false;
    }
    face_.Log(line + QStringLiteral("; OK"));
    face_.PLAVMisList.append(id);
    return true;
}

// ---- Item reading ----------------------------------------------------------------------------------

QString TfrmPLAV::ItemText(int16_t service, const QString& symbol, int16_t itemNo)
{
    try {
        // A raise while reading one item becomes an empty text, so the other items of the same
        // update are still read.
        return PvGetStringValue(service, symbol, itemNo);
    } catch (const std::exception&) {
        return QString();
    }
}

// The lenient reader: an unreadable text becomes 0 and is not reported. It serves figures that
// need no refusal, such as item 137 and a log value.
Currency TfrmPLAV::CurrItem(int16_t service, const QString& symbol, int16_t itemNo)
{
    Currency v;
    if (!Currency::tryParse(ItemText(service, symbol, itemNo).trimmed(), v)) return Currency();
    return v;
}

void TfrmPLAV::RefuseItem(TItemFault kind, const QString& symbol, int16_t itemNo, const QString& text)
{
    // The first refusal of each kind is reported and later ones are just counted, whatever their
    // symbol. Otherwise a bad field could fill the log with each quote.
    if (++itemRefusals_[kind] > 1) return;
    face_.Log((kind == ifUnreadable ? QStringLiteral("PLAV item unreadable, kept: ")
                                    : QStringLiteral("PLAV item impossible, kept: "))
              + symbol + u' ' + Num(itemNo) + QStringLiteral(" = ") + text.left(40));
    // The figure shown stays the last good one: the person is told why it does not move.
    AddErr((kind == ifUnreadable ? QStringLiteral("PLAV 行情欄位無法辨識，未套用: ")
                                 : QStringLiteral("PLAV 行情價量不合理，未套用: "))
           + symbol + u' ' + Num(itemNo) + QStringLiteral(" = ") + text.left(40));
}

// Returns nullopt for "leave the stored figure alone" and a value, possibly 0, for "store this".
// An empty text clears a field to 0, except for the last price.
std::optional<Currency> TfrmPLAV::PriceItem(int16_t service, const QString& symbol, int16_t itemNo,
                                            bool mayBeNegative, bool rounded)
{
    const QString text = ItemText(service, symbol, itemNo).trimmed();
    // No last price is no trade, not a trade at 0: the one shown stays.
    if (text.isEmpty()) return itemNo == kLastPriceItem ? std::nullopt : std::optional<Currency>(Currency());
    Currency v;
    bool ok = false;
    if (rounded) {
        const double d = text.toDouble(&ok);
        ok = ok && std::isfinite(d) && std::fabs(d) <= 9e14;
        // Scales to the raw unit and rounds to the nearest one, where the other branch leaves the
        // digits to tryParse.
        if (ok) v = Currency::fromRaw(std::llround(d * Currency::Scale));
    } else {
        ok = Currency::tryParse(text, v);
    }
    if (!ok) {
        RefuseItem(ifUnreadable, symbol, itemNo, text);
        return std::nullopt;
    }
    // Reached by readable figures, so a negative price is reported as impossible and not as
    // unreadable.
    if (!mayBeNegative && v < Currency()) {
        RefuseItem(ifNegative, symbol, itemNo, text);
        return std::nullopt;
    }
    return v;
}

std::optional<int> TfrmPLAV::QtyItem(int16_t service, const QString& symbol, int16_t itemNo)
{
    const QString text = ItemText(service, symbol, itemNo).trimmed();
    // An empty quantity means none, so the stored figure goes to 0.
    if (text.isEmpty()) return 0;
    bool ok = false;
    // toInt also fails on decimals and on figures beyond the int range, so both are refused as
    // unreadable and not cut down.
    const int v = text.toInt(&ok);
    if (!ok) {
        RefuseItem(ifUnreadable, symbol, itemNo, text);
        return std::nullopt;
    }
    if (v < 0) {
        RefuseItem(ifNegative, symbol, itemNo, text);
        return std::nullopt;
    }
    return v;
}

// ---- Events -------------------------------------------------------------------------------------------

TFtr* TfrmPLAV::FindSpread(const QString& symbol) const
{
    if (!FtrList || !Ftr2List) return nullptr;
    // Splits a spread symbol by position. "TXFA4/B4" gives product TXF and the legs TXFA4 and
    // TXFB4, and the character at position 5 is skipped.
    const QString product = symbol.left(3);
    TFtr* legA = FtrList->FindFtrByNewId(product + symbol.mid(3, 2));
    TFtr* legB = FtrList->FindFtrByNewId(product + symbol.mid(6, 2));
    // Both legs must be known, because the spread's id is built from the two together.
    if (!legA || !legB) return nullptr;
    return Ftr2List->FindFtrByNewId(NewIdToId20YYYYMM(GetFtr2NewId(legA, legB)));
}

void TfrmPLAV::pvbk123NewData(int16_t datatype, int16_t service, const QString& symbol)
{
    if (datatype < 0 || symbol.isEmpty()) return;
    if (IsMarketService(service)) {
        // The index shares its service with the stocks, so it is picked out by id before the stock
        // lookup.
        if (symbol == kMisId) {
            UpdateMis(symbol);
            return;
        }
        TStk* stk = nullptr;
        if (service == svEStk) stk = RefFileLists() ? RefFileLists()->FindEStk(symbol) : nullptr;
        else if (TMarket* market = GlobalMarket()) stk = market->FindStk(symbol, -1);
        // An unknown symbol arrives as null and is ignored there, and the same holds for
        // UpdateFtrOpt below.
        UpdateStk(stk);
        return;
    }
    if (!IsProductService(service)) return;
    try {
        TFtrOpt* product = nullptr;
        switch (service) {
        case svFtr:
        case svFtrNight:
            product = FtrList ? FtrList->FindFtrByNewId(symbol) : nullptr;
            // Spreads are in a list of their own, tried after the plain futures found no match.
            if (!product) product = FindSpread(symbol);
            break;
        case svExFtr: product = ExFtrList ? ExFtrList->FindVYNID(symbol) : nullptr; break;
        default: product = OptList ? OptList->FindOptById10(symbol) : nullptr; break;
        }
        // The event's service is passed along so that UpdateFtrOpt can compare it with the
        // product's present session.
        UpdateFtrOpt(service, product);
    } catch (const std::exception& e) {
        // A symbol no spread can be made of.
        face_.Log(QStringLiteral("PLAV NewData ") + symbol + u' ' + What(e));
    }
}

void TfrmPLAV::pvbk123NewRecovery(int16_t datatype, int16_t service, const QString& symbol, int16_t)
{
    face_.Log(QStringLiteral("PLAV OnNewRecovery datatype :") + Num(datatype) + QStringLiteral(",service:")
              + Num(service) + QStringLiteral(", symbol:") + symbol);
    if (datatype < 0 || symbol.isEmpty()) return;
    if (IsMarketService(service)) {
        TMarket* market = GlobalMarket();
        UpdateStk(market ? market->FindStk(symbol, -1) : nullptr);
        return;
    }
    if (!IsProductService(service)) return;
    TFtrOpt* product = nullptr;
    if (service == svExFtr) {
        product = ExFtrList ? ExFtrList->FindVYNID(symbol) : nullptr;
    } else {
        product = FtrList ? FtrList->FindFtrByNewId(symbol) : nullptr;
        // Options are tried when no future carries the symbol, whatever the service says.
        if (!product && OptList) product = OptList->FindOptById10(symbol);
    }
    UpdateFtrOpt(service, product);
}

void TfrmPLAV::UpdateStk(TStk* aStk)
{
    if (!aStk) return;
    const int16_t service = aStk->IsEstk ? svEStk : svStk;
    const QString& id = aStk->Id;
    face_.Log(QStringLiteral("PLAV UpdateStk service(") + Num(service) + QStringLiteral(") symbol:") + id);
    try {
        // Keeps the state before this update. If the old count is 100 and the present one 120, the
        // old count becomes 120 and the old prices take the present ones, and then the new values
        // are read. While the count is unchanged, the old prices stay.
        if (aStk->TradeShares() != aStk->OldTradeShares()) {
            aStk->SetOldTradeShares(aStk->TradeShares());
            aStk->OldBidPrice = aStk->BidPrice();
            aStk->OldAskPrice = aStk->AskPrice();
            aStk->OldSalPrice = aStk->SalPrice();
        }
        // A stock has no negative price.
        auto price = [&](int16_t item) { return PriceItem(service, id, item, false); };
        auto qty = [&](int16_t item) { return QtyItem(service, id, item); };
        // Here and below, an item without a usable value leaves its field as it was.
        if (const auto v = price(126)) aStk->SetOpenPrice(*v);
        if (const auto v = price(130)) aStk->SetHighPrice(*v);
        if (const auto v = price(131)) aStk->SetLowPrice(*v);
        if (const auto v = price(101)) aStk->SetBidPrice(*v);
        if (const auto v = price(102)) aStk->SetAskPrice(*v);
        // Bid and ask prices alternate: 101 and 102 are the best level, and levels 1 to 4 run from
        // 103 and 104 to 109 and 110.
        for (int level = 1; level <= 4; ++level) {
            if (const auto v = price(int16_t(101 + 2 * level))) aStk->SetBidPrices(level, *v);
            if (const auto v = price(int16_t(102 + 2 * level))) aStk->SetAskPrices(level, *v);
        }
        if (const auto v = qty(113)) aStk->SetBuyShares(*v);
        if (const auto v = qty(114)) aStk->SetSellShares(*v);
        // Quantities follow the same pattern from 113 and 114, so level 4 reads 121 and 122.
        for (int level = 1; level <= 4; ++level) {
            if (const auto v = qty(int16_t(113 + 2 * level))) aStk->SetBuyVols(level, *v);
            if (const auto v = qty(int16_t(114 + 2 * level))) aStk->SetSellVols(level, *v);
        }
        if (const auto v = price(125)) aStk->SetSalPrice(*v);
        if (const auto v = qty(413)) aStk->SetTickShares(*v);
        if (const auto v = qty(404)) aStk->SetTradeShares(*v);
        if (const auto v = price(257)) aStk->SetTrySalPrice(*v);
        if (const auto v = qty(258)) aStk->SetTryTickShares(*v);
        // Queued after the fields are set, so a window that shows the quote finds the whole
        // update.
        face_.QueueQuote(aStk);
        face_.Log(QStringLiteral("uptstk[") + id + QStringLiteral("](") + aStk->SalPrice().toString() + u','
                  + Num(aStk->TradeShares()) + u')');
    } catch (const std::exception& e) {
        face_.Log(QStringLiteral("uptstk e=") + What(e));
    }
}

bool TfrmPLAV::UpdateExFtr(TExFtr* ex, const QString& symbol)
{
    // The last two characters are cut off to leave the product part, which is the key of the
    // mapping table.
    const QString commodity = symbol.left(symbol.size() - 2);
    TMapping* mapping = ExFtrMapping ? ExFtrMapping->VYN2R6.FindMappingById(MapKey(QString(), commodity)) : nullptr;
    if (!mapping) {
        QelLog(QStringLiteral("not aMapping : ") + symbol + u'-' + commodity);
        // Without a mapping neither factor nor method is known, so no price is stored and the
        // caller does not queue the quote.
        return false;
    }
    // Fractional prices get their scale from ConvertFractionPrice instead. Multiplying them first
    // would shift the digits it reads.
    const int mul = ex->PBase > 1 ? 1 : mapping->Mul;
    // A foreign future's price may be negative; an unreadable one is kept.
    auto price = [&](int16_t item) -> std::optional<Currency> {
        const QString text = ItemText(svExFtr, symbol, item).trimmed();
        if (text.isEmpty() && item == kLastPriceItem) return std::nullopt;
        // An empty text counts as 0, apart from the last price, which has already returned nullopt
        // above.
        bool ok = text.isEmpty();
        const double x = ok ? 0 : text.toDouble(&ok);
        const double raw = x * mul * Currency::Scale;
        // The raw value must fit 64 signed bits, about 9.22e18 at most. Beyond that the result of
        // llround is unspecified.
        if (!ok || !std::isfinite(raw) || std::fabs(raw) >= 9e18) {
            RefuseItem(ifUnreadable, symbol, item, text);
            return std::nullopt;
        }
        return ConvertFractionPrice(ex->PBase, mapping->Method, Currency::fromRaw(std::llround(raw)));
    };
    auto qty = [&](int16_t item) { return QtyItem(svExFtr, symbol, item); };

    Currency ref = price(10068).value_or(Currency());
    // Item 10098 stands in when 10068 is empty, zero or refused. If both give nothing, the old
    // reference stays.
    if (ref.isZero()) ref = price(10098).value_or(Currency());
    if (!ref.isZero()) {
        // Just base 0 is rounded to the product's price step. Fractional prices keep what the
        // conversion gave.
        if (ex->PBase == 0) ref = RoundToPriceStep(ex->TKPNT, ref);
        // The work below runs on a real change only, as it clears the price list and resets the
        // windows bound to this product.
        if (ref != ex->RefPrice()) {
            ex->SetRefPrice(ref);
            ex->PriceList.Clear();
            // Bound windows build their ladder again on the new reference.
            TShellServices& shell = ShellServices();
            IQuickTradeServices* qt = shell.QuickTrade.Get();
            IQuickTradeLogin* login = shell.QuickTradeLogin.Get();
            if (qt && login && qt->RegistryExists())
                for (QWidget* form : qt->QuickTradeForms())
                    if (login->FtrOpt(form) == ex) login->SetFtrOpt(form, ex);
        }
    }
    if (const auto v = price(126)) ex->SetOpenPrice(*v);
    if (const auto v = price(130)) ex->SetHighPrice(*v);
    if (const auto v = price(131)) ex->SetLowPrice(*v);
    if (const auto v = price(101)) ex->SetBidPrice(*v);
    if (const auto v = price(102)) ex->SetAskPrice(*v);
    for (int level = 1; level <= 4; ++level) {
        if (const auto v = price(int16_t(101 + 2 * level))) ex->SetBidPrices(level, *v);
        if (const auto v = price(int16_t(102 + 2 * level))) ex->SetAskPrices(level, *v);
    }
    // Starts at level 0 because these setters take the best level too, so items 113 to 122 are
    // covered by one loop.
    for (int level = 0; level <= 4; ++level) {
        if (const auto v = qty(int16_t(113 + 2 * level))) ex->SetBidQtys(level, *v);
        if (const auto v = qty(int16_t(114 + 2 * level))) ex->SetAskQtys(level, *v);
    }
    if (const auto v = price(125)) ex->SetSalPrice(*v);
    // Logs the converted last price beside the control's own figure, which CurrItem reads without
    // factor or conversion.
    face_.Log(QStringLiteral("uptFtrOpt-[") + symbol + u']' + ex->SalPrice().toString() + u':'
              + CurrItem(svExFtr, symbol, 125).toString() + u':' + Num(mapping->Method) + QStringLiteral(" R:")
              + ref.toString());
    if (const auto v = qty(413)) ex->SetTickShares(*v);
    if (const auto v = qty(404)) ex->SetTradeShares(*v);
    if (const auto v = qty(206)) ex->SetOpenShares(*v);
    // Stamped at the end, so it is the time of an update whose mapping was found.
    ex->UTime = NowUtc8();
    return true;
}

void TfrmPLAV::UpdateFtrOpt(int16_t aService, TFtrOpt* aFtrOpt)
{
    if (!aFtrOpt) return;
    int16_t own;
    QString symbol;
    // own is the service of the product's present session, while aService is the one the event
    // came under. The two can differ around a change of session.
    ServiceOf(aFtrOpt, own, symbol);
    try {
        // Only a spread's prices may be negative.
        const bool spread = symbol.contains(u'/');
        // Uses the rounding reader, so figures with more decimals than Currency holds are rounded
        // to its nearest unit.
        auto price = [&](int16_t item) { return PriceItem(own, symbol, item, spread, true); };
        auto qty = [&](int16_t item) { return QtyItem(own, symbol, item); };
        // Item 205 is taken from day events even when the product is now in its night session, so
        // it is read under the event's service and not under own.
        if (aService == svFtr || aService == svOpt)
            if (const auto v = PriceItem(aService, symbol, 205, spread, true)) aFtrOpt->SetCallPrice(*v);
        if (own == svExFtr) {
            // A product without a mapping leaves here and is neither queued nor logged.
            if (!UpdateExFtr(static_cast<TExFtr*>(aFtrOpt), symbol)) return;
        } else if (own == aService) {
            // An event of the other session is not applied.
            if (const auto v = price(126)) aFtrOpt->SetOpenPrice(*v);
            if (const auto v = price(130)) aFtrOpt->SetHighPrice(*v);
            if (const auto v = price(131)) aFtrOpt->SetLowPrice(*v);
            if (const auto v = price(101)) aFtrOpt->SetBidPrice(*v);
            if (const auto v = price(102)) aFtrOpt->SetAskPrice(*v);
            for (int level = 1; level <= 4; ++level) {
                if (const auto v = price(int16_t(101 + 2 * level))) aFtrOpt->SetBidPrices(level, *v);
                if (const auto v = price(int16_t(102 + 2 * level))) aFtrOpt->SetAskPrices(level, *v);
            }
            // Level 0 is included, as for the foreign futures, so the best quantities need no
            // lines of their own.
            for (int level = 0; level <= 4; ++level) {
                if (const auto v = qty(int16_t(113 + 2 * level))) aFtrOpt->SetBidQtys(level, *v);
                if (const auto v = qty(int16_t(114 + 2 * level))) aFtrOpt->SetAskQtys(level, *v);
            }
            if (const auto v = price(125)) aFtrOpt->SetSalPrice(*v);
            if (const auto v = qty(413)) aFtrOpt->SetTickShares(*v);
            if (const auto v = qty(404)) aFtrOpt->SetTradeShares(*v);
            if (const auto v = qty(206)) aFtrOpt->SetOpenShares(*v);
            // Read leniently: an empty or unreadable value is stored as 0, where the items around
            // it would keep the old figure.
            aFtrOpt->SetcIV(CurrItem(own, symbol, 137));
            if (const auto v = price(257)) aFtrOpt->SetTrySalPrice(*v);
            if (const auto v = qty(258)) aFtrOpt->SetTryTickShares(*v);
            if (const auto v = price(734)) aFtrOpt->SetVBidPrice(*v);
            if (const auto v = qty(735)) aFtrOpt->SetVBuyShares(*v);
            if (const auto v = price(736)) aFtrOpt->SetVAskPrice(*v);
            if (const auto v = qty(737)) aFtrOpt->SetVSellShares(*v);
        }
        // Also reached for an event of the other session, where at most item 205 was taken over.
        face_.QueueQuote(aFtrOpt);
        face_.Log(QStringLiteral("uptFtrOpt[") + symbol + QStringLiteral("] :") + aFtrOpt->SalPrice().toString()
                  + QStringLiteral(" :") + Num(aFtrOpt->TradeShares()) + QStringLiteral(" :")
                  + aFtrOpt->BidPrice().toString() + QStringLiteral(" :") + aFtrOpt->AskPrice().toString()
                  + QStringLiteral(" :") + aFtrOpt->TrySalPrice().toString() + QStringLiteral(" :")
                  + Num(aFtrOpt->TryTickShares()) + QStringLiteral(" :") + aFtrOpt->CallPrice().toString()
                  + QStringLiteral(" :") + (aFtrOpt->isTry ? u'T' : u'F'));
        // The demo mode also logs items 101 to 110, the five price levels of both sides, as the
        // control's raw text.
        if (IsDemo) {
            QString book = QStringLiteral("uptFtrOpt[") + symbol + QStringLiteral("] :");
            for (int16_t item = 101; item <= 110; ++item) book += u' ' + Num(item) + u'=' + ItemText(own, symbol, item);
            face_.Log(book);
        }
    } catch (const std::exception& e) {
        face_.Log(QStringLiteral("uptstk e=") + What(e));
    }
}

void TfrmPLAV::UpdateMis(const QString& MisID)
{
    if (MisID != kMisId) return;
    face_.Log(QStringLiteral("PLAV UpdateMis service(") + Num(svStk) + QStringLiteral(") symbol:") + MisID);
    try {
        // A reference to the run's single record, so the assignments below change what the rest of
        // the program sees.
        TMktInfo& mis = *FMktInfo;
        // A copy taken before reading, used to tell whether this event brought anything new.
        const TMktInfo was = mis;
        if (const auto v = PriceItem(svStk, MisID, 129, false)) mis.FRefPrice = *v;
        if (const auto v = PriceItem(svStk, MisID, 125, false)) mis.FSalPrice = *v;
        if (const auto v = QtyItem(svStk, MisID, 404)) mis.FTradeShares = *v;
        if (const auto v = PriceItem(svStk, MisID, 423, false)) mis.FTradePrice = *v;
        if (const auto v = PriceItem(svStk, MisID, 505, false)) mis.FMisPrice = *v;
        // When the five figures are unchanged, the event ends here without a queue entry or a
        // result line.
        if (mis.FRefPrice == was.FRefPrice && mis.FSalPrice == was.FSalPrice && mis.FTradeShares == was.FTradeShares
            && mis.FTradePrice == was.FTradePrice && mis.FMisPrice == was.FMisPrice)
            return;
        // Item 143 is read for the log line and is not stored in the record.
        const QString time = ItemText(svStk, MisID, 143);
        face_.QueueMktInfo(FMktInfo);
        face_.Log(QStringLiteral("uptMis[") + MisID + QStringLiteral("] :") + mis.FSalPrice.toString()
                  + QStringLiteral(" :") + Num(mis.FTradeShares) + QStringLiteral(" :") + mis.FRefPrice.toString()
                  + QStringLiteral(" :") + mis.FMisPrice.toString() + QStringLiteral(" :") + time);
    } catch (const std::exception& e) {
        face_.Log(QStringLiteral("uptMis e=") + What(e));
    }
}
