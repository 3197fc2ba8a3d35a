// "內期未平倉查詢" under a large position query: a 219 reply of 20,000
// lines (a tenth futures, the rest options of 2,000 series, every series
// several times) loads into the rows and merges per instrument within
// 0.5 s; 40,000 lines take at most 2.3 times as long. Measured on the rows
// alone and through the window (offscreen, with its column sizing).
#include <benchmark/benchmark.h>
#include <QComboBox>
#include <QStringList>
#include <memory>
#include "bench/BenchQt.h"
#include "common/Sinks.h"
#include "model/core/ProgramState.h"
#include "model/market/Contracts.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/trading/AccDefs.h"
#include "views/positions/FormXHolds.h"
#include "views/positions/XHoldsModel.h"

namespace {

// With the four months these give 20 x 4 = 80 futures and 250 x 2 x 4 = 2,000 option series. Line
// and World both use them, so the generated lines name only instruments that World has registered.
constexpr int kFutures = 20;
constexpr int kStrikes = 250;
const char* const kMonths[] = {"202403", "202404", "202405", "202406"};

class TQuietLog : public ILogSink {
public:
    void log(const QString&) override {}
};

QString Line(int i)
{
    // Pads with spaces on the left but does not cut a longer number, so each value must fit its
    // width.
    auto num = [](qint64 n, int w) { return QString::number(n).rightJustified(w); };
    const bool future = i % 10 == 0;
    const QString month = QString::fromLatin1(kMonths[(i / 7) % 4]);
    const int strike = 15000 + 50 * ((i / 3) % kStrikes);
    const QString id = future ? QStringLiteral("FIF%1").arg((i / 10) % kFutures, 2, 10, QLatin1Char('0'))
                              : QStringLiteral("TXO");
    // The strike is written times 10,000, so 15500 becomes 155000000; a future has 0 there.
    return QStringLiteral("   ") + QString::number(10000000 + i) + QStringLiteral("20240304") + num(1700000 + i % 997, 12)
           + (i % 3 ? u'B' : u'S') + id.leftJustified(20) + month + num(future ? 0 : qint64(strike) * 10000, 12)
           + (future ? u'F' : (i % 2 ? u'C' : u'P')) + num(1 + i % 9, 4) + num(-123456789 + i, 12)
           + num(1705000, 12) + num(68200000000 + i, 12) + u'N' + QStringLiteral("NTD") + QStringLiteral("21234");
}

// The registration is declared after the sink, so it is destroyed while the sink still exists.
struct World {
    ScopedProgramState state;
    TQuietLog quiet;
    TRegistration log{LogSinkSlot(), &quiet};
    QStringList lines;

    explicit World(int count)
    {
        for (const char* m : kMonths) {
            const QString month = QString::fromLatin1(m);
            for (int f = 0; f < kFutures; ++f) {
                auto ftr = std::make_unique<TFtr>(QStringLiteral("FIF%1").arg(f, 2, 10, QLatin1Char('0')), month);
                // The id is padded before the month is appended, the same order in which a line
                // carries the two.
                ftr->IdYYYYMM = ftr->Id.leftJustified(FtrIdWidth) + month;
                Contracts->AddFtr(FtrList->AddFtr(std::move(ftr)))->Name = QStringLiteral("期貨");
            }
            for (int s = 0; s < kStrikes; ++s)
                for (TCP cp : {cpCall, cpPut}) {
                    // The strike is the plain value here, without the factor of 10,000 that the
                    // lines carry.
                    TOpt* o = OptList->AddOpt(
                        std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(15000 + 50 * s), cp, month));
                    Contracts->AddOpt(o)->Name = QStringLiteral("臺選");
                }
        }
        lines.reserve(count);
        for (int i = 0; i < count; ++i) lines.append(Line(i));
    }
};

void BM_ReloadRows(benchmark::State& st)
{
    BenchApp("bench_xholds");
    World w(int(st.range(0)));
    TXHoldsModel model;
    QStringList log;
    // One untimed pass: the first touch of the memory is not the reload's cost.
    model.Reload(w.lines, false, &log);
    for (auto _ : st) {
        log.clear();
        model.Reload(w.lines, false, &log);
        benchmark::DoNotOptimize(model.Sum.rowCount());
    }
    // The counters are read after the loop and describe the last reload; the log is emptied before
    // each pass, so "missing" does not add up over the iterations.
    st.counters["rows"] = model.Detail.rowCount();
    st.counters["merged"] = model.Sum.rowCount();
    st.counters["missing"] = log.size();
}
BENCHMARK(BM_ReloadRows)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_ReloadWindow(benchmark::State& st)
{
    BenchApp("bench_xholds");
    World w(int(st.range(0)));
    auto* acc = new TXAcc();
    acc->BranchID = QStringLiteral("F02");
    acc->AccNo = QStringLiteral("0005678");
    XAccList()->AddXAcc(acc);
    // Declared after World, so the window is destroyed before the program state it was used with.
    TfrmXHolds window(nullptr, nullptr);
    window.GetXHold = nullptr;
    // The pointer is converted to TAccObj* before it becomes an integer, because a base class part
    // can have a different address; code reading the item must cast back to that same type.
    window.cbxAccs->addItem(QStringLiteral("0005678"), QVariant::fromValue(quintptr(static_cast<TAccObj*>(acc))));
    // An untimed first pass, as in BM_ReloadRows, so the loop measures repeated reloads of a
    // window that is already filled.
    window.ReloadGridXHolds(w.lines);
    for (auto _ : st) {
        window.ReloadGridXHolds(w.lines);
        benchmark::DoNotOptimize(window.model.Sum.rowCount());
    }
    st.counters["rows"] = window.model.Detail.rowCount();
}
BENCHMARK(BM_ReloadWindow)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace
