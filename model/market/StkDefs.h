#pragma once
// The securities side of the instrument model: stocks of the two exchanges,
// their level types and price ladders, the industry table, the stock lists
// and the one program-wide market that finds any stock by id.
#include "model/market/HashList.h"
#include "model/market/QuoteDefs.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

enum TStkMktType : uint8_t { smTse, smOtc };
enum TMarketType : uint8_t { mtTSE, mtOTC };
enum TMarkDayTrade : uint8_t { mdY, mdN, mdX };
enum TLevelType : uint8_t { ltNone, ltStock, ltWarrant, ltETF, ltTCBond, ltBond, ltOtherBond, ltFBond, ltCentralBond };
// clang-format off
enum TIndustryType : uint8_t {
    iiCement, iiFood, iiPlastic, iiText, iiElec, iiCable, iiChem, iiGlass, iiPaper, iiSteel,
    iiRubber, iiVehic, iiEtron, iiConstr, iiTrans, iiTour, iiBank, iiMerch, iiMix, iiOther,
    iiChemIndust, iiBio, iiOil, iiSemi, iiComputer, iiElecLight, iiNet, iiElecPart, iiElecCh,
    iiInfo, iiOElec, iiMgmt, iiNone
};
// clang-format on

struct TIndustry {
    TIndustryType IndustryType = iiNone;
    QString Name;
    QString ShortName;
    QString ID;
};
// The 33 industries in search order; the last ("00") is the default.
const std::vector<TIndustry>& IndustryTable();
// The first industry whose ID equals the text exactly, else the "00" record.
const TIndustry& FindIndustry(const QString& industryId);

// Classification of a security by its id (and industry id). A warrant
// found by its "G" and digit is logged unless logWarrant is false (the
// quote decoders classify on every record and write no log).
TLevelType GetLevelType(const QString& id, const QString& industryId, bool logWarrant = true);
// Blanks removed; a four-character result gets an ideographic space after
// its second character ('中華電信' -> '中華　電信').
QString FormatStkName(const QString& name);

// The values of one stock master record.
struct TStkMasterRec {
    TStkMktType MktType = smTse;
    QString Id; // six characters as received
    QString Name;
    Currency RefPrice;
    Currency CeilPrice;
    Currency FloorPrice;
    QString IndustryId;
    QString StkType;
    bool MarkM = false;
    char SetType = ' ';
    Currency ExHLimit;
    Currency ExLLimit;
    QString MarkW;
    QString MarkP;
    TMarkDayTrade MarkDayTrade = mdN;
};

// One security of the TSE or the OTC market. The stock has one reference
// price (the quote's) with the writer rules below; its dirty flag and tick
// list are its own, apart from the quote's.
class TStk : public TQuote {
public:
    // From a master record.
    TStk(TStkMktType mktType, const QString& id, const QString& name, Currency refPrice, Currency ceilPrice,
         Currency floorPrice, const QString& industryId, const QString& stkType, bool markM, char setType,
         Currency exHLimit, Currency exLLimit, const QString& markW, const QString& markP, TMarkDayTrade markDayTrade);
    explicit TStk(const TStkMasterRec& rec);
    // From id, name and company (emerging-market stocks).
    TStk(const QString& id, const QString& name, const QString& company);
    ~TStk() override;

    // Refreshes an existing stock from a master record; the quote's id and
    // what the quote sources wrote stay.
    void Update(TStkMktType mktType, const QString& id, const QString& name, Currency refPrice, Currency ceilPrice,
                Currency floorPrice, const QString& industryId, const QString& stkType, bool markM, char setType,
                Currency exHLimit, Currency exLLimit, const QString& markW, const QString& markP,
                TMarkDayTrade markDayTrade);
    void Update(const TStkMasterRec& rec);

    void CreatePriceList() override;
    virtual void Clear();

    QString FullID() const override { return Id; }
    QString GetIDFormat1() const override { return Id; }
    QString GetNameFormat1() const override { return Name(); }

    // Reference price: only a value above 0 that differs is taken; it sets
    // the text, empties the ladder and marks the stock dirty.
    void SetRefPrice(Currency v) override;
    const QString& RefPriceStr() const { return FRefPriceStr; }

    int PosNo() const { return FPosNo; }
    void SetPosNo(int v) { FPosNo = v; }
    int BuyShares() const { return FBuyShares; }
    void SetBuyShares(int v);
    int SellShares() const { return FSellShares; }
    void SetSellShares(int v);
    // Levels 2 to 5, i from 1 to 4 (outside: 0, writes ignored).
    int GetBuyVols(int i) const;
    int GetSellVols(int i) const;
    void SetBuyVols(int i, int v);
    void SetSellVols(int i, int v);
    // The stock's own dirty flag; setting it starts the blink.
    bool Dirty() const { return FStkDirty; }
    void SetDirty(bool v);
    // The stock's own tick list.
    TTicks& Ticks() { return FStkTicks; }
    const TTicks& Ticks() const { return FStkTicks; }
    // Shares per unit: 1000 when unset or not positive.
    int ExUnit() const { return EUnit > 0 ? EUnit : 1000; }
    void SetExUnit(int v) { EUnit = v; }
    int ChkEQTY() const { return FChkEQTY; }
    void SetChkEQTY(int v) { FChkEQTY = v > 0 ? v : 1000; }
    // (last - reference) x 100 / reference; 0 unless both are above 0.
    double PercentChange() const;
    // A limit-up of exactly 9995 marks the first five trading days.
    bool IsFirst5Days() const;

    // Master-record marks.
    QString MarkW, MarkP;
    bool MarkM = false;
    TMarkDayTrade MarkDayTrade = mdN;
    char SetType = ' ';
    // Margin-purchase (Cr) and short-sale (Db) attributes of the reference loaders.
    bool dnper = false, incr = false, indb = false, crdnper = false, dbdnper = false, deratio = false, CrD = false,
         DbD = false, CanCrDb = false, CrStop = false, DbStop = false;
    QString EKind;
    int CrQty = 0, DbQty = 0, CrRatio = 0, DbRatio = 0, CrStopQty = 0, DbStopQty = 0;
    QString LastBackDay;
    int CeilOpenCount = 0;
    int EUnit = 1000;
    QString TickNo;
    QString ftropt;
    bool IsEstk = false, IsMyEStk = false;
    QStringList Comps;
    QString Id;
    QString Id6;
    QString NamePacked;
    QString BPM;
    QString IdName;
    QString Id6Name;
    // Market byte for the windows (the quote's Mkt() is the order market).
    uint8_t MktByte = 0;
    TIndustry Industry;
    TLevelType LevelType = ltNone;
    QString StkType;
    bool Warning = false;
    int BlinkOn = 0;
    TDateTime TickTime = 0;
    int ListIdx = 0, LastOdrQty = 0, TmpInt = 0;
    std::vector<int> PTickRecs;
    TStkMktType MktType = smTse;
    bool IsWn = false, DispWn = false, DispWnStk = false;
    Currency WnSPrice;
    bool HasOdr = false, IsMyStk = false, IsTseAlarm = false, IsSelfAlarm = false, IsBLAlarm = false,
         ForeignStock = false;
    QString ExMoneyNo, ExMoneyName;
    Currency ExHLimit, ExLLimit;
    QString IndustryId;
    bool isT45 = false;
    // Pending exchange quote records of this stock (the quote worker's), as
    // received bytes behind their one-byte mark ('1' compressed, '0' plain).
    QList<QByteArray> FQuoteStrList;
    Currency OldBidPrice, OldAskPrice, OldSalPrice;

private:
    void SetNames(const QString& packedName);
    void ApplyMaster(TStkMktType mktType, const QString& id, const QString& name, Currency refPrice, Currency ceilPrice,
                     Currency floorPrice, const QString& industryId, const QString& stkType, bool markM, char setType,
                     Currency exHLimit, Currency exLLimit, const QString& markW, const QString& markP,
                     TMarkDayTrade markDayTrade);

    int FPosNo = -1;
    int FBuyShares = 0;
    int FBuyVols[4] = {};
    int FSellShares = 0;
    int FSellVols[4] = {};
    bool FStkDirty = false;
    TTicks FStkTicks;
    QString FRefPriceStr;
    int FChkEQTY = 0;

public:
    // Display texts of the book prices, levels 1 and 2-5, kept for the windows.
    QString FBidPriceStr, FBidPriceStrs[4], FAskPriceStr, FAskPriceStrs[4];
};

// Tick bands of a level type in hundredths of the currency unit: band i
// runs from bounds[i] to bounds[i + 1] by steps[i], a bound belonging to
// both its bands.
struct TTickBands {
    const int* bounds = nullptr;
    const int* steps = nullptr;
    int count = 0;
};
// False for level types without prices (ltNone and the foreign and central bonds).
bool LevelTickBands(TLevelType lt, TTickBands& bands);
// Up step from p and the next lower valid price below p for a level type;
// both 0 where the level type has no ladder.
Currency StkUpStep(TLevelType lt, Currency p);
Currency StkNextLower(TLevelType lt, Currency p);
// Fills a ladder for a level type (only prices above 0 are rungs of a stock).
void BuildStkLadder(TZVCurrList& ladder, TLevelType lt, Currency ref, Currency ceil, Currency floor);

// A hashed list of stocks under key texts; it points at them (the market
// owns them). A sorted
// list keeps one stock a key; an unsorted one (the queues) takes every add.
class TStkList : public THashStringList<TStk> {
public:
    explicit TStkList(bool needSort)
        : THashStringList<TStk>(needSort, needSort ? Duplicates::Ignore : Duplicates::Accept, false)
    {
    }
    int AddStk(const QString& key, TStk* stk) { return int(add(key, stk)); }
    TStk* GetStk(int i) const { return object(i); }
};

// Market-index record filled by the quote source (index record "T001").
class TMktInfo {
public:
    int Idx = 0, Val = 0, Shares = 0, Trades = 0;
    Currency FOpenPrice, FHighPrice, FLowPrice, FRefPrice, FSalPrice;
    int FTradeShares = 0;
    Currency FTradePrice, FMisPrice;
};

// The program-wide index record the quote source fills; lives for the run.
TMktInfo& GlobalMktInfo();

// Industry-index records; created by the communications form, filled by
// nothing. The list owns its records.
struct TIdxstry {
    QByteArray REC;
};
class TIdxList : public OwningKeyedList<TIdxstry> {
public:
    explicit TIdxList(bool sorted = false) : OwningKeyedList<TIdxstry>(sorted, Duplicates::Error, false) {}
};

// The program-wide container of every stock: four-digit ids in direct slots,
// others in special lists with a hash once switched on. The market owns the
// stocks; its lists and slots point at them.
class TMarket {
public:
    static constexpr int DirectSlots = 10000;

    TMarket();
    ~TMarket();
    TMarket(const TMarket&) = delete;
    TMarket& operator=(const TMarket&) = delete;

    // As a new market, without making its slots again (ResetQELObj).
    void Clear();

    // Takes the stock and files it; returns it.
    TStk* AddStk(std::unique_ptr<TStk> stk);
    // market -1 all, 0 TSE, 1 OTC; nullptr when absent.
    TStk* FindStk(const QString& id, int market = -1) const;
    // FindStk of a four-digit id, by the id's value (0-9999): no text needed.
    TStk* FindStkOfValue(int value) const
    {
        return value >= 0 && size_t(value) < FSlots.size() ? FSlots[size_t(value)] : nullptr;
    }
    void UpdateHash();
    void SetAutoHash();

    // The trade price of a compressed stock record, as text into priceText
    // (left unchanged when the record has no readable price).
    void Discompresswenlo(TStk* stk, const QByteArray& record, QString& priceText, bool getPrice) const;
    // Per-stock decoding hook of the quote worker: nothing to do here.
    void DecodeMessageQuota(bool compressed, TStk* stk, const QByteArray& record) {}

    TStkList& StkList() { return *FStkList; }
    TStkList& TseList() { return *FTseList; }
    TStkList& OtcList() { return *FOtcList; }
    TStkList& MyStkList() { return *FMyStkList; }
    TStkList& DirtyQueue() { return *FDirtyQueue; }
    TStkList& BlinkQueue() { return *FBlinkQueue; }
    const QString& TseStks(int pos) const;
    const QString& OtcStks(int pos) const;
    bool DateTimeRcvd = false;

private:
    std::vector<TStk*> FSlots;
    std::unique_ptr<TStkList> FSpecialStkList, FSpecialStkListTse, FSpecialStkListOtc;
    std::unique_ptr<TStkList> FStkList, FTseList, FOtcList;
    std::unique_ptr<TStkList> FMyStkList, FDirtyQueue, FBlinkQueue;
    std::vector<QString> FTseStks, FOtcStks;
    std::vector<int> FWritten;                 // indexes AddStk wrote into the three arrays above, for Clear
    std::vector<std::unique_ptr<TStk>> FOwned; // every stock added
};

// The global market, created at start and kept for the run; nullptr before.
TMarket* GlobalMarket();
void SetGlobalMarket(TMarket* market);
