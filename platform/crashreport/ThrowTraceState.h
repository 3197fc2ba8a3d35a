#pragma once
// The stack of the last throw on this thread, shared by the throw hook and
// the reports.
namespace crashreport {

inline constexpr int kMaxFrames = 64;

struct TThrowTrace {
    void* frames[kMaxFrames];
    int count = 0;
};

extern thread_local TThrowTrace t_thrown;

} // namespace crashreport
