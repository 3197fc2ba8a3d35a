// The quote control's files, both relative to the current folder (the
// program folder in QEL): the day's log "log/DORQBK_yyyymmdd.log" and the
// status file "Packet_OCX_yyyymmddhhnnss.log" written at deinitialise.
// Times are the program clock (UTC+8), from an injectable UTC source.
// A file that cannot be opened is skipped.
#pragma once

#include <cstdint>

// UTC milliseconds; null means the system clock.
using ControlClock = int64_t (*)();

struct ControlTime {
    int year, month, day, hour, minute, second;
};
ControlTime ControlLocalTime(ControlClock clock);

// Appends "hh:nn:ss - text".
void AppendControlLog(const ControlTime& when, const char* text);

// The fifteen status values in the control's order.
constexpr int kControlStatusValues = 15;
void WriteControlStatusFile(const ControlTime& when, const long (&values)[kControlStatusValues]);
