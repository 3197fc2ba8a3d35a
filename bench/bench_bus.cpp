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
//
// BM_BusLatency sends one message at a time at a steady pace (its second
// argument, messages a second) and times each one out and back; in
// alternate rounds of a twentieth of a second in the same run it sends
// frames of the same wire size at the same pace through a raw TCP echo
// (tcp_echo), the floor. Bus messages are read in the engine's callback, as
// an application reading in it does, and echoes when the caller's poll
// returns. p99_per_tcp is the bus's p99 over the echo's; it should be
// at most 5 for 1200-byte payloads.
// seal_us and open_us are the cipher alone on one payload, the part of the
// bus's round trip no hand-over can save.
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
#include <netinet/tcp.h>
#include <poll.h>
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
    static void OnEvent(int event, void* user)
    {
        auto* self = static_cast<Wake*>(user);
        {
            std::lock_guard guard(self->lock);
            self->signalled = true;
            // Read as an application reads in its callback: control packets
            // are told too, and read as nothing.
            // Everything waiting is read, so a packet told while nobody read
            // (a heartbeat's echo between rounds) stays behind no message.
            for (int limit, bytes = 1, full; self->engine && event == SVYNClientEx::kEventMessage && bytes > 0;
                 self->engine->RecvQueueFigures(limit, bytes, full)) {
                char subject[256];
                uint16_t channel;
                const int n = self->engine->ReadVYNMsg(self->in, sizeof self->in, &channel, subject);
                if (n >= int(sizeof(int))) {
                    int which;
                    memcpy(&which, self->in, sizeof which);
                    self->arrivals.emplace_back(which, std::chrono::steady_clock::now());
                } else if (n < 0) {
                    break;
                }
            }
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
    // Set, the callback reads each message and notes its number and time.
    SVYNClientEx* engine = nullptr;
    uint8_t in[kPacketBufSize];
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> arrivals;
};

// Starts the engine, connects it to the simulator and subscribes it to the
// subject the simulator sends back; false (the benchmark skipped) on failure.
bool StartEngine(benchmark::State& state, const Simulator& sim, SVYNClientEx& engine, Wake& wake)
{
    if (!sim.ok() || engine.StartClient(8 << 20, 262144) != kOk) {
        state.SkipWithError("no simulator or engine");
        return false;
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
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the subscription reaches the server
    return true;
}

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
    if (!StartEngine(state, sim, engine, wake)) return;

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

// The raw echo as a child process: it prints its port and ends when its
// standard input closes.
class Echo {
public:
    Echo()
    {
        int out[2], in[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        if (pipe2(in, O_CLOEXEC) != 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        char* args[] = {const_cast<char*>(QEL_TCP_ECHO), nullptr};
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(in[0]);
        stdin_ = in[1];
        char line[64] = {};
        size_t got = 0;
        while (pid_ > 0 && got + 1 < sizeof line) {
            const ssize_t n = read(out[0], line + got, 1);
            if (n <= 0 || line[got] == '\n') break;
            got += size_t(n);
        }
        close(out[0]);
        if (strncmp(line, "PORT ", 5) == 0) port_ = atoi(line + 5);
    }
    ~Echo()
    {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// `count` messages of `size` bytes at `pace` a second through the bus, each
// carrying its number, read in the engine's callback (as the echo's frames
// are read when the caller's poll returns); appends each one's round trip in
// microseconds. False when the connection was lost or a message did not
// come back.
bool BusLatencies(SVYNClientEx& engine, Wake& wake, int size, int pace, int count, std::vector<double>& out)
{
    std::vector<uint8_t> payload = Payload(size_t(size));
    std::vector<Clock::time_point> sentAt(static_cast<size_t>(count));
    const auto gap = std::chrono::nanoseconds(1000000000LL / pace);
    int sent = 0;
    std::unique_lock guard(wake.lock);
    wake.arrivals.clear();
    wake.engine = &engine;
    const auto start = Clock::now(), limit = start + gap * count + std::chrono::seconds(5);
    while (wake.arrivals.size() < size_t(count)) {
        const auto now = Clock::now();
        if (now > limit || !engine.IsConnected()) break;
        if (sent < count && now >= start + gap * sent) {
            memcpy(payload.data(), &sent, sizeof sent);
            sentAt[size_t(sent)] = Clock::now();
            guard.unlock();
            const int r = engine.SendBusMsg(payload.data(), size, kSubject, kChannel, 1, true, false, 8);
            guard.lock();
            if (r != kOk) break;
            ++sent;
            continue;
        }
        const auto until = sent < count ? start + gap * sent : limit;
        wake.cv.wait_until(guard, until, [&] { return wake.arrivals.size() >= size_t(count); });
    }
    wake.engine = nullptr;
    if (wake.arrivals.size() < size_t(count)) return false;
    for (const auto& [which, at] : wake.arrivals) {
        if (which < 0 || which >= sent) return false;
        out.push_back(Micros(at - sentAt[size_t(which)]));
    }
    return true;
}

// As BusLatencies through the raw echo on `sock`, with frames of `frame`
// bytes (what the bus puts on the wire for one payload).
bool EchoLatencies(int sock, int frame, int pace, int count, std::vector<double>& out)
{
    std::vector<uint8_t> data(size_t(frame), 7), in(size_t(frame) * 4);
    std::vector<Clock::time_point> sentAt(static_cast<size_t>(count));
    const auto gap = std::chrono::nanoseconds(1000000000LL / pace);
    int sent = 0, received = 0;
    size_t partial = 0;
    const auto start = Clock::now(), limit = start + gap * count + std::chrono::seconds(5);
    while (received < count) {
        const auto now = Clock::now();
        if (now > limit) return false;
        if (sent < count && now >= start + gap * sent) {
            sentAt[size_t(sent)] = Clock::now();
            for (size_t at = 0; at < data.size();) {
                const ssize_t w = write(sock, data.data() + at, data.size() - at);
                if (w <= 0) return false;
                at += size_t(w);
            }
            ++sent;
        }
        const auto until = sent < count ? start + gap * sent : limit;
        const auto left = std::max(Clock::duration::zero(), until - Clock::now());
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec wait{time_t(secs.count()), long(std::chrono::nanoseconds(left - secs).count())};
        pollfd p{sock, POLLIN, 0};
        // Sleeps until the echo or the next send, as the bus's caller does.
        if (ppoll(&p, 1, &wait, nullptr) <= 0) continue;
        const ssize_t n = read(sock, in.data(), in.size());
        if (n <= 0) return false;
        const auto back = Clock::now();
        partial += size_t(n);
        while (partial >= size_t(frame)) {
            partial -= size_t(frame);
            out.push_back(Micros(back - sentAt[size_t(received)]));
            ++received;
        }
    }
    return true;
}

void BM_BusLatency(benchmark::State& state)
{
    const int size = int(state.range(0)), pace = int(state.range(1));
    // Short rounds in turn (a twentieth of a second each), so load that
    // comes and goes falls on both sides alike.
    const int count = std::max(50, pace / 20);
    Simulator sim;
    Echo echo;
    Wake wake;
    SVYNClientEx engine;
    if (echo.port() == 0) {
        state.SkipWithError("no echo");
        return;
    }
    if (!StartEngine(state, sim, engine, wake)) return;
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(echo.port()));
    const int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(sock);
        state.SkipWithError("cannot connect to the echo");
        return;
    }

    // What the bus writes for one payload: header, subject and its end, the
    // padded cipher text.
    const int frame = int(kHeaderSize + strlen(kSubject) + 1) + (size / kDesBlock + 1) * kDesBlock;
    Des3Cipher cipher;
    cipher.SetDes3Key(BusKey());
    std::vector<uint8_t> plain = Payload(size_t(size)), sealed(plain.size() + kDesBlock), opened(sealed.size());
    std::vector<double> bus, tcp, seal, open;
    int64_t rounds = 0;
    for (auto _ : state) {
        const bool tcpFirst = rounds % 2 == 1;
        if (tcpFirst && !EchoLatencies(sock, frame, pace, count, tcp)) break;
        const auto start = Clock::now();
        if (!BusLatencies(engine, wake, size, pace, count, bus)) {
            state.SkipWithError("the bus lost a message or its connection");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!tcpFirst && !EchoLatencies(sock, frame, pace, count, tcp)) break;
        for (int i = 0; i < 200; ++i) {
            const auto t0 = Clock::now();
            const int n = cipher.Des3Seal(plain.data(), sealed.data(), uint32_t(size));
            const auto t1 = Clock::now();
            benchmark::DoNotOptimize(cipher.Des3BufDecrypt(sealed.data(), opened.data(), uint32_t(n)));
            const auto t2 = Clock::now();
            seal.push_back(Micros(t1 - t0));
            open.push_back(Micros(t2 - t1));
        }
        ++rounds;
    }
    close(sock);
    engine.StopClient();
    if (tcp.size() != bus.size()) {
        state.SkipWithError("the echo lost its connection");
        return;
    }
    const double p99 = Percentile(bus, 0.99), tcpP99 = Percentile(tcp, 0.99);
    state.counters["p50_us"] = Percentile(bus, 0.50);
    state.counters["p99_us"] = p99;
    state.counters["tcp_p50_us"] = Percentile(tcp, 0.50);
    state.counters["tcp_p99_us"] = tcpP99;
    state.counters["p99_per_tcp"] = tcpP99 > 0 ? p99 / tcpP99 : 0;
    state.counters["seal_us"] = Percentile(seal, 0.50);
    state.counters["open_us"] = Percentile(open, 0.50);
}
BENCHMARK(BM_BusLatency)
    ->Args({64, 1000})
    ->Args({1200, 1000})
    ->Args({1200, 5000})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
