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
//   silent         no answer at all
// VALUE takes the escapes of the scenario (\s a blank, \xHH ...).
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gwsim {

// An order function the simulator answers.
bool IsOrderFunction(const std::string& func);

class OrderAnswers {
public:
    // Reads "orders.txt" of the folder when there is one; false with the
    // reason when it does not parse.
    bool Load(const std::string& dir, std::string* error);
    bool Parse(const std::string& text, std::string* error);

    // The frame answering the order's payload (between STX and ETX); empty
    // for a silent rule. now: "yyyymmddhhnnss".
    std::string Answer(const std::string& func, const std::string& payload, const std::string& now);

private:
    struct Rule {
        std::string func;
        long uses = 1;   // 0: unlimited
        std::string ret = "000000", msg, ack, time, oc;
        std::optional<int> before, after;
        bool silent = false;
    };
    Rule* Match(const std::string& func);
    std::string NextAck();

    std::vector<Rule> rules_;
    long lastAck_ = 0;
    std::map<std::string, int> sentQty_;   // request number -> quantity of a new stock order
    std::map<std::string, int> left_;      // acknowledgement number -> quantity left
};

} // namespace gwsim
