#include <gtest/gtest.h>

#include "GwSimStreams.h"

using gwsim::ReportStream;

TEST(GwSimStreams, RecordsAreNumberedInOrderAndSentFromTheAskedLine)
{
    ReportStream s;
    EXPECT_EQ(s.Append("ACK", "ONE"), 1);
    EXPECT_EQ(s.AppendXml("<ack kind='MAT' act=''/>"), 2);
    EXPECT_EQ(s.Append("ACK", "THREE"), 3);
    const std::vector<std::string> after1 = s.FramesAfter(1);
    ASSERT_EQ(after1.size(), 2u);
    EXPECT_EQ(after1[0], "\x02<ack kind='MAT' act='' lineno='2'/>\x03");
    EXPECT_EQ(after1[1], "\x02" "0000003ACKTHREE\x03");
    EXPECT_TRUE(s.FramesAfter(3).empty());
    EXPECT_TRUE(s.FramesAfter(99).empty());
    EXPECT_EQ(s.FramesAfter(-1).size(), 3u);
}

TEST(GwSimStreams, ResumeLineOfEachLoginForm)
{
    struct Case {
        const char* received;
        long line;
    } const cases[] = {
        {"bhno=9A9&sales=A1&lineno=37\r\n", 37},
        {"bhno=9A9&sales=A1&lineno=37&style=agent\r\n", 37},
        {"bhno=9A9&sales=A1&lineno=3", -1},   // the line is not complete yet
        {"\x02<lineno='12' last1='20240305'/>\x03", 12},
        {"\x02<lineno='1", -1},
        {"\x02QK99999999\x03", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        EXPECT_EQ(ReportStream::ResumeLine(c.received), c.line);
    }
}
