#include "gateway/reffiles/LoadFileNet.h"

#include <QTcpSocket>
#include <algorithm>
#include <cstring>
#include <utility>

#include "gateway/link/GateFrame.h"

namespace loadnet {

namespace {

// A read takes what is there up to this: an announced length is never
// allocated at once.
constexpr qint64 kReadChunk = 64 * 1024;

bool StillOpen(QIODevice& s)
{
    if (auto* sock = qobject_cast<QAbstractSocket*>(&s)) return sock->state() == QAbstractSocket::ConnectedState;
    return s.isOpen();
}

// Waits for more data, in slices so a stop is seen; false on silence, the
// deadline, a close or a stop.
bool WaitData(QIODevice& s, int timeoutMs, const std::atomic<bool>* stop, const QDeadlineTimer& deadline)
{
    for (int waited = 0; waited < timeoutMs;) {
        if (stop && stop->load()) return false;
        const qint64 left = deadline.remainingTime();
        if (left == 0) return false;
        int slice = std::min(100, timeoutMs - waited);
        if (left > 0) slice = int(std::min<qint64>(slice, left));
        if (s.waitForReadyRead(slice)) return true;
        if (!StillOpen(s)) return false;
        waited += slice;
    }
    return false;
}

ReadResult WaitFailure(QIODevice& s, const std::atomic<bool>* stop)
{
    if (stop && stop->load()) return ReadResult::Stopped;
    return StillOpen(s) ? ReadResult::TimedOut : ReadResult::Closed;
}

bool IsHello(const QByteArray& line) { return line.toLower().contains("hello"); }

} // namespace

TReplySplitter::TReplySplitter(QList<QByteArray>& lines, int maxLines, qint64 maxBytes, qint64 maxLine)
    : lines_(lines),
      maxLines_(maxLines),
      maxBytes_(maxBytes),
      maxLine_(maxLine)
{
}

int TReplySplitter::TakeHellos() { return std::exchange(hellos_, 0); }

TReplySplitter::Step TReplySplitter::Feed(QByteArrayView bytes)
{
    if (state_ != Step::More) return state_;
    pending_ += bytes;
    qsizetype at = 0;
    while (state_ == Step::More) {
        const qsizetype lf = pending_.indexOf('\n', at);
        // ETX is looked for within the line only: the scan stays linear.
        const qsizetype stop = lf >= 0 ? lf : pending_.size();
        const char* from = pending_.constData() + at;
        const void* hit = memchr(from, GateFrame::ETX, size_t(stop - at));
        const qsizetype etx = hit ? static_cast<const char*>(hit) - pending_.constData() : -1;
        qsizetype end = -1, next = -1;
        if (etx >= 0) {
            end = etx + 1;
            next = end < pending_.size() && pending_.at(end) == '\n' ? end + 1 : end;
        } else if (lf >= 0) {
            end = lf;
            next = lf + 1;
        } else {
            break;
        }
        QByteArray line = pending_.mid(at, end - at);
        if (line.endsWith('\r')) line.chop(1);
        at = next;
        // Only what lines hold counts: their ends come apart with the reads.
        taken_ += line.size();
        if (line.size() > maxLine_ || taken_ > maxBytes_) {
            state_ = Step::TooLong;
            break;
        }
        if (line.isEmpty() && lines_.isEmpty()) continue;
        if (onLine) onLine(line.size());
        const bool hasEtx = etx >= 0;
        lines_.append(line);
        if (maxLines_ > 0 && lines_.size() >= maxLines_ && !hasEtx) {
            state_ = Step::TooLong;
            break;
        }
        if (!hasEtx) continue;
        if (IsHello(line)) {
            lines_.clear();
            ++hellos_;
            continue;
        }
        state_ = Step::Done;
    }
    pending_.remove(0, at);
    if (state_ != Step::More) {
        pending_.clear();
        return state_;
    }
    // A line under way that can only end too long is refused now; the
    // least it can hold is what is here but a CR before its LF, so the cut
    // of the reads never changes the outcome.
    const qsizetype least = pending_.size() - (pending_.endsWith('\r') ? 1 : 0);
    if (least > maxLine_ || taken_ + least > maxBytes_) {
        state_ = Step::TooLong;
        pending_.clear();
    }
    return state_;
}

bool SendLine(QIODevice& s, const QByteArray& text, int timeoutMs, const std::function<void(const QByteArray&)>& log)
{
    if (log) log(text);
    return SendBytes(s, text + "\r\n", timeoutMs);
}

bool SendBytes(QIODevice& s, const QByteArray& bytes, int timeoutMs)
{
    s.write(bytes);
    while (s.bytesToWrite() > 0)
        if (!s.waitForBytesWritten(timeoutMs)) return false;
    return true;
}

ReadResult ReadReply(QIODevice& s, QList<QByteArray>& lines, int timeoutMs, int maxLines,
                     const std::function<void(qsizetype)>& onLine, const std::atomic<bool>* stop, qint64 maxBytes,
                     QDeadlineTimer deadline)
{
    TReplySplitter split(lines, maxLines, maxBytes);
    split.onLine = onLine;
    for (;;) {
        while (s.bytesAvailable() > 0) {
            const TReplySplitter::Step step = split.Feed(s.read(kReadChunk));
            for (int n = split.TakeHellos(); n > 0; --n) SendLine(s, GateFrame::kOK, timeoutMs, {});
            if (step == TReplySplitter::Step::Done) return ReadResult::Ok;
            if (step == TReplySplitter::Step::TooLong) return ReadResult::TooLong;
        }
        if (!WaitData(s, timeoutMs, stop, deadline) && s.bytesAvailable() == 0) return WaitFailure(s, stop);
    }
}

bool ReadExactly(QIODevice& s, qint64 n, int timeoutMs, const std::function<bool(const QByteArray&)>& sink,
                 const std::atomic<bool>* stop, QDeadlineTimer deadline)
{
    qint64 got = 0;
    while (got < n) {
        if (s.bytesAvailable() == 0 && !WaitData(s, timeoutMs, stop, deadline)) {
            // What arrived with the close still counts.
            if (s.bytesAvailable() == 0) return false;
        }
        const QByteArray b = s.read(std::min(n - got, kReadChunk));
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
