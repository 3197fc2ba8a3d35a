// End to end: QEL with the quote board chosen ([Quotations] EnQuotations on,
// the feed off) opens its three quote links to the quote simulator at login;
// the futures link rebuilds the subscriptions, asks for the nearest TXF of
// the sample day and applies the answer. The login is the sample's
// "autologin" against the gateway simulator, with the password in a keyring
// of its own on a private session bus (as in test_QuoteDispatchEndToEnd.cpp).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/e2e/E2eKit.h"
#include "tests/support/PeerProcess.h"
#include "common/SecretStore.h"

namespace {

using namespace e2e;

const char kChildVar[] = "QEL_E2E_QUOTEBOARD_CHILD";

} // namespace

// ---- The child: runs only on the private bus ------------------------------------------

TEST(E2EQuoteBoardChild, TheLinksConnectAndTheNearestTxfIsAskedAndApplied)
{
    if (qgetenv(kChildVar) != "board") GTEST_SKIP() << "runs as a child";
    EnsureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = QFileInfo(tmp.path()).canonicalFilePath() + QLatin1Char('/');

    // The sample day's TXF months follow today (UTC+8) and the expiry rule.
    const QString month = NearestMonths()[0].toString(QStringLiteral("yyyyMM"));
    const QString txfRequest = QStringLiteral("\x02"
                                              "A1||FITX")
                               + month + QStringLiteral("||\x03");

    QProcess quotesim;
    const QString transcript = folder + QStringLiteral("quotesim-transcript.txt");
    const QByteArray quoteOut =
        StartPeer(quotesim, QStringLiteral(QEL_QUOTESIM),
                  {QStringLiteral("--stk"), QStringLiteral("0"), QStringLiteral("--estk"), QStringLiteral("0"),
                   QStringLiteral("--ftr"), QStringLiteral("0"), QStringLiteral("--transcript"), transcript},
                  "READY");
    const QString stkPort = Captured(quoteOut, QStringLiteral("PORT STK (\\d+)"));
    const QString estkPort = Captured(quoteOut, QStringLiteral("PORT ESTK (\\d+)"));
    const QString ftrPort = Captured(quoteOut, QStringLiteral("PORT FTR (\\d+)"));
    ASSERT_FALSE(stkPort.isEmpty() || estkPort.isEmpty() || ftrPort.isEmpty()) << quoteOut.constData();

    ASSERT_TRUE(
        WriteAll(folder + QStringLiteral("serve.txt"), "streams 0 0 0\nserve " QEL_SOURCE_DIR "/tools/gwsim/sample\n"));
    QProcess gwsim;
    const QByteArray simOut =
        StartPeer(gwsim, QStringLiteral(QEL_GWSIM), {folder + QStringLiteral("serve.txt")}, "STREAMS ");
    const QRegularExpressionMatch streams =
        QRegularExpression(QStringLiteral("STREAMS (\\d+) (\\d+) (\\d+)")).match(QString::fromLatin1(simOut));
    const QString gwPort = Captured(simOut, QStringLiteral("PORT (\\d+)"));
    ASSERT_TRUE(!gwPort.isEmpty() && streams.hasMatch()) << simOut.constData();

    ASSERT_TRUE(QFile::copy(QStringLiteral(QEL_EXE), folder + QStringLiteral("QEL")));
    QFile::setPermissions(folder + QStringLiteral("QEL"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray globals = ReadAll(QStringLiteral(QEL_SOURCE_DIR "/scripts/sample/QELGlobals.ini"));
    SetPort(globals, "PROXY900", gwPort);
    SetPort(globals, "PROXY901", streams.captured(1));
    SetPort(globals, "PROXY902", streams.captured(2));
    SetPort(globals, "PROXY905", streams.captured(3));
    SetPort(globals, "SktQuotePort", stkPort);
    SetPort(globals, "ESktQuotePort", estkPort);
    SetPort(globals, "FtrQuotePort", ftrPort);
    if (HasFatalFailure()) return;
    // The board chosen: the feed off, the quote links on.
    ASSERT_TRUE(globals.contains("[Quotations]\n"));
    // The multicast receivers on free ports: a taken port would stop the
    // board's making at its message box.
    globals.replace("[Quotations]\n", "[Quotations]\nEnQuotations=-1\nsport=0\nfport=0\n");
    globals.replace("[Params]\n", "[Params]\nPLAV=0\n");
    const QString unwritten = WriteLoginSettings(folder, globals);
    ASSERT_TRUE(unwritten.isEmpty()) << unwritten.toStdString();

    QProcess qel;
    StartAutologin(qel, folder);
    ASSERT_TRUE(qel.waitForStarted(kPeerStartMs));

    const QString logs = folder + QStringLiteral("Logs/");
    auto feedLog = [&] { return Joined(logs, QStringLiteral("*PLAV.log")); };
    const QStringList connected = {QStringLiteral("SktQuote Socket Connnected "),
                                   QStringLiteral("ESktQuote Socket Connnected "),
                                   QStringLiteral("FtrQuote Socket Connnected ")};
    const QString txfSend = QStringLiteral("FtrQuote Send=[")
                            + QStringLiteral("\x02INIT||N||\x03\x02"
                                             "COMPRESS||N||\x03")
                            + txfRequest;
    const QString txfApplied = QStringLiteral("uptFtrOpt[TXF");
    const bool answered = WaitFor(
        [&] {
            const QString feed = feedLog();
            return feed.contains(txfApplied) || qel.state() == QProcess::NotRunning;
        },
        240000);
    const QString feed = feedLog();
    const QByteArray sent = ReadAll(transcript);
    qel.kill();
    qel.waitForFinished(10000);
    const QByteArray qelOut = qel.readAll();
    gwsim.closeWriteChannel();
    if (!gwsim.waitForFinished(5000)) gwsim.kill();
    quotesim.terminate();
    if (!quotesim.waitForFinished(5000)) quotesim.kill();
    const QByteArray quoteEvents = quoteOut + quotesim.readAllStandardOutput();

    // A program that ended before the answer says why first.
    ASSERT_TRUE(answered && feed.contains(txfApplied))
        << "the feed log:\n"
        << feed.toStdString() << "\nthe program said:\n"
        << qelOut.constData() << "\nthe program log ends:\n"
        << Joined(logs, QStringLiteral("*.log")).right(6000).toStdString();
    for (const QString& line : connected) EXPECT_TRUE(feed.contains(line)) << line.toStdString();
    // The futures link's connect rebuilt the subscriptions.
    const qsizetype ftrUp = feed.indexOf(connected[2]);
    const qsizetype clear = feed.indexOf(QStringLiteral("FrmCQMod ClearAll Start"), ftrUp);
    EXPECT_GE(clear, 0);
    EXPECT_GT(feed.indexOf(QStringLiteral("TfrmPLAV.uptquery start"), clear), clear);
    ASSERT_TRUE(answered) << "the feed log:\n"
                          << feed.toStdString() << "\nthe program said:\n"
                          << qelOut.constData() << "\nquotesim said:\n"
                          << quoteEvents.constData();
    EXPECT_TRUE(feed.contains(txfSend)) << feed.toStdString();
    EXPECT_TRUE(sent.contains(txfRequest.toLatin1())) << sent.constData();
    // Applied once the answer came: after the request.
    EXPECT_GT(feed.indexOf(txfApplied), feed.indexOf(txfSend));
}

// ---- The parent --------------------------------------------------------------------------

TEST(QuoteBoardEndToEnd, TheLinksConnectAndTheNearestTxfIsAskedAndApplied)
{
    if (qEnvironmentVariableIsSet(kChildVar)) GTEST_SKIP() << "the child's own run";
    const TChildRun run =
        RunChildOnPrivateBus(kChildVar, QStringLiteral("board"), QStringLiteral("E2EQuoteBoardChild.*"), 420000);
    if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
    ASSERT_TRUE(run.finished) << "the child did not end:\n" << run.out.constData();
    EXPECT_EQ(run.exitCode, 0) << run.out.constData();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.constData();
}
