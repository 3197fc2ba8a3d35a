// Price ladders: building a ladder of thousands of rungs and finding the row
// of a price. The baseline is a ladder kept as texts in a list sorted by
// value, where every insert and every comparison reads the texts again.
#include "model/market/StkDefs.h"
#include <benchmark/benchmark.h>
#include <QStringList>
#include <algorithm>
#include <random>

namespace {

Currency Parse(const QString& s)
{
    Currency c;
    Currency::tryParse(s, c);
    return c;
}

// A new listing's first days: limits far apart, over five thousand rungs.
std::unique_ptr<TStk> WideStock()
{
    return std::make_unique<TStk>(smTse, QStringLiteral("2330"), QStringLiteral("新股"), Currency(100), Currency(9995),
                                  Currency::fromRaw(100), QStringLiteral("24"), QStringLiteral("1"), false, ' ',
                                  Currency(), Currency(), QString(), QString(), mdN);
}

// The baseline ladder: texts inserted one by one at the place a value
// comparison of the texts finds.
QStringList TextLadder(const TZVCurrList& rungs)
{
    QStringList texts;
    std::vector<int> order(size_t(rungs.Count()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int i : order) {
        const QString t = rungs.Strings(i);
        const auto at = std::lower_bound(texts.begin(), texts.end(), t,
                                         [](const QString& a, const QString& b) { return Parse(a) < Parse(b); });
        texts.insert(at, t);
    }
    return texts;
}

void BM_BuildLadder_Baseline(benchmark::State& state)
{
    auto stk = WideStock();
    stk->CreatePriceList();
    for (auto _ : state) {
        QStringList l = TextLadder(stk->PriceList);
        benchmark::DoNotOptimize(l);
    }
    state.counters["rungs"] = stk->PriceList.Count();
}
BENCHMARK(BM_BuildLadder_Baseline)->Unit(benchmark::kMillisecond);

void BM_BuildLadder(benchmark::State& state)
{
    auto stk = WideStock();
    for (auto _ : state) {
        stk->PriceList.Clear();
        stk->CreatePriceList();
        benchmark::DoNotOptimize(stk->PriceList.Count());
    }
    state.counters["rungs"] = stk->PriceList.Count();
}
BENCHMARK(BM_BuildLadder)->Unit(benchmark::kMillisecond);

std::vector<Currency> Probes(const TZVCurrList& l)
{
    std::vector<Currency> p;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> row(0, l.Count() - 1);
    for (int i = 0; i < 4096; ++i) p.push_back(l.Price(row(rng)));
    return p;
}

void BM_PriceToRow_Baseline(benchmark::State& state)
{
    auto stk = WideStock();
    stk->CreatePriceList();
    QStringList texts;
    for (int i = 0; i < stk->PriceList.Count(); ++i) texts << stk->PriceList.Strings(i);
    const auto probes = Probes(stk->PriceList);
    size_t k = 0;
    for (auto _ : state) {
        const QString t = probes[k++ & 4095].toString();
        const auto at = std::lower_bound(texts.begin(), texts.end(), t,
                                         [](const QString& a, const QString& b) { return Parse(a) < Parse(b); });
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(BM_PriceToRow_Baseline);

void BM_PriceToRow(benchmark::State& state)
{
    auto stk = WideStock();
    stk->CreatePriceList();
    const auto probes = Probes(stk->PriceList);
    size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(stk->PriceList.IndexOf(probes[k++ & 4095]));
}
BENCHMARK(BM_PriceToRow);

// A window asks by the text it shows.
void BM_TextToRow(benchmark::State& state)
{
    auto stk = WideStock();
    stk->CreatePriceList();
    std::vector<QString> texts;
    for (Currency c : Probes(stk->PriceList)) texts.push_back(c.toString());
    size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(stk->PriceList.IndexOf(texts[k++ & 4095]));
}
BENCHMARK(BM_TextToRow);

} // namespace
