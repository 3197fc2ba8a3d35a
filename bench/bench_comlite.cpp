// GetStringValue through Invoke (dispatch id, argument checks, code-page
// texts, the result as a string variant) against the control's own value
// lookup called directly, over the same cache in the same run: 200 symbols
// of 30 items, read item by item as QEL reads an update. It reports the
// cost per read of both and their ratio ("per_baseline"), which must stay at
// most 2 (Invoke at least half the rate of the direct lookup).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "platform/comlite/Dispatch.h"
#include "quotectl/DORQBKCtrl.h"
#include "quotectl/DataHandler.h"
#include "quotectl/QuoteControlObject.h"

namespace {

using comlite::Variant;
using comlite::VarType;

constexpr int kSymbols = 200;
constexpr int kItems = 30;
constexpr int kFirstItem = 101;
constexpr int kRounds = 15;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string Symbol(int i) { return std::to_string(1000 + i); }

// The control's own member 30 alone: Invoke takes the same road as in the
// full table (a dense index by dispatch id).
const comlite::DispTable& Table()
{
    static const comlite::DispTable table({{30,
                                            "GetStringValue",
                                            {VarType::kI2, VarType::kString, VarType::kI2},
                                            QuoteControlObject::Calls::GetStringValue}});
    return table;
}

std::unique_ptr<CDORQBKCtrl> MakeControl(IQuoteControlEvents& events) { return std::make_unique<CDORQBKCtrl>(events); }

void Fill(CDataHandler& cache)
{
    FeedRecord record;
    std::vector<std::string> cleared, rows;
    for (int s = 0; s < kSymbols; ++s) {
        std::string msg = "35=0x01\x01"
                          "36=0x01\x01"
                          "55="
                          + Symbol(s) + "\x01";
        for (int i = 0; i < kItems; ++i)
            msg += std::to_string(kFirstItem + i) + "=" + std::to_string(100 + s) + "." + std::to_string(i) + "\x01";
        cache.ParseRecord(reinterpret_cast<const uint8_t*>(msg.data()), msg.size(), record, cleared, rows);
    }
}

void BM_GetStringValueThroughInvoke(benchmark::State& state)
{
    static const QuoteControlClass cls{"{A8575025-D797-456A-AE8D-19C758834376}",
                                       "{609497C4-663A-45A7-A755-C060DC86813D}",
                                       "{E16829DB-A8C3-427D-B06E-A9C1AF961236}", Table(), MakeControl,
                                       nullptr, nullptr, nullptr};
    QuoteControlObject* object = QuoteControlObject::Create(cls);
    if (!object) {
        state.SkipWithError("no control window");
        return;
    }
    CDORQBKCtrl& ctrl = object->Ctrl();
    Fill(*ctrl.Cache());
    std::vector<std::string> symbols;
    for (int s = 0; s < kSymbols; ++s) symbols.push_back(Symbol(s));

    std::vector<double> invokeNs, directNs, ratios;
    size_t sink = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // Invoke: the host's arguments built once per symbol, the item
            // changed per read.
            double start = ThreadSeconds();
            Variant args[3] = {Variant::I2(1), Variant(), Variant::I2(0)};
            Variant result;
            for (const std::string& symbol : symbols) {
                args[1] = Variant::String(symbol);
                for (int i = 0; i < kItems; ++i) {
                    args[2].v.i2 = int16_t(kFirstItem + i);
                    object->Invoke(30, args, 3, &result);
                    sink += result.text.size();
                }
            }
            const double invoke = (ThreadSeconds() - start) * 1e9 / (kSymbols * kItems);
            // The direct lookup.
            start = ThreadSeconds();
            std::string text;
            for (const std::string& symbol : symbols)
                for (int i = 0; i < kItems; ++i) {
                    ctrl.LookupValue(1, symbol, int16_t(kFirstItem + i), text);
                    sink += text.size();
                }
            const double direct = (ThreadSeconds() - start) * 1e9 / (kSymbols * kItems);
            invokeNs.push_back(invoke);
            directNs.push_back(direct);
            ratios.push_back(invoke / direct);
        }
    }
    benchmark::DoNotOptimize(sink);
    object->Release();
    state.counters["invoke_ns"] = Median(invokeNs);
    state.counters["direct_ns"] = Median(directNs);
    state.counters["per_baseline"] = Median(ratios);
}
BENCHMARK(BM_GetStringValueThroughInvoke)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
