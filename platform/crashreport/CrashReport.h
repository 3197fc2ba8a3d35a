#pragma once
// The crash reporter. Every throw in the process notes, for its thread, the
// call stack where it was thrown, so the report of an exception caught far
// from there still shows where it came from. Terminate and the fatal
// signals write a report to the program log before the process ends as it
// would have. Frames name their functions where the executable exports its
// symbols (linked with ENABLE_EXPORTS), else module and offset.
#include <string>

// The call stack of the last throw on this thread, one frame a line
// ("#n " + frame), the thrower first; empty before any throw.
std::string ThrownBacktrace();
// The call stack of the caller, in the same form.
std::string CurrentBacktrace();
// Inside a catch: the type of the exception being handled, demangled.
std::string CurrentExceptionType();
// "Exception class: " + type, "Exception message: " + message, then the
// stack where it was thrown, one line each.
std::string ExceptionReport(const std::string& type, const std::string& message);

// The log file the handlers append to (owner-only when they make it);
// until it is set they write to standard error.
void SetCrashLogFile(const std::string& path);
// What the handlers call first, so the lines a log writer has taken stand
// before the report: the program log's writer is still waiting to write them.
void SetCrashLogFlush(void (*flush)());
// Terminate and SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT.
void InstallCrashHandlers();
