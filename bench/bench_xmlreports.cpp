// The XML futures gateway's report stream applied: 100,000, 200,000 and
// 400,000 frames (new orders, their fills and the gateway's resends of both)
// through the duplicate filter into the books, all fills in one position.
// reports_per_s_<n>k is each size's rate; time_200k_per_100k and
// time_400k_per_200k are what a doubling costs (2.0 when linear).
#include <benchmark/benchmark.h>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "model/trading/AccDefs.h"
#include "model/market/FtrDefs.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "model/trading/XOdrBooks.h"
#include "gateway/xml/XmlReports.h"

namespace {

// A listed future of the product FITX, filed the way the base file files it.
std::unique_ptr<TFtr> ListedFtr(const char* yyyymm)
{
    auto f = std::make_unique<TFtr>(QStringLiteral("FITX"), QString::fromLatin1(yyyymm));
    f->IdYYYYMM = QStringLiteral("FITX   ") + QString::fromLatin1(yyyymm);
    return f;
}

constexpr int kSizes[] = {100000, 200000, 400000};

struct QuietLog : ILogSink {
    void log(const QString&) override {}
};

QString AckNo(int i) { return QString::number(i, 36).toUpper().rightJustified(5, u'0'); }

QString Frame(int i, const char* exectype, int seq)
{
    const QString ack = AckNo(i);
    QString x = QStringLiteral("\x02<ack exectype='") + QLatin1String(exectype)
                + QStringLiteral("' statuscode='0' ordno='") + ack
                + QStringLiteral("' billdate='20240305' apcode='1' net_seqno='NET000000000000000000000")
                + QString::number(i).rightJustified(8, u'0')
                + QStringLiteral("' fcm_no='F001' bhno='0980' acno='1234567' source='Q' orddate='20240305' "
                                 "orgtranstime='093015' transacttime='09301")
                + QString::number(seq) + QStringLiteral("123' msgseqnum='") + QString::number(seq)
                + QStringLiteral("' qty='2' leavesqty='2' price='16500' ordtype='L' ordflag='R' opencode='O' "
                                 "ftrid1='FITX' ftrmth1='202403' bs='B' bs1='B' system_type='20' lastqty='1' "
                                 "lastpx='16501'/>\x03");
    return x;
}

// Per order: its new-order report, two fills, and one resend in every ten.
QStringList Stream(int reports)
{
    QStringList out;
    out.reserve(reports);
    for (int i = 0; out.size() < reports; ++i) {
        out << Frame(i, "0", 0);
        if (out.size() < reports) out << Frame(i, "F", 1);
        if (out.size() < reports) out << Frame(i, "F", 2);
        if (i % 10 == 0 && out.size() < reports) out << Frame(i, "F", 1);
    }
    return out;
}

// Seconds to apply the stream to a fresh day.
double Apply(const QStringList& stream)
{
    ScopedProgramState program;
    auto* acc = new TXAcc();
    acc->BranchID = FtrBranchId;
    acc->AccNo = QStringLiteral("1234567");
    acc->AccNo6 = QStringLiteral("123456");
    XAccList()->AddXAcc(acc);
    FtrList->AddFtr(ListedFtr("202403"));
    double secs = 0;
    {
        TXmlReports reports;
        const auto start = std::chrono::steady_clock::now();
        for (const QString& f : stream) reports.ProcNewXOdr(f);
        secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(reports.AckKeyCount());
    }
    CreateXOdrBooks();
    return secs;
}

void BM_XmlReports(benchmark::State& state)
{
    QuietLog quiet;
    TRegistration logReg(LogSinkSlot(), &quiet);
    constexpr size_t kN = std::size(kSizes);
    std::vector<QStringList> streams;
    for (const int n : kSizes) streams.push_back(Stream(n));
    double secs[kN] = {};
    int64_t items = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kN; ++i) {
            secs[i] += Apply(streams[i]);
            items += kSizes[i];
        }
    }
    logReg.Reset();
    const double rounds = double(state.iterations());
    for (size_t i = 0; i < kN; ++i)
        state.counters["reports_per_s_" + std::to_string(kSizes[i] / 1000) + "k"] = kSizes[i] * rounds / secs[i];
    state.counters["time_200k_per_100k"] = secs[1] / secs[0];
    state.counters["time_400k_per_200k"] = secs[2] / secs[1];
    state.SetItemsProcessed(items);
}

} // namespace

BENCHMARK(BM_XmlReports)->Unit(benchmark::kMillisecond)->Iterations(2);
