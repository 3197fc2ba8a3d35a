/*
 * Builds the acknowledgement and fill elements as strings from a placed order. Both functions
 * begin with Head and append their own attributes, copying many values as text from the order's
 * request element.
 */
#include "tools/gwsim/GwSimXmlStkReports.h"

#include <cstdio>
#include <cstdlib>

#include "tools/gwsim/GwSimAnswers.h"

namespace gwsim {

namespace {

std::string Attr(const std::string& name, const std::string& value) { return " " + name + "='" + value + "'"; }
// An attribute absent from the request becomes an empty value, so the report still carries its
// name.
std::string Req(const PlacedOrder& o, const char* name) { return XmlAttr(o.body, name).value_or(""); }
std::string Date(const std::string& now) { return now.substr(0, 8); }
// Six characters from position 8; a now shorter than that makes substr throw std::out_of_range.
std::string Time(const std::string& now) { return now.substr(8, 6); }

// The common head: who, which order, which session.
std::string Head(const char* kind, const PlacedOrder& o, const std::string& now)
{
    // The element is left open here, and the caller has to end it with "/>".
    return "<ack" + Attr("kind", kind) + Attr("branch_id", Req(o, "branch_id")) + Attr("cust_id", Req(o, "cust_id"))
           + Attr("ordno", o.ack) + Attr("apcode", Req(o, "apcode")) + Attr("stock_no", Req(o, "stock_no"))
           + Attr("ret_date", Date(now));
}

} // namespace

std::string Ack9500(const PlacedOrder& o, const std::string& now, const OrderChange* change)
{
    // With a change, act is C, the org_ fields keep the first request and sys_code and request_no
    // name the changing one. Without it both pairs are the same and the before and after
    // quantities are 0.
    return Head("ACK", o, now) + Attr("act", change ? "C" : "O") + Attr("ord_type", "2")
           + Attr("org_sys_code", o.ap) + Attr("org_request_no", o.reqNo)
           + Attr("sys_code", change ? change->ap : o.ap) + Attr("request_no", change ? change->reqNo : o.reqNo)
           + Attr("errcode", "00000") + Attr("errmsg", "") + Attr("trade", Req(o, "trade"))
           + Attr("buysell", Req(o, "buysell")) + Attr("org_qty", std::to_string(o.qty))
           + Attr("od_price", Req(o, "od_price")) + Attr("bf_qty", std::to_string(change ? change->before : 0))
           + Attr("af_qty", std::to_string(change ? change->after : 0)) + Attr("ret_time", Time(now)) + "/>";
}

std::string Mat9501(const PlacedOrder& o, const std::string& now, int qty, long matNo)
{
    // Regular and after-hours lots are 1000 shares; fills count shares.
    const std::string session = Req(o, "apcode");
    // Two lots in session 1 make 2000 shares, while in a session other than 1 or 2 the quantity
    // stays 2.
    const long long shares = session == "1" || session == "2" ? qty * 1000LL : qty;
    const double price = std::atof(Req(o, "od_price").c_str());
    char amount[32], seq[16];
    // Rounded to a whole amount: 50.5 times 2000 shares is written as 101000.
    std::snprintf(amount, sizeof amount, "%.0f", price * double(shares));
    std::snprintf(seq, sizeof seq, "%08ld", matNo);
    return Head("MAT", o, now) + Attr("mkt_seq_num", seq) + Attr("mat_time", Time(now))
           + Attr("mat_price", Req(o, "od_price")) + Attr("mat_qty", std::to_string(shares))
           + Attr("pay_price", amount) + Attr("buysell", Req(o, "buysell")) + "/>";
}

} // namespace gwsim
