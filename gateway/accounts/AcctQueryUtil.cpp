/*
 * Cuts gateway reply frames into header fields, body and lines, and reads demo files as if they
 * were such frames. The cutting works on raw bytes and converts to text last, so positions stay
 * byte counts.
 */
#include "gateway/accounts/AcctQueryUtil.h"

#include <QFile>

#include "common/AnsiCodec.h"
#include "gateway/link/GateFrame.h"
#include "gateway/link/GwSocket.h"
#include "common/Header.h"
#include "gateway/link/PassMark.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"

namespace acctq {

namespace {
constexpr int kHeaderAt = 1; // the header follows STX
QString HeaderField(const QByteArray& frame, int pos, int width)
{
    // The offset for STX and the count from 1 cancel out: position 52 is byte index 52 of the
    // frame.
    return FromAnsi(frame.mid(kHeaderAt + pos - 1, width));
}
} // namespace

QString RetCode(const QByteArray& frame) { return HeaderField(frame, 52, 6); }
QString Branch3(const QByteArray& frame) { return HeaderField(frame, 11, 3); }
QString AccNo7(const QByteArray& frame) { return HeaderField(frame, 14, 7); }

QByteArray Body(const QByteArray& frame)
{
    constexpr int bodyAt = kHeaderAt + THeader::Length;
    if (frame.size() <= bodyAt) return {};
    QByteArray body = frame.mid(bodyAt);
    if (body.endsWith(GateFrame::ETX)) body.chop(1);
    return body;
}

QByteArrayList BodyLines(const QByteArray& frame)
{
    const QByteArray body = Body(frame);
    if (body.size() <= 3) return {};
    return SplitLines(body.mid(3));
}

QByteArrayList SplitLines(const QByteArray& text)
{
    // "a\r\nb\r\n" splits into three parts, and dropping the empty last one leaves a and b. A
    // blank line before the end is kept.
    QByteArrayList lines = text.split('\n');
    for (QByteArray& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    // A closing line end leaves no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// A line that ends before pos gives an empty field.
QString Field(const QByteArray& line, int pos, int width) { return FromAnsi(line.mid(pos - 1, width)).trimmed(); }

QString LogText(const QByteArray& frame) { return EscapeControls(FrameLogCopy(frame)); }

QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Report(const QString& text)
{
    LogToMain(text);
    AddErr(EscapeControls(text));
}

} // namespace acctq
