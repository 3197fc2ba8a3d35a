// The post-login start: its order and what each setting adds or leaves
// out, the report streams opening only after their journal is replayed,
// the windows made at login, the feed window's hours, the id-map files and
// their download from an HTTP peer on 127.0.0.1, the exchanges, the target
// stocks, the captions, the refresh after a scheduled reload and the second
// stage after the replay.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include "shell/login/AfterLogin.h"
#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "shell/settings/DialogConfig.h"
#include "shell/orders/DialogSelQty.h"
#include "model/market/ExCTypes.h"
#include "model/market/ExFtrDefs.h"
#include "shell/login/FormAckMatInit.h"
#include "model/market/FtrDefs.h"
#include "shell/settings/FormChgAcc.h"
#include "shell/mainwindow/FormWave.h"
#include "shell/mainwindow/MainStatusBar.h"
#include "shell/certs/FormFSCAPI.h"
#include "quicktrade/registry/DialogQTErr.h"
#include "views/orders/FormCutXOrd.h"
#include "views/orders/FormXMats.h"
#include "shell/certs/DialogNewEAcc.h"
#include "shell/certs/FormEKey.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/shell/LoginTestKit.h"
#include "shell/orders/OdrEntry.h"
#include "model/core/QELGlobals.h"
#include "model/market/StkDefs.h"
#include "common/WenloIni.h"
#include "shell/ShellServices.h"

namespace {

// A clock the test sets; UTC+8 wall times.
struct TLoginClock {
    TDateTime now = EncodeDate(2026, 1, 15) + EncodeTime(12, 0, 0, 0);
    // The lambda reads now at each call, so Set takes effect at once for all code asking the
    // clock. It also captures this, so the object must stay where it was built while scope lives.
    // The eight hours come off because now is a UTC+8 wall time while the clock answers in Unix
    // milliseconds: 12:00 here is 04:00 UTC.
    ScopedClock scope{[this] { return DateTimeToUnixMs(now) - 8LL * 3600 * 1000; }};
    // Keeps the date and changes only the time of day, so a test can move in and out of trading
    // hours without changing the trading date.
    void Set(int h, int n) { now = EncodeDate(2026, 1, 15) + EncodeTime(h, n, 0, 0); }
};

class AfterLoginTest : public LoginTest {
protected:
    // The order of the calls the areas got, those of interest only.
    QStringList Calls(const QStringList& wanted) const
    {
        // The result keeps the order in which the calls were made, whatever the order of wanted.
        // Matching is by prefix, so "load" picks up "load Stk" and "load Ftr" alike. A call that
        // fits two of the wanted prefixes would be listed twice, so no prefix given here should
        // begin another one.
        QStringList seen;
        for (const QString& c : calls_)
            for (const QString& w : wanted)
                if (c.startsWith(w)) seen << c;
        return seen;
    }
    // Built with the fixture, before SetUp runs, so the start-up code already sees the test's
    // time.
    TLoginClock clock_;
};

// ---- The order and the categories --------------------------------------------------------

TEST_F(AfterLoginTest, WithOnlyFuturesOneJournalIsReplayedAndOnlyDerivativeAccountsAreQueried)
{
    // Only the futures switch is on, yet one account of each kind is added below. The securities
    // account is there to show that it is passed over.
    Start("[Params]\nProduct_NO=3\nEnStk=0\nEnFtr=1\nEnForeign=0\n");
    TAcc* acc = AddAcc("0001234");
    TXAcc* xacc = AddXAcc("0005678");
    main_->InitAfterLogin();
    // Comparing the whole list proves absences too: with "load", "frmXExHolds" and "query" among
    // the prefixes, a stock or foreign replay, the foreign holdings window or a query for the
    // securities account would each add an entry and fail the test.
    EXPECT_EQ(Calls({"hot keys", "order worker", "seqno", "frmXPL", "dlgSelFtrOpt", "x5best", "autoxpl", "load",
                     "frmXExHolds", "query"}),
              QStringList({"hot keys", "order worker", "seqno", "frmXPL", "dlgSelFtrOpt", "x5best forms",
                           "autoxpl 20000", "load Ftr", "query " + xacc->AccNo}));
    EXPECT_TRUE(state_->Logined);
    EXPECT_GT(state_->LoginTime, 0);
    EXPECT_TRUE(main_->SecTimer->isActive());
    EXPECT_TRUE(main_->GetSeqNoTimer->isActive());
    EXPECT_EQ(main_->AllTCS, TTradeCategorys({tcFtr}));
    ASSERT_NE(main_->Odrs().AckMatThread, nullptr);
    EXPECT_EQ(main_->Odrs().AckMatThread->TCS(), TTradeCategorys({tcFtr}));
    EXPECT_TRUE(frmAckMatInit()->isVisible());
    EXPECT_EQ(frmAckMatInit()->AllTCS(), TTradeCategorys({tcFtr}));
    EXPECT_FALSE(acc->BPM.isEmpty()) << "the phonetic key of the name";
    // The values are counted in days, so the tolerance of 1e-6 is about 0.09 seconds.
    EXPECT_NEAR(gw_.tradingDate, clock_.now, 1e-6);
}

TEST_F(AfterLoginTest, EveryCategoryOfTheLoginIsReplayedInOrderAndEveryAccountQueried)
{
    // AutoXPLTmr replaces the 20000 that the previous test sees without this setting.
    Start("[Params]\nProduct_NO=3\nEnStk=1\nEnFtr=1\nEnForeign=1\nAutoXPLTmr=5000\n");
    TAcc* acc = AddAcc("0001234");
    TXAcc* xacc = AddXAcc("0005678");
    main_->InitAfterLogin();
    // The order of the prefixes asked for does not matter; the expected list is in call order. The
    // timer is set first, then the three replays are requested, and only then are the accounts
    // queried, securities before derivatives.
    EXPECT_EQ(Calls({"load", "frmXExHolds", "query", "autoxpl"}),
              QStringList({"autoxpl 5000", "load Stk", "load Ftr", "load ExFtr", "frmXExHolds", "query " + acc->AccNo,
                           "query " + xacc->AccNo}));
}

TEST_F(AfterLoginTest, AReportStreamOpensOnlyOnceItsJournalIsReplayed)
{
    // The proxy address has to replace the host of every report stream. Only the stock stream gets
    // a port below, so the log shows 7901 for it and 0 for the other two.
    Start("[Proxy]\nPROXY=1\nPROXYIP=10.2.2.2\n[Params]\nProduct_NO=3\nEnStk=1\nEnFtr=1\nEnForeign=1\n");
    TSocketTarget stk;
    stk.Port = 7901;
    gw_.targets[TGwSocketId::sktAckMat] = stk;
    main_->InitAfterLogin();
    // InitAfterLogin has only handed over the replay callbacks at this point. Opening a stream now
    // would let live reports arrive ahead of the journal's older ones.
    EXPECT_EQ(Calls({"open"}), QStringList());
    // Calling the stored loader stands for the end of that category's replay. The futures loader
    // is run first, out of the request order, to show that each stream waits for its own journal
    // and not for the others.
    gw_.loaders.at(tcFtr)();
    EXPECT_EQ(Calls({"open"}), QStringList({"open Ftr"}));
    EXPECT_EQ(gw_.SocketTarget(TGwSocketId::sktAckMatFtr).Address, "10.2.2.2");
    gw_.loaders.at(tcStk)();
    gw_.loaders.at(tcExFtr)();
    EXPECT_EQ(Calls({"open"}), QStringList({"open Ftr", "open Stk", "open ExFtr"}));
    EXPECT_TRUE(frmAckMatInit()->isAllDone());
    EXPECT_EQ(frmAckMatInit()->pnl_Ftr->text(), "期貨載入回報檔案完成");
    // Stop ends the session and returns its log, so the checks on live objects come before it and
    // the checks on log lines after.
    const QString log = Stop();
    EXPECT_TRUE(log.contains("SktAckMatFtr Active 10.2.2.2 0\r\n"));
    EXPECT_TRUE(log.contains("SktAckMat Active 10.2.2.2 7901\r\n"));
    EXPECT_TRUE(log.contains("sktAckMatExFtr Active 10.2.2.2 0\r\n"));
}

// Through the proxy the bar's status shows the proxy's lamps, else the
// gateway's links; the bottom panel holds the centring button beside the
// settings.
TEST_F(AfterLoginTest, TheStatusShowsTheLampsOfTheLinksInUse)
{
    for (const bool proxy : {true, false}) {
        SCOPED_TRACE(proxy);
        Start(QStringLiteral("[Proxy]\nPROXY=%1\nPROXYIP=10.2.2.2\n[Params]\nProduct_NO=3\nEnFtr=1\n").arg(proxy ? 1 : 0));
        main_->InitAfterLogin();
        // isVisibleTo tells whether the panel would show if the status bar did, so the check
        // doesn't depend on the main window being on screen. Exactly one of the two panels is
        // expected in each round.
        EXPECT_EQ(main_->stsbar->plProxy->isVisibleTo(main_->stsbar), proxy);
        EXPECT_EQ(main_->stsbar->plConnections->isVisibleTo(main_->stsbar), !proxy);
        const auto* centre = main_->LBottom->findChild<QToolButton*>(QStringLiteral("btnDefForm"));
        ASSERT_NE(centre, nullptr);
        EXPECT_EQ(centre->text(), QStringLiteral("彈出視窗置中"));
        EXPECT_TRUE(centre->isVisibleTo(main_->LBottom));
        Stop();
    }
}

TEST_F(AfterLoginTest, StreamsWithoutAHostOrWithDirectFuturesOrdersStayClosed)
{
    // No proxy and no push servers: nothing to open; EnDMA keeps the futures stream
    // shut (the XML gateway's report socket carries it), not the foreign one.
    Start("[Params]\nProduct_NO=3\nEnStk=1\nEnFtr=1\nEnForeign=1\n[APGW]\nPushServerFtr=10.1.1.1\n", QString(), {},
          "[Params]\nEnDMA=1\n[QELServer]\nport=9\n");
    main_->InitAfterLogin();
    // All three replays are ended, so a stream that stays closed does so because of its settings
    // and not because its journal is pending.
    for (TTradeCategory c : {tcStk, tcFtr, tcExFtr}) gw_.loaders.at(c)();
    // Stocks have no host, and EnDMA holds the futures stream shut although PushServerFtr names a
    // host. The foreign stream is the only one left to open.
    EXPECT_EQ(Calls({"open"}), QStringList({"open ExFtr"}));
    // The replay window counts finished journals, not open streams: it is done although two
    // streams never opened.
    EXPECT_TRUE(frmAckMatInit()->isAllDone());
}

// ---- Windows and areas made at login ----------------------------------------------------------

TEST_F(AfterLoginTest, TheLoginWindowsFollowTheirSwitches)
{
    // The rows separate the switches. External alone decides the new-account dialog and the key
    // window, EnChgAcc alone the account-change window, while the signing window needs both
    // External and FSCAPI: the last row has FSCAPI=1 with External=0 and expects none.
    struct Row {
        const char* params;
        bool eacc, fscapi, ekey, chgacc;
    } rows[] = {
        {"External=1\nFSCAPI=1\nEnChgAcc=1\n", true, true, true, true},
        {"External=1\nFSCAPI=0\nEnChgAcc=0\n", true, false, true, false},
        {"External=0\nFSCAPI=1\nEnChgAcc=1\n", false, false, false, true},
    };
    for (const Row& r : rows) {
        // The log is searched below for a line that the last row must not have. Lines left by an
        // earlier row would make that check fail, so each row starts with no log folder.
        QDir(folder_.Path("Logs")).removeRecursively();
        Start(QStringLiteral("[Params]\nProduct_NO=3\n") + r.params);
        main_->CreateLoginForms();
        EXPECT_NE(dlgQTErr(), nullptr);
        EXPECT_NE(frmXMats(), nullptr);
        EXPECT_NE(dlgSelQty(), nullptr);
        EXPECT_NE(frmWave(), nullptr);
        EXPECT_NE(frmCutXOrd(), nullptr);
        EXPECT_EQ(dlgNewEAcc() != nullptr, r.eacc) << r.params;
        EXPECT_EQ(frmFSCAPI() != nullptr, r.fscapi) << r.params;
        EXPECT_EQ(frmEKey() != nullptr, r.ekey) << r.params;
        EXPECT_EQ(frmChgAcc() != nullptr, r.chgacc) << r.params;
        EXPECT_EQ(dlgQTErr()->windowTitle(), "委託錯誤窗");
        const QString log = Stop();
        EXPECT_EQ(log.contains("1.True ---- ForExternal ---\r\n"), r.eacc) << r.params;
        EXPECT_EQ(frmXMats(), nullptr) << "the windows go with the main window";
    }
}

TEST(FeedWindowHours, TheFeedStartsOnlyInsideItsHours)
{
    // Times are HHMM texts. The start belongs to the window and the end does not: 0740 is on, 2055
    // is off. When the start is later than the end the window runs over midnight, so 1500 to 0500
    // covers 1600 and 0400 but not 1200. A cleared switch or demo mode turns the feed off even
    // inside the hours.
    struct Row {
        const char *b0, *b1, *now;
        bool plav, demo, on;
    } rows[] = {
        {"0740", "2055", "0600", true, false, false}, {"0740", "2055", "2100", true, false, false},
        {"0740", "2055", "2055", true, false, false}, {"0740", "2055", "1200", true, false, true},
        {"0740", "2055", "0740", true, false, true},  {"0740", "2055", "1200", false, false, false},
        {"0740", "2055", "1200", true, true, false},  {"1500", "0500", "1200", true, false, false}, // over midnight
        {"1500", "0500", "0400", true, false, true},  {"1500", "0500", "1600", true, false, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FeedSwitchOn(r.plav, r.b0, r.b1, r.now, r.demo), r.on) << r.b0 << "-" << r.b1 << " at " << r.now;
}

TEST_F(AfterLoginTest, TheFeedWindowAndQuoteBoardAreMadeWhenTheirSwitchesSay)
{
    // No hours are given in the settings, so the defaults apply: 06:00 lies outside them and the
    // 12:00 set further down lies inside. The same session is used for both, which shows that the
    // clock is asked again at each attempt.
    clock_.Set(6, 0);
    Start("[Params]\nProduct_NO=3\nPLAV=1\n[Quotations]\nEnQuotations=1\n");
    main_->PLAVini();
    EXPECT_EQ(Calls({"feed form"}), QStringList()) << "before the trading hours";
    clock_.Set(12, 0);
    // Has to be set before InitAfterLogin makes the feed window; the recorded call then reads
    // "feed form DORQ".
    UseDORQ = true;
    main_->InitAfterLogin();
    EXPECT_EQ(Calls({"quote board", "feed form", "connect", "pvbktimer", "uptquery"}),
              QStringList({"quote board", "feed form DORQ", "connect", "pvbktimer", "uptquery",
                           // connected again once the account views are made
                           "connect", "pvbktimer", "uptquery"}));
    EXPECT_TRUE(PLAV);
}

// ---- Files from the update server ----------------------------------------------------------------

const char kServer[] = R"PY(
import http.server, socketserver, sys
files = {"/qel/site/trapats.csv": "R6,ES,,CME,ES,,,50,2,ESV\n".encode("big5"),
         "/qel/site/plenorvyn.csv": " ,,,,,, SGX , CN , CNV \n".encode("big5"),
         "/qel/good/QTStyle.Ini": b"[Style1]\nColor=1\n",
         "/qel/bad/QTStyle.Ini": b"[Style1]\nColor=\0\n"}
# Another host: the same server under another name.
redirects = {"/qel/away/QTStyle.Ini": "http://localhost:%d/qel/good/QTStyle.Ini",
             "/qel/near/QTStyle.Ini": "/qel/good/QTStyle.Ini"}
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        if self.path in redirects:
            self.send_response(302)
            where = redirects[self.path]
            self.send_header("Location", where % self.server.server_address[1] if "%d" in where else where)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        data = files.get(self.path)
        self.send_response(200 if data is not None else 404)
        body = data if data is not None else b"missing"
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
s = S(("127.0.0.1", 0), H)
print(s.server_address[1], flush=True)
s.serve_forever()
)PY";

class UpdateServerTest : public AfterLoginTest {
protected:
    void SetUp() override
    {
        AfterLoginTest::SetUp();
        // A proxy named in the environment would otherwise be asked for these addresses. Both
        // spellings of the variable are set because programs differ in which one they read, and
        // localhost is listed because one redirect leads there.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        ASSERT_TRUE(scriptDir_.isValid());
        // The script is written out and closed before Python starts, so the interpreter finds the
        // whole text on disk.
        const QString script = scriptDir_.filePath("server.py");
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kServer);
        f.close();
        server_.start("python3", {script});
        ASSERT_TRUE(server_.waitForStarted(kPeerStartMs));
        // The server binds to port 0, so the system picks a free port, and it prints that number
        // only after binding. Once the line is here the port accepts connections, with no sleep or
        // retry needed.
        ASSERT_TRUE(server_.waitForReadyRead(kPeerStartMs));
        port_ = server_.readLine().trimmed().toInt();
        ASSERT_GT(port_, 0);
    }
    void TearDown() override
    {
        // The main window goes first, while the server can still answer it; only then is the
        // server ended and waited for.
        AfterLoginTest::TearDown();
        server_.kill();
        server_.waitForFinished(3000);
    }
    // The folder becomes part of the request path, and so picks the server's behaviour: "site" has
    // the two id maps but no style file, and the others differ in how they answer for the style
    // file.
    QString Qel(const QString& folder = QStringLiteral("site")) const
    {
        return QStringLiteral("[QELServer]\nIP=127.0.0.1\nport=%1\nfolder=%2\n").arg(port_).arg(folder);
    }

    // Declared ahead of server_, so the folder with the script is removed after the process object
    // is gone.
    QTemporaryDir scriptDir_;
    QProcess server_;
    int port_ = 0;
};

TEST_F(UpdateServerTest, TheIdMapsAreFetchedAndLoadedAndAMissingStyleFileIsLogged)
{
    Start("[Params]\nProduct_NO=3\n", QString(), {}, Qel());
    main_->Loadtrapats();
    EXPECT_TRUE(QFile::exists(folder_.Path("Tmp/trapats.csv")));
    ASSERT_NE(ExFtrMapping, nullptr);
    // The line "R6,ES,,CME,ES,,,50,2,ESV" holds one side of the mapping in its first two fields
    // and the other in the fourth and fifth, so CME/ES looks up R6/ES.
    const TMapping* toPats = ExFtrMapping->R62Pats.FindMappingById(MapKey("CME", "ES"));
    ASSERT_NE(toPats, nullptr);
    EXPECT_EQ(toPats->Exchange, "R6");
    // The last field, CNV, is the key, under an empty exchange. The server sends it with blanks
    // around it, so the lookup succeeds only if they were cut off on loading.
    const TMapping* fromBus = ExFtrMapping->VYN2R6.FindMappingById(MapKey("", "CNV"));
    ASSERT_NE(fromBus, nullptr) << "plenorvyn fields are trimmed";
    EXPECT_EQ(fromBus->Exchange, "SGX");
    EXPECT_EQ(fromBus->Commodity, "CN");

    // The "site" folder has no style file, so the server answers 404 with a short body. That body
    // must not end up as QTStyle.Ini.
    main_->GetQTStyle();
    EXPECT_FALSE(QFile::exists(folder_.Path("QTStyle.Ini")));
    const QString base = QStringLiteral("http://127.0.0.1:%1/qel/site/").arg(port_);
    const QString log = Stop();
    EXPECT_TRUE(log.contains("下載QTStyle.Ini URL:" + base + "QTStyle.Ini\r\n"));
    EXPECT_TRUE(log.contains("下載" + base + "QTStyle.Ini失敗\r\n"));
    EXPECT_FALSE(log.contains("trapats.csv False"));
}

// The names of the files that came into being in a folder (created or
// moved there) while it was watched.
class TLandings {
public:
    explicit TLandings(const QString& folder)
    {
        // Non-blocking, so that Names can drain the queue and return. The mask covers both ways a
        // name can appear: a file created under it, and a finished file renamed to it.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~TLandings()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Valid() const { return fd_ >= 0; }
    QStringList Names()
    {
        // Events are read in place through a cast, so the buffer needs the alignment of the event
        // structure.
        alignas(inotify_event) char buf[8192];
        // One read may return several events, and more may be queued than fit the buffer. The loop
        // goes on until read gives nothing more, which on this descriptor is an error return
        // instead of a wait.
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // An event about the watched folder itself has no name and a len of 0. A name is
                // padded with zero bytes up to len, and decodeName stops at the first of them.
                if (e->len) names_.append(QFile::decodeName(e->name));
                // Events vary in size: the step is the fixed header plus the padded name length,
                // which lands on the next header.
                p += sizeof(inotify_event) + e->len;
            }
        return names_;
    }

private:
    int fd_ = -1;
    QStringList names_;
};

// The "away" redirect leads to the very same server and a good file, only under the name
// localhost. It would work if followed, so its refusal rests on the host name alone.
TEST_F(UpdateServerTest, TheStyleFileFollowsRedirectsOnlyOnItsHostAndLandsOnlyOnceChecked)
{
    const struct {
        const char* folder;
        bool lands;
    } cases[] = {
        {"away", false}, // a 302 to another host
        {"near", true},  // a 302 on the same host
        {"bad", false},  // a file that fails its checks
        {"good", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        Start("[Params]\nProduct_NO=3\n", QString(), {}, Qel(QString::fromLatin1(c.folder)));
        // The "near" case leaves a style file behind, which would make the following "bad" case
        // look as if its file had landed.
        QFile::remove(folder_.Path("QTStyle.Ini"));
        // Created after Start and the removal, so only what GetQTStyle does is recorded. A
        // download kept under another name while it is checked may appear in the list; only the
        // final name counts.
        TLandings landings(folder_.Path(""));
        ASSERT_TRUE(landings.Valid());
        main_->GetQTStyle();
        EXPECT_EQ(QFile::exists(folder_.Path("QTStyle.Ini")), c.lands);
        if (c.lands) {
            QFile f(folder_.Path("QTStyle.Ini"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "[Style1]\nColor=1\n");
        }
        // Not even for a moment: nothing of that name came into the folder.
        EXPECT_EQ(landings.Names().contains(QStringLiteral("QTStyle.Ini")), c.lands)
            << landings.Names().join(u' ').toStdString();
        // The log goes on from case to case: this case's lines start at its fetch.
        const QString log = Stop();
        const QString mine = log.mid(log.lastIndexOf(QStringLiteral("下載QTStyle.Ini URL:")));
        EXPECT_EQ(mine.contains(QStringLiteral("QTStyle.Ini失敗")), !c.lands) << mine.toStdString();
    }
}

TEST_F(AfterLoginTest, InDemoTheIdMapsComeFromTheFilesThereAndAFailedFetchIsLogged)
{
    // Start is given no server address in this test, so the demo run can only take the map from
    // this file in Tmp.
    WriteText(folder_.Path("Tmp/trapats.csv"), "R6,ES,,CME,ES,,,50,2,ESV\n");
    Start("[Params]\nProduct_NO=3\n", QString(), {"demo"});
    main_->Loadtrapats();
    EXPECT_NE(ExFtrMapping->Pats2R6.FindMappingById(MapKey("R6", "ES")), nullptr);
    Stop();
    // The second session is the same but without demo: it tries to fetch, and each of the two
    // files gets its own failure line.
    Start("[Params]\nProduct_NO=3\n");
    main_->Loadtrapats();
    const QString log = Stop();
    EXPECT_TRUE(log.contains("trapats.csv False\r\n"));
    EXPECT_TRUE(log.contains("plenorvyn.csv False\r\n"));
}

TEST(IdMapFiles, EachLineAddsOneRowToEachMapOfItsTable)
{
    QTemporaryDir dir;
    const QString trapats = dir.filePath("trapats.csv"), plenorvyn = dir.filePath("plenorvyn.csv");
    {
        QFile f(trapats);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Holds a blank line between two rows, CRLF line ends and a leading blank in " ES", each
        // checked below.
        f.write("R6,ES,x,CME, ES,x,x,50,2,ESV\r\n\r\nR6,NQ,x,CME,NQ,x,x,20,1,NQV\r\n");
        QFile g(plenorvyn);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("a,b,c,d,e,f, SGX , CN , CNV \n");
    }
    TExFtrMapping maps;
    EXPECT_EQ(LoadTrapatsFile(trapats, maps), 2) << "the empty line is skipped";
    // Loaded into the same maps as the first file, so the rows add up instead of replacing each
    // other.
    EXPECT_EQ(LoadPlenorvynFile(plenorvyn, maps), 1);
    EXPECT_EQ(LoadTrapatsFile(dir.filePath("missing.csv"), maps), 0);

    // Each row names its table by a pointer to member, so one loop checks four maps. The first
    // trapats line gives four entries: CME/" ES" to R6/ES and back, and CME/" ES" to ESV and back,
    // all with factor 50 and method 2. A plenorvyn line gives only the latter pair, with factor
    // and method 1.
    struct Row {
        TMappings TExFtrMapping::*map;
        QString srcEx, srcCom, ex, com;
        int mul, method;
    } rows[] = {
        {&TExFtrMapping::R62Pats, "CME", " ES", "R6", "ES", 50, 2}, // trapats fields keep their blanks
        {&TExFtrMapping::Pats2R6, "R6", "ES", "CME", " ES", 50, 2},
        {&TExFtrMapping::R62VYN, "CME", " ES", "", "ESV", 50, 2},
        {&TExFtrMapping::VYN2R6, "", "ESV", "CME", " ES", 50, 2},
        {&TExFtrMapping::Pats2R6, "R6", "NQ", "CME", "NQ", 20, 1},
        {&TExFtrMapping::R62VYN, "SGX", "CN", "", "CNV", 1, 1},
        {&TExFtrMapping::VYN2R6, "", "CNV", "SGX", "CN", 1, 1},
    };
    for (const Row& r : rows) {
        const TMapping* m = (maps.*r.map).FindMappingById(MapKey(r.srcEx, r.srcCom));
        ASSERT_NE(m, nullptr) << r.srcEx.toStdString() << "/" << r.srcCom.toStdString();
        EXPECT_EQ(m->Exchange, r.ex);
        EXPECT_EQ(m->Commodity, r.com);
        EXPECT_EQ(m->Mul, r.mul);
        EXPECT_EQ(m->Method, r.method);
    }
    EXPECT_EQ(maps.R62Pats.Count(), 2);
    // Two entries from the trapats lines and one from the plenorvyn line.
    EXPECT_EQ(maps.VYN2R6.Count(), 3);
}

TEST(IdMapFiles, TheUpdateServersFilesAreReadBounded)
{
    QTemporaryDir dir;
    const QString trapats = dir.filePath("trapats.csv");
    {
        QFile f(trapats);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each line has its own code (C0, C1 and so on), so repeated keys cannot be what keeps the
        // count down: the loader must stop at the limit by itself.
        for (int i = 0; i < kMaxMapLines + 5; ++i) f.write("R6,C" + QByteArray::number(i) + ",x,CME,ES,x,x,50,2,ESV\n");
    }
    TExFtrMapping maps;
    EXPECT_EQ(LoadTrapatsFile(trapats, maps), kMaxMapLines);

    // The size limit is inclusive: a file of exactly kMaxStyleFile bytes passes and one byte more
    // is refused. An empty problem text means that the file is accepted. The binary sample gives
    // its length of 5 because a plain C string would end at the zero byte.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* problem;
    } cases[] = {
        {"a style file", "[QuickTrade]\nFont=9\n", ""},
        {"as large as taken", QByteArray(kMaxStyleFile, 'a'), ""},
        {"one byte more", QByteArray(kMaxStyleFile + 1, 'a'), "too large"},
        {"too many lines", QByteArray(kMaxStyleLines + 1, '\n'), "too many lines"},
        {"binary", QByteArray("[a]\0b", 5), "not a text"},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("QTStyle.Ini");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        // Closed before the check, which opens the file by its path and would otherwise miss bytes
        // still in the buffer.
        f.close();
        EXPECT_EQ(StyleFileProblem(path), QString::fromLatin1(c.problem)) << c.name;
    }
}

// ---- Reference lists ------------------------------------------------------------------------------

TEST_F(AfterLoginTest, ExchangesAreListedOnlyWhereForeignFuturesTradeThere)
{
    Start("[Params]\nProduct_NO=3\n[Exchange]\nCME=芝加哥\nSGX=新加坡\n");
    // The only foreign contract, with the id CMEECM, is on CME. SGX has a caption in the settings
    // but no contract, so it must not be listed.
    ExFtrList->AddExFtr(std::make_unique<TExFtr>("CMEECM", "202603"));
    main_->LoadExchanges();
    ASSERT_NE(ExchangeList, nullptr);
    EXPECT_EQ(ExchangeList->Count(), 1);
    ASSERT_NE(ExchangeList->FindExchangeById("CME"), nullptr);
    EXPECT_EQ(ExchangeList->FindExchangeById("CME")->Caption(), "芝加哥");
    Stop();
    // The list goes with the session, so the null expected at the end of the test is no leftover
    // of this half.
    EXPECT_EQ(ExchangeList, nullptr);

    Start("[Params]\nProduct_NO=3\n");
    main_->LoadExchanges();
    EXPECT_EQ(ExchangeList, nullptr) << "no keys, no list";
}

TEST_F(AfterLoginTest, StockDerivativesFindTheirStockAndEmptyEntriesGo)
{
    Start("[Params]\nProduct_NO=3\n");
    TStkMasterRec rec;
    rec.Id = "2330  ";
    rec.Name = "台積電";
    TStk* stk = GlobalMarket()->AddStk(std::make_unique<TStk>(rec));
    // The link is found through the names: "台積電選擇權" and "台積電除權息調整" both begin with this packed
    // name, while "臺指選擇權" does not.
    stk->NamePacked = "台積電";
    TContract* options =
        Contracts->AddContract(std::make_unique<TContract>("CDO", false, nullptr, false, "台積電選擇權"));
    TContract* adjusted =
        Contracts->AddContract(std::make_unique<TContract>("CDF", false, nullptr, true, "台積電除權息調整"));
    TContract* other = Contracts->AddContract(std::make_unique<TContract>("TXO", false, nullptr, false, "臺指選擇權"));
    TContract* kept = Contracts->AddContract(std::make_unique<TContract>("CDX", false, nullptr, false, "台積電個股"));
    TStkMasterRec rec2;
    rec2.Id = "1101  ";
    rec2.Name = "台泥";
    TStk* elsewhere = GlobalMarket()->AddStk(std::make_unique<TStk>(rec2));
    // The name of this contract also begins with 台積電, so it would be linked to the first stock if
    // existing targets were overwritten.
    kept->TargetStk = elsewhere;
    // An id without a stock behind it. The count is taken just below with this entry included, so
    // exactly one fewer is expected after the login.
    GlobalMarket()->StkList().AddStk("9999", nullptr);
    const int stocks = GlobalMarket()->StkList().Count();

    main_->InitAfterLogin();
    EXPECT_EQ(options->TargetStk, stk);
    EXPECT_EQ(adjusted->TargetStk, stk);
    EXPECT_EQ(other->TargetStk, nullptr);
    EXPECT_EQ(kept->TargetStk, elsewhere) << "a family with a target keeps it";
    EXPECT_EQ(GlobalMarket()->StkList().Count(), stocks - 1);
}

// ---- Captions -------------------------------------------------------------------------------------

TEST(LoginCaptions, TagTheTestAreaDirectOrdersAndTheHost)
{
    // The captions read these globals, so they are saved here and put back at the end for the
    // tests that follow.
    const bool savedTest = ForTest, savedDMA = EnDMA;
    const int savedEdition = Product_NO;
    const QString host = "一號主機";
    struct Row {
        int edition;
        bool test, dma;
        const QString* host;
        const char *login, *reload;
    } rows[] = {
        {3, false, false, &host, "QEL V.1(一號主機)", "QEL V.1(一號主機)"},
        {3, true, true, &host, "QEL V.1(測試,DMA-一號主機)", "QEL V.1測試,DMA(一號主機)"},
        {3, false, true, nullptr, "QEL V.1(DMA)", "QEL V.1DMA"},
        {0, false, false, &host, "QEL V.1(一號主機)-2026/01/15 09:30", "QEL V.1(一號主機)-2026/01/15 09:30"},
    };
    for (const Row& r : rows) {
        Product_NO = r.edition;
        ForTest = r.test;
        EnDMA = r.dma;
        // The reload caption is built from the login caption, so the function has to find and move
        // the parts already there. "QEL V.1(測試,DMA-一號主機)" becomes "QEL V.1測試,DMA(一號主機)": the tags
        // leave the brackets and the host keeps them. Without tags the caption comes back
        // unchanged, so repeated reloads don't pile up hosts.
        const QString login = InitAfterLoginCaption("QEL V.1", r.host, "2026/01/15 09:30");
        EXPECT_EQ(login, r.login);
        EXPECT_EQ(ReT30AfterCaption(login, r.host, "2026/01/15 09:30"), r.reload) << r.login;
    }
    // This edition adds the gateway address behind the host and shows no time; the host keeps its
    // dash even though no tag stands before it.
    Product_NO = 98;
    ForTest = EnDMA = false;
    APGW_IP = "10.5.5.5";
    EXPECT_EQ(InitAfterLoginCaption("QEL", &host, QString()), "QEL(-一號主機,10.5.5.5)");
    APGW_IP.clear();
    Product_NO = savedEdition;
    ForTest = savedTest;
    EnDMA = savedDMA;
}

// ---- The scheduled reload and the second stage ---------------------------------------------------

// The window registry as the reload reaches it.
class TRegistry : public IQuickTradeServices {
public:
    bool RegistryExists() const override { return true; }
    QList<QWidget*> QuickTradeForms() const override { return forms; }
    void SetStockMarket(bool) override {}
    QWidget* NewQuickTrade(TQuote*) override { return nullptr; }
    QWidget* NewQuickTrade(TQuote*, TOdrMkt) override { return nullptr; }
    void PrepareQuickTrade(QWidget*) override {}
    void AddQuickTradeForm(QWidget*) override {}
    bool ChooseMulti(TQuote*&) override { return false; }
    void ReFreshAllQT(bool) override {}
    // The only call that is recorded: it shows which saved set the login asked for.
    void CreateQuickTradeForms(const QString& aName) override { created << aName; }
    void SaveQuickTradeForms(const QString&) override {}
    void SaveX5BestForms() override {}
    void ShowSettings() override {}
    void ShowDemoButtons() override {}
    QString ProductId(QWidget*) const override { return QString(); }
    bool SecTimerEnabled(QWidget*) const override { return false; }
    void RunSecTimer(QWidget*) override {}
    bool OdrConfirm() const override { return false; }
    void SetXAcc(QWidget*, TXAcc*) override {}
    bool ChooseFtrOpt(TFtrOpt*& chosen) override
    {
        // Clears the result as well as returning false, so a caller never goes on with an old
        // pointer.
        chosen = nullptr;
        return false;
    }
    bool ChooseProduct(TOdrMkt&, TQuote*& chosen) override
    {
        chosen = nullptr;
        return false;
    }
    void AddX5BestForm(IX5BestForm*, QWidget*) override {}
    void RemoveX5BestForm(IX5BestForm*) override {}
    void ShowAllQTControl() override {}
    QList<QWidget*> forms;
    QStringList created;
};

TEST_F(AfterLoginTest, AReloadRebindsTheQuickTradeWindowsAndSubscribesAgain)
{
    // Ahead of the main window, whose modules take the slot when it is free.
    TRegistry registry;
    // Declared after registry, so the slot is given back before the object it points to is
    // destroyed.
    TRegistration quickTradeReg(ShellServices().QuickTrade, &registry);
    Start("[Params]\nProduct_NO=3\nPLAVHost=10.0.0.1;一號主機\n[lates]\nlates_Enabled=0\n");
    TFtr ftr("TXF", "202603");
    ftr.SetName("臺指");
    TOpt opt("TXO", Currency(20000), cpPut, "202603");
    // The object names are what the recorded "rebind" calls show, which makes the two windows
    // distinguishable.
    QWidget w1, w2;
    w1.setObjectName("w1");
    w2.setObjectName("w2");
    registry.forms = {&w1, &w2};
    qtLogin_.products = {{&w1, &ftr}, {&w2, &opt}};
    main_->setWindowTitle("QEL V.1(一號主機)");
    new TfrmLoginStatus("QEL");

    main_->ReT30After();
    // Every window is bound to its product again before the old subscriptions are cleared and the
    // quotes are requested anew.
    EXPECT_EQ(Calls({"rebind", "clear", "uptquery"}),
              QStringList({"rebind w1", "rebind w2", "clear subscriptions", "uptquery"}));
    EXPECT_EQ(main_->windowTitle(), "QEL V.1(一號主機)");
    EXPECT_TRUE(frmLoginStatus()->mmProgress->toPlainText().startsWith("==資料更新==\n"));
    const QString log = Stop();
    // The log names a future by its name and month, 臺指 and 03, but an option by its id, year and
    // month, strike and side, where P is the put.
    EXPECT_TRUE(log.contains("ReT30After refresh QT 臺指03\r\n"));
    EXPECT_TRUE(log.contains("ReT30After refresh QT TXO 2603-" + opt.SPriceStr() + "-P\r\n"));
}

TEST_F(AfterLoginTest, TheLastWindowSetIsRestoredWhenTheSettingsAskForIt)
{
    // Ahead of the main window, whose modules take the slot when it is free.
    TRegistry registry;
    TRegistration quickTradeReg(ShellServices().QuickTrade, &registry);
    Start("[Params]\nProduct_NO=3\n");
    // Set after Start and before InitAfterLogin, which is where the setting is read.
    qtLogin_.lastWindowsPos = true;
    main_->InitAfterLogin();
    EXPECT_EQ(registry.created, QStringList{"QuickTrades"});
}

TEST_F(AfterLoginTest, TheSecondStageAsksForTheCertificateOfADerivativeAccountWithoutOne)
{
    // The settings open on the certificate page only when the certificate
    // switch shows that page.
    struct Row {
        const char* params;
        bool asked;
    } rows[] = {
        {"External=1\n", true},
        {"External=0\n", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.params);
        QDir(folder_.Path("Logs")).removeRecursively();
        Start(QStringLiteral("[Params]\nProduct_NO=0\n") + r.params);
        TXAcc* keyed = AddXAcc("0001111");
        // This account has its certificate, so 0005678 is the only one that can cause the
        // question. The table must still list both.
        keyed->ekeyed = true;
        AddXAcc("0005678");
        main_->CreateLoginForms(); // as at login, before the second stage
        bool asked = false;
        QWidget* page = nullptr;
        // What the page shows: the certificate table, one row per account.
        bool tableShown = false;
        QStringList rows;
        // The settings open as a modal dialog inside InitAfterLogin2X, which doesn't return until
        // it closes. A timer of 0 ms fires from the dialog's own event loop, looks at the page and
        // then rejects the dialog so that the call can go on.
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            asked = dlgConfig() && dlgConfig()->isVisible();
            if (!asked) return;
            page = dlgConfig()->pcConfig->currentWidget();
            // For the screenshots: the page as shown, when QEL_SHOT_DIR is set.
            if (const QString dir = qEnvironmentVariable("QEL_SHOT_DIR"); !dir.isEmpty())
                dlgConfig()->grab().save(dir + QStringLiteral("/settings-certificate-page.png"));
            if (auto* grid = page ? page->findChild<QTableWidget*>() : nullptr) {
                tableShown = grid->isVisible() && grid->width() > 0 && grid->height() > 0;
                for (int i = 0; i < grid->rowCount(); ++i)
                    if (QTableWidgetItem* item = grid->item(i, 1)) rows << item->text().left(7);
            }
            dlgConfig()->reject();
        });
        timer.start(0);
        main_->InitAfterLogin2X();
        // With no dialog there may have been no event loop to fire the timer. Stopping it keeps it
        // from running later, when the locals it refers to are gone.
        timer.stop();
        EXPECT_EQ(asked, r.asked);
        if (r.asked) {
            EXPECT_EQ(page, dlgConfig()->tsEKey);
            EXPECT_TRUE(tableShown);
            EXPECT_EQ(rows, (QStringList{"0001111", "0005678"}));
        }
        // The missing certificate is logged in both rows; the External switch only decides whether
        // the dialog opens.
        EXPECT_TRUE(Stop().contains("InitAfterLogin2X 0005678 no eKey\r\n"));
    }
}

TEST_F(AfterLoginTest, InTheDeveloperModeTheSecondStageAsksNothing)
{
    Start("[Params]\nProduct_NO=0\n", QString(), {"demo2"});
    AddXAcc("0005678");
    // No timer stands ready to close a dialog here, so one opening by mistake would hold the test
    // up instead of passing unseen.
    main_->InitAfterLogin2X();
    EXPECT_FALSE(Stop().contains("no eKey"));
}

} // namespace
