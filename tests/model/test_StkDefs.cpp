// Stocks: creation from master records, writers, ladders by level type,
// the industry table, level types, names and the market's look-ups.
#include "model/core/ProgramState.h"
#include "model/market/StkDefs.h"
#include "common/Sinks.h"
#include "tests/support/TestMoney.h"
#include <gtest/gtest.h>
#include <memory>

namespace {

// Short name for the text-to-Currency helper, so that prices in the tests are written as decimal
// texts and not as doubles.
constexpr auto C = &Cur;

// The default industry matters: the level type depends on it, and "2330" without an industry would
// not be an ltStock. Tests that want a warrant or a bond pass an empty industry, so that the id
// alone decides.
std::unique_ptr<TStk> MakeStk(const QString& id, const char* ref, const char* ceil, const char* floor,
                              const QString& industry = u"24"_qs, TStkMktType mkt = smTse,
                              const QString& name = u"台積電"_qs)
{
    return std::make_unique<TStk>(mkt, id, name, C(ref), C(ceil), C(floor), industry, u"1"_qs, false, ' ', Currency(),
                                  Currency(), QString(), QString(), mdN);
}

// CheckPriceL has to run first, because a new reference price empties PriceList and this call
// fills it again. The texts are copied out in list order, so a comparison also checks the sorting.
QStringList Ladder(TStk& s)
{
    s.CheckPriceL();
    QStringList out;
    for (int i = 0; i < s.PriceList.Count(); ++i) out << s.PriceList.Strings(i);
    return out;
}

// Prices from `from` to `to` (inclusive) by `step`, as ladder texts.
QStringList Range(const char* from, const char* to, const char* step)
{
    // The end price appears only if whole steps lead to it: 90 to 99.9 by 0.1 gives 100 texts, the
    // last being 99.9. The step must be above zero or the loop would not end.
    QStringList out;
    for (Currency p = C(from); p <= C(to); p += C(step)) out << p.toString();
    return out;
}

// Members are built in the order they stand, so state is in place before GlobalMarket() is
// dereferenced for market. SetUp runs after both and empties the shared sink, so each test starts
// without older log lines.
class StkTest : public ::testing::Test {
protected:
    void SetUp() override { DefaultSink().clear(); }
    ScopedProgramState state;
    TMarket& market = *GlobalMarket();
};

// The step changes at 100, and 100 itself opens the upper band: 100 rungs of 0.1 from 90 to 99.9,
// then 21 rungs of 0.5 from 100 to 110.
TEST_F(StkTest, StockLadderAroundReference100)
{
    auto s = MakeStk(u"2330"_qs, "100", "110", "90");
    const QStringList want = Range("90", "99.9", "0.1") + Range("100", "110", "0.5");
    EXPECT_EQ(Ladder(*s), want);
}

// The step is 0.01 below 10 and 0.05 from 10 on, so the rung before 10 is 9.99 and not 9.95.
TEST_F(StkTest, StockLadderBelowTenStartsAtNinePointNineNine)
{
    auto s = MakeStk(u"2330"_qs, "10", "11", "9");
    const QStringList want = Range("9", "9.99", "0.01") + Range("10", "11", "0.05");
    EXPECT_EQ(Ladder(*s), want);
}

// A warrant at these prices has the same 0.01 step as a stock below 10. The assertion on the level
// type comes first, because the type selects the steps.
TEST_F(StkTest, WarrantLadder)
{
    auto w = MakeStk(u"041234"_qs, "1.5", "1.8", "1.2", QString());
    ASSERT_EQ(w->LevelType, ltWarrant);
    EXPECT_EQ(Ladder(*w), Range("1.2", "1.8", "0.01"));
}

// Bonds have bands of their own: 0.05 below 150 and 1 from 150 on, where a stock at the same
// prices would move by 0.5.
TEST_F(StkTest, ConvertibleBondLadder)
{
    auto b = MakeStk(u"23301"_qs, "150", "160", "140", QString());
    ASSERT_EQ(b->LevelType, ltTCBond);
    const QStringList want = Range("140", "149.95", "0.05") + Range("150", "160", "1");
    EXPECT_EQ(Ladder(*b), want);
}

// Each boundary price belongs to the band above it. That gives 10 rungs from 495 to 499.5, 500
// from 500 to 999 and 3 from 1000 to 1010.
TEST_F(StkTest, StockLadderSpansTheBandsAtTheirBoundaries)
{
    auto s = MakeStk(u"2330"_qs, "500", "1010", "495");
    const QStringList want = Range("495", "499.5", "0.5") + Range("500", "999", "1") + Range("1000", "1010", "5");
    EXPECT_EQ(Ladder(*s), want);
}

TEST_F(StkTest, StockLadderNeverHoldsZeroOrLess)
{
    // A floor of 0 is not a rung; the ladder begins one step above it, at 0.01.
    auto s = MakeStk(u"2330"_qs, "0.05", "0.06", "0");
    EXPECT_EQ(Ladder(*s), Range("0.01", "0.06", "0.01"));
    // No upward limit: only prices below the reference.
    auto t = MakeStk(u"2330"_qs, "0.03", "0", "0");
    // With a ceiling of 0 the reference, 0.03, is the top rung.
    EXPECT_EQ(Ladder(*t), Range("0.01", "0.03", "0.01"));
}

TEST_F(StkTest, FirstFiveDaysLadderHasThousandsOfRungs)
{
    // The ceiling 9995 marks a stock without a daily limit, so the ladder runs over all bands.
    // From 1000 to 9995 by 5 there are already 1800 rungs, and below 10 another 999.
    auto s = MakeStk(u"2330"_qs, "100", "9995", "0.01");
    const QStringList l = Ladder(*s);
    EXPECT_EQ(l.first(), u"0.01"_qs);
    EXPECT_EQ(l.last(), u"9995"_qs);
    EXPECT_GT(l.size(), 4000);
    // The two prices must be neighbours, which shows that the bands join with neither a gap nor a
    // repeated rung.
    EXPECT_EQ(s->PriceList.IndexOf(C("9.99")) + 1, s->PriceList.IndexOf(C("10")));
    EXPECT_TRUE(s->IsFirst5Days());
}

TEST_F(StkTest, RefPriceWriterRules)
{
    auto s = MakeStk(u"2330"_qs, "100", "110", "90");
    EXPECT_EQ(s->RefPriceStr(), u"100"_qs);
    s->CheckPriceL();
    // The flag is cleared here so that a later true can only come from the writer under test.
    s->SetDirty(false);
    s->SetRefPrice(C("100"));
    EXPECT_FALSE(s->PriceList.IsEmpty());
    // Zero and negative prices are ignored, as is the value already held: the ladder stays and the
    // stock does not become dirty.
    s->SetRefPrice(Currency());
    s->SetRefPrice(C("-1"));
    EXPECT_EQ(s->RefPrice(), C("100"));
    EXPECT_FALSE(s->PriceList.IsEmpty());
    EXPECT_FALSE(s->Dirty());

    s->BlinkOn = 0;
    // A changed price empties the ladder, because its rungs were built around the old reference.
    // It also renews the text, marks the stock dirty and sets the blink counter to 2.
    s->SetRefPrice(C("105"));
    EXPECT_TRUE(s->PriceList.IsEmpty());
    EXPECT_EQ(s->RefPriceStr(), u"105"_qs);
    EXPECT_TRUE(s->Dirty());
    EXPECT_EQ(s->BlinkOn, 2);
}

TEST_F(StkTest, OneReferencePriceDrivesPriceStateAndDifference)
{
    auto s = MakeStk(u"2330"_qs, "100", "110", "90");
    s->SetRefPrice(C("102"));
    s->SetSalPrice(C("102"));
    EXPECT_EQ(s->GetPriceType(C("102")), ptEven);
    EXPECT_EQ(s->SalPriceType(), ptEven);
    EXPECT_EQ(s->PriceDiff(), Currency());
    // The same object seen through its base class must report the same reference; a second copy
    // there would still show 100.
    TQuote* q = s.get();
    EXPECT_EQ(q->RefPrice(), C("102"));
    EXPECT_DOUBLE_EQ(s->PercentChange(), 0.0);
    // (96.9 - 102) / 102 is -5 percent. Measured against the reference of 100 used at creation it
    // would be -3.1 percent.
    s->SetSalPrice(C("96.9"));
    EXPECT_NEAR(s->PercentChange(), -5.0, 1e-9);
}

TEST_F(StkTest, StockDirtyFlagAndTicksAreItsOwn)
{
    auto s = MakeStk(u"2330"_qs, "100", "110", "90");
    s->SetDirty(false);
    // Both pointers name one object, yet the type of the pointer decides which dirty flag and
    // which tick list is reached. Code that holds a TQuote pointer therefore does not see the
    // stock's own flag.
    TQuote* q = s.get();
    q->SetDirty(false);
    s->SetBuyShares(5);
    EXPECT_TRUE(s->Dirty());
    EXPECT_FALSE(q->Dirty());
    s->SetDirty(false);
    // Writing the value already held changes nothing, and the sell volume calls with index 0 and 5
    // leave the flag clear too. Index 4 below is stored and sets it.
    s->SetBuyShares(5);
    s->SetSellVols(0, 1);
    s->SetSellVols(5, 1);
    EXPECT_FALSE(s->Dirty());
    s->SetBuyVols(4, 9);
    EXPECT_EQ(s->GetBuyVols(4), 9);
    EXPECT_TRUE(s->Dirty());
    s->Ticks().AddTick(std::make_unique<TTick>());
    EXPECT_EQ(s->Ticks().Count(), 1);
    EXPECT_EQ(q->Ticks().Count(), 0);
}

TEST_F(StkTest, CreateFromMasterRecord)
{
    // The id comes padded and the name with a space inside. Id is trimmed while Id6 keeps its six
    // characters; NamePacked loses the space, and Name gets a full-width one between its two
    // halves.
    auto s = MakeStk(u"2412  "_qs, "120", "132", "108", u"27"_qs, smOtc, u"中華 電信"_qs);
    EXPECT_EQ(s->Market(), mkOtc);
    EXPECT_EQ(s->Id, u"2412"_qs);
    EXPECT_EQ(s->Id6, u"2412  "_qs);
    EXPECT_EQ(s->NamePacked, u"中華電信"_qs);
    EXPECT_EQ(s->Name(), u"中華　電信"_qs);
    EXPECT_EQ(s->IdName, u"2412 中華　電信"_qs);
    EXPECT_EQ(s->Id6Name, u"2412  中華　電信"_qs);
    EXPECT_EQ(s->Industry.IndustryType, iiNet);
    EXPECT_EQ(s->Industry.ShortName, u"網路"_qs);
    EXPECT_EQ(s->LevelType, ltStock);
    EXPECT_EQ(s->PosNo(), -1);
    EXPECT_EQ(s->ExUnit(), 1000);
    // Two digits for each character of the packed name, giving the place of its first sound in the
    // bopomofo order: 15, 11, 05 and 14.
    EXPECT_EQ(s->BPM, u"15110514"_qs); // ㄓ ㄏ ㄉ ㄒ
    EXPECT_FALSE(s->IsFirst5Days());

    // An industry code outside the table falls back to the entry with ID "00" instead of keeping
    // the unknown code.
    auto u = MakeStk(u"9999"_qs, "1", "2", "0.5", u"99"_qs);
    EXPECT_EQ(u->Industry.ID, u"00"_qs);
    EXPECT_EQ(u->Industry.IndustryType, iiNone);
}

TEST_F(StkTest, UpdateRefreshesMasterValuesAndKeepsQuoteValues)
{
    auto s = MakeStk(u"2330"_qs, "100", "110", "90");
    s->SetSalPrice(C("101"));
    // Update overwrites what the master record carries, such as name, limits and marks, but must
    // not lose what quotes have delivered during the day, here the last price 101.
    s->Update(smOtc, u"2330  "_qs, u"新名稱"_qs, C("101"), C("111"), C("91"), u"24"_qs, u"2"_qs, true, 'A', Currency(),
              Currency(), u"W"_qs, u"P"_qs, mdY);
    EXPECT_EQ(s->ID(), u"2330"_qs);
    EXPECT_EQ(s->Market(), mkTse); // the quote's market stays
    EXPECT_EQ(s->MktType, smOtc);
    EXPECT_EQ(s->SalPrice(), C("101"));
    EXPECT_EQ(s->RefPrice(), C("101"));
    EXPECT_EQ(s->CeilPrice(), C("111"));
    EXPECT_EQ(s->Name(), u"新名稱"_qs);
    EXPECT_EQ(s->MarkDayTrade, mdY);
    EXPECT_EQ(s->SetType, 'A');
    EXPECT_TRUE(s->MarkM);
}

TEST_F(StkTest, ClearKeepsReferenceAndZeroesTheDay)
{
    auto s = MakeStk(u"2330"_qs, "100", "110", "90");
    s->SetSalPrice(C("105"));
    s->SetBuyShares(3);
    s->SetSellShares(4);
    s->Warning = true;
    s->CeilOpenCount = 2;
    s->Ticks().AddTick(std::make_unique<TTick>());
    // Clear has to keep the reference price, since that belongs to the master data, while the
    // day's volumes, prices, ticks and warning marks go back to their empty values. The stock ends
    // up not dirty.
    s->Clear();
    EXPECT_EQ(s->RefPrice(), C("100"));
    EXPECT_EQ(s->RefPriceStr(), u"100"_qs);
    EXPECT_EQ(s->BuyShares(), 0);
    EXPECT_EQ(s->SellShares(), 0);
    EXPECT_EQ(s->SalPrice(), Currency());
    EXPECT_EQ(s->SalPriceType(), ptNone);
    EXPECT_EQ(s->Ticks().Count(), 0);
    EXPECT_FALSE(s->Warning);
    EXPECT_EQ(s->CeilOpenCount, 0);
    EXPECT_FALSE(s->Dirty());
}

TEST_F(StkTest, EmergingStockFromIdNameAndCompany)
{
    // This constructor takes the name as it is: NamePacked keeps its space, unlike a stock made
    // from a master record. Comps starts with a blank entry, and the given company comes second.
    TStk s(u"7777"_qs, u"興櫃 公司"_qs, u"某公司"_qs);
    EXPECT_EQ(s.Id6, u"7777  "_qs);
    EXPECT_EQ(s.NamePacked, u"興櫃 公司"_qs);
    EXPECT_EQ(s.Comps, QStringList({u"空白"_qs, u"某公司"_qs}));
    EXPECT_EQ(s.RefPrice(), Currency());
    EXPECT_EQ(s.PosNo(), -1);
}

TEST_F(StkTest, UnitAndQuantityCheckWriters)
{
    auto s = MakeStk(u"2330"_qs, "100", "110", "90");
    // Zero for the unit and a negative check quantity both end as 1000, so code that divides by
    // them does not meet a zero from here. Positive values are stored as given.
    s->SetExUnit(0);
    EXPECT_EQ(s->ExUnit(), 1000);
    s->SetExUnit(500);
    EXPECT_EQ(s->ExUnit(), 500);
    s->SetChkEQTY(-5);
    EXPECT_EQ(s->ChkEQTY(), 1000);
    s->SetChkEQTY(10);
    EXPECT_EQ(s->ChkEQTY(), 10);
}

TEST(StkFirst5Days, OnlyExactly9995)
{
    // The test is for equality and not for a threshold: a ten-thousandth above or below 9995
    // already counts as an ordinary ceiling.
    const std::pair<const char*, bool> rows[] = {
        {"9995", true}, {"9995.0001", false}, {"9994.9999", false}, {"9995.01", false}};
    for (auto [ceil, want] : rows) {
        auto s = MakeStk(u"2330"_qs, "100", ceil, "90");
        EXPECT_EQ(s->IsFirst5Days(), want) << ceil;
    }
}

TEST(LevelTypeTest, Table)
{
    struct Row {
        const char* id;
        const char* industry;
        TLevelType want;
    };
    // The rows are tried in order and the first match wins, so moving one can change the type of
    // ids that fit several. The industry counts as well: "2330" is a stock with "24" but falls
    // through to the last row, ltTCBond, with "00" or none.
    const Row rows[] = {
        {"2330", "24", ltStock},  // four digits with an industry
        {"2330", "00", ltTCBond}, // industry "00": no row until the last
        {"2330", "", ltTCBond},      {"0050", "", ltETF},       {"0001", "", ltStock},   // 0-49
        {"9101", "", ltStock},       {"9105", "00", ltStock},   {"910322", "", ltStock}, // 910000-919999
        {"9125G1", "", ltWarrant}, // G and a digit: the warrant row comes first
        {"9112AB", "", ltTCBond},    {"9301", "", ltStock},     {"041234", "", ltWarrant}, // R5 3000-9999
        {"70001P", "", ltWarrant},                           // "P" only below 2000; 70000-73999 warrants
        {"01001P", "", ltStock},     {"00878", "", ltETF},   // R5 501-999
        {"00679B", "", ltETF},                               // R4 50-99
        {"2330A", "", ltStock},                              // five, c5 A-E
        {"1101B", "", ltStock},      {"2888Z", "", ltStock}, // c5 L-Z
        {"2002GA", "", ltStock},     {"2002GY", "", ltStock},   {"00632T", "", ltETF},
        {"12345S", "", ltStock},     {"0312G7", "", ltWarrant}, {"1234GE", "", ltTCBond},
        {"1234F3", "", ltTCBond},    {"1234G", "", ltStock},    {"B12345", "", ltBond},
        {"A12345", "", ltOtherBond}, {"Z", "", ltOtherBond},    {"70123", "", ltWarrant}, // 70000-73999
        {"74000", "", ltTCBond},     {"23301", "", ltTCBond},   {"", "", ltTCBond},
        {"abcd", "", ltTCBond},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GetLevelType(QString::fromLatin1(r.id), QString::fromLatin1(r.industry)), r.want)
            << r.id << " / " << r.industry;
}

TEST(LevelTypeTest, WarrantRowWritesTheProgramLog)
{
    DefaultSink().clear();
    // The result is dropped on purpose, because only the side effect matters: finding a warrant by
    // this row writes the id and the type's name to the log.
    GetLevelType(u"0312G7"_qs, QString());
    EXPECT_TRUE(DefaultSink().lines().contains(u"0312G7=認股權憑證"_qs));
}

TEST(IndustryTest, TableOrderAndDefault)
{
    const auto& t = IndustryTable();
    ASSERT_EQ(t.size(), 33u);
    EXPECT_EQ(t.front().ID, u"01"_qs);
    EXPECT_EQ(t.front().Name, u"水泥工業"_qs);
    // The index pins the order of the table, not just its content. Two entries share this short
    // name, so it cannot serve as a key.
    EXPECT_EQ(t[30].ShortName, u"電子"_qs);
    EXPECT_EQ(FindIndustry(u"80"_qs).IndustryType, iiMgmt);
    EXPECT_EQ(FindIndustry(u"13"_qs).ShortName, u"電子"_qs);
    EXPECT_EQ(FindIndustry(u" 13"_qs).IndustryType, iiNone); // exact match only
    EXPECT_EQ(FindIndustry(u"00"_qs).Name, QString());
}

TEST(FormatStkNameTest, Table)
{
    // Spaces are removed first, and then a name of exactly four characters gets a full-width space
    // in the middle. So seven characters with spaces inside still end as two pairs, while names of
    // three or five stay whole.
    const std::pair<QString, QString> rows[] = {
        {u"中華電信"_qs, u"中華　電信"_qs}, {u"中 華 電 信"_qs, u"中華　電信"_qs}, {u"台積電"_qs, u"台積電"_qs},
        {u"ABCD"_qs, u"AB　CD"_qs},         {u"富邦金控股"_qs, u"富邦金控股"_qs},  {QString(), QString()},
    };
    for (const auto& [in, want] : rows) EXPECT_EQ(FormatStkName(in), want) << in.toStdString();
}

class MarketTest : public ::testing::Test {
protected:
    TStk* Add(const QString& id, TStkMktType mkt, int pos = -1)
    {
        auto s = MakeStk(id, "10", "11", "9", u"24"_qs, mkt);
        // The position must be set before the stock moves into the market, which files it under
        // that slot; -1 means no slot. The market becomes the owner, and the returned pointer is
        // valid as long as the market lives.
        s->SetPosNo(pos);
        return market.AddStk(std::move(s));
    }
    TMarket market;
};

TEST_F(MarketTest, FindStkCases)
{
    TStk* tsmc = Add(u"2330"_qs, smTse, 12);
    TStk* etf = Add(u"0050"_qs, smTse);
    TStk* bondEtf = Add(u"006208"_qs, smTse);
    TStk* otcEtf = Add(u"00878"_qs, smOtc);
    TStk* pref = Add(u"2330A"_qs, smTse);
    TStk* alpha = Add(u"ABCD"_qs, smOtc);

    struct Row {
        const char* id;
        int market;
        TStk* want;
    };
    // Market 0 searches the TSE list, 1 the OTC list and -1 both; with 2, "006208" is not found. A
    // four-digit id goes by its direct slot instead, which is why "2330" is found even with market
    // 7.
    const Row rows[] = {
        {"2330", 1, tsmc},      {"2330", -1, tsmc},      {"2330", 7, tsmc}, // direct slot whatever the market
        {"0050", -1, etf},      {"0051", -1, nullptr},   {"006208", 0, bondEtf},
        {"006208", 1, nullptr}, {"006208", -1, bondEtf}, {"00878", 1, otcEtf},
        {"00878", 0, nullptr},  {"2330a", -1, pref},                           // lists ignore case
        {"ABCD", -1, alpha},    {"ABCD", 1, alpha},      {"ABCD", 0, nullptr}, // four non-digits
        {"006208", 2, nullptr}, {"", -1, nullptr},       {"99999", -1, nullptr},
    };
    for (const Row& r : rows)
        EXPECT_EQ(market.FindStk(QString::fromLatin1(r.id), r.market), r.want) << r.id << " " << r.market;

    EXPECT_EQ(market.StkList().Count(), 6);
    EXPECT_EQ(market.TseList().Count(), 4);
    EXPECT_EQ(market.OtcList().Count(), 2);
    EXPECT_EQ(market.TseStks(12), u"2330"_qs);
    EXPECT_EQ(market.TseStks(-1), QString());
    EXPECT_EQ(market.MyStkList().Count(), 0);
    EXPECT_FALSE(market.DateTimeRcvd);
}

TEST_F(MarketTest, HashedLookUpFollowsLaterAdditions)
{
    Add(u"006208"_qs, smTse);
    // The hash is built while only one stock is present. The stock added afterwards must still be
    // found, and the market filter must still hold for it.
    market.UpdateHash();
    market.SetAutoHash();
    EXPECT_NE(market.FindStk(u"006208"_qs, 0), nullptr);
    TStk* late = Add(u"00919"_qs, smTse);
    EXPECT_EQ(market.FindStk(u"00919"_qs, -1), late);
    EXPECT_EQ(market.FindStk(u"00919"_qs, 0), late);
    EXPECT_EQ(market.FindStk(u"00919"_qs, 1), nullptr);
}

TEST_F(MarketTest, SecondStockUnderAKnownIdIsStillOwned)
{
    TStk* first = Add(u"00878"_qs, smOtc);
    Add(u"00878"_qs, smOtc); // freed with the market, not leaked
    // The list keeps the first stock under an id, so pointers handed out earlier go on matching
    // what FindStk returns.
    EXPECT_EQ(market.StkList().Count(), 1);
    EXPECT_EQ(market.FindStk(u"00878"_qs, -1), first);
}

TEST(StkListTest, AddAndGet)
{
    TStkList sorted(true);
    auto a = MakeStk(u"2330"_qs, "1", "2", "0.5");
    auto b = MakeStk(u"1101"_qs, "1", "2", "0.5");
    // The lists take plain pointers, and the stocks stay owned by a and b. A sorted list orders by
    // id and ignores a repeated one; an unsorted list keeps the order of arrival and accepts
    // repeats.
    sorted.AddStk(a->Id, a.get());
    sorted.AddStk(b->Id, b.get());
    EXPECT_EQ(sorted.GetStk(0), b.get());
    EXPECT_EQ(sorted.GetStk(2), nullptr);
    TStkList plain(false);
    plain.AddStk(a->Id, a.get());
    plain.AddStk(b->Id, b.get());
    plain.AddStk(a->Id, a.get()); // a queue takes what it is given
    EXPECT_EQ(plain.GetStk(0), a.get());
    EXPECT_EQ(plain.Count(), 3);
    sorted.AddStk(a->Id, a.get());
    EXPECT_EQ(sorted.Count(), 2);
}

} // namespace
