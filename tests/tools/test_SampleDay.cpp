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
    ASSERT_TRUE(day.Parse("# id price tick decimals size\n2330 105.5 0.5 2\nCDF 105.5 0.5 2 2000\nTXF 17000 1 0 200\n",
                          &error))
        << error;
    struct Case {
        const char* text;
        const char* filled;
    } const cases[] = {
        {"{px:2330}", "105.5"},
        {"{px:2330:+2}|{px:2330:-3}", "106.5|104"},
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
        {"{px:2330:2}", "not a tick count"},
        {"{num:TXF:ref:3:0}", "needs more than 3 digits"},
        {"{num:TXF:last:9:0}", "not {num:"},
    };
    for (const auto& b : bad) {
        std::string why;
        EXPECT_EQ(day.Fill(b.text, &why), b.text);
        EXPECT_NE(why.find(b.error), std::string::npos) << b.text << ": " << why;
    }
    for (const char* text : {"2330 105.5 0.5\n", "2330 1o5 0.5 2\n", "2330 105.5 0 2\n", "2330 1 1 2\n2330 1 1 2\n"}) {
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

    // quotesim: last and reference at the price, the book a tick either side.
    quotesim::Script script;
    std::string error;
    ASSERT_TRUE(script.prices.Load(kPrices, &error)) << error;
    const auto stock = QuoteFields(quotesim::Replies(script, quotesim::Link::Stk, {"A1", "2330"}).at(0));
    EXPECT_EQ(stock.at(7), "105.5");
    EXPECT_EQ(stock.at(23), "105");
    EXPECT_EQ(stock.at(33), "106");
    const auto index = QuoteFields(quotesim::Replies(script, quotesim::Link::Ftr, {"A1", "FITX202701"}).at(0));
    EXPECT_EQ(index.at(43), "TXFA7");
    EXPECT_EQ(index.at(9), "17000");
    EXPECT_EQ(index.at(41), "17000");
    // No call price: the client values positions at the last trade, which the exchange's stream walks.
    EXPECT_EQ(index.at(13), "0");
    const auto future = QuoteFields(quotesim::Replies(script, quotesim::Link::Ftr, {"A1", "CDFA7"}).at(0));
    EXPECT_EQ(future.at(9), "105.5");
    EXPECT_EQ(future.at(20), "105");
    EXPECT_EQ(future.at(30), "106");
    // A product the day does not list keeps the plain quote.
    EXPECT_EQ(QuoteFields(quotesim::Replies(script, quotesim::Link::Stk, {"A1", "1101"}).at(0)).at(7), "100");

    // mcastgen: a stock's hundredths, a future's digits, walking by its tick.
    std::vector<std::pair<uint64_t, uint64_t>> prices;
    ASSERT_TRUE(mcastgen::DayPrices(day, true, 0, {"2330"}, &prices, &error)) << error;
    EXPECT_EQ(prices, (std::vector<std::pair<uint64_t, uint64_t>>{{10550, 50}}));
    ASSERT_TRUE(mcastgen::DayPrices(day, false, 0, {"TXFA7", "TXFB7"}, &prices, &error)) << error;
    EXPECT_EQ(prices, (std::vector<std::pair<uint64_t, uint64_t>>{{17000, 1}, {17000, 1}}));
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
    EXPECT_NE(filled.find("55={sym}^125=17000^"), std::string::npos) << filled;
    EXPECT_NE(filled.find("55={sym}^125=105.5^"), std::string::npos) << filled;
    EXPECT_EQ(filled.find("{px:"), std::string::npos) << filled;
}
