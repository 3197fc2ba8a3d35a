#pragma once
// The feed format as the feed-service simulator reads and writes it, written
// from the format itself: tag=value fields ended by 0x01, request frames
// ("8=PLAV1.0", body length, body, signed byte sum), and the shapes a feed
// message travels in (plain, compressed, raw after a marker, blocks).
#include <cstdint>
#include <string>
#include <vector>

namespace feedsim {

constexpr char kEnd = '\x01';
constexpr const char* kProtocol = "PLAV1.0";
// Requests go on channel 10240 + 6214 under the service name; broadcasts on
// 2048 + the service number.
constexpr uint16_t kRequestChannel = 16454;
constexpr uint16_t kBroadcastBase = 2048;
constexpr const char* kServiceName = "PLAV";

struct Field {
    int tag = 0;
    std::string value;
};

// Script and command text: '^' is the terminator, "\xNN" any byte.
std::string Unescape(const std::string& text);
// Bytes for a transcript line: printable ASCII as it is, every other byte
// (and '\') as "\xNN", so the line gives the bytes back exactly.
std::string Escape(const std::string& bytes);

// The fields of a message that ends with the terminator; empty otherwise.
// A tag is its leading decimal digits; a field without "=" is skipped.
std::vector<Field> Split(const std::string& message);

// Sum of the body bytes taken as signed 8-bit values, truncated modulo 256.
int BodySum(const std::string& body);
// "8=PLAV1.0^9=len^" + body + "10=sum^".
std::string Frame(const std::string& body);
// True for a frame whose length and sum fields agree with its body.
bool CheckFrame(const std::string& frame);

// What a request asks for: its type (tag 35, hexadecimal), its service
// (tag 36, hexadecimal with "0x", else decimal) and its key (tag 55, else 50).
struct Request {
    int type = -1;
    int service = -1;
    std::string key;
};
bool ReadRequest(const std::string& frame, Request& out);

// How a message travels.
enum class Shape { kPlain, kCompressed, kRaw, kBlock, kBadBlock, kGarbage };
bool ShapeByName(const std::string& name, Shape& out);
const char* ShapeName(Shape shape);

// One received bus message of the shape carrying the bodies (each framed
// first, except for kGarbage, which sends its texts as they are). A block
// counts its messages; a bad block announces one message more than it holds.
std::string Carry(Shape shape, const std::vector<std::string>& bodies);

// A framed broadcast of exactly `size` bytes (when it can be that short,
// about 75 bytes with a short symbol):
// type 1 for the service and symbol, the sequence number in tag 34 and the
// sender's clock in tag 60, padded by tag 58.
std::string SizedBroadcast(int service, const std::string& symbol, long sequence, int64_t clockNs, size_t size);

std::string Deflate(const std::string& bytes);

} // namespace feedsim
