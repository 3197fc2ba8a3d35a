// The bus libraries' diagnostic log.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bus/VYNInternal.h"
#include "platform/ownerfile/OwnerOnlyFile.h"

namespace {

constexpr const char* kLogFolder = "/log";
constexpr const char* kFilePrefix = "VYNDebug";
constexpr const char* kFileSuffix = ".log";
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kKeepDays = 30;
// Includes the newline and the terminator.
constexpr size_t kMaxLine = 1024;

} // namespace

std::string BusProgramFolder()
{
    char buf[4096];
    // readlink writes no terminator, so the string is built from the returned length.
    // "/opt/app/prog" gives "/opt/app"; if the link cannot be read, the current folder stands in.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

namespace {

// Takes both kinds of separator: "bus/VYNDebug.cpp" gives "VYNDebug.cpp".
const char* BaseName(const char* file)
{
    const char* name = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

bool SameDay(const BusDateTime& a, const BusDateTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool IsLogFileName(const char* name)
{
    const size_t len = strlen(name);
    const size_t pre = strlen(kFilePrefix), suf = strlen(kFileSuffix);
    // The length test keeps prefix and suffix from overlapping and name + len - suf inside the
    // name. What stands between them is not checked.
    return len >= pre + suf && strncmp(name, kFilePrefix, pre) == 0 && strcmp(name + len - suf, kFileSuffix) == 0;
}

// Rounds down where plain division rounds toward zero: -1 by 1000 gives -1, not 0. One is taken
// off when there is a remainder and the signs differ.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

} // namespace

VYNDebug::VYNDebug(std::string programFolder) : folder_(std::move(programFolder))
{
    const std::string dir = folder_ + kLogFolder;
    // The log holds the adapter's address and the feed host: owner only.
    mkdir(dir.c_str(), 0700);
    // One reading serves both calls, so the sweep and the file name agree on the moment.
    const int64_t now = BusUtcNowMs();
    RemoveOldLogs(now);
    OpenFor(BusLocalTime(now));
}

VYNDebug::~VYNDebug()
{
    std::lock_guard guard(lock_);
    if (file_ && fclose(file_) != 0) printf("The file 'data' was not closed\n");
    file_ = nullptr;
}

VYNDebug& VYNDebug::Library()
{
    // Built on first use, so code that logs while other static objects are still being set up
    // finds it ready.
    static VYNDebug log(BusProgramFolder());
    return log;
}

namespace {
// The library's log starts (and sweeps old files) when the library loads.
[[maybe_unused]] const bool kLibraryLogStarted = (VYNDebug::Library(), true);
} // namespace

std::string VYNDebug::CurrentPath() const
{
    // WriteLog replaces path_ when the day changes, so the copy is made under the lock.
    std::lock_guard guard(lock_);
    return path_;
}

// file_ must already be closed, and lock_ held once the object is shared. The date is noted even
// if opening fails, so the next attempt comes with the next change of day.
void VYNDebug::OpenFor(const BusDateTime& when)
{
    openDate_ = when;
    char name[64];
    snprintf(name, sizeof name, "/%s_%04d_%02d_%02d%s", kFilePrefix, when.year, when.month, when.day, kFileSuffix);
    path_ = folder_ + kLogFolder + name;
    file_ = AppendOwnerOnly(path_.c_str());
    if (!file_) printf("VYNDebug() open %s error \n", path_.c_str());
}

// Age comes from the file's modification time, not from the date in its name.
void VYNDebug::RemoveOldLogs(int64_t nowUtcMs)
{
    const std::string dir = folder_ + kLogFolder;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    const int64_t nowSec = FloorDiv(nowUtcMs, 1000);
    while (const dirent* e = readdir(d)) {
        if (!IsLogFileName(e->d_name)) continue;
        const std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        // Whole days, truncated: a file of 29 days and 23 hours stays.
        if ((nowSec - int64_t(st.st_mtime)) / kSecondsPerDay >= kKeepDays) unlink(path.c_str());
    }
    closedir(d);
}

void VYNDebug::WriteLog(const char* file, int line, const char* text, int number)
{
    std::lock_guard guard(lock_);
    const int64_t nowMs = BusUtcNowMs();
    const BusDateTime now = BusLocalTime(nowMs);
    // The first line written on another day moves the log on: the old file is closed, old logs are
    // swept and the new day's file is opened, all before the line is formatted.
    if (!SameDay(now, openDate_)) {
        if (file_) fclose(file_);
        file_ = nullptr;
        RemoveOldLogs(nowMs);
        OpenFor(now);
    }

    char stamp[16];
    snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", now.hour, now.minute, now.second, now.millisecond);
    if (!text) text = "";
    char out[kMaxLine];
    // Receives the length the full line would have had, not what fitted. A line of 1500 leaves
    // 1023 characters in out, and the last of them, at index 1022, is then turned into the
    // newline.
    int n;
    if (!file) {
        n = number == 0 ? snprintf(out, sizeof out, "%s -- %s\n", stamp, text)
                        : snprintf(out, sizeof out, "%s -- %s,  %d\n", stamp, text, number);
    } else {
        const char* name = BaseName(file);
        n = number == 0
                ? snprintf(out, sizeof out, "%s -- file: %s line: %d : %s\n", stamp, name, line, text)
                : snprintf(out, sizeof out, "%s -- file: %s line: %d : %s,  %d\n", stamp, name, line, text, number);
    }
    // A cut line still ends its line.
    if (n >= int(sizeof out)) out[sizeof out - 2] = '\n';
    if (file_) {
        fputs(out, file_);
        fflush(file_);
    }
}
