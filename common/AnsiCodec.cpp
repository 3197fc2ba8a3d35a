#include "AnsiCodec.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

// iconv descriptors are not thread-safe; each thread keeps its own pair.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("code page 950 converter unavailable");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts what it can; returns false at the first unconvertible input,
    // leaving in/inLeft pointing at it.
    bool run(char*& in, size_t& inLeft, QByteArray& out)
    {
        char buf[4096];
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            const size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            out.append(buf, qsizetype(sizeof buf - oLeft));
            if (r == size_t(-1)) {
                if (errno == E2BIG) continue;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                return false;
            }
        }
        return true;
    }

private:
    iconv_t cd_;
};

Converter& Encoder() { thread_local Converter c("CP950", "UTF-16LE"); return c; }
Converter& Decoder() { thread_local Converter c("UTF-16LE", "CP950"); return c; }

QByteArray Encode(const QString& text, bool* lossless)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    if (lossless) *lossless = true;
    QByteArray src(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    char* in = src.data();
    size_t left = size_t(src.size());
    while (!Encoder().run(in, left, out)) {
        if (lossless) *lossless = false;
        out.append('?');
        // Skip one UTF-16 unit, or a whole surrogate pair.
        size_t skip = 2;
        const char16_t u = char16_t(uint8_t(in[0]) | (uint8_t(in[1]) << 8));
        if (u >= 0xD800 && u <= 0xDBFF && left >= 4) skip = 4;
        in += skip;
        left -= std::min(left, skip);
    }
    return out;
}

} // namespace

QByteArray ToAnsi(const QString& text)
{
    bool ascii = true;
    for (QChar c : text) if (c.unicode() >= 0x80) { ascii = false; break; }
    if (ascii) return text.toLatin1();
    return Encode(text, nullptr);
}

QString FromAnsi(const char* data, qsizetype len)
{
    bool ascii = true;
    for (qsizetype i = 0; i < len; ++i) if (uint8_t(data[i]) >= 0x80) { ascii = false; break; }
    if (ascii) return QString::fromLatin1(data, len);
    QByteArray src(data, len);
    QByteArray out;
    char* in = src.data();
    size_t left = size_t(len);
    while (!Decoder().run(in, left, out)) {
        const char16_t rep = 0xFFFD;
        out.append(reinterpret_cast<const char*>(&rep), 2);
        ++in;
        --left;
    }
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size() / 2);
}

QString FromAnsi(const QByteArray& bytes) { return FromAnsi(bytes.constData(), bytes.size()); }

bool IsAnsiRepresentable(const QString& text)
{
    bool lossless = true;
    const QByteArray enc = Encode(text, &lossless);
    return lossless && FromAnsi(enc) == text;
}
