/*
 * Asks Linux for the machine's address, process names and memory use, and sorts a server text into
 * host name or address for a socket target. SetSocketTarget() lets IsHostName() choose the field
 * to fill and clears the other, because ConnectName() prefers a host that is set.
 */
#include "common/SysInfo.h"

#include <QFileInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

// ---- Network --------------------------------------------------------------

QByteArray GetLocalIP()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    QByteArray result;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, so this test must come before the
        // family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        if (a->ifa_flags & IFF_LOOPBACK) continue;
        if (!(a->ifa_flags & IFF_UP)) continue;
        char buf[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) {
            result = buf;
            break;
        }
    }
    freeifaddrs(list);
    return result;
}

bool SocketHasTarget(const TSocketTarget& socket)
{
    return !(socket.Address + socket.Host).trimmed().isEmpty() && socket.Port != 0;
}

bool IsHostName(const QString& server)
{
    if (server.isEmpty()) return true;
    const char16_t c = server.at(0).unicode();
    return !(c >= '0' && c <= '9');
}

void SetSocketTarget(TSocketTarget& socket, const QString& server)
{
    // One of the two is the target; a stale host must not win over a new address.
    if (IsHostName(server)) {
        socket.Host = server;
        socket.Address.clear();
    } else {
        socket.Address = server;
        socket.Host.clear();
    }
}

// ---- Processes and windows ------------------------------------------------

QString GetProcessName(qint64 pid)
{
    if (pid <= 0) return {};
    const QByteArray procDir = "/proc/" + QByteArray::number(pid);
    // Tells a process that does not exist (empty) from one whose link cannot be read.
    if (access(procDir.constData(), F_OK) != 0) return {};
    char buf[4096];
    // readlink() writes no terminating zero; n gives the length.
    const ssize_t n = readlink((procDir + "/exe").constData(), buf, sizeof buf - 1);
    if (n < 0) return (errno == EACCES || errno == EPERM) ? QString() : QStringLiteral("unknown");
    QString path = QString::fromLocal8Bit(buf, n);
    // Linux adds this mark once the file of a running program is removed: "/opt/qel (deleted)"
    // becomes "qel".
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted)) path.chop(deleted.size());
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

int64_t GetWorkingSetSize()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    if (!(statm >> size >> resident))
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "GetWorkingSetSize");
    // statm counts pages: 2500 resident pages of 4096 bytes give 10240000.
    return int64_t(resident) * int64_t(sysconf(_SC_PAGESIZE));
}
