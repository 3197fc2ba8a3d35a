// The crash reporter: the stack noted at each throw, and the reports that
// terminate and the fatal signals write to the log before the process ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include "platform/crashreport/CrashReport.h"

// Named and exported, so the stack noted at the throw can be seen to start here.
[[gnu::noinline]] void CrashReportTestThrower() { throw std::runtime_error("thrown here"); }

namespace {

// A log that was never written reads as empty text, which then fails the searches for its parts.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CrashReport, TheStackOfAThrowIsTheThrowersAfterItIsCaught)
{
    try {
        CrashReportTestThrower();
    } catch (const std::exception&) {
        // Asked inside the handler, while the exception is still current. The answer is the thrown
        // type, not the base class it is caught as.
        EXPECT_EQ(CurrentExceptionType(), "std::runtime_error");
    }
    // Read after the handler has ended, so the stack must have been stored at the throw; by now
    // the thrower's frame is gone.
    const std::string trace = ThrownBacktrace();
    // Searching backwards from position 0 can only match at the very start, so this checks what
    // the text begins with.
    EXPECT_EQ(trace.rfind("#0 ", 0), 0u) << trace;
    EXPECT_NE(trace.find("CrashReportTestThrower"), std::string::npos) << trace;
    // Only the type and the message are passed in; the stack comes from the throw noted last.
    const std::string report = ExceptionReport("std::runtime_error", "thrown here");
    EXPECT_NE(report.find("Exception class: std::runtime_error\nException message: thrown here\n"), std::string::npos);
    EXPECT_NE(report.find("CrashReportTestThrower"), std::string::npos);
}

TEST(CrashReportDeathTest, TerminateAndFatalSignalsWriteTheReportToTheLogBeforeTheEnd)
{
    // The signal column is what must finally end the process: the handlers write their report and
    // still let the signal kill it. Signal numbers are printed with two digits, so 8 shows as 08.
    struct Row {
        const char* name;
        std::function<void()> crash;
        int signo;
        std::vector<std::string> logged;
    } rows[] = {
        {"uncaught",
         [] {
             try {
                 CrashReportTestThrower();
             } catch (...) {
                 std::terminate();
             }
         },
         SIGABRT,
         {"Terminate: an exception nothing caught\r\n", "Exception class: std::runtime_error\r\n",
          "Exception message: thrown here\r\n", "CrashReportTestThrower"}},
        {"segv", [] { raise(SIGSEGV); }, SIGSEGV, {"Fatal signal 11: the call stack follows\r\n"}},
        {"fpe", [] { raise(SIGFPE); }, SIGFPE, {"Fatal signal 08: the call stack follows\r\n"}},
    };
    // The process id keeps test runs at the same time out of each other's folders.
    const std::string dir = std::filesystem::temp_directory_path() / ("crashreport_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const Row& r : rows) {
        const std::string log = dir + "/" + r.name + ".log";
        // The crash runs in a child process. The log path and the handlers are set inside it,
        // which leaves the test program's own signal handling alone, and the log file is how the
        // report gets back.
        EXPECT_EXIT(
            {
                SetCrashLogFile(log);
                InstallCrashHandlers();
                r.crash();
            },
            ::testing::KilledBySignal(r.signo), "")
            << r.name;
        const std::string text = ReadFile(log);
        for (const std::string& part : r.logged)
            EXPECT_NE(text.find(part), std::string::npos) << r.name << "\n" << text;
        // Each line stamped as the program log stamps them.
        EXPECT_EQ(text.size() > 13 ? text.substr(2, 1) + text.substr(5, 1) + text.substr(8, 1) + text.substr(12, 1)
                                   : std::string(),
                  "::. ")
            << r.name << "\n"
            << text;
    }
    std::filesystem::remove_all(dir);
}

// Where the flush hook below writes: the crash log of the running case.
char g_flushLog[512];

TEST(CrashReportDeathTest, TheLogWritersLinesAreFlushedBeforeTheReport)
{
    // Abort has a row of its own because it raises its signal without going through terminate, and
    // the flush must happen on that way too.
    struct Row {
        const char* name;
        void (*crash)();
        int signo;
    } rows[] = {
        {"terminate", [] { std::terminate(); }, SIGABRT},
        {"abort", [] { std::abort(); }, SIGABRT},
        {"segv", [] { raise(SIGSEGV); }, SIGSEGV},
    };
    const std::string dir = std::filesystem::temp_directory_path() / ("crashflush_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const Row& r : rows) {
        const std::string log = dir + "/" + r.name + ".log";
        // The flush hook captures nothing, so it finds its file through this global, which is
        // filled before the child runs.
        std::snprintf(g_flushLog, sizeof g_flushLog, "%s", log.c_str());
        EXPECT_EXIT(
            {
                SetCrashLogFile(log);
                // Stands for the log writer: the lines it had taken.
                SetCrashLogFlush(
                    [] { std::ofstream(g_flushLog, std::ios::app | std::ios::binary) << "taken line\r\n"; });
                InstallCrashHandlers();
                r.crash();
            },
            ::testing::KilledBySignal(r.signo), "")
            << r.name;
        const std::string text = ReadFile(log);
        // The hook's line must be the very first bytes of the log, which holds only if the flush
        // ran before any of the report was written.
        EXPECT_EQ(text.rfind("taken line\r\n", 0), 0u) << r.name << "\n" << text;
        // More text than the hook wrote means that a report followed it.
        EXPECT_GT(text.size(), std::string("taken line\r\n").size()) << r.name;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
