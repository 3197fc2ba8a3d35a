#pragma once
// One QEL per program folder: a start from a folder where QEL already runs
// ends at once, silently. A lock file in the folder decides, so two starts
// at the same instant cannot both give way and a renamed copy is held back
// too; processes are read from /proc where no lock can be taken.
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
bool OtherInstanceRunning(const QString& ownPath, qint64 ownPid,
                          const QString& exeName = QString::fromLatin1(kQelExeName));

// The lock file in the program folder that one running QEL holds.
inline constexpr const char* kInstanceLockName = "QEL.lock";

enum class TInstanceLock {
    Taken,       // this process holds it until it ends
    Held,        // another process holds it
    Unavailable, // no lock file can be opened (a read-only folder)
};
// Takes the folder's lock (flock) without waiting. A taken lock stays with
// the process; a program it starts does not inherit it.
TInstanceLock TakeInstanceLock(const QString& folder);
