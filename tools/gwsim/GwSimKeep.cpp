/*
 * Writes the gateway's day to text files and reads it back after a restart. Open parses a folder
 * of the same date into the keeper's members, and Restore and RestoreStreams hand these on to the
 * orders and the process's report streams. Save does not use those members: it takes the present
 * state from the orders and streams it is given. Fields are escaped into words without blanks, so
 * a line splits cleanly at its blanks. Until Open has set a folder, restoring does nothing and
 * Save reports success.
 */
#include "tools/gwsim/GwSimKeep.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>

#include "tools/gwsim/GwSimStreams.h"
#include "tools/gwsim/GwSimWire.h"

namespace gwsim {

namespace {

// The position in this table, in kKinds and in frames_ is the same stream, and it is also the
// number an order line stores. Changing the order would misread folders already written.
const char* const kStreamFiles[] = {"stk.txt", "ftr.txt", "exftr.txt"};
const StreamKind kKinds[] = {StreamKind::Stk, StreamKind::Ftr, StreamKind::ExFtr};

// One word of a line: no blanks, no line ends.
std::string Word(const std::string& bytes)
{
    std::string out;
    if (bytes.empty()) return "\\-"; // an empty field still takes its place
    for (unsigned char c : bytes) {
        // The backslash is escaped as \x5C, so no real field can look like the "\-" of an empty
        // one. A blank becomes \x20 and a line feed \x0A.
        if (c > 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        }
    }
    return out;
}

std::optional<std::string> Unword(const std::string& word)
{
    if (word == "\\-") return std::string();
    return Unescape(word);
}

bool MakeDir(const std::string& dir)
{
    // Makes each parent in turn: "a/b" makes "a", then "a/b". Starting at 1 skips a leading slash,
    // and a folder that exists already is no failure.
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at < dir.size() && dir[at] != '/') continue;
        if (mkdir(dir.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Written beside and renamed over, so a stop half way leaves the last whole file.
bool WriteFile(const std::string& path, const std::string& text)
{
    const std::string tmp = path + ".new";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The close comes first in the test so that the file is closed even after a short write;
    // buffered bytes may also fail only here.
    if (std::fclose(f) != 0 || !ok) return false;
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool ReadLines(const std::string& path, std::vector<std::string>* lines)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines->push_back(line);
    return true;
}

} // namespace

bool DayKeeper::Open(const std::string& dir, const std::string& date, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = dir + ": " + why;
        return false;
    };
    if (dir.empty() || !MakeDir(dir)) return fail(std::string("cannot make the folder: ") + std::strerror(errno));
    dir_ = dir;
    date_ = date;
    state_ = {};
    nextSeqNo_ = 0;
    for (auto& f : frames_) f.clear();
    std::vector<std::string> lines;
    if (!ReadLines(dir + "/day.txt", &lines)) return true; // a new folder
    // The date must be the first line and match exactly. The stream files of another day are not
    // read either, and the next Save replaces them.
    if (lines.empty() || lines[0] != "date " + date) return true; // another day: start clean
    for (size_t i = 1; i < lines.size(); ++i) {
        std::istringstream words(lines[i]);
        std::string key;
        words >> key;
        const std::string at = "day.txt line " + std::to_string(i + 1);
        if (key == "ack") words >> state_.lastAck;
        else if (key == "mat") words >> state_.lastMat;
        else if (key == "seq") words >> nextSeqNo_;
        else if (key == "left") {
            std::string ack;
            int qty = 0;
            words >> ack >> qty;
            const auto a = Unword(ack);
            if (!a) return fail(at + ": bad escape");
            state_.left[*a] = qty;
        } else if (key == "order") {
            int stream = 0;
            std::string f[6];
            PlacedOrder o;
            words >> stream >> o.qty >> o.left;
            for (std::string& w : f) words >> w;
            std::optional<std::string> v[6];
            for (int k = 0; k < 6; ++k)
                if (!(v[k] = Unword(f[k]))) return fail(at + ": bad escape");
            if (stream < 0 || stream > 2) return fail(at + ": no stream " + std::to_string(stream));
            o.stream = kKinds[stream];
            o.ack = *v[0];
            o.ap = *v[1];
            o.branch = *v[2];
            o.acc = *v[3];
            o.reqNo = *v[4];
            o.body = *v[5];
            // Tested before the optional words below are tried, because a line that ends here sets
            // the same fail state.
            if (words.fail()) return fail(at + ": not a number");
            // Futures carry their session and settlement date after them, then what filled.
            std::string more[2];
            if (words >> more[0] >> more[1]) {
                const auto session = Unword(more[0]), settle = Unword(more[1]);
                if (!session || !settle) return fail(at + ": bad escape");
                o.session = *session;
                o.settle = *settle;
                // A line without the filled count is taken as nothing filled.
                if (!(words >> o.filled)) o.filled = 0;
            }
            // Clears the failure left by absent optional words, which the check after the key
            // chain would otherwise report.
            words.clear();
            state_.placed[o.ack] = o;
        } else {
            return fail(at + ": unknown key " + key);
        }
        if (words.fail()) return fail(at + ": not a number");
    }
    for (int k = 0; k < 3; ++k) {
        std::vector<std::string> kept;
        // The result is ignored: a missing stream file counts as an empty stream.
        ReadLines(dir + "/" + kStreamFiles[k], &kept);
        for (const std::string& line : kept) {
            const auto frame = Unword(line);
            if (!frame) return fail(std::string(kStreamFiles[k]) + ": bad escape");
            frames_[k].push_back(*frame);
        }
    }
    return true;
}

void DayKeeper::Restore(OrderAnswers& orders, long* nextSeqNo) const
{
    if (!Active()) return;
    orders.Restore(state_);
    // Zero means no number was kept, so the caller's own start value stands.
    if (nextSeqNo && nextSeqNo_ > 0) *nextSeqNo = nextSeqNo_;
}

void DayKeeper::RestoreStreams() const
{
    if (!Active()) return;
    for (int k = 0; k < 3; ++k) Reports(kKinds[k]).Restore(frames_[k]);
}

bool DayKeeper::Save(const OrderAnswers& orders, long nextSeqNo, std::string* error) const
{
    if (!Active()) return true;
    // The streams first: a day file never names an order whose records are not kept.
    for (int k = 0; k < 3; ++k) {
        std::string text;
        // Word escapes line ends, so a frame of several lines still takes one line here, and the
        // file's order is the stream's.
        for (const std::string& frame : Reports(kKinds[k]).Frames()) text += Word(frame) + "\n";
        if (!WriteFile(dir_ + "/" + kStreamFiles[k], text)) {
            if (error) *error = dir_ + "/" + kStreamFiles[k] + ": " + std::strerror(errno);
            return false;
        }
    }
    const OrderAnswers::DayState s = orders.State();
    std::string text = "date " + date_ + "\nack " + std::to_string(s.lastAck) + "\nmat " + std::to_string(s.lastMat)
                       + "\nseq " + std::to_string(nextSeqNo) + "\n";
    for (const auto& [ack, qty] : s.left) text += "left " + Word(ack) + " " + std::to_string(qty) + "\n";
    for (const auto& [ack, o] : s.placed) {
        const int stream = o.stream == StreamKind::Stk ? 0 : o.stream == StreamKind::Ftr ? 1 : 2;
        text += "order " + std::to_string(stream) + " " + std::to_string(o.qty) + " " + std::to_string(o.left);
        // Session and settlement date are written for every stream, as "\-" when empty, so the
        // filled count after them keeps its place.
        for (const std::string* f : {&o.ack, &o.ap, &o.branch, &o.acc, &o.reqNo, &o.body, &o.session, &o.settle})
            text += " " + Word(*f);
        text += " " + std::to_string(o.filled) + "\n";
    }
    if (!WriteFile(dir_ + "/day.txt", text)) {
        if (error) *error = dir_ + "/day.txt: " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace gwsim
