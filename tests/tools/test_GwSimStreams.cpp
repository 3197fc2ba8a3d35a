/*
 * Exercises the simulator's report streams without opening a socket. Records go into a
 * ReportStream, which numbers and frames them, and FramesAfter gives back those behind the line a
 * client names. ResumeLine takes that line out of the text received, and StreamServer::LoginAnswer
 * builds the reply to a stream login. The last test reads the scenario step that gives the streams
 * their ports.
 */
#include <gtest/gtest.h>

#include "tools/gwsim/GwSimScenario.h"
#include "tools/gwsim/GwSimStreamServer.h"
#include "tools/gwsim/GwSimStreams.h"

using gwsim::ReportStream;

TEST(GwSimStreams, RecordsAreNumberedInOrderAndSentFromTheAskedLine)
{
    ReportStream s;
    EXPECT_EQ(s.Append("ACK", "ONE"), 1);
    EXPECT_EQ(s.AppendXml("<ack kind='MAT' act=''/>"), 2);
    EXPECT_EQ(s.Append("ACK", "THREE"), 3);
    const std::vector<std::string> after1 = s.FramesAfter(1);
    ASSERT_EQ(after1.size(), 2u);
    // The line number is added as a last attribute inside the XML tag, so the caller passes its
    // record without one.
    EXPECT_EQ(after1[0], "\x02<ack kind='MAT' act='' lineno='2'/>\x03");
    // A plain record is a seven-digit line number, the kind and the text. The literal is split
    // because \x02 would otherwise take the zeros as more hex digits.
    EXPECT_EQ(after1[1], "\x02"
                         "0000003ACKTHREE\x03");
    EXPECT_TRUE(s.FramesAfter(3).empty());
    EXPECT_TRUE(s.FramesAfter(99).empty());
    // -1 is also what ResumeLine gives when it finds no complete line, and here it means the whole
    // stream.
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
        {"bhno=9A9&sales=A1&lineno=3", -1}, // the line is not complete yet
        {"\x02<lineno='12' last1='20240305'/>\x03", 12},
        {"\x02<lineno='1", -1},
        {"\x02QK99999999\x03", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        EXPECT_EQ(ReportStream::ResumeLine(c.received), c.line);
    }
}

TEST(GwSimStreams, StreamLoginsAreAnsweredInTheirOwnForm)
{
    using gwsim::StreamServer;
    // 13 + 15 + 20 characters put the function field at offset 48. The answer has STX in front,
    // hence 1 + 48 below.
    const std::string fixed = StreamServer::LoginAnswer("QK99999999000" + std::string(15, ' ') + std::string(20, ' ')
                                                        + "007000000" + "00000");
    ASSERT_GT(fixed.size(), 62u);
    EXPECT_EQ(fixed.substr(1 + 48, 9), "007000000");
    const std::string xml = StreamServer::LoginAnswer("<req sys_code='QK' request_no='99999999' gate_func='077'/>");
    EXPECT_NE(xml.find("<req gate_func='077' request_no='99999999'/><ret retcode='000000'"), std::string::npos) << xml;
    // Anything else is no login.
    EXPECT_EQ(StreamServer::LoginAnswer("<lineno='3'/>"), "");
    EXPECT_EQ(StreamServer::LoginAnswer("OK"), "");
}

TEST(GwSimStreams, TheStreamsStepTakesThreePorts)
{
    const gwsim::Scenario ok = gwsim::ParseScenario("streams 0 19902 0 250\nserve .\n");
    ASSERT_TRUE(ok.error.empty()) << ok.error;
    ASSERT_EQ(ok.steps.size(), 2u);
    EXPECT_EQ(ok.steps[0].op, gwsim::Op::Streams);
    EXPECT_EQ(ok.steps[0].b, 19902);
    EXPECT_EQ(ok.steps[0].d, 250);
    // Without the fourth number HELLO_MS is 5000.
    EXPECT_EQ(gwsim::ParseScenario("streams 0 0 0\n").steps[0].d, 5000);
    EXPECT_EQ(gwsim::ParseScenario("streams 1 2\n").error, "line 1: streams PORT_STK PORT_FTR PORT_EXFTR [HELLO_MS]");
    EXPECT_EQ(gwsim::ParseScenario("streams 1 2 70000\n").error, "line 1: not a port");
}
