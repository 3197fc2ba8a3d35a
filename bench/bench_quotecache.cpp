// The quote cache: parse and update of type-1 records with 20 fields, with
// 2,000 and with 20,000 symbols cached, and the saved tick of a record with
// 100 and with 100,000 ticks stored. The larger case reports its cost per
// record against the smaller one of the same run ("per_baseline"); both must
// stay at most 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "quotectl/DataHandler.h"

namespace {

// The thread's own CPU time: the machine may be shared with builds.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds per record of each benchmark's baseline argument, from its
// last (longest) run.
std::map<std::string, double>& Baselines()
{
    static std::map<std::string, double> b;
    return b;
}

void Report(benchmark::State& state, const std::string& name, bool baseline, double seconds)
{
    const int64_t records = int64_t(state.iterations());
    state.SetItemsProcessed(records);
    const double perRecord = seconds / double(records);
    state.counters["cpu_ns_per_record"] = perRecord * 1e9;
    if (baseline)
        Baselines()[name] = perRecord;
    else if (Baselines()[name] > 0)
        state.counters["per_baseline"] = perRecord / Baselines()[name];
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
constexpr int kBaseSymbols = 2000;
constexpr int kBaseTicks = 100;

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
    const double start = ThreadSeconds();
    for (auto _ : state) {
        PutSymbol(m, symbolAt, order[next]);
        if (++next == order.size())
            next = 0;
        parse();
    }
    Report(state, "parse", symbols == kBaseSymbols, ThreadSeconds() - start);
}
BENCHMARK(BM_ParseQuote)->Arg(kBaseSymbols)->Arg(20000)->Unit(benchmark::kNanosecond);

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
    // The list grows by a tenth (at least 100 ticks, so the timer's own
    // cost stays small) before it is set back.
    const int batch = std::max(100, stored / 10);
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
    double start = ThreadSeconds();
    for (auto _ : state) {
        parse(quote);
        if (++inBatch == batch) {
            seconds += ThreadSeconds() - start;
            state.PauseTiming();
            parse(reset);
            inBatch = 0;
            state.ResumeTiming();
            start = ThreadSeconds();
        }
    }
    seconds += ThreadSeconds() - start;
    Report(state, "savedtick", stored == kBaseTicks, seconds);
}
BENCHMARK(BM_SavedTick)->Arg(kBaseTicks)->Arg(100000)->Unit(benchmark::kNanosecond);

} // namespace
