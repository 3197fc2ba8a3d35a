// The quick-trade window's layout: the rows stacked above and below the
// ladder, the column widths and which columns show, the window's widths
// and its resizing, the quantity bars, colours, the product button's touch
// clean-up and the re-layout after the journal replay.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QLabel>
#include <QTableView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include "gateway/GatewayServices.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/settings/QTColors.h"
#include "quicktrade/ladder/QuickTradeLayoutCalc.h"
#include "quicktrade/registry/QuickTradeRegistrar.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/orders/OdrEntry.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeWorldKit.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/views/ViewsTestKit.h"
#include "quicktrade/touch/TouchBook.h"

namespace {

QStringList Names(const QList<TLayoutRow>& rows)
{
    static const char* const names[] = {"P089", "P096", "P093", "P001", "P002", "P098", "P088", "P099"};
    QStringList out;
    for (TLayoutRow r : rows) out << QString::fromLatin1(names[r]);
    return out;
}

TEST(QuickTradeLayoutCalc, RowsStackAboveAndBelowTheLadderInOrder)
{
    struct Case {
        const char* name;
        TRowPositions pos;
        const char* above;
        const char* below;
    };
    // MPricePos, TimePos, PricePos, ToolPos, DelPos, DerPos, omFtr
    // clang-format off
    const Case cases[] = {
        {"price, market, tool, cancel on top", {0, 0, 1, 0, 0, 0, false}, "P093 P001 P002 P098", "P099"},
        {"everything on top",                  {1, 1, 1, 0, 0, 1, true},  "P089 P096 P093 P001 P002 P098 P088", "P099"},
        {"everything below",                   {2, 2, 2, 1, 1, 2, true},  "P001", "P088 P098 P002 P099 P093 P096 P089"},
        {"hidden rows stack nowhere",          {0, 0, 0, 2, 2, 3, true},  "P001", "P099"},
        {"the derived row only in omFtr",      {0, 0, 0, 2, 2, 1, false}, "P001", "P099"},
        {"the defaults",                       {1, 2, 1, 0, 1, 0, true},  "P089 P093 P001 P002", "P098 P099 P096"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Names(RowsAbove(c.pos)).join(u' '), QString::fromLatin1(c.above));
        EXPECT_EQ(Names(RowsBelow(c.pos)).join(u' '), QString::fromLatin1(c.below));
    }
}

TEST(QuickTradeLayoutCalc, ColumnsTakeTheirMinimumsAndEqualPairs)
{
    TColWidths text{};
    text.fill(20);
    text[0] = 70;  // wider than its partner 12
    text[9] = 61;  // wider than 3
    text[4] = 30;  // both 4 and 8 below the minimum
    struct Case {
        int tickSharesDisp;
        int price;
    };
    for (const Case& c : {Case{0, 65}, Case{1, 100}, Case{2, 110}}) {
        SCOPED_TRACE(c.tickSharesDisp);
        const TColWidths w = LadderColWidths(text, c.tickSharesDisp, 0, false);
        EXPECT_EQ(w[6], c.price);
        EXPECT_EQ(w[0], 70);
        EXPECT_EQ(w[12], 70);
        EXPECT_EQ(w[3], 61);
        EXPECT_EQ(w[9], 61);
        EXPECT_EQ(w[4], 58);
        EXPECT_EQ(w[8], 58);
        EXPECT_EQ(w[1], w[11]);
        // The plus and minus columns keep their text width unless they show.
        EXPECT_EQ(w[2], 20);
    }
    // The price box asks for room for its digits; the plus and minus columns for 20.
    text.fill(5);
    const TColWidths w = LadderColWidths(text, 0, 90, true);
    EXPECT_EQ(w[6], 90);
    for (int c : {2, 5, 7, 10}) EXPECT_EQ(w[size_t(c)], 20);
}

TEST(QuickTradeLayoutCalc, HiddenColumnsFollowTheStrategyAndSwitches)
{
    struct Case {
        const char* name;
        TColSwitches s;
        const char* shown; // one letter per column, 'x' shown
    };
    // clang-format off
    const Case cases[] = {
        {"plain",         {kLawPlain, false, false, false}, "...xx.x.xx..."},
        {"touch",         {kLawTouch, false, false, false}, ".x.xx.x.xx.x."},
        {"OCO",           {kLawOCO,   false, false, false}, ".x.xx.x.xx.x."},
        {"cancel column", {kLawPlain, true,  false, false}, "x..xx.x.xx..x"},
        {"plus and less", {kLawPlain, false, true,  false}, "..xxxxxxxxx.."},
        {"no own orders", {kLawPlain, false, false, true},  "....x.x.x...."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hidden = HiddenLadderCols(c.s);
        QString shown;
        for (bool h : hidden) shown += h ? u'.' : u'x';
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
        // The window's width is the shown columns, their lines, the scroll bar and the right panel.
        TColWidths w{};
        for (int i = 0; i < kLayoutCols; ++i) w[size_t(i)] = 10 + i;
        int sum = 0;
        for (int i = 0; i < kLayoutCols; ++i)
            if (!hidden[size_t(i)]) sum += w[size_t(i)];
        int lines = 0;
        if (c.s.Law != kLawPlain) lines += 2;
        if (c.s.EnableGDel) lines += 2;
        if (c.s.EnPlusLess) lines += 4;
        EXPECT_EQ(FormWidthFor(w, c.s, 17, 170).Result, sum + lines + 17 + 24 + 170);
        EXPECT_EQ(FormWidthFor(w, c.s, 0, 0).Columns, sum + lines);
    }
}

TEST(QuickTradeLayoutCalc, BoundariesBarsFontsAndTabs)
{
    TColWidths w{};
    for (int i = 0; i < kLayoutCols; ++i) w[size_t(i)] = i + 1;
    const std::array<int, 9> b = ColumnBoundaries(w);
    EXPECT_EQ(b, (std::array<int, 9>{2, 4, 11, 22, 29, 46, 67, 79, 92}));
    // A narrow bar gives buttons of 15 to 31 pixels.
    EXPECT_EQ(QtyButtonWidth(120, 40, 7), 15);
    EXPECT_EQ(QtyButtonWidth(200, 40, 7), 21);
    EXPECT_EQ(QtyButtonWidth(264, 40, 3), 31);
    EXPECT_EQ(MinFormWidth(0, 0), 79);
    EXPECT_EQ(MinFormWidth(16, 170), 79 + 16 + 170);
    EXPECT_EQ(ProductButtonFontSize(true, 100, false, 0), 14);
    EXPECT_EQ(ProductButtonFontSize(true, 160, false, 0), 18);
    EXPECT_EQ(ProductButtonFontSize(false, 100, false, 0), 10);
    EXPECT_EQ(ProductButtonFontSize(false, 300, true, 11), 11);
    EXPECT_EQ(TabSelectedColor(12382206), TColor(11201019));
    EXPECT_EQ(TabSelectedColor(0x101010), TColor(0x101010 + 1052688));
    const std::vector<bool> visible = {true, false, true, true, false, true};
    EXPECT_EQ(TabIndexOfPosition(QStringLiteral("0"), visible), 0);
    EXPECT_EQ(TabIndexOfPosition(QStringLiteral("1"), visible), 2);
    EXPECT_EQ(TabIndexOfPosition(QStringLiteral("3"), visible), 5);
    EXPECT_EQ(TabIndexOfPosition(QStringLiteral("9"), visible), 0);
    EXPECT_EQ(TabPositionOf(5, visible), 3);
}

// Windows over the order hub's accounts and products, with their settings.
class QuickTradeLayoutTest : public QuickTradeWindowWorld {
protected:
    void SetUp() override
    {
        QuickTradeWindowWorld::SetUp();
        LoggedInShell();
        registry = std::make_unique<TdlgSelFtrOpt>();
        Band(ftr, 100, 110, 90);
        Settings(QString());
    }
    TfrmQuickTrade* Window(TOdrMkt market, TQuote* quote) { return MenuWindow(market, quote, true); }
    // A shown window 266 wide, resizing on, bound to the future.
    TfrmQuickTrade* NarrowBoundWindow()
    {
        TfrmQuickTrade* w = Window(omFtr, nullptr);
        w->show();
        w->resize(266, 700);
        w->SetResizeOpen(true);
        QApplication::processEvents();
        QTView(w).Core().WriteQuote(ftr);
        QApplication::processEvents();
        return w;
    }
    static QStringList Shown(const QList<QWidget*>& rows)
    {
        QStringList out;
        for (QWidget* w : rows)
            if (!w->isHidden()) out << w->objectName();
        return out;
    }
    static int Cols(TfrmQuickTrade* w)
    {
        int sum = 0;
        for (int c = 0; c < kLayoutCols; ++c)
            if (!QTView(w).gridX()->isColumnHidden(c)) sum += QTView(w).gridX()->columnWidth(c);
        return sum;
    }
    static int ScrollBar(TfrmQuickTrade* w)
    {
        return w->Core().Centring() ? 0 : w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, QTView(w).gridX());
    }
};

TEST_F(QuickTradeLayoutTest, RowsStackAsTheSettingsSay)
{
    struct Case {
        const char* lines;
        const char* above;
        const char* below;
    };
    // clang-format off
    const Case cases[] = {
        {"ToolPos=0\nDelPos=0\nPricePos=1\nMktPos=0\nMPricePos=0\nTimePos=0\nEnRG=0\n", "P093 P001 P002 P098", ""},
        {"ToolPos=1\nDelPos=1\nPricePos=2\nMktPos=1\nMPricePos=2\nTimePos=2\nEnRG=0\n", "", "P098 P002 P099 P093 P096 P089"},
        {"ToolPos=2\nDelPos=2\nPricePos=0\nMktPos=0\nMPricePos=1\nTimePos=1\nEnRG=0\n", "P089 P096 P001", ""},
    };
    // clang-format on
    TfrmQuickTrade* w = Window(omFtr, ftr);
    w->resize(400, 700);
    w->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Settings(QString::fromLatin1(c.lines));
        w->UpdateButtons(0);
        w->AdjStyle();
        w->AdjFormWidth();
        EXPECT_EQ(Shown(QTView(w).RowsAboveLadder()).join(u' '), QString::fromLatin1(c.above));
        EXPECT_EQ(Shown(QTView(w).RowsBelowLadder()).join(u' '), QString::fromLatin1(c.below));
        // On the screen, from the top: the rows above, the ladder, the rows below.
        QApplication::processEvents();
        int y = -1;
        QList<QWidget*> order;
        for (QWidget* r : QTView(w).RowsAboveLadder())
            if (!r->isHidden()) order << r;
        order << QTView(w).gridX();
        for (QWidget* r : QTView(w).RowsBelowLadder())
            if (!r->isHidden()) order << r;
        for (QWidget* r : order) {
            const int top = r->mapTo(w, QPoint(0, 0)).y();
            EXPECT_GT(top, y) << r->objectName().toStdString();
            y = top;
        }
    }
    // With EnRG the market rows take no height, wherever they are.
    for (const char* lines : {"EnRG=1\nMktPos=0\n", "EnRG=1\nMktPos=1\n", "EnRG=0\nMktPos=1\n"}) {
        SCOPED_TRACE(lines);
        Settings(QString::fromLatin1(lines));
        w->UpdateButtons(0);
        w->AdjStyle();
        w->AdjFormWidth();
        const bool rg = QString::fromLatin1(lines).startsWith(QLatin1String("EnRG=1"));
        for (const char* row : {"P001", "P099"})
            EXPECT_EQ(QTView(w).LayoutPanel(QString::fromLatin1(row))->maximumHeight() == 0, rg) << row;
    }
}

TEST_F(QuickTradeLayoutTest, ColumnsAndTheWindowWidth)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    struct Case {
        const char* lines;
        int law;
        int price;
    };
    // clang-format off
    const Case cases[] = {
        {"TickSharesDisp=0\n",                 0, 65},
        {"TickSharesDisp=1\nEnableGDel=1\n",   1, 100},
        {"TickSharesDisp=2\nEnPlusLess=1\n",   2, 110},
        {"TickSharesDisp=0\nEnOdr=1\n",        0, 65},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Settings(QString::fromLatin1(c.lines));
        QTView(w).rgLaw()->SetItemIndex(c.law);
        w->AdjStyle();
        w->AdjFormWidth();
        QTableView* g = QTView(w).gridX();
        EXPECT_GE(g->columnWidth(6), c.price);
        for (auto [a, b] : {std::pair{0, 12}, {1, 11}, {3, 9}, {4, 8}}) EXPECT_EQ(g->columnWidth(a), g->columnWidth(b));
        for (int col : {0, 1, 3, 4, 8, 9, 11, 12})
            if (!g->isColumnHidden(col)) {
                EXPECT_GE(g->columnWidth(col), 58) << col;
            }
        TColSwitches s;
        s.Law = c.law;
        s.EnableGDel = settings->GetEnableGDel();
        s.EnPlusLess = settings->GetEnPlusLess();
        s.EnOdr = settings->GetEnOdr();
        const auto hidden = HiddenLadderCols(s);
        for (int col = 0; col < kLayoutCols; ++col) EXPECT_EQ(g->isColumnHidden(col), hidden[size_t(col)]) << col;
        // The plus and minus cells of every rung.
        if (s.EnPlusLess) {
            EXPECT_EQ(w->Core().gridX().Cells(2, 5), QStringLiteral("-"));
            EXPECT_EQ(w->Core().gridX().Cells(7, 5), QStringLiteral("+"));
        }
        // GetWidth: the shown columns and their lines, the scroll bar, the margin, the right panel.
        const int lines = (c.law ? 2 : 0) + (s.EnableGDel ? 2 : 0) + (s.EnPlusLess ? 4 : 0);
        const int rp = QTView(w).plRPanel()->isHidden() ? 0 : QTView(w).plRPanel()->width();
        EXPECT_EQ(QTView(w).Layout().GetWidth(), Cols(w) + lines + ScrollBar(w) + 24 + rp);
    }
    QTView(w).Layout().btnRPanelClick();
    ASSERT_FALSE(QTView(w).plRPanel()->isHidden());
    Settings(QString());
    QTView(w).rgLaw()->SetItemIndex(0);
    w->AdjFormWidth();
    EXPECT_EQ(QTView(w).Layout().GetWidth(), Cols(w) + ScrollBar(w) + 24 + QTView(w).plRPanel()->width());
}

TEST_F(QuickTradeLayoutTest, WhileResizingIsOpenTheWindowKeepsItsNarrowestAndColumnsFollow)
{
    Settings(QStringLiteral("PricePos=1\nDelPos=0\nMktPos=0\nDerPos=1\nEnRG=0\n"));
    TfrmQuickTrade* w = Window(omFtr, ftr);
    w->resize(500, 700);
    w->show();
    w->SetResizeOpen(true);
    for (bool centring : {true, false}) {
        for (bool panel : {false, true}) {
            SCOPED_TRACE(std::string(centring ? "centred" : "scrolling") + (panel ? ", panel" : ""));
            if (w->Core().Centring() != centring) QTView(w).plClient()->click();
            if (QTView(w).plRPanel()->isHidden() == panel) QTView(w).Layout().btnRPanelClick();
            const int least = 79 + ScrollBar(w) + (panel ? QTView(w).plRPanel()->width() : 0);
            w->resize(20, 700);
            QApplication::processEvents();
            EXPECT_EQ(w->width(), least);
            // Wider again: the columns fill the ladder, and the rows' sub-panels end on the columns.
            w->resize(panel ? 700 : 450, 700);
            QApplication::processEvents();
            const int room = QTView(w).gridX()->width() - 2 * QTView(w).gridX()->frameWidth() - ScrollBar(w);
            EXPECT_NEAR(Cols(w), room, 7);
            TColWidths cw{};
            for (int c = 0; c < kLayoutCols; ++c)
                cw[size_t(c)] = QTView(w).gridX()->isColumnHidden(c) ? 0 : QTView(w).gridX()->columnWidth(c);
            const std::array<int, 9> b = ColumnBoundaries(cw);
            // Column c ends, in the ladder, where the boundary of its group does.
            const int colEnd[9] = {0, 1, 3, 5, 6, 8, 10, 11, 12};
            for (const auto& [row, sub] : {std::pair{"P001", "pl3"}, {"P098", "pl2"}, {"P097", "pl1"}}) {
                QWidget* r = QTView(w).LayoutPanel(QString::fromLatin1(row));
                const QString prefix = QString::fromLatin1(sub);
                for (int i = 0; i < 9; ++i) {
                    QWidget* sub = r->findChild<QWidget*>(prefix + QString::number(i));
                    ASSERT_NE(sub, nullptr);
                    const int end =
                        sub->mapTo(w, QPoint(sub->width(), 0)).x() - QTView(w).gridX()->mapTo(w, QPoint(0, 0)).x();
                    EXPECT_EQ(end, b[size_t(i)]) << row << ' ' << i;
                    const int c = colEnd[i];
                    if (!QTView(w).gridX()->isColumnHidden(c)) {
                        EXPECT_EQ(end, 1 + QTView(w).gridX()->columnViewportPosition(c) + QTView(w).gridX()->columnWidth(c))
                            << row << ' ' << i;
                    }
                }
            }
        }
    }
    // Closed, the narrowest is gone.
    w->SetResizeOpen(false);
    EXPECT_EQ(w->minimumWidth(), 0);
}

// A window from the menu opens a sixth of the screen wide (266 pixels on a
// 1600-pixel screen); its first product widens it until no column is cut. A
// narrower width chosen afterwards stays, and so does a size a set gave.
TEST_F(QuickTradeLayoutTest, TheFirstProductWidensANewWindowUntilNoColumnIsCut)
{
    ftr->SetRefPrice(Currency(17000));
    ftr->SetCeilPrice(Currency(18700));
    ftr->SetFloorPrice(Currency(15300));
    auto uncut = [](TfrmQuickTrade* w) {
        QTableView* g = QTView(w).gridX();
        for (int col : {3, 4, 8, 9})
            if (g->columnWidth(col) < 58) return false;
        return g->columnWidth(6) >= 65;
    };
    TfrmQuickTrade* w = NarrowBoundWindow();
    EXPECT_TRUE(uncut(w)) << w->width();
    EXPECT_GT(w->width(), 266);

    // Narrowed by the user: the next binding keeps the width, the columns shrink.
    w->resize(200, 700);
    QApplication::processEvents();
    const int narrowed = w->width();
    QTView(w).Core().WriteQuote(ftr);
    QApplication::processEvents();
    EXPECT_EQ(w->width(), narrowed);

    // A window set's size is the user's too.
    TfrmQuickTrade* fromSet = Window(omFtr, nullptr);
    fromSet->show();
    QTView(fromSet).Layout().SetWindow(10, 10, 266, 700);
    QApplication::processEvents();
    QTView(fromSet).Core().WriteQuote(ftr);
    QApplication::processEvents();
    EXPECT_EQ(fromSet->width(), 266);
}

// Choosing 觸價 on the right panel adds the touch columns: a window too
// narrow for them widens (within the screen) so the price column is not cut.
TEST_F(QuickTradeLayoutTest, ATouchStrategyWidensAWindowTooNarrowForItsColumns)
{
    ftr->SetRefPrice(Currency(17000));
    ftr->SetCeilPrice(Currency(18700));
    ftr->SetFloorPrice(Currency(15300));
    TfrmQuickTrade* w = NarrowBoundWindow();
    auto* arrow = w->findChild<QPushButton*>(QStringLiteral("btnRPanel"));
    ASSERT_NE(arrow, nullptr);
    if (QTView(w).plRPanel()->isHidden()) QTest::mouseClick(arrow, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(QTView(w).plRPanel()->isVisible());
    const int before = w->width();
    QList<QRadioButton*> laws = QTView(w).rgLaw()->findChildren<QRadioButton*>();
    ASSERT_GE(laws.size(), 2);
    QTest::mouseClick(laws[1], Qt::LeftButton, {}, QPoint(8, laws[1]->height() / 2)); // on its circle
    QApplication::processEvents();
    ASSERT_EQ(QTView(w).rgLaw()->ItemIndex(), 1);
    QTableView* g = QTView(w).gridX();
    EXPECT_GT(w->width(), before);
    EXPECT_GE(g->columnWidth(6), 65) << "the price column, in a window " << w->width() << " wide";
    for (int col : {1, 11}) EXPECT_GE(g->columnWidth(col), 58) << "touch column " << col;
    // 不清價格 moves beside 觸價賣, over the sell touch column, and reads whole there.
    QCheckBox* keep = QTView(w).cbPrc();
    QRect shown(keep->mapTo(w, QPoint(0, 0)), keep->size());
    for (QWidget* p = keep->parentWidget(); p && p != w; p = p->parentWidget())
        shown &= QRect(p->mapTo(w, QPoint(0, 0)), p->size());
    EXPECT_GE(shown.width(), keep->sizeHint().width()) << "in a window " << w->width() << " wide";
}

// A copy of a window in 觸價 is laid out for 觸價 and takes 一般 when the
// person chooses it there: the copy accepted the strategy it was given, so
// the choice is a change and lays the copy out again.
TEST_F(QuickTradeLayoutTest, ACopyOfATouchWindowTakesTheNormalStrategyChosenInIt)
{
    ftr->SetRefPrice(Currency(17000));
    ftr->SetCeilPrice(Currency(18700));
    ftr->SetFloorPrice(Currency(15300));
    TfrmQuickTrade* w = NarrowBoundWindow();
    auto* arrow = w->findChild<QPushButton*>(QStringLiteral("btnRPanel"));
    ASSERT_NE(arrow, nullptr);
    if (QTView(w).plRPanel()->isHidden()) QTest::mouseClick(arrow, Qt::LeftButton);
    QApplication::processEvents();
    const auto pick = [](TfrmQuickTrade* f, int index) {
        QList<QRadioButton*> laws = QTView(f).rgLaw()->findChildren<QRadioButton*>();
        ASSERT_GT(laws.size(), index);
        ASSERT_TRUE(laws[index]->isVisible());
        QTest::mouseClick(laws[index], Qt::LeftButton, {}, QPoint(8, laws[index]->height() / 2)); // on its circle
        QApplication::processEvents();
    };
    pick(w, 1);
    ASSERT_EQ(QTView(w).rgLaw()->ItemIndex(), 1);
    ASSERT_TRUE(QTView(w).btn_PriceTouchBuy()->isVisible());

    QTest::mouseClick(QTView(w).btnCopy(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(registry->QuickTradeForms().size(), 2);
    auto* copy = qobject_cast<TfrmQuickTrade*>(registry->QuickTradeForms().back().Form);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, w);
    std::unique_ptr<TfrmQuickTrade> owned(copy);
    copy->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(copy));
    EXPECT_EQ(QTView(copy).rgLaw()->ItemIndex(), 1);
    EXPECT_TRUE(QTView(copy).btn_PriceTouchBuy()->isVisible()) << "the copy is laid out for 觸價";
    for (int col : {1, 11}) EXPECT_FALSE(QTView(copy).gridX()->isColumnHidden(col)) << "touch column " << col;

    pick(copy, 0);
    EXPECT_EQ(QTView(copy).rgLaw()->ItemIndex(), 0);
    EXPECT_FALSE(QTView(copy).btn_PriceTouchBuy()->isVisible()) << "laid out for 一般";
    for (int col : {1, 11}) EXPECT_TRUE(QTView(copy).gridX()->isColumnHidden(col)) << "touch column " << col;
    EXPECT_TRUE(QTView(w).btn_PriceTouchBuy()->isVisible()) << "the source keeps its strategy";
    copy->close();
}

// The right panel opened on a window a product widened: the panel takes
// its width beside the ladder, and the window widens so the figures strip
// keeps 部位 and 均價 and the ladder its own-order headers whole.
TEST_F(QuickTradeLayoutTest, OpeningTheRightPanelKeepsTheStripsCaptionsAndTheHeadersReadable)
{
    TfrmQuickTrade* w = NarrowBoundWindow();
    auto* arrow = w->findChild<QPushButton*>(QStringLiteral("btnRPanel"));
    ASSERT_NE(arrow, nullptr);
    if (!QTView(w).plRPanel()->isHidden()) QTest::mouseClick(arrow, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(QTView(w).plRPanel()->isHidden());
    QTest::mouseClick(arrow, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(QTView(w).plRPanel()->isVisible());
    const auto inside = [w](const QWidget* c) { return w->rect().contains(QRect(c->mapTo(w, QPoint(0, 0)), c->size())); };
    for (const char* name : {"PnlXPL00_Caption", "PnlXPL01_0_Caption"}) {
        SCOPED_TRACE(name);
        QLabel* l = QTView(w).PanelLabel(QString::fromLatin1(name));
        ASSERT_NE(l, nullptr);
        EXPECT_TRUE(l->isVisible()) << l->text().toStdString() << " in a window " << w->width() << " wide";
        EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()));
        EXPECT_TRUE(inside(l));
    }
    QTableView* g = QTView(w).gridX();
    for (int c : {lcBuyOdr, lcSellOdr}) {
        const QString head = w->Core().gridX().Cells(c, 0);
        EXPECT_GE(g->columnWidth(c), g->fontMetrics().horizontalAdvance(head)) << head.toStdString();
        const int right = g->viewport()->mapTo(w, QPoint(g->columnViewportPosition(c) + g->columnWidth(c), 0)).x();
        EXPECT_LE(right, QTView(w).plRPanel()->mapTo(w, QPoint(0, 0)).x()) << head.toStdString();
    }
    EXPECT_TRUE(inside(QTView(w).btnDelS()));
}

// The account box shows its account's text whole: the sample login's
// "1234567-Demo Futures" is wider than the box's usual width, which it
// widens within the left panel; a short name keeps the usual width.
TEST_F(QuickTradeLayoutTest, TheAccountBoxShowsItsTextWhole)
{
    for (const QString& name : {QStringLiteral("Demo Futures"), QStringLiteral("陳大文")}) {
        SCOPED_TRACE(name.toStdString());
        xacc->SetName(name);
        TfrmQuickTrade* w = NarrowBoundWindow();
        QComboBox* box = QTView(w).cbxAccs();
        ASSERT_GT(box->count(), 0);
        ASSERT_TRUE(box->currentText().startsWith(xacc->AccNo)) << box->currentText().toStdString();
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->currentText()))
            << "a box " << box->width() << " wide in a window " << w->width() << " wide";
        // Inside the window, beside nothing it could cover.
        EXPECT_LE(box->mapTo(w, QPoint(box->width(), 0)).x(), w->width());
        if (name.size() < 4) {
            EXPECT_EQ(box->width(), 143);
        }
        w->hide();
    }
}

// A window made short: the right panel's product buttons, their tabs and
// 商品設定 keep their size and never lie over one another, and the wheel
// over the panel brings each into sight, where a click reaches it.
TEST_F(QuickTradeLayoutTest, AShortWindowKeepsTheProductButtonsApartAndReachable)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    w->show();
    w->resize(321, 1100);
    QApplication::processEvents();
    auto* arrow = w->findChild<QPushButton*>(QStringLiteral("btnRPanel"));
    ASSERT_NE(arrow, nullptr);
    if (QTView(w).plRPanel()->isHidden()) QTest::mouseClick(arrow, Qt::LeftButton);
    QApplication::processEvents();
    QWidget* panel = QTView(w).plRPanel();
    ASSERT_TRUE(panel->isVisible());
    QList<QWidget*> items;
    for (int i = 0; i < 20; ++i) items << QTView(w).B_(i);
    items << QTView(w).ts001() << QTView(w).B_Edit();
    QList<int> heights;
    for (QWidget* b : items) heights << b->height();

    w->resize(w->width(), 240);
    QApplication::processEvents();
    ASSERT_LT(w->height(), 300);
    // In the panel's content: the place each one takes, whatever is in sight.
    auto rect = [&](QWidget* b) { return QRect(b->mapTo(w, QPoint(0, 0)), b->size()); };
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->height(), heights[i]) << items[i]->objectName().toStdString();
        for (int j = i + 1; j < items.size(); ++j)
            EXPECT_FALSE(rect(items[i]).intersects(rect(items[j])))
                << items[i]->objectName().toStdString() << " over " << items[j]->objectName().toStdString();
    }
    const QRect seen = QRect(panel->mapTo(w, QPoint(0, 0)), panel->size()).intersected(w->rect());
    // The wheel over the panel's middle, handed to the widget under the
    // pointer and on to its parents until one takes it, as a wheel from the
    // window system goes (an event sent by hand would stop at the first).
    auto wheel = [&](int delta) {
        const QPoint at = seen.center();
        for (QWidget* t = w->childAt(at); t; t = t->isWindow() ? nullptr : t->parentWidget()) {
            const QPoint local = t->mapFrom(w, at);
            QWheelEvent e(local, t->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(t, &e);
            if (e.isAccepted()) break;
        }
        QApplication::processEvents();
    };
    for (QWidget* b : items) {
        SCOPED_TRACE(b->objectName().toStdString());
        for (int step = 0; step < 60 && !seen.contains(rect(b)); ++step)
            wheel(rect(b).center().y() > seen.center().y() ? -120 : 120);
        ASSERT_TRUE(seen.contains(rect(b))) << "in sight, in a panel " << seen.height() << " high";
        auto* button = qobject_cast<QPushButton*>(b);
        if (!button || button == QTView(w).B_Edit()) continue; // 商品設定 opens its modal editor
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, rect(b).center());
        EXPECT_EQ(clicked.count(), 1) << "a click at its middle reaches it";
    }
}

TEST_F(QuickTradeLayoutTest, QuantityBars)
{
    // No quantity button shows: the bar stays as it is.
    Settings(QStringLiteral("CQty1=0\nCQty2=0\nCQty3=0\nCQty4=0\nCQty5=0\nCQty6=0\nCQtyC=0\n"));
    TfrmQuickTrade* w = Window(omFtr, ftr);
    w->AdjStyle();
    w->resize(500, 700);
    w->show();
    w->SetResizeOpen(true);
    QWidget* bar = QTView(w).LayoutPanel(QStringLiteral("plQTY"));
    const QRect before = bar->geometry();
    w->resize(120, 700);
    QApplication::processEvents();
    EXPECT_EQ(bar->geometry(), before);

    // A narrow bar: the label goes and each button takes 15 to 31 pixels.
    Settings(QStringLiteral("CQty1=1\nCQty2=1\nCQty3=1\nCQty4=1\nCQty5=1\nCQty6=1\nCQtyC=1\n"));
    w->AdjStyle();
    for (int width : {120, 200, 240}) {
        SCOPED_TRACE(width);
        w->resize(width, 700);
        QApplication::processEvents();
        QTView(w).Layout().SetWidth();
        EXPECT_TRUE(QTView(w).LayoutPanel(QStringLiteral("L_001"))->isHidden());
        for (int n : {0, 1, 2, 3, 4}) {
            EXPECT_GE(QTView(w).btnQty(n)->width(), 15);
            EXPECT_LE(QTView(w).btnQty(n)->width(), 31);
        }
    }
    // Wide: the bar is 264 with 31-pixel buttons and the label back.
    w->resize(600, 700);
    QApplication::processEvents();
    QTView(w).Layout().SetWidth();
    EXPECT_EQ(bar->width(), 264);
    EXPECT_EQ(QTView(w).btnQty(0)->width(), 31);
    EXPECT_FALSE(QTView(w).LayoutPanel(QStringLiteral("L_001"))->isHidden());
}

TEST_F(QuickTradeLayoutTest, AnotherStockThroughTheProductButtonDisablesOnlyThisWindowsTouches)
{
    TStkMasterRec rec;
    rec.Id = QStringLiteral("2317  ");
    rec.Name = QStringLiteral("鴻海");
    rec.RefPrice = Currency(100);
    rec.CeilPrice = Currency(110);
    rec.FloorPrice = Currency(90);
    TStk* other = GlobalMarket()->AddStk(std::make_unique<TStk>(rec));
    TfrmQuickTrade* a = Window(omStk, stk);
    TfrmQuickTrade* b = Window(omStk, stk);
    QTView(a).SetAcc(acc);
    QTView(b).SetAcc(acc);
    ASSERT_EQ(a->Core().AccObj(), static_cast<TAccObj*>(acc));
    ASSERT_EQ(b->Core().AccObj(), static_cast<TAccObj*>(acc));
    const auto arm = [&](TfrmQuickTrade* w, TBS side) {
        return ArmTouch(w, stk, side, Currency(500), Currency(499), 1, acc);
    };
    TTouch* aBuy = arm(a, bsBuy);
    TTouch* aSell = arm(a, bsSell);
    TTouch* bBuy = arm(b, bsBuy);
    TTouch* bSell = arm(b, bsSell);
    TRecordingQTServices qt;
    TRegistration qtReg(ShellServices().QuickTrade, &qt);
    qt.chooseProduct = [&](TOdrMkt& market, TQuote*& chosen) {
        EXPECT_EQ(market, omStk);
        chosen = other;
        return true;
    };
    prompts.answer = true;
    DefaultSink().clear();
    QTView(a).Layout().btnFtrOptClick();
    EXPECT_EQ(a->Core().Quote(), static_cast<TQuote*>(other));
    EXPECT_FALSE(aBuy->Enabled());
    EXPECT_FALSE(aSell->Enabled());
    EXPECT_TRUE(bBuy->Enabled());
    EXPECT_TRUE(bSell->Enabled());
    EXPECT_EQ(b->Core().Quote(), static_cast<TQuote*>(stk));
    const QStringList lines = DefaultSink().lines();
    EXPECT_TRUE(lines.filter(QStringLiteral("QT : btnFtrOptClick Start")).size() == 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("QT : btnFtrOptClick End")).size() == 1);

    // Refused, nothing changes.
    qt.chooseProduct = [&](TOdrMkt&, TQuote*& chosen) {
        chosen = stk;
        return false;
    };
    QTView(b).Layout().btnFtrOptClick();
    EXPECT_EQ(b->Core().Quote(), static_cast<TQuote*>(stk));
    EXPECT_TRUE(bBuy->Enabled());
}

TEST_F(QuickTradeLayoutTest, TheBlackPresetColoursPanelsLadderAndLabels)
{
    settings->LoadQTStyle(QStringLiteral("黑底"));
    settings->SaveINISetting();
    TfrmQuickTrade* w = Window(omFtr, ftr);
    QTView(w).Layout().AdjColor();
    const auto item = [&](const char* id, bool font) {
        TQTColor* c = settings->QTColors1.GetQTColorsByID(QString::fromLatin1(id));
        return ToQColor(font ? c->FDColor : c->BDColor);
    };
    for (const char* panel : {"pnlLeftMain", "plTop", "plM00", "pFtrType", "pt001", "pl40"})
        EXPECT_EQ(QTView(w).LayoutPanel(QString::fromLatin1(panel))->palette().color(QPalette::Window), item("16", false))
            << panel;
    EXPECT_EQ(QTView(w).gridX()->palette().color(QPalette::Base), item("24", false));
    EXPECT_EQ(QTView(w).gridX()->palette().color(QPalette::Text), item("24", true));
    const struct {
        const char* label;
        const char* id;
    } labels[] = {{"Ll12", "11"}, {"Ll13", "01"}, {"Ll14", "04"}, {"Ll15", "02"}, {"Ll16", "12"}};
    for (const auto& l : labels) {
        QWidget* label = QTView(w).LayoutPanel(QString::fromLatin1(l.label));
        EXPECT_EQ(label->palette().color(QPalette::Window), item(l.id, false)) << l.label;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), item(l.id, true)) << l.label;
    }
    EXPECT_EQ(QTView(w).LayoutPanel(QStringLiteral("P001"))->palette().color(QPalette::Window), item("17", false));
    EXPECT_EQ(QTView(w).LayoutPanel(QStringLiteral("pl22"))->palette().color(QPalette::Window), item("18", false));
    EXPECT_EQ(QTView(w).LayoutPanel(QStringLiteral("pl26"))->palette().color(QPalette::Window), item("19", false));
    // The tab set's selected colour is a shade off its background.
    const TColor back = settings->GetQTColor(QStringLiteral("16"), QStringLiteral("B"));
    EXPECT_EQ(QTView(w).LayoutPanel(QStringLiteral("ts001"))->property("selectedColor").toLongLong(),
              qlonglong(TabSelectedColor(back)));
}

TEST_F(QuickTradeLayoutTest, TheJournalReplayLaysOutARegisteredWindow)
{
    // The registrar's own registry, as after login.
    registry.reset();
    TQuickTradeRegistrar registrar;
    registrar.CreateSelFtrOpt();
    ASSERT_NE(OdrViews().QuickTrade, nullptr);
    auto* form = qobject_cast<TfrmQuickTrade*>(registrar.NewQuickTrade(ftr, omFtr));
    ASSERT_NE(form, nullptr);
    registrar.PrepareQuickTrade(form);
    registrar.AddQuickTradeForm(form);
    form->show();
    // The settings change under the window; the replay's end lays it out again.
    Settings(QStringLiteral("PricePos=2\nEnPlusLess=1\nMktPos=1\nEnRG=0\nSumPos=1\nEnableRDel=1\n"));
    entry->ReloadXOdrs(QStringLiteral("InitAfterLogin"));
    EXPECT_TRUE(form->Core().ResizeOpen());
    EXPECT_TRUE(QTView(form).RowsBelowLadder().contains(QTView(form).LayoutPanel(QStringLiteral("P093"))));
    EXPECT_FALSE(QTView(form).LayoutPanel(QStringLiteral("P099"))->isHidden());
    EXPECT_TRUE(QTView(form).LayoutPanel(QStringLiteral("P001"))->isHidden());
    for (int c : {2, 5, 7, 10}) EXPECT_FALSE(QTView(form).gridX()->isColumnHidden(c)) << c;
    EXPECT_EQ(form->Core().gridX().Cells(3, 0), QStringLiteral("委買(刪)"));
    // As direct calls of AdjStyle and AdjFormWidth leave it.
    const auto widths = [&] {
        QStringList out;
        for (int c = 0; c < kLayoutCols; ++c) out << QString::number(QTView(form).gridX()->columnWidth(c));
        return out;
    };
    const QStringList replayed = widths();
    form->SetResizeOpen(false);
    form->AdjStyle();
    form->AdjFormWidth();
    form->SetResizeOpen(true);
    EXPECT_EQ(widths(), replayed);
    delete form;
}

} // namespace
