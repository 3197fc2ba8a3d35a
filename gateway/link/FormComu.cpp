// The form itself: its sockets and timers, and its ways to the services
// around it.
#include "gateway/link/FormComu.h"
#include "common/LogUtil.h"

#include <QNetworkReply>

#include "model/trading/AccDefs.h"
#include "model/market/Contracts.h"
#include "gateway/session/SessionGlobals.h"
#include "common/Sinks.h"

// Both frame cutters get the same bound, MaxFrameBytes, for an incomplete frame. The two proxy
// timers receive their intervals and slots here but are not started here.
TfrmComu::TfrmComu(QObject* owner, const TComuSettings& settings)
    : QObject(owner),
      Settings(settings),
      FPXYBuf(settings.MaxFrameBytes),
      FSktGwMsgBuf(settings.MaxFrameBytes)
{
    ProxyHeard();
    // This interval is the unit of the tick constants: kProxyConnectTicks of 100 gives an attempt
    // 10 seconds, and the longest back-off of 10 ticks is 1 second.
    ProxyTimer.setInterval(100);
    TimerProxyClose.setInterval(30);
    connect(&ProxyTimer, &QTimer::timeout, this, &TfrmComu::ProxyTimerTimer);
    connect(&TimerProxyClose, &QTimer::timeout, this, &TfrmComu::TimerProxyCloseTimer);

    // Reads come in pieces of at most this much, so one read never holds
    // more than a bounded part of a large reply.
    SktProxy.setReadBufferSize(1024 * 1024);
    connect(&SktProxy, &QAbstractSocket::connected, this,
            CaughtSlot("TfrmComu.SktProxyConnect", this, &TfrmComu::SktProxyConnect));
    connect(&SktProxy, &QIODevice::readyRead, this, CaughtSlot("TfrmComu.SktProxyRead", this, &TfrmComu::SktProxyRead));
    connect(&SktProxy, &QAbstractSocket::errorOccurred, this,
            CaughtSlot("TfrmComu.SktProxyError", this, &TfrmComu::SktProxyError));
    connect(&SktProxy, &QAbstractSocket::disconnected, this,
            CaughtSlot("TfrmComu.SktProxyDisconnect", this, &TfrmComu::SktProxyDisconnect));
    connect(&SktProxy, &QIODevice::bytesWritten, this, &TfrmComu::SktProxyWrite);

    // Only the host is fixed here; the port depends on the request, and GetXPL, for one, sets it
    // just before opening the socket.
    SetSocketTarget(SktGW.Target, settings.GatewayHost);
    SktGW.setReadBufferSize(1024 * 1024);
    connect(&SktGW, &QAbstractSocket::connected, this,
            CaughtSlot("TfrmComu.SktGWConnect", this, &TfrmComu::SktGWConnect));
    connect(&SktGW, &QIODevice::readyRead, this, CaughtSlot("TfrmComu.SktGWRead", this, &TfrmComu::SktGWRead));
    connect(&SktGW, &QAbstractSocket::errorOccurred, this,
            CaughtSlot("TfrmComu.SktGWError", this, &TfrmComu::SktGWError));
    connect(&SktGW, &QAbstractSocket::disconnected, this,
            CaughtSlot("TfrmComu.SktGWDisconnect", this, &TfrmComu::SktGWDisconnect));
    InitSession();
    InitSeqNo();
    InitSendTimers();
    InitAcctQuery();
}

// Cuts the signals first and aborts second, since aborting a connected socket emits disconnected
// at once and would call back into a form being destroyed.
TfrmComu::~TfrmComu()
{
    // The sockets outlive this body and may still signal while they close.
    SktProxy.disconnect(this);
    SktGW.disconnect(this);
    SktZip.disconnect(this);
    SktQELServer.disconnect(this);
    SktProxy.abort();
    SktQELServer.abort();
    SktGW.abort();
    SktZip.abort();
    // Null when no IP-echo request is out. Aborting a running reply emits finished, so it too is
    // disconnected first.
    if (FIpReply) {
        FIpReply->disconnect(this);
        FIpReply->abort();
    }
    // The global may point at the list this form owns, which is freed with the members. It is
    // cleared only in that case; a list from elsewhere stays in place.
    if (ELoginAccs == FELoginAccs.get()) ELoginAccs = nullptr;
    // Gives up the frmComu slot while the members still exist, before their own destruction
    // begins.
    instanceSlot_.Reset();
}

// Without a shell nobody counts as logged in.
bool TfrmComu::Logined() const
{
    IComuShell* shell = GatewayServices().ComuShell.Get();
    return shell && shell->Logined();
}

// Without a shell the text goes to the error list, so the user's message is not lost.
void TfrmComu::ShowMessage(const QString& text)
{
    if (IComuShell* shell = GatewayServices().ComuShell.Get()) shell->ShowMessage(text);
    else AddErr(text);
}

// Without a shell nothing is stopped: the reason is only logged and isSaveINI has no effect.
void TfrmComu::Terminate(const QString& reason, bool isSaveINI)
{
    if (IComuShell* shell = GatewayServices().ComuShell.Get()) shell->doTerminat(reason, isSaveINI);
    else LogToMain(QStringLiteral("doTerminat ") + reason);
}

void TfrmComu::DebugLog(const QString& text)
{
    if (IComuShell* shell = GatewayServices().ComuShell.Get()) shell->DebugLog(text);
}

// Gives an empty array without a session; SendOnProxy accepts an empty frame at no cost.
QByteArray TfrmComu::Build(TGwReq req, TAccObj* obj)
{
    IGatewaySession* session = GatewayServices().Session.Get();
    return session ? session->BuildReq(req, obj) : QByteArray();
}

// Without a session the reply is dropped silently.
void TfrmComu::Proc(TGwProc proc, const QByteArray& frame)
{
    if (IGatewaySession* session = GatewayServices().Session.Get()) session->ProcReply(proc, frame);
}

QByteArray TfrmComu::LoginReq() { return Build(Settings.En077 ? TGwReq::Req077 : TGwReq::Req007); }

void TfrmComu::ChkPThread()
{
    if (IOrderWorker* worker = GatewayServices().Worker.Get()) worker->ChkPThread();
}
