/*
 * Checks the functions that turn program settings, instrument data and short texts into edition
 * codes, session codes, settlement dates, account numbers, spread legs and prices moved by ticks.
 * The tests run on a fixture that builds a new program state each time and empties the shared log
 * sink, so a setting written in one test does not reach the next, and a log line found was written
 * by that test. Within a test the settings stay as last written, so the order of the steps
 * matters. The spread tests add a fixed clock and a small set of futures and options.
 */
#include <gtest/gtest.h>
#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "common/Errors.h"
#include "model/market/FtrDefs.h"
#include "model/core/ProgramState.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "model/core/Services.h"
#include "common/Sinks.h"
#include "tests/model/test_FtrKit.h"

namespace {

using ftrkit::Cur;

class Globals : public ::testing::Test {
protected:
    // GoogleTest creates the fixture, and with it state_, before calling SetUp, so lines logged by
    // the build are cleared as well.
    void SetUp() override { DefaultSink().clear(); }
    ScopedProgramState state_;
};

TEST_F(Globals, EditionTestsAndCode)
{
    // Numbers 98, 99 and the unknown -1 share one code text, so the code cannot tell those
    // editions apart; only IsEdition98 and IsEdition99 do. Each row also checks that no second
    // edition test answers true.
    const struct {
        int no;
        const char* code;
        bool rolk, pult, mosk, e98, e99;
    } cases[] = {
        {0, "ROLK", true, false, false, false, false},   {1, "KAVO", false, false, false, false, false},
        {2, "DRIM", false, false, false, false, false},  {3, "PULT", false, true, false, false, false},
        {4, "MOSK", false, false, true, false, false},   {98, "Wenlo", false, false, false, true, false},
        {99, "Wenlo", false, false, false, false, true}, {-1, "Wenlo", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        Product_NO = c.no;
        EXPECT_EQ(GetEditionCode(), c.code) << c.no;
        EXPECT_EQ(IsRolkEdition(), c.rolk) << c.no;
        EXPECT_EQ(IsPultEdition(), c.pult) << c.no;
        EXPECT_EQ(IsMoskEdition(), c.mosk) << c.no;
        EXPECT_EQ(IsEdition98(), c.e98) << c.no;
        EXPECT_EQ(IsEdition99(), c.e99) << c.no;
    }
}

TEST_F(Globals, ResetTime)
{
    // Hour and minute fall back separately, to 5 and 30. "07yy" keeps its hour and becomes 07:30,
    // "xx30" loses its hour and becomes 05:30, and in "2599" both parts are out of range.
    const struct {
        const char* text;
        int h, n;
    } cases[] = {
        {"0615", 6, 15}, {"xx30", 5, 30}, {"", 5, 30}, {"07yy", 7, 30}, {"2599", 5, 30}, {"0530", 5, 30},
    };
    for (const auto& c : cases) {
        ResetTime = QString::fromLatin1(c.text);
        EXPECT_DOUBLE_EQ(GetResetTime(), EncodeTime(c.h, c.n, 0, 0)) << c.text;
    }
}

TEST_F(Globals, DateAndTimeTexts)
{
    EXPECT_DOUBLE_EQ(DecodeHHNNSS("134502"), EncodeTime(13, 45, 2, 0));
    EXPECT_DOUBLE_EQ(DecodeYYYYMMDD("20260115"), EncodeDate(2026, 1, 15));
    // Digits alone are not enough: "246000" has the right length but no such time exists. Short
    // and empty texts throw too, instead of being filled up.
    for (const char* bad : {"1345x2", "246000", "1345", ""}) EXPECT_THROW(DecodeHHNNSS(bad), EConvertError) << bad;
    // "20260230" is all digits, yet February has no 30th day.
    for (const char* bad : {"20260230", "2026ab15", "202601"}) EXPECT_THROW(DecodeYYYYMMDD(bad), EConvertError) << bad;
}

class FixedGateway : public IGatewayServices {
public:
    QString ErrText(const QString&) const override { return {}; }
    QString ExternalIP() const override { return {}; }
    // The one answer that matters here: the date given when a bill date is too short to use.
    TDateTime TradingDate() const override { return EncodeDate(2026, 1, 16); }
    TDateTime GatewayClock() const override { return 0; }
    TStk* FindEStk(const QString&) const override { return nullptr; }
};

TEST_F(Globals, BillDateToSettleDate)
{
    FixedGateway gw;
    // Declared after gw, so it is destroyed first and the slot does not keep a pointer to a
    // gateway that has gone.
    const TRegistration gwReg(Services().Gateway, &gw);
    // Eight characters or more come back unchanged, even the nine of "202601201", which are not
    // cut. Shorter texts, such as the seven of "2026012", give the gateway's trading date.
    EXPECT_EQ(BillDateToSettleDate("20260120"), "20260120");
    EXPECT_EQ(BillDateToSettleDate("202601201"), "202601201");
    EXPECT_EQ(BillDateToSettleDate(""), "20260116");
    EXPECT_EQ(BillDateToSettleDate("2026012"), "20260116");
}

TEST_F(Globals, SessionCodeOfNewOrders)
{
    TFtr f("FITX", "202601");
    EXPECT_EQ(GetNewDNTrading(nullptr), "C");
    EXPECT_TRUE(DefaultSink().lines().contains("GetNewDNTrading FtrOpt nil : C"));
    // The product number set here holds for the rest of the test; the call above ran with the one
    // the new state started with.
    Product_NO = 1;
    EXPECT_EQ(GetNewDNTrading(&f), "R");
    EXPECT_TRUE(DefaultSink().lines().contains("GetNewDNTrading FtrOpt.FlowGroup nil : R"));
    // The first field of the group's text is its session code, so the future now answers "P"
    // instead of the fallback "R".
    TFlowGroup night("02", "P;1500;0500;20260116");
    f.FlowGroup = &night;
    EXPECT_EQ(GetNewDNTrading(&f), "P");
    // With both flags set the group is passed over and the fallback "R" returns, although the
    // group still says "P".
    IsDemo = IsDemoServer = true;
    EXPECT_EQ(GetNewDNTrading(&f), "R");
    IsDemoServer = false;
    EXPECT_EQ(GetNewDNTrading(&f), "P"); // demo alone still reads the group
}

TEST_F(Globals, SettleDateOfNewOrders)
{
    // 03:00 lies before the 05:30 reset, so the trading day is still the 14th.
    auto clk = ScopedClock::atUtc8(EncodeDate(2026, 1, 15) + EncodeTime(3, 0, 0, 0));
    TFtr f("FITX", "202601");
    EXPECT_EQ(GetNewSettleDate(&f), "20260114"); // before the reset: the previous day
    EXPECT_TRUE(DefaultSink().lines().contains("GetNewSettleDate FtrOpt.FlowGroup nil : 20260114"));
    EXPECT_EQ(GetNewSettleDate(nullptr), "20260114");
    EXPECT_TRUE(DefaultSink().lines().contains("GetNewSettleDate FtrOpt nil : 20260114"));
    // The fourth field is the group's own date, and it wins over the one worked out from the
    // clock.
    TFlowGroup night("02", "P;1500;0500;20260116");
    f.FlowGroup = &night;
    EXPECT_EQ(GetNewSettleDate(&f), "20260116");
    // Setting IsDemoServer is enough here to pass over the group's date; the test does not touch
    // IsDemo.
    IsDemoServer = true;
    EXPECT_EQ(GetNewSettleDate(&f), "20260114");
    IsDemoServer = false;
    // The reset minute itself already belongs to the new day: at exactly 05:30 the date moves from
    // the 14th to the 15th.
    auto later = ScopedClock::atUtc8(EncodeDate(2026, 1, 15) + EncodeTime(5, 30, 0, 0));
    EXPECT_EQ(GetNewSettleDate(nullptr), "20260115");
}

TEST_F(Globals, ReportSessionCode)
{
    // "P1" and "6" mean the night code "P". Code "1" depends on the edition, "C" in 0 and "R" in
    // 1, while an empty code gives "C" in both.
    const struct {
        int edition;
        const char* ap;
        const char* out;
    } cases[] = {
        {0, "P1", "P"}, {1, "P1", "P"}, {0, "6", "P"}, {0, "1", "C"}, {1, "1", "R"}, {0, "", "C"}, {1, "", "C"},
    };
    for (const auto& c : cases) {
        Product_NO = c.edition;
        EXPECT_EQ(ApCodeToDNTrading(c.ap), c.out) << c.edition << " " << c.ap;
    }
}

TEST_F(Globals, AccountNumbers)
{
    // Longer numbers keep their first six digits and shorter ones get zeros in front, so "42"
    // becomes "000042". One character that is not a digit turns the whole result into zeros.
    const struct {
        const char* in;
        const char* out;
    } six[] = {
        {"123456", "123456"}, {"1234567", "123456"}, {"12A456", "000000"}, {"42", "000042"}, {"", "000000"},
    };
    for (const auto& c : six) EXPECT_EQ(ToAccNo6(c.in), c.out) << c.in;

    // Short numbers are filled to seven with zeros and long ones cut to seven, unless subaccounts
    // are enabled or the edition is 98; then all nine digits stay. Empty input gives seven blanks,
    // not zeros.
    const struct {
        const char* in;
        int edition;
        bool subacc;
        const char* out;
    } seven[] = {
        {"12345", 0, false, "0012345"},      {"1234567", 0, false, "1234567"},      {"123456789", 0, false, "1234567"},
        {"123456789", 0, true, "123456789"}, {"123456789", 98, false, "123456789"}, {"", 0, false, "       "},
    };
    for (const auto& c : seven) {
        // Both settings are written for every row, since the values of the row before would
        // otherwise still apply.
        Product_NO = c.edition;
        EnFtrSubacc = c.subacc;
        EXPECT_EQ(ToAccNo7(c.in), c.out) << c.in;
    }
}

TEST_F(Globals, TextsAndLists)
{
    EXPECT_EQ(BlankText(3), "   ");
    EXPECT_EQ(BlankText(0), "");
    EXPECT_EQ(BlankText(-2), "");

    // A separator at the end adds no empty piece, so ";" gives one piece and not two. Empty pieces
    // at the front or in the middle are kept, and an empty text still gives one empty piece.
    const struct {
        const char* text;
        QStringList pieces;
    } cases[] = {
        {"a;;b;", {"a", "", "b"}}, {"a;b", {"a", "b"}}, {"", {""}}, {";", {""}}, {";a", {"", "a"}}, {"abc", {"abc"}},
    };
    // Starts with an entry and is reused for every row, so it shows that SplitText replaces the
    // contents instead of adding to them.
    QStringList list{"stale"};
    for (const auto& c : cases) {
        SplitText(c.text, list, u';');
        EXPECT_EQ(list, c.pieces) << c.text;
    }

    OwningKeyedList<TFlowGroup> groups(true, Duplicates::Ignore, false);
    // The plain pointer is kept for the comparisons below; the list owns the group through the
    // unique_ptr.
    auto* g = new TFlowGroup("01", "R;;;");
    groups.add("01", std::unique_ptr<TFlowGroup>(g));
    // The key is found despite the blanks around it.
    EXPECT_EQ(FindListObject(groups, " 01 "), g);
    EXPECT_EQ(FindListObject(groups, "02"), nullptr);
    EXPECT_EQ(GetListObject(groups, 0), g);
    // An index one past the end and a negative one both give null.
    EXPECT_EQ(GetListObject(groups, 1), nullptr);
    EXPECT_EQ(GetListObject(groups, -1), nullptr);
}

TEST_F(Globals, PriceByTicks)
{
    // With limits of 100 and 110 the ladder has eleven rungs, one apart.
    TFtr f("FITX", "202601");
    f.SetFloorPrice(Cur("100"));
    f.SetCeilPrice(Cur("110"));
    const struct {
        int ticks;
        const char* price;
        const char* out;
    } cases[] = {
        {1, "105", "106"},   {-2, "105", "103"},
        {0, "105", "105"},   {20, "105", "110"},  // beyond the top rung: the last rung
        {-20, "105", "100"}, {1, "110", "110"},
        // A price that is no rung counts from the nearest rung in the
        // direction asked, which is the first tick.
        {1, "105.5", "106"},  {3, "105.5", "108"},  {-1, "105.5", "105"}, {-3, "105.5", "103"},
        {0, "105.5", "105"},  {0, "105.7", "106"},  {0, "105.2", "105"},  // 0: the nearest, the lower when as near
        {-1, "111", "110"},   {-3, "111", "108"},   {1, "111", "110"},    {0, "111", "110"},
        {1, "99", "100"},     {3, "99", "102"},     {-1, "99", "100"},    {0, "99", "100"},
    };
    // For 3 ticks from 105.5 the first tick reaches 106 and two more reach 108. For -3 from 111
    // the first reaches 110 and two more reach 108.
    for (const auto& c : cases)
        EXPECT_EQ(GetPriceByTicks(&f, c.ticks, Cur(c.price)), Cur(c.out)) << c.ticks << " " << c.price;
    EXPECT_EQ(GetPriceByTicks(nullptr, 1, Cur("1")), Currency());

    // The ladder is capped at the limits when they are known...
    f.SetCeilPrice(Cur("108"));
    // The rungs still run up to 110, and the lower ceiling caps the result. Once the ceiling is 0
    // below, the same call gives 110 again.
    EXPECT_EQ(GetPriceByTicks(&f, 20, Cur("105")), Cur("108"));
    // ...and a limit of 0 (not known) leaves the rung as it is.
    f.SetCeilPrice(Currency());
    EXPECT_EQ(GetPriceByTicks(&f, 20, Cur("105")), Cur("110"));
    f.SetFloorPrice(Currency());
    EXPECT_EQ(GetPriceByTicks(&f, -20, Cur("105")), Cur("100"));

    // An instrument whose limits are both 0 gets a one-rung ladder at 0.
    TFtr empty("FITX", "202602");
    EXPECT_EQ(GetPriceByTicks(&empty, 3, Cur("5")), Currency());
}

// A foreign ladder built around 6000 before the first trade (4800.25 to
// 7200.25 by 0.25): a last price beyond it or between its rungs moves from
// the rung nearest it in the direction asked, never from the bottom rung.
TEST_F(Globals, PriceByTicksOffAForeignLadder)
{
    TExFtr es("CMEES", "202612");
    es.TKPNT = Cur("0.25");
    es.SetRefPrice(Currency(6000));
    es.CheckPriceL();
    // The rows below rest on these two ends, so the test stops here if the ladder differs.
    ASSERT_EQ(es.PriceList.Price(0), Cur("4800.25"));
    ASSERT_EQ(es.PriceList.Price(es.PriceList.Count() - 1), Cur("7200.25"));
    const struct {
        int ticks;
        const char* price;
        const char* out;
    } cases[] = {
        {10, "7300", "7200.25"},   {-10, "7300", "7198"},     {-1, "7300", "7200.25"},
        {10, "4000", "4802.5"},    {-10, "4000", "4800.25"},  {1, "4000", "4800.25"},
        {1, "6000.1", "6000.25"},  {10, "6000.1", "6002.5"},  {-1, "6000.1", "6000"},
        {-10, "6000.1", "5997.75"}, {10, "6000", "6002.5"},   {-10, "6000", "5997.5"},
    };
    // Off the rungs, the first of ten ticks only reaches a rung and nine move on by 9 x 0.25 =
    // 2.25: from 4000 to 4800.25, then 4802.5. From 6000, itself a rung, all ten count, giving
    // 6002.5.
    for (const auto& c : cases)
        EXPECT_EQ(GetPriceByTicks(&es, c.ticks, Cur(c.price)), Cur(c.out)) << c.ticks << " " << c.price;
}

class Legs : public Globals {
protected:
    void SetUp() override
    {
        // GoogleTest calls only this override, so the base version has to be called for the sink
        // to be cleared.
        Globals::SetUp();
        // Three products in two months make six futures; the loop below adds eight options, from
        // two months, two strikes, and a call and a put for each.
        for (const char* code : {"TXF", "MXF", "MX1"})
            for (const char* ym : {"202601", "202602"}) {
                auto f = std::make_unique<TFtr>(NewId3ToId(code).trimmed(), ym);
                f->NewId3 = code;
                f->NewId = f->NewId3 + f->MY();
                f->IdYYYYMM = NewId3ToId(code) + ym;
                FtrList->AddFtr(std::move(f));
            }
        for (const char* ym : {"202601", "202602"})
            for (const char* k : {"16500", "16600"})
                for (TCP cp : {cpCall, cpPut}) OptList->AddOpt(std::make_unique<TOpt>("TXO", Cur(k), cp, ym));
    }
    // Noon on 15 January 2026, as 0.5 is half a day. The member is set up after the base fixture's
    // state and before SetUp, so the instruments are created under this clock.
    ScopedClock clk_ = ScopedClock::atUtc8(EncodeDate(2026, 1, 15) + 0.5);
};

TEST_F(Legs, SpreadSymbolOfTwoFutures)
{
    TFtr* txJan = FtrList->FindFtrByNewId("TXFA6");
    TFtr* txFeb = FtrList->FindFtrByNewId("TXFB6");
    TFtr* mxJan = FtrList->FindFtrByNewId("MXFA6");
    TFtr* mx1Feb = FtrList->FindFtrByNewId("MX1B6");
    // Legs of one product shorten the second to its month, "B6". MXF and MX1 have different codes,
    // so the second symbol is written in full.
    EXPECT_EQ(GetFtr2NewId(txJan, txFeb), "TXFA6/B6");
    EXPECT_EQ(GetFtr2NewId(mxJan, mx1Feb), "MXFA6/MX1B6");
    // A pair that forms no spread and a missing leg both give an empty text, not an error.
    EXPECT_EQ(GetFtr2NewId(txJan, mxJan), "");
    EXPECT_EQ(GetFtr2NewId(txJan, nullptr), "");
}

TEST_F(Legs, FuturesSpreadLegs)
{
    TFtr *a = nullptr, *b = nullptr;
    EXPECT_TRUE(GetFtrSpreadLegs("TXFA6/B6", a, b));
    EXPECT_EQ(a, FtrList->FindFtrByNewId("TXFA6"));
    EXPECT_EQ(b, FtrList->FindFtrByNewId("TXFB6"));
    EXPECT_TRUE(GetFtrSpreadLegs("MXFA6/TXFB6", a, b));
    EXPECT_EQ(a, FtrList->FindFtrByNewId("MXFA6"));
    EXPECT_EQ(b, FtrList->FindFtrByNewId("TXFB6"));
    // True means that the symbol could be read, not that both legs exist, so callers have to check
    // each pointer. The b left from the call above is overwritten with null.
    EXPECT_TRUE(GetFtrSpreadLegs("TXFA6/C6", a, b));
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr); // March is not listed
}

TEST_F(Legs, OptionSpreadLegs)
{
    TOpt *a = nullptr, *b = nullptr;
    auto opt = [](const char* id) { return OptList->Find(id); };
    // The sums in the rows are the lengths of the two parts after the leading "TXO": in
    // "TXO16500A6/B6" these are "16500A6" with 7 and "B6" with 2. A part the second leg lacks
    // comes from the first, so "B6" takes strike 16500. In the 5 + 7 form the month goes the other
    // way, from leg B to leg A.
    const struct {
        const char* sym;
        bool ok;
        const char* a;
        const char* b;
    } cases[] = {
        {"TXO16500A6/B6", true, "TXO16500A6", "TXO16500B6"},      // 7 + 2: a month for leg B
        {"TXO16500A6/16600A6", true, "TXO16500A6", "TXO16600A6"}, // 7 + 7
        {"TXO16500/A6", true, "TXO16500A6", "TXO16500A6"},        // 5 + 2
        {"TXO16500:16600B6", true, "TXO16500B6", "TXO16600B6"},   // 5 + 7, ":" separator
        {"TXO16500-TXOB6", true, nullptr, "TXO16500B6"},          // 5 + 5: leg A has no month
        {"TXO16500A6B6", false, nullptr, nullptr},                // no separator
        {"TXO1650/A6", false, nullptr, nullptr},                  // part A of 4
        {"TXO16500A6/B", false, nullptr, nullptr},                // part B of 1
        {"TX", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // A value that is neither null nor a real option, used only for comparison. A null result
        // then proves that the function wrote it, also when it returns false.
        a = b = reinterpret_cast<TOpt*>(1);
        EXPECT_EQ(GetOptSpreadLegs(c.sym, a, b), c.ok) << c.sym;
        EXPECT_EQ(a, c.a ? opt(c.a) : nullptr) << c.sym;
        EXPECT_EQ(b, c.b ? opt(c.b) : nullptr) << c.sym;
        // If the expected option were missing from the list, the comparison above would match null
        // with null; this check catches that.
        if (c.a) {
            EXPECT_NE(a, nullptr) << c.sym;
        }
        if (c.b) {
            EXPECT_NE(b, nullptr) << c.sym;
        }
    }
}

} // namespace
