// Fuzz target: the version-stamp reader over a whole file, as it reads a
// component fetched from the update server.
//
// Input: the file's bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/comlite/VersionStamp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("stamp", MFD_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t w = write(fd, data + done, size - done);
        if (w <= 0) break;
        done += size_t(w);
    }
    const std::string version = comlite::ReadVersionStamp("/proc/self/fd/" + std::to_string(fd));
    close(fd);
    // What it gives back is always something a stamp may hold.
    if (!version.empty() && comlite::VersionStampBytes(version).empty()) __builtin_trap();
    return 0;
}
