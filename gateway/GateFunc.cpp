/*
 * Turns a gateway frame into a function code. GetGateFunc looks for known element names first,
 * then for the function field of an XML document, then for three characters at a fixed place; the
 * last two ways give 10000 plus the number read.
 */
#include "GateFunc.h"

#include <QByteArray>
#include <algorithm>

#include "GateFrame.h"
#include "PassMark.h"
#include "Sinks.h"
#include "WenloXml.h"

namespace {
// The transaction id inside a frame: header characters 49-51 behind the STX.
constexpr qsizetype kTxIdAt = 49;
constexpr qsizetype kTxIdLen = 3;

// An optional sign and decimal digits, nothing else; -1 otherwise.
int ReadInt(QByteArrayView text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok || text.isEmpty()) return -1;
    // toInt skips blanks around the digits, so a padded " 12" would pass as 12 without this loop.
    for (const char c : text)
        if (c == ' ' || c == '\t') return -1;
    return n;
}
} // namespace

bool IsXmlFrame(QByteArrayView frame, QByteArrayView name)
{
    if (frame.isEmpty()) return false;
    QByteArray open;
    open.reserve(name.size() + 3);
    // The blank ends the name, so "ack" does not match an "<ackend " frame.
    open.append(GateFrame::STX).append('<').append(name).append(' ');
    const char close[] = {'/', '>', GateFrame::ETX};
    return frame.indexOf(open) >= 0 && frame.indexOf(QByteArrayView(close, 3)) >= 0;
}

int GetGateFunc(QByteArrayView frame)
{
    using namespace GateCode;
    if (frame.indexOf("<hcmdret") >= 0) return hcmdret;
    if (frame.indexOf("<cmdret") >= 0) return cmdret;
    if (IsXmlFrame(frame, "hello")) return hello;
    if (IsXmlFrame(frame, "ackend")) return ackend;
    if (IsXmlFrame(frame, "ack")) return ack;
    if (frame.indexOf("<ordret") >= 0) return ordret;
    if (frame.indexOf("<root>") >= 0) return root;
    if (frame.indexOf("<?xml") >= 0) {
        TWenloXml xml;
        const QString err = xml.loadfromstring(frame.toByteArray());
        if (!err.isEmpty()) QelLog(QStringLiteral("GetGateFunc Error: ") + PassMark(err, false));
        return 10000 + ReadInt(xml.reqgate_func().toLatin1());
    }
    // Clamped because sliced needs a range inside the frame: a frame of 20 bytes gives an empty
    // field, ReadInt returns -1 and the result is 9999.
    const qsizetype at = std::min(kTxIdAt, frame.size());
    return 10000 + ReadInt(frame.sliced(at, std::min(kTxIdLen, frame.size() - at)));
}
