#pragma once
// The file version a component carries in its own bytes, stamped when it is
// built, and the reader that finds it again in any file, whatever its format.
#include <string>

// Puts the stamp into the binary being built; once per library or program
// (a second one is a duplicate symbol). The version is a string literal.
#define COMLITE_VERSION_STAMP(version)                                                                                 \
    extern "C" __attribute__((used, visibility("hidden"))) const char comlite_file_version_stamp[] = "\x7f"            \
                                                                                                     "QELFILEVERSION"  \
                                                                                                     "\x01" version;

namespace comlite {

// Longest version text a stamp may hold.
constexpr std::size_t kMaxVersionStamp = 63;

// The version stamped into the file. Empty when the file is missing or
// unreadable, carries no stamp, or carries stamps that disagree.
std::string ReadVersionStamp(const std::string& path);

// The bytes the stamp macro puts into a binary for this version; empty when
// the version is too long or holds a character a stamp may not.
std::string VersionStampBytes(const std::string& version);

} // namespace comlite
