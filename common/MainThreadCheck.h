#pragma once
// Debug builds check that the model is changed on the main thread only: the
// entry points that file orders in books, write order statuses, update
// positions and fill the instrument lists call QEL_ASSERT_MAIN_THREAD().
// Release builds compile the check away.
#include <QtGlobal>

// True on the application object's thread; without an application object,
// on the thread that ran the program's static initialisation (the thread
// main() starts on).
bool OnMainThread();
// Names the function on stderr and aborts.
[[noreturn]] void MainThreadViolated(const char* function);

#ifdef NDEBUG
#define QEL_ASSERT_MAIN_THREAD() static_cast<void>(0)
#else
#define QEL_ASSERT_MAIN_THREAD() (OnMainThread() ? static_cast<void>(0) : MainThreadViolated(Q_FUNC_INFO))
#endif
