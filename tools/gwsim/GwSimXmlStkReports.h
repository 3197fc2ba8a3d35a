#pragma once
// The report records of the XML stock orders (501, 502) on the stock
// stream: acknowledgement 9500 and fill 9501, each an "ack" element with its
// kind attribute, in the attributes the client's report handlers read.
#include <string>

#include "tools/gwsim/GwSimOrderReports.h"

namespace gwsim {

// o.body is the 501 request element; now "yyyymmddhhnnss".
std::string Ack9500(const PlacedOrder& o, const std::string& now, const OrderChange* change = nullptr);
// qty in lots of the order's session (shares for odd lots and emerging stocks).
std::string Mat9501(const PlacedOrder& o, const std::string& now, int qty, long matNo);

} // namespace gwsim
