// Product records P09 (100 bytes, code page, one a line) filed by product
// code as the reference loader files them; every field read afterwards.
#include <memory>
#include "model/market/Contracts.h"
#include "tests/fuzz/FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TOwningInstrumentList<TFtrOptP09> products(true, Duplicates::Ignore);
    for (const QByteArray& r : fuzz::Records(data, size)) {
        // Declared outside the try so that the parsed record outlives it and can be checked and
        // filed below.
        std::unique_ptr<TFtrOptP09> rec;
        try {
            rec = std::make_unique<TFtrOptP09>(r);
        } catch (const EParseError&) {
            // Drops only this record; later lines are still read.
            continue;
        }
        // Reached only when the constructor did not throw, so a 99-byte record getting this far
        // fails the check.
        fuzz::Check(r.size() >= TFtrOptP09::RecordLen, "a short record raises");
        fuzz::Check(rec->SPDecimalLocator >= 0 && rec->SPDecimalLocator <= 9 && rec->DecimalLocator >= 0
                        && rec->DecimalLocator <= 9,
                    "locators are digits");
        // Copied before the move: afterwards rec is empty, and the code must stay valid whatever
        // the list does with the record.
        const QString code = rec->Id3;
        products.AddItem(code, std::move(rec));
    }
    for (int i = 0; i < products.Count(); ++i) {
        const TFtrOptP09* p = products.Item(i);
        for (const QString* s :
             {&p->Id3, &p->Name, &p->StkId, &p->SubType, &p->StatusCode, &p->CurrencyType, &p->AcceptQFlag,
              &p->BeginDate, &p->BlockTFlag, &p->ExpiryType, &p->UnderlyingType, &p->MktCloseGroup, &p->Filter})
            fuzz::Touch(*s);
        fuzz::Touch(p->ContractSize.raw());
        // Asks only that something is filed under the code, not that it is this same record.
        fuzz::Check(products.Find(p->Id3) != nullptr, "a filed product is found by its code");
    }
    return 0;
}
