// A quick-trade window's quote refresh with armed touches on its future:
// the day's fired and consumed touches stay in the future's list, and the
// refresh must not grow with them. Counted: the main thread's CPU per
// refresh with 10 touches and with the same 10 and 5,000 disabled ones
// spread over the ladder, and their ratio (at most 1.5). The two days take
// turns round by round and the figures are medians of the rounds, so load
// from other processes weighs on both sides alike.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>
#include "common/Sinks.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/trading/AccDefs.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "bench/BenchQt.h"
#include "quicktrade/touch/TouchBook.h"

namespace {

QApplication& App() { return BenchApp("bench_qttouch"); }

struct TNoLog : ILogSink, IErrorSink {
    void log(const QString&) override {}
    void addErr(const QString&) override {}
};

QString F104(int price) { return QString::asprintf("%10.4f", double(price)); }

// One future, one window of the account; armed touches far from the price
// (they never fire), and disabled ones at random rungs.
struct TDay {
    explicit TDay(int disabled)
    {
        acc.AccNo = QStringLiteral("0005678");
        ftr = std::make_unique<TFtr>(NewId3ToId(QStringLiteral("TXF")).trimmed(), QStringLiteral("202601"));
        ftr->NewId3 = QStringLiteral("TXF");
        ftr->NewId = ftr->NewId3 + ftr->MY();
        ftr->SetRefPrice(Currency(17000));
        ftr->SetCeilPrice(Currency(18700));
        ftr->SetFloorPrice(Currency(15300));
        ftr->SetSalPrice(Currency(17000));
        window = std::make_unique<TfrmQuickTrade>(omFtr);
        QTView(window).Core().SetAccObj(&acc);
        QTView(window).Core().WriteQuote(ftr.get());
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> rung(15300, 18700);
        for (int i = 0; i < disabled; ++i) Add(i % 2 ? bsBuy : bsSell, rung(rng), false, i);
        for (int i = 0; i < 10; ++i) Add(bsSell, 15400 + i, true, disabled + i);
    }
    void Add(TBS bs, int price, bool armed, int n)
    {
        auto t = std::make_unique<TTouch>(tkNormal, ftr.get(), &acc, ftr->RefPrice(), Currency(price), bs, 1, olROD,
                                          QStringLiteral("0"), QStringLiteral("0"));
        TTouchBook::TakeOver(t.get(), window->Core().Handle());
        TTouchBook::SetEnabled(t.get(), armed);
        // The key first: the arguments' order of evaluation is the compiler's.
        const QString key = acc.AccNo + t->BSStr() + F104(price) + u'_' + QString::number(n);
        ftr->TouchList.add(key, std::move(t));
    }
    // CPU seconds of the main thread per refresh, the price moving a tick up and down.
    double CostPerRefresh(int refreshes)
    {
        const double start = ThreadCpuSeconds();
        for (int i = 0; i < refreshes; ++i) {
            ftr->SetSalPrice(Currency(17000 + (i % 2)));
            ftr->SetTradeShares(ftr->TradeShares() + 1);
            QTView(window).Core().UpdateW(ftr.get());
        }
        return (ThreadCpuSeconds() - start) / refreshes;
    }

    TXAcc acc;
    std::unique_ptr<TFtr> ftr;
    std::unique_ptr<TfrmQuickTrade> window;
};

struct TQuiet {
    TQuiet()
    {
        App();
        logReg = TRegistration(LogSinkSlot(), &sink);
        errReg = TRegistration(ErrorSinkSlot(), &sink);
    }
    TNoLog sink;
    TRegistration logReg, errReg;
};

constexpr int kRounds = 25;
constexpr int kRefreshes = 100; // even: every round starts from the same price

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_TouchRefresh_DaySize(benchmark::State& state)
{
    TQuiet quiet;
    TDay small(0);
    TDay large(5000);
    std::vector<double> a, b, ratio;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // Alternate which day goes first, so neither always follows the other.
            double x = 0, y = 0;
            if (round % 2) {
                y = large.CostPerRefresh(kRefreshes);
                x = small.CostPerRefresh(kRefreshes);
            } else {
                x = small.CostPerRefresh(kRefreshes);
                y = large.CostPerRefresh(kRefreshes);
            }
            a.push_back(x);
            b.push_back(y);
            ratio.push_back(y / x);
        }
    }
    state.counters["us_10_touches"] = Median(a) * 1e6;
    state.counters["us_5010_touches"] = Median(b) * 1e6;
    state.counters["ratio_touches"] = Median(ratio);
}
BENCHMARK(BM_TouchRefresh_DaySize)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
