// The quote server simulator's own frames, replies, faults and script.
#include <gtest/gtest.h>
#include <sstream>

#include "tools/quotesim/QuoteSimWire.h"

using namespace quotesim;

namespace {

// Drops the first and last byte, the STX and ETX, and cuts the rest at each "||". Empty pieces are
// kept, so "A1||2330||" between the marks gives "A1", "2330" and "". The frame must not be empty,
// or substr throws.
std::vector<std::string> Split(const std::string& frame)
{
    std::vector<std::string> out;
    const std::string body = frame.substr(1, frame.size() - 2);
    size_t start = 0;
    for (;;) {
        const size_t sep = body.find("||", start);
        out.push_back(body.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) return out;
        start = sep + 2;
    }
}

} // namespace

TEST(QuoteSimWire, CutsFramesOutOfWhatArrives)
{
    const struct {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> bodies;
    } cases[] = {
        {"two in one read",
         {"\x02INIT||N||\x03\x02"
          "A1||2330||\x03"},
         {"INIT||N||", "A1||2330||"}},
        {"split over reads",
         {"\x02"
          "A1||23",
          "30||\x03"},
         {"A1||2330||"}},
        {"garbage and a stray ETX dropped", {"xx\x03\x02QMK||Y\x03yy"}, {"QMK||Y"}},
        {"a second STX starts anew",
         {"\x02"
          "A1||\x02"
          "A1||2317||\x03"},
         {"A1||2317||"}},
        {"nothing whole",
         {"\x02"
          "A1||2330"},
         {}},
    };
    for (const auto& c : cases) {
        // One cutter serves all reads of a case, so the start of a frame has to survive from one
        // Feed to the next. After each Feed, Next is called until it returns false, since one read
        // can complete several frames.
        FrameCutter cut;
        std::vector<std::string> got;
        std::string body;
        for (const std::string& r : c.reads) {
            cut.Feed(r);
            while (cut.Next(body)) got.push_back(body);
        }
        EXPECT_EQ(got, c.bodies) << c.name;
    }
}

TEST(QuoteSimWire, ReadsRequests)
{
    const struct {
        const char* body;
        const char* kind;
        const char* id;
    } cases[] = {
        {"A1||2330||", "A1", "2330"}, {"OCX||TXF202612||", "OCX", "TXF202612"},
        {"QMK||Y", "QMK", "Y"},       {"INIT||N||", "INIT", "N"},
        {"HELLO", "HELLO", ""},
    };
    // The separator after the id is not part of it, and a body without a separator is all kind
    // with an empty id.
    for (const auto& c : cases) {
        const Request r = ParseRequest(c.body);
        EXPECT_EQ(r.kind, c.kind) << c.body;
        EXPECT_EQ(r.id, c.id) << c.body;
    }
}

TEST(QuoteSimWire, RepliesCarryTheirFieldsAtTheirNumbers)
{
    // The pairs are a field number and its value. For stocks the number is also the index after
    // Split, so {13, "612.5"} is found at stock[13]. Fields 23 and 33 are not given and show their
    // defaults.
    const std::vector<std::string> stock = Split(StockReply("2330", {{13, "612.5"}, {15, "3000"}}));
    ASSERT_EQ(stock.size(), 45u);
    EXPECT_EQ(stock[0], "A1");
    EXPECT_EQ(stock[1], "2330");
    EXPECT_EQ(stock[13], "612.5");
    EXPECT_EQ(stock[15], "3000");
    EXPECT_EQ(stock[23], "99.5");
    EXPECT_EQ(stock[33], "100.5");

    // Futures fields count from 1.
    const std::vector<std::string> ftr = Split(FutureReply("OCX", "TXF202612", {{42, "17001"}, {47, "2"}}));
    // Field n sits at index n - 1: 42 is found at ftr[41] and 47 at ftr[46]. The symbol at ftr[43]
    // is therefore field 44.
    ASSERT_EQ(ftr.size(), 50u);
    EXPECT_EQ(ftr[0], "OCX");
    EXPECT_EQ(ftr[43], "TXF202612");
    EXPECT_EQ(ftr[41], "17001");
    EXPECT_EQ(ftr[46], "2");
    // No field is empty: the client reads "||" runs as one separator.
    for (const std::string& f : ftr) EXPECT_FALSE(f.empty());

    // The third argument sets the number of fields, here one fewer than the 45 of the default
    // reply.
    EXPECT_EQ(Split(StockReply("2330", {}, 44)).size(), 44u);
}

TEST(QuoteSimWire, ShortRepliesLackTheFieldTheClientNeeds)
{
    // With 44 fields a stock reply ends at index 43. With 46 a futures reply ends at index 45, so
    // its field 47 is gone.
    const struct {
        Link link;
        std::string reply;
        size_t fields;
    } cases[] = {
        {Link::Stk, StockReply("2330", {}), 44},
        {Link::Ftr, FutureReply("A1", "TXFL6", {}), 46},
    };
    for (const auto& c : cases) {
        const std::string cut = ShortReply(c.link, c.reply);
        EXPECT_EQ(cut.front(), kSTX);
        EXPECT_EQ(cut.back(), kETX);
        EXPECT_EQ(Split(cut).size(), c.fields) << LinkName(c.link);
        // rfind from position 0 tests for a prefix. Without its ETX the short reply must be the
        // beginning of the full one, so only the tail is lost.
        EXPECT_EQ(c.reply.rfind(cut.substr(0, cut.size() - 1), 0), 0u);
    }
}

TEST(QuoteSimWire, AnswersQuoteRequestsOfItsLink)
{
    Script script;
    std::istringstream in("quote FTR FITX202612 42=17000\nsilent STK 2317\n");
    std::string error;
    ASSERT_TRUE(ParseScript(in, script, error)) << error;
    // The stock link answers A1 but not OCX, while the futures link answers both. A silenced id,
    // other kinds and an empty id get no reply.
    const struct {
        Link link;
        const char* kind;
        const char* id;
        size_t replies;
    } cases[] = {
        {Link::Stk, "A1", "2330", 1},       {Link::Stk, "OCX", "2330", 0},       {Link::Stk, "A1", "2317", 0},
        {Link::Ftr, "A1", "FITX202612", 1}, {Link::Ftr, "OCX", "FITX202612", 1}, {Link::Ftr, "MKT", "FITX202612", 0},
        {Link::Ftr, "INIT", "N", 0},        {Link::EStk, "A1", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Replies(script, c.link, Request{c.kind, c.id}).size(), c.replies) << c.kind << ' ' << c.id;
    // The script line is found by the id as asked, FITX202612, although the reply names the symbol
    // TXFL6.
    const std::vector<std::string> r = Replies(script, Link::Ftr, Request{"A1", "FITX202612"});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Split(r[0])[41], "17000");
    EXPECT_EQ(Split(r[0])[43], "TXFL6");
}

TEST(QuoteSimWire, FuturesRepliesNameTheSymbol)
{
    // FITX202612 becomes TXFL6: FITX turns into TXF, month 12 into the letter L and 2026 into its
    // last digit 6. FIMTX1202603 keeps its 1 and becomes MX1C6. Month 13 has no letter, so that id
    // comes back unchanged, as do ids already in short form and ids on the stock link.
    const struct {
        Link link;
        const char* asked;
        const char* named;
    } cases[] = {
        {Link::Ftr, "FITX202612", "TXFL6"},      {Link::Ftr, "FIMTX202701", "MXFA7"},
        {Link::Ftr, "FIMTX1202603", "MX1C6"},    {Link::Ftr, "FICDF202612", "CDFL6"},
        {Link::Ftr, "TXF202612", "TXFL6"},       {Link::Ftr, "TXO18000L6", "TXO18000L6"},
        {Link::Ftr, "TXFL6/A7", "TXFL6/A7"},     {Link::Ftr, "FITX202613", "FITX202613"},
        {Link::Stk, "FITX202612", "FITX202612"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplyId(c.link, c.asked), c.named) << c.asked;
}

TEST(QuoteSimWire, FaultsSpoilTheirCountOfReplies)
{
    Script script;
    std::istringstream in(
        "fault STK ok 1\nfault STK garbage\nfault FTR endless 2\nrefuse ESTK 500\nbacklog FTR 12000\n");
    std::string error;
    ASSERT_TRUE(ParseScript(in, script, error)) << error;
    // Each call uses up one reply's worth of the counted faults. "ok 1" is gone after the first
    // call, while garbage has no count and stays. "endless 2" lasts for two calls and the third
    // finds nothing.
    EXPECT_EQ(TakeFaults(script, Link::Stk), (std::vector<Fault>{Fault::Ok, Fault::Garbage}));
    EXPECT_EQ(TakeFaults(script, Link::Stk), (std::vector<Fault>{Fault::Garbage}));
    EXPECT_EQ(TakeFaults(script, Link::Ftr).size(), 1u);
    EXPECT_EQ(TakeFaults(script, Link::Ftr).size(), 1u);
    EXPECT_TRUE(TakeFaults(script, Link::Ftr).empty());
    EXPECT_TRUE(TakeFaults(script, Link::EStk).empty());
    EXPECT_EQ(script.refuseMs[Link::EStk], 500);
    EXPECT_EQ(script.backlogMs[Link::Ftr], 12000);

    EXPECT_EQ(FaultBefore(Fault::Ok), "\x02OK\x03");
    EXPECT_EQ(FaultBefore(Fault::Hello), "\x02HELLO\x03");
    EXPECT_NE(FaultBefore(Fault::Error).find("ERROR"), std::string::npos);
    EXPECT_EQ(FaultBefore(Fault::StrayEtx), "\x03");
    const std::string endless = FaultAfter(Fault::Endless);
    // One byte more than kEndlessBytes and no ETX among them, so a reader waiting for the end of
    // the frame never gets it.
    EXPECT_EQ(endless.size(), 1 + kEndlessBytes);
    EXPECT_EQ(endless.find(kETX), std::string::npos);
}

TEST(QuoteSimWire, BadScriptLinesAreNamed)
{
    // In order: an unknown link, a missing id, a field without "=value", an unknown fault, a
    // missing time and an unknown command.
    const char* bad[] = {"quote XX 2330\n",  "quote STK\n",  "quote STK 2330 13\n",
                         "fault FTR melt\n", "refuse STK\n", "wobble STK\n"};
    for (const char* text : bad) {
        Script script;
        std::istringstream in(std::string("# a comment\n") + text);
        std::string error;
        EXPECT_FALSE(ParseScript(in, script, error)) << text;
        EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    }
}
