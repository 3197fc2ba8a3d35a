/*
 * Converts texts between UTF-8 and code page 950. Pure ASCII input is copied as it is; other text
 * goes through an iconv converter that each thread opens on first need and keeps, one per
 * direction. The forms returning a string run the forms that fill one. No error is reported: if
 * iconv offers no such converter, the text passes unchanged.
 */
#include "platform/comlite/AnsiText.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace comlite {

namespace {

class Converter {
public:
    Converter(const char* to, const char* from, bool fromUtf8) : m_cd(iconv_open(to, from)), m_fromUtf8(fromUtf8) {}
    ~Converter()
    {
        if (Ok()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The input must not view out, which is emptied before the input is read.
    void Run(std::string_view in, std::string& out)
    {
        out.clear();
        if (!Ok()) {
            out.assign(in);
            return;
        }
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        char buf[1024];
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof buf;
            const size_t r = iconv(m_cd, &src, &left, &dst, &room);
            // Each pass hands over what fitted the buffer; E2BIG only means it was full, so the
            // loop goes on from where src stands.
            out.append(buf, sizeof buf - room);
            if (r != size_t(-1) || errno == E2BIG) continue;
            // A character the other side lacks, or a byte that starts none.
            out += '?';
            // Skips a whole UTF-8 character, so a four-byte one gives a single "?"; the limit
            // keeps a cut-off last character from running past the end.
            const size_t skip = std::min(left, m_fromUtf8 ? Utf8Length(static_cast<unsigned char>(*src)) : size_t(1));
            src += skip;
            left -= skip;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
    }

private:
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    static size_t Utf8Length(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }
    iconv_t m_cd;
    bool m_fromUtf8;
};

bool Plain(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

} // namespace

void ToAnsi(std::string_view utf8, std::string& out)
{
    // Symbols and numbers are plain ASCII, the same on both sides.
    if (Plain(utf8)) {
        out.assign(utf8);
        return;
    }
    thread_local Converter c("CP950", "UTF-8", true);
    c.Run(utf8, out);
}

void FromAnsi(std::string_view ansi, std::string& out)
{
    if (Plain(ansi)) {
        out.assign(ansi);
        return;
    }
    thread_local Converter c("UTF-8", "CP950", false);
    c.Run(ansi, out);
}

std::string ToAnsi(std::string_view utf8)
{
    std::string out;
    ToAnsi(utf8, out);
    return out;
}

std::string FromAnsi(std::string_view ansi)
{
    std::string out;
    FromAnsi(ansi, out);
    return out;
}

} // namespace comlite
