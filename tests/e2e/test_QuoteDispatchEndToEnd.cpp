// End to end: after the login the one-second timer resumes the quote worker
// that start-up created suspended, once, and its first step writes the
// heartbeat into the feed log. The login is the sample's "autologin"
// against the gateway simulator, with the password in a keyring of its own
// on a private session bus (as in test_LoginEndToEnd.cpp).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "tests/e2e/E2eKit.h"
#include "tests/support/PeerProcess.h"
#include "common/SecretStore.h"

namespace {

using namespace e2e;

const char kChildVar[] = "QEL_E2E_QUOTE_CHILD";
const QString kResumed = QStringLiteral("ProcQuotationsThread Suspended! Do Resume!");

} // namespace

// ---- The child: runs only on the private bus ------------------------------------------

TEST(E2EQuoteChild, TheQuoteWorkerIsResumedOnceAndSteps)
{
    if (qgetenv(kChildVar) != "quote") GTEST_SKIP() << "runs as a child";
    EnsureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = QFileInfo(tmp.path()).canonicalFilePath() + QLatin1Char('/');

    // The gateway simulator with the sample answers and the report streams.
    QProcess gwsim;
    const QByteArray notReady = StartSampleLogin(gwsim, folder);
    ASSERT_TRUE(notReady.isEmpty()) << notReady.constData();
    ASSERT_TRUE(Place(QStringLiteral(QEL_EXE), folder + QStringLiteral("QEL")));

    QProcess qel;
    StartAutologin(qel, folder);
    ASSERT_TRUE(qel.waitForStarted(10000));

    const QString logs = folder + QStringLiteral("Logs/");
    auto programLog = [&] { return Joined(logs, QStringLiteral("????????.log")); };
    auto feedLog = [&] { return Joined(logs, QStringLiteral("*PLAV.log")); };
    // The worker is resumed at the first tick after the login; the memory
    // line of the tenth tick shows that the ticks after it found it running.
    const bool resumed = WaitFor(
        [&] {
            const QString text = programLog();
            const qsizetype at = text.indexOf(kResumed);
            return (at >= 0 && text.indexOf(QStringLiteral("顯示時間:"), at) >= 0)
                   || qel.state() == QProcess::NotRunning;
        },
        120000);
    const bool stepped =
        resumed
        && WaitFor(
            [&] {
                return feedLog().contains(QStringLiteral(" UpDateTimer -> ")) || qel.state() == QProcess::NotRunning;
            },
            60000);
    const QString text = programLog();
    const QString feed = feedLog();
    qel.kill();
    qel.waitForFinished(10000);
    const QByteArray qelOut = qel.readAll();
    gwsim.closeWriteChannel();
    if (!gwsim.waitForFinished(5000)) gwsim.kill();

    ASSERT_TRUE(resumed) << "the log:\n" << text.toStdString() << "\nthe program said:\n" << qelOut.constData();
    EXPECT_TRUE(text.contains(QStringLiteral(" Login Success")));
    EXPECT_EQ(text.count(kResumed), 1) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ProcQuotationsThread not Assigned! Do Create!"))) << text.toStdString();
    EXPECT_TRUE(stepped) << "the feed log:\n" << feed.toStdString();
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d UpDateTimer -> \\d\\d:\\d\\d\\.\\d\\d\\d\\r\\n"))
                    .match(feed)
                    .hasMatch())
        << feed.toStdString();
}

// ---- The parent --------------------------------------------------------------------------

TEST(QuoteDispatchEndToEnd, TheQuoteWorkerIsResumedAfterTheLoginAndSteps)
{
    if (qEnvironmentVariableIsSet(kChildVar)) GTEST_SKIP() << "the child's own run";
    const TChildRun run =
        RunChildOnPrivateBus(kChildVar, QStringLiteral("quote"), QStringLiteral("E2EQuoteChild.*"), 300000);
    if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
    ASSERT_TRUE(run.finished) << "the child did not end:\n" << run.out.constData();
    EXPECT_EQ(run.exitCode, 0) << run.out.constData();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.constData();
}
