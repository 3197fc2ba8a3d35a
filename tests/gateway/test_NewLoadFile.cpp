// The base-file loader: the trading day and the archive on its own
// connections, one download per file from the gateway simulator, the files'
// order, the model they build, and how a run ends.
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstring>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <future>
#include <thread>
#include <gtest/gtest.h>
#include <zip.h>

#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "gateway/reffiles/LoadFileNet.h"
#include "model/market/RefFileLists.h"
#include "gateway/reffiles/NewLoadFile.h"
#include "model/core/QELGlobals.h"
#include "tests/support/SampleMonths.h"
#include "tests/support/gateway/SessionTestKit.h"
#include "gateway/reffiles/ZipDownload.h"

using namespace comutest;

namespace {

// Stands in for the login host and records what the loader calls on it, as counts for plain
// notices and as lists for texts, so a test can check both that a call came and how often. The
// loops over cases assign a fresh FakeLoadHost{} into the same object, which clears the records
// while its address stays the same.
struct FakeLoadHost : ILoadFileHost {
    int initAfterLogin = 0, reT30After = 0, closeStatus = 0, idNames = 0;
    // What ReLP08 answers. Tests set it before GoReloadP08: a failed run then ends in an AddErr
    // line, where a failed login ends in doTerminat.
    bool reload = false;
    QStringList errors, stops, dateErrs, errKinds;
    void InitAfterLogin() override { ++initAfterLogin; }
    void ReT30After() override { ++reT30After; }
    bool ReLP08() const override { return reload; }
    void CloseLoginStatus() override { ++closeStatus; }
    void ShowError(const QString& text) override { errors.append(text); }
    void doTerminat(const QString& reason) override { stops.append(reason); }
    void ShowDateErr(const QString& text) override { dateErrs.append(text); }
    // Kind and text are joined with a bar, so one string comparison covers both, as in "E|"
    // followed by the message.
    void AddErr(const QString& kind, const QString& text) override { errKinds.append(kind + u'|' + text); }
    void LoadFtrOptIdNames() override { ++idNames; }
    const TExCTYPEs* ExCTYPEs() const override { return nullptr; }
};

// Reads a fixture from the source tree. CR is cut and empty lines are dropped, so the size of the
// result is the number of records and can serve as an expected count. A file that can't be opened
// records a test failure and gives an empty list.
QList<QByteArray> DataLines(const char* path)
{
    QFile f(QStringLiteral(QEL_SOURCE_DIR "/tests/model/data/") + QLatin1String(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    QList<QByteArray> out;
    for (QByteArray l : f.readAll().split('\n')) {
        if (l.endsWith('\r')) l.chop(1);
        if (!l.isEmpty()) out.append(l);
    }
    return out;
}

// P08 lines dated by the simulator's placeholder, at the file's length.
QList<QByteArray> P08Lines(const char* path)
{
    QList<QByteArray> out;
    for (QByteArray l : DataLines(path)) {
        // Padding comes first, so columns 34 to 41 exist even in a short line. The line is padded
        // to 160 characters, and a longer one is left as it is.
        l = l.leftJustified(160, ' ');
        // Eight characters of date give way to a ten-character placeholder, so the line is 162
        // long here and 160 again once a yyyymmdd date has replaced it. A test that bypasses the
        // simulator has to make that replacement itself.
        l.replace(34, 8, "{yyyymmdd}");
        out.append(l);
    }
    return out;
}

// The code and its blanks take 10 characters and three fill characters bring them to 13, so the
// name begins at column 13.
const QByteArray kFamily = QByteArray("1CMEES    ").leftJustified(13, 'I') + "E-mini";

// One file the gateway answers: a fixed-form reply, its body's first line
// after the 13-character prefix (dated files: the date first).
QByteArray FixedFile(const QList<QByteArray>& lines, bool dated)
{
    // The dated form is 15 characters here, but its placeholder shrinks from ten to eight when
    // served, which gives 8 + 5 = 13, the same length as the thirteen zeros of the undated form.
    QByteArray prefix = dated ? QByteArray("{yyyymmdd}00000") : QByteArray("0000000000000");
    // The prefix has no line end of its own, so it is glued to the first record. The loader has to
    // cut it off there, or the first record would be read 13 columns out of place.
    QByteArray out = "fixed 119 ret=000000\n" + prefix;
    for (const QByteArray& l : lines) out += l + '\n';
    return out;
}

// Replaces the file if it exists. The assertion leaves only this helper, so after a failed open
// the calling test still goes on, with the failure recorded.
void Write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The gateway's folder of answers for a day: the login, the trading day
// and every file of edition 0 with futures and foreign futures.
void WriteDay(const QString& dir, bool hello, bool withP08O = true)
{
    QDir().mkpath(dir);
    Write(dir + "/077.txt", "<?xml version='1.0' encoding='big5'?><apgw><req gate_func='077'/>"
                            "<ret retcode='000000' retmsg='OK'/></apgw>");
    // QFile::copy does not overwrite, so a 004.txt from an earlier pass stays in place. Tests that
    // need their own trading day therefore call Write on it after WriteDay, not before.
    QFile::copy(QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample/004.txt"), dir + "/004.txt");
    // One fixture feeds two answers: its first four records are the futures products and the next
    // two the options products. That is why the tests expect P09() to hold 4 + 2 = 6.
    Write(dir + "/119-1U.txt", FixedFile(DataLines("deriv/P09.txt").mid(0, 4), false));
    Write(dir + "/119-1V.txt", FixedFile(DataLines("deriv/P09.txt").mid(4, 2), false));
    Write(dir + "/119-1Q.txt", FixedFile(P08Lines("deriv/P08F.txt"), true));
    // Without this answer the options price file can't be downloaded, which is how tests make a
    // single file of the day fail.
    if (withP08O) Write(dir + "/119-1R.txt", FixedFile(P08Lines("deriv/P08O.txt"), true));
    Write(dir + "/119-0X.txt", FixedFile({kFamily}, false));
    Write(dir + "/119-0Y.txt", FixedFile(DataLines("foreign/MHSTB.txt"), false));
    Write(dir + "/119-0N.txt", FixedFile({"E001 first", "E002 second"}, false));
    // The file is empty because its presence is what counts: with it the tests expect one HELLO
    // line from the simulator for each file served.
    if (hello) Write(dir + "/hello.txt", "");
}

QByteArray ServeScenario(const QString& dir) { return "serve " + dir.toUtf8() + "\n"; }

// Builds an archive on disk and returns its bytes, for a scenario to send. The names are stored
// raw, exactly as given, so an entry may even carry a path that leads out of the folder.
QByteArray MakeZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& entries)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    for (const auto& e : entries) {
        // The last argument 0 leaves the buffer with the caller, and libzip reads it only when the
        // archive is closed. The entries must therefore stay alive until zip_close below.
        zip_source_t* src = zip_source_buffer(z, e.second.constData(), zip_uint64_t(e.second.size()), 0);
        EXPECT_GE(zip_file_add(z, e.first.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_RAW), 0);
    }
    // Closing is what writes the archive, so the file can be read back only after this.
    EXPECT_EQ(zip_close(z), 0);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Writes each byte as a two-digit hex escape, "OK" becoming \x4f\x4b, so that line ends, blanks,
// NUL and the frame characters can stand inside a one-line scenario step.
QByteArray Esc(const QByteArray& bytes)
{
    QByteArray out;
    for (char c : bytes) out += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    return out;
}

// Fills a zip server's header up to its fixed length. The text must not be longer than
// kHeaderBytes. Tests use both NUL and blank as the fill, so the parser meets either.
QByteArray Pad(QByteArray text, char fill)
{
    text.append(QByteArray(TZipDownload::kHeaderBytes - text.size(), fill));
    return text;
}

// A proxy peer on a thread of its own that answers each request line with
// the next of its answers, but only once the main thread has shown it runs
// events while the answer is awaited: a timer there set `ticked`. A peer
// that waits in vain answers at its deadline with heldWhileBusy set.
struct HoldingPeer {
    // The server and its socket are made inside the thread that uses them, as Qt sockets belong to
    // their thread. The port comes back through the promise, so the constructor returns only once
    // the peer is listening and a loader can be pointed at it.
    explicit HoldingPeer(QList<QByteArray> replies) : answers(std::move(replies))
    {
        thread = std::thread([this] {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost);
            portReady.set_value(server.serverPort());
            // Waits in slices of 100 ms so that a stop from the destructor is noticed even when
            // nobody ever connects. In that case there is no pending connection, and the thread
            // leaves at the null check.
            while (!stop && !server.waitForNewConnection(100)) {
            }
            std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
            if (!s) return;
            for (const QByteArray& answer : answers) {
                // Each answer uses up one request line. Whatever was read past its LF goes away
                // with this buffer, so the client must wait for an answer before it sends the next
                // request.
                QByteArray line;
                while (!stop && !line.contains('\n'))
                    if (s->waitForReadyRead(100)) line += s->readAll();
                // Cleared before holding is raised, so only a tick that arrives during this hold
                // releases the answer; one left over from the answer before does not count.
                ticked = false;
                holding = true;
                QElapsedTimer held;
                held.start();
                while (!stop && !ticked && held.elapsed() < kHoldMs) QThread::msleep(5);
                // The answer still goes out after a vain wait, so the run can end and the test
                // fails on this flag with its own message.
                if (!ticked) heldWhileBusy = true;
                holding = false;
                s->write(answer);
                // This thread runs no event loop, so the bytes leave only while it waits here.
                // After the last answer the thread idles with the socket open until stop, so the
                // loader sees silence and not a disconnect.
                s->waitForBytesWritten(5000);
            }
            while (!stop) QThread::msleep(20);
        });
        // Blocks until the thread has published its port.
        port = portReady.get_future().get();
    }
    ~HoldingPeer()
    {
        // The flag must be set before the join, because the thread's loops end only when they see
        // it.
        stop = true;
        thread.join();
    }
    // What the main thread's timer calls.
    void Tick()
    {
        // Ticks outside a hold are ignored. They would say nothing about whether the main thread
        // runs events while an answer is awaited.
        if (holding) ticked = true;
    }

    static constexpr int kHoldMs = 10000;
    const QList<QByteArray> answers;
    // Atomic because the peer's thread and the main thread both touch them: Tick and the test run
    // on one side, the holding loop on the other. The thread is started in the constructor's body,
    // when all members are initialised.
    std::atomic<bool> holding = false, ticked = false, heldWhileBusy = false, stop = false;
    std::promise<quint16> portReady;
    std::thread thread;
    quint16 port = 0;
};

} // namespace

// Runs a real TNewLoadFile against scripted peers. A test first adjusts loadSettings and writes
// its answers, then calls Make, which builds the loader from them, then starts a run and waits for
// `ended` to fill. Settings changed after Make come too late for tests to rely on.
class NewLoadFile : public SessionTest {
protected:
    void SetUp() override
    {
        // The base comes first: the temporary folder and the comu object used below are not made
        // in this class.
        SessionTest::SetUp();
        answers = dir.path() + QStringLiteral("/answers");
        loadSettings.ReadTimeoutMs = 5000;
        loadSettings.ConnectTimeoutMs = 2000;
        loadSettings.ZipHost = QStringLiteral("127.0.0.1");
        // Nothing listens on this port, so by default the archive can't be fetched and the files
        // come one by one from the gateway. Tests of the archive put a scripted server's port
        // here.
        loadSettings.ZipPort = ClosedPort();
        comu->proxyBranchID = QStringLiteral("F02");
        comu->proxyAccNo = QStringLiteral("1234567");
    }
    void TearDown() override
    {
        // The loader was built on *comu, so it goes before the base fixture takes its own parts
        // down.
        loader.reset();
        SessionTest::TearDown();
    }
    // Lets the system pick a free port and gives it up again, so a connection to it is refused at
    // once instead of running into a time-out.
    static int ClosedPort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        return s.serverPort(); // closed again when s goes
    }
    void Make(const GwSim& gw) { Make(gw.Port()); }
    void Make(quint16 port)
    {
        // Points the loader at the peer through the settings. The sample-day test doesn't use
        // Make, because there the address has to come from the proxy link's target.
        loadSettings.ProxyHost = QStringLiteral("127.0.0.1");
        loadSettings.ProxyPort = port;
        loader = std::make_unique<TNewLoadFile>(*comu, host, loadSettings);
        // The login request the loader sends first on its connections; it is framed and closed by
        // LF, like the replies.
        loader->SetReq077Str(Frame("<req sys_code='QK' request_no='99999999' gate_func='077' cust_id='A123456789'/>")
                             + "\n");
        QObject::connect(loader.get(), &TNewLoadFile::runEnded, [this](bool ok) { ended.append(ok); });
    }
    // One "key=status" entry per file of the run. It explains a wait that ran out, and tests with
    // a single file compare it whole.
    QStringList States() const
    {
        QStringList out;
        for (const auto& f : loader->Files()) out.append(f->Key() + u'=' + LoadStatusName(f->LoadStatus));
        return out;
    }

    FakeLoadHost host;
    TLoadFileSettings loadSettings;
    std::unique_ptr<TNewLoadFile> loader;
    QString answers;
    // A list and not a flag, so that a run that reports its end twice, or a dropped run that still
    // reports, shows up as an extra entry.
    QList<bool> ended;
};

// The whole path in one go: login, trading day, seven downloads and the model built from them. It
// runs once with plain replies and once with a hello before each reply, and both must give the
// same model.
TEST_F(NewLoadFile, LoadsTheDaysFilesFromTheGatewayIntoTheModel)
{
    for (const bool hello : {false, true}) {
        SCOPED_TRACE(hello ? "each reply after a hello line" : "plain replies");
        ended.clear();
        host = FakeLoadHost{};
        // Reset before the new one is made. In a plain assignment the new state would be
        // constructed first and the old one's destructor would run after it, on top of the fresh
        // state.
        state.reset();
        state = std::make_unique<ScopedProgramState>();
        WriteDay(answers, hello);
        GwSim gw(ServeScenario(answers));
        Make(gw);
        loader->GoGetAllFile();
        ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
        EXPECT_EQ(ended, QList<bool>{true}) << States().join(u' ').toStdString();
        EXPECT_EQ(host.initAfterLogin, 1);
        EXPECT_EQ(host.idNames, 1);
        EXPECT_TRUE(host.stops.isEmpty()) << host.stops.join(u'\n').toStdString();
        // The trading day's reply was applied.
        ASSERT_NE(FlowGroups, nullptr);
        EXPECT_EQ(FlowGroups->Count(), 2);
        EXPECT_EQ(loader->P09().Count(), 6);
        // Expected counts come from the fixture itself, so adding a record to it doesn't break the
        // test.
        EXPECT_EQ(FtrList->Count(), DataLines("deriv/P08F.txt").size());
        EXPECT_EQ(OptList->Count(), DataLines("deriv/P08O.txt").size());
        EXPECT_EQ(ExFtrList->Count(), 6);
        EXPECT_EQ(ExOptList->Count(), 4);
        EXPECT_NE(ExContracts->FindContract(QStringLiteral("1CMEES")), nullptr);
        // The first line arrived with the 13-character prefix in front, so the equality also shows
        // that the prefix was cut and nothing more.
        EXPECT_EQ(loader->ErrCodes, (QStringList{QStringLiteral("E001 first"), QStringLiteral("E002 second")}));
        ASSERT_NE(RefFileLists(), nullptr);
        EXPECT_EQ(RefFileLists()->ErrCodeList, loader->ErrCodes);
        // Every file was asked for once on a connection of its own; the
        // simulator prints what it served only after the reply is out.
        gw.WaitLine(QStringLiteral("SERVED 119"), 7);
        EXPECT_EQ(gw.Count(QStringLiteral("SERVED 119")), 7);
        EXPECT_EQ(gw.Count(QStringLiteral("HELLO 119")), hello ? 7 : 0);
        // The saved file begins with its first record.
        QFile p09(comu->Settings.TmpDir + QStringLiteral("P09F.Tmp"));
        ASSERT_TRUE(p09.open(QIODevice::ReadOnly));
        EXPECT_TRUE(p09.readAll().startsWith(DataLines("deriv/P09.txt").first()));
        loader.reset();
    }
}

// One absent answer is enough to fail a login: the host is told to stop exactly once, with a text
// that names the file, and InitAfterLogin is never called. Files that don't need the missing one
// are still processed, as P08F shows.
TEST_F(NewLoadFile, AMissingFileFailsTheLoginAndItsDependentsWithIt)
{
    WriteDay(answers, false, /*withP08O=*/false);
    GwSim gw(ServeScenario(answers));
    Make(gw);
    loader->GoGetAllFile();
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
    EXPECT_EQ(ended, QList<bool>{false});
    EXPECT_EQ(host.initAfterLogin, 0);
    ASSERT_EQ(host.stops.size(), 1);
    // The message opens with the general failure and a CR, and the names of the failed files
    // follow, so the test checks its start and one name, not the whole text.
    EXPECT_TRUE(host.stops[0].startsWith(QStringLiteral("系統登入失敗\r")));
    EXPECT_TRUE(host.stops[0].contains(QStringLiteral("選擇權漲跌幅資料檔")));
    EXPECT_TRUE(IsErrStatus(loader->FindFile(FTP08O)->LoadStatus));
    EXPECT_EQ(loader->FindFile(FTP08F)->LoadStatus, lsProcFileDone);
    // A second check only notes the failure again.
    loader->ProcFileDone(loader->FindFile(FTP08F), true);
    EXPECT_EQ(host.stops.size(), 1);
    EXPECT_TRUE(LogHas(QStringLiteral("is BigErr")));
}

// The same missing file as at login, but on a reload: the program must go on, so the failure goes
// to the error list and doTerminat isn't called.
TEST_F(NewLoadFile, AReloadWithAFailureLeavesAnErrorListLine)
{
    WriteDay(answers, false, /*withP08O=*/false);
    GwSim gw(ServeScenario(answers));
    Make(gw);
    host.reload = true;
    loader->GoReloadP08();
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
    EXPECT_EQ(ended, QList<bool>{false});
    EXPECT_TRUE(host.stops.isEmpty());
    ASSERT_EQ(host.errKinds.size(), 1);
    EXPECT_TRUE(host.errKinds[0].startsWith(QStringLiteral("E|期貨商品換盤失敗! ")));
    // The login's seven files less the error-code table.
    EXPECT_EQ(loader->Files().size(), 6u); // futures and foreign futures only
}

// The gateway's 004 with the given sysdata and session-group attributes.
QByteArray Answer004(const QByteArray& sysdata, const QByteArray& ftrdata)
{
    // The caller gives whole attributes with their quotes, and may leave the date placeholder for
    // the simulator to fill. There is one ftrdata element, so a reply that is applied yields one
    // flow group, against the sample's two.
    return "<?xml version='1.0' encoding='big5'?><apgw><req sys_code='QK' request_no='99999999' gate_func='004'/>"
           "<ret retcode='000000' retmsg='OK'><sysdata status='1' "
           + sysdata + "/><ftrdata apcode='' open='0845' close='1345' " + ftrdata + " fgrp='1'/></ret></apgw>";
}

TEST_F(NewLoadFile, ATradingDayWithBlanksAroundItsDatesIsTakenAsTheSessionGroupsKeepIt)
{
    WriteDay(answers, false);
    // last1 has a blank before its date and work_date has one on both sides. Both must come out as
    // the bare eight digits, because the day and the group's settle date are compared with today
    // below.
    Write(answers + "/004.txt",
          Answer004("last1=' {yyyymmdd}' openN='0900'", "work_date=' {yyyymmdd} '"));
    GwSim gw(ServeScenario(answers));
    Make(gw);
    loader->GoGetAllFile();
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
    EXPECT_TRUE(sshell.loginErrs.isEmpty()) << sshell.loginErrs.join(u'\n').toStdString();
    EXPECT_EQ(ended, QList<bool>{true});
    const QString today = FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8());
    EXPECT_EQ(Last1, today);
    ASSERT_NE(FlowGroups, nullptr);
    ASSERT_EQ(FlowGroups->Count(), 1);
    EXPECT_EQ(FlowGroups->GetFlowGroup(0)->SettleDate(), today);
    EXPECT_EQ(OpenN, EncodeTime(9, 0, 0, 0));
}

// Each case spoils a single value and leaves the rest valid: 20240230 has eight digits but
// February has no 30th, and "8:45" isn't in the hhmm form of "0900". During a reload such a reply
// is logged and dropped, with neither a login error nor a termination.
TEST_F(NewLoadFile, AReloadWhoseTradingDayIsRefusedKeepsTheDayAndTheProgram)
{
    const struct {
        const char* name;
        QByteArray sysdata, ftrdata, logged;
    } cases[] = {
        {"a session date that is no date", "last1='{yyyymmdd}' openN='0900'", "work_date='20240230'",
         "交易日期不是日期 work_date=20240230"},
        {"a session time that is no time", "last1='{yyyymmdd}' openN='8:45'", "work_date='{yyyymmdd}'",
         "交易時間不是時間 openN=8:45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        sshell.loginErrs.clear();
        ended.clear();
        host = FakeLoadHost{};
        WriteDay(answers, false);
        Write(answers + "/004.txt", Answer004(c.sysdata, c.ftrdata));
        GwSim gw(ServeScenario(answers));
        Make(gw);
        // The day in force, from the login.
        shell.logined = true;
        host.reload = true;
        // A day that differs from the reply's. In both cases last1 itself is valid and names
        // today, so finding 20240304 and 8:45 unchanged afterwards shows that nothing was taken
        // over before the whole reply had been checked.
        Last1 = QStringLiteral("20240304");
        OpenN = EncodeTime(8, 45, 0, 0);
        loader->GoReloadP08();
        ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
        EXPECT_TRUE(sshell.loginErrs.isEmpty()) << sshell.loginErrs.join(u'\n').toStdString();
        EXPECT_TRUE(host.stops.isEmpty()) << host.stops.join(u'\n').toStdString();
        EXPECT_TRUE(shell.terminations.isEmpty());
        EXPECT_TRUE(LogHas(QStringLiteral("ProcGetTradingDayXml01 004失敗!! 原因: ") + QString::fromUtf8(c.logged)
                           + QStringLiteral("; the trading day is kept")))
            << sink.lines().join(u'\n').toStdString();
        EXPECT_EQ(Last1, QStringLiteral("20240304"));
        EXPECT_EQ(OpenN, EncodeTime(8, 45, 0, 0));
        // The files are reloaded all the same.
        EXPECT_EQ(ended, QList<bool>{true});
        EXPECT_EQ(host.reT30After, 1);
        loader.reset();
    }
    shell.logined = false;
}

TEST_F(NewLoadFile, AFileThatIsNotThereFailsItsProcessing)
{
    // The archive held nothing and the download saved nothing: no file.
    WriteDay(answers, false);
    // In demo mode the trading day is read from the local folder, so the run gets past that step
    // although nothing listens on the proxy port. WriteDay serves only as the source of that
    // 004.txt.
    loadSettings.Demo = true;
    Make(quint16(ClosedPort()));
    // QFile::copy doesn't create folders, so the target folder must exist first.
    QDir().mkpath(comu->Settings.ExeDir + QStringLiteral("local"));
    QFile::copy(answers + QStringLiteral("/004.txt"), comu->Settings.ExeDir + QStringLiteral("local/004.txt"));
    loader->GoGetAllFile();
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
    EXPECT_EQ(ended, QList<bool>{false});
    // The two states tell cause from consequence: P09F itself is absent, while P08F is given up
    // because the file it depends on failed.
    EXPECT_EQ(loader->FindFile(FTP09F)->LoadStatus, lsNoFile);
    EXPECT_EQ(loader->FindFile(FTP08F)->LoadStatus, lsBeforeNotFound);
}

TEST_F(NewLoadFile, ArchiveFilesGoStraightToProcessingInTheirOrder)
{
    // Every file from the zip server's archive: no file is asked for.
    const QString today = FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8());
    auto body = [](const QList<QByteArray>& lines) { return lines.join('\n') + '\n'; };
    QList<QByteArray> p08f, p08o;
    // These records reach the loader inside the archive and not through the simulator, so the test
    // fills in the date itself. The replacement changes the loop's own copy of the line.
    for (QByteArray l : P08Lines("deriv/P08F.txt")) p08f.append(l.replace("{yyyymmdd}", today.toLatin1()));
    for (QByteArray l : P08Lines("deriv/P08O.txt")) p08o.append(l.replace("{yyyymmdd}", today.toLatin1()));
    const QByteArray d = "." + today.toLatin1();
    // Entry names carry the day as a suffix. The last entry points one folder up, and the check at
    // the end shows that it isn't written there.
    const QByteArray archive =
        MakeZip(dir.path() + QStringLiteral("/day.zip"), {{"P09F" + d, body(DataLines("deriv/P09.txt").mid(0, 4))},
                                                          {"P09O" + d, body(DataLines("deriv/P09.txt").mid(4, 2))},
                                                          {"P08F" + d, body(p08f)},
                                                          {"P08O" + d, body(p08o)},
                                                          {"RAHSTB" + d, body({kFamily})},
                                                          {"MHSTB" + d, body(DataLines("foreign/MHSTB.txt"))},
                                                          {"ERRCODE" + d, "E001\n"},
                                                          {"../outside" + d, "x"}});
    const QByteArray header = Pad("FILE " + QByteArray::number(archive.size()), '\0');
    // The header comes in three pieces with pauses, the last one together with the archive, so the
    // reader has to join the first and split the last. The expect counts are running totals:
    // "GETFILE" with CR LF is 9 bytes, and "OK" with CR LF brings them to 13.
    GwSim zip("accept\nexpect 9\nsend " + Esc(header.left(3)) + "\nwait 50\nsend " + Esc(header.mid(3, 20))
              + "\nwait 50\nsend " + Esc(header.mid(23) + archive) + "\nexpect 13\nawait\n");
    WriteDay(answers, false);
    GwSim gw(ServeScenario(answers));
    loadSettings.ZipPort = zip.Port();
    Make(gw);
    loader->GoGetAllFile();
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
    EXPECT_TRUE(loader->UnZipSuccess);
    EXPECT_EQ(ended, QList<bool>{true});
    EXPECT_EQ(gw.Count(QStringLiteral("SERVED 119")), 0);
    EXPECT_EQ(OptList->Count(), p08o.size());
    // The closing OK can still be on its way when the run ends, so the transcript is awaited
    // before it is compared.
    EXPECT_TRUE(zip.WaitTranscript(13));
    EXPECT_EQ(zip.Transcript(), QByteArray("GETFILE\r\nOK\r\n"));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/outside") + QString::fromLatin1(d)));
}

// The archive is only a short cut. Whether the server has none, answers something unknown, or
// falls silent in the header or after 3 of 100 announced bytes, the run goes on to fetch all seven
// files singly and ends well.
TEST_F(NewLoadFile, ZipServerFailuresLeaveTheFilesToBeDownloaded)
{
    struct Case {
        const char* name;
        QByteArray scenario;
    };
    const Case cases[] = {
        {"empty notice", "accept\nexpect 9\nsend " + Esc(Pad("EMPTY", ' ')) + "\nawait\n"},
        {"neither file nor empty", "accept\nexpect 9\nsend " + Esc(Pad("HELLO", ' ')) + "\nawait\n"},
        {"stall in the body", "accept\nexpect 9\nsend " + Esc(Pad("FILE 100", '\0')) + "\nsend abc\nawait\n"},
        {"stall in the header", "accept\nexpect 9\nsend FIL\nawait\n"},
    };
    WriteDay(answers, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ended.clear();
        state.reset();
        state = std::make_unique<ScopedProgramState>();
        // Removes what an earlier pass may have left, so the check for a partial archive below
        // speaks of this case alone.
        QFile::remove(comu->Settings.TmpDir + QStringLiteral("WZIP.zip"));
        GwSim zip(c.scenario);
        GwSim gw(ServeScenario(answers));
        loadSettings.ZipPort = zip.Port();
        // The stalled cases end only through the read time-out, so one second is used in place of
        // the fixture's five.
        loadSettings.ReadTimeoutMs = 1000;
        Make(gw);
        loader->GoGetAllFile();
        ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
        EXPECT_FALSE(loader->UnZipSuccess);
        // A partial archive is not left behind.
        EXPECT_FALSE(QFile::exists(comu->Settings.TmpDir + QStringLiteral("WZIP.zip")));
        EXPECT_EQ(ended, QList<bool>{true});
        gw.WaitLine(QStringLiteral("SERVED 119"), 7);
        EXPECT_EQ(gw.Count(QStringLiteral("SERVED 119")), 7);
        zip.Go();
        loader.reset();
    }
}

// Fails the exchange at each of its stages: the login refused by its return code, the login
// unanswered, and the login accepted but the day never sent. Each must end the run once, with a
// reason of its own after the CR.
TEST_F(NewLoadFile, TheTradingDayExchangeEndsTheLoginWhenItFails)
{
    struct Case {
        const char* name;
        QByteArray scenario;
        QString reason;
    };
    const Case cases[] = {
        {"login refused", "accept\nexpect 10\nsend " + Esc(Frame("<ret retcode='000001'/>") + "\n") + "\nawait\n",
         QStringLiteral("Proxy登入失敗")},
        {"no login reply", "accept\nawait\n", QStringLiteral("登入逾時")},
        {"no trading-day reply",
         "accept\nexpect 10\nsend " + Esc(Frame("<ret retcode='000000'/>") + "\n") + "\nawait\n",
         QStringLiteral("取得交易日逾時")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeLoadHost{};
        ended.clear();
        GwSim gw(c.scenario);
        loadSettings.ReadTimeoutMs = 1000;
        Make(gw);
        loader->GoGetAllFile();
        ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000));
        ASSERT_EQ(host.stops.size(), 1);
        EXPECT_EQ(host.stops[0], QStringLiteral("系統登入失敗\r") + c.reason);
        EXPECT_EQ(ended, QList<bool>{false});
        gw.Go();
        loader.reset();
    }
}

// The login and the trading day are awaited off the main thread: it runs
// its events while the peer holds each answer, and the answer still ends
// the step as before.
TEST_F(NewLoadFile, TheTradingDayIsAwaitedOffTheMainThread)
{
    QFile trading(QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample/004.txt"));
    ASSERT_TRUE(trading.open(QIODevice::ReadOnly));
    // The line breaks inside the sample are taken out so that the reply is one line, with a single
    // LF after the frame. This peer sends bytes as they are, so the date is filled in here.
    const QByteArray day = Frame(trading.readAll().replace('\n', "").replace("{yyyymmdd}", "20260105")) + "\n";
    const QByteArray ok = Frame("<?xml version='1.0'?><apgw><ret retcode='000000'/></apgw>") + "\n";
    const QByteArray refused = Frame("<ret retcode='000001'/>") + "\n";
    struct Case {
        const char* name;
        QList<QByteArray> answers;
        QString stop; // the login's end, else empty: the day is applied
    };
    const Case cases[] = {
        {"login refused", {refused}, QStringLiteral("系統登入失敗\rProxy登入失敗")},
        {"trading day answered", {ok, day}, {}},
    };
    // With neither futures nor foreign futures there is little left to load after the trading day,
    // which is the step under test.
    loadSettings.EnFtr = false;
    loadSettings.EnForeign = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeLoadHost{};
        ended.clear();
        HoldingPeer peer(c.answers);
        QTimer beat;
        // The timer lives on the main thread and fires only while that thread runs its events. If
        // GoGetAllFile waited for the reply itself, no tick would come and the peer would hold its
        // answer until its deadline.
        QObject::connect(&beat, &QTimer::timeout, [&peer] { peer.Tick(); });
        beat.start(20);
        Make(peer.port);
        loader->GoGetAllFile();
        if (c.stop.isEmpty()) {
            // Waits for the trading-day step and not for the end of the run: the peer takes one
            // connection only, so the file that follows would get no answer.
            ASSERT_TRUE(WaitUntil([&] { return loader->FTopStatus == lsProcFileEnd; }, 30000));
            ASSERT_NE(FlowGroups, nullptr);
            EXPECT_EQ(FlowGroups->Count(), 2) << "the day's reply was applied";
        } else {
            ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000));
            EXPECT_EQ(host.stops, QStringList{c.stop});
            EXPECT_EQ(ended, QList<bool>{false});
        }
        EXPECT_FALSE(peer.heldWhileBusy) << "the main thread stood still while the peer held its answer";
        loader.reset();
    }
}

TEST_F(NewLoadFile, RequestsAndStates)
{
    Make(quint16(ClosedPort()));
    // Rates change unit already at 100, so 100 shows as 0.10 Kb/s. The steps are of 1000: 123456 /
    // 1000 = 123.456, shown as 123.46.
    EXPECT_EQ(LoadRate(99), QStringLiteral("99 b/s"));
    EXPECT_EQ(LoadRate(100), QStringLiteral("0.10 Kb/s"));
    EXPECT_EQ(LoadRate(123456), QStringLiteral("123.46 Kb/s"));
    EXPECT_EQ(LoadRate(1234567), QStringLiteral("1.23 Mb/s"));
    EXPECT_EQ(LoadStatusText(lsWaitBefore, QStringLiteral("X")), QStringLiteral("等待前置檔案 X 處理完成!"));
    EXPECT_TRUE(IsErrStatus(lsNoFile));
    EXPECT_FALSE(IsErrStatus(lsProcFileDone));

    loader->GFP = GFP119;
    const QByteArray r119 = loader->FileRequest(FTP08O);
    // The 1 skips the leading frame character. The function code stands at column 48 of the
    // header, and the file's own code at 62, right after the header.
    EXPECT_EQ(r119.mid(1 + 48, 3), "119");
    EXPECT_EQ(r119.mid(1 + 62, 2), "1R");
    EXPECT_TRUE(r119.endsWith("\x03\n"));
    loader->GFP = GFP519;
    EXPECT_TRUE(loader->FileRequest(FTSTCTX).contains("gate_func='519'"));
    EXPECT_TRUE(loader->FileRequest(FTSTCTX).contains("qtype='0' ttype='T'"));
    // The same request under another Product_NO: the two attributes get other names, while their
    // values stay the same.
    Product_NO = 4;
    EXPECT_TRUE(loader->FileRequest(FTSTCTX).contains("qry_type='0' file_type='T'"));
}

TEST_F(NewLoadFile, AReplyEndingInHelloIsAnsweredAndReadAgain)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(2000));
    ASSERT_TRUE(server.waitForNewConnection(2000));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    // The hello is cut in the middle of the word, and the real reply follows it at once, so the
    // reader must join the first two pieces and still keep what lies beyond the hello.
    peer->write("\x02hel");
    peer->write("lo\x03\n");
    peer->write("line one\r\nline two\x03"); // the last line need not end in LF
    peer->flush();
    QList<QByteArray> lines;
    EXPECT_EQ(loadnet::ReadReply(client, lines, 2000, 0, {}), loadnet::ReadResult::Ok);
    // Line ends are cut, CR included, but the closing frame character stays on the last line. The
    // hello isn't among the lines.
    EXPECT_EQ(lines, (QList<QByteArray>{"line one", "line two\x03"}));
    // The answer to a hello is six bytes: the two frame characters around OK, then CR LF.
    ASSERT_TRUE(WaitUntil([&] { return peer->bytesAvailable() >= 6; }, 2000));
    EXPECT_EQ(peer->readAll(), QByteArray("\x02OK\x03\r\n"));
    // Silence ends the wait.
    lines.clear();
    // Nothing is left over from the first reply either, or this read would find it and not run
    // out.
    EXPECT_EQ(loadnet::ReadReply(client, lines, 300, 0, {}), loadnet::ReadResult::TimedOut);
}

// Runs the loader without servers: the trading day comes from the local folder, and files put into
// the temporary folder beforehand are processed as if they had been downloaded. A test so controls
// each file's content directly.
class NewLoadFileDemo : public NewLoadFile {
protected:
    void SetUp() override
    {
        NewLoadFile::SetUp();
        loadSettings.Demo = true;
        QDir().mkpath(comu->Settings.ExeDir + QStringLiteral("local"));
        QFile::copy(QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample/004.txt"),
                    comu->Settings.ExeDir + QStringLiteral("local/004.txt"));
    }
    // An empty list still makes a file, holding a single LF. That is a file without records, which
    // differs from a file that isn't there.
    void Put(const char* key, const QList<QByteArray>& lines)
    {
        Write(comu->Settings.TmpDir + QLatin1String(key) + QStringLiteral(".Tmp"), lines.join('\n') + '\n');
    }
    // The order in which the log saw the files reach a state.
    QStringList Reached(const QString& state) const
    {
        // A log line reads "FTOLog", then the key, then the state, so field 1 is the file and
        // field 2 what it reached. The log's order is kept.
        QStringList keys;
        for (const QString& l : sink.lines())
            if (l.startsWith(QStringLiteral("FTOLog ")) && l.section(u' ', 2, 2) == state)
                keys.append(l.section(u' ', 1, 1));
        return keys;
    }
};

TEST_F(NewLoadFileDemo, FilesAreProcessedAfterTheFilesTheyNeed)
{
    const QString today = FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8());
    QList<QByteArray> p08f, p08o;
    for (QByteArray l : P08Lines("deriv/P08F.txt")) p08f.append(l.replace("{yyyymmdd}", today.toLatin1()));
    for (QByteArray l : P08Lines("deriv/P08O.txt")) p08o.append(l.replace("{yyyymmdd}", today.toLatin1()));
    Put("P09F", DataLines("deriv/P09.txt").mid(0, 4));
    Put("P09O", DataLines("deriv/P09.txt").mid(4, 2));
    Put("P08F", p08f);
    Put("P08O", p08o);
    Put("RAHSTB", {kFamily});
    Put("MHSTB", DataLines("foreign/MHSTB.txt"));
    Put("ERRCODE", {"E001"});
    Make(quint16(ClosedPort()));
    loader->GoGetAllFile();
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
    EXPECT_EQ(ended, QList<bool>{true});
    // Those needing another file waited for it.
    EXPECT_EQ(Reached(QStringLiteral("WaitBefore")), (QStringList{QStringLiteral("P09O"), QStringLiteral("P08F"),
                                                                  QStringLiteral("P08O"), QStringLiteral("MHSTB")}));
    QStringList events;
    for (const QString& l : sink.lines())
        if (l.startsWith(QStringLiteral("FTOLog "))) events.append(l.section(u' ', 1, 2));
    // The place in the log of a "key state" pair, so that order can be compared as numbers.
    const auto at = [&](const char* e) { return events.indexOf(QLatin1String(e)); };
    EXPECT_LT(at("P09F ProcFileDone"), at("P09O ProcFileStart"));
    EXPECT_LT(at("P09F ProcFileDone"), at("P08F ProcFileStart"));
    EXPECT_LT(at("P09O ProcFileDone"), at("P08O ProcFileStart"));
    EXPECT_LT(at("RAHSTB ProcFileDone"), at("MHSTB ProcFileStart"));
    // The names of the product records reached the options.
    EXPECT_EQ(OptList->Count(), p08o.size());
    EXPECT_FALSE(OptList->Item(0)->RawName().isEmpty());

    // A reload, then one that starts while a run is under way: the old
    // run's threads end and what they queued is dropped.
    host.reload = true;
    ended.clear();
    loader->GoReloadP08();
    // Called before any event of the first reload has been handled, so the first run is still
    // under way and must be given up.
    loader->GoReloadP08();
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
    // Gives a second end from the dropped run time to arrive. Without this pause the single entry
    // below would prove nothing.
    Settle(300);
    EXPECT_EQ(ended, QList<bool>{true});
    EXPECT_EQ(host.reT30After, 1);
    // The host isn't reset after the login, so 1 means that the reloads added no further call.
    EXPECT_EQ(host.initAfterLogin, 1);
    EXPECT_EQ(host.idNames, 1); // not again on a reload
    EXPECT_EQ(OptList->Count(), p08o.size());
}

TEST_F(NewLoadFileDemo, CreditQuotasWithoutTheStockFilesFailTheLogin)
{
    Product_NO = 4;
    loadSettings.EnFtr = false;
    loadSettings.EnForeign = false;
    // The file is there, so the failure can only come from what it depends on: its state is
    // BeforeNotFound and not NoFile.
    Put("STCTX", {QByteArray(206, '1')});
    Make(quint16(ClosedPort()));
    loader->GoGetAllFile();
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
    EXPECT_EQ(ended, QList<bool>{false});
    EXPECT_EQ(States(), QStringList{QStringLiteral("STCTX=BeforeNotFound")});
    ASSERT_EQ(host.stops.size(), 1);
    EXPECT_TRUE(host.stops[0].contains(QStringLiteral("證券信用配額檔")));
}

// A first record that is too short spoils the whole file, which then counts as a failed download
// with the reason in its status text. P09O has good records but is given up too, because it needs
// P09F.
TEST_F(NewLoadFileDemo, AShortFirstLineIsAFormatFailure)
{
    loadSettings.EnForeign = false;
    Put("P09F", {"SHORT"});
    Put("P09O", DataLines("deriv/P09.txt").mid(4, 2));
    Put("P08F", {});
    Put("P08O", {});
    Put("ERRCODE", {"E001"});
    Make(quint16(ClosedPort()));
    loader->GoGetAllFile();
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
    EXPECT_EQ(ended, QList<bool>{false});
    EXPECT_EQ(loader->FindFile(FTP09F)->LoadStatus, lsGetFileFail);
    EXPECT_EQ(loader->FindFile(FTP09F)->StatusText, LoadStatusText(lsGetFileFail, QStringLiteral("格式錯誤")));
    EXPECT_EQ(loader->FindFile(FTP09O)->LoadStatus, lsBeforeNotFound);
}

TEST_F(NewLoadFile, ADownloadThatFallsSilentFailsAfterTheReadTimeOut)
{
    // Only the error-code file: edition 0 without futures or foreign futures.
    loadSettings.EnFtr = false;
    loadSettings.EnForeign = false;
    loadSettings.ReadTimeoutMs = 1000;
    QFile trading(QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample/004.txt"));
    ASSERT_TRUE(trading.open(QIODevice::ReadOnly));
    QByteArray day = trading.readAll().replace('\n', "").replace("{yyyymmdd}", "20260105");
    const QByteArray ok = Frame("<?xml version='1.0'?><apgw><ret retcode='000000'/></apgw>") + "\n";
    // Two connections are scripted, the trading day's and the file's. The second accepts the login
    // and then says nothing, so the read time-out of one second is what ends the download. The
    // pause before the day keeps it apart from the login's reply.
    GwSim gw("accept\nexpect 10\nsend " + Esc(ok) + "\nwait 300\nsend " + Esc(Frame(day) + "\n")
             + "\naccept\nexpect 10\nsend " + Esc(ok) + "\nawait\n");
    Make(gw);
    loader->GoGetAllFile();
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 20000)) << States().join(u' ').toStdString();
    EXPECT_EQ(ended, QList<bool>{false});
    EXPECT_EQ(States(), QStringList{QStringLiteral("ERRCODE=GetFileFail")});
    EXPECT_EQ(loader->FindFile(FTErr)->StatusText, LoadStatusText(lsGetFileFail, QStringLiteral("接收逾時")));
    ASSERT_EQ(host.stops.size(), 1);
    gw.Go();
}

// The sample day that ./run.sh serves, fetched the way a real login does:
// at the proxy link's target, which the login sets as an address, while
// the link stays connected.
TEST_F(NewLoadFile, TheSampleDayLoadsAtTheLinksAddress)
{
    // Adds the two stock files to the usual seven, which makes the nine downloads counted at the
    // end.
    loadSettings.EnStk = true;
    GwSim gw(ServeScenario(QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample")));
    // Plays the proxy link that stays open during a login. The loader has to open connections of
    // its own beside it, and the last check shows that this one wasn't closed.
    QTcpSocket link;
    link.connectToHost(QHostAddress::LocalHost, gw.Port());
    ASSERT_TRUE(link.waitForConnected(5000));
    loader = std::make_unique<TNewLoadFile>(*comu, host, loadSettings);
    // The target carries the numeric address in its first field and leaves the second empty, and
    // loadSettings names no proxy host. The loader has to find its way from this alone.
    comu->SktProxy.Target = TSocketTarget{QStringLiteral("127.0.0.1"), QString(), gw.Port()};
    loader->SetReq077Str(Frame("<req sys_code='QK' request_no='99999999' gate_func='077' cust_id='A123456789'/>")
                         + "\n");
    QObject::connect(loader.get(), &TNewLoadFile::runEnded, [this](bool ok) { ended.append(ok); });
    loader->GoGetAllFile();
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
    EXPECT_EQ(ended, QList<bool>{true}) << States().join(u' ').toStdString();
    EXPECT_EQ(host.initAfterLogin, 1);
    EXPECT_EQ(TNewLoadFile::LoadedCounts(),
              QStringLiteral("Loaded TSE 3 OTC 1 futures 4 options 6 foreign futures 2 foreign options 1"));
    // The sample day is today's: its futures are of the two nearest months.
    for (const QDate month : NearestMonths())
        EXPECT_NE(FtrList->FindFtr(QStringLiteral("FITX"), month.toString(QStringLiteral("yyyyMM"))), nullptr)
            << month.toString(QStringLiteral("yyyyMM")).toStdString();
    EXPECT_EQ(loader->P09().Count(), 4);
    ASSERT_GE(loader->ErrCodes.size(), 2);
    EXPECT_TRUE(loader->ErrCodes[0].startsWith(QStringLiteral("E48:")));
    // The body's date and time line is cut whole, 13 characters or the OTC
    // stock file's 12: each file begins with its first record.
    EXPECT_NE(GlobalMarket()->FindStk(QStringLiteral("2330"), 0), nullptr);
    EXPECT_NE(GlobalMarket()->FindStk(QStringLiteral("6488"), 1), nullptr);
    const TContract* family = ExContracts->FindContract(QStringLiteral("1CMEES"));
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->Name, QStringLiteral("E-mini"));
    gw.WaitLine(QStringLiteral("SERVED 119"), 9);
    EXPECT_EQ(gw.Count(QStringLiteral("SERVED 119")), 9);
    EXPECT_EQ(link.state(), QAbstractSocket::ConnectedState);
}

// ---- Peers that misbehave ----------------------------------------------------------------

namespace {

// A device whose every wait hands over the next chunk: the reads are cut
// exactly where the test says. What is written to it is kept.
class ChunkDevice : public QIODevice {
public:
    explicit ChunkDevice(QList<QByteArray> chunks) : chunks_(std::move(chunks)) { open(QIODevice::ReadWrite); }
    bool isSequential() const override { return true; }
    // QIODevice may already have moved bytes into its own buffer, so both amounts count. Leaving
    // out the base's share would hide bytes that can still be read.
    qint64 bytesAvailable() const override { return buf_.size() + QIODevice::bytesAvailable(); }
    bool waitForReadyRead(int) override
    {
        // Out of chunks means a time-out, reported at once without waiting, so the many cuts run
        // quickly. An empty chunk still counts as a successful wait, so readers also meet a
        // wake-up that brings no bytes.
        if (chunks_.isEmpty()) return false;
        buf_ += chunks_.takeFirst();
        return true;
    }
    QByteArray written;

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, buf_.size());
        // Zero says that nothing is there yet; it isn't an error, and the next wait can bring
        // more.
        if (n <= 0) return 0;
        memcpy(data, buf_.constData(), size_t(n));
        buf_.remove(0, n);
        return n;
    }
    qint64 writeData(const char* data, qint64 len) override
    {
        written.append(data, len);
        return len;
    }

private:
    QList<QByteArray> chunks_;
    QByteArray buf_;
};

// Every way of cutting the bytes in two, and the bytes one at a time.
QList<QList<QByteArray>> Cuts(const QByteArray& bytes)
{
    // For n bytes this gives n + 1 cuts in two and one run of single bytes. "abc" yields five: the
    // cuts at 0, 1, 2 and 3, of which the first and last have an empty half, and then a, b, c.
    QList<QList<QByteArray>> out;
    for (qsizetype k = 0; k <= bytes.size(); ++k) out.append({bytes.left(k), bytes.mid(k)});
    QList<QByteArray> single;
    for (char c : bytes) single.append(QByteArray(1, c));
    out.append(single);
    return out;
}

// The 62-character header of a file answer with the account field given.
QByteArray FileHeader(const QByteArray& acc)
{
    // 13 + 15 + 20 + 9 + 5 = 62 characters, with the function code at 13 + 15 + 20 = 48, as in a
    // request. An account longer than 15 isn't cut and would shift everything after it.
    return "QK99999999000" + acc.leftJustified(15, ' ') + QByteArray(20, ' ') + "119000000" + "00010";
}

using TReplySplitterStep = loadnet::TReplySplitter::Step;
// Joined with + and not written into the literals, because a hex escape runs on over following hex
// digits: "\x02a" would be one character, not two.
const QByteArray kStx(1, '\x02');
const QByteArray kEtx(1, '\x03');

} // namespace

TEST(LoadFileNetSplits, RepliesCutAnywhereGiveTheSameLines)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QList<QByteArray> lines;
        int hellos;
    };
    // The expected lines keep the frame characters, the first at the start of the first line and
    // the second at the end of the last, and lose their line ends. Hellos are counted and not
    // returned, and stray line ends before the frame don't become empty lines.
    const Case cases[] = {
        {"a hello, then the reply",
         kStx + "hello" + kEtx + "\n" + kStx + "HEAD\r\nrecord 1\nrecord 2" + kEtx + "\n",
         {kStx + "HEAD", "record 1", "record 2" + kEtx},
         1},
        {"two hellos, CR LF lines",
         kStx + "Hello" + kEtx + "\n" + kStx + "HELLO" + kEtx + "\r\n" + kStx + "a\r\nb" + kEtx,
         {kStx + "a", "b" + kEtx},
         2},
        {"one line", kStx + "<ret retcode='000000'/>" + kEtx + "\n", {kStx + "<ret retcode='000000'/>" + kEtx}, 0},
        {"the LF of an earlier reply first", "\n\r\n" + kStx + "x" + kEtx, {kStx + "x" + kEtx}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QList<QByteArray>& reads : Cuts(c.bytes)) {
            SCOPED_TRACE(reads.size() == 2 ? "cut at " + std::to_string(reads[0].size()) : std::string("byte by byte"));
            QList<QByteArray> lines;
            loadnet::TReplySplitter split(lines, 0, 1 << 20);
            TReplySplitterStep step = TReplySplitterStep::More;
            int hellos = 0;
            for (const QByteArray& r : reads) {
                step = split.Feed(r);
                // Added up over the pieces, so each call must give only the hellos seen since the
                // one before, or the sum would be too high.
                hellos += split.TakeHellos();
            }
            // Only the step after the last piece is checked. When the cut lies at the very end
            // that piece is empty, so a finished splitter has to stay Done when it is fed nothing.
            EXPECT_EQ(step, TReplySplitterStep::Done);
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(hellos, c.hellos);

            // The same through the reader, which answers each hello.
            ChunkDevice dev(reads);
            QList<QByteArray> read;
            EXPECT_EQ(loadnet::ReadReply(dev, read, 50, 0, {}), loadnet::ReadResult::Ok);
            EXPECT_EQ(read, c.lines);
            EXPECT_EQ(dev.written, QByteArray("\x02OK\x03\r\n").repeated(c.hellos));
        }
    }
}

TEST(LoadFileNetSplits, TheArchiveCutAnywhereIsReadTheSame)
{
    // The content holds frame characters and an LF on purpose: an archive is read by its length,
    // and none of these may end it early.
    const QByteArray archive = "PK\x03\x04 any bytes \x02\x03\n of the archive";
    const QByteArray head =
        ("FILE " + QByteArray::number(archive.size())).leftJustified(TZipDownload::kHeaderBytes, '\0');
    for (const QList<QByteArray>& reads : Cuts(head + archive)) {
        SCOPED_TRACE(reads.size() == 2 ? "cut at " + std::to_string(reads[0].size()) : std::string("byte by byte"));
        ChunkDevice dev(reads);
        QByteArray h, body;
        // One chunk can hold the header and part of the archive. The first read must stop exactly
        // at the header's end and leave the rest for the second, or the body would come up short.
        ASSERT_TRUE(loadnet::ReadExactly(dev, TZipDownload::kHeaderBytes, 50, [&](const QByteArray& b) {
            h += b;
            return true;
        }));
        const TZipHeader zh = ReadZipHeader(h);
        ASSERT_EQ(zh.kind, TZipHeader::File);
        ASSERT_EQ(zh.length, archive.size());
        ASSERT_TRUE(loadnet::ReadExactly(dev, zh.length, 50, [&](const QByteArray& b) {
            body += b;
            return true;
        }));
        EXPECT_EQ(body, archive);
    }
}

TEST(LoadFileNetSplits, RepliesPastTheLimitsStopTheRead)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 maxBytes;
    };
    // The bound of 64 << 20 bytes keeps the reply limit out of the first two cases, so the line
    // limit has to act. In the third the lines are short, but 2000 of 11 bytes make 22000, past
    // the bound of 10000.
    const Case cases[] = {
        {"a line past the line limit", QByteArray(peerlimits::kMaxLineBytes + 1, 'A') + kEtx, qint64(64) << 20},
        {"a line without end past the line limit", QByteArray(peerlimits::kMaxLineBytes + 1, 'A'), qint64(64) << 20},
        {"a reply past its bound", QByteArray("0123456789\n").repeated(2000) + kEtx, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QByteArray> lines;
        loadnet::TReplySplitter split(lines, 0, c.maxBytes);
        // The refusal is final: a well-formed reply fed afterwards must not bring the splitter
        // back to work, since its place in the stream is lost.
        EXPECT_EQ(split.Feed(c.bytes), TReplySplitterStep::TooLong);
        // Nothing more is taken.
        EXPECT_EQ(split.Feed(kStx + "x" + kEtx), TReplySplitterStep::TooLong);
    }
    // The archive limit is inclusive: a length equal to kMaxArchiveBytes is still a file, while
    // one far above it is TooBig. A negative length is no length at all and gives Bad, not an
    // empty file.
    EXPECT_EQ(ReadZipHeader(QByteArray("FILE 100000000000").leftJustified(50, '\0')).kind, TZipHeader::TooBig);
    EXPECT_EQ(ReadZipHeader(("FILE " + QByteArray::number(peerlimits::kMaxArchiveBytes)).leftJustified(50, ' ')).kind,
              TZipHeader::File);
    EXPECT_EQ(ReadZipHeader(QByteArray("EMPTY").leftJustified(50, ' ')).kind, TZipHeader::Empty);
    EXPECT_EQ(ReadZipHeader(QByteArray("FILE -1").leftJustified(50, ' ')).kind, TZipHeader::Bad);
    // What a run takes unless a test says otherwise.
    EXPECT_EQ(TLoadFileSettings{}.MaxFileBytes, peerlimits::kMaxRefFileBytes);
}

class HostileLoaderPeers : public NewLoadFile {
protected:
    void SetUp() override
    {
        NewLoadFile::SetUp();
        // Edition 0 with neither futures nor foreign futures: the error-code
        // table is the one file.
        loadSettings.EnFtr = false;
        loadSettings.EnForeign = false;
    }
    // The trading day on the first connection; the file's login answered
    // on the second, then `answer` (scenario steps) for the file.
    static QByteArray OneFileDay(const QByteArray& answer)
    {
        QFile trading(QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample/004.txt"));
        EXPECT_TRUE(trading.open(QIODevice::ReadOnly));
        const QByteArray day = trading.readAll().replace('\n', "").replace("{yyyymmdd}", "20260105");
        const QByteArray ok = Frame("<?xml version='1.0'?><apgw><ret retcode='000000'/></apgw>") + "\n";
        // `answer` is put straight in front of the final await, so each of its steps has to end
        // with a line end, the last one too.
        return "accept\nexpect 10\nsend " + Esc(ok) + "\nwait 300\nsend " + Esc(Frame(day) + "\n")
               + "\naccept\nexpect 10\nsend " + Esc(ok) + "\nwait 300\n" + answer + "await\n";
    }
    // The simulator lives only as long as this call, but the loader stays, so a test can look at
    // its files and messages afterwards. The assertion leaves only this helper, not the test.
    void RunToEnd(const QByteArray& scenario)
    {
        GwSim gw(scenario);
        Make(gw);
        loader->GoGetAllFile();
        ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
        gw.Go();
    }
    // True when no control character below 0x20 is in the text; an empty text passes. Status texts
    // can quote what a peer sent, and raw frame characters must not reach the display.
    static bool Printable(const QString& text)
    {
        return std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
    }
};

TEST_F(HostileLoaderPeers, ABadFileAnswerFailsThatFileAndTheLoginEndsCleanly)
{
    struct Case {
        const char* name;
        QByteArray answer;
        QString shown; // the start of the row's text
    };
    // Thirteen zeros of prefix and one good record, so it is the header alone that makes the
    // answers bad.
    const QByteArray body = "0000000000000E001 first\n";
    const Case cases[] = {
        {"Big5 in the account field", kStx + FileHeader("\xA4\xA4") + body + kEtx + "\n", QStringLiteral("檔頭錯誤 ")},
        {"garbage before the frame", "\xA4\xA4\xA4 junk " + kStx + FileHeader("") + body + kEtx + "\n",
         QStringLiteral("檔頭錯誤 ")},
        {"a frame shorter than its header", kStx + "QK9999" + kEtx + "\n", QStringLiteral("檔頭錯誤 ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeLoadHost{};
        ended.clear();
        sink.clear();
        RunToEnd(OneFileDay("send " + Esc(c.answer) + "\n"));
        EXPECT_EQ(ended, QList<bool>{false});
        EXPECT_EQ(States(), QStringList{QStringLiteral("ERRCODE=GetFileFail")});
        const QString text = loader->FindFile(FTErr)->StatusText;
        // Only the start is compared, because the text goes on after the reason with details of
        // the answer.
        EXPECT_TRUE(text.startsWith(LoadStatusText(lsGetFileFail, c.shown))) << text.toStdString();
        EXPECT_TRUE(Printable(text)) << text.toStdString();
        EXPECT_TRUE(LogHas(QStringLiteral("GetFile bad frame ")));
        ASSERT_EQ(host.stops.size(), 1);
        EXPECT_TRUE(host.stops[0].contains(QStringLiteral("錯誤代碼對照表")));
        loader.reset();
    }
}

TEST_F(HostileLoaderPeers, AHelloWhoseLineEndComesApartIsReadAsOne)
{
    const QByteArray file = kStx + FileHeader("") + "0000000000000E001 first\nE002 second" + kEtx + "\n";
    // The LF that closes the hello arrives 200 ms after it, in a read of its own. It must not pass
    // for an empty line of the file's reply, which follows another 200 ms later.
    RunToEnd(OneFileDay("send " + Esc(kStx + "hello" + kEtx) + "\nwait 200\nsend \\x0A\nwait 200\nsend " + Esc(file)
                        + "\n"));
    EXPECT_EQ(ended, QList<bool>{true}) << States().join(u' ').toStdString();
    EXPECT_EQ(loader->ErrCodes, (QStringList{QStringLiteral("E001 first"), QStringLiteral("E002 second")}));
}

TEST_F(HostileLoaderPeers, AFileAnswerPastItsLimitsIsRefused)
{
    struct Case {
        const char* name;
        QByteArray answer;
        qint64 maxFileBytes;
    };
    QByteArray endless;
    // Each step sends 1000 digits and an LF, so twenty of them make 20020 bytes, about twice the
    // limit of 10000 set for that case, while no line comes near the line limit.
    for (int i = 0; i < 20; ++i) endless += "send " + QByteArray("0123456789").repeated(100) + "\\x0A\n";
    const Case cases[] = {
        {"a line past the line limit",
         "send " + Esc(kStx + FileHeader("") + "0000000000000") + "\nfill "
             + QByteArray::number(peerlimits::kMaxLineBytes + 1) + " A\nsend \\x03\\x0A\n",
         peerlimits::kMaxRefFileBytes},
        {"an answer that never ends", "send " + Esc(kStx + FileHeader("") + "0000000000000") + "\n" + endless, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeLoadHost{};
        ended.clear();
        // Set before RunToEnd, which builds the loader from the settings.
        loadSettings.MaxFileBytes = c.maxFileBytes;
        RunToEnd(OneFileDay(c.answer));
        EXPECT_EQ(ended, QList<bool>{false});
        EXPECT_EQ(States(), QStringList{QStringLiteral("ERRCODE=GetFileFail")});
        const QString text = loader->FindFile(FTErr)->StatusText;
        EXPECT_TRUE(text.contains(QStringLiteral("回覆超過上限"))) << text.toStdString();
        EXPECT_TRUE(LogHas(QStringLiteral("GetFile refused: ")));
        // What was received before the refusal must not stay on disk, where it could later be
        // taken for a complete file.
        EXPECT_FALSE(QFile::exists(loader->DownloadName(FTErr)));
        loader.reset();
    }
}

TEST_F(HostileLoaderPeers, AnArchiveAnnouncedPastTheLimitIsRefusedBeforeAByteIsKept)
{
    WriteDay(answers, false);
    // The fixture turned both off; they are on again here so that seven files have to be fetched
    // once the archive is refused.
    loadSettings.EnFtr = true;
    loadSettings.EnForeign = true;
    // The announced length alone must lead to the refusal, although bytes of a body follow right
    // behind the header.
    GwSim zip("accept\nexpect 9\nsend " + Esc(Pad("FILE 100000000000", '\0')) + "\nfill 4096 A\nawait\n");
    GwSim gw(ServeScenario(answers));
    loadSettings.ZipPort = zip.Port();
    Make(gw);
    loader->GoGetAllFile();
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
    EXPECT_EQ(ended, QList<bool>{true});
    EXPECT_FALSE(loader->UnZipSuccess);
    EXPECT_TRUE(LogHas(QStringLiteral("SetZipStatus 壓縮檔長度超過上限 100000000000 > ")));
    EXPECT_FALSE(QFile::exists(comu->Settings.TmpDir + QStringLiteral("WZIP.zip")));
    // The files came one by one instead.
    gw.WaitLine(QStringLiteral("SERVED 119"), 7);
    EXPECT_EQ(gw.Count(QStringLiteral("SERVED 119")), 7);
    zip.Go();
}

TEST_F(HostileLoaderPeers, ATricklingZipServerNeverHoldsTheMainThreadAndMeetsItsDeadline)
{
    // The header, then a byte at a time, each well within the read time-out:
    // only the exchange's deadline ends it.
    WriteDay(answers, false);
    loadSettings.EnFtr = true;
    loadSettings.EnForeign = true;
    QByteArray trickle = "accept\nexpect 9\nsend " + Esc(Pad("FILE 40", '\0')) + "\n";
    // Forty bytes at 300 ms each would take 12 seconds. No single gap comes near the read time-out
    // of 5 seconds, so the deadline of 1.5 seconds is what cuts the exchange off, after about five
    // bytes.
    for (int i = 0; i < 40; ++i) trickle += "send x\nwait 300\n";
    GwSim zip(trickle + "await\n");
    GwSim gw(ServeScenario(answers));
    loadSettings.ZipPort = zip.Port();
    loadSettings.ReadTimeoutMs = 5000;
    loadSettings.ZipDeadlineMs = 1500;
    Make(gw);
    loader->GoGetAllFile();
    // Back at once: the exchange goes on elsewhere, its news still to come.
    EXPECT_FALSE(LogHas(QStringLiteral("壓縮檔接收完成")));
    EXPECT_FALSE(LogHas(QStringLiteral("SetZipStatus 下載壓縮檔逾時")));
    EXPECT_EQ(gw.Count(QStringLiteral("SERVED 119")), 0);
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
    EXPECT_EQ(ended, QList<bool>{true});
    EXPECT_FALSE(loader->UnZipSuccess);
    EXPECT_TRUE(LogHas(QStringLiteral("SetZipStatus 下載壓縮檔逾時")));
    EXPECT_FALSE(QFile::exists(comu->Settings.TmpDir + QStringLiteral("WZIP.zip")));
    gw.WaitLine(QStringLiteral("SERVED 119"), 7);
    EXPECT_EQ(gw.Count(QStringLiteral("SERVED 119")), 7);
    zip.Go();
}

TEST_F(NewLoadFileDemo, ARecordPastTheRecordLimitIsRefusedAndTheRestLoaded)
{
    loadSettings.EnForeign = false;
    QList<QByteArray> p09 = DataLines("deriv/P09.txt").mid(0, 4);
    // Blanks lengthen the third record to one byte over the limit, so only its length is at fault.
    p09[2] = p09[2].leftJustified(peerlimits::kMaxRecordBytes + 1, ' ');
    Put("P09F", p09);
    Put("P09O", DataLines("deriv/P09.txt").mid(4, 2));
    Put("P08F", {});
    Put("P08O", {});
    Put("ERRCODE", {"E001"});
    Make(quint16(ClosedPort()));
    loader->GoGetAllFile();
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }, 30000)) << States().join(u' ').toStdString();
    // An over-long record costs only itself. The file still counts as done, so P09O is processed
    // after it, and 3 + 2 = 5 products remain.
    EXPECT_EQ(loader->FindFile(FTP09F)->LoadStatus, lsProcFileDone);
    EXPECT_EQ(loader->P09().Count(), 5);
}
