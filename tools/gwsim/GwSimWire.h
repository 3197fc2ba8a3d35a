#pragma once
// The gateway's wire format as the simulator writes it: frames are STX,
// payload, ETX; a fixed-form payload is a 62-character header and a body.
#include <cstdint>
#include <optional>
#include <string>

namespace gwsim {

constexpr char kSTX = 0x02;
constexpr char kETX = 0x03;
constexpr char kLF = 0x0A;
constexpr size_t kHeaderLen = 62;

std::string Frame(const std::string& payload);

// The header fields, each written at its place: application id (1-2),
// request number (3-10), branch (11-13), account (14-28), password (29-48),
// function (49-51), return code (52-57), body length (58-62, zero-padded).
struct Header {
    std::string ap = "QK";
    std::string req = "99999999";
    std::string branch = "000";
    std::string acc;
    std::string pw;
    std::string txid = "000";
    std::string ret = "000000";
};

// Text fields are cut or padded with blanks to their width.
std::string HeaderText(const Header& h, size_t bodyLen);
std::string FixedFrame(const Header& h, const std::string& body);

// Script text to bytes: \xHH, \r, \n, \t, \s (a blank), \\; nothing when an
// escape is malformed.
std::optional<std::string> Unescape(const std::string& text);

// Bytes a tester reads: printable ASCII as it is, the rest as \xHH.
std::string Printable(const std::string& bytes);

} // namespace gwsim
