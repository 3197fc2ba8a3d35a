// The feed core's two hot paths against their floor, in the same run:
//
// - Compressed blocks of ten messages through the decoder and the queue
//   (ProcessData, PutData, GetData) against zlib's uncompress alone on the
//   same blocks: per_inflate, the goal is 0.8 or more.
// - Plain 300-byte messages through the decoder and the queue against
//   memcpy copying the same bytes into slot-sized buffers and out again:
//   per_memcpy, the goal is 0.5 or more; allocs_per_msg must stay 0.
//
// Plain messages are put in batches of kBatch and then taken, as the receive
// thread and the caller do; a block's ten are taken after it is decoded.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include <zlib.h>

#include "feed/PlavDecoder.h"
#include "feed/RecvQueue.h"

namespace {

std::atomic<long> g_allocations{0};

} // namespace

void* operator new(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr int kBatch = 64;
constexpr int kBlocks = 64;
constexpr int kPerBlock = 10;
constexpr int kPlainSize = 300;

std::string Wire(std::string text)
{
    for (char& c : text)
        if (c == '^') c = '\x01';
    return text;
}

// A tick-like feed message of about 100 bytes.
std::string Tick(int n)
{
    return Wire("8=PLAV1.0^35=0x03^36=0x01^55=" + std::to_string(2300 + n % 97) + "^31=" + std::to_string(5000 + n)
                + ".50^32=" + std::to_string(n * 7 % 1000) + "^60=" + std::to_string(90000000 + n * 13)
                + "^132=4999.50^133=5001.00^134=12^135=31^");
}

// Received messages carrying compressed blocks of ten ticks each.
std::vector<std::string> CompressedBlocks()
{
    std::vector<std::string> out;
    for (int b = 0; b < kBlocks; ++b) {
        std::string lengths = "5=" + std::to_string(kPerBlock) + ",";
        std::string body;
        for (int i = 0; i < kPerBlock; ++i) {
            const std::string m = Tick(b * kPerBlock + i);
            lengths += std::to_string(m.size()) + ",";
            body += m;
        }
        const std::string content = lengths + body;
        uLongf size = compressBound(uLong(content.size()));
        std::string stream(size, '\0');
        compress(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
                 uLong(content.size()));
        stream.resize(size);
        out.push_back(Wire("6=" + std::to_string(size) + ",Z^7=") + stream + Wire("^"));
    }
    return out;
}

std::vector<std::string> PlainMessages()
{
    std::vector<std::string> out;
    for (int i = 0; i < kBatch; ++i) {
        std::string m = Tick(i);
        m += Wire("58=");
        m.resize(kPlainSize - 1, char('a' + i % 26));
        m += '\x01';
        out.push_back(m);
    }
    return out;
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Rates are taken in this thread's CPU time: on a shared machine the wall
// clock also counts the time other processes ran.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Each iteration runs the floor and the path on the same batch, one after
// the other, and times each: whatever else the machine does falls on both.
void BM_CompressedBlocks(benchmark::State& state)
{
    const std::vector<std::string> blocks = CompressedBlocks();
    // The stream starts after "6=n,Z^7=".
    std::vector<std::pair<size_t, size_t>> streams;
    for (const std::string& b : blocks) {
        const size_t at = b.find(Wire("^7=")) + 3;
        streams.emplace_back(at, b.size() - at - 1);
    }
    std::vector<unsigned char> inflated(plav::kInflateLimit);
    CRecvQueue queue(plav::kSlotSize, 8192);
    CPlavDecoder decoder(&queue);
    unsigned char out[plav::kSlotSize];
    long taken = 0;
    double inflateSeconds = 0;
    double pathSeconds = 0;
    for (auto _ : state) {
        double t = ThreadSeconds();
        for (size_t k = 0; k < blocks.size(); ++k) {
            uLongf size = inflated.size();
            benchmark::DoNotOptimize(
                uncompress(inflated.data(), &size, Bytes(blocks[k]) + streams[k].first, uLong(streams[k].second)));
        }
        double now = ThreadSeconds();
        inflateSeconds += now - t;
        t = now;
        for (const std::string& b : blocks) {
            decoder.ProcessData(Bytes(b), int(b.size()));
            for (int i = 0; i < kPerBlock; ++i) taken += queue.GetData(out, sizeof out) > 0;
        }
        pathSeconds += ThreadSeconds() - t;
    }
    if (taken != long(state.iterations()) * kBlocks * kPerBlock) state.SkipWithError("messages lost");
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks * kPerBlock);
    state.counters["per_inflate"] = inflateSeconds / pathSeconds;
    state.counters["path_msgs_per_s"] = double(taken) / pathSeconds;
}
BENCHMARK(BM_CompressedBlocks)->Unit(benchmark::kMicrosecond);

void BM_PlainMessages(benchmark::State& state)
{
    const std::vector<std::string> messages = PlainMessages();
    // As many slot-sized buffers as the batch, laid out like the queue's.
    constexpr size_t kStride = plav::kSlotSize + 16;
    std::vector<unsigned char> slots(size_t(kBatch) * kStride);
    CRecvQueue queue(plav::kSlotSize, 8192);
    CPlavDecoder decoder(&queue);
    unsigned char out[plav::kSlotSize];
    long taken = 0;
    double memcpySeconds = 0;
    double pathSeconds = 0;
    long allocations = 0;
    for (auto _ : state) {
        double t = ThreadSeconds();
        for (int i = 0; i < kBatch; ++i)
            std::memcpy(&slots[size_t(i) * kStride], messages[size_t(i)].data(), kPlainSize);
        benchmark::ClobberMemory();
        for (int i = 0; i < kBatch; ++i) {
            std::memcpy(out, &slots[size_t(i) * kStride], kPlainSize);
            benchmark::DoNotOptimize(out);
        }
        double now = ThreadSeconds();
        memcpySeconds += now - t;
        t = now;
        const long before = g_allocations.load(std::memory_order_relaxed);
        for (const std::string& m : messages) decoder.ProcessData(Bytes(m), kPlainSize);
        for (int i = 0; i < kBatch; ++i) taken += queue.GetData(out, sizeof out) == kPlainSize;
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        pathSeconds += ThreadSeconds() - t;
    }
    if (taken != long(state.iterations()) * kBatch) state.SkipWithError("messages lost");
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
    state.counters["per_memcpy"] = memcpySeconds / pathSeconds;
    state.counters["allocs_per_msg"] = double(allocations) / double(taken ? taken : 1);
    state.counters["path_msgs_per_s"] = double(taken) / pathSeconds;
}
BENCHMARK(BM_PlainMessages)->Unit(benchmark::kMicrosecond);

} // namespace
