// The main window after its start-up, in this process and offscreen, with a
// clock the test sets and stand-ins for the areas built after it: the
// housekeeping ticks, the daily reset, the scheduled reloads, the auto-close
// countdown and restart, the close, the bar's buttons and menu actions, and
// the window positions.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <unistd.h>
#include "common/Clock.h"
#include "app/QelModules.h"
#include "shell/login/DialogLogin.h"
#include "shell/mainwindow/DialogQelClose.h"
#include "gateway/xml/FormComuXml.h"
#include "shell/mainwindow/FormDebug.h"
#include "shell/login/FormLoginStatus.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/FormSmartTouch.h"
#include "shell/mainwindow/FormSys.h"
#include "shell/mainwindow/MainBar.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/mainwindow/QELMenus.h"
#include "QelVersion.h"
#include "tests/support/shell/ShellTestKit.h"
#include "shell/settings/SiteSettings.h"
#include "tests/support/TestSupport.h"
#include "common/WenloIni.h"

namespace {

// Answers at once where a real message box would wait for a user. Both kinds of prompt go into one
// list, so a test sees their order; the title of a question is dropped.
class TAnsweringPrompts : public IPrompts {
public:
    void ShowMessage(const QString& text) override { messages << text; }
    bool Confirm(const QString&, const QString& text) override
    {
        messages << text;
        return answer;
    }
    QStringList messages;
    // Yes by default, so closing goes through unless a test says otherwise.
    bool answer = true;
};

// Every call a stand-in gets, as a line.
using TCalls = QStringList;

class TFakeComu : public IComuServices {
public:
    explicit TFakeComu(TCalls& calls) : calls_(calls) {}
    bool Login077Config() const override { return login077; }
    bool ProcOdrsThreadAssigned() const override { return workerAssigned; }
    void CreateProcOdrsThread() override
    {
        calls_ << "create order worker";
        // The worker counts as present from here on, so the next tick has no reason to create it
        // again.
        workerAssigned = true;
    }
    int OdrSeqNoCount() const override { return seqNoLeft; }
    void GetNewOdrSeqNo() override { calls_ << "seqno"; }
    void ResetFileReceive() override { calls_ << "reset receive"; }
    void GoReloadP08() override { calls_ << "reload"; }
    void CreateExeLogin01() override { calls_ << "old reload steps"; }
    QString ProxyAddress() const override { return "10.1.2.3"; }
    // The three links differ on purpose: up, down, up. The debug window's report can then be
    // checked for both wordings.
    bool SktAckMatActive() const override { return true; }
    bool SktAckMatFtrActive() const override { return false; }
    bool SktAckMatExFtrActive() const override { return true; }
    void AddProxyQ(const QByteArray& frame) override { calls_ << "proxyq " + QString::fromLatin1(frame); }
    // The length is noted instead of the content, which is enough to tell that a line of the right
    // size went out.
    void ProcOdr9900Manual(const QByteArray& line) override { calls_ << "9900 " + QString::number(line.size()); }

    bool login077 = true;
    bool workerAssigned = true;
    // Well above the 500 at which new numbers are asked for, so the other tests see no such call.
    int seqNoLeft = 1000;

private:
    TCalls& calls_;
};

// Creating or resuming flips the flag that the main window checks, so a watch that works makes one
// call and then falls silent.
class TFakeQuoteWorker : public IQuoteWorker {
public:
    explicit TFakeQuoteWorker(TCalls& calls) : calls_(calls) {}
    bool Assigned() const override { return assigned; }
    void Create() override
    {
        calls_ << "create quote worker";
        assigned = true;
    }
    bool Suspended() const override { return suspended; }
    void Resume() override
    {
        calls_ << "resume quote worker";
        suspended = false;
    }
    bool assigned = true;
    bool suspended = false;

private:
    TCalls& calls_;
};

// Hands out plain widgets in place of trading windows. A new one is kept in created_ until
// AddQuickTradeForm moves it to forms_, so it has an owner at each step and the raw pointers stay
// valid.
class TFakeQuickTrade : public IQuickTradeServices {
public:
    explicit TFakeQuickTrade(TCalls& calls) : calls_(calls) {}
    bool RegistryExists() const override { return registry; }
    // The pointers are borrowed; the widgets stay owned by forms_.
    QList<QWidget*> QuickTradeForms() const override
    {
        QList<QWidget*> forms;
        for (const auto& f : forms_) forms << f.get();
        return forms;
    }
    void SetStockMarket(bool stocks) override { calls_ << (stocks ? "market stk" : "market ftr"); }
    QWidget* NewQuickTrade(TQuote*) override
    {
        calls_ << "new";
        created_.push_back(std::make_unique<QWidget>());
        return created_.back().get();
    }
    // Both overloads leave the same line, so a test does not depend on which of the two is called.
    QWidget* NewQuickTrade(TQuote* quote, TOdrMkt) override { return NewQuickTrade(quote); }
    void PrepareQuickTrade(QWidget*) override { calls_ << "prepare"; }
    // Ignores its argument and takes the widget made last. That holds as long as each
    // NewQuickTrade is followed by its own add; with created_ empty, back() would be undefined.
    void AddQuickTradeForm(QWidget*) override
    {
        calls_ << "add";
        forms_.push_back(std::move(created_.back()));
        created_.pop_back();
    }
    // Says yes but hands over no quote. The caller then has nothing to open a window for, which is
    // why the expected calls go from choose straight to refresh.
    bool ChooseMulti(TQuote*& chosen) override
    {
        calls_ << "choose";
        chosen = nullptr;
        return true;
    }
    void ReFreshAllQT(bool aShow) override { calls_ << (aShow ? "refresh show" : "refresh"); }
    void CreateQuickTradeForms(const QString& aName) override { calls_ << "load " + aName; }
    void SaveQuickTradeForms(const QString& aName) override { calls_ << "save " + aName; }
    void SaveX5BestForms() override { calls_ << "save x5best"; }
    void ShowSettings() override { calls_ << "settings"; }
    void ShowDemoButtons() override { calls_ << "demo buttons"; }
    QString ProductId(QWidget*) const override { return "TXF"; }
    bool SecTimerEnabled(QWidget*) const override { return true; }
    void RunSecTimer(QWidget*) override { calls_ << "run timer"; }
    bool OdrConfirm() const override { return false; }
    void SetXAcc(QWidget*, TXAcc*) override {}
    bool ChooseFtrOpt(TFtrOpt*& chosen) override
    {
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

    // Set to false, it stands for a program without the window registry, where lining up has to do
    // nothing.
    bool registry = true;
    std::vector<std::unique_ptr<QWidget>> forms_;

private:
    TCalls& calls_;
    std::vector<std::unique_ptr<QWidget>> created_;
};

// The menu's views are noted and no more; PosWindow also keeps real widgets by name, since saving
// and restoring positions needs something to move and measure.
class TFakeViews : public IAccountViews {
public:
    explicit TFakeViews(TCalls& calls) : calls_(calls) {}
    void NewX5Best() override { calls_ << "x5best"; }
    QWidget* MakeX5BestForm(TFtrOpt*) override { return nullptr; }
    void ShowRTXHolds() override { calls_ << "rtxholds"; }
    void ShowXHolds() override { calls_ << "xholds"; }
    void ShowXExHolds() override { calls_ << "xexholds"; }
    void ShowXOdrs() override { calls_ << "xodrs"; }
    void ShowXPL() override { calls_ << "xpl"; }
    void ShowHolds() override { calls_ << "holds"; }
    void ShowWebXQry() override { calls_ << "web xqry"; }
    void ShowWebEXQry() override { calls_ << "web exqry"; }
    void ShowWebERadar() override { calls_ << "eradar"; }
    void SaveXExHoldsGrid() override { calls_ << "xexholds grid"; }
    QWidget* PosWindow(const QString& aName, bool create) override
    {
        // Looking up a name adds an empty entry for it, so a query with create off returns null
        // and still leaves the name in the map.
        auto& w = windows[aName];
        if (!w && create) {
            calls_ << "create " + aName;
            w = std::make_unique<QWidget>();
            // Shown at once, because a window that is not visible has its saved position dropped.
            w->show();
        }
        return w.get();
    }
    std::map<QString, std::unique_ptr<QWidget>> windows;

private:
    TCalls& calls_;
};

// A clock the test moves; UTC+8 wall times.
struct TTestClock {
    // Noon lies outside the three auto-close windows and away from the 05:30 reset, so tests that
    // set no time are not disturbed by either.
    TDateTime now = EncodeDate(2026, 1, 15) + EncodeTime(12, 0, 0, 0);
    // ScopedClock takes UTC milliseconds, so eight hours come off the wall time. The function
    // reads now at each call, so a test moves the program's time by changing that one field.
    ScopedClock scope{[this] { return DateTimeToUnixMs(now) - 8LL * 3600 * 1000; }};
    // Stays on the same day, so a test may also move the clock back.
    void Set(int h, int n, int s = 0) { now = EncodeDate(2026, 1, 15) + EncodeTime(h, n, s, 0); }
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Widgets cannot be made without an application object, so a failure here ends the test at
        // once.
        ASSERT_TRUE(EnsureTestApp());
        // The services have to be in place before Start, because the main window and the forms
        // look them up while they are being made and used.
        promptsReg = TRegistration(ShellServices().Prompts, &prompts_);
        TShellServices& shell = ShellServices();
        regs_.push_back(TRegistration(shell.Comu, &comu_));
        regs_.push_back(TRegistration(shell.QuoteWorker, &quotes_));
        regs_.push_back(TRegistration(shell.QuickTrade, &qt_));
        regs_.push_back(TRegistration(shell.AccountViews, &views_));
    }
    void TearDown() override
    {
        // The windows go first: closing down still saves positions through the services, which
        // therefore have to stay registered until this is done.
        Stop();
        regs_.clear();
        promptsReg.Reset();
        // Globals outlive the fixture, so what a test or its settings file switched on is put back
        // for the next one.
        EnDebug = false;
        FeedHost.clear();
        FeedPort = 0;
        UseDORQ = false;
    }

    // The program folder's settings, then the start-up and the forms the
    // main window's duties reach.
    void Start(const QString& globals = QString(), const QString& config = QString())
    {
        // Written even if empty, so the file a start reads is the one this test chose.
        WriteText(folder_.Path("QELGlobals.ini"), globals);
        // With no text given, the user's settings are left for the start-up to create.
        if (!config.isEmpty()) WriteText(folder_.Path("User/config.ini"), config);
        // The state comes first, since the main window keeps a reference to it. The window's
        // constructor then does the rest of the start, so files a test needs must be written
        // before this.
        state_ = std::make_unique<TMainState>(folder_.ExePath());
        main_ = std::make_unique<TFrmMain>(*state_, QStringList());
        debug_ = std::make_unique<TfrmDebug>();
        close_ = std::make_unique<TDlgQelClose>();
        smart_ = std::make_unique<TfrmSmartTouch>();
        sys_ = std::make_unique<TFrmSys>();
    }
    void Login()
    {
        // Takes the place of the login dialog: sets the flag the timers look at and starts the
        // one-second timer. Ticks still come from the test, as the timer itself fires only while
        // an event loop runs.
        state_->Logined = true;
        main_->SecTimer->start();
    }
    // Ends the program; the whole log of the run.
    QString Stop()
    {
        // The progress window is not held by the fixture, so it is freed here; if there is none,
        // deleting null does nothing.
        delete frmLoginStatus();
        // Taken down in reverse order of Start, with the state last because the main window refers
        // to it. On a second call the pointers are empty and the resets do nothing.
        sys_.reset();
        smart_.reset();
        close_.reset();
        debug_.reset();
        main_.reset();
        state_.reset();
        // Read once the state is gone, so the closing lines are included. The test clock stays on
        // one day, so the first log is the run's log.
        const QStringList logs = QDir(folder_.Path("Logs")).entryList({"*.log"}, QDir::Files);
        return logs.isEmpty() ? QString() : ReadText(folder_.Path("Logs/") + logs.first());
    }
    void Ticks(int n)
    {
        // Calls the handler directly: no waiting, and the clock stands still unless the test moves
        // it.
        for (int i = 0; i < n; ++i) main_->SecTimerTimer();
    }

    TTestClock clock_;
    TProgramFolder folder_;
    TAnsweringPrompts prompts_;
    TCalls calls_;
    TFakeComu comu_{calls_};
    TFakeQuoteWorker quotes_{calls_};
    TFakeQuickTrade qt_{calls_};
    TFakeViews views_{calls_};
    // The program's modules, made by the main window as the program makes them.
    TQelModules modules_;
    TRegistration promptsReg;
    std::vector<TRegistration> regs_;
    std::unique_ptr<TMainState> state_;
    std::unique_ptr<TFrmMain> main_;
    std::unique_ptr<TfrmDebug> debug_;
    std::unique_ptr<TDlgQelClose> close_;
    std::unique_ptr<TfrmSmartTouch> smart_;
    std::unique_ptr<TFrmSys> sys_;
};

// The lines, each with its CR LF, appear in this order in the log.
void ExpectInOrder(const QString& log, const QStringList& lines)
{
    qsizetype at = 0;
    for (const QString& line : lines) {
        // The search starts behind the previous match, so equal lines must occur as often as they
        // are listed. A missing line leaves the position alone, and the lines after it are still
        // checked.
        const qsizetype found = log.indexOf(line, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString() << "\n" << log.toStdString();
        if (found >= 0) at = found + line.size();
    }
}

// ---- Housekeeping ------------------------------------------------------------

TEST_F(MainWindowTest, TheDailyResetStopsTheProgramWithItsReason)
{
    // Two seconds before the default reset time of 05:30.
    clock_.Set(5, 29, 58);
    // TimePos 0 makes the bar show its clock, whose text is used below to see whether a tick ran
    // to its end.
    Start({}, "[Params]\nIniCopyLevel=1\n[Quick Trade]\nTimePos=0\n");
    Login();
    Ticks(2);
    EXPECT_TRUE(main_->SecTimer->isActive());
    EXPECT_EQ(main_->lb_Time->text(), "05\n29");
    clock_.Set(5, 30, 0);
    Ticks(1);
    EXPECT_FALSE(main_->SecTimer->isActive()) << "the timer stops itself";
    // The clock says 05:30 by now, but the label was not refreshed: the tick ends as soon as the
    // reset has stopped the program.
    EXPECT_EQ(main_->lb_Time->text(), "05\n29") << "nothing after the stop";
    const QString log = Stop();
    ExpectInOrder(log,
                  {"ResetTime : 0530\r\n", " Terminating Becouse ResetTime : 0530;T\r\n", " Save form positions\r\n"});
    // Stop takes the window down after the reset has already ended it, and that must not log a
    // second reason.
    EXPECT_EQ(log.count("Terminating Becouse"), 1);
    EXPECT_TRUE(calls_.contains("save QuickTrades"));
    EXPECT_TRUE(calls_.contains("save x5best"));
    EXPECT_TRUE(calls_.contains("xexholds grid"));
}

TEST_F(MainWindowTest, AResetMinuteSpentBusyStillStops)
{
    clock_.Set(5, 29, 59);
    Start();
    Login();
    Ticks(1);
    clock_.Set(5, 31, 12); // the whole minute went by between two ticks
    Ticks(1);
    EXPECT_FALSE(main_->SecTimer->isActive());
    EXPECT_TRUE(Stop().contains(" Terminating Becouse ResetTime : 0530;T\r\n"));
}

TEST_F(MainWindowTest, AMalformedResetTimeNeverStops)
{
    clock_.Set(5, 29, 59);
    // The last character is the letter O, and the text has three characters, so it is no time of
    // day.
    Start("[Params]\nResetTime=53O\n");
    Login();
    // Ticks at 05:29:30, 05:30:30, 05:31:30 and 05:32:30 pass the time the setting resembles; a
    // tick just before midnight follows.
    for (int m = 0; m < 4; ++m) {
        clock_.Set(5, 29 + m, 30);
        Ticks(1);
    }
    clock_.Set(23, 59, 59);
    Ticks(1);
    EXPECT_TRUE(main_->SecTimer->isActive());
    EXPECT_FALSE(Stop().contains("Terminating Becouse ResetTime"));
}

TEST_F(MainWindowTest, EveryTenthTickLogsMemoryAndCPU)
{
    Start();
    Login();
    Ticks(9);
    // Nine ticks with both workers present and running leave no call at all.
    EXPECT_EQ(calls_, TCalls());
    Ticks(1);
    Ticks(10);
    const QString log = Stop();
    // Twenty ticks in all, so the line appears at the tenth and the twentieth.
    EXPECT_EQ(log.count("顯示時間:Memory used: "), 2) << log.toStdString();
    // Memory with thousands separators and at most one decimal, then two CPU figures parted by a
    // comma.
    static const QRegularExpression line(R"(顯示時間:Memory used: [\d,]+(\.\d)? K, cpu \d+,\d+\r\n)");
    EXPECT_TRUE(line.match(log).hasMatch()) << log.toStdString();
}

TEST_F(MainWindowTest, WorkersAreWatchedOnlyAfterLogin)
{
    Start();
    comu_.workerAssigned = false;
    quotes_.assigned = false;
    // Both workers are missing, yet before login the tick leaves them alone.
    Ticks(1);
    EXPECT_EQ(calls_, TCalls());
    Login();
    Ticks(1);
    EXPECT_EQ(calls_, TCalls({"create order worker", "create quote worker"}));
    quotes_.suspended = true;
    // The first tick resumes the worker, the second finds it running, so one call is added and not
    // two.
    Ticks(2);
    EXPECT_EQ(calls_, TCalls({"create order worker", "create quote worker", "resume quote worker"}));
    ExpectInOrder(Stop(),
                  {"ProcOdrsThread not Assigned! Do Create!\r\n", "ProcQuotationsThread not Assigned! Do Create!\r\n",
                   "ProcQuotationsThread Suspended! Do Resume!\r\n"});
}

TEST_F(MainWindowTest, SequenceNumbersAreAskedForAt500OrFewer)
{
    Start();
    Login();
    // 501 is still enough; 500, 12 and 0 each bring one request, which makes three.
    for (int left : {501, 500, 12, 0}) {
        comu_.seqNoLeft = left;
        main_->GetSeqNoTimerTimer();
    }
    EXPECT_EQ(calls_, TCalls({"seqno", "seqno", "seqno"}));
}

// ---- Scheduled reloads ---------------------------------------------------------

TEST_F(MainWindowTest, AReloadFiresOnceAtItsTimeAndOnlyAfterLogin)
{
    // Set before Start, because reading the settings removes the times that have already passed.
    clock_.Set(12, 0);
    Start("[lates]\nreloadP08=0900;1300;\n");
    EXPECT_EQ(ReloadList, "1300;") << "09:00 had passed at start";
    clock_.Set(13, 0, 2);
    main_->CloseformTimerTimer();
    EXPECT_EQ(ReloadList, "1300;") << "nothing before login";
    Login();
    // Back to just before 13:00, to show that the login by itself sets off no reload.
    clock_.Set(12, 59, 59);
    main_->CloseformTimerTimer();
    EXPECT_EQ(calls_, TCalls());
    // Three ticks within the due minute. The first removes 13:00 from the list, so the other two
    // find nothing.
    for (int s : {2, 5, 8}) {
        clock_.Set(13, 0, s);
        main_->CloseformTimerTimer();
    }
    EXPECT_EQ(calls_, TCalls({"reset receive", "reload"}));
    EXPECT_EQ(ReloadList, "");
    EXPECT_TRUE(state_->ReLP08);
    // The same line goes to the debug window and to the log.
    EXPECT_TRUE(debug_->Memo1->toPlainText().endsWith(" ==ReloadP08=="));
    EXPECT_EQ(Stop().count("==ReloadP08==\r\n"), 1);
}

TEST_F(MainWindowTest, TheOlderModeReloadsStepByStepUnderTheProgressWindow)
{
    clock_.Set(12, 0);
    // OldGetFile picks the other way of reloading. The time is written without a closing semicolon
    // and still counts.
    Start("[Params]\nOldGetFile=1\n[lates]\nreloadP08=1300\n");
    Login();
    clock_.Set(13, 0, 1);
    main_->CloseformTimerTimer();
    // The first step is the same in both modes; the second hands over to the older steps in place
    // of the direct reload.
    EXPECT_EQ(calls_, TCalls({"reset receive", "old reload steps"}));
    EXPECT_NE(frmLoginStatus(), nullptr);
}

// ---- Auto-close -------------------------------------------------------------------

class AutoCloseWindowTest : public MainWindowTest {
protected:
    // A stand-in for the program file: it notes its working folder and whom
    // it replaces.
    void PlaceStandIn()
    {
        QFile f(folder_.ExePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A relative file name, so the file turns up in the program folder only if the restart
        // chose that as its working folder. The braces send both lines to one file.
        f.write("#!/bin/sh\n{ pwd; echo \"$QEL_RESTART_OF\"; } > restarted.txt\n");
        f.close();
        // A file made by QFile is not executable, and without this bit the restart could not run
        // it.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // The countdown, tick by tick, once the dialog is up: the counts shown.
    void CountDownWhenShown()
    {
        // Showing the dialog holds up the caller until it is closed, so the ticks have to be
        // queued beforehand; they run from the dialog's own event loop.
        QTimer::singleShot(0, [this] {
            // The count needs 21 ticks. The limit of 25 keeps a countdown that fails to end from
            // looping on, and the loop stops once the dialog has closed itself.
            for (int i = 0; i < 25 && DlgQelClose()->isVisible(); ++i) {
                // Taken at the first tick, while the dialog is still up and shows which window
                // brought it on.
                if (i == 0) stageShown_ = DlgQelClose()->stage;
                DlgQelClose()->CloseformTimerTimer();
                counts_ << DlgQelClose()->L_002->text();
            }
        });
    }
    QString WaitForRestart()
    {
        const QString path = folder_.Path("restarted.txt");
        // The restarted program is a separate process, so its file is polled for up to five
        // seconds.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && !ReadText(path).contains('\n')) QThread::msleep(20);
        // The wait ends at the first line break, and the second line may still be on its way; this
        // gives it time to arrive.
        QThread::msleep(50);
        return ReadText(path);
    }

    QStringList counts_;
    // Stays -1 if the dialog did not come up.
    int stageShown_ = -1;
};

TEST_F(AutoCloseWindowTest, CountsDownAndRestartsFromTheProgramFolder)
{
    PlaceStandIn();
    clock_.Set(7, 42);
    Start();
    EXPECT_EQ(DlgQelClose()->stage, 1) << "started inside window 1";
    Login();
    // 07:42 lies in window 1, but the start stage already counts that window as handled.
    main_->CloseformTimerTimer();
    EXPECT_FALSE(DlgQelClose()->isVisible()) << "not again in the window it started in";

    // Inside window 2, whose stage has not been reached, so the login's configuration is the one
    // thing that holds the close back.
    clock_.Set(8, 20, 1);
    comu_.login077 = false;
    main_->CloseformTimerTimer();
    EXPECT_EQ(counts_, QStringList()) << "only with the login's configuration applied";

    comu_.login077 = true;
    // Moves away from the program folder first; otherwise the check of the working folder below
    // would prove nothing.
    QDir::setCurrent(QDir::rootPath());
    CountDownWhenShown();
    main_->CloseformTimerTimer();

    QStringList expected;
    // 21 texts, from 20 down to 0; the dialog closes at the last one.
    for (int n = 20; n >= 0; --n) expected << QString::number(n);
    EXPECT_EQ(counts_, expected) << "20 down to 1, then it confirms itself";
    EXPECT_EQ(stageShown_, 2);
    // Both sides are resolved, since the temporary folder may be reached through a symbolic link.
    EXPECT_EQ(QDir::currentPath(), QDir(folder_.Path()).canonicalPath());
    const QStringList restarted = WaitForRestart().split('\n');
    // Stops here if the file came up short, because the next lines index into the list.
    ASSERT_GE(restarted.size(), 2);
    EXPECT_EQ(QDir(restarted[0]).canonicalPath(), QDir(folder_.Path()).canonicalPath());
    // The new process is told the id of the one it replaces, which is this test's process.
    EXPECT_EQ(restarted[1], QString::number(getpid()));
    const QString log = Stop();
    ExpectInOrder(log, {"NowTime : 0742 stage = 1\r\n", "TfrmMain.OpenDlgQelClose\r\n",
                        " Terminating Becouse TFrmMain.OpenDlgQelClose;T\r\n"});
}

TEST_F(AutoCloseWindowTest, WithEnDebugItStopsWithoutRestarting)
{
    PlaceStandIn();
    // At 20:00 window 2 was the last to begin, so the program starts with stage 2 and the evening
    // window is still ahead.
    clock_.Set(20, 0);
    Start("[Params]\nEnDebug=1\n");
    EXPECT_EQ(DlgQelClose()->stage, 2);
    Login();
    clock_.Set(20, 56);
    CountDownWhenShown();
    main_->CloseformTimerTimer();
    // The countdown itself is the same as without EnDebug; the difference lies in what follows it.
    EXPECT_EQ(counts_.size(), 21);
    // Gives a restart that should not happen the time to leave its file before the check.
    QThread::msleep(300);
    EXPECT_FALSE(QFileInfo::exists(folder_.Path("restarted.txt")));
    EXPECT_TRUE(Stop().contains(" Terminating Becouse TFrmMain.OpenDlgQelClose;T\r\n"));
}

TEST_F(AutoCloseWindowTest, TheCountdownCannotBeCancelled)
{
    Start();
    DlgQelClose()->show();
    // The ways a user could dismiss a dialog, by Escape or by the window's close button, must both
    // leave it up. OK is the one way out.
    DlgQelClose()->reject();
    DlgQelClose()->close();
    EXPECT_TRUE(DlgQelClose()->isVisible());
    EXPECT_TRUE(DlgQelClose()->btnCancel->isHidden());
    EXPECT_TRUE(DlgQelClose()->L_001->text().contains(" 0820-0825 與 2055-2100 準備資料中 , 系統自動關閉 "));
    DlgQelClose()->btnOk->click();
    EXPECT_FALSE(DlgQelClose()->isVisible());
}

// ---- Closing --------------------------------------------------------------------------

TEST_F(MainWindowTest, AnsweringNoKeepsTheProgramRunningAsBefore)
{
    Start();
    Login();
    prompts_.answer = false;
    // close() returns false when the window refuses the close, and the refusal must not leave the
    // terminating flag set.
    EXPECT_FALSE(main_->close());
    EXPECT_FALSE(state_->isTerminatIng);
    prompts_.answer = true;
    EXPECT_TRUE(main_->close());
    EXPECT_TRUE(state_->isTerminatIng);
    // The question is put again at the second attempt; the first answer is not remembered.
    EXPECT_EQ(prompts_.messages, QStringList({"是否確定結束?", "是否確定結束?"}));
    // Each answer is logged behind its question, F for no and T for yes. The reason for ending
    // follows the yes alone.
    ExpectInOrder(Stop(), {"是否確定結束? > F\r\n", "是否確定結束? > T\r\n",
                           " Terminating Becouse TFrmMain.FormCloseQuery;T\r\n", "TFrmMain.FormClose\r\n"});
}

// ---- The bar and its menus -------------------------------------------------------------

TEST_F(MainWindowTest, OneButtonPerGroupSizedByItsCaption)
{
    Start("[Params]\nProduct_NO=1\n");
    QList<int> heights;
    QStringList captions;
    for (const QToolButton* b : main_->MenuButtons) {
        heights << b->maximumHeight();
        captions << b->text();
        // Equal limits fix the height, so the layout cannot stretch or squeeze a button.
        EXPECT_EQ(b->maximumHeight(), b->minimumHeight());
        EXPECT_EQ(b->font().pointSize(), 12);
    }
    EXPECT_EQ(heights, QList<int>({104, 104, 52, 52, 52}));
    // The caption is stacked with one character to a line, which is why its length decides the
    // height: four characters give 104.
    EXPECT_EQ(captions.first(), "閃\n電\n下\n單");
    // 88 + 104 + 104 + 156 = 452.
    EXPECT_EQ(main_->FMenuBtnsHeight, 4 * 22 + 104 + 104 + 3 * 52);
    EXPECT_EQ(main_->height(), main_->FMenuBtnsHeight) << "no clock with the default TimePos";
    EXPECT_EQ(main_->width(), 30);
    EXPECT_FALSE(main_->lb_Time->isVisibleTo(main_.get()));

    // The tray menu copies the whole tree.
    const QList<TQELMenuItem*> tray = MenuItems(main_->pm_All);
    // Five groups, matching the five buttons on the bar.
    ASSERT_EQ(tray.size(), 5);
    // The copies carry their own name prefix: PMi_ in the tray menu, CMi_ in a button's popup.
    EXPECT_EQ(tray[1]->Items().first()->objectName(), "PMi_frmXOdrs");

    // Edition 1: the first group is empty and so is its popup.
    main_->MenuButtonClick(0);
    EXPECT_TRUE(MenuItems(main_->PopupMenu).isEmpty());
    // The same popup is filled anew at each click, here with the third group's items, one of which
    // has a submenu of four.
    main_->MenuButtonClick(2);
    const QList<TQELMenuItem*> popup = MenuItems(main_->PopupMenu);
    ASSERT_EQ(popup.size(), 5);
    EXPECT_EQ(popup[0]->objectName(), "CMi_frmAllQTControl");
    EXPECT_EQ(popup[4]->Items().size(), 4);
    // An open popup grabs the input, so it is closed before the window goes.
    main_->PopupMenu->hide();
}

TEST_F(MainWindowTest, TheClockAddsItsHeight)
{
    Start({}, "[Params]\nIniCopyLevel=1\n[Quick Trade]\nTimePos=0\n");
    EXPECT_TRUE(main_->lb_Time->isVisibleTo(main_.get()));
    EXPECT_EQ(main_->height(), main_->FMenuBtnsHeight + 50);
    // Changed in memory only. reCalcHeigth reads the setting again, so the bar shrinks by the 50
    // of the clock without a restart.
    state_->iniConfig->WriteInteger("Quick Trade", "TimePos", 1);
    main_->reCalcHeigth();
    EXPECT_EQ(main_->height(), main_->FMenuBtnsHeight);
}

TEST_F(MainWindowTest, MenuActionsWaitForTheLogin)
{
    Start();
    const QList<TQELMenuItem*> top = MenuItems(main_->MainMenu);
    top[1]->trigger();             // a group: no code, nothing
    top[1]->Items()[0]->trigger(); // the order list
    // One message from two triggers: the group brings none, the order list is refused.
    EXPECT_EQ(prompts_.messages, QStringList({"登入尚未完成 請稍後!"}));
    EXPECT_EQ(calls_, TCalls());
    Login();
    top[1]->Items()[0]->trigger();
    EXPECT_EQ(calls_, TCalls({"xodrs"}));
    const QString log = Stop();
    // Two lines, though the first attempt was refused: the click is logged before the login is
    // checked.
    EXPECT_EQ(log.count("TfrmMain.MenuClick 委託成交回報;frmXOdrs\r\n"), 2);
    EXPECT_FALSE(log.contains("TfrmMain.MenuClick 帳務查詢"));
}

// Sends each code straight to GoMenuAction and compares the calls it causes. C3 and an unknown
// code must cause none, and C1 leads to the same view as frmXPL. Codes for the program's own forms
// follow after the table, since they show up as visible windows and not as calls.
TEST_F(MainWindowTest, EveryActionCodeReachesItsArea)
{
    Start();
    Login();
    const struct {
        const char* code;
        TCalls calls;
    } cases[] = {
        {"frmQuickTrade", {"market ftr", "new", "prepare", "add", "refresh"}},
        {"frmQuickTrade_stk", {"market stk", "new", "prepare", "add", "refresh"}},
        {"MuitiQT", {"choose", "refresh"}},
        {"frmX5Best", {"x5best"}},
        {"frmRTXHolds", {"rtxholds"}},
        {"frmXHolds", {"xholds"}},
        {"frmXExHolds", {"xexholds"}},
        {"frmXOdrs", {"xodrs"}},
        {"frmWeb_XQry", {"web xqry"}},
        {"frmWeb_EXQry", {"web exqry"}},
        {"frmWeb_ERadar", {"eradar"}},
        {"frmXPL", {"xpl"}},
        {"C1", {"xpl"}},
        {"frmHolds", {"holds"}},
        {"frmAllQTControl", {"refresh show"}},
        {"QuickTrades02", {"load QuickTrades02"}},
        {"QTSetting", {"settings"}},
        {"BBB", {"demo buttons"}},
        {"C3", {}},
        {"NoSuchCode", {}},
    };
    for (const auto& c : cases) {
        // Starts each case with an empty list, so a call cannot be credited to the next code.
        calls_.clear();
        main_->GoMenuAction(QString::fromLatin1(c.code));
        EXPECT_EQ(calls_, c.calls) << c.code;
    }
    // BBB is the one code in the table that prompts.
    EXPECT_EQ(prompts_.messages, QStringList({"測試模式 開啟"}));
    EXPECT_TRUE(IsDemo);
    // The second BBB switches the demo mode off again. TearDown does not reset IsDemo, so without
    // this it would stay on for later tests.
    main_->GoMenuAction("BBB");
    EXPECT_EQ(prompts_.messages.last(), "測試模式 關閉");

    // The new windows were shown, a sixth of the screen wide.
    ASSERT_EQ(qt_.forms_.size(), 2u);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(qt_.forms_[0]->isVisible());
    EXPECT_EQ(qt_.forms_[0]->width(), screen.width() / 6);

    main_->GoMenuAction("AAA");
    EXPECT_TRUE(frmDebug()->isVisible());
    main_->GoMenuAction("frmSmartTouch");
    EXPECT_TRUE(frmSmartTouch()->isVisible());
    // From here on the list must stay empty: these forms are opened by the main window without
    // help from the services.
    calls_.clear();
    EXPECT_FALSE(FrmSys()->isVisible());
    main_->GoMenuAction("frmSys");
    EXPECT_TRUE(FrmSys()->isVisible());
    // For the screenshots: the form as shown, when QEL_SHOT_DIR is set.
    if (const QString dir = qEnvironmentVariable("QEL_SHOT_DIR"); !dir.isEmpty())
        FrmSys()->grab().save(dir + QStringLiteral("/frmSys.png"));
    EXPECT_TRUE(FrmSys()->isWindow());
    EXPECT_EQ(calls_, TCalls());
    ExpectInOrder(Stop(), {"Debug QT A\r\n", "Debug QT A1\r\n", "Debug QT B\r\n", "Debug QT C\r\n"});
}

TEST_F(MainWindowTest, QuickTradeWindowsHideShowAndLineUp)
{
    Start();
    Login();
    // Three windows, so that lining up has more than one width and place to work out.
    for (int i = 0; i < 3; ++i) main_->GoMenuAction("frmQuickTrade");
    main_->GoMenuAction("AllQTMin");
    for (const auto& f : qt_.forms_) EXPECT_FALSE(f->isVisible());
    // One window is minimised while the others are hidden, so AllQTRE has to undo both states.
    qt_.forms_[1]->showMinimized();
    main_->GoMenuAction("AllQTRE");
    for (const auto& f : qt_.forms_) {
        EXPECT_TRUE(f->isVisible());
        EXPECT_FALSE(f->isMinimized());
    }
    main_->GoMenuAction("QTAlign");
    QList<QRect> monitors;
    for (const QScreen* s : QGuiApplication::screens()) monitors << s->geometry();
    // Taken from the same function the menu action should use, so this checks that the result is
    // applied to the windows. The arithmetic has fixed numbers in the two-monitor test.
    const QList<QRect> expected = QTAlignRects(monitors, main_->pos(), main_->width(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(qt_.forms_[i]->pos(), expected[i].topLeft()) << i;
        EXPECT_EQ(qt_.forms_[i]->size(), expected[i].size()) << i;
    }
    qt_.registry = false;
    // Moved out of line first, so an unwanted alignment would be seen.
    qt_.forms_[0]->move(5, 5);
    main_->GoMenuAction("QTAlign");
    EXPECT_EQ(qt_.forms_[0]->pos(), QPoint(5, 5)) << "nothing without the registry";
}

// Two monitors, the second right of the primary: offscreen takes them from
// a file as it starts, so the test runs again in a process of its own.
bool OnTwoMonitors() { return qEnvironmentVariableIsSet("QEL_ON_TWO_MONITORS"); }

void RunOnTwoMonitors()
{
    // The running test names itself, so the child process repeats just this one.
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    // Starts from the current environment, so whatever else the test needs is passed on.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               QStringLiteral("offscreen:configfile=" QEL_TEST_DATA "/two-monitors.json"));
    // Tells the child that it is the child. Without the mark it would start another process in
    // turn, without end.
    env.insert(QStringLiteral("QEL_ON_TWO_MONITORS"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // On Linux this path leads to the program that is running, wherever it was started from.
    child.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(t->test_suite_name()), QString::fromUtf8(t->name()))});
    // Waits for up to four minutes; a child that hangs fails the test and does not block it for
    // good.
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // A filter that matches no test also ends with exit code 0, so the output has to confirm that
    // one test passed.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

TEST_F(MainWindowTest, OnTwoMonitorsTheBarStaysOnItsMonitorAndLinesTheWindowsUpThere)
{
    // The parent only starts the child and takes over its verdict; what follows runs in the child.
    if (!OnTwoMonitors()) return RunOnTwoMonitors();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    // Written before Start, because the bar's place is read while the window is made. 2500 lies on
    // the second monitor, which begins at 1920.
    WriteText(folder_.Path("User/iniPos.ini"), QStringLiteral("[frmMain]\nLeft=2500\nTop=100\n"));
    Start();
    EXPECT_EQ(main_->pos(), QPoint(2500, 100)) << "the bar left on the right monitor";
    Login();
    for (int i = 0; i < 3; ++i) main_->GoMenuAction("frmQuickTrade");
    main_->GoMenuAction("QTAlign");
    // w = (1280 - 30 - 10) / 3 = 413, along the right monitor's top.
    for (int i = 0; i < 3; ++i) {
        // The windows stand at 1920, 2333 and 2746. Each is 411 wide, two less than the step.
        EXPECT_EQ(qt_.forms_[i]->pos(), QPoint(1920 + i * 413, 0)) << i;
        EXPECT_EQ(qt_.forms_[i]->size(), QSize(411, 918)) << i;
    }
}

TEST_F(MainWindowTest, AboutNamesTheHosts)
{
    Start();
    Login();
    // Set after Start, so that reading the settings cannot replace them; TearDown clears them.
    FeedHost = "feed.example";
    FeedPort = 55555;
    UseDORQ = true;
    main_->GoMenuAction("About");
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_EQ(prompts_.messages[0], "版本號: V." + QString::fromLatin1(kQelFileVersion)
                                        + "\n目前連線主機: 10.1.2.3\n目前行情主機: feed.example : 55555 (Solace)");
}

TEST_F(MainWindowTest, ExitClosesTheBarAfterTheQuestion)
{
    Start();
    Login();
    main_->GoMenuAction("Exit");
    // The menu takes the same road as closing the bar: the question is put, and the prepared yes
    // lets it end.
    EXPECT_TRUE(state_->isTerminatIng);
    EXPECT_TRUE(Stop().contains(" Terminating Becouse TFrmMain.FormCloseQuery;T\r\n"));
}

TEST_F(MainWindowTest, DeveloperButtonsReachTheTransport)
{
    Start();
    Login();
    debug_->Button1Click();
    debug_->Button5Click();
    debug_->Button8Click(); // no derivatives account: nothing queued
    // Of the three buttons just one reaches the transport, with a line of 190 bytes.
    EXPECT_EQ(calls_, TCalls({"9900 190"}));
    const QString memo = debug_->Memo1->toPlainText();
    EXPECT_TRUE(memo.contains(" 證券回報 連線中\n")) << memo.toStdString();
    EXPECT_TRUE(memo.contains(" 內期回報 未連線\n"));
    EXPECT_TRUE(memo.contains(" 外期回報 連線中\n"));
    debug_->Button2Click();
    // Skips the line left by the earlier button; the rest equals what a scheduled reload does.
    EXPECT_EQ(calls_.mid(1), TCalls({"reset receive", "reload"}));
    // Each click flips the setting, so the second one also puts it back to off.
    debug_->Button9Click();
    EXPECT_EQ(prompts_.messages.last(), "DemoServer = True");
    debug_->Button9Click();
    EXPECT_EQ(prompts_.messages.last(), "DemoServer = False");
}

// ---- Window positions -----------------------------------------------------------------

TEST_F(MainWindowTest, PositionsAreSavedForShownWindowsAndRestoredByName)
{
    // Four sections for four outcomes: one window to restore and keep, one to restore and then
    // close, a name no window answers to, and the system form, which exists already.
    WriteText(folder_.Path("User/iniPos.ini"),
              "[frmXHolds]\nLeft=40\nTop=60\nWidth=320\nHeight=240\n[frmRTXHolds]\nLeft=1\nTop=2\nWidth=3\nHeight=4\n"
              "[frmOdd]\nLeft=1\n[frmSys]\nLeft=70\nTop=80\nWidth=200\nHeight=150\n");
    Start();
    Login();
    // Starts from an empty map, so a window found later must have been made by CreateQelPos.
    views_.windows.clear();
    main_->CreateQelPos();
    // With create off this looks the window up and does not make it.
    QWidget* xholds = views_.PosWindow("frmXHolds", false);
    ASSERT_NE(xholds, nullptr);
    EXPECT_TRUE(xholds->isVisible());
    EXPECT_EQ(xholds->pos(), QPoint(40, 60));
    EXPECT_EQ(xholds->size(), QSize(320, 240));
    // Two windows are created. frmOdd is not known and frmSys needs no creating, so neither asks
    // the views for one.
    EXPECT_EQ(calls_, TCalls({"create frmXHolds", "create frmRTXHolds"}));
    // The system form is there from the start: shown where it was.
    EXPECT_TRUE(FrmSys()->isVisible());
    EXPECT_EQ(FrmSys()->pos(), QPoint(70, 80));
    EXPECT_EQ(FrmSys()->size(), QSize(200, 150));
    // Moved away from the restored place, so the saved 75 and 85 cannot be the old values left in
    // the file.
    FrmSys()->move(75, 85);

    // The order list shows now; the real-time positions are closed again.
    views_.PosWindow("frmRTXHolds", false)->hide();
    // Put into the map directly, as a window the user opened later; it has no section in the file
    // yet.
    views_.windows["frmXOdrs"] = std::make_unique<QWidget>();
    views_.windows["frmXOdrs"]->move(100, 120);
    views_.windows["frmXOdrs"]->resize(300, 200);
    views_.windows["frmXOdrs"]->show();
    main_->show(); // the bar saves its own place
    main_->SaveQelPos();
    // Read now, since Stop destroys the bar.
    const QPoint bar = main_->pos();
    const QString log = Stop();
    // An unknown section is reported in the log, yet it stays in the file, as the next list shows.
    EXPECT_TRUE(log.contains("not CreatePos : frmOdd\r\n"));
    TWenloIni pos(folder_.Path("User/iniPos.ini"));
    QStringList sections;
    pos.ReadSections(&sections);
    // Sections already there keep their order, frmRTXHolds is gone, and the two new ones follow at
    // the end.
    EXPECT_EQ(sections, QStringList({"frmXHolds", "frmOdd", "frmSys", "frmXOdrs", "frmMain"}));
    EXPECT_EQ(pos.ReadInteger("frmSys", "Left", 0), 75);
    EXPECT_EQ(pos.ReadInteger("frmSys", "Top", 0), 85);
    EXPECT_EQ(pos.ReadInteger("frmXOdrs", "Left", 0), 100);
    EXPECT_EQ(pos.ReadInteger("frmXOdrs", "Top", 0), 120);
    EXPECT_EQ(pos.ReadInteger("frmXOdrs", "Width", 0), 300);
    EXPECT_EQ(pos.ReadInteger("frmXOdrs", "Height", 0), 200);
    EXPECT_EQ(pos.ReadInteger("frmMain", "Left", -1), bar.x());
    EXPECT_EQ(pos.ReadInteger("frmMain", "Top", -1), bar.y());
}

// ---- The XML futures gateway ------------------------------------------------------

TEST_F(MainWindowTest, TheXmlGatewaysReportStreamStartsAfterTheFuturesReplay)
{
    Start("[DMA]\nIP=127.0.0.1\nport_order=1800\nport_resp=1801\nport_acc=1802\nRetType=1\n");
    // The gateway form is there after a start with a DMA section; without it the lines below would
    // follow a null pointer.
    ASSERT_NE(frmComuXml(), nullptr);
    EXPECT_EQ(frmComuXml()->SktGwOrder.Target.Port, 1800);
    EXPECT_EQ(frmComuXml()->SktGwResp.Target.Port, 1801);
    EXPECT_EQ(frmComuXml()->SktGwAcc.Target.Port, 1802);
    EXPECT_EQ(frmComuXml()->SktGwAcc.Target.Address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(frmComuXml()->Settings.RetType, 1);

    // Which road's stream opens: the link's own futures stream only without
    // the XML gateway; the foreign stream either way.
    struct Case {
        const char* name;
        bool enDMA, proxyF;
        TTradeCategory c;
        bool starts;
        // The stream expected to open. sktMsg is not among the two sockets checked, so it means
        // that neither may open.
        TGwSocketId opened;
    };
    const Case cases[] = {
        {"futures, own sockets", true, false, tcFtr, true, TGwSocketId::sktMsg},
        {"futures sent over the proxy link", true, true, tcFtr, true, TGwSocketId::sktMsg},
        {"fixed-form futures", false, false, tcFtr, false, TGwSocketId::sktAckMatFtr},
        {"foreign futures", true, false, tcExFtr, false, TGwSocketId::sktAckMatExFtr},
    };
    ILoginGateway* gw = ShellServices().LoginGateway.Get();
    ASSERT_NE(gw, nullptr);
    // The host is a global TearDown does not know, so it is kept here and put back at the end. The
    // test needs some address there, since an opened stream is recognised by its target's.
    const QString savedHost = PushServerFtr;
    PushServerFtr = QStringLiteral("127.0.0.1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnDMA = c.enDMA;
        PROXYF = c.proxyF;
        // Clears what the previous case left: the timer must be idle and both targets empty, or an
        // old start would pass for a new one.
        frmComuXml()->GwRespTimer.stop();
        for (TGwSocketId s : {TGwSocketId::sktAckMatFtr, TGwSocketId::sktAckMatExFtr}) gw->SetSocketTarget(s, {});
        // The moment under test: the replay for this category has finished and the live stream
        // should take over.
        main_->AckMatLoaderDone(c.c);
        EXPECT_EQ(frmComuXml()->GwRespTimer.isActive(), c.starts);
        for (TGwSocketId s : {TGwSocketId::sktAckMatFtr, TGwSocketId::sktAckMatExFtr})
            EXPECT_EQ(!gw->SocketTarget(s).Address.isEmpty(), s == c.opened) << int(s);
        // Closes what may have been opened, so the next case does not begin with a live socket.
        gw->CloseSocket(TGwSocketId::sktAckMatFtr);
        gw->CloseSocket(TGwSocketId::sktAckMatExFtr);
    }
    frmComuXml()->GwRespTimer.stop();
    // Both switches were changed in the loop and are globals too, so they go back to off for the
    // tests that follow.
    EnDMA = PROXYF = false;
    PushServerFtr = savedHost;
}

} // namespace
