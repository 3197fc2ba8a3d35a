/*
 * Turns received bytes into a request and a request's query or body into the fields of a form.
 * ParseRequest is called again with the whole buffer as it grows, and keeps no state between
 * calls. The form readers cut the still escaped text at its separators first and percent-decode
 * each piece afterwards, so an escaped "&" inside a value cannot split it. Hexadecimal and Base64
 * values stay text in the forms; FromHex and FromBase64 turn them into bytes in a later step.
 */
#include "tools/casim/CaSimWire.h"

#include <cctype>
#include <cstdlib>

namespace casim {

namespace {

// Returns -1 for a character that is no digit, which callers test before using the value.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Lower(std::string s)
{
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// The value between "name=" at from and the end.
bool Field(const std::string& text, std::size_t at, std::size_t nameLen, std::size_t end, std::string& out)
{
    // npos is tested first, since adding nameLen to it would wrap around to a small number and
    // pass the second test.
    if (at == std::string::npos || at + nameLen > end) return false;
    out = text.substr(at + nameLen, end - at - nameLen);
    return true;
}

} // namespace

// Writes to out only when it returns Done. Incomplete asks for more bytes, Bad is final.
Parse ParseRequest(const std::string& bytes, Request& out)
{
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    // Without the blank line the head is still arriving, but only up to kMaxHead, so a client
    // cannot make the buffer grow without end.
    if (headEnd == std::string::npos) return bytes.size() > kMaxHead ? Parse::Bad : Parse::Incomplete;
    if (headEnd > kMaxHead) return Parse::Bad;
    const std::size_t lineEnd = bytes.find("\r\n");
    const std::string line = bytes.substr(0, lineEnd);
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
    // Needs two blanks with the protocol after the second: in "GET /a?b HTTP/1.1" they stand at 3
    // and 8, and the target is what lies between. A target holding a raw blank fails here.
    if (sp1 == std::string::npos || sp2 == std::string::npos || line.compare(sp2 + 1, 5, "HTTP/") != 0)
        return Parse::Bad;
    Request r;
    r.Method = line.substr(0, sp1);
    const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    if (target.empty() || target[0] != '/') return Parse::Bad;
    const std::size_t q = target.find('?');
    r.Path = target.substr(0, q);
    if (q != std::string::npos) r.Query = target.substr(q + 1);

    std::size_t length = 0;
    std::size_t at = lineEnd + 2;
    // The last header ends at headEnd itself. With no headers at all, at already lies beyond
    // headEnd and the loop is skipped.
    while (at < headEnd) {
        std::size_t e = bytes.find("\r\n", at);
        if (e == std::string::npos || e > headEnd) e = headEnd;
        const std::string h = bytes.substr(at, e - at);
        at = e + 2;
        const std::size_t colon = h.find(':');
        if (colon == std::string::npos) return Parse::Bad;
        const std::string name = Lower(Trim(h.substr(0, colon)));
        const std::string value = Trim(h.substr(colon + 1));
        if (name == "content-length") {
            // Nine digits at most keep strtoul from overflowing, and the digit check refuses the
            // signs and blanks it would otherwise accept.
            if (value.empty() || value.size() > 9) return Parse::Bad;
            for (char c : value)
                if (c < '0' || c > '9') return Parse::Bad;
            length = std::size_t(std::strtoul(value.c_str(), nullptr, 10));
            if (length > kMaxBody) return Parse::Bad;
        } else if (name == "transfer-encoding") {
            return Parse::Bad; // the client sends a length
        }
    }
    const std::size_t bodyAt = headEnd + 4;
    // Bytes after the announced length are left out of the body.
    if (bytes.size() < bodyAt + length) return Parse::Incomplete;
    r.Body = bytes.substr(bodyAt, length);
    out = std::move(r);
    return Parse::Done;
}

std::string PercentDecode(const std::string& text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie within the text, so a trailing "%4" is kept as it stands. Decoded
        // output is not looked at again: "%2541" gives "%41", not "A".
        if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

bool FromHex(const std::string& text, std::vector<uint8_t>& out)
{
    out.clear();
    // An empty text passes and gives no bytes. After a failure further down, out may hold the
    // bytes decoded so far.
    if (text.size() % 2) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(uint8_t(hi * 16 + lo));
    }
    return true;
}

bool FromBase64(const std::string& text, std::vector<uint8_t>& out)
{
    out.clear();
    uint32_t acc = 0;
    int bits = 0, pad = 0;
    for (const char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=') {
            ++pad;
            continue;
        } else if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        else return false;
        if (pad) return false; // data after the padding
        // Six bits come in per character and a byte leaves once eight are there. "TWE=" brings 19,
        // 22 and 4, which give 4D and 61 with two bits left over and dropped. Bits shifted out at
        // the top of acc have already been written.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t((acc >> bits) & 0xFF));
        }
    }
    // Padding may be absent, but a text that yields no byte is refused, so callers get at least
    // one byte on success.
    return pad <= 2 && !out.empty();
}

std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        char32_t c = s[i++];
        int extra = 0;
        if (c >= 0xF0 && c < 0xF8) extra = 3, c &= 0x07;
        else if (c >= 0xE0 && c < 0xF0) extra = 2, c &= 0x0F;
        else if (c >= 0xC0 && c < 0xE0) extra = 1, c &= 0x1F;
        else if (c >= 0x80) c = 0xFFFD;
        for (int k = 0; k < extra; ++k) {
            // The offending byte is not consumed and starts the next character: E2 82 41 gives
            // U+FFFD and then "A".
            if (i >= n || (s[i] & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            c = (c << 6) | (s[i++] & 0x3F);
        }
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // Beyond 16 bits a character takes two units. U+1F600 leaves F600, whose upper part 3D
            // gives D83D and whose lower ten bits 200 give DE00.
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c > 0x10FFFF ? 0xFFFD : c);
        }
    }
    return out;
}

std::map<std::string, std::string> SplitForm(const std::string& text)
{
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t e = text.find('&', at);
        if (e == std::string::npos) e = text.size();
        const std::string pair = text.substr(at, e - at);
        const std::size_t eq = pair.find('=');
        // Splits at the first "=" only, so the padding in "signature=QQ==" stays in the value. A
        // name without "=" gets an empty value, and emplace leaves an earlier entry of the same
        // name alone.
        if (!pair.empty()) out.emplace(pair.substr(0, eq), eq == std::string::npos ? std::string() : pair.substr(eq + 1));
        at = e + 1;
    }
    return out;
}

std::string OneLine(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // The backslash is doubled so that a real "\x0A" in the text cannot be confused with an
        // escaped line feed.
        if (c == '\\') out += "\\\\";
        else if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out += digits[u >> 4];
            out += digits[u & 15];
        } else out += c;
    }
    return out;
}

bool ReadLibrary(const std::string& query, LibraryForm& out)
{
    // Searching from the end lets the text itself contain "&Q7=".
    const std::size_t q7 = query.rfind("&Q7=");
    if (q7 == std::string::npos) return false;
    LibraryForm f;
    // "+" stays a plus here, because the text must come out exactly as it was signed.
    f.Text = PercentDecode(query.substr(0, q7), false);
    const auto rest = SplitForm(query.substr(q7 + 1));
    const auto get = [&](const char* name) {
        const auto it = rest.find(name);
        // A missing field reads as empty and does not fail the form; Registry::Library then judges
        // it.
        return it == rest.end() ? std::string() : PercentDecode(it->second, false);
    };
    f.Q7 = get("Q7");
    f.Q8 = get("Q8");
    f.Q9 = get("Q9");
    f.IdNo = get("idno");
    out = std::move(f);
    return true;
}

bool ReadControl(const std::string& query, ControlForm& out)
{
    // Each name is searched backwards from the one after it, and npos is passed along once one is
    // missing. In "pid=A&data=x&sn=1&sn=0F&p1sign=QQ&loginip=I" the data is "x&sn=1" and the
    // serial "0F".
    const std::size_t ip = query.rfind("&loginip=");
    const std::size_t sign = ip == std::string::npos ? ip : query.rfind("&p1sign=", ip);
    const std::size_t sn = sign == std::string::npos ? sign : query.rfind("&sn=", sign);
    const std::size_t data = query.find("&data=");
    // Sn must come after the data begins, or the stretch between them would have no valid length.
    if (query.compare(0, 4, "pid=") != 0 || data == std::string::npos || sn == std::string::npos || sn < data)
        return false;
    ControlForm f;
    std::string raw;
    if (!Field(query, 0, 4, data, raw)) return false;
    f.Pid = PercentDecode(raw, false);
    if (!Field(query, data, 6, sn, raw)) return false;
    f.Data = PercentDecode(raw, false);
    if (!Field(query, sn, 4, sign, raw)) return false;
    f.Sn = PercentDecode(raw, false);
    if (!Field(query, sign, 8, ip, raw)) return false;
    // A raw "+" becomes a blank here, which FromBase64 skips, so a plus that belongs to the
    // signature has to arrive as %2B.
    f.P1Sign = PercentDecode(raw, true);
    if (!Field(query, ip, 9, query.size(), raw)) return false;
    f.LoginIp = PercentDecode(raw, false);
    out = std::move(f);
    return true;
}

bool ReadBroker(const std::string& body, BrokerForm& out)
{
    const auto form = SplitForm(body);
    const auto txn = form.find("txncode"), sig = form.find("signature"), id = form.find("customerid");
    // The names must be present, but their values may be empty. out is untouched when one is
    // missing.
    if (txn == form.end() || sig == form.end() || id == form.end()) return false;
    out.TxnCode = PercentDecode(txn->second, true);
    out.Signature = PercentDecode(sig->second, true);
    out.CustomerId = PercentDecode(id->second, true);
    return true;
}

} // namespace casim
