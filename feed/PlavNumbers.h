// The two ways the feed format reads a decimal text.
#pragma once

#include <cstdint>

namespace plav {

// The splitter's rule: every byte counts (byte - '0') times its power of
// ten, digits or not. Wraps like 32-bit arithmetic, so any text gives a
// defined number.
inline int32_t DigitNumber(const unsigned char* text, const unsigned char* end)
{
    uint32_t n = 0;
    for (; text < end; ++text) n = n * 10u + uint32_t(int(*text) - '0');
    return int32_t(n);
}

// The reader of tags, lengths and counts: blanks, an optional sign, then
// the leading digits; anything else ends the number. Saturates far beyond
// any length the decoder accepts, so an endless digit run is only large.
inline int64_t ReadDecimal(const unsigned char* text, const unsigned char* end)
{
    constexpr int64_t kCap = int64_t(1) << 40;
    while (text < end && (*text == ' ' || (*text >= '\t' && *text <= '\r'))) ++text;
    bool negative = false;
    if (text < end && (*text == '+' || *text == '-')) negative = *text++ == '-';
    int64_t n = 0;
    for (; text < end && *text >= '0' && *text <= '9'; ++text)
        if (n < kCap) n = n * 10 + (*text - '0');
    return negative ? -n : n;
}

} // namespace plav
