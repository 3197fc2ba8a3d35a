// The gateway simulator's 219 lines as the position query window cuts them:
// a position of many lots, whose value or profit outgrows its field, keeps
// every field of the line where the layout has it.
#include <gtest/gtest.h>

#include "tools/gwsim/GwSimLedger.h"
#include "views/positions/XHoldsModel.h"

namespace {

constexpr int64_t kScale = 10000;

TEST(XHoldsGwSimLines, ManyLotsKeepTheFieldsInPlace)
{
    struct Case {
        int qty;
        bool buy;
        int64_t price, mark; // points
        int64_t value, pl;   // what the line shows, ten-thousandths
    };
    const int64_t most = 999999999999, least = -99999999999;
    const Case cases[] = {
        {1, true, 16990, 17000, 17000 * 200 * kScale, 10 * 200 * kScale},
        {29, true, 17000, 17000, 17000LL * 200 * 29 * kScale, 0},
        // 30 lots at 17000 are worth 102,000,000: more than the field holds.
        {30, true, 17000, 17000, most, 0},
        {500, false, 17000, 17010, most, -10LL * 200 * 500 * kScale},
        {30, false, 10000, 17000, most, least},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.qty << (c.buy ? " long" : " short") << " at " << c.price);
        gwsim::OpenLot lot{"TXF", "202701", "A0001", "20261217", c.buy, c.qty, c.price * kScale, c.mark * kScale, 200};
        const std::string text = gwsim::Line219(lot);
        EXPECT_EQ(text.size(), 120u) << text;
        T219Line line;
        ASSERT_TRUE(Cut219Line(QByteArray::fromStdString(text), false, line)) << text;
        EXPECT_EQ(line.Qty, c.qty);
        EXPECT_EQ(line.Side, c.buy ? "B" : "S");
        EXPECT_EQ(line.Id, "TXF");
        EXPECT_EQ(line.Price, c.price * kScale);
        EXPECT_EQ(line.CallPrice, c.mark * kScale);
        EXPECT_EQ(line.Value, c.value);
        EXPECT_EQ(line.PL, c.pl);
        EXPECT_EQ(line.Delisted, "N");
        EXPECT_EQ(line.Cur, "NTD");
        EXPECT_TRUE(line.HasDayTrade);
        EXPECT_FALSE(line.DayTrade);
        EXPECT_EQ(line.DayQty, 0);
    }
}

} // namespace
