/*
 * Turns the script text into an ordered list of answers and looks requests up in it. Parse cuts
 * comments, splits each line into words and lets a when line open an answer, to which the reply
 * and bcast lines below it add actions through ParseAction. Load reads the file, has the prices
 * filled in if a sample day is given, and passes the text to Parse. Find walks the list in script
 * order, so a block for one symbol must stand before a wildcard block that matches it too.
 */
#include "tools/feedsim/FeedScript.h"

#include <fstream>
#include <sstream>

namespace feedsim {

namespace {

// The type of a "when" line: "0x03", "3" and "03" all name type 3.
int TypeNumber(const std::string& text)
{
    // Digits are hexadecimal with or without the prefix, so "10" is type 16.
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
    // Four digits keep v within 0xFFFF. A bare "0x" keeps its x above and fails in the loop.
    if (digits.empty() || digits.size() > 4) return -1;
    int v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return -1;
        v = v * 16 + d;
    }
    return v;
}

int ServiceNumber(const std::string& text)
{
    // Without a prefix the number is decimal here, unlike in TypeNumber: "10" is service 10,
    // "0x10" is 16.
    if (text == "*") return -1;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return TypeNumber(text);
    // Five digits at most keep std::stoi in range, so it cannot throw.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return -2;
    return std::stoi(text);
}

} // namespace

bool ParseAction(const std::vector<std::string>& words, size_t first, Action& out, std::string& error)
{
    if (words.size() <= first) {
        error = "a shape is missing";
        return false;
    }
    if (!ShapeByName(words[first], out.shape)) {
        error = "unknown shape " + words[first];
        return false;
    }
    out.bodies.clear();
    // Unescaping comes after the split at blanks, so a "\x20" stays inside its body.
    for (size_t i = first + 1; i < words.size(); ++i) out.bodies.push_back(Unescape(words[i]));
    const bool several = out.shape == Shape::kBlock || out.shape == Shape::kBadBlock;
    if (out.bodies.empty() || (!several && out.bodies.size() != 1)) {
        error = several ? "a block needs one body or more" : "one body wanted";
        return false;
    }
    return true;
}

bool Script::Parse(const std::string& text, std::string& error)
{
    // The old answers go even if the new text fails; after a failure the list holds the blocks
    // read before the bad line.
    answers_.clear();
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // The cut is made wherever '#' stands, even inside a body, so a literal one has to be
        // written "\x23".
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (words.empty()) continue;
        const auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (words[0] == "when") {
            if (words.size() != 4) return fail("when TYPE SERVICE KEY");
            Answer a;
            a.type = TypeNumber(words[1]);
            a.service = ServiceNumber(words[2]);
            a.key = Unescape(words[3]);
            if (a.type < 0 || a.service < -1) return fail("bad type or service");
            answers_.push_back(std::move(a));
        } else if (words[0] == "reply" || words[0] == "bcast") {
            if (answers_.empty()) return fail("no when line before " + words[0]);
            Action action;
            action.broadcast = words[0] == "bcast";
            std::string why;
            if (!ParseAction(words, 1, action, why)) return fail(why);
            answers_.back().actions.push_back(std::move(action));
        } else {
            return fail("unknown statement " + words[0]);
        }
    }
    return true;
}

bool Script::Load(const std::string& path, std::string& error, const sampleday::Day* prices)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!prices) return Parse(text.str(), error);
    std::string why;
    // The whole text is filled, comments included, since Parse cuts those only later. A non-empty
    // reason is the sign of failure.
    const std::string filled = prices->Fill(text.str(), &why);
    if (!why.empty()) {
        error = why;
        return false;
    }
    return Parse(filled, error);
}

// "*" takes any symbol, "TXF*" any symbol that starts "TXF" (every month of a
// product), anything else only itself.
static bool KeyMatches(const std::string& pattern, const std::string& key)
{
    if (pattern == "*") return true;
    // For "TXF*" three characters are compared: "TXFA4" and "TXF" match, while "TX" is too short
    // and does not.
    if (pattern.size() > 1 && pattern.back() == '*')
        return key.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == key;
}

// The pointer leads into answers_, so it holds only until the script is parsed again or destroyed.
const Answer* Script::Find(const Request& request) const
{
    for (const Answer& a : answers_) {
        if (a.type == request.type && (a.service == -1 || a.service == request.service)
            && KeyMatches(a.key, request.key))
            return &a;
    }
    return nullptr;
}

} // namespace feedsim
