// End to end: the program logs in by itself against the gateway simulator
// (the sample "autologin", as ./run.sh starts it, with the quote board on
// the quote simulator), then the main bar's stock quick-trade item opens a
// window. The window comes up bound to the user's account, takes 2330 from
// its look-up edit, and the simulator's quote moves its ladder. The program
// runs in this process, so the test reaches its windows; the password sits
// in a keyring of its own on a private session bus (as in
// test_QuoteBoardEndToEnd.cpp). With QEL_QT_SHOT set the window is saved
// there as a picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "app/QelProgram.h"
#include "quicktrade/FormQuickTrade.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/MainState.h"
#include "shell/mainwindow/Prompts.h"
#include "tests/e2e/E2eKit.h"
#include "tests/support/PeerProcess.h"

namespace {

using namespace e2e;

const char kChildVar[] = "QEL_E2E_QUICKTRADE_CHILD";

// Nobody at the screen: every question is answered yes.
class TYesPrompts : public IPrompts {
public:
    void ShowMessage(const QString& text) override { said << text; }
    bool Confirm(const QString&, const QString& text) override
    {
        said << text;
        return true;
    }
    QStringList said;
};

} // namespace

// ---- The child: runs only on the private bus ------------------------------------------

TEST(E2EQuickTradeChild, TheMainBarOpensABoundWindowWhoseLadderMoves)
{
    if (qgetenv(kChildVar) != "qt") GTEST_SKIP() << "runs as a child";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "qel_e2e";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = QFileInfo(tmp.path()).canonicalFilePath() + QLatin1Char('/');

    // The sample's 2330: reference 1050, limits 950 and 1150, five a tick.
    ASSERT_TRUE(WriteAll(folder + QStringLiteral("quotes.txt"), "quote STK 2330 13=1055 15=4321 23=1050 24=12 33=1060 "
                                                                "34=9\n"));
    QProcess quotesim;
    const QByteArray quoteOut =
        StartPeer(quotesim, QStringLiteral(QEL_QUOTESIM),
                  {QStringLiteral("--stk"), QStringLiteral("0"), QStringLiteral("--estk"), QStringLiteral("0"),
                   QStringLiteral("--ftr"), QStringLiteral("0"), folder + QStringLiteral("quotes.txt")},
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

    ASSERT_TRUE(Place(QStringLiteral(QEL_EXE), folder + QStringLiteral("QEL")));
    QByteArray globals = ReadAll(QStringLiteral(QEL_SOURCE_DIR "/scripts/sample/QELGlobals.ini"));
    SetPort(globals, "PROXY900", gwPort);
    SetPort(globals, "PROXY901", streams.captured(1));
    SetPort(globals, "PROXY902", streams.captured(2));
    SetPort(globals, "PROXY905", streams.captured(3));
    SetPort(globals, "SktQuotePort", stkPort);
    SetPort(globals, "ESktQuotePort", estkPort);
    SetPort(globals, "FtrQuotePort", ftrPort);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(globals.contains("[Quotations]\n"));
    globals.replace("[Quotations]\n", "[Quotations]\nEnQuotations=-1\nsport=0\nfport=0\n");
    globals.replace("[Params]\n", "[Params]\nPLAV=0\n");
    const QString unwritten = WriteLoginSettings(folder, globals);
    ASSERT_TRUE(unwritten.isEmpty()) << unwritten.toStdString();

    TYesPrompts prompts;
    const TRegistration promptsReg(ShellServices().Prompts, &prompts);
    // What the test saw of the window, read while the program runs.
    QPointer<TfrmQuickTrade> window;
    bool opened = false, bound = false, moved = false, timedOut = false;
    QString account, volume;
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!FrmMain || !FrmMain->State().Logined) return;
        if (!opened) {
            opened = true;
            FrmMain->GoMenuAction(QStringLiteral("frmQuickTrade_stk"));
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = qobject_cast<TfrmQuickTrade*>(w); f && f->isVisible()) window = f;
            if (!window) return;
            account = window->cbxAccs()->currentText();
            bound = window->Core().AccObj() != nullptr;
            window->edtStkId()->setText(QStringLiteral("2330"));
            window->edtStkIdChange(QStringLiteral("2330"));
            return;
        }
        if (!window) {
            FrmMain->close();
            return;
        }
        volume = window->Core().SG01.Cells(4, 1);
        if (volume != u"4321") return;
        moved = true;
        watch.stop();
        if (const QByteArray shot = qgetenv("QEL_QT_SHOT"); !shot.isEmpty()) {
            // Let the ladder paint the quote before the picture.
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            window->grab().save(QString::fromLocal8Bit(shot));
        }
        FrmMain->close();
    });
    watch.start();
    QTimer::singleShot(240000, [&] {
        timedOut = true;
        if (FrmMain) FrmMain->close();
    });
    const int rc = RunQel(folder + QStringLiteral("QEL"), {QStringLiteral("autologin")});

    const QString log = Joined(folder + QStringLiteral("Logs/"), QStringLiteral("*.log"));
    gwsim.closeWriteChannel();
    if (!gwsim.waitForFinished(5000)) gwsim.kill();
    quotesim.terminate();
    if (!quotesim.waitForFinished(5000)) quotesim.kill();

    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(timedOut) << log.right(4000).toStdString();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(bound) << prompts.said.join(u'\n').toStdString();
    EXPECT_FALSE(account.isEmpty());
    EXPECT_TRUE(moved) << "SG01 volume: " << volume.toStdString();
    // The window's log line names it, its account and its show.
    const QRegularExpression shown(QStringLiteral("\\{[0-9A-F-]{36}\\};[^;]+;.* > TfrmQuickTrade.FormShow End"));
    EXPECT_TRUE(shown.match(log).hasMatch()) << log.right(4000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("frmQuickTrade.SetStk->E")));
}

// ---- The parent --------------------------------------------------------------------------

TEST(QuickTradeEndToEnd, TheMainBarOpensABoundWindowWhoseLadderMoves)
{
    if (qEnvironmentVariableIsSet(kChildVar)) GTEST_SKIP() << "the child's own run";
    const TChildRun run =
        RunChildOnPrivateBus(kChildVar, QStringLiteral("qt"), QStringLiteral("E2EQuickTradeChild.*"), 420000);
    if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
    ASSERT_TRUE(run.finished) << "the child did not end:\n" << run.out.constData();
    EXPECT_EQ(run.exitCode, 0) << run.out.constData();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.constData();
}
