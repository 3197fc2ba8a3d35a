// Fuzz target: the default mode's reference-file reader: every line of one
// file through its line parser, then the records applied to the lists
// (stocks T30 of both markets, product records P09, limits P08 of futures
// and options, foreign families, products and prices, stock credit).
//
// Input: one mode byte (its value modulo 9 picks the file), then the file;
// a line over the record bound is left out as the loader leaves it out.
//
// No line may make the parser or the apply fail; afterwards every stock is
// found by its id, every future by its id and month, every option by its
// id.
#include <cstdint>

#include "common/PeerLimits.h"
#include "model/market/ExCTypes.h"
#include "model/market/RefFileRecords.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {
using fuzz::Check;

constexpr TRefFileKind kKinds[] = {
    TRefFileKind::T30Tse,         TRefFileKind::T30Otc,       TRefFileKind::P09,
    TRefFileKind::P08Ftr,         TRefFileKind::P08Opt,       TRefFileKind::ForeignFamily,
    TRefFileKind::ForeignProduct, TRefFileKind::ForeignPrice, TRefFileKind::StkCredit,
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::DropSinks();
    const TRefFileKind kind = kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])];
    const QByteArray file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    // The input's own lists outlive the program's lists that may point at them.
    TMarket market;
    TContracts exContracts;
    TP09List p09{true, Duplicates::Ignore};
    TExCTYPEs exCTypes;
    fuzz::DomesticLists domestic;
    fuzz::ForeignLists foreign;
    TRefLists lists;
    lists.market = &market;
    lists.ftrs = FtrList;
    lists.opts = OptList;
    lists.contracts = Contracts;
    lists.exContracts = &exContracts;
    lists.exFtrs = ExFtrList;
    lists.exOpts = ExOptList;
    lists.p09 = &p09;
    lists.exCTypes = &exCTypes;

    TRefRecords records;
    const QList<QByteArray> lines = file.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        if (line.size() > peerlimits::kMaxRecordBytes) continue;
        fuzz::Touch(ParseRefLine(kind, line, i, QStringLiteral("20260105"), records));
    }
    for (const QString& e : ApplyRefRecords(kind, records, lists)) fuzz::Touch(e);

    for (int i = 0; i < market.StkList().Count(); ++i) {
        TStk* s = market.StkList().GetStk(i);
        Check(s != nullptr, "a listed stock is there");
        Check(market.FindStk(s->Id) != nullptr, "a listed stock is found by its id");
    }
    for (int i = 0; i < FtrList->Count(); ++i) {
        TFtr* f = FtrList->GetFtr(i);
        Check(f != nullptr && FtrList->FindFtr(f->Id, f->YYYYMM) != nullptr, "a future is found by its id and month");
    }
    for (int i = 0; i < OptList->Count(); ++i) {
        TOpt* o = OptList->GetOpt(i);
        Check(o != nullptr && OptList->FindOptById10(o->Id10()) != nullptr, "an option is found by its id");
    }
    for (int i = 0; i < p09.Count(); ++i) Check(p09.Item(i) != nullptr, "a product record is there");
    for (int i = 0; i < ExFtrList->Count(); ++i) Check(ExFtrList->GetExFtr(i) != nullptr, "a foreign future is there");
    for (int i = 0; i < ExOptList->Count(); ++i) Check(ExOptList->GetExOpt(i) != nullptr, "a foreign option is there");
    return 0;
}
