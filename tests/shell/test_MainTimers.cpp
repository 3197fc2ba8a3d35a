// The clockwork of the main window that needs no window: the daily reset,
// the auto-close windows, the reload list, the memory figure, the server
// time and the CPU meter.
#include <gtest/gtest.h>

#include <stdexcept>
#include "shell/mainwindow/CPUUsage.h"
#include "common/Clock.h"
#include "shell/mainwindow/MainTimers.h"
#include "shell/settings/SiteSettings.h"

namespace {

// A TDateTime counts days, with the time of day as the fraction, so date and time are simply
// added. The day defaults to the 15th; the midnight cases pass 16.
TDateTime At(int h, int n, int s = 0, int ms = 0, int day = 15)
{
    return EncodeDate(2026, 1, day) + EncodeTime(h, n, s, ms);
}

// Valid text gives the minutes since midnight, such as 5 * 60 + 30 = 330 for 0530, and anything
// else gives -1. The entries with a blank, a sign or full-width digits are four characters long,
// so a check of the length alone would let them through.
TEST(HHNNMinutesTest, OnlyFourDigitTimesOfDayRead)
{
    const struct {
        const char* text;
        int minutes;
    } cases[] = {
        {"0530", 330}, {"0000", 0},  {"2359", 1439}, {"", -1},     {"530", -1},  {"05300", -1},
        {"2400", -1},  {"0560", -1}, {" 530", -1},   {"05:3", -1}, {"-530", -1}, {"０５３０", -1},
    };
    // Decoding as UTF-8 matters for the full-width entry: its four digits take twelve bytes, and
    // read byte by byte it would fail for its length instead of its digits.
    for (const auto& c : cases) EXPECT_EQ(HHNNMinutes(QString::fromUtf8(c.text)), c.minutes) << c.text;
}

// Ticks of the one-second timer: the watch is given each time in turn and
// tells at which tick the reset fell due.
struct TResetCase {
    const char* name;
    const char* resetTime;
    // Times in rising order, as the timer would deliver them; the gaps between them are what the
    // cases are about.
    std::vector<TDateTime> ticks;
    int dueAt; // index of the tick; -1 never
};

// The reset is due when its minute begins between the previous tick and this one, or when the
// first tick falls inside the minute. From 05:29:59 to 05:31:10 the start of 05:30 was crossed, so
// it is due. A first tick at 05:31:00 has nothing before it to cross from, so a program started
// later runs on. Unreadable times are not due at any tick.
TEST(ResetWatchTest, FallsDueOnceWhenTheResetMinuteIsCrossed)
{
    const TResetCase cases[] = {
        {"the reset minute itself", "0530", {At(5, 29, 58), At(5, 29, 59), At(5, 30, 0), At(5, 30, 1)}, 2},
        {"a first tick inside the minute", "0530", {At(5, 30, 40), At(5, 30, 41)}, 0},
        {"a first tick after the minute", "0530", {At(5, 31, 0), At(5, 31, 1)}, -1},
        {"a busy minute skipped over", "0530", {At(5, 29, 59), At(5, 31, 10)}, 1},
        {"a machine suspended for hours", "0530", {At(3, 0, 0), At(7, 0, 0)}, 1},
        {"midnight between two ticks", "0000", {At(23, 59, 59, 0, 15), At(0, 0, 1, 0, 16)}, 1},
        {"a late-evening reset crossed at midnight", "2359", {At(23, 58, 59, 900, 15), At(0, 0, 2, 0, 16)}, 1},
        {"not before its minute", "0530", {At(5, 28, 0), At(5, 29, 59, 999)}, -1},
        {"an empty reset time", "", {At(0, 0, 0), At(12, 0, 0), At(23, 59, 59)}, -1},
        {"a short reset time", "530", {At(5, 29, 0), At(5, 30, 0), At(5, 31, 0)}, -1},
        {"hour 24", "2400", {At(23, 59, 0), At(0, 0, 1, 0, 16)}, -1},
        {"minute 60", "0560", {At(5, 59, 0), At(6, 1, 0)}, -1},
    };
    for (const auto& c : cases) {
        // The watch remembers its last tick, so each case needs a fresh one.
        TResetWatch watch;
        int dueAt = -1;
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            if (watch.Due(c.ticks[i], QString::fromUtf8(c.resetTime))) {
                // The loop goes on after the first hit, so a second one in the same case is
                // reported here and not overlooked.
                EXPECT_EQ(dueAt, -1) << c.name << ": due twice";
                dueAt = int(i);
            }
        }
        EXPECT_EQ(dueAt, c.dueAt) << c.name;
    }
}

// The watch does not stay spent after one reset. The noon tick of the 15th is the last before
// 05:30:01 on the 16th, so the crossing is found across midnight too.
TEST(ResetWatchTest, DueAgainTheNextDay)
{
    TResetWatch watch;
    EXPECT_TRUE(watch.Due(At(5, 30, 0, 0, 15), "0530"));
    EXPECT_FALSE(watch.Due(At(12, 0, 0, 0, 15), "0530"));
    EXPECT_TRUE(watch.Due(At(5, 30, 1, 0, 16), "0530"));
}

// The site's windows back to their defaults after each test.
class AutoCloseTest : public ::testing::Test {
protected:
    // The windows are globals that another test may have changed, so the defaults are also set
    // before the first test of this group.
    void SetUp() override { TearDown(); }
    void TearDown() override
    {
        // Three pairs of begin and end. The pair ending in 0 is window 1 with stage 1, the pair
        // without a digit is window 2 with stage 2, and the pair ending in 1 is the evening window
        // with stage 0.
        ClsBegin0 = "0740", ClsEnd0 = "0745", ClsBegin = "0820", ClsEnd = "0825", ClsBegin1 = "2055", ClsEnd1 = "2100";
    }
};

// The start stage is that of the window which began last, counted round the clock. 07:42 gives 1,
// so window 1 counts as done. 07:39 gives 0 because the last window to begin was the one of the
// evening before.
TEST_F(AutoCloseTest, AProgramStartedInOrAfterAWindowDoesNotCloseInIt)
{
    const struct {
        const char* start;
        int stage;
    } starts[] = {
        {"0000", 0}, {"0739", 0}, {"0740", 1}, {"0742", 1}, {"0819", 1},
        {"0820", 2}, {"1200", 2}, {"2054", 2}, {"2055", 0}, {"2359", 0},
    };
    for (const auto& s : starts) EXPECT_EQ(AutoCloseStartStage(s.start), s.stage) << s.start;
}

TEST_F(AutoCloseTest, EachWindowClosesOnceAfterItsStage)
{
    // Started at 07:42: window 1 counts as handled. Each countdown sets the
    // stage of its window.
    int stage = AutoCloseStartStage("0742");
    QStringList closes;
    // The list runs past midnight: after 2100 come the times of the next morning, where window 1
    // is due again because the stage has moved on to 0.
    for (const char* now : {"0742", "0744", "0745", "0819", "0820", "0824", "0825", "2054", "2055", "2059", "2100",
                            "0739", "0740", "0744", "0745"}) {
        // A window is due if now lies inside it and the stage is not yet its own; -1 means none
        // is.
        const int due = AutoCloseDue(now, stage);
        if (due < 0) continue;
        closes << QStringLiteral("%1:%2").arg(now).arg(due);
        // Without this step 0824 would be reported as a second close of window 2.
        stage = due;
    }
    EXPECT_EQ(closes, QStringList({"0820:2", "2055:0", "0740:1"}));
}

TEST_F(AutoCloseTest, WindowsWithoutBothTimesNeverClose)
{
    // The tests at 0742 and 0822 use stage 0, so neither window 1 nor window 2 is held back by its
    // stage.
    ClsEnd0.clear();
    EXPECT_EQ(AutoCloseDue("0742", 0), -1) << "window 1 has no end";
    EXPECT_EQ(AutoCloseDue("0822", 0), 2) << "the other windows still work";
    ClsBegin.clear();
    ClsEnd1.clear();
    for (const char* now : {"0000", "0742", "0822", "2056"}) EXPECT_EQ(AutoCloseDue(now, 1), -1) << now;
}

TEST_F(AutoCloseTest, AnEmptyBeginOpensTheWindowFromMidnight)
{
    ClsBegin.clear(); // window 2 then runs from 00:00 to 08:25
    EXPECT_EQ(AutoCloseDue("0001", 0), 2);
    // The end minute itself is already outside the window.
    EXPECT_EQ(AutoCloseDue("0825", 0), -1);
}

// DelReloadP08 drops the times that are not later than now, and ChkReloadP08 tells whether the
// list holds such a time. The caller has to use both: the check fires, the removal keeps it from
// firing again.
TEST(ReloadListTest, EachTimeFiresOnceAtTheFirstTickAtOrAfterIt)
{
    // Read at 12:00: 09:00 is past already.
    QString list = DelReloadP08("0900;1300;", "1200");
    EXPECT_EQ(list, "1300;");
    int fired = 0;
    // 1300 comes twice, as several ticks fall within one minute; the second finds the list already
    // empty.
    for (const char* now : {"1200", "1259", "1300", "1300", "1301", "1500"}) {
        if (ChkReloadP08(list, now)) {
            list = DelReloadP08(list, now);
            ++fired;
        }
    }
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(list, "");
    EXPECT_EQ(DelReloadP08("0900;1300;", "1330"), "") << "a start after the last time";
}

// In ;0900; the first field is empty, so the walk ends before it reaches 0900. A field that is not
// due yet does not end it: 1400 is passed over and 0900 is found. The last field needs no
// semicolon.
TEST(ReloadListTest, TheWalkStopsAtTheFirstEmptyField)
{
    EXPECT_FALSE(ChkReloadP08("", "2359"));
    EXPECT_FALSE(ChkReloadP08(";0900;", "2359"));
    EXPECT_TRUE(ChkReloadP08("1400;0900;", "1000")) << "any field not later than now";
    EXPECT_FALSE(ChkReloadP08("1400;1500", "1000"));
}

// The figure is rounded to one decimal before a zero decimal is left off: 999.96 becomes 1,000 and
// 12.04 becomes 12. A half goes up, as 1,234,567.25 shows.
TEST(MemoryUsedTextTest, ThousandsSeparatorsAndAtMostOneDecimal)
{
    const struct {
        double kb;
        const char* text;
    } cases[] = {
        {123456.0, "Memory used: 123,456 K"}, {123456.5, "Memory used: 123,456.5 K"},
        {999.96, "Memory used: 1,000 K"},     {1234567.25, "Memory used: 1,234,567.3 K"},
        {12.04, "Memory used: 12 K"},         {100.0, "Memory used: 100 K"},
    };
    for (const auto& c : cases) EXPECT_EQ(MemoryUsedText(c.kb), QString::fromUtf8(c.text)) << c.kb;
}

TEST(HostTimeTest, TheServerOffsetRidesOnTheProgramClock)
{
    // The results are fractions of a day in floating point, so they are compared to within a
    // thousandth of a second.
    const TDateTime second = EncodeTime(0, 0, 1, 0);
    THostTime host;
    // Arguments are the server's time, then the program clock at the same moment. Here the server
    // leads by 60 seconds, so 09:59:30 reads as 10:00:30.
    host.Set(At(10, 0, 0), At(9, 59, 0));
    EXPECT_NEAR(host.Get(At(9, 59, 30)), EncodeTime(10, 0, 30, 0), 1e-3 * second);
    // A server behind the program clock.
    host.Set(At(9, 0, 0), At(9, 0, 20));
    EXPECT_NEAR(host.Get(At(9, 0, 20)), EncodeTime(9, 0, 0, 0), 1e-3 * second);
    // No wrap at midnight: the time of day runs past 1.
    host.Set(At(12, 0, 10), At(12, 0, 0));
    // The lead is 10 seconds: 23:59:55 becomes 24:00:05, returned as one day and five seconds.
    EXPECT_NEAR(host.Get(At(23, 59, 55)), 1.0 + 5 * second, 1e-3 * second);
    // Set across midnight, the offset is still the server's lead.
    host.Set(At(0, 0, 10, 0, 16), At(23, 59, 50));
    // The program clock has moved five seconds since the server said 00:00:10, so the answer is
    // 00:00:15 with no whole day added.
    EXPECT_NEAR(host.Get(At(23, 59, 55)), 15 * second, 1e-3 * second);
}

// The meter with its figures set by the test.
struct TMeter {
    // Wall time is in milliseconds, CPU time in units of 100 nanoseconds, 10,000,000 to the
    // second. The functions given to the meter hold this object's address, so a TMeter must not be
    // copied or moved.
    int64_t ms = 1000;
    int64_t thread = 0;
    int64_t process = 0;
    bool fail = false;
    TCPUUsage usage{{[this] {
                         if (fail) throw std::runtime_error("clock");
                         return ms;
                     },
                     [this] { return thread; }, [this] { return process; }}};
};

// Clock and CPU figures start from different points. The window runs from the first call at 1000
// ms to 2000 ms, but the CPU time counts from the previous call, even one that returned 0. Counted
// from the window's start it would be 10,000,000 units and the figure 50, not 40.
TEST(CPUUsageTest, OneFigurePerWindowOfAtLeast700Ms)
{
    TMeter m;
    m.thread = 5'000'000;
    EXPECT_EQ(m.usage.ThreadCPUUsage(), 0) << "no previous call";
    m.ms += 100;
    m.thread += 1'000'000;
    EXPECT_EQ(m.usage.ThreadCPUUsage(), 0) << "the window has only begun";
    m.ms += 100;
    m.thread += 1'000'000;
    EXPECT_EQ(m.usage.ThreadCPUUsage(), 0) << "second call within 700 ms";
    // 1000 ms after the window began, 0.8 s of CPU since the last call:
    // 8,000,000 / 1000 / 100 / 2 = 40.
    m.ms += 800;
    m.thread += 8'000'000;
    EXPECT_EQ(m.usage.ThreadCPUUsage(), 40);
    // The window restarted; nothing used since.
    m.ms += 900;
    EXPECT_EQ(m.usage.ThreadCPUUsage(), 0);
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, 1.5 gives 2 and 0.5 gives 0. A CPU
// counter that runs backwards by 50,000 gives -0.25, which rounds to 0.
TEST(CPUUsageTest, HalvesRoundToEven)
{
    // 1000 ms windows: delta / 1000 / 100 / 2 = delta / 200,000.
    const struct {
        int64_t delta;
        int64_t figure;
    } cases[] = {{500'000, 2}, {700'000, 4}, {300'000, 2}, {100'000, 0}, {-50'000, 0}};
    for (const auto& c : cases) {
        TMeter m;
        m.process = 1;
        m.usage.ProcessCPUUsage();
        m.ms += 1000;
        m.process += 1;
        m.usage.ProcessCPUUsage(); // opens the window at this time
        m.ms += 1000;
        m.process += c.delta;
        EXPECT_EQ(m.usage.ProcessCPUUsage(), c.figure) << c.delta;
    }
}

TEST(CPUUsageTest, ThreadAndProcessKeepTheirOwnWindowsAndErrorsGiveZero)
{
    TMeter m;
    m.thread = m.process = 1;
    m.usage.ThreadCPUUsage(); // the thread's window opens at 1000
    m.ms = 2500;
    m.usage.ProcessCPUUsage(); // the process's at 2500
    m.ms = 3000;
    m.thread = m.process = 800'001;
    // The thread's window is 2000 ms old: 800,000 / 2000 / 100 / 2 = 2.
    EXPECT_EQ(m.usage.ThreadCPUUsage(), 2);
    EXPECT_EQ(m.usage.ProcessCPUUsage(), 0) << "its window is 500 ms old";
    // Had the clock not thrown, this call would give 800,000 / 1000 / 100 / 2 = 4, so the 0 does
    // come from the error.
    m.fail = true;
    m.ms += 1000;
    m.thread += 800'000;
    EXPECT_EQ(m.usage.ThreadCPUUsage(), 0);
}

TEST(CPUUsageTest, TheRealSourcesGiveAFigure)
{
    // Without arguments the meter reads the machine's own figures. A first call has nothing to
    // compare with, so no more than a figure that is not negative can be expected.
    TCPUUsage usage;
    EXPECT_GE(usage.ProcessCPUUsage(), 0);
    EXPECT_GE(usage.ThreadCPUUsage(), 0);
}

} // namespace
