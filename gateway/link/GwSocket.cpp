/*
 * Connects and drops the gateway client socket, spaces out its connection attempts, and logs the
 * frames that pass through it with their passwords masked.
 */
#include "gateway/link/GwSocket.h"

#include <algorithm>

#include "common/AnsiCodec.h"
#include "gateway/link/GateFrame.h"
#include "gateway/link/PassMark.h"
#include "common/Sinks.h"

void TGwSocket::Open()
{
    // connectToHost needs an unconnected socket, so a link or an attempt still under way is
    // aborted first.
    if (state() != QAbstractSocket::UnconnectedState) abort();
    connectToHost(Target.ConnectName(), Target.Port);
}

void TGwSocket::Close() { abort(); }

int NextRetryWait(int lastWait, int firstTicks, int maxTicks)
{
    // With a first wait of 5 and a maximum of 60, the waits run 5, 10, 20, 40, 60, 60; a lastWait
    // of 0 starts over.
    return lastWait == 0 ? firstTicks : std::min(lastWait * 2, maxTicks);
}

QString GetSocketTarget(const TGwSocket& socket)
{
    return socket.Target.Host.isEmpty() ? socket.Target.Address : socket.Target.Host;
}

QString GetSocketLinkText(const QAbstractSocket& socket)
{
    return socket.peerAddress().toString() + QStringLiteral("->GW(")
           + QStringLiteral("%1").arg(socket.peerPort(), 5, 10, QLatin1Char('0')) + QStringLiteral(")(")
           + QString::number(socket.localPort()) + QLatin1Char(')');
}

void LogSocketData(const QAbstractSocket& socket, bool isSend, const QByteArray& text, const QString& prefix,
                   qint64 sentLength)
{
    if (text.isEmpty()) return;
    QString line;
    if (!prefix.isEmpty()) line = prefix + QLatin1Char(' ');
    // The LF goes before masking and decoding, so a request does not break its log line.
    line += GetSocketLinkText(socket) + (isSend ? QStringLiteral(" Send ") : QStringLiteral(" Recv "))
            + FromAnsi(MaskForLog(QByteArrayView(DelLastLF(text))));
    if (isSend) line += QStringLiteral("||Len = ") + QString::number(sentLength);
    LogToMain(line);
}

void LogToMain(const QString& text) { QelLog(text); }
