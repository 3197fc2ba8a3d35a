/*
 * Turns scenario text into a list of steps, without running any of them. ParseScenario cuts each
 * line into a step name and the rest; ParseLine then picks the operation, checks its numbers and
 * builds the bytes of a write step in full, so a bad escape or count shows up before anything
 * runs. The helpers report trouble by throwing Failure, which ParseScenario and FixedStepFrame
 * catch and turn into an error text. The numbers land in Step::a to d, whose meaning depends on
 * the operation.
 */
#include "tools/gwsim/GwSimScenario.h"

#include <cstdlib>
#include <sstream>

#include "tools/gwsim/GwSimWire.h"

namespace gwsim {

namespace {
// Thrown by the helpers below and caught before it leaves this file, so callers see no exception
// of this type.
struct Failure {
    std::string why;
};

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The whole word must be a decimal number: strtol stops at the first character it can't use, so
// "12ms" leaves end at the "m" and fails, as does an empty word.
long Number(const std::string& word, long min)
{
    char* end = nullptr;
    const long n = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || n < min)
        throw Failure{"not a number of at least " + std::to_string(min) + ": " + word};
    return n;
}

// Reads an optional number. The fallback isn't held to min, so flush can pass 1 and 0: a written 0
// is refused, and a 0 in the step then means that no size was given.
long NumberAt(const std::vector<std::string>& w, size_t i, long min, long fallback)
{
    return i < w.size() ? Number(w[i], min) : fallback;
}

std::string Bytes(const std::string& text)
{
    const auto out = Unescape(text);
    if (!out) throw Failure{"bad escape in: " + text};
    return *out;
}

// Splits at the first " --", so a later one belongs to the body. In "007 ap=QK -- a b" cut is 9,
// at is 12 and one blank is skipped, which leaves "a b"; further blanks would stay in the body.
std::string Fixed(const std::string& rest)
{
    std::string head = rest;
    std::string body;
    const size_t cut = rest.find(" --");
    if (cut != std::string::npos) {
        head = rest.substr(0, cut);
        const size_t at = cut + 3;
        body = at < rest.size() ? rest.substr(at + (rest[at] == ' ' ? 1 : 0)) : std::string();
    }
    const auto w = Words(head);
    if (w.empty()) throw Failure{"fixed needs a function"};
    Header h;
    h.txid = Bytes(w[0]);
    // Words are split before their escapes are read, so a value can hold a blank written as \s.
    // The first "=" ends the key, so a value may contain more of them.
    for (size_t i = 1; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        if (eq == std::string::npos) throw Failure{"not KEY=VALUE: " + w[i]};
        const std::string key = w[i].substr(0, eq);
        const std::string value = Bytes(w[i].substr(eq + 1));
        if (key == "ap") h.ap = value;
        else if (key == "req") h.req = value;
        else if (key == "branch") h.branch = value;
        else if (key == "acc") h.acc = value;
        else if (key == "pw") h.pw = value;
        else if (key == "ret") h.ret = value;
        else throw Failure{"unknown header key: " + key};
    }
    // The body is unescaped before it is counted, so \x41 adds 1 to the length field, not 4.
    return FixedFrame(h, Bytes(body));
}

// The same n and seed give the same bytes, so a run can be repeated.
std::string Garbage(long n, long seed)
{
    std::string out;
    out.reserve(size_t(n));
    uint32_t x = uint32_t(seed) * 2654435761u + 1;
    // Each round offers the top 8 bits of x, which wraps at 32 bits. A round that yields STX or
    // ETX adds nothing, so the loop counts the bytes kept, not the rounds.
    while (long(out.size()) < n) {
        x = x * 1664525u + 1013904223u;
        const char c = char(x >> 24);
        if (c != kSTX && c != kETX) out += c;
    }
    return out;
}

Step ParseLine(const std::string& op, const std::string& rest)
{
    const auto w = Words(rest);
    Step s;
    if (op == "accept") {
        s.op = Op::Accept;
        s.a = NumberAt(w, 0, 1, 30000);
    } else if (op == "send") {
        s.op = Op::Write;
        // Takes rest and not the words, so that blanks inside the text are kept as written.
        s.bytes = Bytes(rest);
    } else if (op == "frame") {
        s.op = Op::Write;
        s.bytes = Frame(Bytes(rest));
    } else if (op == "fixed") {
        s.op = Op::Write;
        s.bytes = Fixed(rest);
    } else if (op == "fill") {
        if (w.size() != 2) throw Failure{"fill N BYTE"};
        const std::string b = Bytes(w[1]);
        // The length is checked after unescaping: "fill 3 \x41" passes with one byte and gives
        // AAA.
        if (b.size() != 1) throw Failure{"fill takes one byte"};
        s.op = Op::Write;
        s.bytes.assign(size_t(Number(w[0], 0)), b[0]);
    } else if (op == "garbage") {
        s.op = Op::Write;
        s.bytes = Garbage(NumberAt(w, 0, 0, 0), NumberAt(w, 1, 0, 1));
    } else if (op == "hold") s.op = Op::Hold;
    else if (op == "flush") {
        s.op = Op::Flush;
        s.a = NumberAt(w, 0, 1, 0);
        s.b = NumberAt(w, 1, 0, 0);
    } else if (op == "split") {
        if (w.size() != 2) throw Failure{"split N MS"};
        s.op = Op::Split;
        s.a = Number(w[0], 1);
        s.b = Number(w[1], 0);
    } else if (op == "wait") {
        s.op = Op::Wait;
        s.a = NumberAt(w, 0, 0, 0);
    } else if (op == "await") s.op = Op::Await;
    else if (op == "expect") {
        if (w.empty()) throw Failure{"expect N [MS]"};
        s.op = Op::Expect;
        s.a = Number(w[0], 0);
        s.b = NumberAt(w, 1, 1, 10000);
    } else if (op == "deaf") s.op = Op::Deaf;
    else if (op == "hear") s.op = Op::Hear;
    else if (op == "silent") {
        s.op = Op::Silent;
        s.a = NumberAt(w, 0, 0, 0);
    } else if (op == "drop") s.op = Op::Drop;
    else if (op == "reset") s.op = Op::Reset;
    else if (op == "refuse") s.op = Op::Refuse;
    else if (op == "listen") s.op = Op::Listen;
    else if (op == "reject") {
        s.op = Op::Reject;
        s.a = NumberAt(w, 0, 1, 1);
    } else if (op == "echo") {
        s.op = Op::Echo;
        s.bytes = rest;
    } else if (op == "serve") {
        if (w.empty() || w.size() > 2) throw Failure{"serve DIR [HELLO_MS]"};
        s.op = Op::Serve;
        s.bytes = w[0];
        s.a = NumberAt(w, 1, 0, 10000);
    } else if (op == "stream") {
        if (w.empty() || w.size() > 3) throw Failure{"stream FILE [HELLO_MS [DROP_AFTER]]"};
        s.op = Op::Stream;
        s.bytes = w[0];
        s.a = NumberAt(w, 1, 1, 5000);
        s.b = NumberAt(w, 2, 1, 0);
    } else if (op == "streams") {
        if (w.size() < 3 || w.size() > 4) throw Failure{"streams PORT_STK PORT_FTR PORT_EXFTR [HELLO_MS]"};
        s.op = Op::Streams;
        s.a = Number(w[0], 0);
        s.b = Number(w[1], 0);
        s.c = Number(w[2], 0);
        s.d = NumberAt(w, 3, 1, 5000);
        // Number checks just the lower bound, so the top of the port range is checked here.
        if (s.a > 65535 || s.b > 65535 || s.c > 65535) throw Failure{"not a port"};
    } else throw Failure{"unknown step: " + op};
    return s;
}
} // namespace

// Gives other code the same frame without a scenario; error may be null when the reason isn't
// wanted.
std::optional<std::string> FixedStepFrame(const std::string& rest, std::string* error)
{
    try {
        return Fixed(rest);
    } catch (const Failure& f) {
        if (error) *error = f.why;
        return std::nullopt;
    }
}

// Stops at the first bad line and drops the steps before it, so a result has steps or an error,
// not both. A text of blank lines and comments gives neither.
Scenario ParseScenario(const std::string& text)
{
    Scenario out;
    std::istringstream in(text);
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before any line is skipped, so that the number in an error matches the line in
        // the text.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const size_t space = line.find(' ', start);
        const std::string op = line.substr(start, space == std::string::npos ? std::string::npos : space - start);
        // One blank after the name is dropped and the others are kept: "send" followed by two
        // blanks and "hi" gives a text with one leading blank.
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        try {
            Step s = ParseLine(op, rest);
            s.line = lineNo;
            out.steps.push_back(std::move(s));
        } catch (const Failure& f) {
            out.steps.clear();
            out.error = "line " + std::to_string(lineNo) + ": " + f.why;
            return out;
        }
    }
    return out;
}

} // namespace gwsim
