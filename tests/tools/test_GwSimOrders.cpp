// The gateway simulator's answers to orders.
#include <gtest/gtest.h>

#include "GwSimAnswers.h"
#include "GwSimOrders.h"
#include "GwSimWire.h"

using namespace gwsim;

namespace {
const std::string kNow = "20240305093015";

// A fixed-form request payload: header with the request number and
// function, then the body.
std::string Fixed(const std::string& func, const std::string& req, const std::string& body)
{
    Header h;
    h.req = req;
    h.txid = func;
    const std::string f = FixedFrame(h, body);
    return f.substr(1, f.size() - 2);
}

// A new stock order's body with the quantity at body position 26.
std::string NewBody(int qty)
{
    char q[8];
    std::snprintf(q, sizeof q, "%04d", qty);
    return std::string(25, '0') + q + std::string(25, ' ');
}

// A change body: acknowledgement number at 10, change quantity at 37.
std::string ChgBody(const std::string& ack, const std::string& qty)
{
    std::string ackField = ack;
    ackField.resize(10, ' ');
    return "202403052" + ackField + std::string(17, '0') + qty + std::string(25, ' ');
}

std::string PayloadOf(const std::string& frame) { return frame.substr(1, frame.size() - 2); }
std::string RetOf(const std::string& frame) { return frame.substr(1 + 51, 6); }
std::string BodyOf(const std::string& frame) { return frame.substr(1 + kHeaderLen, frame.size() - 2 - kHeaderLen); }
} // namespace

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

TEST(GwSimOrders, RulesAreTakenInOrderAndRunOut)
{
    OrderAnswers a;
    std::string error;
    ASSERT_TRUE(a.Parse("# comment\n101 x2 ret=000123 msg=NO\\sMONEY\n* ret=000008\n101 x0 ack=K0001\n", &error)) << error;
    std::vector<std::string> rets, bodies;
    for (int i = 0; i < 5; ++i) {
        const std::string r = a.Answer("101", Fixed("101", "0000001" + std::to_string(i), NewBody(1)), kNow);
        rets.push_back(RetOf(r));
        bodies.push_back(BodyOf(r));
    }
    EXPECT_EQ(rets, (std::vector<std::string>{"000123", "000123", "000008", "000000", "000000"}));
    EXPECT_EQ(bodies[0], "NO MONEY");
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
        OrderAnswers a;
        std::string error;
        EXPECT_FALSE(a.Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, std::string("orders.txt ") + c.why);
    }
}

TEST(GwSimOrders, StockChangesSayWhatWasLeft)
{
    OrderAnswers a;
    std::string error;
    ASSERT_TRUE(a.Parse("102 x1 before=7 after=2\n", &error));
    a.Answer("101", Fixed("101", "00000001", NewBody(10)), kNow);   // acknowledged 00001
    const std::string scripted = BodyOf(a.Answer("102", Fixed("102", "00000002", ChgBody("00001", "0003")), kNow));
    EXPECT_EQ(scripted.substr(14), "00070002");
    // The scripted change counts: 2 are left.
    const std::string cut = BodyOf(a.Answer("102", Fixed("102", "00000003", ChgBody("00001", "0001")), kNow));
    EXPECT_EQ(cut, "        09301500020001");
    const std::string cancel = BodyOf(a.Answer("102", Fixed("102", "00000004", ChgBody("00001", "0000")), kNow));
    EXPECT_EQ(cancel.substr(14), "00010000");
    const std::string unknown = BodyOf(a.Answer("102", Fixed("102", "00000005", ChgBody("ZZZZZ", "0000")), kNow));
    EXPECT_EQ(unknown.substr(14), "00000000");
}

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
    const std::string r502 =
        a.Answer("502", "<req request_no='00000022' gate_func='502' ordno='00001' od_qty='1'/>", kNow);
    EXPECT_NE(r502.find("bf_qty='4' af_qty='3'"), std::string::npos) << r502;
    const std::string r851 = a.Answer("851", "<req request_no='00000023' gate_func='851'/>", kNow);
    EXPECT_NE(r851.find("orddate='20240305' ordtime='093015' open_code='T'"), std::string::npos) << r851;
    const std::string r852 = a.Answer("852", "<req request_no='00000024' gate_func='852'/>", kNow);
    EXPECT_NE(r852.find("retcode='000123' retmsg='GONE'"), std::string::npos);
    EXPECT_EQ(a.Answer("853", "<req request_no='00000025' gate_func='853'/>", kNow), "");
    // The client tells the functions apart by the req element.
    EXPECT_EQ(PayloadOf(r852).rfind("<?xml", 0), 0u);
}
