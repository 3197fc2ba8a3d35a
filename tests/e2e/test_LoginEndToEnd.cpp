// End to end: the built QEL logs in against the gateway simulator from a
// program folder of its own, with the sample site settings and "autologin",
// offscreen; the program log and the simulator's transcript tell that the
// login and the post-login steps ran. The remembered password is what
// "autologin" logs in with, and only a keychain remembers it: the program
// runs on a private session bus with a keyring of its own, so the person's
// keychain is never touched.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/E2eKit.h"
#include "tests/support/PeerProcess.h"
#include "common/SecretStore.h"

namespace {

using namespace e2e;

const char kChildVar[] = "QEL_E2E_CHILD";

} // namespace

// ---- The child: runs only on the private bus ------------------------------------------

// The sample day is today's: its futures are of the two nearest months
// (UTC+8, the program's clock and the simulator's).
void ExpectTodaysMonths(const QByteArray& futures)
{
    for (const QDate& month : NearestMonths())
        for (const char* id : {"TXF       ", "CDF       "}) {
            const QByteArray key = id + month.toString(QStringLiteral("yyyyMM")).toLatin1();
            EXPECT_TRUE(futures.contains(key)) << key.constData() << " in:\n" << futures.constData();
        }
}

// Logs in from a program folder of its own with the sample settings (the
// default loading mode, or the older per-file steps) against gwsim serving
// the sample folder; the program log, gwsim's transcript and its event lines,
// and the futures file the program kept. With positionsWindow the saved
// placements restore "內期未平倉" at login, and the run lasts until the
// window has shown a position; without it the margin window's automatic
// query names the sample's futures account, every second, and the run
// lasts until the gateway has answered it.
void LogInWithTheSample(bool olderFileSteps, QString& text, QByteArray& wire, QByteArray& simOut, QByteArray& futures,
                        bool positionsWindow = false, QStringList* notOwnerOnly = nullptr)
{
    EnsureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The program takes its folder from its own resolved path.
    const QString folder = QFileInfo(tmp.path()).canonicalFilePath() + QLatin1Char('/');

    // The gateway simulator with the sample answers and the report streams,
    // as ./run.sh starts it, on free ports.
    const QString transcript = folder + QStringLiteral("gwsim.bin");
    ASSERT_TRUE(
        WriteAll(folder + QStringLiteral("serve.txt"), "streams 0 0 0\nserve " QEL_SOURCE_DIR "/tools/gwsim/sample\n"));
    QProcess gwsim;
    gwsim.setProcessChannelMode(QProcess::SeparateChannels);
    DieWithTest(gwsim);
    gwsim.start(QStringLiteral(QEL_GWSIM),
                {QStringLiteral("--transcript"), transcript, folder + QStringLiteral("serve.txt")});
    ASSERT_TRUE(gwsim.waitForStarted(10000));
    ASSERT_TRUE(WaitFor(
        [&] {
            simOut += gwsim.readAllStandardOutput();
            return simOut.contains("STREAMS ") || gwsim.state() == QProcess::NotRunning;
        },
        20000));
    const QRegularExpressionMatch port =
        QRegularExpression(QStringLiteral("PORT (\\d+)")).match(QString::fromLatin1(simOut));
    ASSERT_TRUE(port.hasMatch()) << simOut.constData();
    const QRegularExpressionMatch streams =
        QRegularExpression(QStringLiteral("STREAMS (\\d+) (\\d+) (\\d+)")).match(QString::fromLatin1(simOut));
    ASSERT_TRUE(streams.hasMatch()) << simOut.constData();

    // The program folder: the program, the sample settings pointing at the
    // simulator, the last login ID, and the password in the keychain.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QEL_EXE), folder + QStringLiteral("QEL")));
    QFile::setPermissions(folder + QStringLiteral("QEL"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray globals = ReadAll(QStringLiteral(QEL_SOURCE_DIR "/scripts/sample/QELGlobals.ini"));
    ASSERT_TRUE(globals.contains("PROXY900="));
    ASSERT_TRUE(globals.contains("\nOldGetFile=0\n"));
    if (olderFileSteps) globals.replace("\nOldGetFile=0\n", "\nOldGetFile=-1\n");
    // Without the positions window nothing else asks for the margin: the
    // margin window's own timer queries the sample's futures account.
    if (!positionsWindow) globals.replace("[Params]\n", "[Params]\nAutoXPLID=1234567\nAutoXPLTmr=1000\n");
    globals.replace(
        QRegularExpression(QStringLiteral("PROXY900=\\d+")).match(QString::fromLatin1(globals)).captured().toLatin1(),
        "PROXY900=" + port.captured(1).toLatin1());
    // The report streams' ports of the settings.
    const char* const streamKeys[] = {"PROXY901", "PROXY902", "PROXY905"};
    for (int i = 0; i < 3; ++i) {
        const QString key = QString::fromLatin1(streamKeys[i]);
        const QString was =
            QRegularExpression(key + QStringLiteral("=\\d+")).match(QString::fromLatin1(globals)).captured();
        ASSERT_FALSE(was.isEmpty()) << streamKeys[i];
        globals.replace(was.toLatin1(), (key + u'=' + streams.captured(i + 1)).toLatin1());
    }
    const QString unwritten = WriteLoginSettings(folder, globals);
    ASSERT_TRUE(unwritten.isEmpty()) << unwritten.toStdString();
    // The window set the last orderly stop saved: one stock window of the
    // sample's 2330 (its futures are of 2099, which no nearest-month id finds).
    ASSERT_TRUE(WriteAll(folder + QStringLiteral("QuickTrades.ini"), "[0]\nOdrMkt=0\nStkID=2330\nLeft=20\nTop=20\n"));
    if (positionsWindow) {
        ASSERT_TRUE(WriteAll(folder + QStringLiteral("User/iniPos.ini"),
                             "[frmRTXHolds]\nLeft=10\nTop=10\nWidth=900\nHeight=300\n"));
    }

    // What the folder held before the program ran, to tell what it wrote.
    QHash<QString, QDateTime> before;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        before.insert(path, QFileInfo(path).lastModified());
    }
    QProcess qel;
    {
        // The program's files are the user's alone whatever the umask.
        const mode_t was = notOwnerOnly ? ::umask(0) : 0;
        StartAutologin(qel, folder);
        const bool started = qel.waitForStarted(10000);
        if (notOwnerOnly) ::umask(was);
        ASSERT_TRUE(started);
    }

    auto log = [&folder] {
        QByteArray all;
        for (const QString& name :
             QDir(folder + QStringLiteral("Logs")).entryList({QStringLiteral("*.log")}, QDir::Files))
            all += ReadAll(folder + QStringLiteral("Logs/") + name);
        return QString::fromUtf8(all);
    };
    const bool done = WaitFor(
        [&] { return log().contains(QStringLiteral(" Login Success")) || qel.state() == QProcess::NotRunning; }, 60000);
    // Once the day's journals are loaded, the three report streams log in
    // on the settings' ports and ask for the records after line 0.
    if (done)
        WaitFor(
            [&] {
                simOut += gwsim.readAllStandardOutput();
                return (simOut.contains("RESUME STK 0\n") && simOut.contains("RESUME FTR 0\n")
                        && simOut.contains("RESUME EXFTR 0\n"))
                       || qel.state() == QProcess::NotRunning;
            },
            60000);
    if (done && !positionsWindow)
        WaitFor(
            [&] {
                simOut += gwsim.readAllStandardOutput();
                return simOut.contains("SERVED 225\n") || qel.state() == QProcess::NotRunning;
            },
            60000);
    // The earlier-day position of the sample's 213 answer, once the window's timer rebuilt it.
    if (done && positionsWindow)
        WaitFor([&] { return log().contains(QStringLiteral("uu = ")) || qel.state() == QProcess::NotRunning; }, 60000);
    // The log writer flushes every 100 ms.
    QThread::msleep(500);
    text = log();
    qel.kill();
    qel.waitForFinished(10000);
    const QByteArray qelOut = qel.readAll();
    gwsim.closeWriteChannel();
    if (!gwsim.waitForFinished(5000)) gwsim.kill();
    simOut += gwsim.readAllStandardOutput();
    wire = ReadAll(transcript);
    for (const QString& name : QDir(folder + QStringLiteral("Tmp")).entryList({QStringLiteral("P08F.*")}, QDir::Files))
        futures += ReadAll(folder + QStringLiteral("Tmp/") + name);
    if (notOwnerOnly)
        for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            if (path == transcript) continue; // the simulator's
            const QFileInfo info(path);
            if (before.contains(path) && before.value(path) == info.lastModified()) continue;
            struct stat st {};
            if (::stat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & 07777) != 0600)
                notOwnerOnly->append(path.mid(folder.size()) + u' ' + QString::number(st.st_mode & 07777, 8));
        }
    ASSERT_TRUE(done) << "no login within two minutes; the log:\n"
                      << text.toStdString() << "\nthe program said:\n"
                      << qelOut.constData();
    for (const char* stream : {"RESUME STK 0\n", "RESUME FTR 0\n", "RESUME EXFTR 0\n"})
        EXPECT_TRUE(simOut.contains(stream)) << stream << simOut.constData();
}

TEST(E2EChild, LogsInAndRunsThePostLoginSteps)
{
    if (qgetenv(kChildVar) != "login") GTEST_SKIP() << "runs as a child";
    QString text;
    QByteArray wire, simOut, futures;
    QStringList notOwnerOnly;
    LogInWithTheSample(false, text, wire, simOut, futures, true, &notOwnerOnly);
    if (HasFatalFailure()) return;
    // Every file the login wrote is 0600, though the umask let all read it.
    EXPECT_TRUE(notOwnerOnly.isEmpty()) << notOwnerOnly.join(u'\n').toStdString();

    // The login went over the link, the base-file loader fetched the sample
    // day on connections of its own, and the post-login start followed.
    const char* const inOrder[] = {
        "User: A123456789 Start Login",
        "Proxy Connected:",
        "frmLoginStatus : 檢核登入密碼.....",
        "StartDownLoadZip ProxyLoginSuccess",
        "FlowGroups : 2->P;1500;0500;",
        "FlowGroups : 3",
        "TfrmNewLoadFile.ProcFileDone All Done!",
        "Loaded TSE 3 OTC 1 futures 4 options 6 foreign futures 2 foreign options 1",
        "TfrmMain.InitAfterLogin",
        "User: A123456789 Demo User Login Success",
    };
    qsizetype at = 0;
    for (const char* line : inOrder) {
        const qsizetype found = text.indexOf(QString::fromUtf8(line), at);
        EXPECT_GE(found, 0) << "missing or out of order: " << line;
        if (found >= 0) at = found;
    }
    // The window set of the last stop came back: its window, bound to its stock.
    const char* const restored[] = {"CQTF 0 Begin", "CQTF 0 A", "CQTF 0 End", "CQTF 0 B",
                                    "frmQuickTrade.SetStk->E", "CQTF 0 o"};
    at = 0;
    for (const char* line : restored) {
        const qsizetype found = text.indexOf(QString::fromUtf8(line), at);
        EXPECT_GE(found, 0) << "missing or out of order: " << line;
        if (found >= 0) at = found;
    }
    // The split-order settings made at login read their file.
    EXPECT_TRUE(text.contains(QStringLiteral("frmCutXOrd.LoadToIni Start"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("CreateExeLogin01"))) << "the older per-file steps ran";
    EXPECT_FALSE(text.contains(kSamplePW)) << "the password reached the log";

    // What the gateway received: the login with the password, then, from
    // the loader, the trading day and each of the day's files once.
    EXPECT_TRUE(wire.startsWith("\x02<req sys_code='QK' request_no='99999999' gate_func='077' cust_id='A123456789' "
                                "cust_pass='demo123' login_sys='ZOB' login_type='0' />\x03"))
        << wire.left(200).constData();
    EXPECT_TRUE(wire.contains("gate_func='004'")) << wire.left(400).constData();
    EXPECT_TRUE(simOut.contains("SERVED 077\n")) << simOut.constData();
    EXPECT_TRUE(simOut.contains("SERVED 004\n")) << simOut.constData();
    EXPECT_EQ(simOut.count("SERVED 119\n"), 9) << simOut.constData();
    ExpectTodaysMonths(futures);
    EXPECT_FALSE(simOut.contains("UNANSWERED")) << simOut.constData();
    // The positions window restored at login shows the sample's earlier-day TXF position.
    EXPECT_TRUE(simOut.contains("SERVED 213\n")) << simOut.constData();
    EXPECT_TRUE(text.contains(QStringLiteral("uu = TXF"))) << text.toStdString();
}

TEST(E2EChild, LogsInWithTheOlderFileSteps)
{
    if (qgetenv(kChildVar) != "login") GTEST_SKIP() << "runs as a child";
    QString text;
    QByteArray wire, simOut, futures;
    LogInWithTheSample(true, text, wire, simOut, futures);
    if (HasFatalFailure()) return;

    // The login went over the link, the steps ran in their order, and the
    // post-login start followed.
    const char* const inOrder[] = {
        "User: A123456789 Start Login",
        "Proxy Connected:",
        "frmLoginStatus : 檢核登入密碼.....",
        "CreateExeLogin01 01,02,03,04,10,11,12,13,20,21,22,15",
        "frmLoginStatus : 查詢交易日.....",
        "FlowGroups : 2->P;1500;0500;",
        "FlowGroups : 3",
        "TfrmMain.InitAfterLogin",
        "User: A123456789 Demo User Login Success",
    };
    qsizetype at = 0;
    for (const char* line : inOrder) {
        const qsizetype found = text.indexOf(QString::fromUtf8(line), at);
        EXPECT_GE(found, 0) << "missing or out of order: " << line;
        if (found >= 0) at = found;
    }
    EXPECT_FALSE(text.contains(kSamplePW)) << "the password reached the log";

    // What the gateway received: the login with the password, then the
    // trading day of the login's first stock account.
    EXPECT_TRUE(wire.startsWith("\x02<req sys_code='QK' request_no='99999999' gate_func='077' cust_id='A123456789' "
                                "cust_pass='demo123' login_sys='ZOB' login_type='0' />\x03"))
        << wire.left(200).constData();
    EXPECT_TRUE(wire.contains("\x02QK999999999A90012345        "));
    EXPECT_TRUE(simOut.contains("SERVED 077\n")) << simOut.constData();
    EXPECT_TRUE(simOut.contains("SERVED 004\n")) << simOut.constData();
    // The reference files came from the gateway and were applied.
    EXPECT_TRUE(simOut.contains("SERVED 119\n")) << simOut.constData();
    EXPECT_FALSE(simOut.contains("UNANSWERED 119")) << simOut.constData();
    EXPECT_TRUE(text.contains(QStringLiteral("P08O processed")));
    ExpectTodaysMonths(futures);
    EXPECT_TRUE(text.contains(QStringLiteral("ProcGetMHSTB processed 3;2;1")));
    // The margin window's automatic query ran on its timer.
    EXPECT_TRUE(simOut.contains("SERVED 225\n")) << simOut.constData();
}

// What a run of the program against gwsim left.
struct TSampleRun {
    QString log;        // the program's log
    QByteArray wire;    // what gwsim received on the proxy link
    QByteArray simOut;  // gwsim's event lines
    QByteArray qelOut;  // what the program printed
    bool reached = false;
};

// Runs the program from a folder of its own with the sample settings, as
// edit changes them, against gwsim serving the sample, until its log holds
// `until` or it ends (at most two minutes).
TSampleRun RunSampleUntil(const std::function<void(QByteArray&)>& edit, const QString& until)
{
    TSampleRun run;
    EnsureApp();
    QTemporaryDir tmp;
    if (!tmp.isValid()) return run;
    const QString folder = QFileInfo(tmp.path()).canonicalFilePath() + QLatin1Char('/');
    const QString transcript = folder + QStringLiteral("gwsim.bin");
    if (!WriteAll(folder + QStringLiteral("serve.txt"), "streams 0 0 0\nserve " QEL_SOURCE_DIR "/tools/gwsim/sample\n"))
        return run;
    QProcess gwsim;
    run.simOut = StartPeer(gwsim, QStringLiteral(QEL_GWSIM),
                           {QStringLiteral("--transcript"), transcript, folder + QStringLiteral("serve.txt")}, "STREAMS ");
    const QString port = Captured(run.simOut, QStringLiteral("PORT (\\d+)"));
    const QRegularExpressionMatch streams =
        QRegularExpression(QStringLiteral("STREAMS (\\d+) (\\d+) (\\d+)")).match(QString::fromLatin1(run.simOut));
    EXPECT_FALSE(port.isEmpty()) << run.simOut.constData();
    EXPECT_TRUE(streams.hasMatch()) << run.simOut.constData();
    if (port.isEmpty() || !streams.hasMatch()) return run;

    if (!Place(QStringLiteral(QEL_EXE), folder + QStringLiteral("QEL"))) return run;
    QByteArray globals = ReadAll(QStringLiteral(QEL_SOURCE_DIR "/scripts/sample/QELGlobals.ini"));
    SetPort(globals, "PROXY900", port);
    SetPort(globals, "PROXY901", streams.captured(1));
    SetPort(globals, "PROXY902", streams.captured(2));
    SetPort(globals, "PROXY905", streams.captured(3));
    edit(globals);
    const QString unwritten = WriteLoginSettings(folder, globals);
    EXPECT_TRUE(unwritten.isEmpty()) << unwritten.toStdString();
    if (!unwritten.isEmpty()) return run;

    QProcess qel;
    StartAutologin(qel, folder);
    EXPECT_TRUE(qel.waitForStarted(10000));
    auto log = [&folder] { return Joined(folder + QStringLiteral("Logs/"), QStringLiteral("*.log")); };
    run.reached = WaitFor([&] { return log().contains(until) || qel.state() == QProcess::NotRunning; }, 120000)
                  && log().contains(until);
    // The log writer flushes every 100 ms.
    QThread::msleep(500);
    run.log = log();
    qel.kill();
    qel.waitForFinished(10000);
    run.qelOut = qel.readAll();
    gwsim.closeWriteChannel();
    if (!gwsim.waitForFinished(5000)) gwsim.kill();
    run.simOut += gwsim.readAllStandardOutput();
    run.wire = ReadAll(transcript);
    return run;
}

TEST(E2EChild, AFixedFormLoginEndsSayingWhy)
{
    if (qgetenv(kChildVar) != "login") GTEST_SKIP() << "runs as a child";
    // The site sends the fixed-form login 007; the gateway's answer to it
    // holds no accounts, so the login ends at once, failed, with the reason.
    const QString failed = QStringLiteral("系統登入失敗!! 原因: 007 登入回覆不含帳號資料");
    const TSampleRun run = RunSampleUntil(
        [](QByteArray& globals) {
            ASSERT_TRUE(globals.contains("\nEn077=-1\n"));
            globals.replace("\nEn077=-1\n", "\nEn077=0\n");
        },
        failed);
    EXPECT_TRUE(run.reached) << "the login did not end; the log:\n"
                             << run.log.toStdString() << "\nthe program said:\n"
                             << run.qelOut.constData();
    EXPECT_TRUE(run.wire.startsWith("\x02QK99999999")) << run.wire.left(200).constData();
    EXPECT_EQ(run.wire.mid(49, 3), "007") << run.wire.left(200).constData();
    EXPECT_TRUE(run.simOut.contains("SERVED 007\n")) << run.simOut.constData();
    EXPECT_FALSE(run.log.contains(QStringLiteral(" Login Success")));
    EXPECT_FALSE(run.log.contains(kSamplePW)) << "the password reached the log";
}

TEST(E2EChild, FuturesSubAccountsComeFromTheXmlGatewayAtLogin)
{
    if (qgetenv(kChildVar) != "login") GTEST_SKIP() << "runs as a child";
    // The XML futures gateway holds two sub-accounts of the sample customer.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString transcript = tmp.path() + QStringLiteral("/xml");
    QProcess xml;
    const QByteArray out = StartPeer(xml, QStringLiteral(QEL_GWSIM),
                                     {QStringLiteral("--xml"), QStringLiteral("--transcript"), transcript,
                                      QStringLiteral("--ports"), QStringLiteral("0,0,0")},
                                     "PORTS ");
    const QRegularExpressionMatch ports =
        QRegularExpression(QStringLiteral("PORTS (\\d+) (\\d+) (\\d+)")).match(QString::fromLatin1(out));
    ASSERT_TRUE(ports.hasMatch()) << out.constData();
    QByteArray said;
    for (const char* sub : {"001' trader='T1", "002' trader='T2"})
        xml.write(QByteArray("subacc A123456789 <subacc subacct='") + sub
                  + "' fbhno='F02' bkno='F020' dealacct='1234567' subacctname='Sub\\sAccount' idno='A123456789' "
                    "groups='0001'/>\n");
    ASSERT_TRUE(WaitFor(
        [&] {
            said += xml.readAllStandardOutput();
            return said.count("OK subacc") == 2;
        },
        20000))
        << said.constData();

    const TSampleRun run = RunSampleUntil(
        [&](QByteArray& globals) {
            globals.replace("[Params]\n", "[Params]\nEnFtrSubacc=-1\n");
            ASSERT_TRUE(globals.contains("[DMA]\n"));
            globals.replace("[DMA]\n", "[DMA]\nport_order=" + ports.captured(1).toLatin1() + "\nport_resp="
                                           + ports.captured(2).toLatin1() + "\nport_acc=" + ports.captured(3).toLatin1()
                                           + "\n");
        },
        QStringLiteral(" Login Success"));
    xml.closeWriteChannel();
    if (!xml.waitForFinished(5000)) xml.kill();
    EXPECT_TRUE(run.reached) << "no login; the log:\n" << run.log.toStdString() << "\nthe program said:\n"
                             << run.qelOut.constData();
    // The login asked the account port for the customer's sub-accounts, and
    // both became futures accounts before the loading went on.
    EXPECT_TRUE(ReadAll(transcript + QStringLiteral(".acc"))
                    .contains("<cmd cmdtype='cmd' cmdname='subacclogin' idno='A123456789' needpassword='2' />"))
        << ReadAll(transcript + QStringLiteral(".acc")).constData();
    const char* const inOrder[] = {"subacclogin", "ProcFtrSubacc", "XAccList count:2", "TfrmMain.InitAfterLogin",
                                   " Login Success"};
    qsizetype at = 0;
    for (const char* line : inOrder) {
        const qsizetype found = run.log.indexOf(QString::fromUtf8(line), at);
        EXPECT_GE(found, 0) << "missing or out of order: " << line << "\n" << run.log.toStdString();
        if (found >= 0) at = found;
    }
    // Nothing failed on the way.
    EXPECT_FALSE(run.log.contains(QStringLiteral("系統登入失敗")));
}

// ---- The parent --------------------------------------------------------------------------

TEST(LoginEndToEnd, QELLogsInToTheGatewaySimulatorAndRunsThePostLoginSteps)
{
    if (qEnvironmentVariableIsSet(kChildVar)) GTEST_SKIP() << "the child's own run";
    const TChildRun run =
        RunChildOnPrivateBus(kChildVar, QStringLiteral("login"), QStringLiteral("E2EChild.*"), 480000);
    if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
    ASSERT_TRUE(run.finished) << "the child did not end:\n" << run.out.constData();
    EXPECT_EQ(run.exitCode, 0) << run.out.constData();
    // Every child test ran and passed; none was skipped.
    EXPECT_TRUE(run.out.contains("[  PASSED  ]")) << run.out.constData();
    EXPECT_FALSE(run.out.contains("[  FAILED  ]")) << run.out.constData();
    EXPECT_FALSE(run.out.contains("[  SKIPPED ]")) << run.out.constData();
}
