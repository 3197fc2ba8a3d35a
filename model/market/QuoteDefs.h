#pragma once
// The quote model: the base of every tradable instrument (stocks, domestic
// and foreign futures and options), its ticks, its price ladder, the price
// colours and the look-up of any instrument by id.
//
// Writers change a value, and mark the quote dirty, only when the value really
// changes; the book quantities mark it on every write. Nothing clears the
// dirty flag again. Quotes are touched on the main thread only.
#include "common/Currency.h"
#include "common/DateTime.h"
#include "common/KeyedList.h"
#include "model/market/Phonics.h"
#include "model/market/ZVCurrList.h"
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// mkFOpt (foreign options) comes last so the older kinds keep their ordinals.
enum TQMarket : uint8_t { mkTse, mkOtc, mkELN, mkFtr, mkOpt, mkFtr2, mketf, mkFFtr, mkExChg, mtOther, mkFOpt };
// A price against the day's prices.
enum TPriceType : uint8_t { ptNone, ptFloor, ptDown, ptEven, ptUp, ptCeil };
// Side of a trade.
enum TTradeType : uint8_t { ttNone, ttBidTrade, ttAskTrade, ttMidTrade };
// Order market, shared with the trading records.
enum TOdrMkt : uint8_t { omStk, omFtr, omFtr2, omExFtr };

using TColor = uint32_t; // 0xBBGGRR like the windows' colours

// Foreground and background of the price states. Nothing in the system
// writes the table, so it ships with readable defaults (red for up, green
// for down, limit states on a filled background).
struct TPriceColorPair {
    TColor Fore = 0;
    TColor Back = 0;
};
struct TPriceColors {
    TPriceColorPair Ceil; // limit-up
    TPriceColorPair Up;
    TPriceColorPair Down;
    TPriceColorPair Floor; // limit-down
    TPriceColorPair Ref;   // reference price
    TPriceColorPair Even;  // unchanged
};
TPriceColors& PriceColors();
// Puts the readable defaults back (the program state does on destroy).
void ResetPriceColors();

class TTouch; // a locally kept conditional order (trading records)

// One trade.
class TTick {
public:
    uint16_t SeqNo = 0;
    TDateTime TickTime = 0;
    Currency BidPrice;
    Currency AskPrice;
    Currency SalPrice;
    int TickShares = 0;  // volume of the trade
    int TradeShares = 0; // total volume after it

    TTradeType TradeType() const;
};

// The recent ticks of one quote in arrival order (the last five), with
// totals, extremes and counts that run over the whole day. Entries are
// numbered by a running counter; order follows the number, not its text, so
// the 10,000th tick still comes after the 9,999th.
class TTicks {
public:
    static constexpr int KeepTicks = 5;

    TTicks() = default;
    ~TTicks() = default;
    TTicks(const TTicks&) = delete;
    TTicks& operator=(const TTicks&) = delete;

    // Takes the tick. Returns its index, or -1 (the tick freed) on failure.
    int AddTick(std::unique_ptr<TTick> tick);
    // The tick at index i (0 the oldest kept); nullptr outside the list.
    TTick* GetTick(int i) const;
    int Count() const { return int(ticks_.size()); }
    // Key text of entry i: its running number, at least four digits ("0001").
    QString Strings(int i) const;
    // Zeroes the day's figures and frees the ticks; the running number stays.
    void Clear();

    int cnt = 0; // running number, never reset
    int BidTradeShares() const { return FBidTradeShares; }
    int AskTradeShares() const { return FAskTradeShares; }
    int MidTradeShares() const { return FMidTradeShares; }
    Currency MinSalPrice() const { return FMinSalPrice; }
    Currency MaxSalPrice() const { return FMaxSalPrice; }
    int MaxTickShares() const { return FMaxTickShares; }
    int TouchHighCount() const { return FTouchHighCount; }

private:
    struct Entry {
        int no;
        std::unique_ptr<TTick> tick;
    };
    // At most KeepTicks + 1 entries; nothing is allocated before the first
    // tick, and most instruments of a day never see one.
    std::vector<Entry> ticks_;
    int FBidTradeShares = 0;
    int FAskTradeShares = 0;
    int FMidTradeShares = 0;
    Currency FMinSalPrice;
    Currency FMaxSalPrice;
    int FMaxTickShares = 0;
    int FTouchHighCount = 0;
};

class TQuote {
public:
    TQuote(TQMarket market, const QString& id, const QString& name, Currency refPrice, Currency ceilPrice,
           Currency floorPrice);
    // For the derivative classes, which set market, ids and prices themselves.
    TQuote();
    virtual ~TQuote();
    TQuote(const TQuote&) = delete;
    TQuote& operator=(const TQuote&) = delete;

    // Builds the price ladder; each instrument class has its own.
    virtual void CreatePriceList() = 0;
    // Builds the ladder when it is empty. Instruments with more than one way
    // to build (spread futures) choose in BuildPriceList.
    void CheckPriceL();
    virtual void BuildPriceList() { CreatePriceList(); }

    // Identity.
    TQMarket Market() const { return FMarket; }
    void SetMarket(TQMarket m) { FMarket = m; }
    const QString& ID() const { return FID; }
    const QString& ID6() const { return FID6; }
    // Sets the id (trimmed) and its six-byte form.
    void SetID(const QString& id);
    // The name as shown (Simplified Chinese when the program shows that).
    QString Name() const;
    const QString& RawName() const { return FName; }
    void SetName(const QString& name); // stored trimmed

    // Plain fields, written directly.
    Currency RefPrice() const { return FRefPrice; }
    // A stock keeps its writer rules here (one reference price per quote).
    virtual void SetRefPrice(Currency v) { FRefPrice = v; }
    Currency CeilPrice() const { return FCeilPrice; }
    void SetCeilPrice(Currency v) { FCeilPrice = v; }
    Currency FloorPrice() const { return FFloorPrice; }
    void SetFloorPrice(Currency v) { FFloorPrice = v; }
    Currency TradeValue() const { return FTradeValue; }
    void SetTradeValue(Currency v) { FTradeValue = v; }
    int OldTradeShares() const { return FOldTradeShares; }
    void SetOldTradeShares(int v) { FOldTradeShares = v; }
    int BidTradeShares() const { return FBidTradeShares; }
    void SetBidTradeShares(int v) { FBidTradeShares = v; }
    int AskTradeShares() const { return FAskTradeShares; }
    void SetAskTradeShares(int v) { FAskTradeShares = v; }

    // Book, level 0 the best; i from 0 to 4 (outside: 0, writes ignored).
    Currency BidPrice() const { return FBidPrices[0]; }
    Currency AskPrice() const { return FAskPrices[0]; }
    Currency GetBidPrices(int i) const;
    Currency GetAskPrices(int i) const;
    int BidQty() const { return FBidQtys[0]; }
    int AskQty() const { return FAskQtys[0]; }
    int GetBidQtys(int i) const;
    int GetAskQtys(int i) const;
    void SetBidPrices(int i, Currency v);
    void SetAskPrices(int i, Currency v);
    void SetBidPrice(Currency v) { SetBidPrices(0, v); }
    void SetAskPrice(Currency v) { SetAskPrices(0, v); }
    void SetBidQtys(int i, int v);
    void SetAskQtys(int i, int v);

    // Day prices and volumes.
    Currency SalPrice() const { return FSalPrice; }
    void SetSalPrice(Currency p);
    Currency OpenPrice() const { return FOpenPrice; }
    void SetOpenPrice(Currency v);
    Currency HighPrice() const { return FHighPrice; }
    void SetHighPrice(Currency v);
    Currency LowPrice() const { return FLowPrice; }
    void SetLowPrice(Currency v);
    TPriceType SalPriceType() const { return FSalPriceType; }
    void SetSalPriceType(TPriceType v);
    // Volume of the newest tick; else the stored one, or 0 on the day's first trade.
    int TickShares() const;
    void SetTickShares(int v);
    int TradeShares() const { return FTradeShares; }
    void SetTradeShares(int v);
    Currency TrySalPrice() const { return FTrySalPrice; }
    void SetTrySalPrice(Currency v);
    int TryTickShares() const { return FTryTickShares; }
    void SetTryTickShares(int v);
    bool Dirty() const { return FDirty; }
    void SetDirty(bool v);

    // Price texts: shortest decimal form ('12.5', '100', '0').
    QString RefPriceStr() const { return RefPrice().toString(); }
    QString SalPriceStr() const { return FSalPrice.toString(); }
    QString CeilPriceStr() const { return FCeilPrice.toString(); }
    QString FloorPriceStr() const { return FFloorPrice.toString(); }
    QString BidPriceStr() const { return FBidPrices[0].toString(); }
    QString AskPriceStr() const { return FAskPrices[0].toString(); }

    TPriceType GetPriceType(Currency price) const;
    void GetPriceColor(Currency price, TColor& fore, TColor& back, bool darkBackground) const;
    // Side of the last trade (the trial-match price while trial matching).
    TTradeType TradeType() const;
    // Last minus reference when both are above 0, else 0.
    Currency PriceDiff() const;
    TOdrMkt Mkt() const;

    // Display ids and names; each instrument class gives its own form.
    // A bare quote has none.
    virtual QString FullID() const { return QString(); }
    virtual QString GetIDFormat1() const { return QString(); }
    virtual QString GetNameFormat1() const { return Name(); }

    TTicks& Ticks() { return FTicks; }
    const TTicks& Ticks() const { return FTicks; }

    bool isTry = false; // trial matching in force (nothing traded yet today)
    // Conditional orders on this instrument. They stay for the run, disabled
    // ones too (OCO partners and the windows' cells point at them), and go
    // with the instrument.
    // Sorted, duplicates ignored, any case; set up where TQuote is made,
    // since only there is TTouch complete.
    OwningKeyedList<TTouch> TouchList;
    TZVCurrList PriceList;

protected:
    TQMarket FMarket = mtOther;
    QString FID;
    QString FID6;
    QString FName;
    Currency FRefPrice;
    Currency FSalPrice;
    Currency FOpenPrice;
    Currency FHighPrice;
    Currency FLowPrice;
    Currency FCeilPrice;
    Currency FFloorPrice;
    int FTickShares = 0;
    int FTradeShares = 0;
    int FOldTradeShares = 0;
    Currency FTradeValue;
    Currency FBidPrices[5];
    Currency FAskPrices[5];
    int FBidQtys[5] = {};
    int FAskQtys[5] = {};
    TPriceType FSalPriceType = ptNone;
    int FBidTradeShares = 0;
    int FAskTradeShares = 0;
    TTicks FTicks;
    Currency FTrySalPrice;
    int FTryTickShares = 0;
    bool FDirty = false;
};

// Where the look-up of an instrument by id reaches the derivative lists
// (futures by exchange symbol, options by ten-character id, foreign futures).
// Each list registers a finder at start; finders are asked in registration
// order after the stocks, and the first hit wins.
class IQuoteFinder {
public:
    virtual ~IQuoteFinder() = default;
    virtual TQuote* FindQuote(const QString& id) const = 0;
};
void RegisterQuoteFinder(IQuoteFinder* finder);
void UnregisterQuoteFinder(IQuoteFinder* finder);

// The instrument with that id: stocks of the global market first, then the
// registered finders; nullptr when nobody has it.
TQuote* FindQuote(const QString& id);
