/*
 * Checks the position averaging functions and the spread calculation against prices worked out by
 * hand. Buy and Sell turn short literals into trade records, CanUseOf nets them into the signed
 * open quantity, and the averaging calls take carried trades, today's fills and that quantity.
 * Lists run from oldest to newest, which matters because trades are picked by their order.
 * Expected prices go through the same Cur conversion as the inputs, so the comparisons are exact.
 */
#include <gtest/gtest.h>
#include "model/trading/XPosDefs.h"
#include "tests/support/TestMoney.h"

namespace {

constexpr auto Px = &Cur;

TAvgTrade Buy(const char* price, int qty, const char* ack = "A", const char* date = "")
{
    return TAvgTrade{QString::fromLatin1(ack), QString::fromLatin1(date), Px(price), true, qty};
}
TAvgTrade Sell(const char* price, int qty, const char* ack = "A", const char* date = "")
{
    return TAvgTrade{QString::fromLatin1(ack), QString::fromLatin1(date), Px(price), false, qty};
}

// Buys add and sells subtract, so a net short position comes out negative: 2 sold, 1 bought and 1
// sold give -2. The sign tells the averaging methods which side is open.
int CanUseOf(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills)
{
    int n = 0;
    for (const auto& t : olds) n += t.Buy ? t.Qty : -t.Qty;
    for (const auto& t : fills) n += t.Buy ? t.Qty : -t.Qty;
    return n;
}

} // namespace

// The worked examples of the averaging rules: method 00 keeps the newest
// trades of the open side, method 03 offsets first in, first out.
TEST(XPosAvg, MethodsOnWorkedExamples)
{
    struct Case {
        const char* name;
        QList<TAvgTrade> olds, fills;
        const char* avg00;
        const char* avg03;
    } cases[] = {
        {"three buys", {}, {Buy("100", 1), Buy("101", 1), Buy("102", 1)}, "101", "101"},
        {"three buys, one sold", {}, {Buy("100", 1), Buy("101", 1), Buy("102", 1), Sell("104", 1)}, "101.5", "101.5"},
        {"carried long, bought and sold today",
         {Buy("90", 2, "O1", "20240102")},
         {Buy("100", 1), Sell("105", 1)},
         "95",
         "90"},
        {"net short averages sells only", {}, {Sell("100", 2), Buy("90", 1), Sell("110", 1)}, "105", "105"},
        {"flat", {}, {Buy("100", 1), Sell("110", 1)}, "0", "0"},
        {"rounds down below the half",
         {},
         {Buy("100.0001", 1), Buy("100.0001", 1), Buy("100.0002", 1)},
         "100.0001",
         "100.0001"},
        {"half rounds to even up", {}, {Buy("100.0001", 1), Buy("100.0002", 1)}, "100.0002", "100.0002"},
        {"half rounds to even down", {}, {Buy("100", 1), Buy("100.0001", 1)}, "100", "100"},
    };
    for (const Case& c : cases) {
        const int canUse = CanUseOf(c.olds, c.fills);
        // In the carried case the open quantity is 2 + 1 - 1 = 2. Method 00 takes the newest buys,
        // 100 and one of 90, for 95; method 03 lets the sale close today's buy and keeps both
        // carried ones at 90.
        EXPECT_EQ(AvgPrice00(c.olds, c.fills, canUse), Px(c.avg00)) << c.name;
        EXPECT_EQ(AvgPrice03(c.olds, c.fills, canUse, nullptr), Px(c.avg03)) << c.name;
    }
}

// With too few records for the open quantity, 00 averages what it covered.
TEST(XPosAvg, Method00DividesByCoveredQuantity)
{
    // Two records cover only 2 of the 3 open, so the sum 202 is divided by 2; dividing by 3 would
    // give 67.3333.
    const QList<TAvgTrade> fills{Buy("100", 1), Buy("102", 1)};
    EXPECT_EQ(AvgPrice00({}, fills, 3), Px("101"));
    EXPECT_EQ(AvgPrice99({}, fills, 3), Px("101"));
    EXPECT_EQ(AvgPrice00({}, {Sell("100", 1)}, 2), Currency()); // nothing of the open side
}

TEST(XPosAvg, Method99TakesEarliestCarriedFirst)
{
    const QList<TAvgTrade> olds{Buy("80", 1, "O1", "20240101"), Buy("90", 1, "O2", "20240102")};
    const QList<TAvgTrade> fills{Buy("100", 1), Buy("110", 1)};
    // The carried trades are used up first, and the one still needed comes from the newest fill,
    // 110, not from 100.
    EXPECT_EQ(AvgPrice99(olds, fills, 3), Px("93.3333")); // (80 + 90 + 110) / 3
    EXPECT_EQ(AvgPrice00(olds, fills, 3), Px("100"));     // 110 + 100 + 90
}

TEST(XPosAvg, OtherMethodsAndZero)
{
    const QList<TAvgTrade> olds{Buy("90", 2, "O1", "20240102")};
    const QList<TAvgTrade> fills{Buy("100", 1), Sell("105", 1)};
    EXPECT_EQ(AvgPrice02(olds, fills, 2), Px("90")); // the sale offsets the nearest purchase
    EXPECT_EQ(AvgPrice01(olds, fills, 2), Px("95")); // first in, first out: the sale takes a carried one
    EXPECT_EQ(AvgPrice02(olds, fills, 0), Currency());
    EXPECT_EQ(AvgPrice01(olds, fills, 0), Currency());
    EXPECT_EQ(AvgPrice99(olds, fills, 0), Currency());
    // 219 ignores sides and the open quantity.
    EXPECT_EQ(AvgPrice219({Buy("100", 1), Sell("103", 2)}), Px("102"));
    // No trades means no quantity to divide by, and the result is zero. The call above weights by
    // quantity, sales included: (100 + 2 * 103) / 3 = 102.
    EXPECT_EQ(AvgPrice219({}), Currency());
}

TEST(XPosAvg, Method03Trace)
{
    QStringList trace;
    const QList<TAvgTrade> olds{Buy("90", 2, "O1", "20240102")};
    const QList<TAvgTrade> fills{Buy("100", 1, "A1"), Sell("105.5", 1, "A2")};
    EXPECT_EQ(AvgPrice03(olds, fills, 2, &trace), Px("90"));
    ASSERT_FALSE(trace.isEmpty());
    EXPECT_EQ(trace.first(), QStringLiteral("昨日成交 O1-20240102,90,B,2"));
    EXPECT_EQ(trace.at(1), QStringLiteral("今日成交 A1,100,B,1"));
    EXPECT_EQ(trace.at(2), QStringLiteral("今日成交 A2,105.5,S,1"));
    EXPECT_EQ(trace.at(3), QStringLiteral("===總成交清單==="));
    EXPECT_TRUE(trace.contains(QStringLiteral("===沖銷==="))); // today's first buy found no partner
    EXPECT_EQ(trace.at(trace.size() - 2), QStringLiteral("===最後總和==="));
    EXPECT_EQ(trace.last(), QStringLiteral("TotPrice=180 || TotQty=2"));

    // The list still holds the earlier trace. Its first line becomes a fill of today, so a call
    // replaces old lines; with zero open quantity it leaves the list empty.
    AvgPrice03({}, {Buy("100", 1, "A1")}, 1, &trace);
    EXPECT_TRUE(trace.first().startsWith(QStringLiteral("今日成交 ")));
    AvgPrice03({}, {Buy("100", 1), Sell("100", 1)}, 0, &trace);
    EXPECT_TRUE(trace.isEmpty());
}

TEST(XPosAvg, SpreadLegs)
{
    // The quantity is that of the smaller leg, negative when the far leg is sold, and the price is
    // far minus near. With the sale at 103 counted, the near leg would average 101 and the spread
    // 9 instead of 10.
    struct Case {
        const char* name;
        QList<TAvgTrade> leg1, leg2;
        TSpreadCalc result;
        int canUse;
        const char* avg;
    } cases[] = {
        {"bought spread", {Sell("100", 2)}, {Buy("110", 2)}, TSpreadCalc::Ok, 2, "10"},
        {"far leg short of the near", {Sell("100", 3)}, {Buy("110", 2)}, TSpreadCalc::Ok, 2, "10"},
        {"near removed from the newest", {Sell("100", 2), Sell("103", 1)}, {Buy("110", 2)}, TSpreadCalc::Ok, 2, "10"},
        {"sold spread", {Buy("100", 1)}, {Sell("112", 1)}, TSpreadCalc::Ok, -1, "12"},
        {"offset inside a leg", {Sell("100", 2), Buy("101", 1)}, {Buy("110", 1)}, TSpreadCalc::Ok, 1, "10"},
        {"both legs bought", {Buy("100", 2)}, {Buy("110", 2)}, TSpreadCalc::NoSpread, 0, "0"},
        {"far leg empty", {Sell("100", 2)}, {}, TSpreadCalc::NoSpread, 0, "0"},
        {"averaged legs", {Sell("100", 1), Sell("101", 1)}, {Buy("112", 2)}, TSpreadCalc::Ok, 2, "11.5"},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a NoSpread result has to write zero to both outputs to pass.
        int canUse = 99;
        Currency avg = Px("99");
        EXPECT_EQ(CalcSpread(c.leg1, c.leg2, canUse, avg), c.result) << c.name;
        EXPECT_EQ(canUse, c.canUse) << c.name;
        EXPECT_EQ(avg, Px(c.avg)) << c.name;
    }
}
