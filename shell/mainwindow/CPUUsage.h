#pragma once
// CPU meter of the main window's housekeeping and the quick-trade windows:
// the share of CPU time that the calling thread, or the whole process, used
// over a measuring window of at least 700 ms.
#include <cstdint>
#include <functional>

class TCPUUsage {
public:
    // Where the figures come from; tests drive them. Times are CPU time in
    // 100 ns units, the clock is milliseconds of a steady clock.
    struct TSources {
        std::function<int64_t()> NowMs;
        std::function<int64_t()> ThreadCPU;
        std::function<int64_t()> ProcessCPU;
    };
    static constexpr int64_t MinWindowMs = 700;

    TCPUUsage();
    explicit TCPUUsage(TSources sources);

    // The share since the previous call, per the window's length, halved;
    // 0 within the first window, when the window is shorter than 700 ms, when
    // no CPU time was used, and on any error.
    int64_t ThreadCPUUsage();
    int64_t ProcessCPUUsage();

private:
    int64_t Usage(const std::function<int64_t()>& cpu, int64_t& windowStart, int64_t& cpuPrev);

    TSources src_;
    int64_t FdtStartByThread = 0;
    int64_t FdtCPUPrevByThread = 0;
    int64_t FdtStartByProcess = 0;
    int64_t FdtCPUPrevByProcess = 0;
};
