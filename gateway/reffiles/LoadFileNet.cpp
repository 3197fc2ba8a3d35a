#include "gateway/reffiles/LoadFileNet.h"

#include <QTcpSocket>

#include "gateway/link/GateFrame.h"

namespace loadnet {

namespace {

// Waits for more data, in slices so a stop is seen; false on silence,
// a close or a stop.
bool WaitData(QTcpSocket& s, int timeoutMs, const std::atomic<bool>* stop)
{
    for (int waited = 0; waited < timeoutMs;) {
        if (stop && stop->load()) return false;
        const int slice = std::min(100, timeoutMs - waited);
        if (s.waitForReadyRead(slice)) return true;
        if (s.state() != QAbstractSocket::ConnectedState) return false;
        waited += slice;
    }
    return false;
}

} // namespace

bool SendLine(QTcpSocket& s, const QByteArray& text, int timeoutMs, const std::function<void(const QByteArray&)>& log)
{
    if (log) log(text);
    s.write(text + "\r\n");
    while (s.bytesToWrite() > 0)
        if (!s.waitForBytesWritten(timeoutMs)) return false;
    return true;
}

ReadResult ReadReply(QTcpSocket& s, QList<QByteArray>& lines, int timeoutMs, int maxLines,
                     const std::function<void(qsizetype)>& onLine, const std::atomic<bool>* stop)
{
    QByteArray pending;
    for (;;) {
        pending += s.readAll();
        bool ended = false;
        qsizetype at = 0;
        while (!ended) {
            const qsizetype lf = pending.indexOf('\n', at);
            const qsizetype etx = pending.indexOf(GateFrame::ETX, at);
            qsizetype end = -1, next = -1;
            if (lf >= 0 && (etx < 0 || lf < etx)) {
                end = lf;
                next = lf + 1;
            } else if (etx >= 0) {
                // The line ends with its ETX; an LF right after belongs to it.
                end = etx + 1;
                next = end < pending.size() && pending.at(end) == '\n' ? end + 1 : end;
            } else {
                break;
            }
            QByteArray line = pending.mid(at, end - at);
            if (line.endsWith('\r')) line.chop(1);
            at = next;
            if (onLine) onLine(line.size());
            lines.append(line);
            if (maxLines > 0 && lines.size() >= maxLines && !line.contains(GateFrame::ETX)) return ReadResult::TooLong;
            if (!line.contains(GateFrame::ETX)) continue;
            if (line.toLower().contains("hello")) {
                lines.clear();
                SendLine(s, QByteArray(1, GateFrame::STX) + "OK" + QByteArray(1, GateFrame::ETX), timeoutMs, {});
                continue;
            }
            ended = true;
        }
        pending.remove(0, at);
        if (ended) return ReadResult::Ok;
        if (s.bytesAvailable() > 0) continue;
        if (!WaitData(s, timeoutMs, stop)) {
            if (stop && stop->load()) return ReadResult::Stopped;
            return s.state() == QAbstractSocket::ConnectedState ? ReadResult::TimedOut : ReadResult::Closed;
        }
    }
}

bool ReadExactly(QTcpSocket& s, qint64 n, int timeoutMs, const std::function<bool(const QByteArray&)>& sink)
{
    qint64 got = 0;
    while (got < n) {
        if (s.bytesAvailable() == 0 && !WaitData(s, timeoutMs, nullptr)) {
            // What arrived with the close still counts.
            if (s.bytesAvailable() == 0) return false;
        }
        const QByteArray b = s.read(n - got);
        if (b.isEmpty()) continue;
        got += b.size();
        if (!sink(b)) return false;
    }
    return true;
}

QString TcpInfo(const QTcpSocket& s, bool isSend)
{
    return s.peerName() + u'(' + QString::number(s.localPort()) + (isSend ? u'>' : u'<') + QString::number(s.peerPort())
           + QStringLiteral(") ") + (isSend ? QStringLiteral("Send") : QStringLiteral("Recv"));
}

} // namespace loadnet
