#pragma once
// One QEL per program folder: a start from a folder where QEL already runs
// ends at once, silently. Processes are read from /proc.
#include <QString>

// The executable name the rule looks for (exact, case-sensitive).
inline constexpr const char* kQelExeName = "QEL";

// The full path of a process's executable; empty when the process is gone
// or belongs to someone we may not inspect.
QString ProcessExePath(qint64 pid);

// True when another process named exeName runs the executable at ownPath.
// Every such process is compared, so a copy running from another folder does
// not hide one running from this folder. Processes we may not inspect
// (another user's) are passed over.
bool OtherInstanceRunning(const QString& ownPath, qint64 ownPid, const QString& exeName = QString::fromLatin1(kQelExeName));
