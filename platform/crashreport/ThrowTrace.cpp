// The throw hook. Kept alone, away from <cxxabi.h>, whose declaration of
// __cxa_throw this definition replaces.
#include <dlfcn.h>
#include <execinfo.h>
#include <cstdlib>
#include "platform/crashreport/ThrowTraceState.h"

namespace crashreport {
thread_local TThrowTrace t_thrown;
}

// Every throw of the process passes here first (the executable's symbol
// comes before the runtime's), then goes on to the runtime.
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*))
{
    using TThrow = void (*)(void*, void*, void (*)(void*));
    static const TThrow next = reinterpret_cast<TThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    crashreport::t_thrown.count = backtrace(crashreport::t_thrown.frames, crashreport::kMaxFrames);
    if (!next) std::abort();
    next(object, type, destroy);
    std::abort(); // the runtime's throw does not come back
}
