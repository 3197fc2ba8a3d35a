/*
 * Implements the parts of the fixed-point type that need care with rounding and range: 128-bit
 * division, parsing and printing. Both division and parsing round ties to even, and both check the
 * range before narrowing to 64 bits; division raises while parsing returns false.
 */
#include "common/Currency.h"

#include <limits>

void Currency::overflow() { throw EConvertError(OverflowText); }

// Needs a den other than 0; the division operators test for that first. -25 / 10 stays at -2,
// while -35 / 10 goes from -3 to -4.
int64_t Currency::divRoundEven(__int128 num, __int128 den)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    __int128 q = num / den;
    __int128 r = num % den;
    if (r < 0) {
        r = -r;
    }
    const __int128 twice = r * 2;
    if (twice > den || (twice == den && (q % 2 != 0))) {
        // The direction comes from num, because a quotient of 0 has lost the sign: -7 / 10
        // truncates to 0 and must become -1.
        q += (num < 0) ? -1 : 1;
    }
    if (q < std::numeric_limits<int64_t>::min() || q > std::numeric_limits<int64_t>::max()) overflow();
    return int64_t(q);
}

// Leaves out untouched on failure. "5." and ".5" are accepted, a lone "." or a second dot is not.
bool Currency::tryParse(const QString& text, Currency& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    int i = 0;
    bool neg = false;
    if (t[0] == u'-' || t[0] == u'+') {
        neg = t[0] == u'-';
        ++i;
    }
    // A whole part past the range stops the scan; the exact limit is
    // checked once the value is known.
    constexpr uint64_t WholeLimit = uint64_t(std::numeric_limits<int64_t>::max()) / Scale + 1;
    uint64_t whole = 0;
    int64_t frac = 0;
    int fracDigits = 0;
    bool digits = false, dot = false;
    int roundDigit = -1;
    bool stickyAfter = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.' && !dot) {
            dot = true;
            continue;
        }
        // isDigit also accepts digits of other scripts, which the second test turns away.
        if (!c.isDigit() || c.unicode() > '9') return false;
        digits = true;
        const int d = c.unicode() - '0';
        if (!dot) {
            whole = whole * 10 + d;
            if (whole > WholeLimit) return false;
        } else if (fracDigits < 4) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (roundDigit < 0) {
            roundDigit = d;
        } else if (d != 0) {
            stickyAfter = true;
        }
    }
    if (!digits) return false;
    while (fracDigits < 4) {
        frac *= 10;
        ++fracDigits;
    }
    uint64_t raw = whole * Scale + uint64_t(frac);
    // The fifth decimal decides, and later nonzero ones only break a tie: "1.00005" gives 10000,
    // "1.00015" gives 10002 and "1.000051" gives 10001.
    if (roundDigit > 5 || (roundDigit == 5 && (stickyAfter || (raw % 2 != 0)))) ++raw;
    // The negative side holds one unit more than the positive.
    const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (neg ? 1 : 0);
    if (raw > limit) return false;
    out = fromRaw(neg ? int64_t(0 - raw) : int64_t(raw));
    return true;
}

QString Currency::toString() const
{
    const bool neg = raw_ < 0;
    // Adding 1 before negating keeps the smallest int64_t from overflowing.
    const uint64_t a = neg ? uint64_t(-(raw_ + 1)) + 1 : uint64_t(raw_);
    QString s = QString::number(a / Scale);
    uint64_t frac = a % Scale;
    if (frac) {
        // The padding restores leading zeros: raw 5 has the fraction "0005" and prints as
        // "0.0005".
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0')) f.chop(1);
        s += u'.' + f;
    }
    return neg ? u'-' + s : s;
}
