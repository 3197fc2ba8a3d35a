#pragma once
// The hidden communications form: the proxy link to the broker's gateway
// with its send queue and watchdogs, the direct gateway socket, the request
// router and the reply dispatcher. Created once at start, kept until the
// end and reached through frmComu. Everything runs on the main thread.
#include "common/InstanceSlot.h"
#include <QByteArrayList>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <set>
#include <vector>

#include "gateway/GatewayServices.h"
#include "gateway/accounts/AccountQueries.h"
#include "model/core/ProgramSettings.h"
#include "common/DateTime.h"
#include "gateway/session/ExeLogin.h"
#include "gateway/link/GateFrame.h"
#include "gateway/link/GateFunc.h"
#include "gateway/link/GwSocket.h"
#include "gateway/link/PassMark.h"
#include "model/core/Services.h"
#include "model/trading/OdrDefs.h" // TOdrStatus
#include "model/market/StkDefs.h"  // TStkMktType

class QNetworkAccessManager;
class QNetworkReply;
class TAcc;
class TAccObjList;
class TFlowGroups;
class TStk;
class TWenloIni;
class TWenloXml;
class TXAcc;
class TXOdr;

// The settings of the site that the link reads, as the shell read them at start.
struct TComuSettings {
    bool En077 = DefaultSettings().Site.En077;           // [Params] En077: log in with 077, else 007
    bool OldGetFile = DefaultSettings().Site.OldGetFile; // [Params] OldGetFile: no loader window to keep the login text
    bool EnDebug =
        DefaultSettings().Site.EnDebug;        // [Params] EnDebug: a silent link stops QEL without starting a new one
    bool IsXML = DefaultSettings().Site.IsXML; // [Params] IsXML: stock order replies are logged as 10501/10502
    // The quick-trade setting "回報錯誤不跳錯誤窗": a refused futures order
    // is only logged, not listed.
    bool EnOdrErr = true;
    int LoginTimeOut = 25000; // [Params] LoginTimeOut, ms
    QString GatewayHost;      // where the direct gateway socket connects ([APGW] IP)
    // Bound of an incomplete frame on either socket.
    qsizetype MaxFrameBytes = TFrameCutter::kDefaultMaxPending;

    // ---- The gateway session (login, host time, trading day) ----------------
    bool PROXY = DefaultSettings().Site.PROXY; // [Proxy] PROXY: without the proxy link no session request leaves
    int QELLoginType = DefaultSettings().Site.QELLoginType; // [Params] QELLoginType: 1 adds the 001 login step
    bool EnStk = DefaultSettings().Site.EnStk; // [Params] EnStk, EnFtr, EnForeign: the categories whose files load
    bool EnFtr = DefaultSettings().Site.EnFtr;
    bool EnForeign = DefaultSettings().Site.EnForeign;
    QString ClsBegin0 = DefaultSettings().Site.ClsBegin0; // [Params] ClsBegin0, ClsBegin: "HHNN"
    QString ClsBegin = DefaultSettings().Site.ClsBegin;
    QStringList MarkDayTradeAccNos; // [Params] MarkDayTradeAccNos (edition 98)
    // The broker's company code given to the login identity ([Params] FtrCompanyCode).
    QString CompanyID;
    // What the 007 request carries instead of the password when QELLoginType
    // is 1 ([Params] PW007): the gateway's placeholder, not a secret.
    QString PW007 = QStringLiteral("0000");
    QString IpUrl; // [EKey] ipurl: the IP-echo address
    int IpEchoTimeoutMs = 5000;
    // The program folder and its "Tmp/" folder, each with a trailing "/".
    QString ExeDir;
    QString TmpDir;
    // "QELGlobals.ini": the per-branch overrides ("Branch" + branch id).
    const TWenloIni* Globals = nullptr;
    // [Params] QuoteServerIP and [ZIP], as the login's branch may override them.
    QString QuoteServerIP = DefaultSettings().Site.QuoteServerIP;
    bool LoadZip = DefaultSettings().Site.LoadZip;
    QString zipserver = DefaultSettings().Site.zipserver;
    int zipport = DefaultSettings().Site.zipport;
    int ziptimeout = DefaultSettings().Site.ziptimeout;

    // ---- Order sequence numbers ---------------------------------------------
    QString QELServerIP = DefaultSettings().Site.QELServerIP; // [QELServer] IP of the user settings
    quint16 QELServerPort = 6501;

    // ---- Account queries ----------------------------------------------------
    bool PROXYF = DefaultSettings().Site.PROXYF; // [Proxy] PROXYF: futures queries go to the XML futures gateway
    bool EnDMA =
        DefaultSettings().Site.EnDMA; // [Params] EnDMA of "QEL.ini": profit and loss through the XML futures gateway
    int XPLfun = DefaultSettings().Site.XPLfun; // [Params] XPLfun: 218 asks 218, any other value 225
    int AccLen = DefaultSettings().Site.AccLen; // [Params] AccLen: account characters a 513 reply is matched by
    // What a foreign-futures account query names the broker by: its futures
    // commission merchant code (7 characters) and its 4-digit branch number.
    QString HAcctFcmNo;
    QString HAcctBhno;
};

QEL_INSTANCE_SLOT("gateway", TfrmComu, frmComu)

// Also the foreign-position query the fill handling asks (Services()), and
// what the windows ask of the link (GatewayLink()).
class TfrmComu : public QObject, public IExFtrHoldQuery, public IGatewayLink {
    Q_OBJECT
public:
    // Seconds of the program clock without a read after which the link
    // counts as dead and QEL restarts; the notice says the same number.
    static constexpr int kProxySilentSec = 36;
    // Connect ticks (100 ms) before an attempt is given up.
    static constexpr int kProxyConnectTicks = 100;
    // After login a refused attempt waits this many connect ticks before
    // the next, doubling up to the last (NextRetryWait).
    static constexpr int kProxyFirstBackoffTicks = 1;
    static constexpr int kProxyMaxBackoffTicks = 10;
    // Socket errors before login after which QEL stops.
    static constexpr int kProxyErrorsBeforeLogin = 11;
    // Bytes the socket may hold unsent; a frame beyond that goes out in
    // parts as the peer takes them.
    static constexpr qint64 kSendWindow = 1024 * 1024;
    // Unsent bytes past which the socket is flushed at once: on its own it
    // writes one block (16 KB) a turn of the event loop, which holds a
    // burst of orders back behind the work of each turn.
    static constexpr qint64 kSendFlushBytes = 16 * 1024;
    // Frames up to this size are heartbeats and early errors only.
    static constexpr qsizetype kShortFrame = 61;
    // At most one unhandled reply per this many ms reaches the error list.
    static constexpr qint64 kUnlistedErrGapMs = 10000;

    explicit TfrmComu(QObject* owner = nullptr, const TComuSettings& settings = {});
    ~TfrmComu() override;

    TComuSettings Settings;

    // ---- Proxy link -------------------------------------------------------
    TGwSocket SktProxy;     // host [Proxy] PROXYIP, port PROXY900, set by the login
    QTimer ProxyTimer;      // 100 ms, connects the link; off at start
    QTimer TimerProxyClose; // 30 ms, sends the queue and counts silence; off at start
    TFrameCutter FPXYBuf;   // what the link has received
    // Connect ticks to wait before the next attempt after a refused one
    // (after login), and the wait that grows with each refusal.
    int ProxyRetryWait = 0;
    int ProxyBackoff = 0;
    bool ProxyConnecting = false;
    int LoginErrCnt = 0; // socket errors before login

    // How soon a frame given to SendOnProxy leaves: at the sender's next
    // tick, or at once.
    enum class TProxySend { NextTick, Now };
    // The one way onto the link: queues a frame (code page, STX ... ETX, an
    // LF after it dropped on the wire; an empty one costs nothing), runs the
    // sender when now, and then logs logLine when there is one.
    void SendOnProxy(const QByteArray& frame, const QString& logLine = QString(),
                     TProxySend when = TProxySend::NextTick);

    // ---- Setup steps of the program ---------------------------------------------
    // Where the link connects ([Proxy] PROXYIP and PROXY900, as the login chose).
    void SetProxyTarget(const TSocketTarget& target) { SktProxy.Target = target; }
    const TSocketTarget& ProxyTarget() const { return SktProxy.Target; }
    // The connect ticks the current attempt has used (the login waiting for
    // the link starts them again).
    void SetProxyConnectTicks(int ticks) { ProXYTimeout = ticks; }
    // The login's count of login replies: while not 0, every new connection
    // logs in again by itself.
    void SetLoginCount(int count) { FLoginCnt = count; }
    // No certificate login 001 is awaited any more.
    void ClearCertLoginAcc() { F001Acc = nullptr; }

    void ProxyTimerTimer();
    void SktProxyConnect();
    // The sender; the order send timers also call it to send at once.
    void TimerProxyCloseTimer();
    // Milliseconds of the program clock since the link last heard the
    // gateway (or connected).
    qint64 ProxySilentMs();
    void SktProxyRead();
    void SktProxyError(QAbstractSocket::SocketError code);
    void SktProxyDisconnect();
    // The socket took bytes: the rest of a frame sent in parts goes on.
    void SktProxyWrite();
    // Bytes of a frame that the socket has not taken yet.
    qsizetype ProxySendPending() const { return FSendTail.size() - FSendTailAt; }

    // ---- Direct gateway socket (one request and one reply per connection) --
    TGwSocket SktGW;
    TFrameCutter FSktGwMsgBuf;

    void SktGWConnect();
    void SktGWRead();
    void SktGWError(QAbstractSocket::SocketError code);
    void SktGWDisconnect();

    // ---- Requests and replies ------------------------------------------------
    // Builds the request of a gate function (by its port number) and queues
    // it on the link, even when empty; the sender sends it.
    void GWProXY(int Port, TAccObj* Obj = nullptr);
    // Routes one frame of the link, STX to ETX.
    void ProcProxyMsg(const QByteArray& frame);
    // Wakes the order worker.
    void ChkPThread();

    // Order replies, one queue per function, drained by the order worker.
    QByteArrayList F101Que, F102Que, F201Que, F202Que, F205Que, F851Que, F852Que, F853Que;
    // An XML order reply for its handler: the document loaded when it was
    // routed, else loaded now, the load error logged. True when it loaded
    // and answers func.
    bool LoadOdrReply(TWenloXml& xml, const QByteArray& frame, const char* func);
    // Report records, a letter ("O" order, "M" fill) before the frame, each
    // queue named for its records: foreign futures (9000/9001), futures
    // (9900/9901), stock (9800/9801, or 9500/9501 in XML).
    QByteArrayList F9000Q, F9900Q, F9800Q;

    // ---- Stock send timers (orders/FormComuSend.cpp) ----------------------------------
    // Off at start; once started they run until the end, and ticks that
    // find their book empty do nothing. Without the proxy link they send
    // nothing.
    QTimer Timer101Close; // 30 ms, new orders; sends at once
    QTimer Timer102Close; // 100 ms, changes and cancels; the sender's next tick sends
    void Timer101CloseTimer();
    void Timer102CloseTimer();
    // New futures (201) and foreign-futures (851) orders (orders/FormComuXSend.cpp),
    // 30 ms; each sends at once.
    QTimer Timer201Close;
    QTimer Timer851Close;
    void Timer201CloseTimer();
    void Timer851CloseTimer();
    // Derivative changes (202, 852; a cancel goes at once) and price
    // changes (205, 853; the sender's next tick sends), 100 ms.
    QTimer Timer202Close, Timer852Close, Timer205Close, Timer853Close;
    void Timer202CloseTimer();
    void Timer852CloseTimer();
    void Timer205CloseTimer();
    void Timer853CloseTimer();

    // ---- Order replies (orders/FormComuOdrAck.cpp), one frame each ------------------
    void Proc101(const QByteArray& aAns);
    void Proc501(const QByteArray& aAns);
    void Proc102(const QByteArray& aAns);
    void Proc502(const QByteArray& aAns);
    void Proc201(const QByteArray& aAns);
    void Proc202(const QByteArray& aAns);
    void Proc205(const QByteArray& aAns);
    void Proc851(const QByteArray& aAns);
    void Proc852(const QByteArray& aAns);
    void Proc853(const QByteArray& aAns);
    // A risk-control refusal ("000900", "LEVEL" at characters 9-13): the
    // message rewritten and, for a level of 0 to 5, an order the user may
    // force. Any other refusal keeps status.
    // After a refused or timed-out change: cancelled or dealt when nothing
    // is left, else accepted.
    static void SetStatusFromLeft(TXOdr* odr);
    static TOdrStatus RiskControlRewrite(const QString& retCode, QString& errMsg, int& errLevel, TOdrStatus status);

    // ---- Fills that came before their order (orders/FormComuParkedFills.cpp) --------
    // Each acceptance retries the stock fills the report handlers parked
    // until their order was accepted (StkAckMat().NoOdrMats: 9801 records,
    // 9501 replies with IsXML), newest first, through the order worker's
    // steps; a fill that applies leaves the list. The derivative ones are the
    // futures report handlers' (FtrAckMat.h).
    void RetryNoOdrMats();
    // Clears the last-change time of every accepted order of the market's
    // accounts (stock for omStk, futures otherwise).
    void ClsDTime(TOdrMkt aOdrMkt);
    // Host name or dotted address (a text starting with a digit), and the
    // port when above 0.
    static void setSck_Addr(TGwSocket& socket, const QString& host, int port);

    // The outstanding reference-file request (file and market) and 005 stock.
    int FTX0 = 0;
    TStkMktType FTX0Mkt = smTse;
    TStk* ComuStk = nullptr;

    // ---- Login (session/FormComuLogin.cpp) -------------------------------------------
    // Branch and account that the header requests carry after login on the
    // proxy link.
    QString proxyBranchID, proxyAccNo;
    // Who logged in, as the last login reply said.
    TLoginIdentity Identity;
    // 1 s; sends the next certificate login of ELoginAccs. Off at start.
    QTimer AutoQry001Timer;

    // The framed requests (code page, STX ... ETX LF). 007 is empty when
    // En077 is on, 001 when no account waits.
    QByteArray Req007();
    QByteArray Req077();
    QByteArray Req001Login(const QString& aID, const QString& aPW);
    QByteArray Req001();
    // Queues the login request (unless "demo" without "demoserver").
    void LoginCheck();
    // The login reply.
    void Proc077(const QByteArray& aAns);
    // The reply to the fixed-form login 007: it carries no accounts, so a
    // login sent as 007 ends here, refused or failed with the reason.
    void Proc007(const QByteArray& aAns);
    void Proc077Config(const TWenloXml& aXml);
    // The futures commission merchant code of a branch's futures accounts.
    QString Getfcm_no(const QString& aBranchID) const;
    // The 001 reply: the login form, or the certificate login of F001Acc.
    void SktELoginRead(const QByteArray& aAns);
    void Get001(TAccObj* aAcc);
    void AutoQry001TimerTimer();
    // Asks the IP-echo address; the answer arrives later, while the link
    // goes on (ExternalIPPending).
    void GetExternalIP();
    bool ExternalIPPending() const { return FIpReply != nullptr; }

    // ---- Host time (session/FormComu000.cpp) -----------------------------------------
    QByteArray Req000();
    void Proc000(const QByteArray& aAns);
    // Whether "now" is still before aTime ("HHNN") of the trading day; false
    // before the login's settings came.
    bool ChkBeforeTime(const QString& aTime) const;
    // "HHNN" to a time of day; aDefault when that is no valid time. A text
    // that does not read counts 0 hours and 0 minutes.
    static TDateTime HHNNToTime(const QString& aText, const QString& aDefault);
    // The newest date of the "Tmp/" files whose names hold aKey (the second
    // "."-separated field, "yyyymmdd"); 0 when none.
    TDateTime MaxFileDate(const QString& aKey) const;
    void ApplyT30Dates();
    // The newest local stock reference files of another day.
    TDateTime sT30V = 0, sT30T = 0, sT30O = 0;

    // ---- Trading day and login steps (session/FormComu004.cpp) -------------------------
    // 1 s; runs the step list and counts the seconds it waits. Off at start.
    QTimer TimerTimeout;
    // The zip socket of the daily archive.
    TGwSocket SktZip;

    // A new step list; an earlier one ends (a run under way starts again
    // at its first step).
    void CreateExeLogin01();
    // The sub-account reply is in: the login it held goes on.
    void SubaccsIn();
    // nullptr while there is none.
    TExeLoginList* ExeLoginList() const { return SL01.get(); }
    // Frees the list at the end of a run; a late reply then moves nothing.
    void FreeExeLoginList();
    // One run of the list; the state the current list is in afterwards
    // (srErr without a list).
    TSubRet RunExeLogin();
    // Moves the current list; nothing without one.
    void NextState(TSubRet aSubRet);
    void TimerTimeoutTimer();
    TSubRet GetTradingDay01(const QByteArray& aAns);
    QByteArray Req004();
    QByteArray Req004Xml();
    // The trading-day reply; also a sub-step. Refused when the gateway
    // refuses it or TradingDayFault finds a fault: through LoginErr while a
    // login (or a step list) runs; after login only logged, the day in force
    // kept.
    TSubRet ProcGetTradingDayXml01(const QByteArray& aAns);
    // What makes an accepted trading-day reply unusable, as the text after
    // "004失敗!! 原因: "; empty when nothing: a last1 or work_date (trimmed)
    // that is no date, a session time that is not four digits.
    static QString TradingDayFault(const TWenloXml& xml);

    // A login step failed (through the login dialog).
    void LoginErr(const QString& text);

    // ---- Order sequence numbers (orders/FormComuSeqNo.cpp) -----------------------------
    // The largest block one reply may hand over; a reply beyond it is a
    // broken server, not a block.
    static constexpr int kMaxSeqNoBlock = 100000;
    // Pre-fetched numbers, 8 digits each; the smallest goes out first.
    std::set<QString> OdrSeqNoList;
    bool fGetSeqNo = false; // a fetch is under way
    TFrameCutter FQELMsgBuf;
    TGwSocket SktQELServer;
    QTimer QELTimeOut;            // 15 s, the reply time-out; off at start
    QTimer ReGetNewOdrSeqNoTimer; // 3 s, retry after a socket error; off at start

    // Starts fetching a block of numbers; only logs while one is under way.
    void GetNewOdrSeqNo();
    // The next number; empty (after listing why) when none is left.
    QString GetNextOdrSeqNo();
    // The same without telling anyone when none is left: for a request that
    // is no order and goes under zeros then.
    QString TakeOdrSeqNo();
    // One reply of the sequence-number server, STX to ETX.
    void ProcGetSeqNo(const QByteArray& reply);
    void SktQELServerConnect();
    void SktQELServerRead();
    void SktQELServerError(QAbstractSocket::SocketError code);
    void SktQELServerDisconnect();
    void QELTimeOutTimer();
    void ReGetNewOdrSeqNoTimerTimer();

    // ---- Account queries (accounts/FormComu113.cpp, accounts/FormComuXHold.cpp, accounts/FormComuXPL.cpp,
    // accounts/FormComuHAcct.cpp, accounts/FormComuAutoQry.cpp) ---------------------------------
    // Header request number of the holdings query.
    static constexpr const char* kHoldReqNo = "88888888";

    // The queries in flight and the holdings route.
    TAccountQueries& Queries() { return FQueries; }
    const TAccountQueries& Queries() const { return FQueries; }
    void QueryHoldings(TAcc* aAcc) override { FQueries.QueryHoldings(aAcc); }
    void SetEnOdrErr(bool on) override { Settings.EnOdrErr = on; }
    // The accounts of the automatic queries after login, in order; stock
    // accounts ask for holdings, futures accounts for their positions.
    QList<TAccObj*> AutoQryAccs;
    // Foreign-position queries waiting: at the next tick (StampMs 0) or
    // after a fill at StampMs (program clock, UtcNowMs).
    struct TExHoldWait {
        TXAcc* XAcc = nullptr;
        qint64 StampMs = 0;
    };
    QList<TExHoldWait> ExFtrHoldAccQue;
    // The last "hacctinfo" element sent, without STX and ETX.
    QString FLastExHoldCmd;
    // 1 s; runs the automatic queries. Started with the form.
    QTimer AutoQryHoldTimer;

    QByteArray Req113();
    QByteArray Req513();
    QByteArray Req213();
    QByteArray Req218();
    QByteArray Req219();
    QByteArray Req233(TAccObj* aAcc);
    // Empty with nothing sent when aXAcc is nullptr.
    QByteArray GethAcctinfo(TXAcc* aXAcc, const QString& aStyle);

    void Get113(TAcc* aAcc);
    void Get513(TAcc* aAcc);
    void GetXHold0(TXAcc* aXAcc);
    void GetXHold(TXAcc* aXAcc) override;
    void GetXPL(TXAcc* aXAcc, TDateTime aDate) override;
    void Get233(TXAcc* aXAcc) override;
    void Get308(TXOdr* aXOdr) override;
    void GetExFtrHold(TXAcc* aXAcc, bool isRightNow) override;
    void AutoQryHoldTimerTimer();

    void ProcGet113(const QByteArray& aAns);
    void ProcGet513(const QByteArray& aAns);
    void ProcGetXHold0(const QByteArray& aAns);
    void ProcGetXHold1(const QByteArray& aAns);
    void ProcGetXHold(const QByteArray& aAns);
    void ProcGetXPL(const QByteArray& aAns);
    void ProcGet233(const QByteArray& aAns);
    void ProcGet308(const QByteArray& aAns);
    // aFor: a reply read from a file, taken for that account whatever
    // command it answers.
    void Proc862(const QByteArray& aAns, TXAcc* aFor = nullptr) override;

    // The value of attribute aName in an element text: after the first
    // aName, between its first and second "=", the first word, quotes removed.
    static QString GetCmdXml(const QString& aText, const QString& aName);

    // Foreign-account commands sent and not answered yet, oldest first.
    struct TExHoldCmd {
        QString NetSeqNo;
        QString Branch;
        QString AccNo;
        qint64 SentMs = 0;
    };
    const QList<TExHoldCmd>& ExHoldCmdsPending() const { return FExHoldCmds; }

private:
    // The tests' look inside (tests/support/gateway/ComuTestView.h).
    friend class TComuTestView;

    QByteArrayList ProxyQ; // frames waiting for the link, in the code page
    int ProXYTimeout = 0;  // connect ticks of the current attempt
    int FLoginCnt = 0;     // while not 0, every new connection logs in again
    // The account whose certificate login 001 is out; nullptr when none.
    TAccObj* F001Acc = nullptr;

    bool Logined() const;
    void ShowMessage(const QString& text);
    void Terminate(const QString& reason, bool isSaveINI);
    void DebugLog(const QString& text);
    QByteArray Build(TGwReq req, TAccObj* obj = nullptr);
    void Proc(TGwProc proc, const QByteArray& frame);
    QByteArray LoginReq();

    bool SendTail();
    void DropSendTail();
    void NewProxyStream();
    void RouteQueue(int func, QByteArrayList& queue, const QByteArray& frame);
    void Route119(const QByteArray& frame);
    void Proc802(const QByteArray& frame);
    void Unlisted(const QByteArray& frame);

    QByteArray FSendTail; // the frame the socket took only a part of
    qsizetype FSendTailAt = 0;
    // XML order replies waiting in their queues, as routing loaded them;
    // each is taken by its handler. At most kLoadedRepliesMax are kept.
    QHash<QByteArray, std::shared_ptr<const TWenloXml>> FLoadedReplies;
    static constexpr qsizetype kLoadedRepliesMax = 4096;
    void KeepLoadedReply(const QByteArray& frame, TWenloXml&& xml);
    TLogMask FReadMask;       // the link's received stream, for the log
    bool FRestarting = false; // the silent link has stopped QEL once
    void ProxyHeard();
    void ProxyAttemptFailed();
    qint64 FPrxyHeardMs = 0;     // program clock of the last read or connection
    quint64 FPrxyHeardClock = 0; // the clock source it was read from
    qint64 FLastUnlistedErr = 0;
    bool FUnlistedErrShown = false;

    // ---- Session --------------------------------------------------------------
    void InitSession();
    void StartBaseDataLoading();
    // After the login reply: the sub-account query when the site has
    // futures sub-accounts, else the base-data loading.
    void ContinueLogin();
    void AddProgress(const QString& text);
    TSubRet FileStep(TFileStep step, const QByteArray& aAns);
    void IpEchoFinished();
    void SetLoginIdentity();
    void InitSeqNo();
    void InitSendTimers();
    void SendNewXOdrs(bool foreign);
    void SendXOdrChgs(bool foreign);
    void SendXOdrChgPrices(bool foreign);
    // Why the account checks refuse a new derivative order; empty when they pass.
    QString XOdrCheckRefusal(TXOdr& odr);

    std::unique_ptr<TAccObjList> FELoginAccs;
    QNetworkAccessManager* FIpEcho = nullptr;
    QNetworkReply* FIpReply = nullptr;
    std::unique_ptr<TExeLoginList> SL01;
    // Lists replaced while one of them ran: they go once the run is over.
    std::vector<std::unique_ptr<TExeLoginList>> FRetiredSL01;
    int FRunDepth = 0;
    // Session groups of earlier trading-day replies: instruments may still
    // point at their groups.
    std::vector<std::unique_ptr<TFlowGroups>> FRetiredFlowGroups;

    // ---- Account queries --------------------------------------------------------
    void InitAcctQuery();
    void ProcGetXHold01(const QByteArray& aAns, bool edition0);
    void ProcFtrhposilist(const TWenloXml& aXml, const QString& aBranch, const QString& aAccNo);
    void ExpireAcctQueries();
    QList<TExHoldCmd> FExHoldCmds;
    TAccountQueries FQueries{*this};

private:
    // Holds frmComu() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmComuSlot(), this)};
    TRegistration linkReg_{TRegistration::TryRegister(GatewayServices().Link, this)};
};
