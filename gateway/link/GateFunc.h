#pragma once
// Gate functions: the three-digit number of a gateway request. Inside QEL a
// function travels as a port number, 10000 + the function (10101 for 101),
// which is also the TCP port of the direct gateway socket. XML replies that
// carry no function number get negative codes of their own.
#include <QByteArrayView>

class TWenloXml;

constexpr int GatePort(int func) { return 10000 + func; }

namespace GateCode {
constexpr int hcmdret = -106; // "<hcmdret": foreign-futures account reply
constexpr int cmdret = -105;  // "<cmdret": account query of the XML futures gateway
constexpr int hello = -104;
constexpr int ackend = -103;
constexpr int ack = -102;
constexpr int ordret = -101; // "<ordret": order reply of the XML futures gateway
constexpr int root = -100;   // "<root>"
} // namespace GateCode

// Classifies a whole frame (STX to ETX): a negative code above, or for a
// "<?xml" reply 10000 + the gate_func of its req element, else 10000 + frame
// positions 50-52 (the header's transaction id). A number that does not read
// counts as -1, giving 9999. A reply that does not load is logged.
int GetGateFunc(QByteArrayView frame);
// The same; an "<?xml" reply is loaded into *loaded (when given), so whoever
// handles it later need not load it again.
int GetGateFunc(QByteArrayView frame, TWenloXml* loaded);
