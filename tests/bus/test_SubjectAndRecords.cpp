/*
 * Checks the rule for bus subjects, alone and in lists of channel entries, and the writers that
 * append fields to a byte record. Entry builds the list items from plain text. The writers are
 * chained: the pointer one returns is where the next starts, while the length is updated in place,
 * so both must advance by the same amount.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "tests/bus/BusTestSupport.h"
#include "bus/VYNInternal.h"

using bustest::Hex;

TEST(Subject, Rule)
{
    struct Case {
        std::string subject;
        bool valid;
    };
    const std::string x255(255, 'x'), x256(256, 'x');
    // Its length, 255, is still allowed, so only the dot at the end can get it refused.
    std::string dotted255(255, 'x');
    dotted255.back() = '.';
    const std::vector<Case> cases = {
        {"a.b.c", true}, {"", true},   {"abc", true}, {"a..b", false}, {".a", false},
        {"a.", false},   {".", false}, {x255, true},  {x256, false},   {dotted255, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidSubject(c.subject.c_str()), c.valid) << '"' << c.subject << '"';
    EXPECT_TRUE(IsValidSubject(nullptr));
}

static VYNSubjectEntry Entry(uint32_t channel, const char* subject)
{
    VYNSubjectEntry e{channel, {}};
    // The braces above zeroed the array, so stopping one byte short keeps a terminating zero.
    strncpy(e.subject, subject, sizeof e.subject - 1);
    return e;
}

TEST(Subject, ListRule)
{
    EXPECT_FALSE(IsValidSubjectList({}));
    EXPECT_TRUE(IsValidSubjectList({Entry(0, "a")}));
    EXPECT_TRUE(IsValidSubjectList({Entry(1024, "a.b")}));
    EXPECT_TRUE(IsValidSubjectList({Entry(65535, "")}));
    EXPECT_FALSE(IsValidSubjectList({Entry(2, "a")}));
    EXPECT_FALSE(IsValidSubjectList({Entry(1023, "a")}));
    EXPECT_FALSE(IsValidSubjectList({Entry(1024, "a"), Entry(2048, "b..c")}));

    VYNSubjectEntry unterminated{2048, {}};
    // No terminating zero is left in the array, and such an entry must be refused.
    memset(unterminated.subject, 'x', sizeof unterminated.subject);
    EXPECT_FALSE(IsValidSubjectList({unterminated}));
}

TEST(RecordWriters, LittleEndianFieldsAndLengths)
{
    uint8_t buf[64] = {};
    int length = 3; // the writers add to what the record holds so far
    uint8_t* p = buf;
    p = PutByte(p, 0xAB, length);
    p = PutWORD(p, 0x1234, length);
    p = PutDWORD(p, 0xA1B2C3D4, length);
    p = PutStr(p, "abc", length);
    p = PutStr(p, nullptr, length);
    // A text is a length byte and its characters: "abc" takes 4 bytes, null a single zero byte.
    EXPECT_EQ(p - buf, 1 + 2 + 4 + 4 + 1);
    EXPECT_EQ(length, 3 + 12);
    EXPECT_EQ(std::vector<uint8_t>(buf, p), Hex("AB 3412 D4C3B2A1 03616263 00"));
}

TEST(RecordWriters, LongTextIsCutAtTheLengthByte)
{
    std::vector<uint8_t> buf(400, 0xEE);
    const std::string text(300, 'q');
    int length = 0;
    uint8_t* end = PutStr(buf.data(), text.c_str(), length);
    EXPECT_EQ(buf[0], 255);
    EXPECT_EQ(length, 256);
    EXPECT_EQ(end, buf.data() + 256);
    EXPECT_EQ(buf[256], 0xEE) << "nothing written past the cut";
}
