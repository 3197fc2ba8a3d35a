/*
 * Starts a detached copy of the program that carries this process's pid in its environment, and
 * lets that copy, at its own start, poll until the old process has gone.
 */
#include "shell/startup/Restart.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <unistd.h>
#include "common/Sinks.h"
#include "shell/startup/SingleInstance.h"

bool StartQelAgain(const QString& exeDir)
{
    QDir::setCurrent(exeDir);
    QProcess process;
    process.setProgram(exeDir + QString::fromLatin1(kQelExeName));
    process.setWorkingDirectory(exeDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRestartOfVar), QString::number(getpid()));
    process.setProcessEnvironment(env);
    if (process.startDetached()) return true;
    QelLog(QStringLiteral("Restart failed: ") + process.program() + QStringLiteral(" ") + process.errorString());
    return false;
}

bool WaitForReplacedProcess(const QString& ownPath, int timeoutMs)
{
    const QByteArray value = qgetenv(kRestartOfVar);
    if (value.isEmpty()) return false;
    // Removed once read, so that programs started later from here do not inherit it and take
    // themselves for replacements.
    qunsetenv(kRestartOfVar);
    bool ok = false;
    const qint64 pid = value.toLongLong(&ok);
    if (!ok || pid <= 0 || pid == getpid()) return false;
    // The path is compared because the pid alone could be reused; an ended process gives an empty
    // path.
    QElapsedTimer waited;
    waited.start();
    while (ProcessExePath(pid) == ownPath && waited.elapsed() < timeoutMs) QThread::msleep(50);
    return true;
}
