/*
 * Keeps the records of the report streams in memory as ready-made frames, each stored beside its
 * line number. Append, AppendXml and Load add records, Restore replaces them all, and FramesAfter
 * picks what a client still lacks by comparing numbers, not positions. lock_ guards frames_ and
 * last_ together, so records can be added on one thread while another reads. Readers get copies,
 * which stay valid after the lock is released.
 */
#include "tools/gwsim/GwSimStreams.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "tools/gwsim/GwSimDay.h"

namespace gwsim {

namespace {
constexpr char kSTX = 0x02, kETX = 0x03;

std::string Digits7(long n)
{
    char buf[24]; // room for any long
    std::snprintf(buf, sizeof buf, "%07ld", n);
    return buf;
}

// Reads digits up to the first other character; -1 means there were none, which tells a missing
// number from 0.
long NumberAt(const std::string& s, size_t at)
{
    long v = 0;
    bool any = false;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        v = v * 10 + (s[at++] - '0');
        any = true;
    }
    return any ? v : -1;
}
} // namespace

long ReportStream::Append(const std::string& kind, const std::string& body)
{
    std::lock_guard l(lock_);
    const long line = ++last_;
    frames_.push_back({line, kSTX + Digits7(line) + kind + body + kETX});
    return line;
}

void ReportStream::AppendNumbered(long line, const std::string& kind, const std::string& body)
{
    std::lock_guard l(lock_);
    frames_.push_back({line, kSTX + Digits7(line) + kind + body + kETX});
}

long ReportStream::AppendXml(const std::string& element)
{
    std::lock_guard l(lock_);
    const long line = ++last_;
    std::string e = element;
    const size_t close = e.rfind("/>");
    const std::string attr = " lineno='" + std::to_string(line) + "'";
    if (close == std::string::npos) e += attr;
    else e.insert(close, attr);
    frames_.push_back({line, kSTX + e + kETX});
    return line;
}

long ReportStream::LastLine() const
{
    std::lock_guard l(lock_);
    return last_;
}

std::vector<std::string> ReportStream::Frames() const
{
    std::lock_guard l(lock_);
    std::vector<std::string> out;
    out.reserve(frames_.size());
    for (const auto& f : frames_) out.push_back(f.second);
    return out;
}

void ReportStream::Restore(std::vector<std::string> frames)
{
    std::lock_guard l(lock_);
    frames_.clear();
    last_ = 0;
    for (std::string& frame : frames) {
        // A frame carries its own number: seven digits after STX, or an XML
        // record's lineno attribute.
        long line = -1;
        const size_t attr = frame.find("lineno='");
        if (frame.size() > 1 && frame[1] == '<') {
            if (attr != std::string::npos) line = NumberAt(frame, attr + 8);
        } else {
            // Cut to STX and seven digits, so that digits further on can't run into the number.
            line = NumberAt(frame.substr(0, 8), 1);
        }
        if (line <= 0) line = last_ + 1;
        // Keeping the maximum lets a later Append go on after the highest restored line instead of
        // reusing one.
        last_ = std::max(last_, line);
        frames_.emplace_back(line, std::move(frame));
    }
}

std::vector<std::string> ReportStream::FramesAfter(long line) const
{
    std::lock_guard l(lock_);
    std::vector<std::string> out;
    for (const auto& [n, frame] : frames_)
        if (n > line) out.push_back(frame);
    return out;
}

// Stops at the first bad line; records added before it stay in the stream.
bool ReportStream::Load(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::string text;
    int n = 0;
    while (std::getline(in, text)) {
        ++n;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || text[0] == '#') continue;
        text = FillDay(text, NowUtc8Digits());
        if (text[0] == '<') {
            AppendXml(text);
        } else if (text[0] == '@') {
            // "@N ACK body": a record numbered N out of the line order.
            const long line = NumberAt(text, 1);
            const size_t space = text.find(' ');
            // In "@9 ACK body" space is 2, the kind starts at 3 and the body at 7, so a text under
            // 7 bytes is refused before substr could throw.
            if (line < 0 || space == std::string::npos || text.size() < space + 5) {
                if (error) *error = "line " + std::to_string(n) + ": @N ACK body";
                return false;
            }
            AppendNumbered(line, text.substr(space + 1, 3), text.substr(space + 5));
        } else if (text.size() > 4 && (text.compare(0, 4, "ACK ") == 0 || text.compare(0, 4, "MAT ") == 0)) {
            Append(text.substr(0, 3), text.substr(4));
        } else {
            if (error) *error = "line " + std::to_string(n) + ": ACK, MAT or <ack";
            return false;
        }
    }
    return true;
}

ReportStream& Reports(StreamKind kind)
{
    // Built on first use, which C++ does once even with several threads, and kept until the
    // program ends, so references to it last. StreamKind values are the indexes, so a new kind
    // needs a larger array.
    static ReportStream streams[3];
    return streams[int(kind)];
}

ReportStream& Reports() { return Reports(StreamKind::Stk); }

long AppendReport(const std::string& kind, const std::string& body) { return Reports().Append(kind, body); }

std::string ReportStream::Hello() { return std::string(1, kSTX) + "HELLO" + kETX; }

long ReportStream::ResumeLine(const std::string& received)
{
    const size_t direct = received.find("lineno=");
    // The newline proves that the number is complete: without it, lineno=12 received only up to
    // the 1 would read as 1. The "/>" below does the same for the XML form.
    if (direct != std::string::npos && received.find("bhno=") != std::string::npos
        && received.find('\n', direct) != std::string::npos)
        return NumberAt(received, direct + 7);
    const size_t xml = received.find("<lineno='");
    if (xml != std::string::npos && received.find("/>", xml) != std::string::npos) return NumberAt(received, xml + 9);
    return -1;
}

} // namespace gwsim
