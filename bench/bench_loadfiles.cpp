// A day's reference files as the loader takes them: every line parsed (the
// worker thread's part), then the records applied into the instrument lists
// (the main thread's part).
// - Loading the day (options file of N series, a futures file, product
//   records and stocks) should grow linearly with N: compare the per-series
//   time of the large runs with the 10,000-series baseline (benchmark
//   reports the fitted complexity).
// - A reload of the same day updates every instrument it finds by a hashed
//   key: it too should stay linear in N.
#include <benchmark/benchmark.h>
#include <QByteArray>
#include <QList>
#include <memory>
#include "common/Clock.h"
#include "common/DateTime.h"
#include "model/market/FtrDefs.h"
#include "model/core/ProgramState.h"
#include "model/market/RefFileRecords.h"

namespace {

const QByteArray kDay = "20260115";

QByteArray Num(long long v) { return QByteArray::number(v).rightJustified(9, '0'); }

// A P08 line of the day at the file's length.
QByteArray P08Line(const QByteArray& code, const QByteArray& ym, long long strike4, char cp)
{
    QByteArray b = code.leftJustified(3, ' ') + QByteArray(7, ' ') + ym + Num(strike4) + cp;
    b += QByteArray(16, ' ');
    b.replace(34, 8, kDay);
    b += Num(16500) + Num(1) + Num(2000) + Num(0) + Num(0) + Num(0) + Num(0);
    b += "  1     01        0      ";
    return b.leftJustified(160, ' ');
}

QByteArray Code(int product, char kind)
{
    return product == 0 ? QByteArray("TX") + kind
                        : QByteArray(1, char('A' + product / 26 % 26)) + char('A' + product % 26) + kind;
}

struct DayFiles {
    QList<QByteArray> p09, p08f, p08o, t30;
};

// Options in exchange order (product, month, strike, kind); a future and a
// product record per product; one stock per 20 series.
DayFiles MakeDay(int series)
{
    DayFiles d;
    for (int product = 0; int(d.p08o.size()) < series; ++product) {
        const QByteArray opt = Code(product, 'O'), ftr = Code(product, 'F');
        d.p09.append(opt.leftJustified(4, ' ') + QByteArray(40, ' ') + "O00000500000N101Y20250101N1I01"
                     + QByteArray(26, ' '));
        d.p09.append(ftr.leftJustified(4, ' ') + QByteArray(40, ' ') + "F00002000000N100Y20250101N1I01"
                     + QByteArray(26, ' '));
        for (int m = 1; m <= 12 && int(d.p08o.size()) < series; ++m) {
            const QByteArray ym = "2026" + QByteArray::number(m).rightJustified(2, '0');
            d.p08f.append(P08Line(ftr, ym, 0, ' '));
            for (int k = 0; k < 100 && int(d.p08o.size()) < series; ++k) {
                const long long strike = product == 0 ? (10000 + 50LL * k) * 10000 : (20 + k) * 10000LL;
                d.p08o << P08Line(opt, ym, strike, 'C') << P08Line(opt, ym, strike, 'P');
            }
        }
    }
    for (int i = 0; i < series / 20; ++i) {
        QByteArray l(88, ' ');
        // Four-digit ids in their slots, longer ones in the hashed lists.
        const QByteArray id =
            i < 9000 ? QByteArray::number(1000 + i) : "7" + QByteArray::number(i).rightJustified(5, '0');
        l.replace(0, id.size(), id);
        l.replace(6, 27, "000123500000112300000101100");
        l.replace(41, 9, "AWP 24021");
        l.replace(50, 4, "NAME");
        l[86] = 'Y';
        d.t30.append(l);
    }
    return d;
}

void Load(TRefFileKind kind, const QList<QByteArray>& lines, const TRefLists& lists)
{
    TRefRecords r;
    const QString today = QString::fromLatin1(kDay);
    for (int i = 0; i < lines.size(); ++i) ParseRefLine(kind, lines[i], i, today, r);
    benchmark::DoNotOptimize(ApplyRefRecords(kind, r, lists));
}

void LoadDay(const DayFiles& d, TP09List& p09)
{
    const TRefLists lists = GlobalRefLists(&p09, nullptr);
    Load(TRefFileKind::P09, d.p09, lists);
    Load(TRefFileKind::T30Tse, d.t30, lists);
    Load(TRefFileKind::P08Ftr, d.p08f, lists);
    Load(TRefFileKind::P08Opt, d.p08o, lists);
}

void BM_LoadDayFiles(benchmark::State& state)
{
    ScopedClock clk = ScopedClock::atUtc8(EncodeDate(2026, 1, 15) + 0.5);
    const DayFiles day = MakeDay(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto program = std::make_unique<ScopedProgramState>();
        auto p09 = std::make_unique<TP09List>(true, Duplicates::Ignore);
        state.ResumeTiming();
        LoadDay(day, *p09);
        state.PauseTiming();
        p09.reset();
        program.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LoadDayFiles)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(80000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_ReloadDayFiles(benchmark::State& state)
{
    ScopedClock clk = ScopedClock::atUtc8(EncodeDate(2026, 1, 15) + 0.5);
    const DayFiles day = MakeDay(int(state.range(0)));
    ScopedProgramState program;
    TP09List p09(true, Duplicates::Ignore);
    LoadDay(day, p09);
    if (OptList->Count() != day.p08o.size() || FtrList->Count() != day.p08f.size()) {
        state.SkipWithError("the day's files did not load");
        return;
    }
    for (auto _ : state) LoadDay(day, p09);
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReloadDayFiles)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(80000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace
