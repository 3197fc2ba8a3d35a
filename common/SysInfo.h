#pragma once
// What the program asks of the machine: its address, socket targets and
// figures of running processes.
#include <QByteArray>
#include <QString>
#include <cstdint>

// First non-loopback IPv4 address of the machine, dotted; empty when none.
QByteArray GetLocalIP();

// Where a client socket connects: a host name or a dotted address, and a port.
struct TSocketTarget {
    QString Address;
    QString Host;
    quint16 Port = 0;
    // The host name when set, else the address.
    QString ConnectName() const { return Host.isEmpty() ? Address : Host; }
};
bool SocketHasTarget(const TSocketTarget& socket);
// A text not starting with a decimal digit is a host name (an empty one too).
bool IsHostName(const QString& server);
void SetSocketTarget(TSocketTarget& socket, const QString& server);

// Base name of the process's executable; "unknown" when it cannot be read;
// empty when there is no such process or it may not be inspected.
QString GetProcessName(qint64 pid);
// Resident set size of this process in bytes; throws std::system_error on failure.
int64_t GetWorkingSetSize();
