// mcastgen: the exchanges' multicast quote streams for tests and ./run.sh.
//
//   mcastgen --kind stk|ftr --port N[,M...] [--group ADDR [--if ADDR] | --host ADDR]
//            [--ids A,B,...] [--price P] [--header 0|2] [--format 6|17]
//            [--version V] [--compressed] [--rate N | --burst N [--pause MS]]
//            [--per N] [--count N] [--seconds S] [--fault KIND[:EVERY]]...
//            [--stamp] [--records KIND,...] [--opt-ids A,B,...] [--opt-price P]
//            [--locator L] [--opt-locator L] [--prices FILE]
//            [--restart N] [--ftr-seq N]
//
// Sends records of the ids in turn, one a datagram (--per: that many in
// one), to the group through the interface's address (IP_MULTICAST_IF, with
// IP_MULTICAST_LOOP on), or to a unicast host (default 127.0.0.1): --rate
// datagrams a second, or --burst datagrams at once every --pause ms. Stops
// after --count datagrams or --seconds, or at SIGTERM or SIGINT; runs on
// otherwise. Prices walk around --price (hundredths of a stock price, the
// price digits of a future). Faults, each on every EVERY-th turn (default
// 10): badsum (the turn's first record fails its check), garbage (a datagram
// of bytes no record starts with, after the turn), split (the turn's
// datagram is cut in two, the receiver joins them: a futures datagram after
// its first record's head), merge (the turn's records go in one datagram),
// empty (an empty datagram after the turn), tail (7 stray bytes after the
// turn's last record), malformed (a datagram after the turn whose head
// announces 9999 bytes), repeat (the turn's first record again, alone),
// reorder (the previous turn's first record again, after this turn's).
// --stamp puts the send time
// (CLOCK_MONOTONIC nanoseconds) into a futures record's product id as
// "T" + digits. --records gives the futures record kinds sent in turn, each
// to every id: trade2, trade3, trade4 (the default; trade3 with one further
// match), book1, book2, request1, request2, time and index. --opt-ids are
// options (transmission code 5) sent after the futures ids, at prices around
// --opt-price; --locator and --opt-locator are the decimals of the futures'
// and the options' price digits (0 and 1), for the versions whose prices
// are BCD x 0.001. Several ports each get every datagram (a receiver to
// compare with). Prints "READY" once the socket is set, then "SENT n" (the
// datagrams of one port) and "LOSS stale=N spoilt=M" at the end: the
// stock records a receiver must find stale (at or below the last sequence of
// their channel, see Ledger) and the bytes it must let go, one record a
// datagram (a head left by the last datagram counts once the next one lets
// it go). A trade stays
// inside the book that stands for its id (the last one sent, else with
// --prices the day's, a tick either side of its last price), and a book
// stands around the last trade, its levels a tick apart.
// --prices takes each id's last price and
// step from the sample day's file (tools/sampleday/SampleDay.h): a stock by
// its id, a future by its product code ("TXFA7" is TXF's).
// Records are numbered 1, 2, ... (a stock record's sequence, bytes 3-6 of a
// futures record); --restart N starts the numbering again at 1 after every
// N records, as an exchange or a generator that restarts does; --ftr-seq N
// writes N at bytes 3-6 of every futures record, as a feed that carries
// the same number on several records does.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tools/mcastgen/McastGenWire.h"
#include "tools/sampleday/SampleDay.h"

namespace {

using namespace mcastgen;
using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

struct Options {
    bool stk = true;
    std::vector<int> ports;
    std::string group, iface, host = "127.0.0.1";
    std::vector<std::string> ids;
    uint64_t price = 0;
    int header = 2;
    uint8_t format = 0x06;
    int version = 4;
    bool compressed = false;
    double rate = 10;
    int burst = 0, pauseMs = 1000, per = 1;
    long long count = -1;
    double seconds = -1;
    std::vector<std::pair<Fault, int>> faults;
    bool stamp = false;
    std::vector<std::string> records{"trade4"};
    std::vector<std::string> optIds;
    uint64_t optPrice = 2000;
    int locator = 0, optLocator = 1;
    std::string pricesPath;
    long long restart = 0; // records between restarts of the numbering, 0: never
    long long ftrSeq = -1; // bytes 3-6 of every futures record, -1: the numbering
    // Per id from --prices: the last price and the step of its walk, in the
    // record's units.
    std::vector<std::pair<uint64_t, uint64_t>> idPrices;
};

const char* const kRecordKinds[] = {"trade2",   "trade3",   "trade4", "book1", "book2",
                                    "request1", "request2", "time",   "index"};

int Usage(const char* why)
{
    std::fprintf(stderr, "mcastgen: %s\n", why);
    return 2;
}

std::vector<std::string> SplitIds(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string id = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!id.empty()) out.push_back(id);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

bool ParseArgs(int argc, char** argv, Options& o, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--compressed") {
            o.compressed = true;
            continue;
        }
        if (a == "--stamp") {
            o.stamp = true;
            continue;
        }
        if (!value(v)) {
            error = "missing value of " + a;
            return false;
        }
        if (a == "--kind") {
            if (v != "stk" && v != "ftr") {
                error = "kind is stk or ftr";
                return false;
            }
            o.stk = v == "stk";
        } else if (a == "--port") {
            for (const std::string& p : SplitIds(v)) o.ports.push_back(std::atoi(p.c_str()));
        } else if (a == "--group") o.group = v;
        else if (a == "--if") o.iface = v;
        else if (a == "--host") o.host = v;
        else if (a == "--ids") o.ids = SplitIds(v);
        else if (a == "--price") o.price = std::strtoull(v.c_str(), nullptr, 10);
        else if (a == "--header") o.header = std::atoi(v.c_str());
        else if (a == "--format") o.format = v == "17" ? 0x17 : 0x06;
        else if (a == "--version") o.version = std::atoi(v.c_str());
        else if (a == "--rate") o.rate = std::atof(v.c_str());
        else if (a == "--burst") o.burst = std::atoi(v.c_str());
        else if (a == "--pause") o.pauseMs = std::atoi(v.c_str());
        else if (a == "--per") o.per = std::atoi(v.c_str());
        else if (a == "--count") o.count = std::atoll(v.c_str());
        else if (a == "--seconds") o.seconds = std::atof(v.c_str());
        else if (a == "--records") o.records = SplitIds(v);
        else if (a == "--opt-ids") o.optIds = SplitIds(v);
        else if (a == "--opt-price") o.optPrice = std::strtoull(v.c_str(), nullptr, 10);
        else if (a == "--locator") o.locator = std::atoi(v.c_str());
        else if (a == "--opt-locator") o.optLocator = std::atoi(v.c_str());
        else if (a == "--prices") o.pricesPath = v;
        else if (a == "--restart") {
            o.restart = std::atoll(v.c_str());
            if (o.restart < 1) {
                error = "--restart is 1 or more";
                return false;
            }
        } else if (a == "--ftr-seq") {
            o.ftrSeq = std::atoll(v.c_str());
            if (o.ftrSeq < 0 || o.ftrSeq > 99999999 || v.find_first_not_of("0123456789") != std::string::npos) {
                error = "--ftr-seq is 0 to 99999999";
                return false;
            }
        }
        else if (a == "--fault") {
            const size_t colon = v.find(':');
            Fault f;
            if (!ParseFault(v.substr(0, colon), f)) {
                error = "unknown fault " + v;
                return false;
            }
            const int every = colon == std::string::npos ? 10 : std::atoi(v.c_str() + colon + 1);
            o.faults.emplace_back(f, every < 1 ? 1 : every);
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (o.ports.empty()) {
        error = "--port is needed";
        return false;
    }
    for (int p : o.ports)
        if (p <= 0 || p > 65535) {
            error = "a port is 1 to 65535";
            return false;
        }
    if (o.ids.empty()) o.ids = {o.stk ? "2330" : "TXF"};
    if (o.price == 0) o.price = o.stk ? 58000 : 22000;
    if (!o.pricesPath.empty()) {
        sampleday::Day day;
        if (!day.Load(o.pricesPath, &error)) return false;
        if (!DayPrices(day, o.stk, o.locator, o.ids, &o.idPrices, &error)) return false;
    }
    for (const std::string& r : o.records)
        if (std::find(std::begin(kRecordKinds), std::end(kRecordKinds), r) == std::end(kRecordKinds)) {
            error = "unknown record kind " + r;
            return false;
        }
    if (o.records.empty()) o.records = {"trade4"};
    if (o.header != 0 && o.header != 2) {
        error = "--header is 0 or 2";
        return false;
    }
    if (o.rate <= 0 && o.burst <= 0) {
        error = "--rate or --burst must be positive";
        return false;
    }
    return true;
}

uint64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// Price digits as BCD x 0.001, for prices of locator decimals.
uint64_t Milli(uint64_t digits, int locator)
{
    uint64_t v = digits;
    for (int i = locator; i < 3; ++i) v *= 10;
    for (int i = 3; i < locator; ++i) v /= 10;
    return v;
}

// A futures record of the kind for one id; the walk is in price digits. The
// record's time and total follow seq (the records sent), bytes 3-6 carry
// number.
std::string FutureOfKind(const std::string& kind, const std::string& id, char transmission, int header, uint32_t seq,
                         uint32_t number, uint64_t price, uint64_t step, int locator)
{
    FutureTime time;
    time.minute = int(seq / 60 % 60);
    time.second = int(seq % 60);
    time.hundredths = int(seq % 100);
    const char last = kind.back();
    if (kind.rfind("trade", 0) == 0) {
        FutureTradeRec t;
        t.id = id;
        t.transmission = transmission;
        t.header = header;
        t.version = last - '0';
        t.seq = number;
        t.time = time;
        const bool milli = t.version == 2;
        t.first.digits = milli ? Milli(price, locator) : price;
        // The further match at the same price: the last stays where the first went.
        if (t.version == 3) t.more.push_back({false, price, 1});
        t.total = seq;
        return FutureTradeRecord(t);
    }
    if (kind.rfind("book", 0) == 0) {
        FutureBookRec b;
        b.id = id;
        b.transmission = transmission;
        b.header = header;
        b.version = last - '0';
        b.seq = number;
        // Levels a tick apart, the best a tick from the last trade.
        for (int k = 0; k < 5; ++k) {
            const uint64_t away = uint64_t(k + 1) * step;
            const uint64_t bid = price > away ? price - away : 1;
            const uint64_t ask = price + away;
            b.bid[k] = {false, b.version == 1 ? Milli(bid, locator) : bid, uint64_t(k + 1)};
            b.ask[k] = {false, b.version == 1 ? Milli(ask, locator) : ask, uint64_t(k + 2)};
        }
        return FutureBookRecord(b);
    }
    if (kind.rfind("request", 0) == 0) {
        FutureQuoteRequestRec q;
        q.id = id;
        q.transmission = transmission;
        q.header = header;
        q.version = last - '0';
        q.seq = number;
        q.time = time;
        q.duration = 30;
        return FutureQuoteRequestRecord(q);
    }
    if (kind == "index") return FutureIndexRecord(header, number);
    // The time of the exchange (UTC+8).
    const std::time_t now = std::time(nullptr) + 8 * 3600;
    std::tm tm{};
    gmtime_r(&now, &tm);
    return FutureTimeRecord(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The records of one turn: `per` of them, the ids in turn.
class Turns {
public:
    explicit Turns(const Options& o) : o_(o) {}

    std::vector<std::string> Next(bool badSum)
    {
        std::vector<std::string> recs;
        const int n = o_.per < 1 ? 1 : o_.per;
        for (int k = 0; k < n; ++k) {
            // Futures ids, then option ids; every record kind goes to every id.
            const size_t nIds = o_.stk ? o_.ids.size() : o_.ids.size() + o_.optIds.size();
            const size_t at = size_t(seq_ % nIds);
            const bool isOpt = !o_.stk && at >= o_.ids.size();
            const std::string& id = isOpt ? o_.optIds[at - o_.ids.size()] : o_.ids[at];
            const std::string& kind = o_.records[size_t(seq_ / nIds % o_.records.size())];
            // A small walk: the price heads for a point up to five steps either
            // way (0.50 of a stock, one digit of a future), never to zero.
            const int64_t walk = int64_t(seq_ % 11) - 5;
            int64_t base = int64_t(isOpt ? o_.optPrice : o_.price), step = o_.stk ? 50 : 1;
            const bool dayBook = !isOpt && at < o_.idPrices.size();
            if (dayBook) {
                base = int64_t(o_.idPrices[at].first);
                step = int64_t(o_.idPrices[at].second);
            }
            const int64_t moved = base + walk * step;
            uint64_t price = uint64_t(moved < 1 ? 1 : moved);
            // A trade never leaves the book that stands: the last one sent for
            // the id, else the day's (a tick either side of its last price, as the
            // quote links quote it). A book stands around the last trade.
            const bool book = !o_.stk && kind.rfind("book", 0) == 0;
            const bool trade = o_.stk || kind.rfind("trade", 0) == 0;
            if (book) {
                if (const auto last = lastTrade_.find(id); last != lastTrade_.end()) price = last->second;
                standing_[id] = price;
            } else if (trade) {
                const auto standing = standing_.find(id);
                if (standing != standing_.end() || dayBook) {
                    const int64_t centre = standing != standing_.end() ? int64_t(standing->second) : base;
                    const int64_t low = std::max<int64_t>(1, centre - step), high = centre + step;
                    price = uint64_t(std::clamp(int64_t(price), low, high));
                }
                lastTrade_[id] = price;
            }
            ++seq_;
            // The record's number: 1, 2, ... from the last restart.
            const uint32_t number = uint32_t(o_.restart > 0 ? (seq_ - 1) % uint64_t(o_.restart) + 1 : seq_);
            const uint32_t ftrNumber = o_.ftrSeq >= 0 ? uint32_t(o_.ftrSeq) : number;
            std::string rec;
            if (!o_.stk && (kind != "trade4" || isOpt)) {
                rec = FutureOfKind(kind, id, isOpt ? '5' : '2', o_.header, uint32_t(seq_), ftrNumber, price,
                                   uint64_t(step), isOpt ? o_.optLocator : o_.locator);
            } else if (!o_.stk) {
                FutureTrade t;
                t.id = o_.stamp ? "T" + std::to_string(MonotonicNs()) : id;
                t.price = price;
                t.total = seq_;
                t.seq = ftrNumber;
                t.header = o_.header;
                rec = FutureRecord(t);
            } else if (o_.compressed) {
                CompressedTrade t;
                t.id = id;
                t.ticks = dayBook ? int((int64_t(price) - base) / step) : int(walk);
                t.seq = number;
                t.kind = o_.format == 0x17 ? 18 : 7;
                rec = CompressedRecord(t);
            } else {
                StockTrade t;
                t.id = id;
                t.price = price;
                t.volume = 1;
                t.total = seq_;
                t.seq = number;
                t.format = o_.format;
                t.version = o_.version;
                rec = StockRecord(t);
            }
            if (badSum && k == 0) rec = BadChecksum(rec, o_.stk && o_.compressed);
            recs.push_back(std::move(rec));
        }
        return recs;
    }

private:
    const Options& o_;
    uint64_t seq_ = 0;
    std::map<std::string, uint64_t> lastTrade_; // the last trade price by id
    std::map<std::string, uint64_t> standing_;  // the centre of the last book sent, by id
};

// What a receiver must find: records stale, and bytes no good record is cut
// from. A record cut at a datagram's end arrives whole with the next one (a
// futures record only when cut in its head, as the generator cuts it). A
// futures record is never stale: its bytes 3-6 are not read. A stock record
// is stale at or below the last number applied on its channel, unless it
// makes four records in a row at or below it whose numbers continue one
// another: that fourth becomes the channel's position (when it is not the
// position already). Exact for one record a datagram; a futures datagram is
// let go from its first spoilt record on.
class Ledger {
public:
    static constexpr int kRunBack = 4;

    Ledger(bool stk, bool compressed) : stk_(stk), compressed_(stk && compressed) {}

    void Sent(const std::vector<std::string>& recs, int per, bool badSum)
    {
        for (size_t i = 0; i < recs.size(); ++i) {
            const bool bad = badSum && i == 0;
            // A futures datagram is let go whole from a spoilt record on.
            const bool lost = !stk_ && badSum && per > 1 && i < size_t(per);
            if (bad || lost) spoilt += recs[i].size();
            else if (!Delivered(recs[i])) ++stale;
        }
    }
    // A record sent once more: a stock record is stale unless it is news
    // to its channel.
    void Again(const std::string& rec, bool bad)
    {
        if (bad) {
            spoilt += rec.size();
            return;
        }
        if (!Delivered(rec)) ++stale;
    }

    uint64_t stale = 0, spoilt = 0;

private:
    struct Channel {
        uint64_t last = 0;
        uint64_t runLast = 0; // the last number of the run at or below last
        int run = 0;
    };
    // False when the receiver finds the record stale.
    bool Delivered(const std::string& rec)
    {
        if (!stk_) return true;
        // Business type and format (compressed: the kind), the sequence after them.
        const size_t at = compressed_ ? 4 : 6;
        const std::string channel = compressed_ ? rec.substr(3, 1) : rec.substr(3, 2);
        uint64_t seq = 0;
        for (size_t i = at; i < at + 4; ++i) seq = seq * 100 + (uint8_t(rec[i]) >> 4) * 10 + (uint8_t(rec[i]) & 15);
        const auto it = channels_.find(channel);
        if (it == channels_.end()) {
            channels_[channel].last = seq;
            return true;
        }
        Channel& c = it->second;
        if (seq > c.last) {
            c.last = seq;
            c.run = 0;
            return true;
        }
        c.run = c.run > 0 && seq == c.runLast + 1 ? c.run + 1 : 1;
        c.runLast = seq;
        if (c.run < kRunBack) return false;
        c.run = 0;
        if (seq == c.last) return false;
        c.last = seq;
        return true;
    }

    bool stk_, compressed_;
    std::map<std::string, Channel> channels_;
};

bool Due(const Options& o, Fault f, long long turn)
{
    for (const auto& [fault, every] : o.faults)
        if (fault == f && (turn + 1) % every == 0) return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    std::string error;
    if (!ParseArgs(argc, argv, o, error)) return Usage(error.c_str());
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Usage(std::strerror(errno));
    in_addr target{};
    if (inet_pton(AF_INET, (o.group.empty() ? o.host : o.group).c_str(), &target) != 1) return Usage("bad address");
    std::vector<sockaddr_in> to;
    for (int p : o.ports) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(p));
        a.sin_addr = target;
        to.push_back(a);
    }
    if (!o.group.empty()) {
        in_addr iface{};
        iface.s_addr = htonl(INADDR_ANY);
        if (!o.iface.empty() && inet_pton(AF_INET, o.iface.c_str(), &iface) != 1) return Usage("bad interface address");
        if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface) != 0) return Usage(std::strerror(errno));
        const unsigned char loop = 1, ttl = 1;
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    }
    // A burst must not be dropped by the sender's own queue.
    const int sndbuf = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    std::printf("READY\n");
    std::fflush(stdout);

    long long sent = 0, turn = 0;
    auto send = [&](const std::string& d) {
        for (sockaddr_in& a : to) {
            // A full send queue waits a moment rather than losing the datagram.
            while (sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
                if (errno != ENOBUFS && errno != EAGAIN && errno != EINTR) return;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
        ++sent;
    };
    const auto start = Clock::now();
    const auto deadline =
        o.seconds > 0 ? start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds))
                      : Clock::time_point::max();
    Turns turns(o);
    Ledger ledger(o.stk, o.compressed);
    std::string previous; // the previous turn's first record, for reorder
    auto oneTurn = [&] {
        const bool merge = Due(o, Fault::Merge, turn);
        const bool badSum = Due(o, Fault::BadSum, turn);
        const bool split = Due(o, Fault::Split, turn);
        std::vector<std::string> recs = turns.Next(badSum);
        if (merge) recs.push_back(turns.Next(false).front());
        const int per = merge ? int(recs.size()) : o.per;
        // A futures datagram is cut after the head of its first record (its
        // length field's end), where a receiver waits for the rest.
        std::vector<std::string> grams = Datagrams(recs, per, split, o.stk ? 0 : size_t(o.header) + 14);
        if (Due(o, Fault::Tail, turn)) {
            const std::string tail = Garbage(7, uint32_t(turn));
            grams.back() += tail;
            ledger.spoilt += tail.size();
        }
        ledger.Sent(recs, per, badSum);
        for (const std::string& d : grams) send(d);
        if (Due(o, Fault::Repeat, turn)) {
            ledger.Again(recs.front(), badSum);
            send(recs.front());
        }
        if (Due(o, Fault::Reorder, turn) && !previous.empty()) {
            ledger.Again(previous, false);
            send(previous);
        }
        if (Due(o, Fault::Garbage, turn)) {
            send(Garbage(40, uint32_t(turn)));
            ledger.spoilt += 40;
        }
        if (Due(o, Fault::Malformed, turn)) {
            const std::string bad = Malformed(uint32_t(turn));
            send(bad);
            ledger.spoilt += bad.size();
        }
        if (Due(o, Fault::Empty, turn)) send(std::string());
        previous = badSum ? std::string() : recs.front();
        ++turn;
    };
    auto more = [&] { return !g_stop && (o.count < 0 || turn < o.count) && Clock::now() < deadline; };
    if (o.burst > 0) {
        while (more()) {
            for (int i = 0; i < o.burst && more(); ++i) oneTurn();
            const auto until = Clock::now() + std::chrono::milliseconds(o.pauseMs);
            while (more() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } else {
        // Paced by the count due so far, so a slow wake-up catches up.
        const double perNs = o.rate / 1e9;
        while (more()) {
            const double elapsed =
                double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
            const long long due = (long long)(elapsed * perNs) + 1;
            while (turn < due && more()) oneTurn();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    std::printf("SENT %lld\n", sent);
    std::printf("LOSS stale=%llu spoilt=%llu\n", (unsigned long long)ledger.stale, (unsigned long long)ledger.spoilt);
    std::fflush(stdout);
    close(fd);
    return 0;
}
