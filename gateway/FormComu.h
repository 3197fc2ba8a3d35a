#pragma once
// The hidden communications form: the proxy link to the broker's gateway
// with its send queue and watchdogs, the direct gateway socket, the request
// router and the reply dispatcher. Created once at start, kept until the
// end and reached through frmComu. Everything runs on the main thread.
#include <QByteArrayList>
#include <QObject>
#include <QTimer>

#include "ComuServices.h"
#include "DateTime.h"
#include "GateFrame.h"
#include "GateFunc.h"
#include "GwSocket.h"
#include "PassMark.h"
#include "StkDefs.h"   // TStkMktType

class TStk;
class TXAcc;

// The settings of the site that the link reads, as the shell read them at start.
struct TComuSettings {
    bool En077 = false;        // [Params] En077: log in with 077, else 007
    bool OldGetFile = false;   // [Params] OldGetFile: no loader window to keep the login text
    bool EnDebug = false;      // [Params] EnDebug: a silent link stops QEL without starting a new one
    bool IsXML = false;        // [Params] IsXML: stock order replies are logged as 10501/10502
    int LoginTimeOut = 25000;  // [Params] LoginTimeOut, ms
    QString GatewayHost;       // where the direct gateway socket connects ([APGW] IP)
    // Bound of an incomplete frame on either socket.
    qsizetype MaxFrameBytes = TFrameCutter::kDefaultMaxPending;
};

class TfrmComu : public QObject {
    Q_OBJECT
public:
    // Sender ticks without a read after which the link counts as dead and
    // QEL restarts (the box says 36 seconds).
    static constexpr int kProxySilentTicks = 1400;
    // Connect ticks (100 ms) before an attempt is given up.
    static constexpr int kProxyConnectTicks = 100;
    // Socket errors before login after which QEL stops.
    static constexpr int kProxyErrorsBeforeLogin = 11;
    // Bytes the socket may hold unsent; a frame beyond that goes out in
    // parts as the peer takes them.
    static constexpr qint64 kSendWindow = 1024 * 1024;
    // Frames up to this size are heartbeats and early errors only.
    static constexpr qsizetype kShortFrame = 61;
    // At most one unhandled reply per this many ms reaches the error list.
    static constexpr qint64 kUnlistedErrGapMs = 10000;

    explicit TfrmComu(QObject* owner = nullptr, const TComuSettings& settings = {});
    ~TfrmComu() override;

    TComuSettings Settings;

    // ---- Proxy link -------------------------------------------------------
    TGwSocket SktProxy;       // host [Proxy] PROXYIP, port PROXY900, set by the login
    QTimer ProxyTimer;        // 100 ms, connects the link; off at start
    QTimer TimerProxyClose;   // 30 ms, sends ProxyQ and counts silence; off at start
    QByteArrayList ProxyQ;    // frames waiting for the link, in the code page
    TFrameCutter FPXYBuf;     // what the link has received
    int FPrxyTimeout = 0;     // sender ticks since the last read (or the connection)
    int ProXYTimeout = 0;     // connect ticks of the current attempt
    bool ProxyConnecting = false;
    int FLoginCnt = 0;        // while not 0, every new connection logs in again
    int LoginErrCnt = 0;      // socket errors before login

    void ProxyTimerTimer();
    void SktProxyConnect();
    // The sender; the order send timers also call it to send at once.
    void TimerProxyCloseTimer();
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
    // it on ProxyQ, even when empty; the sender sends it.
    void GWProXY(int Port, TAccObj* Obj = nullptr);
    // Routes one frame of the link, STX to ETX.
    void ProcProxyMsg(const QByteArray& frame);
    // Wakes the order worker.
    void ChkPThread();

    // Order replies, one queue per function, drained by the order worker.
    QByteArrayList F101Que, F102Que, F201Que, F202Que, F205Que, F851Que, F852Que, F853Que;

    // The outstanding reference-file request (file and market) and 005 stock.
    int FTX0 = 0;
    TStkMktType FTX0Mkt = smTse;
    TStk* ComuStk = nullptr;
    // Accounts of the outstanding 218/225, 213 and 219 queries.
    TXAcc* F218XAcc = nullptr;
    TDateTime F218Date = 0;
    TXAcc* F213XAcc = nullptr;
    TXAcc* F219XAcc = nullptr;

private:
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

    QByteArray FSendTail;     // the frame the socket took only a part of
    qsizetype FSendTailAt = 0;
    TLogMask FReadMask;       // the link's received stream, for the log
    bool FRestarting = false; // the silent link has stopped QEL once
    qint64 FLastUnlistedErr = 0;
    bool FUnlistedErrShown = false;
};

inline TfrmComu* frmComu = nullptr;
