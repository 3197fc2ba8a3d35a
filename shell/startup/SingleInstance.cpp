/*
 * Finds out whether the program already runs from a folder, in two ways. The first is a
 * non-blocking flock on a file in the folder, which the kernel drops when the holder ends, so a
 * crash leaves nothing to clear up. The second compares the /proc exe links of running processes
 * with this program's path, for folders where the lock reports Unavailable.
 */
#include "shell/startup/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/OwnerOnly.h"

QString ProcessExePath(qint64 pid)
{
    char buf[4096];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t n = readlink(link.constData(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the length comes from its result.
    QString path = QString::fromLocal8Bit(buf, n);
    // A running program whose file was replaced still runs from its folder.
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted)) path.chop(deleted.size());
    return path;
}

bool OtherInstanceRunning(const QString& ownPath, qint64 ownPid, const QString& exeName)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == ownPid) continue;
        const QString path = ProcessExePath(pid);
        if (path.isEmpty() || QFileInfo(path).fileName() != exeName) continue;
        if (path == ownPath) return true;
    }
    return false;
}

TInstanceLock TakeInstanceLock(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder + u'/' + QString::fromLatin1(kInstanceLockName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, kOwnerOnlyFileMode);
    if (fd < 0) return TInstanceLock::Unavailable;
    int rc;
    // EINTR is a signal's interruption and not an answer, so the call is repeated.
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return TInstanceLock::Taken; // the descriptor stays open: the lock lives with the process
    // Read before close, which may overwrite errno.
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? TInstanceLock::Held : TInstanceLock::Unavailable;
}
