#pragma once
// The loader's blocking line exchange on a TCP connection: a text goes out
// as one line (CR LF after it), a reply is read line by line until a line
// holds ETX, and a reply that ends in a "hello" line is answered with
// STX "OK" ETX and read again. Every wait is bounded. Usable on any thread
// that owns the socket.
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>

class QTcpSocket;

namespace loadnet {

enum class ReadResult { Ok, TimedOut, Closed, TooLong, Stopped };

// Writes text + CR LF; log sees the text first. False when it does not leave
// in time.
bool SendLine(QTcpSocket& s, const QByteArray& text, int timeoutMs,
              const std::function<void(const QByteArray&)>& log);

// Lines (without their LF) until one holds ETX; a line is also complete at
// its ETX, so a reply need not end in LF. maxLines bounds the lines (0: no
// bound); onLine is called per line; stop ends the wait early. timeoutMs is
// the longest silence.
ReadResult ReadReply(QTcpSocket& s, QList<QByteArray>& lines, int timeoutMs, int maxLines,
                     const std::function<void(qsizetype)>& onLine, const std::atomic<bool>* stop = nullptr);

// Exactly n bytes, handed to sink as they come and never more than n; false
// on silence longer than timeoutMs, a close, or sink returning false.
bool ReadExactly(QTcpSocket& s, qint64 n, int timeoutMs, const std::function<bool(const QByteArray&)>& sink);

// host + "(" + local port + ">" or "<" + remote port + ") " + "Send"/"Recv".
QString TcpInfo(const QTcpSocket& s, bool isSend);

} // namespace loadnet
