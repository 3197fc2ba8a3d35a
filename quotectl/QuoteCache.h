// The records the quote cache keeps and the record it parses each feed
// message into. Plain C++; the cache itself is CDataHandler
// (quotectl/DataHandler.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quotectl {

// Limits of a parsed field. Anything longer is dropped with its field.
inline constexpr size_t kMaxFieldText = 1199;  // tag text or value text while scanning
inline constexpr size_t kMaxFieldValue = 1023; // value of a kept field
inline constexpr size_t kMaxSymbol = 254;
inline constexpr size_t kMaxTickPart = 254;
inline constexpr int kServiceCount = 256; // one store per service 0 to 255

// Feed tags the cache reads.
enum Tag : uint16_t {
    kTagBeginString = 8,
    kTagBodyLength = 9,
    kTagCheckSum = 10,
    kTagSequence = 34,
    kTagType = 35,
    kTagService = 36,
    kTagSymbolOnly = 50,
    kTagDate = 51,
    kTagStatus = 52,
    kTagSymbol = 55,
    kTagSymbolList = 59,
    kTagTickList = 61,
    kItemTickItem101 = 101,
    kItemTickItem102 = 102,
    kItemPrice = 125,
    kItemHigh = 130,
    kItemLow = 131,
    kItemTickTime = 143,
    kItemTotal = 404,
    kItemTotalRise = 413,
};

// Record types the cache acts on.
enum RecordType : int {
    kTypeQuote = 1,
    kTypeQuoteSnapshot = 2,
    kTypeQuoteRecovery = 4,
    kTypeStatus = 5,
    kTypeSymbolList = 8,
    kTypeTicks = 10,
    kTypeStatusRecovery = 12,
    kTypeCommodityList = 15,
    kTypeBusData = 22,
};

// Numbers as the feed writes them, read the C way: leading blanks and a sign
// allowed, the longest number that follows taken, 0 when there is none. They
// do not depend on the process locale, which a Qt host may have changed.
int32_t ReadDecimal(std::string_view text); // clamped to 32 bits
int16_t ReadHex16(std::string_view text);   // a leading "0x" allowed; low 16 bits
double ReadNumber(const char* text);        // NUL-terminated
inline double ReadNumber(const std::string& text) { return ReadNumber(text.c_str()); }

// What a text of this length takes beside its string: nothing while it fits
// in the string itself.
inline size_t StringHeapBytes(std::string_view text) { return text.size() > 15 ? text.size() + 1 : 0; }

// Copies n bytes; the few bytes of most feed values in two moves, not a call.
inline void CopyBytes(char* to, const char* from, size_t n)
{
    if (n >= 8 && n <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0 && n < 4) {
        const char first = from[0], middle = from[n / 2], last = from[n - 1];
        to[0] = first;
        to[n / 2] = middle;
        to[n - 1] = last;
    } else if (n > 16) {
        std::memcpy(to, from, n);
    }
}

} // namespace quotectl

struct RecordField {
    uint16_t tag = 0;
    std::string value;
};

// One parsed feed message. The control keeps one and reuses it.
struct FeedRecord {
    int32_t type = -1;
    int32_t service = 0;
    std::string symbol;
    int32_t sequence = 0;
    std::vector<RecordField> fields;
};

struct TickRecord {
    double time = 0; // item 143
    double item101 = 0;
    double item102 = 0;
    double item125 = 0;
    double item404 = 0;
};

struct MarketInfo {
    int32_t status = 0;
    std::string date;
    std::string name;
    std::vector<std::string> symbols;
};

// What the cache knows of one symbol of one service.
class QuoteRecord {
public:
    // Stores an item, keeping the running high and low and the rise of the
    // running total; track follows item 125 into the extremes after its first
    // arrival.
    // hint: where the item was found last (tried first), updated.
    void SetItem(uint16_t item, const std::string& text, bool track, uint16_t* hint = nullptr);
    // SetItem of each field in turn, hints[k] the hint of field k.
    void SetItems(const RecordField* fields, size_t count, bool track, uint16_t* hints);
    void UpdateHighLow(const std::string& text);
    // The stored text (followed by a NUL), or nullptr when the item is not
    // stored. Valid until the next change of this record.
    const char* GetItemText(uint16_t item, size_t* size = nullptr) const;

    QuoteRecord() = default;
    // The items may point into the record itself: it stays where it is made.
    QuoteRecord(const QuoteRecord&) = delete;
    QuoteRecord& operator=(const QuoteRecord&) = delete;

    // Asks the memory for the stored items ahead of their use; those kept in
    // the record come with it.
    void Prefetch() const
    {
        if (m_items == m_inlineItems) return;
        const char* at = reinterpret_cast<const char*>(m_items);
        for (size_t off = 0; off < m_itemCount * sizeof(ItemEntry); off += 64) __builtin_prefetch(at + off);
    }

    void AppendTick(const TickRecord& tick);
    void ClearTicks();
    size_t TickCount() const { return m_ticks ? m_ticks->size() : 0; }
    const TickRecord& Tick(size_t index) const { return (*m_ticks)[index]; }
    // The memory the record holds outside itself: moved items, long texts
    // and ticks.
    size_t HeapBytes() const
    {
        return m_heapBytes + (m_ticks ? sizeof(*m_ticks) + m_ticks->size() * sizeof(TickRecord) : 0);
    }

private:
    // Feed values are mostly short numbers: those live in the entry itself,
    // so an update reads a few cache lines of its symbol; longer ones aside.
    static constexpr size_t kInlineText = 12;
    static constexpr uint8_t kLongText = 0xFF;
    struct ItemEntry {
        uint16_t item;
        uint8_t size; // kLongText: the text is in m_longTexts
        char text[kInlineText + 1];
    };

    // A symbol's usual items are kept in its record, so the record and its
    // items are one block of memory the look-up asks for at once; more than
    // these move to a list of their own.
    static constexpr size_t kInlineItems = 24;

    ItemEntry* Find(uint16_t item);
    ItemEntry* Find(uint16_t item, uint16_t* hint);
    const ItemEntry* Find(uint16_t item) const;
    ItemEntry* Insert(ItemEntry* at, uint16_t item);
    void Store(uint16_t item, const std::string& text);
    void Assign(ItemEntry& entry, const std::string& text);
    std::string_view Text(const ItemEntry& entry) const;

    // What every update reads comes first, then the items kept here; what
    // few updates read follows them.
    ItemEntry* m_items = m_inlineItems; // sorted by item number
    uint32_t m_itemCount = 0;
    uint32_t m_itemCapacity = kInlineItems;
    double m_high = 0; // 0: not yet set
    double m_low = 0;
    ItemEntry m_inlineItems[kInlineItems];
    std::unique_ptr<ItemEntry[]> m_movedItems;
    std::unordered_map<uint16_t, std::string> m_longTexts;
    size_t m_heapBytes = 0; // of the moved items and the long texts
    // Made with the first tick, so symbols without ticks stay small; a deque,
    // so a long day's ticks grow without moving.
    std::unique_ptr<std::deque<TickRecord>> m_ticks;
    // The cache's own bookkeeping of its whole bound: when the record was
    // made (0: not counted) and whether it is in the list of tick holders.
    uint64_t m_born = 0;
    bool m_holdsTicks = false;

    friend class QuoteStore;
    friend class CDataHandler;
};

// The symbols of one service and their records: a flat table of hash codes
// and records (linear probing), so finding a symbol reads a line of the table
// and then the record, with no chain of nodes between. Records stay where
// they are while stored.
class QuoteStore {
public:
    QuoteRecord* Find(std::string_view symbol);
    // Find in three steps, so the memory each needs is on the way while the
    // caller does other work between them: Ask gives the symbol's hash code
    // and asks for the table line where its search starts; Guess asks for
    // the record that code leads to without reading it (nullptr: no record
    // has the code, the symbol is not stored); Confirm gives what Find gives.
    size_t Ask(std::string_view symbol) const;
    const void* Guess(size_t hash) const;
    QuoteRecord* Confirm(const void* guess, std::string_view symbol);
    // The symbol must not be stored yet.
    QuoteRecord& Add(std::string_view symbol);
    // Removes every record whose symbol starts with prefix (every record
    // when whole) and appends their symbols to removed, in no order; ticks
    // gets the number of their ticks and bytes what they held (Bytes).
    void RemoveStartingWith(std::string_view prefix, bool whole, std::vector<std::string>& removed,
                            size_t* ticks = nullptr, size_t* bytes = nullptr);
    // Removes the record of the symbol made at born; false when there is
    // none (it went, or a later one took its symbol). ticks gets its ticks
    // and bytes what it held.
    bool Remove(std::string_view symbol, uint64_t born, size_t& ticks, size_t& bytes);
    // The memory a stored record takes with its symbol and its share of
    // the table.
    static size_t Bytes(std::string_view symbol, const QuoteRecord& record);
    // The record of the symbol made at born, nullptr when there is none.
    QuoteRecord* FindBorn(std::string_view symbol, uint64_t born)
    {
        QuoteRecord* r = Find(symbol);
        return r && r->m_born == born ? r : nullptr;
    }

private:
    // On a line of its own: the symbol, the record's header and its usual
    // items fill a known number of lines.
    struct alignas(64) Entry {
        std::string symbol;
        QuoteRecord record;
    };
    struct Slot {
        size_t hash = 0;
        std::unique_ptr<Entry> entry;
    };
    size_t Home(size_t hash) const { return size_t((uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> m_shift) & m_mask; }
    void Place(Slot slot);
    void Grow();

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    unsigned m_shift = 64;
    size_t m_count = 0;
};
