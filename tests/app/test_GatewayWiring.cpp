// The gateway link's and session's settings as start-up reads them from the
// site settings.
#include <gtest/gtest.h>

#include "gateway/link/FormComu.h"
#include "app/GatewayWiring.h"
#include "shell/mainwindow/MainState.h"
#include "tests/support/shell/ShellTestKit.h"
#include "common/WenloIni.h"

// Writes ini files into a program folder, reads them through a main state and compares the link
// settings built from that state. Each test does this twice: once with the keys present, then with
// the files rewritten without them, which shows the defaults. The ini objects are made before the
// globals are read, and the settings are taken last. The second pass builds a new state, so no
// value read in the first carries over.
TEST(GatewayWiringTest, TheSiteSettingsReachTheLinkAndTheSession)
{
    TProgramFolder folder;
    WriteText(folder.Path("QELGlobals.ini"),
              "[Params]\nEn077=-1\nOldGetFile=-1\nQELLoginType=1\nLoginTimeOut=9000\nPW007=1357\nEnStk=-1\n"
              "EnFtr=0\nEnForeign=0\nClsBegin0=0700\nClsBegin=0800\nMarkDayTradeAccNos=111,222\n"
              "FtrCompanyCode=CO77\nQuoteServerIP=10.3.3.3\n"
              "[Proxy]\nPROXY=-1\n[APGW]\nIP=10.4.4.4\n[ZIP]\nLoadZip=-1\nzipserver=zip.example\nzipport=7001\n"
              "[EKey]\nipurl=http://echo.example/ip\n");
    TMainState state(folder.ExePath());
    state.InitFolders();
    state.CreateIniObjects();
    state.ReadGlobals();
    state.CreateProgramState();
    state.ReadIdentity();
    const TComuSettings s = ComuSettingsFrom(state);
    // Switches are written as numbers: En077=-1 comes out true, EnFtr=0 further down comes out
    // false.
    EXPECT_TRUE(s.En077 && s.OldGetFile && s.PROXY && s.EnStk && s.LoadZip);
    EXPECT_FALSE(s.EnFtr || s.EnForeign);
    EXPECT_EQ(s.QELLoginType, 1);
    EXPECT_EQ(s.LoginTimeOut, 9000);
    EXPECT_EQ(s.PW007, QStringLiteral("1357"));
    EXPECT_EQ(s.ClsBegin0, QStringLiteral("0700"));
    EXPECT_EQ(s.ClsBegin, QStringLiteral("0800"));
    // The comma-separated text is split, so 111,222 gives a list of two entries.
    EXPECT_EQ(s.MarkDayTradeAccNos, (QStringList{QStringLiteral("111"), QStringLiteral("222")}));
    EXPECT_EQ(s.CompanyID, QStringLiteral("CO77"));
    EXPECT_EQ(s.GatewayHost, QStringLiteral("10.4.4.4"));
    EXPECT_EQ(s.QuoteServerIP, QStringLiteral("10.3.3.3"));
    EXPECT_EQ(s.zipserver, QStringLiteral("zip.example"));
    EXPECT_EQ(s.zipport, 7001);
    EXPECT_EQ(s.IpUrl, QStringLiteral("http://echo.example/ip"));
    EXPECT_EQ(s.ExeDir, folder.Path());
    EXPECT_EQ(s.TmpDir, folder.Path("Tmp/"));
    // The settings hold a pointer to the ini object that the state owns, not a copy, so they must
    // not outlive the state.
    EXPECT_EQ(s.Globals, state.iniQELGlobals.get());

    // Without the keys: the defaults.
    WriteText(folder.Path("QELGlobals.ini"), "[Params]\n");
    TMainState bare(folder.ExePath());
    bare.CreateIniObjects();
    bare.ReadGlobals();
    // This state went without the folder, program state and identity steps; the defaults checked
    // below do not depend on them.
    const TComuSettings d = ComuSettingsFrom(bare);
    EXPECT_EQ(d.LoginTimeOut, 25000);
    EXPECT_EQ(d.PW007, QStringLiteral("0000"));
    EXPECT_FALSE(d.En077 || d.PROXY || d.OldGetFile);
}

TEST(GatewayWiringTest, TheSequenceServerAndTheRefusalSettingReachTheLink)
{
    TProgramFolder folder;
    WriteText(folder.Path("QELGlobals.ini"), "[Params]\n");
    WriteText(folder.Path("QEL.ini"), "[QELServer]\nIP=10.5.5.5\n");
    WriteText(folder.Path("User/config.ini"), "[Config]\nEnOdrErr=0\n");
    TMainState state(folder.ExePath());
    state.InitFolders();
    state.CreateIniObjects();
    state.ReadGlobals();
    const TComuSettings s = ComuSettingsFrom(state);
    EXPECT_EQ(s.QELServerIP, QStringLiteral("10.5.5.5"));
    EXPECT_FALSE(s.EnOdrErr);

    // Without the keys: the local server, refusals only logged.
    WriteText(folder.Path("QEL.ini"), "");
    // Emptied, not removed: with no EnOdrErr key to read, the setting goes from the false of the
    // first pass to its default, true.
    WriteText(folder.Path("User/config.ini"), "");
    TMainState bare(folder.ExePath());
    bare.CreateIniObjects();
    bare.ReadGlobals();
    const TComuSettings d = ComuSettingsFrom(bare);
    EXPECT_EQ(d.QELServerIP, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(d.EnOdrErr);
}
