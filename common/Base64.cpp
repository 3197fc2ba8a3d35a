/*
 * Turns text into Base64 and back, working on the code-page bytes that ToAnsi yields and FromAnsi
 * reads. Both directions go through a 24-bit number holding three bytes or four 6-bit values, with
 * kAlphabet and Value as inverse mappings. Decoding reports no errors; malformed input still
 * yields some text.
 */
#include "common/Base64.h"

#include "common/AnsiCodec.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' and unknown characters give 0, so padding adds only zero bits, which DecodeBase64 cuts off
// afterwards.
int Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}
} // namespace

QByteArray EncodeBase64(const QString& text)
{
    const QByteArray in = ToAnsi(text);
    QByteArray out;
    out.reserve((in.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(in.constData());
    qsizetype i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const qsizetype rest = in.size() - i;
    // A single byte left over gives two characters and two pads: 'M' (0x4D) splits into 19 and 16,
    // so "TQ==".
    if (rest == 1) {
        const unsigned v = p[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

QString DecodeBase64(const QByteArray& base64)
{
    // Up to three characters after the last whole group are ignored.
    const qsizetype groups = base64.size() / 4;
    if (groups == 0) return {};
    QByteArray out;
    out.reserve(groups * 3);
    for (qsizetype g = 0; g < groups; ++g) {
        const char* s = base64.constData() + g * 4;
        const unsigned v = (Value(s[0]) << 18) | (Value(s[1]) << 12) | (Value(s[2]) << 6) | Value(s[3]);
        out += char((v >> 16) & 0xFF);
        out += char((v >> 8) & 0xFF);
        out += char(v & 0xFF);
    }
    // Padding only at the very end of the whole-group text.
    const qsizetype end = groups * 4;
    // "TQ==" decodes to three bytes, and a pad of 2 removes the last two.
    int pad = 0;
    if (base64[end - 1] == '=') ++pad;
    if (pad && base64[end - 2] == '=') ++pad;
    out.chop(pad);
    return FromAnsi(out);
}
