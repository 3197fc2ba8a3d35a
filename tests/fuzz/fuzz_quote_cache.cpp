// Fuzz target: the quote cache's record parser and the updates it drives.
//
// Input: feed messages separated by "\n", parsed one after the other into
// one cache with saved ticks on, as the control does; after each the getters
// read what the message touched and the record's limits are checked. A
// second cache with small bounds takes the same messages and never holds
// more memory than its bound.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quotectl/DataHandler.h"

namespace {

void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDataHandler cache;
    cache.SetSaveTick(1);
    constexpr size_t kSmallBytes = 3000;
    CDataHandler small(4, 8, 6, 12, kSmallBytes);
    small.SetSaveTick(1);
    FeedRecord record, smallRecord;
    std::vector<std::string> smallCleared, smallRows;
    std::vector<std::string> cleared, rows;
    size_t at = 0;
    while (at <= size) {
        const void* nl = at < size ? memchr(data + at, '\n', size - at) : nullptr;
        const size_t end = nl ? size_t(static_cast<const uint8_t*>(nl) - data) : size;
        cache.ParseRecord(data + at, end - at, record, cleared, rows);
        small.ParseRecord(data + at, end - at, smallRecord, smallCleared, smallRows);
        Check(small.Bytes() <= kSmallBytes);
        at = end + 1;

        Check(record.symbol.size() <= quotectl::kMaxSymbol);
        for (const RecordField& f : record.fields) Check(f.value.size() <= quotectl::kMaxFieldValue);
        for (const std::string& r : rows) Check(r.size() <= quotectl::kMaxFieldText);

        std::string text;
        for (const RecordField& f : record.fields) {
            const int rc = cache.GetItem(record.service, record.symbol, f.tag, text);
            Check(rc <= 0 && text.size() <= quotectl::kMaxFieldText);
        }
        const int ticks = cache.GetTickCount(record.service, record.symbol);
        TickRecord tick;
        for (int i : {-1, 0, ticks - 1, ticks}) {
            if (ticks < 0) break;
            const int rc = cache.GetTick(record.service, record.symbol, tick, i);
            Check(rc == (i >= 0 && i < ticks ? kQuoteCacheOk : kQuoteItemNotCached));
        }
        int16_t status = 0;
        MarketInfo info;
        cache.GetMarketStatus(record.service, record.symbol, status, text);
        cache.GetSymbolList(record.service, info);
        cache.GetSymbolListByCommodity(record.service, record.symbol, info);
    }
    return 0;
}
