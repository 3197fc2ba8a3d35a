#include "common/MainThreadCheck.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
// The first caller fixes it; the initialiser below makes that the thread
// that runs static initialisation, which is the thread main() starts on,
// even when another unit's initialisation asks first.
std::thread::id StartThread()
{
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}
[[maybe_unused]] const std::thread::id g_startThread = StartThread();
} // namespace

bool OnMainThread()
{
    if (const QCoreApplication* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == StartThread();
}

void MainThreadViolated(const char* function)
{
    std::fprintf(stderr, "main thread only: %s called on another thread\n", function);
    std::fflush(stderr);
    std::abort();
}
