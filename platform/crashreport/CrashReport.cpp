/*
 * Writes a report with a call stack to a log file, or to standard error, when the program
 * terminates on an exception or gets a fatal signal. InstallCrashHandlers and SetCrashLogFile
 * prepare what the handlers need beforehand, in plain globals. OnTerminate can still build its
 * report as strings, while OnFatalSignal keeps to fixed buffers on the stack. Both run the flush
 * callback first, then share OpenLog, WriteLine and CloseLog.
 */
#include "platform/crashreport/CrashReport.h"

#include <cxxabi.h>
#include <algorithm>
#include <execinfo.h>
#include <fcntl.h>
#include <atomic>
#include <signal.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <typeinfo>
#include "platform/crashreport/ThrowTraceState.h"

namespace {

char g_logFile[4096]; // empty: standard error
long g_utcOffsetSecs = 0;
// Atomic, because a handler may read it on one thread while another sets it; null means there is
// nothing to flush.
std::atomic<void (*)()> g_logFlush{nullptr};

void FlushTakenLines()
{
    if (void (*flush)() = g_logFlush.load()) flush();
}

std::string Demangled(const char* name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    // A name that is not a mangled C++ one, such as that of a C function, fails to demangle and is
    // returned unchanged.
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// "module(mangled+0x1c) [0x...]" with the name demangled.
std::string Frame(const char* symbol)
{
    std::string s(symbol);
    const auto open = s.find('(');
    // Searched from the parenthesis on, so a plus sign in the module's path is not taken for the
    // offset. "app(_Z3foov+0x1c) [0x40]" becomes "app(foo()+0x1c) [0x40]"; "app(+0x1c) [0x40]" has
    // no name and stays as it is.
    const auto plus = s.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return s;
    return s.substr(0, open + 1) + Demangled(s.substr(open + 1, plus - open - 1).c_str()) + s.substr(plus);
}

std::string Frames(void* const* frames, int count)
{
    std::string out;
    // The array and its texts are one allocated block, so a single free releases them all. If it
    // could not be allocated, each frame is still listed, as "?".
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    for (int i = 0; i < count; ++i) {
        out += '#' + std::to_string(i) + ' ';
        out += symbols ? Frame(symbols.get()[i]) : std::string("?");
        out += '\n';
    }
    return out;
}

// ---- Writing from the handlers: no allocation, only async-signal-safe calls ----

int OpenLog()
{
    if (!g_logFile[0]) return STDERR_FILENO;
    const int fd = open(g_logFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // A log that cannot be opened sends the report to standard error instead of losing it;
    // CloseLog then leaves that descriptor open.
    return fd < 0 ? STDERR_FILENO : fd;
}

void CloseLog(int fd)
{
    if (fd != STDERR_FILENO) close(fd);
}

void WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= size_t(w);
    }
}

// One line as the program log has it: "hh:nn:ss.zzz " + text + CR LF.
void WriteLine(int fd, const char* text, size_t n)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Seconds since local midnight: 86399 with an offset of 3600 gives 89999, which wraps to 3599,
    // or 00:59:59.
    const long day = (long(ts.tv_sec) + g_utcOffsetSecs) % 86400;
    const long ms = ts.tv_nsec / 1000000;
    const long parts[] = {day / 3600, day / 60 % 60, day % 60};
    // Exactly the 12 characters of the time and a space. There is no terminator, so it must be
    // written by size.
    char stamp[13];
    for (int i = 0; i < 3; ++i) {
        stamp[i * 3] = char('0' + parts[i] / 10);
        stamp[i * 3 + 1] = char('0' + parts[i] % 10);
        stamp[i * 3 + 2] = i < 2 ? ':' : '.';
    }
    stamp[9] = char('0' + ms / 100);
    stamp[10] = char('0' + ms / 10 % 10);
    stamp[11] = char('0' + ms % 10);
    stamp[12] = ' ';
    WriteAll(fd, stamp, sizeof stamp);
    WriteAll(fd, text, n);
    WriteAll(fd, "\r\n", 2);
}

void WriteLines(int fd, const std::string& text)
{
    // Each line of the text gets its own time stamp. A newline at the very end adds no empty line,
    // but an empty line in the middle is written as a bare stamp.
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        WriteLine(fd, text.data() + at, end - at);
        at = end + 1;
    }
}

[[noreturn]] void OnTerminate()
{
    std::string report;
    if (const std::exception_ptr e = std::current_exception()) {
        std::string message;
        try {
            // Thrown again only to reach its message; an exception not derived from std::exception
            // leaves the message empty. Once the catch ends, the original exception is the current
            // one again, and CurrentExceptionType below relies on that.
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            message = x.what();
        } catch (...) {
        }
        report = "Terminate: an exception nothing caught\n" + ExceptionReport(CurrentExceptionType(), message);
    } else {
        report = "Terminate\n" + CurrentBacktrace();
    }
    // Before the report is written, so that whatever the callback writes to the log comes ahead of
    // it.
    FlushTakenLines();
    const int fd = OpenLog();
    WriteLines(fd, report);
    CloseLog(fd);
    // Reported once: the abort that follows is not a second crash.
    signal(SIGABRT, SIG_DFL);
    std::abort();
}

void OnFatalSignal(int signo)
{
    FlushTakenLines();
    const int fd = OpenLog();
    char line[] = "Fatal signal 00: the call stack follows";
    // Overwrites the two zeros in the text: signal 11 gives "11", signal 8 gives "08".
    line[13] = char('0' + signo / 10 % 10);
    line[14] = char('0' + signo % 10);
    WriteLine(fd, line, sizeof line - 1);
    void* frames[crashreport::kMaxFrames];
    // Writes straight to the descriptor without allocating, unlike Frames; these lines therefore
    // carry mangled names and no time stamps.
    backtrace_symbols_fd(frames, backtrace(frames, crashreport::kMaxFrames), fd);
    CloseLog(fd);
    // The handler was reset to the default when it ran: the signal ends the process as it would have.
    raise(signo);
}

// The stamps of the handlers' lines follow the machine's zone, as the log
// writer's do; taken here, as the handlers may not ask for it.
void NoteUtcOffset()
{
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // Seconds east of UTC, 3600 for one hour ahead. A later change of the zone's offset shows only
    // after SetCrashLogFile or InstallCrashHandlers runs again.
    g_utcOffsetSecs = local.tm_gmtoff;
}

} // namespace

std::string ThrownBacktrace()
{
    const crashreport::TThrowTrace& t = crashreport::t_thrown;
    // The first frame is the throw hook itself.
    return t.count > 1 ? Frames(t.frames + 1, t.count - 1) : std::string();
}

std::string CurrentBacktrace()
{
    void* frames[crashreport::kMaxFrames];
    const int n = backtrace(frames, crashreport::kMaxFrames);
    // Frame 0 is this function itself and is left out.
    return n > 1 ? Frames(frames + 1, n - 1) : std::string();
}

std::string CurrentExceptionType()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    // Empty when no exception is being handled on this thread.
    return type ? Demangled(type->name()) : std::string();
}

std::string ExceptionReport(const std::string& type, const std::string& message)
{
    return "Exception class: " + type + "\nException message: " + message + "\nCall stack where it was thrown:\n"
           + ThrownBacktrace();
}

void SetCrashLogFile(const std::string& path)
{
    // At most 4095 bytes are kept, leaving room for the terminator. An empty path switches back to
    // standard error.
    const size_t n = std::min(path.size(), sizeof g_logFile - 1);
    std::memcpy(g_logFile, path.data(), n);
    g_logFile[n] = '\0';
    NoteUtcOffset();
}

void SetCrashLogFlush(void (*flush)()) { g_logFlush.store(flush); }

void InstallCrashHandlers()
{
    // The first backtrace loads the unwinder; not inside a handler.
    void* warm[2];
    backtrace(warm, 2);
    NoteUtcOffset();
    std::set_terminate(OnTerminate);
    // Static, as the kernel uses it long after this function returns. It gives OnFatalSignal room
    // to run when the signal came from an overflowed stack; sigaltstack sets it for the calling
    // thread only.
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    // SA_RESETHAND is what lets the raise at the end of OnFatalSignal end the process instead of
    // entering the handler again.
    sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int signo : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signo, &sa, nullptr);
}
