#pragma once
// What the end-to-end tests share: the test program's own path and its run
// of itself as the child on a private session bus, an application object
// for the parent, whole-file reads and writes, and waiting with the event
// loop going.
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QRegularExpression>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>
#include "common/SecretStore.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/SampleMonths.h"

namespace e2e {

inline QString SelfPath()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? QString::fromLocal8Bit(buf, n) : QString();
}

inline void EnsureApp()
{
    static int argc = 1;
    static char name[] = "qel_e2e";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The user of the simulators' sample day.
inline const QString kSampleID = QStringLiteral("A123456789");
inline const QString kSamplePW = QStringLiteral("demo123");

// Sets "KEY=number" of the settings text to the value.
inline void SetPort(QByteArray& ini, const char* key, const QString& value)
{
    const QString was =
        QRegularExpression(QLatin1String(key) + QStringLiteral("=\\d+")).match(QString::fromLatin1(ini)).captured();
    ASSERT_FALSE(was.isEmpty()) << key;
    ini.replace(was.toLatin1(), QByteArray(key) + '=' + value.toLatin1());
}

// A program folder that logs in by itself: the given globals, the sample
// "QEL.ini", a user file past the one-time copy of older settings (which
// would empty the ID) and the sample password in the keychain. Empty when
// all is written, else what failed.
inline QString WriteLoginSettings(const QString& folder, const QByteArray& globals)
{
    if (!WriteAll(folder + QStringLiteral("QELGlobals.ini"), globals))
        return QStringLiteral("QELGlobals.ini not written");
    if (!WriteAll(folder + QStringLiteral("QEL.ini"),
                  ReadAll(QStringLiteral(QEL_SOURCE_DIR "/scripts/sample/QEL.ini"))))
        return QStringLiteral("QEL.ini not written");
    if (!WriteAll(folder + QStringLiteral("User/config.ini"),
                  "[Params]\nIniCopyLevel=1\n[USER]\nLastLoginID=" + kSampleID.toLatin1() + "\n"))
        return QStringLiteral("User/config.ini not written");
    if (!SecretStore().Write(SecretKey(folder + QStringLiteral("User/config.ini"), QStringLiteral("USER"),
                                       QStringLiteral("LastLoginPW")),
                             kSamplePW))
        return QStringLiteral("no keychain on the private bus");
    return {};
}

// Starts the program copied into the folder, offscreen, with autologin; it
// dies with the test.
inline void StartAutologin(QProcess& qel, const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    qel.setProcessEnvironment(env);
    qel.setWorkingDirectory(folder);
    qel.setProcessChannelMode(QProcess::MergedChannels);
    DieWithTest(qel);
    qel.start(folder + QStringLiteral("QEL"), {QStringLiteral("autologin")});
}

// Waits, keeping the event loop going, until the condition holds.
inline bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// Copies a built program or library into a program folder, executable.
inline bool Place(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to)
           && QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Every file of the folder matching the pattern, joined: as stored, and as
// text (the program's logs are UTF-8).
inline QByteArray JoinedBytes(const QString& folder, const QString& pattern)
{
    QByteArray all;
    for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files)) all += ReadAll(folder + name);
    return all;
}
inline QString Joined(const QString& folder, const QString& pattern)
{
    return QString::fromUtf8(JoinedBytes(folder, pattern));
}

// Starts a simulator and reads what it prints until the marker, or until it ends.
inline QByteArray StartPeer(QProcess& peer, const QString& exe, const QStringList& args, const char* marker)
{
    peer.setProcessChannelMode(QProcess::SeparateChannels);
    DieWithTest(peer);
    peer.start(exe, args);
    QByteArray out;
    if (!peer.waitForStarted(kPeerStartMs)) return out;
    WaitFor(
        [&] {
            out += peer.readAllStandardOutput();
            return out.contains(marker) || peer.state() == QProcess::NotRunning;
        },
        kPeerStartMs);
    return out;
}

// The first group of pattern in what a simulator printed.
inline QString Captured(const QByteArray& text, const QString& pattern)
{
    return QRegularExpression(pattern).match(QString::fromLatin1(text)).captured(1);
}

// The gateway simulator on the sample day with its three report streams,
// started from the folder, and the settings text pointed at it (the proxy
// and the stream ports). Empty when it runs, else what it printed.
inline QByteArray StartSampleGateway(QProcess& gwsim, const QString& folder, QByteArray& globals,
                                     const QStringList& options = {})
{
    if (!WriteAll(folder + QStringLiteral("serve.txt"), "streams 0 0 0\nserve " QEL_SOURCE_DIR "/tools/gwsim/sample\n"))
        return "serve.txt not written";
    const QByteArray out = StartPeer(gwsim, QStringLiteral(QEL_GWSIM),
                                     options + QStringList{folder + QStringLiteral("serve.txt")}, "STREAMS ");
    const QString port = Captured(out, QStringLiteral("PORT (\\d+)"));
    const QRegularExpressionMatch streams =
        QRegularExpression(QStringLiteral("STREAMS (\\d+) (\\d+) (\\d+)")).match(QString::fromLatin1(out));
    if (port.isEmpty() || !streams.hasMatch()) return out.isEmpty() ? QByteArray("gwsim printed nothing") : out;
    const std::pair<const char*, QString> ports[] = {{"PROXY900", port},
                                                     {"PROXY901", streams.captured(1)},
                                                     {"PROXY902", streams.captured(2)},
                                                     {"PROXY905", streams.captured(3)}};
    for (const auto& [key, value] : ports) {
        const QString was = QRegularExpression(QLatin1String(key) + QStringLiteral("=\\d+"))
                                .match(QString::fromLatin1(globals))
                                .captured();
        if (was.isEmpty()) return QByteArray(key) + " not in the settings";
        globals.replace(was.toLatin1(), QByteArray(key) + '=' + value.toLatin1());
    }
    return {};
}

// A program folder that logs in by itself against that simulator: the
// sample site settings pointed at it and written with the rest of
// WriteLoginSettings. Empty when all is ready, else why not.
inline QByteArray StartSampleLogin(QProcess& gwsim, const QString& folder, const QStringList& options = {})
{
    QByteArray globals = ReadAll(QStringLiteral(QEL_SOURCE_DIR "/scripts/sample/QELGlobals.ini"));
    const QByteArray notStarted = StartSampleGateway(gwsim, folder, globals, options);
    if (!notStarted.isEmpty()) return notStarted;
    return WriteLoginSettings(folder, globals).toUtf8();
}

// How this test program's own child run ended: it runs again on a private
// session bus with a fresh keyring (unlocked with a throw-away password) in a
// home of its own, with the child variable set to tag and the given filter.
struct TChildRun {
    QString skipped;       // why it could not run here; empty when it ran
    bool finished = false; // false: it did not start or did not end in time
    int exitCode = -1;
    QByteArray out;
};

inline TChildRun RunChildOnPrivateBus(const char* childVar, const QString& tag, const QString& filter, int waitMs)
{
    TChildRun run;
    const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (runSession.isEmpty() || daemon.isEmpty()) {
        run.skipped = QStringLiteral("no session bus or keyring daemon here");
        return run;
    }
    EnsureApp();
    QTemporaryDir home;
    if (!home.isValid()) {
        run.out = "no temporary home";
        return run;
    }
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    QFile::setPermissions(home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childVar), tag);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.remove(QStringLiteral("DISPLAY"));
    const QString script = QStringLiteral("printf unlock | %1 --unlock --components=secrets >/dev/null 2>&1; "
                                          "%1 --start --components=secrets >/dev/null 2>&1; exec \"$0\" \"$1\"")
                               .arg(daemon);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(runSession, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, SelfPath(),
                             QStringLiteral("--gtest_filter=") + filter});
    if (!child.waitForStarted(10000)) {
        run.out = "the child did not start";
        return run;
    }
    if (!child.waitForFinished(waitMs)) {
        child.kill();
        child.waitForFinished(5000);
        run.out = child.readAll();
        return run;
    }
    run.finished = true;
    run.exitCode = child.exitCode();
    run.out = child.readAll();
    return run;
}

} // namespace e2e
