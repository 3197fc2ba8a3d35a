// The proxy link: connecting and keeping it, its send queue and sender, the
// receiver that cuts frames, and the direct gateway socket.
#include <algorithm>

#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "common/LogUtil.h"
#include "gateway/link/FormComu.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"

namespace {
const QString kProxyCannotConnect = QStringLiteral("Proxy 無法連線 請聯絡系統管理員");
const QString kProxySilentText = QStringLiteral("Proxy 斷線超過 %1 秒 ").arg(TfrmComu::kProxySilentSec);

QString ProxyErrorBox(int code)
{
    return QStringLiteral("Proxy 連線錯誤(") + QString::number(code) + QStringLiteral(") 請聯絡系統管理員");
}

QString AddressText(const QAbstractSocket& socket)
{
    return socket.peerAddress().toString() + QLatin1Char(':') + QString::number(socket.peerPort()) + QLatin1Char(':')
           + QString::number(socket.localPort());
}

QString MaskedText(const QByteArray& frame) { return FromAnsi(MaskForLog(QByteArrayView(frame))); }

bool IsXplPort(int port) { return port == GatePort(218) || port == GatePort(225); }
} // namespace

// ---- Connecting -------------------------------------------------------------

void TfrmComu::ProxyTimerTimer()
{
    if (SktProxy.Connected()) return;
    if (!ProxyConnecting && ProxyRetryWait > 0) {
        --ProxyRetryWait;
        return;
    }
    if (!ProxyConnecting) {
        const TSocketTarget& t = SktProxy.Target;
        LogToMain(QStringLiteral("ProXY Connecting(") + (t.Address.isEmpty() ? t.Host : t.Address) + QLatin1Char(':')
                  + QString::number(t.Port) + QStringLiteral(")..."));
        ProxyConnecting = true;
        SktProxy.Open();
    }
    if (!SktProxy.Connected()) {
        ++ProXYTimeout;
        LogToMain(QStringLiteral("ProXY Connecting(") + QString::number(ProXYTimeout) + QStringLiteral(") ..."));
        IComuShell* shell = GatewayServices().ComuShell.Get();
        if (!Logined() && ProXYTimeout % 10 == 0 && shell && shell->LoginStatusShowing())
            shell->LoginStatusAddErr(QStringLiteral("Proxy 連線逾時: ") + QString::number(ProXYTimeout / 10)
                                     + QStringLiteral("秒"));
    }
    if (ProXYTimeout > kProxyConnectTicks) {
        LogToMain(QStringLiteral("ProXY Connect Timeout (10 secs) ..."));
        SktProxy.Close();
        ProxyConnecting = false;
        ProXYTimeout = 0;
        if (!Logined()) {
            // The login dialog waits for the link and gives up once this timer stops.
            ProxyTimer.stop();
            if (IComuShell* shell = GatewayServices().ComuShell.Get()) shell->CloseLoginStatus();
            ShowMessage(kProxyCannotConnect);
        }
    }
}

void TfrmComu::SktProxyConnect()
{
    LogToMain(QStringLiteral("Proxy Connected:") + AddressText(SktProxy));
    // No Nagle delay: what is queued goes out at each turn of the event
    // loop; waiting for the peer's acknowledgement would only hold orders back.
    SktProxy.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    NewProxyStream();
    if (IGatewaySession* session = GatewayServices().Session.Get()) session->GetExternalIP();
    ProxyConnecting = false;
    ProXYTimeout = 0;
    ProxyBackoff = 0;
    ProxyRetryWait = 0;
    TimerProxyClose.start();
    LogToMain(QStringLiteral("TimerProxyClose.open"));
    if (FLoginCnt != 0) {
        // A new connection after login logs in again by itself, before
        // anything queued while the link was down.
        ProxyQ.prepend(LoginReq());
        if (!Settings.OldGetFile)
            if (IGatewaySession* session = GatewayServices().Session.Get()) session->SetReq077Str(LoginReq());
    }
}

void TfrmComu::NewProxyStream()
{
    // Nothing of an earlier connection carries over: its half frames can
    // never be completed, and its silence is not this connection's.
    ProxyHeard();
    FPXYBuf.Clear();
    FReadMask.Reset();
    DropSendTail();
}

// ---- Sending ------------------------------------------------------------------

void TfrmComu::ProxyHeard()
{
    FPrxyHeardMs = UtcNowMs();
    FPrxyHeardClock = ClockSourceChanges();
}

qint64 TfrmComu::ProxySilentMs()
{
    // A clock set anew (tests set it back and forth) starts the count again.
    if (FPrxyHeardClock != ClockSourceChanges()) ProxyHeard();
    return UtcNowMs() - FPrxyHeardMs;
}

void TfrmComu::SendOnProxy(const QByteArray& frame, const QString& logLine, TProxySend when)
{
    ProxyQ.append(frame);
    if (when == TProxySend::Now) TimerProxyCloseTimer();
    if (!logLine.isEmpty()) LogToMain(logLine);
}

void TfrmComu::TimerProxyCloseTimer()
{
    // The order send timers call in here too; the silence is counted on the
    // program clock, so it is the stated time whoever calls and however late.
    if (FRestarting) return;
    if (!SktProxy.Connected()) {
        // Silence counts only on a live link: a link that is down is the
        // connect timer's, and what is queued waits for the next connection.
        TimerProxyClose.stop();
        LogToMain(QStringLiteral("TimerProxyClose.close"));
        return;
    }
    if (const qint64 silent = ProxySilentMs(); silent >= kProxySilentSec * 1000LL) {
        FRestarting = true;
        TimerProxyClose.stop();
        ProxyTimer.stop();
        LogToMain(kProxySilentText + QStringLiteral(": ") + QString::number(silent) + QStringLiteral(" ms"));
        // Nobody may be at the desk: the notice waits in the error list and
        // the restart does not wait for it.
        AddErr(kProxySilentText);
        IComuShell* shell = GatewayServices().ComuShell.Get();
        if (!Settings.EnDebug && shell) shell->StartNewQEL();
        Terminate(QStringLiteral("TfrmComu.TimerProxyCloseTimer"), true);
        return;
    }
    // A frame the socket took only part of goes first, whole, before any other.
    if (!SendTail() || ProxyQ.isEmpty()) return;

    LogToMain(QStringLiteral("ProxyCloseTimer Start Sending"));
    while (!ProxyQ.isEmpty()) {
        const QByteArray queued = ProxyQ.takeFirst();
        // The frame without its last LF, as DelLastLF gives it, with no copy.
        const QByteArrayView frame =
            queued.endsWith(GateFrame::LF) ? QByteArrayView(queued).chopped(1) : QByteArrayView(queued);
        const qint64 room = std::max<qint64>(0, kSendWindow - SktProxy.bytesToWrite());
        const qint64 want = std::min<qint64>(room, frame.size());
        const qint64 sent = want > 0 ? std::max<qint64>(0, SktProxy.write(frame.data(), want)) : 0;
        const QByteArray masked = MaskForLog(frame);
        const QString line = QStringLiteral("ProxySend :") + FromAnsi(masked);
        LogToMain(line);
        // The developer window's copy is the log's one but in "demo2".
        DebugLog(IsDemo2 ? QStringLiteral("ProxySend :") + DevLogCopy(frame.toByteArray(), masked) : line);
        if (sent < frame.size()) {
            LogToMain(QStringLiteral("Proxy Send Error: Msg Len = ") + QString::number(frame.size())
                      + QStringLiteral(" Sent Len = ") + QString::number(sent));
            // The rest follows as the socket takes it; dropping it would
            // leave the gateway half a frame and spoil what comes after.
            FSendTail = frame.toByteArray();
            FSendTailAt = sent;
            break;
        }
    }
    if (SktProxy.bytesToWrite() >= kSendFlushBytes) SktProxy.flush();
}

void TfrmComu::ProxyAttemptFailed()
{
    ProxyBackoff = NextRetryWait(ProxyBackoff, kProxyFirstBackoffTicks, kProxyMaxBackoffTicks);
    ProxyRetryWait = ProxyBackoff;
}

bool TfrmComu::SendTail()
{
    if (FSendTailAt >= FSendTail.size()) {
        FSendTail.clear();
        FSendTailAt = 0;
        return true;
    }
    if (!SktProxy.Connected()) return false;
    const qint64 room = kSendWindow - SktProxy.bytesToWrite();
    if (room <= 0) return false;
    const qint64 want = std::min<qint64>(room, FSendTail.size() - FSendTailAt);
    const qint64 sent = SktProxy.write(FSendTail.constData() + FSendTailAt, want);
    if (sent > 0) FSendTailAt += sent;
    if (FSendTailAt < FSendTail.size()) return false;
    FSendTail.clear();
    FSendTailAt = 0;
    return true;
}

void TfrmComu::SktProxyWrite() { SendTail(); }

void TfrmComu::DropSendTail()
{
    if (ProxySendPending() > 0)
        LogToMain(QStringLiteral("Proxy Send Dropped: Msg Len = ") + QString::number(FSendTail.size())
                  + QStringLiteral(" Sent Len = ") + QString::number(FSendTailAt));
    FSendTail.clear();
    FSendTailAt = 0;
}

// ---- Receiving ----------------------------------------------------------------

void TfrmComu::SktProxyRead()
{
    ProxyHeard();
    const QByteArray data = SktProxy.readAll();
    if (data.isEmpty()) return;
    // A read is logged up to kLogFrameBytes; the mask still scans all of it.
    const QByteArray masked = FReadMask.Mask(data, kLogFrameBytes);
    const QString len = (data.size() > kLogFrameBytes ? QStringLiteral("...") : QString()) + QStringLiteral("||len:")
                        + QString::number(data.size());
    const QString line = QStringLiteral("ProxyRead : ") + FromAnsi(masked) + len;
    LogToMain(line);
    // The developer window's copy is the log's one but in "demo2".
    DebugLog(IsDemo2 ? QStringLiteral("ProxyRead : ") + DevLogCopy(data.left(kLogFrameBytes), masked) + len : line);

    FPXYBuf.Append(data);
    qsizetype held = 0;
    while (const auto frame = FPXYBuf.Next(&held)) {
        LogToMain(QStringLiteral("Length : ") + QString::number(held) + QLatin1Char(':') + QString::number(2 * held));
        RunCaught(QStringLiteral("TfrmComu.ProcProxyMsg"), [&] { ProcProxyMsg(*frame); });
    }
    if (FPXYBuf.Overflowed()) {
        // No reply is that large: the stream is lost, and a new connection
        // (the connect timer makes it) starts clean.
        LogToMain(QStringLiteral("Proxy Frame Overflow: ") + QString::number(FPXYBuf.Pending())
                  + QStringLiteral(" bytes without ETX, link reset"));
        FPXYBuf.Clear();
        SktProxy.Close();
    }
}

// ---- Failures -------------------------------------------------------------------

void TfrmComu::SktProxyError(QAbstractSocket::SocketError code)
{
    // A peer that closes is a disconnection, not an error.
    if (code == QAbstractSocket::RemoteHostClosedError) return;
    const QString link = AddressText(SktProxy);
    SktProxy.Close();
    LogToMain(QStringLiteral("Error: Proxy Socket ErrorCode=") + QString::number(code));
    LogToMain(QStringLiteral("Proxy Error:") + link + QStringLiteral(":ErrorCode=") + QString::number(code));
    if (Logined()) {
        // A refused or failed attempt is tried again soon, not after the
        // attempt's full time; a lost connection at the next tick.
        if (ProxyConnecting) {
            ProxyConnecting = false;
            ProXYTimeout = 0;
            ProxyAttemptFailed();
        }
        return;
    }
    ++LoginErrCnt;
    const QString count = QStringLiteral("SktProxyError and not login ") + QString::number(LoginErrCnt);
    LogToMain(count);
    ShowMessage(ProxyErrorBox(code));
    if (LoginErrCnt >= kProxyErrorsBeforeLogin) {
        ProxyTimer.stop();
        TimerProxyClose.stop();
        Terminate(count, false);
    }
}

void TfrmComu::SktProxyDisconnect()
{
    LogToMain(QStringLiteral("Proxy DisConnected"));
    DropSendTail();
    FPXYBuf.Clear();
    FReadMask.Reset();
}

// ---- Direct gateway socket ---------------------------------------------------

void TfrmComu::SktGWConnect()
{
    LogToMain(QStringLiteral("SktGW Connected:") + AddressText(SktGW));
    QByteArray req;
    if (IsXplPort(SktGW.Target.Port)) req = Build(TGwReq::Req218);
    SktGW.write(req);
    LogToMain(QStringLiteral("Req sent to APGW=") + MaskedText(req));
}

void TfrmComu::SktGWRead()
{
    FSktGwMsgBuf.Append(SktGW.readAll());
    if (const auto frame = FSktGwMsgBuf.Next()) {
        // One reply ends the exchange.
        const int port = SktGW.Target.Port;
        LogToMain(QStringLiteral("SktGW Rcvd(") + QString::number(port) + QStringLiteral(")=") + FrameLogCopy(*frame));
        if (IsXplPort(port)) Proc(TGwProc::ProcGetXPL, *frame);
        FSktGwMsgBuf.Clear();
        SktGW.Close();
        return;
    }
    if (FSktGwMsgBuf.Overflowed()) {
        LogToMain(QStringLiteral("SktGW Frame Overflow: ") + QString::number(FSktGwMsgBuf.Pending())
                  + QStringLiteral(" bytes without ETX"));
        FSktGwMsgBuf.Clear();
        SktGW.Close();
    }
}

void TfrmComu::SktGWError(QAbstractSocket::SocketError code)
{
    if (code == QAbstractSocket::RemoteHostClosedError) return;
    const int port = SktGW.Target.Port;
    LogToMain(GetSocketTarget(SktGW) + QLatin1Char('(') + QString::number(port) + QLatin1Char(')')
              + QStringLiteral(" SktGW Socket Error ") + QString::number(code) + QStringLiteral("!!"));
    if (port == GatePort(225)) {
        // The pending profit-and-loss query ends here.
        FQueries.SetAcc218(nullptr, 0);
    }
    FSktGwMsgBuf.Clear();
    SktGW.Close();
}

void TfrmComu::SktGWDisconnect() { LogToMain(QStringLiteral("SktGW DisConnected")); }
