/*
 * Turns the bytes a client sends into requests and builds the framed replies a quote server gives.
 * Bytes go through FrameCutter::Feed and Next to ParseRequest, and Replies then layers the fields:
 * plain defaults, sample day prices over them, script fields on top. ParseScript fills the Script
 * that Replies only reads, while TakeFaults changes it by using up fault counts. Replies applies
 * no faults, so its caller has to ask for them separately. Stock fields count from 0 and futures
 * fields from 1, which shapes both reply builders.
 */
#include "tools/quotesim/QuoteSimWire.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace quotesim {

const char* LinkName(Link link)
{
    switch (link) {
    case Link::Stk: return "STK";
    case Link::EStk: return "ESTK";
    case Link::Ftr: return "FTR";
    }
    return "?";
}

bool ParseLink(const std::string& name, Link& link)
{
    for (Link l : {Link::Stk, Link::EStk, Link::Ftr})
        if (name == LinkName(l)) {
            link = l;
            return true;
        }
    return false;
}

void FrameCutter::Feed(const std::string& bytes) { buf_.append(bytes); }

bool FrameCutter::Next(std::string& body)
{
    for (;;) {
        // pos_ marks the end of the last frame handed out, and Feed only appends, so it stays
        // valid between calls. With no STX from there on, the rest belongs to no frame and the
        // buffer starts empty again.
        const size_t stx = buf_.find(kSTX, pos_);
        if (stx == std::string::npos) {
            buf_.clear();
            pos_ = 0;
            return false;
        }
        const size_t etx = buf_.find(kETX, stx + 1);
        if (etx == std::string::npos) {
            // Keep the unfinished frame; compact once it is all that is left.
            buf_.erase(0, stx);
            pos_ = 0;
            return false;
        }
        // A second STX before the ETX starts the frame anew.
        const size_t last = buf_.rfind(kSTX, etx);
        // With STX A B STX C D ETX in the buffer, last is the second STX and body becomes "CD".
        // The search for last cannot fail, because stx itself lies before etx.
        body.assign(buf_, last + 1, etx - last - 1);
        pos_ = etx + 1;
        return true;
    }
}

Request ParseRequest(const std::string& body)
{
    Request r;
    // For "A1||2330||" sep is 2, start 4 and end 8, which gives id "2330". An id with no closing
    // separator runs to the end of the body.
    const size_t sep = body.find("||");
    r.kind = body.substr(0, sep);
    if (sep == std::string::npos) return r;
    const size_t start = sep + 2;
    const size_t end = body.find("||", start);
    r.id = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return r;
}

std::string Frame(const std::vector<std::string>& fields)
{
    std::string out(1, kSTX);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += "||";
        out += fields[i];
    }
    out += kETX;
    return out;
}

int ReplyFields(Link link) { return link == Link::Ftr ? 50 : 45; }

std::string ShortReply(Link link, const std::string& reply)
{
    // The loop passes keep separators, and the last one passed ends field number keep, counted
    // from one. Cutting at at - 2 drops that separator, the STX at the front stays, and a new ETX
    // closes the frame. A reply with fewer separators comes back whole.
    const size_t keep = link == Link::Ftr ? 46 : 44;
    size_t at = 0;
    for (size_t n = 0; n < keep; ++n) {
        at = reply.find("||", at);
        if (at == std::string::npos) return reply;
        at += 2;
    }
    return reply.substr(0, at - 2) + kETX;
}

namespace {

// Prices of a plain quote: a book around 100 with one lot a level.
std::string StockDefault(int n)
{
    if (n == 7 || (n >= 10 && n <= 13)) return "100";
    // Fields 23 to 42 alternate price and size: the odd ones up to 31 are bids at 99.5, those from
    // 33 to 41 asks at 100.5, and the even ones sizes of 1.
    if (n >= 23 && n <= 42) return (n - 23) % 2 == 0 ? (n < 33 ? "99.5" : "100.5") : "1";
    return "1";
}

std::string FutureDefault(int n)
{
    // No call price in the session: the client values positions at the
    // last trade then, wherever the market has walked since this reply.
    if (n == 14 || n == 47) return "0";
    // Field 14 falls in this range too, so the zero test above has to come first.
    if ((n >= 10 && n <= 14) || n == 42) return "100";
    if (n >= 21 && n <= 40) return (n - 21) % 2 == 0 ? (n < 31 ? "99" : "101") : "1";
    return "1";
}

} // namespace

std::string StockReply(const std::string& id, const Fields& set, int nFields)
{
    if (nFields <= 0) nFields = ReplyFields(Link::Stk);
    std::vector<std::string> f(static_cast<size_t>(nFields));
    for (int n = 0; n < nFields; ++n) f[size_t(n)] = StockDefault(n);
    f[0] = "A1";
    if (nFields > 1) f[1] = id;
    for (const auto& [n, v] : set)
        if (n >= 0 && n < nFields) f[size_t(n)] = v;
    return Frame(f);
}

std::string FutureReply(const std::string& kind, const std::string& id, const Fields& set, int nFields)
{
    if (nFields <= 0) nFields = ReplyFields(Link::Ftr);
    std::vector<std::string> f(static_cast<size_t>(nFields));
    // Field n sits at index n - 1, so the id, field 44, goes to f[43], and a reply shorter than
    // that carries no id. Numbers in set outside 1 to nFields are skipped.
    for (int n = 1; n <= nFields; ++n) f[size_t(n - 1)] = FutureDefault(n);
    f[0] = kind;
    if (nFields >= 44) f[43] = id;
    for (const auto& [n, v] : set)
        if (n >= 1 && n <= nFields) f[size_t(n - 1)] = v;
    return Frame(f);
}

bool ParseFault(const std::string& name, Fault& fault)
{
    static const std::pair<const char*, Fault> names[] = {
        {"split", Fault::Split},     {"merge", Fault::Merge}, {"garbage", Fault::Garbage}, {"etx", Fault::StrayEtx},
        {"ok", Fault::Ok},           {"hello", Fault::Hello}, {"error", Fault::Error},     {"short", Fault::Short},
        {"endless", Fault::Endless}, {"drop", Fault::Drop},
    };
    for (const auto& [n, f] : names)
        if (name == n) {
            fault = f;
            return true;
        }
    return false;
}

std::string FaultBefore(Fault fault)
{
    switch (fault) {
    case Fault::Garbage: return "garbage";
    case Fault::StrayEtx: return std::string(1, kETX);
    case Fault::Ok: return Frame({"OK"});
    case Fault::Hello: return Frame({"HELLO"});
    // The empty third field makes the body end in a separator: "A1||ERROR||".
    case Fault::Error: return Frame({"A1", "ERROR", ""});
    default: return {};
    }
}

std::string FaultAfter(Fault fault)
{
    if (fault != Fault::Endless) return {};
    return std::string(1, kSTX) + std::string(kEndlessBytes, 'x');
}

bool ParseScript(std::istream& in, Script& script, std::string& error)
{
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string cmd, linkName;
        if (!(words >> cmd)) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        Link link;
        if (!(words >> linkName) || !ParseLink(linkName, link)) return fail("no link (STK, ESTK or FTR)");
        if (cmd == "quote" || cmd == "silent") {
            std::string id;
            if (!(words >> id)) return fail("no product id");
            if (cmd == "silent") {
                script.silent.emplace_back(link, id);
                continue;
            }
            // Creates the entry even when no pair follows. A second line for the same link and ID
            // adds to it, and a repeated field takes the later value.
            Fields& fields = script.quotes[{link, id}];
            std::string pair;
            while (words >> pair) {
                const size_t eq = pair.find('=');
                char* end = nullptr;
                // strtol has to stop exactly at the '=', so "13=101.5" gives field 13 with
                // "101.5", while "1x=5" is refused. Without an '=' end stays null, and the test
                // below settles on eq before it looks at end.
                const long n = eq == std::string::npos ? -1 : std::strtol(pair.c_str(), &end, 10);
                if (eq == std::string::npos || end != pair.c_str() + eq || n < 0 || n > 200)
                    return fail("not a field N=VALUE: " + pair);
                fields[int(n)] = pair.substr(eq + 1);
            }
        } else if (cmd == "fault") {
            std::string kind;
            FaultRule rule{link, Fault::Split, -1};
            if (!(words >> kind) || !ParseFault(kind, rule.fault)) return fail("unknown fault");
            // Without a count the rule keeps -1 and never runs out.
            if (int count = 0; words >> count) rule.count = count;
            script.faults.push_back(rule);
        } else if (cmd == "refuse" || cmd == "backlog") {
            int ms = -1;
            if (!(words >> ms) || ms < 0) return fail("no time in ms");
            (cmd == "refuse" ? script.refuseMs : script.backlogMs)[link] = ms;
        } else {
            return fail("unknown command " + cmd);
        }
    }
    return true;
}

std::vector<Fault> TakeFaults(Script& script, Link link)
{
    std::vector<Fault> out;
    for (FaultRule& r : script.faults) {
        // A spent rule stays in the list at 0 and is passed over. Negative counts are never
        // lowered. Several rules for one link all strike the same reply, in script order.
        if (r.link != link || r.count == 0) continue;
        out.push_back(r.fault);
        if (r.count > 0) --r.count;
    }
    return out;
}

namespace {

// The exchange's long ids of the index futures and their symbol codes.
const std::pair<const char*, const char*> kLongToSymbol[] = {
    {"FITX", "TXF"}, {"FIMTX", "MXF"}, {"FITE", "EXF"}, {"FITF", "FXF"}, {"FIT5", "T5F"}, {"FIGB", "GBF"},
    {"FICP", "CPF"}, {"FIGD", "GDF"},  {"FIMS", "MSF"}, {"FIGT", "GTF"}, {"FIXI", "XIF"}, {"FITG", "TGF"},
    {"FIRT", "RTF"}, {"FIRH", "RHF"},  {"FITJ", "TJF"}, {"FII5", "I5F"}, {"FIXE", "XEF"}, {"FIBT", "BTF"},
    {"FIXJ", "XJF"}, {"FISP", "SPF"},  {"FIUD", "UDF"}, {"FIXA", "XAF"}, {"FIXB", "XBF"}, {"FIBR", "BRF"},
    {"FIUN", "UNF"}, {"FIG2", "G2F"},  {"FIE4", "E4F"},
};

std::string SymbolCode(const std::string& code)
{
    // Whole codes go first: "FITX" has to become "TXF", but the prefix rule below would make it
    // "TX".
    for (const auto& [longId, symbol] : kLongToSymbol)
        if (code == longId) return symbol;
    // Minis of other series (FIMTX1: MX1), and the rest as "FI" + symbol code.
    if (code.size() == 6 && code.rfind("FIMTX", 0) == 0) return "MX" + code.substr(5);
    if (code.size() > 2 && code.rfind("FI", 0) == 0) return code.substr(2);
    return code;
}

} // namespace

std::string ReplyId(Link link, const std::string& requestId)
{
    const size_t n = requestId.size();
    if (link != Link::Ftr || n < 9 || n > 12) return requestId;
    const std::string code = requestId.substr(0, n - 6), ym = requestId.substr(n - 6);
    if (!std::all_of(ym.begin(), ym.end(), [](char c) { return c >= '0' && c <= '9'; })) return requestId;
    if (std::any_of(code.begin(), code.end(), [](char c) { return c == '/' || c == ' '; })) return requestId;
    // Only digits reach stoi, as tested above. "FITX202612" gives month 12 and so 'L'; ym[3] is
    // the '6', and the result is "TXFL6". The range check keeps the letter within A to L.
    const int month = std::stoi(ym.substr(4));
    if (month < 1 || month > 12) return requestId;
    return SymbolCode(code) + char('A' + month - 1) + ym[3];
}

Fields DayFields(const sampleday::Day& day, Link link, const std::string& replyId)
{
    Fields f;
    const bool futures = link == Link::Ftr;
    const sampleday::Instrument* i = futures ? day.FindFuture(replyId) : day.Find(replyId);
    if (!i) return f;
    const int64_t last = i->Last();
    const std::string ref = sampleday::DecimalText(i->price), at = sampleday::DecimalText(last),
                      high = sampleday::DecimalText(std::max(i->price, last)),
                      low = sampleday::DecimalText(std::min(i->price, last));
    // The book's five levels a tick apart: bids below the last, asks above it.
    auto level = [&](int n, int first) {
        // For stocks first is 23: field 23 gives k 0 and last - 1 tick, field 31 k 4 and last - 5
        // ticks, field 33 k 5 and last + 1 tick, field 41 k 9 and last + 5 ticks.
        const int k = (n - first) / 2; // 0..9: five bids, then five asks
        return sampleday::DecimalText(k < 5 ? last - (k + 1) * i->tick : last + (k - 4) * i->tick);
    };
    // The same places as the plain quote's (StockDefault, FutureDefault).
    if (futures) {
        f[10] = ref;
        f[11] = high;
        f[12] = low;
        f[13] = at;
        f[42] = at;
        for (int n = 21; n <= 40; n += 2) f[n] = level(n, 21);
    } else {
        f[7] = ref;
        f[10] = ref;
        f[11] = high;
        f[12] = low;
        f[13] = at;
        for (int n = 23; n <= 42; n += 2) f[n] = level(n, 23);
    }
    return f;
}

std::vector<std::string> Replies(const Script& script, Link link, const Request& request)
{
    if (request.id.empty()) return {};
    const bool futures = link == Link::Ftr;
    if (request.kind != "A1" && !(futures && request.kind == "OCX")) return {};
    // Silence and script fields go by the id as the client asked for it, the sample day by the id
    // the reply names. A script line for "TXFL6" thus has no effect on a request for "FITX202612".
    if (std::find(script.silent.begin(), script.silent.end(), std::make_pair(link, request.id)) != script.silent.end())
        return {};
    const std::string replyId = ReplyId(link, request.id);
    Fields fields = DayFields(script.prices, link, replyId);
    const auto it = script.quotes.find({link, request.id});
    if (it != script.quotes.end())
        for (const auto& [n, v] : it->second) fields[n] = v;
    return {futures ? FutureReply(request.kind, replyId, fields) : StockReply(request.id, fields)};
}

} // namespace quotesim
