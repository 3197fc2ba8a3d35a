#include "quotectl/DataHandler.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

using namespace quotectl;

namespace {

constexpr char kNormalKey[] = "NORMAL";
constexpr uint8_t kFieldEnd = 0x01;
// Fields cut between the look-up's first step and its second. The record
// itself, items and all, is read only when the message is cut: the longer
// its way from memory, the better.
constexpr size_t kFieldsToGuess = 5;

bool InStoreRange(int service) { return service >= 0 && service < kServiceCount; }

// Services 1, 2 and 8 keep one market-wide entry; the others one per commodity.
bool IsMarketService(int service) { return service == 1 || service == 2 || service == 8; }

// Where a market-wide list or status of a service lives.
int NormalStoreOf(int service) { return service == 1 || service == 2 ? service : 8; }

bool IsFirstPart(int32_t sequence) { return sequence == 1 || sequence == -1; }

// A message is cut eight bytes at a time: each byte that is an end byte or
// an "=" is marked by its top bit in one word.
constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// The top bit of each zero byte of v, and of no other (no borrow between bytes).
inline uint64_t ZeroBytes(uint64_t v) { return ~(((v & kLow7) + kLow7) | v | kLow7); }

// The bytes from p on, up to eight, the first in the lowest byte; bytes past
// the end read as 0, which is neither mark.
inline uint64_t Word(const char* p, size_t left)
{
    uint64_t v = 0;
    if (left >= 8) std::memcpy(&v, p, 8);
    else std::memcpy(&v, p, left);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Out of the field loop: rare, and each would take registers the loop keeps.
[[gnu::noinline]] void AddRow(std::vector<std::string>& rows, std::string_view text) { rows.emplace_back(text); }
[[gnu::noinline]] void AddField(std::vector<RecordField>& fields, uint16_t tag, std::string_view value)
{
    fields.push_back(RecordField{tag, std::string(value)});
}

// A market entry's node with its key and the texts it holds besides its list.
size_t MarketEntryBytes(std::string_view key, std::string_view date)
{
    return 2 * sizeof(void*) + sizeof(std::pair<const std::string, MarketInfo>) + 2 * StringHeapBytes(key)
           + StringHeapBytes(date);
}

} // namespace

CDataHandler::CDataHandler() = default;
CDataHandler::CDataHandler(size_t maxListSymbols, size_t maxSymbolTicks, size_t maxQuotes, size_t maxTicks,
                           size_t maxBytes)
    : m_maxListSymbols(maxListSymbols),
      m_maxSymbolTicks(maxSymbolTicks),
      m_maxQuotes(std::max<size_t>(maxQuotes, 1)),
      m_maxTicks(std::max<size_t>(maxTicks, 1)),
      m_maxBytes(std::max<size_t>(maxBytes, 1))
{
}
CDataHandler::~CDataHandler() = default;

void CDataHandler::ParseRecord(const uint8_t* data, size_t length, FeedRecord& record,
                               std::vector<std::string>& clearedSymbols, std::vector<std::string>& rows)
{
    std::lock_guard lock(m_lock);
    clearedSymbols.clear();
    rows.clear();
    // The service is not reset: a message without tag 36 keeps the one before.
    record.type = -1;
    record.sequence = 0;
    record.symbol.clear();
    // The fields' texts are written over in place: no text is made anew.
    m_fieldCount = 0;
    m_ahead = Ahead::None;
    m_nextStep = kNoStep;
    m_sawPrice = false;
    m_sawTotal = false;

    // Field by field: a field ends at its end byte; what follows the last
    // end byte is no field.
    const char* at = reinterpret_cast<const char*>(data);
    const char* const end = at + length;
    while (at < end) {
        const char* stop = nullptr;
        const char* eq = nullptr;
        bool moreEq = false;
        for (const char* p = at; p < end; p += 8) {
            const uint64_t word = Word(p, size_t(end - p));
            const uint64_t ends = ZeroBytes(word ^ (kEveryByte * kFieldEnd));
            uint64_t eqs = ZeroBytes(word ^ (kEveryByte * '='));
            // Only the "=" before the first end byte belong to this field.
            if (ends) eqs &= (ends & (0 - ends)) - 1;
            if (eqs) {
                if (!eq) {
                    eq = p + std::countr_zero(eqs) / 8;
                    eqs &= eqs - 1;
                }
                moreEq = moreEq || eqs != 0;
            }
            if (ends) {
                stop = p + std::countr_zero(ends) / 8;
                break;
            }
        }
        if (!stop) break;
        EndField(record, rows, at, eq, stop, moreEq);
        at = stop + 1;
    }
    record.fields.resize(m_fieldCount);

    UpdateCache(record, clearedSymbols);
    if (record.type == kTypeQuote && m_saveTick == 1 && (m_sawPrice || m_sawTotal)) AppendSavedTick(record);
    // Past the memory bound the oldest symbols go, the record's own last.
    while (m_bytes > m_maxBytes && DropOldestQuote()) {
    }
}

// A tag of plain digits is read at once; anything else the C way.
inline uint16_t CDataHandler::TagOf(std::string_view text)
{
    const auto digit = [&](size_t i) { return uint32_t(uint8_t(text[i])) - '0'; };
    // A quote's tags: two or three digits.
    if (text.size() == 3) {
        const uint32_t a = digit(0), b = digit(1), c = digit(2);
        if ((a <= 9) & (b <= 9) & (c <= 9)) return uint16_t(a * 100 + b * 10 + c);
    } else if (text.size() == 2) {
        const uint32_t a = digit(0), b = digit(1);
        if ((a <= 9) & (b <= 9)) return uint16_t(a * 10 + b);
    }
    if (text.empty() || text.size() > 9) return uint16_t(ReadDecimal(text));
    uint32_t v = 0;
    for (char c : text) {
        const uint32_t d = uint32_t(uint8_t(c)) - '0';
        if (d > 9) return uint16_t(ReadDecimal(text));
        v = v * 10 + d;
    }
    return uint16_t(v);
}

std::string_view CDataHandler::ValueWithoutEquals(const char* from, const char* to)
{
    m_valueText.clear();
    for (const char* v = from; v < to; ++v)
        if (*v != '=') m_valueText.push_back(*v);
    return m_valueText;
}

bool CDataHandler::OwnField(FeedRecord& record, uint16_t tag, std::string_view value)
{
    if ((tag == kTagSymbolOnly || tag == kTagSymbol) && value.size() > kMaxSymbol) {
        m_refused.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    const bool own = SetRecordField(record, tag, value);
    if (tag == kTagType || tag == kTagService || tag == kTagSymbol || tag == kTagSymbolOnly) LookAhead(record);
    return own;
}

void CDataHandler::EndField(FeedRecord& record, std::vector<std::string>& rows, const char* from, const char* eq,
                            const char* to, bool moreEq)
{
    // The tag is what comes before the first "="; the value the rest, with
    // every further "=" left out. Fields past the record's limits are
    // dropped whole; the rest of the message still counts.
    const std::string_view tagText(from, size_t((eq ? eq : to) - from));
    if (tagText.size() > kMaxFieldText) {
        m_refused.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::string_view value;
    if (eq && !moreEq) value = std::string_view(eq + 1, size_t(to - eq - 1));
    else if (eq) value = ValueWithoutEquals(eq + 1, to);
    if (value.size() > kMaxFieldValue) {
        m_refused.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const uint16_t tag = TagOf(tagText);
    // The record's own tags are all at most 55; a quote's items all above.
    if (tag <= kTagSymbol) {
        if (OwnField(record, tag, value)) return;
    } else if (tag == kItemPrice) {
        m_sawPrice = true;
    } else if (tag == kItemTotal && !m_sawTotal) {
        m_sawTotal = ReadDecimal(value) != 0;
    }
    if (record.type == kTypeBusData && tagText.size() >= 3) {
        AddRow(rows, tagText);
        return;
    }
    if (m_fieldCount < record.fields.size()) {
        RecordField& field = record.fields[m_fieldCount];
        field.tag = tag;
        // Most values are no longer than the one before them: copied over it.
        if (value.size() <= field.value.size()) {
            CopyBytes(field.value.data(), value.data(), value.size());
            field.value.resize(value.size());
        } else {
            field.value.assign(value.data(), value.size());
        }
    } else {
        AddField(record.fields, tag, value);
    }
    ++m_fieldCount;
    if (m_fieldCount >= m_nextStep) StepAhead(record);
}

void CDataHandler::LookAhead(const FeedRecord& record)
{
    m_ahead = Ahead::None;
    m_nextStep = kNoStep;
    const bool quote =
        record.type == kTypeQuote || record.type == kTypeQuoteSnapshot || record.type == kTypeQuoteRecovery;
    if (!quote || record.symbol.empty() || !InStoreRange(record.service)) return;
    m_aheadHash = m_quotes[record.service].Ask(record.symbol);
    m_nextStep = m_fieldCount + kFieldsToGuess;
    m_ahead = Ahead::Asked;
}

void CDataHandler::StepAhead(const FeedRecord& record)
{
    QuoteStore& store = m_quotes[record.service];
    if (m_ahead == Ahead::Asked) {
        m_guess = store.Guess(m_aheadHash);
        m_ahead = Ahead::Guessed;
        m_nextStep = kNoStep;
        return;
    }
    m_aheadQuote = store.Confirm(m_guess, record.symbol);
    m_ahead = Ahead::Found;
    m_nextStep = kNoStep;
    if (m_aheadQuote) m_aheadQuote->Prefetch();
}

bool CDataHandler::SetRecordField(FeedRecord& record, uint16_t tag, std::string_view value)
{
    switch (tag) {
    case kTagBeginString:
    case kTagBodyLength:
    case kTagCheckSum: return true;
    case kTagSequence: record.sequence = ReadDecimal(value); return true;
    case kTagType: record.type = ReadHex16(value); return true;
    case kTagService: record.service = ReadHex16(value); return true;
    case kTagSymbolOnly: record.symbol.assign(value.substr(0, kMaxSymbol)); return true;
    case kTagSymbol: record.symbol.assign(value.substr(0, kMaxSymbol)); return false;
    default: return false;
    }
}

void CDataHandler::UpdateCache(const FeedRecord& record, std::vector<std::string>& clearedSymbols)
{
    // The stores are indexed by service; a type-22 record's channel or a
    // wrong service must not reach them.
    if (!InStoreRange(record.service)) return;
    switch (record.type) {
    case kTypeQuote:
    case kTypeQuoteSnapshot:
    case kTypeQuoteRecovery: UpdateQuote(record); break;
    case kTypeStatus:
    case kTypeStatusRecovery: UpdateStatus(record, clearedSymbols); break;
    case kTypeSymbolList: UpdateSymbolList(record); break;
    case kTypeTicks: UpdateTicks(record); break;
    case kTypeCommodityList: UpdateSymbolListByCommodity(record); break;
    default: break;
    }
}

void CDataHandler::UpdateQuote(const FeedRecord& record)
{
    QuoteStore& store = m_quotes[record.service];
    while (m_ahead == Ahead::Asked || m_ahead == Ahead::Guessed) StepAhead(record);
    QuoteRecord* quote = m_ahead == Ahead::Found ? m_aheadQuote : store.Find(record.symbol);
    if (!quote) {
        if (record.fields.empty()) return;
        quote = &AddQuote(record.service, record.symbol);
    }
    // Service 2 sends snapshots whose item 125 is no trade price.
    const bool track = record.service != 2;
    // Records of one kind carry their items in one order: the place each
    // field's item had in the last symbol's list is tried first.
    if (m_itemHints.size() < record.fields.size()) m_itemHints.resize(record.fields.size());
    const size_t before = quote->HeapBytes();
    quote->SetItems(record.fields.data(), record.fields.size(), track, m_itemHints.data());
    m_bytes = m_bytes - before + quote->HeapBytes();
}

void CDataHandler::UpdateStatus(const FeedRecord& record, std::vector<std::string>& clearedSymbols)
{
    const std::string* statusText = nullptr;
    const std::string* dateText = nullptr;
    for (const RecordField& f : record.fields) {
        if (f.tag == kTagStatus) statusText = &f.value;
        else if (f.tag == kTagDate) dateText = &f.value;
    }
    if (!statusText) return;
    const int32_t status = ReadDecimal(*statusText);
    const std::string date = dateText ? *dateText : std::string();

    MarketStore& store = m_markets[record.service];
    const std::string key = IsMarketService(record.service) ? std::string(kNormalKey) : record.symbol;
    auto it = store.find(key);
    if (it == store.end()) {
        AddMarket(store, key, status, date);
        return;
    }
    // A market that opens drops the day before's quotes.
    if (it->second.status == 0 && status != 0) ClearQuotes(record, clearedSymbols);
    it->second.status = status;
    const size_t before = StringHeapBytes(it->second.date), after = StringHeapBytes(date);
    if (after > before && !MakeRoom(after - before)) {
        // No room left even for the date: the status alone changes.
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_bytes = m_bytes - before + after;
    it->second.date = date;
}

void CDataHandler::ClearQuotes(const FeedRecord& record, std::vector<std::string>& clearedSymbols)
{
    const size_t before = clearedSymbols.size();
    size_t ticks = 0, bytes = 0;
    m_quotes[record.service].RemoveStartingWith(record.symbol, IsMarketService(record.service), clearedSymbols, &ticks,
                                                &bytes);
    Forget(clearedSymbols.size() - before, ticks, bytes);
    // The stores keep no order; the list does.
    std::sort(clearedSymbols.begin(), clearedSymbols.end());
}

void CDataHandler::UpdateSymbolList(const FeedRecord& record)
{
    // Only the target's list changes: its market status and the other
    // entries of the store stay.
    MarketStore& store = m_markets[NormalStoreOf(record.service)];
    auto it = store.find(kNormalKey);
    MarketInfo* entry = it != store.end() ? &it->second : nullptr;
    if (IsFirstPart(record.sequence) && entry) ClearSymbols(entry->symbols);
    for (const RecordField& f : record.fields) {
        if (f.tag != kTagSymbolList) continue;
        if (!entry) entry = AddMarket(store, kNormalKey, 0, std::string());
        if (!entry) return;
        AppendSymbols(f.value, entry->symbols);
    }
}

void CDataHandler::UpdateSymbolListByCommodity(const FeedRecord& record)
{
    MarketStore& store = m_markets[record.service];
    auto entry = [&]() -> MarketInfo* {
        auto it = store.find(record.symbol);
        return it != store.end() ? &it->second : AddMarket(store, record.symbol, 0, std::string());
    };
    if (IsFirstPart(record.sequence))
        if (MarketInfo* info = entry()) ClearSymbols(info->symbols);
    for (const RecordField& f : record.fields)
        if (f.tag == kTagSymbolList)
            if (MarketInfo* info = entry()) AppendSymbols(f.value, info->symbols);
}

MarketInfo* CDataHandler::AddMarket(MarketStore& store, const std::string& key, int32_t status, const std::string& date)
{
    const size_t bytes = MarketEntryBytes(key, date);
    if (!MakeRoom(bytes)) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    m_bytes += bytes;
    return &store.emplace(key, MarketInfo{status, date, key, {}}).first->second;
}

void CDataHandler::AppendSymbols(const std::string& list, std::vector<std::string>& symbols)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t bar = list.find('|', start);
        if (bar == std::string::npos) bar = list.size();
        if (bar > start) {
            const std::string_view symbol(list.data() + start, bar - start);
            // A full list grows to twice its room.
            const size_t grows =
                symbols.size() < symbols.capacity() ? 0 : std::max<size_t>(symbols.capacity(), 1) * sizeof(std::string);
            if (symbols.size() < m_maxListSymbols && MakeRoom(StringHeapBytes(symbol) + grows)) {
                const size_t capacity = symbols.capacity();
                symbols.emplace_back(symbol);
                m_bytes += StringHeapBytes(symbol) + (symbols.capacity() - capacity) * sizeof(std::string);
            } else {
                m_dropped.fetch_add(1, std::memory_order_relaxed);
            }
        }
        start = bar + 1;
    }
}

void CDataHandler::ClearSymbols(std::vector<std::string>& symbols)
{
    // The list keeps its room for the parts that follow.
    for (const std::string& symbol : symbols) m_bytes -= StringHeapBytes(symbol);
    symbols.clear();
}

bool CDataHandler::MakeRoom(size_t bytes)
{
    while (m_bytes + bytes > m_maxBytes)
        if (!DropOldestQuote()) return false;
    return true;
}

void CDataHandler::UpdateTicks(const FeedRecord& record)
{
    QuoteStore& store = m_quotes[record.service];
    QuoteRecord* quote = store.Find(record.symbol);
    if (!quote) {
        if (record.fields.empty()) return;
        quote = &AddQuote(record.service, record.symbol);
    } else if (IsFirstPart(record.sequence)) {
        m_tickCount -= quote->TickCount();
        const size_t before = quote->HeapBytes();
        quote->ClearTicks();
        m_bytes = m_bytes - before + quote->HeapBytes();
    }
    for (const RecordField& f : record.fields)
        if (f.tag == kTagTickList) ParseTicks(*quote, record, f.value);
}

void CDataHandler::ParseTicks(QuoteRecord& quote, const FeedRecord& record, const std::string& text)
{
    // A part past the limit drops the whole list of this field.
    for (size_t start = 0; start < text.size();) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) bar = text.size();
        if (bar - start > kMaxTickPart) {
            m_refused.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        start = bar + 1;
    }
    double values[5] = {};
    int filled = 0;
    for (size_t start = 0; start < text.size();) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) bar = text.size();
        m_tickPart.assign(text, start, bar - start);
        values[filled++] = ReadNumber(m_tickPart);
        if (filled == 5) {
            if (quote.TickCount() < m_maxSymbolTicks)
                AppendTick(quote, record.service, record.symbol,
                           TickRecord{values[0], values[1], values[2], values[3], values[4]});
            else m_dropped.fetch_add(1, std::memory_order_relaxed);
            filled = 0;
        }
        start = bar + 1;
    }
}

void CDataHandler::AppendSavedTick(const FeedRecord& record)
{
    if (!InStoreRange(record.service)) return;
    QuoteRecord* quote = FindQuote(record.service, record.symbol);
    if (!quote) return;
    const char* time = quote->GetItemText(kItemTickTime);
    const char* price = quote->GetItemText(kItemPrice);
    if (!time || !price) return;
    if (quote->TickCount() >= m_maxSymbolTicks) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    auto rounded = [&](uint16_t item) {
        const char* text = quote->GetItemText(item);
        return text ? RoundTickValue(text) : 0.0;
    };
    AppendTick(*quote, record.service, record.symbol,
               TickRecord{RoundTickValue(time), rounded(kItemTickItem101), rounded(kItemTickItem102),
                          RoundTickValue(price), rounded(kItemTotal)});
}

QuoteRecord& CDataHandler::AddQuote(int service, const std::string& symbol)
{
    if (m_quoteCount >= m_maxQuotes) DropOldestQuote();
    // What records that went left behind is swept once it outweighs the
    // records that are there.
    auto sweep = [this](std::deque<Made>& list, bool holders) {
        if (list.size() <= 2 * m_quoteCount + 4096) return;
        std::deque<Made> kept;
        for (Made& m : list) {
            const QuoteRecord* r = m_quotes[m.service].FindBorn(m.symbol, m.born);
            if (r && (!holders || r->m_holdsTicks)) kept.push_back(std::move(m));
        }
        list.swap(kept);
    };
    sweep(m_made, false);
    sweep(m_holders, true);
    QuoteRecord& quote = m_quotes[service].Add(symbol);
    quote.m_born = ++m_lastBorn;
    m_made.push_back(Made{service, quote.m_born, symbol});
    ++m_quoteCount;
    m_bytes += QuoteStore::Bytes(symbol, quote);
    return quote;
}

void CDataHandler::AppendTick(QuoteRecord& quote, int service, const std::string& symbol, const TickRecord& tick)
{
    if (m_tickCount >= m_maxTicks) DropOldestTick();
    if (!quote.m_holdsTicks) {
        quote.m_holdsTicks = true;
        m_holders.push_back(Made{service, quote.m_born, symbol});
    }
    const size_t before = quote.HeapBytes();
    quote.AppendTick(tick);
    m_bytes = m_bytes - before + quote.HeapBytes();
    ++m_tickCount;
}

bool CDataHandler::DropOldestQuote()
{
    while (!m_made.empty()) {
        const Made m = std::move(m_made.front());
        m_made.pop_front();
        size_t ticks = 0, bytes = 0;
        if (!m_quotes[m.service].Remove(m.symbol, m.born, ticks, bytes)) continue;
        Forget(1, ticks, bytes);
        m_evicted.fetch_add(1, std::memory_order_relaxed);
        // A look-up ahead may point at the record that went.
        m_ahead = Ahead::None;
        m_aheadQuote = nullptr;
        m_guess = nullptr;
        return true;
    }
    return false;
}

void CDataHandler::DropOldestTick()
{
    while (!m_holders.empty()) {
        const Made& m = m_holders.front();
        QuoteRecord* quote = m_quotes[m.service].FindBorn(m.symbol, m.born);
        bool dropped = false;
        if (quote && quote->TickCount() > 0) {
            quote->m_ticks->pop_front();
            m_bytes -= sizeof(TickRecord);
            --m_tickCount;
            m_evicted.fetch_add(1, std::memory_order_relaxed);
            if (quote->TickCount() > 0) return;
            dropped = true;
        }
        // Its ticks are gone (or it is): it holds none now.
        if (quote) quote->m_holdsTicks = false;
        m_holders.pop_front();
        if (dropped) return;
    }
}

void CDataHandler::Forget(size_t quotes, size_t ticks, size_t bytes)
{
    m_quoteCount -= std::min(quotes, m_quoteCount);
    m_tickCount -= std::min(ticks, m_tickCount);
    m_bytes -= std::min(bytes, m_bytes);
}

size_t CDataHandler::Bytes()
{
    std::lock_guard lock(m_lock);
    return m_bytes;
}

double CDataHandler::RoundTickValue(const char* text)
{
    // Saved ticks keep five decimals, as the feed's own tick lists do; half a
    // unit of the fifth is added first, as the system always has.
    const double value = ReadNumber(text) + 0.000005;
    char buf[400]; // the widest double printed with five decimals, and a NUL
    const auto result = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::fixed, 5);
    if (result.ec != std::errc()) return value;
    *result.ptr = '\0';
    return ReadNumber(buf);
}

QuoteRecord* CDataHandler::FindQuote(int service, const std::string& symbol)
{
    return m_quotes[service].Find(symbol);
}

int CDataHandler::GetItem(int service, const std::string& symbol, uint16_t item, std::string& text)
{
    std::lock_guard lock(m_lock);
    if (!InStoreRange(service)) return kQuoteServiceOutOfRange;
    const QuoteRecord* quote = FindQuote(service, symbol);
    if (!quote) return kQuoteSymbolNotCached;
    size_t size = 0;
    const char* value = quote->GetItemText(item, &size);
    if (!value) return kQuoteItemNotCached;
    text.assign(value, std::min(size, kMaxFieldText));
    return kQuoteCacheOk;
}

int CDataHandler::GetTickCount(int service, const std::string& symbol)
{
    std::lock_guard lock(m_lock);
    if (!InStoreRange(service)) return kQuoteServiceOutOfRange;
    const QuoteRecord* quote = FindQuote(service, symbol);
    if (!quote) return kQuoteSymbolNotCached;
    return int(quote->TickCount());
}

int CDataHandler::GetTick(int service, const std::string& symbol, TickRecord& tick, int index)
{
    std::lock_guard lock(m_lock);
    if (!InStoreRange(service)) return kQuoteServiceOutOfRange;
    const QuoteRecord* quote = FindQuote(service, symbol);
    if (!quote) return kQuoteSymbolNotCached;
    if (index < 0 || size_t(index) >= quote->TickCount()) return kQuoteItemNotCached;
    tick = quote->Tick(size_t(index));
    return kQuoteCacheOk;
}

bool CDataHandler::GetMarketStatus(int service, const std::string& commodity, int16_t& status, std::string& date)
{
    std::lock_guard lock(m_lock);
    const MarketStore& store = m_markets[NormalStoreOf(service)];
    auto it = store.find(kNormalKey);
    if (it == store.end()) return false;
    status = int16_t(it->second.status);
    date = it->second.date;
    return true;
}

bool CDataHandler::GetSymbolList(int service, MarketInfo& info)
{
    std::lock_guard lock(m_lock);
    if (service != 1 && service != 2) return false;
    const MarketStore& store = m_markets[service];
    auto it = store.find(kNormalKey);
    if (it == store.end()) return false;
    info = it->second;
    return true;
}

bool CDataHandler::GetSymbolListByCommodity(int service, const std::string& commodity, MarketInfo& info)
{
    std::lock_guard lock(m_lock);
    if (!InStoreRange(service) || IsMarketService(service)) return false;
    const MarketStore& store = m_markets[service];
    auto it = store.find(commodity);
    if (it == store.end()) return false;
    info = it->second;
    return true;
}

void CDataHandler::SetSaveTick(uint8_t on)
{
    std::lock_guard lock(m_lock);
    m_saveTick = on;
}
