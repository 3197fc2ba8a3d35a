// Fuzz target: the position query's lines (219) as the position query
// window cuts them by byte position, finds their instruments and merges
// them per instrument.
//
// Input: the reply's lines, one per record, in the code page; a first
// record "!8" reads them in the edition-98 layout.
//
// No line may make the cutting fail; every row shown has an instrument
// and an open quantity, and the merged rows are one per instrument text,
// no more than the rows.
#include <QSet>
#include <cstdint>

#include "model/market/Contracts.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/market/QELDefs.h"
#include "model/core/ProgramState.h"
#include "tests/fuzz/FuzzWorld.h"
#include "views/positions/XHoldsModel.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApp("fuzz_xhold_lines");
    fuzz::DropSinks();
    QList<QByteArray> records = fuzz::Records(data, size);
    fuzz::ApplySettings(records);
    fuzz::ScopedState state;
    auto f = std::make_unique<TFtr>(QStringLiteral("FITX"), QStringLiteral("202403"));
    f->IdYYYYMM = NewId3ToId(QStringLiteral("TXF")) + f->YYYYMM;
    Contracts->AddFtr(FtrList->AddFtr(std::move(f)))->Name = QStringLiteral("臺指");
    TOpt* call = OptList->AddOpt(
        std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(16500), cpCall, QStringLiteral("202403")));
    Contracts->AddOpt(call)->Name = QStringLiteral("臺選");
    OptList->AddOpt(std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(16500), cpPut, QStringLiteral("202403")));

    QStringList lines;
    for (const QByteArray& r : records) lines.append(fuzz::FromWire(r));
    TXHoldsModel model;
    QStringList log;
    model.Reload(lines, IsEdition98(), &log);
    Check(model.Detail.rowCount() >= 1);
    QSet<QString> names;
    for (int r = 0; r < model.Detail.rowCount(); ++r) {
        const TXHoldsTable::TRow& row = model.Detail.Row(r);
        if (!row.Inst) {
            Check(model.Detail.rowCount() == 1);
            continue;
        }
        Check(row.Cells[xcQty] != QStringLiteral("0"));
        names.insert(row.Cells[xcName]);
        fuzz::Touch(row.Cells[xcPL]);
    }
    Check(model.Sum.rowCount() == names.size());
    for (int r = 0; r < model.Sum.rowCount(); ++r) fuzz::Touch(model.Sum.CellText(r, scAvg));
    return 0;
}
