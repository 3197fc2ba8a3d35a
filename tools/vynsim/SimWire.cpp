/*
 * Turns byte buffers into bus frames and back, with the cipher, inflate, hex and HTTP head helpers
 * that go with them. ParseFrame works on the front of a buffer that may end anywhere and tells the
 * caller to wait, to give up, or how far to advance before calling again. It leaves the payload as
 * carried; deciphering and inflating are separate steps the caller takes by the frame's flags.
 * Apart from the key a Cipher holds, nothing is kept between calls, and failures come back as
 * return values.
 */
#include "tools/vynsim/SimWire.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <openssl/evp.h>
#include <zlib.h>

namespace vynsim {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint8_t Checksum(const uint8_t* bytes, size_t n)
{
    // A carry out of the low byte is added back in: 0xFF + 0x02 = 0x101 becomes 0x01 + 0x01 =
    // 0x02. It loops because a fold can carry again: 0x1FF gives 0x100, then 0x01. No bytes give
    // 0.
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i) s += bytes[i];
    while (s & 0xFF00) s = (s >> 8) + (s & 0xFF);
    return uint8_t(s);
}

ParseResult ParseFrame(const uint8_t* buf, size_t n, Frame& out, size_t& used)
{
    if (n < kHead) return ParseResult::kNeedMore;
    const size_t len = Le16(buf);
    const size_t subjectLen = buf[12];
    // Tested before waiting for the rest, so an oversized length is refused from the header alone
    // and a caller never buffers toward it. The longest frame is 13 + 255 + 1 + 1381 = 1650 bytes.
    if (len > kMaxCarried) return ParseResult::kBad;
    const size_t total = kHead + subjectLen + 1 + len;
    if (n < total) return ParseResult::kNeedMore;
    // The 0 must stand just where the subject length puts it, and the subject may hold none
    // itself, so it reads the same by length and as a C string.
    if (buf[kHead + subjectLen] != 0 || memchr(buf + kHead, 0, subjectLen)) return ParseResult::kBad;
    out.channel = Le16(buf + 2);
    out.priority = buf[4];
    out.kind = buf[5];
    out.enciphered = buf[6];
    out.compressed = buf[7];
    out.subject.assign(reinterpret_cast<const char*>(buf + kHead), subjectLen);
    out.payload.assign(buf + kHead + subjectLen + 1, buf + total);
    // The checksum byte and the three zero bytes after it, as one word.
    out.checksumOk = Le32(buf + 8) == Checksum(out.payload.data(), out.payload.size());
    // Kept byte for byte so the frame can be passed on unchanged. A wrong checksum still yields
    // kFrame; the caller decides what it means.
    out.raw.assign(buf, buf + total);
    used = total;
    return ParseResult::kFrame;
}

std::vector<uint8_t> BuildFrame(uint16_t channel, const std::string& subject, const std::vector<uint8_t>& payload,
                                uint8_t priority, uint8_t kind, bool enciphered, bool compressed)
{
    std::vector<uint8_t> out;
    out.reserve(kHead + subject.size() + 1 + payload.size());
    PutLe16(out, uint16_t(payload.size()));
    PutLe16(out, channel);
    out.push_back(priority);
    out.push_back(kind);
    out.push_back(enciphered ? 1 : 0);
    out.push_back(compressed ? 1 : 0);
    PutLe32(out, Checksum(payload.data(), payload.size()));
    // The length travels in one byte, so a subject may have at most 255 bytes.
    out.push_back(uint8_t(subject.size()));
    out.insert(out.end(), subject.begin(), subject.end());
    out.push_back(0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

bool RunCipher(bool encrypt, const std::vector<uint8_t>& key, const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || key.size() != 24
        || EVP_CipherInit_ex(ctx.get(), EVP_des_ede3_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1)
        return false;
    // Padding adds 1 to 8 bytes, so 8 bytes of input become 16; the spare 16 leave room for that.
    // The real size is set after the final call, which also checks the padding when deciphering.
    out.resize(in.size() + 16);
    int n = 0, tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), int(in.size())) != 1
        || EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        return false;
    out.resize(size_t(n + tail));
    return true;
}

} // namespace

Cipher::Cipher(const std::vector<uint8_t>& key24) : key_(key24) {}

std::vector<uint8_t> Cipher::Encrypt(const std::vector<uint8_t>& plain) const
{
    std::vector<uint8_t> out;
    // Empty can only mean failure, as padding makes even an empty text 8 bytes long.
    if (!RunCipher(true, key_, plain, out)) out.clear();
    return out;
}

bool Cipher::Decrypt(const std::vector<uint8_t>& data, std::vector<uint8_t>& plain) const
{
    if (data.empty() || data.size() % 8) return false;
    return RunCipher(false, key_, data, plain);
}

bool Inflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    // The most a payload may inflate to; anything longer makes uncompress fail.
    out.resize(65536);
    uLongf len = out.size();
    if (uncompress(out.data(), &len, in.data(), uLong(in.size())) != Z_OK) return false;
    out.resize(len);
    return true;
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    if (hex.size() % 2) return out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        // Checked before stoi, which would take a sign or a space and throws on text without
        // digits.
        if (!isxdigit(uint8_t(hex[i])) || !isxdigit(uint8_t(hex[i + 1]))) return {};
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

long ParseHttpHead(const uint8_t* buf, size_t n, size_t& body)
{
    static const char kEnd[] = "\r\n\r\n";
    const auto* text = reinterpret_cast<const char*>(buf);
    const char* end = std::search(text, text + n, kEnd, kEnd + 4);
    if (end == text + n) return n > 8192 ? -1 : 0;
    std::string head(text, end);
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(tolower(uint8_t(c))); });
    if (lower.rfind("post ", 0) != 0) return -1;
    const size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return -1;
    // 17 is the length of the searched text with its CR LF. Lowering keeps each offset, so a
    // position in `lower` holds in `head`. A value without digits reads as 0.
    body = size_t(strtoul(head.c_str() + at + 17, nullptr, 10));
    return long(end - text) + 4;
}

} // namespace vynsim
