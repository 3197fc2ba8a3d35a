#include "common/AnsiCodec.h"

#include <QStringView>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <stdexcept>
#include <string>

namespace {

// iconv descriptors are not thread-safe; each thread keeps its own pair.
TIconv& Encoder()
{
    thread_local TIconv c("CP950", "UTF-16LE");
    return c;
}
TIconv& Decoder()
{
    thread_local TIconv c("UTF-16LE", "CP950");
    return c;
}

QByteArray Encode(const QString& text, bool* lossless)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    if (lossless) *lossless = true;
    // iconv only reads its input: the text is not copied for it.
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.utf16()));
    size_t left = size_t(text.size()) * 2;
    while (!Encoder().Run(in, left, out)) {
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
    // Qt's own scan: a loop of ours here would run for every unit of every line.
    if (QtPrivate::isAscii(QStringView(text))) return text.toLatin1();
    return Encode(text, nullptr);
}

QString FromAnsi(const char* data, qsizetype len)
{
    if (QtPrivate::isAscii(QLatin1StringView(data, len))) return QString::fromLatin1(data, len);
    // A byte gives at most one UTF-16 unit: decoded straight into the text,
    // without a buffer to copy from.
    QString text(len, Qt::Uninitialized);
    const qsizetype units = FromAnsiInto(data, len, reinterpret_cast<char16_t*>(text.data()));
    if (units >= 0) {
        text.truncate(units);
        return text;
    }
    // iconv only reads its input.
    QByteArray out;
    out.reserve(len * 2);
    char* in = const_cast<char*>(data);
    size_t left = size_t(len);
    while (!Decoder().Run(in, left, out)) {
        const char16_t rep = 0xFFFD;
        out.append(reinterpret_cast<const char*>(&rep), 2);
        ++in;
        --left;
    }
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size() / 2);
}

QString FromAnsi(const QByteArray& bytes) { return FromAnsi(bytes.constData(), bytes.size()); }

qsizetype FromAnsiInto(const char* data, qsizetype len, char16_t* out)
{
    // As FromAnsi: a byte that does not start a character becomes U+FFFD.
    char* in = const_cast<char*>(data);
    size_t left = size_t(len);
    char* o = reinterpret_cast<char*>(out);
    size_t oLeft = size_t(len) * 2;
    while (!Decoder().RunInto(in, left, o, oLeft)) {
        if (errno == E2BIG || oLeft < 2) return -1;
        const char16_t rep = 0xFFFD;
        std::memcpy(o, &rep, 2);
        o += 2;
        oLeft -= 2;
        ++in;
        --left;
    }
    return qsizetype(o - reinterpret_cast<char*>(out)) / 2;
}

bool IsAnsiRepresentable(const QString& text)
{
    bool lossless = true;
    const QByteArray enc = Encode(text, &lossless);
    return lossless && FromAnsi(enc) == text;
}

TIconv::TIconv(const char* to, const char* from) : cd_(iconv_open(to, from))
{
    if (cd_ == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string(from) + " to " + to + " converter unavailable");
}

TIconv::~TIconv() { iconv_close(cd_); }

bool TIconv::RunInto(char*& in, size_t& left, char*& out, size_t& outLeft)
{
    while (left > 0) {
        if (iconv(cd_, &in, &left, &out, &outLeft) != size_t(-1)) continue;
        const int err = errno;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        errno = err;
        return false;
    }
    return true;
}

bool TIconv::Run(char*& in, size_t& left, QByteArray& out)
{
    char buf[4096];
    while (left > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        const size_t r = iconv(cd_, &in, &left, &o, &oLeft);
        out.append(buf, qsizetype(sizeof buf - oLeft));
        if (r == size_t(-1)) {
            if (errno == E2BIG) continue;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            return false;
        }
    }
    return true;
}
