#pragma once
// The sample day moved to a date. The answer files, the report-stream files
// and the XML gateway's queued texts name the trading date and the contract
// months by placeholders, filled from one date: UTC+8 today, or the date
// given with --today. The month and date placeholders are as wide as the
// fields they fill, so fixed-width lines keep their columns.
//
//   {yyyymmdd}   the date                  {hhnnss}  the time now (UTC+8)
//   {mon0}       the nearest contract month, yyyymm: the date's month
//                through its third Wednesday (its last trading day), the
//                next month after it
//   {mon1}       the month after {mon0}    {monp}    the month before it
//   {lastd0}     the last trading day of {mon0}: its third Wednesday
//   {lastd1}     the last trading day of {mon1}: its third Wednesday
#include <string>

namespace gwsim {

// Sets the sample day's date ("yyyymmdd"; empty: the clock's again); false,
// and nothing set, when it is no date.
bool SetToday(const std::string& yyyymmdd);

// "yyyymmddhhnnss": the sample day's date and the UTC+8 time now.
std::string NowUtc8Digits();

// The placeholders of text filled for now ("yyyymmddhhnnss", or just
// "yyyymmdd" when no time is wanted).
std::string FillDay(std::string text, const std::string& now);

} // namespace gwsim
