// Order sequence numbers: blocks fetched from the sequence-number server over
// a one-exchange TCP link, handed out one at a time, smallest first.
#include <QRandomGenerator>
#include "common/LogUtil.h"
#include "common/TextUtil.h"

#include "gateway/link/FormComu.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"

namespace {
const QString kNoSeqNo = QStringLiteral("無法取得系統交易編號，請洽系統管理人員");
const QByteArray kGetSeqNo = QByteArrayLiteral("GetSeqNo");
constexpr int kSeqNoReplyLen = 18;
constexpr int kQELTimeOutMs = 15000;
constexpr int kReGetMs = 3000;

// Exactly eight decimal digits; -1 otherwise.
int SeqNoValue(QByteArrayView text) { return FixedDigitsValue(text, 8); }
} // namespace

void TfrmComu::InitSeqNo()
{
    SetSocketTarget(SktQELServer.Target, Settings.QELServerIP);
    SktQELServer.Target.Port = Settings.QELServerPort;
    QELTimeOut.setInterval(kQELTimeOutMs);
    ReGetNewOdrSeqNoTimer.setInterval(kReGetMs);
    connect(&SktQELServer, &QAbstractSocket::connected, this,
            CaughtSlot("TfrmComu.SktQELServerConnect", this, &TfrmComu::SktQELServerConnect));
    connect(&SktQELServer, &QIODevice::readyRead, this,
            CaughtSlot("TfrmComu.SktQELServerRead", this, &TfrmComu::SktQELServerRead));
    connect(&SktQELServer, &QAbstractSocket::errorOccurred, this,
            CaughtSlot("TfrmComu.SktQELServerError", this, &TfrmComu::SktQELServerError));
    connect(&SktQELServer, &QAbstractSocket::disconnected, this,
            CaughtSlot("TfrmComu.SktQELServerDisconnect", this, &TfrmComu::SktQELServerDisconnect));
    connect(&QELTimeOut, &QTimer::timeout, this, &TfrmComu::QELTimeOutTimer);
    connect(&ReGetNewOdrSeqNoTimer, &QTimer::timeout, this, &TfrmComu::ReGetNewOdrSeqNoTimerTimer);
}

void TfrmComu::GetNewOdrSeqNo()
{
    if (fGetSeqNo) {
        LogToMain(QStringLiteral("Exec GetNewOdrSeqNo; QELServer is Connecting..."));
        return;
    }
    LogToMain(QStringLiteral("Exec GetNewOdrSeqNo"));
    fGetSeqNo = true;
    FQELMsgBuf.Clear();
    SktQELServer.Open();
}

QString TfrmComu::TakeOdrSeqNo()
{
    if (IsDemo) return QString::number(87401001 + QRandomGenerator::global()->bounded(999));
    if (OdrSeqNoList.empty()) return {};
    QString no = *OdrSeqNoList.begin();
    OdrSeqNoList.erase(OdrSeqNoList.begin());
    return no;
}

QString TfrmComu::GetNextOdrSeqNo()
{
    QString no = TakeOdrSeqNo();
    if (!no.isEmpty()) return no;
    AddErr(kNoSeqNo);
    LogToMain(kNoSeqNo);
    return {};
}

void TfrmComu::ProcGetSeqNo(const QByteArray& reply)
{
    if (reply.size() != kSeqNoReplyLen) return;
    const int first = SeqNoValue(QByteArrayView(reply).sliced(1, 8));
    const int last = SeqNoValue(QByteArrayView(reply).sliced(9, 8));
    // A block past the bound would stall the main thread filling it.
    if (first < 0 || last < 0 || qint64(last) - first >= kMaxSeqNoBlock) {
        LogToMain(QStringLiteral("GetSeqNo(err)") + QString::fromLatin1(reply));
        return;
    }
    for (int n = first; n <= last; ++n) {
        if (!OdrSeqNoList.insert(QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'))).second) {
            // Numbers the server handed out twice: the ones before stay.
            LogToMain(QStringLiteral("GetSeqNo(err)") + QString::fromLatin1(reply));
            return;
        }
    }
    LogToMain(QStringLiteral("GetSeqNo(%1)").arg(OdrSeqNoList.size()));
}

void TfrmComu::SktQELServerConnect()
{
    LogToMain(QStringLiteral("Reg to QEL Server:") + GetSocketTarget(SktQELServer) + "("
              + QString::number(SktQELServer.Target.Port) + ")" + QString::fromLatin1(kGetSeqNo));
    SktQELServer.write(kGetSeqNo);
    QELTimeOut.start();
}

void TfrmComu::SktQELServerRead()
{
    FQELMsgBuf.Append(SktQELServer.readAll());
    std::optional<QByteArray> frame = FQELMsgBuf.Next();
    if (!frame) {
        // No reply is near that large: the server talks something else.
        if (FQELMsgBuf.Pending() > 4096) FQELMsgBuf.Clear();
        return;
    }
    ProcGetSeqNo(*frame);
    FQELMsgBuf.Clear();
    QELTimeOut.stop();
    SktQELServer.Close();
    // Close may not signal the disconnection when the peer went first.
    if (SktQELServer.state() == QAbstractSocket::UnconnectedState) fGetSeqNo = false;
}

void TfrmComu::SktQELServerError(QAbstractSocket::SocketError code)
{
    // The peer closing is a disconnection, which follows; no retry for it.
    if (code == QAbstractSocket::RemoteHostClosedError) return;
    LogToMain(GetSocketTarget(SktQELServer) + "(" + QString::number(SktQELServer.Target.Port) + ")"
              + " SktQELServer Socket Error " + QString::number(int(code)) + "!!");
    SktQELServer.Close();
    QELTimeOut.stop();
    fGetSeqNo = false;
    ReGetNewOdrSeqNoTimer.start();
}

void TfrmComu::SktQELServerDisconnect()
{
    LogToMain(QStringLiteral("SktQELServer Disconnect"));
    fGetSeqNo = false;
    QELTimeOut.stop();
}

void TfrmComu::QELTimeOutTimer()
{
    LogToMain(QStringLiteral("QEL SERVER TIMEOUT"));
    QELTimeOut.stop();
    SktQELServer.Close();
    // No retry here: the main window's 3-second check starts the next fetch.
    fGetSeqNo = false;
}

void TfrmComu::ReGetNewOdrSeqNoTimerTimer()
{
    LogToMain(QStringLiteral("Retry GetNewOdrSeqNo"));
    ReGetNewOdrSeqNoTimer.stop();
    GetNewOdrSeqNo();
}
