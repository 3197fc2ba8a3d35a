// The keychain run.sh starts when none answers (scripts/keychain.sh): on a
// machine without a session bus the program's keychain then takes a secret
// and gives it back, the next start of the same program folder still has
// it, the keyring's files stay in that folder and are the user's alone, and
// what was started ends when its processes are stopped.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include "common/SecretStore.h"

namespace {

const char kChildVar[] = "QEL_KEYCHAIN_CHILD";
const QString kKey = SecretKey(QStringLiteral("/run/User/config.ini"), QStringLiteral("USER"),
                               QStringLiteral("LastLoginPW"));

QString SelfPath()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? QString::fromLocal8Bit(buf, n) : QString();
}

QProcessEnvironment BareEnv(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    return env;
}

struct TStarted {
    QString bus;
    QList<pid_t> pids;
};

// Sources the script as run.sh does and starts the keychain for the folder.
TStarted Start(const QString& home, const QString& folder)
{
    QProcess sh;
    sh.setProcessEnvironment(BareEnv(home));
    sh.start(QStringLiteral("bash"),
             {QStringLiteral("-c"),
              QStringLiteral(". \"$0\"; keychain_start \"$1\" >&2; printf '%s\\n%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\" "
                             "\"$KEYRING_PIDS\""),
              QStringLiteral(QEL_SOURCE_DIR "/scripts/keychain.sh"), folder});
    TStarted s;
    if (!sh.waitForFinished(60000)) return s;
    const QStringList lines = QString::fromLocal8Bit(sh.readAllStandardOutput()).split(u'\n');
    if (lines.size() < 2) return s;
    s.bus = lines[0];
    for (const QString& p : lines[1].split(u' ', Qt::SkipEmptyParts)) s.pids << pid_t(p.toInt());
    return s;
}

bool Gone(pid_t pid)
{
    // Not ours to reap: a process that went is gone or a zombie of another parent.
    for (int i = 0; i < 100; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return true;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close > 0 && text.mid(close + 2, 1) == "Z") return true;
        QThread::msleep(50);
    }
    return false;
}

void Stop(const TStarted& s)
{
    for (pid_t p : s.pids) ::kill(p, SIGTERM);
    for (pid_t p : s.pids) EXPECT_TRUE(Gone(p)) << "process " << p << " still runs";
}

QString RunChild(const QString& home, const QString& bus, const char* childCase)
{
    QProcessEnvironment env = BareEnv(home);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    env.insert(kChildVar, childCase);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(SelfPath(), {QStringLiteral("--gtest_filter=KeychainChild.*")});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(3000);
        return QStringLiteral("the child did not end");
    }
    const QString out = QString::fromLocal8Bit(p.readAll());
    return p.exitCode() == 0 && out.contains(QStringLiteral("[  PASSED  ] 1 test")) ? QString() : out;
}

} // namespace

TEST(KeychainChild, KeepsOrGivesBack)
{
    const QByteArray mode = qgetenv(kChildVar);
    if (mode.isEmpty()) GTEST_SKIP() << "runs as a child";
    static int argc = 1;
    static char name[] = "qel_test";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    if (mode == "lost") {
        // The keyring daemon has died: the secret cannot be had, and the
        // keychain is given up, logged.
        EXPECT_EQ(SecretStore().Read(kKey), std::nullopt);
        EXPECT_FALSE(SecretStore().Available());
        return;
    }
    if (mode == "write") {
        ASSERT_TRUE(SecretStore().Write(kKey, QStringLiteral("demo123")));
    }
    EXPECT_EQ(SecretStore().Read(kKey), std::optional<QString>(QStringLiteral("demo123")));
    EXPECT_TRUE(SecretStore().Available()) << "the login's 記密碼 box is enabled by this";
}

TEST(Keychain, RunShStartsOneWhereNoneAnswersAndItRemembersAcrossStarts)
{
    if (!qgetenv(kChildVar).isEmpty()) GTEST_SKIP() << "the parent's";
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        GTEST_SKIP() << "no session bus or keyring daemon here";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    QFile::setPermissions(home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString folder = home.path() + QStringLiteral("/prog/keyring");

    const TStarted first = Start(home.path(), folder);
    ASSERT_FALSE(first.bus.isEmpty()) << "no session bus exported";
    ASSERT_EQ(first.pids.size(), 2) << "a bus and a keyring daemon were started";
    const QString wrote = RunChild(home.path(), first.bus, "write");
    Stop(first);
    EXPECT_TRUE(wrote.isEmpty()) << wrote.toStdString();

    // The next run of the same folder unlocks the same keyring.
    const TStarted second = Start(home.path(), folder);
    ASSERT_FALSE(second.bus.isEmpty());
    const QString read = RunChild(home.path(), second.bus, "read");
    Stop(second);
    EXPECT_TRUE(read.isEmpty()) << read.toStdString();

    // Its files are in the folder, the user's alone; the home's own keyring place is untouched.
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/data/keyrings")));
    for (QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        const unsigned mode = st.st_mode & 077;
        EXPECT_EQ(mode, 0u) << path.toStdString() << " is open to others";
    }
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/keyrings/login.keyring")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

// The run's keyring daemon dies mid-run: no other daemon is started on
// demand in its place (which would open the person's own keyring folder),
// so the program finds the keychain gone.
TEST(Keychain, NoOtherKeyringTakesOverWhenTheRunsDies)
{
    if (!qgetenv(kChildVar).isEmpty()) GTEST_SKIP() << "the parent's";
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        GTEST_SKIP() << "no session bus or keyring daemon here";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    QFile::setPermissions(home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString folder = home.path() + QStringLiteral("/prog/keyring");
    const TStarted started = Start(home.path(), folder);
    ASSERT_FALSE(started.bus.isEmpty());
    ASSERT_EQ(started.pids.size(), 2);
    ASSERT_EQ(RunChild(home.path(), started.bus, "write"), QString());
    // The keyring daemon is the first of them.
    ::kill(started.pids[0], SIGTERM);
    EXPECT_TRUE(Gone(started.pids[0]));

    const QString lost = RunChild(home.path(), started.bus, "lost");
    // Whoever owns the secret service's name now.
    const auto busCall = [&](const QString& method) {
        QProcess ask;
        QProcessEnvironment env = BareEnv(home.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), started.bus);
        ask.setProcessEnvironment(env);
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                   QStringLiteral("org.freedesktop.DBus.") + method, QStringLiteral("string:org.freedesktop.secrets")});
        ask.waitForFinished(30000);
        return QString::fromLocal8Bit(ask.readAllStandardOutput());
    };
    const QString owner = busCall(QStringLiteral("NameHasOwner"));
    // A daemon started in its place is stopped by its own process id.
    if (owner.contains(QStringLiteral("boolean true"))) {
        const QString pid = busCall(QStringLiteral("GetConnectionUnixProcessID")).section(QStringLiteral("uint32 "), 1).trimmed();
        if (pid.toInt() > 0) ::kill(pid_t(pid.toInt()), SIGTERM);
    }
    Stop({started.bus, {started.pids[1]}});
    EXPECT_TRUE(lost.isEmpty()) << lost.toStdString();
    EXPECT_TRUE(owner.contains(QStringLiteral("boolean false"))) << owner.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/data/keyrings"))) << "the home's keyring was opened";
}
