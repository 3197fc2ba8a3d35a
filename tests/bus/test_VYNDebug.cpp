/*
 * Drives VYNDebug against a temporary folder and a clock the tests set by hand, then looks at the
 * files it leaves. The fixture installs the clock before a test body runs, so a VYNDebug made
 * there already takes its day from now_. Moving now_ between two WriteLog calls plays the change
 * of day without waiting. File ages are set through modification times measured back from the same
 * clock, so now_ must be set before a file is aged.
 */
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "tests/bus/BusTestSupport.h"
#include "bus/VYNInternal.h"

namespace fs = std::filesystem;
using bustest::ReadFile;
using bustest::Utc8Ms;

namespace {

// The LL keeps the arithmetic in 64 bits: 30 days are 2592000000 ms, more than a 32-bit int holds.
constexpr int64_t kDayMs = 86400LL * 1000;
constexpr int64_t kHourMs = 3600LL * 1000;

class VYNDebugTest : public ::testing::Test {
protected:
    // The lambda reads now_ at each call, so a later assignment to now_ takes effect at once.
    VYNDebugTest() : clock_([this] { return now_.load(); }) {}

    std::string LogDir() const { return dir_.path() + "/log"; }
    std::string LogFile(const char* name) const { return LogDir() + "/" + name; }

    // A file last written `ageMs` before the test clock's now.
    void MakeFile(const std::string& path, int64_t ageMs) const
    {
        fs::create_directories(LogDir());
        // Opening for write creates an empty file; one that exists keeps its content and only gets
        // a new age.
        if (!fs::exists(path)) fclose(fopen(path.c_str(), "w"));
        SetAge(path, ageMs);
    }
    void SetAge(const std::string& path, int64_t ageMs) const
    {
        const int64_t t = now_.load() - ageMs;
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = t / 1000;
        // The rest below a second goes from milliseconds to nanoseconds: 900 ms become 900000000.
        times[0].tv_nsec = times[1].tv_nsec = (t % 1000) * 1000000;
        // ASSERT leaves only this helper, so the calling test runs on after a failure here.
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    bustest::TempDir dir_;
    // Declared before clock_, so it is built before the clock that reads it and destroyed after
    // it.
    std::atomic<int64_t> now_{Utc8Ms(2024, 3, 9, 10, 0, 0, 0)};
    ScopedBusClock clock_;
};

} // namespace

TEST_F(VYNDebugTest, OldFilesGoAtStartFromThirtyWholeDays)
{
    // Age is the file's modification time in whole days, not the date in its name: VYNDebug.log
    // has no date and still goes. One hour short of 30 days counts as 29 and stays. A different
    // prefix or extension keeps a file whatever its age.
    struct Case {
        const char* name;
        int64_t ageMs;
        bool kept;
    };
    const Case cases[] = {
        {"VYNDebug_2024_02_08.log", 30 * kDayMs, false},
        {"VYNDebug_2024_01_01.log", 45 * kDayMs, false},
        {"VYNDebug_2024_02_09.log", 30 * kDayMs - kHourMs, true},
        {"VYNDebug_2024_02_10.log", 29 * kDayMs, true},
        {"VYNDebug_2024_03_08.log", kDayMs, true},
        {"VYNDebug.log", 31 * kDayMs, false},
        {"other_2024_01_01.log", 40 * kDayMs, true},
        {"VYNDebug_2024_01_01.txt", 40 * kDayMs, true},
    };
    for (const Case& c : cases) MakeFile(LogFile(c.name), c.ageMs);
    fs::create_directories(LogFile("VYNDebug_folder.log"));
    // Name and age both match the sweep, so being a folder is all that keeps it.
    SetAge(LogFile("VYNDebug_folder.log"), 40 * kDayMs);

    VYNDebug log(dir_.path());
    for (const Case& c : cases) EXPECT_EQ(fs::exists(LogFile(c.name)), c.kept) << c.name;
    EXPECT_TRUE(fs::is_directory(LogFile("VYNDebug_folder.log"))) << "folders are never deleted";
    EXPECT_EQ(log.CurrentPath(), LogFile("VYNDebug_2024_03_09.log"));
}

// The log holds the adapter's address and the feed host and port: owner
// only, in a folder of its own made owner only, a file of an older run too.
TEST_F(VYNDebugTest, TheLogIsOwnerOnly)
{
    // The mask keeps the permission and special bits and drops the file type; -1 for a failed stat
    // can equal no expected mode.
    auto mode = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    {
        // The block ends this logger before the file's mode is changed, so the second one has to
        // open a file that already exists.
        VYNDebug log(dir_.path());
        log.WriteLog(nullptr, 0, "mac 00:11:22:33:44:55", 0);
        EXPECT_EQ(mode(LogDir()), 0700);
        EXPECT_EQ(mode(log.CurrentPath()), 0600);
    }
    const std::string older = LogFile("VYNDebug_2024_03_09.log");
    // The mode given when opening applies only to a file being created, so an existing 0644 file
    // shows whether the logger tightens it itself.
    ASSERT_EQ(chmod(older.c_str(), 0644), 0);
    VYNDebug log(dir_.path());
    log.WriteLog(nullptr, 0, "again", 0);
    EXPECT_EQ(log.CurrentPath(), older);
    EXPECT_EQ(mode(older), 0600);
}

TEST_F(VYNDebugTest, NewDayOpensANewFileAndSweepsAgain)
{
    now_ = Utc8Ms(2024, 3, 9, 23, 59, 59, 900);
    // 29 whole days old now, 30 once the day turns.
    const std::string aging = LogFile("VYNDebug_2024_02_09.log");
    // The file is 100 ms short of 30 days here. At 00:00:00.050 the clock has moved 150 ms, which
    // makes it 30 days and 50 ms.
    MakeFile(aging, 30 * kDayMs - 100);

    VYNDebug log(dir_.path());
    log.WriteLog(nullptr, 0, "before midnight", 0);
    EXPECT_TRUE(fs::exists(aging));

    now_ = Utc8Ms(2024, 3, 10, 0, 0, 0, 50);
    log.WriteLog(nullptr, 0, "after midnight", 0);
    log.WriteLog(nullptr, 0, "again", 0);

    EXPECT_EQ(ReadFile(LogFile("VYNDebug_2024_03_09.log")), "23:59:59.900 -- before midnight\n");
    EXPECT_EQ(ReadFile(LogFile("VYNDebug_2024_03_10.log")), "00:00:00.050 -- after midnight\n00:00:00.050 -- again\n");
    EXPECT_FALSE(fs::exists(aging)) << "swept at the first line of the new day";
}

TEST_F(VYNDebugTest, DayFollowsUtcPlusEight)
{
    // 16:30 UTC is already the next day at UTC+8.
    now_ = Utc8Ms(2024, 12, 31, 23, 0, 0, 0);
    // Made on 31 December, so the line written after the clock moves must switch files by itself.
    VYNDebug log(dir_.path());
    now_ = Utc8Ms(2025, 1, 1, 0, 30, 0, 0);
    log.WriteLog(nullptr, 0, "new year", 0);
    EXPECT_EQ(ReadFile(LogFile("VYNDebug_2025_01_01.log")), "00:30:00.000 -- new year\n");
}

TEST_F(VYNDebugTest, LineForms)
{
    now_ = Utc8Ms(2024, 3, 9, 8, 5, 7, 42);
    VYNDebug log(dir_.path());
    // A null file name leaves out the file and line part, and a number of 0 is not printed. Paths
    // are cut after the last slash or backslash, and a null text becomes an empty one.
    log.WriteLog(nullptr, 0, "plain", 0);
    log.WriteLog(nullptr, 0, "with number", -193);
    log.WriteLog("C:\\src\\NetIO\\STcpClient.cpp", 120, "backslash path", 0);
    log.WriteLog("/home/b/bus/NetIO/SMsgIO.cpp", 7, "slash path", 10061);
    log.WriteLog("Plain.cpp", 1, nullptr, 0);
    EXPECT_EQ(ReadFile(log.CurrentPath()), "08:05:07.042 -- plain\n"
                                           "08:05:07.042 -- with number,  -193\n"
                                           "08:05:07.042 -- file: STcpClient.cpp line: 120 : backslash path\n"
                                           "08:05:07.042 -- file: SMsgIO.cpp line: 7 : slash path,  10061\n"
                                           "08:05:07.042 -- file: Plain.cpp line: 1 : \n");
}

TEST_F(VYNDebugTest, LongLinesAreCutButStayLines)
{
    VYNDebug log(dir_.path());
    const std::string text(3000, 'x');
    log.WriteLog(nullptr, 0, text.c_str(), 0);
    log.WriteLog(nullptr, 0, "next", 0);
    const std::string content = ReadFile(log.CurrentPath());
    const size_t firstEnd = content.find('\n');
    // The line is 1023 characters with its newline. The time and separator take 16, so 1006 of the
    // 3000 x remain.
    EXPECT_EQ(firstEnd, 1022u);
    EXPECT_EQ(content.substr(firstEnd + 1), "10:00:00.000 -- next\n");
}

TEST_F(VYNDebugTest, UnwritableFolderLosesLinesOnly)
{
    // A file where the folder should be: nothing can be opened, nothing breaks.
    fclose(fopen(LogDir().c_str(), "w"));
    // Capture starts before the constructor, so an open error printed there or by WriteLog is
    // caught.
    testing::internal::CaptureStdout();
    VYNDebug log(dir_.path());
    log.WriteLog(nullptr, 0, "lost", 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("VYNDebug() open "), std::string::npos);
    EXPECT_NE(out.find(" error \n"), std::string::npos);
}
