// End to end: QEL with the quote board chosen joins the futures and stock
// multicast groups on 127.0.0.1 at login ([Quotations] frcv and srcv "MTC",
// fif and sif 127.0.0.1); the multicast generator sends records with every
// fault it has among them. The feed log keeps getting its "F:" lines, QEL
// keeps running, and the receivers find stale and let go exactly what the
// generator spoilt: every good record reaches the quote (every futures
// record, whatever its bytes 3-6: here all the same). With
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
#include "tests/support/FreeUdpPort.h"

namespace {

using namespace e2e;

const char kChildVar[] = "QEL_E2E_MULTICAST_CHILD";
const char kGroup[] = "239.255.58.93";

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

// The last "StkRUDP Stale records R, bytes let go B" of the feed log; false when none.
bool LastLoss(const QString& feed, uint64_t& stale, uint64_t& letGo)
{
    const QRegularExpression line(QStringLiteral("StkRUDP Stale records (\\d+), bytes let go (\\d+)"));
    QRegularExpressionMatch last;
    for (QRegularExpressionMatchIterator it = line.globalMatch(feed); it.hasNext();) last = it.next();
    if (!last.hasMatch()) return false;
    stale = last.captured(1).toULongLong();
    letGo = last.captured(2).toULongLong();
    return true;
}

// The last "FtrRUDP Bytes let go B" of the feed log; false when none.
bool LastFtrLoss(const QString& feed, uint64_t& letGo)
{
    static const QRegularExpression line(QStringLiteral("FtrRUDP Bytes let go (\\d+)"));
    QRegularExpressionMatch last;
    for (QRegularExpressionMatchIterator it = line.globalMatch(feed); it.hasNext();) last = it.next();
    if (!last.hasMatch()) return false;
    letGo = last.captured(1).toULongLong();
    return true;
}

// What mcastgen said it spoilt: "LOSS stale=R spoilt=B".
bool GenLoss(const QByteArray& out, uint64_t& stale, uint64_t& spoilt)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("LOSS stale=(\\d+) spoilt=(\\d+)")).match(QString::fromLatin1(out));
    if (!m.hasMatch()) return false;
    stale = m.captured(1).toULongLong();
    spoilt = m.captured(2).toULongLong();
    return true;
}

TEST(E2EMulticastChild, FuturesRecordsKeepFlowingThroughTheFaults)
{
    if (qgetenv(kChildVar) != "multicast") GTEST_SKIP() << "runs as a child";
    EnsureApp();
    TBoardRun run("");
    ASSERT_TRUE(run.Start()) << run.Why.toStdString();
    QProcess& qel = run.qel;
    auto feedLog = [&] { return run.FeedLog(); };

    // 1200 records a stream at 200 a second, one a datagram, with every
    // fault: garbage datagrams, spoilt checksums, stray tails, malformed
    // datagrams, repeated and late records (and split records of stocks).
    QProcess ftrGen, stkGen;
    const QStringList common = {
        QStringLiteral("--group"),     QString::fromLatin1(kGroup),   QStringLiteral("--if"),
        QStringLiteral("127.0.0.1"),   QStringLiteral("--rate"),      QStringLiteral("200"),
        QStringLiteral("--count"),     QStringLiteral("1200"),        QStringLiteral("--fault"),
        QStringLiteral("garbage:5"),   QStringLiteral("--fault"),     QStringLiteral("badsum:7"),
        QStringLiteral("--fault"),     QStringLiteral("tail:3"),      QStringLiteral("--fault"),
        QStringLiteral("malformed:4"), QStringLiteral("--fault"),     QStringLiteral("repeat:6"),
        QStringLiteral("--fault"),     QStringLiteral("reorder:9")};
    StartPeer(ftrGen, QStringLiteral(QEL_MCASTGEN),
              common
                  + QStringList{QStringLiteral("--kind"), QStringLiteral("ftr"), QStringLiteral("--port"),
                                run.mcastFtrPort, QStringLiteral("--ids"), QStringLiteral("TXFA6,TXFB6"),
                                QStringLiteral("--ftr-seq"), QStringLiteral("1")},
              "READY");
    StartPeer(stkGen, QStringLiteral(QEL_MCASTGEN),
              common
                  + QStringList{QStringLiteral("--kind"), QStringLiteral("stk"), QStringLiteral("--port"),
                                run.mcastStkPort, QStringLiteral("--ids"), QStringLiteral("2330"),
                                QStringLiteral("--price"), QStringLiteral("105000"), QStringLiteral("--fault"),
                                QStringLiteral("split:11")},
              "READY");

    // The first "F:" lines, then more of them while the faults pass.
    const bool first = WaitFor([&] { return CountF(feedLog()) >= 2 || qel.state() == QProcess::NotRunning; }, 120000);
    const int seen = CountF(feedLog());
    const bool more =
        first && WaitFor([&] { return CountF(feedLog()) >= seen + 3 || qel.state() == QProcess::NotRunning; }, 120000);
    const bool ended = ftrGen.waitForFinished(120000) && stkGen.waitForFinished(120000);
    uint64_t ftrStale = 0, ftrSpoilt = 0, stkStale = 0, stkSpoilt = 0;
    const bool told = GenLoss(ftrGen.readAllStandardOutput(), ftrStale, ftrSpoilt)
                      && GenLoss(stkGen.readAllStandardOutput(), stkStale, stkSpoilt);
    // Clean records on channels of their own (futures books, format-17
    // stocks) for a few seconds: the counts, logged at most once a second,
    // come out whole.
    QProcess ftrClean, stkClean;
    const QStringList clean = {QStringLiteral("--group"),   QString::fromLatin1(kGroup), QStringLiteral("--if"),
                               QStringLiteral("127.0.0.1"), QStringLiteral("--rate"),    QStringLiteral("20"),
                               QStringLiteral("--seconds"), QStringLiteral("30")};
    StartPeer(ftrClean, QStringLiteral(QEL_MCASTGEN),
              clean
                  + QStringList{QStringLiteral("--kind"), QStringLiteral("ftr"), QStringLiteral("--port"),
                                run.mcastFtrPort, QStringLiteral("--records"), QStringLiteral("book2")},
              "READY");
    StartPeer(stkClean, QStringLiteral(QEL_MCASTGEN),
              clean
                  + QStringList{QStringLiteral("--kind"), QStringLiteral("stk"), QStringLiteral("--port"),
                                run.mcastStkPort, QStringLiteral("--format"), QStringLiteral("17")},
              "READY");
    // Every good record came through: the receivers found stale and let go
    // just what the generators spoilt, nothing more.
    uint64_t fl = 0, ss = 0, sl = 0;
    const bool counted = told && WaitFor(
                                     [&] {
                                         const QString feed = feedLog();
                                         return (LastFtrLoss(feed, fl) && fl >= ftrSpoilt && LastLoss(feed, ss, sl)
                                                 && ss >= stkStale && sl >= stkSpoilt)
                                                || qel.state() == QProcess::NotRunning;
                                     },
                                     60000);
    const bool running = qel.state() == QProcess::Running;
    const QString feed = feedLog();

    for (QProcess* gen : {&ftrGen, &stkGen, &ftrClean, &stkClean}) {
        gen->terminate();
        if (!gen->waitForFinished(5000)) gen->kill();
    }
    const QByteArray qelOut = run.Stop();

    ASSERT_TRUE(first) << "the feed log:\n" << feed.toStdString() << "\nthe program said:\n" << qelOut.constData();
    EXPECT_TRUE(more) << "the feed log:\n" << feed.toStdString();
    EXPECT_TRUE(ended && told);
    EXPECT_TRUE(counted) << "the feed log:\n" << feed.toStdString();
    EXPECT_EQ(ftrStale, 0u);
    EXPECT_EQ(fl, ftrSpoilt);
    EXPECT_EQ(ss, stkStale);
    EXPECT_EQ(sl, stkSpoilt);
    EXPECT_TRUE(running) << qelOut.constData();
    EXPECT_FALSE(feed.contains(QStringLiteral("MTC Join Fail"))) << feed.toStdString();
}

// With [Params] EnDebug every listed product takes its records: trades,
// books and quote requests of the nearest month's TXF and of the sample's TXO 17000
// call and put are applied and reach the dispatch ("QB" lines of logdetail),
// and only the product the day does not list is logged as unknown, for
// every record of it: all carry the same bytes 3-6.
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
    const QString call = QStringLiteral("TXO17000") + my;
    const QString put =
        QStringLiteral("TXO17000") + QChar(u'M' + month.month() - 1) + QString::number(month.year() % 10);
    const QString unlisted = QStringLiteral("ZZF") + my;
    QProcess ftrGen;
    StartPeer(ftrGen, QStringLiteral(QEL_MCASTGEN),
              {QStringLiteral("--kind"), QStringLiteral("ftr"), QStringLiteral("--group"), QString::fromLatin1(kGroup),
               QStringLiteral("--if"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), run.mcastFtrPort,
               QStringLiteral("--rate"), QStringLiteral("100"), QStringLiteral("--ids"),
               txf + QStringLiteral(",") + unlisted, QStringLiteral("--price"), QStringLiteral("16000"),
               QStringLiteral("--opt-ids"), call + QStringLiteral(",") + put, QStringLiteral("--ftr-seq"),
               QStringLiteral("3"), QStringLiteral("--records"),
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
