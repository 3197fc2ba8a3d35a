/*
 * Converts, pads, cuts, splits, rounds, escapes and hashes text. Two pieces of changing state are
 * shared between calls: an atomic flag that decides whether DispStr() converts to simplified
 * Chinese, and a locked table of characters already converted. The table opens OpenCC on first use
 * and, when that fails, maps each character to itself. EscapeControls() measures and copies with
 * the same scan, so both passes agree on what grows.
 */
#include "common/TextUtil.h"

#include <QHash>

#include <opencc/opencc.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/AnsiCodec.h"
#include "common/LateLib.h"

// ---- Traditional-Chinese flag ---------------------------------------------

namespace {
std::atomic<bool> g_isCHT{kDefaultIsCHT};
}

bool GetIsCHT() { return g_isCHT.load(std::memory_order_relaxed); }
void SetIsCHT(bool traditional) { g_isCHT.store(traditional, std::memory_order_relaxed); }

// ---- Text and display -----------------------------------------------------

namespace {
// OpenCC, opened with the first character to convert; without it the text
// stays as it is.
struct TOpenCC {
    decltype(&::opencc_open) open = nullptr;
    decltype(&::opencc_close) close = nullptr;
    decltype(&::opencc_convert_utf8) convert_utf8 = nullptr;
    decltype(&::opencc_convert_utf8_free) convert_utf8_free = nullptr;
    bool ok = false;
};

const TOpenCC& OpenCC()
{
    static TLateLib lib({"libopencc.so.1.1", "libopencc.so"});
    // Runs once, after lib is set up. The && chain stops at the first name that fails and leaves
    // ok false; the pointers must not be used then.
    static const TOpenCC api = [] {
        TOpenCC a;
        a.ok = lib.Bind("opencc_open", a.open) && lib.Bind("opencc_close", a.close)
               && lib.Bind("opencc_convert_utf8", a.convert_utf8)
               && lib.Bind("opencc_convert_utf8_free", a.convert_utf8_free);
        return a;
    }();
    return api;
}

// One OpenCC converter for the process; single characters are cached because
// the same few thousand characters come back all day.
class SimplifiedTable {
public:
    static SimplifiedTable& instance()
    {
        static SimplifiedTable table;
        return table;
    }

    char32_t map(char32_t c)
    {
        // Held across the conversion as well, since all threads share one converter and one cache.
        std::lock_guard lock(m_);
        auto it = cache_.constFind(c);
        if (it != cache_.constEnd()) return *it;
        char32_t out = c;
        if (cc_ != reinterpret_cast<opencc_t>(-1)) {
            const QByteArray in = QString::fromUcs4(&c, 1).toUtf8();
            if (char* res = OpenCC().convert_utf8(cc_, in.constData(), size_t(in.size()))) {
                const QList<uint> ucs = QString::fromUtf8(res).toUcs4();
                OpenCC().convert_utf8_free(res);
                // Only a one-for-one mapping keeps the text's length.
                if (ucs.size() == 1 && (c > 0xFFFF) == (ucs[0] > 0xFFFF)) out = ucs[0];
            }
        }
        // Characters without a usable mapping are kept too, as themselves, so OpenCC is asked once
        // for each character.
        cache_.insert(c, out);
        return out;
    }

private:
    // opencc_open() returns -1 on failure; using it for a missing library too leaves map() with
    // one value to test.
    SimplifiedTable() : cc_(OpenCC().ok ? OpenCC().open("t2s.json") : reinterpret_cast<opencc_t>(-1)) {}
    ~SimplifiedTable()
    {
        // The statics inside OpenCC() were completed during this object's constructor, so they are
        // destroyed after it and close can still be called.
        if (cc_ != reinterpret_cast<opencc_t>(-1)) OpenCC().close(cc_);
    }
    std::mutex m_;
    opencc_t cc_;
    QHash<char32_t, char32_t> cache_;
};
} // namespace

QString ToSimplifiedChinese(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar ch = text.at(i);
        // ASCII needs no conversion and so skips the table's lock.
        if (ch.unicode() < 0x80) {
            out.append(ch);
            ++i;
            continue;
        }
        char32_t c = ch.unicode();
        qsizetype len = 1;
        // A character outside the basic plane takes two units and must be looked up whole. map()
        // answers in the same number of units, so the text keeps its length, as with U+6F22 to
        // U+6C49.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(ch, text.at(i + 1));
            len = 2;
        }
        const char32_t m = SimplifiedTable::instance().map(c);
        out.append(QString::fromUcs4(&m, 1));
        i += len;
    }
    return out;
}

QString DispStr(const QString& text) { return GetIsCHT() ? text : ToSimplifiedChinese(text); }

namespace {
bool IsBig5Lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
} // namespace

QByteArray FixWidthA(const QByteArray& s, int n)
{
    if (n <= 0) return {};
    if (s.size() <= n) return s + QByteArray(n - s.size(), ' ');
    // Walk from the start: trail bytes overlap the ASCII range, so only a walk
    // tells a lead byte from a trail byte.
    int keep = 0;
    while (keep < n) {
        const int step = (IsBig5Lead(uchar(s[keep])) && keep + 1 < s.size()) ? 2 : 1;
        // A two-byte character that would cross the edge is left out and its place padded, so the
        // result is still n bytes: A4 40 A4 41 cut to 3 gives A4 40 20.
        if (keep + step > n) break;
        keep += step;
    }
    return s.left(keep) + QByteArray(n - keep, ' ');
}

QString FixWidth(const QString& s, int n)
{
    if (n <= 0) return {};
    if (s.size() >= n) return s.left(n);
    return s + QString(n - s.size(), QLatin1Char(' '));
}

QString PadLeft(const QString& text, int w, QChar c)
{
    // Pads but does not cut: text of w units or more comes back whole.
    if (text.size() >= w) return text;
    return QString(w - text.size(), c) + text;
}

QString PadRight(const QString& text, int w, QChar c)
{
    if (text.size() >= w) return text;
    return text + QString(w - text.size(), c);
}

void CutHeadA(QByteArray& s, int n)
{
    if (n > 0) s.remove(0, n);
}

int PosN(const QString& sep, const QString& text, int n)
{
    if (n <= 0 || sep.isEmpty()) return 0;
    int sum = 0;
    qsizetype from = 0;
    for (int k = 0; k < n; ++k) {
        const qsizetype p = text.indexOf(sep, from);
        if (p < 0) return 0;
        sum = int(p + 1);
        // Matches may overlap: for "aa" in "aaa" the second is at 2, counted from 1.
        from = p + 1; // drop up to and including the first character of the match
    }
    return sum;
}

QString GetField(const QString& sep, const QString& text, int n)
{
    if (n <= 0 || sep.isEmpty()) return {};
    // The added separator gives the last field an end like the others. For "a,b,c" and n = 2 the
    // separators sit at 2 and 4, start is 3, and one unit is taken: "b".
    const QString closed = text + sep;
    const int b = (n == 1) ? 0 : PosN(sep, closed, n - 1);
    const int e = PosN(sep, closed, n);
    if (e == 0 || (n > 1 && b == 0)) return {};
    const int start = (n == 1) ? 1 : b + int(sep.size());
    // Overlapping matches get here: with ",," in "a,,,b" and n = 2, e is 3 but start is 4.
    if (e < start) return {};
    return closed.mid(start - 1, e - start);
}

QString GetWord(const QString& text, int n)
{
    QString word;
    int counter = 1;
    bool prevBlank = false;
    for (const QChar ch : text) {
        const bool blank = ch == QLatin1Char(' ') || ch == QLatin1Char('\t');
        if (!blank) {
            // A run of blanks counts once. Leading blanks count too, so in " ab cd" word 1 is
            // empty and word 2 is "ab".
            if (prevBlank) ++counter;
            if (counter == n) word.append(ch);
            else if (counter > n) break;
        }
        prevBlank = blank;
    }
    return word;
}

TDateTime YYYYMMDDToDate(const QString& text)
{
    auto part = [&](int from, int len, int def) {
        bool ok = false;
        const int v = text.mid(from, len).toInt(&ok);
        // A part that is missing or not a number takes its default, so "202403" gives 1 March
        // 2024. A number out of range goes on to EncodeDate() unchanged.
        return ok ? v : def;
    };
    return EncodeDate(part(0, 4, 1900), part(4, 2, 1), part(6, 2, 1));
}

// ---- Rounding -------------------------------------------------------------

int64_t RoundHalfUp(double x) { return std::llround(x >= 0 ? x + 0.0000001 : x - 0.0000001); }

double RoundDecimals(int decimals, double x)
{
    const double scale = std::pow(10.0, decimals);
    // The small nudge in RoundHalfUp() makes up for decimals that binary stores just too low:
    // 1.005 * 100 comes out a little under 100.5, yet gives 101 and so 1.01.
    return double(RoundHalfUp(x * scale)) / scale;
}

// ---- Encoding and digests -------------------------------------------------

QString PercentEncode(const QString& text, const QString& kept)
{
    QString out;
    out.reserve(text.size() * 3);
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || kept.contains(ch)) {
            out.append(ch);
        } else if (u == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0')));
        }
    }
    return out;
}

QString UrlEncode(const QString& text)
{
    static const QString kept = QStringLiteral("#$&*-./:=?@_");
    return PercentEncode(text, kept);
}

QString XmlEscape(const QString& text)
{
    QString s = text;
    // Must come first, or the & of the entities added below would be escaped again: "<" would end
    // as "&amp;lt;".
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    s.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    s.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return s;
}

namespace {
// The first unit EscapeControls changes, or to; eight units at a time where
// none is one: every log line of a reference file goes through here.
const QChar* FirstToEscape(const QChar* from, const QChar* to)
{
#if defined(__SSE2__)
    // Compared as unsigned: the sign bit flipped, then compared signed.
    const __m128i flip = _mm_set1_epi16(short(0x8000)), space = _mm_set1_epi16(short(0x8020));
    const __m128i del = _mm_set1_epi16(0x7F), backslash = _mm_set1_epi16(u'\\');
    while (to - from >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        // Without the flip, units from 0x8000 up would be negative and count as below 0x20. The
        // units tested here must be those NeedsControlEscape() accepts, or the result would depend
        // on where in the text a unit stands.
        const __m128i hit = _mm_or_si128(_mm_cmplt_epi16(_mm_xor_si128(v, flip), space),
                                         _mm_or_si128(_mm_cmpeq_epi16(v, del), _mm_cmpeq_epi16(v, backslash)));
        const int mask = _mm_movemask_epi8(hit);
        // The mask has two bits for each unit: a first hit in unit 3 sets bits 6 and 7, and 6 / 2
        // is 3.
        if (mask != 0) return from + __builtin_ctz(unsigned(mask)) / 2;
        from += 8;
    }
#endif
    return std::find_if(from, to, [](QChar c) { return NeedsControlEscape(c.unicode()); });
}
} // namespace

QString EscapeControls(const QString& text)
{
    const QChar* const end = text.cend();
    const QChar* const first = FirstToEscape(text.cbegin(), end);
    if (first == end) return text;
    // Sized once and copied by runs: peer frames reach the log whole.
    qsizetype extra = 0;
    for (const QChar* it = first; (it = FirstToEscape(it, end)) != end; ++it) {
        const char16_t c = it->unicode();
        // A backslash and one character add one unit; "\x1B" for 0x1B adds three.
        extra += c == u'\\' || c == u'\r' || c == u'\n' || c == u'\t' ? 1 : 3;
    }
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() + extra);
    for (const QChar* it = text.cbegin(); it != end;) {
        const QChar* plain = FirstToEscape(it, end);
        out.append(QStringView(it, plain));
        if (plain == end) break;
        const char16_t c = plain->unicode();
        out.append(QLatin1Char('\\'));
        switch (c) {
        case u'\\': out.append(QLatin1Char('\\')); break;
        case u'\r': out.append(QLatin1Char('r')); break;
        case u'\n': out.append(QLatin1Char('n')); break;
        case u'\t': out.append(QLatin1Char('t')); break;
        default:
            out.append(QLatin1Char('x'));
            // c must be below 0x100, or the index would run past the 16 digits.
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 0xF]));
        }
        it = plain + 1;
    }
    return out;
}

QString MD5Hex(const QString& text)
{
    // The digest is taken over the ANSI bytes, so hashing the same text as UTF-8 can give another
    // value.
    const QByteArray bytes = ToAnsi(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &len, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(len)).toHex());
}

QString XmlDecode(const QString& text)
{
    static const std::pair<QLatin1StringView, QChar> kEntities[] = {{QLatin1StringView("&amp;"), u'&'},
                                                                    {QLatin1StringView("&lt;"), u'<'},
                                                                    {QLatin1StringView("&gt;"), u'>'},
                                                                    {QLatin1StringView("&apos;"), u'\''},
                                                                    {QLatin1StringView("&quot;"), u'"'}};
    if (!text.contains(u'&')) return text;
    QString out;
    out.reserve(text.size());
    // One pass that does not look at its own output: "&amp;lt;" gives "&lt;", not "<". An & that
    // starts none of the five entities is copied as it stands.
    for (qsizetype i = 0; i < text.size();) {
        bool replaced = false;
        if (text.at(i) == u'&')
            for (const auto& [entity, ch] : kEntities)
                if (QStringView(text).mid(i).startsWith(entity)) {
                    out += ch;
                    i += entity.size();
                    replaced = true;
                    break;
                }
        if (!replaced) out += text.at(i++);
    }
    return out;
}
