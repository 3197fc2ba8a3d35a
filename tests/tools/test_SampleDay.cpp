// One sample day feeds every simulator: its prices file, its placeholders,
// and every simulator's quote of a product at the file's price (the stock
// future near its stock, with its own tick and contract size).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/feedsim/FeedScript.h"
#include "tools/gwsim/GwSimAnswers.h"
#include "tools/gwsim/GwSimWire.h"
#include "tools/mcastgen/McastGenWire.h"
#include "tools/quotesim/QuoteSimWire.h"
#include "tools/sampleday/SampleDay.h"

namespace {

const std::string kSample = QEL_SOURCE_DIR "/tools/gwsim/sample";
const std::string kPrices = kSample + "/prices.txt";

sampleday::Day SampleDay()
{
    sampleday::Day day;
    std::string error;
    EXPECT_TRUE(day.Load(kPrices, &error)) << error;
    return day;
}

// The reference-file body gwsim answers for a 119 request of the code.
std::vector<std::string> RefLines(const std::string& code)
{
    gwsim::Answers answers;
    std::string error;
    EXPECT_TRUE(answers.Load(kSample, &error)) << error;
    std::string body = "  ";
    std::memcpy(&body[0], code.data(), 2);
    std::string len = std::to_string(body.size());
    len.insert(0, 5 - len.size(), '0');
    const auto request =
        gwsim::ParseRequest("QK99999999000" + std::string(15, ' ') + std::string(20, ' ') + "119000000" + len + body);
    EXPECT_TRUE(request);
    const std::string frame = request ? answers.Answer(*request, "20261217093015") : std::string();
    std::vector<std::string> lines;
    std::istringstream in(frame.size() > 64 ? frame.substr(63, frame.size() - 64) : std::string());
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(l);
    return lines;
}

const std::string* LineOf(const std::vector<std::string>& lines, const std::string& start)
{
    for (const std::string& l : lines)
        if (l.rfind(start, 0) == 0) return &l;
    return nullptr;
}

std::vector<std::string> QuoteFields(const std::string& frame)
{
    std::vector<std::string> out;
    const std::string body = frame.substr(1, frame.size() - 2);
    for (size_t start = 0;;) {
        const size_t sep = body.find("||", start);
        out.push_back(body.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) return out;
        start = sep + 2;
    }
}

} // namespace

TEST(SampleDay, PlaceholdersTakeTheInstrumentsPrices)
{
    sampleday::Day day;
    std::string error;
    ASSERT_TRUE(day.Parse("# id price tick decimals size\n2330 105.5 0.5 2\nCDF 105.5 0.5 2 2000\n"
                          "TXF 17000 1 0 200 last=17001 margin=184000 maint=141000\n",
                          &error))
        << error;
    EXPECT_EQ(day.Find("TXF")->Last(), 17001 * sampleday::kScale);
    EXPECT_EQ(day.Find("TXF")->margin, 184000 * sampleday::kScale);
    EXPECT_EQ(day.Find("TXF")->maint, 141000 * sampleday::kScale);
    EXPECT_EQ(day.Find("2330")->Last(), day.Find("2330")->price) << "no last given: the reference";
    struct Case {
        const char* text;
        const char* filled;
    } const cases[] = {
        {"{px:2330}", "105.5"},
        {"{px:2330:+2}|{px:2330:-3}", "106.5|104"},
        // The last price, and the reference where the line gives none.
        {"{last:TXF} {last:TXF:-2} {px:TXF} {last:2330:+1}", "17001 16999 17000 106"},
        {"{num:CDF:ref:9:2}{num:CDF:ceil:9:2}{num:CDF:floor:9:2}", "000010550000011600000009500"},
        {"{num:TXF:ceil:9:0} {num:TXF:floor:9:0}", "000018700 000015300"},
        {"{num:CDF:size:11:4} {num:TXF:size:11:4}", "00020000000 00002000000"},
        // Other placeholders are another filler's.
        {"{yyyymmdd} {mon0}", "{yyyymmdd} {mon0}"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(day.Fill(c.text, &why), c.filled) << c.text;
        EXPECT_EQ(why, "") << c.text;
    }
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"{px:2317}", "no instrument 2317"},
        {"{last:2317}", "no instrument 2317"},
        {"{px:2330:2}", "not a tick count"},
        {"{num:TXF:ref:3:0}", "needs more than 3 digits"},
        {"{num:TXF:last:9:0}", "not {num:"},
    };
    for (const auto& b : bad) {
        std::string why;
        EXPECT_EQ(day.Fill(b.text, &why), b.text);
        EXPECT_NE(why.find(b.error), std::string::npos) << b.text << ": " << why;
    }
    for (const char* text : {"2330 105.5 0.5\n", "2330 1o5 0.5 2\n", "2330 105.5 0 2\n", "2330 1 1 2\n2330 1 1 2\n",
                             "TXF 17000 1 0 200 last=0\n", "TXF 17000 1 0 200 margin=-1\n",
                             "TXF 17000 1 0 200 maint=x\n"}) {
        sampleday::Day d;
        EXPECT_FALSE(d.Parse(text, &error)) << text;
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
}

TEST(SampleDay, EverySimulatorQuotesTheSampleProductsAtTheirPrice)
{
    const sampleday::Day day = SampleDay();
    const sampleday::Instrument* stk = day.Find("2330");
    const sampleday::Instrument* cdf = day.Find("CDF");
    const sampleday::Instrument* txf = day.Find("TXF");
    ASSERT_TRUE(stk && cdf && txf);
    // The stock future stands at its stock's price with a contract of 2000
    // shares, the index future at the index.
    EXPECT_EQ(cdf->price, stk->price);
    EXPECT_EQ(cdf->multiplier, 2000);
    EXPECT_EQ(txf->multiplier, 200);
    ASSERT_TRUE(day.Find("T001"));
    EXPECT_EQ(txf->price, day.Find("T001")->price);

    // gwsim's reference files: the stock's reference (hundredths at 13-18),
    // the futures' reference (61-69) with their decimals (108) and the
    // contract size of their products (42-52, four decimals).
    const std::vector<std::string> t30 = RefLines("0A");
    const std::string* stkLine = LineOf(t30, "2330  ");
    ASSERT_TRUE(stkLine);
    EXPECT_EQ(stkLine->substr(6, 18), "011600010550009500");
    const std::vector<std::string> p08 = RefLines("1Q");
    const std::string* cdfLine = LineOf(p08, "CDF ");
    const std::string* txfLine = LineOf(p08, "TXF ");
    ASSERT_TRUE(cdfLine && txfLine);
    EXPECT_EQ(cdfLine->substr(60, 9) + cdfLine->substr(107, 1), "0000105502");
    EXPECT_EQ(txfLine->substr(60, 9) + txfLine->substr(107, 1), "0000170000");
    const std::vector<std::string> p09 = RefLines("1U");
    ASSERT_TRUE(LineOf(p09, "CDF ") && LineOf(p09, "TXF "));
    EXPECT_EQ(LineOf(p09, "CDF ")->substr(34, 6) + LineOf(p09, "CDF ")->substr(41, 11), "2330  00020000000");
    EXPECT_EQ(LineOf(p09, "TXF ")->substr(41, 11), "00002000000");
    // The options' strikes (16-24, four decimals) stand near their
    // underlying's price, so the chooser's option table is a market.
    const std::vector<std::string> p08o = RefLines("1R");
    ASSERT_FALSE(p08o.empty());
    for (const std::string& l : p08o) {
        if (l.size() < 26 || (l.rfind("TXO ", 0) != 0 && l.rfind("CDO ", 0) != 0)) continue;
        const int64_t strike = std::stoll(l.substr(16, 9));
        const int64_t under = (l[0] == 'T' ? txf : cdf)->price;
        EXPECT_LE(std::llabs(strike - under), under / 10) << l;
    }
    for (const char* code : {"0A", "1A", "1Q", "1U", "1R"})
        for (const std::string& l : RefLines(code)) EXPECT_EQ(l.find("{num:"), std::string::npos) << code << l;

    // quotesim: the reference at the price, the last at the day's last, and
    // a book of five levels a tick apart around the last.
    quotesim::Script script;
    std::string error;
    ASSERT_TRUE(script.prices.Load(kPrices, &error)) << error;
    const auto stock = QuoteFields(quotesim::Replies(script, quotesim::Link::Stk, {"A1", "2330"}).at(0));
    EXPECT_EQ(stock.at(7), "105.5");
    EXPECT_EQ(stock.at(13), "105.5");
    const std::vector<std::string> stockBook = {"105", "104.5", "104", "103.5", "103",
                                                "106", "106.5", "107", "107.5", "108"};
    for (size_t k = 0; k < stockBook.size(); ++k) EXPECT_EQ(stock.at(23 + 2 * k), stockBook[k]) << k;
    const auto index = QuoteFields(quotesim::Replies(script, quotesim::Link::Ftr, {"A1", "FITX202701"}).at(0));
    EXPECT_EQ(index.at(43), "TXFA7");
    EXPECT_EQ(index.at(9), "17000");
    EXPECT_EQ(index.at(41), sampleday::DecimalText(txf->Last()));
    // Field n of a futures reply is index n - 1: bids 21-29, asks 31-39.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(index.at(size_t(20 + 2 * k)), sampleday::DecimalText(txf->Last() - (k + 1) * txf->tick)) << k;
        EXPECT_EQ(index.at(size_t(30 + 2 * k)), sampleday::DecimalText(txf->Last() + (k + 1) * txf->tick)) << k;
    }
    // No call price: the client values positions at the last trade, which the exchange's stream walks.
    EXPECT_EQ(index.at(13), "0");
    const auto future = QuoteFields(quotesim::Replies(script, quotesim::Link::Ftr, {"A1", "CDFA7"}).at(0));
    EXPECT_EQ(future.at(9), "105.5");
    EXPECT_EQ(future.at(41), "106");
    EXPECT_EQ(future.at(20), "105.5");
    EXPECT_EQ(future.at(28), "103.5");
    EXPECT_EQ(future.at(30), "106.5");
    EXPECT_EQ(future.at(38), "108.5");
    // A product the day does not list keeps the plain quote.
    EXPECT_EQ(QuoteFields(quotesim::Replies(script, quotesim::Link::Stk, {"A1", "1101"}).at(0)).at(7), "100");

    // mcastgen: a stock's hundredths, a future's digits, walking by its tick
    // around the last price.
    std::vector<std::pair<uint64_t, uint64_t>> prices;
    ASSERT_TRUE(mcastgen::DayPrices(day, true, 0, {"2330"}, &prices, &error)) << error;
    EXPECT_EQ(prices, (std::vector<std::pair<uint64_t, uint64_t>>{{10550, 50}}));
    ASSERT_TRUE(mcastgen::DayPrices(day, false, 0, {"TXFA7", "TXFB7"}, &prices, &error)) << error;
    const uint64_t txfLast = uint64_t(txf->Last() / sampleday::kScale);
    EXPECT_EQ(prices, (std::vector<std::pair<uint64_t, uint64_t>>{{txfLast, 1}, {txfLast, 1}}));
    EXPECT_FALSE(mcastgen::DayPrices(day, false, 0, {"ZZFA7"}, &prices, &error));
    EXPECT_EQ(error, "no price for ZZFA7");

    // feedsim: the local run's script answers at the same prices.
    feedsim::Script feed;
    ASSERT_TRUE(feed.Load(QEL_SOURCE_DIR "/tools/feedsim/sample/run.txt", error, &day)) << error;
    std::ifstream in(QEL_SOURCE_DIR "/tools/feedsim/sample/run.txt");
    std::ostringstream text;
    text << in.rdbuf();
    const std::string filled = day.Fill(text.str());
    EXPECT_NE(filled.find("55=2330^125=105.5^"), std::string::npos) << filled;
    EXPECT_NE(filled.find("55=T001^125=17000^"), std::string::npos) << filled;
    EXPECT_NE(filled.find("55={sym}^125=17001^"), std::string::npos) << filled;
    EXPECT_NE(filled.find("55={sym}^125=106^"), std::string::npos) << filled;
    EXPECT_EQ(filled.find("{px:"), std::string::npos) << filled;
    EXPECT_EQ(filled.find("{last:"), std::string::npos) << filled;
}

// The last price of a future is one figure in every simulator: quotesim's
// last, the centre of mcastgen's walk, feedsim's snapshot and every
// broadcast after it, and the price gwsim values open lots at (its 219
// answer) and fills market orders at.
TEST(SampleDay, EverySimulatorShowsTheLastPriceGwSimValuesPositionsAt)
{
    const sampleday::Day day = SampleDay();
    std::string error;
    quotesim::Script script;
    ASSERT_TRUE(script.prices.Load(kPrices, &error)) << error;
    std::ifstream in(QEL_SOURCE_DIR "/tools/feedsim/sample/run.txt");
    std::ostringstream text;
    text << in.rdbuf();
    const std::string feed = day.Fill(text.str());

    // gwsim's 219 answer for the sample's carried long: the day's price at 88-99 (x 10^4).
    gwsim::Answers answers;
    ASSERT_TRUE(answers.Load(kSample, &error)) << error;
    gwsim::Header h;
    h.req = "99999999";
    h.txid = "219";
    h.branch = "9A9";
    h.acc = "0012345";
    const std::string frame = gwsim::FixedFrame(h, "1");
    const auto request = gwsim::ParseRequest(frame.substr(1, frame.size() - 2));
    ASSERT_TRUE(request);
    const std::string reply = answers.Answer(*request, "20261217093015");
    const size_t line = reply.find("   A0001   ");
    ASSERT_NE(line, std::string::npos) << reply;
    const int64_t gwsimMark = std::stoll(reply.substr(line + 87, 12));

    struct Case {
        const char* product;
        const char* symbol; // a month of it
    } const cases[] = {{"TXF", "TXFA7"}, {"CDF", "CDFA7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        const sampleday::Instrument* i = day.Find(c.product);
        ASSERT_TRUE(i);
        const std::string last = sampleday::DecimalText(i->Last());
        const auto quote = QuoteFields(quotesim::Replies(script, quotesim::Link::Ftr, {"A1", c.symbol}).at(0));
        EXPECT_EQ(quote.at(41), last) << "quotesim";
        std::vector<std::pair<uint64_t, uint64_t>> walk;
        ASSERT_TRUE(mcastgen::DayPrices(day, false, i->decimals, {c.symbol}, &walk, &error)) << error;
        int64_t unit = sampleday::kScale;
        for (int d = 0; d < i->decimals; ++d) unit /= 10;
        EXPECT_EQ(sampleday::DecimalText(int64_t(walk.at(0).first) * unit), last) << "mcastgen";
        // Every 125 (the last price) the script sends for the product's months.
        const std::string block = feed.substr(feed.find(std::string("when 0x03 * ") + c.product));
        const std::string own = block.substr(0, block.find("when ", 5));
        size_t seen = 0;
        for (size_t at = own.find("^125="); at != std::string::npos; at = own.find("^125=", at + 1)) {
            EXPECT_EQ(own.substr(at + 5, own.find('^', at + 5) - at - 5), last) << "feedsim: " << own;
            ++seen;
        }
        EXPECT_EQ(seen, 2u) << "feedsim's snapshot and broadcast";
    }
    EXPECT_EQ(gwsimMark, day.Find("TXF")->Last()) << "gwsim: " << reply;
}
