// "外期未平倉" and "證券庫存" under a heavy account:
// - 2,000 open foreign records over 40 products, every price moving: the
//   one-second step (price, difference and P&L of every row) within 5 ms;
// - a holdings rebuild (rows, texts, the view following and sizing its
//   columns) of 2,000 stocks within 50 ms, and of 4,000 at most 2.3 times
//   as long.
#include <benchmark/benchmark.h>
#include <QTableView>
#include <memory>
#include <vector>
#include "bench/BenchQt.h"
#include "bench/BenchStocks.h"
#include "common/Sinks.h"
#include "model/core/ProgramState.h"
#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/XPosDefs.h"
#include "views/positions/HoldsModel.h"
#include "views/positions/XExHoldsModel.h"

namespace {

constexpr int kProducts = 40;
constexpr int kRecords = 2000;

// Drops every message, so no log writing enters the measured times while it is registered.
class TQuietLog : public ILogSink {
public:
    void log(const QString&) override {}
};

struct ForeignWorld {
    // Member order matters: quiet must exist before log registers its address, and since members
    // are destroyed in reverse, the registration goes before the sink it points to.
    ScopedProgramState state;
    TQuietLog quiet;
    TRegistration log{LogSinkSlot(), &quiet};
    std::vector<TExFtr*> products;
    // Created with a raw new and handed to XAccList() in the constructor; this struct never
    // deletes it.
    TXAcc* acc = new TXAcc();

    ForeignWorld()
    {
        acc->BranchID = QStringLiteral("F02");
        acc->AccNo = QStringLiteral("0005678");
        XAccList()->AddXAcc(acc);
        for (int i = 0; i < kProducts; ++i) {
            const QString id = QStringLiteral("CME%1").arg(i, 2, 10, QLatin1Char('0'));
            TExFtr* p = ExFtrList->AddExFtr(std::make_unique<TExFtr>(id, QStringLiteral("202612")));
            p->TKPNT = Currency::fromRaw(2500);
            p->TKAMT = Currency::fromRaw(125000);
            // Every fourth product quotes in 32nds.
            p->PBase = i % 4 == 0 ? 32 : 0;
            ExContracts->AddContract(std::make_unique<TContract>(u'1' + p->Id, true, nullptr, true, id));
            p->SetSalPrice(Currency(5000));
            products.push_back(p);
        }
        // Records go round the products in turn, 2000 / 40 = 50 each. Every third is a sell (r =
        // 0, 3, 6...), and as 3 does not divide 40, each product holds both buys and sells.
        // Quantities cycle from 1 to 5, and raw prices climb from 49900000 to 54897500, so no two
        // records share a price.
        for (int r = 0; r < kRecords; ++r) {
            TExFtr* p = products[size_t(r % kProducts)];
            TXAccFtrOpt* pos = acc->XAccFtrOpts->Obtain(acc, p);
            pos->ExHoldRecs.AddRec(pos, 46000, QStringLiteral("E%1").arg(r, 6, 10, QLatin1Char('0')),
                                   QStringLiteral("USD"), false, r % 3 ? bsBuy : bsSell, 1 + r % 5,
                                   Currency::fromRaw(49900000 + r * 2500));
        }
    }
};

void BM_ForeignPriceStep(benchmark::State& st)
{
    // Qt needs an application object before any widget is built, so this stays ahead of the
    // QTableView.
    BenchApp("bench_exholds");
    ForeignWorld w;
    TXExHoldsModel model;
    QTableView view;
    view.setModel(&model);
    // Loaded once, outside the loop: the timing covers price steps on standing rows, not the
    // building of them.
    model.Reload(w.acc, nullptr);
    int tick = 0;
    for (auto _ : st) {
        // Every product's price moves between steps.
        ++tick;
        // Prices run 5001 to 5006, then 5000, and round again, so two steps in a row never set the
        // same price, and the first already differs from the 5000 set at construction. Setting the
        // 40 prices is part of the measured time.
        for (TExFtr* p : w.products) p->SetSalPrice(Currency(5000 + tick % 7));
        benchmark::DoNotOptimize(model.RefreshPrices());
    }
    st.counters["rows"] = model.rowCount() - model.FixedRows();
}
BENCHMARK(BM_ForeignPriceStep)->Unit(benchmark::kMillisecond);

struct StockWorld {
    ScopedProgramState state;
    TQuietLog quiet;
    TRegistration log{LogSinkSlot(), &quiet};
    TAcc* acc = new TAcc();

    explicit StockWorld(int stocks)
    {
        acc->BranchID = QStringLiteral("9A1");
        acc->AccNo = QStringLiteral("0001234");
        AccList()->AddAcc(acc);
        // The list must exist before the loop below adds holdings through it.
        acc->AccStks = std::make_unique<TAccStks>();
        AddBenchStocks(*GlobalMarket(), stocks);
        for (int s = 0; s < stocks; ++s) {
            TAccStk* h = acc->AccStks->AddAccStk(
                std::make_unique<TAccStk>(acc, QString(), QString::number(1000 + s)), false);
            // The figures stand: no recomputation is queued.
            h->Dirty = false;
            // Quantities grow with s so that rows differ: stock 0 has 2000 and 3000, stock 5 has
            // 2005 and 3005. The gap always equals the 1000 in BuyQty.
            h->Holds[htC].QryQty = 2000 + s;
            h->Holds[htC].CurQty = 3000 + s;
            h->Holds[htC].BuyQty = 1000;
            h->Holds[htC].BuyAmt = Currency(100000);
            // A quarter of the stocks also get an htBC holding: 500 of 2000, or 1000 of 4000.
            if (s % 4 == 0) {
                h->Holds[htBC].QryQty = 1000;
                h->Holds[htBC].CurQty = 1000;
            }
        }
    }
};

void BM_HoldsRebuild(benchmark::State& st)
{
    BenchApp("bench_exholds");
    StockWorld w(int(st.range(0)));
    THoldsModel model;
    QTableView view;
    // Attached before the first Reload, so the view's response to the model's changes is timed
    // too.
    view.setModel(&model);
    for (auto _ : st) {
        model.Reload(w.acc, THoldsOptions{});
        view.resizeColumnsToContents();
        benchmark::DoNotOptimize(model.ValueTotals());
    }
    st.counters["rows"] = model.rowCount();
}
// Each size is reported as its own run; the growth ratio comes from dividing their times.
BENCHMARK(BM_HoldsRebuild)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The rows and their texts alone, without a view to follow.
void BM_HoldsRows(benchmark::State& st)
{
    BenchApp("bench_exholds");
    StockWorld w(int(st.range(0)));
    THoldsModel model;
    for (auto _ : st) {
        // Same Reload as in BM_HoldsRebuild, so the difference between the two benchmarks is the
        // cost of the attached view and its column sizing.
        model.Reload(w.acc, THoldsOptions{});
        benchmark::DoNotOptimize(model.ValueTotals());
    }
    st.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_HoldsRows)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
