// The sample day moved to a date: the placeholders, and the sample folder
// served by the simulator for a date given with --today.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/gwsim/GwSimAnswers.h"
#include "tools/gwsim/GwSimDay.h"

namespace {

const std::string kSample = QEL_SOURCE_DIR "/tools/gwsim/sample";

// A fixed-form request of function txid with its body.
std::string Fixed(const std::string& txid, const std::string& body)
{
    // The length field is five digits wide, so the body may have at most 99999 bytes; 2 becomes
    // 00002.
    std::string len = std::to_string(body.size());
    len.insert(0, 5 - len.size(), '0');
    // The parts before the body add up to 13 + 15 + 20 + 3 + 6 + 5 = 62 characters, the same
    // header width BodyLines skips in a reply.
    return "QK99999999000" + std::string(15, ' ') + std::string(20, ' ') + txid + "000000" + len + body;
}

// The lines of a reference-file body (after the 62-character header).
std::vector<std::string> BodyLines(const std::string& frame)
{
    std::vector<std::string> lines;
    // A frame is a start byte, the header, the body and an end byte, so the body begins at 63 and
    // 64 bytes are not body. A frame of 70 bytes leaves 6. Anything shorter than 64 gives no
    // lines.
    if (frame.size() < 64) return lines;
    std::string body = frame.substr(63, frame.size() - 64);
    // Empty lines are dropped, and a last line without a line break is still kept.
    for (size_t at = 0; at <= body.size();) {
        const size_t nl = body.find('\n', at);
        const std::string line = body.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!line.empty()) lines.push_back(line);
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return lines;
}

// The months (characters 11-16) and last trading days (35-42) of P08 lines.
std::vector<std::string> P08Fields(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    // The first line is skipped because it is not a contract line.
    for (size_t i = 1; i < lines.size(); ++i) {
        // The cuts below rely on fixed columns, so a line of another width would mean that a
        // filled placeholder has shifted them.
        EXPECT_EQ(lines[i].size(), 160u) << lines[i];
        out.push_back(lines[i].substr(0, 3) + " " + lines[i].substr(10, 6) + " " + lines[i].substr(34, 8));
    }
    return out;
}

} // namespace

TEST(GwSimDay, MonthsAndLastTradingDaysFollowTheDate)
{
    struct Case {
        const char* date;
        const char* mon0;
        const char* mon1;
        const char* monp;
        const char* lastd0;
        const char* lastd1;
    } const cases[] = {
        {"20261214", "202612", "202701", "202611", "20261216", "20270120"},
        // The third Wednesday is the month's last trading day: still the nearest.
        {"20261216", "202612", "202701", "202611", "20261216", "20270120"},
        // The day after it the month has expired: the next one is the nearest.
        {"20261217", "202701", "202702", "202612", "20270120", "20270217"},
        {"20270130", "202702", "202703", "202701", "20270217", "20270317"},
        {"20240221", "202402", "202403", "202401", "20240221", "20240320"},
        {"20240101", "202401", "202402", "202312", "20240117", "20240221"},
        {"20991231", "210001", "210002", "209912", "21000120", "21000217"},
    };
    // The previous month is counted from the nearest contract month, not from the calendar: on 17
    // December 2026 the contract of the 16th has expired, so mon0 is 202701, mon1 is 202702 and
    // monp is 202612. The other rows cover the turn of a year and of a century.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const std::string now = std::string(c.date) + "093015";
        // An unknown placeholder such as {acc} must pass through untouched.
        EXPECT_EQ(gwsim::FillDay("{yyyymmdd} {hhnnss} {mon0} {mon1} {monp} {lastd0} {lastd1} {acc}", now),
                  std::string(c.date) + " 093015 " + c.mon0 + " " + c.mon1 + " " + c.monp + " " + c.lastd0 + " "
                      + c.lastd1 + " {acc}");
    }
    // Without a readable date nothing is filled.
    EXPECT_EQ(gwsim::FillDay("{mon0}", "2027"), "{mon0}");
}

TEST(GwSimDay, TheSetDateStandsForTheClocksUntilCleared)
{
    // Eight digits are not enough, the day must exist: 30 February is refused, and so is a date of
    // seven digits.
    EXPECT_FALSE(gwsim::SetToday("20270230"));
    EXPECT_FALSE(gwsim::SetToday("2027013"));
    // A day the machine's clock is not at.
    ASSERT_TRUE(gwsim::SetToday("19991231"));
    const std::string now = gwsim::NowUtc8Digits();
    EXPECT_EQ(now.substr(0, 8), "19991231");
    EXPECT_EQ(now.size(), 14u);
    // The date set is shared by the whole process, so it has to be cleared here or later tests
    // would run in 1999.
    ASSERT_TRUE(gwsim::SetToday(""));
    EXPECT_NE(gwsim::NowUtc8Digits().substr(0, 8), "19991231");
}

TEST(GwSimDay, TheSampleListsTheMonthOfTheDateAndTheNext)
{
    gwsim::Answers answers;
    std::string error;
    ASSERT_TRUE(answers.Load(kSample, &error)) << error;
    // The third Wednesday of January 2027 is the 20th, so on the 15th January is still the nearest
    // month. The time is handed to Answer directly, which keeps this test independent of SetToday.
    const std::string now = "20270115093015";
    // A request that cannot be parsed gives an empty text and so no lines, which fails the list
    // comparisons below.
    auto answer = [&](const std::string& code) {
        const auto request = gwsim::ParseRequest(Fixed("119", code));
        return request ? answers.Answer(*request, now) : std::string();
    };
    EXPECT_EQ(P08Fields(BodyLines(answer("1Q"))),
              (std::vector<std::string>{"TXF 202701 20270120", "CDF 202701 20270120", "TXF 202702 20270217",
                                        "CDF 202702 20270217"}));
    // TXO is expected twice per month because two of its lines share the three fields that
    // P08Fields cuts out; repeats are not merged.
    EXPECT_EQ(P08Fields(BodyLines(answer("1R"))),
              (std::vector<std::string>{"TXO 202701 20270120", "TXO 202701 20270120", "CDO 202701 20270120",
                                        "TXO 202702 20270217", "TXO 202702 20270217", "CDO 202702 20270217"}));
    // The foreign months: month 11-16, last trading day 28-35 and end 90-97.
    const std::vector<std::string> mhstb = BodyLines(answer("0Y"));
    ASSERT_EQ(mhstb.size(), 4u);
    // The first line carries the date followed by 1000, and the contracts start at the second.
    EXPECT_EQ(mhstb[0], "20270115"
                        "1000");
    // Month, last trading day and end are joined into one text: 202701, 20270120 and 20270120.
    EXPECT_EQ(mhstb[1].substr(10, 6) + mhstb[1].substr(27, 8) + mhstb[1].substr(89, 8), "2027012027012020270120");
    EXPECT_EQ(mhstb[2].substr(10, 6) + mhstb[2].substr(27, 8) + mhstb[2].substr(89, 8), "2027022027021720270217");
    EXPECT_EQ(mhstb[3].substr(10, 6), "202701");
    // Every answer of the day is whole: no placeholder is left anywhere.
    for (const char* code : {"0A", "0N", "0X", "0Y", "0Z", "1A", "1Q", "1R", "1U", "1V"})
        EXPECT_EQ(answer(code).find('{'), std::string::npos) << code;
    // The parser takes this tagged form as well as the fixed one, and the same date must reach its
    // answer.
    const auto tradingDay = gwsim::ParseRequest("<req gate_func='004'/>");
    ASSERT_TRUE(tradingDay);
    const std::string day = answers.Answer(*tradingDay, now);
    EXPECT_NE(day.find("work_date='20270115'"), std::string::npos) << day;
    EXPECT_EQ(day.find('{'), std::string::npos) << day;
}

TEST(GwSimDay, GwsimGivenADateServesTheContractsOfThatMonthAndTheNext)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString scenario = dir.filePath(QStringLiteral("serve.txt"));
    {
        // The inner block closes the file, and so flushes it, before the simulator is started to
        // read it.
        QFile f(scenario);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("serve ") + kSample.c_str() + "\n");
    }
    QProcess sim;
    // The simulator's error output goes straight to the test's own, while its standard output
    // stays separate for the port line.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(QEL_GWSIM), {QStringLiteral("--today"), QStringLiteral("20280315"), scenario});
    ASSERT_TRUE(sim.waitForStarted(10000));
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // The port line may arrive in pieces, so output is gathered up to the first line break. The
    // loop also ends when the process exits or after 20 seconds.
    while (!out.contains('\n') && t.elapsed() < 20000 && sim.state() == QProcess::Running) {
        sim.waitForReadyRead(100);
        out += sim.readAllStandardOutput();
    }
    ASSERT_TRUE(out.startsWith("PORT ")) << out.constData();
    // The number lies between the five characters of "PORT " and the line break.
    const int port = out.mid(5, out.indexOf('\n') - 5).toInt();

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    // On the wire the request stands between the bytes 0x02 and 0x03, which Fixed leaves out.
    const std::string request = "\x02" + Fixed("119", "1Q") + "\x03";
    ASSERT_EQ(::write(fd, request.data(), request.size()), ssize_t(request.size()));
    std::string reply;
    t.restart();
    // TCP may split the reply over several reads, so the end byte decides when it is whole.
    // Polling for 100 ms at a time lets the deadline be checked even when nothing arrives.
    while (reply.find('\x03') == std::string::npos && t.elapsed() < 20000) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        reply.append(buf, size_t(n));
    }
    ::close(fd);
    // The simulator is ended before the reply is judged, so a failed check does not leave it
    // running. Its input is closed first, and it is killed if it has not ended within 5 seconds.
    sim.closeWriteChannel();
    if (!sim.waitForFinished(5000)) sim.kill();
    ASSERT_NE(reply.find('\x03'), std::string::npos) << reply;
    // BodyLines takes the last byte for the end byte, so anything read after it must be cut off.
    reply = reply.substr(0, reply.find('\x03') + 1);
    // March 2028: its third Wednesday is the 15th, April's the 19th.
    EXPECT_EQ(P08Fields(BodyLines(reply)), (std::vector<std::string>{"TXF 202803 20280315", "CDF 202803 20280315",
                                                                     "TXF 202804 20280419", "CDF 202804 20280419"}));
}
