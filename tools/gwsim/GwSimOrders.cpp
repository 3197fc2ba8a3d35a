/*
 * Answers order requests by scripted rules and queues the reports that follow from them. Load
 * fills the futures sessions and the rules; Answer then takes a rule through Match, settles the
 * acknowledgement number and stock quantities, lets Report record an accepted order, and frames
 * the reply. Report keeps new orders in placed_, where later changes find them by trimmed
 * acknowledgement number, and collects records until TakeReports drains them. left_ follows stock
 * quantities separately, because the reply to a stock change states them. UseDay and Restore
 * matter only to orders answered after them.
 */
#include "tools/gwsim/GwSimOrders.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <tuple>

#include "tools/gwsim/GwSimAnswers.h"
#include "tools/gwsim/GwSimDay.h"
#include "tools/gwsim/GwSimLedger.h"
#include "tools/gwsim/GwSimXmlStkReports.h"
#include "tools/gwsim/GwSimWire.h"

namespace gwsim {

namespace {
const char* const kOrderFuncs[] = {"101", "102", "201", "202", "205", "501", "502", "851", "852", "853"};

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string Sub(const std::string& s, size_t at, size_t n) { return at < s.size() ? s.substr(at, n) : std::string(); }

// Digits only, else nothing.
std::optional<int> Int(const std::string& text)
{
    const std::string t = Trim(text);
    // At most nine digits fit an int, so atoi below cannot overflow.
    if (t.empty() || t.size() > 9) return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9') return std::nullopt;
    return std::atoi(t.c_str());
}

std::string Pad(const std::string& s, size_t n)
{
    std::string out = s.substr(0, n);
    out.resize(n, ' ');
    return out;
}

// The field must stay four columns wide, so larger numbers keep their last four digits (12345
// gives 2345) and negative ones become 0000.
std::string Zero4(int v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%04d", v < 0 ? 0 : v % 10000);
    return b;
}

std::string Attr(const std::string& name, const std::string& value) { return " " + name + "='" + value + "'"; }
} // namespace

bool IsOrderFunction(const std::string& func)
{
    for (const char* f : kOrderFuncs)
        if (func == f) return true;
    return false;
}

// Both files are optional: without 004.txt there are no sessions and SessionAt gives its default,
// and without orders.txt the orders are accepted by the fallback rule in Answer.
bool OrderAnswers::Load(const std::string& dir, std::string* error)
{
    if (std::ifstream day(dir + "/004.txt", std::ios::binary); day) {
        std::ostringstream text;
        text << day.rdbuf();
        const std::string all = text.str();
        for (size_t at = all.find("<ftrdata"); at != std::string::npos; at = all.find("<ftrdata", at + 1)) {
            const std::string element = all.substr(at, all.find('>', at) - at);
            auto attr = [&](const char* name) { return XmlAttr(element, name).value_or(""); };
            const std::string code = Trim(attr("apcode"));
            sessions_.push_back({code.empty() ? "1" : code.substr(0, 1), attr("open"), attr("close"), attr("work_date")});
        }
    }
    std::ifstream in(dir + "/orders.txt", std::ios::binary);
    if (!in) return true;
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), error);
}

std::pair<std::string, std::string> OrderAnswers::SessionAt(const std::string& when) const
{
    const std::string hhnn = Sub(when, 8, 4);
    for (const Session& s : sessions_) {
        // Times compare as text, which works for four-digit hhnn. A session from 1500 to 0500
        // passes midnight, so 2330 and 0300 are inside and 1000 is not. The closing minute itself
        // is outside.
        const bool open = s.open <= s.close ? hhnn >= s.open && hhnn < s.close : hhnn >= s.open || hhnn < s.close;
        if (!open) continue;
        const std::string settle = FillDay(s.settle, when);
        // A settlement date that does not come out as eight characters is replaced by the calendar
        // date of the order.
        return {s.code, settle.size() == 8 ? settle : Sub(when, 0, 8)};
    }
    return {"1", Sub(when, 0, 8)};
}

// Rules are added as their lines are read, so when a line fails, those before it are already in
// rules_.
bool OrderAnswers::Parse(const std::string& text, std::string* error)
{
    std::istringstream in(text);
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string w;
        if (!(words >> w) || w[0] == '#') continue;
        // Returns false so that a failing check can report the line and leave Parse in one
        // statement.
        auto fail = [&](const std::string& why) {
            if (error) *error = "orders.txt line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        Rule r;
        if (w != "*" && !IsOrderFunction(w)) return fail("not an order function: " + w);
        r.func = w;
        while (words >> w) {
            if (w == "silent") {
                r.silent = true;
                continue;
            }
            // This comes before the KEY=VALUE test, so a word of two or more characters starting
            // with x is read as a count. x0 stores 0, which Match takes as unlimited.
            if (w.size() > 1 && w[0] == 'x') {
                const auto n = Int(w.substr(1));
                if (!n) return fail("not a count: " + w);
                r.uses = *n;
                continue;
            }
            const size_t eq = w.find('=');
            if (eq == std::string::npos) return fail("not KEY=VALUE: " + w);
            const std::string key = w.substr(0, eq);
            // The line was split at blanks, so a value can hold a blank only as an escape, undone
            // here.
            const auto value = Unescape(w.substr(eq + 1));
            if (!value) return fail("bad escape: " + w);
            if (key == "ret") r.ret = *value;
            else if (key == "msg") r.msg = *value;
            else if (key == "ack") r.ack = *value;
            else if (key == "time") {
                // Checked in two parts because Int refuses more than nine digits.
                if (value->size() != 14 || !Int(value->substr(0, 8)) || !Int(value->substr(8)))
                    return fail("time is yyyymmddhhnnss");
                r.time = *value;
            } else if (key == "oc") r.oc = *value;
            else if (key == "fill") {
                // Int gives no negative numbers, so -1 is free to stand for the whole quantity.
                const auto n = *value == "all" ? std::optional<int>(-1) : Int(*value);
                if (!n) return fail("not a quantity: " + w);
                r.fill = *n;
            } else if (key == "before" || key == "after") {
                const auto n = Int(*value);
                if (!n) return fail("not a quantity: " + w);
                (key == "before" ? r.before : r.after) = *n;
            } else return fail("unknown key: " + key);
        }
        rules_.push_back(r);
    }
    return true;
}

// In uses, a positive number is what remains, 0 is unlimited and -1 is spent. A rule with x2 goes
// 2, 1, then straight to -1, since a 0 would make it unlimited. The pointer leads into rules_, so
// it holds only until rules are added.
OrderAnswers::Rule* OrderAnswers::Match(const std::string& func)
{
    for (Rule& r : rules_) {
        if (r.uses < 0 || (r.func != "*" && r.func != func)) continue;
        if (r.uses > 0 && --r.uses == 0) r.uses = -1; // this use is the last
        return &r;
    }
    return nullptr;
}

// Counts in base 36, filling from the right: 1 gives 00001, 10 gives 0000A, 36 gives 00010. Past
// 36^5 - 1 the leading digits drop off and numbers come round again.
std::string OrderAnswers::NextAck()
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    long n = ++lastAck_;
    std::string out(5, '0');
    for (int i = 4; i >= 0 && n > 0; --i, n /= 36) out[size_t(i)] = digits[n % 36];
    return out;
}

// A futures order at the market fills at the day's last price of its
// future: the order's price field (four implied decimals) takes it, so the
// fill report, the day's statements and what is kept of the day all see
// that price.
void OrderAnswers::FillAtTheDaysPrice(PlacedOrder& o) const
{
    // The price field ends at column 59, so a shorter body has nothing to replace.
    if (!day_ || o.body.size() < 59) return;
    std::string id = o.body.substr(4, 20);
    id.erase(id.find_last_not_of(' ') + 1);
    const sampleday::Instrument* i = FutureOf(*day_, id);
    // The price must be positive and fit twelve digits, or the body would change length and shift
    // the fields after it. Otherwise the order's own price stands.
    if (!i || i->Last() <= 0 || i->Last() > 999999999999LL) return;
    char digits[24];
    snprintf(digits, sizeof digits, "%012lld", static_cast<long long>(i->Last()));
    o.body.replace(47, 12, digits, 12);
}

std::string OrderAnswers::Answer(const std::string& func, const std::string& payload, const std::string& now)
{
    // Its defaults accept the order once with no scripted values; it must outlive r, which may
    // refer to it.
    Rule fallback;
    fallback.func = func;
    const Rule* matched = Match(func);
    const Rule& r = matched ? *matched : fallback;
    // The matched rule has already lost a use, but no acknowledgement number is spent and neither
    // the order nor a report is recorded.
    if (r.silent) return {};
    const bool accepted = r.ret == "000000";
    const std::string when = r.time.empty() ? now : r.time;
    const bool xml = !payload.empty() && payload[0] == '<';
    const std::string reqNo = xml ? XmlAttr(payload, "request_no").value_or("") : Sub(payload, 2, 8);
    const std::string body = xml ? std::string() : Sub(payload, kHeaderLen, std::string::npos);

    // Quantities of stock orders, so a change reply can say before and after.
    std::string ack = r.ack;
    int before = 0, after = 0;
    if (func == "101" || func == "501") {
        const auto qty = xml ? Int(XmlAttr(payload, "od_qty").value_or("")) : Int(Sub(body, 25, 4));
        if (accepted) {
            if (ack.empty()) ack = NextAck();
            // The key is trimmed because a scripted number may carry blanks, while the changes
            // look up a trimmed one. An unreadable quantity counts as 0.
            left_[Trim(ack)] = qty.value_or(0);
        }
    } else if (func == "102" || func == "502") {
        const std::string ordNo = Trim(xml ? XmlAttr(payload, "ordno").value_or("") : Sub(body, 9, 10));
        const int change = (xml ? Int(XmlAttr(payload, "od_qty").value_or("")) : Int(Sub(body, 36, 4))).value_or(0);
        const auto it = left_.find(ordNo);
        before = r.before.value_or(it != left_.end() ? it->second : 0);
        // With 10 left, a change of 3 gives 10 and 7, and a change of 0 is a cancel and gives 10
        // and 0. A change larger than what is left stops at 0. A scripted before is the starting
        // point here too.
        after = r.after.value_or(change == 0 ? 0 : std::max(0, before - change));
        if (accepted && it != left_.end()) it->second = after;
    } else if (accepted && ack.empty() && (func == "201" || func == "851")) {
        ack = NextAck();
    }

    // Must come after left_ is set above, since a fill in Report lowers that entry. The reply's
    // before and after are settled by now and are passed on, so a stock change's report agrees
    // with its reply.
    if (accepted) Report(func, payload, ack, when, r, before, after);

    if (!xml) {
        Header h;
        h.req = reqNo;
        h.branch = Sub(payload, 10, 3);
        h.acc = Sub(payload, 13, 15);
        h.txid = func;
        h.ret = r.ret;
        // A refusal carries the rule's text as its body. An accepted 202 or 205 has an empty body.
        std::string out;
        if (!accepted) out = r.msg;
        else if (func == "101") out = std::string(9, ' ') + Pad(ack, 10) + when;
        else if (func == "201") out = Pad(ack, 10) + when;
        else if (func == "102") out = std::string(8, ' ') + when.substr(8, 6) + Zero4(before) + Zero4(after);
        return FixedFrame(h, out);
    }
    std::string ret = Attr("retcode", r.ret) + Attr("retmsg", r.msg);
    if (func == "501")
        ret += Attr("ordno", ack) + Attr("ord_date", when.substr(0, 8)) + Attr("ord_time", when.substr(8));
    else if (func == "502")
        ret += Attr("bf_qty", std::to_string(before)) + Attr("af_qty", std::to_string(after))
               + Attr("ord_time", when.substr(8));
    else if (func == "851")
        ret += Attr("ordno", ack) + Attr("orddate", when.substr(0, 8)) + Attr("ordtime", when.substr(8))
               + Attr("open_code", r.oc);
    return Frame("<?xml version='1.0' encoding='big5'?><apgw><req" + Attr("gate_func", func) + Attr("request_no", reqNo)
                 + "/><ret" + ret + "/></apgw>");
}

// Bringing back the counters keeps NextAck from handing out numbers that already key a restored
// order. Rules, their remaining uses and queued reports stay as they are.
void OrderAnswers::Restore(const DayState& s)
{
    lastAck_ = s.lastAck;
    lastMat_ = s.lastMat;
    left_ = s.left;
    placed_ = s.placed;
}

std::vector<OrderReport> OrderAnswers::TakeReports()
{
    std::vector<OrderReport> out;
    // The swap empties the queue, so a record is handed out only once.
    out.swap(reports_);
    return out;
}

void OrderAnswers::Add(StreamKind stream, const char* kind, const std::string& record)
{
    reports_.push_back({stream, kind, record, stream == StreamKind::ExFtr});
}

void OrderAnswers::AddXml(StreamKind stream, const char* kind, const std::string& record)
{
    reports_.push_back({stream, kind, record, true});
}

// Called for accepted orders only. New orders are acknowledged, filled if due and kept; the rest
// are changes, which need the kept order to build their report.
void OrderAnswers::Report(const std::string& func, const std::string& payload, const std::string& ack,
                          const std::string& when, const Rule& r, int before, int after)
{
    const bool xml = !payload.empty() && payload[0] == '<';
    const std::string body = xml ? std::string() : Sub(payload, kHeaderLen, std::string::npos);
    auto xmlAttr = [&](const char* name) { return XmlAttr(payload, name).value_or(""); };
    if (func == "101" || func == "501" || func == "201" || func == "851") {
        PlacedOrder o;
        o.stream = func == "101" || func == "501" ? StreamKind::Stk : func == "201" ? StreamKind::Ftr : StreamKind::ExFtr;
        o.ack = Trim(ack);
        if (xml) {
            o.ap = xmlAttr("sys_code");
            o.reqNo = xmlAttr("request_no");
            o.body = payload;
            o.qty = Int(xmlAttr("od_qty")).value_or(0);
        } else {
            o.ap = Sub(payload, 0, 2);
            o.reqNo = Sub(payload, 2, 8);
            o.branch = Trim(Sub(payload, 10, 3));
            o.acc = Trim(Sub(payload, 13, 15));
            o.body = body;
            o.qty = Int(Sub(body, func == "101" ? 25 : 43, 4)).value_or(0);
        }
        // Has to precede the acknowledgement, which already carries the session and settlement
        // date.
        if (o.stream == StreamKind::Ftr) std::tie(o.session, o.settle) = SessionAt(when);
        o.left = o.qty;
        const char* kinds[] = {"ACK", "MAT"};
        if (xml && o.stream == StreamKind::Stk) AddXml(o.stream, kinds[0], Ack9500(o, when));
        else if (o.stream == StreamKind::Stk) Add(o.stream, kinds[0], Ack9800(o, when));
        else if (o.stream == StreamKind::Ftr) Add(o.stream, kinds[0], Ack9900(o, when));
        else Add(o.stream, kinds[0], Ack9000(o, when));
        // For a quantity of 5, fill=3 gives 3, while fill=9 and fill=all give 5. Without a
        // scripted fill, an order at the market gives 5 and others 0; fill=0 keeps even an order
        // at the market working.
        const int fill = r.fill ? (*r.fill < 0 ? o.qty : std::min(*r.fill, o.qty)) : AtMarket(o) ? o.qty : 0;
        // Placed after the acknowledgement, which shows the price as sent, and before the fill and
        // the copy into placed_, which take the day's price.
        if (fill > 0 && o.stream == StreamKind::Ftr && AtMarket(o)) FillAtTheDaysPrice(o);
        if (fill > 0) {
            ++lastMat_;
            if (xml && o.stream == StreamKind::Stk) AddXml(o.stream, kinds[1], Mat9501(o, when, fill, lastMat_));
            else if (o.stream == StreamKind::Stk) Add(o.stream, kinds[1], Mat9801(o, when, fill, lastMat_));
            else if (o.stream == StreamKind::Ftr) Add(o.stream, kinds[1], Mat9901(o, when, fill, lastMat_));
            else Add(o.stream, kinds[1], Mat9001(o, when, fill, lastMat_));
            o.left -= fill;
            o.filled = fill;
            // Answer stored the full quantity; lowering it here makes the next change start from
            // what the fill left.
            if (o.stream == StreamKind::Stk) left_[o.ack] = o.left;
        }
        // Stored last, so the copy has the fill taken off. A repeated acknowledgement number
        // replaces the earlier order.
        placed_[o.ack] = o;
        return;
    }

    OrderChange c;
    c.ap = xml ? xmlAttr("sys_code") : Sub(payload, 0, 2);
    c.reqNo = xml ? xmlAttr("request_no") : Sub(payload, 2, 8);
    std::string ordNo;
    if (func == "102") ordNo = Trim(Sub(body, 9, 10));
    else if (func == "202" || func == "205") ordNo = Trim(Sub(body, 0, 10));
    else if (func == "502" || func == "852" || func == "853") ordNo = Trim(xmlAttr("ordno"));
    else return;
    const auto it = placed_.find(ordNo);
    // A change of an order not kept here still gets its accepted reply, but no report.
    if (it == placed_.end()) return;
    PlacedOrder& o = it->second;
    if (func == "102" || func == "502") {
        c.before = before;
        c.after = after;
    } else if (func == "205" || func == "853") {
        c.priceChange = true;
        c.price = xml ? xmlAttr("od_price") : Sub(body, 12, 12);
        c.price1 = xmlAttr("od_price1");
        // A new price leaves the quantity alone, so both sides show what is left.
        c.before = c.after = o.left;
    } else {
        // The quantity to take off; none: cancel what is left.
        const int change = (xml ? Int(xmlAttr("od_qty")) : Int(Sub(body, 11, 4))).value_or(0);
        c.before = r.before.value_or(o.left);
        // With 5 left, taking off 2 reports 5 and 3; a missing or zero quantity reports 5 and 0.
        c.after = r.after.value_or(change == 0 ? 0 : std::max(0, c.before - change));
    }
    // o refers to the entry in placed_, so the next change of this order starts from this
    // quantity.
    o.left = c.after;
    if (xml && o.stream == StreamKind::Stk) AddXml(o.stream, "ACK", Ack9500(o, when, &c));
    else if (o.stream == StreamKind::Stk) Add(o.stream, "ACK", Ack9800(o, when, &c));
    else if (o.stream == StreamKind::Ftr) Add(o.stream, "ACK", Ack9900(o, when, &c));
    else Add(o.stream, "ACK", Ack9000(o, when, &c));
}

} // namespace gwsim
