// The quote facade: where a subscription goes, the feed log, the
// subscriptions uptquery makes, and the market data client as the program
// makes it (the quote worker and the login's side).
#include <gtest/gtest.h>

#include <QFileInfo>
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Sinks.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/MarketDataModule.h"
#include "marketdata/dispatch/Qinterface.h"
#include "shell/ShellServices.h"
#include "shell/login/AfterLogin.h"
#include "shell/settings/SiteSettings.h"
#include "tests/marketdata/MarketDataTestKit.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace mdkit;

class QfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        PLAV = false;
        DefaultSink().clear();
    }
    void TearDown() override { PLAV = false; }

    TFolder folder;
    TCalls calls;
    TRecordingFeed feed{calls};
    TRecordingBoard board{calls};
};

// Each subscription goes to the source the feed flag names, read on every
// call, and only while that source exists; market information and clearing
// only to the feed client.
TEST_F(QfaceTest, SubscriptionsFollowTheFeedFlagAndTheSourcesThere)
{
    auto stk = MakeStk(QStringLiteral("2330"));
    auto ftr = MakeFtr("TXF", QStringLiteral("202601"));
    TQface face(folder.Path());
    const struct {
        bool plav, feedThere, boardThere;
        QStringList expected;
    } cases[] = {
        {true, true, true, {"feed stk 2330 4", "feed ftropt TXFA6", "feed mis T001", "feed clear"}},
        {true, false, true, {}},
        {false, true, true, {"board stk 2330", "board ftropt TXFA6"}},
        {false, true, false, {}},
        {false, false, false, {}},
    };
    for (const auto& c : cases) {
        TRegistration feedReg, boardReg;
        if (c.feedThere) feedReg = TRegistration(MarketDataServices().FeedForm, &feed);
        if (c.boardThere) boardReg = TRegistration(MarketDataServices().QuoteBoard, &board);
        PLAV = c.plav;
        calls.clear();
        face.AddStk(stk.get(), QStringLiteral("4"));
        face.AddFtrOpt(ftr.get());
        face.AddMis(QStringLiteral("T001"));
        face.ClearAll();
        EXPECT_EQ(calls, c.expected) << c.plav << c.feedThere << c.boardThere;
    }
}

// The feed log is named by the program clock's date, belongs to the user
// alone, and the facade's end writes what still waited.
TEST_F(QfaceTest, TheFeedLogIsTheRunsAndKeepsItsLastLines)
{
    PermissiveUmask umask;
    // 23:30 UTC is 07:30 of the next day in UTC+8.
    const ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2026, 3, 5) + EncodeTime(7, 30, 0, 0));
    const QString file = folder.Path() + QStringLiteral("Logs/20260305PLAV.log");
    {
        TQface face(folder.Path());
        EXPECT_EQ(face.FLogs->FileName(), file);
        face.Log(QStringLiteral("last words"));
    }
    EXPECT_TRUE(folder.Read(QStringLiteral("Logs/20260305PLAV.log")).endsWith(QStringLiteral(" last words\r\n")));
    EXPECT_EQ(ModeOf(file), 0600);
}

// The dispatch form's ClearAll empties the subscribed and waiting lists;
// the dispatch queue stays.
TEST_F(QfaceTest, ClearAllEmptiesTheListsNotTheDispatchQueue)
{
    auto stk = MakeStk(QStringLiteral("2330"));
    auto ftr = MakeFtr("TXF", QStringLiteral("202601"));
    TQface face(folder.Path());
    TfrmCQMod form(face);
    face.PLAVList.AddStk(stk->Id, stk.get());
    face.PLAVQueue.AddStk(stk->Id, stk.get());
    face.PLAVFtrList.AddFtrOpt(ftr->NewId, ftr.get());
    face.PLAVFtrQueue.AddFtrOpt(ftr->NewId, ftr.get());
    face.PLAVMisList << QStringLiteral("T001");
    face.PLAVMisQueue << QStringLiteral("T001");
    face.PLAVQ.Add(stk.get());
    form.ClearAll();
    EXPECT_EQ(face.PLAVList.Count() + face.PLAVQueue.Count() + face.PLAVFtrList.Count() + face.PLAVFtrQueue.Count(), 0);
    EXPECT_TRUE(face.PLAVMisList.isEmpty());
    EXPECT_TRUE(face.PLAVMisQueue.isEmpty());
    EXPECT_EQ(face.PLAVQ.Count(), 1);
    EXPECT_EQ(FeedLog(face), (QStringList{"FrmCQMod ClearAll Start", "FrmCQMod ClearAll End"}));
}

class UptQueryTest : public QfaceTest {
protected:
    void SetUp() override
    {
        QfaceTest::SetUp();
        CreateFtrOptLists();
        registry.quickTrade = {&withFuture, &withStock, &empty, &withStockFuture};
    }
    void TearDown() override
    {
        FreeFtrOptLists();
        QfaceTest::TearDown();
    }

    ScopedClock clock_ = ScopedClock::atUtc8(EncodeDate(2026, 1, 15) + 0.5);
    std::unique_ptr<TStk> stk = MakeStk(QStringLiteral("2330"));
    std::unique_ptr<TFtr> mini = MakeFtr("MXF", QStringLiteral("202602"));
    std::unique_ptr<TFtr> cdf = MakeFtr("CDF", QStringLiteral("202601"));
    TRecordingQuickTrade withFuture{calls, "qt1", mini.get()};
    TRecordingQuickTrade withStock{calls, "qt2", nullptr, stk.get()};
    TRecordingQuickTrade empty{calls, "qt3"};
    TRecordingQuickTrade withStockFuture{calls, "qt4", cdf.get()};
    TRecordingRegistry registry;
};

// The nearest index future when it is listed, the index, then the
// products and the stocks of the open quick-trade windows; a stock
// subscribed before the source existed went nowhere.
TEST_F(UptQueryTest, SubscribesTheStandingProductsAndThoseOfTheWindows)
{
    const struct {
        bool plav, txfListed;
        QStringList expected;
    } cases[] = {
        {false, true, {"board ftropt TXFA6", "board ftropt MXFB6", "board ftropt CDFA6", "board stk 2330"}},
        {false, false, {"board ftropt MXFB6", "board ftropt CDFA6", "board stk 2330"}},
        {true,
         true,
         {"feed ftropt TXFA6", "feed mis T001", "feed ftropt MXFB6", "feed ftropt CDFA6", "feed stk 2330 27"}},
    };
    for (const auto& c : cases) {
        FreeFtrOptLists();
        CreateFtrOptLists();
        if (c.txfListed) FtrList->AddFtr(MakeFtr("TXF", QStringLiteral("202601")));
        FtrList->AddFtr(MakeFtr("TXF", QStringLiteral("202612"))); // not the nearest month
        PLAV = c.plav;
        const TFolder caseFolder; // a feed log of the case's own
        TQface face(caseFolder.Path());
        TfrmCQMod form(face);
        calls.clear();
        face.AddStk(stk.get(), QStringLiteral("27"));
        EXPECT_TRUE(calls.isEmpty()) << "no source yet";

        TRegistration windowsReg(MarketDataServices().QuoteWindows, &registry);
        TRegistration source = c.plav ? TRegistration(MarketDataServices().FeedForm, &feed)
                                      : TRegistration(MarketDataServices().QuoteBoard, &board);
        DefaultSink().clear();
        form.uptquery();
        EXPECT_EQ(calls, c.expected) << c.plav << c.txfListed;
        EXPECT_EQ(DefaultSink().lines(),
                  (QStringList{"TfrmPLAV 1", "TfrmPLAV 3", "TfrmPLAV 4", "TfrmPLAV 6", "TfrmPLAV 7"}));
        EXPECT_EQ(FeedLog(face), (QStringList{"TfrmPLAV.uptquery start", "TfrmPLAV.uptquery end"}));
    }
}

// Without the window registry only the standing products are subscribed.
TEST_F(UptQueryTest, WithoutTheRegistryOnlyTheStandingProducts)
{
    FtrList->AddFtr(MakeFtr("TXF", QStringLiteral("202601")));
    TQface face(folder.Path());
    TfrmCQMod form(face);
    const TRegistration source(MarketDataServices().QuoteBoard, &board);
    form.uptquery();
    EXPECT_EQ(calls, QStringList{"board ftropt TXFA6"});
    EXPECT_EQ(DefaultSink().lines(), (QStringList{"TfrmPLAV 1", "TfrmPLAV 3", "TfrmPLAV 4", "TfrmPLAV 6"}));
}

// An exception ends the pass with its message in the feed log; what was
// subscribed before it stays.
TEST_F(UptQueryTest, AnExceptionEndsThePass)
{
    class TBroken : public TRecordingQuickTrade {
    public:
        using TRecordingQuickTrade::TRecordingQuickTrade;
        TStk* Stk() const override { throw EQelError("窗已關"); }
    } broken(calls, "broken");
    registry.quickTrade = {&withFuture, &broken};
    TQface face(folder.Path());
    TfrmCQMod form(face);
    const TRegistration windowsReg(MarketDataServices().QuoteWindows, &registry);
    const TRegistration source(MarketDataServices().QuoteBoard, &board);
    form.uptquery();
    EXPECT_EQ(calls, QStringList{"board ftropt MXFB6"});
    EXPECT_EQ(FeedLog(face), (QStringList{"TfrmPLAV.uptquery start", "uptquery e11=窗已關"}));
}

// The program's market data client: its globals, the quote worker the
// one-second timer looks after and the login's side, each in its slot
// unless a double holds it; all gone with it.
TEST_F(QfaceTest, TheModuleFillsItsSlotsWhileItLives)
{
    TShellServices& shell = ShellServices();
    {
        TMarketDataModule module(folder.Path());
        EXPECT_EQ(Qface(), &module.Face());
        EXPECT_EQ(frmCQMod(), &module.Form());
        EXPECT_EQ(shell.QuoteWorker.Get(), static_cast<IQuoteWorker*>(&module));
        EXPECT_EQ(shell.MarketDataLogin.Get(), static_cast<IMarketDataLogin*>(&module));

        // Made suspended; resumed once; made again suspended.
        EXPECT_TRUE(module.Assigned());
        EXPECT_TRUE(module.Suspended());
        module.Resume();
        EXPECT_FALSE(module.Suspended());
        module.Create();
        EXPECT_TRUE(module.Suspended());

        // The sources are not built: neither exists until one fills its slot.
        EXPECT_FALSE(module.FeedFormExists());
        EXPECT_FALSE(module.QuoteBoardExists());
        EXPECT_FALSE(module.Connect());
        {
            const TRegistration feedReg(MarketDataServices().FeedForm, &feed);
            EXPECT_TRUE(module.FeedFormExists());
            PLAV = true;
            module.ClearSubscriptions();
            module.UptQuery();
        }
        EXPECT_EQ(calls, (QStringList{"feed clear", "feed mis T001"}));
    }
    EXPECT_EQ(Qface(), nullptr);
    EXPECT_EQ(frmCQMod(), nullptr);
    EXPECT_TRUE(shell.QuoteWorker.Empty());
    EXPECT_TRUE(shell.MarketDataLogin.Empty());

    // A double registered first keeps its slot.
    TMarketDataModule other(folder.Path());
    TMarketDataModule module(folder.Path());
    EXPECT_EQ(shell.QuoteWorker.Get(), static_cast<IQuoteWorker*>(&other));
    EXPECT_EQ(Qface(), &other.Face());
}

} // namespace
