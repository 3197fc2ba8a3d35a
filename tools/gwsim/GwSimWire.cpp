/*
 * Builds frames and translates between bytes and script text. FixedFrame joins HeaderText and the
 * body and passes them to Frame, which adds STX and ETX without looking at the payload. Printable
 * and Unescape are a pair: what Printable writes, Unescape turns back into the same bytes.
 */
#include "tools/gwsim/GwSimWire.h"

#include <cstdio>

namespace gwsim {

namespace {
// Cutting as well as padding means that a long value can't shift the fields after it.
std::string Fit(const std::string& text, size_t width)
{
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::string Frame(const std::string& payload) { return std::string(1, kSTX) + payload + std::string(1, kETX); }

std::string HeaderText(const Header& h, size_t bodyLen)
{
    char len[16];
    // The remainder holds the field to five digits, and so the header to 62 bytes; a body of 123
    // bytes gives 00123.
    std::snprintf(len, sizeof len, "%05zu", bodyLen % 100000);
    return Fit(h.ap, 2) + Fit(h.req, 8) + Fit(h.branch, 3) + Fit(h.acc, 15) + Fit(h.pw, 20) + Fit(h.txid, 3)
           + Fit(h.ret, 6) + len;
}

std::string FixedFrame(const Header& h, const std::string& body) { return Frame(HeaderText(h, body.size()) + body); }

std::optional<std::string> Unescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) return std::nullopt;
        switch (text[i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 's': out += ' '; break;
        case '\\': out += '\\'; break;
        case 'x': {
            // Both digits must lie within the text: in \x41 i is 1, the digits are at 2 and 3, and
            // 4 * 16 + 1 gives 65, an A.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = HexDigit(text[i + 1]);
            const int lo = HexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += char(hi * 16 + lo);
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

std::string Printable(const std::string& bytes)
{
    std::string out;
    // Unsigned, because a negative char would print as more than two hex digits. The backslash is
    // escaped too, so that it isn't read back as the start of an escape.
    for (const unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace gwsim
