// End to end: QEL with the quote board chosen joins the futures and stock
// multicast groups on 127.0.0.1 at login ([Quotations] frcv and srcv "MTC",
// fif and sif 127.0.0.1); the multicast generator sends futures records with
// garbage datagrams and spoilt checksums among them. The feed log keeps
// getting its "F:" lines after the faults, and QEL keeps running. With
// EnDebug, the records of the sample's listed futures and options are
// applied and only an unlisted product is logged. The login is the
// sample's "autologin", as in test_QuoteBoardEndToEnd.cpp.
#include <gtest/gtest.h>

#include <QDate>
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

// QEL logged in with the quote board chosen and both receivers joined on
// 127.0.0.1 at ports of their own, beside quotesim and gwsim serving the
// sample day; params go first into [Params].
class TBoardRun {
public:
    explicit TBoardRun(const QByteArray& params) : params_(params) {}
    ~TBoardRun() { Stop(); }

    // False (with the reason in Why) when the board did not come up.
    bool Start()
    {
        if (!tmp_.isValid()) return Fail("no temporary folder");
        folder = QFileInfo(tmp_.path()).canonicalFilePath() + QLatin1Char('/');
        const QByteArray quoteOut = StartPeer(quotesim_, QStringLiteral(QEL_QUOTESIM),
                                              {QStringLiteral("--stk"), QStringLiteral("0"), QStringLiteral("--estk"),
                                               QStringLiteral("0"), QStringLiteral("--ftr"), QStringLiteral("0")},
                                              "READY");
        const QString stkPort = Captured(quoteOut, QStringLiteral("PORT STK (\\d+)"));
        const QString estkPort = Captured(quoteOut, QStringLiteral("PORT ESTK (\\d+)"));
        const QString ftrPort = Captured(quoteOut, QStringLiteral("PORT FTR (\\d+)"));
        if (stkPort.isEmpty() || estkPort.isEmpty() || ftrPort.isEmpty()) return Fail(quoteOut);

        if (!WriteAll(folder + QStringLiteral("serve.txt"),
                      "streams 0 0 0\nserve " QEL_SOURCE_DIR "/tools/gwsim/sample\n"))
            return Fail("serve.txt not written");
        const QByteArray simOut =
            StartPeer(gwsim_, QStringLiteral(QEL_GWSIM), {folder + QStringLiteral("serve.txt")}, "STREAMS ");
        const QRegularExpressionMatch streams =
            QRegularExpression(QStringLiteral("STREAMS (\\d+) (\\d+) (\\d+)")).match(QString::fromLatin1(simOut));
        const QString gwPort = Captured(simOut, QStringLiteral("PORT (\\d+)"));
        if (gwPort.isEmpty() || !streams.hasMatch()) return Fail(simOut);

        if (!Place(QStringLiteral(QEL_EXE), folder + QStringLiteral("QEL"))) return Fail("QEL not placed");
        QByteArray globals = ReadAll(QStringLiteral(QEL_SOURCE_DIR "/scripts/sample/QELGlobals.ini"));
        SetPort(globals, "PROXY900", gwPort);
        SetPort(globals, "PROXY901", streams.captured(1));
        SetPort(globals, "PROXY902", streams.captured(2));
        SetPort(globals, "PROXY905", streams.captured(3));
        SetPort(globals, "SktQuotePort", stkPort);
        SetPort(globals, "ESktQuotePort", estkPort);
        SetPort(globals, "FtrQuotePort", ftrPort);
        if (::testing::Test::HasFatalFailure()) return Fail("the sample settings lack a port");
        // The board chosen, both receivers joined on 127.0.0.1 at ports of their own.
        mcastFtrPort = QString::number(FreeUdpPort());
        mcastStkPort = QString::number(FreeUdpPort());
        if (!globals.contains("[Quotations]\n") || !globals.contains("[Params]\n"))
            return Fail("the sample settings lack their sections");
        globals.replace("[Quotations]\n", "[Quotations]\nEnQuotations=-1\nfrcv=MTC\nfip=" + QByteArray(kGroup)
                                              + "\nfif=127.0.0.1\nfport=" + mcastFtrPort.toLatin1()
                                              + "\nsrcv=MTC\nsip=" + QByteArray(kGroup)
                                              + "\nsif=127.0.0.1\nsport=" + mcastStkPort.toLatin1() + "\n");
        globals.replace("[Params]\n", "[Params]\nPLAV=0\n" + params_);
        const QString unwritten = WriteLoginSettings(folder, globals);
        if (!unwritten.isEmpty()) return Fail(unwritten.toUtf8());

        StartAutologin(qel, folder);
        if (!qel.waitForStarted(kPeerStartMs)) return Fail("QEL did not start");
        // The board exists once the futures quote link is up.
        const bool board = WaitFor(
            [&] {
                return FeedLog().contains(QStringLiteral("FtrQuote Socket Connnected "))
                       || qel.state() == QProcess::NotRunning;
            },
            240000);
        if (!board || qel.state() != QProcess::Running) return Fail(FeedLog().toUtf8() + qel.readAll());
        return true;
    }
    QString FeedLog() const { return Joined(folder + QStringLiteral("Logs/"), QStringLiteral("*PLAV.log")); }
    // Ends QEL and the peers; what QEL said.
    QByteArray Stop()
    {
        if (stopped_) return {};
        stopped_ = true;
        qel.kill();
        qel.waitForFinished(10000);
        const QByteArray out = qel.readAll();
        gwsim_.closeWriteChannel();
        if (!gwsim_.waitForFinished(5000)) gwsim_.kill();
        quotesim_.terminate();
        if (!quotesim_.waitForFinished(5000)) quotesim_.kill();
        return out;
    }

    QString folder, mcastFtrPort, mcastStkPort, Why;
    QProcess qel;

private:
    bool Fail(const QByteArray& why)
    {
        Why = QString::fromUtf8(why);
        return false;
    }
    QByteArray params_;
    QTemporaryDir tmp_;
    QProcess quotesim_, gwsim_;
    bool stopped_ = false;
};

TEST(E2EMulticastChild, FuturesRecordsKeepFlowingThroughTheFaults)
{
    if (qgetenv(kChildVar) != "multicast") GTEST_SKIP() << "runs as a child";
    EnsureApp();
    TBoardRun run("");
    ASSERT_TRUE(run.Start()) << run.Why.toStdString();
    QProcess& qel = run.qel;
    auto feedLog = [&] { return run.FeedLog(); };

    // Futures records at 200 a second; every 5th turn a garbage datagram,
    // every 7th a spoilt checksum. Stock records beside them, with faults too.
    QProcess ftrGen, stkGen;
    const QStringList common = {QStringLiteral("--group"),   QString::fromLatin1(kGroup), QStringLiteral("--if"),
                                QStringLiteral("127.0.0.1"), QStringLiteral("--rate"),    QStringLiteral("200"),
                                QStringLiteral("--fault"),   QStringLiteral("garbage:5"), QStringLiteral("--fault"),
                                QStringLiteral("badsum:7")};
    StartPeer(ftrGen, QStringLiteral(QEL_MCASTGEN),
              common
                  + QStringList{QStringLiteral("--kind"), QStringLiteral("ftr"), QStringLiteral("--port"),
                                run.mcastFtrPort, QStringLiteral("--ids"), QStringLiteral("TXFA6,TXFB6")},
              "READY");
    StartPeer(stkGen, QStringLiteral(QEL_MCASTGEN),
              common
                  + QStringList{QStringLiteral("--kind"), QStringLiteral("stk"), QStringLiteral("--port"),
                                run.mcastStkPort, QStringLiteral("--ids"), QStringLiteral("2330"),
                                QStringLiteral("--price"), QStringLiteral("105000"), QStringLiteral("--fault"),
                                QStringLiteral("split:3")},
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
    const QByteArray qelOut = run.Stop();

    ASSERT_TRUE(first) << "the feed log:\n" << feed.toStdString() << "\nthe program said:\n" << qelOut.constData();
    EXPECT_TRUE(more) << "the feed log:\n" << feed.toStdString();
    EXPECT_TRUE(running) << qelOut.constData();
    EXPECT_FALSE(feed.contains(QStringLiteral("MTC Join Fail"))) << feed.toStdString();
}

// With [Params] EnDebug every listed product takes its records: trades,
// books and quote requests of the nearest month's TXF and of the sample's TXO 23000
// call and put are applied and reach the dispatch ("QB" lines of logdetail),
// and only the product the day does not list is logged as unknown.
TEST(E2EMulticastChild, ListedFuturesAndOptionsTakeTheirRecords)
{
    if (qgetenv(kChildVar) != "multicast") GTEST_SKIP() << "runs as a child";
    EnsureApp();
    TBoardRun run("EnDebug=-1\nlogdetail=-1\n");
    ASSERT_TRUE(run.Start()) << run.Why.toStdString();
    QProcess& qel = run.qel;

    // The nearest month's symbols, in the program's clock.
    const QDate month = NearestMonths()[0];
    const QString my = QChar(u'A' + month.month() - 1) + QString::number(month.year() % 10);
    const QString txf = QStringLiteral("TXF") + my;
    const QString call = QStringLiteral("TXO23000") + my;
    const QString put =
        QStringLiteral("TXO23000") + QChar(u'M' + month.month() - 1) + QString::number(month.year() % 10);
    const QString unlisted = QStringLiteral("ZZF") + my;
    QProcess ftrGen;
    StartPeer(ftrGen, QStringLiteral(QEL_MCASTGEN),
              {QStringLiteral("--kind"), QStringLiteral("ftr"), QStringLiteral("--group"), QString::fromLatin1(kGroup),
               QStringLiteral("--if"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), run.mcastFtrPort,
               QStringLiteral("--rate"), QStringLiteral("100"), QStringLiteral("--ids"),
               txf + QStringLiteral(",") + unlisted, QStringLiteral("--price"), QStringLiteral("16000"),
               QStringLiteral("--opt-ids"), call + QStringLiteral(",") + put, QStringLiteral("--records"),
               QStringLiteral("trade4,book2,trade3,book1,trade2,request1,request2,time,index")},
              "READY");

    // Every kind has gone to every id a few times (9 kinds x 4 ids a round,
    // at 100 a second), and the dispatch has been handed quotes.
    static const QRegularExpression queued(QStringLiteral(" QB [1-9]"));
    const QString unknown = QStringLiteral("DecodeFtrMessage Error FindFtrByNewId aId:") + unlisted;
    const bool seen = WaitFor(
        [&] {
            const QString feed = run.FeedLog();
            return (feed.count(unknown) >= 5 && feed.contains(queued)) || qel.state() == QProcess::NotRunning;
        },
        120000);
    const bool running = qel.state() == QProcess::Running;
    const QString feed = run.FeedLog();
    ftrGen.terminate();
    if (!ftrGen.waitForFinished(5000)) ftrGen.kill();
    const QByteArray qelOut = run.Stop();

    ASSERT_TRUE(seen && running) << "the feed log:\n"
                                 << feed.toStdString() << "\nthe program said:\n"
                                 << qelOut.constData();
    for (const QString& id : {txf, call, put}) {
        const QRegularExpression error(QStringLiteral("DecodeFtrMessage Error[^\\n]*") + id);
        EXPECT_FALSE(feed.contains(error)) << id.toStdString() << '\n' << feed.toStdString();
    }
    EXPECT_FALSE(feed.contains(QStringLiteral("DecodeFtrMessage Error short record")));
    EXPECT_FALSE(feed.contains(QStringLiteral("DecodeFtrMessage Error BCD")));
    EXPECT_FALSE(feed.contains(QStringLiteral("Decode512TimeFormat")));
}

// ---- The parent --------------------------------------------------------------------------

TEST(MulticastEndToEnd, FuturesRecordsKeepFlowingThroughTheFaults)
{
    if (qEnvironmentVariableIsSet(kChildVar)) GTEST_SKIP() << "the child's own run";
    const TChildRun run =
        RunChildOnPrivateBus(kChildVar, QStringLiteral("multicast"), QStringLiteral("E2EMulticastChild.*"), 900000);
    if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
    ASSERT_TRUE(run.finished) << "the child did not end:\n" << run.out.constData();
    EXPECT_EQ(run.exitCode, 0) << run.out.constData();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 2 tests")) << run.out.constData();
}
