#pragma once
// Fixed-point money: a 64-bit integer of 1/10,000 units. Sums are exact;
// products and quotients round to the nearest unit, ties to even.
#include <cmath>
#include <compare>
#include <cstdint>
#include <QString>

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    constexpr Currency(int v) : raw_(int64_t(v) * Scale) {}
    constexpr Currency(int64_t v) : raw_(v * Scale) {}

    static constexpr Currency fromRaw(int64_t raw) { Currency c; c.raw_ = raw; return c; }
    // Nearest 1/10,000, ties to even (the rounding of a float-to-currency store).
    static Currency fromDouble(double d) { return fromRaw(std::llrint(d * double(Scale))); }
    // Parses "-12.3456"; false when the text is not a plain decimal number.
    static bool tryParse(const QString& text, Currency& out);

    constexpr int64_t raw() const { return raw_; }
    double toDouble() const { return double(raw_) / double(Scale); }
    // Shortest decimal form: "16500.25", "-3", "0".
    QString toString() const;

    constexpr Currency operator-() const { return fromRaw(-raw_); }
    constexpr Currency operator+(Currency o) const { return fromRaw(raw_ + o.raw_); }
    constexpr Currency operator-(Currency o) const { return fromRaw(raw_ - o.raw_); }
    Currency& operator+=(Currency o) { raw_ += o.raw_; return *this; }
    Currency& operator-=(Currency o) { raw_ -= o.raw_; return *this; }
    constexpr Currency operator*(int64_t n) const { return fromRaw(raw_ * n); }
    Currency operator*(Currency o) const { return fromRaw(divRoundEven(__int128(raw_) * o.raw_, Scale)); }
    Currency operator*(double d) const { return fromDouble(toDouble() * d); }
    // Division by zero gives 0: callers average over counts that may be empty.
    Currency operator/(Currency o) const {
        return o.raw_ == 0 ? Currency() : fromRaw(divRoundEven(__int128(raw_) * Scale, o.raw_));
    }
    Currency operator/(int64_t n) const { return n == 0 ? Currency() : fromRaw(divRoundEven(raw_, n)); }
    Currency& operator*=(int64_t n) { raw_ *= n; return *this; }

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool operator==(const Currency&) const = default;
    constexpr bool isZero() const { return raw_ == 0; }

    // Round-to-nearest-even integer division.
    static int64_t divRoundEven(__int128 num, __int128 den);

private:
    int64_t raw_ = 0;
};

inline Currency operator*(int64_t n, Currency c) { return c * n; }
