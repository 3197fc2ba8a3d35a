#pragma once
// Domestic futures, futures spreads and options: the instruments, their price
// ladders, the lists they are filed in with their keys and finders, and the
// option-chain indexes of a product family. Everything lives for the whole
// run and is touched on the main thread only.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>
#include "model/market/FtrIds.h"
#include "common/KeyedList.h"
#include "common/MainThreadCheck.h"
#include "model/market/QuoteDefs.h"

class TContract;
class TFlowGroup;
class TStk;
class TFtr;
class TOpt;
enum TIVType : int;

// A stamp no list of the process has had before: a list takes one when made
// and at every change, so a stamp kept elsewhere names one list as it was,
// even after that list is freed and another made at its address.
uint64_t NextInstrumentListStamp();

// A string-keyed list of instruments. Sorted lists keep key order, unsorted
// ones arrival order; equal keys keep arrival order and the first one is what
// a look-up finds. Look-ups by key go through a hash index; a sorted list
// orders itself lazily, so filing a whole base file costs n log n however the
// file is ordered. Keys compare without regard to case. With Owns the list
// owns its items (TOwningInstrumentList), else it only points at them
// (TKeyedInstrumentList).
template <typename T, bool Owns>
class TInstrumentList {
public:
    // What AddItem takes: the item itself, or a pointer to it.
    using Held = std::conditional_t<Owns, std::unique_ptr<T>, T*>;

    explicit TInstrumentList(bool sorted = false, Duplicates dup = Duplicates::Accept)
        : sorted_(sorted),
          dup_(dup),
          changes_(NextInstrumentListStamp())
    {
    }
    virtual ~TInstrumentList() = default;
    TInstrumentList(const TInstrumentList&) = delete;
    TInstrumentList& operator=(const TInstrumentList&) = delete;

    int Count() const { return int(items_.size()); }
    bool Sorted() const { return sorted_; }
    // Switching sorting off keeps the present order from then on.
    void SetSorted(bool sorted)
    {
        if (sorted == sorted_) return;
        if (!sorted) ensureOrder();
        sorted_ = sorted;
        if (sorted_) orderDirty_ = true;
    }

    const QString& Key(int i) const
    {
        ensureOrder();
        return items_.at(size_t(i)).key;
    }
    // nullptr outside the list.
    T* Item(int i) const
    {
        if (i < 0 || i >= Count()) return nullptr;
        ensureOrder();
        return raw(items_[size_t(i)].obj);
    }
    // The first item filed under the key, nullptr when none.
    T* Find(const QString& key) const { return index_.value(norm(key), nullptr); }
    // Position of the first item under the key, -1 when none.
    int IndexOf(const QString& key) const
    {
        T* obj = Find(key);
        return obj ? IndexOfItem(obj, key) : -1;
    }
    int IndexOfItem(const T* obj) const
    {
        ensureOrder();
        for (size_t i = 0; i < items_.size(); ++i)
            if (raw(items_[i].obj) == obj) return int(i);
        return -1;
    }

    // Files the item and returns it; nullptr when an equal key is ignored
    // (an owning list frees the item, a pointing one leaves it alone). A list
    // that rejects duplicates throws EListDuplicate (an owning list has freed
    // the item by then). Copy a key held by the item before the call.
    T* AddItem(const QString& key, Held obj)
    {
        QEL_ASSERT_MAIN_THREAD();
        const QString k = norm(key);
        const bool present = index_.contains(k);
        if (present && sorted_ && dup_ == Duplicates::Error) throw EListDuplicate();
        if (present && sorted_ && dup_ == Duplicates::Ignore) return nullptr;
        T* item = raw(obj);
        if (!present) index_.insert(k, item);
        changes_ = NextInstrumentListStamp();
        if (sorted_ && !items_.empty() && !orderDirty_ && items_.back().nkey > k) orderDirty_ = true;
        items_.push_back(Entry{key, k, std::move(obj), seq_++});
        return item;
    }
    // Removes the item (every entry of it); an owning list frees it.
    void RemoveItem(T* obj)
    {
        // An owning list frees the item once its entries are gone.
        [[maybe_unused]] Held removed{};
        for (size_t i = 0; i < items_.size();) {
            if (raw(items_[i].obj) == obj) {
                const QString k = items_[i].nkey;
                removed = std::move(items_[i].obj);
                items_.erase(items_.begin() + std::ptrdiff_t(i));
                reindexKey(k);
                changes_ = NextInstrumentListStamp();
            } else {
                ++i;
            }
        }
    }
    void Clear()
    {
        changes_ = NextInstrumentListStamp();
        index_.clear();
        orderDirty_ = false;
        // Emptied first, so an item going away never sees itself listed.
        std::vector<Entry> gone;
        gone.swap(items_);
    }
    void Reserve(int n)
    {
        items_.reserve(size_t(n));
        index_.reserve(n);
    }
    // The list's stamp (NextInstrumentListStamp), new at every change of the
    // items filed, so answers kept elsewhere know when to go.
    uint64_t Changes() const { return changes_; }

    // Item after / before obj, wrapping round; nullptr when obj is not filed.
    T* Next(const T* obj) const
    {
        const int i = IndexOfItem(obj);
        if (i < 0) return nullptr;
        return Item(i + 1 < Count() ? i + 1 : 0);
    }
    T* Prev(const T* obj) const
    {
        const int i = IndexOfItem(obj);
        if (i < 0) return nullptr;
        return Item(i > 0 ? i - 1 : Count() - 1);
    }

    template <typename Fn>
    void ForEach(Fn fn) const
    {
        ensureOrder();
        for (const auto& e : items_) fn(raw(e.obj));
    }

private:
    // nkey: the key as compared (upper case); for the keys' alphabet (letters,
    // digits, blanks, "/") its plain order is the order without regard to case.
    struct Entry {
        QString key;
        QString nkey;
        Held obj;
        uint64_t seq;
    };

    static T* raw(T* p) { return p; }
    static T* raw(const std::unique_ptr<T>& p) { return p.get(); }
    static QString norm(const QString& key)
    {
        // Keys are mostly upper-case ASCII already: share them instead of
        // copying. Qt's scans: a loop here would run for every look-up.
        if (QtPrivate::isAscii(QStringView(key)) && key.isUpper()) return key;
        return key.toUpper();
    }
    void ensureOrder() const
    {
        if (!orderDirty_) return;
        std::stable_sort(items_.begin(), items_.end(), [](const Entry& a, const Entry& b) { return a.nkey < b.nkey; });
        orderDirty_ = false;
    }
    int IndexOfItem(const T* obj, const QString& key) const
    {
        ensureOrder();
        if (sorted_) {
            // Halving to the first equal key, then along the equal run.
            const QString k = norm(key);
            auto it = std::lower_bound(items_.begin(), items_.end(), k,
                                       [](const Entry& e, const QString& nk) { return e.nkey < nk; });
            for (; it != items_.end() && it->nkey == k; ++it)
                if (raw(it->obj) == obj) return int(it - items_.begin());
        }
        return IndexOfItem(obj);
    }
    void reindexKey(const QString& k)
    {
        index_.remove(k);
        // The first remaining entry under the key (arrival order) takes over.
        const Entry* best = nullptr;
        for (const auto& e : items_)
            if (e.nkey == k && (!best || e.seq < best->seq)) best = &e;
        if (best) index_.insert(k, raw(best->obj));
    }

    mutable std::vector<Entry> items_;
    QHash<QString, T*> index_;
    mutable bool orderDirty_ = false;
    bool sorted_;
    Duplicates dup_;
    uint64_t seq_ = 0;
    uint64_t changes_;
};

template <typename T>
using TKeyedInstrumentList = TInstrumentList<T, false>;
template <typename T>
using TOwningInstrumentList = TInstrumentList<T, true>;

// ---- Instruments ------------------------------------------------------------

// Base of domestic and foreign futures and options.
class TFtrOpt : public TQuote {
public:
    TFtrOpt();
    ~TFtrOpt() override;

    // Further virtual operations of derivatives (after CreatePriceList).
    virtual void WriteDirty(bool v) = 0;
    // Rebuilds a ladder that was already built. A class without its own
    // version raises the abstract-call error.
    virtual void UpDatePriceList();
    // Highest ladder price not above / lowest not below price; 0 when none.
    virtual Currency GetLowerValidPrice(Currency price);
    virtual Currency GetHigherValidPrice(Currency price);

    // The dirty flag of a derivative, separate from the quote's own.
    bool Dirty() const { return FFODirty; }

    // Tick at the reference price.
    Currency GetPriceStep();
    // "%.4g" of the price; empty for 0.
    static QString GetPriceString(Currency price);
    // 0 no trade, 1 normal, 2 at the ceiling, 3 locked limit-up, 4 at the
    // floor, 5 locked limit-down.
    int GetPriceState(const TTick* tick) const;

    Currency Amplitude() const;
    Currency PercentChange() const;
    // Last minus reference while there is a last price, else 0.
    Currency PriceDiff() const;
    // Valuation price (see the source for the order of preference).
    Currency CallPrice() const;
    Currency RealCallPrice() const { return FCallPrice; }
    void SetCallPrice(Currency v);

    TContract* Contract() const { return FContract; }
    void SetContract(TContract* c) { FContract = c; }

    // Volume counters of a derivative, kept apart from the quote's own.
    int OldTradeShares() const { return FOldTradeShares2; }
    void SetOldTradeShares(int v) { FOldTradeShares2 = v; }
    int TradeOrders() const { return FTradeOrders; }
    void SetTradeOrders(int v) { FTradeOrders = v; }
    int BidTradeShares() const { return FBidTradeShares2; }
    void SetBidTradeShares(int v) { FBidTradeShares2 = v; }
    int AskTradeShares() const { return FAskTradeShares2; }
    void SetAskTradeShares(int v) { FAskTradeShares2 = v; }
    int MidTradeShares() const { return FMidTradeShares; }
    void SetMidTradeShares(int v) { FMidTradeShares = v; }
    int OpenShares() const { return FOpenShares; }
    void SetOpenShares(int v) { FOpenShares = v; }

    // Implied volatility; nothing fills it.
    Currency cIV() const { return FIV; }
    void SetcIV(Currency v) { FIV = v; }

    TDateTime ReqTime() const { return FReqTime; }
    void SetReqTime(TDateTime t)
    {
        FReqTime = t;
        FReqDirty = true;
    }
    int Duration() const { return FDuration; }
    void SetDuration(int d) { FDuration = d; }
    bool ReqDirty() const { return FReqDirty; }
    void SetReqDirty(bool v) { FReqDirty = v; }

    const QString& StkId() const { return FStkId; }
    void SetStkId(const QString& id) { FStkId = id; }

    int VBuyShares() const { return FVBuyShares; }
    void SetVBuyShares(int v);
    int VSellShares() const { return FVSellShares; }
    void SetVSellShares(int v);
    Currency VBidPrice() const { return FVBidPrice; }
    void SetVBidPrice(Currency v);
    Currency VAskPrice() const { return FVAskPrice; }
    void SetVAskPrice(Currency v);
    const QString& VBidPriceStr() const { return FVBidPriceStr; }
    const QString& VAskPriceStr() const { return FVAskPriceStr; }

    const QString& OpenPriceStr() const { return FOpenPriceStr; }
    const QString& HighPriceStr() const { return FHighPriceStr; }
    const QString& LowPriceStr() const { return FLowPriceStr; }

    // Price texts of the book levels, written by the quote sources.
    QString FBidPriceStr, FBidPriceStrs[4], FAskPriceStr, FAskPriceStrs[4];
    QString FOpenPriceStr, FHighPriceStr, FLowPriceStr;

    int Locator = 0; // decimal locator of the quote records
    int BlinkOn = 0; // blink counter of the windows
    bool IsMyFtrOpt = false;
    bool MMQuote = false;
    bool MMQuoteTmp = false;
    TStk* Stk = nullptr; // underlying stock (stock futures and options)
    TFlowGroup* FlowGroup = nullptr;
    TDateTime UTime = 0; // last feed update
    QString YYMM;
    QString YYYYMM;

protected:
    // Builds the ladder from floor to ceiling with the tick at each price.
    void BuildLadder(const std::function<Currency(Currency)>& stepAt);
    Currency LowerOnLadder(Currency price) const;
    Currency HigherOnLadder(Currency price) const;
    void WriteDirtyBlink(bool v);

    TContract* FContract = nullptr;
    int FOldTradeShares2 = 0;
    int FTradeOrders = 0;
    int FBidTradeShares2 = 0;
    int FAskTradeShares2 = 0;
    int FMidTradeShares = 0;
    int FOpenShares = 0;
    Currency FIV;
    TDateTime FReqTime = 0;
    int FDuration = 0;
    bool FReqDirty = false;
    bool FFODirty = false;
    QString FStkId;
    int FVBuyShares = 0;
    int FVSellShares = 0;
    Currency FVBidPrice;
    Currency FVAskPrice;
    QString FVBidPriceStr;
    QString FVAskPriceStr;
    Currency FCallPrice;
};

// A future, or a futures spread.
class TFtr : public TFtrOpt {
public:
    // From a line of the futures base file (see Contracts.h); throws
    // EParseError for a price field that is not a number.
    explicit TFtr(const QByteArray& p08Line);
    // From a long id and a contract month.
    TFtr(const QString& id, const QString& yyyymm);
    // A spread of two listed legs: near and far (std::invalid_argument when one is missing).
    TFtr(TFtr* nearLeg, TFtr* farLeg);
    // A spread first seen on the feed: its exchange symbol, the 0-based
    // position of "/" in it and the near leg.
    TFtr(const QString& symbol, int slashPos, TFtr* nearLeg);
    ~TFtr() override;

    // Takes a newer base-file line of the same product; throws
    // EParseError (nothing changed) for a field that is not a number.
    void UpdateP08(const QByteArray& p08Line);
    void UpdateTimeToMaturity();

    void CreatePriceList() override;
    void CreatePriceList2();
    void BuildPriceList() override;
    void WriteDirty(bool v) override { WriteDirtyBlink(v); }
    void UpDatePriceList() override;
    Currency GetLowerValidPrice(Currency price) override { return LowerOnLadder(price); }
    Currency GetHigherValidPrice(Currency price) override { return HigherOnLadder(price); }

    QString FullID() const override;
    QString GetIDFormat1() const override;
    QString GetNameFormat1() const override;

    QString MY() const { return YYYYMMToMY(YYYYMM); }
    QString LongId() const { return Id + u'-' + YYYYMM; }
    QString DispName() const;
    QString DNTradingName() const;
    int MOdrQty() const;
    bool CanMQuote() const;
    int WorkingDays() const { return FWorkingDays; }
    double TimeToMaturity() const { return FTimeToMaturity; }

    QString Id;           // long product id, unpadded ("FITX"); a feed spread: its symbol
    QString NewId;        // exchange symbol ("TXFA6")
    QString NewId3;       // short code ("TXF")
    QString YYYYMM2;      // far month of a spread
    QString IdYYYYMM;     // key: padded long id + YYYYMM
    QString Id20YYYYMM;   // key of a spread
    KeyedList<TOpt> Opts; // filled by nothing here
    Currency PriceStep = Currency(1);
    bool isFtr2 = false;
    TFtr* FtrA = nullptr; // near leg (not owned)
    TFtr* FtrB = nullptr; // far leg (not owned)

private:
    void ApplyP08Prices(const QByteArray& line, bool logFlowGroupMiss);
    int FWorkingDays = 0;
    double FTimeToMaturity = 0;
};

// An option.
class TOpt : public TFtrOpt {
public:
    TOpt(const QString& id, Currency strike, TCP cp, const QString& yyyymm);
    // From a line of the options base file; throws EParseError when
    // the reference price is not a number.
    explicit TOpt(const QByteArray& p08Line);
    ~TOpt() override;

    // Takes a newer base-file line; every price field must be a number
    // (EParseError, nothing changed).
    void UpdateP08(const QByteArray& p08Line);
    void UpdateTimeToMaturity();
    void UpdateTargetFtr() {}

    void CreatePriceList() override;
    void WriteDirty(bool v) override { WriteDirtyBlink(v); }
    void UpDatePriceList() override;
    Currency GetLowerValidPrice(Currency price) override { return LowerOnLadder(price); }
    Currency GetHigherValidPrice(Currency price) override { return HigherOnLadder(price); }

    QString FullID() const override { return Id10(); }
    QString GetIDFormat1() const override;
    QString GetNameFormat1() const override;

    QString Id10() const;
    QString CPStr() const { return CP == cpCall ? QStringLiteral("C") : QStringLiteral("P"); }
    QString DispName() const;
    QString LongId() const;
    QString DNTradingName() const;
    // The option of the same series with the other kind (from OptList).
    TOpt* RvrOpt();
    TFtr* TargetFtr() const { return FTargetFtr; }
    void SetTargetFtr(TFtr* f) { FTargetFtr = f; }
    int WorkingDays() const { return FWorkingDays; }
    double TimeToMaturity() const { return FTimeToMaturity; }

    // Pricing from the family's settings and the current quotes (OptionPricing.cpp).
    double TimeDecay() const;
    double FairPrice(double vol) const;
    double GetIV(TIVType kind) const;
    double DeltaVol() const;
    double VegaVol() const;
    double Delta() const;
    double Gamma() const;
    double Vega() const;
    double Theta() const;
    double TargetPrice() const;
    double UnderLyingPriceIV() const;
    double UnderLyingPriceDelta() const;
    double UnderLyingPriceVega() const;

    Currency SPrice() const { return FSPrice; }
    const QString& SPriceStr() const { return FSPriceStr; }
    const QString& SPRice_locator() const { return FSPRice_locator; }

    int FAdj = 0; // points added to the underlying future's price
    QString Id;   // short code of the option product ("TXO")
    TCP CP = cpCall;
    TStk* TargetStk = nullptr;
    int MonthIdx = 0;
    int RowOfSPrice = 0;
    Currency PriceStep = Currency(1);

private:
    int FWorkingDays = 0;
    double FTimeToMaturity = 0;
    TOpt* FRvrOpt = nullptr;
    Currency FSPrice;
    QString FSPriceStr;
    QString FSPRice_locator;
    TFtr* FTargetFtr = nullptr;
    // Id10 as last made, with what it was made of (it is asked for on every filing).
    struct Id10Cache {
        QString id, yyyymm, locator, id10;
        TCP cp = cpFtr;
        Currency strike;
        bool valid = false;
    };
    mutable Id10Cache FId10;
};

// Tick of a future at a price; a spread uses its near leg. The result is also
// kept in PriceStep of the future the rules were applied to.
Currency GetFtrPriceStep(TFtr* ftr, Currency price);
Currency GetOptPriceStep(const TOpt* opt, Currency price);

// ---- Lists --------------------------------------------------------------

// Futures and options of the windows' own lists; points at them.
class TFtrOptList : public TKeyedInstrumentList<TFtrOpt> {
public:
    explicit TFtrOptList(bool sorted = false)
        : TKeyedInstrumentList<TFtrOpt>(sorted, sorted ? Duplicates::Ignore : Duplicates::Accept)
    {
    }
    void AddFtrOpt(const QString& key, TFtrOpt* item) { AddItem(key, item); }
    void DelFtrOpt(TFtrOpt* item) { RemoveItem(item); }
    TFtrOpt* GetFtrOpt(int i) const { return Item(i); }
    TFtrOpt* GetNextFtrOpt(const TFtrOpt* item) const { return Next(item); }
    TFtrOpt* GetPrevFtrOpt(const TFtrOpt* item) const { return Prev(item); }
};

// Futures (or spreads); the list owns them.
class TFtrList : public TOwningInstrumentList<TFtr> {
public:
    explicit TFtrList(bool sorted = false)
        : TOwningInstrumentList<TFtr>(sorted, sorted ? Duplicates::Ignore : Duplicates::Accept)
    {
    }

    // Under KeyOf. Returns the future filed under that key: this one, or in
    // a sorted list the one already there (this one is then freed).
    TFtr* AddFtr(std::unique_ptr<TFtr> ftr);
    // Id20YYYYMM for a spread (an Id with "/" and a spread key), else
    // IdYYYYMM: a future read from a P08 line whose code holds "/" has no
    // spread key and is found by its month like any other.
    static QString KeyOf(const TFtr* ftr);
    // By long id (padded here) and contract month.
    TFtr* FindFtr(const QString& id, const QString& yyyymm) const;
    // By exchange symbol: "TXFA6", the nearest-month requests "TXF&" / "TXF@",
    // or a spread key with "/" as filed.
    TFtr* FindFtrByNewId(const QString& newId) const;
    TFtr* GetFtr(int i) const { return Item(i); }
    // FindFtrByNewId without the answers kept (what it keeps).
    TFtr* FindFtrByNewIdAfresh(const QString& newId) const;
    // A stamp (NextInstrumentListStamp) that stays while FindFtrByNewId of a
    // symbol of five to nine characters answers as before: new when the list
    // changes or the year turns. Answers kept under it may be used while it
    // stays.
    uint64_t SymbolAnswersStamp() const;
    // Fills list (sorted, no duplicates) with the months of the futures whose Id equals id.
    void GetYYMMById(const QString& id, QStringList& list) const;
    void GetYYYYMMById(const QString& id, QStringList& list) const;

private:
    // Answers of the look-ups the reports and the feed ask for each message,
    // kept while the list stays as it was (and, for symbols, the year).
    void KeepAnswersFresh() const;
    // The symbols' answers follow the year; see FindFtrByNewId.
    void KeepSymbolYear() const;
    struct MonthKey {
        QString id, yyyymm;
        bool operator==(const MonthKey&) const = default;
    };
    friend size_t qHash(const MonthKey& k, size_t seed) { return qHashMulti(seed, k.id, k.yyyymm); }
    mutable QHash<MonthKey, TFtr*> byMonth_;
    mutable QHash<QString, TFtr*> byNewId_;
    mutable uint64_t answersOf_ = ~uint64_t(0);
    mutable uint64_t symbolAnswers_ = 0;                   // SymbolAnswersStamp, new when byNewId_ is emptied
    mutable int64_t newIdsFromMs_ = 0, newIdsUntilMs_ = 0; // the year the symbols were read in
    mutable uint64_t yearClock_ = ~uint64_t(0);            // the clock source the year was read under
    mutable int lookupsSinceYear_ = 0;

public:
    // Product chooser texts, filled by the reference-data loader.
    KeyedList<QString> StkIdNames{true, Duplicates::Error};
    KeyedList<QString> IdNames{true, Duplicates::Error};
    KeyedList<QString> Ids{true, Duplicates::Error};
    QStringList BlinkQueue;
    QStringList DirtyQueue;
};

// Options keyed by Id10, with the strikes they have. TOptList owns its
// options (the program's list); TOptIndex only points at them (the chains
// of a family).
template <bool Owns>
class TOptListOf : public TInstrumentList<TOpt, Owns> {
    using Base = TInstrumentList<TOpt, Owns>;

public:
    using typename Base::Held;
    explicit TOptListOf(bool sorted = false) : Base(sorted, sorted ? Duplicates::Error : Duplicates::Accept) {}

    // Records the strike, then files under Id10; a duplicate Id10 in a sorted
    // list throws EListDuplicate. Returns the option filed.
    TOpt* AddOpt(Held opt);
    // First option in list order with equal Id, month, kind and strike.
    TOpt* FindOpt(const QString& id, const QString& yyyymm, Currency strike, TCP cp) const;
    // By Id10, or the nearest-month requests "TXO16500C&" / "TXO16500P@".
    TOpt* FindOptById10(const QString& id10) const;
    TOpt* GetOpt(int i) const { return this->Item(i); }
    void GetYYMMById(const QString& id, QStringList& list) const;

    // Distinct strikes as texts, in ascending order.
    const QStringList& SPrices() const { return FSPrices; }
    // Their keys ("%10.10d" of strike x 1000), same order.
    QStringList SortedSPriceKeys() const;

    KeyedList<QString> StkIdNames{true, Duplicates::Error};
    KeyedList<QString> IdNames{true, Duplicates::Error};
    QStringList BlinkQueue;
    QStringList DirtyQueue;

private:
    std::vector<int64_t> FSortedSPrices; // strike x 1000, ascending
    QStringList FSPrices;
};
using TOptList = TOptListOf<true>;
using TOptIndex = TOptListOf<false>;

// Option-chain indexes of a product family.
class TYYYYMMList;
class TYYMMList;
class TSPriceList;

class TYYYYMMOpts : public TOptIndex {
public:
    explicit TYYYYMMOpts(TYYYYMMList* owner) : TOptIndex(true), Owner(owner) {}
    TYYYYMMList* Owner;
};
class TYYMMOpts : public TOptIndex {
public:
    explicit TYYMMOpts(TYYMMList* owner) : TOptIndex(true), Owner(owner) {}
    TYYMMList* Owner;
};
class TSPriceOpts : public TOptIndex {
public:
    explicit TSPriceOpts(TSPriceList* owner) : TOptIndex(true), Owner(owner) {}
    TSPriceList* Owner;
};

// One option list per month (owned), keyed by YYYYMM.
class TYYYYMMList : public TOwningInstrumentList<TYYYYMMOpts> {
public:
    TYYYYMMList() : TOwningInstrumentList<TYYYYMMOpts>(true, Duplicates::Ignore) {}
    TYYYYMMOpts* YYYYMMOpts(const QString& yyyymm) const { return Find(yyyymm); }
    // The month's list, created and filed on first use.
    TYYYYMMOpts* Obtain(const QString& yyyymm);
};
class TYYMMList : public TOwningInstrumentList<TYYMMOpts> {
public:
    TYYMMList() : TOwningInstrumentList<TYYMMOpts>(true, Duplicates::Ignore) {}
    TYYMMOpts* YYMMOpts(const QString& yymm) const { return Find(yymm); }
    TYYMMOpts* Obtain(const QString& yymm);
};

// One option list per strike (owned), keyed by the strike text and kept in
// strike order.
class TSPriceList {
public:
    TSPriceList() = default;
    ~TSPriceList();
    TSPriceList(const TSPriceList&) = delete;
    TSPriceList& operator=(const TSPriceList&) = delete;

    int Count() const { return int(entries_.size()); }
    // Strike text of position i, in strike order.
    QString Strings(int i) const;
    TSPriceOpts* Item(int i) const;
    TSPriceOpts* SPriceOpts(const QString& strikeText) const;
    // Files a new strike list in strike order and takes it. A strike already
    // filed keeps its list (the new one is freed).
    TSPriceOpts* AddSPriceOpts(Currency strike, std::unique_ptr<TSPriceOpts> opts);
    TSPriceOpts* Obtain(Currency strike);

private:
    struct Entry {
        int64_t key;
        QString text;
        std::unique_ptr<TSPriceOpts> opts;
    };
    std::vector<Entry> entries_; // ascending key
};

// ---- Program-wide lists -------------------------------------------------------

// Created once at start (CreateFtrOptLists) and kept to the end; nullptr
// before. Each list owns its instruments.
extern TFtrList* FtrList;  // futures
extern TFtrList* Ftr2List; // spreads
extern TOptList* OptList;  // options

// Creates the three sorted lists when missing and lets FindQuote reach
// futures by exchange symbol and options by Id10.
void CreateFtrOptLists();
// Frees the three lists and their instruments, the unlisted ones below
// too (tests and shutdown).
void FreeFtrOptLists();

// Instruments that reports name and the lists lack, made once per name
// (the option's by its strike and side). Orders and positions point at them
// as at listed ones, so they live as long as the lists: FreeFtrOptLists
// frees them, once the books that point at them are gone.
TFtr* UnlistedFtr(const QString& id, const QString& yyyymm);
TOpt* UnlistedOpt(const QString& id, const QString& yyyymm, Currency strike, TCP cp);
