// The gateway's statements (218, 225) report what an account's fills of
// the day made: closing profit first in, first out (today's lots before
// the carried ones), the sample day's fee and tax, the open lots at the
// day's last price and the margins they hold; its 219 answer lists those
// lots; a restart of the same day keeps them.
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

// The date here has to agree with the 20261217 that the restart test opens its day with and that
// the open lots are expected to carry.
const std::string kNow = "20261217093015";
// QEL_SOURCE_DIR has to be a string literal supplied by the build, because it is joined to the
// path by literal concatenation.
const std::string kSample = QEL_SOURCE_DIR "/tools/gwsim/sample";

// A limit futures order of the account: side, product id, lots, price in
// points, contract month.
std::string FtrOrder(const std::string& acc, char side, const std::string& product, int qty, int price,
                     const std::string& month = "202701")
{
    // The price gets a leading 0, seven digits of points and four zeros for the decimals, so 17000
    // becomes 000170000000. That is 12 characters plus the terminator, which fits p as long as the
    // price has at most seven digits.
    char q[8], p[16];
    std::snprintf(q, sizeof q, "%04d", qty);
    std::snprintf(p, sizeof p, "0%07d0000", price);
    // The product field is 20 characters wide. Resizing pads a short id with blanks, which keeps
    // the month and every later field at its place.
    std::string id = product;
    id.resize(20, ' ');
    // All orders carry the same request number. The ledger tests tell fills apart by account,
    // product, month and sequence, so the number need not differ.
    Header h;
    h.req = "00000001";
    h.txid = "201";
    h.branch = "9A9";
    h.acc = acc;
    const std::string f = FixedFrame(h, std::string("TIM") + side + id + month + std::string(12, ' ') + "F" + q + p
                                            + "0RO" + std::string(33, ' '));
    // FixedFrame puts one framing byte at each end, while OrderAnswers::Answer takes the payload
    // between them.
    return f.substr(1, f.size() - 2);
}

// The TXF line decides the expected figures: 200 currency units a point, a fee of 50 a lot and a
// tax rate of 0.00002. One lot at 17000 is worth 3,400,000, so its tax is 68.
sampleday::Day Day()
{
    sampleday::Day day;
    std::string error;
    // EXPECT is used because a gtest ASSERT returns without a value and cannot stand in a function
    // that returns a Day.
    EXPECT_TRUE(day.Parse("TXF 17000 1 0 200 fee=50 tax=0.00002\nCDF 105.5 0.5 2 2000 fee=20 tax=0.00002\n", &error))
        << error;
    return day;
}

// A line of the gateway's 213 answer: a position carried from the day before.
std::string Line213(const std::string& id, const std::string& month, char kind, char side, const std::string& qty,
                    const std::string& price)
{
    // The line is exactly 177 characters. One case below cuts it to 176 and expects it to carry
    // nothing, so the length matters as much as the fields.
    std::string l(177, ' ');
    // Positions are 1-based. As many characters are replaced as are written, so the line keeps its
    // length and the other fields do not move.
    auto put = [&l](size_t pos, const std::string& v) { l.replace(pos - 1, v.size(), v); };
    put(9, "20261216");
    put(27, "A0001");
    put(46, id);
    put(56, month);
    // These two indexes are 0-based, unlike those given to put: they are positions 62 and 76. A
    // blank kind marks a future here, and the cases use C for an option.
    l[61] = kind;
    l[75] = side;
    put(87, qty);
    put(97, price);
    put(152, "13450000");
    return l;
}

// The statement request (225) of account 0012345 of branch 9A9.
std::optional<Request> Statement225()
{
    Header h;
    h.req = "99999999";
    h.txid = "225";
    h.branch = "9A9";
    h.acc = "0012345";
    const std::string frame = FixedFrame(h, "1");
    return ParseRequest(frame.substr(1, frame.size() - 2));
}

// Reports(k) hands out one stream per kind for the whole process, so lines left by one test would
// be seen by the next. Restoring an empty list drops them.
void ClearStreams()
{
    for (StreamKind k : {StreamKind::Stk, StreamKind::Ftr, StreamKind::ExFtr}) Reports(k).Restore({});
}

} // namespace

TEST(GwSimLedger, FillsOffsetFirstInFirstOutWithTheDaysFeeAndTax)
{
    // The orders name their account because one case trades on another account and expects nothing
    // of it here.
    struct Order {
        const char* acc;
        char side;
        const char* product;
        int qty, price;
    };
    // In the round trip, 20 points are lost at 200 each, which gives -4000, and two lots cost 100
    // in fees. Tax is rounded before it is added up: three trades at 17000, 17100 and 17050 are
    // taxed 68, 68.4 and 68.2, and the expected total is 204, where rounding the sum would give
    // 205. The FITX orders count although the day lists TXF.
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
        // Fresh answers for each case keep the orders of earlier cases out of Placed().
        OrderAnswers a;
        std::string error;
        // With x0 the rule does not run out, so every 201 order of the case is filled in full at
        // its own limit price.
        ASSERT_TRUE(a.Parse("201 x0 fill=all\n", &error)) << error;
        for (const Order& o : c.orders) a.Answer("201", FtrOrder(o.acc, o.side, o.product, o.qty, o.price), kNow);
        const Ledger l = AccountLedger(a.Placed(), day, "9A9", "0012345");
        // The table is in whole currency units and the ledger in units of 1/kScale, so the
        // expected figures are scaled before comparing.
        EXPECT_EQ(l.close, c.close * sampleday::kScale);
        EXPECT_EQ(l.fee, c.fee * sampleday::kScale);
        EXPECT_EQ(l.tax, c.tax * sampleday::kScale);
    }
}

TEST(GwSimLedger, TheFillsOffsetTodaysLotsBeforeTheCarriedOnes)
{
    // The month is part of the order because a position is offset only within its own contract
    // month.
    struct Order {
        char side;
        int qty, price;
        const char* month;
    };
    // Carried lots add no fee or tax of their own: selling two of yesterday's three costs 2 x 50
    // and 136 for the sale alone. Where today's purchase at 17000 and yesterday's at 16900 both
    // stand open, a sale at 17050 closes 50 points and not 150. In the last case a single accepted
    // line would show as 1020 points closed against 16000.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<Order> orders;
        int64_t close, fee, tax;
    } const cases[] = {
        {"part of yesterday's long sold",
         {Line213("TXF", "202701", ' ', 'B', "3", "16980")},
         {{'S', 2, 17020, "202701"}},
         2 * 40 * 200, 100, 136},
        {"yesterday's short bought back",
         {Line213("TXF", "202701", ' ', 'S', "2", "17100")},
         {{'B', 1, 17050, "202701"}},
         50 * 200, 50, 68},
        {"today's purchase is offset before yesterday's lot",
         {Line213("TXF", "202701", ' ', 'B', "1", "16900")},
         {{'B', 1, 17000, "202701"}, {'S', 1, 17050, "202701"}},
         50 * 200, 100, 68 + 68},
        {"today's fills offset each other, yesterday's long stays",
         {Line213("TXF", "202701", ' ', 'B', "1", "17000")},
         {{'B', 2, 16999, "202701"}, {'S', 2, 17001, "202701"}},
         2 * 2 * 200, 200, 136 + 136},
        {"a sale beyond the carried long opens a short",
         {Line213("TXF", "202701", ' ', 'B', "1", "17000")},
         {{'S', 2, 17010, "202701"}, {'B', 1, 17000, "202701"}},
         10 * 200 + 10 * 200, 150, 136 + 68},
        {"another month's position is not this month's",
         {Line213("TXF", "202702", ' ', 'B', "1", "16000")},
         {{'S', 1, 17020, "202701"}},
         0, 50, 68},
        {"an option, an instrument the day does not list, a short line and a bad quantity carry nothing",
         {Line213("TXF", "202701", 'C', 'B', "1", "16000"), Line213("ZZF", "202701", ' ', 'B', "1", "16000"),
          Line213("TXF", "202701", ' ', 'B', "1", "16000").substr(0, 176),
          Line213("TXF", "202701", ' ', 'B', "x", "16000")},
         {{'S', 1, 17020, "202701"}},
         0, 50, 68},
    };
    const sampleday::Day day = Day();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The body opens with the code 000 and then holds the lines parted by CR LF. A size above
        // 3 means a line is already there, so no separator comes before the first one.
        std::string body = "000";
        for (const std::string& l : c.lines) body += (body.size() > 3 ? "\r\n" : "") + l;
        OrderAnswers a;
        std::string error;
        ASSERT_TRUE(a.Parse("201 x0 fill=all\n", &error)) << error;
        for (const Order& o : c.orders)
            a.Answer("201", FtrOrder("0012345", o.side, "TXF", o.qty, o.price, o.month), kNow);
        // Openings turns the 213 body into carried lots, and AccountLedger sets them against the
        // fills placed above.
        const Ledger l = AccountLedger(a.Placed(), day, "9A9", "0012345", Openings(body));
        EXPECT_EQ(l.close, c.close * sampleday::kScale);
        EXPECT_EQ(l.fee, c.fee * sampleday::kScale);
        EXPECT_EQ(l.tax, c.tax * sampleday::kScale);
    }
}

// A placeholder is an expression, a width and a number of decimals. The figures are chosen so that
// equity works out to 1,000,000 - 4,000 - 100 - 136 = 995,764.
TEST(GwSimLedger, PlaceholdersWriteTheFiguresInTheirWidth)
{
    Ledger l;
    l.close = -4000 * sampleday::kScale;
    l.fee = 100 * sampleday::kScale;
    l.tax = 136 * sampleday::kScale;
    l.margin = 368000 * sampleday::kScale;
    l.maint = 282000 * sampleday::kScale;
    // A figure is zero-filled with its sign in front: -4000 at 14:2 is a minus and 13 digits. One
    // that does not fit, as -4000.00 in 4 characters, leaves the text as it was and sets the
    // error. A percentage whose divisor is 0 gives zeros without an error, and placeholders of
    // another kind, such as px, are passed over untouched.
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
        // Margins, and a percentage: 995,764 / 368,000 = 270.588 %.
        {"{pl:margin:12:2}{pl:maint:12:2}", "000036800000000028200000", false},
        {"{pl:1000000+close-fee-tax%margin:12:2}", "000000027059", false},
        {"{pl:1000000%margin-margin:12:2}", "000000000000", false},
        {"{pl:close%fee%tax:12:2}", "{pl:close%fee%tax:12:2}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The error string is new for each case, since the check below takes an empty one to mean
        // success.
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
    // The subfolder does not exist yet, so Open has to manage with a new path.
    const std::string folder = dir.path().toStdString() + "/day";
    Answers answers;
    std::string error;
    ASSERT_TRUE(answers.Load(kSample, &error)) << error;
    const auto request = Statement225();
    ASSERT_TRUE(request);
    // The account total line's closing profit (130, 14 digits, hundredths).
    auto closing = [&] {
        // The total line is recognised by the three blanks it starts with after a line break.
        // Adding 2 steps over CR LF, so offset 129 in the line is position 130. A brace left in
        // the line would mean that a placeholder was not filled.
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
        // The orders are placed after this call and still show in the next statement, so answers
        // reads them through the pointer. No statement may be asked for once this block has ended,
        // until the restored orders are attached.
        answers.UseOrders(&orders);
        EXPECT_EQ(closing(), "00000000000000");
        // Two lots sold at 17020 and bought back at 17000 make 2 x 20 x 200 = 8000, written in
        // hundredths as 800000.
        orders.Answer("201", FtrOrder("0012345", 'S', "TXF", 2, 17020), kNow);
        orders.Answer("201", FtrOrder("0012345", 'B', "TXF", 2, 17000), kNow);
        EXPECT_EQ(closing(), "00000000800000");
        ASSERT_TRUE(day.Save(orders, 1, &error)) << error;
    }
    // Emptying the streams stands for the end of the process: what the second half knows has to
    // come from the folder.
    ClearStreams();
    DayKeeper day;
    ASSERT_TRUE(day.Open(folder, "20261217", &error)) << error;
    OrderAnswers orders;
    // These orders get no script. The fills come back from the kept day, and the null pointer
    // means the sequence number is not wanted.
    day.Restore(orders, nullptr);
    answers.UseOrders(&orders);
    EXPECT_EQ(closing(), "00000000800000");
    // orders is declared after answers and is destroyed first, so it is detached before that
    // happens.
    answers.UseOrders(nullptr);
}

// The sample's 213 answer gives every account a long TXF at 17000 from the
// day before: the statement counts its sale at 17020 as 20 points closed.
TEST(GwSimLedger, TheSampleStatementOffsetsTheSampleCarriedPosition)
{
    Answers answers;
    std::string error;
    ASSERT_TRUE(answers.Load(kSample, &error)) << error;
    const auto request = Statement225();
    ASSERT_TRUE(request);
    OrderAnswers orders;
    ASSERT_TRUE(orders.Parse("201 x0 fill=all\n", &error)) << error;
    ClearStreams();
    // The default month 202701 has to be the month the sample gives its carried long on the date
    // of kNow. With another month the sale would open a short and close nothing.
    orders.Answer("201", FtrOrder("0012345", 'S', "TXF", 1, 17020), kNow);
    answers.UseOrders(&orders);
    const std::string reply = answers.Answer(*request, kNow);
    answers.UseOrders(nullptr);
    const size_t total = reply.find("\r\n   ");
    // This must stop the test: npos + 131 would wrap round to a small offset and substr would read
    // an unrelated part of the reply.
    ASSERT_NE(total, std::string::npos) << reply;
    // The closing profit (130, 14 digits, hundredths): 20 x 200.
    EXPECT_EQ(reply.substr(total + 2 + 129, 14), "00000000400000");
    ClearStreams();
}

// What is left open, at the sample day's price (17000): the carried lot
// first, then today's lots still open, each with its floating profit.
TEST(GwSimLedger, TheOpenLotsFloatAtTheDaysPrice)
{
    const sampleday::Day day = Day();
    OrderAnswers a;
    std::string error;
    ASSERT_TRUE(a.Parse("201 x0 fill=all\n", &error)) << error;
    ClearStreams();
    // The orders are placed in this sequence because first in, first out depends on it: the lot at
    // 17002 has to be older than the pair at 16990.
    for (const auto& [side, qty, price] : std::vector<std::tuple<char, int, int>>{
             {'B', 1, 17002}, {'B', 2, 16990}, {'S', 1, 17010}, {'S', 1, 17020}})
        a.Answer("201", FtrOrder("0012345", side, "TXF", qty, price), kNow);
    // The last argument is the date that today's open lots are given. Carried lots keep the date
    // of their 213 line.
    const Ledger l = AccountLedger(a.Placed(), day, "9A9", "0012345",
                                   Openings("000" + Line213("TXF", "202701", ' ', 'B', "1", "16900")), "20261217");
    ClearStreams();
    // 17010 offsets 17002 (8 points), 17020 one of the 16990 pair (30); yesterday's long stays.
    EXPECT_EQ(l.close, (8 + 30) * 200 * sampleday::kScale);
    ASSERT_EQ(l.open.size(), 2u);
    EXPECT_EQ(l.open[0].ack, "A0001");
    EXPECT_EQ(l.open[0].date, "20261216");
    EXPECT_TRUE(l.open[0].buy);
    // Bought at 16900 and valued at 17000, the carried lot stands 100 points up, which is 20,000.
    EXPECT_EQ(l.open[0].Floating(), 100 * 200 * sampleday::kScale);
    EXPECT_EQ(l.open[1].date, "20261217");
    EXPECT_TRUE(l.open[1].buy);
    EXPECT_EQ(l.open[1].qty, 1);
    EXPECT_EQ(l.open[1].Floating(), 10 * 200 * sampleday::kScale);
    // One position: its profit is a gain.
    EXPECT_EQ(l.floating, 110 * 200 * sampleday::kScale);
    EXPECT_EQ(l.gain, l.floating);
    EXPECT_EQ(l.loss, 0);

    // The 219 line, field by field (1-based positions).
    const std::string line = Line219(l.open[1]);
    ASSERT_EQ(line.size(), 120u);
    auto at = [&](size_t pos, size_t n) { return line.substr(pos - 1, n); };
    EXPECT_EQ(at(12, 8), "20261217");
    // Prices and amounts in the 219 line have four implied decimals and are filled with blanks on
    // the left: 16990 is 169900000 in 12 characters.
    EXPECT_EQ(at(20, 12), "   169900000");
    EXPECT_EQ(at(32, 1), "B");
    EXPECT_EQ(at(33, 20), "TXF                 ");
    EXPECT_EQ(at(53, 6), "202701");
    EXPECT_EQ(at(71, 1), "F");
    EXPECT_EQ(at(72, 4), "   1");
    EXPECT_EQ(at(76, 12), "    20000000");
    EXPECT_EQ(at(88, 12), "   170000000");
    // The lot's value at the day's price: 17000 x 200 x 1 = 3,400,000, again with four decimals.
    EXPECT_EQ(at(100, 12), " 34000000000");
    EXPECT_EQ(at(112, 4), "NNTD");
    EXPECT_EQ(Line219(l.open[0]).substr(75, 12), "   200000000");
}

// The sample's 219 answer and statements come from the account's day: the
// sample's carried long, then the lots a day's fills leave, at the day's price.
TEST(GwSimLedger, TheSampleOpenPositionsAndStatementFollowTheDay)
{
    Answers answers;
    std::string error;
    ASSERT_TRUE(answers.Load(kSample, &error)) << error;
    Header h;
    h.req = "99999999";
    h.txid = "219";
    h.branch = "9A9";
    h.acc = "0012345";
    const std::string frame = FixedFrame(h, "1");
    const auto ask219 = ParseRequest(frame.substr(1, frame.size() - 2));
    ASSERT_TRUE(ask219);
    const auto ask225 = Statement225();
    ASSERT_TRUE(ask225);
    // Asks for the open positions anew at each call, so the same lambda shows the account before
    // and after the order.
    auto lines = [&] {
        const std::string reply = answers.Answer(*ask219, kNow);
        EXPECT_EQ(reply.find('{'), std::string::npos) << reply;
        std::vector<std::string> out;
        const std::string body = reply.substr(1 + kHeaderLen, reply.size() - 2 - kHeaderLen);
        EXPECT_EQ(body.substr(0, 3), "000");
        // The walk starts after the code 000. On the last line find gives npos, min turns that
        // into the end of the body, and at then passes the end and stops the loop.
        for (size_t at = 3; at < body.size();) {
            const size_t end = std::min(body.find("\r\n", at), body.size());
            out.push_back(body.substr(at, end - at));
            at = end + 2;
        }
        return out;
    };
    // The statement's 未沖銷期貨浮動損益 (144, 14 digits, hundredths).
    auto floating = [&] {
        const std::string reply = answers.Answer(*ask225, kNow);
        const size_t total = reply.find("\r\n   ");
        EXPECT_NE(total, std::string::npos) << reply;
        return reply.substr(total + 2 + 143, 14);
    };
    // The statement's margins: 可動用 (4), 原始 (18), 維持 (32), 風險指數 (88), 14 digits, hundredths.
    auto margins = [&] {
        const std::string reply = answers.Answer(*ask225, kNow);
        const size_t total = reply.find("\r\n   ");
        EXPECT_NE(total, std::string::npos) << reply;
        const std::string l = reply.substr(total + 2);
        return std::vector<std::string>{l.substr(3, 14), l.substr(17, 14), l.substr(31, 14), l.substr(87, 14)};
    };
    ClearStreams();
    // Before any trade: the sample's carried long of the nearest month at
    // 17000, valued at the day's last price (17001), one lot's margins.
    std::vector<std::string> before = lines();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].substr(3, 8), "A0001   ");
    EXPECT_EQ(before[0].substr(31, 1), "B");
    EXPECT_EQ(before[0].substr(75, 12), "     2000000");
    EXPECT_EQ(before[0].substr(87, 12), "   170010000");
    EXPECT_EQ(floating(), "00000000020000");
    // 1,000,000 + 200 less 184,000; 1,000,200 / 184,000 = 543.59 %.
    EXPECT_EQ(margins(), (std::vector<std::string>{"00000081620000", "00000018400000", "00000014100000",
                                                   "00000000054359"}));

    OrderAnswers orders;
    ASSERT_TRUE(orders.Parse("201 x0 fill=all\n", &error)) << error;
    answers.UseOrders(&orders);
    // The month is read from the carried lot's line, so the new order joins the same contract
    // whatever month the sample works out.
    const std::string month = before[0].substr(52, 6);
    orders.Answer("201", FtrOrder("0012345", 'B', "TXF", 2, 16990, month), kNow);
    std::vector<std::string> after = lines();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].substr(11, 8), kNow.substr(0, 8));
    EXPECT_EQ(after[1].substr(71, 4), "   2");
    // Two lots bought at 16990 and valued at 17001 gain 2 x 11 x 200 = 4400. With the carried
    // lot's 200 the statement floats 4600.
    EXPECT_EQ(after[1].substr(75, 12), "    44000000");
    EXPECT_EQ(floating(), "00000000460000");
    // Three lots held: three lots' margins; the equity less fee 100 and tax 136, plus 4,600 floating.
    EXPECT_EQ(margins(), (std::vector<std::string>{"00000045236400", "00000055200000", "00000042300000",
                                                   "00000000018195"}));
    answers.UseOrders(nullptr);
    ClearStreams();
}

