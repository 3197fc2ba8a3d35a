// The quote cache's update rules and getters, fed with whole messages as the
// control feeds them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "tests/quotectl/QuoteCacheTestSupport.h"

using quotetest::Cache;
using testing::ElementsAre;

namespace {

// One expected answer of the item getter, compared as text once a case's messages are all in. In
// these tables "#-5" means the symbol has no record, "#-11" that a cached symbol lacks the item,
// and "#-10" that the service lies outside the stores 0 to 255.
struct ItemExpect {
    // Decimal, while tag 36 in a message is hexadecimal: what is sent with 36=11 is looked up here
    // as service 17, and 36=FF as 255.
    int service;
    std::string symbol;
    uint16_t item;
    std::string text; // "#<code>" for a failing GetItem
};

// The messages go in order into a fresh cache, and nothing is checked between them. The items and
// then `more` therefore see only the state after the last message.
struct EdgeCase {
    const char* name;
    std::vector<std::string> messages;
    std::vector<ItemExpect> items;
    // Checks beyond items, given the cache and the last message's outputs.
    std::function<void(Cache&)> more = {};
};

// Tag 50 names the symbol without being kept, so the record has no fields.
const char kQuoteNoFields[] = "35=1;36=1;50=TXF1";

// Builds a type 1 message. The service is copied in as it stands, so it must be hexadecimal text,
// and empty fields add no trailing separator.
std::string Quote(const std::string& service, const std::string& symbol, const std::string& fields)
{
    return "35=1;36=" + service + ";55=" + symbol + (fields.empty() ? "" : ";" + fields);
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<EdgeCase>& EdgeCases()
{
    // Item 130 is the running high and 131 the running low. For service 1, prices 100, 105 and 0
    // leave 105 and 0; a low of 0 counts as not set, so 103 then makes it 103. Service 2 takes
    // both from its first price alone: 100, 120, 80 leave them at 100. A total in 404 counts only
    // when it rises: 1000 then 1250 stores 250 in 413, and a later 1250 or 900 changes neither
    // item.
    static const std::vector<EdgeCase> cases = {
        {"FirstPriceSeedsHighAndLow",
         {Quote("1", "TXF1", "125=100")},
         {{1, "TXF1", 125, "100"}, {1, "TXF1", 130, "100"}, {1, "TXF1", 131, "100"}}},
        {"HigherPriceRaisesHighOnly",
         {Quote("1", "TXF1", "125=100"), Quote("1", "TXF1", "125=105")},
         {{1, "TXF1", 125, "105"}, {1, "TXF1", 130, "105"}, {1, "TXF1", 131, "100"}}},
        {"PriceZeroLowersLow",
         {Quote("1", "TXF1", "125=100"), Quote("1", "TXF1", "125=105"), Quote("1", "TXF1", "125=0")},
         {{1, "TXF1", 125, "0"}, {1, "TXF1", 130, "105"}, {1, "TXF1", 131, "0"}}},
        {"LowOfZeroIsSeededAgain",
         {Quote("1", "TXF1", "125=100"), Quote("1", "TXF1", "125=105"), Quote("1", "TXF1", "125=0"),
          Quote("1", "TXF1", "125=103")},
         {{1, "TXF1", 125, "103"}, {1, "TXF1", 130, "105"}, {1, "TXF1", 131, "103"}}},
        {"FeedHighAndLowReplaceTheRunningOnes",
         {Quote("1", "TXF1", "125=100"), Quote("1", "TXF1", "130=90;131=95"), Quote("1", "TXF1", "125=92")},
         {{1, "TXF1", 130, "92"}, {1, "TXF1", 131, "92"}}},
        {"ServiceTwoSeedsOnlyOnFirstPrice",
         {Quote("2", "2330", "125=100"), Quote("2", "2330", "125=120"), Quote("2", "2330", "125=80")},
         {{2, "2330", 125, "80"}, {2, "2330", 130, "100"}, {2, "2330", 131, "100"}}},
        {"FirstTotalStoresNoRise",
         {Quote("1", "TXF1", "404=1000")},
         {{1, "TXF1", 404, "1000"}, {1, "TXF1", 413, "#-11"}}},
        {"RisingTotalStoresTheRise",
         {Quote("1", "TXF1", "404=1000"), Quote("1", "TXF1", "404=1250")},
         {{1, "TXF1", 404, "1250"}, {1, "TXF1", 413, "250"}}},
        {"RepeatedTotalChangesNothing",
         {Quote("1", "TXF1", "404=1000"), Quote("1", "TXF1", "404=1250"), Quote("1", "TXF1", "404=1250")},
         {{1, "TXF1", 404, "1250"}, {1, "TXF1", 413, "250"}}},
        {"FallingTotalChangesNothing",
         {Quote("1", "TXF1", "404=1000"), Quote("1", "TXF1", "404=1250"), Quote("1", "TXF1", "404=900")},
         {{1, "TXF1", 404, "1250"}, {1, "TXF1", 413, "250"}}},
        {"FirstRecordWithoutFieldsCreatesNothing",
         {kQuoteNoFields},
         {{1, "TXF1", 125, "#-5"}},
         [](Cache& c) { EXPECT_EQ(c.handler.GetTickCount(1, "TXF1"), kQuoteSymbolNotCached); }},
        {"MarketOpeningClearsWholeService",
         {Quote("1", "TXF1", "125=1"), Quote("1", "MXF1", "125=2"), Quote("2", "2330", "125=3"),
          "35=5;36=1;52=0;51=20261214", "35=5;36=1;52=1;51=20261215"},
         {{1, "TXF1", 125, "#-5"}, {1, "MXF1", 125, "#-5"}, {2, "2330", 125, "3"}},
         [](Cache& c) {
             // The step from status 0 to 1 drops the symbols of service 1 while service 2 keeps
             // its price. The names come in sorted order, not in the order sent, since TXF1 was
             // sent first.
             EXPECT_THAT(c.last.cleared, ElementsAre("MXF1", "TXF1"));
             int16_t status = 0;
             std::string date;
             ASSERT_TRUE(c.handler.GetMarketStatus(1, "", status, date));
             EXPECT_EQ(status, 1);
             // The date belongs to the opening message and has replaced the 20261214 of the one
             // before.
             EXPECT_EQ(date, "20261215");
         }},
        {"FirstStatusMinusOneIsTakenWithoutClearing",
         {Quote("1", "TXF1", "125=1"), "35=C;36=1;52=-1", "35=C;36=1;52=1"},
         {{1, "TXF1", 125, "1"}},
         [](Cache& c) {
             // A step from -1 to 1 clears nothing, unlike the step from 0 to 1, so the price sent
             // beforehand stays readable.
             EXPECT_TRUE(c.last.cleared.empty());
             int16_t status = 0;
             // Starts as "x" so that the empty result proves the getter wrote it; neither status
             // message carries a date in tag 51.
             std::string date = "x";
             ASSERT_TRUE(c.handler.GetMarketStatus(1, "", status, date));
             EXPECT_EQ(status, 1);
             EXPECT_EQ(date, "");
         }},
        {"CommodityOpeningClearsItsSymbolsOnly",
         {Quote("11", "TXF1", "125=1"), Quote("11", "TXO1", "125=2"), Quote("11", "MTX1", "125=3"),
          "35=5;36=11;50=TX;52=0", "35=5;36=11;50=TX;52=1"},
         {{17, "TXF1", 125, "#-5"}, {17, "TXO1", 125, "#-5"}, {17, "MTX1", 125, "3"}},
         [](Cache& c) { EXPECT_THAT(c.last.cleared, ElementsAre("TXF1", "TXO1")); }},
        {"StatusWithoutTag52ChangesNothing",
         {Quote("1", "TXF1", "125=1"), "35=5;36=1;52=0", "35=5;36=1;51=20261215"},
         {{1, "TXF1", 125, "1"}},
         [](Cache& c) {
             // Starts at 9, a value no message sends, so the 0 found below can only come from the
             // cache.
             int16_t status = 9;
             std::string date;
             ASSERT_TRUE(c.handler.GetMarketStatus(1, "", status, date));
             // The last message has a date but no tag 52, so the 0 of the message before it stands
             // and the cached price is kept.
             EXPECT_EQ(status, 0);
         }},
        {"MarketStatusOfOtherServicesIsServiceEight",
         {"35=5;36=8;52=3;51=20261214", "35=5;36=5;50=TX;52=7"},
         {},
         [](Cache& c) {
             int16_t status = 0;
             std::string date;
             // The answer for service 5 is the 3 sent for service 8. The 7 sent for service 5
             // belongs to its commodity TX and is not seen through this getter, whatever symbol is
             // passed.
             ASSERT_TRUE(c.handler.GetMarketStatus(5, "anything", status, date));
             EXPECT_EQ(status, 3);
             EXPECT_EQ(date, "20261214");
             // Service 2 has a status of its own and does not fall back to service 8, so it has
             // none here.
             EXPECT_FALSE(c.handler.GetMarketStatus(2, "", status, date));
         }},
        {"SymbolListIsOnlyForServicesOneAndTwo",
         {"35=8;36=8;34=1;59=TXF1|MXF1"},
         {},
         [](Cache& c) {
             MarketInfo info;
             // The list was sent for service 8 itself, yet neither getter hands it out, with or
             // without a commodity name.
             EXPECT_FALSE(c.handler.GetSymbolList(8, info));
             EXPECT_FALSE(c.handler.GetSymbolListByCommodity(8, "NORMAL", info));
         }},
        {"SevenTickNumbersMakeOneTick",
         {"35=A;36=1;55=TXF1;61=1|2|3|4|5|6|7"},
         {},
         [](Cache& c) {
             // Five numbers make one tick. Of the seven sent, the last two do not fill a second
             // tick and are dropped.
             ASSERT_EQ(c.handler.GetTickCount(1, "TXF1"), 1);
             TickRecord t;
             ASSERT_EQ(c.handler.GetTick(1, "TXF1", t, 0), kQuoteCacheOk);
             // The five numbers are taken by position: time, then items 101, 102, 125 and 404.
             EXPECT_EQ(t.time, 1);
             EXPECT_EQ(t.item101, 2);
             EXPECT_EQ(t.item102, 3);
             EXPECT_EQ(t.item125, 4);
             EXPECT_EQ(t.item404, 5);
             EXPECT_EQ(c.handler.GetTick(1, "TXF1", t, 1), kQuoteItemNotCached);
         }},
        {"ServiceAbove255IsRefusedAnd255IsAStore",
         {Quote("FF", "TXF1", "125=1")},
         {{255, "TXF1", 125, "1"}, {256, "TXF1", 125, "#-10"}}},
    };
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EdgeCase. A failing case then shows its name instead of raw bytes.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class QuoteCacheEdge : public testing::TestWithParam<EdgeCase> {};

} // namespace

TEST_P(QuoteCacheEdge, AnswersAsThePartSays)
{
    const EdgeCase& tc = GetParam();
    Cache cache;
    for (const std::string& m : tc.messages) cache.Send(m);
    for (const ItemExpect& e : tc.items)
        EXPECT_EQ(cache.Item(e.service, e.symbol, e.item), e.text)
            << "service " << e.service << " " << e.symbol << " item " << e.item;
    // Cases without extra checks leave `more` empty, and calling an empty std::function would
    // throw.
    if (tc.more) tc.more(cache);
}

// The case name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, QuoteCacheEdge, testing::ValuesIn(EdgeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QuoteCacheLists, TwoPartSymbolListIsReadBackWholeAndKeepsTheStatus)
{
    Cache c;
    // The status goes in before any list part, so the checks below can show that building and
    // restarting the list leave it alone.
    c.Send("35=5;36=1;52=1;51=20261214");
    c.Send("35=8;36=1;34=1;59=TXF1|MXF1|");
    c.Send("35=8;36=1;34=2;59=TXO1");
    // The leading and the doubled bar enclose empty names, which are dropped, as is the one after
    // the closing bar of part 1. Five names remain from the three parts.
    c.Send("35=8;36=1;34=3;59=|TE1||TF1");

    MarketInfo info;
    ASSERT_TRUE(c.handler.GetSymbolList(1, info));
    EXPECT_THAT(info.symbols, ElementsAre("TXF1", "MXF1", "TXO1", "TE1", "TF1"));
    EXPECT_EQ(info.status, 1);
    int16_t status = 0;
    std::string date;
    ASSERT_TRUE(c.handler.GetMarketStatus(1, "", status, date));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(date, "20261214");

    // A new first part starts the list over; the status still stays.
    c.Send("35=8;36=1;34=-1;59=MTX1");
    // `info` still holds the five names of the first read. Getting one name back shows that the
    // getter replaces the contents instead of adding to them, and that part number -1 starts a
    // list over just as 1 does.
    ASSERT_TRUE(c.handler.GetSymbolList(1, info));
    EXPECT_THAT(info.symbols, ElementsAre("MTX1"));
    ASSERT_TRUE(c.handler.GetMarketStatus(1, "", status, date));
    EXPECT_EQ(status, 1);
}

TEST(QuoteCacheLists, ListOfAnotherServiceGoesToServiceEightAndLeavesItsCommodities)
{
    Cache c;
    // Commodity lists (type F) are kept under their own service and name, while the type 8 lists
    // sent below for the same service 5 go to service 8. The two must not mix.
    c.Send("35=F;36=5;50=TX;34=1;59=TXF1|TXO1");
    c.Send("35=5;36=5;50=TX;52=2");
    c.Send("35=8;36=5;34=1;59=A1|B1");
    c.Send("35=8;36=5;34=2;59=C1");

    // The entry a list creates starts closed and without a date.
    int16_t status = 9;
    std::string date = "x";
    ASSERT_TRUE(c.handler.GetMarketStatus(8, "", status, date));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(date, "");

    MarketInfo info;
    ASSERT_TRUE(c.handler.GetSymbolListByCommodity(5, "TX", info));
    EXPECT_THAT(info.symbols, ElementsAre("TXF1", "TXO1"));
    // The status 2 was sent with tag 50=TX after the list, so it joined the existing commodity
    // entry and kept its symbols.
    EXPECT_EQ(info.status, 2);
    EXPECT_EQ(info.name, "TX");
    // Service 8 took in the parts above, as its status entry shows, but the whole-service list is
    // answered for neither 5 nor 8.
    EXPECT_FALSE(c.handler.GetSymbolList(5, info));
    EXPECT_FALSE(c.handler.GetSymbolList(8, info));

    // Later parts leave service 8's status as it is.
    c.Send("35=5;36=8;52=4");
    c.Send("35=8;36=8;34=2;59=D1");
    ASSERT_TRUE(c.handler.GetMarketStatus(8, "", status, date));
    EXPECT_EQ(status, 4);
}

TEST(QuoteCacheLists, CommodityListFirstPartStartsOverLaterPartsAppend)
{
    Cache c;
    c.Send("35=F;36=11;50=TX;34=1;59=TXF1|TXF2");
    c.Send("35=F;36=11;50=TX;34=2;59=TXO1");
    MarketInfo info;
    ASSERT_TRUE(c.handler.GetSymbolListByCommodity(17, "TX", info));
    EXPECT_THAT(info.symbols, ElementsAre("TXF1", "TXF2", "TXO1"));
    // No status was ever sent for this commodity, so the entry made by the list reports 0.
    EXPECT_EQ(info.status, 0);

    // A first part without tag 59 empties the list but keeps the entry: the getter still succeeds
    // with no symbols, while MTX, which was never sent, fails.
    c.Send("35=F;36=11;50=TX;34=1");
    ASSERT_TRUE(c.handler.GetSymbolListByCommodity(17, "TX", info));
    EXPECT_TRUE(info.symbols.empty());
    EXPECT_FALSE(c.handler.GetSymbolListByCommodity(17, "MTX", info));
}

TEST(QuoteCacheTicks, FirstTickPartStartsOverLaterPartsAppend)
{
    Cache c;
    // Tag 61 comes twice in one message. Its ten numbers give two ticks and its five give one, so
    // three in all.
    c.Send("35=A;36=1;55=TXF1;34=1;61=1|2|3|4|5|6|7|8|9|10;61=11|12|13|14|15");
    EXPECT_EQ(c.handler.GetTickCount(1, "TXF1"), 3);
    // The empty second number counts as 0 and keeps its place, unlike an empty name in a symbol
    // list. The closing bar does not begin another tick.
    c.Send("35=A;36=1;55=TXF1;34=2;61=16||18|19|20|");
    ASSERT_EQ(c.handler.GetTickCount(1, "TXF1"), 4);
    TickRecord t;
    ASSERT_EQ(c.handler.GetTick(1, "TXF1", t, 3), kQuoteCacheOk);
    EXPECT_EQ(t.time, 16);
    EXPECT_EQ(t.item101, 0);
    EXPECT_EQ(t.item404, 20);
    c.Send("35=A;36=1;55=TXF1;34=-1;61=1.5|2|3|4|5");
    ASSERT_EQ(c.handler.GetTickCount(1, "TXF1"), 1);
    ASSERT_EQ(c.handler.GetTick(1, "TXF1", t, 0), kQuoteCacheOk);
    EXPECT_EQ(t.time, 1.5);
    EXPECT_EQ(c.handler.GetTick(1, "TXF1", t, -1), kQuoteItemNotCached);
}

TEST(QuoteCacheServices, OutsideTheStoresChangesNothing)
{
    Cache c;
    // 0x1FF would land in store 255 if cut to a byte.
    c.Send(Quote("1FF", "TXF1", "125=1"));
    // Ticks, market status, symbol list and commodity list each have to refuse the service on
    // their own, so each type is sent once.
    c.Send("35=A;36=1FF;55=TXF1;61=1|2|3|4|5");
    c.Send("35=5;36=1FF;52=1");
    c.Send("35=8;36=1FF;34=1;59=A");
    c.Send("35=F;36=1FF;50=TX;59=A");
    c.Send(Quote("FFFF", "TXF1", "125=1"));
    EXPECT_EQ(c.Item(255, "TXF1", 125), "#-5");
    EXPECT_EQ(c.Item(511, "TXF1", 125), "#-10");
    int16_t status = 0;
    std::string date;
    MarketInfo info;
    // This getter answers for any service but 1 and 2 from service 8, yet a message for a service
    // beyond the stores is not redirected there.
    EXPECT_FALSE(c.handler.GetMarketStatus(8, "", status, date));
    EXPECT_FALSE(c.handler.GetSymbolListByCommodity(255, "TX", info));
    // Looks into all 256 stores, so a record that landed under any other service number would show
    // up too.
    for (int s = 0; s < 256; ++s) EXPECT_EQ(c.handler.GetTickCount(s, "TXF1"), kQuoteSymbolNotCached) << s;
}

TEST(QuoteCacheServices, BusDataOnChannel100StillGivesItsRows)
{
    Cache c;
    // 36=100 is hexadecimal for 256, one past the last store. The message is still split into
    // fields and rows for the caller, though nothing of it is cached.
    auto& out = c.Send("35=16;36=100;50=ORD.X;34=7;1=a;ROW|1|x;2=b;LONGER=dropped value");
    EXPECT_EQ(out.record.type, 22);
    EXPECT_EQ(out.record.service, 256);
    EXPECT_EQ(out.record.symbol, "ORD.X");
    EXPECT_EQ(out.record.sequence, 7);
    // Parts that do not begin with a numeric tag become rows. One without "=" is kept whole, and
    // of one with "=" only the text before it stays.
    EXPECT_THAT(out.rows, ElementsAre("ROW|1|x", "LONGER"));
    // Stops the test on a wrong size, since the lines below index the vector.
    ASSERT_EQ(out.record.fields.size(), 2u);
    EXPECT_EQ(out.record.fields[0].tag, 1);
    EXPECT_EQ(out.record.fields[1].value, "b");
    EXPECT_EQ(c.Item(255, "ORD.X", 1), "#-5");
}

TEST(QuoteCacheServices, GettersOutsideTheStores)
{
    Cache c;
    c.Send("35=5;36=8;52=6;51=20261214");
    // Symbol X must exist in store 0: 256 and -32768 cut to a byte give 0, so a getter that cut
    // the number would find the price 1 instead of refusing.
    c.Send(Quote("0", "X", "125=1"));
    for (int service : {-1, 256, 32767, -32768}) {
        SCOPED_TRACE(service);
        std::string text;
        TickRecord tick;
        MarketInfo info;
        EXPECT_EQ(c.handler.GetItem(service, "X", 125, text), kQuoteServiceOutOfRange);
        EXPECT_EQ(c.handler.GetTickCount(service, "X"), kQuoteServiceOutOfRange);
        EXPECT_EQ(c.handler.GetTick(service, "X", tick, 0), kQuoteServiceOutOfRange);
        EXPECT_FALSE(c.handler.GetSymbolListByCommodity(service, "X", info));
        EXPECT_FALSE(c.handler.GetSymbolList(service, info));
        // The market status keeps its rule: any other service is service 8.
        int16_t status = 0;
        std::string date;
        ASSERT_TRUE(c.handler.GetMarketStatus(service, "X", status, date));
        EXPECT_EQ(status, 6);
    }
}

namespace {

struct SavedTickCase {
    const char* name;
    // Only 1 switches saving on; 0 and 2 both leave it off.
    uint8_t saveTick;
    std::vector<std::string> messages;
    int ticks; // expected tick count of 1/TXF1 afterwards, or -5
    // Compared only when ticks are expected, and only with the newest one.
    TickRecord last;
};

// A tick is saved from a type 1 record that brings a price or a non-zero total, once the symbol
// has a time in item 143. What the record lacks comes from the cache: 404=1250 alone gives a
// second tick with the earlier 90001 and 100.5. An item never received counts as plain 0, not as
// the 0.00001 that rounding an empty text gives. Cases that save nothing expect 0 and not -5,
// because the symbol itself is cached.
const SavedTickCase kSavedTicks[] = {
    {"RoundedItemsOfTheCachedSymbol",
     1,
     {Quote("1", "TXF1", "143=90001;101=1.234567;102=9.99999;125=100;404=1000")},
     1,
     {90001.0, 1.23457, 10.0, 100.00001, 1000.0}},
    {"MissingItemsCountZero", 1, {Quote("1", "TXF1", "143=90001;125=-1.5")}, 1, {90001.0, 0, 0, -1.49999, 0}},
    {"NonZeroTotalAloneSavesTheCachedPrice",
     1,
     {Quote("1", "TXF1", "143=90001;125=100.5"), Quote("1", "TXF1", "404=1250")},
     2,
     {90001.0, 0, 0, 100.50001, 1250.00001}},
    {"ZeroTotalAloneSavesNothing",
     1,
     {Quote("1", "TXF1", "143=90001;125=100.5"), Quote("1", "TXF1", "404=0;101=3")},
     1,
     {90001.0, 0, 0, 100.50001, 0}},
    {"SwitchOffSavesNothing", 0, {Quote("1", "TXF1", "143=90001;125=100")}, 0, {}},
    {"SwitchTwoSavesNothing", 2, {Quote("1", "TXF1", "143=90001;125=100")}, 0, {}},
    {"NoTimeSavesNothing", 1, {Quote("1", "TXF1", "125=100;404=5")}, 0, {}},
    {"OtherTypesSaveNothing", 1, {"35=2;36=1;55=TXF1;143=90001;125=100", "35=4;36=1;55=TXF1;143=90001;125=101"}, 0, {}},
};

void PrintTo(const SavedTickCase& c, std::ostream* os) { *os << c.name; }

class SavedTicks : public testing::TestWithParam<SavedTickCase> {};

} // namespace

TEST_P(SavedTicks, FollowTheSwitchAndRound)
{
    const SavedTickCase& tc = GetParam();
    Cache c;
    // Has to precede the messages, since ticks are saved while a record is parsed.
    c.handler.SetSaveTick(tc.saveTick);
    for (const std::string& m : tc.messages) c.Send(m);
    ASSERT_EQ(c.handler.GetTickCount(1, "TXF1"), tc.ticks);
    if (tc.ticks <= 0) return;
    TickRecord t;
    ASSERT_EQ(c.handler.GetTick(1, "TXF1", t, tc.ticks - 1), kQuoteCacheOk);
    EXPECT_DOUBLE_EQ(t.time, tc.last.time);
    EXPECT_DOUBLE_EQ(t.item101, tc.last.item101);
    EXPECT_DOUBLE_EQ(t.item102, tc.last.item102);
    EXPECT_DOUBLE_EQ(t.item125, tc.last.item125);
    EXPECT_DOUBLE_EQ(t.item404, tc.last.item404);
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedTicks, testing::ValuesIn(kSavedTicks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QuoteCacheTicks, RoundTickValueAddsHalfAUnitThenKeepsFiveDecimals)
{
    // The sum is rounded, not cut: 9.99999 + 0.000005 gives 10.0. A text with five decimals or
    // fewer ends up halfway between two results, and the binary form of the sum decides, so 100
    // becomes 100.00001 while 90001 stays 90001.0. Text without a leading number counts as 0, and
    // anything after the number is ignored.
    const struct {
        const char* text;
        double value;
    } rows[] = {
        {"100", 100.00001}, {"90001", 90001.0}, {"0.123455", 0.12346}, {"1.234567", 1.23457}, {"9.99999", 10.0},
        {"-1.5", -1.49999}, {"", 0.00001},      {"abc", 0.00001},      {" 12.5xyz", 12.5},
    };
    for (const auto& r : rows) EXPECT_DOUBLE_EQ(CDataHandler::RoundTickValue(r.text), r.value) << r.text;
}

TEST(QuoteCacheLock, ParsingAndReadingFromTwoThreads)
{
    Cache c;
    c.handler.SetSaveTick(1);
    constexpr int kRecords = 2000;
    std::atomic<bool> fed{false};
    // The feeder parses into a record and vectors of its own, so the threads share only the
    // handler and the `fed` flag.
    std::thread feeder([&] {
        FeedRecord record;
        std::vector<std::string> cleared, rows;
        for (int i = 1; i <= kRecords; ++i) {
            // Records go round seven symbols, TXF0 to TXF6, with time and price both equal to i.
            // TXF0 gets every seventh record, and its price only rises.
            const std::string m = quotetest::Msg(
                Quote("1", "TXF" + std::to_string(i % 7), "143=" + std::to_string(i) + ";125=" + std::to_string(i)));
            c.handler.ParseRecord(reinterpret_cast<const uint8_t*>(m.data()), m.size(), record, cleared, rows);
        }
        fed = true;
    });
    // Read while the feeder writes: every tick the count names is there.
    int seen = 0;
    while (!fed.load()) {
        std::string text;
        TickRecord tick;
        const int n = c.handler.GetTickCount(1, "TXF0");
        if (n > 0) {
            // Count and read are two separate calls. Tick n - 1 must still exist at the second one
            // because this feed only adds ticks. EXPECT is used because an early return would
            // destroy the unjoined thread, which ends the program.
            EXPECT_EQ(c.handler.GetTick(1, "TXF0", tick, n - 1), kQuoteCacheOk);
        }
        // The result is left unchecked, as the symbol may not exist yet; the call is there to read
        // items while the other thread writes them.
        c.handler.GetItem(1, "TXF0", 130, text);
        // Until record 7 arrives TXF0 is unknown and the count is negative, which must not enter
        // the comparison.
        if (n >= 0) {
            EXPECT_GE(n, seen);
            seen = n;
        }
        std::this_thread::yield();
    }
    feeder.join();
    // 2000 / 7 is 285, one saved tick for each record of TXF0. The last of them is record 1995,
    // which is also the running high checked next.
    EXPECT_EQ(c.handler.GetTickCount(1, "TXF0"), kRecords / 7);
    EXPECT_EQ(c.Item(1, "TXF0", 130), std::to_string(kRecords / 7 * 7));
}

TEST(QuoteCacheItems, TextsOfEveryLengthReadBackAfterEachChange)
{
    Cache c;
    // Short texts are kept apart from long ones; an item may move between them.
    const std::string texts[] = {"",  "123456789012",       "1234567890123",     "x", std::string(1023, 'L'),
                                 "y", std::string(13, 'M'), std::string(12, 'S')};
    for (const std::string& t : texts) {
        // As long as `t` but with another first letter; for the empty text it is just "z".
        const std::string other = "z" + t.substr(t.empty() ? 0 : 1);
        // Item 300 lies between two neighbours that are read back too, so a change of its length
        // that shifted or overwrote them would be noticed.
        c.Send(Quote("1", "TXF1", "300=" + t + ";299=a;301=" + other));
        // An item sent with nothing after "=" is stored as an empty text and does not read as
        // missing.
        EXPECT_EQ(c.Item(1, "TXF1", 300), t);
        EXPECT_EQ(c.Item(1, "TXF1", 299), "a");
        EXPECT_EQ(c.Item(1, "TXF1", 301), other);
    }
    // The running total compares numbers, whatever their width.
    c.Send(Quote("1", "TXF1", "404=00000000000001000"));
    c.Send(Quote("1", "TXF1", "404=1250"));
    EXPECT_EQ(c.Item(1, "TXF1", 404), "1250");
    // 1250 - 1000 = 250: the leading zeros of the first total do not matter.
    EXPECT_EQ(c.Item(1, "TXF1", 413), "250");
}

TEST(QuoteCacheItems, ManyItemsInAnyOrderReadBackAfterEachChange)
{
    // A symbol may carry from a few items to many, added over several
    // messages in any order; a price arriving last puts three more in front.
    // (Items 500 on have no rule of their own.)
    struct Order {
        const char* name;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing.
        std::vector<uint16_t> (*items)(int count);
    };
    const Order orders[] = {
        {"rising",
         [](int n) {
             std::vector<uint16_t> v;
             for (int i = 0; i < n; ++i) v.push_back(uint16_t(500 + i));
             return v;
         }},
        {"falling",
         [](int n) {
             std::vector<uint16_t> v;
             for (int i = n - 1; i >= 0; --i) v.push_back(uint16_t(500 + i));
             return v;
         }},
        {"ends inward",
         [](int n) {
             std::vector<uint16_t> v;
             for (int lo = 0, hi = n - 1; lo <= hi; ++lo, --hi) {
                 v.push_back(uint16_t(500 + lo));
                 // With an odd count the two ends meet, and the middle item must be added once
                 // only: three items give 500, 502, 501.
                 if (hi != lo) v.push_back(uint16_t(500 + hi));
             }
             return v;
         }},
    };
    // Texts short and long, so items also move between the two kinds.
    const auto text = [](uint16_t item, int round) {
        static const size_t lengths[] = {1, 12, 13, 40};
        // The next round moves each item on to the next length and letter. Item 500 is a single
        // "s" in round 0 (500 % 4 = 0, 1500 % 26 = 18) and twelve "t" in round 1.
        return std::string(lengths[(item + round) % 4], char('a' + (item * 3 + round) % 26));
    };
    for (const Order& order : orders) {
        for (int count : {1, 7, 20, 23, 24, 25, 31, 47, 48, 49, 100, 300}) {
            SCOPED_TRACE(std::string(order.name) + " " + std::to_string(count));
            Cache c;
            std::map<uint16_t, std::string> expect;
            const std::vector<uint16_t> items = order.items(count);
            for (int round = 0; round < 2; ++round) {
                std::string fields;
                for (size_t k = 0; k < items.size(); ++k) {
                    // Round 1 walks the same items backwards, so they are replaced in another
                    // order than they were added.
                    const uint16_t item = items[round == 0 ? k : items.size() - 1 - k];
                    expect[item] = text(item, round);
                    fields += (fields.empty() ? "" : ";") + std::to_string(item) + "=" + expect[item];
                    // Sends after each seventh item and after the last: 20 items go out as 7, 7
                    // and 6.
                    if (k % 7 == 6 || k + 1 == items.size()) {
                        c.Send(Quote("1", "TXF1", fields));
                        fields.clear();
                    }
                }
                const std::string price = round == 0 ? "100" : "105";
                c.Send(Quote("1", "TXF1", "125=" + price));
                expect[125] = price;
                expect[130] = price;
                // The low is set by the first price only; the 105 of round 1 raises the high and
                // leaves the low at 100.
                if (round == 0) expect[131] = price;
                for (const auto& [item, value] : expect) EXPECT_EQ(c.Item(1, "TXF1", item), value) << item;
                // The numbers just below and just above the stored range must read as missing and
                // not give a neighbour's text.
                EXPECT_EQ(c.Item(1, "TXF1", 499), "#-11");
                EXPECT_EQ(c.Item(1, "TXF1", uint16_t(500 + count)), "#-11");
            }
        }
    }
}
