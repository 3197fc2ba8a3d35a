// The feed library on the road it serves: feedsim broadcasts plain feed
// messages through vynsim on the loopback; a PLAVOBJ takes them with
// plav_recv and, in the same run, a bare bus client (the bus library's own
// class) takes the same broadcasts with vyn_recvEx. Each reader has its own
// thread and waits on its library's message event.
//
// Goals, as ratios against the bare client of the same flood:
// - BM_FeedRate/200 and /1000 (messages of 200 and 1,000 bytes, sent as fast
//   as feedsim can): per_bare, the feed object's message rate over the bare
//   client's, at least 0.9. feed_lost and bare_lost count what a reader
//   lost in its library's full queues (0 unless the machine starves it).
// - BM_FeedLatency (200-byte messages at 5,000 a second): p99_per_bare, the
//   99th percentile of the time from feedsim's send (its monotonic clock in
//   tag 60) to plav_recv over the same for the bare client, at most 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "feed/api/plavapi.h"
#include "tests/bus/BusClient.h"
#include "tests/feed/FeedSimPeer.h"

namespace {

constexpr int kService = 1;
constexpr const char* kSymbol = "BENCH";
constexpr int kDeadlineMs = 60000;
// A flood is over for a reader when nothing came for this long.
constexpr int kQuietMs = 3000;
constexpr int kQueueSize = 8388608; // the quote control's size: 8192 slots

int64_t NowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The decimal value of a field, or -1.
int64_t FieldValue(const unsigned char* data, int n, const char* tag)
{
    const std::string text(reinterpret_cast<const char*>(data), size_t(n));
    const std::string key = std::string("\x01") + tag + "=";
    const size_t at = text.find(key);
    if (at == std::string::npos) return -1;
    return strtoll(text.c_str() + at + key.size(), nullptr, 10);
}

// Wakes a reader when its library has taken a message.
struct Wake {
    static void OnEvent(int, void* user)
    {
        auto* self = static_cast<Wake*>(user);
        {
            std::lock_guard guard(self->lock);
            self->signalled = true;
        }
        self->cv.notify_one();
    }
    void WaitBriefly()
    {
        std::unique_lock guard(lock);
        cv.wait_for(guard, std::chrono::milliseconds(1), [this] { return signalled; });
        signalled = false;
    }
    std::mutex lock;
    std::condition_variable cv;
    bool signalled = false;
};

// What one reader saw of one flood.
struct Take {
    long count = 0;
    int64_t lastNs = 0;
    std::vector<int64_t> latencies;
};

// vynsim, feedsim on it, a connected feed object and a bare client, both
// subscribed to the flood's symbol.
class Road {
public:
    Road() : sim_(bustest::StartSim(accounts_)), service_(feedtest::StartFeedSim(sim_, ""))
    {
        if (!sim_.ok() || !service_.ok()) return;
        std::string host = sim_.address(), account = "ann", password = "secret-n", group = "G1";
        feed_.plav_SetMsgEventCallBack(&Wake::OnEvent, &feedWake_);
        char symbol[16];
        snprintf(symbol, sizeof symbol, "%s", kSymbol);
        if (feed_.plav_initialize(kQueueSize) != 0
            || feed_.plav_connect(host.data(), sim_.port(), account.data(), password.data(), group.data()) != 0
            || feed_.plav_subscribe(kService, symbol) <= 0)
            return;
        bare_.api.vyn_SetMsgEventCallBack(reinterpret_cast<void*>(&Wake::OnEvent), &bareWake_);
        if (!bare_.Init(kQueueSize, 262144) || bare_.Connect(sim_) != 0 || bare_.Login("ben", "secret-e", "G1") != 0
            || bare_.Subscribe(102, kService, kSymbol) != 0)
            return;
        ok_ = sim_.WaitLines("sub 2049 BENCH", 2, kDeadlineMs);
    }
    ~Road() { feed_.plav_deinitialize(); }

    bool ok() const { return ok_; }

    // One flood read by both; false when feedsim could not send it. A reader
    // that falls behind loses messages in its library's full queues: it
    // stops once nothing more came for a while, and the counts say so.
    bool Flood(long count, int size, long rate, Take& feed, Take& bare)
    {
        std::atomic<bool> stop{false};
        std::thread feedReader([&] { ReadFeed(count, feed, stop); });
        std::thread bareReader([&] { ReadBare(count, bare, stop); });
        const std::string answer =
            service_.Command("flood " + std::to_string(count) + " " + std::to_string(kService) + " " + kSymbol + " "
                             + std::to_string(size) + " " + std::to_string(rate));
        long seen = -1;
        auto quietSince = std::chrono::steady_clock::now();
        while (feedDone_.load() < count || bareDone_.load() < count) {
            const long now = feedDone_.load() + bareDone_.load();
            if (now != seen) {
                seen = now;
                quietSince = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(kQuietMs)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stop = true;
        feedReader.join();
        bareReader.join();
        feedDone_ = 0;
        bareDone_ = 0;
        return answer == "ok " + std::to_string(count);
    }

private:
    void Note(Take& take, const unsigned char* data, int n)
    {
        const int64_t now = NowNs();
        const int64_t sent = FieldValue(data, n, "60");
        if (sent > 0) take.latencies.push_back(now - sent);
        take.lastNs = now;
        ++take.count;
    }

    void ReadFeed(long count, Take& take, const std::atomic<bool>& stop)
    {
        unsigned char buf[1200];
        while (take.count < count && !stop) {
            const int n = feed_.plav_recv(buf, sizeof buf);
            if (n > 0) {
                Note(take, buf, n);
                feedDone_ = take.count;
            } else {
                feedWake_.WaitBriefly();
            }
        }
    }

    void ReadBare(long count, Take& take, const std::atomic<bool>& stop)
    {
        unsigned char buf[1400];
        char subject[256], alias[40];
        while (take.count < count && !stop) {
            CHANNEL_TYPE type = CHANNEL_CONTROL;
            unsigned short offset = 0;
            const int n = bare_.api.vyn_recvEx(&type, &offset, subject, alias, buf, sizeof buf);
            if (n > 0) {
                Note(take, buf, n);
                bareDone_ = take.count;
            } else {
                bareWake_.WaitBriefly();
            }
        }
    }

    bustest::Accounts accounts_;
    bustest::VynSimPeer sim_;
    feedtest::FeedSimPeer service_;
    Wake feedWake_, bareWake_;
    PLAVOBJ feed_;
    bustest::Bus bare_;
    std::atomic<long> feedDone_{0}, bareDone_{0};
    bool ok_ = false;
};

Road& TheRoad()
{
    static Road road;
    return road;
}

int64_t P99(std::vector<int64_t> v)
{
    if (v.empty()) return 0;
    const size_t at = std::min(v.size() - 1, v.size() * 99 / 100);
    std::nth_element(v.begin(), v.begin() + long(at), v.end());
    return v[at];
}

void BM_FeedRate(benchmark::State& state)
{
    const int size = int(state.range(0));
    const long count = size >= 1000 ? 20000 : 40000;
    Road& road = TheRoad();
    if (!road.ok()) {
        state.SkipWithError("no road: vynsim, feedsim or a client did not start");
        return;
    }
    double feedSeconds = 0, bareSeconds = 0;
    long feedMessages = 0, bareMessages = 0, sent = 0;
    for (auto _ : state) {
        Take feed, bare;
        const int64_t start = NowNs();
        if (!road.Flood(count, size, 0, feed, bare)) {
            state.SkipWithError("feedsim did not send the flood");
            return;
        }
        feedSeconds += double(feed.lastNs - start) / 1e9;
        bareSeconds += double(bare.lastNs - start) / 1e9;
        feedMessages += feed.count;
        bareMessages += bare.count;
        sent += count;
    }
    state.SetItemsProcessed(feedMessages);
    const double feedRate = double(feedMessages) / feedSeconds, bareRate = double(bareMessages) / bareSeconds;
    state.counters["feed_msgs_per_s"] = feedRate;
    state.counters["bare_msgs_per_s"] = bareRate;
    state.counters["per_bare"] = feedRate / bareRate;
    state.counters["feed_lost"] = double(sent - feedMessages);
    state.counters["bare_lost"] = double(sent - bareMessages);
}
BENCHMARK(BM_FeedRate)->Arg(200)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FeedLatency(benchmark::State& state)
{
    const long rate = 5000, count = 10000;
    Road& road = TheRoad();
    if (!road.ok()) {
        state.SkipWithError("no road: vynsim, feedsim or a client did not start");
        return;
    }
    std::vector<int64_t> feedAll, bareAll;
    for (auto _ : state) {
        Take feed, bare;
        if (!road.Flood(count, 200, rate, feed, bare)) {
            state.SkipWithError("feedsim did not send the flood");
            return;
        }
        feedAll.insert(feedAll.end(), feed.latencies.begin(), feed.latencies.end());
        bareAll.insert(bareAll.end(), bare.latencies.begin(), bare.latencies.end());
    }
    const double feedP99 = double(P99(feedAll)) / 1000.0, bareP99 = double(P99(bareAll)) / 1000.0;
    state.SetItemsProcessed(int64_t(feedAll.size()));
    state.counters["feed_p99_us"] = feedP99;
    state.counters["bare_p99_us"] = bareP99;
    state.counters["p99_per_bare"] = bareP99 > 0 ? feedP99 / bareP99 : 0;
}
BENCHMARK(BM_FeedLatency)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
