// The quote control's delivery against the bare feed object, in the same
// run: a stand-in feed service broadcasts 10,000 quote records a second
// over vynsim; a bare PLAVOBJ (its own receive loop, waiting on the feed
// object's callback as the control's thread does) and the control (its
// host's thread pumping on the control's descriptors) both receive them.
//
// Each record carries its send time. p99_control_us is the 99th percentile
// from send to NewData, p99_bare_us from send to plav_recv; per_baseline is
// their ratio, the goal is 2 or less. host_allocs_per_packet counts the
// allocations on the host's thread (drain, record handler, events) per
// record once warm and must stay 0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

#include "feed/WakeEvent.h"
#include "feed/api/plavapi.h"
#include "quotectl/DORQBKCtrl.h"
#include "quotectl/DataHandler.h"
#include "quotectl/QuoteCache.h"
#include "tests/quotectl/FeedPeer.h"

namespace {

std::atomic<long> g_hostAllocations{0};
thread_local bool t_countAllocations = false;

} // namespace

void* operator new(size_t size)
{
    if (t_countAllocations) g_hostAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmup = 2000;
constexpr int kMeasured = 20000;
constexpr auto kInterval = std::chrono::microseconds(100); // 10,000 a second
constexpr uint16_t kStampItem = 99;

const Clock::time_point g_epoch = Clock::now();

int64_t NowUs() { return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - g_epoch).count(); }

// The number after "99=" in a feed message, or -1.
int64_t StampIn(const unsigned char* data, int length)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size_t(length));
    const size_t at = text.find("\x01"
                                "99=");
    return at == std::string_view::npos ? -1 : quotectl::ReadDecimal(text.substr(at + 4));
}

double P99(std::vector<int64_t> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, v.size() * 99 / 100)]);
}

// The host's sink: the latency of every stamped record, nothing allocated.
struct LatencySink : IQuoteControlEvents {
    CDORQBKCtrl* ctrl = nullptr;
    std::vector<int64_t> latencies;
    std::atomic<int> seen{0};
    void NewData(int16_t, int16_t, std::string_view) override
    {
        const int64_t now = NowUs();
        for (const RecordField& f : ctrl->CurrentRecord()->fields)
            if (f.tag == kStampItem) {
                const int n = seen.fetch_add(1);
                if (n >= kWarmup && latencies.size() < latencies.capacity())
                    latencies.push_back(now - quotectl::ReadDecimal(f.value));
            }
    }
    void NewRecovery(int16_t, int16_t, std::string_view, int16_t) override {}
    void NewVynData(int16_t, std::string_view, std::string_view) override {}
    void NewStatus(int16_t) override {}
};

void ControlAgainstBareFeed(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<qctest::FeedPeer> peer = qctest::StartVynFeedPeer();
        if (!peer->ok()) {
            state.SkipWithError("no vynsim");
            return;
        }

        // The bare feed object and its receive loop.
        PLAVOBJ bare;
        CWakeEvent wake;
        bare.plav_SetMsgEventCallBack([](int, void* w) { static_cast<CWakeEvent*>(w)->Set(); }, &wake);
        std::string host = peer->host(), account = "watcher", password = "secret-w", group = "G1", symbol = "2330";
        if (bare.plav_initialize(CDORQBKCtrl::kFeedSize) != 0
            || bare.plav_connect(host.data(), peer->port(), account.data(), password.data(), group.data()) != 0
            || bare.plav_subscribe(1, symbol.data()) <= 0) {
            state.SkipWithError("bare feed object");
            return;
        }
        std::vector<int64_t> bareLatencies;
        bareLatencies.reserve(kMeasured);
        std::atomic<bool> running{true};
        std::atomic<int> bareSeen{0};
        std::atomic<int> bareAny{0};
        std::thread bareThread([&] {
            unsigned char buffer[1200];
            while (running) {
                const int n = bare.plav_recv(buffer, sizeof buffer);
                if (n <= 0) {
                    wake.Wait(std::chrono::milliseconds(1));
                    continue;
                }
                const int64_t now = NowUs();
                ++bareAny;
                const int64_t stamp = StampIn(buffer, n);
                if (stamp >= 0 && bareSeen.fetch_add(1) >= kWarmup && bareLatencies.size() < kMeasured)
                    bareLatencies.push_back(now - stamp);
            }
        });

        // The control on this thread, as its host runs it.
        LatencySink sink;
        sink.latencies.reserve(kMeasured);
        ControlOptions options;
        options.settings = ControlSettings();
        CDORQBKCtrl ctrl(sink, options);
        sink.ctrl = &ctrl;
        if (ctrl.OnCreate() != 0 || ctrl.InitializeFeeds() != 1 || ctrl.ConnectFeed(host, peer->port(), 0) != 0
            || ctrl.SubscribeSymbol(1, symbol, 0) <= 0) {
            running = false;
            bareThread.join();
            state.SkipWithError("control");
            return;
        }

        // Both subscriptions are in once a probe reaches both.
        const std::string probe = qctest::FeedPeer::Message("35=0x01^36=0x01^55=2330^125=1^");
        const auto settle = Clock::now() + std::chrono::seconds(20);
        std::string price;
        while (Clock::now() < settle && (bareAny == 0 || ctrl.Cache()->GetItem(1, symbol, 125, price) != 0)) {
            peer->Broadcast(1, symbol, probe);
            pollfd fds[2] = {{ctrl.MessageDescriptor(), POLLIN, 0}, {ctrl.TimerDescriptor(), POLLIN, 0}};
            if (poll(fds, 2, 10) > 0) ctrl.Pump();
        }

        std::thread sender([&] {
            auto next = Clock::now();
            for (int i = 0; i < kWarmup + kMeasured; ++i) {
                std::this_thread::sleep_until(next);
                next += kInterval;
                peer->Broadcast(1, symbol,
                                qctest::FeedPeer::Message("35=0x01^36=0x01^55=2330^125=" + std::to_string(100 + i % 50)
                                                          + "^99=" + std::to_string(NowUs()) + "^"));
            }
        });

        const auto deadline = Clock::now() + std::chrono::seconds(60);
        bool counting = false;
        while (Clock::now() < deadline && (sink.seen < kWarmup + kMeasured || bareSeen < kWarmup + kMeasured)) {
            if (!counting && sink.seen >= kWarmup) {
                counting = true;
                t_countAllocations = true;
            }
            pollfd fds[2] = {{ctrl.MessageDescriptor(), POLLIN, 0}, {ctrl.TimerDescriptor(), POLLIN, 0}};
            if (poll(fds, 2, 5) > 0) ctrl.Pump();
        }
        t_countAllocations = false;
        sender.join();
        running = false;
        bareThread.join();

        const double bareP99 = P99(bareLatencies);
        const double controlP99 = P99(sink.latencies);
        state.counters["p99_bare_us"] = bareP99;
        state.counters["p99_control_us"] = controlP99;
        state.counters["per_baseline"] = bareP99 > 0 ? controlP99 / bareP99 : 0;
        state.counters["received_bare"] = double(bareLatencies.size());
        state.counters["received_control"] = double(sink.latencies.size());
        state.counters["host_allocs_per_packet"] =
            sink.latencies.empty() ? 0 : double(g_hostAllocations.load()) / double(sink.latencies.size());
        ctrl.DisconnectFeed();
        ctrl.OnDestroy();
        bare.plav_disconnect();
        bare.plav_deinitialize();
    }
}

} // namespace

BENCHMARK(ControlAgainstBareFeed)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
