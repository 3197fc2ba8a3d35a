// New orders and cancels from queueing to applied reply, against the gateway
// simulator on loopback: stock (101), futures (201) and foreign-futures (851)
// new orders, then futures (202) and foreign-futures (852) cancels of the
// accepted ones. Orders are queued at the pace of the benchmark's argument
// (orders a second) while the event loop runs, as the order hub queues them;
// an order counts as done when the worker has applied its reply (the handler's
// closing log line). Counters: orders_per_s achieved over the whole run, p50_ms
// and p99_ms of queue-to-applied; echo_p99_ms of frames of a request's size
// sent at the same pace through the same event loop to a raw TCP echo
// (tcp_echo) in the same run, and p99_per_echo, the orders' p99 over it (at
// most 3 at 10,000 a second). At 50,000 a second orders_per_s is what the
// path sustains (at least 40,000): 20,000 orders an iteration, after a first
// round of as many that is not counted. At 100,000 a second, a pace past
// what the path takes, orders_per_s is how far it goes: the margin.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <mutex>
#include <vector>

#include "model/trading/AccDefs.h"
#include "model/market/ExFtrDefs.h"
#include "gateway/link/FormComu.h"
#include "model/market/FtrDefs.h"
#include "model/trading/OdrStore.h"
#include "gateway/orders/ProcOdrsThread.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "model/market/StkDefs.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "gateway/GatewayServices.h"

namespace {

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "bench_ordertransport";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Notes when each request's reply was applied: the reply handlers' closing
// lines. Kept by request number in room made before the run, so the
// bookkeeping costs the path it measures little.
class AppliedSink : public ILogSink, public IErrorSink {
public:
    void log(const QString& line) override
    {
        std::lock_guard l(m);
        static const QString kClosing[] = {
            QStringLiteral("10101 Ack Processed "),  QStringLiteral("10201 Ack Processed2 "),
            QStringLiteral("10851 Ack Processed2 "), QStringLiteral("10202 Ack Processed "),
            QStringLiteral("10852 Ack Processed "),
        };
        for (const QString& c : kClosing) {
            if (!line.startsWith(c)) continue;
            QStringView reqNo;
            const qsizetype at = line.indexOf(QLatin1StringView("request_no='"));
            if (at >= 0) reqNo = QStringView(line).mid(at + 12, 8);
            else reqNo = QStringView(line).mid(c.size() + 3, 8); // STX, "QK", the number
            bool ok = false;
            const qsizetype no = reqNo.toLongLong(&ok);
            if (ok && no >= 0 && no < qsizetype(applied.size()) && applied[size_t(no)] < 0) {
                applied[size_t(no)] = clock.nsecsElapsed();
                ++appliedCount;
            }
            return;
        }
    }
    void addErr(const QString&) override { ++errors; }
    // Room for request numbers below n, none applied.
    void Expect(qsizetype n)
    {
        std::lock_guard l(m);
        applied.assign(size_t(n), -1);
        appliedCount = 0;
    }
    std::mutex m;
    QElapsedTimer clock;
    std::vector<qint64> applied; // by request number; -1 until applied
    qsizetype appliedCount = 0;
    int errors = 0;
};

class Gateway {
public:
    Gateway()
    {
        QFile f(dir_.filePath(QStringLiteral("serve.txt")));
        if (f.open(QIODevice::WriteOnly)) f.write("serve .\n");
        f.close();
        proc_.start(QStringLiteral(QEL_GWSIM), {dir_.filePath(QStringLiteral("serve.txt"))});
        proc_.waitForStarted();
        QByteArray out;
        while (!out.contains('\n') && proc_.waitForReadyRead(5000)) out += proc_.readAllStandardOutput();
        if (out.startsWith("PORT ")) port_ = quint16(out.mid(5, out.indexOf('\n') - 5).toUInt());
    }
    ~Gateway()
    {
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(3000)) proc_.kill();
    }
    quint16 Port() const { return port_; }

private:
    QTemporaryDir dir_;
    QProcess proc_;
    quint16 port_ = 0;
};

// The raw echo as a child process for the life of the benchmark.
class Echo {
public:
    Echo()
    {
        proc_.start(QStringLiteral(QEL_TCP_ECHO), {});
        proc_.waitForStarted();
        QByteArray out;
        while (!out.contains('\n') && proc_.waitForReadyRead(5000)) out += proc_.readAllStandardOutput();
        if (out.startsWith("PORT ")) port_ = quint16(out.mid(5, out.indexOf('\n') - 5).toUInt());
    }
    ~Echo()
    {
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(3000)) proc_.kill();
    }
    quint16 Port() const { return port_; }

private:
    QProcess proc_;
    quint16 port_ = 0;
};

std::vector<double> Sorted(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

double Percentile(const std::vector<double>& sorted, double p)
{
    return sorted.empty() ? 0.0 : sorted[size_t(p * double(sorted.size() - 1))];
}

// Milliseconds from queueing to reading back each of n frames of a
// request's size sent at pace a second to the echo, from the event loop as
// the orders are; empty when the echo is not there.
std::vector<double> EchoLatencies(int pace, int n)
{
    constexpr int kFrame = 200;
    Echo echo;
    QTcpSocket sock;
    sock.connectToHost(QStringLiteral("127.0.0.1"), echo.Port());
    if (echo.Port() == 0 || !sock.waitForConnected(5000)) return {};
    sock.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> queued;
    queued.reserve(size_t(n));
    std::vector<double> out;
    out.reserve(size_t(n));
    const qint64 gapNs = 1000000000LL / pace;
    qint64 due = clock.nsecsElapsed();
    QByteArray frame(kFrame, 'x');
    qint64 unread = 0;
    while (int(out.size()) < n && clock.elapsed() < 60000) {
        for (qint64 now = clock.nsecsElapsed(); int(queued.size()) < n && now >= due; due += gapNs) {
            queued.push_back(now);
            sock.write(frame);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        unread += sock.read(sock.bytesAvailable()).size();
        const qint64 now = clock.nsecsElapsed();
        for (; unread >= kFrame && out.size() < queued.size(); unread -= kFrame)
            out.push_back(double(now - queued[out.size()]) / 1e6);
    }
    return out;
}

void OrderTransport(benchmark::State& state)
{
    EnsureApp();
    const int pace = int(state.range(0));
    // A third of each kind; half the derivative ones are then cancelled. The
    // throughput case runs long enough (20,000 orders, about half a second)
    // for the rate to be the sustained one, not the first burst's.
    const int kNew = pace >= 50000 ? 15000 : 1500;

    ScopedProgramState program;
    External = false;
    OTypes().clear();
    OTypes().AddOType(std::make_unique<TOType>(QStringLiteral("0"), true, QStringLiteral("現股")));
    TStkMasterRec rec;
    rec.Id = QStringLiteral("2330  ");
    rec.RefPrice = Currency(500);
    GlobalMarket()->AddStk(std::make_unique<TStk>(rec));
    auto* acc = new TAcc;
    acc->BranchID = QStringLiteral("9A1");
    acc->AccNo = QStringLiteral("0001234");
    AccList()->AddAcc(acc);
    auto* xacc = new TXAcc;
    xacc->BranchID = QStringLiteral("F02");
    xacc->AccNo = QStringLiteral("0005678");
    XAccList()->AddXAcc(xacc);
    TFtr ftr(QStringLiteral("FITX"), QStringLiteral("202403"));
    ftr.NewId = QStringLiteral("TXFC4");
    ftr.IdYYYYMM = QStringLiteral("FITX   202403");
    TExFtr exFtr(QStringLiteral("CME.ES"), QStringLiteral("202403"));

    AppliedSink sink;
    sink.clock.start();
    TRegistration logReg(LogSinkSlot(), &sink);
    TRegistration errReg(ErrorSinkSlot(), &sink);
    Gateway gw;
    TComuSettings settings;
    settings.PROXY = true;
    TfrmComu comu(nullptr, settings);
    TOrderWorker worker(comu);
    TRegistration workerReg(GatewayServices().Worker, &worker);
    SetSocketTarget(comu.SktProxy.Target, QStringLiteral("127.0.0.1"));
    comu.SktProxy.Target.Port = gw.Port();
    comu.ProxyTimer.start();
    QElapsedTimer wait;
    wait.start();
    while (!comu.SktProxy.Connected() && wait.elapsed() < 10000) QCoreApplication::processEvents();
    if (!comu.SktProxy.Connected()) {
        state.SkipWithError("the gateway simulator did not connect");
        return;
    }

    std::vector<double> echoLatencies;
    std::vector<double> latencies;
    double totalSecs = 0;
    int totalOrders = 0, seq = 0;
    // One round of the benchmark's orders; a round not counted only warms up.
    auto round = [&](bool counted) {
        if (counted) {
            const std::vector<double> echoed = EchoLatencies(pace, kNew + kNew / 3);
            echoLatencies.insert(echoLatencies.end(), echoed.begin(), echoed.end());
        }
        const int firstSeq = seq + 1;
        const int count = kNew + kNew / 2; // the new ones and room for their cancels
        sink.Expect(firstSeq + count);
        std::vector<qint64> queued; // by request number less firstSeq
        queued.reserve(size_t(count));
        std::vector<TXOdr*> cancelable;
        auto number = [&] { return QStringLiteral("%1").arg(++seq, 8, 10, QLatin1Char('0')); };
        auto newOrder = [&](int i) {
            const QString no = number();
            queued.push_back(sink.clock.nsecsElapsed());
            switch (i % 3) {
            case 0: {
                TOdr* o = OdrStore().Add(TOdr::CreateNewOdr(no, acc, "2330", OTypes().FindOTypesById("0"), pNormal,
                                                            bsBuy, 1, Currency(500), QString(), 0, olROD, mtLimit,
                                                            nullptr, QString(), QString()));
                StkBooks().OdrsNew.AddOdr(o);
                comu.Timer101CloseTimer();
                break;
            }
            case 1: {
                TXOdr* o = OdrStore().Add(TXOdr::CreateNewFtrOdr(QStringLiteral("0"), no, xacc, bsBuy, &ftr, 2,
                                                                 Currency(16500), false, mtLimit, olROD));
                XOdrBooks().XOdrsNew.AddXOdr(o);
                comu.Timer201CloseTimer();
                if (i % 2) cancelable.push_back(o);
                break;
            }
            default: {
                TXOdr* o = OdrStore().Add(TXOdr::CreateNewExFtrOdr(QStringLiteral("0"), no, xacc, bsBuy, &exFtr, 2,
                                                                   Currency(4500), Currency(), false, mtLimit, olROD));
                XOdrBooks().ExXOdrsNew.AddXOdr(o);
                comu.Timer851CloseTimer();
                if (i % 2) cancelable.push_back(o);
                break;
            }
            }
        };
        auto cancel = [&](TXOdr* o) {
            const QString no = number();
            queued.push_back(sink.clock.nsecsElapsed());
            const bool foreign = o->XOdrType() == xotExF;
            (foreign ? XOdrBooks().ExXOdrsChg : XOdrBooks().XOdrsChg).AddXOdr(o, no, QStringLiteral("0000"));
            foreign ? comu.Timer852CloseTimer() : comu.Timer202CloseTimer();
        };

        const qint64 start = sink.clock.nsecsElapsed();
        const qint64 gapNs = 1000000000LL / pace;
        int sent = 0;
        size_t cancelled = 0;
        qint64 due = start;
        QElapsedTimer limit;
        limit.start();
        while ((sink.appliedCount < qsizetype(queued.size()) || sent < kNew || cancelled < cancelable.size())
               && limit.elapsed() < 60000) {
            const qint64 now = sink.clock.nsecsElapsed();
            // Every order that is due is queued before the event loop runs
            // again, as the order hub queues what comes in meanwhile.
            while (now >= due && (sent < kNew || cancelled < cancelable.size())) {
                // Cancels of orders already accepted alternate with the new ones.
                TXOdr* next = cancelled < cancelable.size() ? cancelable[cancelled] : nullptr;
                due += gapNs;
                if (next && next->Status() == osOK && (sent % 2 || sent >= kNew)) {
                    cancel(next);
                    ++cancelled;
                } else if (sent < kNew) {
                    newOrder(sent++);
                } else {
                    break; // the next cancel waits for its acceptance
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        const qint64 end = sink.clock.nsecsElapsed();
        if (sink.appliedCount < qsizetype(queued.size())) state.SkipWithError("replies missing");
        CreateXOdrBooks();
        CreateStkBooks();
        if (!counted) return;
        for (size_t i = 0; i < queued.size(); ++i)
            if (const qint64 at = sink.applied[size_t(firstSeq) + i]; at >= 0)
                latencies.push_back(double(at - queued[i]) / 1e6);
        totalOrders += int(queued.size());
        totalSecs += double(end - start) / 1e9;
    };
    // The throughput case measures the sustained rate: a first round, in which
    // the process grows its heap and the simulator its own, is not counted.
    if (pace >= 50000) round(false);
    for (auto _ : state) round(true);
    latencies = Sorted(std::move(latencies));
    echoLatencies = Sorted(std::move(echoLatencies));
    state.counters["orders_per_s"] = totalSecs > 0 ? totalOrders / totalSecs : 0;
    state.counters["p50_ms"] = Percentile(latencies, 0.50);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
    const double echoP99 = Percentile(echoLatencies, 0.99);
    state.counters["echo_p99_ms"] = echoP99;
    state.counters["p99_per_echo"] = echoP99 > 0 ? Percentile(latencies, 0.99) / echoP99 : 0;
    state.counters["refusals_listed"] = sink.errors;
    workerReg.Reset();
    logReg.Reset();
    errReg.Reset();
}

} // namespace

BENCHMARK(OrderTransport)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
