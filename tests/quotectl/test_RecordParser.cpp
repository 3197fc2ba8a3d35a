// The record parser: what one feed message leaves in the reused record, the
// bus-data rows, the fields past the record's limits, and the number
// readers under it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <functional>
#include <random>

#include "tests/quotectl/QuoteCacheTestSupport.h"

using quotetest::Cache;
using quotetest::Msg;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// Joins tag and value back into "tag=value" so a whole record compares as a list of strings. A
// field that came without an equals sign looks the same as one with an empty value: a bare 99
// shows as "99=".
std::vector<std::string> FieldTexts(const FeedRecord& r)
{
    std::vector<std::string> out;
    for (const RecordField& f : r.fields) out.push_back(std::to_string(f.tag) + "=" + f.value);
    return out;
}

struct ParseCase {
    const char* name;
    // Fields end with the byte \x01. The case that writes it by hand splits its literals because a
    // hex escape takes in every hex digit after it, so "\x0136" would be a single escape.
    std::string bytes;
    // -1 when the message has no tag 35. The text FFFF gives -1 too, as the value is a signed
    // 16-bit hexadecimal number.
    int type;
    int service;
    std::string symbol;
    int sequence;
    // In order of arrival. Tag 55 sets the symbol and is also kept here, while 50, 34, 35, 36 and
    // the frame tags 8, 9 and 10 leave no field.
    std::vector<std::string> fields;
    // Filled once the type has been read as hexadecimal 16, which is 22. From then on a tag text
    // of three or more characters becomes a row, cut at its equals sign: "ABC=tail" leaves "ABC".
    // Shorter tags such as 22 remain fields, and 034 and 050 still set the sequence and the
    // symbol.
    std::vector<std::string> rows;
};

// Tags are read as numbers: 0125 is 125, 12x is 12, and text without leading digits is 0. Thirty
// nines give 65535, which is the low 16 bits of 2147483647, the value ReadDecimal stops at. The
// long cases put an equals sign late in the tag or the value, so that dropping the extra ones is
// checked far into a field as well as near its start.
const std::vector<ParseCase>& ParseCases()
{
    // clang-format off
    static const std::vector<ParseCase> cases = {
        {"Empty", "", -1, 0, "", 0, {}, {}},
        {"NoTypeTag", Msg("36=1;55=TXF1;125=100"), -1, 1, "TXF1", 0, {"55=TXF1", "125=100"}, {}},
        {"TypeAndServiceAreHexadecimal", Msg("35=0x0A;36=11;55=X"), 10, 17, "X", 0, {"55=X"}, {}},
        {"HexadecimalIsSigned16Bits", Msg("35=FFFF;36=8000"), -1, -32768, "", 0, {}, {}},
        {"HexadecimalKeepsLow16Bits", Msg("35=10001;36=1FFFF"), 1, -1, "", 0, {}, {}},
        {"Symbol50IsNotKept", Msg("35=1;36=2;50=TX;125=1"), 1, 2, "TX", 0, {"125=1"}, {}},
        {"LastSymbolWins", Msg("35=1;36=2;55=A;50=B"), 1, 2, "B", 0, {"55=A"}, {}},
        {"FrameFieldsAreDropped", Msg("8=PLAV1.0;9=20;35=1;36=1;55=A;10=123"), 1, 1, "A", 0, {"55=A"}, {}},
        {"SequenceIsDecimal", Msg("35=8;36=1;34=-1"), 8, 1, "", -1, {}, {}},
        {"EqualsInsideValueIsDropped", Msg("35=1;36=1;55=A;200=a=b=c"), 1, 1, "A", 0, {"55=A", "200=abc"}, {}},
        {"EqualsPastTheFirstBytesOfALongValueAreDropped",
         Msg("35=1;36=1;55=A;200=ab=" + std::string(25, 'x') + "=c=d"), 1, 1, "A", 0,
         {"55=A", "200=ab" + std::string(25, 'x') + "cd"}, {}},
        {"LongTagFindsItsEqualsLate", Msg("35=1;36=1;" + std::string(25, '0') + "125=7=8"), 1, 1, "", 0,
         {"125=78"}, {}},
        {"LongFieldWithoutEquals", Msg("35=1;36=1;" + std::string(30, '9')), 1, 1, "", 0,
         {"65535="}, {}},
        {"BytesAfterLastTerminatorAreIgnored", "35=1\x01" "36=1\x01" "55=A\x01" "125=9", 1, 1, "A", 0, {"55=A"}, {}},
        {"EmptyAndBareFieldsAreKept", Msg("35=1;36=1;;99"), 1, 1, "", 0, {"0=", "99="}, {}},
        {"TagIsReadAsADecimalNumber", Msg("35=1;36=1;0125=7;12x=8"), 1, 1, "", 0, {"125=7", "12=8"}, {}},
        {"BusDataLongTagsBecomeRows",
         Msg("35=16;36=100;50=SUBJ;1=a;ROW|1|x;22=b;ABC=tail;999=v"), 22, 256, "SUBJ", 0,
         {"1=a", "22=b"}, {"ROW|1|x", "ABC", "999"}},
        {"BusDataRowsOnlyAfterTheType", Msg("ROW1;35=16;36=5;ROW2;1=x"), 22, 5, "", 0, {"0=", "1=x"}, {"ROW2"}},
        {"BusDataRecordFieldsAreStillApplied", Msg("35=16;36=100;034=3;050=S;ROW"), 22, 256, "S", 3, {},
         {"ROW"}},
    };
    // clang-format on
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Failures then show the case name instead of a dump of the object.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class RecordParser : public testing::TestWithParam<ParseCase> {};

} // namespace

TEST_P(RecordParser, FillsTheRecord)
{
    const ParseCase& tc = GetParam();
    // A new cache for each case, because the service carries over between messages; the cases
    // without tag 36 expect 0.
    Cache c;
    const auto& out = c.Feed(tc.bytes);
    EXPECT_EQ(out.record.type, tc.type);
    EXPECT_EQ(out.record.service, tc.service);
    EXPECT_EQ(out.record.symbol, tc.symbol);
    EXPECT_EQ(out.record.sequence, tc.sequence);
    EXPECT_THAT(FieldTexts(out.record), ElementsAreArray(tc.fields));
    EXPECT_THAT(out.rows, ElementsAreArray(tc.rows));
}

// The case name becomes part of the test name, so names in the table must be unique and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Cases, RecordParser, testing::ValuesIn(ParseCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordParserReuse, EachMessageStartsAFreshRecordButTheServiceStays)
{
    Cache c;
    c.Send("35=1;36=11;55=A;34=5;125=1");
    // Planted leftovers: the lists can only be empty below if handling the next message clears
    // them.
    c.last.cleared = {"stale"};
    c.last.rows = {"stale"};
    const auto& out = c.Send("125=2");
    EXPECT_EQ(out.record.type, -1);
    EXPECT_EQ(out.record.sequence, 0);
    EXPECT_EQ(out.record.symbol, "");
    EXPECT_THAT(FieldTexts(out.record), ElementsAre("125=2"));
    EXPECT_TRUE(out.cleared.empty());
    EXPECT_TRUE(out.rows.empty());
    // A message without tag 36 is taken for the service before it.
    EXPECT_EQ(out.record.service, 17);
}

// The record a quote updates is looked for while the message is still being
// cut: what comes after the symbol (another service, another symbol, another
// type) still decides which record it is.
TEST(RecordParserReuse, LaterServiceSymbolOrTypeDecideTheQuoteUpdated)
{
    Cache c;
    c.Send("35=1;36=1;55=A;125=1");
    c.Send("35=1;36=3;55=A;125=2");
    // Service 3 arrives after the symbol but before the values, so 126 to 129 belong to A of
    // service 3 and A of service 1 gets none of them.
    c.Send("35=1;36=1;55=A;36=3;126=3;127=4;128=5;129=6");
    // The symbol changes after three values were read. They still go to B, along with 129, since
    // the last symbol counts for the whole message.
    c.Send("35=1;36=1;55=A;126=7;127=8;128=9;55=B;129=10");
    // The type turns from 1 to 5 near the end, so 126 to 128, read while it was still 1, must not
    // reach the quote of A.
    c.Send("35=1;36=1;55=A;126=11;127=12;128=13;35=5;129=14");
    EXPECT_EQ(c.Item(1, "A", 125), "1");
    EXPECT_EQ(c.Item(3, "A", 125), "2");
    EXPECT_EQ(c.Item(3, "A", 126), "3");
    // A text of "#" and a number is how Item shows an error code in place of a value.
    EXPECT_EQ(c.Item(1, "A", 126), "#" + std::to_string(kQuoteItemNotCached));
    EXPECT_EQ(c.Item(1, "B", 126), "7");
    EXPECT_EQ(c.Item(1, "B", 129), "10");
    EXPECT_EQ(c.Item(1, "A", 128), "#" + std::to_string(kQuoteItemNotCached));
    // A message of fewer fields than the one before leaves none of its fields.
    const auto& out = c.Send("35=1;36=1;55=C;125=9");
    EXPECT_THAT(FieldTexts(out.record), ElementsAre("55=C", "125=9"));
}

namespace {

struct LongCase {
    const char* name;
    std::string bytes;
    // Runs after the bytes were fed. It returns void, which the ASSERT macros need, and a failed
    // ASSERT leaves only this function.
    std::function<void(Cache&)> check;
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Five tick numbers, the first of the given width.
std::string TickList(size_t firstWidth) { return "61=" + Repeat('1', firstWidth) + "|2|3|4|5"; }

// Most limits are tested as a pair, the longest text kept and one byte more: 1023 and 1024 for a
// value, 254 and 255 for a symbol or tick part, 1199 and 1200 for a row or tag text. The tag texts
// are padded with zeros, so the number stays 125: 1196 zeros and three digits make 1199.
const std::vector<LongCase>& LongCases()
{
    static const std::vector<LongCase> cases = {
        {"ValueOf1023IsKept", Msg("35=1;36=1;55=A;300=" + Repeat('v', 1023) + ";125=1"),
         [](Cache& c) { EXPECT_EQ(c.Item(1, "A", 300), Repeat('v', 1023)); }},
        {"ValueOf1024IsDropped", Msg("35=1;36=1;55=A;300=" + Repeat('v', 1024) + ";125=1"),
         [](Cache& c) {
             EXPECT_EQ(c.Item(1, "A", 300), "#-11");
             // The field after the dropped one is still stored, so the loss is limited to one
             // field.
             EXPECT_EQ(c.Item(1, "A", 125), "1");
         }},
        {"ValueOfManyThousandsIsDroppedAndTheNextFieldRead", Msg("35=1;36=1;55=A;300=" + Repeat('v', 5000) + ";301=x"),
         [](Cache& c) { EXPECT_THAT(FieldTexts(c.last.record), ElementsAre("55=A", "301=x")); }},
        {"SymbolOf254IsKept", Msg("35=1;36=1;55=" + Repeat('S', 254) + ";125=1"),
         [](Cache& c) { EXPECT_EQ(c.Item(1, Repeat('S', 254), 125), "1"); }},
        {"Symbol55Of255IsDropped", Msg("35=1;36=1;50=A;55=" + Repeat('S', 255) + ";125=1"),
         [](Cache& c) {
             // The overlong 55 neither replaces the symbol set by tag 50 nor stays in the field
             // list.
             EXPECT_EQ(c.last.record.symbol, "A");
             EXPECT_THAT(FieldTexts(c.last.record), ElementsAre("125=1"));
             EXPECT_EQ(c.Item(1, "A", 125), "1");
         }},
        {"Symbol50Of255IsDropped", Msg("35=1;36=1;55=A;50=" + Repeat('S', 255) + ";125=1"),
         [](Cache& c) {
             EXPECT_EQ(c.last.record.symbol, "A");
             EXPECT_EQ(c.Item(1, "A", 125), "1");
         }},
        {"TickPartOf254IsRead", Msg("35=A;36=1;55=A;" + TickList(254)),
         [](Cache& c) { EXPECT_EQ(c.handler.GetTickCount(1, "A"), 1); }},
        {"TickPartOf255DropsItsListOnly", Msg("35=A;36=1;55=A;" + TickList(255) + ";61=6|7|8|9|10"),
         [](Cache& c) {
             ASSERT_EQ(c.handler.GetTickCount(1, "A"), 1);
             TickRecord t;
             ASSERT_EQ(c.handler.GetTick(1, "A", t, 0), kQuoteCacheOk);
             // 6 opens the second list, so the one tick counted comes from there and the first
             // list left nothing.
             EXPECT_EQ(t.time, 6);
         }},
        {"RowOf1199IsKept", Msg("35=16;36=1;" + Repeat('R', 1199)),
         [](Cache& c) { EXPECT_THAT(c.last.rows, ElementsAre(Repeat('R', 1199))); }},
        {"RowOf1200IsDropped", Msg("35=16;36=1;" + Repeat('R', 1200) + ";ROW"),
         [](Cache& c) { EXPECT_THAT(c.last.rows, ElementsAre("ROW")); }},
        {"TagTextOf1200IsDropped", Msg("35=1;36=1;55=A;" + Repeat('0', 1197) + "125=5;126=6"),
         [](Cache& c) { EXPECT_THAT(FieldTexts(c.last.record), ElementsAre("55=A", "126=6")); }},
        {"TagTextOf1199IsRead", Msg("35=1;36=1;55=A;" + Repeat('0', 1196) + "125=5"),
         [](Cache& c) { EXPECT_THAT(FieldTexts(c.last.record), ElementsAre("55=A", "125=5")); }},
    };
    return cases;
}

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

class RecordParserLimits : public testing::TestWithParam<LongCase> {};

} // namespace

TEST_P(RecordParserLimits, DropTheFieldAndKeepTheRest)
{
    Cache c;
    c.Feed(GetParam().bytes);
    GetParam().check(c);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordParserLimits, testing::ValuesIn(LongCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The same text goes through all three readers. Each skips leading spaces, takes a sign and stops
// at the first character it can't use, giving 0 when nothing was read.
TEST(QuoteNumbers, ReadAsTheFeedWritesThem)
{
    using namespace quotectl;
    const struct {
        const char* text;
        // Stops at the limits of 32 bits instead of wrapping. The lowest value is written as a
        // subtraction because 2147483648 alone does not fit an int.
        int32_t decimal;
        // The low 16 bits, signed: 8000 is -32768. Very long input is limited before it is cut,
        // hence -1 for the twenty nines and 0 for their negative, not the digits 9999.
        int16_t hex;
        // Takes the 0x prefix and exponents too, so 1e3 is 1000 here but 1 as a decimal and 483 as
        // hexadecimal.
        double number;
    } rows[] = {
        {"", 0, 0, 0},
        {"17", 17, 23, 17},
        {"0x11", 0, 17, 17},
        {"0X1f", 0, 31, 31},
        {"100", 100, 256, 100},
        {"  -12.75abc", -12, -18, -12.75},
        {"+8", 8, 8, 8},
        {"FFFF", 0, -1, 0},
        {"7fff", 7, 32767, 7},
        {"8000", 8000, -32768, 8000},
        {"99999999999999999999", 2147483647, -1, 1e20},
        {"-99999999999999999999", -2147483647 - 1, 0, -1e20},
        {"0x", 0, 0, 0},
        {"zz", 0, 0, 0},
        {"1e3", 1, 0x1E3, 1000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(ReadDecimal(r.text), r.decimal);
        EXPECT_EQ(ReadHex16(r.text), r.hex);
        // Allows a few units in the last place; the next test compares exact bits.
        EXPECT_DOUBLE_EQ(ReadNumber(r.text), r.number);
    }
}

// Plain decimals come out bit for bit as the correctly rounded reader gives
// them, whether short enough for the quick way or not.
TEST(QuoteNumbers, PlainDecimalsReadToTheNearestDouble)
{
    // clang-format off
    std::vector<std::string> texts = {
        "0", "-0", "0.0", "-0.0", ".5", "5.", "-.5", "0.1", "0.3", "17250.5", "-17249.5", "8.7", "2.675", "1.005",
        "123456789012345", "999999999999999", "9999999999999999", "1234567890.12345", "0.000000000000001",
        "9007199254740993", "0.1234567890123456", "000000000000000000001.5", "4503599627370497.5",
        "0.000000000000000000000001"};
    // clang-format on
    // Random decimals of 1 to 18 digits, the point anywhere or nowhere.
    std::mt19937_64 random(98);
    // The generator has a fixed seed, so every run tests the same texts.
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + int(random() % 18);
        // Ranges from -1 to digits. With three digits, 0 gives ".123" and 3 gives "123."; the cast
        // to int comes before the subtraction so that -1 is possible.
        const int point = int(random() % size_t(digits + 2)) - 1; // -1: no point
        std::string t = random() % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            if (d == point) t += '.';
            t += char('0' + random() % 10);
        }
        // The loop puts the point before a digit, so a trailing point has to be added here.
        if (point == digits) t += '.';
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        double want = 0;
        const char* from = t.c_str();
        const char* to = from + t.size();
        // The reference reader must use up the whole text, or the expected value would be that of
        // a prefix. It accepts no leading spaces or plus sign, so the texts have none.
        ASSERT_EQ(std::from_chars(from, to, want).ptr, to) << t;
        // Comparing bits tells -0 from 0, which == treats as equal, and allows no rounding error.
        // 9007199254740993, for instance, lies halfway between two doubles and must become
        // 9007199254740992.
        ASSERT_EQ(std::bit_cast<uint64_t>(quotectl::ReadNumber(t)), std::bit_cast<uint64_t>(want)) << t;
    }
}
