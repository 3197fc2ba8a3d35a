// The order list with a grid attached (offscreen), over orders made as the
// trading records make them, beside a bare table model doing the same row
// work in the same run:
// - new orders pushed one at a time, each becoming the top row (one in 50
//   a two-leg option order): 200,000 at 50,000 a second or more;
// - status-change pushes of orders already listed: 100,000 a second or
//   more, one at 200,000 rows costing at most 1.5 times one at 20,000;
// - a full reload of 100,000 orders within 300 ms, its per-row lines
//   handed over as one text;
// - a header sort of 100,000 rows within 500 ms.
//
// StatusPushRatio: rounds of 20,000 status pushes into lists of 10,000 and
// of 100,000 rows and the same row changes on bare models of those sizes,
// the four in turn (the first one rotating), in one run. Counters: ns per
// push of each (medians), per_bare_10k and per_bare_100k (the median
// round's ratio; goal at most 2) and growth (the median round's 100,000
// push over its 10,000 push; goal flat, near 1).
// StatusPushRatio/0 pushes orders nothing has touched for a while;
// StatusPushRatio/1 has each push follow the order's status write on both
// sides, as a report's push follows the report's change.
// ReloadPerRow: reloads of 10,000 filed orders, then of 100,000: ns per
// row of each and their ratio (growth; goal flat).
#include <benchmark/benchmark.h>
#include <QAbstractTableModel>
#include <QApplication>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>
#include "common/Sinks.h"
#include "model/market/FtrDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/OdrStore.h"
#include "model/trading/XOdrBooks.h"
#include "views/orders/XOdrCols.h"
#include "views/orders/XOdrsModel.h"

namespace {

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "bench_xodrs";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
}

// The log lines of the list go nowhere.
class TQuietLog : public ILogSink {
public:
    void log(const QString&) override {}
};

struct World {
    TXAcc xacc;
    TFtr ftr{QStringLiteral("FITX"), QStringLiteral("202403")};
    TOpt call{QStringLiteral("TXO"), Currency(16500), cpCall, QStringLiteral("202403")};
    TOpt put{QStringLiteral("TXO"), Currency(16600), cpPut, QStringLiteral("202403")};
    std::vector<TXOdr*> orders;
    TQuietLog quiet;
    TRegistration log{LogSinkSlot(), &quiet};

    explicit World(int n)
    {
        CreateXOdrBooks();
        xacc.BranchID = QStringLiteral("F02");
        xacc.AccNo = QStringLiteral("0005678");
        orders.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const QString seq = QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
            std::unique_ptr<TXOdr> made =
                i % 50 == 49 ? TXOdr::CreateNewOpt2Odr(seq, &xacc, QStringLiteral("TXO2"), bsBuy, bsBuy, bsSell, &call,
                                                       &put, 1, Currency(50), olROD, mtLimit)
                             : TXOdr::CreateNewFtrOdr(QStringLiteral("1"), seq, &xacc, i % 2 ? bsBuy : bsSell, &ftr,
                                                      1 + i % 7, Currency(17000 + i % 500), false, mtLimit, olROD);
            TXOdr* o = OdrStore().Add(std::move(made));
            o->SetAckNo(QStringLiteral("%1").arg(i, 5, 36, QLatin1Char('0')));
            o->SetQtyXLeft(o->Qty());
            o->SetStatus(osOK);
            orders.push_back(o);
        }
    }
    ~World() { CreateXOdrBooks(); }
    void FileAll()
    {
        for (TXOdr* o : orders) XOdrBooks().XOdrsDisp.AddXOdr(o);
    }
};

// The baseline: rows of pointers, new ones on top, nothing else.
class TBareModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& = QModelIndex()) const override { return int(rows.size()); }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return kXOdrColCount + 1; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(i.row()) : QVariant();
    }
    void InsertTop(void* p)
    {
        beginInsertRows(QModelIndex(), 0, 0);
        rows.push_back(p);
        endInsertRows();
    }
    void Changed(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }
    void Reset(std::vector<void*> all)
    {
        beginResetModel();
        rows = std::move(all);
        endResetModel();
    }
    void SortRows()
    {
        emit layoutAboutToBeChanged();
        std::sort(rows.begin(), rows.end());
        emit layoutChanged();
    }
    std::vector<void*> rows; // bottom first
};

template <typename Model>
struct Attached {
    Model model;
    QTableView view;
    Attached()
    {
        view.setModel(&model);
        view.resize(1100, 340);
        view.show();
    }
};

void PushNew(benchmark::State& state, bool bare)
{
    EnsureApp();
    const int n = int(state.range(0));
    World world(n);
    for (auto _ : state) {
        if (bare) {
            Attached<TBareModel> grid;
            for (TXOdr* o : world.orders) grid.model.InsertTop(o);
            benchmark::DoNotOptimize(grid.model.rowCount());
        } else {
            Attached<TXOdrsModel> grid;
            for (TXOdr* o : world.orders) grid.model.UpdateXOdr(o);
            benchmark::DoNotOptimize(grid.model.rowCount());
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_PushNew_List(benchmark::State& s) { PushNew(s, false); }
void BM_PushNew_Bare(benchmark::State& s) { PushNew(s, true); }
BENCHMARK(BM_PushNew_List)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PushNew_Bare)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

// 20,000 status changes spread over a list of range(0) rows.
void StatusPush(benchmark::State& state, bool bare)
{
    EnsureApp();
    const int n = int(state.range(0));
    constexpr int kPushes = 20000;
    World world(n);
    Attached<TXOdrsModel> list;
    Attached<TBareModel> plain;
    for (TXOdr* o : world.orders) {
        list.model.UpdateXOdr(o);
        plain.model.InsertTop(o);
    }
    for (auto _ : state) {
        for (int i = 0; i < kPushes; ++i) {
            const int at = int((int64_t(i) * 7919) % n);
            if (bare) {
                plain.model.Changed(at);
            } else {
                list.model.UpdateXOdr(world.orders[size_t(at)]);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kPushes);
}

void BM_StatusPush_List(benchmark::State& s) { StatusPush(s, false); }
void BM_StatusPush_Bare(benchmark::State& s) { StatusPush(s, true); }
BENCHMARK(BM_StatusPush_List)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusPush_Bare)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void Reload(benchmark::State& state, bool bare)
{
    EnsureApp();
    const int n = int(state.range(0));
    World world(n);
    world.FileAll();
    Attached<TXOdrsModel> list;
    qsizetype handed = 0;
    list.model.DebugOut = [&handed](const QString& text) { handed += text.size(); };
    Attached<TBareModel> plain;
    std::vector<void*> all(world.orders.begin(), world.orders.end());
    for (auto _ : state) {
        if (bare) plain.model.Reset(all);
        else list.model.ReloadGridXOdrs(false);
    }
    benchmark::DoNotOptimize(handed);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Reload_List(benchmark::State& s) { Reload(s, false); }
void BM_Reload_Bare(benchmark::State& s) { Reload(s, true); }
BENCHMARK(BM_Reload_List)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload_Bare)->Arg(100000)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double SecondsOf(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StatusPushRatio(benchmark::State& state)
{
    EnsureApp();
    constexpr int kSmall = 10000, kLarge = 100000, kPushes = 20000;
    World world(kLarge);
    Attached<TXOdrsModel> listSmall, listLarge;
    Attached<TBareModel> bareSmall, bareLarge;
    for (int i = 0; i < kLarge; ++i) {
        TXOdr* o = world.orders[size_t(i)];
        if (i < kSmall) {
            listSmall.model.UpdateXOdr(o);
            bareSmall.model.InsertTop(o);
        }
        listLarge.model.UpdateXOdr(o);
        bareLarge.model.InsertTop(o);
    }
    const bool written = state.range(0) != 0;
    auto list = [&](TXOdrsModel& m, int n) {
        return SecondsOf([&] {
            for (int i = 0; i < kPushes; ++i) {
                TXOdr* o = world.orders[size_t((int64_t(i) * 7919) % n)];
                if (written) o->SetStatus(osOK);
                m.UpdateXOdr(o);
            }
        });
    };
    auto bare = [&](TBareModel& m, int n) {
        return SecondsOf([&] {
            for (int i = 0; i < kPushes; ++i) {
                const int at = int((int64_t(i) * 7919) % n);
                // The bare model's row 0 is its newest: the order at n - 1 - at.
                if (written) world.orders[size_t(n - 1 - at)]->SetStatus(osOK);
                m.Changed(at);
            }
        });
    };
    std::vector<double> ls, bs, ll, bl, rs, rl, growth;
    int round = 0;
    for (auto _ : state) {
        double t[4] = {};
        for (int k = 0; k < 4; ++k) {
            switch ((k + round) % 4) {
            case 0: t[0] = list(listSmall.model, kSmall); break;
            case 1: t[1] = bare(bareSmall.model, kSmall); break;
            case 2: t[2] = list(listLarge.model, kLarge); break;
            case 3: t[3] = bare(bareLarge.model, kLarge); break;
            }
        }
        ++round;
        ls.push_back(t[0] * 1e9 / kPushes);
        bs.push_back(t[1] * 1e9 / kPushes);
        ll.push_back(t[2] * 1e9 / kPushes);
        bl.push_back(t[3] * 1e9 / kPushes);
        rs.push_back(t[0] / t[1]);
        rl.push_back(t[2] / t[3]);
        growth.push_back(t[2] / t[0]);
    }
    state.counters["list_10k_ns"] = Median(ls);
    state.counters["bare_10k_ns"] = Median(bs);
    state.counters["list_100k_ns"] = Median(ll);
    state.counters["bare_100k_ns"] = Median(bl);
    state.counters["per_bare_10k"] = Median(rs);
    state.counters["per_bare_100k"] = Median(rl);
    state.counters["growth"] = Median(growth);
}
BENCHMARK(BM_StatusPushRatio)->Arg(0)->Arg(1)->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_ReloadPerRow(benchmark::State& state)
{
    EnsureApp();
    constexpr int kSmall = 10000, kLarge = 100000, kRounds = 7;
    World world(kLarge);
    Attached<TXOdrsModel> list;
    qsizetype handed = 0;
    list.model.DebugOut = [&handed](const QString& text) { handed += text.size(); };
    std::vector<double> small, large;
    for (auto _ : state) {
        for (int i = 0; i < kSmall; ++i) XOdrBooks().XOdrsDisp.AddXOdr(world.orders[size_t(i)]);
        for (int r = 0; r < kRounds; ++r)
            small.push_back(SecondsOf([&] { list.model.ReloadGridXOdrs(false); }) * 1e9 / kSmall);
        for (int i = kSmall; i < kLarge; ++i) XOdrBooks().XOdrsDisp.AddXOdr(world.orders[size_t(i)]);
        for (int r = 0; r < kRounds; ++r)
            large.push_back(SecondsOf([&] { list.model.ReloadGridXOdrs(false); }) * 1e9 / kLarge);
    }
    benchmark::DoNotOptimize(handed);
    state.counters["row_10k_ns"] = Median(small);
    state.counters["row_100k_ns"] = Median(large);
    state.counters["growth"] = Median(large) / Median(small);
}
BENCHMARK(BM_ReloadPerRow)->Iterations(1)->Unit(benchmark::kMillisecond);

void Sort(benchmark::State& state, bool bare)
{
    EnsureApp();
    const int n = int(state.range(0));
    World world(n);
    world.FileAll();
    Attached<TXOdrsModel> list;
    list.model.ReloadGridXOdrs(false);
    Attached<TBareModel> plain;
    plain.model.Reset(std::vector<void*>(world.orders.begin(), world.orders.end()));
    const int qty = list.model.ColumnOf(xocQty);
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto _ : state) {
        if (bare) plain.model.SortRows();
        else list.model.sort(qty, order);
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Sort_List(benchmark::State& s) { Sort(s, false); }
void BM_Sort_Bare(benchmark::State& s) { Sort(s, true); }
BENCHMARK(BM_Sort_List)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort_Bare)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
