// The futures multicast record decoder, against baselines of the same run.
// - Listing: decoding trade and book records of subscribed futures with
//   20,000 futures listed costs at most 1.5 times the same with 2,000
//   (large_per_small): products are found by hash, never by a search.
// - Overhead: decoding and applying a record costs at most twice applying
//   the same values through the instrument's setters and AddTick directly
//   (decode_per_direct).
// Times are the benchmark thread's CPU time.
#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>
#include <ctime>
#include <memory>
#include <vector>
#include "marketdata/mcast/FtrRecordDecoder.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "tools/mcastgen/McastGenWire.h"

namespace {

// The thread's CPU time: what the work costs, not how long other processes
// of a busy machine held the processor meanwhile.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

constexpr int kH = 2;
constexpr int kSubscribed = 200;
constexpr int kRecords = 200000;

struct Folder {
    QTemporaryDir dir;
    Folder() { QDir().mkpath(dir.path() + QStringLiteral("/Logs")); }
    QString Path() const { return dir.path() + QLatin1Char('/'); }
};

// Product codes "AAA" on, twelve months each from this month: n futures.
void ListFutures(int n)
{
    int made = 0;
    for (int code = 0; made < n; ++code) {
        const QString id3 = QString(QChar(u'A' + code / 676)) + QChar(u'A' + code / 26 % 26) + QChar(u'A' + code % 26);
        for (int m = 0; m < 12 && made < n; ++m, ++made) {
            auto f = std::make_unique<TFtr>(NewId3ToId(id3).trimmed(), MonthFromNow(m));
            f->NewId3 = id3;
            f->NewId = id3 + f->MY();
            f->IdYYYYMM = NewId3ToId(id3) + f->YYYYMM;
            f->Locator = 2;
            f->SetCeilPrice(Currency(20000));
            f->SetFloorPrice(Currency(10000));
            FtrList->AddFtr(std::move(f));
        }
    }
}

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

// A version-4 trade (one match) and a version-2 book record of the id.
std::vector<QByteArray> Records(const QString& id, int i)
{
    mcastgen::FutureTradeRec t;
    t.id = id.toStdString();
    t.header = kH;
    t.time = {9, i / 60 % 60, i % 60, i % 100};
    t.first = {false, uint64_t(1700000 + i % 50), uint64_t(1 + i % 5)};
    t.total = uint64_t(i);
    mcastgen::FutureBookRec b;
    b.id = t.id;
    b.header = kH;
    for (int k = 0; k < 5; ++k) {
        b.bid[k] = {false, uint64_t(1699900 - k + i % 50), uint64_t(10 + k)};
        b.ask[k] = {false, uint64_t(1700100 + k + i % 50), uint64_t(20 + k)};
    }
    return {Bytes(mcastgen::FutureTradeRecord(t)), Bytes(mcastgen::FutureBookRecord(b))};
}

struct World {
    Folder folder;
    std::unique_ptr<TQface> face;
    std::vector<TFtr*> watched;
    std::vector<QByteArray> records;

    explicit World(int listed)
    {
        face = std::make_unique<TQface>(folder.Path());
        CreateFtrOptLists();
        ListFutures(listed);
        // Subscribed futures spread over the list.
        for (int i = 0; i < kSubscribed; ++i) {
            TFtr* f = FtrList->GetFtr(int(int64_t(i) * listed / kSubscribed));
            face->PLAVFtrList.AddFtrOpt(f->NewId, f);
            watched.push_back(f);
        }
        for (int i = 0; i < kSubscribed; ++i)
            for (QByteArray& r : Records(watched[size_t(i)]->NewId, i)) records.push_back(std::move(r));
    }
    ~World()
    {
        face.reset();
        FreeFtrOptLists();
    }
    // Seconds per record decoded and applied.
    double Decode()
    {
        TFtrRecordDecoder decoder;
        decoder.HeadOffset = kH;
        const double start = CpuSeconds();
        for (int k = 0; k < kRecords; ++k) {
            decoder.DecodeFtrMessage(records[size_t(k) % records.size()]);
            // Dispatch hands them over as they come.
            if (!face->PLAVQ.IsEmpty()) face->PLAVQ.RemoveFirst();
        }
        return (CpuSeconds() - start) / kRecords;
    }
    // Seconds per record's values applied directly.
    double Direct()
    {
        const double start = CpuSeconds();
        for (int k = 0; k < kRecords; ++k) {
            const int i = k / 2 % kSubscribed;
            TFtr* f = watched[size_t(i)];
            if (k % 2 == 0) {
                const Currency price = Currency(int64_t(1700000 + i % 50)) / 100;
                f->SetTradeShares(i);
                f->SetSalPrice(price);
                auto tick = std::make_unique<TTick>();
                tick->TickTime = EncodeTime(9, i / 60 % 60, i % 60, i % 100 * 10);
                tick->SalPrice = price;
                tick->TickShares = 1 + i % 5;
                tick->BidPrice = f->BidPrice();
                tick->AskPrice = f->AskPrice();
                f->Ticks().AddTick(std::move(tick));
            } else {
                for (int l = 0; l < 5; ++l) {
                    f->SetBidPrices(l, Currency(int64_t(1699900 - l + i % 50)) / 100);
                    f->SetBidQtys(l, 10 + l);
                }
                for (int l = 0; l < 5; ++l) {
                    f->SetAskPrices(l, Currency(int64_t(1700100 + l + i % 50)) / 100);
                    f->SetAskQtys(l, 20 + l);
                }
            }
        }
        return (CpuSeconds() - start) / kRecords;
    }
};

void BM_DecodeWithManyListed(benchmark::State& state)
{
    double small = 0, large = 0;
    for (auto _ : state) {
        double s, l;
        {
            World w(2000);
            s = w.Decode();
        }
        {
            World w(20000);
            l = w.Decode();
        }
        small += s;
        large += l;
        state.SetIterationTime(l * kRecords);
    }
    const double n = double(state.iterations());
    state.counters["small_ns"] = 1e9 * small / n;
    state.counters["large_ns"] = 1e9 * large / n;
    state.counters["large_per_small"] = large / small;
}
BENCHMARK(BM_DecodeWithManyListed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodeAgainstDirect(benchmark::State& state)
{
    double direct = 0, decode = 0;
    World w(2000);
    for (auto _ : state) {
        const double d = w.Direct();
        const double c = w.Decode();
        direct += d;
        decode += c;
        state.SetIterationTime(c * kRecords);
    }
    const double n = double(state.iterations());
    state.counters["direct_ns"] = 1e9 * direct / n;
    state.counters["decode_ns"] = 1e9 * decode / n;
    state.counters["decode_per_direct"] = decode / direct;
}
BENCHMARK(BM_DecodeAgainstDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
