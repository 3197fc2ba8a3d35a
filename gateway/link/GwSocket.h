#pragma once
// A gateway client socket: non-blocking, event-driven, on the main thread,
// with the host name or dotted address it connects to.
#include <QTcpSocket>

#include "common/SysInfo.h" // TSocketTarget, SetSocketTarget

class TGwSocket : public QTcpSocket {
    Q_OBJECT
public:
    using QTcpSocket::QTcpSocket;

    TSocketTarget Target;

    // Starts connecting to Target; an earlier connection is dropped first.
    void Open();
    // Drops the connection at once, with whatever it had still to send.
    void Close();
    bool Connected() const { return state() == QAbstractSocket::ConnectedState; }
};

// Ticks to wait before the next connection attempt after one more failed
// one, given the wait before (0 when the link got through since): the
// first wait, then doubled up to the last.
int NextRetryWait(int lastWait, int firstTicks, int maxTicks);

// The socket's host name, or its dotted address when it has no host name.
QString GetSocketTarget(const TGwSocket& socket);
// Remote address + "->GW(" + 5-digit remote port + ")(" + local port + ")".
QString GetSocketLinkText(const QAbstractSocket& socket);
// One program log line for a frame sent or received on a socket: prefix
// (when given), link text, "Send" or "Recv", the frame with its passwords
// masked and, for a send, "||Len = " + the bytes sent. Nothing for an
// empty text; a trailing LF is dropped first.
void LogSocketData(const QAbstractSocket& socket, bool isSend, const QByteArray& text, const QString& prefix,
                   qint64 sentLength);
// One line into the program log.
void LogToMain(const QString& text);
