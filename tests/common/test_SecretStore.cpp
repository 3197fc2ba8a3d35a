// The system keychain behind SecretStore: a secret goes in, comes back and
// goes away again through a real secret service (a private keyring daemon
// on a private session bus), and a machine without a keychain remembers
// nothing. Each case runs in a child process so the person's own keychain
// is never touched.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <unistd.h>
#include "common/SecretStore.h"

namespace {

// Names the child case to run. In an ordinary run of the whole test program it is not set, so the
// child cases skip themselves.
const char kChildVar[] = "QEL_SECRET_STORE_CHILD";

// The test program itself, running one child case.
QString SelfPath()
{
    char buf[4096];
    // readlink writes no closing zero, so the text is built from the length it returns. A failure
    // returns -1 and gives an empty path.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? QString::fromLocal8Bit(buf, n) : QString();
}

void EnsureApp()
{
    // QCoreApplication keeps referring to argc and argv for as long as it lives, so they are
    // static. The application is made once and left until the process ends.
    static int argc = 1;
    static char name[] = "qel_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

struct TChildRun {
    // Stays -1 when the child does not start, runs out of time or crashes, so a check for 0 fails
    // in each of these cases.
    int exitCode = -1;
    QString output;
};

TChildRun RunChild(const QString& program, const QStringList& args, const QString& childCase, const QString& home,
                   bool withBus)
{
    // The child inherits the environment, but its home, runtime and data folders all point below
    // the temporary home, which keeps its keyring files there.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVar, childCase);
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.remove("DISPLAY");
    if (!withBus) env.remove("DBUS_SESSION_BUS_ADDRESS");
    QProcess p;
    p.setProcessEnvironment(env);
    // Joins standard error to standard output, so a failed run shows both in one text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    TChildRun run;
    if (!p.waitForStarted(5000) || !p.waitForFinished(60000)) {
        // The second wait lets the killed child end before the QProcess goes out of scope. The
        // result goes back with no output.
        p.kill();
        p.waitForFinished(3000);
        return run;
    }
    // After a crash the exit code means nothing, so it is replaced by -1.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = QString::fromLocal8Bit(p.readAll());
    return run;
}

QString Filter(const char* childCase) { return QStringLiteral("--gtest_filter=SecretStoreChild.") + childCase; }

} // namespace

// ---- The child cases: they run only inside a child process --------------------------

TEST(SecretStoreChild, KeepsReadsAndForgets)
{
    if (qgetenv(kChildVar) != "keeps") GTEST_SKIP() << "runs as a child";
    EnsureApp();
    const QString key = SecretKey("/tmp/qel/User/config.ini", "USER", "LastLoginPW");
    // The keyring is fresh, so nothing is there yet. A missing secret reads as nullopt, which is
    // not the same as an empty one.
    EXPECT_EQ(SecretStore().Read(key), std::nullopt);
    EXPECT_TRUE(SecretStore().Available());
    // The spaces, the markup characters and the Chinese text must come back exactly as they went
    // in.
    ASSERT_TRUE(SecretStore().Write(key, "pw & <密碼>"));
    EXPECT_EQ(SecretStore().Read(key), std::optional<QString>("pw & <密碼>"));
    EXPECT_EQ(SecretStore().Read(SecretKey("/tmp/other/User/config.ini", "USER", "LastLoginPW")), std::nullopt)
        << "another program folder has its own";
    EXPECT_TRUE(SecretStore().Remove(key));
    EXPECT_EQ(SecretStore().Read(key), std::nullopt);
    EXPECT_TRUE(SecretStore().Remove(key)) << "nothing left to remove is fine";
}

TEST(SecretStoreChild, WithoutAKeychainNothingIsKept)
{
    if (qgetenv(kChildVar) != "none") GTEST_SKIP() << "runs as a child";
    EnsureApp();
    const QString key = SecretKey("/tmp/qel/User/config.ini", "USER", "LastLoginPW");
    EXPECT_FALSE(SecretStore().Write(key, "pw"));
    EXPECT_FALSE(SecretStore().Available());
    EXPECT_EQ(SecretStore().Read(key), std::nullopt);
    // Removing succeeds even without a keychain, since there is nothing to remove, while writing
    // has to report failure.
    EXPECT_TRUE(SecretStore().Remove(key));
    // No file in the home folder took the secret instead.
    const QString home = qEnvironmentVariable("HOME");
    QProcess grep;
    grep.start("grep", {"-r", "-l", "pw", home});
    grep.waitForFinished(10000);
    EXPECT_TRUE(grep.readAll().trimmed().isEmpty());
}

// ---- The parent cases ------------------------------------------------------------------------

TEST(SecretStore, ASecretGoesInComesBackAndGoesThroughTheSystemKeychain)
{
    const QString runSession = QStandardPaths::findExecutable("dbus-run-session");
    const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
    if (runSession.isEmpty() || daemon.isEmpty()) GTEST_SKIP() << "no session bus or keyring daemon here";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir().mkpath(home.path() + "/run");
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(home.path() + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A fresh keyring, unlocked with a throw-away password, on a private bus.
    const QString script = QStringLiteral("printf unlock | %1 --unlock --components=secrets >/dev/null 2>&1; "
                                          "%1 --start --components=secrets >/dev/null 2>&1; exec \"$0\" \"$1\"")
                               .arg(daemon);
    // After sh -c and the script, the next two arguments become $0 and $1: this program and its
    // filter. The exec replaces the shell with the test program, so the exit code is the child
    // test's own. dbus-run-session gives it all a new bus address in place of the inherited one.
    const TChildRun run = RunChild(runSession, {"--", "sh", "-c", script, SelfPath(), Filter("KeepsReadsAndForgets")},
                                   "keeps", home.path(), true);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // A skipped child also exits with 0, but then reports 0 tests passed, so this line proves that
    // the case really ran.
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
}

TEST(SecretStore, AMachineWithoutAKeychainRemembersNothing)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Runs directly, without dbus-run-session and with the inherited bus address removed, so the
    // child is told of no session bus.
    const TChildRun run = RunChild(SelfPath(), {Filter("WithoutAKeychainNothingIsKept")}, "none", home.path(), false);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
}

TEST(SecretStore, KeysNameTheFileSectionAndKey)
{
    EXPECT_EQ(SecretKey("/p/User/config.ini", "USER", "LastLoginPW"), "/p/User/config.ini[USER]LastLoginPW");
    // The same file name, section and key in two folders give two keys, because the whole path is
    // part of the key.
    EXPECT_NE(SecretKey("/p/a.ini", "S", "K"), SecretKey("/q/a.ini", "S", "K"));
}
