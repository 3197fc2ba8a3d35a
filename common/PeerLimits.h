#pragma once
// The bounds on what a peer may send, in one place: every size, count and
// length a peer announces or sends is held to these before anything is
// allocated, read or written. Each is set well above the largest day seen
// (the sample day's files are under 1 KB; the loader's benchmark day of
// 80,000 option series makes a 12.8 MB option file). Plain C++ (long long
// is qint64), so the Qt-free bus client reads it too.

namespace peerlimits {

// One line of a loader reply. A login reply carries every account on one
// line, so this is far above any record.
inline constexpr long long kMaxLineBytes = 8LL << 20;
// One record of a reference file (the longest real ones are 206 characters).
inline constexpr long long kMaxRecordBytes = 64LL << 10;
// One reference file, as answered or as unpacked from the archive.
inline constexpr long long kMaxRefFileBytes = 128LL << 20;
// The archive's length as its header announces it ("FILE n").
inline constexpr long long kMaxArchiveBytes = 256LL << 20;
// What an archive may unpack to in all, and how many entries it may hold
// (a day has a dozen files).
inline constexpr long long kMaxUnpackedBytes = 512LL << 20;
inline constexpr long long kMaxArchiveEntries = 1000;
// Accounts in one login answer, and sub-accounts in one sub-account answer
// ("subacclogin").
inline constexpr long long kMaxLoginAccounts = 20000;
// A body fetched into a file by DownloadUrlToFile (the day's archive, lists).
inline constexpr long long kMaxDownloadBytes = 256LL << 20;

// Windows one saved window set (or "X5Bests.ini") opens. Each is a whole
// ladder with its timers and quote subscription, and a set comes from a
// file that the settings import may have handed over; no screen shows
// more than a few dozen.
inline constexpr long long kMaxSetWindows = 64;

} // namespace peerlimits
