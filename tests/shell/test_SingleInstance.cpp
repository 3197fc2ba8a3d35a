// One QEL per program folder, with the real program started from temporary
// folders: a second start from the same folder ends at once and silently; a
// copy in another folder runs.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>
#include "tests/support/shell/ShellTestKit.h"
#include "shell/startup/SingleInstance.h"

namespace {

class TRunFolder {
public:
    TRunFolder()
    {
        EXPECT_TRUE(dir_.isValid());
        EXPECT_TRUE(QFile::copy(QStringLiteral(QEL_EXE), Exe()));
    }
    QString Exe() const { return dir_.path() + QStringLiteral("/QEL"); }
    // A copy of the program under another name in the same folder.
    QString Renamed() const
    {
        const QString path = dir_.path() + QStringLiteral("/QEL-copy");
        if (!QFile::exists(path)) {
            EXPECT_TRUE(QFile::copy(QStringLiteral(QEL_EXE), path));
        }
        return path;
    }
    QString Path() const { return dir_.path(); }
    // The program's log of the day, however far it got.
    QString Log() const
    {
        const QStringList logs = QDir(dir_.path() + "/Logs").entryList({"*.log"}, QDir::Files);
        return logs.isEmpty() ? QString() : ReadText(dir_.path() + "/Logs/" + logs.first());
    }

private:
    QTemporaryDir dir_;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runtime_.isValid()); }
    void TearDown() override
    {
        for (auto& p : running_) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    std::unique_ptr<QProcess> Start(const TRunFolder& folder) { return Start(folder, folder.Exe()); }
    std::unique_ptr<QProcess> Start(const TRunFolder& folder, const QString& exe)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(folder.Path());
        p->start(exe, {});
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }

    // Starts QEL and waits until it shows the login.
    void StartRunning(const TRunFolder& folder)
    {
        running_.push_back(Start(folder));
        QElapsedTimer t;
        t.start();
        while (!folder.Log().contains("TFrmMain.FormShow\r\n") && t.elapsed() < 15000) QThread::msleep(20);
        ASSERT_TRUE(folder.Log().contains("TFrmMain.FormShow\r\n")) << folder.Log().toStdString();
        ASSERT_EQ(running_.back()->state(), QProcess::Running);
    }

    // Every thread of the process is stopped.
    static bool AllStopped(qint64 pid)
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        const QStringList ids = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& id : ids) {
            // "pid (comm) S ...": the state follows the last ')'.
            const QString stat = ReadText(tasks + u'/' + id + QStringLiteral("/stat"));
            const qsizetype close = stat.lastIndexOf(u')');
            if (close < 0 || stat.mid(close + 2, 1) != u"T") return false;
        }
        return !ids.isEmpty();
    }

    // The running copies are held still while `look` runs, so what their
    // logs gain meanwhile is another process's: the first copy may still
    // be writing (a keychain that is missing, say) long after its login shows.
    void WhileRunningHeld(const std::function<void()>& look)
    {
        for (auto& p : running_) {
            ASSERT_EQ(kill(pid_t(p->processId()), SIGSTOP), 0);
            QElapsedTimer t;
            t.start();
            while (!AllStopped(p->processId()) && t.elapsed() < 60000) QThread::msleep(10);
            ASSERT_TRUE(AllStopped(p->processId()));
        }
        look();
        for (auto& p : running_) kill(pid_t(p->processId()), SIGCONT);
    }

    // Starts QEL and expects it to end at once, saying nothing.
    void ExpectEndsSilently(const TRunFolder& folder)
    {
        WhileRunningHeld([&] { ExpectSecondStartSilent(folder); });
    }
    void ExpectSecondStartSilent(const TRunFolder& folder) { ExpectSecondStartSilent(folder, folder.Exe()); }
    void ExpectSecondStartSilent(const TRunFolder& folder, const QString& exe)
    {
        const QString logBefore = folder.Log();
        auto p = Start(folder, exe);
        // Ends at once; a busy machine may still take seconds to load it.
        ASSERT_TRUE(p->waitForFinished(120000)) << "the second start kept running";
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_EQ(p->readAllStandardOutput(), QByteArray());
        EXPECT_EQ(p->readAllStandardError(), QByteArray());
        EXPECT_EQ(folder.Log(), logBefore) << "the second start wrote to the log";
    }

    QTemporaryDir runtime_;
    std::vector<std::unique_ptr<QProcess>> running_;
};

TEST_F(SingleInstanceTest, ASecondStartFromTheSameFolderEndsSilently)
{
    TRunFolder a;
    StartRunning(a);
    ExpectEndsSilently(a);
}

TEST_F(SingleInstanceTest, ACopyInAnotherFolderRuns)
{
    TRunFolder a, b;
    StartRunning(a);
    StartRunning(b);
}

TEST_F(SingleInstanceTest, EveryRunningCopyIsCompared)
{
    // A runs first, so it comes before B among the processes; the start from
    // B's folder must still find B.
    TRunFolder a, b;
    StartRunning(a);
    StartRunning(b);
    ExpectEndsSilently(b);
    ExpectEndsSilently(a);
}

TEST_F(SingleInstanceTest, ARenamedCopyInTheSameFolderEndsSilently)
{
    TRunFolder a;
    StartRunning(a);
    WhileRunningHeld([&] { ExpectSecondStartSilent(a, a.Renamed()); });
}

TEST_F(SingleInstanceTest, OfTwoStartsAtTheSameInstantOneRuns)
{
    // Neither may take the other for the one already running and give way.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TRunFolder a;
        auto first = Start(a);
        auto second = Start(a);
        QElapsedTimer t;
        t.start();
        // state() learns of an end only while the process is waited on.
        while (first->state() == QProcess::Running && second->state() == QProcess::Running && t.elapsed() < 60000) {
            first->waitForFinished(10);
            second->waitForFinished(10);
        }
        // One has ended; the other shows its login and keeps running.
        ASSERT_NE(first->state() == QProcess::Running, second->state() == QProcess::Running);
        auto& runner = first->state() == QProcess::Running ? first : second;
        while (!a.Log().contains("TFrmMain.FormShow\r\n") && t.elapsed() < 60000) QThread::msleep(20);
        EXPECT_TRUE(a.Log().contains("TFrmMain.FormShow\r\n")) << a.Log().toStdString();
        EXPECT_EQ(runner->state(), QProcess::Running);
        running_.push_back(std::move(first));
        running_.push_back(std::move(second));
        for (auto& p : running_) {
            p->kill();
            p->waitForFinished(5000);
        }
        running_.clear();
    }
}

TEST(InstanceLockTest, OneHolderPerFolderAndNoneWhereNoFileCanBeMade)
{
    QTemporaryDir dir;
    ASSERT_EQ(TakeInstanceLock(dir.path()), TInstanceLock::Taken);
    // flock belongs to the open file, so a second take, even from this process, is refused.
    EXPECT_EQ(TakeInstanceLock(dir.path()), TInstanceLock::Held);
    EXPECT_EQ(QFileInfo(dir.filePath(kInstanceLockName)).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(TakeInstanceLock(dir.path() + "/missing/folder"), TInstanceLock::Unavailable);
}

TEST(ProcessExePathTest, OwnAndMissingProcesses)
{
    EXPECT_EQ(ProcessExePath(getpid()), QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    EXPECT_EQ(ProcessExePath(0), QString());
}

} // namespace
