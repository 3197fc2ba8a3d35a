// Messages per second through the bus: one engine sends enciphered messages
// to the bus server simulator on the loopback and reads them back (the
// server forwards to the sender), on one caller thread, for 64, 512 and
// 1200-byte payloads, with up to 256 messages in flight.
//
// per_cipher is the bus rate over the rate of the triple-DES cipher alone
// enciphering and deciphering the same payloads. The two are measured in
// alternate rounds of the same run (each bus round starts and ends with
// nothing in flight), so a busy machine slows both alike. The bus should
// reach at least 0.8 for 64 and for 1200-byte payloads. BM_Des3Cipher
// reports the cipher's rate on its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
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

void BM_Des3Cipher(benchmark::State& state)
{
    const int size = int(state.range(0));
    Des3Cipher cipher;
    cipher.SetDes3Key(BusKey());
    std::vector<uint8_t> in = Payload(size_t(size)), sealed(in.size() + kDesBlock), out(sealed.size());
    for (auto _ : state) {
        const int n = cipher.Des3BufEncrypt(in.data(), sealed.data(), uint32_t(size));
        benchmark::DoNotOptimize(cipher.Des3BufDecrypt(sealed.data(), out.data(), uint32_t(n)));
    }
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

// Seconds for `count` messages out and back with up to kWindow in flight;
// negative when the connection was lost.
double BusRound(SVYNClientEx& engine, Wake& wake, const std::vector<uint8_t>& payload, int size, int64_t count,
                std::vector<uint8_t>& in)
{
    char subject[256];
    uint16_t channel;
    int64_t sent = 0, received = 0;
    const auto start = std::chrono::steady_clock::now();
    while (received < count) {
        while (sent < count && sent - received < kWindow
               && engine.SendBusMsg(payload.data(), size, kSubject, kChannel, 1, true, false, 8) == kOk)
            ++sent;
        const int n = engine.ReadVYNMsg(in.data(), int(in.size()), &channel, subject);
        if (n > 0) ++received;
        else if (n < 0) return -1;
        else wake.WaitBriefly();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds for the cipher alone to encipher and decipher the payload `count`
// times, as BM_Des3Cipher does.
double CipherRound(Des3Cipher& cipher, std::vector<uint8_t>& in, std::vector<uint8_t>& sealed,
                   std::vector<uint8_t>& out, int size, int64_t count)
{
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < count; ++i) {
        const int n = cipher.Des3BufEncrypt(in.data(), sealed.data(), uint32_t(size));
        benchmark::DoNotOptimize(cipher.Des3BufDecrypt(sealed.data(), out.data(), uint32_t(n)));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One iteration is one round of the bus and one of the cipher alone, in
// alternating order; the iteration's time is the bus round's.
void BM_BusRoundTrip(benchmark::State& state)
{
    const int size = int(state.range(0));
    // Rounds long enough that filling and draining the window costs little.
    const int64_t count = std::max<int64_t>(4 * kWindow, 4096 * 64 / size);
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
    Des3Cipher cipher;
    cipher.SetDes3Key(BusKey());
    std::vector<uint8_t> plain = Payload(size_t(size)), sealed(plain.size() + kDesBlock), opened(sealed.size());
    double busSeconds = 0, cipherSeconds = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        const bool cipherFirst = rounds % 2 == 1;
        if (cipherFirst) cipherSeconds += CipherRound(cipher, plain, sealed, opened, size, count);
        const double bus = BusRound(engine, wake, payload, size, count, in);
        if (bus < 0) {
            state.SkipWithError("connection lost");
            return;
        }
        if (!cipherFirst) cipherSeconds += CipherRound(cipher, plain, sealed, opened, size, count);
        busSeconds += bus;
        state.SetIterationTime(bus);
        ++rounds;
    }
    const double messages = double(rounds * count);
    state.SetItemsProcessed(rounds * count);
    state.SetBytesProcessed(rounds * count * size);
    if (busSeconds > 0 && cipherSeconds > 0) {
        state.counters["msgs_per_s"] = messages / busSeconds;
        state.counters["cipher_msgs_per_s"] = messages / cipherSeconds;
        state.counters["per_cipher"] = cipherSeconds / busSeconds;
    }
    const auto c = engine.GetCounters();
    state.counters["queue_full_drops"] = c.recvQueueFull;
    engine.StopClient();
}
BENCHMARK(BM_BusRoundTrip)->Arg(64)->Arg(512)->Arg(1200)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
