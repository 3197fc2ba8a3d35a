// End to end: a logged-in QEL that receives SIGTERM, SIGINT or SIGHUP while
// report records still wait for its journal stops in order: every record it
// took from the stock stream is in the day's journal and the log closes with
// "Terminated". The journal writer is held until the stop, so the records
// are sure to be waiting when the signal comes.
// The login is the sample's "autologin" against the gateway simulator, with
// the password in a keyring of its own on a private session bus (as in
// test_LoginEndToEnd.cpp); the stock stream is a second simulator serving
// the test's records.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <ostream>
#include <unistd.h>

#include "tests/e2e/E2eKit.h"
#include "tests/support/PeerProcess.h"
#include "common/SecretStore.h"

namespace {

using namespace e2e;

const char kChildVar[] = "QEL_E2E_STOP_CHILD";
const char kHoldVar[] = "QEL_TEST_HOLD_JOURNAL";
constexpr int kRecords = 5000;
constexpr int kMarkDigits = 5;

struct TStopSignal {
    int signo;
    const char* name;
};
const TStopSignal kStopSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
// Names the case by its signal (not its bytes) in the test list.
void PrintTo(const TStopSignal& s, std::ostream* os) { *os << s.name; }

// The records of the journal files of the folder, by their marks, in file order.
QList<int> Journalled(const QByteArray& journal)
{
    QList<int> marks;
    for (const QByteArray& line : journal.split('\n'))
        if (const qsizetype at = line.indexOf("STOPREC"); at >= 0 && line.size() >= at + 7 + kMarkDigits)
            marks.append(line.mid(at + 7, kMarkDigits).toInt());
    return marks;
}

// A simulator started from a scenario text, its standard output gathered.
class TSim {
public:
    TSim(const QString& folder, const QString& name, const QByteArray& scenario)
    {
        const QString path = folder + name + QStringLiteral(".txt");
        WriteAll(path, scenario);
        transcript_ = folder + name + QStringLiteral(".bin");
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        DieWithTest(proc_);
        proc_.start(QStringLiteral(QEL_GWSIM), {QStringLiteral("--transcript"), transcript_, path});
    }
    ~TSim()
    {
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(5000)) proc_.kill();
        proc_.waitForFinished(5000);
    }
    const QByteArray& Out()
    {
        out_ += proc_.readAllStandardOutput();
        return out_;
    }
    bool WaitOut(const QByteArray& part, int ms = 60000)
    {
        return WaitFor([&] { return Out().contains(part) || proc_.state() == QProcess::NotRunning; }, ms)
               && Out().contains(part);
    }
    QString Captured(const QString& pattern, int group)
    {
        return QRegularExpression(pattern).match(QString::fromLatin1(Out())).captured(group);
    }
    QByteArray Transcript() const { return ReadAll(transcript_); }

private:
    QProcess proc_;
    QString transcript_;
    QByteArray out_;
};

} // namespace

// ---- The child: runs only on the private bus ------------------------------------------

TEST(E2EStopChild, TheSignalStopsInOrderWithEveryRecordJournalled)
{
    const QByteArray wanted = qgetenv(kChildVar);
    const TStopSignal* sig = nullptr;
    for (const TStopSignal& s : kStopSignals)
        if (wanted == s.name) sig = &s;
    if (!sig) GTEST_SKIP() << "runs as a child";
    EnsureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = QFileInfo(tmp.path()).canonicalFilePath() + QLatin1Char('/');

    // The records the stock stream brings once the program asks for them.
    QByteArray records;
    auto mark = [](int i) { return "STOPREC" + QByteArray::number(i).rightJustified(kMarkDigits, '0'); };
    for (int i = 1; i <= kRecords; ++i) records += (i % 2 ? "ACK " : "MAT ") + mark(i) + '\n';
    ASSERT_TRUE(WriteAll(folder + QStringLiteral("records.txt"), records));
    // No heartbeat while the test runs: every answer the stream gets is a record's.
    TSim stockStream(folder, QStringLiteral("stk"), "stream " + folder.toUtf8() + "records.txt 600000\n");
    TSim gateway(folder, QStringLiteral("gw"), "streams 0 0 0\nserve " QEL_SOURCE_DIR "/tools/gwsim/sample\n");
    ASSERT_TRUE(stockStream.WaitOut("PORT ")) << stockStream.Out().constData();
    ASSERT_TRUE(gateway.WaitOut("STREAMS ")) << gateway.Out().constData();

    ASSERT_TRUE(QFile::copy(QStringLiteral(QEL_EXE), folder + QStringLiteral("QEL")));
    QFile::setPermissions(folder + QStringLiteral("QEL"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray globals = ReadAll(QStringLiteral(QEL_SOURCE_DIR "/scripts/sample/QELGlobals.ini"));
    SetPort(globals, "PROXY900", gateway.Captured(QStringLiteral("PORT (\\d+)"), 1));
    SetPort(globals, "PROXY901", stockStream.Captured(QStringLiteral("PORT (\\d+)"), 1));
    SetPort(globals, "PROXY902", gateway.Captured(QStringLiteral("STREAMS (\\d+) (\\d+) (\\d+)"), 2));
    SetPort(globals, "PROXY905", gateway.Captured(QStringLiteral("STREAMS (\\d+) (\\d+) (\\d+)"), 3));
    if (HasFatalFailure()) return;
    const QString unwritten = WriteLoginSettings(folder, globals);
    ASSERT_TRUE(unwritten.isEmpty()) << unwritten.toStdString();

    // The journal writer is held (QEL_TEST_HOLD_JOURNAL): every record the
    // program takes waits for the stop's last pass.
    QProcess qel;
    qputenv(kHoldVar, "1");
    StartAutologin(qel, folder);
    qunsetenv(kHoldVar);
    ASSERT_TRUE(qel.waitForStarted(10000));
    // The program log, not the feed log beside it.
    auto log = [&folder] { return Joined(folder + QStringLiteral("Logs/"), QStringLiteral("????????.log")); };

    // The program answers each record right after handing it to the journal.
    auto answers = [&] {
        return stockStream.Transcript().count("\x02OK\x03") + stockStream.Transcript().count("OK\r\n");
    };
    auto journal = [&folder] { return JoinedBytes(folder + QStringLiteral("ack/"), QStringLiteral("*.tmp")); };
    const bool taken = WaitFor([&] { return qel.state() == QProcess::NotRunning || answers() >= kRecords; }, 180000)
                       && qel.state() == QProcess::Running;
    if (!taken) {
        qel.kill();
        qel.waitForFinished(10000);
        FAIL() << "the records were not all answered (" << answers() << " of " << kRecords << "); the log:\n"
               << log().toStdString() << "\nthe stream:\n"
               << stockStream.Out().constData();
    }
    ASSERT_TRUE(WaitFor([&] { return log().contains(QStringLiteral("TAckMatThread held until the stop")); }, 60000))
        << log().toStdString();
    const qsizetype heldJournalled = Journalled(journal()).size();
    ASSERT_EQ(kill(pid_t(qel.processId()), sig->signo), 0);
    const bool ended = qel.waitForFinished(120000);
    if (!ended) qel.kill();
    ASSERT_TRUE(ended) << "still running after " << sig->name << "; the log:\n" << log().toStdString();
    EXPECT_EQ(qel.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
    EXPECT_EQ(qel.exitCode(), 0) << qel.readAll().constData();

    // Every record is in the journal, once, in stream order: the stop wrote
    // those that waited.
    const QList<int> journalled = Journalled(journal());
    EXPECT_LT(heldJournalled, kRecords) << "the writer was not held";
    ASSERT_EQ(journalled.size(), kRecords) << journal().right(2000).constData();
    for (int i = 0; i < journalled.size(); ++i) ASSERT_EQ(journalled[i], i + 1) << "journal line " << i;
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral(" Terminating Becouse %1;T\r\n").arg(QLatin1String(sig->name))))
        << text.right(2000).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("是否確定結束?"))) << "nobody is asked";
    EXPECT_TRUE(text.endsWith(QStringLiteral(" Terminated\r\n"))) << text.right(2000).toStdString();
}

// ---- The parent --------------------------------------------------------------------------

class StopEndToEnd : public ::testing::TestWithParam<TStopSignal> {};

TEST_P(StopEndToEnd, TheSignalEndsALoggedInQELInOrder)
{
    if (qEnvironmentVariableIsSet(kChildVar)) GTEST_SKIP() << "the child's own run";
    const TChildRun run =
        RunChildOnPrivateBus(kChildVar, QString::fromLatin1(GetParam().name), QStringLiteral("E2EStopChild.*"), 280000);
    if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
    ASSERT_TRUE(run.finished) << "the child did not end:\n" << run.out.constData();
    EXPECT_EQ(run.exitCode, 0) << run.out.constData();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.constData();
}

INSTANTIATE_TEST_SUITE_P(Signals, StopEndToEnd, ::testing::ValuesIn(kStopSignals),
                         [](const ::testing::TestParamInfo<TStopSignal>& info) {
                             return std::string(info.param.name);
                         });
