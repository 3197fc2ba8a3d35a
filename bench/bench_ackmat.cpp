// Journalling a day of report records: 100,000 fixed-width records handed to
// the report journal on the main thread, then written by one flush. The
// main thread's share (add_ms) is the hand-over alone: no record costs a
// file write (writes stays 1 per run). As a baseline the same records are
// written one write per record, as a journal without batching would;
// add_per_perrecord is the main thread's cost against that baseline, measured
// in the same run, and should stay below 1 (about half, most of it the log
// line each record gets, even when the log is not kept).
#include <benchmark/benchmark.h>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include "gateway/reports/AckMatUtil.h"
#include "common/Sinks.h"

namespace {

class NullLog : public ILogSink {
public:
    void log(const QString&) override {}
};

std::vector<QString> Records(int n)
{
    std::vector<QString> records;
    records.reserve(size_t(n));
    const QString body =
        QStringLiteral("ACK9900F020005678  TXFC4               202403") + QString(120, QLatin1Char(' '));
    for (int i = 1; i <= n; ++i)
        records.push_back(QChar(0x02) + QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')) + body + QChar(0x03));
    return records;
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_JournalRecords(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<QString> records = Records(n);
    NullLog quiet;
    TRegistration logReg(LogSinkSlot(), &quiet);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');

    double addSecs = 0, journalSecs = 0, perRecordSecs = 0;
    qint64 writes = 0;
    int run = 0;
    for (auto _ : state) {
        ++run;
        {
            TAckMatThread journal(folder, {tcFtr}, QStringLiteral("L%1").arg(run), QStringLiteral("9A1"), true);
            journal.StartAckMat(tcFtr);
            const auto start = std::chrono::steady_clock::now();
            for (const QString& r : records) journal.Add(tcFtr, r);
            addSecs += Seconds(start);
            journal.Flush();
            journalSecs += Seconds(start);
            writes += journal.WriteCount();
        }
        {
            const QByteArray path = QFile::encodeName(folder + QStringLiteral("perrecord%1.tmp").arg(run));
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            const auto start = std::chrono::steady_clock::now();
            for (const QString& r : records) {
                const QByteArray line = (r + QStringLiteral("\r\n")).toUtf8();
                if (::write(fd, line.constData(), size_t(line.size())) != line.size()) state.SkipWithError("write");
            }
            perRecordSecs += Seconds(start);
            ::close(fd);
        }
    }
    const double iters = double(state.iterations());
    state.counters["add_ms"] = 1000 * addSecs / iters;
    state.counters["journal_ms"] = 1000 * journalSecs / iters;
    state.counters["perrecord_ms"] = 1000 * perRecordSecs / iters;
    state.counters["add_per_perrecord"] = addSecs / perRecordSecs;
    state.counters["writes"] = double(writes) / iters;
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    logReg.Reset();
}

} // namespace

BENCHMARK(BM_JournalRecords)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
