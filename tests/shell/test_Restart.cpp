// A program that restarts itself: the replacement waits, for a bounded time,
// for the program it replaces to end, instead of taking it for a second copy
// in the same folder and ending itself.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>
#include "shell/startup/Restart.h"
#include "tests/support/shell/ShellTestKit.h"
#include "shell/startup/SingleInstance.h"

namespace {

// Checks the wait for a replaced program first as a plain function call and then with the real
// program. The old process id travels in the environment variable kRestartOfVar;
// WaitForReplacedProcess takes it out, compares the program running under that id with its own
// path, and waits until that process ends or the time is up. A `sleep` child plays the old program
// in the first part. In the second, two copies started from one folder share a log, and its login
// lines show how far they got.
class TSleeper {
public:
    TSleeper()
    {
        process.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        EXPECT_TRUE(process.waitForStarted(5000));
    }
    ~TSleeper()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    qint64 Pid() const { return process.processId(); }
    QProcess process;
};

qint64 WaitedMs(const QString& ownPath, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    WaitForReplacedProcess(ownPath, timeoutMs);
    return t.elapsed();
}

TEST(WaitForReplacedProcessTest, WaitsOnlyForTheSameProgramAndOnlySoLong)
{
    // The test run itself may have inherited the variable.
    qunsetenv(kRestartOfVar);
    EXPECT_LT(WaitedMs(QStringLiteral("/nowhere"), 5000), 1000) << "a program not started as a replacement";

    TSleeper old;
    const QString oldPath = ProcessExePath(old.Pid());
    ASSERT_FALSE(oldPath.isEmpty());

    qputenv(kRestartOfVar, QByteArray::number(old.Pid()));
    EXPECT_LT(WaitedMs(QStringLiteral("/another/program"), 5000), 1000) << "the pid now runs something else";
    EXPECT_TRUE(qgetenv(kRestartOfVar).isEmpty()) << "forgotten, so its own restarts do not inherit it";

    // Set again before each wait, since the call before has removed it.
    qputenv(kRestartOfVar, QByteArray::number(old.Pid()));
    EXPECT_GE(WaitedMs(oldPath, 300), 300) << "bounded while the old one runs on";

    qputenv(kRestartOfVar, QByteArray::number(old.Pid()));
    // The main thread is blocked in the wait, so another thread has to end the old process.
    std::thread ender([pid = old.Pid()] {
        QThread::msleep(200);
        ::kill(pid_t(pid), SIGKILL);
    });
    // The limit is 10000 ms and the end comes after about 200 ms, so a result under 5000 cannot be
    // a timeout.
    EXPECT_LT(WaitedMs(oldPath, 10000), 5000) << "goes on as soon as the old one has ended";
    // Destroying a thread that is still joinable would terminate the test program.
    ender.join();

    qputenv(kRestartOfVar, "garbage");
    EXPECT_LT(WaitedMs(oldPath, 5000), 1000);
    qputenv(kRestartOfVar, QByteArray::number(getpid()));
    // Id and path both match here, so only a check for its own id avoids the full 5000 ms.
    EXPECT_LT(WaitedMs(ProcessExePath(getpid()), 5000), 1000) << "never waits for itself";
}

// The real program, copied into a temporary program folder.
class RestartProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(runtime_.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(QEL_EXE), dir_.path() + "/QEL"));
    }
    void TearDown() override
    {
        // Runs before the temporary folders are destroyed, so no copy is still using them when
        // they are removed.
        for (auto& p : running_) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    // Zero means an ordinary start. The pointer returned belongs to running_ and stays valid as
    // the vector grows, because only the unique_ptr moves.
    QProcess* Start(qint64 replacing = 0)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.remove(kRestartOfVar);
        if (replacing) env.insert(kRestartOfVar, QString::number(replacing));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir_.path());
        p->start(dir_.path() + "/QEL", {});
        EXPECT_TRUE(p->waitForStarted(5000));
        running_.push_back(std::move(p));
        return running_.back().get();
    }
    QString Log() const
    {
        const QStringList logs = QDir(dir_.path() + "/Logs").entryList({"*.log"}, QDir::Files);
        return logs.isEmpty() ? QString() : ReadText(dir_.path() + "/Logs/" + logs.first());
    }
    bool WaitForLogins(int n) const
    {
        QElapsedTimer t;
        // Counts the login lines instead of looking for one, because both copies write to the same
        // log: the second login makes it 2.
        t.start();
        while (Log().count("TFrmMain.FormShow\r\n") < n && t.elapsed() < 15000) QThread::msleep(20);
        return Log().count("TFrmMain.FormShow\r\n") >= n;
    }

    QTemporaryDir dir_;
    QTemporaryDir runtime_;
    std::vector<std::unique_ptr<QProcess>> running_;
};

TEST_F(RestartProgramTest, AReplacementRunsOnceTheOldProgramHasEnded)
{
    QProcess* old = Start();
    ASSERT_TRUE(WaitForLogins(1)) << Log().toStdString();

    QProcess* replacement = Start(old->processId());
    // Long enough for a copy that does not wait to end itself or to show a login, either of which
    // the next two checks would catch.
    QThread::msleep(800);
    EXPECT_EQ(replacement->state(), QProcess::Running) << "it waits instead of ending itself";
    EXPECT_EQ(Log().count("TFrmMain.FormShow\r\n"), 1) << "and starts nothing while the old one runs";

    old->terminate();
    // Its orderly stop may take seconds on a busy machine.
    ASSERT_TRUE(old->waitForFinished(120000));
    EXPECT_TRUE(WaitForLogins(2)) << Log().toStdString();
    EXPECT_EQ(replacement->state(), QProcess::Running);
}

} // namespace
