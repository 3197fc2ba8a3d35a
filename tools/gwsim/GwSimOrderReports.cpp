/*
 * Writes the acknowledgement and fill records of stock, futures and foreign futures orders. The
 * fixed-width ones start as a blank string of the full length, into which Put sets fields at
 * 1-based positions; the foreign ones are joined from XML attributes. Field values come mostly
 * from the kept request body, cut by 0-based offset with Sub or looked up by name with Req.
 * Passing an OrderChange turns the acknowledgement of a new order into that of a change. No state
 * is kept here, and now must hold all 14 digits.
 */
#include "tools/gwsim/GwSimOrderReports.h"

#include <cstdio>

#include "tools/gwsim/GwSimAnswers.h"

namespace gwsim {

namespace {

// substr throws when it starts past the end, so a request body that is too short gives an empty
// field here, which Put then fills with blanks.
std::string Sub(const std::string& s, size_t at, size_t n) { return at < s.size() ? s.substr(at, n) : std::string(); }

// Writes v at the 1-based position, cut or padded with blanks to width.
void Put(std::string& r, size_t pos, size_t width, const std::string& v)
{
    std::string field = v.substr(0, width);
    field.resize(width, ' ');
    // The field is exactly width long, so the record keeps its length and later positions do not
    // shift, as long as the field ends inside the record.
    r.replace(pos - 1, width, field);
}

// The width is a minimum: 7 at width 4 gives 0007, a longer number comes back whole, and a
// negative one counts as 0.
std::string Digits(long long v, int width)
{
    char b[32];
    std::snprintf(b, sizeof b, "%0*lld", width, v < 0 ? 0 : v);
    return b;
}

// Skips whatever is not a digit, so blanks or an empty text give 0 and a sign or decimal point has
// no effect.
long long Number(const std::string& text)
{
    long long v = 0;
    for (char c : text)
        if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
    return v;
}

std::string Date(const std::string& now) { return now.substr(0, 8); }
std::string Time(const std::string& now) { return now.substr(8, 6); }

// The stock request body: date 1-8, stock 9-14, session 15, side 16,
// type 17, price 19-25 (hundredths).
std::string StkId(const PlacedOrder& o) { return Sub(o.body, 8, 6); }
std::string Session(const PlacedOrder& o) { return Sub(o.body, 14, 1); }

// The futures request body: side 4, instrument 5-24, month 25-30, strike
// 31-42, call/put 43, quantity 44-47, price sign and digits 48-59, price
// type 60, time in force 61, open code 62.
std::string FtrPrice(const PlacedOrder& o) { return Sub(o.body, 47, 12); }

std::string Attr(const std::string& name, const std::string& value) { return " " + name + "='" + value + "'"; }
std::string Req(const PlacedOrder& o, const char* name) { return XmlAttr(o.body, name).value_or(""); }
} // namespace

bool AtMarket(const PlacedOrder& o)
{
    switch (o.stream) {
    case StreamKind::Ftr: {
        const std::string type = Sub(o.body, 59, 1);
        return type == "1" || type == "2";
    }
    case StreamKind::ExFtr: {
        const std::string flag = Req(o, "od_flag");
        return flag == "2" || flag == "3";
    }
    // Stock orders do not count as at the market here, so they fill at once only when a rule asks
    // for it.
    default: return false;
    }
}

// Without a change, columns 68-77 stay blank, the action is O and both quantities are 0000. With
// one, the action is C, while the other columns still describe the original request.
std::string Ack9800(const PlacedOrder& o, const std::string& now, const OrderChange* change)
{
    std::string r(142, ' ');
    Put(r, 1, 15, o.branch);
    Put(r, 16, 20, o.acc);
    Put(r, 44, 8, Date(now));
    Put(r, 52, 6, Time(now));
    Put(r, 58, 2, o.ap);
    Put(r, 60, 8, o.reqNo);
    if (change) {
        Put(r, 68, 2, change->ap);
        Put(r, 70, 8, change->reqNo);
    }
    Put(r, 78, 1, "2");
    Put(r, 79, 10, o.ack);
    Put(r, 99, 6, StkId(o));
    Put(r, 105, 3, Sub(o.body, 14, 3)); // session, side, type
    Put(r, 109, 7, Sub(o.body, 18, 7));
    Put(r, 116, 4, Digits(o.qty, 4));
    Put(r, 129, 5, "00000");
    Put(r, 134, 1, change ? "C" : "O");
    Put(r, 135, 4, Digits(change ? change->before : 0, 4));
    Put(r, 139, 4, Digits(change ? change->after : 0, 4));
    return r;
}

std::string Mat9801(const PlacedOrder& o, const std::string& now, int qty, long matNo)
{
    std::string r(96, ' ');
    const std::string price = Sub(o.body, 18, 7);
    // Regular and after-hours orders count lots of 1000 shares; fills count shares.
    const long long shares = Session(o) == "1" || Session(o) == "2" ? qty * 1000LL : qty;
    Put(r, 1, 15, o.branch);
    Put(r, 16, 20, o.acc);
    Put(r, 36, 10, o.ack);
    Put(r, 48, 6, StkId(o));
    Put(r, 54, 1, Session(o));
    Put(r, 57, 6, Time(now));
    Put(r, 63, 7, price);
    Put(r, 70, 8, Digits(shares, 8));
    // The price is in hundredths, so the product is divided by 100 and a fraction is dropped:
    // price 0005050 for 2 regular lots is 5050 * 2000 / 100 = 101000, written 0000101000.
    Put(r, 78, 10, Digits(Number(price) * shares / 100, 10));
    Put(r, 88, 8, Digits(matNo, 8));
    return r;
}

std::string Ack9900(const PlacedOrder& o, const std::string& now, const OrderChange* change)
{
    std::string r(188, ' ');
    Put(r, 1, 15, o.branch);
    Put(r, 16, 20, o.acc);
    Put(r, 39, 2, o.ap);
    Put(r, 41, 8, o.reqNo);
    char kind = 'O';
    if (change) {
        Put(r, 49, 2, change->ap);
        Put(r, 51, 8, change->reqNo);
        // R marks a new price, C a reduced or cancelled quantity; a new order keeps O.
        kind = change->priceChange ? 'R' : 'C';
    }
    Put(r, 59, 10, o.ack);
    Put(r, 79, 8, Date(now));
    Put(r, 87, 6, Time(now));
    Put(r, 93, 1, Sub(o.body, 3, 1));
    Put(r, 94, 39, Sub(o.body, 4, 39)); // instrument, month, strike, call/put
    Put(r, 133, 4, Digits(change ? change->before : 0, 4));
    // Only a price change shows the price of its own request; a quantity change repeats the one in
    // the order's body.
    Put(r, 137, 12, change && change->priceChange ? change->price : FtrPrice(o));
    Put(r, 149, 1, Sub(o.body, 59, 1));
    Put(r, 150, 1, Sub(o.body, 60, 1));
    Put(r, 151, 1, std::string(1, kind));
    Put(r, 152, 4, Digits(o.qty, 4));
    Put(r, 156, 4, Digits(change ? change->after : 0, 4));
    Put(r, 172, 1, "1");
    Put(r, 173, 5, "00000");
    Put(r, 178, 1, "2");
    Put(r, 179, 8, o.settle.empty() ? Date(now) : o.settle);
    Put(r, 187, 1, Sub(o.body, 61, 1));
    Put(r, 188, 1, o.session);
    return r;
}

std::string Mat9901(const PlacedOrder& o, const std::string& now, int qty, long matNo)
{
    std::string r(139, ' ');
    Put(r, 1, 15, o.branch);
    Put(r, 16, 20, o.acc);
    Put(r, 41, 10, o.ack);
    Put(r, 51, 8, Date(now));
    Put(r, 59, 6, Time(now));
    Put(r, 65, 1, Sub(o.body, 3, 1));
    Put(r, 105, 4, Digits(qty, 4));
    // Read from the body at this moment: FillAtTheDaysPrice may have rewritten it since the
    // acknowledgement, so the two records of an order at the market can differ in price.
    Put(r, 109, 12, FtrPrice(o));
    Put(r, 121, 1, "1");
    Put(r, 122, 1, Sub(o.body, 61, 1));
    Put(r, 123, 8, Digits(matNo, 8));
    Put(r, 131, 1, o.session);
    Put(r, 132, 8, o.settle.empty() ? Date(now) : o.settle);
    return r;
}

// The org_ attributes name the request that placed the order, while sys_code and request_no name
// the change; for a new order both pairs are the same.
std::string Ack9000(const PlacedOrder& o, const std::string& now, const OrderChange* change)
{
    std::string act = "O";
    if (change) act = change->priceChange ? "R" : "C";
    const bool reprice = change && change->priceChange;
    std::string e =
        "<ack" + Attr("kind", "ACK") + Attr("branch_id", Req(o, "branch_id")) + Attr("cust_id", Req(o, "cust_id"))
        + Attr("act", act) + Attr("ordno", o.ack) + Attr("work_date", Date(now)) + Attr("okind", "1")
        + Attr("open_code", Req(o, "open_code")) + Attr("od_flag", Req(o, "od_flag")) + Attr("org_sys_code", o.ap)
        + Attr("org_request_no", o.reqNo) + Attr("sys_code", change ? change->ap : o.ap)
        + Attr("request_no", change ? change->reqNo : o.reqNo) + Attr("errcode", "00000") + Attr("errmsg", "")
        + Attr("od_price", reprice ? change->price : Req(o, "od_price"))
        + Attr("od_price1", reprice ? change->price1 : Req(o, "od_price1"))
        + Attr("bf_qty", std::to_string(change ? change->before : 0))
        + Attr("af_qty", std::to_string(change ? change->after : 0)) + Attr("ord_date", Date(now))
        + Attr("ord_time", Time(now)) + Attr("ord_type", "2") + Attr("excode", Req(o, "excode"))
        + Attr("ftr_id", Req(o, "ftr_id")) + Attr("callput", Req(o, "callput")) + Attr("buysell", Req(o, "buysell"))
        + Attr("od_qty", std::to_string(o.qty)) + Attr("ftr_mth", Req(o, "ftr_mth"));
    return e + "/>";
}

std::string Mat9001(const PlacedOrder& o, const std::string& now, int qty, long matNo)
{
    return "<ack" + Attr("kind", "MAT") + Attr("branch_id", Req(o, "branch_id")) + Attr("cust_id", Req(o, "cust_id"))
           + Attr("ordno", o.ack) + Attr("work_date", Date(now)) + Attr("mk_seq_num", Digits(matNo, 8))
           + Attr("open_code", Req(o, "open_code")) + Attr("mat_time", Time(now))
           + Attr("mat_price", Req(o, "od_price")) + Attr("mat_price1", Req(o, "od_price1"))
           + Attr("mat_qty", std::to_string(qty)) + Attr("buysell", Req(o, "buysell")) + "/>";
}

} // namespace gwsim
