/*
 * Builds framed feed messages from plain bodies and reads request frames back into fields. On the
 * way out Frame adds the length and the sum, and Carry wraps the framed messages in the shape
 * asked for, with Deflate where that shape is compressed. On the way in ReadRequest has CheckFrame
 * test length and sum before it takes a field from Split. The functions share no state that
 * changes, so they can be called in any order.
 */
#include "tools/feedsim/FeedWire.h"

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <zlib.h>

namespace feedsim {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    c = char(tolower(uint8_t(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Leading decimal digits; none read 0.
long Decimal(const std::string& text)
{
    long v = 0;
    for (char c : text) {
        // The bound lets one more digit follow 100000000 at most, so the result stays below
        // 1000000010 and a tag fits an int.
        if (c < '0' || c > '9' || v > 100000000) break;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool AllDigits(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// "0x1A" as hexadecimal, anything else as decimal; -1 when it is neither.
int Number(const std::string& text, bool hexWithoutPrefix)
{
    std::string digits = text;
    bool hex = hexWithoutPrefix;
    // "0x1A" gives 1 * 16 + 10 = 26. A bare "0x" is too short to count as a prefix and fails on
    // its "x".
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        hex = true;
    }
    if (digits.empty() || digits.size() > 6) return -1;
    int v = 0;
    for (char c : digits) {
        const int d = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0) return -1;
        v = v * (hex ? 16 : 10) + d;
    }
    return v;
}

} // namespace

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^') {
            out += kEnd;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0
                   && HexDigit(text[i + 3]) >= 0) {
            out += char(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Escape(const std::string& bytes)
{
    std::string out;
    // Unsigned, so that 0xFF prints as "\xFF"; a signed char would widen to a negative int and
    // print eight digits.
    for (unsigned char c : bytes) {
        if (c > 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::vector<Field> Split(const std::string& message)
{
    std::vector<Field> out;
    // The closing terminator makes each find in the loop below succeed, so end is never npos.
    if (message.empty() || message.back() != kEnd) return out;
    size_t start = 0;
    while (start < message.size()) {
        const size_t end = message.find(kEnd, start);
        const std::string field = message.substr(start, end - start);
        start = end + 1;
        const size_t eq = field.find('=');
        if (eq == std::string::npos) continue;
        // Only the first "=" divides: "58=a=b" is tag 58 with the value "a=b".
        out.push_back({int(Decimal(field.substr(0, eq))), field.substr(eq + 1)});
    }
    return out;
}

int BodySum(const std::string& body)
{
    long sum = 0;
    // The bytes 0xA4 0x40 count as -92 and 64, so their sum is -28.
    for (char c : body) sum += static_cast<signed char>(c);
    return int(sum % 256); // C++ keeps the sign of the sum, as the format wants
}

std::string Frame(const std::string& body)
{
    std::string out = "8=";
    out += kProtocol;
    out += kEnd;
    // The length counts the body's own terminators, and the body has to end with one: "35=1^"
    // becomes "8=PLAV1.0^9=5^35=1^10=215^".
    out += "9=" + std::to_string(body.size()) + kEnd;
    out += body;
    out += "10=" + std::to_string(BodySum(body)) + kEnd;
    return out;
}

bool CheckFrame(const std::string& frame)
{
    const std::vector<Field> fields = Split(frame);
    if (fields.size() < 3 || fields[0].tag != 8 || fields[1].tag != 9 || fields.back().tag != 10) return false;
    // The body runs from after field 9 to the start of the last field.
    const size_t bodyStart = frame.find(kEnd, frame.find(kEnd) + 1) + 1;
    const size_t lastStart = frame.rfind(kEnd, frame.size() - 2) + 1;
    if (lastStart < bodyStart) return false;
    const std::string body = frame.substr(bodyStart, lastStart - bodyStart);
    // Decimal stops quietly at the first other character, so without AllDigits a length of "12x"
    // would pass for 12.
    if (!AllDigits(fields[1].value) || fields[1].value.size() > 5) return false;
    const std::string& sum = fields.back().value;
    const bool negative = !sum.empty() && sum[0] == '-';
    const std::string sumDigits = negative ? sum.substr(1) : sum;
    if (!AllDigits(sumDigits) || sumDigits.size() > 3) return false;
    const long sumValue = negative ? -Decimal(sumDigits) : Decimal(sumDigits);
    return Decimal(fields[1].value) == long(body.size()) && sumValue == BodySum(body);
}

bool ReadRequest(const std::string& frame, Request& out)
{
    out = Request{};
    if (!CheckFrame(frame)) return false;
    std::string key50;
    bool has55 = false;
    for (const Field& f : Split(frame)) {
        if (f.tag == 35) out.type = Number(f.value, true);
        else if (f.tag == 36) out.service = Number(f.value, false);
        else if (f.tag == 55) {
            out.key = f.value;
            // An empty tag 55 still counts as given, so tag 50 does not take its place.
            has55 = true;
        } else if (f.tag == 50) key50 = f.value;
    }
    if (!has55) out.key = key50;
    return out.type >= 0;
}

namespace {

struct ShapeEntry {
    Shape shape;
    const char* name;
};
constexpr ShapeEntry kShapes[] = {
    {Shape::kPlain, "plain"}, {Shape::kCompressed, "compressed"}, {Shape::kRaw, "raw"},
    {Shape::kBlock, "block"}, {Shape::kBadBlock, "badblock"},     {Shape::kGarbage, "garbage"},
};

// The marker and the compressed field around a zlib stream.
std::string Compressed(const std::string& content)
{
    // The length is that of the compressed stream. The stream may hold 0x01 itself, so a reader
    // has to go by this length and not by the next terminator.
    const std::string stream = Deflate(content);
    return "6=" + std::to_string(stream.size()) + ",Z" + kEnd + "7=" + stream + kEnd;
}

std::string BlockContent(const std::vector<std::string>& messages, size_t announced)
{
    std::string out = "5=" + std::to_string(announced) + ",";
    for (const std::string& m : messages) out += std::to_string(m.size()) + ",";
    // Two messages of 30 and 45 bytes give "5=2,30,45,"; announced as three they give
    // "5=3,30,45,40," with nothing behind the last length.
    for (size_t i = messages.size(); i < announced; ++i) out += "40,";
    for (const std::string& m : messages) out += m;
    return out;
}

} // namespace

bool ShapeByName(const std::string& name, Shape& out)
{
    for (const ShapeEntry& e : kShapes)
        if (name == e.name) {
            out = e.shape;
            return true;
        }
    return false;
}

const char* ShapeName(Shape shape)
{
    for (const ShapeEntry& e : kShapes)
        if (e.shape == shape) return e.name;
    return "?";
}

std::string Carry(Shape shape, const std::vector<std::string>& bodies)
{
    std::vector<std::string> framed;
    std::string joined;
    for (const std::string& b : bodies) {
        framed.push_back(Frame(b));
        joined += b;
    }
    // Only garbage and the two blocks use every body; the other shapes carry the first one and
    // give an empty string when there is none.
    switch (shape) {
    case Shape::kGarbage: return joined;
    case Shape::kPlain: return bodies.empty() ? std::string() : framed.front();
    case Shape::kCompressed: return bodies.empty() ? std::string() : Compressed(framed.front());
    case Shape::kRaw:
        if (bodies.empty()) return {};
        return "6=" + std::to_string(framed.front().size()) + ",N" + kEnd + framed.front();
    case Shape::kBlock: return Compressed(BlockContent(framed, framed.size()));
    case Shape::kBadBlock: return Compressed(BlockContent(framed, framed.size() + 1));
    }
    return {};
}

std::string SizedBroadcast(int service, const std::string& symbol, long sequence, int64_t clockNs, size_t size)
{
    char head[96];
    snprintf(head, sizeof head, "35=0x01%c36=0x%02X%c55=", kEnd, unsigned(service), kEnd);
    const std::string fixed =
        head + symbol + kEnd + "34=" + std::to_string(sequence) + kEnd + "60=" + std::to_string(clockNs) + kEnd + "58=";
    // The length and sum fields change width with the pad: try the pads
    // near the estimate, and another pad byte for another sum.
    const size_t bare = Frame(fixed + kEnd).size();
    // Asked for 200 bytes with a bare frame of 80, the estimate is 120 and the pads tried run from
    // 122 down to 110. A longer body can widen the length field, so the pad that fits is often a
    // little below the estimate.
    const size_t estimate = size > bare ? size - bare : 0;
    std::string best = Frame(fixed + kEnd);
    for (long pad = long(estimate) + 2; pad >= 0 && pad >= long(estimate) - 10; --pad) {
        // Another letter shifts the sum by the pad's length, which can change how many characters
        // field 10 takes and so reach a size that one letter misses.
        for (char fill = 'a'; fill <= 'z'; ++fill) {
            std::string out = Frame(fixed + std::string(size_t(pad), fill) + kEnd);
            if (out.size() == size) return out;
            // Keeps the longest frame that is still too short. When size is below the bare
            // frame's, the bare frame is returned, longer than asked.
            if (out.size() < size && out.size() > best.size()) best = std::move(out);
        }
    }
    return best;
}

std::string Deflate(const std::string& bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                 uLong(bytes.size()))
        != Z_OK)
        return {};
    out.resize(size);
    return out;
}

} // namespace feedsim
