// Builders of feed bytes for the feed tests: '^' written for the
// terminator, zlib streams of a chosen size, and draining a queue.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

#include "feed/PlavDefs.h"
#include "feed/RecvQueue.h"

namespace feedtest {

// The text with every '^' as the terminator byte.
inline std::string Wire(std::string text)
{
    std::replace(text.begin(), text.end(), '^', char(plav::kTerminator));
    return text;
}

inline const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The content deflated by zlib's own compressor.
inline std::string Deflate(const std::string& content)
{
    uLongf size = compressBound(uLong(content.size()));
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, Bytes(content), uLong(content.size())) != Z_OK) return {};
    out.resize(size);
    return out;
}

// A zlib stream of exactly `size` bytes that inflates to the content: the
// content in one stored block after as many empty stored blocks as fill the
// size. Empty when the size cannot be met (size - content - 11 must be a
// multiple of 5).
inline std::string StoredZlib(const std::string& content, size_t size)
{
    const size_t fixed = 2 + 5 + content.size() + 4;
    if (size < fixed || (size - fixed) % 5 != 0 || content.size() > 0xFFFF) return {};
    std::string out = "\x78\x01";
    for (size_t i = 0; i < (size - fixed) / 5; ++i) out += std::string("\x00\x00\x00\xFF\xFF", 5);
    const auto len = uint16_t(content.size());
    out += char(1);
    out += char(len & 0xFF);
    out += char(len >> 8);
    out += char(~len & 0xFF);
    out += char((~len >> 8) & 0xFF);
    out += content;
    const uLong sum = adler32(adler32(0, nullptr, 0), Bytes(content), uInt(content.size()));
    for (int shift = 24; shift >= 0; shift -= 8) out += char((sum >> shift) & 0xFF);
    return out;
}

// A received message that carries the content compressed: the marker, then
// the tag-7 field with the stream, then the terminator.
inline std::string CompressedMessage(const std::string& stream)
{
    return Wire("6=" + std::to_string(stream.size()) + ",Z^7=") + stream + Wire("^");
}

// Every waiting message, oldest first.
inline std::vector<std::string> Drain(CRecvQueue& queue)
{
    std::vector<std::string> out;
    char buf[plav::kSlotSize];
    while (queue.GetUsedCount() > 0) {
        const int n = queue.GetData(buf, sizeof buf);
        out.emplace_back(buf, size_t(std::max(n, 0)));
    }
    return out;
}

} // namespace feedtest
