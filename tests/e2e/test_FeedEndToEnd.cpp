// End to end: QEL logged in as run.sh does it takes its quotes from the feed
// through the quote control the login chose: PlavBK over the bus server
// (the first feed-host entry) and DORQBK over an MQTT broker (the "DORQ"
// entry). The feed log shows the connect, the index subscribed and its
// snapshot applied; when the bus server drops the client the control says
// so and the client connects again after PLAVSecs. Each run is a child on a
// private session bus with the sample password in a keyring of its own (as
// in test_LoginEndToEnd.cpp).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <fstream>
#include <unistd.h>
#include <memory>

#include "tests/bus/VynSimPeer.h"
#include "tests/e2e/E2eKit.h"
#include "tests/feed/FeedSimPeer.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/platform/MosquittoBroker.h"

namespace {

using namespace e2e;

const char kChildVar[] = "QEL_E2E_FEED_CHILD";
const char kFeedScript[] = "when 0x03 * T001\n"
                           "reply plain 35=0x04^36=0x01^55=T001^125=17000^129=16900^404=5000^423=123^505=17001^"
                           "143=090000^\n";

// QEL, its registration tool, the feed and bus libraries and the two
// controls, as run.sh lays them out.
bool LayOut(const QString& folder)
{
    struct File {
        const char *from, *to;
    };
    for (const File& f :
         {File{QEL_EXE, "QEL"}, File{QEL_REGSVR_EXE, "regsvr"}, File{QEL_VYNAPIPS, "vynapips.dll"},
          File{QEL_VYNAPISOL, "libvynapiSol.so"}, File{QEL_PLAVAPI, "PLAVAPI.dll"},
          File{QEL_PLAVAPISOL, "PLAVAPISol.dll"}, File{QEL_DORQBK, "DORQBK.ocx"}, File{QEL_PLAVBK, "PlavBK.ocx"}})
        if (!Place(QString::fromUtf8(f.from), folder + QString::fromUtf8(f.to))) return false;
    for (const File& link : {File{"vynapips.dll", "libvynapips.so"}, File{"PLAVAPI.dll", "libPLAVAPI.so"},
                             File{"PLAVAPISol.dll", "libPLAVAPISol.so"}})
        if (!QFile::link(QString::fromUtf8(link.from), folder + QString::fromUtf8(link.to))) return false;
    return QDir().mkpath(folder + QStringLiteral("log"));
}

// One run: the settings with the feed on the given port (PLAVPort or
// DORQPort), the login's feed-host entry, then QEL until `done` holds for
// the feed log (or QEL ends), and until the program log holds programLine
// when one is given (its writer may lag the feed log). The feed log and
// what QEL said.
struct TRun {
    QString feed, program;
    QByteArray said;
    bool done = false;
};

void RunFeedLogin(const char* portKey, const QString& port, int hostIndex,
                  const std::function<bool(const QString&)>& step, TRun& run, const char* programLine = nullptr)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = QFileInfo(tmp.path()).canonicalFilePath() + QLatin1Char('/');
    QByteArray globals = ReadAll(QStringLiteral(QEL_SOURCE_DIR "/scripts/sample/QELGlobals.ini"));
    QProcess gwsim;
    const QByteArray notStarted = StartSampleGateway(gwsim, folder, globals);
    ASSERT_TRUE(notStarted.isEmpty()) << notStarted.constData();
    SetPort(globals, portKey, port);
    // One second between reconnect attempts, so the test sees one soon.
    globals.replace("[Params]\n", "[Params]\nPLAVSecs=1\n");
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(LayOut(folder));
    const QString unwritten = WriteLoginSettings(folder, globals);
    ASSERT_TRUE(unwritten.isEmpty()) << unwritten.toStdString();
    QByteArray config = ReadAll(folder + QStringLiteral("User/config.ini"));
    config.replace("[USER]\n", "[USER]\nVYNInx=" + QByteArray::number(hostIndex) + "\n");
    ASSERT_TRUE(WriteAll(folder + QStringLiteral("User/config.ini"), config));

    QProcess qel;
    StartAutologin(qel, folder);
    ASSERT_TRUE(qel.waitForStarted(10000));
    const QString logs = folder + QStringLiteral("Logs/");
    run.done = WaitFor(
        [&] {
            run.feed = Joined(logs, QStringLiteral("*PLAV.log"));
            return step(run.feed) || qel.state() == QProcess::NotRunning;
        },
        180000);
    run.done = run.done && step(run.feed);
    run.program = Joined(logs, QStringLiteral("????????.log"));
    if (run.done && programLine)
        WaitFor(
            [&] {
                run.program = Joined(logs, QStringLiteral("????????.log"));
                return run.program.contains(QString::fromUtf8(programLine));
            },
            60000);
    qel.kill();
    qel.waitForFinished(10000);
    run.said = qel.readAll();
    gwsim.closeWriteChannel();
    if (!gwsim.waitForFinished(5000)) gwsim.kill();
}

bool HasAll(const QString& log, std::initializer_list<const char*> lines)
{
    for (const char* l : lines)
        if (!log.contains(QString::fromUtf8(l))) return false;
    return true;
}

} // namespace

// ---- The children: they run only on the private bus -------------------------------------

TEST(E2EFeedChild, PlavBKOverTheBusServer)
{
    if (qgetenv(kChildVar) != "plav") GTEST_SKIP() << "runs as a child";
    EnsureApp();
    QTemporaryDir peers;
    ASSERT_TRUE(peers.isValid());
    const std::string accounts = peers.path().toStdString() + "/accounts.txt";
    std::ofstream(accounts) << "PLAV KWOD PLENOR\nbob secret-b *\n";
    bustest::VynSimPeer sim({"--accounts", accounts});
    ASSERT_TRUE(sim.ok()) << sim.Output();
    feedtest::FeedSimPeer service = feedtest::StartFeedSim(sim, kFeedScript);
    ASSERT_TRUE(service.ok()) << service.Output();

    // The bus server drops the client once the snapshot is in; then the
    // control reports the loss and the client connects again.
    bool dropped = false;
    TRun run;
    RunFeedLogin(
        "PLAVPort", QString::number(sim.port()), 0,
        [&](const QString& feed) {
            if (!dropped && feed.contains(QStringLiteral("uptMis[T001] :17000 :5000 :16900 :17001 :090000"))) {
                dropped = sim.Command("close") == "ok";
                return false;
            }
            return dropped && feed.count(QStringLiteral(" PLAV Connect OK\r\n")) >= 2;
        },
        run, "C VYN 行情斷線");
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(run.done) << "the feed log:\n"
                          << run.feed.toStdString() << "\nthe program log:\n"
                          << run.program.toStdString() << "\nQEL said:\n"
                          << run.said.constData();
    EXPECT_TRUE(HasAll(run.feed, {"pvbk.Initialize > ", " PLAV Connect:127.0.0.1:", ";Connect Times:1\r\n",
                                  " PLAV AddMis MisId:T001\r\n", " PLAV Service(1) Subscribe symbol: T001; OK\r\n",
                                  " PLAV NewStatus:-3\r\n"}))
        << run.feed.toStdString();
    const qsizetype lost = run.feed.indexOf(QStringLiteral(" PLAV NewStatus:-3"));
    EXPECT_GT(run.feed.indexOf(QStringLiteral(" PLAV Connect OK"), lost), lost);
    EXPECT_TRUE(run.program.contains(QStringLiteral("TfrmPLAV.FormCreate")));
    EXPECT_TRUE(run.program.contains(QStringLiteral("C VYN 行情斷線")));
    EXPECT_FALSE(service.Lines("request from=").empty());
}

TEST(E2EFeedChild, DORQBKOverTheBroker)
{
    if (qgetenv(kChildVar) != "dorq") GTEST_SKIP() << "runs as a child";
    EnsureApp();
    // The session login "Solace.ini" gives when the program folder has none.
    mqtttest::MosquittoBroker broker(mqtttest::MosquittoBroker::Users{{"plenor_user", "morvan_zq"}});
    ASSERT_TRUE(broker.ok()) << broker.Output();
    feedtest::FeedSimPeer service("--mqtt", "127.0.0.1:" + std::to_string(broker.port()), kFeedScript,
                                  {"--account", "plenor_user", "--password", "morvan_zq"});
    ASSERT_TRUE(service.ok()) << service.Output();

    TRun run;
    RunFeedLogin(
        "DORQPort", QString::number(broker.port()), 1,
        [](const QString& feed) {
            return feed.contains(QStringLiteral("uptMis[T001] :17000 :5000 :16900 :17001 :090000"));
        },
        run);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(run.done) << "the feed log:\n"
                          << run.feed.toStdString() << "\nthe program log:\n"
                          << run.program.toStdString() << "\nQEL said:\n"
                          << run.said.constData();
    EXPECT_TRUE(HasAll(run.feed, {" PLAV Connect OK\r\n", " PLAV AddMis MisId:T001\r\n"})) << run.feed.toStdString();
    EXPECT_TRUE(run.feed.contains(QStringLiteral(" PLAV Connect:127.0.0.1:%1;").arg(broker.port())));
}

// A feed server that takes the connection, sends a header announcing 1,000
// bytes and then nothing, for the whole test. QEL gets SIGTERM while its
// connect waits there: the stop shuts the attempt's link instead of waiting
// out the control's own limit, and the program ends in order.
TEST(E2EFeedChild, SigtermWhileTheConnectStalls)
{
    if (qgetenv(kChildVar) != "stall") GTEST_SKIP() << "runs as a child";
    EnsureApp();
    QProcess stall;
    const QByteArray stallOut = StartPeer(
        stall, QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import socket,sys\n"
                        "s=socket.socket(); s.bind(('127.0.0.1',0)); s.listen(8)\n"
                        "print('PORT', s.getsockname()[1], flush=True)\n"
                        "held=[]\n"
                        "while True:\n"
                        "    c,_=s.accept(); c.sendall(bytes([0xE8,3,1,0,1,0,0,0,0,0,0,0,0])); held.append(c)\n"
                        "    print('ACCEPTED', flush=True)\n")},
        "PORT ");
    const QString stallPort = Captured(stallOut, QStringLiteral("PORT (\\d+)"));
    ASSERT_FALSE(stallPort.isEmpty()) << stallOut.constData();

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = QFileInfo(tmp.path()).canonicalFilePath() + QLatin1Char('/');
    QByteArray globals = ReadAll(QStringLiteral(QEL_SOURCE_DIR "/scripts/sample/QELGlobals.ini"));
    QProcess gwsim;
    const QByteArray notStarted = StartSampleGateway(gwsim, folder, globals);
    ASSERT_TRUE(notStarted.isEmpty()) << notStarted.constData();
    SetPort(globals, "PLAVPort", stallPort);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(LayOut(folder));
    const QString unwritten = WriteLoginSettings(folder, globals);
    ASSERT_TRUE(unwritten.isEmpty()) << unwritten.toStdString();

    QProcess qel;
    StartAutologin(qel, folder);
    ASSERT_TRUE(qel.waitForStarted(10000));
    const QString logs = folder + QStringLiteral("Logs/");
    QByteArray accepted;
    const bool waiting = WaitFor(
        [&] {
            accepted += stall.readAllStandardOutput();
            return accepted.contains("ACCEPTED") || qel.state() == QProcess::NotRunning;
        },
        180000);
    const QString feedLog = Joined(logs, QStringLiteral("*PLAV.log"));
    if (!waiting || qel.state() != QProcess::Running) {
        qel.kill();
        qel.waitForFinished(10000);
        FAIL() << "the feed connect did not reach the server; the feed log:\n" << feedLog.toStdString();
    }
    ASSERT_EQ(kill(pid_t(qel.processId()), SIGTERM), 0);
    const bool ended = qel.waitForFinished(120000);
    if (!ended) qel.kill();
    const QString program = Joined(logs, QStringLiteral("????????.log"));
    ASSERT_TRUE(ended) << "still running after SIGTERM; the log:\n" << program.toStdString();
    EXPECT_EQ(qel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(qel.exitCode(), 0) << qel.readAll().constData();
    EXPECT_TRUE(program.contains(QStringLiteral(" Terminated\r\n"))) << program.right(3000).toStdString();
    // The attempt was ended by the stop, not by the control's own limit.
    EXPECT_TRUE(program.contains(QStringLiteral("PLAV Connect dropped: 1 link(s) shut")))
        << program.right(3000).toStdString();
    stall.kill();
    stall.waitForFinished(5000);
    gwsim.closeWriteChannel();
    if (!gwsim.waitForFinished(5000)) gwsim.kill();
}

// ---- The parents ------------------------------------------------------------------------------

TEST(FeedEndToEnd, SigtermEndsAStalledConnectAtOnce)
{
    if (qEnvironmentVariableIsSet(kChildVar)) GTEST_SKIP() << "the child's own run";
    const TChildRun run = RunChildOnPrivateBus(kChildVar, QStringLiteral("stall"),
                                               QStringLiteral("E2EFeedChild.SigtermWhileTheConnectStalls"), 300000);
    if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
    ASSERT_TRUE(run.finished) << "the child did not end:\n" << run.out.constData();
    EXPECT_EQ(run.exitCode, 0) << run.out.constData();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.constData();
}

TEST(FeedEndToEnd, QuotesFromTheFeedThroughEitherControl)
{
    if (qEnvironmentVariableIsSet(kChildVar)) GTEST_SKIP() << "the child's own run";
    const struct {
        const char* tag;
        const char* filter;
    } runs[] = {{"plav", "E2EFeedChild.PlavBKOverTheBusServer"}, {"dorq", "E2EFeedChild.DORQBKOverTheBroker"}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.tag);
        const TChildRun run = RunChildOnPrivateBus(kChildVar, QLatin1String(r.tag), QLatin1String(r.filter), 300000);
        if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
        ASSERT_TRUE(run.finished) << "the child did not end:\n" << run.out.constData();
        EXPECT_EQ(run.exitCode, 0) << run.out.constData();
        EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.constData();
    }
}
