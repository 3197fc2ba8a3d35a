/*
 * Turns a UTC millisecond clock into UTC+8 date and time fields, which name and stamp two files.
 * Both writers open, write and close within the call, so no file stays open between log lines and
 * a line stamped after midnight lands in the next day's log.
 */
#include "quotectl/ControlFiles.h"
#include "platform/ownerfile/OwnerOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr int64_t kUtc8OffsetMs = 8LL * 3600 * 1000;
constexpr const char* kLogForm = "log/DORQBK_%04d%02d%02d.log";
constexpr const char* kLogLineForm = "%02d:%02d:%02d - %s\n";
constexpr const char* kStatusForm = "Packet_OCX_%04d%02d%02d%02d%02d%02d.log";

int64_t SystemUtcMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

// The offset is added before the split into day and time of day, so 16:30 UTC on the 1st gives
// 00:30 on the 2nd. floor rounds down, which keeps the time of day from going negative before
// 1970.
ControlTime ControlLocalTime(ControlClock clock)
{
    using namespace std::chrono;
    const int64_t utc = clock ? clock() : SystemUtcMs();
    const sys_time<milliseconds> t{milliseconds(utc + kUtc8OffsetMs)};
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> hms{t - day};
    return ControlTime{int(ymd.year()),          int(unsigned(ymd.month())), int(unsigned(ymd.day())),
                       int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count())};
}

void AppendControlLog(const ControlTime& when, const char* text)
{
    char path[64];
    snprintf(path, sizeof path, kLogForm, when.year, when.month, when.day);
    // The log names the feed's host and port.
    FILE* file = AppendOwnerOnly(path);
    if (!file) return;
    // text is an argument of the %s, so percent signs in it are written as they are.
    fprintf(file, kLogLineForm, when.hour, when.minute, when.second, text);
    fclose(file);
}

void WriteControlStatusFile(const ControlTime& when, const long (&v)[kControlStatusValues])
{
    char path[64];
    // The name goes down to the second, so two calls within one second use the same name.
    snprintf(path, sizeof path, kStatusForm, when.year, when.month, when.day, when.hour, when.minute, when.second);
    // Beside the program's logs, which belong to the user alone.
    FILE* file = WriteOwnerOnly(path);
    if (!file) return;
    fprintf(file, "VYNAPIQueue:%ld Used:%ld Full:%ld\n", v[0], v[1], v[2]);
    fprintf(file, "DORQAPITotalCountsOfTXQueue:%ld Used:%ld Full:%ld\n", v[3], v[4], v[5]);
    fprintf(file, "DORQAPITotalCountsOfBCQueue:%ld Used:%ld Full:%ld\n", v[6], v[7], v[8]);
    fprintf(file, "DORQAPICountsOfDisconnected:%ld DORQAPIDateOfStarted:%ld_%ld\n", v[9], v[10], v[11]);
    fprintf(file, "OCXTotalCountsOfQueue:%ld Used:%ld Full:%ld\n", v[12], v[13], v[14]);
    fclose(file);
}
