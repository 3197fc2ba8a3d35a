// The quote dispatch. Queueing a changed instrument looks up whether it
// waits already by a hash, never by a search of the queue: a call with
// 20,000 instruments waiting should cost at most 1.5 times a call with
// 2,000 (large_per_small, for a quote of an instrument that waits and for
// one of a new instrument while the oldest is handed over). A step of ten
// futures over 40 recording windows (32 quick-trade, 8 five-best) should
// cost at most 1.5 times the 400 UpdateW calls made directly
// (step_per_direct). Both figures are measured in one run.
#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/MarketDataServices.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/market/FtrIds.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::vector<std::unique_ptr<TStk>> Stocks(int n)
{
    std::vector<std::unique_ptr<TStk>> out;
    for (int i = 0; i < n; ++i) {
        TStkMasterRec rec;
        rec.Id = QString::number(100000 + i);
        rec.Name = QStringLiteral("股票");
        rec.RefPrice = Currency(100);
        rec.CeilPrice = Currency(110);
        rec.FloorPrice = Currency(90);
        out.push_back(std::make_unique<TStk>(rec));
    }
    return out;
}

// A program folder for the feed log.
struct Folder {
    QTemporaryDir dir;
    Folder() { QDir().mkpath(dir.path() + QStringLiteral("/Logs")); }
    QString Path() const { return dir.path() + QLatin1Char('/'); }
};

// Seconds per call of QueueQuote with n instruments waiting: a quote of a
// waiting instrument (in no particular order), or of a new one while the
// oldest is handed over.
struct QueueCost {
    double waiting = 0, fresh = 0;
};
QueueCost TimeQueue(int n, const Folder& folder)
{
    constexpr int kCalls = 400000;
    auto stocks = Stocks(2 * n);
    TQface face(folder.Path());
    for (int i = 0; i < n; ++i) face.QueueQuote(stocks[size_t(i)].get());
    std::vector<TStk*> order;
    for (int i = 0; i < n; ++i) order.push_back(stocks[size_t(i)].get());
    std::shuffle(order.begin(), order.end(), std::mt19937(5));

    QueueCost cost;
    auto start = Clock::now();
    for (int k = 0; k < kCalls; ++k) face.QueueQuote(order[size_t(k % n)]);
    cost.waiting = Seconds(start) / kCalls;

    // Before call k stocks k..k+n-1 (of 2n, round) wait: each call brings
    // the next one, which does not, and hands the oldest over.
    start = Clock::now();
    for (int k = 0; k < kCalls; ++k) {
        face.QueueQuote(stocks[size_t((n + k) % (2 * n))].get());
        face.PLAVQ.RemoveFirst();
    }
    cost.fresh = Seconds(start) / kCalls;
    benchmark::DoNotOptimize(face.PLAVQ.Count());
    return cost;
}

void BM_QueueWithManyWaiting(benchmark::State& state)
{
    Folder folder;
    double small = 0, large = 0, smallFresh = 0, largeFresh = 0;
    for (auto _ : state) {
        const QueueCost s = TimeQueue(2000, folder);
        const QueueCost l = TimeQueue(20000, folder);
        small += s.waiting;
        large += l.waiting;
        smallFresh += s.fresh;
        largeFresh += l.fresh;
        state.SetIterationTime(l.waiting * 400000);
    }
    const double n = double(state.iterations());
    state.counters["small_ns"] = 1e9 * small / n;
    state.counters["large_ns"] = 1e9 * large / n;
    state.counters["large_per_small"] = large / small;
    state.counters["fresh_small_ns"] = 1e9 * smallFresh / n;
    state.counters["fresh_large_ns"] = 1e9 * largeFresh / n;
    state.counters["fresh_large_per_small"] = largeFresh / smallFresh;
}
BENCHMARK(BM_QueueWithManyWaiting)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A window that records what it is handed and whether it is its own.
class TBenchQuickTrade : public IQuoteWindow {
public:
    explicit TBenchQuickTrade(TFtrOpt* product) : product_(product) {}
    TFtrOpt* FtrOpt() const override { return product_; }
    TStk* Stk() const override { return nullptr; }
    void UpdateW(TQuote* aQuote) override
    {
        last_ = aQuote;
        ++count_;
        if (aQuote == product_) ++mine_;
    }
    void UpdateW(TMktInfo*) override { ++count_; }
    int count_ = 0, mine_ = 0;
    TQuote* last_ = nullptr;

private:
    TFtrOpt* product_;
};

class TBenchX5Best : public IX5BestWindow {
public:
    explicit TBenchX5Best(TFtrOpt* product) : product_(product) {}
    void UpdateW(TFtrOpt* aFtrOpt) override
    {
        last_ = aFtrOpt;
        ++count_;
        if (aFtrOpt == product_) ++mine_;
    }
    int count_ = 0, mine_ = 0;
    TFtrOpt* last_ = nullptr;

private:
    TFtrOpt* product_;
};

class TBenchRegistry : public IQuoteWindows {
public:
    const QList<IQuoteWindow*>& QuickTradeForms() const override { return quickTrade; }
    const QList<IX5BestWindow*>& X5BestForms() const override { return x5Best; }
    QList<IQuoteWindow*> quickTrade;
    QList<IX5BestWindow*> x5Best;
};

void BM_StepOverFortyWindows(benchmark::State& state)
{
    constexpr int kRounds = 20000;
    constexpr int kFutures = 10;
    Folder folder;
    std::vector<std::unique_ptr<TFtr>> futures;
    for (int i = 0; i < kFutures; ++i) {
        auto f = std::make_unique<TFtr>(QStringLiteral("FI%1").arg(i), QStringLiteral("202601"));
        f->NewId = QStringLiteral("F%1A6").arg(i);
        futures.push_back(std::move(f));
    }
    std::vector<std::unique_ptr<TBenchQuickTrade>> quickTrade;
    std::vector<std::unique_ptr<TBenchX5Best>> x5Best;
    TBenchRegistry registry;
    for (int i = 0; i < 32; ++i) {
        quickTrade.push_back(std::make_unique<TBenchQuickTrade>(futures[size_t(i % kFutures)].get()));
        registry.quickTrade.append(quickTrade.back().get());
    }
    for (int i = 0; i < 8; ++i) {
        x5Best.push_back(std::make_unique<TBenchX5Best>(futures[size_t(i % kFutures)].get()));
        registry.x5Best.append(x5Best.back().get());
    }
    TRegistration windowsReg(MarketDataServices().QuoteWindows, &registry);
    TQface face(folder.Path());
    TfrmCQMod form(face);

    double direct = 0, step = 0;
    for (auto _ : state) {
        double d = 0, s = 0;
        for (int r = 0; r < kRounds; ++r) {
            auto start = Clock::now();
            for (auto& f : futures) {
                const QList<IQuoteWindow*>& forms = registry.quickTrade;
                for (qsizetype i = 0; i < forms.size(); ++i) forms[i]->UpdateW(f.get());
                const QList<IX5BestWindow*>& bests = registry.x5Best;
                for (qsizetype i = 0; i < bests.size(); ++i) bests[i]->UpdateW(f.get());
            }
            d += Seconds(start);

            for (auto& f : futures) face.QueueQuote(f.get());
            start = Clock::now();
            form.UpDateTimerTimer();
            s += Seconds(start);
        }
        direct += d;
        step += s;
        state.SetIterationTime(s);
    }
    const double n = double(state.iterations()) * kRounds;
    state.counters["direct_ns"] = 1e9 * direct / n;
    state.counters["step_ns"] = 1e9 * step / n;
    state.counters["step_per_direct"] = step / direct;
    benchmark::DoNotOptimize(quickTrade.front()->count_);
}
BENCHMARK(BM_StepOverFortyWindows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
