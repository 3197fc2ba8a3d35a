#pragma once
// What an account's futures fills of the day come to, as the gateway's
// statements (218, 225) report it: the closing profit and loss (the
// positions carried from the day before, then today's fills, offset first
// in, first out, each offset worth the price difference times the contract
// size), the fees and the tax the sample day's prices file sets for the
// instrument (tools/sampleday/SampleDay.h). The carried positions were
// charged on their own day: they add no fee or tax.
//
// The statement files write these figures as placeholders:
//   {pl:TERMS:WIDTH:DECIMALS}
// TERMS are close, fee, tax and whole numbers joined by + and -
// ("1000000+close-fee-tax"); the sum x 10^DECIMALS is written as WIDTH
// digits, a loss with "-" in front of them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/gwsim/GwSimOrderReports.h"
#include "tools/sampleday/SampleDay.h"

namespace gwsim {

struct Ledger {
    int64_t close = 0, fee = 0, tax = 0; // ten-thousandths
};

// A position the account carried from the day before, at its own price.
struct Opening {
    std::string id, month; // as its line gives them ("TXF", "202701")
    bool buy = false;
    int qty = 0;
    int64_t price = 0; // ten-thousandths
};

// The futures positions of the body of a 213 answer: its 3-character code,
// then lines (CR LF apart) in the layout the gateway's open-position answer
// has: id 46-55, month 56-61, kind 62 (blank: a future), side 76 ("B" a
// buy), quantity 87-96 and price 97-109 as decimal text. Options, lines
// shorter than 177 characters and lines whose quantity or price does not
// read are left out.
std::vector<Opening> Openings(const std::string& body);

// A future by the id its order carries: its product code, or the
// exchange's long id ("FITX" is TXF); null when the day has no such future.
const sampleday::Instrument* FutureOf(const sampleday::Day& day, const std::string& id);

// The futures orders placed (by acknowledgement number) of the branch and
// account, after its openings; fills of an instrument the day does not
// list count nothing.
Ledger AccountLedger(const std::map<std::string, PlacedOrder>& placed, const sampleday::Day& day,
                     const std::string& branch, const std::string& acc,
                     const std::vector<Opening>& openings = {});

// The {pl:...} placeholders filled; one that is malformed or too wide is
// left as it is and set in *error.
std::string FillLedger(const std::string& text, const Ledger& ledger, std::string* error = nullptr);

} // namespace gwsim
