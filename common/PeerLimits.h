#pragma once
// The bounds on what a peer may send, in one place: every size, count and
// length a peer announces or sends is held to these before anything is
// allocated, read or written. Each is set well above the largest day seen
// (the sample day's files are under 1 KB; the loader's benchmark day of
// 80,000 option series makes a 12.8 MB option file).
#include <QtGlobal>

namespace peerlimits {

// One line of a loader reply. A login reply carries every account on one
// line, so this is far above any record.
inline constexpr qint64 kMaxLineBytes = qint64(8) << 20;
// One record of a reference file (the longest real ones are 206 characters).
inline constexpr qint64 kMaxRecordBytes = qint64(64) << 10;
// One reference file, as answered or as unpacked from the archive.
inline constexpr qint64 kMaxRefFileBytes = qint64(128) << 20;
// The archive's length as its header announces it ("FILE n").
inline constexpr qint64 kMaxArchiveBytes = qint64(256) << 20;
// What an archive may unpack to in all, and how many entries it may hold
// (a day has a dozen files).
inline constexpr qint64 kMaxUnpackedBytes = qint64(512) << 20;
inline constexpr qint64 kMaxArchiveEntries = 1000;
// Accounts in one login answer.
inline constexpr qint64 kMaxLoginAccounts = 20000;
// A body fetched into a file by DownloadUrlToFile (the day's archive, lists).
inline constexpr qint64 kMaxDownloadBytes = qint64(256) << 20;

// Report records a stream holds past a gap in its line numbers, waiting for
// the lines before them. Records come in line order, so a gap is a fault of
// the gateway; a few seconds of the heaviest day (200,000 records) fit.
inline constexpr qint64 kMaxHeldReports = 2000;
// Watchdog ticks (100 ms) a gap may stay open with no line filling it before
// the stream asks again from the end of its unbroken run.
inline constexpr int kReportGapTicks = 30;

// Windows one saved window set (or "X5Bests.ini") opens. Each is a whole
// ladder with its timers and quote subscription, and a set comes from a
// file that the settings import may have handed over; no screen shows
// more than a few dozen.
inline constexpr qint64 kMaxSetWindows = 64;

} // namespace peerlimits
