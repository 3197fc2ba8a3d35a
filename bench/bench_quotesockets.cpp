// The quote board's links. Framing cuts by position and shortens the buffer
// once: one read holding 2,000 frames should cost at most 2.2 times one
// holding 1,000 (frames_2000_per_1000). A futures reply that replaces a
// pending one finds it by a hash: with 5,000 products pending it should cost
// about what it costs with 500 (replace_5000_per_500). A burst of 50,000
// futures replies for 500 products, read 64 KiB at a time and applied one
// per step, should hold the main thread no longer at a time than 500
// replies for the same products: its longest step at most twice theirs,
// taken over as many steps (burst_longest_per_small). All figures come from
// one run.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>
#include "common/AnsiCodec.h"
#include "common/WenloIni.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/board/QuoteBoard.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// A futures reply as the servers send it: fields from 1, the id at 44.
QByteArray FtrReply(const QString& id, int price)
{
    QStringList f(47, QStringLiteral("1"));
    f[0] = QStringLiteral("\x02"
                          "A1");
    f[41] = QString::number(price);
    f[43] = id;
    f[46] = QStringLiteral("0");
    return ToAnsi(f.join(QStringLiteral("||")) + QStringLiteral("\x03"));
}

// Seconds to frame one read of n frames and convert each frame: the
// fastest of the rounds, as other work on the machine only adds to a round.
double TimeRead(int n, int rounds)
{
    QByteArray read;
    for (int i = 0; i < n; ++i) read += FtrReply(QStringLiteral("TXF%1").arg(i % 500), 17000 + i);
    double best = 1e9;
    qsizetype chars = 0;
    for (int r = 0; r < rounds; ++r) {
        QByteArray buf(read.constData(), read.size());
        const auto start = Clock::now();
        CutQuoteFrames(buf, [&](QByteArrayView bytes) { chars += FromAnsi(bytes.data(), bytes.size()).size(); });
        best = std::min(best, Seconds(start));
    }
    benchmark::DoNotOptimize(chars);
    return best;
}

void BM_FramesOfOneRead(benchmark::State& state)
{
    double small = 0, large = 0;
    for (auto _ : state) {
        const double s = TimeRead(1000, 40);
        const double l = TimeRead(2000, 40);
        small += s;
        large += l;
        state.SetIterationTime(l);
    }
    const double n = double(state.iterations());
    state.counters["frames_1000_us"] = 1e6 * small / n;
    state.counters["frames_2000_us"] = 1e6 * large / n;
    state.counters["frames_2000_per_1000"] = large / small;
}
BENCHMARK(BM_FramesOfOneRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Seconds per reply that replaces a pending one, with n products pending.
double TimeReplace(int n)
{
    constexpr int kCalls = 200000;
    std::vector<QString> replies;
    for (int i = 0; i < n; ++i) replies.push_back(QString::fromLatin1(FtrReply(QStringLiteral("P%1").arg(i), 100 + i)));
    TOCXList list;
    for (const QString& r : replies) list.AddFtrOpt(r);
    const auto start = Clock::now();
    for (int k = 0; k < kCalls; ++k) list.AddFtrOpt(replies[size_t((k * 7919) % n)]);
    const double s = Seconds(start) / kCalls;
    benchmark::DoNotOptimize(list.Count());
    return s;
}

void BM_ReplacePendingReply(benchmark::State& state)
{
    double small = 0, large = 0;
    for (auto _ : state) {
        small += TimeReplace(500);
        large += TimeReplace(5000);
        state.SetIterationTime(large);
    }
    const double n = double(state.iterations());
    state.counters["replace_500_ns"] = 1e9 * small / n;
    state.counters["replace_5000_ns"] = 1e9 * large / n;
    state.counters["replace_5000_per_500"] = large / small;
}
BENCHMARK(BM_ReplacePendingReply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The board with no links, the facade and 500 listed futures.
struct TBurstWorld {
    QTemporaryDir dir;
    std::unique_ptr<TQface> face;
    std::unique_ptr<TfrmCQMod> cq;
    std::unique_ptr<TWenloIni> globals, qel;
    std::unique_ptr<TFrmQuotations> board;
    std::vector<QString> ids;

    TBurstWorld()
    {
        static int argc = 1;
        static char name[] = "bench_quotesockets";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        QDir().mkpath(dir.path() + QStringLiteral("/Logs"));
        const QString path = dir.path() + QLatin1Char('/');
        face = std::make_unique<TQface>(path);
        cq = std::make_unique<TfrmCQMod>(*face);
        CreateFtrOptLists();
        // This year's January: its month code names this year.
        const QString yyyymm = QString::number(QDate::currentDate().year()) + QStringLiteral("01");
        for (int i = 0; i < 500; ++i) {
            // Codes of three letters, one month each: 500 products.
            const QString code = QString(QChar(u'A' + i / 26 % 26)) + QChar(u'A' + i % 26) + QChar(u'Z' - i / 676);
            auto f = std::make_unique<TFtr>(NewId3ToId(code).trimmed(), yyyymm);
            f->NewId3 = code;
            f->NewId = code + f->MY();
            ids.push_back(f->NewId);
            FtrList->AddFtr(std::move(f));
        }
        globals = std::make_unique<TWenloIni>(path + QStringLiteral("QELGlobals.ini"));
        qel = std::make_unique<TWenloIni>(path + QStringLiteral("QEL.ini"));
        // The multicast receivers on free ports.
        globals->WriteInteger(QStringLiteral("Quotations"), QStringLiteral("sport"), 0);
        globals->WriteInteger(QStringLiteral("Quotations"), QStringLiteral("fport"), 0);
        board = std::make_unique<TFrmQuotations>(*globals, *qel);
    }
    ~TBurstWorld()
    {
        board.reset();
        FreeFtrOptLists();
        cq.reset();
    }

    // The longest main-thread step of n replies arriving as reads of 64 KiB,
    // each read framed and kept pending, one pending reply applied a step.
    double LongestStep(int n)
    {
        QByteArray all;
        for (int i = 0; i < n; ++i) all += FtrReply(ids[size_t(i % 500)], 100 + i % 97);
        double longest = 0;
        QByteArray buf;
        qsizetype at = 0;
        while (at < all.size() || board->OCXFtrList.Count() > 0) {
            if (at < all.size()) {
                const auto start = Clock::now();
                buf += all.mid(at, 64 * 1024);
                at += 64 * 1024;
                CutQuoteFrames(buf, [&](QByteArrayView bytes) {
                    const QString frame = FromAnsi(bytes.data(), bytes.size());
                    if (IsQuoteReply(frame)) board->OCXFtrList.AddFtrOpt(frame);
                });
                longest = std::max(longest, Seconds(start));
            }
            // Steps between reads, as the event loop interleaves them.
            for (int k = 0; k < 50 && board->OCXFtrList.Count() > 0; ++k) {
                const auto start = Clock::now();
                board->ProcessFtrReply();
                longest = std::max(longest, Seconds(start));
            }
            face->PLAVQ.Clear();
        }
        return longest;
    }
};

void BM_BurstOfFuturesReplies(benchmark::State& state)
{
    TBurstWorld world;
    // The products looked up once before anything is timed.
    world.LongestStep(500);
    double small = 0, burst = 0;
    for (auto _ : state) {
        // The longest of as many steps as the burst has: the small run a
        // hundred times, so a pause of the machine is as likely in both.
        double s = 0;
        for (int k = 0; k < 100; ++k) s = std::max(s, world.LongestStep(500));
        const double b = world.LongestStep(50000);
        small += s;
        burst += b;
        state.SetIterationTime(b);
    }
    const double n = double(state.iterations());
    state.counters["small_longest_us"] = 1e6 * small / n;
    state.counters["burst_longest_us"] = 1e6 * burst / n;
    state.counters["burst_longest_per_small"] = burst / small;
}
BENCHMARK(BM_BurstOfFuturesReplies)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
