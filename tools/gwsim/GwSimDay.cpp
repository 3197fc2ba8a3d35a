/*
 * Fills the date placeholders of a text from one date string. SetToday may pin the date;
 * NowUtc8Digits joins the pinned date, or else the clock's, to the clock's time; FillDay works out
 * the contract months from that string. The pinned date is shared state, so both functions that
 * touch it take the lock.
 */
#include "tools/gwsim/GwSimDay.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace gwsim {

namespace {

struct Ymd {
    int y = 0, m = 0, d = 0;
};

std::mutex g_lock;
std::string g_today; // empty: the clock's

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool Parse(const std::string& s, Ymd* out)
{
    // Longer text passes, so FillDay can hand over a full "yyyymmddhhnnss"; SetToday checks the
    // exact length itself.
    if (s.size() < 8) return false;
    for (int i = 0; i < 8; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    const Ymd v{std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)), std::stoi(s.substr(6, 2))};
    if (v.y < 1900 || v.m < 1 || v.m > 12 || v.d < 1 || v.d > DaysIn(v.y, v.m)) return false;
    *out = v;
    return true;
}

// Day of the week, 0 Sunday (Sakamoto's method).
int Weekday(int y, int m, int d)
{
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as the end of the year before, so a leap day takes effect from
    // March on.
    if (m < 3) --y;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

int ThirdWednesday(int y, int m)
{
    // The + 7 keeps the remainder from going negative. June 2024 begins on a Saturday (6): (3 - 6
    // + 7) % 7 is 4, so the first Wednesday is the 5th and the third the 19th.
    const int first = 1 + (3 - Weekday(y, m, 1) + 7) % 7;
    return first + 14;
}

Ymd AddMonths(Ymd v, int n)
{
    // Counting in whole months carries the year: December 2024 plus 1 is 24300, which gives 2025
    // and month 1.
    const int months = v.y * 12 + (v.m - 1) + n;
    return {months / 12, months % 12 + 1, 1};
}

std::string Month(const Ymd& v)
{
    char out[24]; // room for any two ints
    std::snprintf(out, sizeof out, "%04d%02d", v.y, v.m);
    return out;
}

std::string Date(const Ymd& v)
{
    char out[36]; // room for any three ints
    std::snprintf(out, sizeof out, "%04d%02d%02d", v.y, v.m, v.d);
    return out;
}

void ReplaceAll(std::string& s, const std::string& what, const std::string& with)
{
    for (size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += with.size())
        s.replace(at, what.size(), with);
}

} // namespace

bool SetToday(const std::string& yyyymmdd)
{
    Ymd v;
    if (!yyyymmdd.empty() && (yyyymmdd.size() != 8 || !Parse(yyyymmdd, &v))) return false;
    std::lock_guard l(g_lock);
    g_today = yyyymmdd;
    return true;
}

std::string NowUtc8Digits()
{
    // Shifting the clock and then reading it as UTC gives UTC+8 whatever the machine's time zone.
    const auto now = std::chrono::system_clock::now() + std::chrono::hours(8);
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char out[16];
    std::strftime(out, sizeof out, "%Y%m%d%H%M%S", &tm);
    std::lock_guard l(g_lock);
    return g_today.empty() ? std::string(out) : g_today + (out + 8);
}

std::string FillDay(std::string text, const std::string& now)
{
    if (text.find('{') == std::string::npos) return text;
    Ymd today;
    if (!Parse(now, &today)) return text;
    // A month's contracts trade through its third Wednesday and are gone the
    // day after: the nearest month is then the next one.
    Ymd m0 = AddMonths(today, 0);
    // On 19 June 2024 m0 is June; on the 20th it is July, and mp is then June.
    if (today.d > ThirdWednesday(m0.y, m0.m)) m0 = AddMonths(today, 1);
    const Ymd m1 = AddMonths(m0, 1), mp = AddMonths(m0, -1);
    const Ymd last0{m0.y, m0.m, ThirdWednesday(m0.y, m0.m)};
    const Ymd last1{m1.y, m1.m, ThirdWednesday(m1.y, m1.m)};
    ReplaceAll(text, "{yyyymmdd}", now.substr(0, 8));
    if (now.size() >= 14) ReplaceAll(text, "{hhnnss}", now.substr(8, 6));
    ReplaceAll(text, "{mon0}", Month(m0));
    ReplaceAll(text, "{mon1}", Month(m1));
    ReplaceAll(text, "{monp}", Month(mp));
    ReplaceAll(text, "{lastd0}", Date(last0));
    ReplaceAll(text, "{lastd1}", Date(last1));
    return text;
}

} // namespace gwsim
