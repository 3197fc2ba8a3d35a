// Cutting gateway frames out of what the proxy link receives, in the
// network's pieces of 64 KB, with every frame classified once.
//
// Burst: a day's worth of small replies arriving at once. Large reply: one
// reference file of several MB. Each run measures a small and an eight times
// larger input in the same process; large_per_small is their time ratio and
// stays near 8 while the cut is linear (erasing each frame from the front of
// the buffer, or searching the whole buffer again on each piece, would make
// it grow with the size).
#include <benchmark/benchmark.h>
#include <chrono>

#include "gateway/link/GateFrame.h"
#include "gateway/link/GateFunc.h"

namespace {
constexpr qsizetype kPiece = 64 * 1024;

QByteArray Fixed(const char* txid, const QByteArray& body)
{
    const QByteArray h = "QK99999999000" + QByteArray(15, ' ') + QByteArray(20, ' ') + txid + "000000"
                         + QByteArray::number(body.size() % 100000).rightJustified(5, '0');
    return '\x02' + h + body + '\x03';
}

QByteArray Burst(int frames)
{
    static const char* const kFuncs[] = {"113", "219", "101", "201", "233"};
    QByteArray out;
    for (int i = 0; i < frames; ++i) out += Fixed(kFuncs[i % 5], QByteArray(40 + i % 200, char('A' + i % 26))) + '\n';
    return out;
}

// Seconds to cut and classify the stream; sum keeps the work observable.
double TimedCut(const QByteArray& stream, int64_t& sum)
{
    const auto start = std::chrono::steady_clock::now();
    TFrameCutter cutter;
    for (qsizetype at = 0; at < stream.size(); at += kPiece) {
        cutter.Append(QByteArrayView(stream).sliced(at, std::min(kPiece, stream.size() - at)));
        while (auto frame = cutter.Next()) sum += GetGateFunc(*frame);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Compare(benchmark::State& state, const QByteArray& small, const QByteArray& large)
{
    int64_t sum = 0;
    double smallSecs = 0, largeSecs = 0;
    for (auto _ : state) {
        smallSecs += TimedCut(small, sum);
        const double l = TimedCut(large, sum);
        largeSecs += l;
        state.SetIterationTime(l);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["small_ms"] = 1000 * smallSecs / double(state.iterations());
    state.counters["large_ms"] = 1000 * largeSecs / double(state.iterations());
    state.counters["large_per_small"] = largeSecs / smallSecs;
    state.SetBytesProcessed(int64_t(state.iterations()) * large.size());
}

// Arg: frames in the small burst.
void BM_CutBurst(benchmark::State& state)
{
    const int n = int(state.range(0));
    Compare(state, Burst(n), Burst(8 * n));
}

// Arg: MB of the small reply.
void BM_CutLargeReply(benchmark::State& state)
{
    const qsizetype mb = state.range(0) * 1024 * 1024;
    Compare(state, Fixed("119", QByteArray(mb, 'F')), Fixed("119", QByteArray(8 * mb, 'F')));
}

} // namespace

BENCHMARK(BM_CutBurst)->Arg(25000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CutLargeReply)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
