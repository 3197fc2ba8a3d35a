// The apply path: a report record parsed into an order, filed in its books,
// its position and holding brought up to date.
//
// Stock/N, Derivative/N: a login replay of N acknowledgement records (9800 or
// 9900) over a fixed set of 50 accounts in three branches and 200 stocks or
// futures, spread over the session; about one in ten rejected, one in fifty
// repeated. Squeezed*/N: the same day with every record stamped within ten
// seconds. Counters: us_per_record, allocs_per_record (every operator new of
// the replay), bytes_per_order (heap still held per order filed, books,
// positions and holdings included) and, on the 400,000 runs, per_100000 (the
// per-record cost over that of the 100,000 run of the same kind in this
// process).
//
// Live*/100000: a busy day of 100,000 reports on two accounts and ten stocks
// or futures: new orders, fills and quantity changes, each followed by the
// refresh of the holding (stock) the report changed; the figures of the
// position (derivatives) are read after each report. Counters: first_tenth_us
// and last_tenth_us (mean per report), last_per_first, p50_us, p99_us.
//
// Live*/100000/1 and Derivative/N/1: rounds of the same day in turn without
// and with the order events published as the report handlers publish them
// (filed, changed, filled and every status write) to the subscribers a full
// program registers, each round on a fresh model, the side that goes first
// alternating. per_quiet is the median over the rounds of the ratio, within
// a round, of the per-report CPU time of the applying thread with events
// over that without (per_quiet_wall the same of wall time; the medians of
// each side in quiet_cpu_us, events_cpu_us, quiet_us, events_us): load
// that comes and goes falls on both sides alike.
//
// PositionOrders/K: fills on orders of one position that holds K working
// orders; per_10 is the per-record cost over that of K = 10 in this process.
//
// StockParse/100000: the parse of the stock day's records into orders
// (TOdr::ParseOdr: checked against empty books, filed nowhere) against a
// plain parse of the same fields into a struct, in alternate rounds of one
// run. Counters: plain_ns and parse_ns per record (medians), per_plain (the
// median round's ratio), allocs_per_record of the parse; order_block_ns and
// block_per_plain: the plain parse into a cleared block of an order's size
// taken from the orders' blocks, the memory side of an order per record.
//
// FeedSymbol: the future of an exchange symbol ("QAAA6"), as each feed
// message asks for it, over 200 products.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <map>
#include <memory>
#include <new>
#include <vector>
#include "model/trading/AccDefs.h"
#include "bench/BenchStocks.h"
#include "common/Clock.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/OdrStore.h"
#include "model/trading/OrderEvents.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "model/core/Services.h"
#include "common/Sinks.h"
#include "model/market/StkDefs.h"
#include "model/wire/StkOdrReports.h"
#include "model/trading/XOdrBooks.h"
#include "model/wire/XOdrReports.h"
#include "model/trading/XPosDefs.h"

// ---- counting allocator (this program only) ---------------------------------
// Every heap block of the process is counted: operator new and the C
// allocator that Qt's containers and strings use.

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<int64_t> g_allocs{0};
std::atomic<int64_t> g_liveBytes{0};

void* Counted(void* p)
{
    if (p) {
        g_allocs.fetch_add(1, std::memory_order_relaxed);
        g_liveBytes.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
    }
    return p;
}

void Uncount(void* p)
{
    if (p) g_liveBytes.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
}
} // namespace

extern "C" {
void* malloc(size_t n) { return Counted(__libc_malloc(n)); }
void* calloc(size_t n, size_t size) { return Counted(__libc_calloc(n, size)); }
void* realloc(void* p, size_t n)
{
    Uncount(p);
    void* q = __libc_realloc(p, n);
    if (!q && p && n) { // failed: the old block stays
        g_liveBytes.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
        return nullptr;
    }
    return Counted(q);
}
void* memalign(size_t align, size_t n) { return Counted(__libc_memalign(align, n)); }
void* aligned_alloc(size_t align, size_t n) { return Counted(__libc_memalign(align, n)); }
int posix_memalign(void** out, size_t align, size_t n)
{
    void* p = Counted(__libc_memalign(align, n));
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p)
{
    Uncount(p);
    __libc_free(p);
}
}

namespace {
void* NewBlock(std::size_t n, std::size_t align = alignof(std::max_align_t))
{
    void* p = align > alignof(std::max_align_t) ? memalign(align, n ? n : 1) : malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t n) { return NewBlock(n); }
void* operator new[](std::size_t n) { return NewBlock(n); }
void* operator new(std::size_t n, std::align_val_t a) { return NewBlock(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return NewBlock(n, std::size_t(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return malloc(n ? n : 1); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t) noexcept { free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { free(p); }

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The CPU time of the calling thread: what other programs on the machine
// take does not count.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

const char* const kBranches[] = {"9A1", "9A5", "9A9"};
constexpr int kAccounts = 50;
constexpr int kProducts = 200;

QByteArray Base36(int n, int width)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QByteArray s(width, '0');
    for (int i = width - 1; i >= 0; --i) {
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

// Seconds of the day of record i of n: over the session, or within ten seconds.
int StampOf(int i, int n, bool squeezed)
{
    return squeezed ? 9 * 3600 + int(int64_t(i) * 10 / n) : 9 * 3600 + int(int64_t(i) * 16200 / n);
}

void Put(QByteArray& r, int pos, const QByteArray& v) { r.replace(pos - 1, v.size(), v); }

class BenchGateway : public IGatewayServices {
public:
    QString ErrText(const QString&) const override { return QStringLiteral("委託失敗"); }
    QString ExternalIP() const override { return QStringLiteral("10.0.0.1"); }
    TDateTime TradingDate() const override { return EncodeDate(2026, 1, 5); }
    TDateTime GatewayClock() const override { return EncodeDate(2026, 1, 5); }
    TStk* FindEStk(const QString&) const override { return nullptr; }
};

// The program state, the gateway and a clock fixed on the trading day.
struct Session {
    ScopedProgramState state;
    ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2026, 1, 5) + EncodeTime(9, 30, 0, 0));
    BenchGateway gateway;
    Session()
    {
        TRegistration gatewayReg(Services().Gateway, &gateway);
        Product_NO = 1;
        DefaultSink().clear();
    }
};

// The order hub, the quick-trade windows, the order list and the position
// views: each looks at the order an event names, as each does first.
struct ProgramSubscribers {
    std::vector<TOrderSubscription> subs;
    int64_t heard = 0;
    ProgramSubscribers()
    {
        for (const char* name : {"order hub", "quick trade", "order list", "positions"})
            subs.push_back(OrderEvents().Subscribe(name, [this](const TOrderEvent& e) {
                if (e.FromReplay) return;
                if (e.XOdr) heard += e.XOdr->QtyXLeft();
                else if (e.Odr) heard += e.Odr->QtyLeft();
            }));
    }
};

double Median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One side of a round: its wall seconds, and per report the wall time and
// the CPU time of the applying thread.
struct SideFigures {
    double secs = 0;
    double perReport = 0;
    double cpuPerReport = 0;
};

// Each iteration is a round of both sides, the quiet one first in even
// rounds. round(announce) runs one day on a fresh model; the subscribers
// are there only for the side with events. per_quiet is the median over the
// rounds of the ratio within a round (the two sides a moment apart) of the
// applying thread's CPU time, which other programs' load does not stretch
// as it stretches wall time; per_quiet_wall the same of wall time.
template <typename RoundFn>
void InterleaveAgainstQuiet(benchmark::State& state, RoundFn round)
{
    std::vector<double> quiet, events, quietCpu, eventsCpu, ratios, wallRatios;
    int64_t heard = 0;
    for (auto _ : state) {
        const bool eventsFirst = quiet.size() % 2 == 1;
        double secs = 0;
        for (const bool announce : {eventsFirst, !eventsFirst}) {
            std::unique_ptr<ProgramSubscribers> subscribers;
            if (announce) subscribers = std::make_unique<ProgramSubscribers>();
            const SideFigures f = round(announce);
            (announce ? events : quiet).push_back(f.perReport);
            (announce ? eventsCpu : quietCpu).push_back(f.cpuPerReport);
            secs += f.secs;
            if (subscribers) heard += subscribers->heard;
        }
        state.SetIterationTime(secs);
        ratios.push_back(eventsCpu.back() / quietCpu.back());
        wallRatios.push_back(events.back() / quiet.back());
    }
    benchmark::DoNotOptimize(heard);
    const double q = Median(quiet), e = Median(events);
    const double qc = Median(quietCpu), ec = Median(eventsCpu);
    state.counters["quiet_us"] = 1e6 * q;
    state.counters["events_us"] = 1e6 * e;
    state.counters["quiet_cpu_us"] = 1e6 * qc;
    state.counters["events_cpu_us"] = 1e6 * ec;
    state.counters["per_quiet_wall"] = Median(wallRatios);
    state.counters["per_quiet"] = Median(ratios);
}

// ---- stock ------------------------------------------------------------------

QByteArray StkRecord(int i, int n, bool squeezed, int nAccounts, int nStocks)
{
    QByteArray r(142, ' ');
    const int acc = i % nAccounts;
    Put(r, 1, kBranches[acc % 3]);
    Put(r, 16, QByteArray::number(1000000 + acc));
    Put(r, 44, "20260105");
    Put(r, 52, Hhnnss(StampOf(i, n, squeezed)));
    Put(r, 58, "ZZ");
    Put(r, 60, QByteArray::number(i).rightJustified(8, '0'));
    Put(r, 78, "2");
    Put(r, 79, Base36(i, 5));
    Put(r, 99, QByteArray::number(1000 + (i / nAccounts) % nStocks));
    Put(r, 105, i % 7 == 0 ? "3" : "1");
    Put(r, 106, i % 2 ? "S" : "B");
    Put(r, 107, i % 5 == 0 ? "9" : "0");
    Put(r, 109, "0010050");
    Put(r, 116, i % 7 == 0 ? "0300" : "0002");
    Put(r, 129, i % 10 == 3 ? "00123" : "00000");
    Put(r, 134, "O");
    return r;
}

std::vector<QByteArray> StkDay(int n, bool squeezed)
{
    std::vector<QByteArray> day;
    day.reserve(size_t(n + n / 50));
    for (int i = 0; i < n; ++i) {
        day.push_back(StkRecord(i, n, squeezed, kAccounts, kProducts));
        if (i % 50 == 49) day.push_back(StkRecord(i - 10, n, squeezed, kAccounts, kProducts)); // a repeat
    }
    return day;
}

struct StkAccounts {
    std::vector<std::unique_ptr<TAcc>> accs;
    TAccList list{true};
    explicit StkAccounts(int n)
    {
        for (int a = 0; a < n; ++a) {
            auto acc = std::make_unique<TAcc>();
            acc->BranchID = QString::fromLatin1(kBranches[a % 3]);
            acc->AccNo = QString::number(1000000 + a);
            acc->AccNo6 = acc->AccNo.left(6);
            acc->SetMarkDayTrade(mdY);
            list.AddAcc(acc.get());
            accs.push_back(std::move(acc));
        }
    }
    TAcc* Of(const QByteArray& rec) const
    {
        return list.FindAcc(QString::fromLatin1(rec.left(3)), QString::fromLatin1(rec.mid(15, 7)));
    }
};

struct ReplayFigures {
    double secs = 0;
    double cpuSecs = 0;
    int64_t allocs = 0;
    int64_t bytes = 0;
    int64_t orders = 0;
    int64_t dups = 0;
};

ReplayFigures ReplayStk(const std::vector<QByteArray>& day)
{
    ReplayFigures f;
    auto accounts = std::make_unique<StkAccounts>(kAccounts);
    std::vector<TAcc*> accOf;
    accOf.reserve(day.size());
    for (const QByteArray& rec : day) accOf.push_back(accounts->Of(rec));
    const int64_t bytes0 = g_liveBytes.load();
    const int64_t allocs0 = g_allocs.load();
    const double cpu0 = ThreadCpuSeconds();
    const auto start = Clock::now();
    for (size_t i = 0; i < day.size(); ++i) {
        try {
            benchmark::DoNotOptimize(TOdr::CreateOdr(accOf[i], day[i]));
        } catch (const EOdrDupException&) {
            ++f.dups;
        }
    }
    f.secs = Seconds(start);
    f.cpuSecs = ThreadCpuSeconds() - cpu0;
    f.allocs = g_allocs.load() - allocs0;
    f.bytes = g_liveBytes.load() - bytes0;
    f.orders = OdrStore().OdrCount();
    CreateStkBooks(); // frees the day's orders before their accounts
    return f;
}

// ---- derivatives ------------------------------------------------------------

// Product p: exchange code "Q" + two letters, long id "FIQ" + the letters.
QByteArray ProductCode(int p) { return QByteArray("Q") + char('A' + p / 26 % 26) + char('A' + p % 26); }

QByteArray XRecord(int i, int n, bool squeezed, int nAccounts, int nProducts)
{
    QByteArray r(188, ' ');
    const int acc = i % nAccounts;
    const int p = (i / nAccounts) % nProducts;
    Put(r, 1, kBranches[acc % 3]);
    Put(r, 14, QByteArray::number(1000000 + acc));
    Put(r, 39, "ZZ");
    Put(r, 41, QByteArray::number(i).rightJustified(8, '0'));
    const bool rejected = i % 10 == 3;
    if (!rejected) Put(r, 59, Base36(i, 5));
    Put(r, 79, "20260105");
    Put(r, 87, Hhnnss(StampOf(i, n, squeezed)));
    Put(r, 93, i % 3 == 0 ? "S" : "B");
    // Half the records name the product and month, half the exchange symbol.
    if (i % 2) Put(r, 94, ProductCode(p) + "A6");
    else Put(r, 94, ProductCode(p));
    Put(r, 114, "202601");
    Put(r, 120, "000000000000");
    Put(r, 132, "F");
    Put(r, 137, QByteArray::number(16500 + i % 50).rightJustified(8, '0') + "0000");
    Put(r, 149, "0");
    Put(r, 150, "R");
    Put(r, 151, "O");
    Put(r, 152, QByteArray::number(1 + i % 4).rightJustified(4, '0'));
    Put(r, 172, "1");
    Put(r, 173, rejected ? "00512" : "00000");
    Put(r, 178, "2");
    Put(r, 179, "20260105");
    Put(r, 187, "O");
    Put(r, 188, "1");
    return r;
}

std::vector<QByteArray> XDay(int n, bool squeezed, int nAccounts = kAccounts, int nProducts = kProducts)
{
    std::vector<QByteArray> day;
    day.reserve(size_t(n + n / 50));
    for (int i = 0; i < n; ++i) {
        day.push_back(XRecord(i, n, squeezed, nAccounts, nProducts));
        if (i % 50 == 49) day.push_back(XRecord(i - 10, n, squeezed, nAccounts, nProducts)); // a repeat
    }
    return day;
}

void AddFutures(int n)
{
    for (int p = 0; p < n; ++p) {
        const QString code = QString::fromLatin1(ProductCode(p));
        auto f = std::make_unique<TFtr>(NewId3ToId(code).trimmed(), QStringLiteral("202601"));
        f->NewId3 = code;
        f->NewId = code + QStringLiteral("A6");
        f->IdYYYYMM = NewId3ToId(code) + f->YYYYMM;
        f->SetCeilPrice(Currency(18000));
        f->SetFloorPrice(Currency(15000));
        FtrList->AddFtr(std::move(f));
    }
}

struct XAccounts {
    std::vector<std::unique_ptr<TXAcc>> accs;
    TXAccList list{true};
    explicit XAccounts(int n)
    {
        for (int a = 0; a < n; ++a) {
            auto acc = std::make_unique<TXAcc>();
            acc->BranchID = QString::fromLatin1(kBranches[a % 3]);
            acc->AccNo = QString::number(1000000 + a);
            acc->AccNo6 = acc->AccNo.left(6);
            list.AddXAcc(acc.get());
            accs.push_back(std::move(acc));
        }
    }
    TXAcc* Of(const QByteArray& rec) const
    {
        return list.FindXAcc(QString::fromLatin1(rec.left(3)), QString::fromLatin1(rec.mid(13, 7)));
    }
};

bool g_announce = false;

// What the report handling does with a 9900 record: the order, then shown;
// with events, announced as the futures report handler announces it.
TXOdr* ApplyX(TXAcc* acc, const QByteArray& rec)
{
    TXOdr* o = CreateXOdr(acc, rec);
    if (g_announce) {
        AnnounceChanges(o);
        PublishFiling(o);
    }
    XOdrBooks().XOdrsDisp.AddXOdr(o);
    if (g_announce) PublishXOdrEvent(TOrderEventKind::Changed, o);
    return o;
}

ReplayFigures ReplayX(const std::vector<QByteArray>& day)
{
    ReplayFigures f;
    auto accounts = std::make_unique<XAccounts>(kAccounts);
    std::vector<TXAcc*> accOf;
    accOf.reserve(day.size());
    for (const QByteArray& rec : day) accOf.push_back(accounts->Of(rec));
    const int64_t bytes0 = g_liveBytes.load();
    const int64_t allocs0 = g_allocs.load();
    const double cpu0 = ThreadCpuSeconds();
    const auto start = Clock::now();
    for (size_t i = 0; i < day.size(); ++i) {
        try {
            benchmark::DoNotOptimize(ApplyX(accOf[i], day[i]));
        } catch (const EXOdrDupException&) {
            ++f.dups;
        }
    }
    f.secs = Seconds(start);
    f.cpuSecs = ThreadCpuSeconds() - cpu0;
    f.allocs = g_allocs.load() - allocs0;
    f.orders = OdrStore().XOdrCount();
    DefaultSink().clear(); // the log lines of the replay are not the order's
    f.bytes = g_liveBytes.load() - bytes0;
    CreateXOdrBooks(); // frees the day's orders before their accounts
    return f;
}

// ---- replay benchmarks ------------------------------------------------------

std::map<std::string, double>& PerRecordOf()
{
    static std::map<std::string, double> m;
    return m;
}

void Report(benchmark::State& state, const char* kind, int n, const ReplayFigures& sum, int64_t records)
{
    const double usPerRecord = 1e6 * sum.secs / double(records);
    state.counters["us_per_record"] = usPerRecord;
    state.counters["allocs_per_record"] = double(sum.allocs) / double(records);
    state.counters["bytes_per_order"] = sum.orders ? double(sum.bytes) / double(sum.orders) : 0.0;
    const std::string key = std::string(kind);
    if (n == 100000) PerRecordOf()[key] = usPerRecord;
    else if (PerRecordOf().count(key)) state.counters["per_100000"] = usPerRecord / PerRecordOf()[key];
}

template <typename DayFn, typename ReplayFn, typename SetUpFn>
void RunReplay(benchmark::State& state, const char* kind, bool squeezed, DayFn makeDay, ReplayFn replay, SetUpFn setUp)
{
    const int n = int(state.range(0));
    const std::vector<QByteArray> day = makeDay(n, squeezed);
    Session session;
    setUp();
    replay(day); // warms the heap
    ReplayFigures sum;
    int64_t records = 0;
    for (auto _ : state) {
        const ReplayFigures f = replay(day);
        state.SetIterationTime(f.secs);
        if (f.dups != n / 50) state.SkipWithError("unexpected duplicate count");
        sum.secs += f.secs;
        sum.allocs += f.allocs;
        sum.bytes += f.bytes;
        sum.orders += f.orders;
        records += int64_t(day.size());
    }
    Report(state, kind, n, sum, records);
    state.SetItemsProcessed(records);
}

// The replay without and with order events, round by round.
template <typename DayFn, typename ReplayFn, typename SetUpFn>
void RunReplayAgainstQuiet(benchmark::State& state, bool squeezed, DayFn makeDay, ReplayFn replay, SetUpFn setUp)
{
    const int n = int(state.range(0));
    const std::vector<QByteArray> day = makeDay(n, squeezed);
    Session session;
    setUp();
    replay(day); // warms the heap
    InterleaveAgainstQuiet(state, [&](bool announce) {
        g_announce = announce;
        const ReplayFigures f = replay(day);
        g_announce = false;
        if (f.dups != n / 50) state.SkipWithError("unexpected duplicate count");
        const double records = double(day.size());
        return SideFigures{f.secs, f.secs / records, f.cpuSecs / records};
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * int64_t(day.size()));
}

void AddMarketStocks() { AddBenchStocks(*GlobalMarket(), kProducts, mdY); }

void BM_Stock(benchmark::State& state) { RunReplay(state, "Stock", false, StkDay, ReplayStk, AddMarketStocks); }
void BM_SqueezedStock(benchmark::State& state)
{
    RunReplay(state, "SqueezedStock", true, StkDay, ReplayStk, AddMarketStocks);
}
void BM_Derivative(benchmark::State& state)
{
    RunReplay(
        state, "Derivative", false, [](int n, bool s) { return XDay(n, s); }, ReplayX, [] { AddFutures(kProducts); });
}
void BM_DerivativeEvents(benchmark::State& state)
{
    RunReplayAgainstQuiet(
        state, false, [](int n, bool s) { return XDay(n, s); }, ReplayX, [] { AddFutures(kProducts); });
}
void BM_SqueezedDerivative(benchmark::State& state)
{
    RunReplay(
        state, "SqueezedDerivative", true, [](int n, bool s) { return XDay(n, s); }, ReplayX,
        [] { AddFutures(kProducts); });
}

// ---- live -------------------------------------------------------------------

struct LiveFigures {
    std::vector<double> us; // per report
    void Report(benchmark::State& state) const
    {
        const size_t n = us.size();
        const size_t tenth = n / 10;
        double first = 0, last = 0;
        for (size_t i = 0; i < tenth; ++i) first += us[i];
        for (size_t i = n - tenth; i < n; ++i) last += us[i];
        std::vector<double> sorted = us;
        std::sort(sorted.begin(), sorted.end());
        state.counters["first_tenth_us"] = first / double(tenth);
        state.counters["last_tenth_us"] = last / double(tenth);
        state.counters["last_per_first"] = last / first;
        state.counters["p50_us"] = sorted[n / 2];
        state.counters["p99_us"] = sorted[n * 99 / 100];
    }
    double MeanUs() const
    {
        double sum = 0;
        for (double v : us) sum += v;
        return us.empty() ? 0.0 : sum / double(us.size());
    }
};

// Report k of the live day: 0 new order, 1 and 2 fills, 3 a quantity change.
constexpr int kLiveAccounts = 2;
constexpr int kLiveProducts = 10;

// New orders are a quarter of the reports.
std::vector<QByteArray> LiveStkNews(int n)
{
    const int nOrders = n / 4;
    std::vector<QByteArray> news;
    for (int i = 0; i < nOrders; ++i) {
        QByteArray r = StkRecord(i, nOrders, false, kLiveAccounts, kLiveProducts);
        Put(r, 105, "1");
        Put(r, 116, "0010"); // ten lots, room for fills and changes
        Put(r, 129, "00000");
        news.push_back(r);
    }
    return news;
}

// The wall and CPU seconds of a live day.
struct DayTimes {
    double secs = 0;
    double cpuSecs = 0;
};

// One live stock day on fresh accounts and books.
DayTimes LiveStockDay(const std::vector<QByteArray>& news, bool announce, LiveFigures& figures)
{
    const int n = int(news.size()) * 4;
    TAccStkThread& worker = *AccStkThread();
    auto accounts = std::make_unique<StkAccounts>(kLiveAccounts);
    figures.us.assign(size_t(n), 0.0);
    std::vector<TOdr*> orders;
    orders.reserve(news.size());
    const double cpu0 = ThreadCpuSeconds();
    const auto day = Clock::now();
    for (int k = 0; k < n; ++k) {
        const int i = k / 4;
        const auto start = Clock::now();
        TOdr* o = nullptr;
        switch (k % 4) {
        case 0:
            o = TOdr::CreateOdr(accounts->Of(news[size_t(i)]), news[size_t(i)]);
            orders.push_back(o);
            if (announce) {
                AnnounceChanges(o);
                PublishFiling(o);
            }
            break;
        case 1:
        case 2:
            o = orders[size_t(i)];
            o->Mats->AddMat(std::make_unique<TMat>(o->Acc(), QString::number(k).rightJustified(8, u'0'), Currency(100),
                                                   2, Currency(100), 0, o));
            break;
        default:
            o = orders[size_t(i)];
            o->Chgs->AddChg(std::make_unique<TChg>(o, 4, o->QtyLeft(), 0));
            break;
        }
        // The stock report handler tells of the change it applied.
        if (announce && k % 4 != 0) PublishOdrEvent(TOrderEventKind::Changed, o);
        // The live refresh of the holding the report changed.
        if (TAccStk* h = o->Acc()->AccStks->FindStk(o->StkId())) {
            h->Dirty = true;
            h->Update();
        }
        figures.us[size_t(k)] = 1e6 * Seconds(start);
        if (k % 64 == 63) worker.ApplyResults();
    }
    const DayTimes times{Seconds(day), ThreadCpuSeconds() - cpu0};
    while (!worker.Idle()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.ApplyResults();
    CreateStkBooks();
    accounts.reset();
    return times;
}

void BM_LiveStock(benchmark::State& state)
{
    const int n = int(state.range(0));
    Session session;
    AddBenchStocks(*GlobalMarket(), kLiveProducts, mdY);
    const std::vector<QByteArray> news = LiveStkNews(n);
    LiveFigures figures;
    for (auto _ : state) {
        state.SetIterationTime(LiveStockDay(news, false, figures).secs);
    }
    figures.Report(state);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_LiveStockEvents(benchmark::State& state)
{
    const int n = int(state.range(0));
    Session session;
    AddBenchStocks(*GlobalMarket(), kLiveProducts, mdY);
    const std::vector<QByteArray> news = LiveStkNews(n);
    LiveFigures figures;
    LiveStockDay(news, false, figures); // warms the heap
    InterleaveAgainstQuiet(state, [&](bool announce) {
        const DayTimes t = LiveStockDay(news, announce, figures);
        return SideFigures{t.secs, 1e-6 * figures.MeanUs(), t.cpuSecs / double(n)};
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * n);
}

std::vector<QByteArray> LiveXNews(int n)
{
    const int nOrders = n / 4;
    std::vector<QByteArray> news;
    for (int i = 0; i < nOrders; ++i) {
        QByteArray r = XRecord(i, nOrders, false, kLiveAccounts, kLiveProducts);
        Put(r, 59, Base36(i, 5));
        Put(r, 152, "0010");
        Put(r, 173, "00000");
        news.push_back(r);
    }
    return news;
}

// One live derivative day on fresh accounts and books.
DayTimes LiveDerivativeDay(const std::vector<QByteArray>& news, bool announce, LiveFigures& figures, int64_t& sink)
{
    const int n = int(news.size()) * 4;
    g_announce = announce;
    auto accounts = std::make_unique<XAccounts>(kLiveAccounts);
    figures.us.assign(size_t(n), 0.0);
    std::vector<TXOdr*> orders;
    orders.reserve(news.size());
    const TDateTime t = EncodeDate(2026, 1, 5) + EncodeTime(9, 30, 0, 0);
    const double cpu0 = ThreadCpuSeconds();
    const auto day = Clock::now();
    for (int k = 0; k < n; ++k) {
        const int i = k / 4;
        const auto start = Clock::now();
        TXOdr* o = nullptr;
        switch (k % 4) {
        case 0:
            o = ApplyX(accounts->Of(news[size_t(i)]), news[size_t(i)]);
            orders.push_back(o);
            break;
        case 1:
        case 2: {
            o = orders[size_t(i)];
            TXMat* mat = o->XMats->AddXMat(std::make_unique<TXMat>(o->XAcc(), o, t, o->BS(), Currency(16500), 2,
                                                                   QString::number(k).rightJustified(8, u'0')));
            if (announce) PublishXMatEvent(mat, o->XAccFtrOpt, true, QString());
            break;
        }
        default:
            o = orders[size_t(i)];
            o->XChgs->AddXChg(std::make_unique<TXChg>(o, t, o->QtyXLeft(), 4, 0, 0));
            if (announce) PublishXOdrEvent(TOrderEventKind::Changed, o);
            break;
        }
        // What the position window reads after a report.
        if (TXAccFtrOpt* pos = o->XAccFtrOpt) sink += pos->Buying + pos->Selling + pos->BDeal + pos->SDeal;
        figures.us[size_t(k)] = 1e6 * Seconds(start);
    }
    const DayTimes times{Seconds(day), ThreadCpuSeconds() - cpu0};
    g_announce = false;
    DefaultSink().clear();
    CreateXOdrBooks();
    accounts.reset();
    return times;
}

void BM_LiveDerivative(benchmark::State& state)
{
    const int n = int(state.range(0));
    Session session;
    AddFutures(kLiveProducts);
    const std::vector<QByteArray> news = LiveXNews(n);
    LiveFigures figures;
    int64_t sink = 0;
    for (auto _ : state) {
        state.SetIterationTime(LiveDerivativeDay(news, false, figures, sink).secs);
    }
    benchmark::DoNotOptimize(sink);
    figures.Report(state);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_LiveDerivativeEvents(benchmark::State& state)
{
    const int n = int(state.range(0));
    Session session;
    AddFutures(kLiveProducts);
    const std::vector<QByteArray> news = LiveXNews(n);
    LiveFigures figures;
    int64_t sink = 0;
    LiveDerivativeDay(news, false, figures, sink); // warms the heap
    InterleaveAgainstQuiet(state, [&](bool announce) {
        const DayTimes t = LiveDerivativeDay(news, announce, figures, sink);
        return SideFigures{t.secs, 1e-6 * figures.MeanUs(), t.cpuSecs / double(n)};
    });
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * n);
}

// ---- orders per position ----------------------------------------------------

void BM_PositionOrders(benchmark::State& state)
{
    const int k = int(state.range(0));
    constexpr int kFills = 20000;
    Session session;
    AddFutures(1);
    std::vector<QByteArray> news;
    for (int i = 0; i < k; ++i) {
        QByteArray r = XRecord(i, k, false, 1, 1);
        Put(r, 59, Base36(i, 5));
        Put(r, 152, "9999");
        Put(r, 173, "00000");
        news.push_back(r);
    }
    const TDateTime t = EncodeDate(2026, 1, 5) + EncodeTime(9, 30, 0, 0);
    double secs = 0;
    int64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto accounts = std::make_unique<XAccounts>(1);
        std::vector<TXOdr*> orders;
        for (const QByteArray& r : news) orders.push_back(ApplyX(accounts->Of(r), r));
        state.ResumeTiming();
        const auto start = Clock::now();
        for (int f = 0; f < kFills; ++f) {
            TXOdr* o = orders[size_t(f % k)];
            o->XMats->AddXMat(std::make_unique<TXMat>(o->XAcc(), o, t, o->BS(), Currency(16500), 1,
                                                      QString::number(f).rightJustified(8, u'0')));
        }
        const double s = Seconds(start);
        state.SetIterationTime(s);
        secs += s;
        records += kFills;
        state.PauseTiming();
        DefaultSink().clear();
        CreateXOdrBooks();
        accounts.reset();
        state.ResumeTiming();
    }
    const double us = 1e6 * secs / double(records);
    state.counters["us_per_record"] = us;
    if (k == 10) PerRecordOf()["PositionOrders"] = us;
    else if (PerRecordOf().count("PositionOrders")) state.counters["per_10"] = us / PerRecordOf()["PositionOrders"];
}

// ---- record parse against a plain parse ---------------------------------------

// The fields of a 9800 record as the simplest parse keeps them.
struct PlainStkRecord {
    char branch[3];
    char acc[7];
    char ackNo[5];
    char seqNo[8];
    char stkId[6];
    char source[2];
    char errCode[5];
    uint8_t round, side, type;
    int qty;
    int64_t cents;
    int secs;
};

int PlainDigits(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        if (p[i] >= '0' && p[i] <= '9') v = v * 10 + (p[i] - '0');
    return v;
}

__attribute__((noinline)) void PlainParse(const QByteArray& rec, PlainStkRecord& out)
{
    const char* r = rec.constData();
    std::memcpy(out.branch, r, 3);
    std::memcpy(out.acc, r + 15, 7);
    std::memcpy(out.source, r + 57, 2);
    std::memcpy(out.seqNo, r + 59, 8);
    std::memcpy(out.ackNo, r + 78, 5);
    std::memcpy(out.stkId, r + 98, 6);
    std::memcpy(out.errCode, r + 128, 5);
    out.round = uint8_t(r[104] - '1');
    out.side = r[105] == 'B';
    out.type = uint8_t(r[106]);
    out.cents = PlainDigits(r + 108, 7);
    out.qty = PlainDigits(r + 115, 4);
    out.secs = PlainDigits(r + 51, 2) * 3600 + PlainDigits(r + 53, 2) * 60 + PlainDigits(r + 55, 2);
}

void BM_StockParse(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<QByteArray> day;
    for (int i = 0; i < n; ++i) day.push_back(StkRecord(i, n, false, kAccounts, kProducts));
    Session session;
    AddMarketStocks();
    auto accounts = std::make_unique<StkAccounts>(kAccounts);
    std::vector<TAcc*> accOf;
    for (const QByteArray& rec : day) accOf.push_back(accounts->Of(rec));
    std::vector<PlainStkRecord> plain(day.size());
    std::vector<std::unique_ptr<TOdr>> parsed(day.size());
    std::vector<double> plainNs, parseNs, ratios;
    int64_t allocs = 0, records = 0;
    auto runPlain = [&] {
        const double cpu0 = ThreadCpuSeconds();
        for (size_t i = 0; i < day.size(); ++i) PlainParse(day[i], plain[i]);
        benchmark::DoNotOptimize(plain.data());
        return 1e9 * (ThreadCpuSeconds() - cpu0) / double(day.size());
    };
    auto runParse = [&] {
        const int64_t allocs0 = g_allocs.load();
        const double cpu0 = ThreadCpuSeconds();
        QString keyOK;
        for (size_t i = 0; i < day.size(); ++i) parsed[i] = TOdr::ParseOdr(accOf[i], day[i], keyOK);
        const double ns = 1e9 * (ThreadCpuSeconds() - cpu0) / double(day.size());
        allocs += g_allocs.load() - allocs0;
        records += int64_t(day.size());
        for (auto& o : parsed) o.reset();
        return ns;
    };
    // The plain parse into a cleared block of an order's size from the
    // orders' own blocks: what one order object a record costs in memory
    // alone, whatever its fields.
    std::vector<void*> blocks(day.size());
    std::vector<double> blockNs, blockRatios;
    auto runBlock = [&] {
        const double cpu0 = ThreadCpuSeconds();
        for (size_t i = 0; i < day.size(); ++i) {
            void* b = TOdr::operator new(sizeof(TOdr));
            std::memset(b, 0, sizeof(TOdr));
            PlainParse(day[i], *static_cast<PlainStkRecord*>(b));
            blocks[i] = b;
        }
        benchmark::DoNotOptimize(blocks.data());
        const double ns = 1e9 * (ThreadCpuSeconds() - cpu0) / double(day.size());
        for (void* b : blocks) TOdr::operator delete(b, sizeof(TOdr));
        return ns;
    };
    runParse(); // warms the heap and the text caches
    allocs = records = 0;
    for (auto _ : state) {
        const bool parseFirst = plainNs.size() % 2 == 1;
        double p = 0, q = 0;
        if (parseFirst) {
            q = runParse();
            p = runPlain();
        } else {
            p = runPlain();
            q = runParse();
        }
        const double b = runBlock();
        plainNs.push_back(p);
        parseNs.push_back(q);
        blockNs.push_back(b);
        ratios.push_back(q / p);
        blockRatios.push_back(b / p);
    }
    state.counters["plain_ns"] = Median(plainNs);
    state.counters["parse_ns"] = Median(parseNs);
    state.counters["per_plain"] = Median(ratios);
    state.counters["order_block_ns"] = Median(blockNs);
    state.counters["block_per_plain"] = Median(blockRatios);
    state.counters["allocs_per_record"] = records ? double(allocs) / double(records) : 0.0;
    CreateStkBooks();
}

// ---- feed symbols -------------------------------------------------------------

void BM_FeedSymbol(benchmark::State& state)
{
    Session session;
    AddFutures(kProducts);
    std::vector<QString> symbols;
    for (int p = 0; p < kProducts; ++p) symbols.push_back(QString::fromLatin1(ProductCode(p) + "A6"));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FtrList->FindFtrByNewId(symbols[i]));
        if (++i == symbols.size()) i = 0;
    }
}

} // namespace

// clang-format off
BENCHMARK(BM_Stock)->Name("Stock")->Args({100000, 0})->Args({400000, 0})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Derivative)->Name("Derivative")->Args({100000, 0})->Args({400000, 0})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DerivativeEvents)->Name("Derivative")->Args({100000, 1})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(BM_SqueezedStock)->Name("SqueezedStock")->Args({100000, 0})->Args({400000, 0})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SqueezedDerivative)->Name("SqueezedDerivative")->Args({100000, 0})->Args({400000, 0})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LiveStock)->Name("LiveStock")->Args({100000, 0})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LiveStockEvents)->Name("LiveStock")->Args({100000, 1})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(BM_LiveDerivative)->Name("LiveDerivative")->Args({100000, 0})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LiveDerivativeEvents)->Name("LiveDerivative")->Args({100000, 1})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(BM_FeedSymbol)->Name("FeedSymbol");
BENCHMARK(BM_StockParse)->Name("StockParse")->Arg(100000)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionOrders)->Name("PositionOrders")->Arg(10)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// clang-format on
