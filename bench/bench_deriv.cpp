// Derivative base files and feed look-ups.
// - Loading an options base file (line -> option, family, options list) should
//   grow linearly with the file: compare the per-line time of the large runs
//   with the 10,000-line baseline (benchmark reports the fitted complexity).
// - Finding a future by exchange symbol and an option by Id10, as every feed
//   message does, should not depend on how many series are listed: compare the
//   large lists with the small baseline.
#include <benchmark/benchmark.h>
#include <QByteArray>
#include <QList>
#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "model/market/FtrDefs.h"

namespace {

QByteArray Num(long long v) { return QByteArray::number(v).rightJustified(9, '0'); }

QByteArray OptLine(const QByteArray& code, const QByteArray& ym, long long strike4, char cp)
{
    QByteArray b = code.leftJustified(3, ' ') + QByteArray(7, ' ') + ym + Num(strike4) + cp;
    b += QByteArray(16, ' ');
    b += Num(16500) + Num(1) + Num(2000) + Num(0) + Num(0) + Num(0) + Num(0);
    b += "  1     01        0      ";
    return b;
}

// An options file in exchange order (product, month, strike, kind), which is
// not the order of the Id10 keys.
QList<QByteArray> OptionFile(int lines)
{
    QList<QByteArray> out;
    out.reserve(lines);
    for (int product = 0; int(out.size()) < lines; ++product) {
        const QByteArray code = product == 0
                                    ? QByteArray("TXO")
                                    : QByteArray(1, char('A' + product / 26 % 26)) + char('A' + product % 26) + 'O';
        for (int m = 1; m <= 12 && int(out.size()) < lines; ++m) {
            const QByteArray ym = "2026" + QByteArray::number(m).rightJustified(2, '0');
            for (int k = 0; k < 100 && int(out.size()) < lines; ++k) {
                const long long strike = product == 0 ? (10000 + 50LL * k) * 10000 : (20 + k) * 10000LL;
                out << OptLine(code, ym, strike, 'C');
                if (int(out.size()) < lines) out << OptLine(code, ym, strike, 'P');
            }
        }
    }
    return out;
}

struct Lists {
    Lists()
    {
        Contracts = new TContracts();
        CreateFtrOptLists();
    }
    ~Lists()
    {
        FreeFtrOptLists();
        delete Contracts;
        Contracts = nullptr;
    }
};

void LoadOptions(const QList<QByteArray>& file)
{
    for (const QByteArray& l : file) {
        auto o = std::make_unique<TOpt>(l);
        Contracts->AddOpt(o.get());
        OptList->AddOpt(std::move(o));
    }
    benchmark::DoNotOptimize(OptList->GetOpt(0)); // the list in key order
}

void BM_LoadP08Options(benchmark::State& state)
{
    ScopedClock clk = ScopedClock::atUtc8(EncodeDate(2026, 1, 15) + 0.5);
    const QList<QByteArray> file = OptionFile(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto lists = std::make_unique<Lists>();
        state.ResumeTiming();
        LoadOptions(file);
        state.PauseTiming();
        lists.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LoadP08Options)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(80000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_FindOptById10(benchmark::State& state)
{
    ScopedClock clk = ScopedClock::atUtc8(EncodeDate(2026, 1, 15) + 0.5);
    Lists lists;
    LoadOptions(OptionFile(int(state.range(0))));
    QStringList ids;
    for (int i = 0; i < OptList->Count(); i += 97) ids << OptList->GetOpt(i)->Id10();
    ids << QStringLiteral("TXO12000C&") << QStringLiteral("TXO12000P@");
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OptList->FindOptById10(ids.at(i)));
        if (++i == ids.size()) i = 0;
    }
}
BENCHMARK(BM_FindOptById10)->Arg(10000)->Arg(80000);

void BM_FindFtrByNewId(benchmark::State& state)
{
    ScopedClock clk = ScopedClock::atUtc8(EncodeDate(2026, 1, 15) + 0.5);
    Lists lists;
    const int products = int(state.range(0));
    QStringList symbols;
    for (int p = 0; p < products; ++p) {
        const QString code = QString(QChar(u'A' + p / 26 % 26)) + QChar(u'A' + p % 26) + u'F';
        for (int m = 1; m <= 12; ++m) {
            const QString ym = QStringLiteral("2026") + QString::number(m).rightJustified(2, u'0');
            auto f = std::make_unique<TFtr>(NewId3ToId(code).trimmed(), ym);
            f->NewId3 = code;
            f->NewId = code + f->MY();
            f->IdYYYYMM = NewId3ToId(code) + ym;
            if (m == 3) symbols << f->NewId << code + u'&';
            FtrList->AddFtr(std::move(f));
        }
    }
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FtrList->FindFtrByNewId(symbols.at(i)));
        if (++i == symbols.size()) i = 0;
    }
}
BENCHMARK(BM_FindFtrByNewId)->Arg(50)->Arg(600);

} // namespace
