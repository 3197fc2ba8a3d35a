// The feed core's two hot paths against their floor, in the same run:
//
// - Compressed blocks of ten messages through the decoder and the queue
//   (ProcessData, PutData, GetData) against zlib's uncompress alone on the
//   same blocks: per_inflate, the goal is 0.8 or more.
// - Plain 300-byte messages through the decoder and the queue against
//   memcpy copying the same bytes into slot-sized buffers and out again:
//   per_memcpy, the goal is 0.5 or more; allocs_per_msg must stay 0.
//
// Messages are put in batches of kBatch and then taken, as the receive
// thread and the caller do.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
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
    if (void* p = std::malloc(size ? size : 1))
        return p;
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
        if (c == '^')
            c = '\x01';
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

const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

double Elapsed(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double g_inflateRate = 0;
double g_memcpyRate = 0;

void BM_InflateAlone(benchmark::State& state)
{
    const std::vector<std::string> blocks = CompressedBlocks();
    std::vector<unsigned char> out(plav::kInflateLimit);
    // The stream starts after "6=n,Z^7=".
    std::vector<std::pair<size_t, size_t>> streams;
    for (const std::string& b : blocks) {
        const size_t at = b.find(Wire("^7=")) + 3;
        streams.emplace_back(at, b.size() - at - 1);
    }
    size_t next = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::string& b = blocks[next];
        uLongf size = out.size();
        benchmark::DoNotOptimize(
            uncompress(out.data(), &size, Bytes(b) + streams[next].first, uLong(streams[next].second)));
        next = (next + 1) % blocks.size();
    }
    g_inflateRate = double(state.iterations()) / Elapsed(start);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPerBlock);
}
BENCHMARK(BM_InflateAlone)->Unit(benchmark::kMicrosecond);

void BM_CompressedBlocksThroughQueue(benchmark::State& state)
{
    const std::vector<std::string> blocks = CompressedBlocks();
    CRecvQueue queue(plav::kSlotSize, 8192);
    CPlavDecoder decoder(&queue);
    unsigned char out[plav::kSlotSize];
    size_t next = 0;
    long taken = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::string& b = blocks[next];
        decoder.ProcessData(Bytes(b), int(b.size()));
        for (int i = 0; i < kPerBlock; ++i)
            taken += queue.GetData(out, sizeof out) > 0;
        next = (next + 1) % blocks.size();
    }
    const double rate = double(state.iterations()) / Elapsed(start);
    if (taken != long(state.iterations()) * kPerBlock)
        state.SkipWithError("messages lost");
    state.SetItemsProcessed(int64_t(state.iterations()) * kPerBlock);
    if (g_inflateRate > 0)
        state.counters["per_inflate"] = rate / g_inflateRate;
}
BENCHMARK(BM_CompressedBlocksThroughQueue)->Unit(benchmark::kMicrosecond);

void BM_MemcpyAlone(benchmark::State& state)
{
    const std::vector<std::string> messages = PlainMessages();
    // As many slot-sized buffers as the batch, laid out like the queue's.
    std::vector<unsigned char> slots(size_t(kBatch) * (plav::kSlotSize + 16));
    unsigned char out[plav::kSlotSize];
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            std::memcpy(&slots[size_t(i) * (plav::kSlotSize + 16)], messages[size_t(i)].data(), kPlainSize);
        benchmark::ClobberMemory();
        for (int i = 0; i < kBatch; ++i) {
            std::memcpy(out, &slots[size_t(i) * (plav::kSlotSize + 16)], kPlainSize);
            benchmark::DoNotOptimize(out);
        }
    }
    g_memcpyRate = double(state.iterations()) * kBatch / Elapsed(start);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
BENCHMARK(BM_MemcpyAlone)->Unit(benchmark::kMicrosecond);

void BM_PlainThroughQueue(benchmark::State& state)
{
    const std::vector<std::string> messages = PlainMessages();
    CRecvQueue queue(plav::kSlotSize, 8192);
    CPlavDecoder decoder(&queue);
    unsigned char out[plav::kSlotSize];
    long taken = 0;
    const long allocationsBefore = g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const std::string& m : messages)
            decoder.ProcessData(Bytes(m), kPlainSize);
        for (int i = 0; i < kBatch; ++i)
            taken += queue.GetData(out, sizeof out) == kPlainSize;
    }
    const double rate = double(state.iterations()) * kBatch / Elapsed(start);
    const long allocations = g_allocations.load() - allocationsBefore;
    if (taken != long(state.iterations()) * kBatch)
        state.SkipWithError("messages lost");
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
    state.counters["allocs_per_msg"] = double(allocations) / double(taken ? taken : 1);
    if (g_memcpyRate > 0)
        state.counters["per_memcpy"] = rate / g_memcpyRate;
}
BENCHMARK(BM_PlainThroughQueue)->Unit(benchmark::kMicrosecond);

} // namespace
