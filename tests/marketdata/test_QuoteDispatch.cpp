// The quote dispatch: what a step hands to the quick-trade and five-best
// windows, how many, in which order, and what it writes into the feed log;
// the quote worker's wake-ups and the steps that take what a step left.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <random>
#include <set>
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Sinks.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/MarketDataModule.h"
#include "marketdata/dispatch/Qinterface.h"
#include "shell/login/AfterLogin.h"
#include "shell/settings/SiteSettings.h"
#include "tests/marketdata/MarketDataTestKit.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace mdkit;

// Waits with the event loop going until the condition holds.
bool WaitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// The lines of the feed log that start with one of the prefixes, without their stamps.
QStringList FeedLines(TQface& face, const QStringList& prefixes)
{
    face.FLogs->FlushLogs();
    QFile f(face.FLogs->FileName());
    QStringList out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QString text = line.mid(13); // "hh:nn:ss.zzz "
        for (const QString& p : prefixes)
            if (text.startsWith(p)) out << text;
    }
    return out;
}

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        logdetail = false;
        PLAV = false;
        for (int i = 0; i < 12; ++i) stocks.push_back(MakeStk(QString::number(1101 + i)));
        windowsReg_ = TRegistration(MarketDataServices().QuoteWindows, &registry);
        registry.quickTrade = {&qt1, &qt2};
        registry.x5Best = {&best};
    }
    void TearDown() override
    {
        windowsReg_.Reset();
        logdetail = false;
    }
    // What each quick-trade window is handed for these stocks, in order.
    QStringList ToQuickTrade(int from, int to) const
    {
        QStringList out;
        for (int i = from; i < to; ++i) out << "qt1 " + stocks[size_t(i)]->Id << "qt2 " + stocks[size_t(i)]->Id;
        return out;
    }

    TFolder folder;
    TCalls calls;
    std::vector<std::unique_ptr<TStk>> stocks;
    TRecordingQuickTrade qt1{calls, "qt1"}, qt2{calls, "qt2"};
    TRecordingX5Best best{calls, "x5"};
    TRecordingRegistry registry;

private:
    TRegistration windowsReg_;
};

// One wake-up of the worker hands ten to the windows; the other two follow
// on the event loop without another quote.
TEST_F(DispatchTest, TwelveQueuedAndOneWakeUpGiveTenThenTwo)
{
    logdetail = true;
    TMarketDataModule module(folder.Path());
    ASSERT_TRUE(module.Suspended());
    for (auto& stk : stocks) module.Face().PLAVQ.Add(stk.get());
    module.Resume();
    ASSERT_TRUE(WaitFor([&] { return calls.size() >= 24; })) << calls.join('\n').toStdString();
    EXPECT_EQ(calls, ToQuickTrade(0, 12));
    EXPECT_TRUE(module.Face().PLAVQ.IsEmpty());
    EXPECT_EQ(FeedLines(module.Face(), {"QB ", "QE "}), (QStringList{"QB 12", "QE 2", "QB 2", "QE 0"}));
    EXPECT_FALSE(module.Suspended());
}

// A stock changed three times before a step is handed over once; a change
// after the hand-over queues it again.
TEST_F(DispatchTest, AnInstrumentWaitsOnce)
{
    TQface face(folder.Path());
    TfrmCQMod form(face);
    TStk* stk = stocks[0].get();
    for (int i = 0; i < 3; ++i) face.QueueQuote(stk);
    EXPECT_EQ(face.PLAVQ.Count(), 1);
    form.UpDateTimerTimer();
    EXPECT_EQ(calls, ToQuickTrade(0, 1));
    EXPECT_EQ(stk->BlinkOn, 2);
    EXPECT_TRUE(face.PLAVQ.IsEmpty());
    face.QueueQuote(stk);
    EXPECT_EQ(face.PLAVQ.Count(), 1);
}

// Market information ends the step: the stock before it and the snapshot go,
// the future behind waits for the next step. Every snapshot is its own
// entry; futures reach the five-best windows too, stocks do not.
TEST_F(DispatchTest, MarketInformationEndsTheStep)
{
    logdetail = true;
    auto ftr = MakeFtr("TXF", QStringLiteral("202601"));
    TMktInfo mis;
    TQface face(folder.Path());
    TfrmCQMod form(face);
    face.QueueQuote(stocks[0].get());
    face.QueueMktInfo(&mis);
    face.QueueQuote(ftr.get());
    face.QueueMktInfo(&mis);
    EXPECT_EQ(face.PLAVQ.Count(), 4);

    form.UpDateTimerTimer();
    EXPECT_EQ(calls, (QStringList{"qt1 1101", "qt2 1101", "qt1 MIS", "qt2 MIS"}));
    EXPECT_EQ(face.PLAVQ.Count(), 2);
    EXPECT_EQ(FeedLines(face, {"QB ", "QE "}), QStringList{"QB 4"});

    // What waits goes on the event loop, again up to the next snapshot.
    calls.clear();
    ASSERT_TRUE(WaitFor([&] { return face.PLAVQ.IsEmpty(); }));
    EXPECT_EQ(calls, (QStringList{"qt1 TXFA6", "qt2 TXFA6", "x5 TXFA6", "qt1 MIS", "qt2 MIS"}));
    EXPECT_EQ(ftr->BlinkOn, 2);
    EXPECT_EQ(FeedLines(face, {"QB ", "QE "}), (QStringList{"QB 4", "QB 2"}));
}

// Once the worker's first step ran, a quote queued on the main thread
// reaches the windows before QueueQuote returns; the ones queued after it in
// the same pass of the event loop go together, in the one step posted then.
TEST_F(DispatchTest, TheFirstQuoteOfAPassGoesAtOnceTheRestInOneStep)
{
    logdetail = true;
    TQface face(folder.Path());
    TfrmCQMod form(face);
    form.Worker()->Start();
    ASSERT_TRUE(WaitFor([&] { return form.Worker()->FDone.load(); }));
    QCoreApplication::processEvents();
    calls.clear();

    face.QueueQuote(stocks[0].get());
    EXPECT_EQ(calls, ToQuickTrade(0, 1));
    face.QueueQuote(stocks[1].get());
    face.QueueQuote(stocks[2].get());
    EXPECT_EQ(calls, ToQuickTrade(0, 1));
    ASSERT_TRUE(WaitFor([&] { return face.PLAVQ.IsEmpty(); }));
    EXPECT_EQ(calls, ToQuickTrade(0, 3));
    EXPECT_EQ(FeedLines(face, {"QB ", "QE "}), (QStringList{"QB 1", "QE 0", "QB 2", "QE 0"}));
}

// Without the window registry the step still takes the entries.
TEST_F(DispatchTest, WithoutWindowsTheQueueStillEmpties)
{
    TRegistration none = TRegistration::InFrontOf(MarketDataServices().QuoteWindows, nullptr);
    TQface face(folder.Path());
    TfrmCQMod form(face);
    for (int i = 0; i < 3; ++i) face.QueueQuote(stocks[size_t(i)].get());
    form.UpDateTimerTimer();
    EXPECT_TRUE(face.PLAVQ.IsEmpty());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(stocks[2]->BlinkOn, 2);
}

// With the detail switch off there are no "QB"/"QE" lines, and the
// heartbeat comes at most once a second of steps, naming the last one.
TEST_F(DispatchTest, TheHeartbeatComesAtMostOnceASecond)
{
    const TDateTime t0 = EncodeDate(2026, 1, 15) + EncodeTime(10, 20, 30, 250);
    int64_t ms = DateTimeToUnixMs(t0) - 8LL * 3600 * 1000;
    const int64_t start = ms;
    ScopedClock clock([&ms] { return ms; });
    TQface face(folder.Path());
    TfrmCQMod form(face);
    EXPECT_EQ(DateTimeToUnixMs(form.TimeCnt), DateTimeToUnixMs(t0));
    for (int64_t at : {500, 1000, 1200, 1700, 2300, 2400}) {
        ms = start + at;
        face.QueueQuote(stocks[0].get());
        form.UpDateTimerTimer();
    }
    EXPECT_EQ(FeedLines(face, {"UpDateTimer", "QB", "QE"}),
              (QStringList{"UpDateTimer -> 20:30.250", "UpDateTimer -> 20:31.450"}));
    EXPECT_EQ(calls.size(), 12);
}

// An exception out of a window ends the step; the entry stays for the next
// wake-up and the loop does not spin on it.
TEST_F(DispatchTest, AFailingWindowEndsTheStep)
{
    class TThrowing : public TRecordingQuickTrade {
    public:
        using TRecordingQuickTrade::TRecordingQuickTrade;
        void UpdateW(TQuote*) override { throw EQelError("window gone"); }
        using TRecordingQuickTrade::UpdateW;
    } broken(calls, "broken");
    registry.quickTrade = {&qt1, &broken};
    TQface face(folder.Path());
    TfrmCQMod form(face);
    for (int i = 0; i < 2; ++i) face.QueueQuote(stocks[size_t(i)].get());
    EXPECT_THROW(form.UpDateTimerTimer(), EQelError);
    EXPECT_EQ(face.PLAVQ.Count(), 2);
    registry.quickTrade = {&qt1};
    calls.clear();
    form.UpDateTimerTimer();
    EXPECT_EQ(calls, (QStringList{"qt1 1101", "qt1 1102"}));
}

} // namespace

namespace {

// The waiting set keeps every instrument reachable through any order of
// arrivals and hand-overs, also when many share a home slot and the set grows.
TEST(WaitingSet, AgreesWithAPlainSetUnderChurn)
{
    std::vector<char> pool(4096 * 16);
    TWaitingSet set;
    std::set<const void*> plain;
    std::mt19937 rng(3);
    for (int round = 0; round < 200000; ++round) {
        const void* p = &pool[size_t(rng() % 4096) * 16];
        if (rng() % 3) {
            EXPECT_EQ(set.Insert(p), plain.insert(p).second);
        } else {
            set.Remove(p);
            plain.erase(p);
        }
        if (round % 997 == 0) {
            for (size_t i = 0; i < 4096; ++i)
                ASSERT_EQ(set.Contains(&pool[i * 16]), plain.count(&pool[i * 16]) == 1) << round;
        }
    }
    EXPECT_EQ(set.Count(), plain.size());
    set.Clear();
    EXPECT_FALSE(set.Contains(&pool[0]));
    EXPECT_EQ(set.Count(), 0u);
}

} // namespace
