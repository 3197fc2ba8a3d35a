// Messages per second through the bus: one engine sends enciphered messages
// to the bus server simulator on the loopback and reads them back (the
// server forwards to the sender), on one caller thread, for 64, 512 and
// 1200-byte payloads. Beside it, in the same run, the triple-DES cipher alone
// enciphers and deciphers the same payloads.
//
// For 1200-byte payloads the bus should reach at least 80% of the cipher's
// rate: per_cipher is the bus rate over the cipher rate for the same size.
// The small payloads are bound by the bus's own work, not the cipher; their
// per_cipher is reported as it is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bus/SVYNClientEx.h"

extern char** environ;

namespace {

using namespace vynproto;

constexpr uint16_t kChannel = 2048 + 1;
constexpr const char* kSubject = "BENCH.ECHO";
// Messages in flight at once: enough to keep every thread busy, far below
// the receive queue's limit.
constexpr int kWindow = 256;

std::vector<uint8_t> Payload(size_t size)
{
    std::vector<uint8_t> p(size + kDesBlock);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 13);
    return p;
}

// Messages per second of the cipher alone, by payload size, as measured
// earlier in this run.
std::map<int, double>& CipherRates()
{
    static std::map<int, double> rates;
    return rates;
}

void BM_Des3Cipher(benchmark::State& state)
{
    const int size = int(state.range(0));
    Des3Cipher cipher;
    cipher.SetDes3Key(BusKey());
    std::vector<uint8_t> in = Payload(size_t(size)), sealed(in.size() + kDesBlock), out(sealed.size());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const int n = cipher.Des3BufEncrypt(in.data(), sealed.data(), uint32_t(size));
        benchmark::DoNotOptimize(cipher.Des3BufDecrypt(sealed.data(), out.data(), uint32_t(n)));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CipherRates()[size] = double(state.iterations()) / seconds;
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_Des3Cipher)->Arg(64)->Arg(512)->Arg(1200)->Unit(benchmark::kMicrosecond);

int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// The simulator as a child process for the life of the benchmark.
class Simulator {
public:
    Simulator()
    {
        port_ = FreePort();
        const std::string listen = "127.0.0.1:" + std::to_string(port_);
        std::vector<std::string> argv = {QEL_VYNSIM_PATH, "--listen", listen};
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Simulator()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    bool ok() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Wakes the caller when the engine has queued a message.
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

void BM_BusRoundTrip(benchmark::State& state)
{
    const int size = int(state.range(0));
    Simulator sim;
    Wake wake;
    SVYNClientEx engine;
    if (!sim.ok() || engine.StartClient(8 << 20, 262144) != kOk) {
        state.SkipWithError("no simulator or engine");
        return;
    }
    engine.SetMsgEventCallBack(&Wake::OnEvent, &wake);
    int connected = kErrConnectServer;
    for (int i = 0; i < 200 && connected != kOk; ++i) {
        connected = engine.ConnectServer("127.0.0.1", sim.port(), 1);
        if (connected != kOk) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<VYNSubjectEntry> list(1);
    list[0].channel = kChannel;
    strcpy(list[0].subject, kSubject);
    if (connected != kOk || engine.SubscribeList(list, kSubscribe) != kOk) {
        state.SkipWithError("cannot connect to the simulator");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the subscription reaches the server

    const std::vector<uint8_t> payload = Payload(size_t(size));
    std::vector<uint8_t> in(kPacketBufSize);
    char subject[256];
    uint16_t channel;
    int64_t sent = 0, received = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // One iteration is one message out and back; the window keeps the
        // pipeline full across iterations.
        while (sent - received < kWindow
               && engine.SendBusMsg(payload.data(), size, kSubject, kChannel, 1, true, false, 8) == kOk)
            ++sent;
        for (;;) {
            const int n = engine.ReadVYNMsg(in.data(), int(in.size()), &channel, subject);
            if (n > 0) {
                ++received;
                break;
            }
            if (n < 0) {
                state.SkipWithError("connection lost");
                return;
            }
            wake.WaitBriefly();
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = double(received) / seconds;
    state.SetItemsProcessed(received);
    state.SetBytesProcessed(received * size);
    state.counters["msgs_per_s"] = rate;
    const auto cipher = CipherRates().find(size);
    if (cipher != CipherRates().end() && cipher->second > 0) state.counters["per_cipher"] = rate / cipher->second;
    const auto c = engine.GetCounters();
    state.counters["queue_full_drops"] = c.recvQueueFull;
    engine.StopClient();
}
BENCHMARK(BM_BusRoundTrip)->Arg(64)->Arg(512)->Arg(1200)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
