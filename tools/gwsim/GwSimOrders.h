#pragma once
// The gateway's answers to orders while serving (the "serve" step): every
// order is accepted with a running acknowledgement number and the time now,
// unless the served folder's "orders.txt" scripts otherwise. One rule a line,
// taken in file order; the first rule of the order's function (or "*") that
// has uses left answers it:
//
//   # a comment
//   FUNC [xN] [KEY=VALUE ...]     N uses (1); x0: every order from then on
//
// FUNC is 101, 102, 201, 202, 205, 501, 502, 851, 852 or 853. Keys:
//   ret=CODE       return code (000000); "000008" is the gateway's time-out
//   msg=TEXT       refusal text (the body of a fixed-form refusal, retmsg)
//   ack=TEXT       acknowledgement number (a running 5-character number)
//   time=yyyymmddhhnnss   the order time (now, UTC+8)
//   before=N after=N      quantities of a stock change (from the orders
//                         answered: before = what is left, after = before
//                         less the change, 0 for a cancel)
//   oc=X           open code of an 851 (blank)
//   fill=N|all     how much of an accepted new order (101, 201, 851) is
//                  filled at once at its own price; without it, futures
//                  and foreign orders at the market fill in full (a
//                  future at the sample day's last price when the folder's
//                  "prices.txt" lists it), the rest stay working
//   silent         no answer at all
//
// Every accepted 101, 201 or 851 adds its acknowledgement (and its fill) to
// the report stream of its category, and an accepted 102, 202, 205, 852 or 853 of
// an order accepted here its change acknowledgement (TakeReports).
// VALUE takes the escapes of the scenario (\s a blank, \xHH ...).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/gwsim/GwSimOrderReports.h"
#include "tools/sampleday/SampleDay.h"

namespace gwsim {

// An order function the simulator answers.
bool IsOrderFunction(const std::string& func);

// A record for a report stream: fixed width after its kind ("ACK", "MAT"),
// or an XML element without its line number.
struct OrderReport {
    StreamKind stream = StreamKind::Stk;
    std::string kind;
    std::string record;
    bool xml = false;
};

class OrderAnswers {
public:
    // Reads "orders.txt" of the folder when there is one, and the futures
    // sessions of its "004.txt" (the ftrdata elements); false with the
    // reason when it does not parse.
    bool Load(const std::string& dir, std::string* error);
    bool Parse(const std::string& text, std::string* error);

    // The frame answering the order's payload (between STX and ETX); empty
    // for a silent rule. now: "yyyymmddhhnnss".
    std::string Answer(const std::string& func, const std::string& payload, const std::string& now);
    // The records of the orders answered since the last call, in order.
    std::vector<OrderReport> TakeReports();

    // What the gateway keeps of its day's orders (GwSimKeep.h).
    struct DayState {
        long lastAck = 0, lastMat = 0;
        std::map<std::string, int> left;           // acknowledgement number -> stock quantity left
        std::map<std::string, PlacedOrder> placed; // acknowledgement number -> order
    };
    DayState State() const { return {lastAck_, lastMat_, left_, placed_}; }
    void Restore(const DayState& s);
    const std::map<std::string, PlacedOrder>& Placed() const { return placed_; }
    // The sample day whose price a futures order at the market is filled at
    // (without it, or for a future it does not list, at the order's own 0).
    void UseDay(const sampleday::Day* day) { day_ = day; }

private:
    struct Rule {
        std::string func;
        long uses = 1; // 0: unlimited
        std::string ret = "000000", msg, ack, time, oc;
        std::optional<int> before, after;
        std::optional<int> fill; // -1: all
        bool silent = false;
    };
    // A futures trading session of the day: its code, hours ("hhnn"; past
    // midnight when it closes before it opens) and settlement date, which
    // may hold the day's placeholders.
    struct Session {
        std::string code, open, close, settle;
    };
    Rule* Match(const std::string& func);
    void FillAtTheDaysPrice(PlacedOrder& o) const;
    // The session open at `when` ("yyyymmddhhnnss"): code and settlement
    // date; "1" and the date of `when` outside every session.
    std::pair<std::string, std::string> SessionAt(const std::string& when) const;
    std::string NextAck();
    void Report(const std::string& func, const std::string& payload, const std::string& ack, const std::string& when,
                const Rule& r, int before, int after);
    void Add(StreamKind stream, const char* kind, const std::string& record);
    // An "ack" element on a stream of fixed-width records (the XML stock orders).
    void AddXml(StreamKind stream, const char* kind, const std::string& record);

    std::vector<Rule> rules_;
    std::vector<Session> sessions_;
    long lastAck_ = 0;
    std::map<std::string, int> left_;           // acknowledgement number -> quantity left
    std::map<std::string, PlacedOrder> placed_; // acknowledgement number -> order, for its reports
    std::vector<OrderReport> reports_;
    long lastMat_ = 0;
    const sampleday::Day* day_ = nullptr;
};

} // namespace gwsim
