// Applying a day of derivative orders with their fills: 100,000 orders over
// 50 accounts in three branches and 200 futures, and 200,000 over twice the
// accounts and the futures (the same orders per account and per product).
// Each order is created, accepted (filed with its account and position),
// shown, and filled once or twice; every tenth order reads its position's
// average price and profit as the windows do. Every status write recomputes
// the position from its accepted orders. The 200,000 run should take about
// twice as long as the 100,000 one.
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "model/trading/AccDefs.h"
#include "common/Clock.h"
#include "model/market/FtrDefs.h"
#include "model/market/Contracts.h"
#include "model/trading/OdrStore.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "model/trading/XOdrBooks.h"

namespace {

const char* const kBranches[] = {"9A1", "9A5", "9A9"};

QString Ack(int n)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QByteArray s(5, '0');
    for (int i = 4; i >= 0; --i) {
        s[i] = digits[n % 36];
        n /= 36;
    }
    return QString::fromLatin1(s);
}

struct World {
    std::vector<std::unique_ptr<TXAcc>> accounts;
    std::vector<std::unique_ptr<TFtr>> futures;
    TFlowGroup session{QStringLiteral("1"), QStringLiteral("1;084500;134500;20240305")};

    World(int nAccounts, int nProducts)
    {
        for (int a = 0; a < nAccounts; ++a) {
            auto acc = std::make_unique<TXAcc>();
            acc->BranchID = QString::fromLatin1(kBranches[a % 3]);
            acc->AccNo = QString::number(1000000 + a);
            accounts.push_back(std::move(acc));
        }
        for (int p = 0; p < nProducts; ++p) {
            auto f = std::make_unique<TFtr>(QStringLiteral("FI%1").arg(p, 4, 10, QLatin1Char('0')),
                                            QStringLiteral("202403"));
            f->NewId = QStringLiteral("P%1C4").arg(p, 4, 10, QLatin1Char('0'));
            f->IdYYYYMM = f->Id + QStringLiteral("202403");
            f->SetRefPrice(Currency(100 + p % 50));
            f->FlowGroup = &session;
            futures.push_back(std::move(f));
        }
    }

    // The day's orders, with their fills, go with the books.
    ~World() { CreateXOdrBooks(); }
};

void BM_ApplyXOrders(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int nAccounts = int(state.range(1));
    const int nProducts = int(state.range(2));
    Product_NO = 1;
    const TDateTime day = EncodeDate(2024, 3, 5);
    // The program clock runs from 08:45 through the session in arrival order.
    int64_t step = 0;
    ScopedClock clock(
        [&step, day, n] { return DateTimeToUnixMs(day + EncodeTime(0, 45, 0, 0)) + step * (5 * 3600 * 1000LL) / n; });

    for (auto _ : state) {
        state.PauseTiming();
        CreateXOdrBooks();
        auto world = std::make_unique<World>(nAccounts, nProducts);
        TXOdrBooks& books = XOdrBooks();
        state.ResumeTiming();

        int64_t seq = 0;
        for (int i = 0; i < n; ++i) {
            step = i;
            TXAcc* acc = world->accounts[i % nAccounts].get();
            TFtr* ftr = world->futures[(i / nAccounts) % nProducts].get();
            const TBS bs = i % 3 == 0 ? bsSell : bsBuy;
            const int qty = 1 + i % 4;
            TXOdr* o =
                OdrStore().Add(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QString::number(10000000 + i), acc, bs, ftr,
                                                      qty, Currency(100 + i % 20), false, mtLimit, olROD));
            o->SetAckNo(Ack(i));
            o->SetErrCode(QStringLiteral("000000"));
            o->SetQtyXLeft(qty);
            books.XOdrsOK.AddXOdr(o);
            books.XOdrsDisp.AddXOdr(o);
            o->SetStatus(osOK);

            const TDateTime t = NowUtc8();
            const int first = qty > 1 ? qty / 2 : qty;
            o->XMats->AddXMat(
                std::make_unique<TXMat>(acc, o, t, bs, Currency(100 + i % 20), first, QString::number(++seq)));
            if (first < qty)
                o->XMats->AddXMat(std::make_unique<TXMat>(acc, o, t, bs, Currency(101 + i % 20), qty - first,
                                                          QString::number(++seq)));
            if (i % 10 == 0) {
                benchmark::DoNotOptimize(o->XAccFtrOpt->CanUseAvgPrice());
                benchmark::DoNotOptimize(o->XAccFtrOpt->GetTProfit());
            }
        }

        state.PauseTiming();
        if (books.XOdrsOK.Count() != n) state.SkipWithError("not every order was accepted");
        world.reset();
        DefaultSink().clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

} // namespace

BENCHMARK(BM_ApplyXOrders)
    ->Args({100000, 50, 200})
    ->Args({200000, 100, 400})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
