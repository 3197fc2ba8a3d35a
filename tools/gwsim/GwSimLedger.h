#pragma once
// What an account's futures fills of the day come to, as the gateway's
// statements (218, 225) and open-position answer (219) report it: the
// closing profit and loss, the fees and the tax the sample day's prices
// file sets for the instrument (tools/sampleday/SampleDay.h), and the lots
// left open, valued at the day's last price (the one every simulator
// quotes), with the margins they need. The carried positions were charged
// on their own day: they add no fee or tax.
//
// Each fill offsets in the order the client's positions offset (so its
// windows and these answers add up): first today's earlier fills still
// open, oldest first, then the positions carried from the day before,
// oldest first; each offset is worth the price difference times the
// contract size.
//
// The answer files write these figures as placeholders:
//   {pl:TERMS:WIDTH:DECIMALS}
// TERMS are close, fee, tax, float (the open lots at the day's last
// price), gain and loss (float of the positions in profit, in loss), margin
// and maint (the initial and maintenance margin of the open lots, a
// contract's from the prices file times the lots) and whole numbers joined
// by + and - ("1000000+close-fee-tax"); the sum x 10^DECIMALS is written as
// WIDTH digits, a loss with "-" in front of them.
//   {pl:TERMS%TERMS:WIDTH:DECIMALS}
// the first sum as a percentage of the second (the risk index: equity over
// initial margin), 0 when the second is not above 0.
//   {open}
// the open lots as the 219 answer's lines, each after a line end.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/gwsim/GwSimOrderReports.h"
#include "tools/sampleday/SampleDay.h"

namespace gwsim {

// A lot still open: what is left of a carried position or of a fill.
struct OpenLot {
    std::string id, month; // the day's product code and the contract month
    std::string ack, date; // the opening order's acknowledgement number, its day (yyyymmdd)
    bool buy = false;
    int qty = 0;
    int64_t price = 0;      // ten-thousandths
    int64_t mark = 0;       // the day's last price, ten-thousandths
    int64_t multiplier = 0; // the contract size
    // The lot at the day's last price, ten-thousandths: a loss negative.
    int64_t Floating() const { return (buy ? mark - price : price - mark) * multiplier * qty; }
};

struct Ledger {
    int64_t close = 0, fee = 0, tax = 0;     // ten-thousandths
    int64_t floating = 0, gain = 0, loss = 0; // ten-thousandths; loss is negative
    int64_t margin = 0, maint = 0;            // ten-thousandths, of the open lots
    std::vector<OpenLot> open;                // carried lots first, then today's, each oldest first
};

// A position the account carried from the day before, at its own price.
struct Opening {
    std::string id, month; // as its line gives them ("TXF", "202701")
    std::string ack, date, time;
    bool buy = false;
    int qty = 0;
    int64_t price = 0; // ten-thousandths
};

// The futures positions of the body of a 213 answer: its 3-character code,
// then lines (CR LF apart) in the layout the gateway's open-position answer
// has: date 9-16, acknowledgement number 27-31, id 46-55, month 56-61,
// kind 62 (blank: a future), side 76 ("B" a buy), quantity 87-96, price
// 97-109 as decimal text and time 152-159. Options, lines
// shorter than 177 characters and lines whose quantity or price does not
// read are left out.
std::vector<Opening> Openings(const std::string& body);

// A future by the id its order carries: its product code, or the
// exchange's long id ("FITX" is TXF); null when the day has no such future.
const sampleday::Instrument* FutureOf(const sampleday::Day& day, const std::string& id);

// The futures orders placed (by acknowledgement number) of the branch and
// account, after its openings (oldest first by date and time); fills of an
// instrument the day does not list count nothing. today: the date of the
// day's fills (yyyymmdd).
Ledger AccountLedger(const std::map<std::string, PlacedOrder>& placed, const sampleday::Day& day,
                     const std::string& branch, const std::string& acc,
                     const std::vector<Opening>& openings = {}, const std::string& today = {});

// An open lot as a line of the 219 answer (120 characters): acknowledgement
// number 4-11, date 12-19, price x 10^4 20-31, side 32, product id 33-52,
// month 53-58, strike 59-70, "F" 71, quantity 72-75, floating profit x 10^4
// 76-87, the day's last price x 10^4 88-99, value x 10^4 100-111, "N" (not
// delisted) 112, currency 113-115, day trade 116 and its quantity 117-120.
std::string Line219(const OpenLot& lot);

// The {pl:...} placeholders filled; one that is malformed or too wide is
// left as it is and set in *error.
std::string FillLedger(const std::string& text, const Ledger& ledger, std::string* error = nullptr);

} // namespace gwsim
