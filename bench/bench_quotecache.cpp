// The quote cache: parse and update of type-1 records with 20 fields, with
// 2,000 and with 20,000 symbols cached, and the saved tick of a record with
// 100 and with 100,000 ticks stored. The larger case reports its cost per
// record against the smaller one of the same run ("per_baseline"); both must
// stay at most 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "quotectl/DataHandler.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds per record of the first (baseline) argument of each benchmark.
std::map<std::string, double>& Baselines()
{
    static std::map<std::string, double> b;
    return b;
}

void Report(benchmark::State& state, const std::string& name, double seconds, int64_t records)
{
    state.SetItemsProcessed(records);
    const double perRecord = seconds / double(records);
    auto& baselines = Baselines();
    if (!baselines.count(name))
        baselines[name] = perRecord;
    else if (baselines[name] > 0)
        state.counters["per_baseline"] = perRecord / baselines[name];
}

std::string Msg(const std::string& shortForm)
{
    std::string out;
    for (char c : shortForm)
        out.push_back(c == ';' ? '\x01' : c);
    out.push_back('\x01');
    return out;
}

constexpr int kSymbolWidth = 6;

// A type-1 record of 20 kept fields; the symbol is written into it later.
std::string QuoteTemplate(size_t& symbolAt)
{
    std::string fields = "35=1;36=11;55=" + std::string(kSymbolWidth, '0');
    const char* items[] = {"125=17250.5", "126=17251",  "101=17250",  "102=17251",  "103=3",
                           "104=5",       "143=90512",  "404=125000", "405=12",     "406=7",
                           "407=17100",   "408=17300",  "409=17050",  "410=17225",  "411=2",
                           "412=1",       "414=20261214", "415=A",    "416=17249.5"};
    for (const char* item : items)
        fields += std::string(";") + item;
    std::string m = Msg(fields);
    symbolAt = m.find("55=") + 3;
    return m;
}

void PutSymbol(std::string& m, size_t at, int n)
{
    for (int i = kSymbolWidth - 1; i >= 0; --i) {
        m[at + size_t(i)] = char('0' + n % 10);
        n /= 10;
    }
}

void BM_ParseQuote(benchmark::State& state)
{
    const int symbols = int(state.range(0));
    CDataHandler cache;
    FeedRecord record;
    std::vector<std::string> cleared, rows;
    size_t symbolAt = 0;
    std::string m = QuoteTemplate(symbolAt);
    auto parse = [&] {
        cache.ParseRecord(reinterpret_cast<const uint8_t*>(m.data()), m.size(), record, cleared, rows);
    };
    for (int i = 0; i < symbols; ++i) {
        PutSymbol(m, symbolAt, i);
        parse();
    }
    // The feed touches symbols in no order of their arrival.
    std::vector<int> order(static_cast<size_t>(symbols));
    for (int i = 0; i < symbols; ++i)
        order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(14));

    size_t next = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        PutSymbol(m, symbolAt, order[next]);
        if (++next == order.size())
            next = 0;
        parse();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Report(state, "parse", seconds, int64_t(state.iterations()));
}
BENCHMARK(BM_ParseQuote)->Arg(2000)->Arg(20000)->Unit(benchmark::kNanosecond);

// A type-10 first part holding n ticks: the saved-tick case starts from it.
std::string TickReset(int n)
{
    std::string fields = "35=A;36=1;55=TXF1;34=1";
    std::string list;
    int inList = 0;
    for (int i = 0; i < n; ++i) {
        list += (list.empty() ? "" : "|") + std::to_string(90000 + i % 3600) + "|17250|17251|17250.5|"
              + std::to_string(1000 + i);
        if (++inList == 30) {
            fields += ";61=" + list;
            list.clear();
            inList = 0;
        }
    }
    if (!list.empty())
        fields += ";61=" + list;
    return Msg(fields);
}

void BM_SavedTick(benchmark::State& state)
{
    const int stored = int(state.range(0));
    // The list grows by a tenth at most before it is set back.
    const int batch = std::max(10, stored / 10);
    CDataHandler cache;
    cache.SetSaveTick(1);
    FeedRecord record;
    std::vector<std::string> cleared, rows;
    auto parse = [&](const std::string& m) {
        cache.ParseRecord(reinterpret_cast<const uint8_t*>(m.data()), m.size(), record, cleared, rows);
    };
    const std::string reset = TickReset(stored);
    const std::string quote = Msg("35=1;36=1;55=TXF1;143=90512;101=17250;102=17251;125=17250.5;404=125000");
    parse(quote);
    parse(reset);
    if (cache.GetTickCount(1, "TXF1") != stored) {
        state.SkipWithError("tick list not set up");
        return;
    }

    int inBatch = 0;
    double seconds = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        parse(quote);
        if (++inBatch == batch) {
            seconds += std::chrono::duration<double>(Clock::now() - start).count();
            state.PauseTiming();
            parse(reset);
            inBatch = 0;
            state.ResumeTiming();
            start = Clock::now();
        }
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    Report(state, "savedtick", seconds, int64_t(state.iterations()));
}
BENCHMARK(BM_SavedTick)->Arg(100)->Arg(100000)->Unit(benchmark::kNanosecond);

} // namespace
