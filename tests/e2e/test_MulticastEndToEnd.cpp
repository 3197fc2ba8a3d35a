// End to end: QEL with the quote board chosen joins the futures and stock
// multicast groups on 127.0.0.1 at login ([Quotations] frcv and srcv "MTC",
// fif and sif 127.0.0.1); the multicast generator sends futures records with
// garbage datagrams and spoilt checksums among them. The feed log keeps
// getting its "F:" lines after the faults, and QEL keeps running. The login
// is the sample's "autologin", as in test_QuoteBoardEndToEnd.cpp.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/e2e/E2eKit.h"
#include "tests/support/PeerProcess.h"

namespace {

using namespace e2e;

const char kChildVar[] = "QEL_E2E_MULTICAST_CHILD";
const char kGroup[] = "239.255.58.93";

int FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

int CountF(const QString& feed)
{
    static const QRegularExpression line(QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d F:\\d+"));
    return int(feed.count(line));
}

} // namespace

// ---- The child: runs only on the private bus ------------------------------------------

TEST(E2EMulticastChild, FuturesRecordsKeepFlowingThroughTheFaults)
{
    if (qgetenv(kChildVar) != "multicast") GTEST_SKIP() << "runs as a child";
    EnsureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = QFileInfo(tmp.path()).canonicalFilePath() + QLatin1Char('/');

    QProcess quotesim;
    const QByteArray quoteOut = StartPeer(quotesim, QStringLiteral(QEL_QUOTESIM),
                                          {QStringLiteral("--stk"), QStringLiteral("0"), QStringLiteral("--estk"),
                                           QStringLiteral("0"), QStringLiteral("--ftr"), QStringLiteral("0")},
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
    // The board chosen, both receivers joined on 127.0.0.1 at ports of their own.
    const QString mcastFtrPort = QString::number(FreeUdpPort());
    const QString mcastStkPort = QString::number(FreeUdpPort());
    ASSERT_TRUE(globals.contains("[Quotations]\n"));
    globals.replace("[Quotations]\n", "[Quotations]\nEnQuotations=-1\nfrcv=MTC\nfip=" + QByteArray(kGroup)
                                          + "\nfif=127.0.0.1\nfport=" + mcastFtrPort.toLatin1()
                                          + "\nsrcv=MTC\nsip=" + QByteArray(kGroup)
                                          + "\nsif=127.0.0.1\nsport=" + mcastStkPort.toLatin1() + "\n");
    globals.replace("[Params]\n", "[Params]\nPLAV=0\n");
    const QString unwritten = WriteLoginSettings(folder, globals);
    ASSERT_TRUE(unwritten.isEmpty()) << unwritten.toStdString();

    QProcess qel;
    StartAutologin(qel, folder);
    ASSERT_TRUE(qel.waitForStarted(kPeerStartMs));
    const QString logs = folder + QStringLiteral("Logs/");
    auto feedLog = [&] { return Joined(logs, QStringLiteral("*PLAV.log")); };
    // The board exists once the futures quote link is up.
    const bool board = WaitFor(
        [&] {
            return feedLog().contains(QStringLiteral("FtrQuote Socket Connnected "))
                   || qel.state() == QProcess::NotRunning;
        },
        240000);
    ASSERT_TRUE(board && qel.state() == QProcess::Running) << feedLog().toStdString() << qel.readAll().constData();

    // Futures records at 200 a second; every 5th turn a garbage datagram,
    // every 7th a spoilt checksum. Stock records beside them, with faults too.
    QProcess ftrGen, stkGen;
    const QStringList common = {QStringLiteral("--group"),   QString::fromLatin1(kGroup), QStringLiteral("--if"),
                                QStringLiteral("127.0.0.1"), QStringLiteral("--rate"),    QStringLiteral("200"),
                                QStringLiteral("--fault"),   QStringLiteral("garbage:5"), QStringLiteral("--fault"),
                                QStringLiteral("badsum:7")};
    StartPeer(ftrGen, QStringLiteral(QEL_MCASTGEN),
              common
                  + QStringList{QStringLiteral("--kind"), QStringLiteral("ftr"), QStringLiteral("--port"), mcastFtrPort,
                                QStringLiteral("--ids"), QStringLiteral("TXFA6,TXFB6")},
              "READY");
    StartPeer(stkGen, QStringLiteral(QEL_MCASTGEN),
              common
                  + QStringList{QStringLiteral("--kind"), QStringLiteral("stk"), QStringLiteral("--port"), mcastStkPort,
                                QStringLiteral("--ids"), QStringLiteral("2330"), QStringLiteral("--price"),
                                QStringLiteral("105000"), QStringLiteral("--fault"), QStringLiteral("split:3")},
              "READY");

    // The first "F:" lines, then more of them once many faults have passed
    // (at 200 a second: 40 garbage datagrams and 28 spoilt checks a second).
    const bool first = WaitFor([&] { return CountF(feedLog()) >= 2 || qel.state() == QProcess::NotRunning; }, 120000);
    const int seen = CountF(feedLog());
    const bool more =
        first && WaitFor([&] { return CountF(feedLog()) >= seen + 3 || qel.state() == QProcess::NotRunning; }, 120000);
    const bool running = qel.state() == QProcess::Running;
    const QString feed = feedLog();

    ftrGen.terminate();
    stkGen.terminate();
    if (!ftrGen.waitForFinished(5000)) ftrGen.kill();
    if (!stkGen.waitForFinished(5000)) stkGen.kill();
    qel.kill();
    qel.waitForFinished(10000);
    const QByteArray qelOut = qel.readAll();
    gwsim.closeWriteChannel();
    if (!gwsim.waitForFinished(5000)) gwsim.kill();
    quotesim.terminate();
    if (!quotesim.waitForFinished(5000)) quotesim.kill();

    ASSERT_TRUE(first) << "the feed log:\n" << feed.toStdString() << "\nthe program said:\n" << qelOut.constData();
    EXPECT_TRUE(more) << "the feed log:\n" << feed.toStdString();
    EXPECT_TRUE(running) << qelOut.constData();
    EXPECT_FALSE(feed.contains(QStringLiteral("MTC Join Fail"))) << feed.toStdString();
}

// ---- The parent --------------------------------------------------------------------------

TEST(MulticastEndToEnd, FuturesRecordsKeepFlowingThroughTheFaults)
{
    if (qEnvironmentVariableIsSet(kChildVar)) GTEST_SKIP() << "the child's own run";
    const TChildRun run =
        RunChildOnPrivateBus(kChildVar, QStringLiteral("multicast"), QStringLiteral("E2EMulticastChild.*"), 420000);
    if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
    ASSERT_TRUE(run.finished) << "the child did not end:\n" << run.out.constData();
    EXPECT_EQ(run.exitCode, 0) << run.out.constData();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.constData();
}
