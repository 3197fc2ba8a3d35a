// The price ladder's quote refresh: a quote with the last price walking and
// every book level changing, on a wide ladder (a new listing, over five
// thousand rungs) against the same on a ladder of two hundred rungs, the
// baseline; and a quote that changed nothing. The refresh visits the rows
// that hold depth, never a whole column, so the wide ladder costs about
// what the narrow one does.
#include <benchmark/benchmark.h>
#include "model/market/StkDefs.h"
#include "quicktrade/ladder/QuickTradeCore.h"

namespace {

std::unique_ptr<TStk> Stock(int ref, int ceil, int floor)
{
    TStkMasterRec rec;
    rec.Id = QStringLiteral("2330");
    rec.Name = QStringLiteral("新股");
    rec.RefPrice = Currency(ref);
    rec.CeilPrice = Currency(ceil);
    rec.FloorPrice = Currency(floor);
    return std::make_unique<TStk>(rec);
}

// One quote: the last price a rung up or down, five levels each side around it.
void Move(TStk& stk, int step)
{
    const TZVCurrList& l = stk.PriceList;
    const int mid = l.Count() / 2 + (step % 7) - 3;
    stk.SetSalPrice(l.Price(mid));
    stk.SetTickShares(1 + step % 5);
    stk.SetTradeShares(stk.TradeShares() + 1 + step % 5);
    for (int i = 0; i < 5; ++i) {
        stk.SetBidPrices(i, l.Price(mid - 1 - i));
        stk.SetAskPrices(i, l.Price(mid + 1 + i));
        stk.SetBidQtys(i, 10 + (step + i) % 13);
        stk.SetAskQtys(i, 10 + (step + 2 * i) % 11);
    }
    stk.SetBuyShares(10 + step % 9);
    stk.SetSellShares(10 + step % 8);
}

void Refresh(benchmark::State& state, int ref, int ceil, int floor)
{
    auto stk = Stock(ref, ceil, floor);
    TQuickTradeCore w;
    w.WriteQuote(stk.get());
    int step = 0;
    for (auto _ : state) {
        Move(*stk, step++);
        w.UpdateW(stk.get());
    }
    state.counters["rungs"] = stk->PriceList.Count();
}

void BM_LadderRefresh_Baseline(benchmark::State& state) { Refresh(state, 100, 110, 90); }
BENCHMARK(BM_LadderRefresh_Baseline);

void BM_LadderRefresh_Wide(benchmark::State& state) { Refresh(state, 100, 9995, 1); }
BENCHMARK(BM_LadderRefresh_Wide);

void BM_LadderRefresh_Unchanged(benchmark::State& state)
{
    auto stk = Stock(100, 9995, 1);
    TQuickTradeCore w;
    w.WriteQuote(stk.get());
    Move(*stk, 0);
    w.UpdateW(stk.get());
    for (auto _ : state) w.UpdateW(stk.get());
}
BENCHMARK(BM_LadderRefresh_Unchanged);

} // namespace
