/*
 * Checks how futures, options and spreads build their price ladders, texts and derived prices, and
 * how the global lists file and find them by symbol. Most tests share a fixture that holds the
 * program state and a clock fixed in January 2026, because a symbol such as "TXFA6" carries one
 * year digit and is read against the current year. Instruments go into FtrList, Ftr2List or
 * OptList as unique pointers, and the tests go on with the raw pointer that comes back. Such a
 * pointer is good only while its list keeps the item, so the order of adding, looking up, removing
 * and freeing matters. Two further tests work on the list templates alone, with an item type that
 * counts its live objects.
 */
#include <gtest/gtest.h>
#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "model/market/FtrDefs.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "tests/model/test_FtrKit.h"

namespace {

using ftrkit::At;
using ftrkit::Cur;

// A listed future as the base-file loader makes it.
std::unique_ptr<TFtr> MakeFtr(const char* code, const char* yyyymm, const char* floor = "100",
                              const char* ceil = "110.5")
{
    // The id is trimmed here but stays padded in IdYYYYMM below: "TXF" with "202601" gives the id
    // "FITX" and the key "FITX   202601". The fixed width puts the month at the same place in the
    // key for short and long ids.
    auto f = std::make_unique<TFtr>(NewId3ToId(code).trimmed(), QString::fromLatin1(yyyymm));
    f->NewId3 = code;
    // Needs NewId3 from the line before and the month given to the constructor: "TXF" and "202601"
    // make "TXFA6".
    f->NewId = f->NewId3 + f->MY();
    f->IdYYYYMM = NewId3ToId(code) + f->YYYYMM;
    f->SetFloorPrice(Cur(floor));
    f->SetCeilPrice(Cur(ceil));
    return f;
}

// Copies the ladder's texts in index order, so a comparison checks the order, the number format
// and the length at once. Index 0 is the lowest price.
QStringList Ladder(const TQuote& q)
{
    QStringList out;
    for (int i = 0; i < q.PriceList.Count(); ++i) out << q.PriceList.Strings(i);
    return out;
}

// gtest builds a new fixture object for each test, so the state and the clock below start afresh
// every time.
class FtrDefsTest : public ::testing::Test {
protected:
    // The sink is shared by the tests, and one of them looks for a certain line in it. A line left
    // by an earlier test would satisfy that check wrongly.
    void SetUp() override { DefaultSink().clear(); }
    // Declared before the clock, so it is built first and torn down last, after the clock has been
    // put back.
    ScopedProgramState state_;
    // The year decides what the digit in a month code means, and the month decides which listed
    // contract is the nearest. The expected values below depend on both.
    ScopedClock clk_ = At(2026, 1, 15);
};

TEST_F(FtrDefsTest, FuturesLadderAndValidPrices)
{
    std::unique_ptr<TFtr> f(MakeFtr("TXF", "202601", "100", "110.5"));
    f->CreatePriceList();
    QStringList expected;
    for (int p = 100; p <= 110; ++p) expected << QString::number(p);
    EXPECT_EQ(Ladder(*f), expected); // 110.5 is off the grid

    // A price on the ladder is its own lower and higher neighbour. Between two rungs the
    // neighbours differ, as 105.5 gives 105 and 106. Where the ladder has no rung on the side
    // asked for, the answer is 0: nothing lies above 111 or below 99.
    const struct {
        const char* in;
        const char* lower;
        const char* higher;
    } cases[] = {
        {"105.5", "105", "106"}, {"105", "105", "105"}, {"111", "110", "0"}, {"99", "0", "100"}, {"100", "100", "100"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f->GetLowerValidPrice(Cur(c.in)), Cur(c.lower)) << c.in;
        EXPECT_EQ(f->GetHigherValidPrice(Cur(c.in)), Cur(c.higher)) << c.in;
    }
}

// The tick is chosen again as the price climbs: 0.01 below 10 and 0.05 from 10 on. Ten rungs run
// from 9.9 to 9.99 and five from 10 to 10.2, so a ladder using one tick throughout would fail
// here.
TEST_F(FtrDefsTest, StockFuturesLadderChangesTickWithPrice)
{
    std::unique_ptr<TFtr> f(MakeFtr("CDF", "202601", "9.9", "10.2"));
    f->CreatePriceList();
    EXPECT_EQ(Ladder(*f), (QStringList{"9.9", "9.91", "9.92", "9.93", "9.94", "9.95", "9.96", "9.97", "9.98", "9.99",
                                       "10", "10.05", "10.1", "10.15", "10.2"}));
    EXPECT_EQ(f->PriceStep, Cur("0.05")); // the last tick computed is kept
}

// UpDatePriceList leaves an empty ladder empty, while CheckPriceL builds it on demand. Limits of
// 100 and 102 give three rungs. With the ceiling at 104 the rebuilt ladder has five, which shows
// that the old rungs are replaced and not added to.
TEST_F(FtrDefsTest, UpdatePriceListOnlyRebuildsABuiltLadder)
{
    std::unique_ptr<TFtr> f(MakeFtr("TXF", "202601", "100", "102"));
    f->UpDatePriceList();
    EXPECT_EQ(f->PriceList.Count(), 0);
    f->CheckPriceL();
    EXPECT_EQ(f->PriceList.Count(), 3);
    f->SetCeilPrice(Cur("104"));
    f->UpDatePriceList();
    EXPECT_EQ(f->PriceList.Count(), 5);
}

TEST_F(FtrDefsTest, OptionLadderUsesOptionTicks)
{
    TOpt o("TXO", Cur("16500"), cpCall, "202601");
    o.SetFloorPrice(Cur("9"));
    o.SetCeilPrice(Cur("12"));
    o.CreatePriceList();
    // From 9 up to 9.9 the tick is 0.1, which makes ten rungs. The price 10 therefore sits at
    // index 10, where the next check starts and the tick becomes 0.5.
    EXPECT_EQ(Ladder(o).mid(0, 3), (QStringList{"9", "9.1", "9.2"}));
    EXPECT_EQ(Ladder(o).mid(10), (QStringList{"10", "10.5", "11", "11.5", "12"}));
}

TEST_F(FtrDefsTest, SpreadFromTwoLegs)
{
    // The near month is the first leg and the far month the second. Both legs go into the list
    // before the spread is made, so they outlive it as its ladder is worked out from their limits.
    TFtr* a = FtrList->AddFtr(MakeFtr("TXF", "202601", "14000", "18000"));
    TFtr* b = FtrList->AddFtr(MakeFtr("TXF", "202602", "14100", "18100"));
    // Only the near leg gets a name, so the name checked on the spread below can have come from
    // that leg alone.
    a->SetName(QString::fromUtf8("臺股期貨"));
    auto made = std::make_unique<TFtr>(a, b);
    TFtr* s = made.get();
    EXPECT_EQ(s->Id, "TXFA6/B6");
    EXPECT_EQ(s->NewId, "TXFA6/B6");
    EXPECT_EQ(s->Id20YYYYMM, "FITX   202601/FITX   202602");
    EXPECT_EQ(s->YYYYMM2, "202602");
    // A spread made from two legs is marked as one by both its market and its flag. The one made
    // from a feed symbol, in the next test, has neither mark.
    EXPECT_EQ(s->Market(), mkFtr2);
    EXPECT_TRUE(s->isFtr2);
    EXPECT_EQ(s->RawName(), QString::fromUtf8("臺股期貨"));
    EXPECT_EQ(s->FullID(), "FITX   202601/FITX   202602");
    EXPECT_EQ(s->GetIDFormat1(), ""); // a spread has no single-month form

    // made is empty after the move. The instrument lives on in the list, and s still points to it.
    EXPECT_EQ(Ftr2List->AddFtr(std::move(made)), s);
    EXPECT_EQ(Ftr2List->FindFtrByNewId("FITX   202601/FITX   202602"), s);
    TFtr* again = FtrList->AddFtr(std::make_unique<TFtr>(a, b)); // a futures list files it under its spread key too
    EXPECT_EQ(FtrList->Key(FtrList->IndexOfItem(again)), "FITX   202601/FITX   202602");

    // Spread ladder: far ceiling - near floor down to far floor - near ceiling.
    s->CheckPriceL();
    // 18100 - 14000 = 4100 for the ceiling and 14100 - 18000 = -3900 for the floor. A spread's
    // price may be negative, so zero is not a lower bound for the ladder.
    EXPECT_EQ(s->CeilPrice(), Cur("4100"));
    EXPECT_EQ(s->FloorPrice(), Cur("-3900"));
    // With a tick of 1, the rungs from -3900 to 4100 number 4100 + 3900 + 1, counting both ends.
    EXPECT_EQ(s->PriceList.Count(), 8001);
    EXPECT_EQ(s->PriceList.Strings(0), "-3900");
    EXPECT_GT(a->PriceList.Count(), 0); // the legs built theirs first

    // Both legs are required, and a null one is refused with an exception while the spread is
    // being built.
    EXPECT_THROW(TFtr(a, nullptr), std::invalid_argument);
}

// Here the spread is read from its symbol and one near contract. The second half, "B6", has no
// product code and takes the one of the first half, which gives "FITX   202602".
TEST_F(FtrDefsTest, SpreadFromFeedSymbol)
{
    std::unique_ptr<TFtr> near(MakeFtr("TXF", "202601", "14000", "18000"));
    near->Locator = 2;
    TFtr s("TXFA6/B6", 5, near.get());
    EXPECT_FALSE(s.isFtr2);
    EXPECT_EQ(s.Market(), mkFtr);
    EXPECT_EQ(s.Id, "TXFA6/B6");
    EXPECT_EQ(s.YYYYMM, "202601");
    EXPECT_EQ(s.YYYYMM2, "202602");
    EXPECT_EQ(s.YYMM, "2601");
    EXPECT_EQ(s.IdYYYYMM, "FITX   202601");
    EXPECT_EQ(s.Id20YYYYMM, "FITX   202601/FITX   202602");
    EXPECT_EQ(s.NewId, "TXFA6/B6");
    // The limits and the locator come straight from the near contract. They are not worked out
    // from two legs, so the ceiling is 18000 and not a difference of prices.
    EXPECT_EQ(s.CeilPrice(), Cur("18000"));
    EXPECT_EQ(s.Locator, 2);
    s.CheckPriceL(); // no ladder for a symbol-made spread
    EXPECT_EQ(s.PriceList.Count(), 0);
}

TEST_F(FtrDefsTest, FindFtrByNewIdForms)
{
    // June is filed before February on purpose: the nearest month and the sorted order must not
    // depend on the order of filing.
    TFtr* jun = FtrList->AddFtr(MakeFtr("TXF", "202606"));
    TFtr* feb = FtrList->AddFtr(MakeFtr("TXF", "202602"));
    TFtr* mx = FtrList->AddFtr(MakeFtr("MXF", "202601"));

    EXPECT_EQ(FtrList->FindFtrByNewId("TXFB6"), feb);
    // "&" asks for the nearest listed month and "@" for the second nearest. It is January 2026 and
    // no January TXF is listed, so the two marks find February and June.
    EXPECT_EQ(FtrList->FindFtrByNewId("TXF&"), feb);
    EXPECT_EQ(FtrList->FindFtrByNewId("TXF@"), jun);
    EXPECT_EQ(FtrList->FindFtrByNewId("MXF&"), mx);
    EXPECT_EQ(FtrList->FindFtrByNewId("MXF@"), nullptr); // only one month listed
    EXPECT_EQ(FtrList->FindFtrByNewId("TXFA"), nullptr); // four characters without & or @
    // Well formed, but it names January 2026, which is not listed for this product.
    EXPECT_EQ(FtrList->FindFtrByNewId("TXFA6"), nullptr);
    EXPECT_EQ(FtrList->FindFtrByNewId("TXFB6567890"), nullptr);
    EXPECT_EQ(FtrList->FindFtrByNewId(""), nullptr);
    EXPECT_EQ(FtrList->FindFtr("FITX", "202606"), jun);
    EXPECT_EQ(FindQuote("TXFB6"), feb);

    // The same list is passed to both calls. The second result holds only the MXF month, so a call
    // replaces what the list held before.
    QStringList months;
    FtrList->GetYYMMById("FITX", months);
    EXPECT_EQ(months, (QStringList{"2602", "2606"}));
    FtrList->GetYYYYMMById("FIMTX", months);
    EXPECT_EQ(months, QStringList{"202601"});

    // Sorted by key whatever the filing order; neighbours wrap round.
    EXPECT_EQ(FtrList->GetFtr(0), mx);
    EXPECT_EQ(FtrList->GetFtr(2), jun);
    EXPECT_EQ(FtrList->Next(jun), mx);
    EXPECT_EQ(FtrList->Prev(mx), jun);
    // This one was never filed, so it has no neighbours. The answer is null and not a wrap to the
    // first item.
    TFtr stray("FITX", "202612");
    EXPECT_EQ(FtrList->Next(&stray), nullptr);
}

// The answers a list keeps for the per-message look-ups follow the list and
// the year, and the nearest-month requests follow the day.
TEST_F(FtrDefsTest, KeptLookUpAnswersFollowTheListAndTheClock)
{
    // Asking before anything is listed makes the list keep a "not found" answer. If adding a
    // contract did not drop it, the look-ups after the next line would still get null.
    EXPECT_EQ(FtrList->FindFtrByNewId("TXFA6"), nullptr);
    EXPECT_EQ(FtrList->FindFtr("FITX", "202601"), nullptr);
    TFtr* jan = FtrList->AddFtr(MakeFtr("TXF", "202601"));
    EXPECT_EQ(FtrList->FindFtrByNewId("TXFA6"), jan); // asked again after the list changed
    EXPECT_EQ(FtrList->FindFtr("FITX", "202601"), jan);
    EXPECT_EQ(FtrList->FindFtrByNewId("TXF&"), jan);
    TFtr* feb = FtrList->AddFtr(MakeFtr("TXF", "202602"));
    {
        // Late January: the nearest month is still January, the symbol the same.
        auto later = At(2026, 1, 31);
        EXPECT_EQ(FtrList->FindFtrByNewId("TXFA6"), jan);
        EXPECT_EQ(FtrList->FindFtrByNewId("TXFB6"), feb);
    }
    {
        // In 2029 "A6" names January 2036.
        auto years = At(2029, 6, 1);
        // In 2029 a year digit below 9 is read in the next decade, so the January 2026 contract,
        // though still listed, must not answer to this symbol.
        EXPECT_EQ(FtrList->FindFtrByNewId("TXFA6"), nullptr);
    }
    auto back = At(2026, 3, 1); // a clock set back in a test
    EXPECT_EQ(FtrList->FindFtrByNewId("TXFA6"), jan);
    // The answers kept for jan must go with it. Otherwise the look-ups below would hand out a
    // contract that has left the list.
    FtrList->RemoveItem(jan);
    EXPECT_EQ(FtrList->FindFtrByNewId("TXFA6"), nullptr);
    EXPECT_EQ(FtrList->FindFtr("FITX", "202601"), nullptr);
}

// The stamp under which others keep the symbols' answers: it stays while
// the answers stay, is new when the list changes or the year turns, and a
// list made again never brings back a stamp of the one before.
TEST_F(FtrDefsTest, SymbolAnswersStampFollowsTheListAndTheYear)
{
    // Read twice with nothing changed in between, which shows that asking for the stamp does not
    // itself make a new one.
    const uint64_t empty = FtrList->SymbolAnswersStamp();
    EXPECT_EQ(FtrList->SymbolAnswersStamp(), empty);
    FtrList->AddFtr(MakeFtr("TXF", "202601"));
    const uint64_t listed = FtrList->SymbolAnswersStamp();
    EXPECT_NE(listed, empty);
    EXPECT_EQ(FtrList->SymbolAnswersStamp(), listed);
    {
        auto years = At(2029, 6, 1);
        EXPECT_NE(FtrList->SymbolAnswersStamp(), listed);
    }
    // Read again because the clock has moved to 2029 and back. The old list may have handed out
    // several stamps by now, and the new list must not repeat any of those collected here.
    const uint64_t stamp = FtrList->SymbolAnswersStamp(), changes = FtrList->Changes();
    // The free and create calls put a new object behind FtrList, so pointers into the old list
    // must not be used after this.
    FreeFtrOptLists();
    CreateFtrOptLists();
    EXPECT_NE(FtrList->Changes(), changes);
    for (uint64_t before : {empty, listed, stamp}) EXPECT_NE(FtrList->SymbolAnswersStamp(), before);
}

// A clock that goes past the new year without being set again (a run over
// midnight): the symbols follow within a bounded number of look-ups.
TEST_F(FtrDefsTest, SymbolsFollowTheYearWithoutTheClockBeingSet)
{
    // Gives the Unix time of noon on the date at UTC+8: half a day is added for noon and eight
    // hours are taken off to reach UTC. Noon keeps both dates well away from midnight.
    auto utcMs = [](int y, int m, int d) { return DateTimeToUnixMs(EncodeDate(y, m, d) + 0.5) - 8 * 3600 * 1000LL; };
    int64_t now = utcMs(2029, 12, 31);
    // The clock reads now through a reference, so assigning to now moves the time without a clock
    // being set. now is declared first because it must outlive the clock that reads it.
    ScopedClock running([&now] { return now; });
    TFtr* jan29 = FtrList->AddFtr(MakeFtr("TXF", "202901"));
    TFtr* jan39 = FtrList->AddFtr(MakeFtr("TXF", "203901"));
    EXPECT_EQ(FtrList->FindFtrByNewId("TXFA9"), jan29);
    now = utcMs(2030, 1, 2); // "A9" now names January 2039
    // Counts the look-ups that still give the old answer. The upper bound ends the loop if the new
    // year is never noticed, so that the test fails and does not hang.
    int lookups = 0;
    while (FtrList->FindFtrByNewId("TXFA9") != jan39 && lookups < 100000) ++lookups;
    EXPECT_LT(lookups, 100000);
    EXPECT_GT(lookups, 0); // not by reading the clock at each look-up
}

TEST_F(FtrDefsTest, OptionsListKeysStrikesAndNearestMonth)
{
    std::vector<TOpt*> made;
    for (const char* ym : {"202603", "202601"})
        for (const char* k : {"16600", "16400", "16500"})
            for (TCP cp : {cpCall, cpPut}) {
                made.push_back(OptList->AddOpt(std::make_unique<TOpt>("TXO", Cur(k), cp, ym)));
            }
    // Two months, three strikes and two sides make 12 options, while the strikes below come out
    // once each and in ascending order.
    EXPECT_EQ(OptList->Count(), 12);
    EXPECT_EQ(OptList->SPrices(), (QStringList{"16400", "16500", "16600"}));
    // The key reads as 16400 times 1000, filled with zeros to ten digits. With a fixed width,
    // sorting the keys as text gives the numeric order of the strikes.
    EXPECT_EQ(OptList->SortedSPriceKeys().first(), "0016400000");

    // Calls use the month letters A to L and puts M to X, so "M6" is the January 2026 put and "A6"
    // the call of the same month.
    TOpt* janPut = OptList->FindOptById10("TXO16500M6");
    ASSERT_NE(janPut, nullptr);
    EXPECT_EQ(janPut->CP, cpPut);
    EXPECT_EQ(janPut->YYYYMM, "202601");
    // Before "&" or "@" the letter is the side, C or P, and not a month. In the next check "C@"
    // means the call of the second nearest month, while "C6" means the March call. With January
    // and March listed, they are the same option.
    EXPECT_EQ(OptList->FindOptById10("TXO16500P&"), janPut);
    EXPECT_EQ(OptList->FindOptById10("TXO16500C@"), OptList->FindOptById10("TXO16500C6"));
    EXPECT_EQ(OptList->FindOptById10("TXO16500P@")->YYYYMM, "202603");
    EXPECT_EQ(OptList->FindOptById10("TXO17000C&"), nullptr);
    EXPECT_EQ(OptList->FindOptById10("TXO16500"), nullptr);
    EXPECT_EQ(FindQuote("TXO16500M6"), janPut);

    EXPECT_EQ(OptList->FindOpt("TXO", "202601", Cur("16500"), cpPut), janPut);
    TOpt* janCall = OptList->FindOptById10("TXO16500A6");
    // RvrOpt finds the option of the same product, month and strike on the other side, and works
    // from either one.
    EXPECT_EQ(janPut->RvrOpt(), janCall);
    EXPECT_EQ(janCall->RvrOpt(), janPut);

    // A second option under an Id10 already filed is refused.
    EXPECT_THROW(OptList->AddOpt(std::make_unique<TOpt>("TXO", Cur("16500"), cpCall, "202601")), EListDuplicate);
    EXPECT_EQ(OptList->Count(), 12);

    // Keys come out in order although filed out of order.
    for (int i = 1; i < OptList->Count(); ++i) EXPECT_LT(OptList->Key(i - 1), OptList->Key(i));
}

namespace {
// Counts the items alive, so a test sees each one freed exactly once.
struct CountedItem {
    // Shared by all the items, so each test must end with none alive or the next one would start
    // from a wrong count.
    static inline int alive = 0;
    CountedItem() { ++alive; }
    ~CountedItem() { --alive; }
};
} // namespace

TEST(InstrumentLists, AnOwningListFreesEachItemOnceAndAPointingOneNone)
{
    {
        TOwningInstrumentList<CountedItem> ignoring(true, Duplicates::Ignore);
        CountedItem* first = ignoring.AddItem("A", std::make_unique<CountedItem>());
        // "a" and "A" are one key to the list. A caller must check the result, since the pointer
        // of the refused item is not returned.
        EXPECT_EQ(ignoring.AddItem("a", std::make_unique<CountedItem>()), nullptr); // freed, the first stays
        EXPECT_EQ(ignoring.Find("A"), first);
        TOwningInstrumentList<CountedItem> refusing(true, Duplicates::Error);
        refusing.AddItem("B", std::make_unique<CountedItem>());
        EXPECT_THROW(refusing.AddItem("B", std::make_unique<CountedItem>()), EListDuplicate);
        // Only A and B are alive: the item ignored and the item refused by the exception were both
        // freed.
        EXPECT_EQ(CountedItem::alive, 2);
        CountedItem* c = ignoring.AddItem("C", std::make_unique<CountedItem>());
        ignoring.RemoveItem(c);
        EXPECT_EQ(CountedItem::alive, 2);
        // Frees B alone. The other list keeps A, which the index below borrows.
        refusing.Clear();
        EXPECT_EQ(CountedItem::alive, 1);

        // A pointing list files the same item under two keys and frees nothing.
        TKeyedInstrumentList<CountedItem> index;
        index.AddItem("X", first);
        index.AddItem("Y", first);
        // One call takes out both entries, X and Y, because it goes by the item and not by the
        // key.
        index.RemoveItem(first);
        EXPECT_EQ(index.Count(), 0);
        EXPECT_EQ(CountedItem::alive, 1);
    }
    // The lists went out of scope with the inner block, and the owning one freed A as it went.
    EXPECT_EQ(CountedItem::alive, 0);
}

TEST(InstrumentLists, KeysAreFoundWithoutRegardToCase)
{
    // The rows go both ways, upper case filed and lower case asked and the reverse. Accented
    // letters fold too, Chinese characters compare as they are, and an empty text is a valid key.
    const struct Row {
        const char* filed;
        const char* asked;
        bool found;
    } rows[] = {
        {"ABC", "abc", true},    {"abc", "ABC", true},   {"Ab1 /", "aB1 /", true}, {"ABC", "ABD", false},
        {"éx", "ÉX", true},      {"中a", "中A", true},   {"中a", "中B", false},    {"", "", true},
        {"TXF 202601", "txf 202601", true},
    };
    for (const Row& r : rows) {
        // A new list for each row, because "ABC" and "abc" would otherwise clash as duplicates.
        TOwningInstrumentList<CountedItem> list(true, Duplicates::Error);
        CountedItem* item = list.AddItem(QString::fromUtf8(r.filed), std::make_unique<CountedItem>());
        EXPECT_EQ(list.Find(QString::fromUtf8(r.asked)), r.found ? item : nullptr) << r.filed << " / " << r.asked;
        EXPECT_EQ(list.Key(0), QString::fromUtf8(r.filed)); // the key as filed
    }
}

// The first search finds nothing, and that answer must not be kept: options arrive one by one, and
// a put may be filed after its call has been asked for it.
TEST_F(FtrDefsTest, RvrOptIsSearchedAgainUntilFound)
{
    TOpt* call = OptList->AddOpt(std::make_unique<TOpt>("TXO", Cur("16500"), cpCall, "202601"));
    EXPECT_EQ(call->RvrOpt(), nullptr);
    TOpt* put = OptList->AddOpt(std::make_unique<TOpt>("TXO", Cur("16500"), cpPut, "202601"));
    EXPECT_EQ(call->RvrOpt(), put);
}

TEST_F(FtrDefsTest, OptionTexts)
{
    TOpt o("TEO", Cur("123.45"), cpPut, "202603");
    EXPECT_EQ(o.CPStr(), "P");
    EXPECT_EQ(o.SPriceStr(), "123.45");
    EXPECT_EQ(o.LongId(), "TEO-202603-123.45-P");
    EXPECT_EQ(o.DispName(), "TEO  2603 P123.45");
    EXPECT_EQ(o.GetIDFormat1(), "TEO-202603-123.45-P");
    // 123.45 times 10 is 1234.5. The whole part, filled to five digits, is 01234, and O is the
    // letter of a March put.
    EXPECT_EQ(o.Id10(), "TEO01234O6"); // no locator: factor 10
}

TEST_F(FtrDefsTest, FutureTexts)
{
    std::unique_ptr<TFtr> f(MakeFtr("GDF", "202604"));
    EXPECT_EQ(f->MY(), "D6");
    EXPECT_EQ(f->LongId(), "FIGD-202604");
    EXPECT_EQ(f->DispName(), "FIGD 2604");
    EXPECT_EQ(f->GetIDFormat1(), "FIGD 202604");
    EXPECT_EQ(f->MOdrQty(), 5);
    EXPECT_TRUE(f->CanMQuote());
    // Without a flow group the regular session's name is the default, and a line about the missing
    // group goes to the sink.
    EXPECT_EQ(f->DNTradingName(), QString::fromUtf8("一般"));
    EXPECT_TRUE(DefaultSink().lines().contains(QString::fromUtf8("GetDNTradingName nil : 一般")));

    TFlowGroup night("02", "P;1500;0500;20260105");
    f->FlowGroup = &night;
    EXPECT_EQ(f->DNTradingName(), QString::fromUtf8("盤後"));
}

TEST_F(FtrDefsTest, CallPricePreference)
{
    TFlowGroup day("01", "R;0845;1345;20260115");
    TFlowGroup night("02", "P;1500;0500;20260116");
    // Normally the stored call price comes first, then the last price, then the reference price,
    // with 0 meaning absent. After hours the last price moves ahead of the stored one. Having no
    // group counts as the regular session.
    const struct {
        int edition;
        TFlowGroup* group;
        const char* call;
        const char* last;
        const char* ref;
        const char* out;
    } cases[] = {
        {0, &day, "101", "102", "100", "101"},
        {0, &day, "0", "102", "100", "102"},
        {0, &day, "0", "0", "100", "100"},
        {99, &day, "101", "102", "100", "102"}, // edition 99 ignores the stored price
        {99, &day, "101", "0", "100", "100"},
        {0, &night, "101", "102", "100", "102"}, // after hours: last first
        {0, &night, "101", "0", "100", "101"},
        {0, &night, "0", "0", "100", "100"},
        {0, nullptr, "101", "102", "100", "101"},
    };
    for (const auto& c : cases) {
        // A global setting, so each row writes it. Otherwise the 99 of one row would carry over to
        // the next.
        Product_NO = c.edition;
        std::unique_ptr<TFtr> f(MakeFtr("TXF", "202601"));
        f->FlowGroup = c.group;
        f->SetRefPrice(Cur(c.ref));
        f->SetCallPrice(Cur(c.call));
        // A zero in the table stands for no trade yet, so the setter is not called at all. This
        // also needs the new future made for each row, as a last price would stay from the row
        // before.
        if (!Cur(c.last).isZero()) f->SetSalPrice(Cur(c.last));
        EXPECT_EQ(f->CallPrice(), Cur(c.out)) << c.edition << " " << c.call << " " << c.last;
    }
}

// A missing tick or one without a sale price gives 0, and a price between the limits gives 1. At
// the ceiling the answer is 2 while there is an ask and 3 when there is none. At the floor it is 4
// with a bid and 5 without.
TEST_F(FtrDefsTest, PriceStateOfTicks)
{
    std::unique_ptr<TFtr> f(MakeFtr("TXF", "202601", "90", "110"));
    auto tick = [](const char* sal, const char* bid, const char* ask) {
        TTick t;
        t.SalPrice = Cur(sal);
        t.BidPrice = Cur(bid);
        t.AskPrice = Cur(ask);
        return t;
    };
    EXPECT_EQ(f->GetPriceState(nullptr), 0);
    TTick t0 = tick("0", "0", "0"), t1 = tick("100", "99", "100"), t2 = tick("110", "109", "110"),
          t3 = tick("110", "110", "0"), t4 = tick("90", "90", "91"), t5 = tick("90", "0", "90");
    EXPECT_EQ(f->GetPriceState(&t0), 0);
    EXPECT_EQ(f->GetPriceState(&t1), 1);
    EXPECT_EQ(f->GetPriceState(&t2), 2);
    EXPECT_EQ(f->GetPriceState(&t3), 3);
    EXPECT_EQ(f->GetPriceState(&t4), 4);
    EXPECT_EQ(f->GetPriceState(&t5), 5);
    f->SetCeilPrice(Cur("90")); // equal limits: the floor answer
    // The tick at 90 now touches both limits. It has an ask, so the ceiling's answer would be 2,
    // but the floor takes precedence and gives 4.
    EXPECT_EQ(f->GetPriceState(&t4), 4);
}

TEST_F(FtrDefsTest, WritersMarkTheDerivativeDirtyOnChange)
{
    std::unique_ptr<TFtr> f(MakeFtr("TXF", "202601"));
    EXPECT_FALSE(f->Dirty());
    f->SetVBidPrice(Cur("16000.5"));
    EXPECT_TRUE(f->Dirty());
    EXPECT_EQ(f->BlinkOn, 2);
    EXPECT_FALSE(f->VBidPriceStr().isEmpty());
    // Put back by hand so that a new blink would show. Neither writing the same price again nor
    // marking the future dirty may start one, since only a changed value blinks.
    f->BlinkOn = 0;
    f->SetVBidPrice(Cur("16000.5")); // unchanged: no new blink
    f->WriteDirty(true);
    EXPECT_EQ(f->BlinkOn, 0);
    f->SetVAskPrice(Cur("12.5"));
    EXPECT_EQ(f->VAskPriceStr(), "12.5");
    EXPECT_EQ(TFtrOpt::GetPriceString(Currency()), "");
}

TEST_F(FtrDefsTest, AmplitudeChangeAndDiff)
{
    std::unique_ptr<TFtr> f(MakeFtr("TXF", "202601"));
    // With no reference price there is nothing to divide by or compare with, and the answers are
    // empty amounts instead of a failure.
    EXPECT_EQ(f->Amplitude(), Currency());
    EXPECT_EQ(f->PriceDiff(), Currency());
    f->SetRefPrice(Cur("200"));
    f->SetSalPrice(Cur("210"));
    f->SetSalPrice(Cur("190"));
    // The two sales leave a high of 210 and a low of 190, so the amplitude is 20 / 200 = 10
    // percent. The change uses the last sale alone: (190 - 200) / 200 = -5 percent.
    EXPECT_EQ(f->Amplitude(), Cur("10"));
    EXPECT_EQ(f->PercentChange(), Cur("-5"));
    EXPECT_EQ(f->PriceDiff(), Cur("-10"));
}

TEST_F(FtrDefsTest, AbstractOperationsOfTheBase)
{
    // Overrides just enough to be created. The operations it leaves to the base compile, but throw
    // logic_error when called, so a new kind of instrument has to supply its own.
    class Bare : public TFtrOpt {
    public:
        void CreatePriceList() override {}
        void WriteDirty(bool v) override { WriteDirtyBlink(v); }
    } bare;
    EXPECT_THROW(bare.UpDatePriceList(), std::logic_error);
    EXPECT_THROW(bare.GetLowerValidPrice(Cur("1")), std::logic_error);
    EXPECT_EQ(bare.GetPriceStep(), Cur("1")); // neither future nor option
}

TEST_F(FtrDefsTest, ChainIndexes)
{
    TSPriceList strikes;
    // Obtain returns the entry for a strike and makes it if there is none, so asking twice gives
    // the same pointer. The entries are kept in price order: 16400.5 is added second but sits at
    // index 0.
    TSPriceOpts* high = strikes.Obtain(Cur("16600"));
    TSPriceOpts* low = strikes.Obtain(Cur("16400.5"));
    EXPECT_EQ(strikes.Obtain(Cur("16600")), high);
    EXPECT_EQ(strikes.Count(), 2);
    EXPECT_EQ(strikes.Strings(0), "16400.5");
    EXPECT_EQ(strikes.Item(0), low);
    EXPECT_EQ(strikes.SPriceOpts("16600"), high);
    // Looking up by text only searches. A strike never obtained gives null, and no entry is made
    // for it.
    EXPECT_EQ(strikes.SPriceOpts("16500"), nullptr);
    EXPECT_EQ(high->Owner, &strikes);

    TYYYYMMList months;
    TYYYYMMOpts* m = months.Obtain("202603");
    EXPECT_EQ(months.YYYYMMOpts("202603"), m);
    EXPECT_EQ(months.YYYYMMOpts("202601"), nullptr);
}

} // namespace

// Instruments that only reports name: one per name (an option's by strike
// and side) while the lists live, and gone with them, so a later state
// starts without the earlier one's.
TEST_F(FtrDefsTest, UnlistedInstrumentsLiveAsLongAsTheLists)
{
    TFtr* f = UnlistedFtr(QStringLiteral("ZZF"), QStringLiteral("202603"));
    EXPECT_EQ(f->Id, u"ZZF");
    EXPECT_EQ(f->YYYYMM, u"202603");
    EXPECT_EQ(UnlistedFtr(QStringLiteral("ZZF"), QStringLiteral("202603")), f);
    EXPECT_NE(UnlistedFtr(QStringLiteral("ZZF"), QStringLiteral("202604")), f);
    EXPECT_EQ(FtrList->FindFtr(QStringLiteral("ZZF"), QStringLiteral("202603")), nullptr); // never listed

    TOpt* call = UnlistedOpt(QStringLiteral("ZZO"), QStringLiteral("202603"), Cur("16500"), cpCall);
    EXPECT_EQ(call->Id, u"ZZO");
    EXPECT_EQ(call->SPrice(), Cur("16500"));
    EXPECT_EQ(call->CP, cpCall);
    EXPECT_EQ(UnlistedOpt(QStringLiteral("ZZO"), QStringLiteral("202603"), Cur("16500"), cpCall), call);
    TOpt* put = UnlistedOpt(QStringLiteral("ZZO"), QStringLiteral("202603"), Cur("16500"), cpPut);
    // The side is part of what identifies an option, so the put is a separate object from the call
    // of the same month and strike.
    EXPECT_NE(put, call);
    EXPECT_EQ(put->CP, cpPut);
    EXPECT_NE(UnlistedOpt(QStringLiteral("ZZO"), QStringLiteral("202603"), Cur("16600"), cpCall), call);

    // Marked, so a copy that outlived the lists would show.
    f->YYYYMM = QStringLiteral("old");
    FreeFtrOptLists();
    CreateFtrOptLists();
    // Compares the month and not the pointers, because a new object could be given the address of
    // the freed one. f and the option pointers are no longer valid here.
    EXPECT_EQ(UnlistedFtr(QStringLiteral("ZZF"), QStringLiteral("202603"))->YYYYMM, u"202603");
}
