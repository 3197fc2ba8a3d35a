#include "shell/startup/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

QString ProcessExePath(qint64 pid)
{
    char buf[4096];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t n = readlink(link.constData(), buf, sizeof buf - 1);
    if (n <= 0) return {};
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
