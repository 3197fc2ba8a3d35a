#pragma once
// The bus wire format as the simulator reads and writes it, written from the
// format itself: 13-byte header (length, channel, priority, kind, cipher and
// deflate flags, checksum byte, three zero bytes, subject length), subject,
// a 0, payload; all numbers little-endian.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vynsim {

constexpr size_t kHead = 13;
constexpr size_t kMaxCarried = 1381;
constexpr uint16_t kChanNegotiate = 1;
constexpr uint16_t kChanList = 2;
constexpr uint16_t kChanReset = 7;
constexpr uint16_t kChanKick = 8;
constexpr uint16_t kChanBeat = 10;
constexpr uint16_t kChanAccount = 1104;
constexpr uint16_t kChanDirectory = 1025;
constexpr uint16_t kChanVersion = 1029;
constexpr uint16_t kChanUsage = 1030;
constexpr uint16_t kChanGroup = 1031;
constexpr const char* kDirectorySubject = "_DSP_00000";
constexpr const char* kRequestSubject = "_CMD_API";
constexpr const char* kVersionReportSubject = "_CMD_MVC";
constexpr const char* kUsageReportSubject = "_CMD_MAC";
// Subscribing this subject takes every subject of the channel.
constexpr const char* kAnySubject = "0xFFFF";

struct Frame {
    uint16_t channel = 0;
    uint8_t priority = 0;
    uint8_t kind = 0;
    uint8_t enciphered = 0;
    uint8_t compressed = 0;
    bool checksumOk = false; // control packets carry none
    std::string subject;
    std::vector<uint8_t> payload; // as carried
    std::vector<uint8_t> raw;     // the whole frame
};

uint16_t Le16(const uint8_t* p);
uint32_t Le32(const uint8_t* p);
void PutLe16(std::vector<uint8_t>& out, uint16_t v);
void PutLe32(std::vector<uint8_t>& out, uint32_t v);

// End-around byte sum folded into one byte.
uint8_t Checksum(const uint8_t* bytes, size_t n);

enum class ParseResult { kNeedMore, kFrame, kBad };
// Reads one frame from the front of `buf`; `used` is its size on kFrame.
ParseResult ParseFrame(const uint8_t* buf, size_t n, Frame& out, size_t& used);

// A frame with a correct checksum; a length above what the wire carries is
// written as given (the oversize fault uses that).
std::vector<uint8_t> BuildFrame(uint16_t channel, const std::string& subject, const std::vector<uint8_t>& payload,
                                uint8_t priority = 1, uint8_t kind = 0, bool enciphered = false,
                                bool compressed = false);

// Triple DES, three keys, ECB, PKCS#5 padding.
class Cipher {
public:
    explicit Cipher(const std::vector<uint8_t>& key24);
    std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& plain) const;
    // False when the length is no whole number of blocks or the padding is wrong.
    bool Decrypt(const std::vector<uint8_t>& data, std::vector<uint8_t>& plain) const;

private:
    std::vector<uint8_t> key_;
};

bool Inflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out);

// "A1B2..." → bytes; empty on a bad text.
std::vector<uint8_t> FromHex(const std::string& hex);

// The HTTP head before a packet: its length once complete, 0 when more is
// needed, -1 when it is malformed; `body` gets the Content-Length value.
long ParseHttpHead(const uint8_t* buf, size_t n, size_t& body);

} // namespace vynsim
