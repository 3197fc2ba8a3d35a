#pragma once
// The gateway's day kept in a folder of its own (gwsim --day DIR): the
// orders it has numbered and what is left of each, its fill numbers, the
// sequence numbers it has handed out and every report stream with its line
// numbers. A gateway restarted on the same date (the sample day's clock,
// UTC+8) carries on from there, so a client that resumes its streams after
// the lines it has journalled still gets what comes next; on another date
// the folder starts clean.
//
// Files: "day.txt" (the date, the counters and the orders, one a line) and
// "stk.txt", "ftr.txt", "exftr.txt" (the frames of each stream in line
// order); bytes that are no printable ASCII, blanks and backslashes are
// written as \xHH.
#include <string>

#include "tools/gwsim/GwSimOrders.h"

namespace gwsim {

class DayKeeper {
public:
    // Opens the folder for the date ("yyyymmdd"), making it when missing; a
    // folder of another date is emptied. False with the reason when it
    // cannot be made or what it holds does not read.
    bool Open(const std::string& dir, const std::string& date, std::string* error);
    bool Active() const { return !dir_.empty(); }

    // The kept report streams, into the process's (before they are served).
    void RestoreStreams() const;
    // The kept orders and the next sequence number.
    void Restore(OrderAnswers& orders, long* nextSeqNo) const;
    // Writes the day as it is now; false with the reason when it cannot.
    bool Save(const OrderAnswers& orders, long nextSeqNo, std::string* error) const;

private:
    std::string dir_, date_;
    OrderAnswers::DayState state_;
    long nextSeqNo_ = 0; // 0: none kept
    std::vector<std::string> frames_[3];
};

} // namespace gwsim
