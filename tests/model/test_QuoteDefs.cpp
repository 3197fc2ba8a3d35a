// Quote writers and dirty rules, ticks, price types and colours, ladders,
// and the look-up of any instrument by id.
#include "model/core/ProgramState.h"
#include "model/market/QuoteDefs.h"
#include "model/market/StkDefs.h"
#include "tests/support/TestMoney.h"
#include <gtest/gtest.h>
#include <memory>

namespace {

// Writes market data into a bare quote through its setters and checks what the getters, the dirty
// flag and the derived figures make of it. The fixture sets up the program state first and then
// one quote with reference 100, limit-up 110 and limit-down 90; where an earlier write has raised
// the dirty flag, a test lowers it by hand before the next check. Table tests build a fresh quote
// or tick for a row, so no row sees what another left behind. Tick and price lists are tested as
// standalone objects, while the look-up test joins stocks in the market with registered finders.
constexpr auto C = &Cur;

// A quote with no ladder rule of its own, as the derivative classes would be.
class TestQuote : public TQuote {
public:
    using TQuote::TQuote;
    void CreatePriceList() override
    {
        // Counts the builds, so a test can tell a ladder that was kept from one made again. The
        // row added below makes the list non-empty, which is what stops the next CheckPriceL from
        // building.
        ++built;
        PriceList.Add(C("1"));
    }
    int built = 0;
};

// The global market must exist for the price-state writer to store.
class QuoteTest : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in order, and the next line already
    // dereferences GlobalMarket().
    ScopedProgramState state;
    TMarket& market = *GlobalMarket();
    TestQuote q{mkFtr, u" TXF "_qs, u" 台指 "_qs, C("100"), C("110"), C("90")};
};

TEST_F(QuoteTest, CreateTrimsIdAndNameAndMakesSixByteId)
{
    EXPECT_EQ(q.ID(), u"TXF"_qs);
    EXPECT_EQ(q.ID6(), u"TXF   "_qs);
    EXPECT_EQ(q.RawName(), u"台指"_qs);
    EXPECT_EQ(q.RefPrice(), C("100"));
    EXPECT_FALSE(q.Dirty());
    EXPECT_EQ(q.TradeShares(), 0);
}

TEST_F(QuoteTest, TheSixByteIdIsCutAndPaddedByCodePageBytes)
{
    // Chinese characters take two bytes here. "A台積電" needs 1 + 2 + 2 + 2 = 7 bytes, so its last
    // character would straddle the cut after byte six; it is dropped whole and a blank fills the
    // sixth byte.
    const struct Row {
        const char* id;
        const char* id6;
    } rows[] = {
        {"2330", "2330  "},   {"00632R1", "00632R"}, {" 1101 ", "1101  "}, {"", "      "},
        {"台積", "台積  "},   // two characters of two bytes
        {"台積電子", "台積電"}, // cut after six bytes
        {"A台積電", "A台積 "}, // a character never cut in half
    };
    for (const Row& r : rows) {
        TestQuote quote(mkTse, QString::fromUtf8(r.id), QString(), C("1"), C("1"), C("1"));
        EXPECT_EQ(quote.ID6(), QString::fromUtf8(r.id6)) << r.id;
    }
}

TEST_F(QuoteTest, BookPricesMarkDirtyOnlyOnChangeQuantitiesOnEveryWrite)
{
    q.SetBidPrices(0, C("99.5"));
    EXPECT_TRUE(q.Dirty());
    q.SetDirty(false);
    q.SetBidPrices(0, C("99.5"));
    EXPECT_FALSE(q.Dirty());
    // SetBidPrice writes the same place as level 0. Were it a separate field, 99.5 would be a
    // change there and raise the flag.
    q.SetBidPrice(C("99.5"));
    EXPECT_FALSE(q.Dirty());

    q.SetBidQtys(0, 7);
    EXPECT_TRUE(q.Dirty());
    q.SetDirty(false);
    q.SetBidQtys(0, 7);
    EXPECT_TRUE(q.Dirty());
    EXPECT_EQ(q.BidQty(), 7);

    q.SetAskPrices(4, C("101"));
    EXPECT_EQ(q.GetAskPrices(4), C("101"));
    // Levels outside 0..4 are not there.
    q.SetDirty(false);
    // 5 and -1 lie just past either end of the levels. Both writes are dropped without raising the
    // flag, and the read below answers a default price.
    q.SetAskPrices(5, C("1"));
    q.SetAskQtys(-1, 1);
    EXPECT_FALSE(q.Dirty());
    EXPECT_EQ(q.GetAskPrices(5), Currency());
}

TEST_F(QuoteTest, HighAndLowWritersLeaveDirtyAlone)
{
    q.SetHighPrice(C("105"));
    q.SetLowPrice(C("95"));
    EXPECT_FALSE(q.Dirty());
    // The open price is the contrast: its writer does raise the flag, so code that writes just a
    // high or a low can't rely on the flag to announce it.
    q.SetOpenPrice(C("100"));
    EXPECT_TRUE(q.Dirty());
}

TEST_F(QuoteTest, FirstTradeSetsOpenHighLowAndLaterZeroKeepsLow)
{
    // With nothing traded yet, 101 becomes open, high and low at once. It lies above the reference
    // of 100 and below the limit of 110, hence ptUp.
    q.SetSalPrice(C("101"));
    EXPECT_EQ(q.OpenPrice(), C("101"));
    EXPECT_EQ(q.HighPrice(), C("101"));
    EXPECT_EQ(q.LowPrice(), C("101"));
    EXPECT_EQ(q.SalPriceType(), ptUp);
    q.SetSalPrice(C("103"));
    q.SetSalPrice(C("98"));
    EXPECT_EQ(q.HighPrice(), C("103"));
    EXPECT_EQ(q.LowPrice(), C("98"));
    // Zero means no trade. Taken as a price it would undercut 98 and become the day's low; instead
    // it resets the price state and leaves open and low alone.
    q.SetSalPrice(Currency());
    EXPECT_EQ(q.LowPrice(), C("98"));
    EXPECT_EQ(q.SalPriceType(), ptNone);
    EXPECT_EQ(q.OpenPrice(), C("101"));
}

TEST(QuoteNoMarket, PriceStateIsNotStoredWithoutTheGlobalMarket)
{
    SetGlobalMarket(nullptr);
    TestQuote q(mkFtr, u"X"_qs, u"X"_qs, Currency(100), Currency(110), Currency(90));
    // 110 is the limit-up price, so with a market the state would be ptCeil. ptNone shows that
    // storing the state was skipped, while the price write still marks the quote dirty.
    q.SetSalPrice(Currency(110));
    EXPECT_EQ(q.SalPriceType(), ptNone);
    EXPECT_TRUE(q.Dirty());
}

TEST_F(QuoteTest, TickSharesAddsToTradedValue)
{
    q.SetSalPrice(C("100"));
    q.SetTradeShares(20);
    // Read after the price and the day's total are written, so that the difference checked below
    // comes from the tick alone.
    const Currency before = q.TradeValue();
    q.SetDirty(false);
    // Zero and negative volumes are ignored whole; otherwise -3 would take 300,000 off the traded
    // value.
    q.SetTickShares(0);
    q.SetTickShares(-3);
    EXPECT_EQ(q.TradeValue(), before);
    EXPECT_FALSE(q.Dirty());
    q.SetTickShares(5);
    // 100 × 5 × 1000 = 500,000: one unit of tick volume counts a thousandfold in the value.
    EXPECT_EQ(q.TradeValue(), before + C("500000"));
    EXPECT_TRUE(q.Dirty());
    EXPECT_EQ(q.TickShares(), 5);
}

TEST_F(QuoteTest, TickSharesReadsTheDaysFirstTradeAndNewestTickOtherwise)
{
    q.SetSalPrice(C("100"));
    q.SetTradeShares(5);
    const Currency before = q.TradeValue();
    q.SetTickShares(5);
    EXPECT_EQ(q.TickShares(), 5) << "the first trade's volume is the day's total";
    EXPECT_EQ(q.TradeValue(), before + C("500000"));
    auto t = std::make_unique<TTick>();
    t->SalPrice = C("100");
    t->TickShares = 9;
    // Once the list holds a tick, the newest one answers, so 9 replaces the 5 read before.
    // Ownership moves to the list and t is empty afterwards.
    q.Ticks().AddTick(std::move(t));
    EXPECT_EQ(q.TickShares(), 9);
}

TEST_F(QuoteTest, TrialMatchingFlag)
{
    q.SetTrySalPrice(C("100"));
    EXPECT_TRUE(q.isTry);
    q.SetTradeShares(0); // no change: stays
    EXPECT_TRUE(q.isTry);
    q.SetTradeShares(3);
    EXPECT_FALSE(q.isTry);
    q.SetTrySalPrice(C("101"));
    q.SetTryTickShares(4);
    EXPECT_FALSE(q.isTry);
}

TEST_F(QuoteTest, PriceTypeTable)
{
    struct Row {
        const char* price;
        const char* ref;
        const char* ceil;
        const char* floor;
        TPriceType want;
    };
    // Columns run price, reference, limit-up, limit-down. A zero price or a zero reference gives
    // ptNone, as there is nothing to compare.
    const Row rows[] = {
        {"0", "100", "110", "90", ptNone},   {"100", "0", "110", "90", ptNone},    {"110", "100", "110", "90", ptCeil},
        {"90", "100", "110", "90", ptFloor}, {"100", "100", "100", "100", ptCeil}, // limit-up is tested first
        {"100", "100", "110", "90", ptEven}, {"99.5", "100", "110", "90", ptDown}, {"100.5", "100", "110", "90", ptUp},
    };
    for (const Row& r : rows) {
        TestQuote t(mkTse, u"1"_qs, u"n"_qs, C(r.ref), C(r.ceil), C(r.floor));
        EXPECT_EQ(t.GetPriceType(C(r.price)), r.want) << r.price << " ref " << r.ref;
    }
}

TEST_F(QuoteTest, PriceColoursHaveReadableDefaults)
{
    const TPriceColors& c = PriceColors();
    EXPECT_NE(c.Ceil.Fore, c.Ceil.Back);
    EXPECT_NE(c.Floor.Fore, c.Floor.Back);
    EXPECT_NE(c.Up.Fore, 0u);
    EXPECT_NE(c.Down.Fore, 0u);
    EXPECT_NE(c.Up.Fore, c.Down.Fore);

    TColor fore = 0, back = 0;
    q.GetPriceColor(C("110"), fore, back, true); // limit pairs as they are
    EXPECT_EQ(fore, c.Ceil.Fore);
    EXPECT_EQ(back, c.Ceil.Back);
    q.GetPriceColor(C("90"), fore, back, false);
    EXPECT_EQ(fore, c.Floor.Fore);
    q.GetPriceColor(C("105"), fore, back, false);
    EXPECT_EQ(fore, c.Up.Fore);
    EXPECT_EQ(back, c.Up.Back);
    // For prices off the limits the last argument chooses the background: true gives 0x1F1F1F,
    // false gave the configured one for 105 and gives 0 for an unchanged price. The limit colours
    // above ignore it.
    q.GetPriceColor(C("95"), fore, back, true);
    EXPECT_EQ(fore, c.Down.Fore);
    EXPECT_EQ(back, 0x1F1F1Fu);
    q.GetPriceColor(C("100"), fore, back, false);
    EXPECT_EQ(fore, 0xFFFFFFu);
    EXPECT_EQ(back, 0u);
    q.GetPriceColor(Currency(), fore, back, true);
    EXPECT_EQ(fore, 0xFFFFFFu);
    EXPECT_EQ(back, 0x1F1F1Fu);
}

TEST_F(QuoteTest, QuoteTradeTypeTable)
{
    struct Row {
        bool isTry;
        const char* sal;
        const char* trySal;
        const char* bid;
        const char* ask;
        TTradeType want;
    };
    const Row rows[] = {
        {false, "0", "0", "99", "101", ttMidTrade},
        {false, "99", "0", "99", "101", ttBidTrade},
        {false, "101", "0", "99", "101", ttAskTrade},
        {false, "100", "0", "0", "101", ttBidTrade}, // no bid counts as a bid trade
        {false, "100", "0", "99", "0", ttAskTrade},
        {false, "100", "0", "99", "101", ttMidTrade},
        {true, "0", "101", "99", "101", ttAskTrade}, // trial price while trial matching
    };
    for (const Row& r : rows) {
        TestQuote t(mkTse, u"1"_qs, u"n"_qs, C("100"), C("110"), C("90"));
        t.SetBidPrice(C(r.bid));
        t.SetAskPrice(C(r.ask));
        // A last price of 0 is not written, which leaves the quote as it is before its first
        // trade. The trial row writes just the trial price: 101 equals the ask, so the ask trade
        // it expects can come from that price alone.
        if (r.isTry) t.SetTrySalPrice(C(r.trySal));
        else if (std::string(r.sal) != "0") t.SetSalPrice(C(r.sal));
        EXPECT_EQ(t.TradeType(), r.want) << r.sal << "/" << r.trySal;
    }
}

TEST(TickTest, TradeTypeTable)
{
    struct Row {
        const char* sal;
        const char* bid;
        const char* ask;
        TTradeType want;
    };
    // The order of the rules shows in the third row: 99 equals the bid, yet the missing ask
    // decides first and makes it an ask trade. A tick without a price is a mid trade whatever its
    // book.
    const Row rows[] = {
        {"0", "99", "101", ttMidTrade},  {"99", "99", "101", ttBidTrade},
        {"99", "99", "0", ttAskTrade}, // equal to the bid but no ask: the no-ask rule
        {"100", "0", "101", ttBidTrade}, {"101", "99", "101", ttAskTrade},
        {"100", "99", "0", ttAskTrade},  {"100", "99", "101", ttMidTrade},
    };
    for (const Row& r : rows) {
        TTick t;
        t.SalPrice = C(r.sal);
        t.BidPrice = C(r.bid);
        t.AskPrice = C(r.ask);
        EXPECT_EQ(t.TradeType(), r.want) << r.sal << " " << r.bid << " " << r.ask;
    }
}

// Ownership of the tick passes on to AddTick. A bid or ask left out is zero, which the trade-type
// rules read as missing, so a test that counts by type must give both.
std::unique_ptr<TTick> MakeTick(const char* price, int shares, const char* bid = "0", const char* ask = "0")
{
    auto t = std::make_unique<TTick>();
    t->SalPrice = C(price);
    t->TickShares = shares;
    t->BidPrice = C(bid);
    t->AskPrice = C(ask);
    return t;
}

TEST(TicksTest, TenThousandTicksKeepArrivalOrder)
{
    TTicks ticks;
    // The keys are running numbers in text form. The last one, "10000", sorts before "9999" as
    // text, so a list ordered by key text would put the newest tick in front; the loop runs this
    // far to cover that step.
    for (int i = 1; i <= 10000; ++i) {
        auto owned = std::make_unique<TTick>();
        // Kept because owned is empty after the move, and the list must hand back this very
        // object.
        TTick* t = owned.get();
        t->SalPrice = Currency(100);
        t->TradeShares = i;
        const int at = ticks.AddTick(std::move(owned));
        ASSERT_EQ(ticks.GetTick(at), t) << i;
        ASSERT_EQ(at, ticks.Count() - 1) << "tick " << i << " is not the newest";
    }
    ASSERT_EQ(ticks.Count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ticks.GetTick(i)->TradeShares, 9996 + i);
    EXPECT_EQ(ticks.Strings(0), u"9996"_qs);
    EXPECT_EQ(ticks.Strings(4), u"10000"_qs);
    // cnt counts the ticks ever added, not the five still held.
    EXPECT_EQ(ticks.cnt, 10000);
}

TEST(TicksTest, KeysAreRunningNumbersOfFourDigits)
{
    TTicks ticks;
    ticks.AddTick(MakeTick("1", 1));
    EXPECT_EQ(ticks.Strings(0), u"0001"_qs);
    EXPECT_EQ(ticks.Strings(1), QString());
    EXPECT_EQ(ticks.GetTick(1), nullptr);
    EXPECT_EQ(ticks.AddTick(nullptr), -1);
}

TEST(TicksTest, DayFiguresRunOverAllTicks)
{
    TTicks ticks;
    ticks.AddTick(MakeTick("100", 2, "100", "101")); // bid
    ticks.AddTick(MakeTick("102", 5, "101", "102")); // ask, new high
    ticks.AddTick(MakeTick("101", 3, "100", "102")); // mid
    ticks.AddTick(MakeTick("102", 1, "101", "102")); // back at the high
    ticks.AddTick(MakeTick("99", 4, "99", "100"));
    ticks.AddTick(MakeTick("102", 2, "101", "102")); // back again; oldest dropped
    // The first tick of 2 has left the list here, yet the bid total still holds it: 2 + 4 = 6. The
    // day's figures are therefore kept apart from the stored ticks.
    EXPECT_EQ(ticks.Count(), 5);
    EXPECT_EQ(ticks.BidTradeShares(), 2 + 4);
    EXPECT_EQ(ticks.AskTradeShares(), 5 + 1 + 2);
    EXPECT_EQ(ticks.MidTradeShares(), 3);
    EXPECT_EQ(ticks.MinSalPrice(), C("99"));
    EXPECT_EQ(ticks.MaxSalPrice(), C("102"));
    EXPECT_EQ(ticks.MaxTickShares(), 5);
    // The second tick sets the high of 102 and counts as one; the fourth and sixth return to it
    // after 101 and 99, which makes three.
    EXPECT_EQ(ticks.TouchHighCount(), 3);

    ticks.Clear();
    EXPECT_EQ(ticks.Count(), 0);
    EXPECT_EQ(ticks.BidTradeShares(), 0);
    EXPECT_EQ(ticks.MaxSalPrice(), Currency());
    EXPECT_EQ(ticks.TouchHighCount(), 0);
    ticks.AddTick(MakeTick("1", 1));
    EXPECT_EQ(ticks.Strings(0), u"0007"_qs); // the running number is never reset
}

TEST(ZVCurrListTest, SortsByValueAndIgnoresEqualValues)
{
    TZVCurrList l;
    l.Add(u"10"_qs);
    l.Add(u"9.5"_qs);
    l.Add(u"100"_qs);
    // "10.00" equals the stored 10, so nothing is added and the row of the existing entry comes
    // back: 1, between 9.5 and 100.
    EXPECT_EQ(l.Add(u"10.00"_qs), 1);
    EXPECT_EQ(l.Add(u"abc"_qs), -1);
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Strings(0), u"9.5"_qs);
    EXPECT_EQ(l.Strings(1), u"10"_qs);
    EXPECT_EQ(l.Strings(2), u"100"_qs);
    EXPECT_EQ(l.IndexOf(u"100.0"_qs), 2);
    EXPECT_EQ(l.IndexOf(C("9.6")), -1);
    EXPECT_EQ(l.IndexOf(u"x"_qs), -1);
    EXPECT_EQ(l.Strings(3), QString());
    int row = -1;
    EXPECT_FALSE(l.Find(C("50"), row));
    // On a miss, row is where the value would be inserted: 50 belongs before 100, at 2.
    EXPECT_EQ(row, 2);
}

TEST(ZVCurrListTest, SpreadLaddersHoldZeroAndNegativePrices)
{
    TZVCurrList l;
    l.BeginUpdate();
    for (const char* p : {"5", "-5", "0", "-10", "0"}) l.Append(C(p));
    l.EndUpdate();
    ASSERT_EQ(l.Count(), 4);
    EXPECT_EQ(l.Strings(0), u"-10"_qs);
    EXPECT_EQ(l.Strings(2), u"0"_qs);
    EXPECT_EQ(l.IndexOf(u"-5"_qs), 1);
}

TEST_F(QuoteTest, CheckPriceLBuildsOnlyAnEmptyLadder)
{
    q.CheckPriceL();
    q.CheckPriceL();
    EXPECT_EQ(q.built, 1);
    q.PriceList.Clear();
    q.CheckPriceL();
    EXPECT_EQ(q.built, 2);
}

TEST_F(QuoteTest, TextsMktAndPriceDiff)
{
    EXPECT_EQ(q.RefPriceStr(), u"100"_qs);
    q.SetBidPrice(C("12.5"));
    EXPECT_EQ(q.BidPriceStr(), u"12.5"_qs);
    EXPECT_EQ(q.AskPriceStr(), u"0"_qs);
    // Without a last price the difference is zero, not 0 - 100 = -100.
    EXPECT_EQ(q.PriceDiff(), Currency());
    q.SetSalPrice(C("97.5"));
    EXPECT_EQ(q.PriceDiff(), C("-2.5"));

    const std::pair<TQMarket, TOdrMkt> rows[] = {{mkTse, omStk},    {mkOtc, omStk},    {mketf, omStk},
                                                 {mkFtr, omFtr},    {mkOpt, omFtr},    {mkFtr2, omFtr2},
                                                 {mkFFtr, omExFtr}, {mkFOpt, omExFtr}, {mtOther, omStk}};
    for (auto [mk, om] : rows) {
        q.SetMarket(mk);
        EXPECT_EQ(q.Mkt(), om) << int(mk);
    }
}

// A derivative list as the later lists register it.
class FakeFinder : public IQuoteFinder {
public:
    TQuote* FindQuote(const QString& id) const override { return id == key ? quote : nullptr; }
    QString key;
    // Borrowed: the quote must outlive its use through the finder.
    TQuote* quote = nullptr;
};

TEST_F(QuoteTest, FindQuoteAsksStocksFirstThenRegisteredLists)
{
    TStk* stk =
        market.AddStk(std::make_unique<TStk>(smTse, u"2330  "_qs, u"台積電"_qs, C("500"), C("550"), C("450"), u"24"_qs,
                                             u"1"_qs, false, ' ', Currency(), Currency(), QString(), QString(), mdN));
    // Shares the id 2330 with the stock, so both could answer; getting stk below shows that the
    // market is asked before the finders.
    TestQuote fut(mkFtr, u"2330"_qs, u"fut"_qs, Currency(), Currency(), Currency());
    TestQuote opt(mkOpt, u"TXO18000L4"_qs, u"opt"_qs, Currency(), Currency(), Currency());
    FakeFinder futures, options;
    futures.key = u"2330"_qs;
    futures.quote = &fut;
    options.key = u"TXO18000L4"_qs;
    options.quote = &opt;
    RegisterQuoteFinder(&futures);
    RegisterQuoteFinder(&options);
    RegisterQuoteFinder(&options); // once is enough

    EXPECT_EQ(FindQuote(u"2330"_qs), stk);
    EXPECT_EQ(FindQuote(u"TXO18000L4"_qs), &opt);
    EXPECT_EQ(FindQuote(u"NONE"_qs), nullptr);

    // The finders are locals, so they must be taken out before the test ends, or a later FindQuote
    // could call into dead objects. One removal is enough for options although it was registered
    // twice, as the null below shows.
    UnregisterQuoteFinder(&futures);
    UnregisterQuoteFinder(&options);
    EXPECT_EQ(FindQuote(u"TXO18000L4"_qs), nullptr);
}

} // namespace
