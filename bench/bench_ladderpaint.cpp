// Eight centred ladder windows, offscreen, fed through the market data
// dispatch: two stocks of over five thousand rungs, two futures, two
// options and two foreign futures, the last price walking and every book
// level changing at 1,000 and 2,000 updates a second. Counted: from a
// quote write to the end of the paint that shows its last-price row (p50,
// p99 in ms), the main thread's CPU in percent of one core, and the ratios
// of that CPU at 2,000 to 1,000 updates and of the wide stocks to the same
// run on 200-rung stocks.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <vector>
#include "app/QuickTradeWiring.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/market/StkDefs.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "bench/BenchLadders.h"
#include "bench/BenchQt.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"

namespace {

using namespace benchladders;

QApplication& App() { return BenchApp("bench_ladderpaint"); }

// One kind of run summed over its slices: processor and wall seconds, and
// every write-to-paint latency in ms.
struct TResult {
    double cpu = 0;
    double wall = 0;
    std::vector<double> latencies;
    void Add(const TResult& r)
    {
        cpu += r.cpu;
        wall += r.wall;
        latencies.insert(latencies.end(), r.latencies.begin(), r.latencies.end());
    }
    double CpuPct() const { return wall > 0 ? 100.0 * cpu / wall : 0; }
};

// The program folder with its log folder, before the facade opens its log.
QString ProgramDir(const QTemporaryDir& dir)
{
    App();
    QDir().mkpath(dir.path() + QStringLiteral("/Logs"));
    return dir.path() + u'/';
}

// The eight windows bound, registered and painted once, fed through the dispatch.
struct TLadders {
    explicit TLadders(bool wideStocks) : dispatch(face)
    {
        const int ceil = wideStocks ? 9995 : 110;
        const int floor = wideStocks ? 1 : 90;
        quotes = EightQuotes(ceil, floor);
        pending.assign(quotes.size(), {-1, 0});
        clock.start();
        windows = OpenLadders(quotes, registry);
        for (size_t i = 0; i < windows.size(); ++i) {
            QObject::connect(QTView(windows[i]).gridX(), &TLadderView::Painted, [this, i](int first, int last) {
                auto& [at, row] = pending[i];
                if (at >= 0 && row >= first && row <= last) {
                    latencies.push_back(double(clock.nsecsElapsed() - at) / 1e6);
                    at = -1;
                }
            });
        }
        // Settle the first paints before counting.
        for (int k = 0; k < 50; ++k) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ~TLadders()
    {
        for (auto& w : windows) registry.RemoveQuickTradeForm(&w->Core());
        windows.clear();
    }

    // The feed's own work: n quotes moved and queued, one dispatch step.
    void Feed(int n)
    {
        const qint64 written = clock.nsecsElapsed();
        const double feedStart = ThreadCpuSeconds();
        std::vector<bool> moved(quotes.size());
        for (int k = 0; k < n; ++k) {
            const size_t i = size_t(sent) % quotes.size();
            moved[i] = true;
            TQuote* q = quotes[i].get();
            Move(*q, step++);
            if (auto* stk = dynamic_cast<TStk*>(q)) face.QueueQuote(stk);
            else face.QueueQuote(static_cast<TFtrOpt*>(q));
            ++sent;
        }
        feedCpu += ThreadCpuSeconds() - feedStart;
        dispatch.UpDateTimerTimer();
        // Only a window whose quote was written waits for a paint; the first
        // write since its last counted paint is the one timed.
        for (size_t i = 0; i < windows.size(); ++i) {
            const int row = windows[i]->Core().CurSalPriceRow();
            if (moved[i] && pending[i].first < 0) pending[i] = {written, row};
        }
    }

    QTemporaryDir dir;
    TQface face{ProgramDir(dir)};
    TfrmCQMod dispatch;
    TQuickTradeQuoteWindows quoteWindows;
    TdlgSelFtrOpt registry;
    std::vector<std::unique_ptr<TQuote>> quotes;
    std::vector<std::unique_ptr<TfrmQuickTrade>> windows;
    // Per window: when its last-price row was written, and that row.
    std::vector<std::pair<qint64, int>> pending;
    std::vector<double> latencies;
    QElapsedTimer clock;
    int sent = 0;
    int step = 0;
    // Processor time of moving and queueing the quotes: the bench's, not the windows'.
    double feedCpu = 0;
};

// Runs the eight windows at the given rate: warmMs to let the first quotes
// scroll the ladders to the walking price and paint their new cells, then
// ms counted.
TResult Run(int perSecond, bool wideStocks, int warmMs, int ms)
{
    TLadders l(wideStocks);
    const qint64 start = l.clock.nsecsElapsed();
    QTimer feed;
    feed.setInterval(5);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        const qint64 due = (l.clock.nsecsElapsed() - start) * perSecond / 1000000000;
        l.Feed(int(due - l.sent));
    });
    feed.start();
    // A real event loop: idle time sleeps, so the CPU counted is the windows' own.
    QEventLoop loop;
    if (warmMs > 0) {
        QTimer::singleShot(warmMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    l.latencies.clear();
    const qint64 counted = l.clock.nsecsElapsed();
    const double cpuStart = ThreadCpuSeconds();
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    feed.stop();
    TResult r;
    r.cpu = ThreadCpuSeconds() - cpuStart;
    r.wall = double(l.clock.nsecsElapsed() - counted) / 1e9;
    r.latencies = std::move(l.latencies);
    return r;
}

// A fixed amount of work whatever the machine's speed or load: ticks of
// five quotes, each followed by the paints it asked for. Its processor time
// per quote, and its instruction count under a profiler, compare runs on a
// busy machine. The feed's own cost is counted apart.
// Not inlined, so a profiler can count it alone.
__attribute__((noinline)) void FixedWork(TLadders& l, int ticks)
{
    for (int t = 0; t < ticks; ++t) {
        l.Feed(5);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void BM_LadderPaint_FixedWork(benchmark::State& state)
{
    const bool wide = state.range(0) != 0;
    const int ticks = 400;
    double perQuote = 0;
    double feedPerQuote = 0;
    for (auto _ : state) {
        TLadders l(wide);
        const double cpuStart = ThreadCpuSeconds();
        FixedWork(l, ticks);
        perQuote = (ThreadCpuSeconds() - cpuStart) * 1e6 / (5.0 * ticks);
        feedPerQuote = l.feedCpu * 1e6 / (5.0 * ticks);
    }
    state.counters["cpu_us_per_quote"] = perQuote;
    state.counters["feed_us_per_quote"] = feedPerQuote;
}
BENCHMARK(BM_LadderPaint_FixedWork)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LadderPaint_EightWindows(benchmark::State& state)
{
    // The machine is shared and its load drifts over seconds: the runs a
    // ratio compares alternate in short slices, so both sides see the same
    // drift, and each figure sums its slices.
    constexpr int kRounds = 4;
    constexpr int kWarmMs = 250;
    constexpr int kSliceMs = 1000;
    TResult idle, at1000, at2000, narrow;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            // The same windows and feed timer with no quotes: what the loop costs by itself.
            idle.Add(Run(0, true, kWarmMs, kSliceMs / 2));
            // Which of the compared runs goes first changes every round.
            if (r % 2 == 0) {
                at1000.Add(Run(1000, true, kWarmMs, kSliceMs));
                narrow.Add(Run(1000, false, kWarmMs, kSliceMs));
                at2000.Add(Run(2000, true, kWarmMs, kSliceMs));
            } else {
                at2000.Add(Run(2000, true, kWarmMs, kSliceMs));
                narrow.Add(Run(1000, false, kWarmMs, kSliceMs));
                at1000.Add(Run(1000, true, kWarmMs, kSliceMs));
            }
        }
    }
    state.counters["p50_ms"] = Percentile(at1000.latencies, 0.5);
    state.counters["p99_ms"] = Percentile(at1000.latencies, 0.99);
    state.counters["cpu_pct_idle"] = idle.CpuPct();
    state.counters["cpu_pct"] = at1000.CpuPct();
    state.counters["cpu_pct_2000"] = at2000.CpuPct();
    state.counters["cpu_2000_to_1000"] = at1000.CpuPct() > 0 ? at2000.CpuPct() / at1000.CpuPct() : 0;
    state.counters["cpu_wide_to_narrow"] = narrow.CpuPct() > 0 ? at1000.CpuPct() / narrow.CpuPct() : 0;
    state.counters["p99_ms_narrow"] = Percentile(narrow.latencies, 0.99);
}
BENCHMARK(BM_LadderPaint_EightWindows)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
