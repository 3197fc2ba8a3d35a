#include "tools/gwsim/GwSimStreams.h"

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
    const long line = long(frames_.size()) + 1;
    frames_.push_back(kSTX + Digits7(line) + kind + body + kETX);
    return line;
}

long ReportStream::AppendXml(const std::string& element)
{
    std::lock_guard l(lock_);
    const long line = long(frames_.size()) + 1;
    std::string e = element;
    const size_t close = e.rfind("/>");
    const std::string attr = " lineno='" + std::to_string(line) + "'";
    if (close == std::string::npos) e += attr;
    else e.insert(close, attr);
    frames_.push_back(kSTX + e + kETX);
    return line;
}

long ReportStream::LastLine() const
{
    std::lock_guard l(lock_);
    return long(frames_.size());
}

std::vector<std::string> ReportStream::Frames() const
{
    std::lock_guard l(lock_);
    return frames_;
}

void ReportStream::Restore(std::vector<std::string> frames)
{
    std::lock_guard l(lock_);
    frames_ = std::move(frames);
}

std::vector<std::string> ReportStream::FramesAfter(long line) const
{
    std::lock_guard l(lock_);
    if (line < 0) line = 0;
    if (size_t(line) >= frames_.size()) return {};
    return {frames_.begin() + line, frames_.end()};
}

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
    static ReportStream streams[3];
    return streams[int(kind)];
}

ReportStream& Reports() { return Reports(StreamKind::Stk); }

long AppendReport(const std::string& kind, const std::string& body) { return Reports().Append(kind, body); }

std::string ReportStream::Hello() { return std::string(1, kSTX) + "HELLO" + kETX; }

long ReportStream::ResumeLine(const std::string& received)
{
    const size_t direct = received.find("lineno=");
    if (direct != std::string::npos && received.find("bhno=") != std::string::npos
        && received.find('\n', direct) != std::string::npos)
        return NumberAt(received, direct + 7);
    const size_t xml = received.find("<lineno='");
    if (xml != std::string::npos && received.find("/>", xml) != std::string::npos) return NumberAt(received, xml + 9);
    return -1;
}

} // namespace gwsim
