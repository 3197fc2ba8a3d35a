// "內期未平倉" and "五檔報價" under a heavy day:
// - an account with 5 sub-accounts holding 200 instruments, with 100,000
//   accepted orders: a price tick (RefreshPrices) within 10 ms and a full
//   rebuild (ReloadAll) within 30 ms; with 200,000 orders at most 2.3 times
//   as long;
// - 100,000 dispatched instruments offered to 20 five-best windows, one in
//   100 a window's own product: within 0.5 s.
#include <benchmark/benchmark.h>
#include <QStringList>
#include <memory>
#include <vector>
#include "bench/BenchQt.h"
#include "common/Sinks.h"
#include "model/core/ProgramState.h"
#include "model/market/Contracts.h"
#include "model/market/FtrDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/OdrStore.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XPosDefs.h"
#include "views/fivebest/FormX5Best.h"
#include "views/positions/RTXHoldsModel.h"

namespace {

// Each of the six accounts, the parent and its five sub-accounts, gets an old position in every
// instrument, so World starts with 6 x 200 = 1,200 positions whatever the order count.
constexpr int kInstruments = 200;
constexpr int kSubAccounts = 5;

// Discards the text, so the timed calls do not pay for writing a log.
class TQuietLog : public ILogSink {
public:
    void log(const QString&) override {}
};

// Members are destroyed in reverse order: the log registration goes before the sink it points to,
// and the program state goes last. The benchmarks build a World ahead of their timed loop, so
// filling it is not part of the result.
struct World {
    ScopedProgramState state;
    TQuietLog quiet;
    TRegistration log{LogSinkSlot(), &quiet};
    std::vector<std::unique_ptr<TFtr>> instruments;
    std::vector<TXAcc*> accounts;
    TXAcc* parent = nullptr;

    explicit World(int orders)
    {
        // Index 0 is the parent, 0005678; indexes 1 to 5 append two digits, so index 3 becomes
        // 000567803 with subacct 03.
        for (int i = 0; i <= kSubAccounts; ++i) {
            auto* a = new TXAcc();
            a->BranchID = QStringLiteral("F02");
            a->AccNo = i == 0 ? QStringLiteral("0005678") : QStringLiteral("0005678%1").arg(i, 2, 10, QLatin1Char('0'));
            if (i > 0) a->subacct = a->AccNo.right(2);
            XAccList()->AddXAcc(a);
            accounts.push_back(a);
        }
        parent = accounts.front();
        for (int i = 0; i < kInstruments; ++i) {
            auto f =
                std::make_unique<TFtr>(QStringLiteral("F%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("202403"));
            f->NewId = f->Id + QStringLiteral("C4");
            Contracts->AddFtr(f.get())->ratio = Currency(200);
            f->SetCallPrice(Currency(17000));
            instruments.push_back(std::move(f));
        }
        // Every account holds every instrument from an earlier day.
        for (TXAcc* a : accounts)
            for (auto& f : instruments) {
                TXAccFtrOpt* p = a->XAccFtrOpts->Obtain(a, f.get());
                p->OldXMats.AddOldXMat(std::make_unique<TOldXMat>(bsBuy, 2, Currency(16900), QStringLiteral("O"),
                                                                  QStringLiteral("20240301")));
            }
        // Six consecutive orders go to one instrument, one for each account, before the next
        // instrument follows: order 7 is account 1 on F001, and order 1,200 is back at account 0
        // on F000. The account index is i % 6, which also fixes side and quantity for each
        // account: index 0 sells 1, index 1 buys 2, index 5 buys 3. With 100,000 orders, each pair
        // of account and instrument gets 83 or 84.
        for (int i = 0; i < orders; ++i) {
            TXAcc* a = accounts[size_t(i) % accounts.size()];
            TFtr* f = instruments[size_t(i / int(accounts.size())) % instruments.size()].get();
            const QString seq = QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
            TXOdr* o = OdrStore().Add(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), seq, a, i % 2 ? bsBuy : bsSell, f,
                                                             1 + i % 3, Currency(17000), false, mtLimit, olROD));
            // Six base-36 digits keep the number distinct for each order: order 99,999 gets
            // 00255r.
            o->SetAckNo(QStringLiteral("%1").arg(i, 6, 36, QLatin1Char('0')));
            o->SetErrCode(QStringLiteral("000000"));
            o->SetQtyXLeft(o->Qty());
            XOdrBooks().XOdrsOK.AddXOdr(o);
            o->SetStatus(osOK);
        }
    }
    // The destructor body runs before the members are destroyed, so the books are replaced while
    // the instruments that the orders were made with still exist.
    ~World() { CreateXOdrBooks(); }
};

void BM_ReloadAll(benchmark::State& st)
{
    BenchApp("bench_rtxholds");
    World w(int(st.range(0)));
    TRTXHoldsModel model;
    QStringList log;
    for (auto _ : st) {
        // The same list is passed to each reload, so it is emptied first to keep one pass's lines
        // out of the next.
        log.clear();
        model.Reload(w.parent, TRTXOptions{}, 0, &log);
        benchmark::DoNotOptimize(log.size());
    }
    st.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_ReloadAll)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_RefreshPrices(benchmark::State& st)
{
    BenchApp("bench_rtxholds");
    World w(int(st.range(0)));
    TRTXHoldsModel model;
    // One untimed reload comes first, so the loop times a refresh of a loaded model and not the
    // loading.
    model.Reload(w.parent, TRTXOptions{}, 0, nullptr);
    int tick = 0;
    for (auto _ : st) {
        // Every instrument's price moves between ticks.
        ++tick;
        // The remainder changes at every step, so no tick repeats the price before it: tick 6
        // gives 17006 and tick 7 gives 17000. These 200 setter calls are inside the timed loop and
        // count towards the result.
        for (auto& f : w.instruments) f->SetCallPrice(Currency(17000 + tick % 7));
        model.RefreshPrices(w.parent);
    }
}
BENCHMARK(BM_RefreshPrices)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_FiveBestOffers(benchmark::State& st)
{
    BenchApp("bench_rtxholds");
    ScopedProgramState state;
    constexpr int kWindows = 20, kOthers = 99;
    // Declared ahead of the windows and therefore destroyed after them, since the windows are
    // handed raw pointers to these products.
    std::vector<std::unique_ptr<TFtr>> own, others;
    std::vector<std::unique_ptr<TfrmX5Best>> windows;
    for (int i = 0; i < kWindows; ++i) {
        own.push_back(std::make_unique<TFtr>(QStringLiteral("W%1").arg(i), QStringLiteral("202403")));
        own.back()->NewId = QStringLiteral("W%1C4").arg(i);
        own.back()->SetBidQtys(0, 5);
        own.back()->SetBidPrices(0, Currency(17000));
        windows.push_back(std::make_unique<TfrmX5Best>());
        windows.back()->WriteFtrOpt(own.back().get());
    }
    for (int i = 0; i < kOthers; ++i) {
        others.push_back(std::make_unique<TFtr>(QStringLiteral("O%1").arg(i), QStringLiteral("202403")));
        others.back()->NewId = QStringLiteral("O%1C4").arg(i);
    }
    for (auto _ : st) {
        for (int i = 0; i < 100000; ++i) {
            // Offer 2,100 picks own[21 % 20], the product of window 1. Each pass has 1,000 such
            // offers, 50 for each window, and every offer goes to all 20 windows, which makes
            // 2,000,000 UpdateW calls.
            TFtr* q = i % 100 == 0 ? own[size_t(i / 100) % own.size()].get() : others[size_t(i) % others.size()].get();
            if (i % 100 == 0) q->SetBidQtys(0, 1 + i % 50);
            for (auto& w : windows) w->UpdateW(q);
        }
    }
}
BENCHMARK(BM_FiveBestOffers)->Unit(benchmark::kMillisecond);

} // namespace
