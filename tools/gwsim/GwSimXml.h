#pragma once
// gwsim --xml: the XML futures gateway on three ports of 127.0.0.1.
//
//   gwsim --xml [--transcript FILE] [--ports O,R,A] [--today yyyymmdd]
//
// Listens on the order, report and account ports (0: any free port) and
// prints "PORTS o r a". Each port keeps one connection at a time (a new one
// replaces the old). Every byte received on a port is appended as it arrives
// to FILE.order, FILE.resp or FILE.acc. Standard output carries one line per
// event:
//   ACCEPTED PORT n          a connection (PORT: order, resp or acc)
//   CLOSED PORT n            the client closed it
//   FRAME PORT MS TEXT       a whole frame received, MS ms after start, TEXT
//                            without STX and ETX, control bytes as \xHH
//   OK COMMAND               a command of standard input is done
// What the gateway does by itself:
//   - a subscription ("<req ... acno='X' ...") on the report port is answered
//     with the reports queued for account X, each a frame, then
//     <ackend lineno='N'/> with N the number of reports sent for X;
//   - a request on the account port is answered with the next queued account
//     reply, or not at all when none is queued;
//   - with none queued, a sub-account login (cmdname 'subacclogin') is
//     answered with the sub-accounts held for its idno: status OK and a
//     subacc_datas list of them, or status NG when it holds none.
// Commands of standard input, one a line (TEXT takes the escapes of
// GwSimWire.h's Unescape; the TEXT of frame, report and accreply has the
// sample day's placeholders filled, GwSimDay.h):
//   frame PORT TEXT          write STX TEXT ETX on the port's connection
//   send PORT TEXT           write TEXT
//   drop PORT                close the port's connection
//   refuse PORT, listen PORT stop listening (connects are refused), listen again
//   report ACNO TEXT         queue a report element for account ACNO
//   accreply TEXT            queue an account reply element
//   subacc IDNO TEXT         hold a sub-account row element for customer IDNO
// The simulator ends when standard input ends.
#include <map>
#include <string>
#include <vector>

namespace gwsim {

// One command line of the XML mode; op empty when it does not parse.
struct XmlCommand {
    std::string op;
    std::string port; // order, resp, acc (frame, send, drop, refuse, listen)
    std::string key;  // the account of a report
    std::string text; // unescaped
};
XmlCommand ParseXmlCommand(const std::string& line);

// The answer to a sub-account login request element, from the rows held
// per customer ID; empty when the element is no sub-account login.
std::string SubaccReply(const std::string& request, const std::map<std::string, std::vector<std::string>>& rows);

int RunXmlGateway(const std::string& transcriptBase, const std::vector<int>& ports);

} // namespace gwsim
