// The program in this process, from its entry with the sample settings and
// "autologin", offscreen: it logs in to the gateway simulator and runs the
// post-login steps; then every services slot the program must fill is
// filled. A slot left empty is a service some area asks for and nobody in
// the running program answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include "app/QelProgram.h"
#include "common/Registration.h"
#include "common/SecretStore.h"
#include "gateway/GatewayServices.h"
#include "model/core/Services.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/ShellServices.h"
#include "tests/e2e/E2eKit.h"
#include "tests/support/ScopedRegistry.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace e2e;

// The services slots (the *Services.h structs) the running program fills
// once logged in. Left out, each for its reason:
// - marketdata.FeedForm, marketdata.QuoteBoard: the one quote source the
//   settings choose, and only while it runs;
// - shell.Prompts, views.WebOpener: built-in defaults that tests replace;
// - model.HoldsView, model.RTXHoldsView: their windows, once opened;
// - shell.WavePlayer: filled by the entry, around the program run here.
const char* const kMustFill[] = {
    "model.Gateway",
    "model.ExFtrHoldQuery",
    "model.Transport",
    "model.LoginIdentity",
    "model.ReplayState",
    "model.PhonicOverrides",
    "gateway.ComuShell",
    "gateway.Link",
    "gateway.Session",
    "gateway.Worker",
    "gateway.ComuXml",
    "gateway.AcctViews",
    "gateway.SessionShell",
    "gateway.FileSteps",
    "gateway.XmlReports",
    "gateway.XmlAcct",
    "gateway.XmlAcctRoute",
    "gateway.XOdrSendChecks",
    "gateway.StkReprice",
    "gateway.OdrWorkSteps",
    "gateway.XReportShell",
    "gateway.AckMatShell",
    "gateway.FtrAckMatHandlers",
    "marketdata.QuoteWindows",
    "shell.Comu",
    "shell.QuoteWorker",
    "shell.QuickTrade",
    "shell.AccountViews",
    "shell.EKeys",
    "shell.Modules",
    "shell.LoginGateway",
    "shell.MarketDataLogin",
    "shell.QuickTradeLogin",
    "shell.AccountViewsLogin",
    "shell.QuoteFace",
    "shell.OdrTransport",
    "shell.ConfigNeighbours",
    "shell.EKeyLogin",
    "views.QuickTradeXPL",
};

TEST(SlotCensusTest, AfterLoginEveryServicesSlotTheProgramMustFillIsFilled)
{
    ASSERT_TRUE(EnsureTestApp());
    // No controls registered: whatever the user registered stays out.
    TScopedRegistry registry;
    // The remembered password "autologin" logs in with, kept in this process.
    TMemorySecretStore secrets;
    TRegistration secretsReg(SecretStoreSlot(), &secrets);
    TRecordingPrompts prompts; // every question answered yes
    TRegistration promptsReg(ShellServices().Prompts, &prompts);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = QFileInfo(tmp.path()).canonicalFilePath() + QLatin1Char('/');

    // The gateway simulator with the sample answers and the report streams.
    QProcess gwsim;
    const QByteArray notReady = StartSampleLogin(gwsim, folder);
    ASSERT_TRUE(notReady.isEmpty()) << notReady.constData();
    QByteArray simOut;

    // Once logged in with the day's journals replayed and the three report
    // streams asking for their records, the census; then the orderly stop.
    QStringList filled;
    bool loggedIn = false;
    QTimer poll;
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        simOut += gwsim.readAllStandardOutput();
        const bool streamsIn = simOut.contains("RESUME STK 0\n") && simOut.contains("RESUME FTR 0\n")
                               && simOut.contains("RESUME EXFTR 0\n");
        IComuShell* shell = GatewayServices().ComuShell.Get();
        if (shell && shell->Logined() && LoadAckMatOK() && streamsIn) {
            poll.stop();
            loggedIn = true;
            filled = FilledSlots();
            FrmMain()->doTerminat(QStringLiteral("census"), false);
            return;
        }
        // Two minutes at most.
        if (++polls > 1200) {
            poll.stop();
            if (FrmMain()) FrmMain()->doTerminat(QStringLiteral("no login"), false);
            else QCoreApplication::quit();
        }
    });
    poll.start(100);
    // The program reads its two settings files from the working folder,
    // which its start makes the program folder.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(folder);
    RunQel(folder + QStringLiteral("QEL"), {QStringLiteral("autologin")});
    QDir::setCurrent(cwd);
    gwsim.kill();
    gwsim.waitForFinished(5000);
    ASSERT_TRUE(loggedIn) << "no login; the program said:\n"
                          << (prompts.messages + prompts.questions).join(u'\n').toStdString();

    QStringList empty;
    for (const char* slot : kMustFill)
        if (!filled.contains(QString::fromLatin1(slot))) empty << QString::fromLatin1(slot);
    EXPECT_TRUE(empty.isEmpty()) << "empty after login: " << empty.join(u' ').toStdString();
    // What the program filled goes with its end.
    for (const char* slot : kMustFill) EXPECT_FALSE(FilledSlots().contains(QString::fromLatin1(slot))) << slot;
}

} // namespace
