// The day's journal at login: loading and queueing (BM_ReplayLoad, lines a
// second; at least 100,000, and 200,000 lines at most 2.3 times as long as
// 100,000) and applying the queued stock records through the program's log
// writer (BM_ReplayApply, records a second; at least 20,000), with the log
// writer's share of it and the cost over the model's own apply of the same
// records in the same round (per_model_apply; at most 1.5).
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "model/trading/AccDefs.h"
#include "gateway/reports/AckMatStreams.h"
#include "common/AnsiCodec.h"
#include "common/DateTime.h"
#include "common/LogUtil.h"
#include "bench/BenchStocks.h"
#include "gateway/link/FormComu.h"
#include "gateway/reports/LoadAckMatThread.h"
#include "model/trading/OdrDefs.h"
#include "model/core/ProgramState.h"
#include "model/core/Services.h"
#include "gateway/reports/AckMatWorkSteps.h"
#include "gateway/reports/StkAckMat.h"
#include "model/market/StkDefs.h"
#include "model/trading/HoldDefs.h"
#include "model/wire/StkOdrReports.h"
#include "gateway/GatewayServices.h"

namespace {

void EnsureApp()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "bench_replay";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

struct NoShell : IAckMatShell {
    QString file;
    int LastLineno(TTradeCategory) const override { return 0; }
    void AddAckMat(TTradeCategory, const QString&) override {}
    bool LoadAckMatOK() const override { return true; }
    void DispAckMatMsg(TTradeCategory, const QString&) override {}
    void StreamAnswered(TTradeCategory) override {}
    QString JournalFileName(TTradeCategory) const override { return file; }
    void StartAckMat(TTradeCategory) override {}
    void HookOdr(TOdr*) override {}
};

struct NoWorker : IOrderWorker {
    void ChkPThread() override {}
};

const char* const kBranches[] = {"9A1", "9A5", "9A9"};

QByteArray Ack5(int n)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QByteArray s(5, '0');
    for (int i = 4; i >= 0; --i) {
        s[i] = digits[n % 36];
        n /= 36;
    }
    return s;
}

// Body of the acknowledgement of order i, placed by another program.
QByteArray AckBody(int i)
{
    QByteArray r(142, ' ');
    auto put = [&r](int pos, const QByteArray& v) { r.replace(pos - 1, v.size(), v); };
    const int acc = i % 50;
    put(1, kBranches[acc % 3]);
    put(16, QByteArray::number(1000000 + acc));
    put(36, ToAnsi(QStringLiteral("王小明")));
    put(44, "20240305");
    put(52, "090000");
    put(58, "ZZ");
    put(60, QByteArray::number(i).rightJustified(8, '0'));
    put(78, "2");
    put(79, Ack5(i));
    put(99, QByteArray::number(1000 + i % 200));
    put(105, "1");
    put(106, i % 2 ? "S" : "B");
    put(107, "0");
    put(109, "0010050");
    put(116, "0002");
    put(129, "00000");
    put(134, "O");
    return r;
}

// Body of the fill of order i: all 2000 shares.
QByteArray MatBody(int i)
{
    QByteArray r(96, ' ');
    auto put = [&r](int pos, const QByteArray& v) { r.replace(pos - 1, v.size(), v); };
    const int acc = i % 50;
    put(1, kBranches[acc % 3]);
    put(16, QByteArray::number(1000000 + acc));
    put(36, Ack5(i));
    put(48, QByteArray::number(1000 + i % 200));
    put(54, "1");
    put(57, "090101");
    put(63, "0010050");
    put(70, "00002000");
    put(78, "0000201000");
    put(88, QByteArray::number(i).rightJustified(8, '0'));
    return r;
}

// n journal lines: acknowledgements and fills of n/2 orders, interleaved.
QByteArrayList Journal(int n)
{
    QByteArrayList lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int odr = i / 2;
        const QByteArray kind = i % 2 ? "MAT" : "ACK";
        lines.append("\x02" + QByteArray::number(i + 1).rightJustified(7, '0') + kind
                     + (i % 2 ? MatBody(odr) : AckBody(odr)) + "\x03");
    }
    return lines;
}

void BM_ReplayLoad(benchmark::State& state)
{
    EnsureApp();
    const int n = int(state.range(0));
    QTemporaryDir dir;
    NoShell shell;
    shell.file = dir.filePath("Stk.tmp");
    {
        QFile f(shell.file);
        f.open(QIODevice::WriteOnly);
        for (const QByteArray& line : Journal(n)) f.write(FromAnsi(line).toUtf8() + "\r\n");
    }
    TRegistration ackMatShellReg(GatewayServices().AckMatShell, &shell);
    NoWorker worker;
    TRegistration workerReg(GatewayServices().Worker, &worker);
    TfrmComu comu;
    for (auto _ : state) {
        comu.F9800Q.clear();
        bool done = false;
        TLoadAckMatThread loader(comu, tcStk, false, false, [&] { done = true; });
        loader.Start();
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (comu.F9800Q.size() != n) state.SkipWithError("lines lost");
    }
    state.SetItemsProcessed(state.iterations() * n);
    workerReg.Reset();
    ackMatShellReg.Reset();
}
BENCHMARK(BM_ReplayLoad)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

// A program log that keeps nothing: the handlers' own cost.
struct DroppedLog : ILogSink {
    void log(const QString&) override {}
    void logFrame(QLatin1StringView, QByteArrayView) override {}
};

// A fresh day: the accounts, stocks and order types the records name.
void SetUpDay()
{
    for (int a = 0; a < 50; ++a) {
        auto* acc = new TAcc(); // the program's list frees it
        acc->BranchID = kBranches[a % 3];
        acc->AccNo = QString::number(1000000 + a);
        acc->AccNo6 = acc->AccNo.left(6);
        AccList()->AddAcc(acc);
    }
    AddBenchStocks(*GlobalMarket(), 200);
    OTypes().clear();
    for (const char* id : {"0", "1", "2", "3", "4", "5", "6", "9", "A"})
        OTypes().AddOType(std::make_unique<TOType>(QString::fromLatin1(id), true, QStringLiteral("類")));
}

// Seconds of the clock on the wall and of this thread's processor time.
struct Spent {
    double wall = 0, cpu = 0;
    Spent& operator+=(const Spent& o)
    {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
};

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Measures from its making to Take().
class Stopwatch {
public:
    Spent Take() const
    {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(),
                ThreadCpuSeconds() - cpu_};
    }

private:
    std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
    double cpu_ = ThreadCpuSeconds();
};

// Time to apply the queued records to a fresh day, the program log going
// to sink.
Spent ApplyOnce(const QByteArrayList& items, ILogSink& sink, int orders, benchmark::State& state)
{
    ScopedProgramState programState;
    SetUpDay();
    TAckMatWorkSteps steps;
    TRegistration logReg = TRegistration::InFrontOf(LogSinkSlot(), &sink);
    const Stopwatch watch;
    for (const QByteArray& item : items) {
        if (item.startsWith('O')) steps.ProcOdr9800(item.mid(1));
        else steps.ProcOdr9801(item.mid(1));
    }
    const Spent secs = watch.Take();
    if (StkBooks().OdrsOK.Count() != orders) state.SkipWithError("orders lost");
    return secs;
}

// A record as the model takes it, read before the clock runs: an
// acknowledgement's body, or a fill's order and figures.
struct ModelRecord {
    TAcc* acc = nullptr;
    QByteArray ack; // empty for a fill
    TRound round = pNormal;
    QString ackNo, matNo;
    qlonglong amount = 0;
    int qty = 0, price = 0;
    TDateTime time = 0;
};

std::vector<ModelRecord> ModelRecords(const QByteArrayList& items)
{
    std::vector<ModelRecord> out;
    out.reserve(size_t(items.size()));
    for (const QByteArray& item : items) {
        const QByteArray r = item.mid(2, item.size() - 3); // letter, STX ... ETX
        auto f = [&r](int pos, int width) { return RecField(r, pos, width); };
        ModelRecord m;
        m.acc = AccList()->FindAcc(f(1, 15).trimmed(), f(16, 20).trimmed());
        if (item.startsWith('O')) {
            m.ack = r;
        } else {
            m.round = TRound(f(54, 1).toInt() - 1);
            m.ackNo = AckNoOfWidth5(f(36, 10).trimmed());
            m.matNo = f(88, 8).trimmed();
            m.amount = f(78, 10).toLongLong();
            m.qty = f(70, 8).toInt();
            m.price = f(63, 7).toInt();
            m.time = EncodeTime(f(57, 2).toInt(), f(59, 2).toInt(), f(61, 2).toInt(), 0);
        }
        out.push_back(std::move(m));
    }
    return out;
}

// Seconds for the model alone to take the same records, as bench_apply
// measures its apply: each order made and filed from its acknowledgement,
// each fill added to its order.
Spent ModelApplyOnce(const QByteArrayList& items, int orders, benchmark::State& state)
{
    ScopedProgramState programState;
    SetUpDay();
    const std::vector<ModelRecord> records = ModelRecords(items);
    DroppedLog none;
    TRegistration logReg = TRegistration::InFrontOf(LogSinkSlot(), &none);
    const Stopwatch watch;
    for (const ModelRecord& m : records) {
        if (!m.acc) continue;
        if (!m.ack.isEmpty()) {
            benchmark::DoNotOptimize(TOdr::CreateOdr(m.acc, m.ack));
            continue;
        }
        TOdr* odr = m.acc->OkOdrs->FindOdr(m.round, m.ackNo);
        if (!odr) continue;
        int q = m.qty;
        if (TStk* stk = odr->Stk()) q /= std::max(1, stk->ExUnit());
        odr->Mats->AddMat(std::make_unique<TMat>(m.acc, m.matNo, Currency::fromRaw(m.amount * 10000), q,
                                                 Currency::fromRaw(qlonglong(m.price) * 100), m.time, odr));
    }
    const Spent secs = watch.Take();
    if (StkBooks().OdrsOK.Count() != orders) state.SkipWithError("orders lost (model)");
    return secs;
}

// The same records applied three times in each round: once with a program log that
// keeps nothing, once with the program's own log writer behind it, and once
// by the model alone. records_per_s is the writer's run; log_writer_share the
// part of its time that the log lines cost; per_model_apply its time over
// the model's.
void BM_ReplayApply(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QByteArrayList items = ReplayItems(Journal(n), tcStk, false);
    QTemporaryDir dir;
    Spent dropped, written, model;
    ModelApplyOnce(items, n / 2, state); // warms the heap for all three
    for (auto _ : state) {
        model += ModelApplyOnce(items, n / 2, state);
        DroppedLog none;
        dropped += ApplyOnce(items, none, n / 2, state);
        TLogsThread logs(dir.filePath(QStringLiteral("replay.log")));
        LogsThreadSink sink(logs);
        written += ApplyOnce(items, sink, n / 2, state);
    }
    const double rounds = double(state.iterations());
    state.counters["records_per_s"] = n * rounds / written.wall;
    state.counters["records_per_s_no_log"] = n * rounds / dropped.wall;
    state.counters["log_writer_share"] = written.wall > 0 ? (written.wall - dropped.wall) / written.wall : 0;
    state.counters["per_model_apply"] = model.wall > 0 ? written.wall / model.wall : 0;
    // The same on the applying thread's processor time: what a machine busy
    // with other work does not add.
    state.counters["per_model_apply_cpu"] = model.cpu > 0 ? written.cpu / model.cpu : 0;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ReplayApply)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
