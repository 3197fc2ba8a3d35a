#pragma once
// What the widget benches share: one offscreen application for the process
// and the calling thread's processor time.
#include <QApplication>
#include <ctime>
#include <memory>

inline QApplication& BenchApp(const char* name)
{
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    // Never destroyed: at exit Qt's own statics are already gone, and the
    // application's destructor would crash the process after the figures.
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

inline double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
