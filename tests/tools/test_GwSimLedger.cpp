// The gateway's statements (218, 225) report what an account's fills of
// the day made: closing profit first in, first out, the sample day's fee
// and tax; a restart of the same day keeps them.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tools/gwsim/GwSimAnswers.h"
#include "tools/gwsim/GwSimKeep.h"
#include "tools/gwsim/GwSimLedger.h"
#include "tools/gwsim/GwSimOrders.h"
#include "tools/gwsim/GwSimStreams.h"
#include "tools/gwsim/GwSimWire.h"

using namespace gwsim;

namespace {

const std::string kNow = "20261217093015";
const std::string kSample = QEL_SOURCE_DIR "/tools/gwsim/sample";

// A limit futures order of the account: side, product id, lots, price in points.
std::string FtrOrder(const std::string& acc, char side, const std::string& product, int qty, int price)
{
    char q[8], p[16];
    std::snprintf(q, sizeof q, "%04d", qty);
    std::snprintf(p, sizeof p, "0%07d0000", price);
    std::string id = product;
    id.resize(20, ' ');
    Header h;
    h.req = "00000001";
    h.txid = "201";
    h.branch = "9A9";
    h.acc = acc;
    const std::string f = FixedFrame(h, std::string("TIM") + side + id + "202701" + std::string(12, ' ') + "F" + q + p
                                            + "0RO" + std::string(33, ' '));
    return f.substr(1, f.size() - 2);
}

sampleday::Day Day()
{
    sampleday::Day day;
    std::string error;
    EXPECT_TRUE(day.Parse("TXF 17000 1 0 200 fee=50 tax=0.00002\nCDF 105.5 0.5 2 2000 fee=20 tax=0.00002\n", &error))
        << error;
    return day;
}

void ClearStreams()
{
    for (StreamKind k : {StreamKind::Stk, StreamKind::Ftr, StreamKind::ExFtr}) Reports(k).Restore({});
}

} // namespace

TEST(GwSimLedger, FillsOffsetFirstInFirstOutWithTheDaysFeeAndTax)
{
    struct Order {
        const char* acc;
        char side;
        const char* product;
        int qty, price;
    };
    struct Case {
        const char* name;
        std::vector<Order> orders;
        int64_t close, fee, tax; // currency units of account 0012345
    } const cases[] = {
        {"nothing filled", {}, 0, 0, 0},
        {"a round trip", {{"0012345", 'B', "TXF", 1, 17000}, {"0012345", 'S', "TXF", 1, 16980}}, -4000, 100, 136},
        {"the oldest lot is closed first",
         {{"0012345", 'B', "FITX", 1, 17000}, {"0012345", 'B', "FITX", 1, 17100}, {"0012345", 'S', "FITX", 1, 17050}},
         10000, 150, 68 + 68 + 68},
        {"a sale beyond the position opens a short",
         {{"0012345", 'B', "TXF", 1, 17000}, {"0012345", 'S', "TXF", 3, 17010}, {"0012345", 'B', "TXF", 2, 17000}},
         2000 + 4000, 300, 68 + 204 + 136},
        {"another account's fills are not this one's",
         {{"0099999", 'B', "TXF", 1, 17000}, {"0099999", 'S', "TXF", 1, 17100}}, 0, 0, 0},
        {"an instrument the day does not list counts nothing", {{"0012345", 'B', "ZZF", 1, 100}}, 0, 0, 0},
    };
    const sampleday::Day day = Day();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderAnswers a;
        std::string error;
        ASSERT_TRUE(a.Parse("201 x0 fill=all\n", &error)) << error;
        for (const Order& o : c.orders) a.Answer("201", FtrOrder(o.acc, o.side, o.product, o.qty, o.price), kNow);
        const Ledger l = AccountLedger(a.Placed(), day, "9A9", "0012345");
        EXPECT_EQ(l.close, c.close * sampleday::kScale);
        EXPECT_EQ(l.fee, c.fee * sampleday::kScale);
        EXPECT_EQ(l.tax, c.tax * sampleday::kScale);
    }
}

TEST(GwSimLedger, PlaceholdersWriteTheFiguresInTheirWidth)
{
    Ledger l;
    l.close = -4000 * sampleday::kScale;
    l.fee = 100 * sampleday::kScale;
    l.tax = 136 * sampleday::kScale;
    const struct {
        const char* text;
        const char* filled;
        bool error;
    } cases[] = {
        {"{pl:close:14:2}", "-0000000400000", false},
        {"{pl:fee+tax:12:3}", "000000236000", false},
        {"a{pl:1000000+close-fee-tax:14:2}b", "a00000099576400b", false},
        {"{pl:close:4:2}", "{pl:close:4:2}", true},
        {"{pl:profit:14:2}", "{pl:profit:14:2}", true},
        {"{pl:close:14}", "{pl:close:14}", true},
        {"{px:TXF} {mon0}", "{px:TXF} {mon0}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_EQ(FillLedger(c.text, l, &error), c.filled);
        EXPECT_EQ(!error.empty(), c.error) << error;
    }
}

// The sample's 225 statement of an account after a round trip, before and
// after the gateway is restarted on the same day.
TEST(GwSimLedger, TheSampleStatementReportsTheFillsAcrossARestart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString() + "/day";
    Answers answers;
    std::string error;
    ASSERT_TRUE(answers.Load(kSample, &error)) << error;
    Header h;
    h.req = "99999999";
    h.txid = "225";
    h.branch = "9A9";
    h.acc = "0012345";
    const std::string frame = FixedFrame(h, "1");
    const auto request = ParseRequest(frame.substr(1, frame.size() - 2));
    ASSERT_TRUE(request);
    // The account total line's closing profit (130, 14 digits, hundredths).
    auto closing = [&] {
        const std::string reply = answers.Answer(*request, kNow);
        const size_t total = reply.find("\r\n   ");
        EXPECT_NE(total, std::string::npos) << reply;
        const std::string line = reply.substr(total + 2, 300);
        EXPECT_EQ(line.find('{'), std::string::npos) << line;
        return line.substr(129, 14);
    };
    ClearStreams();
    {
        DayKeeper day;
        ASSERT_TRUE(day.Open(folder, "20261217", &error)) << error;
        OrderAnswers orders;
        ASSERT_TRUE(orders.Parse("201 x0 fill=all\n", &error)) << error;
        answers.UseOrders(&orders);
        EXPECT_EQ(closing(), "00000000000000");
        orders.Answer("201", FtrOrder("0012345", 'S', "TXF", 2, 17020), kNow);
        orders.Answer("201", FtrOrder("0012345", 'B', "TXF", 2, 17000), kNow);
        EXPECT_EQ(closing(), "00000000800000");
        ASSERT_TRUE(day.Save(orders, 1, &error)) << error;
    }
    ClearStreams();
    DayKeeper day;
    ASSERT_TRUE(day.Open(folder, "20261217", &error)) << error;
    OrderAnswers orders;
    day.Restore(orders, nullptr);
    answers.UseOrders(&orders);
    EXPECT_EQ(closing(), "00000000800000");
    answers.UseOrders(nullptr);
}
