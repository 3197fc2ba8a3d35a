#include "gateway/link/GateFunc.h"

#include <QByteArray>
#include <algorithm>

#include "common/AnsiCodec.h"
#include "gateway/link/GateFrame.h"
#include "gateway/link/PassMark.h"
#include "common/Sinks.h"
#include "common/WenloXml.h"

namespace {
// The transaction id inside a frame: header characters 49-51 behind the STX.
constexpr qsizetype kTxIdAt = 49;
constexpr qsizetype kTxIdLen = 3;

// An optional sign and decimal digits, nothing else; -1 otherwise.
int ReadInt(QByteArrayView text)
{
    qsizetype i = !text.isEmpty() && (text.front() == '+' || text.front() == '-') ? 1 : 0;
    if (i == text.size()) return -1;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return -1;
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok ? n : -1;
}

// IsXmlFrame on the frame's bytes: STX "<" name " " and "/>" ETX.
bool IsXmlFrameA(QByteArrayView frame, QByteArrayView name)
{
    if (frame.isEmpty()) return false;
    char open[16];
    if (name.size() + 3 > qsizetype(sizeof open)) return false;
    open[0] = GateFrame::STX;
    open[1] = '<';
    std::copy(name.begin(), name.end(), open + 2);
    open[name.size() + 2] = ' ';
    const char close[] = {'/', '>', GateFrame::ETX};
    return frame.indexOf(QByteArrayView(open, name.size() + 3)) >= 0 && frame.indexOf(QByteArrayView(close, 3)) >= 0;
}
// A fixed-form frame's function: 10000 and its transaction id.
int FixedGateFunc(QByteArrayView frame)
{
    const qsizetype at = std::min(kTxIdAt, frame.size());
    return 10000 + ReadInt(frame.sliced(at, std::min(kTxIdLen, frame.size() - at)));
}
} // namespace

int GetGateFunc(QByteArrayView frame) { return GetGateFunc(frame, nullptr); }

int GetGateFunc(QByteArrayView frame, TWenloXml* loaded)
{
    using namespace GateCode;
    // Every form below but the fixed one has a "<": a fixed frame need not be
    // searched for them.
    if (frame.indexOf('<') < 0) return FixedGateFunc(frame);
    if (frame.indexOf("<hcmdret") >= 0) return hcmdret;
    if (frame.indexOf("<cmdret") >= 0) return cmdret;
    if (IsXmlFrameA(frame, "hello")) return hello;
    if (IsXmlFrameA(frame, "ackend")) return ackend;
    if (IsXmlFrameA(frame, "ack")) return ack;
    if (frame.indexOf("<ordret") >= 0) return ordret;
    if (frame.indexOf("<root>") >= 0) return root;
    if (frame.indexOf("<?xml") >= 0) {
        TWenloXml own;
        TWenloXml& xml = loaded ? *loaded : own;
        const QString err = xml.loadfromstring(FromAnsi(frame.data(), frame.size()));
        if (!err.isEmpty()) QelLog(QStringLiteral("GetGateFunc Error: ") + PassMark(err, false));
        return 10000 + ReadInt(xml.reqgate_func().toLatin1());
    }
    return FixedGateFunc(frame);
}
