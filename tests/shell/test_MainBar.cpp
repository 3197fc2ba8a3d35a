// The main menu built from its JSON text per edition and switches, the
// bar's geometry, the quantity picker and the two developer forms' samples.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>
#include <QXmlStreamReader>
#include "common/Clock.h"
#include "shell/orders/DialogSelQty.h"
#include "shell/mainwindow/FormDebug.h"
#include "shell/mainwindow/FormSmartTouch.h"
#include "shell/mainwindow/MainBar.h"
#include "model/core/QELGlobals.h"
#include "shell/mainwindow/QELMenus.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"
#include "tests/support/TestSupport.h"
#include "common/TextUtil.h"

namespace {

// One line per item: indentation by depth, then "caption,code" (groups
// "caption", separators "-") as written in the menu text.
QStringList Tree(const QList<TQELMenuItem*>& items, int depth = 0)
{
    QStringList lines;
    for (const TQELMenuItem* item : items) {
        // Two blanks per level: the items below 載入閃電位置 are at depth 2 and start with four.
        QString line = QString(depth * 2, u' ') + item->MIName;
        if (!item->MICode.isEmpty()) line += u',' + item->MICode;
        lines << line;
        // Appending a list to a list adds its lines one by one, so children follow their parent
        // directly and the result stays flat.
        lines << Tree(item->Items(), depth + 1);
    }
    return lines;
}

const QStringList kWindowsAndOptions = {
    "視窗",
    "  閃電控制,frmAllQTControl",
    "  閃電自動排列,QTAlign",
    "  閃電全隱藏,AllQTMin",
    "  閃電全顯示,AllQTRE",
    "  載入閃電位置",
    "    預設,QuickTrades",
    "    自訂一,QuickTrades01",
    "    自訂二,QuickTrades02",
    "    自訂三,QuickTrades03",
    "選項",
    "  閃電設定,QTSetting",
    "  其他設定,Setting",
};

// Every switch the menu reads, restored after each test.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        DefaultSink().clear();
    }
    void TearDown() override
    {
        // The switches are globals that outlive a test. These are the values under which the
        // edition zero test expects its menu, so a switch newly set by a test must be put back
        // here too.
        Product_NO = 0;
        EnStk = false;
        EnFtr = true;
        EnForeign = false;
        XQryurl.clear();
        EXQryurl.clear();
        ERadarurl.clear();
        IsDemo2 = false;
        SetIsCHT(true);
    }

    QStringList Build()
    {
        // MenuJson() is asked at each call, so a test sets its switches before Build. Building
        // again replaces what menu_ held; the edition loop relies on that when it compares from
        // the first line.
        ProcMenu(&menu_, MenuJson(), [this](TQELMenuItem* item) { clicked_ << item->MICode; });
        return Tree(MenuItems(&menu_));
    }

    // A QMenu needs the application to exist, and members are constructed before SetUp runs, so
    // the call there would come too late for menu_.
    bool app_ = EnsureTestApp(); // before the menu
    QMenu menu_;
    QStringList clicked_;
};

TEST_F(MenuTest, EditionZeroWithDefaults)
{
    const QStringList expected = QStringList{"期權下單", "  期權閃電,frmQuickTrade", "  多選閃電,MuitiQT",
                                             "帳務查詢", "  委託成交回報,frmXOdrs",  "  內期未平倉,frmRTXHolds",
                                             "  內期未平倉查詢,frmXHolds", "  保證金查詢,frmXPL", "  五檔報價,frmX5Best"}
                                 + kWindowsAndOptions + QStringList{"說明", "  關於QEL,About", "  -", "  結束,Exit"};
    EXPECT_EQ(Build(), expected);
    const QStringList log = DefaultSink().lines();
    // Holds because SetUp cleared the log and the menu is built once.
    ASSERT_EQ(log.size(), 3);
    // The text is generated a second time for the comparison, which works while the switches have
    // not changed since Build.
    EXPECT_EQ(log[0], "ProcMenu " + MenuJson());
    EXPECT_EQ(log[1], "DecodeMenuJson Start");
    EXPECT_EQ(log[2], "DecodeMenuJson End");
}

TEST_F(MenuTest, EditionFourWithEverySwitch)
{
    Product_NO = 4;
    EnStk = true;
    EnFtr = false;
    EnForeign = true;
    XQryurl = "http://x";
    EXQryurl = "http://ex";
    ERadarurl = "http://radar";
    IsDemo2 = true;
    // The addresses bring in the web queries and the radar item, and the demo switch adds the 測試
    // group with a nested group inside it. With futures off, 期權閃電 and the domestic positions are
    // absent.
    const QStringList expected =
        QStringList{"閃電下單",
                    "  證券閃電,frmQuickTrade_stk",
                    "  多選閃電,MuitiQT",
                    "帳務查詢",
                    "  委託成交回報,frmXOdrs",
                    "  證券庫存,frmHolds",
                    "  內期帳務沖銷,frmWeb_XQry",
                    "  外期未平倉,frmXExHolds",
                    "  外期帳務沖銷,frmWeb_EXQry",
                    "  E雷達,frmWeb_ERadar"}
        + kWindowsAndOptions
        + QStringList{"說明",        "  關於QEL,About", "  測試",      "    AAA,AAA", "    BBB,BBB", "    CCC",
                      "      C1,C1", "      C2,C2",     "      C3,C3", "  -",         "  結束,Exit"};
    EXPECT_EQ(Build(), expected);
}

TEST_F(MenuTest, FirstGroupPerEdition)
{
    // In edition 4 the futures switch alone decides on 期權閃電, and 多選閃電 remains even with both
    // switches off. Edition 1 shows an empty group although both are on, and edition 3 has its
    // single item although both are off.
    const struct {
        int edition;
        bool stk, ftr;
        QStringList first;
    } cases[] = {
        {0, true, true, {"期權下單", "  期權閃電,frmQuickTrade", "  多選閃電,MuitiQT"}},
        {1, true, true, {"閃電下單"}},
        {2, false, true, {"閃電下單"}},
        {3, false, false, {"閃電下單", "  閃電下單,frmQuickTrade_stk"}},
        {4, false, true, {"閃電下單", "  期權閃電,frmQuickTrade", "  多選閃電,MuitiQT"}},
        {4, false, false, {"閃電下單", "  多選閃電,MuitiQT"}},
        {98, true, true, {"閃電下單"}},
    };
    for (const auto& c : cases) {
        Product_NO = c.edition;
        EnStk = c.stk;
        EnFtr = c.ftr;
        const QStringList tree = Build();
        // mid() gives a shorter list when the tree is too short, so this fails as a comparison and
        // does not read past the end.
        EXPECT_EQ(tree.mid(0, c.first.size()), c.first) << c.edition;
        // The line after the expected ones must already be the next group; otherwise a surplus
        // item in the first group would go unnoticed.
        EXPECT_EQ(tree.value(c.first.size()), "帳務查詢") << c.edition;
    }
}

TEST_F(MenuTest, ForeignQueriesNeedTheirSwitchAndAddress)
{
    // First the address without the switch, then the switch without the address. The second still
    // shows the foreign positions, which need no address.
    EnForeign = false;
    EXQryurl = "http://ex";
    EXPECT_FALSE(Build().join('\n').contains("frmWeb_EXQry"));
    EnForeign = true;
    EXQryurl.clear();
    const QString tree = Build().join('\n');
    EXPECT_TRUE(tree.contains("外期未平倉,frmXExHolds"));
    EXPECT_FALSE(tree.contains("frmWeb_EXQry"));
}

TEST_F(MenuTest, ItemsAreNamedByCodeShownInTheLanguageAndClickable)
{
    SetIsCHT(false);
    Build();
    const QList<TQELMenuItem*> top = MenuItems(&menu_);
    ASSERT_EQ(top.size(), 5);
    EXPECT_EQ(top[1]->MIName, "帳務查詢");
    EXPECT_EQ(top[1]->text(), DispStr("帳務查詢"));
    // Makes sure the conversion changes this caption; otherwise the check above would also pass
    // with no conversion at all.
    EXPECT_NE(top[1]->text(), "帳務查詢");
    // The name is the prefix plus the code, and a group has no code, so the prefix stands alone.
    EXPECT_EQ(top[1]->objectName(), "Mi_");
    const QList<TQELMenuItem*> help = top[4]->Items();
    ASSERT_EQ(help.size(), 3);
    EXPECT_TRUE(help[1]->isSeparator());
    EXPECT_EQ(help[1]->objectName(), "");
    EXPECT_EQ(help[2]->objectName(), "Mi_Exit");
    help[2]->trigger();
    EXPECT_EQ(clicked_, QStringList({"Exit"}));

    // The copies of the tray and of a button's popup.
    QMenu tray;
    // The copy gets its own prefix and its own handler, so a click in the tray can be told from
    // one in the main menu.
    CopyMenuItems(top, &tray, "PMi_", [this](TQELMenuItem* item) { clicked_ << "tray " + item->MICode; });
    EXPECT_EQ(Tree(MenuItems(&tray)), Tree(top));
    const QList<TQELMenuItem*> copied = MenuItems(&tray);
    EXPECT_EQ(copied[4]->Items()[2]->objectName(), "PMi_Exit");
    EXPECT_EQ(copied[4]->Items()[1]->objectName(), "");
    EXPECT_EQ(copied[0]->text(), top[0]->text());
    // By position: 視窗, then 載入閃電位置, then 自訂一, whose code is QuickTrades01. It shows that the
    // handler also reaches the third level.
    copied[2]->Items()[4]->Items()[1]->trigger();
    EXPECT_EQ(clicked_.last(), "tray QuickTrades01");
}

TEST_F(MenuTest, ABrokenTextIsLoggedAndLeavesAnEmptyMenu)
{
    // Fills the menu first, so the empty menu checked below is the work of the failed call.
    Build();
    // The comma before the closing bracket makes the text invalid JSON. The handler may be empty
    // as no item is left to click.
    ProcMenu(&menu_, R"({"MenuItem":{"A":["a,1",}})", {});
    EXPECT_TRUE(MenuItems(&menu_).isEmpty());
    bool logged = false;
    for (const QString& line : DefaultSink().lines()) logged = logged || line.startsWith("JSon 解析錯誤 Msg = ");
    EXPECT_TRUE(logged) << DefaultSink().lines().join('\n').toStdString();
}

TEST_F(MenuTest, KeysKeepTheirOrderAndEscapesRead)
{
    // Zed must stay before Alpha; a parser that sorts its keys, as QJsonObject does, would swap
    // them. In a raw string the escape reaches the parser unread and becomes the A of "aA". The
    // number, the true and the null in Mid yield no items, while B2 remains as a group without
    // children.
    ProcMenu(&menu_, R"({"MenuItem":{"Zed":["z,1"],"Alpha":[{"B2":[]},{"A1":["a\u0041,2"]}],"Mid":[1,true,null,"-"]}})",
             {});
    EXPECT_EQ(Tree(MenuItems(&menu_)),
              QStringList({"Zed", "  z,1", "Alpha", "  B2", "  A1", "    aA,2", "Mid", "  -"}));
}

TEST(MainBarGeometryTest, ButtonsAndPlaces)
{
    // Both heights come to 26 per character: 4 * 26 = 104 and 2 * 26 = 52.
    EXPECT_EQ(MenuButtonHeight("期權下單"), 104);
    EXPECT_EQ(MenuButtonHeight("視窗"), 52);
    EXPECT_EQ(VerticalCaption("視窗"), "視\n窗");
    // Centred on the screen: (1920 - 320) / 2 = 800 and (1080 - 810) / 2 = 135, where 810 is three
    // quarters of the height.
    EXPECT_EQ(QuickTradePlace(QRect(0, 0, 1920, 1080)), QRect(800, 135, 320, 810));
}

TEST(MainBarGeometryTest, QuickTradesSideBySideOnTheBarsMonitor)
{
    const QList<QRect> monitors{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    // On the second monitor: w = (1280 - 30 - 10) / 4 = 310, from its left.
    const QList<QRect> second = QTAlignRects(monitors, QPoint(3000, 50), 30, 4);
    ASSERT_EQ(second.size(), 4);
    // The width is the share of 310 less 2, which leaves a gap between neighbours. The height is 9
    // * 102, with 102 the whole part of 1024 / 10.
    EXPECT_EQ(second[0], QRect(1920, 0, 308, 918));
    // The left edges advance by the full share, 3 * 310 = 930, not by the narrower window width.
    EXPECT_EQ(second[3], QRect(1920 + 930, 0, 308, 918));
    // At its very top the bar is still on the second monitor.
    EXPECT_EQ(QTAlignRects(monitors, QPoint(3000, 0), 30, 4), second);
    // A monitor below another: from its top.
    const QList<QRect> below = QTAlignRects({QRect(0, 0, 1920, 1080), QRect(0, 1080, 1280, 1024)}, QPoint(10, 1500), 30, 2);
    // Two windows share (1280 - 30 - 10) / 2 = 620, so the second starts at 620 and is 618 wide.
    EXPECT_EQ(below[1], QRect(620, 1080, 618, 918));
    // On no monitor: the first one.
    const QList<QRect> first = QTAlignRects(monitors, QPoint(9000, 0), 30, 2);
    // The same sum on the first monitor: (1920 - 30 - 10) / 2 = 940, and a height of 9 * 108 =
    // 972.
    EXPECT_EQ(first[1], QRect(940, 0, 938, 972));
    EXPECT_TRUE(QTAlignRects(monitors, QPoint(100, 100), 30, 0).isEmpty()) << "no windows, nothing to divide";
}

TEST(SelQtyTest, CellValues)
{
    const int row0[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The steps are 50 until the last cell, which holds 499 and not 500.
    const int row3[] = {50, 100, 150, 200, 250, 300, 350, 400, 450, 499};
    for (int c = 0; c < TdlgSelQty::Cols; ++c) {
        EXPECT_EQ(TdlgSelQty::CellValue(0, c, 1), row0[c]);
        EXPECT_EQ(TdlgSelQty::CellValue(3, c, 1), row3[c]);
    }
    // The two ends of each remaining row. Row 2 goes from 15 to 105 in nine steps of 10, and row 4
    // starts at 600, so 500 is in no cell.
    const struct {
        int row, col, value;
    } cells[] = {{1, 0, 10},   {1, 9, 100},  {2, 0, 15},   {2, 9, 105},  {4, 0, 600},
                 {4, 9, 1500}, {5, 0, 1600}, {5, 9, 2500}, {6, 0, 2600}, {6, 9, 3500}};
    for (const auto& c : cells) EXPECT_EQ(TdlgSelQty::CellValue(c.row, c.col, 1), c.value) << c.row << "," << c.col;
    // The third argument multiplies the cell: 499 * 1000.
    EXPECT_EQ(TdlgSelQty::CellValue(3, 9, 1000), 499000);
}

// A clock the test moves.
struct TTestClock {
    // Declared before scope, whose function reads it through this; an object of this type must
    // therefore stay where it was created.
    TDateTime now = EncodeDate(2026, 1, 15) + EncodeTime(10, 0, 0, 0);
    // now is a local time eight hours ahead of UTC, so 10:00 is handed out as 02:00 UTC.
    ScopedClock scope{[this] { return DateTimeToUnixMs(now) - 8LL * 3600 * 1000; }};
    void Advance(int ms) { now = DateTimeFromUnixMs(DateTimeToUnixMs(now) + ms); }
};

TEST(SelQtyTest, PicksOnlyAfterTheGuard)
{
    ASSERT_TRUE(EnsureTestApp());
    TTestClock clock;
    TdlgSelQty dlg;
    // Set before the dialog is shown; the cells then carry thousands, as the text of the last cell
    // in row 3 confirms.
    dlg.M1000 = true;

    struct TStep {
        // Counted from the step before, not from the show: in the second case the click that picks
        // comes 50 + 60 = 110 ms after it.
        int afterMs;
        bool key;
        int row, col;
    };
    const struct {
        const char* name;
        std::vector<TStep> steps;
        const char* ret;
        bool closed;
    } cases[] = {
        {"a click at once selects nothing", {{50, false, 0, 0}}, "", false},
        {"a click after 100 ms picks", {{50, false, 0, 0}, {60, false, 3, 9}}, "499000", true},
        {"Enter at once is ignored, later closes without a pick", {{10, true, 0, 0}, {200, true, 0, 0}}, "", true},
    };
    for (const auto& c : cases) {
        // One dialog serves all cases, so showing it must restart the guard and clear Ret; the
        // third case expects an empty Ret right after the second picked 499000.
        dlg.show();
        for (const TStep& s : c.steps) {
            clock.Advance(s.afterMs);
            if (s.key) dlg.KeyReleased(Qt::Key_Return);
            else dlg.CellClicked(s.row, s.col);
        }
        EXPECT_EQ(dlg.Ret, c.ret) << c.name;
        EXPECT_EQ(!dlg.isVisible(), c.closed) << c.name;
        EXPECT_EQ(dlg.Grid->item(3, 9)->text(), "499000") << c.name;
        // The first case leaves the dialog open, and showing a visible dialog again would not be a
        // new show.
        dlg.hide();
    }
}

TEST(SmartTouchTest, TheSampleOrderAndItsSixConditions)
{
    QXmlStreamReader xml(SmartTouchSampleXml());
    QStringList ordAttributes;
    int conditions = 0;
    QString root;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        // The first start element is the root; later ones find the name already set.
        if (root.isEmpty()) root = xml.name().toString();
        if (xml.name() == u"ord")
            for (const QXmlStreamAttribute& a : xml.attributes())
                ordAttributes << a.name().toString() + u'=' + a.value().toString();
        if (xml.name() == u"priceitem") {
            ++conditions;
            EXPECT_EQ(xml.attributes().value("commodity"), u"1234");
            EXPECT_EQ(xml.attributes().value("baseprice"), u"2");
            EXPECT_EQ(xml.attributes().value("price"), u"32");
            EXPECT_EQ(xml.attributes().value("compare"), u"1");
        }
    }
    // The loop also ends when the reader meets an error, so reaching this point does not yet prove
    // the text well formed.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_FALSE(root.isEmpty());
    // Compared as a list, so the order of the attributes counts too, and so do the two that are
    // present but empty.
    EXPECT_EQ(ordAttributes, QStringList({"sys_code=X0", "request_no=", "gate_func=", "branch_id=001", "cust_id=A001",
                                          "stock_no=2330", "act=A", "apcode=1", "buysell=B", "trade=0", "price_flag=0",
                                          "od_price=100", "od_qty=2", "bs_flag=R"}));
    EXPECT_EQ(conditions, 6);
}

TEST(DebugFormTest, TheSampleReportIsAWholeNewOrderRecordOfToday)
{
    auto clock = ScopedClock::atUtc8(EncodeDate(2026, 3, 9) + EncodeTime(9, 15, 30, 0));
    const QByteArray line = SampleFtrAckLine();
    ASSERT_EQ(line.size(), 190);
    // Drops the one byte in front of the record, which leaves 189 of the 190.
    const QByteArray rec = line.mid(1);
    // Positions count from 1, as in a record layout, while mid() counts from 0; field(79, 8) reads
    // the bytes from index 78.
    auto field = [&](int pos, int len) { return rec.mid(pos - 1, len); };
    EXPECT_EQ(field(79, 8), "20260309");
    EXPECT_EQ(field(87, 6), "091530");
    // The symbol fills a field of 20, so the padding has to go before the comparison.
    EXPECT_EQ(field(94, 20).trimmed(), "TXF");
    EXPECT_EQ(field(114, 6), "202603");
    EXPECT_EQ(field(151, 1), "O");
    EXPECT_EQ(field(152, 4), "0001");
    EXPECT_EQ(field(173, 5), "00000");
    EXPECT_EQ(field(178, 1), "2");
    EXPECT_NE(field(39, 2), QByteArray(AP_ID.toLatin1())) << "must read as another program's order";
}

TEST(DebugFormTest, TheTraceTakesTheProgramClock)
{
    ASSERT_TRUE(EnsureTestApp());
    auto clock = ScopedClock::atUtc8(EncodeDate(2026, 3, 9) + EncodeTime(9, 15, 30, 250));
    // Sent before the form exists. The exact comparison below shows that such a line is neither
    // kept for the form nor shown later.
    DebugLog("nobody listens");
    TfrmDebug form;
    DebugLog("==ReloadP08==");
    EXPECT_EQ(form.Memo1->toPlainText(), "09:15:30.250 ==ReloadP08==");
    form.Button6Click();
    EXPECT_EQ(form.Memo1->toPlainText(), "");
}

} // namespace
