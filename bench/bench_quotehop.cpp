// Quote to ladder: eight centred ladder windows (two stocks of 401 rungs, two
// futures, two options, two foreign futures) fed through the market data
// dispatch with its worker resumed, as after login. A source thread writes
// 1,000 quotes a second: each is one queued hop to the main thread, where the
// quote is moved and queued (QueueQuote), and is counted until the window
// that shows it has taken it (UpdateW). Between two quotes the same thread
// sends a bare queued hop, counted until it runs: the floor, measured in the
// same run under the same load. Reported: p50 and p99 of both in us, and
// p50_ratio and p99_ratio, quote against hop; and the quote's two parts:
// pickup (sent until the main thread runs its hop, against the bare hop:
// pickup_p50_ratio, pickup_p99_ratio) and work (from there until the window
// showing it has taken it: the dispatch step and that window's update).
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>
#include "app/QuickTradeWiring.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/MarketDataServices.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/market/StkDefs.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "bench/BenchLadders.h"
#include "bench/BenchQt.h"

namespace {

using namespace benchladders;

using Clock = std::chrono::steady_clock;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

QApplication& App() { return BenchApp("bench_quotehop"); }

QString ProgramDir(const QTemporaryDir& dir)
{
    App();
    QDir().mkpath(dir.path() + QStringLiteral("/Logs"));
    return dir.path() + u'/';
}

// The windows as the dispatch sees them, each telling when it took a quote
// that waits to be counted.
class TTimedWindows : public IQuoteWindows {
public:
    class TWindow : public IQuoteWindow {
    public:
        TWindow(IQuoteWindow* inner, TTimedWindows& owner) : inner_(inner), owner_(owner) {}
        TFtrOpt* FtrOpt() const override { return inner_->FtrOpt(); }
        TStk* Stk() const override { return inner_->Stk(); }
        void UpdateW(TQuote* q) override
        {
            inner_->UpdateW(q);
            // Every window is handed every quote: only the one showing it counts.
            if (q == static_cast<TQuote*>(inner_->Stk()) || q == static_cast<TQuote*>(inner_->FtrOpt())) owner_.Took(q);
        }
        void UpdateW(TMktInfo* m) override { inner_->UpdateW(m); }

    private:
        IQuoteWindow* inner_;
        TTimedWindows& owner_;
    };

    explicit TTimedWindows(IQuoteWindows& inner) : inner_(inner)
    {
        for (IQuoteWindow* w : inner.QuickTradeForms()) {
            owned_.push_back(std::make_unique<TWindow>(w, *this));
            forms_.append(owned_.back().get());
        }
    }
    const QList<IQuoteWindow*>& QuickTradeForms() const override { return forms_; }
    const QList<IX5BestWindow*>& X5BestForms() const override { return inner_.X5BestForms(); }

    // The quote written at sentNs, whose hop ran at pickedNs, waits for the
    // window that shows it.
    void Expect(TQuote* q, int64_t sentNs, int64_t pickedNs)
    {
        for (TPending& p : pending_)
            if (p.Quote == q) {
                if (p.SentNs < 0) p = TPending{q, sentNs, pickedNs};
                return;
            }
        pending_.push_back(TPending{q, sentNs, pickedNs});
    }
    void Took(TQuote* q)
    {
        for (TPending& p : pending_)
            if (p.Quote == q && p.SentNs >= 0) {
                const int64_t now = NowNs();
                latencies.push_back(double(now - p.SentNs) / 1e3);
                pickups.push_back(double(p.PickedNs - p.SentNs) / 1e3);
                works.push_back(double(now - p.PickedNs) / 1e3);
                p.SentNs = -1;
            }
    }

    std::vector<double> latencies, pickups, works; // us

private:
    IQuoteWindows& inner_;
    std::vector<std::unique_ptr<TWindow>> owned_;
    QList<IQuoteWindow*> forms_;
    struct TPending {
        TQuote* Quote;
        int64_t SentNs, PickedNs;
    };
    std::vector<TPending> pending_;
};

struct TResult {
    std::vector<double> quotes, hops, pickups, works; // us
};

// Eight windows fed by a source thread for ms milliseconds after warmMs.
TResult Run(int perSecond, int warmMs, int ms)
{
    QTemporaryDir dir;
    TQface face{ProgramDir(dir)};
    TfrmCQMod dispatch{face};
    TQuickTradeQuoteWindows quoteWindows;
    TdlgSelFtrOpt registry;
    std::vector<std::unique_ptr<TQuote>> quotes = EightQuotes();
    std::vector<std::unique_ptr<TfrmQuickTrade>> windows = OpenLadders(quotes, registry);
    TTimedWindows timed(*MarketDataServices().QuoteWindows.Get());
    TRegistration timedReg = TRegistration::InFrontOf(MarketDataServices().QuoteWindows, &timed);
    for (int k = 0; k < 50; ++k) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    // Resumed as the main bar resumes it after login; its first step runs.
    dispatch.Worker()->Start();
    while (!dispatch.Worker()->FDone) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    TResult r;
    std::atomic<bool> counting{false}, stop{false};
    int step = 0;
    QApplication* app = &App();
    std::thread source([&] {
        const auto period = std::chrono::nanoseconds(1000000000LL / perSecond);
        auto next = Clock::now();
        size_t i = 0;
        while (!stop.load()) {
            next += period;
            std::this_thread::sleep_until(next);
            const int64_t sent = NowNs();
            TQuote* q = quotes[i++ % quotes.size()].get();
            QMetaObject::invokeMethod(
                app,
                [&, q, sent] {
                    const int64_t picked = NowNs();
                    Move(*q, step++);
                    if (counting.load()) timed.Expect(q, sent, picked);
                    if (auto* stk = dynamic_cast<TStk*>(q)) face.QueueQuote(stk);
                    else face.QueueQuote(static_cast<TFtrOpt*>(q));
                },
                Qt::QueuedConnection);
            // Half a period later, the bare hop.
            std::this_thread::sleep_until(next + period / 2);
            const int64_t hopSent = NowNs();
            QMetaObject::invokeMethod(
                app,
                [&, hopSent] {
                    if (counting.load()) r.hops.push_back(double(NowNs() - hopSent) / 1e3);
                },
                Qt::QueuedConnection);
        }
    });
    QEventLoop loop;
    QTimer::singleShot(warmMs, &loop, &QEventLoop::quit);
    loop.exec();
    counting = true;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    counting = false;
    stop = true;
    source.join();
    for (int k = 0; k < 20; ++k) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    r.quotes = std::move(timed.latencies);
    r.pickups = std::move(timed.pickups);
    r.works = std::move(timed.works);
    for (auto& w : windows) registry.RemoveQuickTradeForm(&w->Core());
    windows.clear();
    return r;
}

void BM_QuoteToLadder(benchmark::State& state)
{
    const int perSecond = int(state.range(0));
    TResult all;
    for (auto _ : state) {
        TResult r = Run(perSecond, 300, 8000);
        all.quotes.insert(all.quotes.end(), r.quotes.begin(), r.quotes.end());
        all.hops.insert(all.hops.end(), r.hops.begin(), r.hops.end());
        all.pickups.insert(all.pickups.end(), r.pickups.begin(), r.pickups.end());
        all.works.insert(all.works.end(), r.works.begin(), r.works.end());
    }
    const double q50 = Percentile(all.quotes, 0.5), q99 = Percentile(all.quotes, 0.99);
    const double h50 = Percentile(all.hops, 0.5), h99 = Percentile(all.hops, 0.99);
    state.counters["quotes"] = double(all.quotes.size());
    state.counters["quote_p50_us"] = q50;
    state.counters["quote_p99_us"] = q99;
    state.counters["hop_p50_us"] = h50;
    state.counters["hop_p99_us"] = h99;
    state.counters["p50_ratio"] = h50 > 0 ? q50 / h50 : 0;
    state.counters["p99_ratio"] = h99 > 0 ? q99 / h99 : 0;
    const double k50 = Percentile(all.pickups, 0.5), k99 = Percentile(all.pickups, 0.99);
    state.counters["pickup_p50_ratio"] = h50 > 0 ? k50 / h50 : 0;
    state.counters["pickup_p99_ratio"] = h99 > 0 ? k99 / h99 : 0;
    state.counters["work_p50_us"] = Percentile(all.works, 0.5);
    state.counters["work_p99_us"] = Percentile(all.works, 0.99);
}
BENCHMARK(BM_QuoteToLadder)->Arg(1000)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
