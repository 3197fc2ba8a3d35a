#pragma once
// The XML futures gateway's hidden form: the order socket (orders out,
// refusals and heartbeats in), the report socket (one subscription per
// futures account out, numbered report frames in, each confirmed) and the
// account socket (one request per connection). Created once at start,
// kept until the end and reached through frmComuXml. Main thread.
#include "common/InstanceSlot.h"
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "gateway/GatewayServices.h"
#include "common/DateTime.h"
#include "gateway/link/GateFrame.h"
#include "gateway/link/GwSocket.h"

class TXOdr;

// The settings the form reads, as the shell read them at start.
struct TComuXmlSettings {
    bool PROXY = false;       // [Proxy] PROXY
    bool PROXYF = false;      // [Proxy] PROXYF: with PROXY, sends take the proxy link
    QString IP;               // [DMA] IP: host name, or dotted address when it starts with a digit
    quint16 port_order = 800; // [DMA] port_order
    quint16 port_resp = 801;  // [DMA] port_resp
    quint16 PROXY902 = 902;   // [Proxy] PROXY902: the report port when PROXYF is on
    quint16 port_acc = 802;   // [DMA] port_acc
    int skttimeout = 45;      // [DMA] skttimeout: silent watchdog ticks before a reconnect
    int sktreconntime = 3;    // [DMA] sktreconntime: ticks from a socket error to the reconnect
    int RetType = 2;          // [DMA] RetType: 1 confirms every report, else only batch ends
};

// The main window's lamps of the two sockets.
enum class TXmlLamp { Order, Resp };
enum class TLampColor { Black, Blue, Red };

QEL_INSTANCE_SLOT("gateway", TfrmComuXml, frmComuXml)

class TfrmComuXml : public QObject, public IComuXml, public IXmlAcctRoute {
    Q_OBJECT
public:
    // Connect ticks (100 ms) before the order socket gives up.
    static constexpr int kConnectTicks = 100;

    explicit TfrmComuXml(QObject* owner = nullptr, const TComuXmlSettings& settings = {});
    ~TfrmComuXml() override;

    TComuXmlSettings Settings;

    // What the form asks of the shell; the tests set their own.
    std::function<bool()> Logined;                       // nobody logged in without it
    std::function<void(TXmlLamp, TLampColor)> PaintLamp; // nothing without it
    // The proxy-side futures report socket's send, for the answers when
    // PROXYF is on; without it they go nowhere.
    std::function<void(const QByteArray&)> ProxyRespSend;
    // The report socket has connected: the futures category is ready.
    std::function<void()> OnRespConnected;

    // ---- Order socket -----------------------------------------------------------
    TGwSocket SktGwOrder;
    QTimer GwOrderTimer;    // 100 ms, connect supervision
    QTimer TimerOrderClose; // 30 ms, sends the XML send queue while connected
    QTimer ckGwOrderTimer;  // 1 s, started at connect; no action
    TFrameCutter FGwMsgBuf3;
    bool FOrderConnecting = false;
    int GwOrderTimeout = 0;

    // The send step: what a sender calls right after queueing its send.
    void TimerOrderCloseTimer();
    // What a sender does after queueing: sends at once and, on the order
    // socket, makes sure it connects.
    void SendQueued();
    // The connect count back to 0 and the connect timer on.
    void StartGwOrderWatch();
    void GwOrderTimerTimer();
    // One frame of the order socket or an "<ordret" of the proxy link.
    void ProcOrder(const QByteArray& aMsg) override;

    // ---- Report socket ------------------------------------------------------------
    TGwSocket SktGwResp;
    QTimer GwRespTimer;   // 100 ms, connect supervision
    QTimer ckGwRespTimer; // 1 s, silence watchdog
    QTimer Timer1;        // 100 ms, subscribes the remaining accounts
    TFrameCutter FGwMsgBuf31;
    bool FRespconnecting = false;
    int AccRespNum = 0;
    int ckGwRespTimeout = 0;
    int GwRespTimeout = 0;
    int FAckMatNoXml = 0;
    // Report frames waiting for the order worker, oldest first.
    QStringList FAcksQue;
    // The gateway's date-time from the last heartbeat.
    TDateTime SysDateTime = 0;

    // Starts the report stream: the connect timer opens the socket.
    void StartResp();
    bool RespConnected() const { return SktGwResp.Connected(); }
    // One report-stream frame, from the proxy-side stream or the journal
    // replay: with PROXYF on, its answers take the proxy-side stream.
    void ProcResp(const QByteArray& aMsg) { ProcResp(aMsg, Settings.PROXYF); }
    // answerOnProxy false: the answers go back on the report socket.
    void ProcResp(const QByteArray& aMsg, bool answerOnProxy);
    // The subscription of futures account i; the next index.
    int SendRespInit(int aAccRespNum);
    void doShowTime(const QString& st);
    void GwRespTimerTimer();
    void ckGwRespTimerTimer();
    void Timer1Timer();
    // The order worker's side of FAcksQue.
    bool AcksPending() const { return !FAcksQue.isEmpty(); }
    // Hands the oldest report frame to the report handling.
    void ProcAck();

    // ---- Account socket -------------------------------------------------------------
    TGwSocket SktGwAcc;
    QTimer GWAccTimeout; // 10 s, the reply time-out of the request in flight
    TFrameCutter FGwMsgBuf32;
    QString FLastAcc;
    TDateTime GetTimeAcctinfo = 0;
    // Requests waiting for the account socket, oldest first.
    QStringList FAccSend;

    // IXmlAcctRoute
    bool SendAcct(const QString& element, TXmlAcctPath path) override;

    // IComuXml: the account queries of the link go to the registered ones,
    // and so do the account lists of a proxy-link reply.
    bool GetAcctinfo(TXAcc* xacc, const QString& range) override;
    void ProcFtrSubacc(const TWenloXml& xml) override;
    void ProcFtrbaltlist(const TWenloXml& xml) override;
    void ProcFtrposilist(const TWenloXml& xml) override;
    void ProcFtrbestsumlist01(const TWenloXml& xml) override;

private:
    TRegistration acctRouteReg_;
    TRegistration comuXmlReg_;

    void SktGwOrderConnect();
    void SktGwOrderRead();
    void SktGwOrderDisconnect();
    void SktGwOrderError(QAbstractSocket::SocketError code);
    void SendOrderProxy();
    void SendOrderDirect();
    // Why the account checks refuse the order's account; empty when they pass.
    QString SendRefusal(TXOdr* odr);
    void FileSent(TXOdr* odr);
    void FailQueued();

    void SktGwRespConnect();
    void SktGwRespRead();
    void SktGwRespDisconnect();
    void SktGwRespError(QAbstractSocket::SocketError code);
    void SendResp(const QByteArray& answer, bool onProxy);
    void Confirm(const QString& msg, bool onProxy);

    void SktGwAccConnect();
    void SktGwAccRead();
    void SktGwAccDisconnect();
    void SktGwAccError(QAbstractSocket::SocketError code);
    void GWAccTimeoutTimer();
    // The request in flight is over (answered, timed out or lost): the
    // socket closes and the next waiting request goes.
    void AccDone();

    void Lamp(TXmlLamp lamp, TLampColor color);
    bool IsLogined() const { return Logined && Logined(); }

    bool FAccInFlight = false;

private:
    // Holds frmComuXml() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmComuXmlSlot(), this)};
};
