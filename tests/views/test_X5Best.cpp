// The five-best window: its product, which quote changes it takes, how the
// levels are written, its bars' scale, its sizing, and its place in the
// window registry from the views registrar's "五檔報價" to its closing.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QApplication>
#include <QStyle>
#include <QTest>
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/views/ViewsTestKit.h"
#include "views/fivebest/FormX5Best.h"
#include "views/ViewsModule.h"
#include "shell/login/FormLoginStatus.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/MainState.h"
#include "shell/mainwindow/QELMenus.h"
#include "tests/support/shell/ShellTestKit.h"
#include "model/market/FtrDefs.h"

namespace {

// Runs the event loop until the condition holds; generous, so a loaded
// machine only makes it slower.
bool WaitUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class X5Best : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OdrWorld::SetUp();
        qtReg = TRegistration(ShellServices().QuickTrade, &registry);
        faceReg = TRegistration(ShellServices().QuoteFace, &face);
    }
    void TearDown() override
    {
        faceReg.Reset();
        qtReg.Reset();
        OdrWorld::TearDown();
    }
    // The five levels as the window shows them, a row a line.
    QStringList Levels(const TfrmX5Best& w) const
    {
        QStringList out;
        for (int r = 1; r < 6; ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c) cells << w.gridX5Best->item(r, c)->text();
            out << cells.join(u'|');
        }
        return out;
    }
    void Book(TFtrOpt* q, std::initializer_list<std::tuple<int, const char*, const char*, int>> levels)
    {
        int i = 0;
        for (const auto& [bq, bp, ap, aq] : levels) {
            q->SetBidQtys(i, bq);
            q->SetBidPrices(i, Cur(bp));
            q->SetAskPrices(i, Cur(ap));
            q->SetAskQtys(i, aq);
            ++i;
        }
    }

    TRecordingQTServices registry;
    TRecordingFace face;
    TRegistration qtReg, faceReg;
};

TEST_F(X5Best, AnEmptyWindowIgnoresEveryChange)
{
    TfrmX5Best w;
    Book(ftr, {{3, "17250", "17251", 4}});
    w.UpdateW(ftr);
    EXPECT_EQ(Levels(w), QStringList(5, QStringLiteral("|||")));
    EXPECT_TRUE(w.lbSalPrice->text().isEmpty());
    EXPECT_TRUE(face.subscribed.isEmpty());
}

TEST_F(X5Best, LevelsShareOneDecimalCountAndZeroLevelsStayEmpty)
{
    TfrmX5Best w;
    ftr->SetSalPrice(Cur("17250"));
    Book(ftr,
         {{3, "17250", "17251", 4}, {10, "17249.5", "17252", 5}, {0, "0", "0", 0}, {0, "0", "0", 0}, {0, "0", "0", 0}});
    w.WriteFtrOpt(ftr);
    EXPECT_EQ(face.subscribed, QList<TFtrOpt*>{ftr});
    EXPECT_EQ(w.btnFtrOpt->text(), QStringLiteral("FITX 202403"));
    EXPECT_EQ(w.lbSalPrice->text(), QStringLiteral("17250"));
    EXPECT_EQ(Levels(w), (QStringList{"3|17250.0|17251.0|4", "10|17249.5|17252.0|5", "|||", "|||", "|||"}));
    EXPECT_EQ(w.FMaxQty, 10);

    // The same product's change repaints; only changed cells are written.
    Book(ftr, {{3, "17250", "17251", 4}, {10, "17249", "17252", 5}});
    QList<QTableWidgetItem*> written;
    QObject::connect(w.gridX5Best->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& i) { written << w.gridX5Best->item(i.row(), i.column()); });
    w.UpdateW(ftr);
    EXPECT_EQ(Levels(w), (QStringList{"3|17250|17251|4", "10|17249|17252|5", "|||", "|||", "|||"}));
    EXPECT_EQ(written.size(), 4) << "the price cells of both levels";

    // Nothing quoted: no bars to scale.
    Book(ftr, {{0, "0", "0", 0}, {0, "0", "0", 0}});
    w.UpdateW(ftr);
    EXPECT_EQ(w.FMaxQty, 0);
    EXPECT_EQ(Levels(w), QStringList(5, QStringLiteral("|||")));
}

TEST_F(X5Best, OnlyItsOwnProductIsTaken)
{
    TfrmX5Best w;
    w.WriteFtrOpt(opt);
    EXPECT_EQ(w.btnFtrOpt->text(), QStringLiteral("TXO-202403-16500-C"));
    EXPECT_EQ(w.Opt(), opt);
    EXPECT_EQ(w.Ftr(), nullptr);
    Book(ftr, {{3, "17250", "17251", 4}});
    w.UpdateW(ftr);
    EXPECT_EQ(Levels(w), QStringList(5, QStringLiteral("|||")));
    Book(opt, {{2, "120", "121", 1}});
    w.UpdateW(opt);
    EXPECT_EQ(Levels(w).first(), QStringLiteral("2|120|121|1"));
}

TEST_F(X5Best, NarrowerThan252KeepsTheRatio)
{
    TfrmX5Best w;
    w.show();
    w.resize(300, 180);
    ASSERT_TRUE(WaitUntil([&] { return w.width() == 300; }));
    w.resize(200, 120);
    ASSERT_TRUE(WaitUntil([&] { return w.width() == TfrmX5Best::kMinWidth; }));
    EXPECT_EQ(w.height(), 180 * 252 / 300);
}

// Opened from the menu at its narrowest, the window shows its captions,
// levels and product whole: 252 pixels is too narrow for them, so it opens
// as wide as they need.
TEST_F(X5Best, OpensWideEnoughForItsCaptionsLevelsAndProduct)
{
    TViewsModule views(*state);
    views.NewX5Best();
    ASSERT_EQ(registry.bests.size(), 1);
    auto* w = dynamic_cast<TfrmX5Best*>(registry.bests.first());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ftr->SetSalPrice(Cur("17250.5"));
    Book(ftr, {{1234, "17249.5", "17250.5", 987}, {56, "17248.5", "17251.5", 4321}, {7, "17247", "17252", 8},
               {100, "17246", "17253", 200}, {3000, "17245", "17254", 3}});
    registry.choice = ftr;
    QTest::mouseClick(w->btnFtrOpt, Qt::LeftButton);
    ASSERT_EQ(w->FtrOpt(), ftr);
    QApplication::processEvents();
    const int margin = w->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w->gridX5Best) + 1;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c) {
            const QTableWidgetItem* item = w->gridX5Best->item(r, c);
            const QFont f = r == 0 ? item->font() : w->gridX5Best->font();
            EXPECT_LE(QFontMetrics(f).horizontalAdvance(item->text()) + 2 * margin, w->gridX5Best->columnWidth(c))
                << r << "," << c << " " << item->text().toStdString() << " in a window " << w->width() << " wide";
        }
    EXPECT_LE(w->btnFtrOpt->fontMetrics().horizontalAdvance(w->btnFtrOpt->text()), w->btnFtrOpt->width());
    EXPECT_LE(w->lbSalPrice->fontMetrics().horizontalAdvance(w->lbSalPrice->text()), w->lbSalPrice->width());
    w->close();
}

// Opened as the person opens it, from the main bar's menu item "五檔報價"
// in a new program folder: before any product its captions show whole in
// their columns (not elided to "…"), and with a product its levels too. The
// columns are the grid's quarters from the first show on, not quarters of
// the size its viewport was made with.
TEST(X5BestFromTheMenu, OpensShowingItsCaptionsWholeAndThenItsLevels)
{
    ASSERT_TRUE(EnsureTestApp());
    TProgramFolder folder;
    TRecordingPrompts prompts;
    TRecordingQTServices registry;
    TRecordingFace face;
    TRegistration promptsReg(ShellServices().Prompts, &prompts);
    TRegistration qtReg(ShellServices().QuickTrade, &registry);
    TRegistration faceReg(ShellServices().QuoteFace, &face);
    TMainState state(folder.ExePath());
    // As the program makes them: the main window, then the account views.
    auto main = std::make_unique<TFrmMain>(state, QStringList());
    auto views = std::make_unique<TViewsModule>(state);
    state.Logined = true;

    std::function<TQELMenuItem*(const QList<TQELMenuItem*>&)> find = [&](const QList<TQELMenuItem*>& items) {
        for (TQELMenuItem* i : items) {
            if (i->MICode == u"frmX5Best") return i;
            if (TQELMenuItem* inner = find(i->Items())) return inner;
        }
        return static_cast<TQELMenuItem*>(nullptr);
    };
    TQELMenuItem* item = find(MenuItems(main->MainMenu));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->MIName, QStringLiteral("五檔報價"));
    item->trigger();
    ASSERT_EQ(registry.bests.size(), 1);
    auto* w = dynamic_cast<TfrmX5Best*>(registry.bests.first());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::processEvents();

    const int margin = w->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w->gridX5Best) + 1;
    const auto whole = [&](int fromRow, int toRow) {
        for (int r = fromRow; r <= toRow; ++r)
            for (int c = 0; c < 4; ++c) {
                const QTableWidgetItem* cell = w->gridX5Best->item(r, c);
                const QFont f = r == 0 ? cell->font() : w->gridX5Best->font();
                EXPECT_LE(QFontMetrics(f).horizontalAdvance(cell->text()) + 2 * margin, w->gridX5Best->columnWidth(c))
                    << r << "," << c << " " << cell->text().toStdString() << " in a window " << w->width() << " wide";
            }
    };
    whole(0, 0);
    int sum = 0;
    for (int c = 0; c < 4; ++c) sum += w->gridX5Best->columnWidth(c) + 1;
    EXPECT_GE(sum, w->gridX5Best->viewport()->width() - 4) << "the columns fill the grid";

    TFtr product(QStringLiteral("FITX"), QStringLiteral("202612"));
    product.NewId = QStringLiteral("TXFL6");
    product.SetSalPrice(Cur("17250.5"));
    const std::tuple<int, const char*, const char*, int> levels[] = {
        {1234, "17249.5", "17250.5", 987}, {56, "17248.5", "17251.5", 4321}, {7, "17247", "17252", 8},
        {100, "17246", "17253", 200},      {3000, "17245", "17254", 3}};
    for (int i = 0; i < 5; ++i) {
        const auto& [bq, bp, ap, aq] = levels[i];
        product.SetBidQtys(i, bq);
        product.SetBidPrices(i, Cur(bp));
        product.SetAskPrices(i, Cur(ap));
        product.SetAskQtys(i, aq);
    }
    registry.choice = &product;
    QTest::mouseClick(w->btnFtrOpt, Qt::LeftButton);
    ASSERT_EQ(w->FtrOpt(), &product);
    QApplication::processEvents();
    whole(0, 5);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    views.reset();
    delete frmLoginStatus();
    main.reset();
}

TEST_F(X5Best, TheMenuActionOpensOneThatClosingTakesAway)
{
    TViewsModule views(*state);
    views.NewX5Best();
    ASSERT_EQ(registry.bests.size(), 1);
    auto* w = dynamic_cast<TfrmX5Best*>(registry.bests.first());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->FtrOpt(), nullptr);

    // The chooser's product becomes the window's; shown again, it subscribes again.
    registry.choice = ftr;
    w->btnFtrOpt->click();
    EXPECT_EQ(w->FtrOpt(), ftr);
    w->hide();
    w->show();
    EXPECT_EQ(face.subscribed, (QList<TFtrOpt*>{ftr, ftr}));

    const QPointer<TfrmX5Best> alive(w);
    w->close();
    EXPECT_TRUE(registry.bests.isEmpty());
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    })) << "destroyed once closed";
}

} // namespace
