// Applying a day of stock acknowledgement records (report replay at login):
// 100,000 and 200,000 records over 50 accounts in three branches and 200
// stocks, branches interleaved, about one in ten rejected and one in fifty
// repeated. The 200,000 run should take about twice as long as the 100,000.
//
// A burst of 32,000 reports stamped with one second (or all with a time that
// cannot be read) should take at most 1.5 times as long as the same reports
// spread over the day: burst_per_spread is that ratio, measured in one run.
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>
#include <vector>
#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "bench/BenchStocks.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/market/QELDefs.h"
#include "model/core/Services.h"
#include "model/market/StkDefs.h"
#include "model/wire/StkOdrReports.h"

namespace {

class BenchGateway : public IGatewayServices {
public:
    QString ErrText(const QString&) const override { return QStringLiteral("委託失敗"); }
    QString ExternalIP() const override { return QStringLiteral("10.0.0.1"); }
    TDateTime TradingDate() const override { return 45356; }
    TDateTime GatewayClock() const override { return 45356; }
    TStk* FindEStk(const QString&) const override { return nullptr; }
};

const char* const kBranches[] = {"9A1", "9A5", "9A9"};

QByteArray Ack(int n)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QByteArray s(5, '0');
    for (int i = 4; i >= 0; --i) {
        s[i] = digits[n % 36];
        n /= 36;
    }
    return s;
}

QByteArray Hhnnss(int secs)
{
    return QByteArray::number(secs / 3600).rightJustified(2, '0')
           + QByteArray::number(secs / 60 % 60).rightJustified(2, '0')
           + QByteArray::number(secs % 60).rightJustified(2, '0');
}

// Record i of n, stamped in arrival order from 09:00 to 13:30 unless a time
// text is given.
QByteArray Record(int i, int n, const QByteArray& time = QByteArray())
{
    QByteArray r(142, ' ');
    auto put = [&r](int pos, const QByteArray& v) { r.replace(pos - 1, v.size(), v); };
    const int acc = i % 50;
    const char* branch = kBranches[acc % 3];
    put(1, branch);
    put(16, QByteArray::number(1000000 + acc));
    put(44, "20240305");
    put(52, time.isEmpty() ? Hhnnss(9 * 3600 + int(int64_t(i) * 16200 / n)) : time);
    put(58, "ZZ");
    put(60, QByteArray::number(i).rightJustified(8, '0'));
    put(78, "2");
    put(79, Ack(i));
    put(99, QByteArray::number(1000 + i % 200));
    put(105, i % 7 == 0 ? "3" : "1");
    put(106, i % 2 ? "S" : "B");
    put(107, i % 5 == 0 ? "9" : "0");
    put(109, "0010050");
    put(116, i % 7 == 0 ? "0300" : "0002");
    put(129, i % 10 == 3 ? "00123" : "00000");
    put(134, "O");
    return r;
}

struct Day {
    std::vector<QByteArray> records;
    explicit Day(int n)
    {
        records.reserve(n + n / 50);
        for (int i = 0; i < n; ++i) {
            records.push_back(Record(i, n));
            if (i % 50 == 49) records.push_back(Record(i - 10, n)); // a repeated report
        }
    }
};

// The 50 accounts the generated days trade on, filed by branch and number.
struct Accounts {
    Accounts()
    {
        for (int a = 0; a < 50; ++a) {
            auto acc = std::make_unique<TAcc>();
            acc->BranchID = kBranches[a % 3];
            acc->AccNo = QString::number(1000000 + a);
            acc->AccNo6 = acc->AccNo.left(6);
            list.AddAcc(acc.get());
            owned.push_back(std::move(acc));
        }
    }
    TAcc* Of(const QByteArray& rec) const
    {
        return list.FindAcc(RecField(rec, 1, 15).trimmed(), ToAccNo7(RecField(rec, 16, 20).trimmed()));
    }
    std::vector<std::unique_ptr<TAcc>> owned;
    TAccList list{true};
};

std::unique_ptr<TMarket> NewMarket()
{
    auto market = std::make_unique<TMarket>();
    AddBenchStocks(*market, 200);
    return market;
}

const Day& DayOf(int n)
{
    static std::map<int, std::unique_ptr<Day>> days;
    auto& d = days[n];
    if (!d) d = std::make_unique<Day>(n);
    return *d;
}

void BM_ApplyStkReports(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Day& day = DayOf(n);
    BenchGateway gateway;
    TRegistration gatewayReg(Services().Gateway, &gateway);
    auto market = NewMarket();
    SetGlobalMarket(market.get());
    OTypes().clear();
    OTypes().AddDefaults();

    for (auto _ : state) {
        state.PauseTiming();
        CreateStkBooks();
        auto accounts = std::make_unique<Accounts>();
        int64_t dups = 0;
        state.ResumeTiming();

        for (const QByteArray& rec : day.records) {
            TAcc* acc = accounts->Of(rec);
            try {
                benchmark::DoNotOptimize(TOdr::CreateOdr(acc, rec));
            } catch (const EOdrDupException&) {
                ++dups;
            }
        }

        state.PauseTiming();
        if (dups != n / 50) state.SkipWithError("unexpected duplicate count");
        CreateStkBooks(); // frees the day's orders
        accounts.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(day.records.size()));
    SetGlobalMarket(nullptr);
    gatewayReg.Reset();
}

// One pass over the records into fresh books; returns the seconds taken.
double TimedReplay(const std::vector<QByteArray>& records)
{
    CreateStkBooks();
    Accounts accounts;
    const auto start = std::chrono::steady_clock::now();
    for (const QByteArray& rec : records) {
        TAcc* acc = accounts.Of(rec);
        benchmark::DoNotOptimize(TOdr::CreateOdr(acc, rec));
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CreateStkBooks(); // frees the pass's orders
    return secs;
}

// Every report stamped 10:00:00, against the same reports spread over the
// day. (A report whose time cannot be read is refused, so it files nothing.)
void BM_SameSecondBurst(benchmark::State& state)
{
    constexpr int n = 32000;
    std::vector<QByteArray> spread, burst;
    for (int i = 0; i < n; ++i) {
        spread.push_back(Record(i, n));
        burst.push_back(Record(i, n, QByteArray("100000")));
    }
    BenchGateway gateway;
    TRegistration gatewayReg(Services().Gateway, &gateway);
    auto market = NewMarket();
    SetGlobalMarket(market.get());
    OTypes().clear();
    OTypes().AddDefaults();

    double spreadSecs = 0, burstSecs = 0;
    for (auto _ : state) {
        const double s = TimedReplay(spread);
        const double b = TimedReplay(burst);
        spreadSecs += s;
        burstSecs += b;
        state.SetIterationTime(b);
    }
    state.counters["spread_ms"] = 1000 * spreadSecs / double(state.iterations());
    state.counters["burst_ms"] = 1000 * burstSecs / double(state.iterations());
    state.counters["burst_per_spread"] = burstSecs / spreadSecs;
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    SetGlobalMarket(nullptr);
    gatewayReg.Reset();
}

} // namespace

BENCHMARK(BM_ApplyStkReports)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SameSecondBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
