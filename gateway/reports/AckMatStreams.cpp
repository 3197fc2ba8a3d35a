#include "gateway/reports/AckMatStreams.h"

#include <algorithm>

#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/LogUtil.h"
#include "gateway/link/FormComu.h"
#include "gateway/link/GateFunc.h"
#include "model/trading/HoldDefs.h"
#include "common/Header.h"
#include "gateway/link/PassMark.h"
#include "model/core/ProgramState.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"
#include "gateway/reports/AckMatUtil.h"
#include "model/trading/XMatDefs.h"

namespace {

bool IsHello(const QByteArray& frame)
{
    // Control characters and blanks around the word do not matter.
    QByteArrayView v(frame);
    while (!v.isEmpty() && uchar(v.front()) <= ' ') v = v.sliced(1);
    while (!v.isEmpty() && uchar(v.back()) <= ' ') v.chop(1);
    return v == "HELLO";
}

QByteArrayList& QueueOf(TfrmComu& comu, TTradeCategory c)
{
    switch (c) {
    case tcFtr: return comu.F9900Q;
    case tcExFtr: return comu.F9000Q;
    default: return comu.F9800Q;
    }
}
} // namespace

QChar GetAckKind(const QByteArray& text, TTradeCategory c)
{
    if (c == tcStk && text.size() >= 136) return QLatin1Char(text.at(134));
    if (c == tcFtr) {
        // Futures records count characters, not code-page bytes.
        const QString s = FromAnsi(text);
        if (s.size() >= 153) return s.at(151);
    }
    return QLatin1Char(' ');
}

QByteArray LinenoElement(int lineno, const QString& last1)
{
    QByteArray e = "<lineno='" + QByteArray::number(lineno) + "'";
    if (!last1.isEmpty()) e += " last1='" + last1.toLatin1() + "'";
    return e + "/>";
}

QString LatesLast1(bool latesEnabled, const QString& resetTime, double nowUtc8)
{
    if (!latesEnabled) return QString();
    const QString hhnn = FormatDateTime(QStringLiteral("hhnn"), nowUtc8);
    if (resetTime < hhnn) return QString();
    bool okH = false, okN = false;
    const int h = resetTime.left(2).toInt(&okH), n = resetTime.mid(2, 2).toInt(&okN);
    const double reset = (okH ? h : 0) / 24.0 + (okN ? n : 0) / 1440.0;
    return FormatDateTime(QStringLiteral("yyyymmdd"), nowUtc8 - reset);
}

// ---- One stream ---------------------------------------------------------------------

TAckMatStream::TAckMatStream(TfrmComu& comu, const TAckMatSettings& settings, TTradeCategory c)
    : comu_(comu),
      settings_(settings),
      cat_(c)
{
    Watchdog.setInterval(100);
    connect(&Watchdog, &QTimer::timeout, this, &TAckMatStream::WatchdogTick);
    connect(&Socket, &QTcpSocket::connected, this,
            CaughtSlot("TAckMatStream.Connected", this, &TAckMatStream::Connected));
    connect(&Socket, &QTcpSocket::readyRead, this, CaughtSlot("TAckMatStream.Read", this, &TAckMatStream::Read));
    connect(&Socket, &QTcpSocket::errorOccurred, this, CaughtSlot("TAckMatStream.Error", this, &TAckMatStream::Error));
    connect(&Socket, &QTcpSocket::disconnected, this,
            CaughtSlot("TAckMatStream.Disconnected", this, &TAckMatStream::Disconnected));
}

TAckMatStream::~TAckMatStream()
{
    // The socket closes as a member going with the stream: no disconnect to
    // log or act on, and no handler may run on a stream half destroyed.
    Socket.disconnect(this);
}

QString TAckMatStream::Tag() const
{
    switch (cat_) {
    case tcFtr: return QStringLiteral("AckMatFtr");
    case tcExFtr: return QStringLiteral("AckMatExFtr");
    default: return QStringLiteral("AckMat");
    }
}

bool TAckMatStream::ProxyMode() const { return settings_.PROXY || (cat_ == tcFtr && settings_.PROXYF); }

void TAckMatStream::Log(const QString& text) const { QelLog(text); }

void TAckMatStream::Open()
{
    FAckMatTimeout = 0;
    attemptTicks_ = 0;
    waitTicks_ = 0;
    linked_ = false;
    Buf.Clear();
    Socket.Open();
    Watchdog.start();
}

void TAckMatStream::Stop()
{
    Watchdog.stop();
    Socket.Close();
}

void TAckMatStream::Connected()
{
    const QString addr = Socket.peerAddress().toString() + u':' + QString::number(Socket.peerPort()) + u':'
                         + QString::number(Socket.localPort());
    Log(Tag() + QStringLiteral(" Socket Connnected ") + addr);
    FAckMatTimeout = 0;
    backoff_ = 0;
    linked_ = true;
    loginSent_ = false;
    resumeLine_ = -1;
    high_ = 0;
    behindShown_ = false;
    Buf.Clear();
    SendLogin();
    IAckMatShell* shell = AckMatShell();
    if (shell && !shell->LoadAckMatOK()) shell->DispAckMatMsg(cat_, QStringLiteral("委託回報連線建立中"));
}

void TAckMatStream::SendLogin()
{
    IAckMatShell* shell = AckMatShell();
    if (ProxyMode()) {
        QByteArray login;
        try {
            login = DelLastLF(settings_.En077 ? comu_.Req077() : comu_.Req007());
        } catch (const std::exception& e) {
            Log(Tag() + QStringLiteral(" login ") + QString::fromUtf8(e.what()));
            if (cat_ == tcFtr) AddErr(QStringLiteral("錯誤: 期貨回報連線異常 ") + QString::fromUtf8(e.what()));
            return;
        }
        Socket.write(login);
        loginSent_ = true;
        Log(QStringLiteral("Proxy :") + QString::number(Socket.peerPort()) + QStringLiteral(" Send=")
            + FromAnsi(PassMark(login, true)));
        return;
    }
    const int lineno = shell ? shell->LastLineno(cat_) : 0;
    resumeLine_ = lineno;
    high_ = lineno;
    QString line = QStringLiteral("bhno=") + comu_.Identity.BranchID + QStringLiteral("&sales=") + comu_.Identity.ID
                   + QStringLiteral("&lineno=") + QString::number(lineno);
    if (cat_ != tcExFtr && settings_.Product_NO == 98) line += QStringLiteral("&style=agent");
    const QByteArray bytes = ToAnsi(line) + "\r\n";
    Socket.write(bytes);
    Log(Tag() + QStringLiteral(" Socket Send=") + FromAnsi(PassMark(bytes, true)));
    // Records follow the login at once; a day without new ones sends none,
    // so the login itself is the answer the loading window waits for.
    if (shell && !shell->LoadAckMatOK()) shell->StreamAnswered(cat_);
}

void TAckMatStream::Read()
{
    FAckMatTimeout = 0;
    const QByteArray data = Socket.readAll();
    Log(Tag() + (cat_ == tcStk ? QStringLiteral(" Socket Rcvd=") : QStringLiteral(" Rcvd="))
        + FromAnsi(PassMark(data.left(kLogFrameBytes), false)) + LogCutMark(data.size()));
    Buf.Append(data);
    while (std::optional<QByteArray> frame = Buf.Next()) {
        // One bad frame must not stop the stream.
        if (!RunCaught(Tag() + QStringLiteral(".HandleFrame"), [&] { HandleFrame(*frame); })) {
            const QString text =
                Tag() + QStringLiteral(" 回報資料錯誤 [") + EscapeControls(LogCut(QByteArrayView(*frame))) + u']';
            Log(text);
            AddErr(text);
        }
        // A handler may have closed the socket (a refused login).
        if (Socket.state() == QAbstractSocket::UnconnectedState) {
            Buf.Clear();
            return;
        }
    }
    if (Buf.Overflowed()) {
        Log(Tag() + QStringLiteral(" frame too long, stream dropped"));
        Buf.Clear();
        Socket.Close();
    }
}

void TAckMatStream::HandleFrame(const QByteArray& frame)
{
    const QByteArray payload = frame.mid(1, frame.size() - 2);
    if (IsHello(payload)) {
        FAckMatTimeout = 0;
        Answer();
        return;
    }
    const int code = GetGateFunc(frame);
    // Only the answer to the login this connection sent, before its resume
    // element: after it a record whose text reads "007" or "077" where the
    // header keeps its function (an order number such as C00007) is a record.
    if (loginSent_ && (code == GatePort(7) || code == GatePort(77))) {
        LoginAnswer(frame, code == GatePort(77));
        return;
    }
    switch (cat_) {
    case tcStk: Record(frame, code == GateCode::ack); break;
    case tcFtr:
        if (code == GateCode::hello || code == GateCode::ackend || code == GateCode::ack) {
            if (code == GateCode::ackend) CheckBatchEnd(frame);
            // Only records are journalled: the others mean nothing in a replay.
            if (code != GateCode::ack) {
                if (IFtrAckMatHandlers* h = FtrAckMatHandlers()) h->FtrXmlResp(frame);
            } else {
                SeeLineno(ResumeLineno(tcFtr, FromAnsi(frame), settings_.IsXML));
                ApplyXmlGateway(frame);
            }
            Answer();
        } else {
            Record(frame, false);
        }
        break;
    case tcExFtr:
        if (code == GateCode::ackend) CheckBatchEnd(frame);
        if (code == GateCode::hello || code == GateCode::ackend) Answer();
        else Record(frame, true);
        break;
    default: break;
    }
}

void TAckMatStream::Record(const QByteArray& frame, bool xml)
{
    const QByteArray kind = xml ? GetXmlAttr(FromAnsi(frame), QStringLiteral("kind")).toUpper().toLatin1()
                                : frame.mid(8, 3).toUpper();
    if (kind == "ACK" || kind == "MAT") {
        const QString text = FromAnsi(frame);
        const int lineno = WellFormed(frame, text, xml);
        if (lineno) {
            SeeLineno(OfJournalForm(cat_, text, settings_.IsXML) ? lineno : 0);
            Apply(frame, xml);
        }
    } else {
        Log(QStringLiteral("Error: Invalid AckMat Type Rcvd=") + EscapeControls(LogCut(QByteArrayView(frame))));
    }
    Answer();
}

void TAckMatStream::Apply(const QByteArray& frame, bool xml)
{
    const QByteArray kind = xml ? GetXmlAttr(FromAnsi(frame), QStringLiteral("kind")).toUpper().toLatin1()
                                : frame.mid(8, 3).toUpper();
    const QByteArray item = xml ? frame : GateFrame::STX + frame.mid(11);
    QByteArrayList& q = QueueOf(comu_, cat_);
    q.append((kind == "ACK" ? QByteArrayLiteral("O") : QByteArrayLiteral("M")) + item);
    comu_.ChkPThread();
    if (IAckMatShell* shell = AckMatShell()) shell->AddAckMat(cat_, FromAnsi(frame));
    if (cat_ != tcStk) FAckMatTimeout = 0;
    // The log line keeps the name the queue had: readers of the log look for it.
    if (cat_ == tcFtr) Log(QString::fromLatin1(kind == "ACK" ? "OF9400Q=" : "MF9400Q=") + QString::number(q.size()));
}

void TAckMatStream::ApplyXmlGateway(const QByteArray& frame)
{
    if (IFtrAckMatHandlers* h = FtrAckMatHandlers()) h->FtrXmlResp(frame);
    if (IAckMatShell* shell = AckMatShell()) shell->AddAckMat(tcFtr, FromAnsi(frame));
}

int TAckMatStream::WellFormed(const QByteArray& frame, const QString& text, bool xml)
{
    // Garbage is neither applied nor journalled: its number could become
    // the resume point.
    if (const int lineno = WellFormedLineno(cat_, text, xml)) return lineno;
    const QString why = Tag() + QStringLiteral(" 回報資料錯誤 [") + EscapeControls(LogCut(QByteArrayView(frame))) + u']';
    Log(why);
    AddErr(why);
    return 0;
}

void TAckMatStream::SeeLineno(int lineno)
{
    if (lineno <= 0) return;
    // A record numbered at or before the line asked for: the gateway counts
    // its day from an earlier line than the journal. Applied all the same.
    if (resumeLine_ > 0 && lineno <= resumeLine_) Behind(lineno);
    IAckMatShell* shell = AckMatShell();
    // The stream's own highest counts too: a category the journal does not
    // keep still tells its gaps.
    const int high = std::max(shell ? shell->LastLineno(cat_) : 0, high_);
    // Nothing waits for the missing lines: a gateway may number from
    // anywhere and skip. Each gap is logged once, when it opens.
    if (lineno > high + 1)
        Log(Tag() + QStringLiteral(" lineno gap ") + QString::number(high) + QStringLiteral(" -> ")
            + QString::number(lineno));
    high_ = std::max(high_, lineno);
}

void TAckMatStream::CheckBatchEnd(const QByteArray& frame)
{
    bool ok = false;
    const int end = GetXmlAttr(FromAnsi(frame), QStringLiteral("lineno")).trimmed().toInt(&ok);
    if (ok && end < resumeLine_) Behind(end);
}

void TAckMatStream::Behind(int gatewayLine)
{
    // Once a connection: every later record would say it again.
    if (behindShown_) return;
    behindShown_ = true;
    const QString text = Tag() + QStringLiteral(" 回報主機序號落後 ") + QString::number(gatewayLine)
                         + QStringLiteral(" / 本機 ") + QString::number(resumeLine_)
                         + QStringLiteral("：主機的當日回報少於本機已收，之後的委託回報可能收不到");
    Log(text);
    AddErr(text);
}

void TAckMatStream::Answer()
{
    Socket.write(settings_.PROXY ? GateFrame::kOK : QByteArrayLiteral("OK\r\n"));
    Log(Tag() + QStringLiteral(" Socket Send OK"));
}

QByteArray TAckMatStream::ResumeElement() const
{
    IAckMatShell* shell = AckMatShell();
    const int lineno = shell ? shell->LastLineno(cat_) : 0;
    if (cat_ == tcFtr)
        return LinenoElement(lineno, LatesLast1(settings_.lates_Enabled, settings_.ResetTime, NowUtc8()));
    return LinenoElement(lineno);
}

void TAckMatStream::LoginAnswer(const QByteArray& frame, bool isXml)
{
    QString retCode;
    if (isXml) {
        TWenloXml xml;
        const QString err = xml.loadfromstring(frame.mid(1, frame.size() - 2));
        if (!err.isEmpty()) Log(Tag() + QStringLiteral(" Error: ") + err);
        retCode = xml.retcode();
    } else if (frame.size() >= 1 + THeader::Length) {
        // The header's return code: characters 52-57 of the header.
        retCode = QString::fromLatin1(frame.mid(1 + 51, 6));
    }
    loginSent_ = false;
    if (retCode == QLatin1String("000000")) {
        if (IAckMatShell* shell = AckMatShell()) resumeLine_ = shell->LastLineno(cat_);
        high_ = std::max(resumeLine_, 0);
        const QByteArray resume = GateFrame::Make(ResumeElement(), GateFrame::TEnd::ETX);
        Socket.write(resume);
        Log(QStringLiteral("Proxy ") + Tag() + QStringLiteral(" Socket Send=") + FromAnsi(resume));
        IAckMatShell* shell = AckMatShell();
        if (shell && !shell->LoadAckMatOK()) {
            shell->DispAckMatMsg(cat_, QStringLiteral("正在接收委託回報"));
            shell->StreamAnswered(cat_);
        }
        return;
    }
    Log(QStringLiteral("Proxy ") + Tag() + u':' + EscapeControls(LogCut(QByteArrayView(frame))));
    Socket.Close();
}

void TAckMatStream::Error(QAbstractSocket::SocketError code)
{
    Log(QStringLiteral("Error: ") + Tag() + QStringLiteral(" Socket ErrorCode=") + QString::number(int(code)));
    const bool wasConnected = linked_;
    linked_ = false;
    Socket.Close();
    // Changes sent on the lost stream's orders may never be reported.
    comu_.ClsDTime(cat_ == tcStk ? omStk : omFtr);
    // An attempt that failed waits before the next one; a lost connection
    // is tried again at the next tick.
    if (!wasConnected) Backoff();
    FAckMatTimeout = kSilentTicks + 1;
}

void TAckMatStream::Disconnected() { Log(QStringLiteral("skt") + Tag() + QStringLiteral(" DisConnected")); }

void TAckMatStream::Backoff()
{
    backoff_ = NextRetryWait(backoff_, settings_.FirstBackoffTicks, settings_.MaxBackoffTicks);
    waitTicks_ = backoff_;
    attemptTicks_ = 0;
}

void TAckMatStream::WatchdogTick()
{
    ++FAckMatTimeout;
    // Logged once: for a silent connection, or at the tick after an error.
    if (FAckMatTimeout > kSilentTicks && (Socket.Connected() || FAckMatTimeout == kSilentTicks + 2)) {
        Log(QStringLiteral("FAckMatTimeout") + Tag().mid(6) + QStringLiteral(" = ") + QString::number(FAckMatTimeout));
        if (Socket.Connected()) Socket.Close();
    }
    if (Socket.Connected() || FAckMatTimeout <= kRetryAfterTicks) return;
    if (Socket.state() != QAbstractSocket::UnconnectedState) {
        // One attempt at a time: a slow peer gets its time before the next.
        if (++attemptTicks_ < settings_.ConnectTimeoutTicks) {
            Log(Tag() + QStringLiteral(" Connecting(") + QString::number(FAckMatTimeout) + QStringLiteral(") ..."));
            return;
        }
        Log(Tag() + QStringLiteral(" Connect Timeout (") + QString::number(settings_.ConnectTimeoutTicks / 10)
            + QStringLiteral(" secs) ..."));
        Socket.Close();
        Backoff();
        return;
    }
    if (waitTicks_ > 0) {
        --waitTicks_;
        return;
    }
    Log(Tag() + QStringLiteral(" Socket Retry Connnecting...") + GetSocketTarget(Socket) + u' '
        + QString::number(Socket.Target.Port));
    attemptTicks_ = 0;
    linked_ = false;
    Buf.Clear();
    Socket.Open();
}

// ---- The three streams ----------------------------------------------------------------

TAckMatStreams::TAckMatStreams(TfrmComu& comu, const TAckMatSettings& settings) : Settings(settings)
{
    for (TTradeCategory c : {tcStk, tcFtr, tcExFtr}) streams_[c] = std::make_unique<TAckMatStream>(comu, Settings, c);
}

TAckMatStream* TAckMatStreams::Stream(TTradeCategory c) const { return streams_[c].get(); }
