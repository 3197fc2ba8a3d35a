// regsvr: loads a control library and runs its registration entry point.
//
//   regsvr [/u] [/s] library
//
// /u unregisters (DllUnregisterServer) instead of registering
// (DllRegisterServer); /s drops the success line. Failures always go to
// standard error. Exit codes: 0 done, 1 bad arguments, 3 the library does
// not load, 4 it has no such entry point, 5 the entry point failed.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitLoad = 3;
constexpr int kExitEntry = 4;
constexpr int kExitFailed = 5;

int Usage()
{
    std::fputs("usage: regsvr [/u] [/s] library\n", stderr);
    return kExitUsage;
}

// The library as an absolute path: dlopen must not search for it, and the
// library registers itself under the name it was loaded by.
std::string Absolute(const std::string& path)
{
    if (!path.empty() && path.front() == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return {};
    return std::string(cwd) + '/' + path;
}

} // namespace

int main(int argc, char** argv)
{
    bool unregister = false;
    bool silent = false;
    std::string library;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "/u" || arg == "/U" || arg == "-u") unregister = true;
        else if (arg == "/s" || arg == "/S" || arg == "-s") silent = true;
        else if (library.empty() && !arg.empty()) library = arg;
        else return Usage();
    }
    if (library.empty()) return Usage();
    const std::string path = Absolute(library);
    if (path.empty()) return Usage();

    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        std::fprintf(stderr, "regsvr: cannot load %s: %s\n", path.c_str(), why ? why : "unknown error");
        return kExitLoad;
    }
    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    using Entry = int32_t (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, entryName));
    if (!entry) {
        std::fprintf(stderr, "regsvr: %s has no entry point %s\n", path.c_str(), entryName);
        dlclose(handle);
        return kExitEntry;
    }
    const int32_t rc = entry();
    dlclose(handle);
    if (rc != 0) {
        std::fprintf(stderr, "regsvr: %s in %s failed: 0x%08X\n", entryName, path.c_str(), uint32_t(rc));
        return kExitFailed;
    }
    if (!silent) std::printf("%s in %s succeeded.\n", entryName, path.c_str());
    return 0;
}
