#include "platform/comlite/VersionStamp.h"

#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const std::string& mark = Mark();
    // A stamp may straddle two reads: keep enough of the previous one.
    const std::size_t keep = mark.size() + kMaxVersionStamp + 1;
    constexpr std::size_t kChunk = 1 << 16;
    // Read into the room after what is kept, so nothing but the kept tail is
    // ever copied: the controls checked at every start are megabytes each.
    std::vector<char> buf(keep + kChunk);
    std::size_t have = 0;
    std::string version;
    bool disagree = false;
    bool readError = false;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data() + have, kChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            readError = true;
            break;
        }
        have += std::size_t(n);
        const bool last = n == 0;
        // Marks whose stamp may still be cut off wait for the next read.
        const std::size_t scanEnd = last ? have : (have > keep ? have - keep : 0);
        const char* data = buf.data();
        std::size_t pos = 0;
        // The mark's first byte is rare in binaries; look for it, then for the rest.
        while (pos < scanEnd) {
            const void* hit = std::memchr(data + pos, mark[0], scanEnd - pos);
            if (!hit) break;
            const std::size_t at = std::size_t(static_cast<const char*>(hit) - data);
            std::string found;
            if (at + mark.size() <= have && std::memcmp(data + at, mark.data(), mark.size()) == 0
                && StampAt(data, have, at + mark.size(), found)) {
                if (version.empty()) version = found;
                else if (found != version) disagree = true;
            }
            pos = at + 1;
        }
        std::memmove(buf.data(), buf.data() + scanEnd, have - scanEnd);
        have -= scanEnd;
        if (last) break;
    }
    ::close(fd);
    if (readError || disagree) return {};
    return version;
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
