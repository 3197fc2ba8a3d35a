// The ladder fed the way the program feeds it: a registered window's future
// is asked for over the quote board's futures link, the quote simulator
// answers, the dispatch hands the changed future to the window.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include "app/QuickTradeWiring.h"
#include "common/WenloIni.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/MarketDataModule.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/market/RefFileLists.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "tests/marketdata/MarketDataTestKit.h"
#include "tests/support/quicktrade/LadderQuotesKit.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace ladkit;
using mdkit::FeedLog;
using mdkit::WaitUntil;

class LadderQuotesTest : public LadderQuotesFixture {};

TEST_F(LadderQuotesTest, AQuoteFromTheSimulatorMovesTheLadder)
{
    TFtr* txf = ladkit::ListThisMonthsTxf();
    txf->SetName(QStringLiteral("臺指"));
    QByteArray script = "quote FTR " + (txf->Id + txf->YYYYMM).toLatin1() + " 42=17050 43=3 17=120";
    // Five levels a side around the last price: bid 17049 down, ask 17051 up.
    for (int k = 0; k < 5; ++k) {
        script += ' ' + QByteArray::number(21 + 2 * k) + '=' + QByteArray::number(17049 - k);
        script += ' ' + QByteArray::number(22 + 2 * k) + '=' + QByteArray::number(11 + k);
        script += ' ' + QByteArray::number(31 + 2 * k) + '=' + QByteArray::number(17051 + k);
        script += ' ' + QByteArray::number(32 + 2 * k) + '=' + QByteArray::number(7 + k);
    }
    script += '\n';
    ASSERT_TRUE(StartSim(script));

    TMarketDataModule module(folder.Path());
    TQuickTradeQuoteWindows windows;
    TdlgSelFtrOpt registry;
    TQuickTradeCore w;
    registry.AddQuickTradeForm(&w);
    w.WriteQuote(txf);
    const int before = w.CurSalPriceRow();
    ASSERT_NE(before, RowOf(w, 17050));

    ladkit::CreateFtrBoard(module, folder.Path(), ftrPort);

    // The dispatch step runs as the program's quote worker runs it.
    ASSERT_TRUE(WaitUntil([&] {
        module.Form().UpDateTimerTimer();
        return w.CurSalPriceRow() == RowOf(w, 17050);
    })) << FeedLog(module.Face()).join(u'\n').toStdString();

    // clang-format off
    const struct { int col; int price; const char* text; } cells[] = {
        {lcBidQty, 17049, "11"}, {lcBidQty, 17045, "15"},
        {lcAskQty, 17051, "7"},  {lcAskQty, 17055, "11"},
        {lcBidQty, 17051, ""},   {lcAskQty, 17049, ""},
    };
    // clang-format on
    for (const auto& c : cells) {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(w.gridX().Cells(c.col, RowOf(w, c.price)), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(w.SG01().Cells(4, 1), QStringLiteral("120"));
    EXPECT_FALSE(FeedLog(module.Face()).filter(QStringLiteral("uptFtrOpt[")).isEmpty());

    sim.terminate();
    sim.waitForFinished(10000);
}

// The day's first trade: its volume is the day's total, and the last price
// row is marked with it all the same.
TEST_F(LadderQuotesTest, TheDaysFirstTradeMarksItsRowWithItsVolume)
{
    Settings(QStringLiteral("TickSharesDisp=1\n"));
    TFtr* txf = ladkit::ListThisMonthsTxf();
    ASSERT_TRUE(StartSim("quote FTR " + (txf->Id + txf->YYYYMM).toLatin1() + " 42=17050 43=3 17=3\n"));

    TMarketDataModule module(folder.Path());
    TQuickTradeQuoteWindows windows;
    TdlgSelFtrOpt registry;
    TQuickTradeCore w;
    registry.AddQuickTradeForm(&w);
    w.WriteQuote(txf);
    ladkit::CreateFtrBoard(module, folder.Path(), ftrPort);

    ASSERT_TRUE(WaitUntil([&] {
        module.Form().UpDateTimerTimer();
        return w.CurSalPriceRow() == RowOf(w, 17050);
    })) << FeedLog(module.Face()).join(u'\n').toStdString();
    EXPECT_EQ(w.gridX().Cells(lcPrice, RowOf(w, 17050)), QStringLiteral("17050#3"));

    sim.terminate();
    sim.waitForFinished(10000);
}

} // namespace
