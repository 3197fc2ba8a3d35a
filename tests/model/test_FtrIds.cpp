/*
 * Checks the functions that turn product codes, ids, month codes and option symbols into one
 * another, and those that choose a price tick and round to it. Most tests run a table of inputs
 * with their expected results, and the message of a failed check names the row. The results that
 * depend on today's date, those of reading a month code and finding the nearest listed month, are
 * taken under a clock set in the test.
 */
#include <gtest/gtest.h>
#include "common/Clock.h"
#include "model/market/FtrIds.h"
#include "tests/model/test_FtrKit.h"

namespace {

using ftrkit::At;
using ftrkit::Cur;

// The result is filled with blanks to seven characters. Codes in the known table get their own id,
// as "EXF" gives "FITE". Others get "FI" in front of the whole code, as "CDF" gives "FICDF". A
// code shorter than three characters gives an empty text.
TEST(FtrIds, NewId3ToIdTable)
{
    const struct {
        const char* in;
        const char* out;
    } cases
        [] =
            {
                {"TXF", "FITX   "},     {"MXF", "FIMTX  "}, {"EXF", "FITE   "},
                {"FXF", "FITF   "},     {"E4F", "FIE4   "}, {"G2F", "FIG2   "},
                {"XJF", "FIXJ   "},     {"TXO", "FITX   "}, {"TEO", "FITE   "},
                {"TGO", "FITG   "},     {"CAO", "FICAO  "}, // stock option: generic rule
                {"MXO", "FIMTXO "},                         // "MX" never takes the option rule
                {"MX1", "FIMTX1 "},     {"CDF", "FICDF  "}, {"TX", ""},
                {"TXFA6", "FITXFA6"},   // compared as a whole text
                {"ABCDEFG", "FIABCDE"}, // cut to 7
            };
    for (const auto& c : cases) EXPECT_EQ(NewId3ToId(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

// The way back from an id. When an id is not in the table, "FI" is dropped, and an F is added if
// only two characters are left: "FIXX" gives "XXF" but "FICDF" gives "CDF". A text that does not
// start with "FI" comes back unchanged.
TEST(FtrIds, IdToNewId3Table)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"FITX", "TXF"}, {"FIMTX", "MXF"}, {"FIMTX1", "MX1"}, {"FITE", "EXF"},
        {"FIE4", "E4F"}, {"FICDF", "CDF"}, {"FIXX", "XXF"},   {"TXFA6/B6", "TXFA6/B6"},
    };
    for (const auto& c : cases) EXPECT_EQ(IdToNewId3(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(FtrIds, IdFormsRoundTrip)
{
    // Every futures product maps there and back.
    for (const char* code :
         {"TXF", "MXF", "EXF", "FXF", "T5F", "GBF", "CPF", "GDF", "MSF", "GTF", "XIF", "TGF", "RTF", "RHF", "TJF",
          "I5F", "XEF", "BTF", "XJF", "SPF", "UDF", "XAF", "XBF", "BRF", "UNF", "G2F", "E4F", "CDF", "MX1"}) {
        const QString s = QString::fromLatin1(code);
        // The blanks are trimmed off since the ids in the table above have none. Index options
        // cannot make this round trip: "TXO" and "TXF" share the id "FITX", and the way back gives
        // the future.
        EXPECT_EQ(IdToNewId3(NewId3ToId(s).trimmed()), s) << code;
    }
}

TEST(FtrIds, MonthCodes)
{
    {
        // In 2026 the year digit stays within the 2020s, even for years gone by: 5 is 2025 and 0
        // is 2020. Each clock has its own block, so that the two never overlap.
        auto clk = At(2026, 1, 15);
        EXPECT_EQ(MonthCodeToYYYYMM("A6"), "202601");
        EXPECT_EQ(MonthCodeToYYYYMM("C6"), "202603");
        EXPECT_EQ(MonthCodeToYYYYMM("M5"), "202501"); // put letter, earlier year of the decade
        EXPECT_EQ(MonthCodeToYYYYMM("X8"), "202812");
        EXPECT_EQ(MonthCodeToYYYYMM("L0"), "202012");
        EXPECT_EQ(MonthCodeToYYYYMM("AZ"), "202001"); // non-digit year counts as 0
        EXPECT_EQ(MonthCodeToYYYYMM("A"), "");
        EXPECT_EQ(MonthCodeToYYYYMM("16"), ""); // no month letter
    }
    {
        // In 2029 the digit 9 is still the current year, but lower digits move on to the next
        // decade: 0 is 2030 and 3 is 2033.
        auto clk = At(2029, 6, 15);
        EXPECT_EQ(MonthCodeToYYYYMM("K0"), "203011");
        EXPECT_EQ(MonthCodeToYYYYMM("C3"), "203303");
        EXPECT_EQ(MonthCodeToYYYYMM("C9"), "202903");
    }
    // Writing a code needs no clock, as only the last digit of the year is kept. The letter is
    // that of a call or future, A to L, and a month outside 1 to 12 gives an empty text.
    EXPECT_EQ(YYYYMMToMY("202601"), "A6");
    EXPECT_EQ(YYYYMMToMY("202912"), "L9");
    EXPECT_EQ(YYYYMMToMY("202613"), "");
}

TEST(FtrIds, Id20Keys)
{
    auto clk = At(2026, 1, 15);
    EXPECT_EQ(NewIdToId20YYYYMM("TXFA6"), "FITX   202601");
    // The short second half "B6" takes its product from the first. In the next check the second
    // half names a product of its own, which is kept.
    EXPECT_EQ(NewIdToId20YYYYMM("TXFA6/B6"), "FITX   202601/FITX   202602");
    EXPECT_EQ(NewIdToId20YYYYMM("MXFA6/TXFA6"), "FIMTX  202601/FITX   202601");
}

TEST(FtrIds, OptionId10)
{
    // The locator is the number of decimals moved into the strike: "2" turns 123.45 into 12345 and
    // "0" cuts 9800.5 to 9800. The result is filled with zeros to at least five digits. RTO
    // ignores its locator of 4 and uses 100. An id that is too short or a month that is not six
    // digits gives an empty text.
    const struct {
        const char* id;
        const char* ym;
        TCP cp;
        const char* loc;
        const char* strike;
        const char* out;
    } cases[] = {
        {"TXO", "202606", cpCall, "0", "16500", "TXO16500F6"},
        {"TXO", "202606", cpPut, "0", "16500", "TXO16500R6"},
        {"TXO", "202601", cpCall, "0", "9800.5", "TXO09800A6"}, // whole part only
        {"TX1", "202612", cpPut, "0", "21000", "TX121000X6"},
        {"TEO", "202603", cpCall, "2", "123.45", "TEO12345C6"},
        {"CAO", "202603", cpCall, " ", "52.5", "CAO00525C6"},    // blank locator: factor 10
        {"CAO", "202603", cpCall, "x", "52.5", "CAO00525C6"},    // unreadable: 1
        {"RTO", "202603", cpCall, "4", "31.25", "RTO03125C6"},   // strike x 100
        {"TXO", "202606", cpCall, "0", "123456", "TXO123456F6"}, // wider when needed
        {"TX", "202606", cpCall, "0", "16500", ""},
        {"TXO", "20266", cpCall, "0", "16500", ""},
        {"TXO", "2026XX", cpCall, "0", "16500", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetOptId10(c.id, c.ym, c.cp, c.loc, Cur(c.strike)), QString::fromLatin1(c.out))
            << c.id << " " << c.strike;
}

TEST(FtrIds, FuturesTicks)
{
    const struct {
        const char* id;
        const char* step;
    } fixed[] = {
        {"FITX", "1"},   {"FIMTX", "1"},     {"FITE", "0.05"}, {"FITF", "0.2"}, {"FIGB", "0.005"},
        {"FIGD", "0.1"}, {"FIRH", "0.0001"}, {"FITJ", "0.25"}, {"FITG", "0.5"}, {"FIXJ", "0.01"},
    };
    for (const auto& c : fixed) {
        Currency s;
        EXPECT_TRUE(FtrFixedPriceStep(c.id, s)) << c.id;
        EXPECT_EQ(s, Cur(c.step)) << c.id;
    }
    Currency s;
    // Stock futures have no fixed tick. False tells the caller to work the tick out from the price
    // with the function tested below.
    EXPECT_FALSE(FtrFixedPriceStep("FICDF", s));

    // For a stock future the tick grows with the price, and a price on an edge belongs to the
    // upper band: 49.99 gives 0.05 and 50 gives 0.1. Above 100000 the tick drops to 1. A spread
    // has 0.01 at any price. The name matters too: with "ETF" in it the scale has a single edge at
    // 50, so 50 gives 0.05.
    const struct {
        const char* id;
        const char* name;
        const char* price;
        bool spread;
        const char* step;
    } var[] = {
        {"FICDF", "台積電期", "9.99", false, "0.01"},
        {"FICDF", "台積電期", "9.9999", false, "0.01"},
        {"FICDF", "台積電期", "10", false, "0.05"},
        {"FICDF", "台積電期", "49.99", false, "0.05"},
        {"FICDF", "台積電期", "50", false, "0.1"},
        {"FICDF", "台積電期", "100", false, "0.5"},
        {"FICDF", "台積電期", "500", false, "1"},
        {"FICDF", "台積電期", "999.9999", false, "1"},
        {"FICDF", "台積電期", "1000", false, "5"},
        {"FICDF", "台積電期", "100000.5", false, "5"}, // integer part decides
        {"FICDF", "台積電期", "100000.9999", false, "5"},
        {"FICDF", "台積電期", "100001", false, "1"},
        {"FICDF", "台積電期", "1000", true, "0.01"},
        {"FICDF", "台積電期", "-0.5", false, "0.01"}, // a spread's price cut toward zero
        {"FIDJ1", "某期", "20", false, "0.05"},       // digit suffix is a stock future too
        {"FIOAF", "元大ETF期", "49.9", false, "0.01"},
        {"FIOAF", "元大ETF期", "50", false, "0.05"},
        {"FIOAF", "元大ETF期", "100001", false, "1"},
        {"FIABCD", "某期", "20", false, "1"}, // not 5 characters
        {"FICD0", "某期", "20", false, "1"},  // "0" is not a stock futures suffix
    };
    for (const auto& c : var)
        EXPECT_EQ(FtrVariablePriceStep(c.id, QString::fromUtf8(c.name), Cur(c.price), c.spread), Cur(c.step))
            << c.id << " " << c.price;
}

TEST(FtrIds, OptionTicks)
{
    // A price one unit below a band's edge keeps the lower band's tick.
    const struct {
        const char* id;
        const char* price;
        const char* step;
    } cases[] = {
        {"TXO", "9.9", "0.1"},    {"TXO", "9.9999", "0.1"},   {"TXO", "10", "0.5"},    {"TXO", "49.5", "0.5"},
        {"TXO", "50", "1"},       {"TXO", "500", "5"},        {"TXO", "999", "5"},     {"TXO", "999.9999", "5"},
        {"TXO", "1000", "10"},    {"TX4", "5", "0.1"},        {"TEO", "0.4", "0.005"}, {"TEO", "0.4999", "0.005"},
        {"TEO", "0.5", "0.025"},  {"TEO", "2.4999", "0.025"}, {"MSO", "2.5", "0.05"},  {"GTO", "60", "0.5"},
        {"TFO", "1.98", "0.02"},  {"TFO", "1.9999", "0.02"},  {"TFO", "2", "0.1"},     {"TFO", "200", "2"},
        {"XIO", "19.8", "0.2"},   {"XIO", "1999.9999", "10"}, {"XIO", "2000", "20"},   {"TGO", "3", "0.5"},
        {"RTO", "30", "0.0001"},  {"RHO", "0", "0.0001"},     {"CAO", "4.99", "0.01"}, {"CAO", "4.9999", "0.01"},
        {"CAO", "5", "0.05"},     {"CAO", "15", "0.1"},       {"CAO", "50", "0.5"},    {"CAO", "150", "1"},
        {"CAO", "999.9999", "1"}, {"CAO", "1000", "5"},
    };
    for (const auto& c : cases) EXPECT_EQ(OptPriceStepById(c.id, Cur(c.price)), Cur(c.step)) << c.id << " " << c.price;
}

TEST(FtrIds, RoundToPriceStepCases)
{
    // Two steps: the price is rounded half up to as many decimals as the tick has, then what is
    // left over the tick below is compared with half a tick. With a tick of 5, 1002.4 becomes
    // 1002, leaving 2, which is under 2.5, so the result is 1000. A tick of zero or less returns
    // the price untouched, which also avoids a division by zero.
    const struct {
        const char* step;
        const char* price;
        const char* out;
    } cases[] = {
        {"0.2", "100.1", "100"},       // exact half step rounds down
        {"0.2", "100.11", "100"},      // 100.1 at one decimal, then a half step
        {"0.2", "100.15", "100.2"},    // 100.2 at one decimal
        {"0.05", "100.025", "100.05"}, // first rounded half up to 100.03
        {"1", "100.5", "101"},         // rounded half up to a whole number first
        {"1", "100.4999", "100"},
        {"5", "1002.5", "1005"}, // 1003: remainder 3 of 5
        {"5", "1002.4", "1000"},
        {"0.25", "10.125", "10.25"}, // 10.13: remainder 0.13 above 0.125
        {"0.0001", "1.2345", "1.2345"},
        {"0", "100.1234", "100.1234"},
        {"-1", "7.5", "7.5"},
        {"0.5", "-100.4", "-100.5"}, // spreads: negative prices go to the nearest tick
        {"0.2", "-100.1", "-100"},   // and an exact half toward zero, as positive ones
        {"0.5", "0", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundToPriceStep(Cur(c.step), Cur(c.price)), Cur(c.out)) << c.step << " " << c.price;
}

// The search needs only a pointer type to hand back, so a bare month is enough to stand for a
// listed contract.
struct Listed {
    QString ym;
};

TEST(FtrIds, NearestListedMonth)
{
    auto clk = At(2026, 1, 15);
    // The offset counts whole months from the current one, so 11 still falls in 2026 and 12 passes
    // into 2027.
    EXPECT_EQ(MonthFromNow(0), "202601");
    EXPECT_EQ(MonthFromNow(11), "202612");
    EXPECT_EQ(MonthFromNow(12), "202701");

    Listed feb{"202602"}, jun{"202606"}, far{"202611"};
    // The search asks for one month at a time, starting with the current one, and null means that
    // the month is not listed.
    auto lookup = [&](const QString& ym) -> Listed* {
        for (Listed* l : {&feb, &jun, &far})
            if (l->ym == ym) return l;
        return nullptr;
    };
    // The rank counts listed months, not calendar months. January is tried and missed, so February
    // has rank 1 and June, four months later, has rank 2.
    EXPECT_EQ(FindNearestListed<Listed>(1, lookup), &feb);
    EXPECT_EQ(FindNearestListed<Listed>(2, lookup), &jun);
    EXPECT_EQ(FindNearestListed<Listed>(3, lookup), nullptr); // only two ranks exist
    EXPECT_EQ(FindNearestListed<Listed>(0, lookup), nullptr);
    // November is the eleventh month from January: past the ten tried.
    auto onlyFar = [&](const QString& ym) -> Listed* { return ym == far.ym ? &far : nullptr; };
    EXPECT_EQ(FindNearestListed<Listed>(1, onlyFar), nullptr);
    // Ranks start at 1, and 0 means the character is no such mark. The search above returns null
    // for rank 0, so an ordinary letter passed on by mistake finds nothing.
    EXPECT_EQ(NearestRankOf(u'&'), 1);
    EXPECT_EQ(NearestRankOf(u'@'), 2);
    EXPECT_EQ(NearestRankOf(u'A'), 0);
}

} // namespace
