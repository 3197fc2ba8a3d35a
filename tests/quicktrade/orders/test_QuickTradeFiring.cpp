// Touches fired by the last price, and the trailing stop. The window's
// refresh runs as the quote dispatch runs it; the hub queues the orders.
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/TypeQty.h"
#include "tests/support/quicktrade/QuickTradeTouchKit.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include "app/QuickTradeWiring.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/MarketDataModule.h"
#include "model/market/RefFileLists.h"
#include "tests/marketdata/MarketDataTestKit.h"
#include "quicktrade/touch/TouchTexts.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/quicktrade/LadderQuotesKit.h"
#include "quicktrade/touch/TouchBook.h"

namespace {

using namespace touchkit;

// A price as a fill's touch key carries it.
QString F104(int price) { return QString::asprintf("%10.4f", double(price)); }

// Touches are clicked in or put straight into the instrument's list, then a price is printed, and
// the refresh it causes in the windows decides which touches fire. The checks read two results,
// the orders queued and the touches still armed. A starting price comes before the window and its
// touches, because firing depends on a later change from it. The trailing-stop tests use the same
// list but have a touch moved instead of fired, and the last test takes its price from a running
// quote simulator.
class TouchFiringTest : public TouchWorld {
protected:
    // A touch made straight in the list, as order entry or a fill makes them.
    TTouch* AddTouch(TfrmQuickTrade& w, TTouchKind kind, TBS bs, int price, int qty)
    {
        // The key built below is the account number, B or S, and the price in ten places with four
        // decimals, so 16990 becomes 16990.0000. The trailing-stop test finds its moved stop by a
        // key of the same form.
        auto t = std::make_unique<TTouch>(kind, ftr, xacc, ftr->RefPrice(), Currency(price), bs, qty, olROD,
                                          QStringLiteral("0"), QStringLiteral("0"));
        // Gives the touch this window's handle. A refresh leaves the touches of another window
        // alone, as the test with two windows shows.
        TTouchBook::TakeOver(t.get(), w.Core().Handle());
        TTouchBook::SetEnabled(t.get(), true);
        // The raw pointer is taken before the move, because t is empty afterwards and the list
        // owns the touch. The pointer returned is good for as long as the list keeps it.
        TTouch* made = t.get();
        ftr->TouchList.add(xacc->AccNo + (bs == bsBuy ? u'B' : u'S') + F104(price), std::move(t));
        return made;
    }
};

TEST_F(TouchFiringTest, ASellTouchFiresAtItsPriceOrBetterTicksBelow)
{
    struct Case {
        const char* what;
        int mode;
        const char* sent;
    };
    // Both touches stand at 16990. Mode 0 sends that price, while mode 3 with SetBetter(2) sells
    // two ticks lower, and a tick is one point here: 16990 - 2 = 16988.
    const Case cases[] = {{"limit", 0, "S16990x2"}, {"Better", 3, "S16988x2"}};
    settings->SetBetter(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        windows.clear();
        // The case before ended at 16980, under the trigger, so the price goes back over 16990
        // before the next touch is made.
        Print(17000);
        TfrmQuickTrade& w = Window(kTouchLaw);
        QTView(w).rgTouchMode()->SetItemIndex(c.mode);
        Touch(w, bsSell, 16990);
        ASSERT_EQ(Armed(ftr), QStringList{"S16990x2"});
        // The queue is not emptied between the cases, so what this one sends is compared with the
        // list as it stood here.
        const QStringList before = Sent();
        Print(16995);
        EXPECT_EQ(Sent(), before) << "not reached yet";
        Print(16985);
        ASSERT_EQ(Sent(), before + QStringList{QString::fromLatin1(c.sent)});
        const TXOdr* o = LastSent();
        EXPECT_EQ(o->OrdSource(), 6);
        EXPECT_EQ(o->xGUID(), w.Core().GUID());
        EXPECT_TRUE(o->GUID().isEmpty()) << "its fill makes no stop-loss or take-profit";
        EXPECT_TRUE(Armed(ftr).isEmpty());
        EXPECT_EQ(w.Core().gridX().Cells(lcSellTouch, kSubtotalRow), "0");
        EXPECT_TRUE(Log().contains(QStringLiteral("賣觸價 in")));
        // This key ends in 16985.0000, the price printed, although the touch stood at 16990.
        EXPECT_TRUE(Log().contains(QStringLiteral("賣觸價 ") + xacc->AccNo + u'S' + F104(16985)));
        Print(16980);
        EXPECT_EQ(Sent().size(), before.size() + 1) << "a fired touch fires once";
    }
}

// A trade that jumps over a trigger fires it; the buy side likewise upwards.
TEST_F(TouchFiringTest, ATouchBetweenTwoPrintsFires)
{
    Print(17000);
    TfrmQuickTrade& w = Window(kTouchLaw);
    Touch(w, bsSell, 16990);
    Touch(w, bsBuy, 17010);
    Print(16980);
    EXPECT_EQ(Sent(), QStringList{"S16990x2"});
    Print(17020);
    EXPECT_EQ(Sent(), (QStringList{"S16990x2", "B17010x2"}));
    // The key looked for here ends in the touch's own price, 17010.0000, although 17020 was
    // printed.
    EXPECT_TRUE(Log().contains(QStringLiteral("買觸價 ") + xacc->AccNo + u'B' + F104(17010)));
}

TEST_F(TouchFiringTest, OfTwoWindowsOnOneProductAndAccountEachFiresOnlyItsOwn)
{
    Print(17000);
    TfrmQuickTrade& a = Window(kTouchLaw);
    TfrmQuickTrade& b = Window(kTouchLaw);
    Touch(a, bsSell, 16990);
    // A quantity of its own tells b's touch from a's in the lists below, as both are sells on the
    // same account and product.
    TypeQty(b, QStringLiteral("3"));
    Touch(b, bsSell, 16995);
    // The price is set without Print so that the windows can be refreshed one at a time. 16985
    // lies below both triggers, so a's refresh would send b's touch as well if it went by price
    // alone.
    ftr->SetSalPrice(Currency(16985));
    QTView(a).Core().UpdateW(ftr);
    EXPECT_EQ(Sent(), QStringList{"S16990x2"});
    EXPECT_EQ(Armed(ftr), QStringList{"S16995x3"}) << "b's touch waits for b";
    QTView(b).Core().UpdateW(ftr);
    EXPECT_EQ(Sent(), (QStringList{"S16990x2", "S16995x3"}));
    EXPECT_TRUE(Armed(ftr).isEmpty());
}

TEST_F(TouchFiringTest, AFiredOCOHalfDisablesItsPartnerAndTheOrderIsOCO)
{
    Print(17000);
    TfrmQuickTrade& w = Window(kOCOLaw);
    QTView(w).cb_OCO2()->setChecked(true);
    // The two distances differ, so the order would show it if stop-loss and take-profit were
    // swapped.
    QTView(w).sedtStopLossTick2()->setValue(5);
    QTView(w).sedtTakeProfitTick2()->setValue(7);
    Touch(w, bsSell, 16990);
    // The second click completes the pair. This sell lies over the market and waits for a rise,
    // while the one at 16990 waits for a fall.
    Touch(w, bsSell, 17010);
    ASSERT_EQ(Armed(ftr), (QStringList{"S16990x2", "S17010x2"}));
    Print(16985);
    ASSERT_EQ(Sent(), QStringList{"S16990x2"});
    const TXOdr* o = LastSent();
    EXPECT_TRUE(o->IsOCO);
    EXPECT_EQ(o->OCOSLTick, 5);
    EXPECT_EQ(o->OCOTPTick, 7);
    EXPECT_TRUE(Armed(ftr).isEmpty()) << "the partner went with it";
    // 17015 is past the partner's 17010, so a partner left armed would send a second order here.
    Print(17015);
    EXPECT_EQ(Sent().size(), 1);
}

TEST_F(TouchFiringTest, NothingFiresBetweenBindingAndTheFirstPriceChange)
{
    Print(17000);
    TfrmQuickTrade& w = Window(kTouchLaw);
    // The trigger equals the last price, so by price alone the touch is already reached. What
    // holds it back is that the price has not changed since the window was bound.
    AddTouch(w, tkNormal, bsSell, 17000, 1);
    // Another quote change at the same price.
    ftr->SetTradeShares(ftr->TradeShares() + 5);
    QTView(w).Core().UpdateW(ftr);
    EXPECT_TRUE(Sent().isEmpty());
    Print(16999);
    EXPECT_EQ(Sent(), QStringList{"S17000x1"});
}

// Nothing went out: the error list says so and the position keeps its other leg.
TEST_F(TouchFiringTest, WithoutASequenceNumberTheErrorListSaysSoAndThePartnerStaysArmed)
{
    Print(17000);
    TfrmQuickTrade& w = Window(kOCOLaw);
    Touch(w, bsSell, 16990);
    Touch(w, bsSell, 17010);
    // With no sequence number left the touch is still reached, but its order cannot go out.
    transport.left = 0;
    Print(16985);
    EXPECT_TRUE(Sent().isEmpty());
    // The leg that was reached is disarmed although nothing was sent. It takes an order that
    // really goes out to disable the partner, not the trigger alone.
    EXPECT_EQ(Armed(ftr), QStringList{"S17010x2"});
    const QStringList errs = Errors().filter(QStringLiteral("觸價單未送出"));
    ASSERT_EQ(errs.size(), 1) << Errors().join(u'\n').toStdString();
    EXPECT_TRUE(errs.front().contains(QStringLiteral("賣")));
    EXPECT_TRUE(errs.front().contains(QStringLiteral("16990")));
    EXPECT_TRUE(errs.front().contains(QStringLiteral("數量:2")));
}

class TrailingStopTest : public TouchFiringTest {
protected:
    // The stop distance is 5 ticks but the touch starts 10 below the price, so a stop that follows
    // and one that stays put give different prices from the first rise on.
    TfrmQuickTrade& Trailing()
    {
        Print(17000);
        TfrmQuickTrade& w = Window(kTouchLaw);
        QTView(w).CBxStopLoss()->setChecked(true);
        QTView(w).rgStopLossMove()->SetItemIndex(1);
        QTView(w).sedtStopLossTick()->setValue(5);
        // A long position's stop 10 ticks below.
        AddTouch(w, tkStopLoss, bsSell, 16990, 2);
        return w;
    }
};

TEST_F(TrailingStopTest, ASellStopFollowsARisingPriceAndStaysAsItFalls)
{
    TfrmQuickTrade& w = Trailing();
    Print(17002);
    // The stop becomes the last price less five ticks: 17002 - 5 = 16997, then 17010 - 5 = 17005.
    // The later fall to 17007 would give 17002, which is below the stop in place, so nothing
    // moves.
    EXPECT_EQ(Armed(ftr), QStringList{"S16997x2"});
    Print(17010);
    EXPECT_EQ(Armed(ftr), QStringList{"S17005x2"});
    // A moved stop is listed under the key of its new price, so it is looked up afresh here.
    const TTouch* moved = ftr->TouchList.findObject(xacc->AccNo + u'S' + F104(17005));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->TouchKind, tkMove);
    EXPECT_EQ(moved->FHandle(), w.Core().Handle());
    EXPECT_EQ(moved->OdrLmt, olROD);
    Print(17007);
    EXPECT_EQ(Armed(ftr), QStringList{"S17005x2"}) << "never moved back";
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_EQ(w.Core().gridX().Cells(lcSellTouch, Row(w, 17005)), "2");
    EXPECT_TRUE(Log().contains(QStringLiteral(" StopLoss Move Add!") + xacc->AccNo + u'S' + F104(17005)));
    EXPECT_TRUE(Log().contains(QStringLiteral("StopLoss Move:")));
}

TEST_F(TrailingStopTest, AParentAccountGivesOneErrorLineAndMovesNothing)
{
    Trailing();
    // The switch is global, so its value is saved and put back before the checks, and other tests
    // do not see it changed.
    const bool saved = EnFtrSubacc;
    EnFtrSubacc = true;
    // Each of the three rising prices would move the stop, this one to 16997, so the refusal comes
    // up three times and the error list has repeats to hold back.
    Print(17002);
    Print(17010);
    Print(17020);
    EnFtrSubacc = saved;
    EXPECT_EQ(Armed(ftr), QStringList{"S16990x2"});
    EXPECT_EQ(Errors().filter(QStringLiteral("為母帳")).size(), 1) << Errors().join(u'\n').toStdString();
    EXPECT_EQ(sink.lines().filter(QStringLiteral("為母帳")).size(), 3) << "the log keeps one a refresh";
}

// The price comes as the program gets it: the quote board asks the quote
// simulator for the window's future, and the dispatch hands the new last
// price to the window, which fires its touch.
class TouchFromQuotesTest : public TouchFiringTest {
protected:
    void SetUp() override
    {
        TouchFiringTest::SetUp();
        // Remembers whether this test made the futures lists, so that TearDown leaves lists made
        // elsewhere alone.
        madeLists = FtrList == nullptr;
        if (madeLists) CreateFtrOptLists();
        CreateRefFileLists();
    }
    // The simulator is ended first, so that it sends no more quotes. The windows go before the
    // lists, because a window is bound to a future kept in them.
    void TearDown() override
    {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(10000);
        }
        windows.clear();
        FreeRefFileLists();
        if (madeLists) FreeFtrOptLists();
        TouchFiringTest::TearDown();
    }
    // Keeps the port for the quote board made later; zero or less counts as a failed start.
    bool StartSim(const QByteArray& script)
    {
        ftrPort = ladkit::StartQuoteSim(sim, folder.Path(), script);
        return ftrPort > 0;
    }

    mdkit::TFolder folder;
    QProcess sim;
    int ftrPort = 0;
    bool madeLists = false;
};

TEST_F(TouchFromQuotesTest, ATradeFromTheSimulatorFiresTheTouchItReached)
{
    TFtr* txf = ladkit::ListThisMonthsTxf();
    txf->SetName(QStringLiteral("臺指"));
    txf->SetSalPrice(Currency(17000));
    ASSERT_TRUE(StartSim("quote FTR " + (txf->Id + txf->YYYYMM).toLatin1() + " 42=16985 43=1 17=5\n"));

    TMarketDataModule module(folder.Path());
    TQuickTradeQuoteWindows quoteWindows;
    // Made by hand because it must be bound to the listed future that the simulator quotes, so
    // product, quantity, strategy and registration are set one by one.
    windows.push_back(std::make_unique<TfrmQuickTrade>(omFtr));
    TfrmQuickTrade& w = *windows.back();
    QTView(w).SetcbxAccs(omFtr);
    QTView(w).Core().WriteQuote(txf);
    TypeQty(w, QStringLiteral("2"));
    QTView(w).rgLaw()->SetItemIndex(kTouchLaw);
    registry->AddQuickTradeForm(&QTView(w).Core(), &w);
    Touch(w, bsSell, 16990);
    ASSERT_EQ(Armed(txf), QStringList{"S16990x2"});

    // The board comes last, so that the scripted 16985 finds the touch at 16990 already armed.
    ladkit::CreateFtrBoard(module, folder.Path(), ftrPort);
    // The form's timer handler is called by hand on each try until an order is queued. If none
    // comes, the feed's log is printed with the failure.
    ASSERT_TRUE(mdkit::WaitUntil([&] {
        module.Form().UpDateTimerTimer();
        return !Sent().isEmpty();
    })) << mdkit::FeedLog(module.Face()).join(u'\n').toStdString();
    EXPECT_EQ(Sent(), QStringList{"S16990x2"});
    EXPECT_TRUE(Armed(txf).isEmpty());
}

} // namespace
