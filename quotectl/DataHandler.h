// CDataHandler: the quote control's cache. It parses every feed message into
// the control's current record and keeps, per service 0 to 255, the quote
// items and ticks of each symbol and the market entries (status, date,
// symbol lists). Every operation holds the one lock for its whole run.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quotectl/QuoteCache.h"

// Results of the getters.
enum QuoteCacheResult : int {
    kQuoteCacheOk = 0,
    kQuoteSymbolNotCached = -5,
    kQuoteServiceOutOfRange = -10,
    kQuoteItemNotCached = -11, // also a tick index past the list
};

class CDataHandler {
public:
    // A list's symbols and a symbol's ticks are kept up to these; what a
    // record brings past them is dropped and counted.
    static constexpr size_t kMaxListSymbols = 200000;
    static constexpr size_t kMaxSymbolTicks = 1000000;
    // The whole cache keeps at most these symbols (all services) and ticks
    // (all symbols), far above what a trading day brings; past them the
    // oldest symbol, or the oldest ticks of the symbol that has held ticks
    // longest, make room, counted.
    static constexpr size_t kMaxQuotes = 400000;
    static constexpr size_t kMaxTicks = 10000000;
    // And at most this memory in all (symbols with their items and ticks,
    // market entries with their lists), also far above a trading day; past
    // it the oldest symbols make room, counted as above.
    static constexpr size_t kMaxBytes = size_t(512) << 20;

    CDataHandler();
    CDataHandler(size_t maxListSymbols, size_t maxSymbolTicks, size_t maxQuotes = kMaxQuotes,
                 size_t maxTicks = kMaxTicks, size_t maxBytes = kMaxBytes);
    virtual ~CDataHandler();
    CDataHandler(const CDataHandler&) = delete;
    CDataHandler& operator=(const CDataHandler&) = delete;

    // Parses one feed message into record (reused), updates the cache, and
    // gives the symbols whose quotes a status change removed (sorted) and,
    // for a type-22 record, its row texts in order.
    void ParseRecord(const uint8_t* data, size_t length, FeedRecord& record, std::vector<std::string>& clearedSymbols,
                     std::vector<std::string>& rows);

    // text gets at most 1199 characters.
    int GetItem(int service, const std::string& symbol, uint16_t item, std::string& text);
    int GetTickCount(int service, const std::string& symbol);
    int GetTick(int service, const std::string& symbol, TickRecord& tick, int index);
    // The "NORMAL" entry of service 1 or 2, or of service 8 for every other
    // service; the commodity is not looked at.
    bool GetMarketStatus(int service, const std::string& commodity, int16_t& status, std::string& date);
    // Services 1 and 2 only.
    bool GetSymbolList(int service, MarketInfo& info);
    // Not for services 1, 2 and 8.
    bool GetSymbolListByCommodity(int service, const std::string& commodity, MarketInfo& info);
    void SetSaveTick(uint8_t on);
    // Symbols and ticks dropped at their bounds so far (any thread).
    uint64_t DroppedEntries() const { return m_dropped.load(std::memory_order_relaxed); }
    // Symbols and ticks dropped as the oldest at the whole cache's bounds so
    // far (any thread).
    uint64_t EvictedEntries() const { return m_evicted.load(std::memory_order_relaxed); }
    // Fields dropped so far for their length (a tag, value, symbol or tick
    // number past its limit; any thread).
    uint64_t RefusedFields() const { return m_refused.load(std::memory_order_relaxed); }
    // The memory the cache holds as it counts it against its bound.
    size_t Bytes();

    // Applies the record's own fields (frame, sequence, type, service,
    // symbol); true when the field is not to be kept in the record.
    static bool SetRecordField(FeedRecord& record, uint16_t tag, std::string_view value);
    static double RoundTickValue(const char* text); // NUL-terminated
    static double RoundTickValue(const std::string& text) { return RoundTickValue(text.c_str()); }

private:
    using MarketStore = std::unordered_map<std::string, MarketInfo>;

    static uint16_t TagOf(std::string_view text);
    // The value [from, to) with every "=" left out (in m_valueText).
    [[gnu::noinline]] std::string_view ValueWithoutEquals(const char* from, const char* to);
    // A field of tag 55 or below: true when it is not to be kept in the
    // record (one of the record's own, or a symbol past its limit).
    [[gnu::noinline]] bool OwnField(FeedRecord& record, uint16_t tag, std::string_view value);
    // The field [from, to) without its end byte; eq its first "=" (nullptr
    // when none), moreEq whether another follows.
    [[gnu::always_inline]] inline void EndField(FeedRecord& record, std::vector<std::string>& rows, const char* from,
                                                const char* eq, const char* to, bool moreEq);
    void LookAhead(const FeedRecord& record);
    void UpdateCache(const FeedRecord& record, std::vector<std::string>& clearedSymbols);
    void UpdateQuote(const FeedRecord& record);
    void UpdateStatus(const FeedRecord& record, std::vector<std::string>& clearedSymbols);
    void ClearQuotes(const FeedRecord& record, std::vector<std::string>& clearedSymbols);
    void UpdateSymbolList(const FeedRecord& record);
    void UpdateSymbolListByCommodity(const FeedRecord& record);
    void UpdateTicks(const FeedRecord& record);
    void ParseTicks(QuoteRecord& quote, const FeedRecord& record, const std::string& text);
    // A new record, counted against the whole bound; the oldest goes first
    // when the cache is full.
    QuoteRecord& AddQuote(int service, const std::string& symbol);
    // A tick, counted against the whole bound; the oldest goes first when
    // the cache is full.
    void AppendTick(QuoteRecord& quote, int service, const std::string& symbol, const TickRecord& tick);
    // False when there is no symbol left to drop.
    bool DropOldestQuote();
    void DropOldestTick();
    // Forgets what the records removed from a store were counted for.
    void Forget(size_t quotes, size_t ticks, size_t bytes);
    // Makes room for bytes more by dropping the oldest symbols; false when
    // they do not fit even so.
    bool MakeRoom(size_t bytes);
    // The symbols of list (between "|") appended to symbols while they fit
    // their bound and the cache's; the rest dropped and counted.
    void AppendSymbols(const std::string& list, std::vector<std::string>& symbols);
    // Empties a list of symbols, forgetting their memory.
    void ClearSymbols(std::vector<std::string>& symbols);
    // A market entry made under key in store, when it fits the cache;
    // nullptr when it does not (counted).
    MarketInfo* AddMarket(MarketStore& store, const std::string& key, int32_t status, const std::string& date);
    void AppendSavedTick(const FeedRecord& record);
    QuoteRecord* FindQuote(int service, const std::string& symbol);

    std::mutex m_lock;
    std::array<QuoteStore, quotectl::kServiceCount> m_quotes;
    std::array<MarketStore, quotectl::kServiceCount> m_markets;
    uint8_t m_saveTick = 0;
    size_t m_maxListSymbols = kMaxListSymbols;
    size_t m_maxSymbolTicks = kMaxSymbolTicks;
    std::atomic<uint64_t> m_dropped{0};
    // The whole bound: the records in the order they were made and the
    // records in the order they began to hold ticks, each by service,
    // symbol and making number (an entry whose record went is skipped).
    struct Made {
        int service;
        uint64_t born;
        std::string symbol;
    };
    std::deque<Made> m_made;
    std::deque<Made> m_holders;
    uint64_t m_lastBorn = 0;
    size_t m_quoteCount = 0;
    size_t m_tickCount = 0;
    size_t m_maxQuotes = kMaxQuotes;
    size_t m_maxTicks = kMaxTicks;
    size_t m_bytes = 0;
    size_t m_maxBytes = kMaxBytes;
    std::atomic<uint64_t> m_evicted{0};
    std::atomic<uint64_t> m_refused{0};

    // Scan state of the message being parsed, kept to reuse its buffers.
    std::string m_valueText; // a value with "=" left out
    std::string m_tickPart;
    std::vector<uint16_t> m_itemHints; // per field of a quote: its item's last place
    size_t m_fieldCount = 0; // of the record's fields, those of this message
    // The quote of the record's service and symbol, looked up as soon as
    // both are known so its memory is on the way while the rest is parsed:
    // the table's line asked for at once, the record a few fields on, the
    // record read when the message is cut.
    enum class Ahead : uint8_t { None, Asked, Guessed, Found };
    Ahead m_ahead = Ahead::None;
    size_t m_aheadHash = 0;
    const void* m_guess = nullptr;
    // The field count at which the next step is taken.
    static constexpr size_t kNoStep = SIZE_MAX;
    size_t m_nextStep = kNoStep;
    QuoteRecord* m_aheadQuote = nullptr;
    void StepAhead(const FeedRecord& record);
    bool m_sawPrice = false;
    bool m_sawTotal = false;
};
