/*
 * Measures CPU use as the growth of a CPU-time counter over a stretch of clock time. The thread
 * and process figures share the Usage step, but each has its own window start and previous
 * counter, so reading one does not disturb the other.
 */
#include "shell/mainwindow/CPUUsage.h"

#include <cmath>
#include <ctime>
#include <stdexcept>

namespace {

int64_t ClockMs(clockid_t id)
{
    timespec ts{};
    if (clock_gettime(id, &ts) != 0) throw std::runtime_error("clock_gettime");
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t Clock100ns(clockid_t id)
{
    timespec ts{};
    if (clock_gettime(id, &ts) != 0) throw std::runtime_error("clock_gettime");
    return int64_t(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
}

} // namespace

TCPUUsage::TCPUUsage()
    : TCPUUsage(TSources{[] { return ClockMs(CLOCK_MONOTONIC); }, [] { return Clock100ns(CLOCK_THREAD_CPUTIME_ID); },
                         [] { return Clock100ns(CLOCK_PROCESS_CPUTIME_ID); }})
{
}

TCPUUsage::TCPUUsage(TSources sources) : src_(std::move(sources)) {}

int64_t TCPUUsage::ThreadCPUUsage() { return Usage(src_.ThreadCPU, FdtStartByThread, FdtCPUPrevByThread); }

int64_t TCPUUsage::ProcessCPUUsage() { return Usage(src_.ProcessCPU, FdtStartByProcess, FdtCPUPrevByProcess); }

int64_t TCPUUsage::Usage(const std::function<int64_t()>& cpu, int64_t& windowStart, int64_t& cpuPrev)
{
    try {
        const int64_t now = src_.NowMs();
        const int64_t cpuNow = cpu();
        int64_t result = 0;
        int64_t elapsed = 0;
        if (windowStart > 0 && cpuPrev > 0) {
            elapsed = now - windowStart;
            // With 5,000,000 units used over 1,000 ms the result is 5,000,000 / 1,000 / 100 / 2 =
            // 25.
            const int64_t delta = cpuNow - cpuPrev;
            // 100 ns per ms is 10,000; /100 makes a percentage, /2 is the meter's own.
            if (elapsed >= MinWindowMs && delta > 0)
                result = int64_t(std::nearbyint(double(delta) / double(elapsed) / 100.0 / 2.0));
        }
        // An elapsed of 0 means a first call or a clock that has not moved on; a window shorter
        // than the minimum keeps its start.
        if (elapsed <= 0 || elapsed >= MinWindowMs) windowStart = now;
        cpuPrev = cpuNow;
        return result;
    } catch (const std::exception&) {
        // A clock that fails throws before either stored value changes, so the next call measures
        // from the same start.
        return 0;
    }
}
