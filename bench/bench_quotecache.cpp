// The quote cache: parse and update of type-1 records with 20 fields, with
// 2,000 and with 20,000 symbols cached, and the saved tick of a record with
// 100 and with 100,000 ticks stored. Each reports the CPU cost per record of
// both cases and the larger's against the smaller's ("per_baseline"), which
// must stay at most 1.5.
//
// ParseAgainstPlain/N: the same records with N symbols cached against a
// plain parse of them in the same run: the fields cut at their end bytes,
// the tags read as numbers and the values copied into a fixed row of the
// symbol's entry in a hash map. per_plain (the median round's ratio) should
// stay at most 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <ctime>
#include <unordered_map>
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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Per round, the two cases ran back to back, so a load that comes and goes
// weighs on both; the median round's ratio is reported.
void Report(benchmark::State& state, const std::vector<double>& baseNs, const std::vector<double>& largeNs)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < baseNs.size(); ++i) ratios.push_back(largeNs[i] / baseNs[i]);
    state.counters["base_ns"] = Median(baseNs);
    state.counters["large_ns"] = Median(largeNs);
    state.counters["per_baseline"] = Median(ratios);
}

std::string Msg(const std::string& shortForm)
{
    std::string out;
    for (char c : shortForm) out.push_back(c == ';' ? '\x01' : c);
    out.push_back('\x01');
    return out;
}

constexpr int kSymbolWidth = 6;
constexpr int kBaseSymbols = 2000;
constexpr int kLargeSymbols = 20000;
constexpr int kBaseTicks = 100;
constexpr int kLargeTicks = 100000;

// A type-1 record of 20 kept fields; the symbol is written into it later.
std::string QuoteTemplate(size_t& symbolAt)
{
    std::string fields = "35=1;36=11;55=" + std::string(kSymbolWidth, '0');
    const char* items[] = {"125=17250.5", "126=17251",    "101=17250",  "102=17251",  "103=3",
                           "104=5",       "143=90512",    "404=125000", "405=12",     "406=7",
                           "407=17100",   "408=17300",    "409=17050",  "410=17225",  "411=2",
                           "412=1",       "414=20261214", "415=A",      "416=17249.5"};
    for (const char* item : items) fields += std::string(";") + item;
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

// A cache holding the given number of symbols, each with one record.
struct QuoteRun {
    explicit QuoteRun(int symbols) : m(QuoteTemplate(symbolAt)), order(static_cast<size_t>(symbols))
    {
        for (int i = 0; i < symbols; ++i) {
            PutSymbol(m, symbolAt, i);
            Parse();
            order[size_t(i)] = i;
        }
        // The feed touches symbols in no order of their arrival.
        std::shuffle(order.begin(), order.end(), std::mt19937(14));
    }

    void Parse() { cache.ParseRecord(reinterpret_cast<const uint8_t*>(m.data()), m.size(), record, cleared, rows); }

    // CPU nanoseconds per record over n records.
    double Time(int n)
    {
        const double start = ThreadSeconds();
        for (int i = 0; i < n; ++i) {
            PutSymbol(m, symbolAt, order[next]);
            if (++next == order.size()) next = 0;
            Parse();
        }
        return (ThreadSeconds() - start) * 1e9 / n;
    }

    CDataHandler cache;
    FeedRecord record;
    std::vector<std::string> cleared, rows;
    size_t symbolAt = 0;
    std::string m;
    std::vector<int> order;
    size_t next = 0;
};

void BM_ParseQuoteScaling(benchmark::State& state)
{
    QuoteRun base(kBaseSymbols);
    QuoteRun large(kLargeSymbols);
    std::vector<double> baseNs, largeNs;
    for (auto _ : state) {
        baseNs.push_back(base.Time(kLargeSymbols));
        largeNs.push_back(large.Time(kLargeSymbols));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kLargeSymbols);
    Report(state, baseNs, largeNs);
}
BENCHMARK(BM_ParseQuoteScaling)->Iterations(21)->Unit(benchmark::kMillisecond);

// The floor: the same records cut and stored by the simplest code that keeps
// their values per symbol.
struct PlainRun {
    struct Row {
        std::array<uint16_t, 24> tags{};
        std::array<std::array<char, 16>, 24> values{};
    };

    explicit PlainRun(const std::string& m, size_t symbolAt) : m(m), symbolAt(symbolAt) {}

    void Parse()
    {
        const char* at = m.data();
        const char* const end = at + m.size();
        std::string_view symbol;
        uint16_t tags[32];
        std::string_view values[32];
        int n = 0;
        while (at < end && n < 32) {
            const char* stop = static_cast<const char*>(std::memchr(at, '\x01', size_t(end - at)));
            if (!stop) break;
            const char* eq = static_cast<const char*>(std::memchr(at, '=', size_t(stop - at)));
            if (eq) {
                unsigned tag = 0;
                std::from_chars(at, eq, tag);
                const std::string_view value(eq + 1, size_t(stop - eq - 1));
                if (tag == 55) symbol = value;
                tags[n] = uint16_t(tag);
                values[n++] = value;
            }
            at = stop + 1;
        }
        Row& row = store[std::string(symbol)];
        for (int i = 0; i < n && i < 24; ++i) {
            row.tags[size_t(i)] = tags[i];
            const size_t len = std::min<size_t>(values[i].size(), 15);
            std::memcpy(row.values[size_t(i)].data(), values[i].data(), len);
            row.values[size_t(i)][len] = '\0';
        }
    }

    std::string m;
    size_t symbolAt;
    std::unordered_map<std::string, Row> store;
};

void BM_ParseAgainstPlain(benchmark::State& state)
{
    const int symbols = int(state.range(0));
    QuoteRun run(symbols);
    PlainRun plain(run.m, run.symbolAt);
    for (int i = 0; i < symbols; ++i) {
        PutSymbol(plain.m, plain.symbolAt, i);
        plain.Parse();
    }
    auto timePlain = [&](int n) {
        const double start = ThreadSeconds();
        for (int i = 0; i < n; ++i) {
            PutSymbol(plain.m, plain.symbolAt, run.order[size_t(i) % run.order.size()]);
            plain.Parse();
        }
        return (ThreadSeconds() - start) * 1e9 / n;
    };
    std::vector<double> plainNs, parseNs;
    for (auto _ : state) {
        plainNs.push_back(timePlain(kLargeSymbols));
        parseNs.push_back(run.Time(kLargeSymbols));
    }
    std::vector<double> ratios;
    for (size_t i = 0; i < plainNs.size(); ++i) ratios.push_back(parseNs[i] / plainNs[i]);
    state.counters["plain_ns"] = Median(plainNs);
    state.counters["parse_ns"] = Median(parseNs);
    state.counters["per_plain"] = Median(ratios);
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kLargeSymbols);
}
BENCHMARK(BM_ParseAgainstPlain)->Arg(kBaseSymbols)->Arg(kLargeSymbols)->Iterations(21)->Unit(benchmark::kMillisecond);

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
    if (!list.empty()) fields += ";61=" + list;
    return Msg(fields);
}

// A symbol whose tick list is kept near the given length.
struct TickRun {
    explicit TickRun(int stored) : stored(stored), reset(TickReset(stored))
    {
        cache.SetSaveTick(1);
        Parse(quote);
        Parse(reset);
    }

    void Parse(const std::string& m)
    {
        cache.ParseRecord(reinterpret_cast<const uint8_t*>(m.data()), m.size(), record, cleared, rows);
    }

    // CPU nanoseconds per saved tick over n records; the list is set back
    // (untimed) once it grew by a tenth, or by 100 ticks for short lists.
    double Time(int n)
    {
        const int slack = std::max(100, stored / 10);
        double seconds = 0;
        for (int done = 0; done < n;) {
            if (cache.GetTickCount(1, "TXF1") >= stored + slack) Parse(reset);
            const int batch = std::min(n - done, stored + slack - cache.GetTickCount(1, "TXF1"));
            const double start = ThreadSeconds();
            for (int i = 0; i < batch; ++i) Parse(quote);
            seconds += ThreadSeconds() - start;
            done += batch;
        }
        return seconds * 1e9 / n;
    }

    CDataHandler cache;
    FeedRecord record;
    std::vector<std::string> cleared, rows;
    const int stored;
    const std::string reset;
    const std::string quote = Msg("35=1;36=1;55=TXF1;143=90512;101=17250;102=17251;125=17250.5;404=125000");
};

void BM_SavedTickScaling(benchmark::State& state)
{
    TickRun base(kBaseTicks);
    TickRun large(kLargeTicks);
    if (base.cache.GetTickCount(1, "TXF1") != kBaseTicks || large.cache.GetTickCount(1, "TXF1") != kLargeTicks) {
        state.SkipWithError("tick lists not set up");
        return;
    }
    std::vector<double> baseNs, largeNs;
    for (auto _ : state) {
        baseNs.push_back(base.Time(2000));
        largeNs.push_back(large.Time(2000));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * 2000);
    Report(state, baseNs, largeNs);
}
BENCHMARK(BM_SavedTickScaling)->Iterations(41)->Unit(benchmark::kMillisecond);

} // namespace
