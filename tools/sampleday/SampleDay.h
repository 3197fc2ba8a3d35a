#pragma once
// The sample day's instruments and their prices, one file that every
// simulator of ./run.sh reads, so their quotes cannot drift apart: gwsim's
// reference files, quotesim's replies, mcastgen's records and feedsim's
// answers (tools/gwsim/sample/prices.txt).
//
// One instrument a line ('#' starts a comment):
//   ID PRICE TICK DECIMALS [MULTIPLIER] [last=PRICE] [fee=AMOUNT] [tax=RATE]
//      [margin=AMOUNT] [maint=AMOUNT]
// ID is a stock id, an index id or a future's product code (TXF, CDF); the
// price is the day's reference, the tick a step of the book, DECIMALS the
// decimals of its prices, MULTIPLIER the contract size of a future. The
// last price is the day's last trade (the reference when not given): every
// simulator quotes it as the last and stands its book around it, and gwsim
// fills market orders and values open lots at it. The limits are the
// reference plus and less 10 %, cut to the tick toward it. A future's fee
// is charged a contract a side, its tax at RATE (up to 8 decimals,
// "0.00002") of a fill's value, rounded to the currency unit; margin and
// maint are its initial and maintenance margin a contract held.
//
// Placeholders in a simulator's texts (Fill):
//   {px:ID}              the reference price as decimal text ("105.5", "17000")
//   {px:ID:+N} {px:ID:-N} the reference N ticks above or below it
//   {last:ID} {last:ID:+N} {last:ID:-N} the same of the last price
//   {num:ID:WHAT:W:D}    WHAT (ref, ceil, floor or size) x 10^D as W digits
#include <cstdint>
#include <string>
#include <vector>

namespace sampleday {

// Prices are kept in ten-thousandths, so decimals add and compare exactly.
constexpr int64_t kScale = 10000;

struct Instrument {
    std::string id;
    int64_t price = 0, tick = 0; // ten-thousandths
    int decimals = 0;
    int64_t multiplier = 0; // 0: none given
    int64_t fee = 0;        // ten-thousandths, a contract a side
    int64_t taxRate = 0;    // hundred-millionths of a fill's value
    int64_t last = 0;       // ten-thousandths; 0: none given, the reference
    int64_t margin = 0, maint = 0; // ten-thousandths a contract held
    int64_t Last() const { return last > 0 ? last : price; }
    int64_t Ceiling() const;
    int64_t Floor() const;
};

class Day {
public:
    bool Load(const std::string& path, std::string* error);
    bool Parse(const std::string& text, std::string* error);
    const Instrument* Find(const std::string& id) const;
    // A future's instrument by a symbol of one of its months: "TXFA7" is TXF's.
    const Instrument* FindFuture(const std::string& symbol) const;
    // The placeholders above filled; one that names no instrument of the
    // day, or is malformed, is left as it is and set in *error.
    std::string Fill(const std::string& text, std::string* error = nullptr) const;
    const std::vector<Instrument>& All() const { return all_; }

private:
    std::vector<Instrument> all_;
};

// A decimal text ("105.5", "-0.25", "17000") in ten-thousandths; false when it is none.
bool ParseDecimal(const std::string& text, int64_t* out);
// A rate ("0.00002") in hundred-millionths; false when it is none.
bool ParseRate(const std::string& text, int64_t* out);
// Ten-thousandths as decimal text without trailing zeros.
std::string DecimalText(int64_t value);

} // namespace sampleday
