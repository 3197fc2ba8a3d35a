// Foreign contract-month lines (MHSTB, code page, one a line): kind "1"
// futures and "2" options filed in fresh lists as the loader files them,
// then every instrument's fields, symbols and price texts read.
#include <memory>
#include "model/market/ExFtrDefs.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {

// Runs only after every line is filed, so the key lookup at the end searches the complete list.
void ReadFuture(TExFtr* f)
{
    using fuzz::Touch;
    Touch(f->IdYYYYMM);
    Touch(f->GetIDFormat1());
    Touch(f->GetVYNID());
    Touch(f->GetPatsContract());
    Touch({f->TKPNT.raw(), f->TKAMT.raw(), f->PBase});
    for (const Currency p : {Currency(), f->TKPNT, Currency::fromRaw(123456789), Currency(-5)}) {
        for (int n = 0; n < 3; ++n) Touch(f->GetPriceByPtr(n, p));
        Touch(f->GetCalcPrice(p) > 0 ? 1 : 0);
    }
    fuzz::Check(ExFtrList->FindExFtr(f->IdYYYYMM) != nullptr, "a listed future is found by its key");
}

void ReadOption(const TExOpt* o)
{
    fuzz::Touch(o->Key);
    fuzz::Touch(o->SPriceStr);
    fuzz::Touch({o->SPrice.raw(), o->TKPNT.raw(), o->TKAMT.raw(), o->PBase});
    // Rebuilds a key from the parsed parts; the result is only read, not compared with the stored
    // Key.
    fuzz::Touch(ExOptKey(o->Id, o->YYYYMM, o->SPrice, o->CP));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ForeignLists lists;
    for (QByteArray line : fuzz::Records(data, size)) {
        // Trimming comes first because the kind is tested at the very start: " 1..." still counts
        // as a future. Lines of neither kind are skipped.
        line = line.trimmed();
        if (line.startsWith(MHSTB::FutureKind)) {
            auto f = std::make_unique<TExFtr>(line);
            // The first line for a month wins; a later one stays owned by f and is freed at the
            // end of this block.
            if (!ExFtrList->FindExFtr(f->IdYYYYMM)) ExFtrList->AddExFtr(std::move(f));
        } else if (line.startsWith(MHSTB::OptionKind)) {
            auto o = std::make_unique<TExOpt>(line);
            // No lookup here, unlike futures: repeated options reach AddExOpt itself.
            ExOptList->AddExOpt(std::move(o));
        }
    }
    for (int i = 0; i < ExFtrList->Count(); ++i) ReadFuture(ExFtrList->GetExFtr(i));
    for (int i = 0; i < ExOptList->Count(); ++i) ReadOption(ExOptList->GetExOpt(i));
    QStringList months;
    for (int i = 0; i < ExFtrList->Count(); ++i) ExFtrList->GetYYMMById(ExFtrList->GetExFtr(i)->Id, months);
    for (int i = 0; i < ExOptList->Count(); ++i) {
        const TExOpt* o = ExOptList->GetExOpt(i);
        ExOptList->GetYYMMById(o->Id, months);
        ExOptList->GetSPriceById(o->Id, o->YYMM, months);
        fuzz::Touch(months.size());
    }
    return 0;
}
