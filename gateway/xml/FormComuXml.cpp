// The XML futures gateway's form: its sockets, the order path and the
// account socket. The report stream is in FormComuXmlResp.cpp.
#include "gateway/xml/FormComuXml.h"

#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "gateway/link/FormComu.h"
#include "model/trading/OdrDefs.h"
#include "model/core/QELGlobals.h"
#include "common/LogUtil.h"
#include "common/Sinks.h"
#include "common/SysInfo.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "model/wire/XOdrReq.h"

#include <QHostAddress>

namespace {

// Peer address, peer port and local port, joined by colons. The local port helps to tell one
// connection from the next in the log.
QString Endpoint(const QAbstractSocket& s)
{
    return s.peerAddress().toString() + QLatin1Char(':') + QString::number(s.peerPort()) + QLatin1Char(':')
           + QString::number(s.localPort());
}

// What a send could not do once the order socket gave up, by kind.
QString DisconnectedText(const QString& exectype)
{
    if (exectype == QLatin1String("0")) return QStringLiteral("已斷線無法下單!!");
    if (exectype == QLatin1String("4")) return QStringLiteral("已斷線無法刪單");
    if (exectype == QLatin1String("5")) return QStringLiteral("已斷線無法減量");
    if (exectype == QLatin1String("M")) return QStringLiteral("已斷線無法改價");
    if (exectype == QLatin1String("I")) return QStringLiteral("已斷線無法查詢");
    return QStringLiteral("已斷線無法處理");
}

// Looks the order up by KeyFail() first, so a second failure under the same key adds nothing.
// Exceptions end here, which lets the loop in FailQueued go on to the sends behind.
void FileFailed(TXOdr* odr)
{
    TXOdrsFail& fail = XOdrBooks().XOdrsFail;
    try {
        if (!fail.FindXOdr(odr->KeyFail())) fail.AddXOdr(odr);
    } catch (const std::exception& e) {
        // Already failed under that key: the first entry stays.
        QelLog(QStringLiteral("XOdrsFail.AddXOdr ") + EscapeControls(QString::fromUtf8(e.what())));
    }
}

} // namespace

TfrmComuXml::TfrmComuXml(QObject* owner, const TComuXmlSettings& settings) : QObject(owner), Settings(settings)
{
    setObjectName(QStringLiteral("frmComuXml"));
    SetSocketTarget(SktGwOrder.Target, Settings.IP);
    SetSocketTarget(SktGwResp.Target, Settings.IP);
    SetSocketTarget(SktGwAcc.Target, Settings.IP);
    SktGwOrder.Target.Port = Settings.port_order;
    // With PROXYF set the report socket goes to PROXY902 instead of port_resp; the order and
    // account ports do not depend on it.
    SktGwResp.Target.Port = Settings.PROXYF ? Settings.PROXY902 : Settings.port_resp;
    SktGwAcc.Target.Port = Settings.port_acc;

    // Intervals are in milliseconds. GwOrderTimerTimer counts its ticks against kConnectTicks, so
    // another interval here also changes how long a connect may take: ten seconds are 100 ticks of
    // 100 ms.
    GwOrderTimer.setInterval(100);
    TimerOrderClose.setInterval(30);
    ckGwOrderTimer.setInterval(1000);
    GwRespTimer.setInterval(100);
    ckGwRespTimer.setInterval(1000);
    Timer1.setInterval(100);
    GWAccTimeout.setInterval(10000);
    GWAccTimeout.setSingleShot(true);

    connect(&GwOrderTimer, &QTimer::timeout, this, &TfrmComuXml::GwOrderTimerTimer);
    connect(&TimerOrderClose, &QTimer::timeout, this, &TfrmComuXml::TimerOrderCloseTimer);
    connect(&GwRespTimer, &QTimer::timeout, this, &TfrmComuXml::GwRespTimerTimer);
    connect(&ckGwRespTimer, &QTimer::timeout, this, &TfrmComuXml::ckGwRespTimerTimer);
    connect(&Timer1, &QTimer::timeout, this, &TfrmComuXml::Timer1Timer);
    connect(&GWAccTimeout, &QTimer::timeout, this, &TfrmComuXml::GWAccTimeoutTimer);

    connect(&SktGwOrder, &QAbstractSocket::connected, this,
            CaughtSlot("TfrmComuXml.SktGwOrderConnect", this, &TfrmComuXml::SktGwOrderConnect));
    connect(&SktGwOrder, &QIODevice::readyRead, this,
            CaughtSlot("TfrmComuXml.SktGwOrderRead", this, &TfrmComuXml::SktGwOrderRead));
    connect(&SktGwOrder, &QAbstractSocket::disconnected, this,
            CaughtSlot("TfrmComuXml.SktGwOrderDisconnect", this, &TfrmComuXml::SktGwOrderDisconnect));
    connect(&SktGwOrder, &QAbstractSocket::errorOccurred, this,
            CaughtSlot("TfrmComuXml.SktGwOrderError", this, &TfrmComuXml::SktGwOrderError));
    connect(&SktGwResp, &QAbstractSocket::connected, this,
            CaughtSlot("TfrmComuXml.SktGwRespConnect", this, &TfrmComuXml::SktGwRespConnect));
    connect(&SktGwResp, &QIODevice::readyRead, this,
            CaughtSlot("TfrmComuXml.SktGwRespRead", this, &TfrmComuXml::SktGwRespRead));
    connect(&SktGwResp, &QAbstractSocket::disconnected, this,
            CaughtSlot("TfrmComuXml.SktGwRespDisconnect", this, &TfrmComuXml::SktGwRespDisconnect));
    connect(&SktGwResp, &QAbstractSocket::errorOccurred, this,
            CaughtSlot("TfrmComuXml.SktGwRespError", this, &TfrmComuXml::SktGwRespError));
    connect(&SktGwAcc, &QAbstractSocket::connected, this,
            CaughtSlot("TfrmComuXml.SktGwAccConnect", this, &TfrmComuXml::SktGwAccConnect));
    connect(&SktGwAcc, &QIODevice::readyRead, this,
            CaughtSlot("TfrmComuXml.SktGwAccRead", this, &TfrmComuXml::SktGwAccRead));
    connect(&SktGwAcc, &QAbstractSocket::disconnected, this,
            CaughtSlot("TfrmComuXml.SktGwAccDisconnect", this, &TfrmComuXml::SktGwAccDisconnect));
    connect(&SktGwAcc, &QAbstractSocket::errorOccurred, this,
            CaughtSlot("TfrmComuXml.SktGwAccError", this, &TfrmComuXml::SktGwAccError));

    SysDateTime = NowUtc8();
    GetTimeAcctinfo = 0;
    // What a test registered first stays.
    acctRouteReg_ = TRegistration::TryRegister(GatewayServices().XmlAcctRoute, this);
    comuXmlReg_ = TRegistration::TryRegister(GatewayServices().ComuXml, this);
}

TfrmComuXml::~TfrmComuXml()
{
    // The registrations are given up before the sockets are cut off, so that nobody is handed this
    // form while it is being destroyed.
    acctRouteReg_.Reset();
    comuXmlReg_.Reset();
    instanceSlot_.Reset();
    // Closing now would run the handlers on a form half gone.
    for (QAbstractSocket* s : {static_cast<QAbstractSocket*>(&SktGwOrder), static_cast<QAbstractSocket*>(&SktGwResp),
                               static_cast<QAbstractSocket*>(&SktGwAcc)})
        s->disconnect(this);
}

void TfrmComuXml::Lamp(TXmlLamp lamp, TLampColor color)
{
    // PaintLamp may be unset; the colour is then dropped, not kept for later.
    if (PaintLamp) PaintLamp(lamp, color);
}

// ---- Order path ---------------------------------------------------------------------

void TfrmComuXml::SendQueued()
{
    // Tries to send at once instead of waiting for the next 30 ms tick. If the order socket is
    // down, this call just logs the waiting keys, and the watch started below opens the socket
    // and, in the end, fails what could not go.
    TimerOrderCloseTimer();
    if (!Settings.PROXY) StartGwOrderWatch();
}

void TfrmComuXml::StartGwOrderWatch()
{
    // Set back even when the timer already runs, so a new send gets the full wait: with 60 ticks
    // counted, the next send starts again from 0.
    GwOrderTimeout = 0;
    if (!GwOrderTimer.isActive()) GwOrderTimer.start();
}

void TfrmComuXml::TimerOrderCloseTimer()
{
    // Chooses the road for the whole queue. The proxy road needs both PROXY and PROXYF; otherwise
    // the order socket is used. While that socket is not connected the queue is left untouched, so
    // its sends can still go after a reconnect.
    TXOdrsNewSend& queue = XOdrBooks().XOdrsNewSend;
    if (queue.isEmpty()) return;
    if (Settings.PROXY && Settings.PROXYF) {
        SendOrderProxy();
    } else if (SktGwOrder.Connected()) {
        SendOrderDirect();
    } else {
        QString keys;
        for (qsizetype i = 0; i < queue.count(); ++i) keys += queue.key(i) + QLatin1Char('\n');
        QelLog(QStringLiteral("SktGwOrder not Active : (") + QString::number(queue.count()) + QStringLiteral(") - ")
               + keys);
    }
}

QString TfrmComuXml::SendRefusal(TXOdr* odr)
{
    // An empty text means the send may go, which is also the answer when no checks are registered
    // or the entry has no order. The cast is unchecked: XAcc() has to point at a TAccObj.
    IXOdrSendChecks* c = XOdrSendChecks();
    if (!c || !odr) return {};
    return XOdrAccountRefusal(*c, static_cast<TAccObj*>(odr->XAcc()));
}

namespace {

// A refused new order fails with its text, so it shows in the failed book
// instead of vanishing; a refused change leaves its order as it stands.
void FailRefusedNew(const TXOdrNewSend& send, const QString& refusal)
{
    if (send.XOdr() && send.Exectype() == QLatin1String("0")) FailXOdrSend(*send.XOdr(), refusal);
}

// Queues the order's text for signing; a text that cannot be built whole
// is not signed (the builder has logged why).
void SignXOdr(TXOdr* odr)
{
    // Does nothing unless External is set and the checks are registered. An exception ends here,
    // so it does not break off the send loop of the caller.
    IXOdrSendChecks* c = XOdrSendChecks();
    if (!External || !c || !odr) return;
    try {
        c->NewCAOdr(static_cast<TAccObj*>(odr->XAcc()), GetNewXOdrCAText(*odr));
    } catch (const std::exception& e) {
        QelLog(QStringLiteral("NewCAOdr ") + EscapeControls(QString::fromUtf8(e.what())));
    }
}

// The frame of the first send; empty, with a new order failed, when it
// cannot be built.
QByteArray BuildFirst(TXOdrsNewSend& queue, QString& exectype, TXOdr*& odr)
{
    // Leaves the entry in the queue; the caller removes it. exectype and odr are filled before the
    // frame is built, so they hold on the failure path too and can still be used once the entry is
    // gone.
    const TXOdrNewSend* send = queue.GetSend(0);
    exectype = send->Exectype();
    odr = send->XOdr();
    try {
        return ToAnsi(GetSendXML(*send));
    } catch (const EXOdrReqError& e) {
        QelLog(QStringLiteral("GetSendXML error ") + e.Text());
        if (odr && exectype == QLatin1String("0")) FailXOdrSend(*odr, e.Text());
    } catch (const std::exception& e) {
        QelLog(QStringLiteral("GetSendXML error ") + QString::fromUtf8(e.what()));
        // Just a new order is failed. When the frame of a change cannot be built, the log line is
        // all that comes of it and the order keeps its status.
        if (odr && exectype == QLatin1String("0")) FailXOdrSend(*odr, QString::fromUtf8(e.what()));
    }
    return {};
}

} // namespace

void TfrmComuXml::SendOrderProxy()
{
    // Empties the queue in one pass, because each way through the loop removes the first entry.
    TXOdrsNewSend& queue = XOdrBooks().XOdrsNewSend;
    while (!queue.isEmpty()) {
        QelLog(QStringLiteral("TimerOrderClose1"));
        // The same checks as on the order socket: the road an order takes
        // must not decide whether a parent account may trade. No timer
        // drains this road, so the sends behind a refused one go now.
        if (const QString refusal = SendRefusal(queue.GetSend(0)->XOdr()); !refusal.isEmpty()) {
            FailRefusedNew(*queue.GetSend(0), refusal);
            queue.removeAt(0);
            continue;
        }
        QString exectype;
        TXOdr* odr = nullptr;
        const QByteArray frame = BuildFirst(queue, exectype, odr);
        SignXOdr(odr);
        // Removed before the send; frame, exectype and odr are held outside the queue by now.
        queue.removeAt(0);
        if (frame.isEmpty() || !frmComu()) continue;
        frmComu()->SendOnProxy(frame, QStringLiteral("Pemlo Order Add ProxyQ") + FromAnsi(frame),
                               TfrmComu::TProxySend::Now);
        if (exectype == QLatin1String("0") && odr) FileSent(odr);
    }
}

void TfrmComuXml::SendOrderDirect()
{
    // Takes entries from the front while the socket stays connected. Take a refused new order with
    // two cancels behind it: here the order is failed and the pass ends, and the cancels go about
    // 30 ms later, whereas SendOrderProxy sends them in the same pass.
    TXOdrsNewSend& queue = XOdrBooks().XOdrsNewSend;
    while (!queue.isEmpty() && SktGwOrder.Connected()) {
        QelLog(QStringLiteral("TimerOrderClose1"));
        // A refused send ends the pass; the sends behind it go on the next tick.
        if (const QString refusal = SendRefusal(queue.GetSend(0)->XOdr()); !refusal.isEmpty()) {
            FailRefusedNew(*queue.GetSend(0), refusal);
            queue.removeAt(0);
            return;
        }
        QString exectype;
        TXOdr* odr = nullptr;
        SignXOdr(queue.GetSend(0)->XOdr());
        const QByteArray frame = BuildFirst(queue, exectype, odr);
        if (frame.isEmpty()) {
            queue.removeAt(0);
            continue;
        }
        // The count is what the socket took into its buffer, not what the gateway received. A
        // rejection comes later, as a frame to ProcOrder.
        const qint64 sent = SktGwOrder.write(frame);
        LogSocketData(SktGwOrder, true, frame, QString(), sent);
        // Also true for -1, which write returns on an error.
        if (sent < frame.size()) {
            QelLog(QStringLiteral("Pemlo Order Send Error ") + QString::number(frame.size()) + QStringLiteral(" <> ")
                   + QString::number(sent));
            queue.removeAt(0);
            return;
        }
        queue.removeAt(0);
        // Done for new orders alone, since a change or cancel concerns an order that already
        // exists.
        if (exectype == QLatin1String("0") && odr) FileSent(odr);
    }
}

void TfrmComuXml::FileSent(TXOdr* odr)
{
    // ProcOrder looks in XOdrsSent to find the order a rejection belongs to, so a new order has to
    // be filed there before its answer is read. Both books get the same pointer.
    QelLog(QStringLiteral("Pemlo XOdr AskNo:") + odr->AckNo());
    TXOdrBooks& books = XOdrBooks();
    books.XOdrsSent.AddXOdr(odr);
    books.XOdrsDisp.AddXOdr(odr);
}

void TfrmComuXml::GwOrderTimerTimer()
{
    // Runs every 100 ms and keeps running after the connect, so it also brings a dropped
    // connection back: the next tick finds the socket unconnected and opens it again.
    if (SktGwOrder.state() == QAbstractSocket::UnconnectedState) {
        QelLog(QStringLiteral("SktGwOrder Connecting...Port:") + GetSocketTarget(SktGwOrder) + QLatin1Char(':')
               + QString::number(SktGwOrder.Target.Port));
        SktGwOrder.Open();
        FOrderConnecting = true;
    }
    if (SktGwOrder.Connected()) {
        GwOrderTimeout = 0;
        return;
    }
    // Counts the ticks without a connection across several attempts: a refused connect does not
    // reset it, a successful one does. The tick after kConnectTicks is the one that gives up.
    if (++GwOrderTimeout <= kConnectTicks) return;
    QelLog(QStringLiteral("SktGwOrder Connect Timeout (10 secs) ..."));
    // Ends the retries. The socket stays closed until StartGwOrderWatch starts the timer again,
    // for example with the next SendQueued.
    GwOrderTimer.stop();
    TimerOrderClose.stop();
    FOrderConnecting = false;
    SktGwOrder.Close();
    if (!XOdrBooks().XOdrsNewSend.isEmpty()) {
        QelLog(QStringLiteral("SktGwOrder port:") + QString::number(SktGwOrder.Target.Port)
               + QStringLiteral(" 已斷線"));
        FailQueued();
    }
    if (!IsLogined()) {
        GwOrderTimer.stop();
        Lamp(TXmlLamp::Order, TLampColor::Black);
    }
}

void TfrmComuXml::FailQueued()
{
    TXOdrsNewSend& queue = XOdrBooks().XOdrsNewSend;
    while (!queue.isEmpty()) {
        const TXOdrNewSend* send = queue.GetSend(0);
        TXOdr* odr = send->XOdr();
        const QString exectype = send->Exectype();
        if (odr) {
            // Clears a code left from an earlier reply, so that it does not stand beside the new
            // text.
            odr->SetErrCode(QString());
            odr->ErrMsg = DisconnectedText(exectype);
            if (exectype == QLatin1String("0")) {
                // A send still in the queue never passed through FileSent, so a new order is not
                // yet in the display book from there and is added here along with the failed book.
                FileFailed(odr);
                XOdrBooks().XOdrsDisp.AddXOdr(odr);
                odr->SetStatus(osErr);
            } else {
                // The order itself still works at the exchange: only the
                // change failed, so it keeps the status its quantity says.
                TfrmComu::SetStatusFromLeft(odr);
            }
        }
        // Removed with or without an order, otherwise the loop would not end.
        queue.removeAt(0);
    }
}

void TfrmComuXml::SktGwOrderConnect()
{
    // Half a frame left from the last connection would otherwise be joined to the first bytes of
    // this one.
    FGwMsgBuf3.Clear();
    QelLog(QStringLiteral("SktGwOrder Connected:") + Endpoint(SktGwOrder));
    Lamp(TXmlLamp::Order, TLampColor::Blue);
    FOrderConnecting = false;
    // Starts the 30 ms tick that drains the queue, so sends that waited for the connect go out
    // without another call of SendQueued.
    TimerOrderClose.start();
    ckGwOrderTimer.start();
}

void TfrmComuXml::SktGwOrderRead()
{
    // One read can bring part of a frame or several at once. The buffer collects the bytes, and
    // the loop takes frames until Next() has none to give.
    FGwMsgBuf3.Append(SktGwOrder.readAll());
    // One bad frame must not keep the ones behind it from their handler.
    while (auto frame = FGwMsgBuf3.Next())
        RunCaught(QStringLiteral("TfrmComuXml.ProcOrder"), [&] { ProcOrder(*frame); });
}

void TfrmComuXml::SktGwOrderDisconnect()
{
    QelLog(QStringLiteral("SktGwOrder Disconnect:") + Endpoint(SktGwOrder));
    // The queue is not touched and no timer is stopped. If GwOrderTimer is running, its next tick
    // reopens the socket, and the waiting sends go after that.
    FOrderConnecting = false;
    QelLog(QStringLiteral("DMA 斷線中無法下單,系統自動重新連線..."));
}

void TfrmComuXml::SktGwOrderError(QAbstractSocket::SocketError code)
{
    QelLog(QStringLiteral("SktGwOrder Socket Error:") + Endpoint(SktGwOrder) + QStringLiteral(": Err ")
           + QString::number(int(code)));
    // Red while the connect timer still has ticks left, black once they are used up.
    Lamp(TXmlLamp::Order, GwOrderTimeout > kConnectTicks ? TLampColor::Black : TLampColor::Red);
    FOrderConnecting = false;
    // The sends of this gateway stay in their queue: the connect timer
    // reopens the socket, and gives them up only after its ten seconds.
    SktGwOrder.Close();
}

void TfrmComuXml::ProcOrder(const QByteArray& aMsg)
{
    // The decoded text serves to tell the kinds apart and for the log; the XML parser gets the raw
    // bytes. A frame that is neither ordret nor hello is just logged.
    const QString msg = FromAnsi(aMsg);
    QelLog(QStringLiteral("ProcOrder Start=[") + LogCut(msg) + QLatin1Char(']'));
    if (msg.contains(QLatin1String("<ordret"))) {
        TWenloXml xml;
        xml.setRetname(QStringLiteral("ordret"));
        const QString err = xml.loadfromstring(aMsg);
        if (!err.isEmpty()) {
            QelLog(QStringLiteral("Pemlo Order rsp Error: ") + err);
        } else {
            const QString status = xml.getretvalue(QStringLiteral("status")).trimmed();
            if (status != QLatin1String("0")) {
                QelLog(QStringLiteral("Pemlo Order rsp Error:") + status);
                const QString netSeqNo = xml.getretvalue(QStringLiteral("net_seqno"));
                // The key of the sent book starts after the first 24 characters: a net_seqno of 30
                // characters gives its last 6. With 24 or fewer there is no key, and no order is
                // looked up.
                TXOdr* odr = netSeqNo.size() > 24 ? XOdrBooks().XOdrsSent.FindXOdr(netSeqNo.mid(24)) : nullptr;
                if (odr) {
                    // Moves the order from the sent book to the failed one. DelXOdr must not
                    // delete the object, as odr is used right after. Once it is out, a repeated
                    // rejection finds nothing to change.
                    XOdrBooks().XOdrsSent.DelXOdr(odr);
                    odr->SetErrCode(status);
                    odr->ErrMsg = QStringLiteral("錯誤:") + status;
                    odr->SetStatus(osErr);
                    FileFailed(odr);
                }
            }
        }
    } else if (msg.contains(QLatin1String("<hello"))) {
        // Answered before the frame is parsed, so a hello with broken XML still gets its reply;
        // the parse serves the log alone.
        const QByteArray answer = GateFrame::Make("<helloret/>");
        // When the socket is no longer connected nothing is written, and the log line gets -1 as
        // the count.
        const qint64 sent = SktGwOrder.Connected() ? SktGwOrder.write(answer) : -1;
        LogSocketData(SktGwOrder, true, answer, QString(), sent);
        TWenloXml xml;
        xml.setRetname(QStringLiteral("hello"));
        const QString err = xml.loadfromstring(aMsg);
        if (!err.isEmpty()) QelLog(QStringLiteral("Pemlo Order <Hello> rsp Error: ") + err);
    }
    QelLog(QStringLiteral("ProcOrder End"));
}

// ---- Account socket ---------------------------------------------------------------

bool TfrmComuXml::SendAcct(const QString& element, TXmlAcctPath path)
{
    if (path == TXmlAcctPath::Proxy) {
        if (frmComu()) {
            frmComu()->SendOnProxy(GateFrame::Make(ToAnsi(element), GateFrame::TEnd::ETX), QString(),
                                   TfrmComu::TProxySend::Now);
        }
        return true;
    }
    // From here on, the result says whether this call opened the connection; false means the
    // request waits its turn, not that it failed. Of two calls in a row on an idle socket, the
    // first returns true and the second false, and AccDone opens the connection for the second.
    FAccSend.append(element);
    // Both tests are needed: while the socket is still connecting FAccInFlight is false, and just
    // the state prevents a second Open().
    if (FAccInFlight || SktGwAcc.state() != QAbstractSocket::UnconnectedState) return false;
    SktGwAcc.Open();
    return true;
}

void TfrmComuXml::SktGwAccConnect()
{
    QelLog(QStringLiteral("SktGwAcc Socket Connect...Port:") + QString::number(SktGwAcc.Target.Port));
    FGwMsgBuf32.Clear();
    if (FAccSend.isEmpty()) {
        QelLog(QStringLiteral("Acc Que is Empty Close Socket"));
        SktGwAcc.Close();
        return;
    }
    // Takes one request, the oldest, per connection. It leaves the queue here, so a request that
    // later fails or times out is not sent again.
    const QString req = FAccSend.takeFirst();
    QelLog(QStringLiteral("SktGwAcc Socket Send=[") + req + QLatin1Char(']'));
    // Kept because Proc802 is given the answer together with the request it belongs to.
    FLastAcc = req;
    QelLog(QStringLiteral("FLastAcc:") + FLastAcc);
    FAccInFlight = true;
    SktGwAcc.write(GateFrame::Make(ToAnsi(req), GateFrame::TEnd::ETX));
    // Started after the write, so the ten seconds cover the wait for the answer and not the
    // connect.
    GWAccTimeout.start();
}

void TfrmComuXml::SktGwAccRead()
{
    FGwMsgBuf32.Append(SktGwAcc.readAll());
    while (auto frame = FGwMsgBuf32.Next()) {
        GWAccTimeout.stop();
        // With no sink registered the answer is dropped, yet the request is still finished below
        // and the queue moves on.
        if (IXmlAcctSink* sink = GatewayServices().XmlAcct.Get())
            RunCaught(QStringLiteral("TfrmComuXml.Proc802"), [&] { sink->Proc802(*frame, ToAnsi(FLastAcc)); });
        // The first full frame ends the request. AccDone closes the socket, so the loop must not
        // go on; bytes left in the buffer are cleared at the next connect.
        if (FAccInFlight) {
            AccDone();
            return;
        }
    }
}

void TfrmComuXml::SktGwAccDisconnect()
{
    QelLog(QStringLiteral("SktGwAcc Socket Disconnect...Port:") + QString::number(SktGwAcc.Target.Port));
    // Closed without an answer: that request is over, the next one goes.
    if (FAccInFlight) AccDone();
}

void TfrmComuXml::SktGwAccError(QAbstractSocket::SocketError code)
{
    QelLog(QStringLiteral("sktGwAcctsimulate Socket Error(") + QString::number(int(code)) + QStringLiteral(")!"));
    if (FAccInFlight) {
        // The request had already gone out, so it counts as finished without an answer and the
        // next one gets its turn.
        AccDone();
        return;
    }
    // Nothing went out: the waiting requests go with the next query's open,
    // not in a loop against a server that refuses.
    GWAccTimeout.stop();
    SktGwAcc.Close();
}

void TfrmComuXml::GWAccTimeoutTimer()
{
    QelLog(QStringLiteral("SktGwAcc:逾時"));
    AccDone();
}

void TfrmComuXml::AccDone()
{
    // Cleared before Close(), because closing can bring up SktGwAccDisconnect, which would call
    // AccDone a second time if the flag were still set.
    FAccInFlight = false;
    GWAccTimeout.stop();
    SktGwAcc.Close();
    if (FAccSend.isEmpty()) return;
    // The next request in turn, on a connection of its own.
    QTimer::singleShot(0, this, [this] {
        // Runs from the event loop, after the socket handler that called AccDone has returned.
        // Everything is tested again because SendAcct may have opened the socket in between. With
        // this as context, Qt drops the call if the form is destroyed first.
        if (!FAccInFlight && !FAccSend.isEmpty() && SktGwAcc.state() == QAbstractSocket::UnconnectedState)
            SktGwAcc.Open();
    });
}

bool TfrmComuXml::GetAcctinfo(TXAcc* xacc, const QString& range)
{
    // False when no sink is registered or when the sink itself returns false, so the caller cannot
    // tell the two apart.
    IXmlAcctSink* queries = GatewayServices().XmlAcct.Get();
    return queries && queries->GetAcctinfo(xacc, range);
}

void TfrmComuXml::ProcFtrSubacc(const TWenloXml& xml)
{
    // This and the three methods below look the sink up at each call, so one registered later is
    // used from then on. Without a sink the parsed frame is dropped.
    if (IXmlAcctSink* sink = GatewayServices().XmlAcct.Get()) sink->ProcFtrSubacc(xml);
}

void TfrmComuXml::ProcFtrbaltlist(const TWenloXml& xml)
{
    if (IXmlAcctSink* sink = GatewayServices().XmlAcct.Get()) sink->ProcFtrbaltlist(xml);
}

void TfrmComuXml::ProcFtrposilist(const TWenloXml& xml)
{
    if (IXmlAcctSink* sink = GatewayServices().XmlAcct.Get()) sink->ProcFtrposilist(xml);
}

void TfrmComuXml::ProcFtrbestsumlist01(const TWenloXml& xml)
{
    if (IXmlAcctSink* sink = GatewayServices().XmlAcct.Get()) sink->ProcFtrbestsumlist01(xml);
}
