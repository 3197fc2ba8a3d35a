#pragma once
// The quote servers' side of the quote links: frames, requests, replies and
// the script that shapes them. Plain C++ of its own; it shares nothing with
// the client it talks to.
#include <istream>
#include <map>
#include <string>
#include <vector>

#include "tools/sampleday/SampleDay.h"

namespace quotesim {

constexpr char kSTX = '\x02';
constexpr char kETX = '\x03';

// The three links a quote server answers.
enum class Link { Stk, EStk, Ftr };
const char* LinkName(Link link);
bool ParseLink(const std::string& name, Link& link);

// Cuts STX..ETX frames out of what arrives; bytes outside a frame are dropped.
class FrameCutter {
public:
    void Feed(const std::string& bytes);
    // The next whole frame without its STX and ETX; false when none is whole.
    bool Next(std::string& body);

private:
    std::string buf_;
    size_t pos_ = 0;
};

// One request frame: "A1||2330||" is kind "A1", id "2330"; "QMK||Y" is kind
// "QMK", id "Y"; "INIT||N||" is kind "INIT".
struct Request {
    std::string kind, id;
};
Request ParseRequest(const std::string& body);

// STX, the fields joined by "||", ETX.
std::string Frame(const std::vector<std::string>& fields);

// A reply's fields by number: stocks from 0 (0 is the kind), futures from 1
// (1 is the kind, 44 the product id, 47 the price locator).
using Fields = std::map<int, std::string>;

// The reply to an "A1" request: every field a number unless set, the given
// fields over them, nFields in all (0: as many as the link's replies have,
// 45 for stocks, 50 for futures: the last field of a frame carries its ETX,
// so a futures reply runs past its locator, field 47).
std::string StockReply(const std::string& id, const Fields& set, int nFields = 0);
std::string FutureReply(const std::string& kind, const std::string& id, const Fields& set, int nFields = 0);
int ReplyFields(Link link);
// The reply cut to one field fewer than the link's replies need: 44 stock
// fields, 46 futures fields (no locator).
std::string ShortReply(Link link, const std::string& reply);

// What can go wrong with a reply.
enum class Fault { Split, Merge, Garbage, StrayEtx, Ok, Hello, Error, Short, Endless, Drop };
bool ParseFault(const std::string& name, Fault& fault);

// The bytes a fault puts before a reply, and after it.
std::string FaultBefore(Fault fault);
std::string FaultAfter(Fault fault);
// The unfinished frame of Endless: an STX and this many bytes with no ETX.
constexpr size_t kEndlessBytes = 70000;

struct FaultRule {
    Link link;
    Fault fault;
    int count = -1; // replies it still spoils; -1: every one
};

// The script, one command per line ('#' starts a comment):
//   quote LINK ID N=VALUE ...  fields of the replies for ID
//   silent LINK ID             requests for ID go unanswered
//   fault LINK KIND [COUNT]    the link's replies (or its next COUNT) come
//                              with KIND: split merge garbage etx ok hello
//                              error short endless drop
//   refuse LINK MS             the port refuses connections for MS ms
//   backlog LINK MS            the port's accept backlog is full for MS ms:
//                              a connect hangs
// LINK is STK, ESTK or FTR.
struct Script {
    std::map<std::pair<Link, std::string>, Fields> quotes;
    std::vector<std::pair<Link, std::string>> silent;
    std::vector<FaultRule> faults;
    std::map<Link, int> refuseMs, backlogMs;
    // The sample day (quotesim --prices FILE): a product of it is quoted at
    // its last price, its book five levels either side, under the script's fields.
    sampleday::Day prices;
};
bool ParseScript(std::istream& in, Script& script, std::string& error);

// The faults of the next reply on the link, each rule counted down once.
std::vector<Fault> TakeFaults(Script& script, Link link);

// The product id a futures reply names: a future asked for by its long id
// and month ("FITX202612") is answered under its symbol, the symbol code
// with the month's letter (A for January) and the year's last digit
// ("TXFL6"); any other id (options, spreads) as asked.
std::string ReplyId(Link link, const std::string& requestId);

// The fields of a product of the sample day (none for another product):
// the reference (and open) at its price, the last at the day's last price,
// high and low the larger and smaller of the two, and a book of five levels
// a tick apart, bids below the last and asks above it. A futures reply
// carries no call price (field 14 is 0, as in the plain quote) unless the
// script sets one.
Fields DayFields(const sampleday::Day& day, Link link, const std::string& replyId);

// The replies to one request (none for requests that are not quotes, or for
// silent ids): stocks answer "A1"; futures answer "A1" and "OCX".
std::vector<std::string> Replies(const Script& script, Link link, const Request& request);

} // namespace quotesim
