#pragma once
// The report streams of the gateway: the day's records in line order, sent
// to a client from the line after the one its login asks for, with HELLO
// while there is nothing to send. Whatever accepts an order appends its
// records here (Append), so the stream stays consistent with the orders.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace gwsim {

class ReportStream {
public:
    // kind "ACK" or "MAT" and the fixed-width body; the line number it got.
    long Append(const std::string& kind, const std::string& body);
    // A record numbered out of the line order (a faulty gateway's): it
    // takes no line of the order.
    void AppendNumbered(long line, const std::string& kind, const std::string& body);
    // An XML record: an "ack" element without its lineno, which is added.
    long AppendXml(const std::string& element);
    long LastLine() const;
    // Every frame, and the frames again (a day kept, GwSimKeep.h).
    std::vector<std::string> Frames() const;
    void Restore(std::vector<std::string> frames);
    // The frames numbered after the given line, in the order they were added.
    std::vector<std::string> FramesAfter(long line) const;
    // Records of a file: "ACK body", "MAT body", "<ack .../>" or "@N ACK
    // body" (numbered N, out of the order) a line,
    // the sample day's placeholders filled (GwSimDay.h); blank and "#"
    // lines are skipped. False when it cannot be read.
    bool Load(const std::string& path, std::string* error);

    static std::string Hello();
    // The line a login asks to resume after: "lineno=N" of a direct login
    // or the lineno attribute of a resume element; -1 while there is none.
    static long ResumeLine(const std::string& received);

private:
    mutable std::mutex lock_;
    std::vector<std::pair<long, std::string>> frames_;
    long last_ = 0;
};

// The report streams of the process, one per trade category. A stream step
// serves the stock one; an order the simulator accepts adds its
// acknowledgement (and fill) to the one of its category.
enum class StreamKind { Stk, Ftr, ExFtr };
ReportStream& Reports(StreamKind kind);
ReportStream& Reports();
long AppendReport(const std::string& kind, const std::string& body);

} // namespace gwsim
