/*
 * Reads the feed's numbers from text without the process locale, and keeps item texts per symbol
 * in records found through a hash table. SetItems and SetItem look an item up in a sorted array,
 * bring the running high, low and total rise up to date, and write the text through Assign, into
 * the entry or a side map. An insert shifts or moves that array, so pointers to entries do not
 * outlive it. QuoteStore re-places its slots when it grows or removes, while the records stay at
 * their addresses. No lock is taken here.
 */
#include "quotectl/QuoteCache.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <locale.h>
#include <stdlib.h>

namespace quotectl {

namespace {

// The six characters isspace takes in the "C" locale, tested without asking the locale of the
// process.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Leading blanks off; the sign apart.
std::string_view SkipBlanksAndSign(std::string_view text, bool& negative)
{
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    negative = false;
    // One sign at most is taken: "--5" leaves "-5", which ReadMagnitude then reads as 0.
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    return text.substr(at);
}

template <int base>
int DigitValue(char c)
{
    // Unsigned on purpose: a character below '0' wraps to a huge number, so one comparison rejects
    // both sides of the range.
    if constexpr (base == 10) return unsigned(uint8_t(c)) - '0' <= 9 ? c - '0' : -1;
    // 99 is above any base, so a character that is no digit fails the last test and gives -1.
    int d = 99;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d < base ? d : -1;
}

// Magnitude of the leading digits, saturated at limit; one reader per base,
// so the decimal one tests no letters.
template <int base>
uint64_t ReadMagnitude(std::string_view digits, uint64_t limit)
{
    // Up to nine decimal or fifteen hex digits stay below every limit used:
    // no check per digit.
    const size_t safe = base == 10 ? 9 : 15;
    // The size counts what follows the digits too, so a short number with a long tail takes the
    // checked loop and gets the same value.
    if (digits.size() <= safe && limit >= (uint64_t(1) << 31) - 1) {
        uint64_t value = 0;
        for (char c : digits) {
            const int d = DigitValue<base>(c);
            if (d < 0) break;
            value = value * uint64_t(base) + uint64_t(d);
        }
        return value;
    }
    uint64_t value = 0;
    for (char c : digits) {
        const int d = DigitValue<base>(c);
        if (d < 0) break;
        // Tested before multiplying, so value never passes limit. With limit 2147483647 and value
        // 214748364, a 7 passes, since (limit - 7) / 10 is 214748364; an 8 gives 214748363 and the
        // limit is returned.
        if (value > (limit - uint64_t(d)) / uint64_t(base)) return limit;
        value = value * uint64_t(base) + uint64_t(d);
    }
    return value;
}

} // namespace

int32_t ReadDecimal(std::string_view text)
{
    bool negative = false;
    const std::string_view digits = SkipBlanksAndSign(text, negative);
    // The negative side reaches one further, so "-2147483648" is read exactly and "-9999999999"
    // clamps to it.
    const uint64_t limit =
        negative ? uint64_t(std::numeric_limits<int32_t>::max()) + 1 : uint64_t(std::numeric_limits<int32_t>::max());
    const uint64_t magnitude = ReadMagnitude<10>(digits, limit);
    // Negated in 64 bits, because 2147483648 has no positive int32_t.
    return negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
}

int16_t ReadHex16(std::string_view text)
{
    bool negative = false;
    std::string_view digits = SkipBlanksAndSign(text, negative);
    // The prefix goes only when a hex digit follows it. From "0xg" the leading 0 is read and the
    // reader stops at the x, which gives 0.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')
        && DigitValue<16>(digits[2]) >= 0)
        digits.remove_prefix(2);
    // Saturated as the C reader saturates at the ends of a long.
    const uint64_t limit =
        negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t magnitude = ReadMagnitude<16>(digits, limit);
    // Two's complement by hand, so the low 16 bits come out as for a negative long: "-1" gives
    // 0xFFFF and so -1. A saturated positive number also ends in 0xFFFF, a saturated negative one
    // in 0x0000.
    if (negative) magnitude = uint64_t(0) - magnitude;
    return int16_t(uint16_t(magnitude & 0xFFFF));
}

double ReadNumber(const char* text)
{
    // A plain decimal ("-" digits "." digits, nothing after), as the feed
    // writes its prices, is read without a locale to the same value the C
    // reader gives. Up to 15 digits make an exact whole number and the
    // decimals an exact power of ten, so their one rounded quotient is the
    // correctly rounded value; longer ones go to the correctly rounded reader.
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // A minus moves p one character on; a plus or a leading blank is no digit here and ends up
    // with strtod_l.
    const bool negative = *text == '-';
    const char* p = text + negative;
    uint64_t whole = 0;
    int digits = 0;
    int decimals = 0;
    // whole may wrap on a long text; it is used below only with 15 digits or fewer, where it
    // cannot.
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) whole = whole * 10 + uint64_t(*p - '0');
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p, ++digits, ++decimals) whole = whole * 10 + uint64_t(*p - '0');
    // At least one digit and nothing after the number: "5." and "-.5" pass, while "", "-" and
    // "1e5" fall through to strtod_l.
    if (digits > 0 && *p == '\0') {
        // "123.45" gives whole 12345 and decimals 2, so 12345 / 100. FLT_EVAL_METHOD must be 0, as
        // wider intermediate results would round the quotient twice. Leading zeros count as digits
        // too, and decimals cannot pass 15, the last index of kTens.
        if (FLT_EVAL_METHOD == 0 && digits <= 15) {
            const double v = double(whole) / kTens[decimals];
            return negative ? -v : v;
        }
        double v = 0;
        // Reads from text, not p, so the minus is included. An out-of-range result is left to
        // strtod_l.
        const auto r = std::from_chars(text, p, v);
        if (r.ec == std::errc() && r.ptr == p) return v;
    }
    // Anything else by the C reader under the "C" locale: the feed always writes a point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text, nullptr, cLocale);
}

} // namespace quotectl

using namespace quotectl;

namespace {

// A template because ItemEntry is private to QuoteRecord and cannot be named here; deduction gets
// round that.
struct ItemLess {
    template <class Entry>
    bool operator()(const Entry& e, uint16_t item) const
    {
        return e.item < item;
    }
};

} // namespace

QuoteRecord::ItemEntry* QuoteRecord::Find(uint16_t item)
{
    ItemEntry* const end = m_items + m_itemCount;
    ItemEntry* it = std::lower_bound(m_items, end, item, ItemLess());
    return it != end && it->item == item ? it : nullptr;
}

QuoteRecord::ItemEntry* QuoteRecord::Find(uint16_t item, uint16_t* hint)
{
    if (!hint) return Find(item);
    // The hint may be stale, since an insert shifts the items behind it. So both the range and the
    // item number are checked before it is believed, and a wrong hint costs no more than the
    // search.
    if (*hint < m_itemCount && m_items[*hint].item == item) return &m_items[*hint];
    ItemEntry* found = Find(item);
    if (found) *hint = uint16_t(found - m_items);
    return found;
}

const QuoteRecord::ItemEntry* QuoteRecord::Find(uint16_t item) const
{
    const ItemEntry* const begin = m_items;
    const ItemEntry* const end = begin + m_itemCount;
    const ItemEntry* it = std::lower_bound(begin, end, item, ItemLess());
    return it != end && it->item == item ? it : nullptr;
}

QuoteRecord::ItemEntry* QuoteRecord::Insert(ItemEntry* at, uint16_t item)
{
    // Taken as an index first, because at points into the array that may be replaced below.
    const size_t index = size_t(at - m_items);
    if (m_itemCount == m_itemCapacity) {
        const uint32_t capacity = m_itemCapacity * 2;
        // The inline items are part of the record and were not counted, so the old array is
        // subtracted only if it was itself a moved one. From 24 items the first move goes to 48,
        // the next to 96.
        if (m_movedItems) m_heapBytes -= m_itemCapacity * sizeof(ItemEntry);
        m_heapBytes += capacity * sizeof(ItemEntry);
        auto moved = std::make_unique<ItemEntry[]>(capacity);
        // Must run before m_movedItems is replaced: from the second move on, m_items points into
        // the array that the assignment frees.
        std::memcpy(moved.get(), m_items, m_itemCount * sizeof(ItemEntry));
        m_movedItems = std::move(moved);
        m_items = m_movedItems.get();
        m_itemCapacity = capacity;
    }
    std::memmove(m_items + index + 1, m_items + index, (m_itemCount - index) * sizeof(ItemEntry));
    ++m_itemCount;
    // Size 0 marks a short, empty text, so the Assign that follows does not look for a long text
    // to take off the byte count.
    m_items[index] = ItemEntry{item, 0, {}};
    return &m_items[index];
}

std::string_view QuoteRecord::Text(const ItemEntry& entry) const
{
    if (entry.size == kLongText) return m_longTexts.at(entry.item);
    return std::string_view(entry.text, entry.size);
}

namespace {

// A long text's node in its map and the text's own memory.
size_t LongTextBytes(const std::string& text)
{
    // An estimate of the node. It depends on the capacity, so Assign subtracts it before changing
    // or erasing the text and adds it again afterwards.
    return 2 * sizeof(void*) + sizeof(std::pair<const uint16_t, std::string>) + text.capacity() + 1;
}

} // namespace

void QuoteRecord::Assign(ItemEntry& entry, const std::string& text)
{
    // 12 characters and their NUL fill the entry's 13 bytes; a text of 13 characters goes to the
    // map.
    if (text.size() <= kInlineText) {
        if (entry.size == kLongText) {
            const auto it = m_longTexts.find(entry.item);
            m_heapBytes -= LongTextBytes(it->second);
            m_longTexts.erase(it);
        }
        CopyBytes(entry.text, text.c_str(), text.size() + 1); // with its NUL
        entry.size = uint8_t(text.size());
    } else {
        std::string& kept = m_longTexts[entry.item];
        // A string the map has just made was not counted yet, so there is something to subtract
        // only when the entry was long before.
        if (entry.size == kLongText) m_heapBytes -= LongTextBytes(kept);
        kept = text;
        m_heapBytes += LongTextBytes(kept);
        entry.size = kLongText;
    }
}

void QuoteRecord::Store(uint16_t item, const std::string& text)
{
    ItemEntry* const end = m_items + m_itemCount;
    ItemEntry* it = std::lower_bound(m_items, end, item, ItemLess());
    if (it == end || it->item != item) it = Insert(it, item);
    Assign(*it, text);
}

void QuoteRecord::SetItem(uint16_t item, const std::string& text, bool track, uint16_t* hint)
{
    ItemEntry* found = Find(item, hint);
    if (!found) {
        // On first arrival a high or low from the feed becomes the running value, replacing what
        // earlier prices gave.
        if (item == kItemHigh) m_high = ReadNumber(text);
        else if (item == kItemLow) m_low = ReadNumber(text);
        Store(item, text);
        // The first price enters the extremes whatever track says. Storing it first means no entry
        // pointer is held while UpdateHighLow inserts.
        if (item == kItemPrice) UpdateHighLow(text);
        return;
    }
    if (item == kItemTotal) {
        // Only a rise counts: a total that falls or repeats is a resend.
        const int64_t rise = int64_t(ReadDecimal(text)) - int64_t(ReadDecimal(Text(*found)));
        if (rise < 1) return;
        // Before the SetItem below, which may insert the rise and leave found pointing at another
        // item.
        Assign(*found, text);
        SetItem(kItemTotalRise, std::to_string(rise), false);
        return;
    }
    if (item == kItemPrice && track) {
        const size_t before = m_itemCount;
        UpdateHighLow(text);
        // UpdateHighLow may have inserted items and moved this one.
        if (m_itemCount != before) found = Find(item);
    }
    if (item == kItemHigh) m_high = ReadNumber(text);
    else if (item == kItemLow) m_low = ReadNumber(text);
    Assign(*found, text);
}

void QuoteRecord::SetItems(const RecordField* fields, size_t count, bool track, uint16_t* hints)
{
    for (size_t k = 0; k < count; ++k) {
        const uint16_t item = fields[k].tag;
        const std::string& text = fields[k].value;
        // Most fields: an item where it was last, with no running value of
        // its own, written over in place.
        const uint16_t at = hints[k];
        // The four items left out need SetItem, for the rise or for the running high and low. A
        // stale hint fails the test and SetItem corrects it.
        if (at < m_itemCount && m_items[at].item == item && item != kItemTotal && item != kItemPrice
            && item != kItemHigh && item != kItemLow) {
            Assign(m_items[at], text);
            continue;
        }
        SetItem(item, text, track, &hints[k]);
    }
}

void QuoteRecord::UpdateHighLow(const std::string& text)
{
    const double value = ReadNumber(text);
    // Both halves run, so the first price sets both ends: 10, 12, 9 leaves high 12 and low 9. The
    // price's own text is stored, which keeps its digits as the feed wrote them.
    if (m_high == 0) {
        m_high = value;
        Store(kItemHigh, text);
    } else if (value > m_high) {
        m_high = value;
        SetItem(kItemHigh, text, false);
    }
    if (m_low == 0) {
        m_low = value;
        Store(kItemLow, text);
    } else if (value < m_low) {
        m_low = value;
        SetItem(kItemLow, text, false);
    }
}

const char* QuoteRecord::GetItemText(uint16_t item, size_t* size) const
{
    const ItemEntry* found = Find(item);
    if (!found) return nullptr;
    const std::string_view text = Text(*found);
    if (size) *size = text.size();
    // Both homes of a text keep a NUL behind it, so the pointer can be read as a C string.
    return text.data();
}

void QuoteRecord::AppendTick(const TickRecord& tick)
{
    if (!m_ticks) m_ticks = std::make_unique<std::deque<TickRecord>>();
    m_ticks->push_back(tick);
}

void QuoteRecord::ClearTicks()
{
    // The deque itself stays, and HeapBytes goes on counting its fixed size.
    if (m_ticks) m_ticks->clear();
}

QuoteRecord* QuoteStore::Find(std::string_view symbol)
{
    if (m_slots.empty()) return nullptr;
    const size_t hash = std::hash<std::string_view>()(symbol);
    // An empty slot ends the search. Add keeps at least half the slots empty, so there is one to
    // meet; comparing hash codes first avoids reading the entries of other symbols.
    for (size_t i = Home(hash); m_slots[i].entry; i = (i + 1) & m_mask)
        if (m_slots[i].hash == hash && m_slots[i].entry->symbol == symbol) return &m_slots[i].entry->record;
    return nullptr;
}

size_t QuoteStore::Ask(std::string_view symbol) const
{
    const size_t hash = std::hash<std::string_view>()(symbol);
    if (!m_slots.empty()) __builtin_prefetch(&m_slots[Home(hash)]);
    return hash;
}

const void* QuoteStore::Guess(size_t hash) const
{
    if (m_slots.empty()) return nullptr;
    for (size_t i = Home(hash); m_slots[i].entry; i = (i + 1) & m_mask)
        if (m_slots[i].hash == hash) {
            // Reads the pointer in the slot but nothing behind it, so the symbol is not compared
            // here. Another symbol with the same hash code may be returned, which Confirm sorts
            // out.
            const Entry* entry = m_slots[i].entry.get();
            // The entry's lines up to the end of its kept items: the symbol,
            // the record and (mostly) every item an update reads.
            const char* const from = reinterpret_cast<const char*>(entry);
            const char* const to =
                reinterpret_cast<const char*>(entry->record.m_inlineItems + QuoteRecord::kInlineItems);
            for (const char* line = from; line < to; line += 64) __builtin_prefetch(line);
            return entry;
        }
    return nullptr;
}

QuoteRecord* QuoteStore::Confirm(const void* guess, std::string_view symbol)
{
    if (!guess) return nullptr;
    Entry* entry = const_cast<Entry*>(static_cast<const Entry*>(guess));
    // The guess must still be stored, so no record may be removed between Guess and Confirm. A
    // null guess is taken as final, so an Add in between would be missed.
    return entry->symbol == symbol ? &entry->record : Find(symbol);
}

QuoteRecord& QuoteStore::Add(std::string_view symbol)
{
    // Holds the table at half full or less: 64 slots take 32 records, and the 33rd doubles them.
    if ((m_count + 1) * 2 > m_slots.size()) Grow();
    Slot slot{std::hash<std::string_view>()(symbol), std::make_unique<Entry>()};
    slot.entry->symbol.assign(symbol);
    // Stays good after the move below, because the slot owns the entry by pointer and the entry
    // does not move.
    QuoteRecord& record = slot.entry->record;
    Place(std::move(slot));
    ++m_count;
    return record;
}

void QuoteStore::Place(Slot slot)
{
    // Ends only because the callers leave a free slot.
    size_t i = Home(slot.hash);
    while (m_slots[i].entry) i = (i + 1) & m_mask;
    m_slots[i] = std::move(slot);
}

void QuoteStore::Grow()
{
    std::vector<Slot> old;
    old.swap(m_slots);
    const size_t size = old.empty() ? 64 : old.size() * 2;
    m_slots.resize(size);
    m_mask = size - 1;
    m_shift = 64;
    // Takes log2(size) off 64, so Home keeps that many top bits: 64 slots give shift 58 and homes
    // 0 to 63.
    for (size_t s = size; s > 1; s >>= 1) --m_shift;
    for (Slot& slot : old)
        if (slot.entry) Place(std::move(slot));
}

size_t QuoteStore::Bytes(std::string_view symbol, const QuoteRecord& record)
{
    // The table keeps at least two slots a record.
    return sizeof(Entry) + 2 * sizeof(Slot) + StringHeapBytes(symbol) + record.HeapBytes();
}

bool QuoteStore::Remove(std::string_view symbol, uint64_t born, size_t& ticks, size_t& bytes)
{
    if (m_slots.empty()) return false;
    const size_t hash = std::hash<std::string_view>()(symbol);
    size_t i = Home(hash);
    for (; m_slots[i].entry; i = (i + 1) & m_mask)
        if (m_slots[i].hash == hash && m_slots[i].entry->symbol == symbol) break;
    if (!m_slots[i].entry || m_slots[i].entry->record.m_born != born) return false;
    // Read before the slot is cleared, which destroys the record.
    ticks = m_slots[i].entry->record.TickCount();
    bytes = Bytes(symbol, m_slots[i].entry->record);
    m_slots[i] = Slot{};
    --m_count;
    // The records after it in its run move back, so no search stops short
    // at the hole.
    for (size_t j = (i + 1) & m_mask; m_slots[j].entry; j = (j + 1) & m_mask) {
        const size_t home = Home(m_slots[j].hash);
        // A record stays if its home lies after the hole, up to its own slot, going round the end.
        // With the hole at 62 and j at 1 of 64 slots, homes 63, 0 and 1 stay, while home 60 moves,
        // since its search would end at the hole.
        const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (stays) continue;
        m_slots[i] = std::move(m_slots[j]);
        // The moved slot is now the hole, and the scan goes on to the end of the run.
        i = j;
    }
    return true;
}

void QuoteStore::RemoveStartingWith(std::string_view prefix, bool whole, std::vector<std::string>& removed,
                                    size_t* ticks, size_t* bytes)
{
    if (m_count == 0) return;
    // The kept records are placed again: the table's runs stay whole.
    std::vector<Slot> old;
    old.swap(m_slots);
    // The same size as before, so m_mask and m_shift still fit.
    m_slots.resize(old.size());
    m_count = 0;
    for (Slot& slot : old) {
        if (!slot.entry) continue;
        if (whole || slot.entry->symbol.starts_with(prefix)) {
            // Added to what the caller passes in, unlike Remove, which overwrites its totals.
            if (ticks) *ticks += slot.entry->record.TickCount();
            if (bytes) *bytes += Bytes(slot.entry->symbol, slot.entry->record);
            // Last, because Bytes still needs the symbol; the record itself goes when old does.
            removed.push_back(std::move(slot.entry->symbol));
        } else {
            Place(std::move(slot));
            ++m_count;
        }
    }
}
