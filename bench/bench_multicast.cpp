// The multicast receivers, their rings and the record framing, against
// baselines of the same run.
// - Ring and framing: a datagram through the ring costs a few copies of it
//   (ring_per_copy), and cutting 20,000 stock records off one buffer costs
//   at most 2.2 times cutting 10,000 (frame_20000_per_10000).
// - Loss: mcastgen sends futures records to the board's receiver and to a
//   bare receiving socket, the same datagrams at 100,000 a second for ten
//   seconds; the board frames at least what the bare socket got
//   (lost_beyond_bare: 0).
// - Latency: at 20,000 a second with the send time in each record, the p99
//   from send to framed record at most 1.5 times the p99 of a bare reading
//   thread that hands each datagram to the main thread by a queued call
//   (p99_per_bare).
// - A 20,000-datagram burst while the main thread is held two seconds
//   loses nothing that a bare socket of the same run got
//   (burst_lost_beyond_bare: 0; burst_lost counts what the machine's own
//   loopback queue dropped at full sending speed); an idle receiver leaves the main thread
//   asleep (idle_wakeups_per_s far below 1000).
#include <benchmark/benchmark.h>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "marketdata/mcast/McastFraming.h"
#include "marketdata/mcast/McastThreads.h"
#include "marketdata/mcast/NodeRing.h"
#include "marketdata/dispatch/Qinterface.h"
#include "marketdata/mcast/RUDP.h"
#include "tools/mcastgen/McastGenWire.h"

namespace {

using Clock = std::chrono::steady_clock;

const QString kGroup = QStringLiteral("239.255.58.97");
constexpr int kH = 2;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The send time mcastgen --stamp wrote into the record's product id.
int64_t Stamp(const char* rec, int len)
{
    if (len < kH + 34 || rec[kH + 14] != 'T') return -1;
    int64_t v = 0;
    for (int i = kH + 15; i < kH + 34 && rec[i] >= '0' && rec[i] <= '9'; ++i) v = v * 10 + (rec[i] - '0');
    return v;
}

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "bench_multicast";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

void RunEvents(double seconds)
{
    const auto start = Clock::now();
    while (Seconds(start) < seconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

int FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// The board's chain: the receiver, its ring and decode thread, framing on
// the main thread. Counts the records and their latencies.
struct TBoardChain {
    TNodeRing ring;
    QByteArray buf;
    std::unique_ptr<TFtrQuoteDecodeThread> decode;
    RUDPX rudp;
    int64_t records = 0;
    std::vector<int64_t> latencies;

    explicit TBoardChain(int port)
    {
        decode = std::make_unique<TFtrQuoteDecodeThread>([this] { return Step(); }, ring);
        rudp.Port = port;
        rudp.GroupIP = kGroup;
        rudp.IfIP = QStringLiteral("127.0.0.1");
        rudp.OnRcvdDaTa = [this](const char* b, int n) {
            if (ring.Write(b, n)) decode->Start();
        };
        rudp.Open();
    }
    // The reader starts on the first datagram: one 12-byte record first, so
    // no burst has to wait in the socket's buffer for the reader to start.
    void WarmUp(int port)
    {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(fd, "0123456789AB", 12, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        close(fd);
        const auto start = Clock::now();
        while (records == 0 && Seconds(start) < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        records = 0;
        latencies.clear();
    }
    ~TBoardChain()
    {
        rudp.Close();
        decode.reset();
    }
    bool Step()
    {
        int taken = 0;
        qsizetype held = buf.size();
        while (taken < 4096 && ring.Take(buf)) {
            ++taken;
            CutFtrRecords(buf, held, kH, [&](const QByteArray& rec) {
                ++records;
                const int64_t s = Stamp(rec.constData(), int(rec.size()));
                if (s > 0) latencies.push_back(MonotonicNs() - s);
            });
            held = buf.size();
        }
        return taken > 0;
    }
};

// A bare receiving thread: each datagram to the main thread by a queued call.
struct TBareReceiver {
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
    int64_t received = 0; // main thread
    std::vector<int64_t> latencies;

    explicit TBareReceiver(int port)
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        const int size = TRUDPSocket::kRecvBuffer;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ip_mreq imr{};
        inet_pton(AF_INET, kGroup.toLatin1().constData(), &imr.imr_multiaddr);
        inet_pton(AF_INET, "127.0.0.1", &imr.imr_interface);
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &imr, sizeof imr);
        thread = std::thread([this] { Run(); });
    }
    ~TBareReceiver()
    {
        stop.store(true);
        thread.join();
        close(fd);
    }
    void Run()
    {
        std::vector<char> b(TRUDPSocket::kInBuf);
        while (!stop.load()) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = recv(fd, b.data(), b.size(), 0);
            if (n <= 0) continue;
            const int64_t s = Stamp(b.data(), int(n));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, s] {
                    ++received;
                    if (s > 0) latencies.push_back(MonotonicNs() - s);
                },
                Qt::QueuedConnection);
        }
    }
};

// Runs mcastgen to its end while the main thread runs its events.
bool Generate(const QStringList& args, double holdMainSeconds = 0)
{
    QProcess gen;
    gen.start(QStringLiteral(QEL_MCASTGEN),
              args
                  + QStringList{QStringLiteral("--kind"), QStringLiteral("ftr"), QStringLiteral("--group"), kGroup,
                                QStringLiteral("--if"), QStringLiteral("127.0.0.1"), QStringLiteral("--header"),
                                QString::number(kH)});
    if (!gen.waitForStarted(60000) || !gen.waitForReadyRead(60000)) return false;
    if (holdMainSeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(holdMainSeconds));
    while (gen.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        gen.waitForFinished(20);
    }
    return gen.exitCode() == 0;
}

double P99(std::vector<int64_t> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return double(v[size_t(double(v.size() - 1) * 0.99)]);
}

QByteArray StockStream(int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        mcastgen::StockTrade t;
        t.id = i % 2 ? "2330" : "2317";
        t.price = uint64_t(50000 + i % 100);
        t.seq = uint32_t(i);
        const std::string r = mcastgen::StockRecord(t);
        out.append(r.data(), qsizetype(r.size()));
    }
    return out;
}

double TimeCut(const QByteArray& stream, int rounds)
{
    double best = 1e9;
    int64_t cut = 0;
    for (int r = 0; r < rounds; ++r) {
        QByteArray buf(stream.constData(), stream.size());
        const auto start = Clock::now();
        CutStkRecords(buf, 0, [&](bool, const QByteArray& rec) { cut += rec.size(); });
        best = std::min(best, Seconds(start));
    }
    benchmark::DoNotOptimize(cut);
    return best;
}

void BM_RingAndFraming(benchmark::State& state)
{
    const std::string d = mcastgen::FutureRecord(mcastgen::FutureTrade{});
    constexpr int kDatagrams = 1'000'000;
    const QByteArray s10 = StockStream(10000), s20 = StockStream(20000);
    double ring = 0, copy = 0, f10 = 0, f20 = 0;
    for (auto _ : state) {
        TNodeRing r;
        QByteArray out;
        out.reserve(qsizetype(d.size()) * 16);
        auto start = Clock::now();
        for (int i = 0; i < kDatagrams; ++i) {
            r.Write(d.data(), int(d.size()));
            out.resize(0);
            r.Take(out);
        }
        ring += Seconds(start);
        std::vector<char> node(d.size());
        start = Clock::now();
        for (int i = 0; i < kDatagrams; ++i) {
            std::copy(d.begin(), d.end(), node.begin());
            benchmark::ClobberMemory();
            out.resize(0);
            out.append(node.data(), qsizetype(node.size()));
        }
        copy += Seconds(start);
        benchmark::DoNotOptimize(out);
        f10 += TimeCut(s10, 5);
        f20 += TimeCut(s20, 5);
        state.SetIterationTime(ring);
    }
    const double n = double(state.iterations());
    state.counters["ring_ns_per_datagram"] = 1e9 * ring / n / kDatagrams;
    state.counters["ring_per_copy"] = ring / copy;
    state.counters["frame_10000_us"] = 1e6 * f10 / n;
    state.counters["frame_20000_per_10000"] = f20 / f10;
}
BENCHMARK(BM_RingAndFraming)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LossAt100k(benchmark::State& state)
{
    EnsureApp();
    for (auto _ : state) {
        const int boardPort = FreeUdpPort(), barePort = FreeUdpPort();
        TBoardChain board(boardPort);
        TBareReceiver bare(barePort);
        board.WarmUp(boardPort);
        const bool ran = Generate({QStringLiteral("--port"), QStringLiteral("%1,%2").arg(boardPort).arg(barePort),
                                   QStringLiteral("--rate"), QStringLiteral("100000"), QStringLiteral("--seconds"),
                                   QStringLiteral("10")});
        RunEvents(1.0);
        state.SetIterationTime(10);
        state.counters["ran"] = ran ? 1 : 0;
        state.counters["board_records"] = double(board.records);
        state.counters["bare_datagrams"] = double(bare.received);
        state.counters["lost_beyond_bare"] = double(std::max<int64_t>(0, bare.received - board.records));
        state.counters["ring_dropped"] = double(board.ring.Dropped());
    }
}
BENCHMARK(BM_LossAt100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LatencyAt20k(benchmark::State& state)
{
    EnsureApp();
    for (auto _ : state) {
        const int boardPort = FreeUdpPort(), barePort = FreeUdpPort();
        TBoardChain board(boardPort);
        TBareReceiver bare(barePort);
        board.WarmUp(boardPort);
        Generate({QStringLiteral("--port"), QStringLiteral("%1,%2").arg(boardPort).arg(barePort),
                  QStringLiteral("--rate"), QStringLiteral("20000"), QStringLiteral("--seconds"), QStringLiteral("5"),
                  QStringLiteral("--stamp")});
        RunEvents(1.0);
        const double p99 = P99(board.latencies), bareP99 = P99(bare.latencies);
        state.SetIterationTime(5);
        state.counters["p99_us"] = p99 / 1e3;
        state.counters["bare_p99_us"] = bareP99 / 1e3;
        state.counters["p99_per_bare"] = bareP99 > 0 ? p99 / bareP99 : 0;
        state.counters["records"] = double(board.latencies.size());
    }
}
BENCHMARK(BM_LatencyAt20k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BurstAndIdle(benchmark::State& state)
{
    EnsureApp();
    for (auto _ : state) {
        const int port = FreeUdpPort(), barePort = FreeUdpPort();
        TBoardChain board(port);
        TBareReceiver bare(barePort);
        board.WarmUp(port);
        // The burst: the main thread held two seconds once mcastgen is ready.
        Generate({QStringLiteral("--port"), QStringLiteral("%1,%2").arg(port).arg(barePort), QStringLiteral("--burst"),
                  QStringLiteral("20000"), QStringLiteral("--count"), QStringLiteral("20000")},
                 2.0);
        RunEvents(2.0);
        // Idle: how often the main thread wakes in two seconds.
        int wakeups = 0;
        auto* dispatcher = QAbstractEventDispatcher::instance();
        const auto c = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++wakeups; });
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(c);
        state.SetIterationTime(4);
        state.counters["burst_lost"] = double(20000 - board.records);
        state.counters["bare_burst_lost"] = double(20000 - bare.received);
        state.counters["burst_lost_beyond_bare"] = double(std::max<int64_t>(0, bare.received - board.records));
        state.counters["idle_wakeups_per_s"] = wakeups / 2.0;
    }
}
BENCHMARK(BM_BurstAndIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
