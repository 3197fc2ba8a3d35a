// The gateway simulator's answers to orders.
#include <gtest/gtest.h>

#include "tools/gwsim/GwSimAnswers.h"
#include "tools/gwsim/GwSimOrderReports.h"
#include "tools/gwsim/GwSimOrders.h"
#include "tools/gwsim/GwSimWire.h"

using namespace gwsim;

namespace {
// The answers and reports take their dates and times from this string, not from the clock, so
// whole bodies can be compared.
const std::string kNow = "20240305093015";

// A fixed-form request payload: header with the request number and
// function, then the body.
std::string Fixed(const std::string& func, const std::string& req, const std::string& body)
{
    // Branch and account stay at their defaults here. The tests that look at report records use
    // StkReq, which sets both.
    Header h;
    h.req = req;
    h.txid = func;
    const std::string f = FixedFrame(h, body);
    return f.substr(1, f.size() - 2);
}

// A new stock order's body with the quantity at body position 26.
std::string NewBody(int qty)
{
    // The 25 zeros only fill the space before the quantity, which then begins at position 26. That
    // is enough for tests that look at no other field.
    char q[8];
    std::snprintf(q, sizeof q, "%04d", qty);
    return std::string(25, '0') + q + std::string(25, ' ');
}

// A change body: acknowledgement number at 10, change quantity at 37.
std::string ChgBody(const std::string& ack, const std::string& qty)
{
    // Nine characters, the ten of the padded number and 17 zeros put the quantity at position 37.
    // A quantity of 0000 takes all that is left of the order, and any other is the number of lots
    // to take off.
    std::string ackField = ack;
    ackField.resize(10, ' ');
    return "202403052" + ackField + std::string(17, '0') + qty + std::string(25, ' ');
}

// Drops the framing byte at each end of an answer.
std::string PayloadOf(const std::string& frame) { return frame.substr(1, frame.size() - 2); }
// The return code is six characters at payload offset 51, and the added 1 steps over the opening
// frame byte.
std::string RetOf(const std::string& frame) { return frame.substr(1 + 51, 6); }
// The length leaves out the header and both framing bytes, so an answer with no body gives an
// empty string.
std::string BodyOf(const std::string& frame) { return frame.substr(1 + kHeaderLen, frame.size() - 2 - kHeaderLen); }
} // namespace

// Acknowledgement numbers come from one count shared by the functions: the stock order takes 00001
// and the futures order 00002. The two bodies differ, as the stock answer has nine blanks before
// the number. The futures body holds no order fields and is still accepted.
TEST(GwSimOrders, EveryOrderIsAcceptedWithoutAScript)
{
    OrderAnswers a;
    const std::string r1 = a.Answer("101", Fixed("101", "00000011", NewBody(5)), kNow);
    const std::string r2 = a.Answer("201", Fixed("201", "00000012", "BODY"), kNow);
    EXPECT_EQ(r1.substr(4 - 1, 8), "00000011");
    EXPECT_EQ(r1.substr(50 - 1, 3), "101");
    EXPECT_EQ(RetOf(r1), "000000");
    EXPECT_EQ(BodyOf(r1), "         00001     20240305093015");
    EXPECT_EQ(BodyOf(r2), "00002     " + kNow);
}

// A rule with xN serves N orders, one without a count serves one, and x0 does not run out. The
// star matches the 101 orders too, so five orders take the first rule twice, the star once and the
// last rule twice.
TEST(GwSimOrders, RulesAreTakenInOrderAndRunOut)
{
    OrderAnswers a;
    std::string error;
    ASSERT_TRUE(a.Parse("# comment\n101 x2 ret=000123 msg=NO\\sMONEY\n* ret=000008\n101 x0 ack=K0001\n", &error))
        << error;
    std::vector<std::string> rets, bodies;
    for (int i = 0; i < 5; ++i) {
        const std::string r = a.Answer("101", Fixed("101", "0000001" + std::to_string(i), NewBody(1)), kNow);
        rets.push_back(RetOf(r));
        bodies.push_back(BodyOf(r));
    }
    EXPECT_EQ(rets, (std::vector<std::string>{"000123", "000123", "000008", "000000", "000000"}));
    // The body of a refused order is the rule's message, with \s turned into a blank.
    EXPECT_EQ(bodies[0], "NO MONEY");
    // ack= replaces the counted number, and the field is still padded to ten characters.
    EXPECT_EQ(bodies[4].substr(9, 10), "K0001     ");
}

TEST(GwSimOrders, ScriptErrorsNameTheirLine)
{
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"999 ret=000000\n", "line 1: not an order function: 999"},
        {"\n101 retcode\n", "line 2: not KEY=VALUE: retcode"},
        {"101 color=red\n", "line 1: unknown key: color"},
        {"101 xy\n", "line 1: not a count: xy"},
        {"101 time=2024\n", "line 1: time is yyyymmddhhnnss"},
        {"102 before=ten\n", "line 1: not a quantity: before=ten"},
        {"101 msg=\\q\n", "line 1: bad escape: msg=\\q"},
    };
    for (const Case& c : cases) {
        // New answers and a new error string for each text make sure the message belongs to this
        // parse.
        OrderAnswers a;
        std::string error;
        EXPECT_FALSE(a.Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, std::string("orders.txt ") + c.why);
    }
}

// The answer gives the quantity before and after the change, and the order's remaining lots carry
// over from one change to the next: 10 placed, 2 left by the script, then 1, then 0.
TEST(GwSimOrders, StockChangesSayWhatWasLeft)
{
    OrderAnswers a;
    std::string error;
    // x1 limits the script to the first change. The later ones are worked out from what the order
    // has left.
    ASSERT_TRUE(a.Parse("102 x1 before=7 after=2\n", &error));
    a.Answer("101", Fixed("101", "00000001", NewBody(10)), kNow); // acknowledged 00001
    const std::string scripted = BodyOf(a.Answer("102", Fixed("102", "00000002", ChgBody("00001", "0003")), kNow));
    // Eight blanks and the six digits of the time come first, so the two quantities of four digits
    // start at offset 14. Without the script, taking 3 from 10 would have answered 00100007.
    EXPECT_EQ(scripted.substr(14), "00070002");
    // The scripted change counts: 2 are left.
    const std::string cut = BodyOf(a.Answer("102", Fixed("102", "00000003", ChgBody("00001", "0001")), kNow));
    EXPECT_EQ(cut, "        09301500020001");
    const std::string cancel = BodyOf(a.Answer("102", Fixed("102", "00000004", ChgBody("00001", "0000")), kNow));
    EXPECT_EQ(cancel.substr(14), "00010000");
    // A change to a number that no order has is answered all the same, with 0 before and 0 after.
    const std::string unknown = BodyOf(a.Answer("102", Fixed("102", "00000005", ChgBody("ZZZZZ", "0000")), kNow));
    EXPECT_EQ(unknown.substr(14), "00000000");
}

// The functions do not name their attributes alike: 501 answers with ord_date and ord_time, 851
// with orddate and ordtime. The assertions spell out both forms.
TEST(GwSimOrders, XmlOrdersGetXmlAnswers)
{
    OrderAnswers a;
    std::string error;
    ASSERT_TRUE(a.Parse("851 oc=T\n852 ret=000123 msg=GONE\n853 silent\n", &error));
    const std::string r501 =
        a.Answer("501", "<req sys_code='QK' request_no='00000021' gate_func='501' od_qty='4'/>", kNow);
    EXPECT_NE(r501.find("<req gate_func='501' request_no='00000021'/>"), std::string::npos) << r501;
    EXPECT_NE(r501.find("retcode='000000'"), std::string::npos);
    EXPECT_NE(r501.find("ordno='00001' ord_date='20240305' ord_time='093015'"), std::string::npos);
    // od_qty is the number of lots to take off, so 1 from the 4 ordered above leaves 3. The ordno
    // has to be the number the 501 answer gave.
    const std::string r502 =
        a.Answer("502", "<req request_no='00000022' gate_func='502' ordno='00001' od_qty='1'/>", kNow);
    EXPECT_NE(r502.find("bf_qty='4' af_qty='3'"), std::string::npos) << r502;
    const std::string r851 = a.Answer("851", "<req request_no='00000023' gate_func='851'/>", kNow);
    EXPECT_NE(r851.find("orddate='20240305' ordtime='093015' open_code='T'"), std::string::npos) << r851;
    const std::string r852 = a.Answer("852", "<req request_no='00000024' gate_func='852'/>", kNow);
    EXPECT_NE(r852.find("retcode='000123' retmsg='GONE'"), std::string::npos);
    // A silent rule gives an empty string, with no frame at all.
    EXPECT_EQ(a.Answer("853", "<req request_no='00000025' gate_func='853'/>", kNow), "");
    // The client tells the functions apart by the req element.
    EXPECT_EQ(PayloadOf(r852).rfind("<?xml", 0), 0u);
}

namespace {
// A new stock order's body: 2330, regular session, buy, price 512.50, qty.
std::string StkBody(int qty)
{
    char q[8];
    std::snprintf(q, sizeof q, "%04d", qty);
    // The literal is 25 characters long, so the quantity starts at position 26 as in NewBody. The
    // price is written in hundredths, 51250 for 512.50.
    return "202403052330  1B000051250" + std::string(q) + std::string(25, ' ');
}

// A new futures order's body: buy TXF 202406, quantity, price 16500 (raw,
// four decimals), price type and time in force.
std::string FtrBody(int qty, char priceType = '0')
{
    // The fields before the price add up to 4 + 20 + 6 + 12 + 1 + 4 = 47 characters. A test below
    // overwrites the price at that offset, so a change of layout here has to be followed there.
    char q[8];
    std::snprintf(q, sizeof q, "%04d", qty);
    std::string id = "TXF";
    id.resize(20, ' ');
    return "TIMB" + id + "202406" + std::string(12, ' ') + "F" + q + "000165000000" + priceType + "RO"
           + std::string(33, ' ');
}

// Serves the futures functions as well as the stock ones. Branch and account are set because the
// reports repeat them.
std::string StkReq(const std::string& func, const std::string& req, const std::string& body)
{
    Header h;
    h.req = req;
    h.txid = func;
    h.branch = "9A9";
    h.acc = "0012345";
    const std::string f = FixedFrame(h, body);
    return f.substr(1, f.size() - 2);
}

// A 1-based field of a fixed-width record.
std::string F(const std::string& r, size_t pos, size_t width) { return r.substr(pos - 1, width); }
} // namespace

// Follows one order of 5 lots through its life: 2 are filled at once, and the cancel finds the
// other 3.
TEST(GwSimOrderReports, AStockOrderIsAcknowledgedFilledAndCancelledOnItsStream)
{
    OrderAnswers a;
    std::string error;
    ASSERT_TRUE(a.Parse("101 fill=2\n", &error)) << error;
    a.Answer("101", StkReq("101", "00000031", StkBody(5)), kNow);
    // TakeReports hands over what has gathered since the last call and empties the list, so the
    // next call shows the cancel alone.
    const std::vector<OrderReport> placed = a.TakeReports();
    ASSERT_EQ(placed.size(), 2u);
    const OrderReport& ack = placed[0];
    EXPECT_EQ(ack.stream, StreamKind::Stk);
    EXPECT_EQ(ack.kind, "ACK");
    ASSERT_EQ(ack.record.size(), 142u);
    EXPECT_EQ(F(ack.record, 1, 15), "9A9            ");
    EXPECT_EQ(F(ack.record, 16, 20).substr(0, 8), "0012345 ");
    EXPECT_EQ(F(ack.record, 44, 14), kNow);
    EXPECT_EQ(F(ack.record, 58, 10), "QK00000031");  // the order's source and number
    EXPECT_EQ(F(ack.record, 78, 11), "200001     "); // reported, acknowledgement 00001
    EXPECT_EQ(F(ack.record, 99, 17), "2330  1B0 0051250");
    EXPECT_EQ(F(ack.record, 116, 4), "0005");
    // The letter at position 134 tells what is reported, O for a new order and C for a cancel. It
    // is followed by the quantities before and after, which stay 0 for a new order.
    EXPECT_EQ(F(ack.record, 129, 14), "00000O00000000");
    const OrderReport& mat = placed[1];
    EXPECT_EQ(mat.kind, "MAT");
    ASSERT_EQ(mat.record.size(), 96u);
    EXPECT_EQ(F(mat.record, 36, 10), "00001     ");
    EXPECT_EQ(F(mat.record, 48, 7), "2330  1");
    EXPECT_EQ(F(mat.record, 57, 6), "093015");
    // Two lots are 2000 shares: 512.50 x 2000 = 1025000.
    EXPECT_EQ(F(mat.record, 63, 33), "005125000002000000102500000000001");

    // The cancel takes what the fill left, and the reply and the stream agree.
    const std::string reply = BodyOf(a.Answer("102", StkReq("102", "00000032", ChgBody("00001", "0000")), kNow));
    EXPECT_EQ(reply.substr(14), "00030000");
    const std::vector<OrderReport> cancel = a.TakeReports();
    ASSERT_EQ(cancel.size(), 1u);
    // The first ten characters name the order that is changed and the next ten the request that
    // changed it.
    EXPECT_EQ(F(cancel[0].record, 58, 20), "QK00000031QK00000032");
    EXPECT_EQ(F(cancel[0].record, 79, 5), "00001");
    EXPECT_EQ(F(cancel[0].record, 134, 9), "C00030000");
    EXPECT_TRUE(a.TakeReports().empty());
}

// The two x1 rules are used up in turn by the first two orders, so the order placed last meets no
// rule and is accepted.
TEST(GwSimOrderReports, OnlyAcceptedOrdersOfKnownNumbersAreReported)
{
    OrderAnswers a;
    std::string error;
    ASSERT_TRUE(a.Parse("101 x1 ret=000123 msg=NO\n101 x1 silent\n", &error)) << error;
    a.Answer("101", StkReq("101", "00000041", StkBody(1)), kNow);               // refused
    a.Answer("101", StkReq("101", "00000042", StkBody(1)), kNow);               // never answered
    a.Answer("102", StkReq("102", "00000043", ChgBody("ZZZZZ", "0000")), kNow); // no such order
    EXPECT_TRUE(a.TakeReports().empty());
    // Without a fill rule a stock order stays working: its acknowledgement only.
    a.Answer("101", StkReq("101", "00000044", StkBody(1)), kNow);
    const std::vector<OrderReport> r = a.TakeReports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, "ACK");
}

// Without any script a market order fills in full at once, while a limit order is only
// acknowledged.
TEST(GwSimOrderReports, FuturesOrdersAtTheMarketFillAndChangesAreReported)
{
    OrderAnswers a;
    a.Answer("201", StkReq("201", "00000051", FtrBody(3, '1')), kNow); // at the market
    std::vector<OrderReport> r = a.TakeReports();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].stream, StreamKind::Ftr);
    ASSERT_EQ(r[0].record.size(), 188u);
    EXPECT_EQ(F(r[0].record, 39, 10), "QK00000051");
    EXPECT_EQ(F(r[0].record, 59, 10), "00001     ");
    EXPECT_EQ(F(r[0].record, 79, 14), kNow);
    EXPECT_EQ(F(r[0].record, 93, 8), "BTXF    ");
    EXPECT_EQ(F(r[0].record, 114, 6), "202406");
    EXPECT_EQ(F(r[0].record, 132, 1), "F");
    EXPECT_EQ(F(r[0].record, 137, 12), "000165000000");
    // Position 151, the O here, tells the kind of report. The changes below have C for a quantity
    // cut and R for a new price in the same place.
    EXPECT_EQ(F(r[0].record, 149, 7), "1RO0003");
    EXPECT_EQ(F(r[0].record, 173, 6), "000002");
    EXPECT_EQ(F(r[0].record, 187, 2), "O1");
    ASSERT_EQ(r[1].record.size(), 139u);
    EXPECT_EQ(F(r[1].record, 41, 10), "00001     ");
    EXPECT_EQ(F(r[1].record, 51, 15), kNow + "B");
    // No day has been given to these answers, so the fill takes the 16500 of the order's own price
    // field.
    EXPECT_EQ(F(r[1].record, 105, 16), "0003000165000000");
    EXPECT_EQ(F(r[1].record, 121, 11), "1O000000011");

    // A limit order stays working; cutting one, then the price, then the rest.
    a.Answer("201", StkReq("201", "00000052", FtrBody(4)), kNow);
    // Taking the acknowledgement here also empties the list, so the next three reports are those
    // of the three changes.
    ASSERT_EQ(a.TakeReports().size(), 1u);
    // The five digits after the ten-character number are 10001 here, which takes one lot off, 4 to
    // 3. In the last change they are 00000, which takes the 3 that are left.
    a.Answer("202", StkReq("202", "00000053", "00002     10001215.0.0.1      "), kNow);
    a.Answer("205", StkReq("205", "00000054", "00002     00000165500000215.0.0.1      "), kNow);
    a.Answer("202", StkReq("202", "00000055", "00002     00000215.0.0.1      "), kNow);
    r = a.TakeReports();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(F(r[0].record, 49, 10), "QK00000053");
    EXPECT_EQ(F(r[0].record, 133, 4), "0004");
    EXPECT_EQ(F(r[0].record, 151, 1), "C");
    EXPECT_EQ(F(r[0].record, 156, 4), "0003");
    EXPECT_EQ(F(r[1].record, 137, 12), "000165500000");
    EXPECT_EQ(F(r[1].record, 151, 1), "R");
    // The quantity before is still 3, which shows that the price change in between left the lots
    // alone.
    EXPECT_EQ(F(r[2].record, 133, 4), "0003");
    EXPECT_EQ(F(r[2].record, 156, 4), "0000");
}

// A futures order at the market fills at the sample day's last price of
// its future (not its reference, nor the 0 its price field holds); its
// acknowledgement keeps the order's own price.
TEST(GwSimOrderReports, AFuturesOrderAtTheMarketFillsAtTheDaysPrice)
{
    sampleday::Day day;
    std::string error;
    // The reference of 17000 and the last price of 17001 differ on purpose: with equal prices the
    // test could not tell which one the fill used.
    ASSERT_TRUE(day.Parse("TXF 17000 1 0 200 last=17001\n", &error)) << error;
    OrderAnswers a;
    // The answers are given the day's address, so day is declared first and outlives them.
    a.UseDay(&day);
    std::string body = FtrBody(2, '1');
    // Offset 47 is where FtrBody puts the 12 digits of the price.
    body.replace(47, 12, "000000000000");
    a.Answer("201", StkReq("201", "00000061", body), kNow);
    std::vector<OrderReport> r = a.TakeReports();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(F(r[0].record, 137, 12), "000000000000");
    // Two lots, then 17001 with four decimals. The acknowledgement above still shows the zeros
    // that were sent.
    EXPECT_EQ(F(r[1].record, 105, 16), "0002000170010000");
    // A limit order's fill keeps its own price.
    OrderAnswers limit;
    limit.UseDay(&day);
    // A limit order needs a fill rule to be filled at all, which is why a script appears here and
    // not above.
    ASSERT_TRUE(limit.Parse("201 fill=all\n", &error)) << error;
    limit.Answer("201", StkReq("201", "00000062", FtrBody(1)), kNow);
    r = limit.TakeReports();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(F(r[1].record, 109, 12), "000165000000");
}

// An order that is filled at once gives two reports, and the cancel and the price change one each,
// in the order of the requests.
TEST(GwSimOrderReports, ForeignOrdersAreReportedAsXml)
{
    OrderAnswers a;
    std::string error;
    ASSERT_TRUE(a.Parse("851 fill=all\n", &error)) << error;
    a.Answer("851",
             "<req sys_code='QW' request_no='00000061' gate_func='851' branch_id='F02' cust_id='1234567' excode='CME' "
             "buysell='S' ftr_id='NQ' ftr_mth='202603' callput='F' od_price='16500' od_price1='25' od_flag='1' "
             "od_qty='2' open_code='O'/>",
             kNow);
    a.Answer("852", "<req sys_code='QW' request_no='00000062' gate_func='852' ordno='00001' od_qty='0'/>", kNow);
    // The order has no lots left by now, yet the change is accepted and reported with error code
    // 00000.
    a.Answer("853",
             "<req sys_code='QW' request_no='00000063' gate_func='853' ordno='00001' od_price='16501' "
             "od_price1='50'/>",
             kNow);
    const std::vector<OrderReport> r = a.TakeReports();
    ASSERT_EQ(r.size(), 4u);
    for (const OrderReport& x : r) {
        EXPECT_EQ(x.stream, StreamKind::ExFtr);
        EXPECT_TRUE(x.xml);
    }
    auto has = [](const std::string& e, const std::string& text) { return e.find(text) != std::string::npos; };
    EXPECT_TRUE(has(r[0].record, "kind='ACK' branch_id='F02' cust_id='1234567' act='O' ordno='00001'")) << r[0].record;
    EXPECT_TRUE(has(r[0].record, "org_sys_code='QW' org_request_no='00000061'"));
    EXPECT_TRUE(has(r[0].record, "buysell='S' od_qty='2'"));
    EXPECT_TRUE(has(r[1].record, "kind='MAT'")) << r[1].record;
    // Price and price1 are carried to the fill as two separate values, just as the order gave
    // them.
    EXPECT_TRUE(has(r[1].record, "mat_price='16500' mat_price1='25' mat_qty='2' buysell='S'"));
    // Filled in full: nothing was left to cancel.
    EXPECT_TRUE(has(r[2].record, "act='C'")) << r[2].record;
    EXPECT_TRUE(has(r[2].record, "request_no='00000062'"));
    EXPECT_TRUE(has(r[2].record, "bf_qty='0' af_qty='0'"));
    EXPECT_TRUE(has(r[3].record, "act='R'")) << r[3].record;
    EXPECT_TRUE(has(r[3].record, "request_no='00000063' errcode='00000' errmsg='' od_price='16501' od_price1='50'"));
}

// fill takes all or a number, and 0 is a valid number. The same object parses a good script after
// a bad one.
TEST(GwSimOrderReports, FillRulesParse)
{
    OrderAnswers a;
    std::string error;
    EXPECT_FALSE(a.Parse("101 fill=some\n", &error));
    EXPECT_EQ(error, "orders.txt line 1: not a quantity: fill=some");
    EXPECT_TRUE(a.Parse("101 fill=all\n201 fill=0\n", &error)) << error;
}
