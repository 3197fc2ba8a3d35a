// The quick-trade settings model: every reader against a fresh and a filled
// "User/config.ini", the values the dialog holds, the writers, the values
// the site and the login force, the burst alert on the program clock and
// the save of every key.
#include <gtest/gtest.h>

#include <climits>
#include <tuple>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "gateway/session/SessionGlobals.h"
#include "model/core/QELGlobals.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/settings/QuickTradeKeys.h"
#include "shell/settings/SiteSettings.h"

namespace {

using TSettings = TdlgQuickTradeSettings;

// A program folder with its config and QEL files, the model over them and
// the error list and log recorded.
class QuickTradeSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The config and QEL files are created in this folder, so a test stops here if it could
        // not be made.
        ASSERT_TRUE(dir.isValid());
        errReg = TRegistration(ErrorSinkSlot(), &sink);
        logReg = TRegistration(LogSinkSlot(), &sink);
    }
    void TearDown() override
    {
        // The model was built on references to the two ini objects, so it goes first. The globals
        // below belong to the whole process and would carry over into the next test if they were
        // not put back.
        model.reset();
        errReg.Reset();
        logReg.Reset();
        SetIsCHT(kDefaultIsCHT);
        EnQTStk601 = false;
        StkMulOrdsAllowed = FtrMulOrdsAllowed = false;
        Product_NO = 0;
    }
    // The model over a config file with these lines ("[Quick Trade]" unless
    // the lines name their sections).
    TSettings& Make(const QString& configText = QString())
    {
        // The old model refers to the ini objects replaced below, so it must be destroyed before
        // them. A reference returned by an earlier Make is dead from here on.
        model.reset();
        qel = std::make_unique<TWenloIni>(dir.filePath("QEL.ini"));
        QFile f(dir.filePath("config.ini"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The three bytes are the UTF-8 byte order mark, placed ahead of the text. The file is
        // closed before TWenloIni opens it, so that the whole text is on disk by then.
        f.write(configText.toUtf8().prepend("\xEF\xBB\xBF"));
        f.close();
        config = std::make_unique<TWenloIni>(dir.filePath("config.ini"));
        // The callback stands where the program would write its files; here it just counts, so a
        // test can tell storing a value from asking for a save.
        model = std::make_unique<TSettings>(*config, *qel, dir.path() + '/', [this] { ++saves; });
        return *model;
    }

    QTemporaryDir dir;
    RecordingSink sink;
    TRegistration errReg, logReg;
    std::unique_ptr<TWenloIni> config, qel;
    // Declared after the ini objects, so it is destroyed before them even without TearDown.
    std::unique_ptr<TSettings> model;
    int saves = 0;
};

// A reader and the value it returns, as an integer (booleans 0/1).
struct ReaderCase {
    const char* name;
    std::function<int(const TSettings&)> read;
    // The value expected when the file has no such key.
    int fresh;
};

// Turns a reader's name into a row: R(DelPos, 1) gives the text "DelPos" for failure messages, a
// call of s.DelPos() converted to int, and the expected 1. The conversion lets booleans, numbers
// and enum values share one table.
#define R(reader, fresh)                                                                                               \
    ReaderCase                                                                                                         \
    {                                                                                                                  \
#reader, [](const TSettings& s) { return int(s.reader()); }, fresh                                             \
    }

// clang-format off
const ReaderCase kReaders[] = {
    R(OdrConfirm, 0), R(G233Confirm, 1), R(QTUpdate, 1), R(EnOdrErr, 1), R(QTOdrUpdateRealTime, 0),
    R(MktPos, 0), R(MktEn, 1), R(ToolPos, 0), R(HighLow, 0), R(DelPos, 1), R(MPricePos, 1), R(PricePos, 1),
    R(TimePos, 2), R(HoldPos, 1), R(QTStk601, 0), R(DefOdrType, 0), R(CanUsePos, 1), R(SumPos, 0),
    R(XPLPos, 1), R(DerPos, 0), R(QTFSize, 0), R(TickSharesDisp, 0), R(StkMulPriceLevels, 1),
    R(FtrMulPriceLevels, 1), R(StkMulQty, 0), R(FtrMulQty, 0), R(StopLossOC, 1), R(MktOdrPrice, 0),
    R(QtyPg, 1), R(TTimeNum, 1000), R(COLP_Sal_Color, 0), R(QTQtyAlign, 0), R(FastChgPrice, 0),
    R(MktOdrLimit, olIOC), R(isLimitQty, 0), R(Better, 1),
    R(GetMktOdr, 0), R(GetCQty1, 1), R(GetCQty2, 1), R(GetCQty3, 1), R(GetCQty4, 1), R(GetCQty5, 0),
    R(GetCQty6, 0), R(GetCQty10, 0), R(GetCQty11, 0), R(GetCQty12, 0), R(GetCQty13, 0), R(GetCQty14, 0),
    R(GetCQty15, 0), R(GetCQty16, 0), R(GetCQty17, 0), R(GetCQty18, 0), R(GetCQty19, 0), R(GetCQtyC, 1),
    R(GetEnNoQtyAdd, 1), R(GetSel2, 0), R(GetSel3, 0), R(GetSel4, 0), R(GetSel5, 0), R(GetSel11, 0),
    R(GetSel13, 0), R(GetSel10, 0), R(GetSel12, 0), R(GetSel14, 0), R(GetSel15, 0), R(GetSel16, 0),
    R(GetSel17, 0), R(GetEnZeroQty, 1), R(GetEnableRDel, 0), R(GetEnableADel, 1), R(GetEnableLDel, 1),
    R(GetEnCF, 1), R(GetEnOdr, 0), R(GetEnQtyDealed, 1), R(GetEnRG, 1), R(GetEnableGDel, 0),
    R(GetEnPlusLess, 0), R(GetEnDouble, 0), R(GetEnErrBtn, 1), R(GetAllClientSync, 0), R(GetMaxQty, 9999),
    R(GetDelAllAndTouch, 0), R(GetEnplM002V, 1), R(GetEnInfo, 1), R(GetEnType9Click, 1), R(GetEnRGOdr, 0),
    R(GetEnTypeClick, 0), R(GetEnS001, 1), R(GetEnMFtr, 0), R(GetEnOC, 0), R(GetEnCallPrice, 0),
    R(GetEnFtrStkID, 0), R(GetEnF001, 1), R(GetXPL2, 1), R(GetEnLPClr, 0), R(GetEnNoFrame, 0),
    R(GetEnBtnImg, 0), R(GetLastWindowsPos, 1), R(GetShowCostPriceColor, 1), R(GetCustomTitleSize, 0),
    R(GetCustomTitleFSize, 12), R(GetDrawSalpriceLine, 1), R(GetEnTouchNum, 0), R(GetEnMQTFocus, 0),
    R(GetEnAltChgPrice, 1), R(GetMulOrdsMode, 0), R(GetStkMulOrds, 0), R(GetFtrMulOrds, 0),
    R(GetScopeMulOrds_SP, 0), R(GetEnStopLoss, 0), R(GetEnVRule, 0), R(GetEnLawSync, 0), R(GetEnOCO2, 0),
    R(ChkQty2, 0),
};
// clang-format on

#undef R

} // namespace

TEST_F(QuickTradeSettingsTest, AFreshFileReadsEveryDefault)
{
    Product_NO = 3; // not the main edition, where EnF001 reads false
    TSettings& s = Make();
    for (const ReaderCase& c : kReaders) EXPECT_EQ(c.read(s), c.fresh) << c.name;
    // Checked apart from the table because it returns text. "2" is the code that goes with the
    // StopLossOC choice 1.
    EXPECT_EQ(s.GetQTStopLossOC(), "2");
}

TEST_F(QuickTradeSettingsTest, ReadersGoToTheFileAtEachCall)
{
    TSettings& s = Make();
    EXPECT_EQ(s.PricePos(), 1);
    // The writes go to the ini object the model already holds, with no reload between them and the
    // reads. QTOdrUpdateRealTime lives in the "Config" section, unlike the other two.
    config->WriteInteger("Quick Trade", "PricePos", 2);
    config->WriteBool("Quick Trade", "EnCF", false);
    config->WriteInteger("Config", "QTOdrUpdateRealTime", 250);
    EXPECT_EQ(s.PricePos(), 2);
    EXPECT_FALSE(s.GetEnCF());
    EXPECT_EQ(s.QTOdrUpdateRealTime(), 250);
}

TEST_F(QuickTradeSettingsTest, StoredTextsAndNumbers)
{
    // A missing key and an unreadable one can differ: Better is 1 when missing, but 0 for "x" or
    // an empty text. MaxQty and TTimeNum fall back to 9999 and 1000 in both cases. For MktOdrLimit
    // a number other than 0, such as 7, gives olFOK, while 0 or a text that is no number gives
    // olIOC.
    const struct {
        const char* lines;
        int mktOdrLimit, better, maxQty, tTimeNum;
    } cases[] = {
        {"MktOdrLimit=1\nBetter=3\nMaxQty=50\nTTimeNum=400\n", olFOK, 3, 50, 400},
        {"MktOdrLimit=0\n", olIOC, 1, 9999, 1000},
        {"MktOdrLimit=7\nBetter=x\nMaxQty=lots\nTTimeNum=\n", olFOK, 0, 9999, 1000},
        {"MktOdrLimit=none\nBetter=\n", olIOC, 0, 9999, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        TSettings& s = Make(QStringLiteral("[Quick Trade]\n") + c.lines);
        EXPECT_EQ(s.MktOdrLimit(), c.mktOdrLimit);
        EXPECT_EQ(s.Better(), c.better);
        EXPECT_EQ(s.GetMaxQty(), c.maxQty);
        EXPECT_EQ(s.TTimeNum(), c.tTimeNum);
    }
}

TEST_F(QuickTradeSettingsTest, TheDialogsOwnValuesAreLoadedAtCreation)
{
    // No LoadDialogValues call follows, so what the dialog returns here was read by the
    // constructor. Qty2 is not in the lines and shows its default 5.
    TSettings& s = Make("[Quick Trade]\nQty1=7\nQtyC=3\nMaxQty=80\nBetter=2\nCQty5=1\nCQty1=0\nMulOrdsMode=1\n"
                        "MOTick0=3\nMOQty0=0\nMOTick1=2\nMOQty1=4\nPricePos=2\n");
    EXPECT_EQ(s.DialogText("Qty1"), "7");
    EXPECT_EQ(s.DialogText("Qty2"), "5");
    EXPECT_EQ(s.DialogText("QtyC"), "3");
    EXPECT_EQ(s.DialogText("MaxQty"), "80");
    EXPECT_TRUE(s.DialogBool("CQty5"));
    EXPECT_FALSE(s.DialogBool("CQty1"));
    EXPECT_EQ(s.GetMulOrdsMode(), 1);
    // A row is used only with both its tick distance and its quantity set.
    EXPECT_EQ(s.MulOrdsSPs[0].TickEdit, 3);
    // Row 0 has a tick distance of 3 but quantity 0, row 1 has 2 and 4, and row 2 has neither key,
    // so row 1 alone can be used.
    EXPECT_FALSE(TSettings::IsMulOrdsSPRowValid(s.MulOrdsSPs[0]));
    EXPECT_TRUE(TSettings::IsMulOrdsSPRowValid(s.MulOrdsSPs[1]));
    EXPECT_FALSE(TSettings::IsMulOrdsSPRowValid(s.MulOrdsSPs[2]));

    // Later writes to the file do not reach what the dialog holds; the readers see them.
    config->WriteString("Quick Trade", "Better", "5");
    config->WriteInteger("Quick Trade", "MulOrdsMode", 0);
    // Better and GetMulOrdsMode answer from the values the dialog holds, so the new file values 5
    // and 0 do not show. GetCQty1 goes to the file and sees the change at once.
    EXPECT_EQ(s.Better(), 2);
    EXPECT_EQ(s.GetMulOrdsMode(), 1);
    config->WriteBool("Quick Trade", "CQty1", true);
    EXPECT_TRUE(s.GetCQty1());
}

TEST_F(QuickTradeSettingsTest, TheDialogShowsOtherValuesForFourMissingKeys)
{
    TSettings& s = Make();
    s.LoadDialogValues();
    // For these four keys the dialog and the readers have opposite defaults: PricePos, for
    // example, is 0 in the dialog but 1 for its reader. The difference lasts as long as the key is
    // missing from the file.
    EXPECT_EQ(s.DialogInt("PricePos"), 0);
    EXPECT_FALSE(s.DialogBool("EnableLDel"));
    EXPECT_TRUE(s.DialogBool("EnableRDel"));
    EXPECT_EQ(s.DialogInt("StopLossOC"), 0);
    EXPECT_EQ(s.PricePos(), 1);
    EXPECT_TRUE(s.GetEnableLDel());
    EXPECT_FALSE(s.GetEnableRDel());
    EXPECT_EQ(s.StopLossOC(), 1);
    // Once confirmed, readers and dialog agree.
    s.SaveINISetting();
    EXPECT_EQ(s.PricePos(), 0);
    EXPECT_FALSE(s.GetEnableLDel());
    EXPECT_TRUE(s.GetEnableRDel());
    EXPECT_EQ(s.StopLossOC(), 0);
    EXPECT_EQ(s.GetQTStopLossOC(), "0");
}

TEST_F(QuickTradeSettingsTest, TheWritersStoreAtOnce)
{
    TSettings& s = Make();
    // Each setter updates the value the dialog holds and the ini object together, so both ways of
    // reading agree.
    s.SetisLimitQty(true);
    s.SetBetter(4);
    EXPECT_TRUE(s.isLimitQty());
    EXPECT_TRUE(s.DialogBool("isLimitQty"));
    EXPECT_EQ(s.Better(), 4);
    EXPECT_EQ(config->ReadString("Quick Trade", "Better", ""), "4");
    // A true boolean is stored as "-1", not "1".
    EXPECT_EQ(config->ReadString("Quick Trade", "isLimitQty", ""), "-1");
    // Stored in the settings object; the file on disk is the main window's to write.
    EXPECT_EQ(saves, 0);
}

TEST_F(QuickTradeSettingsTest, ValuesTheSiteAndTheLoginForce)
{
    TSettings& s = Make("[Quick Trade]\nEnF001=1\nQTStk601=2\nStkMulOrds=1\nFtrMulOrds=1\nSel10=1\nSel12=1\n"
                        "Sel14=1\nSel15=1\nSel16=1\nSel17=1\nEnErrBtn=0\n[Config]\nEnOdrErr=1\n");
    // The file says 1, but with Product_NO at 0 the reader returns false regardless.
    Product_NO = 0;
    EXPECT_FALSE(s.GetEnF001());
    Product_NO = 3;
    EXPECT_TRUE(s.GetEnF001());
    // The stored 2 is masked, not lost: it appears as soon as the global switch is on. The two
    // multiple-order settings work the same way with their own globals.
    EXPECT_EQ(s.QTStk601(), 0);
    EnQTStk601 = true;
    EXPECT_EQ(s.QTStk601(), 2);
    EXPECT_FALSE(s.GetStkMulOrds());
    EXPECT_FALSE(s.GetFtrMulOrds());
    StkMulOrdsAllowed = FtrMulOrdsAllowed = true;
    EXPECT_TRUE(s.GetStkMulOrds());
    EXPECT_TRUE(s.GetFtrMulOrds());
    // These are false although the file stores 1 for each of the six.
    for (bool tab : {s.GetSel10(), s.GetSel12(), s.GetSel14(), s.GetSel15(), s.GetSel16(), s.GetSel17()})
        EXPECT_FALSE(tab);
    // Either setting is enough. EnErrBtn=0 with EnOdrErr=1 gives true, both off gives false, and
    // EnErrBtn=1 alone gives true again.
    EXPECT_TRUE(s.GetEnErrBtn());
    config->WriteBool("Config", "EnOdrErr", false);
    EXPECT_FALSE(s.GetEnErrBtn());
    config->WriteBool("Quick Trade", "EnErrBtn", true);
    EXPECT_TRUE(s.GetEnErrBtn());
}

TEST_F(QuickTradeSettingsTest, TheSecondRowOfQuantityButtonsAndTheStopLossCode)
{
    TSettings& s = Make();
    for (int n = 10; n <= 19; ++n) {
        const QString key = QStringLiteral("CQty") + QString::number(n);
        config->WriteBool("Quick Trade", key, true);
        EXPECT_TRUE(s.ChkQty2()) << n;
        // Switched off again before the next round, so that each key is shown to be enough by
        // itself.
        config->WriteBool("Quick Trade", key, false);
    }
    EXPECT_FALSE(s.ChkQty2());
    // A two-item choice: 0 "自動", any other value "平倉" (1), whatever the file holds.
    const std::tuple<int, const char*, int> codes[] = {
        {0, "0", 0}, {1, "2", 1}, {2, "2", 1}, {-1, "2", 1}, {INT_MAX, "2", 1}, {INT_MIN, "2", 1}};
    for (const auto& [stored, code, choice] : codes) {
        config->WriteInteger("Quick Trade", "StopLossOC", stored);
        EXPECT_EQ(s.GetQTStopLossOC(), code) << stored;
        EXPECT_EQ(s.StopLossOC(), choice) << stored;
        // The dialog keeps what it loaded earlier, so it has to load again to see the number just
        // stored.
        s.LoadDialogValues();
        EXPECT_EQ(s.DialogInt("StopLossOC"), choice) << stored;
    }
}

// The burst alert counts orders within one period of AlertSec seconds on the
// program clock.
TEST_F(QuickTradeSettingsTest, TheBurstAlertRefusesTheCountedOrderOfOnePeriod)
{
    int64_t now = 1'800'000'000'000;
    // The lambda holds `now` by reference, so adding to the variable moves the program clock.
    const ScopedClock clock([&now] { return now; });
    const QString traditional =
        QStringLiteral("啟動警示確認 3 秒內連續下單 20 筆  可於閃電設定 > 一般 > 防呆警示設定關閉此設定!");
    for (const bool cht : {true, false}) {
        SCOPED_TRACE(cht);
        SetIsCHT(cht);
        // Errors from the first language would otherwise still be in the list compared below.
        sink.clear();
        TSettings& s = Make("[Quick Trade]\nEnableAlert=1\nAlertSec=3\nAlertCnt=20\n");
        for (int i = 1; i <= 19; ++i) EXPECT_TRUE(s.CheckNewOdr()) << i;
        EXPECT_TRUE(sink.errors().isEmpty());
        // Still inside the 3000 ms period by one millisecond, so this is the 20th counted order
        // and is refused with one message.
        now += 2999;
        EXPECT_FALSE(s.CheckNewOdr());
        EXPECT_EQ(sink.errors(), QStringList{cht ? traditional : ToSimplifiedChinese(traditional)});
        // The refusal starts the count again: the next order passes although the clock has not
        // moved.
        EXPECT_TRUE(s.CheckNewOdr());
        // Completes 3000 ms, so the second language starts after a full period.
        now += 1;
    }
}

TEST_F(QuickTradeSettingsTest, ATickOfTheAlertPeriodStartsTheCountAgain)
{
    int64_t now = 1'800'000'000'000;
    const ScopedClock clock([&now] { return now; });
    TSettings& s = Make("[Quick Trade]\nEnableAlert=1\nAlertSec=3\nAlertCnt=20\n");
    for (int i = 0; i < 19; ++i) EXPECT_TRUE(s.CheckNewOdr());
    // One full period drops the 19 counted orders. Had they been kept, the first order of the next
    // batch would be the 20th and be refused.
    now += 3000;
    for (int i = 0; i < 19; ++i) EXPECT_TRUE(s.CheckNewOdr()) << i;
    EXPECT_FALSE(s.CheckNewOdr());
    EXPECT_EQ(sink.errors().size(), 1);
    // Several ticks without an order reset once, as one would.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(s.CheckNewOdr());
    // Three periods pass with 10 orders counted. If the 10 remained, the tenth order after the
    // pause would be refused; instead 19 pass and the 20th is refused.
    now += 9000;
    for (int i = 0; i < 19; ++i) EXPECT_TRUE(s.CheckNewOdr()) << i;
    EXPECT_FALSE(s.CheckNewOdr());
}

TEST_F(QuickTradeSettingsTest, TheAlertSettingsAndTheirEffect)
{
    int64_t now = 1'800'000'000'000;
    const ScopedClock clock([&now] { return now; });
    // A count of 1 refuses every order while the alert is on.
    TSettings& one = Make("[Quick Trade]\nEnableAlert=1\nAlertCnt=1\n");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(one.CheckNewOdr());
        // Five seconds between orders do not help, because the first order already reaches a count
        // of 1.
        now += 5000;
    }
    EXPECT_EQ(sink.errors().size(), 3);
    // Off: every order passes and nothing is counted.
    sink.clear();
    TSettings& off = Make("[Quick Trade]\nEnableAlert=0\nAlertCnt=1\n");
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(off.CheckNewOdr());
    // With the alert off the counter itself stays at 0, so orders sent meanwhile do not count
    // towards a later limit.
    EXPECT_EQ(off.FOdrCnt, 0);
    EXPECT_TRUE(sink.errors().isEmpty());
    // Switched on by the dialog: it applies once confirmed.
    off.LoadDialogValues();
    // SetDialogValue changes just what the dialog holds; SaveINISetting makes it effective. With a
    // count of 2 the first order then passes and the second is refused, with none of the 30
    // earlier orders included.
    off.SetDialogValue("EnableAlert", true);
    off.SetDialogValue("AlertCnt", 2);
    off.SaveINISetting();
    EXPECT_TRUE(off.CheckNewOdr());
    EXPECT_FALSE(off.CheckNewOdr());
}

TEST_F(QuickTradeSettingsTest, SavingWritesEveryKeyTheColoursAndTheHotkeysThenTheFiles)
{
    TSettings& s = Make("[Quick Trade]\nQty3=12\nMOTick2=4\nMOQty2=6\n[Config]\nOdrConfirm=1\n"
                        "[Quick Trade HotKey]\nBetterBuy=116\nEnBetterBuy=1\n");
    // Loading comes before the edits, since it would replace the values set below with those of
    // the file.
    s.LoadDialogValues();
    s.SetDialogValue("TimePos", 0);
    s.SetDialogValue("TTimeNum", QStringLiteral("750"));
    // Tick distance 1 and quantity 2 for row 4, found again below as MOQty4.
    s.MulOrdsSPs[4] = {1, 2};
    s.QTColors.GetQTColorsByID("07")->BColor = 0x123456;
    s.HotKeyRows[HKGo233] = {QStringLiteral("71_C"), true};
    s.SaveINISetting();
    // The whole save asks for the files once, not once per key.
    EXPECT_EQ(saves, 1);

    // Every key of the table is in the file now.
    for (const TQTKey& k : QuickTradeKeys())
        EXPECT_NE(config->ReadString(k.Section, k.Key, "missing"), "missing") << k.Key;
    // A value from the file that was not edited survives the save. PricePos was missing, so it
    // gets the dialog's 0 and not the 1 its reader would have returned.
    EXPECT_EQ(config->ReadString("Quick Trade", "Qty3", ""), "12");
    EXPECT_EQ(config->ReadString("Quick Trade", "PricePos", ""), "0");
    EXPECT_EQ(config->ReadString("Quick Trade", "TTimeNum", ""), "750");
    // The file had 1; saving writes the boolean back as "-1". The hotkey switches below keep the 1
    // and 0 form.
    EXPECT_EQ(config->ReadString("Config", "OdrConfirm", ""), "-1");
    EXPECT_EQ(config->ReadString("Quick Trade", "Font", ""), "Tahoma,9,clBlack,1,0,0,0");
    EXPECT_EQ(s.TimePos(), 0);
    EXPECT_EQ(config->ReadInteger("Quick Trade", "MOTick2", 0), 4);
    EXPECT_EQ(config->ReadInteger("Quick Trade", "MOQty4", 0), 2);
    EXPECT_EQ(s.GetQTColor("07", "B"), TColor(0x123456));
    // This colour was neither in the file nor edited, so its default is written too. The read
    // default of 0 could not give this result by itself.
    EXPECT_EQ(config->ReadInteger("Quick Trade", "FClr33", 0), 0xFFFFFF);
    // The hotkeys: every row's code and switch, written as 1 and 0.
    EXPECT_EQ(config->ReadString("Quick Trade HotKey", "BetterBuy", ""), "116");
    EXPECT_EQ(config->ReadString("Quick Trade HotKey", "EnBetterBuy", ""), "1");
    EXPECT_EQ(config->ReadString("Quick Trade HotKey", "Go233", ""), "71_C");
    EXPECT_EQ(config->ReadString("Quick Trade HotKey", "EnGoFloor", ""), "0");
    // A hotkey without a code is written as an empty text, so the key is there but blank.
    EXPECT_EQ(config->ReadString("Quick Trade HotKey", "GoFloor", "missing"), "");
}

TEST_F(QuickTradeSettingsTest, TheKeyTableHasEveryKeyOnce)
{
    QSet<QString> seen;
    for (const TQTKey& k : QuickTradeKeys()) {
        // Keys must be unique across sections, because FindQuickTradeKey is given the key without
        // its section.
        EXPECT_FALSE(seen.contains(k.Key)) << k.Key;
        seen.insert(k.Key);
        // Compares addresses: the lookup returns the entry in the table itself, not a copy.
        EXPECT_EQ(FindQuickTradeKey(k.Key), &k);
    }
    // A key that is not in the table gives nullptr.
    EXPECT_EQ(FindQuickTradeKey("BClr01"), nullptr);
    // The font's default as the settings file writes it.
    TWenloIni ini(dir.filePath("font.ini"));
    TFont font;
    font.Name = "Tahoma";
    font.Size = 9;
    font.Color = clBlack;
    font.Bold = true;
    // The expected text is produced by WriteFont itself, so the table's default cannot drift from
    // the format the settings file uses: name, size, colour, then the style flags with bold as 1.
    ini.WriteFont("S", "F", font);
    EXPECT_EQ(ini.ReadString("S", "F", ""), FindQuickTradeKey("Font")->Default);
}
