#pragma once
// The loader's blocking line exchange on a TCP connection: a text goes out
// as one line (CR LF after it), a reply is read line by line until a line
// holds ETX, and a reply that ends in a "hello" line is answered with
// STX "OK" ETX and read again. Every wait is bounded, each exchange may
// have a total deadline, and what the peer sends is held to the limits of
// common/PeerLimits.h. Usable on any thread that owns the device.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>

#include "common/PeerLimits.h"

class QIODevice;
class QTcpSocket;

namespace loadnet {

enum class ReadResult { Ok, TimedOut, Closed, TooLong, Stopped };

// A reply's lines from bytes as they come, however the reads cut them. A
// line ends at LF or at its ETX (an LF right after an ETX belongs to it).
// Empty lines before a reply's first line are left out: the LF of an ETX
// that arrives in a read of its own, or with the next reply, adds nothing.
class TReplySplitter {
public:
    enum class Step { More, Done, TooLong };
    TReplySplitter(QList<QByteArray>& lines, int maxLines, qint64 maxBytes, qint64 maxLine = peerlimits::kMaxLineBytes);
    // Takes the bytes of one read. After Done or TooLong nothing more is taken.
    Step Feed(QByteArrayView bytes);
    // Hello lines seen since the last call: each wants an answer.
    int TakeHellos();
    std::function<void(qsizetype)> onLine;

private:
    QList<QByteArray>& lines_;
    QByteArray pending_;
    int maxLines_;
    qint64 maxBytes_, maxLine_;
    qint64 taken_ = 0; // bytes the lines so far hold
    int hellos_ = 0;
    Step state_ = Step::More;
};

// Writes text + CR LF; log sees the text first. False when it does not leave
// in time.
bool SendLine(QIODevice& s, const QByteArray& text, int timeoutMs, const std::function<void(const QByteArray&)>& log);
// Writes the bytes as they are. False when they do not leave in time.
bool SendBytes(QIODevice& s, const QByteArray& bytes, int timeoutMs);

// Lines (without their LF) until one holds ETX; a line is also complete at
// its ETX, so a reply need not end in LF. maxLines bounds the lines (0: no
// bound), maxBytes the whole reply, and no line may pass kMaxLineBytes;
// onLine is called per line; stop ends the wait early. timeoutMs is the
// longest silence, deadline the end of the whole exchange.
ReadResult ReadReply(QIODevice& s, QList<QByteArray>& lines, int timeoutMs, int maxLines,
                     const std::function<void(qsizetype)>& onLine, const std::atomic<bool>* stop = nullptr,
                     qint64 maxBytes = peerlimits::kMaxRefFileBytes,
                     QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

// Exactly n bytes, handed to sink as they come and never more than n; false
// on silence longer than timeoutMs, the deadline, a stop, a close, or sink
// returning false.
bool ReadExactly(QIODevice& s, qint64 n, int timeoutMs, const std::function<bool(const QByteArray&)>& sink,
                 const std::atomic<bool>* stop = nullptr,
                 QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

// host + "(" + local port + ">" or "<" + remote port + ") " + "Send"/"Recv".
QString TcpInfo(const QTcpSocket& s, bool isSend);

} // namespace loadnet
