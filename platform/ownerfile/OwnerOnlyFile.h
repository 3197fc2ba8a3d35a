#pragma once
// The plain C++ libraries' logs name accounts, hosts and ports: they belong
// to the user alone, also when an older run left one readable to others.
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens path with the given open flags (O_CREAT implied), made owner-only
// (0600) whoever created it, as a stream of the given mode; nil when it
// cannot be opened.
inline FILE* OpenOwnerOnly(const char* path, int flags, const char* mode)
{
    const int fd = open(path, flags | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    fchmod(fd, 0600);
    FILE* file = fdopen(fd, mode);
    if (!file) close(fd);
    return file;
}

// For appending, created when missing.
inline FILE* AppendOwnerOnly(const char* path) { return OpenOwnerOnly(path, O_WRONLY | O_APPEND, "a"); }

// For writing, created or emptied.
inline FILE* WriteOwnerOnly(const char* path) { return OpenOwnerOnly(path, O_WRONLY | O_TRUNC, "w"); }
