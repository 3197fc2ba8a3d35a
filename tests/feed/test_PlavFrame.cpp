// Request frames: the writer, the field splitter and the frame check.
#include <gtest/gtest.h>

#include <cstring>

#include "feed/PlavDecoder.h"
#include "feed/PlavFrame.h"
#include "tests/feed/FeedTestSupport.h"

using feedtest::Bytes;
using feedtest::Wire;

namespace {

// Passes the exact byte count, so the check can't lean on the string's closing null.
bool Check(const std::string& frame) { return CPlavDecoder::CheckRequest(Bytes(frame), int(frame.size())); }

TEST(PlavFrame, WorkedExampleIsWrittenAndPassesTheCheck)
{
    // The body is 5 + 8 + 8 + 7 = 28 bytes, each '^' counting as one. Its bytes add up to 210 +
    // 433 + 432 + 366 = 1441, and 1441 % 256 = 161 goes into field 10.
    const std::string frame = MakeRequestFrame("12=1^35=0x03^36=0x01^55=ABC^");
    EXPECT_EQ(frame, Wire("8=PLAV1.0^9=28^12=1^35=0x03^36=0x01^55=ABC^10=161^"));
    EXPECT_EQ(frame.size(), 50u);
    EXPECT_TRUE(Check(frame));
}

TEST(PlavFrame, EmptyBodyIsWrittenWithZeroLengthAndSum)
{
    // A sum of 0 shows that field 10 covers the body alone: the bytes of fields 8 and 9 are not in
    // it.
    EXPECT_EQ(MakeRequestFrame(""), Wire("8=PLAV1.0^9=0^10=0^"));
}

// A '^' inside a value is a terminator on the wire, and the checksum counts
// it as one.
TEST(PlavFrame, CaretInsideAValueBecomesATerminatorConsistently)
{
    // The body is 7 bytes long and sums to 300, so field 10 reads 300 % 256 = 44.
    const std::string frame = MakeRequestFrame("55=A^B^");
    EXPECT_EQ(frame,
              Wire("8=PLAV1.0^9=7^55=A^B^10=") + std::to_string((53 + 53 + 61 + 65 + 1 + 66 + 1) % 256) + Wire("^"));
}

TEST(PlavFrame, CheckOfFrames)
{
    // The leading '^' closes field 9 and is not part of the body. The 28 bytes run from the 1 of
    // tag 12 through the '^' after ABC, which is why 27 and 29 both fail.
    const std::string good = "^12=1^35=0x03^36=0x01^55=ABC^";
    struct Case {
        const char* name;
        std::string frame;
        bool valid;
    } cases[] = {
        {"worked example", Wire("8=PLAV1.0^9=28" + good + "10=161^"), true},
        {"field 9 one more than the body", Wire("8=PLAV1.0^9=29" + good + "10=161^"), false},
        {"field 9 one less than the body", Wire("8=PLAV1.0^9=27" + good + "10=161^"), false},
        {"field 10 one more", Wire("8=PLAV1.0^9=28" + good + "10=162^"), false},
        {"field 10 one less", Wire("8=PLAV1.0^9=28" + good + "10=160^"), false},
        {"no final terminator", Wire("8=PLAV1.0^9=28" + good + "10=161"), false},
        {"first tag not 8", Wire("7=PLAV1.0^9=28" + good + "10=161^"), false},
        {"second tag not 9", Wire("8=PLAV1.0^19=28" + good + "10=161^"), false},
        {"last tag not 10", Wire("8=PLAV1.0^9=28" + good + "11=161^"), false},
        {"fields 8, 9, 10 with both values 0", Wire("8=PLAV1.0^9=0^10=0^"), true},
        {"fields 8, 9, 10 with a sum of 1", Wire("8=PLAV1.0^9=0^10=1^"), false},
        {"fields 8 and 9 only", Wire("8=PLAV1.0^9=0^"), false},
        {"the protocol text is not read", Wire("8=XYZ^9=0^10=0^"), true},
        {"empty", "", false},
        // 12=1^ 210, 55= 167, B4 C1 as -76 -63, ^ 1: 239.
        {"body bytes above 0x7F, positive sum", Wire("8=PLAV1.0^9=11^12=1^55=\xB4\xC1^10=239^"), true},
        {"written body bytes above 0x7F", MakeRequestFrame("12=1^55=\xB4\xC1^"), true},
        // 55= 167, E4 B8 AD as -28 -72 -83, ^ 1: -15. The digit rule reads
        // "-15" as -285, so a negative checksum never passes.
        {"body bytes above 0x7F, negative sum", Wire("8=PLAV1.0^9=7^55=\xE4\xB8\xAD^10=-15^"), false},
        {"negative sum written as unsigned", Wire("8=PLAV1.0^9=7^55=\xE4\xB8\xAD^10=241^"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(Check(c.frame), c.valid) << c.name;
}

TEST(PlavFrame, NegativeChecksumIsWrittenWithItsSign)
{
    // Bytes above 0x7F count as signed, so 167 - 183 + 1 gives -15. The writer keeps the minus
    // sign and does not bring the sum into 0 to 255, where it would read 241.
    EXPECT_EQ(MakeRequestFrame("55=\xE4\xB8\xAD^"), Wire("8=PLAV1.0^9=7^55=\xE4\xB8\xAD^10=-15^"));
}

TEST(PlavFrame, EveryBodyTheQuoteControlWritesPassesTheCheck)
{
    // The last body has bytes above 0x7F, worth -91, -94 and -65, yet the whole body still sums to
    // 1116. Its checksum is therefore 92, and the frame passes where a negative sum would not.
    const char* bodies[] = {
        "12=1^35=0x03^36=0x01^55=2330^",
        "12=1^35=0x09^36=0x11^55=TXFL6^",
        "12=1^35=0x07^36=0x02^55=*^",
        "12=1^35=0x0B^36=0x22^50=*^",
        "12=65535^35=0x15^36=8191^55=NEWS.HEADLINE^",
        "12=1^35=0x0E^36=0x01^50=\xA5\xA2\xBF\x6E^",
    };
    for (const char* body : bodies) EXPECT_TRUE(Check(MakeRequestFrame(body))) << body;
}

TEST(PlavFrame, SplitFields)
{
    struct Field {
        int32_t tag;
        std::string value;
    };
    // Tags are built as tag * 10 + (byte - 48) with no digit test. For "x^12" the values are 72,
    // -47, 1 and 2, which give 72000 - 4700 + 10 + 2 = 67312. A field counts only once its
    // terminator is met, so unfinished text at the end yields nothing.
    struct Case {
        const char* name;
        std::string data;
        std::vector<Field> fields;
    } cases[] = {
        {"two fields", Wire("8=PLAV1.0^9=28^"), {{8, "PLAV1.0"}, {9, "28"}}},
        {"no final terminator", Wire("8=PLAV1.0^9=28"), {}},
        {"empty", "", {}},
        {"'=' inside a value is kept", Wire("55=a=b^"), {{55, "a=b"}}},
        {"empty value", Wire("55=^"), {{55, ""}}},
        {"digits not validated", Wire("A=1^"), {{'A' - '0', "1"}}},
        // The terminator met before '=' stays in the tag text.
        {"terminator before '=' is ignored", Wire("x^12=y^"), {{72 * 1000 + (1 - 48) * 100 + 12, "y"}}},
        {"text without '=' after the last field", Wire("8=A^junk^"), {{8, "A"}}},
        // 99999999999 wraps to 1215752191 in 32 bits.
        {"long tag wraps", Wire("99999999999=v^"), {{1215752191, "v"}}},
        {"value bytes kept as they are",
         Wire("55=") + std::string("\0\xFF", 2) + Wire("^"),
         {{55, std::string("\0\xFF", 2)}}},
    };
    for (const Case& c : cases) {
        PlavFieldList list;
        list.emplace_back(); // cleared first
        CPlavDecoder::SplitFields(list, Bytes(c.data), int(c.data.size()));
        // Stops the case on a wrong count, because the loop below indexes c.fields by the list's
        // size.
        ASSERT_EQ(list.size(), c.fields.size()) << c.name;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].tag, c.fields[i].tag) << c.name << " field " << i;
            // Must hold before the memcmp, which would otherwise read past the shorter value.
            ASSERT_EQ(list[i].length, int32_t(c.fields[i].value.size())) << c.name << " field " << i;
            // Compares bytes and not C strings, since one case carries a null inside its value.
            EXPECT_EQ(std::memcmp(list[i].value.get(), c.fields[i].value.data(), size_t(list[i].length)), 0)
                << c.name << " field " << i;
            // The null sits one past the counted length, so a value's buffer holds length + 1
            // bytes.
            EXPECT_EQ(list[i].value[size_t(list[i].length)], '\0') << c.name << " field " << i;
        }
    }
}

} // namespace
