// The XML futures gateway's report stream applied: 200,000 frames (new
// orders, their fills and the gateway's resends of both) through the
// duplicate filter into the books. reports_per_s is the figure to watch; the
// duplicate check is a hash look-up, so it stays flat as the day's count grows.
#include <benchmark/benchmark.h>
#include <chrono>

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

constexpr int kReports = 200000;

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
QStringList Stream()
{
    QStringList out;
    out.reserve(kReports);
    for (int i = 0; out.size() < kReports; ++i) {
        out << Frame(i, "0", 0);
        if (out.size() < kReports) out << Frame(i, "F", 1);
        if (out.size() < kReports) out << Frame(i, "F", 2);
        if (i % 10 == 0 && out.size() < kReports) out << Frame(i, "F", 1);
    }
    return out;
}

void BM_XmlReports(benchmark::State& state)
{
    QuietLog quiet;
    TRegistration logReg(LogSinkSlot(), &quiet);
    const QStringList stream = Stream();
    double secs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            ScopedProgramState program;
            auto* acc = new TXAcc();
            acc->BranchID = FtrBranchId;
            acc->AccNo = QStringLiteral("1234567");
            acc->AccNo6 = QStringLiteral("123456");
            XAccList()->AddXAcc(acc);
            FtrList->AddFtr(ListedFtr("202403"));
            {
                TXmlReports reports;
                state.ResumeTiming();
                const auto start = std::chrono::steady_clock::now();
                for (const QString& f : stream) reports.ProcNewXOdr(f);
                secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                state.PauseTiming();
                benchmark::DoNotOptimize(reports.AckKeyCount());
            }
            CreateXOdrBooks();
        }
        state.ResumeTiming();
    }
    logReg.Reset();
    state.counters["reports_per_s"] = double(kReports) * double(state.iterations()) / secs;
    state.SetItemsProcessed(int64_t(kReports) * state.iterations());
}

} // namespace

BENCHMARK(BM_XmlReports)->Unit(benchmark::kMillisecond)->Iterations(3);
