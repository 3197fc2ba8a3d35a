#pragma once
// The program starting itself again from its folder. The new program is told
// which process it replaces and waits for that one to end before the
// one-per-folder rule, which would otherwise end the new one.
#include <QString>

// Names the process that started this one as its replacement.
inline constexpr const char* kRestartOfVar = "QEL_RESTART_OF";
// How long a replacement waits for the old program to end.
inline constexpr int kRestartWaitMs = 30000;

// Makes exeDir (with its trailing "/") the working folder and starts the
// program file there, detached, with that folder as its working folder.
// False (and logged) when it could not be started.
bool StartQelAgain(const QString& exeDir);

// In a replacement: waits, at most timeoutMs, while the process it replaces
// still runs the same program file (ownPath); then forgets it. Nothing for
// a program started otherwise. True when this start replaces a program.
bool WaitForReplacedProcess(const QString& ownPath, int timeoutMs = kRestartWaitMs);
