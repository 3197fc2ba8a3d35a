#pragma once
// The plain C++ libraries' logs name accounts, hosts and ports: they belong
// to the user alone, also when an older run left one readable to others.
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens path for appending, created or made owner-only (0600); nil when it
// cannot be opened.
inline FILE* AppendOwnerOnly(const char* path)
{
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    fchmod(fd, 0600);
    FILE* file = fdopen(fd, "a");
    if (!file) close(fd);
    return file;
}

// Opens path for writing, created or emptied, and owner-only (0600); nil
// when it cannot be opened.
inline FILE* WriteOwnerOnly(const char* path)
{
    const int fd = open(path, O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    fchmod(fd, 0600);
    FILE* file = fdopen(fd, "w");
    if (!file) close(fd);
    return file;
}
