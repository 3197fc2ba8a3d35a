#pragma once
// Fixed-point money: a 64-bit integer of 1/10,000 units. Sums are exact;
// products and quotients round to the nearest unit, ties to even. A result
// that does not fit raises EConvertError instead of wrapping.
#include <cmath>
#include <compare>
#include <cstdint>
#include <stdexcept>
#include <QString>
#include "common/Errors.h" // EConvertError

class Currency {
public:
    static constexpr int64_t Scale = 10000;
    static constexpr const char* OverflowText = "Currency overflow";

    constexpr Currency() = default;
    explicit constexpr Currency(int v) : raw_(int64_t(v) * Scale) {}
    explicit constexpr Currency(int64_t v) : raw_(mulChecked(v, Scale)) {}

    static constexpr Currency fromRaw(int64_t raw)
    {
        Currency c;
        c.raw_ = raw;
        return c;
    }
    // Nearest 1/10,000, ties to even (the rounding of a float-to-currency store).
    // NaN, infinities and values out of range raise.
    static Currency fromDouble(double d)
    {
        const double x = d * double(Scale);
        // The largest double below 2^63 is 2^63 - 1024, so any x in range
        // rounds to a value that fits; NaN fails both tests.
        if (!(x >= -0x1p63 && x < 0x1p63)) overflow();
        return fromRaw(std::llrint(x));
    }
    // Parses "-12.3456"; false when the text is not a plain decimal number or
    // its value does not fit.
    static bool tryParse(const QString& text, Currency& out);

    constexpr int64_t raw() const { return raw_; }
    double toDouble() const { return double(raw_) / double(Scale); }
    // Shortest decimal form: "16500.25", "-3", "0".
    QString toString() const;

    constexpr Currency operator-() const { return fromRaw(subChecked(0, raw_)); }
    constexpr Currency operator+(Currency o) const { return fromRaw(addChecked(raw_, o.raw_)); }
    constexpr Currency operator-(Currency o) const { return fromRaw(subChecked(raw_, o.raw_)); }
    Currency& operator+=(Currency o)
    {
        raw_ = addChecked(raw_, o.raw_);
        return *this;
    }
    Currency& operator-=(Currency o)
    {
        raw_ = subChecked(raw_, o.raw_);
        return *this;
    }
    constexpr Currency operator*(int64_t n) const { return fromRaw(mulChecked(raw_, n)); }
    Currency operator*(Currency o) const { return fromRaw(divRoundEven(__int128(raw_) * o.raw_, Scale)); }
    Currency operator*(double d) const { return fromDouble(toDouble() * d); }
    // Division by zero gives 0: callers average over counts that may be empty.
    Currency operator/(Currency o) const
    {
        return o.raw_ == 0 ? Currency() : fromRaw(divRoundEven(__int128(raw_) * Scale, o.raw_));
    }
    Currency operator/(int64_t n) const { return n == 0 ? Currency() : fromRaw(divRoundEven(raw_, n)); }
    Currency& operator*=(int64_t n)
    {
        raw_ = mulChecked(raw_, n);
        return *this;
    }

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool operator==(const Currency&) const = default;
    constexpr bool isZero() const { return raw_ == 0; }

    // Round-to-nearest-even integer division; raises when the quotient does
    // not fit in 64 bits.
    static int64_t divRoundEven(__int128 num, __int128 den);

private:
    // Out of line and cold, so the checked operations stay small inline.
    [[noreturn]] static void overflow();
    static constexpr int64_t addChecked(int64_t a, int64_t b)
    {
        int64_t r;
        if (__builtin_add_overflow(a, b, &r)) overflow();
        return r;
    }
    static constexpr int64_t subChecked(int64_t a, int64_t b)
    {
        int64_t r;
        if (__builtin_sub_overflow(a, b, &r)) overflow();
        return r;
    }
    static constexpr int64_t mulChecked(int64_t a, int64_t b)
    {
        int64_t r;
        if (__builtin_mul_overflow(a, b, &r)) overflow();
        return r;
    }

    int64_t raw_ = 0;
};

inline Currency operator*(int64_t n, Currency c) { return c * n; }
