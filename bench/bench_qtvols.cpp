// A quick-trade window's own-order redraw on the report path: order events
// of the window's future handed to every open window as the order events
// do. Counted: the main thread's CPU per event, its ratio with 20,000
// accepted orders of the account on other products to the same with 200
// (at most 1.5), its ratio on a ladder of 5,000 rungs to one of 200 (at
// most 1.2), and the share of the main thread that 5,000 events a second
// take with eight windows open on the account (at most 0.5).
#include <benchmark/benchmark.h>
#include <QApplication>
#include <ctime>
#include <memory>
#include <vector>
#include "common/Sinks.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/trading/AccDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "bench/BenchQt.h"

namespace {

QApplication& App() { return BenchApp("bench_qtvols"); }

// The log lines go nowhere: the redraw's own cost is measured, not a file's.
struct TNoLog : ILogSink, IErrorSink {
    void log(const QString&) override {}
    void addErr(const QString&) override {}
};

const char* const kCodes[] = {"TXF", "MXF", "EXF", "FXF", "GTF", "TJF", "UDF", "SPF", "XIF"};

std::unique_ptr<TFtr> Future(const char* code, int ref, int ceil, int floor)
{
    auto f = std::make_unique<TFtr>(NewId3ToId(QString::fromLatin1(code)).trimmed(), QStringLiteral("202601"));
    f->NewId3 = QString::fromLatin1(code);
    f->NewId = f->NewId3 + f->MY();
    f->SetRefPrice(Currency(ref));
    f->SetCeilPrice(Currency(ceil));
    f->SetFloorPrice(Currency(floor));
    return f;
}

// One account with its accepted orders: per window product twenty working
// ones around the reference price (half of them partly filled), and
// otherOrders more on a product no window shows.
struct TDay {
    TDay(int otherOrders, int windows, int ref, int ceil, int floor)
    {
        acc.AccNo = QStringLiteral("0005678");
        for (int i = 0; i < windows; ++i) products.push_back(Future(kCodes[i], ref, ceil, floor));
        other = Future(kCodes[8], ref, ceil, floor);
        for (auto& p : products)
            for (int i = 0; i < 20; ++i) Accept(p.get(), ref - 10 + i, i % 2 == 0);
        for (int i = 0; i < otherOrders; ++i) Accept(other.get(), ref - 50 + i % 100, false);
        for (auto& p : products) {
            auto w = std::make_unique<TfrmQuickTrade>(omFtr);
            QTView(w).Core().SetAccObj(&acc);
            QTView(w).Core().WriteQuote(p.get());
            forms.push_back(std::move(w));
        }
    }
    void Accept(TFtr* f, int price, bool filled)
    {
        const int n = int(odrs.size());
        auto o = TXOdr::CreateNewFtrOdr(QStringLiteral("0"), QString::number(80000000 + n), &acc,
                                        n % 2 ? bsSell : bsBuy, f, 3, Currency(price), false, mtLimit, olROD);
        o->SetAckNo(QStringLiteral("%1").arg(n, 5, 36, QLatin1Char('0')).toUpper());
        o->SetQtyXLeft(filled ? 2 : 3);
        o->SetQtyDealed(filled ? 1 : 0);
        o->SetStatus(osOK);
        acc.OkXOdrs->AddXOdr(o.get());
        acc.QTOkXOdrs->AddXOdr(o.get());
        odrs.push_back(std::move(o));
    }
    // CPU seconds of the main thread per event, events going round the window products.
    double CostPerEvent(int events)
    {
        std::vector<TXOdr*> shown;
        for (auto& o : odrs)
            if (o->Quote() != other.get()) shown.push_back(o.get());
        const double start = ThreadCpuSeconds();
        for (int i = 0; i < events; ++i) {
            TXOdr* o = shown[size_t(i * 7) % shown.size()];
            for (auto& w : forms) static_cast<IQuickTradeWindow*>(w.get())->XOdrChange(o);
        }
        return (ThreadCpuSeconds() - start) / events;
    }

    TXAcc acc;
    std::vector<std::unique_ptr<TFtr>> products;
    std::unique_ptr<TFtr> other;
    std::vector<std::unique_ptr<TXOdr>> odrs;
    std::vector<std::unique_ptr<TfrmQuickTrade>> forms;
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

constexpr int kEvents = 1000;

void BM_OwnOrders_DaySize(benchmark::State& state)
{
    TQuiet quiet;
    TDay small(200, 1, 10000, 10100, 9900);
    TDay large(20000, 1, 10000, 10100, 9900);
    double a = 0, b = 0;
    for (auto _ : state) {
        a += small.CostPerEvent(kEvents);
        b += large.CostPerEvent(kEvents);
    }
    state.counters["us_200_orders"] = a / double(state.iterations()) * 1e6;
    state.counters["us_20000_orders"] = b / double(state.iterations()) * 1e6;
    state.counters["ratio_day"] = b / a;
}
BENCHMARK(BM_OwnOrders_DaySize)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_OwnOrders_LadderSize(benchmark::State& state)
{
    TQuiet quiet;
    TDay narrow(200, 1, 10000, 10100, 9900);
    TDay wide(200, 1, 10000, 12500, 7500);
    double a = 0, b = 0;
    for (auto _ : state) {
        a += narrow.CostPerEvent(kEvents);
        b += wide.CostPerEvent(kEvents);
    }
    state.counters["rungs_narrow"] = narrow.products.front()->PriceList.Count();
    state.counters["rungs_wide"] = wide.products.front()->PriceList.Count();
    state.counters["us_narrow"] = a / double(state.iterations()) * 1e6;
    state.counters["us_wide"] = b / double(state.iterations()) * 1e6;
    state.counters["ratio_ladder"] = b / a;
}
BENCHMARK(BM_OwnOrders_LadderSize)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_OwnOrders_EightWindows(benchmark::State& state)
{
    TQuiet quiet;
    TDay day(20000, 8, 10000, 12500, 7500);
    double cost = 0;
    for (auto _ : state) cost += day.CostPerEvent(5000);
    cost /= double(state.iterations());
    state.counters["us_per_event"] = cost * 1e6;
    // 5,000 events in a second: the part of that second the main thread works.
    state.counters["main_thread_share"] = cost * 5000;
}
BENCHMARK(BM_OwnOrders_EightWindows)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
