#pragma once
// A bus library loaded for a test with dlopen, and its functions looked up
// by name with the types the library's header gives them.
#include <dlfcn.h>
#include <string>

#include "bus/vyntypes.h"

namespace bustest {

class BusLibrary {
public:
    explicit BusLibrary(const std::string& path, int flags = RTLD_NOW | RTLD_LOCAL)
        : handle_(dlopen(path.c_str(), flags))
    {
        if (!handle_) error_ = dlerror();
    }
    ~BusLibrary()
    {
        if (handle_) dlclose(handle_);
    }
    BusLibrary(const BusLibrary&) = delete;
    BusLibrary& operator=(const BusLibrary&) = delete;

    bool ok() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    // The function `name` of the library, typed like `Like`; null when absent.
    template <class Like>
    Like* Fn(const char* name) const
    {
        return handle_ ? reinterpret_cast<Like*>(dlsym(handle_, name)) : nullptr;
    }

private:
    void* handle_;
    std::string error_;
};

#define BUS_FN(lib, name) (lib).Fn<decltype(name)>(#name)

} // namespace bustest
