// The start-up in this process, offscreen: from the program entry to the
// modal login dialog, and the orderly end when the login is cancelled.
#include <gtest/gtest.h>

#include <QLayout>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QtCore/qtestsupport_core.h>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <functional>
#include "shell/settings/DialogConfig.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/problemreport/DialogFtpLog.h"
#include "shell/login/DialogLogin.h"
#include "shell/login/DialogLoginErr.h"
#include "shell/mainwindow/DialogQelClose.h"
#include "shell/login/FormAckMatInit.h"
#include "gateway/link/FormComu.h"
#include "gateway/xml/FormComuXml.h"
#include "shell/certs/FormDWQFSCAPI.h"
#include "shell/mainwindow/FormDebug.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/MainStatusBar.h"
#include "shell/login/FormNewLoadFile.h"
#include "shell/mainwindow/FormSmartTouch.h"
#include "shell/mainwindow/FormSys.h"
#include "views/web/FormWebViews.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/core/ProgramState.h"
#include "shell/mainwindow/Prompts.h"
#include "model/core/QELGlobals.h"
#include "app/QelProgram.h"
#include "quicktrade/products/DialogQTList.h"
#include "quicktrade/settings/DialogQuickTradeQty.h"
#include "quicktrade/registry/FormAllQTControl.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "model/core/Services.h"
#include "tests/support/shell/ShellTestKit.h"
#include "common/Registration.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"
#include "tests/support/TestSupport.h"
#include "common/TextUtil.h"
#include "shell/ShellServices.h"

namespace {

// Runs the whole program in the test process and looks at it while its modal login dialog is open.
// RunQel blocks until the program ends, so each test that reaches the login first builds a
// canceller, whose timer finds the dialog, calls the test's look function and then cancels the
// login. What look sees is kept in the test's local variables and checked after the run, when the
// forms are gone. Prompts go to a recorder that answers yes, so no question holds up the run.
// Files in the program folder supply the settings before the run and the log after it.
class TRecordingPrompts : public IPrompts {
public:
    void ShowMessage(const QString& text) override { messages << text; }
    // Questions land in the same list as plain messages, so an empty list means that neither was
    // shown. The caption is dropped.
    bool Confirm(const QString&, const QString& text) override
    {
        messages << text;
        return true;
    }
    QStringList messages;
};

// Waits for the login dialog, runs look at the program then, cancels the
// login. Gives up (ending the loop) after ten seconds.
class TLoginCanceller : public QObject {
public:
    // The timer starts here but ticks only once an event loop runs, so the canceller has to be
    // built before the blocking RunQel call.
    explicit TLoginCanceller(std::function<void()> look) : look_(std::move(look))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }
    bool Saw() const { return saw_; }

private:
    void Poll()
    {
        // At 20 ms a poll, 500 polls are ten seconds; the next one gives up. saw_ is then still
        // false, which is how a test tells a login that never came from one that was cancelled.
        if (++polls_ > 500) {
            timer_.stop();
            QCoreApplication::quit();
            return;
        }
        // The cast gives null both when no modal window is up and when a different one is, and
        // polling then simply goes on.
        auto* login = qobject_cast<TDlgLogin*>(QApplication::activeModalWidget());
        if (!login || !login->isVisible()) return;
        // Stopped before look_ runs: look_ may spin the event loop itself, as the lamp test does,
        // and a tick in there would enter Poll again.
        timer_.stop();
        saw_ = true;
        look_();
        // The dialog is used again after look_, so look_ must not delete it.
        login->LMDButton1->click();
    }

    std::function<void()> look_;
    QTimer timer_;
    int polls_ = 0;
    bool saw_ = false;
};

QString TodayLog(const TProgramFolder& folder)
{
    // The program log; the feed log beside it ends "PLAV.log".
    const QStringList logs = QDir(folder.Path("Logs")).entryList({"????????.log"}, QDir::Files);
    // Unless exactly one file matches, the result is empty and the callers' searches in it fail.
    return logs.size() == 1 ? ReadText(folder.Path("Logs/") + logs.first()) : QString();
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        promptsReg = TRegistration(ShellServices().Prompts, &prompts_);
    }
    // Withdrawn here, while the recorder it points to still exists.
    void TearDown() override { promptsReg.Reset(); }

    TRecordingPrompts prompts_;
    TRegistration promptsReg;
};

TEST_F(StartupTest, ReachesTheLoginAndEndsCleanlyWhenItIsCancelled)
{
    TProgramFolder folder;
    WriteText(folder.Path("QELGlobals.ini"), "[Name]\nproduct=QELTEST\n[Params]\nProduct_NO=3\n");
    // A left edge of 100000 lies off the screen, so the saved place cannot be used and the bar
    // should take its default one.
    WriteText(folder.Path("User/iniPos.ini"), "[frmMain]\nLeft=100000\nTop=60\n");

    QStringList missing;
    QString titleAtLogin;
    bool stateAtLogin = false;
    // Findings are gathered by name, so one failed run lists every missing form at once.
    TLoginCanceller canceller([&] {
        // clang-format off
        const std::pair<const char*, const void*> globals[] = {
            {"FrmMain", FrmMain()}, {"FrmSys", FrmSys()}, {"dlgErr", dlgErr()}, {"frmDebug", frmDebug()},
            {"frmWeb_XQry", frmWeb_XQry()}, {"dlgFtpLog", dlgFtpLog()}, {"DlgQelClose", DlgQelClose()},
            {"frmWeb_ERadar", frmWeb_ERadar()}, {"frmNewLoadFile", frmNewLoadFile()},
            {"frmDWQFSCAPI", frmDWQFSCAPI()}, {"frmWeb_EXQry", frmWeb_EXQry()},
            {"frm_AllQTControl", frm_AllQTControl()}, {"frmSmartTouch", frmSmartTouch()},
            {"Qface", Qface()}, {"frmCQMod", frmCQMod()}, {"dlgConfig", dlgConfig()}, {"frmAckMatInit", frmAckMatInit()},
            {"dlgQuickTradeSettings", dlgQuickTradeSettings()}, {"dlgQuickTradeQty", dlgQuickTradeQty()},
            {"dlgQTList", dlgQTList()}, {"frmComu", frmComu()}, {"frmComuXml", frmComuXml()},
            {"dlgLoginErr", dlgLoginErr()}, {"dlgLogin", dlgLogin()},
        };
        // clang-format on
        for (const auto& [name, p] : globals)
            if (!p) missing << name;
        // The error list of the auto-created forms took over from the first one.
        if (dlgErr() && dlgErr()->parent() == FrmMain()) missing << "the second dlgErr";
        // Product_NO comes from the ini file written above and IsDemo2 goes with the DEMO2
        // argument, so this covers both ways in.
        stateAtLogin = QELObjCreated() && Product_NO == 3 && IsDemo2 && Services().PhonicOverrides.Get() == &BPMTable();
        if (FrmMain()) {
            titleAtLogin = FrmMain()->windowTitle();
            // The default place leaves 30 pixels of the bar on the screen: on one 1920 wide, x is
            // 1890.
            if (FrmMain()->x() != FrmMain()->screen()->geometry().width() - 30) missing << "the bar's default place";
        }
    });

    const int rc = RunQel(folder.ExePath(), {"DEMO2"});
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(canceller.Saw());
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
    EXPECT_TRUE(stateAtLogin);
    EXPECT_TRUE(titleAtLogin.startsWith("QELTEST V.")) << titleAtLogin.toStdString();
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('\n').toStdString();

    // Everything went with the end: forms, program state, sinks.
    EXPECT_EQ(FrmMain(), nullptr);
    EXPECT_EQ(dlgErr(), nullptr);
    EXPECT_EQ(dlgLogin(), nullptr);
    EXPECT_EQ(frmComu(), nullptr);
    EXPECT_EQ(Qface(), nullptr);
    EXPECT_EQ(dlgQuickTradeSettings(), nullptr);
    EXPECT_FALSE(QELObjCreated());
    EXPECT_EQ(Product_NO, 0);
    // With the program's own sinks withdrawn, both calls must fall back to the default sink;
    // clearing it first leaves just the two new entries to compare.
    DefaultSink().clear();
    AddErr("after");
    QelLog("after");
    EXPECT_EQ(DefaultSink().errors(), QStringList({"after"}));
    EXPECT_EQ(DefaultSink().lines(), QStringList({"after"}));

    const QString log = TodayLog(folder);
    // Pieces of log lines in the order they must appear; parts that change from run to run, such
    // as the version, are left out.
    const char* const inOrder[] = {
        "QEL V.",
        " Started\r\n",
        "TfrmMain.CreateQELObj Z\r\n",
        "QEL Started 1\r\n",
        "ExternalIP=",
        "Left = 100000>",
        "Top = 60\r\n",
        "TFrmMain.FormShow\r\n",
        "TFrmMain.FormShow not dlgLogin.MResult\r\n",
        "TfrmMain.FormCloseQuery\r\n",
        " Save form positions\r\n",
        " Terminating Becouse TFrmMain.FormCloseQuery;T\r\n",
        "TFrmMain.FormClose\r\n",
        "TFrmMain.FormShow > ",
        " Terminated\r\n",
    };
    qsizetype at = 0;
    for (const char* line : inOrder) {
        // The search resumes at the start of the last match, not behind it, so neighbouring pieces
        // may share text. A missing piece leaves the position alone, and the later ones are still
        // checked.
        const qsizetype found = log.indexOf(QString::fromUtf8(line), at);
        EXPECT_GE(found, 0) << "missing or out of order: " << line << "\n" << log.toStdString();
        if (found >= 0) at = found;
    }
    EXPECT_TRUE(QFileInfo::exists(folder.Path("QEL.ini")));
    // The test wrote neither of these two files, so finding them shows that the run made them.
    EXPECT_TRUE(ReadText(folder.Path("User/config.ini")).contains("IniCopyLevel=1"));
}

// Every area fills its slots while the program runs and empties them as it
// ends: what is left is the test's own prompts.
TEST_F(StartupTest, TheProgramLeavesEverySlotAsItFoundIt)
{
    TProgramFolder folder;
    WriteText(folder.Path("QELGlobals.ini"), "[Name]\nproduct=QELTEST\n[Params]\nProduct_NO=3\n");
    // Taken with the fixture's prompts already registered, which is why that one slot is expected
    // in the list.
    const QStringList before = FilledSlots();
    QStringList atLogin;
    TLoginCanceller canceller([&] { atLogin = FilledSlots(); });
    EXPECT_EQ(RunQel(folder.ExePath(), {"DEMO2"}), 0);
    ASSERT_TRUE(canceller.Saw());
    for (const char* slot : {"model.Gateway", "model.LoginIdentity", "gateway.ComuShell", "gateway.Session",
                             "shell.Modules", "shell.LoginGateway", "common.LogSink", "common.ErrorSink"})
        EXPECT_TRUE(atLogin.contains(QString::fromLatin1(slot))) << slot;
    EXPECT_EQ(before, QStringList{QStringLiteral("shell.Prompts")});
    // Comparing the whole list also catches a slot outside the sample above that was left filled.
    EXPECT_EQ(FilledSlots(), before);
}

TEST_F(StartupTest, TheBarFollowsTheLanguageSetting)
{
    TProgramFolder folder;
    WriteText(folder.Path("QELGlobals.ini"), "[Params]\nisCHT=0\n");
    QString hint;
    // The hint has to be copied during the run, because the main form is gone once RunQel returns.
    TLoginCanceller canceller([&] { hint = FrmMain()->btn_Close->toolTip(); });
    EXPECT_EQ(RunQel(folder.ExePath(), {}), 0);
    EXPECT_EQ(hint, QStringLiteral("关闭"));
    EXPECT_TRUE(GetIsCHT()) << "the setting went back with the program state";
}

TEST_F(StartupTest, AFailedStartShowsWhyAndLeavesNothingBehind)
{
    TProgramFolder folder;
    // A folder with the file's name makes the read fail. No canceller is needed, since the run is
    // to end with code 1 before any login.
    QDir().mkpath(folder.Path("QELGlobals.ini")); // cannot be read as a file
    EXPECT_EQ(RunQel(folder.ExePath(), {}), 1);
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages.first().contains("QELGlobals.ini")) << prompts_.messages.first().toStdString();
    EXPECT_EQ(FrmMain(), nullptr);
    EXPECT_EQ(frmCQMod(), nullptr);
    EXPECT_FALSE(QELObjCreated());
}

TEST_F(StartupTest, TheCloseButtonBeforeLoginEndsTheProgram)
{
    TProgramFolder folder;
    // The canceller still clicks its own button afterwards. The log tells which came first: the
    // reason is btn_CloseClick here, but TFrmMain.FormCloseQuery when only the login is cancelled.
    TLoginCanceller canceller([] { FrmMain()->btn_Close->click(); });
    EXPECT_EQ(RunQel(folder.ExePath(), {}), 0);
    EXPECT_TRUE(TodayLog(folder).contains("Terminating Becouse btn_CloseClick;T\r\n"));
}

// Waits with the event loop going; false after twenty seconds.
bool WaitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }

// The colour the user sees at the middle of a lamp of the status bar.
QColor SeenColor(QWidget* bar, QWidget* lamp)
{
    // The bar stays hidden in its panel: lay it out as it would be shown.
    if (bar->layout()) {
        // Takes the larger value in each direction: a hint of 480 by 30 becomes 600 by 30.
        bar->resize(bar->sizeHint().expandedTo(QSize(600, 24)));
        // Applies the layout at once; otherwise the lamp could still have its old position when it
        // is mapped below.
        bar->layout()->activate();
    }
    const QImage image = bar->grab().toImage();
    // Widget positions are in logical pixels but the image is in device pixels: at a ratio of 2,
    // the point (30, 12) is read at (60, 24).
    const QPoint at = lamp->mapTo(bar, lamp->rect().center()) * image.devicePixelRatio();
    return image.pixelColor(at);
}

// For the screenshots: the status bar as painted, when QEL_SHOT_DIR is set.
void SaveShot(QWidget* bar, const char* name)
{
    const QString dir = qEnvironmentVariable("QEL_SHOT_DIR");
    if (!dir.isEmpty()) bar->grab().save(dir + u'/' + QLatin1String(name));
}

TEST_F(StartupTest, TheStatusBarLampsFollowTheXmlGatewaySockets)
{
    TProgramFolder folder;
    WriteText(folder.Path("QELGlobals.ini"), "[Params]\nProduct_NO=3\n");
    QTcpServer gateway;
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> peers;
    // One signal may stand for several waiting connections, so the queue is emptied each time. The
    // sockets belong to the server, and the list only refers to them.
    QObject::connect(&gateway, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = gateway.nextPendingConnection()) peers << s;
    });
    QStringList seen;
    QStringList texts;
    TLoginCanceller canceller([&] {
        TMainStatusBar* bar = FrmMain()->stsbar;
        TfrmComuXml* xml = frmComuXml();
        // Leaving early keeps the list of colours empty, so the comparison after the run fails.
        if (!bar || !xml) return;
        bar->resize(bar->sizeHint());
        const auto colors = [&] {
            return SeenColor(bar, bar->pl800).name() + u' ' + SeenColor(bar, bar->pl801).name();
        };
        seen << colors();
        SaveShot(bar, "lamps-1-start.png");
        texts << bar->lbCurrentTime->toolTip() << bar->lbSeqNoLeft->toolTip() << bar->plVYN->text()
              << bar->pl101->toolTip();

        // The order socket connects, then the gateway drops it.
        xml->SktGwOrder.Target.Host = QStringLiteral("127.0.0.1");
        xml->SktGwOrder.Target.Port = gateway.serverPort();
        xml->StartGwOrderWatch();
        // The result is not checked here: if the wait times out, the wrong colour is recorded and
        // shows up in the final comparison.
        WaitUntil([&] { return SeenColor(bar, bar->pl800) == QColor(Qt::blue); });
        seen << colors();
        SaveShot(bar, "lamps-2-order-connected.png");
        xml->SktGwResp.Target.Host = QStringLiteral("127.0.0.1");
        xml->SktGwResp.Target.Port = gateway.serverPort();
        xml->StartResp();
        WaitUntil([&] { return SeenColor(bar, bar->pl801) == QColor(Qt::blue); });
        seen << colors();
        SaveShot(bar, "lamps-3-both-connected.png");
        // A client can count as connected before the server has handed over its socket; without
        // this wait, one peer could be missed when they are dropped.
        WaitUntil([&] { return peers.size() == 2; });
        // Closing the server only stops it listening. Accepted connections stay open, so each peer
        // is aborted separately, after new ones can no longer get in.
        gateway.close();
        for (QTcpSocket* p : peers) p->abort();
        WaitUntil([&] { return SeenColor(bar, bar->pl800) == QColor(Qt::red) && SeenColor(bar, bar->pl801) == QColor(Qt::red); });
        seen << colors();
        SaveShot(bar, "lamps-4-dropped.png");
        xml->GwOrderTimer.stop();
        xml->GwRespTimer.stop();
        xml->ckGwRespTimer.stop();
    });
    EXPECT_EQ(RunQel(folder.ExePath(), {}), 0);
    ASSERT_TRUE(canceller.Saw());
    // One entry for each stage, with the order lamp first and the response lamp second: black
    // before any connection, blue when connected, red when dropped.
    EXPECT_EQ(seen, (QStringList{"#000000 #000000", "#0000ff #000000", "#0000ff #0000ff", "#ff0000 #ff0000"}));
    EXPECT_EQ(texts, (QStringList{"交易中台時間", "剩餘委託序號", "無報價", "APGW 101 委託連線"}));
}

} // namespace
