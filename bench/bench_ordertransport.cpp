// New orders and cancels from queueing to applied reply, against the gateway
// simulator on loopback: stock (101), futures (201) and foreign-futures (851)
// new orders, then futures (202) and foreign-futures (852) cancels of the
// accepted ones. Orders are queued at the pace of the benchmark's argument
// (orders a second) while the event loop runs, as the order hub queues them;
// an order counts as done when the worker has applied its reply (the handler's
// closing log line). Counters: orders_per_s achieved over the whole run, p50_ms
// and p99_ms of queue-to-applied.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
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

// Notes when each request's reply was applied: the reply handlers' closing lines.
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
            QString reqNo;
            const qsizetype at = line.indexOf(QStringLiteral("request_no='"));
            if (at >= 0) reqNo = line.mid(at + 12, 8);
            else reqNo = line.mid(c.size() + 3, 8); // STX, "QK", the number
            if (!applied.contains(reqNo)) applied.insert(reqNo, clock.nsecsElapsed());
            return;
        }
    }
    void addErr(const QString&) override { ++errors; }
    std::mutex m;
    QElapsedTimer clock;
    QHash<QString, qint64> applied;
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

void OrderTransport(benchmark::State& state)
{
    EnsureApp();
    const int pace = int(state.range(0));
    constexpr int kNew = 1500; // a third of each kind; half the derivative ones are then cancelled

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

    std::vector<double> latencies;
    double totalSecs = 0;
    int totalOrders = 0, seq = 0;
    for (auto _ : state) {
        sink.applied.clear();
        QHash<QString, qint64> queued;
        std::vector<TXOdr*> cancelable;
        auto number = [&] { return QStringLiteral("%1").arg(++seq, 8, 10, QLatin1Char('0')); };
        auto newOrder = [&](int i) {
            const QString no = number();
            queued.insert(no, sink.clock.nsecsElapsed());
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
            queued.insert(no, sink.clock.nsecsElapsed());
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
        while ((sink.applied.size() < queued.size() || sent < kNew || cancelled < cancelable.size())
               && limit.elapsed() < 60000) {
            const qint64 now = sink.clock.nsecsElapsed();
            if (now >= due && (sent < kNew || cancelled < cancelable.size())) {
                // Cancels of orders already accepted alternate with the new ones.
                TXOdr* next = cancelled < cancelable.size() ? cancelable[cancelled] : nullptr;
                if (next && next->Status() == osOK && (sent % 2 || sent >= kNew)) {
                    cancel(next);
                    ++cancelled;
                } else if (sent < kNew) {
                    newOrder(sent++);
                }
                due += gapNs;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        const qint64 end = sink.clock.nsecsElapsed();
        for (auto it = queued.cbegin(); it != queued.cend(); ++it)
            if (sink.applied.contains(it.key())) latencies.push_back(double(sink.applied[it.key()] - it.value()) / 1e6);
        totalOrders += int(queued.size());
        totalSecs += double(end - start) / 1e9;
        if (sink.applied.size() < queued.size()) state.SkipWithError("replies missing");
        CreateXOdrBooks();
        CreateStkBooks();
    }
    std::sort(latencies.begin(), latencies.end());
    auto pct = [&](double p) { return latencies.empty() ? 0.0 : latencies[size_t(p * double(latencies.size() - 1))]; };
    state.counters["orders_per_s"] = totalSecs > 0 ? totalOrders / totalSecs : 0;
    state.counters["p50_ms"] = pct(0.50);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["refusals_listed"] = sink.errors;
    workerReg.Reset();
    logReg.Reset();
    errReg.Reset();
}

} // namespace

BENCHMARK(OrderTransport)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
