// The ladder among the other windows: the quote dispatch reaches every
// registered window through the registry, and the window draws its ladder
// offscreen (colours, the last-price line, the paint stamps).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QBackingStore>
#include <QImage>
#include <QScrollBar>
#include "app/QuickTradeWiring.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/dispatch/Qinterface.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/ladder/LadderCells.h"
#include "quicktrade/settings/QTColors.h"
#include "shell/settings/DialogConfig.h"
#include "common/WenloIni.h"
#include <QScreen>
#include <QTest>
#include "tests/marketdata/MarketDataTestKit.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/LadderTestKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeCoreTestPeer.h"

namespace {

using namespace ladkit;
using mdkit::WaitUntil;

class LadderWindowsTest : public LadderFixture {
protected:
    void TearDown() override
    {
        shown.reset();
        txf.reset();
        LadderFixture::TearDown();
    }
    // A TXF of 17000 (15300 to 18700) and a window shown offscreen at a
    // ladder's width, once its ladder has painted; painted counts the paints.
    void ShowTxfLadder()
    {
        ASSERT_TRUE(EnsureTestApp());
        txf = MakeFtr("TXF", 17000, 18700, 15300);
        shown = std::make_unique<TfrmQuickTrade>(omStk);
        QObject::connect(QTView(shown).gridX(), &TLadderView::Painted, [this] { ++painted; });
        shown->resize(13 * 45 + 4, 520);
        shown->show();
        ASSERT_TRUE(WaitUntil([&] { return painted > 0; }));
    }

    std::unique_ptr<TFtr> txf;
    std::unique_ptr<TfrmQuickTrade> shown;
    int painted = 0;
};

class TRecordingX5Best : public IX5BestForm {
public:
    void UpdateW(TFtrOpt* aFtrOpt) override { got << aFtrOpt; }
    TFtrOpt* FtrOpt() const override { return nullptr; }
    QList<TFtrOpt*> got;
};

TEST_F(LadderWindowsTest, EveryRegisteredWindowGetsEachDispatchedChange)
{
    // With an application the quote worker hands its steps to this thread, as
    // in the program; without one it would run them on its own thread beside
    // the direct steps below.
    ASSERT_TRUE(EnsureTestApp());
    auto txf = MakeFtr("TXF");
    auto stk = MakeStk(QStringLiteral("2330"));
    // The windows outlive the dispatch, whose worker is joined first.
    TQuickTradeCore a, b, other;
    mdkit::TFolder folder;
    TQface qface(folder.Path());
    TfrmCQMod form(qface);
    TQuickTradeQuoteWindows windows;
    ASSERT_EQ(MarketDataServices().QuoteWindows.Get(), static_cast<IQuoteWindows*>(&windows));
    a.WriteQuote(txf.get());
    b.WriteQuote(txf.get());
    other.WriteQuote(stk.get());
    TRecordingX5Best best;

    // Before the registry exists nobody is reached.
    EXPECT_TRUE(windows.QuickTradeForms().isEmpty());
    {
        TdlgSelFtrOpt registry;
        for (TQuickTradeCore* w : {&a, &b, &other}) registry.AddQuickTradeForm(w);
        registry.AddX5BestForm(&best);
        EXPECT_EQ(windows.QuickTradeForms().size(), 3);

        Trade(*txf, 103, 5, 5);
        qface.QueueQuote(txf.get());
        form.UpDateTimerTimer();
        for (TQuickTradeCore* w : {&a, &b}) EXPECT_EQ(w->CurSalPriceRow(), RowOf(*w, 103));
        EXPECT_EQ(best.got, QList<TFtrOpt*>{txf.get()});
        EXPECT_EQ(windows.QuickTradeForms().at(2)->Stk(), stk.get());

        // A window taken out of the list gets nothing more.
        registry.RemoveQuickTradeForm(&b);
        Trade(*txf, 104, 1, 6);
        qface.QueueQuote(txf.get());
        form.UpDateTimerTimer();
        EXPECT_EQ(a.CurSalPriceRow(), RowOf(a, 104));
        EXPECT_EQ(b.CurSalPriceRow(), RowOf(b, 103));
    }
    EXPECT_TRUE(windows.QuickTradeForms().isEmpty());
    EXPECT_TRUE(windows.X5BestForms().isEmpty());
}

TEST_F(LadderWindowsTest, TheLadderDrawsOffscreen)
{
    ASSERT_NO_FATAL_FAILURE(ShowTxfLadder());
    TfrmQuickTrade& window = *shown;
    TQuickTradeCore& w = QTView(window).Core();
    txf->SetBidPrice(Currency(17002));
    txf->SetBidQtys(0, 12);
    txf->SetAskPrice(Currency(17003));
    txf->SetAskQtys(0, 7);
    Trade(*txf, 17003, 2, 2);
    w.WriteQuote(txf.get());

    // Centred: the last price is in view, the ladder cannot scroll.
    const int last = RowOf(w, 17003);
    ASSERT_TRUE(WaitUntil([&] {
        const QRect r = QTView(window).gridX()->visualRect(w.gridX().index(last, lcPrice));
        return r.isValid() && QTView(window).gridX()->viewport()->rect().contains(r);
    }));
    EXPECT_EQ(QTView(window).gridX()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(w.SLineRow(), last);

    painted = 0;
    QTView(window).gridX()->viewport()->repaint();
    ASSERT_TRUE(WaitUntil([&] { return painted > 0; }));
    const QImage shot = QTView(window).gridX()->viewport()->grab().toImage();
    if (const QByteArray path = qgetenv("QEL_LADDER_SHOT"); !path.isEmpty())
        window.grab().save(QString::fromLocal8Bit(path));

    const QRect price = QTView(window).gridX()->visualRect(w.gridX().index(last, lcPrice));
    const QRect bid = QTView(window).gridX()->visualRect(w.gridX().index(RowOf(w, 17002), lcBidQty));
    const QRect above = QTView(window).gridX()->visualRect(w.gridX().index(last - 1, lcPrice));
    EXPECT_EQ(shot.pixelColor(price.left() + 2, price.top() + 2), ToQColor(w.Style().Back[7]));
    EXPECT_EQ(shot.pixelColor(bid.left() + 2, bid.top() + 2),
              ToQColor(gridX1GetCellColor(w, lcBidQty, RowOf(w, 17002)).Back));
    EXPECT_EQ(shot.pixelColor(above.left() + 2, above.top() + 2),
              ToQColor(gridX1GetCellColor(w, lcPrice, last - 1).Back));
    EXPECT_EQ(shot.pixelColor(price.center().x(), price.bottom()), QColor(Qt::red));
    EXPECT_EQ(w.gridX().Cells(lcBidQty, RowOf(w, 17002)), QStringLiteral("12"));

    // Centring off: the ladder scrolls again.
    w.plb04Click();
    EXPECT_EQ(QTView(window).gridX()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}


// Minimised with [Config] EnMinPos 0 the window waits at the work area's
// bottom-left corner and comes back where it was; by default it stays.
TEST_F(LadderWindowsTest, AMinimisedLadderWaitsAtTheCornerWhenTheSettingsSaySo)
{
    ASSERT_TRUE(EnsureTestApp());
    mdkit::TFolder folder;
    TWenloIni config(folder.Path() + QStringLiteral("config.ini"));
    TdlgConfig dlg(nullptr, &config, nullptr, folder.Path());
    TRegistration dlgReg = TRegistration::InFrontOf(dlgConfigSlot(), &dlg);
    for (const int enMinPos : {0, -1}) {
        SCOPED_TRACE(enMinPos);
        config.WriteInteger(QStringLiteral("Config"), QStringLiteral("EnMinPos"), enMinPos);
        TfrmQuickTrade window(omStk);
        window.resize(300, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.move(300, 200);
        ASSERT_TRUE(WaitUntil([&] { return window.pos() == QPoint(300, 200); }));
        const QRect work = window.screen()->availableGeometry();
        const QPoint corner(work.left() + 10, work.top() + work.height() - 50);
        window.showMinimized();
        ASSERT_TRUE(WaitUntil([&] { return window.isMinimized(); }));
        EXPECT_TRUE(WaitUntil([&] { return window.pos() == (enMinPos == 0 ? corner : QPoint(300, 200)); }))
            << window.x() << "," << window.y();
        window.showNormal();
        EXPECT_TRUE(WaitUntil([&] { return !window.isMinimized() && window.pos() == QPoint(300, 200); }))
            << window.x() << "," << window.y();
        EXPECT_EQ(window.size(), QSize(300, 400));
    }
}

// Cells are drawn once per look and copied after: what a cell shows must
// still follow its text, its colours and a new last price.
TEST_F(LadderWindowsTest, PaintedCellsFollowTextColoursAndTheLastPrice)
{
    ASSERT_NO_FATAL_FAILURE(ShowTxfLadder());
    TfrmQuickTrade& window = *shown;
    TQuickTradeCore& w = QTView(window).Core();
    txf->SetBidPrice(Currency(17002));
    txf->SetBidQtys(0, 12);
    Trade(*txf, 17003, 2, 2);
    w.WriteQuote(txf.get());

    const auto shot = [&] {
        painted = 0;
        QTView(window).gridX()->viewport()->repaint();
        EXPECT_TRUE(WaitUntil([&] { return painted > 0; }));
        return QTView(window).gridX()->viewport()->grab().toImage();
    };
    const auto cellOf = [&](const QImage& image, int col, int row) {
        return image.copy(QTView(window).gridX()->visualRect(w.gridX().index(row, col)));
    };
    const auto backOf = [&](const QImage& image, int col, int row) {
        const QRect r = QTView(window).gridX()->visualRect(w.gridX().index(row, col));
        return image.pixelColor(r.left() + 2, r.top() + 2);
    };
    const QImage first = shot();
    const int bidRow = RowOf(w, 17002);
    EXPECT_EQ(backOf(first, lcPrice, RowOf(w, 17003)), ToQColor(w.Style().Back[7]));

    // A new text in the same colours draws differently.
    txf->SetBidQtys(0, 7);
    w.UpdateW(txf.get());
    ASSERT_EQ(w.gridX().Cells(lcBidQty, bidRow), QStringLiteral("7"));
    const QImage second = shot();
    EXPECT_NE(cellOf(first, lcBidQty, bidRow), cellOf(second, lcBidQty, bidRow));
    EXPECT_EQ(backOf(first, lcBidQty, bidRow), backOf(second, lcBidQty, bidRow));

    // A new last price moves the mark; the old row takes its plain colour.
    Trade(*txf, 17004, 1, 3);
    w.UpdateW(txf.get());
    const QImage third = shot();
    EXPECT_EQ(backOf(third, lcPrice, RowOf(w, 17004)), ToQColor(w.Style().Back[7]));
    EXPECT_EQ(backOf(third, lcPrice, RowOf(w, 17003)), ToQColor(gridX1GetCellColor(w, lcPrice, RowOf(w, 17003)).Back));
    EXPECT_NE(backOf(third, lcPrice, RowOf(w, 17003)), ToQColor(w.Style().Back[7]));

    // A colour changed in the settings table shows on the next paint.
    TQuickTradeCoreTestPeer(w).Style().Back[7] = clBlue;
    EXPECT_EQ(backOf(shot(), lcPrice, RowOf(w, 17004)), QColor(Qt::blue));
}

// A new last price repaints only the price cells whose colours it changed:
// what the window's own paints leave on screen is what a full paint draws.
TEST_F(LadderWindowsTest, ANewLastPriceLeavesNoStalePriceColourOnScreen)
{
    ASSERT_NO_FATAL_FAILURE(ShowTxfLadder());
    TfrmQuickTrade& window = *shown;
    TQuickTradeCore& w = QTView(window).Core();
    Trade(*txf, 17003, 2, 2);
    w.WriteQuote(txf.get());
    ASSERT_TRUE(WaitUntil([&] { return painted > 0; }));

    // The window's backing store as its paints left it; grab() would paint afresh.
    const auto onScreen = [&] {
        QPaintDevice* device = window.backingStore() ? window.backingStore()->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image) return QImage();
        const QRect r(QTView(window).gridX()->viewport()->mapTo(&window, QPoint(0, 0)),
                      QTView(window).gridX()->viewport()->size());
        return static_cast<QImage*>(device)->copy(r);
    };
    int total = 2;
    for (int price : {17004, 17007, 17001, 17002, 17006}) {
        painted = 0;
        Trade(*txf, price, 1, ++total);
        w.UpdateW(txf.get());
        ASSERT_TRUE(WaitUntil([&] { return painted > 0; }));
        QCoreApplication::processEvents();
        const QImage shown = onScreen();
        if (shown.isNull()) GTEST_SKIP() << "no raster backing store";
        const QImage full = QTView(window).gridX()->viewport()->grab().toImage();
        ASSERT_EQ(shown.size(), full.size());
        for (int row = QTView(window).gridX()->FirstVisibleRow(); row < w.FooterRow(); ++row) {
            const QRect cell = QTView(window).gridX()->visualRect(w.gridX().index(row, lcPrice));
            if (cell.top() >= full.height()) break;
            if (cell.height() <= 0 || cell.top() < 0) continue;
            const QPoint at(cell.left() + 2, cell.top() + 2);
            EXPECT_EQ(shown.pixelColor(at), full.pixelColor(at)) << "last " << price << ", row " << row;
        }
    }
}

} // namespace
