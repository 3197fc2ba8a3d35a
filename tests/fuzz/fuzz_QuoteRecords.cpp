// Exchange quote records: packed-BCD fields at every position and the trade
// price of the compressed stock record. The stock is the market's one of the
// record's id; for another id it is made from bytes after the record's trade
// field (reference, limit-up and limit-down as 4-byte BCD hundredths at
// offsets 15, 19 and 23, the industry at 27), so any level type and any
// price range is walked.
#include <memory>
#include "tests/fuzz/FuzzWorld.h"
#include "model/market/QuoteRecords.h"

namespace {

Currency BcdPrice(const QByteArray& r, int at)
{
    const int v = BcdToInt(r.mid(at, 4));
    return v > 0 ? Currency::fromRaw(int64_t(v) * 100) : Currency();
}

std::unique_ptr<TStk> StockOfRecord(const QByteArray& r, const QString& id)
{
    TStkMasterRec rec;
    rec.Id = id;
    rec.Name = id;
    rec.RefPrice = BcdPrice(r, 15);
    rec.CeilPrice = BcdPrice(r, 19);
    rec.FloorPrice = BcdPrice(r, 23);
    rec.IndustryId = QString::fromLatin1(r.mid(27, 2));
    return std::make_unique<TStk>(rec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StkWorld& world = fuzz::StkWorld::Get();
    for (const QByteArray& r : fuzz::Records(data, size)) {
        for (qsizetype at = 0; at < r.size() && at < 64; ++at) {
            for (int len = 0; len <= 10 && at + len <= r.size(); ++len) {
                const QByteArray field = r.mid(at, len);
                const int i = BcdToInt(field);
                fuzz::Check(i >= -1, "a BCD integer is a count or -1");
                if (len == 0) fuzz::Check(i == 0, "no bytes read as 0");
                fuzz::Check(BcdToFloat(field) >= -1.0, "a BCD real is a count or -1");
            }
        }

        const QString id = QString::fromLatin1(r.mid(CompressedRec::StkId, CompressedRec::StkIdLen)).trimmed();
        TStk* listed = world.Market().FindStk(id);
        std::unique_ptr<TStk> own;
        TStk* stk = listed;
        if (!stk) {
            own = StockOfRecord(r, id);
            stk = own.get();
        }
        QString price = QStringLiteral("unset");
        world.Market().Discompresswenlo(stk, r, price, true);
        fuzz::Touch(price);
        if (price != u"unset") {
            Currency p;
            fuzz::Check(Currency::tryParse(price, p) && p > Currency(), "a decoded trade price is a price above 0");
        }
        world.Market().Discompresswenlo(nullptr, r, price, true);
        world.Market().Discompresswenlo(stk, r, price, false);
    }
    return 0;
}
