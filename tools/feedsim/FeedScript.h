#pragma once
// The feed-service simulator's script: which requests it answers and with
// what. One statement a line, words apart by blanks, '#' starts a comment;
// in message texts '^' is the terminator and "\xNN" any byte (a blank is
// "\x20").
//
//   when TYPE SERVICE KEY   the lines below answer a request whose tag 35 is
//                           TYPE (0x03), whose tag 36 is SERVICE (a number,
//                           or "*") and whose symbol (tag 55, else 50) is KEY
//                           (or "*", or a prefix and "*": "TXF*" is every
//                           month of TXF); the first matching block answers
//   reply SHAPE BODY...     one message to the requester, on its id
//   bcast SHAPE BODY...     one broadcast on 2048 + the request's service,
//                           under the request's symbol
//
// SHAPE is plain, compressed, raw, block, badblock or garbage (FeedWire.h);
// BODY is a message body without the frame fields ("35=0x04^55=2330^...");
// block and badblock take several bodies, the others one. "{sym}" in a
// body is the request's symbol.
#include <string>
#include <vector>

#include "tools/feedsim/FeedWire.h"
#include "tools/sampleday/SampleDay.h"

namespace feedsim {

struct Action {
    bool broadcast = false;
    Shape shape = Shape::kPlain;
    std::vector<std::string> bodies; // unescaped
};

struct Answer {
    int type = -1;
    int service = -1; // -1: any
    std::string key;  // "*": any
    std::vector<Action> actions;
};

class Script {
public:
    // False with "line N: why" in `error`.
    bool Parse(const std::string& text, std::string& error);
    // With the sample day's prices, its {px:...} and {last:...} placeholders filled first
    // (tools/sampleday/SampleDay.h).
    bool Load(const std::string& path, std::string& error, const sampleday::Day* prices = nullptr);
    // The first block that answers the request; null when none does.
    const Answer* Find(const Request& request) const;
    size_t size() const { return answers_.size(); }

private:
    std::vector<Answer> answers_;
};

// One action from its words (after "reply" or "bcast"); false with a reason.
bool ParseAction(const std::vector<std::string>& words, size_t first, Action& out, std::string& error);

} // namespace feedsim
