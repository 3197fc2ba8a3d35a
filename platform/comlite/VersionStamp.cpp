#include "platform/comlite/VersionStamp.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace comlite {

namespace {

// Built at run time: a literal copy of the mark in this file would be found
// in every binary that links the reader.
const std::string& Mark()
{
    static const std::string mark = [] {
        std::string m = "qelfileversion";
        for (char& c : m) c = char(c - 'a' + 'A');
        return std::string(1, '\x7f') + m + '\x01';
    }();
    return mark;
}

bool StampChar(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == ','
           || c == ' ' || c == '-' || c == '_';
}

// The version after a mark at `at`; false when what follows is not a whole
// stamp (too long, a stray byte, cut off by the buffer end).
bool StampAt(const char* data, std::size_t size, std::size_t at, std::string& out)
{
    std::size_t i = at;
    out.clear();
    while (i < size && data[i] != '\0') {
        if (!StampChar(static_cast<unsigned char>(data[i])) || out.size() >= kMaxVersionStamp) return false;
        out.push_back(data[i++]);
    }
    return i < size && !out.empty();
}

} // namespace

std::string ReadVersionStamp(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    const std::string& mark = Mark();
    // A stamp may straddle two reads: keep enough of the previous one.
    const std::size_t keep = mark.size() + kMaxVersionStamp + 1;
    std::vector<char> buf;
    std::set<std::string> found;
    char chunk[1 << 16];
    bool readError = false;
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        if (std::ferror(f)) {
            readError = true;
            break;
        }
        buf.insert(buf.end(), chunk, chunk + n);
        const bool last = n == 0 || std::feof(f) != 0;
        // Marks whose stamp may still be cut off wait for the next read.
        const std::size_t scanEnd = last ? buf.size() : (buf.size() > keep ? buf.size() - keep : 0);
        std::size_t pos = 0;
        while (pos < scanEnd) {
            const void* hit = memmem(buf.data() + pos, buf.size() - pos, mark.data(), mark.size());
            if (!hit) break;
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - buf.data());
            if (at >= scanEnd) break;
            std::string version;
            if (StampAt(buf.data(), buf.size(), at + mark.size(), version)) found.insert(version);
            pos = at + 1;
        }
        buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(scanEnd));
        if (last) break;
    }
    std::fclose(f);
    if (readError || found.size() != 1) return {};
    return *found.begin();
}

std::string VersionStampBytes(const std::string& version)
{
    if (version.empty() || version.size() > kMaxVersionStamp) return {};
    for (unsigned char c : version)
        if (!StampChar(c)) return {};
    std::string bytes = Mark() + version;
    bytes.push_back('\0');
    return bytes;
}

} // namespace comlite
