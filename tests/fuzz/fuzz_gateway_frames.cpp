// Fuzz target: the gateway frame cutter, the reply classifier and the log
// masks, over a byte stream cut into pieces.
//
// Input: one mode byte, then the stream. The low six bits give the piece
// size (1 to 64 bytes); bit 6 feeds the stream whole; bit 7 bounds an
// incomplete frame at 64 bytes, as the link does before it resets.
//
// The cutter must give exactly the frames of a plain cut that erases from
// the front; masking the stream in pieces must give what masking it whole
// gives; no frame may make the classifier or the masks fail.
#include <cstdint>
#include <cstring>

#include "gateway/link/GateFrame.h"
#include "gateway/link/GateFunc.h"
#include "gateway/link/PassMark.h"
#include "common/Sinks.h"

namespace {
class NullLog : public ILogSink {
public:
    void log(const QString&) override {}
};

void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

// The plain cut; pending counts from the first STX, as the link bounds it.
struct ReferenceCutter {
    QByteArray buf;
    QByteArrayList frames;
    void Feed(const QByteArray& piece)
    {
        buf += piece;
        for (;;) {
            const qsizetype stx = buf.indexOf(GateFrame::STX);
            if (stx < 0) {
                buf.clear();
                return;
            }
            const qsizetype etx = buf.indexOf(GateFrame::ETX);
            if (etx < 0) return;
            if (stx < etx) {
                frames.append(buf.mid(stx, etx - stx + 1));
                buf.remove(0, etx + 1);
            } else {
                buf.remove(0, stx);
            }
        }
    }
    qsizetype Pending() const
    {
        const qsizetype stx = buf.indexOf(GateFrame::STX);
        return stx < 0 ? 0 : buf.size() - stx;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NullLog nullLog;
    if (size < 1) return 0;
    TRegistration logReg(LogSinkSlot(), &nullLog);
    const uint8_t mode = data[0];
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype piece = (mode & 0x40) ? std::max<qsizetype>(1, stream.size()) : (mode & 0x3F) + 1;
    const bool bounded = mode & 0x80;

    TFrameCutter cutter(bounded ? 64 : TFrameCutter::kDefaultMaxPending);
    ReferenceCutter reference;
    TLogMask mask;
    QByteArray maskedInPieces;
    QByteArrayList frames;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        const QByteArray part = stream.mid(at, piece);
        maskedInPieces += mask.Mask(QByteArrayView(part));
        cutter.Append(part);
        reference.Feed(part);
        qsizetype held = 0;
        while (auto f = cutter.Next(&held)) {
            Check(held >= f->size());
            frames.append(*f);
        }
        Check(cutter.Pending() == reference.Pending());
        if (cutter.Overflowed()) {
            cutter.Clear();
            reference.buf.clear();
        }
    }
    Check(frames == reference.frames);
    Check(maskedInPieces == MaskForLog(QByteArrayView(stream)));

    for (const QByteArray& f : frames) {
        Check(f.size() >= 2 && f.front() == GateFrame::STX && f.back() == GateFrame::ETX);
        Check(f.indexOf(GateFrame::ETX) == f.size() - 1);
        const int func = GetGateFunc(f);
        Check((func >= -106 && func <= -100) || func >= 0);
        const QByteArray masked = MaskForLog(QByteArrayView(f));
        // The header's password field never survives in a fixed-form frame
        // (where no cust_pass value before it has changed the length).
        if (f.size() > 49 && f.at(1) != '<' && !f.left(29).contains("cust_pass="))
            Check(masked.mid(29, 20) == QByteArray(20, '*'));
        PassMark(f, true);
        DelLastLF(f + '\n');
    }
    logReg.Reset();
    return 0;
}
