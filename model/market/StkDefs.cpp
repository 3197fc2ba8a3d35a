/*
 * Classifies stock ids into level types, derives tick sizes and price ladders from them, and holds
 * the stocks of a market. Id and industry give a stock its level type in ApplyMaster, the level
 * type picks a band table in LevelTickBands, and the step functions and BuildStkLadder work from
 * that table. TMarket owns its stocks and finds four-digit ids through a direct slot table and the
 * others through the special lists. AddStk and Clear have to run on the main thread, and Clear
 * destroys the stocks, so pointers from AddStk or FindStk end with it.
 */
#include "model/market/StkDefs.h"
#include "common/MainThreadCheck.h"
#include "common/AnsiCodec.h"
#include "model/market/Phonics.h"
#include "common/TextUtil.h"
#include "common/Sinks.h"
#include <algorithm>

// ---- Industries -----------------------------------------------------------

const std::vector<TIndustry>& IndustryTable()
{
    static const std::vector<TIndustry> table = {
        {iiCement, u"水泥工業"_qs, u"水泥"_qs, u"01"_qs},
        {iiFood, u"食品工業"_qs, u"食品"_qs, u"02"_qs},
        {iiPlastic, u"塑膠工業"_qs, u"塑膠"_qs, u"03"_qs},
        {iiText, u"紡織纖維"_qs, u"紡織"_qs, u"04"_qs},
        {iiElec, u"電機機械"_qs, u"電機"_qs, u"05"_qs},
        {iiCable, u"電器電纜"_qs, u"電纜"_qs, u"06"_qs},
        {iiChem, u"化學生技醫療"_qs, u"化學"_qs, u"07"_qs},
        {iiGlass, u"玻璃陶瓷"_qs, u"玻璃"_qs, u"08"_qs},
        {iiPaper, u"造紙工業"_qs, u"造紙"_qs, u"09"_qs},
        {iiSteel, u"鋼鐵工業"_qs, u"鋼鐵"_qs, u"10"_qs},
        {iiRubber, u"橡膠工業"_qs, u"橡膠"_qs, u"11"_qs},
        {iiVehic, u"汽車工業"_qs, u"汽車"_qs, u"12"_qs},
        {iiEtron, u"電子工業"_qs, u"電子"_qs, u"13"_qs},
        {iiConstr, u"建材營造"_qs, u"營造"_qs, u"14"_qs},
        {iiTrans, u"航運業"_qs, u"航運"_qs, u"15"_qs},
        {iiTour, u"觀光事業"_qs, u"觀光"_qs, u"16"_qs},
        {iiBank, u"金融保險"_qs, u"金融"_qs, u"17"_qs},
        {iiMerch, u"貿易百貨"_qs, u"百貨"_qs, u"18"_qs},
        {iiMix, u"綜合"_qs, u"綜合"_qs, u"19"_qs},
        {iiOther, u"其他"_qs, u"其他"_qs, u"20"_qs},
        {iiChemIndust, u"化學工業"_qs, u"化工"_qs, u"21"_qs},
        {iiBio, u"生技醫療"_qs, u"生技"_qs, u"22"_qs},
        {iiOil, u"油電燃氣"_qs, u"油燃"_qs, u"23"_qs},
        {iiSemi, u"半導體"_qs, u"半導"_qs, u"24"_qs},
        {iiComputer, u"電腦及週邊"_qs, u"電腦"_qs, u"25"_qs},
        {iiElecLight, u"光電"_qs, u"光電"_qs, u"26"_qs},
        {iiNet, u"通信網路"_qs, u"網路"_qs, u"27"_qs},
        {iiElecPart, u"電子零組件"_qs, u"電零"_qs, u"28"_qs},
        {iiElecCh, u"電子通路"_qs, u"電通"_qs, u"29"_qs},
        {iiInfo, u"資訊服務"_qs, u"資訊"_qs, u"30"_qs},
        {iiOElec, u"其他電子"_qs, u"電子"_qs, u"31"_qs},
        {iiMgmt, u"管理股票"_qs, u"管理"_qs, u"80"_qs},
        {iiNone, QString(), QString(), u"00"_qs},
    };
    return table;
}

const TIndustry& FindIndustry(const QString& industryId)
{
    const auto& table = IndustryTable();
    for (const TIndustry& ind : table)
        if (ind.ID == industryId) return ind;
    // The fallback is the last row, iiNone with id "00", so that row has to stay last in the
    // table.
    return table.back();
}

// ---- Level type -----------------------------------------------------------

// Decimal value of a text of ASCII digits; -1 when empty or anything else.
static int DigitsValue(const QString& s)
{
    // Empty gives -1 and not 0, so a missing number cannot pass a test such as R4 >= 0.
    if (s.isEmpty()) return -1;
    int v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9') return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

static bool InRange(QChar c, char lo, char hi) { return c >= QChar(lo) && c <= QChar(hi); }

// The first matching rule wins, so the order of the tests carries meaning. "2330" with industry
// "24" is a stock at the first test; "0050" with "00" has R4 = 50 and falls through to the ETF
// range; "00878" with "00" has R5 = 878 and becomes an ETF at the last test. An id that no rule
// takes ends as ltTCBond.
TLevelType GetLevelType(const QString& id, const QString& industryId, bool logWarrant)
{
    const int L = int(id.size());
    // R4, R5 and R6 are the first four, five and six characters as a number, or -1 when one of
    // them is no digit. R5 needs at least five characters and R6 exactly six, while R4 of a
    // shorter id takes what is there.
    const int R4 = DigitsValue(id.left(4));
    const int R5 = L >= 5 ? DigitsValue(id.left(5)) : -1;
    const int R6 = L == 6 ? DigitsValue(id) : -1;
    const QChar c1 = L >= 1 ? id[0] : QChar();
    const QChar c5 = L >= 5 ? id[4] : QChar();
    const QChar c6 = L >= 6 ? id[5] : QChar();

    if (R4 >= 1000 && R4 <= 9999 && !industryId.trimmed().isEmpty() && industryId != u"00") return ltStock;
    if (L == 5 && R4 > 0 && InRange(c5, 'A', 'E')) return ltStock;
    if (L == 6 && R4 >= 0 && c5 == u'G' && InRange(c6, 'A', 'C')) return ltStock;
    if (L == 6 && R4 >= 0 && c5 == u'G' && InRange(c6, 'X', 'Z')) return ltStock;
    if (L == 5 && R4 >= 0 && InRange(c5, 'L', 'Z')) return ltStock;
    if (L == 6 && R5 > 0 && c6 == u'T') return ltETF;
    // The limit of 2000 leaves higher numbers to the warrant range below: "03001P" has R5 = 3001
    // and comes out as ltWarrant.
    if (L == 6 && R5 > 0 && R5 < 2000 && c6 == u'P') return ltStock;
    if (L == 6 && R5 > 0 && c6 == u'S') return ltStock;
    if (L == 6 && R4 >= 0 && c5 == u'G' && InRange(c6, '1', '9')) {
        if (logWarrant) QelLog(EscapeControls(id) + u"=認股權憑證"_qs);
        return ltWarrant;
    }
    if (L == 6 && R4 >= 0 && c5 == u'G' && InRange(c6, 'D', 'L')) return ltTCBond;
    if (L == 6 && R4 >= 0 && c5 == u'F' && InRange(c6, '1', '9')) return ltTCBond;
    if (L == 5 && c5 == u'G') return ltStock;
    if (c1 == u'B') return ltBond;
    if (InRange(c1, 'A', 'Z')) return ltOtherBond;
    const bool len46 = L == 4 || L == 6;
    if (len46 && R4 >= 0 && R4 <= 49) return ltStock;
    if (len46 && R4 >= 9100 && R4 <= 9199) {
        // Of the G forms only a final 0 still reaches this test, as G1 to G9 have returned as
        // warrants above.
        if (L == 4 || (R6 >= 910000 && R6 <= 919999) || (c5 == u'G' && InRange(c6, '0', '9'))) return ltStock;
        return ltTCBond;
    }
    if (len46 && R4 >= 9300 && R4 <= 9499) return ltStock;
    if (len46 && R4 >= 50 && R4 <= 99) return ltETF;
    if (L >= 5 && R5 >= 3000 && R5 <= 9999) return ltWarrant;
    if (L >= 5 && R5 >= 70000 && R5 <= 73999) return ltWarrant;
    if (R5 >= 501 && R5 <= 999) return ltETF;
    return ltTCBond;
}

QString FormatStkName(const QString& name)
{
    QString s = name;
    s.remove(u' ');
    if (s.size() == 4) s.insert(2, QChar(0x3000));
    return s;
}

// ---- Stock ladder ---------------------------------------------------------

namespace {

// Band bounds and steps in hundredths of the currency unit, one table per
// level type: the ladders and the exchange records' tick walk share them.
const int kStockBounds[] = {0, 1000, 5000, 10000, 50000, 100000, 9999900};
// steps[i] applies from bounds[i] up to bounds[i + 1], so each bounds array has one entry more
// than its steps. For stocks, prices from 10.00 to 50.00 (1000 to 5000) move by 0.05.
const int kStockSteps[] = {1, 5, 10, 50, 100, 500};
const int kWarrantBounds[] = {0, 500, 1000, 5000, 10000, 50000, 9999900};
const int kWarrantSteps[] = {1, 5, 10, 50, 100, 500};
const int kEtfBounds[] = {0, 5000, 9999900};
const int kEtfSteps[] = {1, 5};
const int kTCBondBounds[] = {0, 15000, 100000, 9999900};
const int kTCBondSteps[] = {5, 100, 500};
const int kBondBounds[] = {0, 9999900};
const int kBondSteps[] = {5};
const int kOtherBondBounds[] = {0, 9999900};
const int kOtherBondSteps[] = {1};

// A price in hundredths of the currency unit.
constexpr Currency H(int64_t hundredths) { return Currency::fromRaw(hundredths * 100); }

} // namespace

// count is the number of steps, not of bounds, and has to follow the arrays when a band is added.
bool LevelTickBands(TLevelType lt, TTickBands& bands)
{
    switch (lt) {
    case ltStock: bands = {kStockBounds, kStockSteps, 6}; return true;
    case ltWarrant: bands = {kWarrantBounds, kWarrantSteps, 6}; return true;
    case ltETF: bands = {kEtfBounds, kEtfSteps, 2}; return true;
    case ltTCBond: bands = {kTCBondBounds, kTCBondSteps, 3}; return true;
    case ltBond: bands = {kBondBounds, kBondSteps, 1}; return true;
    case ltOtherBond: bands = {kOtherBondBounds, kOtherBondSteps, 1}; return true;
    default: bands = {}; return false;
    }
}

Currency StkUpStep(TLevelType lt, Currency p)
{
    TTickBands b;
    if (!LevelTickBands(lt, b)) return Currency();
    // The search starts at the top band, so a price on a bound takes the step of the band above
    // it: a stock at 10.00 goes up by 0.05, one at 9.99 by 0.01.
    int i = b.count - 1;
    while (i > 0 && p < H(b.bounds[i])) --i;
    return H(b.steps[i]);
}

Currency StkNextLower(TLevelType lt, Currency p)
{
    TTickBands b;
    if (!LevelTickBands(lt, b)) return Currency();
    // Within a band step down by its own step; from the band's lower bound
    // (or just above it) to the last price of the band below.
    for (int i = b.count - 1; i > 0; --i) {
        // At a stock's 10.00 bound, step is 0.05 and below is 0.01: 10.05 goes to 10.00, 10.00
        // goes to 9.99, and 9.99 passes neither test and leaves by the last line as 9.98.
        const Currency lo = H(b.bounds[i]), step = H(b.steps[i]), below = H(b.steps[i - 1]);
        if (p >= lo + step) return p - step;
        if (p > lo - below) return lo - below;
    }
    // Can reach zero or less (0.01 gives 0), so the caller has to test the result.
    return p - H(b.steps[0]);
}

void BuildStkLadder(TZVCurrList& ladder, TLevelType lt, Currency ref, Currency ceil, Currency floor)
{
    ladder.Clear();
    if (StkUpStep(lt, ref).isZero()) return; // no ladder for this level type
    const Currency zero;
    ladder.BeginUpdate();
    // A stock never trades at zero or below, whatever the limits say.
    for (Currency p = ref;;) {
        // The step is read anew at each price, so the walk changes pace at a bound: 9.99, 10.00,
        // 10.05.
        p = p + StkUpStep(lt, p);
        if (p > ceil) break;
        if (p > zero) ladder.Append(p);
    }
    // StkNextLower strictly falls and the walk stops below one hundredth, so the loop ends even
    // with a floor of zero.
    for (Currency p = ref; p >= H(1);) {
        p = StkNextLower(lt, p);
        if (floor > p) break;
        if (p > zero) ladder.Append(p);
    }
    // Both walks leave the reference price out; it is added once here, whether or not it lies
    // between the limits.
    if (ref > zero) ladder.Append(ref);
    ladder.EndUpdate();
}

// ---- TStk -----------------------------------------------------------------

TStk::TStk(TStkMktType mktType, const QString& id, const QString& name, Currency refPrice, Currency ceilPrice,
           Currency floorPrice, const QString& industryId, const QString& stkType, bool markM, char setType,
           Currency exHLimit, Currency exLLimit, const QString& markW, const QString& markP, TMarkDayTrade markDayTrade)
    // The reference price goes in through the stock's writer below.
    : TQuote(mktType == smOtc ? mkOtc : mkTse, id, name, Currency(), ceilPrice, floorPrice)
{
    isTry = false;
    // SetRefPrice, called in here, finds the zero reference price the base was given, so a
    // positive price counts as a change and sets the text and the dirty mark.
    ApplyMaster(mktType, id, name, refPrice, ceilPrice, floorPrice, industryId, stkType, markM, setType, exHLimit,
                exLLimit, markW, markP, markDayTrade);
    FPosNo = -1;
    Warning = false;
    DispWn = DispWnStk = false;
    EUnit = 1000;
    OldBidPrice = OldAskPrice = OldSalPrice = Currency();
    FOldTradeShares = 0;
}

TStk::TStk(const TStkMasterRec& r)
    : TStk(r.MktType, r.Id, r.Name, r.RefPrice, r.CeilPrice, r.FloorPrice, r.IndustryId, r.StkType, r.MarkM, r.SetType,
           r.ExHLimit, r.ExLLimit, r.MarkW, r.MarkP, r.MarkDayTrade)
{
}

TStk::TStk(const QString& id, const QString& name, const QString& company)
    : TQuote(mkTse, id, name, Currency(), Currency(), Currency())
{
    Comps << u"空白"_qs << company;
    Id = id.trimmed();
    Id6 = FixWidth(id, 6);
    Industry = FindIndustry(u"00"_qs);
    // Not in any exchange's position list.
    FPosNo = -1;
    SetNames(name);
    isT45 = false;
    isTry = false;
    OldBidPrice = OldAskPrice = OldSalPrice = Currency();
    FOldTradeShares = 0;
}

TStk::~TStk() = default;

void TStk::SetNames(const QString& packedName)
{
    NamePacked = packedName;
    BPM = QString::fromLatin1(GetPhonics(ToAnsi(NamePacked)));
    // IdName and Id6Name read Name() below, so SetName has to come first.
    SetName(FormatStkName(NamePacked));
    IdName = Id + u' ' + Name();
    Id6Name = Id6 + Name();
}

void TStk::ApplyMaster(TStkMktType mktType, const QString& id, const QString& name, Currency refPrice,
                       Currency ceilPrice, Currency floorPrice, const QString& industryId, const QString& stkType,
                       bool markM, char setType, Currency exHLimit, Currency exLLimit, const QString& markW,
                       const QString& markP, TMarkDayTrade markDayTrade)
{
    MktType = mktType;
    Id6 = id;
    Id = id.trimmed();
    Industry = FindIndustry(industryId);
    IndustryId = industryId;
    // Both kinds of blank go out, because FormatStkName removes only plain blanks and would count
    // a remaining wide blank as one of the four characters it looks for.
    QString packed = name;
    packed.remove(u' ');
    packed.remove(QChar(0x3000));
    SetNames(packed);
    StkType = stkType;
    LevelType = GetLevelType(Id, industryId);
    FCeilPrice = ceilPrice;
    FFloorPrice = floorPrice;
    // Goes through the setter, so a new reference price also empties the ladder; zero or less
    // leaves the previous price.
    SetRefPrice(refPrice);
    MarkM = markM;
    MarkDayTrade = markDayTrade;
    MarkW = markW;
    MarkP = markP;
    SetType = setType;
    ExHLimit = exHLimit;
    ExLLimit = exLLimit;
}

// Replaces the master data only; ticks, volumes and trade prices stay. The market's look-up tables
// are not touched, so id must be the one the stock was filed under.
void TStk::Update(TStkMktType mktType, const QString& id, const QString& name, Currency refPrice, Currency ceilPrice,
                  Currency floorPrice, const QString& industryId, const QString& stkType, bool markM, char setType,
                  Currency exHLimit, Currency exLLimit, const QString& markW, const QString& markP,
                  TMarkDayTrade markDayTrade)
{
    ApplyMaster(mktType, id, name, refPrice, ceilPrice, floorPrice, industryId, stkType, markM, setType, exHLimit,
                exLLimit, markW, markP, markDayTrade);
}

void TStk::Update(const TStkMasterRec& r)
{
    Update(r.MktType, r.Id, r.Name, r.RefPrice, r.CeilPrice, r.FloorPrice, r.IndustryId, r.StkType, r.MarkM, r.SetType,
           r.ExHLimit, r.ExLLimit, r.MarkW, r.MarkP, r.MarkDayTrade);
}

// Built from the fields as they are now. SetRefPrice empties the list when the price changes, and
// it takes another call to fill it.
void TStk::CreatePriceList() { BuildStkLadder(PriceList, LevelType, FRefPrice, FCeilPrice, FFloorPrice); }

void TStk::Clear()
{
    FStkTicks.Clear();
    Warning = false;
    SetRefPrice(Currency());
    FBuyShares = 0;
    FSellShares = 0;
    SetSalPrice(Currency());
    FRefPriceStr = FRefPrice.isZero() ? QString() : FRefPrice.toString();
    CeilOpenCount = 0;
    FStkDirty = false;
}

void TStk::SetRefPrice(Currency v)
{
    if (v == FRefPrice || v <= Currency()) return;
    FRefPrice = v;
    FRefPriceStr = v.toString();
    PriceList.Clear();
    SetDirty(true);
}

void TStk::SetBuyShares(int v)
{
    if (FBuyShares == v) return;
    FBuyShares = v;
    SetDirty(true);
}

void TStk::SetSellShares(int v)
{
    if (FSellShares == v) return;
    FSellShares = v;
    SetDirty(true);
}

// Levels count from 1 to 4 and are stored at index 0 to 3; outside them reads give 0 and writes
// are ignored.
static bool ValidVolLevel(int i) { return i >= 1 && i <= 4; }

int TStk::GetBuyVols(int i) const { return ValidVolLevel(i) ? FBuyVols[i - 1] : 0; }
int TStk::GetSellVols(int i) const { return ValidVolLevel(i) ? FSellVols[i - 1] : 0; }

void TStk::SetBuyVols(int i, int v)
{
    if (!ValidVolLevel(i) || FBuyVols[i - 1] == v) return;
    FBuyVols[i - 1] = v;
    SetDirty(true);
}

void TStk::SetSellVols(int i, int v)
{
    if (!ValidVolLevel(i) || FSellVols[i - 1] == v) return;
    FSellVols[i - 1] = v;
    SetDirty(true);
}

void TStk::SetDirty(bool v)
{
    if (FStkDirty != v) FStkDirty = v;
    // Set on each true call, even if the stock is dirty already, so every change brings it back to
    // 2; clearing the dirty mark leaves it alone.
    if (v) BlinkOn = 2;
}

double TStk::PercentChange() const
{
    const Currency zero;
    // Both prices have to be positive, which also rules out a division by zero; without a trade
    // the result is 0. A sale at 103.50 against a reference of 100 gives 3.5.
    if (!(FSalPrice > zero && FRefPrice > zero)) return 0.0;
    return (FSalPrice - FRefPrice).toDouble() * 100.0 / FRefPrice.toDouble();
}

// Judged by the ceiling price alone, which has to be exactly 9995; no date is compared.
bool TStk::IsFirst5Days() const { return FCeilPrice == Currency(9995); }

// ---- TMarket --------------------------------------------------------------

static TMarket* gMarket = nullptr;
TMarket* GlobalMarket() { return gMarket; }
// The pointer is not owned: whoever sets it keeps the market alive, and ~TMarket withdraws it when
// that market goes.
void SetGlobalMarket(TMarket* market) { gMarket = market; }

TMktInfo& GlobalMktInfo()
{
    static TMktInfo info;
    return info;
}

// The slot of a four-character decimal id, -1 for any other id.
static int DirectSlot(const QString& id) { return id.size() == 4 ? DigitsValue(id) : -1; }

// The lists exist from here on and are emptied, never replaced, so the methods use them without a
// null test.
TMarket::TMarket()
    : FSpecialStkList(std::make_unique<TStkList>(true)),
      FSpecialStkListTse(std::make_unique<TStkList>(true)),
      FSpecialStkListOtc(std::make_unique<TStkList>(true)),
      FStkList(std::make_unique<TStkList>(true)),
      FTseList(std::make_unique<TStkList>(true)),
      FOtcList(std::make_unique<TStkList>(true)),
      FMyStkList(std::make_unique<TStkList>(false)),
      FDirtyQueue(std::make_unique<TStkList>(false)),
      FBlinkQueue(std::make_unique<TStkList>(false))
{
    // The direct slots (over half a megabyte) are made with the first stock:
    // touching them all at start costs a page fault each, before login.
}

TMarket::~TMarket()
{
    if (gMarket == this) gMarket = nullptr;
    // Every stock ever added goes with FOwned (a second stock under a known
    // id is kept out of StkList but is still ours).
}

void TMarket::Clear()
{
    QEL_ASSERT_MAIN_THREAD();
    // Only the entries AddStk wrote: a market holds a few stocks of its 10,000 slots.
    for (const int i : FWritten) {
        // An index in FWritten may come from an id or from a position and does not say which, so
        // all three tables are cleared at it; repeated indexes do no harm.
        FSlots[size_t(i)] = nullptr;
        FTseStks[size_t(i)] = QString();
        FOtcStks[size_t(i)] = QString();
    }
    FWritten.clear();
    // The lists point at the stocks: they go first. Emptied in place, with
    // the hash off as made: making them anew cost a dozen allocations a reset.
    for (auto* list : {&FSpecialStkList, &FSpecialStkListTse, &FSpecialStkListOtc, &FStkList, &FTseList, &FOtcList,
                       &FMyStkList, &FDirtyQueue, &FBlinkQueue}) {
        (*list)->clear();
        (*list)->SetAutoHash(false);
    }
    FOwned.clear();
    DateTimeRcvd = false;
}

TStk* TMarket::AddStk(std::unique_ptr<TStk> owned)
{
    QEL_ASSERT_MAIN_THREAD();
    if (!owned) return nullptr;
    TStk* stk = owned.get();
    FOwned.push_back(std::move(owned));
    if (FSlots.empty()) {
        FSlots.assign(DirectSlots, nullptr);
        FTseStks.resize(DirectSlots);
        FOtcStks.resize(DirectSlots);
    }
    FStkList->AddStk(stk->Id, stk);
    const int slot = DirectSlot(stk->Id);
    // The id's value is the slot, so "0050" goes to slot 50. "00878" has five characters and goes
    // to the special lists.
    if (slot >= 0) {
        FSlots[size_t(slot)] = stk;
        FWritten.push_back(slot);
    } else {
        FSpecialStkList->AddStk(stk->Id, stk);
        (stk->MktType == smOtc ? FSpecialStkListOtc : FSpecialStkListTse)->AddStk(stk->Id, stk);
    }
    // Read once here, so a position has to be known before the stock is added; TStk starts with
    // -1, which leaves the position tables alone.
    const int pos = stk->PosNo();
    const bool hasPos = pos >= 0 && pos < DirectSlots;
    if (hasPos) FWritten.push_back(pos);
    if (stk->MktType == smOtc) {
        if (hasPos) FOtcStks[size_t(pos)] = stk->Id;
        FOtcList->AddStk(stk->Id, stk);
    } else {
        if (hasPos) FTseStks[size_t(pos)] = stk->Id;
        FTseList->AddStk(stk->Id, stk);
    }
    return stk;
}

TStk* TMarket::FindStk(const QString& id, int market) const
{
    // The id has to come without padding, as it was filed: "2330" followed by two blanks has six
    // characters and misses the slot table. For a four-digit id the market argument is ignored.
    const int slot = DirectSlot(id);
    if (slot >= 0) return FSlots.empty() ? nullptr : FSlots[size_t(slot)];
    // Four-character ids that are not numbers live in the special lists too.
    TStkList* list = market == -1  ? FSpecialStkList.get()
                     : market == 0 ? FSpecialStkListTse.get()
                     : market == 1 ? FSpecialStkListOtc.get()
                                   : nullptr;
    return list ? list->findObject(id) : nullptr;
}

void TMarket::UpdateHash()
{
    FSpecialStkList->UpdateHash();
    FSpecialStkListTse->UpdateHash();
    FSpecialStkListOtc->UpdateHash();
}

void TMarket::SetAutoHash()
{
    // Clear switches this off again, so it has to be called anew after a reset.
    FSpecialStkList->SetAutoHash(true);
    FSpecialStkListTse->SetAutoHash(true);
    FSpecialStkListOtc->SetAutoHash(true);
}

const QString& TMarket::TseStks(int pos) const
{
    // Gives the returned reference something that outlives the call. A valid position that no
    // stock took also reads as an empty text.
    static const QString empty;
    return pos >= 0 && size_t(pos) < FTseStks.size() ? FTseStks[size_t(pos)] : empty;
}

const QString& TMarket::OtcStks(int pos) const
{
    static const QString empty;
    return pos >= 0 && size_t(pos) < FOtcStks.size() ? FOtcStks[size_t(pos)] : empty;
}
