// The site settings read at start: every key's default and derived rules,
// the lists filled from the settings, the one-time copy of older user
// settings, the reload list and the command-line switches.
#include <gtest/gtest.h>

#include <functional>
#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "model/market/ExCTypes.h"
#include "model/market/Phonics.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "model/core/Services.h"
#include "tests/support/shell/ShellTestKit.h"
#include "gateway/session/SessionGlobals.h"
#include "shell/settings/SiteSettings.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/trading/TouchDefs.h"
#include "common/WenloIni.h"

namespace {

// One row of the table below. Only a few settings come back in the returned TMainSettings, while
// the rest land in program-wide names, so a check gets the struct as its argument and reads
// everything else directly.
struct TReadCase {
    const char* name;
    const char* globals; // nullptr: no "QELGlobals.ini" at all
    const char* qel;     // nullptr: no "QEL.ini"
    TDateTime clock;     // program clock (UTC+8)
    // Runs after ReadGlobals has finished, while the program folder and the pinned clock are still
    // in place. It may also look at the lines ReadGlobals left in DefaultSink.
    std::function<void(const TMainSettings&)> check;
};

// The hour defaults to 09:00, which is enough for rules that look only at the date. The reload
// case passes its own hour because its result depends on the time of day.
TDateTime At(int y, int m, int d, int hh = 9, int nn = 0) { return EncodeDate(y, m, d) + EncodeTime(hh, nn, 0, 0); }

// The settings and the log sink outlive a single test, so each case has to start from the defaults
// and put them back afterwards. Otherwise a value set by one row, such as Product_NO=4, could
// decide the derived defaults of the next.
class ReadGlobalsTest : public ::testing::TestWithParam<TReadCase> {
protected:
    void SetUp() override
    {
        DestroyQELObj(); // every setting at its default
        DefaultSink().clear();
    }
    void TearDown() override { DestroyQELObj(); }
};

TEST_P(ReadGlobalsTest, Reads)
{
    const TReadCase& c = GetParam();
    // The folder has to exist before the two ini objects are built, since those are opened by bare
    // file name while the texts are written through the folder's path.
    TProgramFolder folder;
    // A null text leaves the file absent, which is a different case from a file that exists but is
    // empty.
    if (c.globals) WriteText(folder.Path(QStringLiteral("QELGlobals.ini")), QString::fromUtf8(c.globals));
    if (c.qel) WriteText(folder.Path(QStringLiteral("QEL.ini")), QString::fromUtf8(c.qel));
    // The clock must be pinned before ReadGlobals runs, because ContinuesTrade and ReloadList are
    // worked out from the current time during the read.
    ScopedClock clock = ScopedClock::atUtc8(c.clock);
    const TWenloIni globals(QStringLiteral("QELGlobals.ini"));
    const TWenloIni qel(QStringLiteral("QEL.ini"));
    const TMainSettings main = ReadGlobals(globals, qel);
    c.check(main);
}

// In the ini texts a switch is written as -1 for on and 0 for off. Each row sets only the keys its
// rule needs, so everything it leaves out is at its default.
const TReadCase kReadCases[] = {
    {"NoFilesAtAll", nullptr, nullptr, At(2024, 5, 2),
     [](const TMainSettings& m) {
         EXPECT_EQ(Product_NO, 0);
         EXPECT_FALSE(PROXY);
         EXPECT_FALSE(PROXYF);
         EXPECT_TRUE(OnlyFtr);
         EXPECT_FALSE(EnStk);
         EXPECT_TRUE(EnFtr);
         EXPECT_FALSE(EnForeign);
         EXPECT_FALSE(EnDMA);
         EXPECT_EQ(ResetTime, "0530");
         EXPECT_EQ(QStringList({ClsBegin0, ClsEnd0, ClsBegin, ClsEnd, ClsBegin1, ClsEnd1}),
                   QStringList({"0740", "0745", "0820", "0825", "2055", "2100"}));
         EXPECT_EQ(AP_ID, "QK");
         EXPECT_EQ(DMA_AP_ID, "I");
         EXPECT_EQ(EXT_AP_ID, "ZW");
         // This default depends on the edition: it is 20 for Product_NO 0, while the Product_NO 3
         // row below gets 0 without writing any key for it.
         EXPECT_EQ(QTDTime, 20);
         EXPECT_EQ(ProxyPemlo, 904);
         EXPECT_EQ(QList<int>({PROXY900, PROXY901, PROXY902, PROXY903, PROXY904, PROXY905}),
                   QList<int>({900, 901, 902, 903, 904, 905}));
         EXPECT_EQ(QList<int>({skttimeout, sktreconntime, RetType, zipport, ziptimeout}),
                   QList<int>({45, 3, 2, 10000, 60}));
         EXPECT_TRUE(External);
         EXPECT_TRUE(EnChgAcc);
         EXPECT_TRUE(EnCutXOrd);
         EXPECT_TRUE(isAutoUpdateFile);
         EXPECT_EQ(XPLfun, 225);
         EXPECT_EQ(AccLen, 7);
         EXPECT_DOUBLE_EQ(QTUpperlimit, 1.3);
         EXPECT_EQ(FtrBranchId, "098");
         EXPECT_EQ(QELServerIP, "127.0.0.1");
         EXPECT_EQ(QELServerPORT, "80");
         EXPECT_EQ(m.shttps, "http");
         EXPECT_FALSE(m.OldGetFile);
         EXPECT_TRUE(GetIsCHT());
         EXPECT_TRUE(StopLossEnabled);
         EXPECT_TRUE(ContinuesTrade);
         // With no host configured the list still holds one empty entry rather than being empty,
         // so code that takes the first host always finds an element.
         EXPECT_EQ(FeedHostList(), QStringList({QString()}));
         EXPECT_EQ(PatsReqAccNo, "admin");
         EXPECT_EQ(PatsReqPW, "27390958");
         EXPECT_TRUE(TouchSettingsFile().endsWith("/QELGlobals.ini"));
         // The values in force are logged even when they are defaults and no file was read.
         EXPECT_TRUE(DefaultSink().lines().contains("ResetTime : 0530"));
         EXPECT_TRUE(DefaultSink().lines().contains("QELServerIP:QELServerPORT = 127.0.0.1:80"));
     }},
    {"OtherEditionsTradeForeignFuturesUnlessTold", "[Params]\nProduct_NO=3\n", nullptr, At(2024, 5, 2),
     [](const TMainSettings&) {
         EXPECT_EQ(Product_NO, 3);
         EXPECT_FALSE(OnlyFtr);
         // Nothing in the file sets EnForeign. Product_NO 3 makes OnlyFtr false, and the default
         // of EnForeign is the opposite of OnlyFtr. The next row writes OnlyFtr=-1 with the same
         // edition and gets false, so the default follows OnlyFtr and not the edition number.
         EXPECT_TRUE(EnForeign);
         EXPECT_EQ(QTDTime, 0);
         EXPECT_EQ(ProxyPemlo, 904);
     }},
    {"OnlyFtrSetsTheForeignDefault", "[Params]\nProduct_NO=3\nOnlyFtr=-1\n", nullptr, At(2024, 5, 2),
     [](const TMainSettings&) { EXPECT_FALSE(EnForeign); }},
    {"EditionFourReportsOn902", "[Params]\nProduct_NO=4\n", nullptr, At(2024, 5, 2),
     [](const TMainSettings&) { EXPECT_EQ(ProxyPemlo, 902); }},
    {"AWrittenPortWins", "[Params]\nProduct_NO=4\n[Proxy]\nProxyPemlo=1904\nPROXY901=7901\n", nullptr, At(2024, 5, 2),
     [](const TMainSettings&) {
         // Edition 4 alone would give 902, as the row above shows. The derived port is only a
         // default, so a ProxyPemlo key in the [Proxy] section replaces it.
         EXPECT_EQ(ProxyPemlo, 1904);
         EXPECT_EQ(PROXY901, 7901);
     }},
    {"DebugTurnsTheCertificateSwitchOff", "[Params]\nEnDebug=-1\nExternal=-1\n", nullptr, At(2024, 5, 2),
     [](const TMainSettings&) {
         EXPECT_TRUE(EnDebug);
         // The file asks for External=-1, yet EnDebug overrides it. The debug rule therefore has
         // to be applied after the key is read, not as its default.
         EXPECT_FALSE(External);
     }},
    {"SubAccountsTurnTheAccountOrderOff", "[Params]\nEnFtrSubacc=-1\nEnChgAcc=-1\n", "[Params]\nEnChgAcc=-1\n",
     At(2024, 5, 2), [](const TMainSettings&) { EXPECT_FALSE(EnChgAcc); }},
    {"TheInstallationMayTurnTheAccountOrderOff", "[Params]\nEnChgAcc=-1\n", "[Params]\nEnChgAcc=0\n", At(2024, 5, 2),
     [](const TMainSettings&) { EXPECT_FALSE(EnChgAcc); }},
    {"TheInstallationCannotTurnItOnAgainstTheSite", "[Params]\nEnChgAcc=0\n", "[Params]\nEnChgAcc=-1\n", At(2024, 5, 2),
     [](const TMainSettings&) { EXPECT_FALSE(EnChgAcc); }},
    {"FeedHostsStartWithTheFirstEvenWhenMissing",
     "[Params]\nPLAVHost2=10.0.0.2:9000\nPLAVHost3=\nPLAVHost5=10.0.0.5:9000\nPLAVHost100=x\n", nullptr, At(2024, 5, 2),
     [](const TMainSettings&) {
         // The first host keeps its place even when its key is missing, here as an empty string.
         // From the second on, missing or empty hosts are skipped, so PLAVHost3 leaves no gap and
         // PLAVHost5 becomes the third entry. PLAVHost100 is not picked up although it has a
         // value.
         EXPECT_EQ(FeedHostList(), QStringList({"", "10.0.0.2:9000", "10.0.0.5:9000"}));
     }},
    {"ContinuousTradingFromItsDateOn", nullptr, nullptr, At(2020, 3, 23),
     [](const TMainSettings&) { EXPECT_TRUE(ContinuesTrade); }},
    {"NoContinuousTradingTheDayBefore", nullptr, nullptr, At(2020, 3, 22),
     [](const TMainSettings&) { EXPECT_FALSE(ContinuesTrade); }},
    {"SimplifiedChinese", "[Params]\nisCHT=0\n", nullptr, At(2024, 5, 2),
     [](const TMainSettings&) {
         EXPECT_FALSE(GetIsCHT());
         // The language switch also has to reach DispStr, which converts the traditional text to
         // simplified at the moment of display.
         EXPECT_EQ(DispStr(QStringLiteral("關閉")), QStringLiteral("关闭"));
     }},
    {"SigningUrlsReadOnlyWithTheirSwitch",
     "[Params]\nFSCAPIURL=https://ca.example/a\nDWQFSCAPI=-1\nDWQFSCAPIURL=https://ca.example/b\n", nullptr,
     At(2024, 5, 2),
     [](const TMainSettings&) {
         EXPECT_FALSE(FSCAPI);
         // The URL is in the file, but its switch FSCAPI is off, so it is not taken over. The
         // second URL has DWQFSCAPI=-1 beside it and is read.
         EXPECT_EQ(FSCAPIURL, "");
         EXPECT_EQ(DWQFSCAPIURL, "https://ca.example/b");
     }},
    {"InstallationKeysComeFromQelIni", "[Params]\nEnDMA=-1\n[QELServer]\nIP=10.9.9.9\n",
     "[Params]\nEnDMA=-1\n[QELServer]\nIP=10.1.2.3\nPORT=8080\nshttps=https\n", At(2024, 5, 2),
     [](const TMainSettings& m) {
         EXPECT_TRUE(EnDMA);
         EXPECT_EQ(QELServerIP, "10.1.2.3");
         EXPECT_EQ(QELServerPORT, "8080");
         EXPECT_EQ(m.shttps, "https");
     }},
    {"TheSiteCannotSwitchDirectOrdersOn", "[Params]\nEnDMA=-1\n", nullptr, At(2024, 5, 2),
     [](const TMainSettings&) { EXPECT_FALSE(EnDMA); }},
    {"PastReloadsAreDroppedAtOnce", "[lates]\nreloadP08=0600;1200;2300;1300\nlates_Enabled=-1\n", nullptr,
     At(2024, 5, 2, 12, 0),
     [](const TMainSettings&) {
         EXPECT_TRUE(lates_Enabled);
         // The setting keeps its text as written, and only the working copy in ReloadList is
         // trimmed.
         EXPECT_EQ(reloadP08, "0600;1200;2300;1300");
         // At 12:00 the entries 0600 and 1200 are dropped, since a time equal to now counts as
         // past. The remaining 2300 and 1300 stay in their written order, unsorted, and each gets
         // a closing semicolon.
         EXPECT_EQ(ReloadList, "2300;1300;");
         EXPECT_TRUE(DefaultSink().lines().contains("lates_reloadP08 = 0600;1200;2300;1300"));
     }},
    // No login variant but -1, 0 and 1: another would leave an accepted
    // login waiting for a file loading that nothing starts.
    {"AnUnknownLoginTypeIsLoggedAndTakesTheDefault", "[Params]\nQELLoginType=5\n", nullptr, At(2024, 5, 2),
     [](const TMainSettings&) {
         EXPECT_EQ(QELLoginType, 0);
         // The lines are joined first because the check looks for a fragment inside a line,
         // whereas contains on the list itself would need a whole line to match.
         EXPECT_TRUE(DefaultSink().lines().join('\n').contains("QELLoginType=5")) << DefaultSink().lines().join('\n').toStdString();
     }},
    {"ANegativeUnknownLoginTypeTakesTheDefault", "[Params]\nQELLoginType=-2\n", nullptr, At(2024, 5, 2),
     [](const TMainSettings&) { EXPECT_EQ(QELLoginType, 0); }},
    {"TheKnownLoginTypesStand", "[Params]\nQELLoginType=-1\n", nullptr, At(2024, 5, 2),
     [](const TMainSettings&) {
         EXPECT_EQ(QELLoginType, -1);
         // A valid value must not be reported, so the name of the key may not appear anywhere in
         // the log.
         EXPECT_FALSE(DefaultSink().lines().join('\n').contains("QELLoginType"));
     }},
    {"ValuesThatDoNotReadTakeTheDefault", "[Params]\nProduct_NO=abc\nAccLen=\nEnStk=maybe\nQTUpperlimit=x\n", nullptr,
     At(2024, 5, 2),
     [](const TMainSettings&) {
         EXPECT_EQ(Product_NO, 0);
         // A key that is present but empty is treated like one that does not parse: AccLen falls
         // back to 7 rather than becoming 0.
         EXPECT_EQ(AccLen, 7);
         EXPECT_FALSE(EnStk);
         EXPECT_DOUBLE_EQ(QTUpperlimit, 1.3);
     }},
    {"SectionsAndKeysInAnyCase", "[PARAMS]\nproduct_no=98\nap_id=ZX\n[proxy]\nproxyip=10.0.0.9\nproxy=-1\n", nullptr,
     At(2024, 5, 2),
     [](const TMainSettings&) {
         EXPECT_EQ(Product_NO, 98);
         EXPECT_EQ(AP_ID, "ZX");
         EXPECT_TRUE(PROXY);
         // PROXYIP is held as bytes, unlike the QString settings around it, so the expected value
         // is a QByteArray.
         EXPECT_EQ(PROXYIP, QByteArray("10.0.0.9"));
     }},
    {"ApplicationIdsAndTheModelsSettings",
     "[Params]\nAP_ID=QA\nDMA_AP_ID=J\nEXT_AP_ID=ZY\nFtrBranchId=099\nResetTime=0600\nnet_seqno=QA9\n"
     "Newapcode=-1\nFtrCompanyCode=6460\nPatsReqAccNo=pats\nPatsReqPW=pw1\nAutoXPLID=123,456\nOldGetFile=-1\n"
     "QuoteServerIP=10.0.0.7\n[Pemlo]\nfcm_no=F008\n",
     nullptr, At(2024, 5, 2),
     [](const TMainSettings& m) {
         EXPECT_EQ(AP_ID, "QA");
         EXPECT_EQ(DMA_AP_ID, "J");
         EXPECT_EQ(EXT_AP_ID, "ZY");
         EXPECT_EQ(FtrBranchId, "099");
         EXPECT_EQ(ResetTime, "0600");
         EXPECT_EQ(net_seqno, "QA9");
         EXPECT_TRUE(Newapcode);
         EXPECT_EQ(FtrCompanyCode, "6460");
         EXPECT_EQ(PatsReqAccNo, "pats");
         EXPECT_EQ(PatsReqPW, "pw1");
         EXPECT_EQ(fcm_no, "F008");
         EXPECT_EQ(QuoteServerIP, "10.0.0.7");
         EXPECT_EQ(m.AutoXPLID, "123,456");
         EXPECT_TRUE(m.OldGetFile);
         // The password is read into PatsReqPW above, but its value may not turn up in any log
         // line. Keep this check when adding settings to the logged ones.
         EXPECT_FALSE(DefaultSink().lines().join('\n').contains("pw1"));
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TReadCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.name; }

// The name of each row becomes part of the test name, so GoogleTest requires it to be unique
// within the table and made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(Cases, ReadGlobalsTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// This is a plain TEST, so the SetUp and TearDown of the fixture with the same name do not run for
// it. That is why it calls DestroyQELObj itself at the end.
TEST(ReadGlobalsTest, QuoteServerKeepsItsValueWhenNotSet)
{
    TProgramFolder folder;
    const TWenloIni globals(QStringLiteral("QELGlobals.ini"));
    const TWenloIni qel(QStringLiteral("QEL.ini"));
    // Set before the read on purpose: when the key is missing, ReadGlobals must leave the current
    // value alone instead of clearing it.
    QuoteServerIP = QStringLiteral("10.0.0.8");
    ReadGlobals(globals, qel);
    EXPECT_EQ(QuoteServerIP, "10.0.0.8");
    DestroyQELObj();
}

// ---- Lists of the settings -------------------------------------------------

class StartListsTest : public ::testing::Test {
protected:
    // May be called several times in one test. Each call rewrites the file, opens it with a new
    // ini object and loads the lists again, so the lists must be replaced and not added to. An
    // empty text stands for a settings file without any section.
    void Load(const QString& globalsText)
    {
        WriteText(folder_.Path(QStringLiteral("QELGlobals.ini")), globalsText);
        const TWenloIni globals(QStringLiteral("QELGlobals.ini"));
        LoadStartLists(globals);
    }
    // GoogleTest calls this before the fixture's members are destroyed, so the lists are freed
    // while state_ and folder_ still exist.
    void TearDown() override { FreeStartLists(); }

    // Declared before state_, and members are destroyed in reverse order, so the folder outlasts
    // the program state.
    TProgramFolder folder_;
    ScopedProgramState state_;
};

// Flattens the list to id plus caption, so that 0=現股 becomes "0現股" and one comparison covers
// content, order and count.
QStringList OTypeIds()
{
    QStringList ids;
    for (qsizetype i = 0; i < OTypes().count(); ++i) ids << OTypes().GetOType(i)->IdCaption();
    return ids;
}

TEST_F(StartListsTest, OrderTypesFromTheSettingsOrBuiltIn)
{
    Load(QString());
    EXPECT_EQ(OTypeIds(), QStringList({"0現股", "3融資", "4融券", "9當沖"}));

    // A section with keys replaces the built-in types as a whole: 融資, 融券 and 當沖 are gone, not
    // merged with the new ones.
    Load(QStringLiteral("[OdrTypes]\n0=現股\nA=借券\n"));
    EXPECT_EQ(OTypeIds(), QStringList({"0現股", "A借券"}));

    // Keys that are all blank leave no type at all.
    Load(QStringLiteral("[OdrTypes]\n  =現股\n"));
    EXPECT_TRUE(OTypeIds().isEmpty());
}

TEST_F(StartListsTest, PhoneticOverridesFirstValueWins)
{
    // 電 is 5 (ㄉ) in the table; the site makes it 9.
    Load(QStringLiteral("[BPMs]\n電=9\n"));
    // Loading also registers the table with the program's services, and GetPhonicCode goes by that
    // registration. The pointer has to be the very table that BPMTable returns.
    EXPECT_EQ(Services().PhonicOverrides.Get(), &BPMTable());
    EXPECT_EQ(GetPhonicCode(ToAnsi(QStringLiteral("電"))), 9);

    // An empty value does not count as the first one, so "3" is used and the later "4" is ignored.
    TBPMTable table;
    table.Add("a", "");
    table.Add("a", "3");
    table.Add("a", "4");
    EXPECT_EQ(table.PhonicOverride("a"), QByteArray("3"));

    // TearDown frees the lists again after this, so FreeStartLists has to stand being called
    // twice. It must also clear the registered pointer, after which the lookup returns to the
    // built-in code 5.
    FreeStartLists();
    EXPECT_EQ(Services().PhonicOverrides.Get(), nullptr);
    EXPECT_EQ(GetPhonicCode(ToAnsi(QStringLiteral("電"))), 5);
}

TEST_F(StartListsTest, CommodityTypesOnlyWhenTheSectionHasKeys)
{
    Load(QString());
    // Without keys there is no list object at all, not an empty one, so callers have to test the
    // pointer before using it.
    EXPECT_EQ(ExCTYPEs(), nullptr);
    Load(QStringLiteral("[ExCTYPE]\nIDX=指數\nENG=能源\n"));
    ASSERT_NE(ExCTYPEs(), nullptr);
    EXPECT_EQ(ExCTYPEs()->FindExCTYPEById(QStringLiteral("ENG"))->Caption(), QStringLiteral("能源"));
}

TEST_F(StartListsTest, SourcesGroupsAndDayTradeAccounts)
{
    Load(QStringLiteral("[source]\n H =網路\nH=電話\nQ=語音\n[Params]\nMarkDayTradeAccNos=0012345, 0067890,\n"));
    // Keys are trimmed before they are compared, so " H " and "H" are the same source and the
    // first caption, 網路, stays.
    EXPECT_EQ(SourceNames().Entries(), QStringList({"H:網路", "Q:語音"}));
    EXPECT_EQ(EStkGroups().Entries(), QStringList({"空白:全市場"}));
    // The accounts are split at commas and trimmed, and the empty piece after the last comma is
    // dropped.
    EXPECT_EQ(MarkDayTradeAccList(), QStringList({"0012345", "0067890"}));

    EXPECT_EQ(SourceIDMap().Entries().size(), 44);
    EXPECT_EQ(SourceIDMap().Entries().first(), "H:HM");
    EXPECT_EQ(SourceIDMap().Entries().last(), "@:EK");
    // Source codes are case-sensitive: "g" and "G" are different sources. A code that is not in
    // the map, such as "%", comes back unchanged.
    EXPECT_EQ(SourceCodeOf("g"), "DG");
    EXPECT_EQ(SourceCodeOf("G"), "FG");
    EXPECT_EQ(SourceCodeOf("%"), "%");
}

// ---- One-time copy of older user settings -------------------------------------

TEST(CopyOldUserSettingsTest, FreshInstallGetsEveryDefaultOnce)
{
    TProgramFolder folder;
    WriteText(folder.Path(QStringLiteral("QEL.ini")),
              QStringLiteral("[USER]\nLastLoginID=A123\nLastLoginPW=c2VjcmV0\n"
                             "[Quick Trade]\nMaxQty=9\nQty1=2\nEnStopLoss=-1\nFont=Arial,12,clRed,1,0,0,0\n"
                             "[Quick Trade HotKey]\nEnGoCeil=-1\nGoCeil=F5\n"));
    const TWenloIni qel(QStringLiteral("QEL.ini"));
    TWenloIni config(folder.Path(QStringLiteral("config.ini")));

    CopyOldUserSettings(qel, config);
    // This level is the mark that the copy has been done, and it is what makes the second call
    // further down do nothing.
    EXPECT_EQ(config.ReadInteger("Params", "IniCopyLevel", 0), 1);
    EXPECT_EQ(config.ReadString("USER", "LastLoginID", ""), "A123");
    EXPECT_EQ(config.ReadString("USER", "LastBranchID", ""), "xx");
    EXPECT_EQ(config.ReadString("USER", "LastLoginPW", "absent"), "absent"); // passwords stay out of files
    EXPECT_EQ(config.ReadInteger("Quick Trade", "MaxQty", 0), 9);
    // RowHeight is not in QEL.ini, so 24 is a default that the copy wrote. The fallback passed to
    // the read is deliberately a different value here and in the checks below, since otherwise a
    // key that was never written would pass too.
    EXPECT_EQ(config.ReadInteger("Quick Trade", "RowHeight", 0), 24);
    EXPECT_EQ(config.ReadString("Quick Trade", "Qty1", ""), "2");
    EXPECT_EQ(config.ReadString("Quick Trade", "Qty19", ""), "55");
    EXPECT_TRUE(config.ReadBool("Quick Trade", "EnStopLoss", false));
    EXPECT_TRUE(config.ReadBool("Quick Trade", "LastWindowsPos", false));
    EXPECT_FALSE(config.ReadBool("Quick Trade", "Sel17", true));
    EXPECT_EQ(config.ReadFont("Quick Trade", "Font", std::nullopt)->Name, "Arial");
    EXPECT_TRUE(config.ReadBool("Quick Trade HotKey", "EnGoCeil", false));
    EXPECT_EQ(config.ReadString("Quick Trade HotKey", "GoCeil", ""), "F5");
    EXPECT_FALSE(config.ReadBool("Quick Trade HotKey", "EnBetterBuy", true));
    EXPECT_EQ(config.ReadString("Quick Trade HotKey", "None", "absent"), "absent");

    // Once copied, the user's own settings are never overwritten again.
    config.WriteInteger("Quick Trade", "MaxQty", 3);
    CopyOldUserSettings(qel, config);
    // QEL.ini still says 9, so a second copy would have shown up as 9 here.
    EXPECT_EQ(config.ReadInteger("Quick Trade", "MaxQty", 0), 3);
}

TEST(CopyOldUserSettingsTest, NoFontWithoutOne)
{
    TProgramFolder folder;
    const TWenloIni qel(QStringLiteral("QEL.ini"));
    TWenloIni config(folder.Path(QStringLiteral("config.ini")));
    CopyOldUserSettings(qel, config);
    // The font is the exception to writing every default: with none in the old settings the key
    // stays absent, while TTimeNum beside it still gets its 1000.
    EXPECT_EQ(config.ReadString("Quick Trade", "Font", "absent"), "absent");
    EXPECT_EQ(config.ReadInteger("Quick Trade", "TTimeNum", 0), 1000);
}

// ---- Reload list and command line --------------------------------------------------

TEST(DelReloadP08Test, KeepsLaterTimesUpToTheFirstEmptyField)
{
    // A time is kept only when it is later than now, so "1200" goes at 1200. Kept times are not
    // sorted, and each ends in a semicolon. An empty field ends the list: from "0600;;2300" at
    // 0500 only "0600;" remains, although 2300 is also still to come.
    const struct {
        const char* list;
        const char* now;
        const char* kept;
    } rows[] = {
        {"", "0800", ""},
        {"0600;1200;2300", "1200", "2300;"},
        {"1300;0900;", "0800", "1300;0900;"},
        {"0600;;2300", "0500", "0600;"},
        {"2300", "2359", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(DelReloadP08(r.list, r.now), r.kept) << r.list << " at " << r.now;
}

TEST(ReadSwitchesTest, WholeWordsInAnyCaseAnyPosition)
{
    const struct {
        QStringList args;
        bool demo, demo2, server, autologin;
    } rows[] = {
        {{}, false, false, false, false},
        {{"DEMO"}, true, false, false, false},
        {{"x", "Demo2", "y"}, false, true, false, false},
        {{"demoserver", "AutoLogin"}, false, false, true, true},
        {{"demos", "-demo", "demo=1", "autologins"}, false, false, false, false},
    };
    for (const auto& r : rows) {
        // Every call sets all four switches anew. The last row depends on that, as the row before
        // it has turned two of them on.
        ReadSwitches(r.args);
        EXPECT_EQ(IsDemo, r.demo) << r.args.join(' ').toStdString();
        EXPECT_EQ(IsDemo2, r.demo2) << r.args.join(' ').toStdString();
        EXPECT_EQ(IsDemoServer, r.server) << r.args.join(' ').toStdString();
        EXPECT_EQ(IsAutoLogin, r.autologin) << r.args.join(' ').toStdString();
    }
    // The switches are program-wide, so they are left off for the tests that follow.
    ReadSwitches({});
}

} // namespace

// A setting's name and its member are one value, and ending the program
// state puts settings and session values back, so the next state starts as
// a fresh program does.
TEST(ProgramSettingsTest, EndingTheStateBringsBackEveryDefault)
{
    DestroyQELObj();
    // The second round is the real test: it repeats the checks for defaults after the first round
    // has changed the values and its state has ended.
    for (int round = 0; round < 2; ++round) {
        ScopedProgramState state;
        EXPECT_EQ(AccLen, 7);
        EXPECT_EQ(ClsBegin0, QStringLiteral("0740"));
        EXPECT_EQ(Product_NO, 0);
        EXPECT_FALSE(ConfigLoaded);
        EXPECT_EQ(HostDate, 0);
        EXPECT_EQ(PROXYIP, QByteArray());

        AccLen = 10;
        ClsBegin0 = QStringLiteral("0700");
        Product_NO = 4;
        ConfigLoaded = true;
        HostDate = EncodeDate(2026, 12, 15);
        PROXYIP = "10.0.0.1";
        // Written through the short name and read through the member, which fails if the two are
        // ever separate copies.
        EXPECT_EQ(QelSettings.Site.AccLen, 10);
        EXPECT_EQ(QelSettings.Model.Product_NO, 4);
        EXPECT_TRUE(QelSettings.Session.ConfigLoaded);
    }
    // Checked after the loop, when no program state exists any more, so the reset must come from
    // ending a state and not from starting the next.
    EXPECT_EQ(QelSettings.Site.ClsBegin0, DefaultSettings().Site.ClsBegin0);
    EXPECT_EQ(QelSettings.Session.HostDate, DefaultSettings().Session.HostDate);
}
