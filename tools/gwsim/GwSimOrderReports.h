#pragma once
// The report records of the orders the simulator accepts, in the layouts
// the client's report handlers read: stock acknowledgement 9800 and fill
// 9801, futures 9900 and 9901 (fixed width, one line each, what follows the
// line number and kind on the stream), foreign futures 9000 and 9001 (an
// "ack" element with its kind attribute).
#include <string>

#include "tools/gwsim/GwSimStreams.h"

namespace gwsim {

// What the gateway keeps of an accepted new order.
struct PlacedOrder {
    StreamKind stream = StreamKind::Stk;
    std::string ap, branch, acc, reqNo, ack;
    std::string body; // the fixed-form request body, or the XML request
    int qty = 0;
    int left = 0;
    int filled = 0; // at its own price, when it was accepted
    // Futures: the trading session it was placed in ("P" after hours) and
    // that session's settlement date, as its reports carry them.
    std::string session = "1", settle;
};

// A change of an order: its request's application id and number, the
// quantities before and after it, and for a price change the new price as
// the change request carried it (fixed width; or od_price and od_price1).
struct OrderChange {
    std::string ap, reqNo;
    int before = 0, after = 0;
    std::string price, price1;
    bool priceChange = false;
};

// now: "yyyymmddhhnnss". The fixed-width records have no line number or kind.
std::string Ack9800(const PlacedOrder& o, const std::string& now, const OrderChange* change = nullptr);
std::string Mat9801(const PlacedOrder& o, const std::string& now, int qty, long matNo);
std::string Ack9900(const PlacedOrder& o, const std::string& now, const OrderChange* change = nullptr);
std::string Mat9901(const PlacedOrder& o, const std::string& now, int qty, long matNo);
std::string Ack9000(const PlacedOrder& o, const std::string& now, const OrderChange* change = nullptr);
std::string Mat9001(const PlacedOrder& o, const std::string& now, int qty, long matNo);

// A new order at the market: futures price type 1 or 2, foreign od_flag 2 or 3.
bool AtMarket(const PlacedOrder& o);

} // namespace gwsim
