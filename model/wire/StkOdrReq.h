#pragma once
// Stock order requests: the fixed-width bodies behind the gateway header
// (101, 141, 102) and the XML requests (501, 502). The builders are members
// of TOdr; these are the pieces they share and the log form of a frame.
#include <QByteArray>
#include <QString>

class TOdr;

namespace StkReq {
constexpr int BodyLen101 = 54;
constexpr int BodyLen141 = 63;
constexpr int BodyLen102 = 65;
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char LF = 0x0A;
} // namespace StkReq

// The fixed-width builders raise ERequestError "Error Qty Length!" or
// "Error Price Length!" for a quantity or price that does not fit its field.

// A request frame as it may be written to a log: the password field of a
// fixed-width header, and the cust_pass attribute of an XML request, are
// replaced by asterisks whatever they hold.
QByteArray ReqMsgForLog(const QByteArray& frame);
QString ReqMsgForLog(const QString& frame);
