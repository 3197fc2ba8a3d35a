// The XML futures gateway's report stream: the subscriptions, the
// confirmations and heartbeat replies, the gateway time of the heartbeat,
// the connect supervision and the silence watchdog of the report socket.
#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "gateway/xml/FormComuXml.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "gateway/session/SessionGlobals.h"
#include "common/LogUtil.h"
#include "common/Sinks.h"
#include "common/WenloXml.h"

#include <QHostAddress>
#include <QTime>

namespace {

// Peer address, peer port and local port joined by colons, so the log lines of one connection can
// be told from those of the next by the local port.
QString Endpoint(const QAbstractSocket& s)
{
    return s.peerAddress().toString() + QLatin1Char(':') + QString::number(s.peerPort()) + QLatin1Char(':')
           + QString::number(s.localPort());
}

TDateTime TimeOfDay(TDateTime dt) { return dt - DateOf(dt); }

} // namespace

// Opens nothing itself: a tick of GwRespTimer does. Calling it again while the timer runs only
// puts the connect count back to 0.
void TfrmComuXml::StartResp()
{
    GwRespTimeout = 0;
    if (!GwRespTimer.isActive()) GwRespTimer.start();
}

void TfrmComuXml::ProcResp(const QByteArray& aMsg, bool answerOnProxy)
{
    // Frames of the proxy-side stream and the journal replay come straight here, past
    // SktGwRespRead, so the silence count is reset here too.
    ckGwRespTimeout = 0;
    const QString msg = FromAnsi(aMsg);
    QelLog(QStringLiteral("ProcResp Start=[") + LogCut(msg) + QLatin1Char(']'));
    if (IsXmlFrame(msg, QStringLiteral("ack"))) {
        QelLog(QStringLiteral("ProcResp Start=1"));
        // Queued before the worker is called, so AcksPending() is already true when ChkPThread
        // runs. ProcAck takes the frames out later in the same order.
        FAcksQue.append(msg);
        if (IOrderWorker* worker = GatewayServices().Worker.Get()) worker->ChkPThread();
        QelLog(QStringLiteral("MFAcksQue=") + QString::number(FAcksQue.count()));
        // With RetType 1 the confirmation goes out on arrival, while the report may still wait in
        // FAcksQue. With other values only the "ackend" frame is confirmed.
        if (Settings.RetType == 1) Confirm(msg, answerOnProxy);
    } else if (IsXmlFrame(msg, QStringLiteral("ackend"))) {
        Confirm(msg, answerOnProxy);
    } else if (IsXmlFrame(msg, QStringLiteral("hello"))) {
        // The reply carries this host's local time, not the gateway's: 09:05:07.012 is sent as
        // 090507012.
        const QByteArray answer = GateFrame::Make(
            QByteArrayLiteral("<helloret time='")
                + QTime::currentTime().toString(QStringLiteral("hhmmsszzz")).toLatin1() + QByteArrayLiteral("' />"),
            GateFrame::TEnd::ETX);
        SendResp(answer, answerOnProxy);
        doShowTime(GetXmlAttr(msg, QStringLiteral("time")));
    } else {
        QelLog(QStringLiteral("ProcResp xml Err:") + LogCut(msg));
    }
    QelLog(QStringLiteral("ProcResp End"));
}

// Echoes the lineno of the received frame, which tells the gateway which report is being
// confirmed.
void TfrmComuXml::Confirm(const QString& msg, bool onProxy)
{
    const QByteArray answer =
        GateFrame::Make(QByteArrayLiteral("<ackret lineno='") + ToAnsi(GetXmlAttr(msg, QStringLiteral("lineno")))
                        + QByteArrayLiteral("'>"));
    const QString logged = QStringLiteral("Pemlo Resp send=[") + FromAnsi(answer) + QLatin1Char(']');
    QelLog(logged);
    if (IComuShell* shell = GatewayServices().ComuShell.Get()) shell->DebugLog(logged);
    SendResp(answer, onProxy);
}

void TfrmComuXml::SendResp(const QByteArray& answer, bool onProxy)
{
    if (onProxy) {
        // The proxy-side stream logs what it sends.
        if (ProxyRespSend) ProxyRespSend(answer);
        return;
    }
    // An answer is not kept for later: with the socket down nothing is written and -1 is logged as
    // the sent count.
    const qint64 sent = SktGwResp.Connected() ? SktGwResp.write(answer) : -1;
    LogSocketData(SktGwResp, true, answer, QString(), sent);
}

void TfrmComuXml::doShowTime(const QString& st)
{
    if (!st.isEmpty()) {
        // Only a whole "HHNNSSZZZ" of a real time of day moves the clock.
        bool ok = st.size() == 9;
        for (QChar c : st) ok = ok && c.isDigit();
        if (ok) {
            const int h = st.mid(0, 2).toInt(), n = st.mid(2, 2).toInt(), s = st.mid(4, 2).toInt(),
                      z = st.mid(6, 3).toInt();
            // The date part of SysDateTime stays and only the time of day is replaced: "093015250"
            // gives 09:30:15.250. Milliseconds need no check, since three digits cannot exceed
            // 999.
            if (h < 24 && n < 60 && s < 60) SysDateTime = DateOf(SysDateTime) + EncodeTime(h, n, s, z);
        }
    }
    HostClockOffset = TimeOfDay(SysDateTime) - TimeOfDay(NowUtc8());
    HostDate = SysDateTime;
}

// An index outside the account list sends nothing but still returns the next index, which is what
// lets Timer1Timer run past the end and stop. With EnFtrSubacc off, RetType 2 and account 123 the
// element is <req lineno="0" rettype="2" range0="acno='123'"/>.
int TfrmComuXml::SendRespInit(int aAccRespNum)
{
    TXAccList* accs = XAccList();
    if (!accs || aAccRespNum < 0 || aAccRespNum >= accs->count()) return aAccRespNum + 1;
    const TXAcc* acc = accs->GetXAcc(aAccRespNum);
    const QString DQ = QStringLiteral("\""), SQ = QStringLiteral("'");
    QString range;
    if (!EnFtrSubacc) {
        range = QStringLiteral("range0=") + DQ + QStringLiteral("acno=") + SQ + acc->AccNo + SQ + DQ;
    } else {
        range = QStringLiteral("range0=") + DQ + QStringLiteral("acno=") + SQ + acc->GetSuperAcc() + SQ + DQ
                + QLatin1Char(' ');
        // An account without a subaccount is subscribed by its GetSuperAcc() number alone.
        if (!acc->subacct.isEmpty())
            range += QStringLiteral("range1=") + DQ + QStringLiteral("subacct=") + SQ + acc->subacct + SQ + DQ;
    }
    QString element = QStringLiteral("<req lineno=") + DQ + QString::number(FAckMatNoXml) + DQ;
    if (Settings.RetType != 1) element += QStringLiteral(" rettype=") + DQ + QString::number(Settings.RetType) + DQ;
    element += QLatin1Char(' ') + range + QStringLiteral("/>");
    const QByteArray frame = GateFrame::Make(ToAnsi(element));
    QelLog(QStringLiteral("Pemlo Resp Ack Socket Send=[") + FromAnsi(frame) + QLatin1Char(']'));
    if (SktGwResp.Connected()) SktGwResp.write(frame);
    return aAccRespNum + 1;
}

// Sends one subscription per tick. With two accounts, the connect sends index 0, the first tick
// sends index 1 and leaves AccRespNum at 2, and the second sends nothing, makes it 3 and stops the
// timer.
void TfrmComuXml::Timer1Timer()
{
    AccRespNum = SendRespInit(AccRespNum);
    TXAccList* accs = XAccList();
    if ((accs ? accs->count() : 0) < AccRespNum) Timer1.stop();
}

void TfrmComuXml::SktGwRespConnect()
{
    // Bytes of a frame cut off by the last disconnect must not be joined to the first frame of
    // this connection.
    FGwMsgBuf31.Clear();
    FRespconnecting = false;
    QelLog(QStringLiteral("SktGwResp Connected:") + Endpoint(SktGwResp));
    // Answers leave at once; set again now that the connection exists.
    SktGwResp.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QelLog(QStringLiteral("SktGwResp Set Socket TCP_NODELAY:")
           + QString::number(SktGwResp.socketOption(QAbstractSocket::LowDelayOption).toInt()) + QStringLiteral(",4"));
    // Must come before SendRespInit, which writes this number into the request's lineno. Every
    // connection subscribes all accounts again from index 0.
    FAckMatNoXml = 0;
    AccRespNum = SendRespInit(0);
    Timer1.start();
    Lamp(TXmlLamp::Resp, TLampColor::Blue);
    ckGwRespTimer.start();
    if (OnRespConnected) OnRespConnected();
}

void TfrmComuXml::SktGwRespRead()
{
    const QByteArray data = SktGwResp.readAll();
    QelLog(QStringLiteral("SktGwRespRead(") + QString::number(data.size()) + QStringLiteral(") : ")
           + LogCut(QByteArrayView(data)));
    // Any bytes count as a sign of life, even when they do not yet complete a frame.
    ckGwRespTimeout = 0;
    FGwMsgBuf31.Append(data);
    // What came on this socket is answered on it, whatever road the
    // proxy-side stream would take.
    while (auto frame = FGwMsgBuf31.Next())
        RunCaught(QStringLiteral("TfrmComuXml.ProcResp"), [&] { ProcResp(*frame, false); });
}

void TfrmComuXml::GwRespTimerTimer()
{
    // Opens only from the unconnected state, so a connect still under way is not started a second
    // time.
    if (SktGwResp.state() == QAbstractSocket::UnconnectedState) {
        QelLog(QStringLiteral("SktGwResp Connecting...Port:") + QString::number(SktGwResp.Target.Port));
        SktGwResp.Open();
        QelLog(QStringLiteral("SktGwResp Set Socket TCP_NODELAY"));
        SktGwResp.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        FRespconnecting = true;
    }
    // The timer keeps running while connected. That is how a dropped connection is reopened, as
    // SktGwRespDisconnect starts nothing itself.
    if (SktGwResp.Connected()) {
        GwRespTimeout = 0;
        return;
    }
    // Counts 1 to 100 wait; the 101st tick, about ten seconds on, gives up this connect.
    if (++GwRespTimeout <= kConnectTicks) return;
    if (!IsLogined()) {
        GwRespTimer.stop();
        Lamp(TXmlLamp::Resp, TLampColor::Black);
    }
    QelLog(QStringLiteral("SktGwResp Connect Timeout (10 secs) ..."));
    SktGwResp.Close();
}

// Closes a connection that has been silent for skttimeout ticks, 45 seconds by default, and leaves
// the reopening to GwRespTimer, which it starts if it had stopped.
void TfrmComuXml::ckGwRespTimerTimer()
{
    if (Product_NO == 99) return;
    if (++ckGwRespTimeout < Settings.skttimeout) return;
    ckGwRespTimeout = 0;
    SktGwResp.Close();
    QelLog(QStringLiteral("SktGwResp Retry Connnecting..."));
    if (!GwRespTimer.isActive()) GwRespTimer.start();
}

void TfrmComuXml::SktGwRespDisconnect()
{
    QelLog(QStringLiteral("SktGwResp Disconnect:") + Endpoint(SktGwResp));
    FRespconnecting = false;
}

void TfrmComuXml::SktGwRespError(QAbstractSocket::SocketError)
{
    QelLog(QStringLiteral("SktGwResp Socket Error:") + Endpoint(SktGwResp));
    Lamp(TXmlLamp::Resp, GwRespTimeout > kConnectTicks ? TLampColor::Black : TLampColor::Red);
    FRespconnecting = false;
    SktGwResp.Close();
    // Moves the silence count close to its limit: with the defaults it becomes 45 - 3 = 42, so the
    // third watchdog tick reaches 45 and reconnects, unless data resets the count first.
    ckGwRespTimeout = Settings.skttimeout - Settings.sktreconntime;
}

void TfrmComuXml::ProcAck()
{
    if (FAcksQue.isEmpty()) return;
    // Taken off the queue before it is handled, so a nested call gets the next frame and not this
    // one again.
    const QString line = FAcksQue.takeFirst();
    if (IXmlReportSink* sink = GatewayServices().XmlReports.Get()) sink->ProcNewXOdr(line);
}
