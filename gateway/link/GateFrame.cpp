#include "gateway/link/GateFrame.h"

#include <algorithm>

using namespace GateFrame;

QByteArray GateFrame::Make(QByteArrayView payload, TEnd end)
{
    QByteArray frame;
    frame.reserve(payload.size() + 3);
    frame.append(STX).append(payload).append(ETX);
    if (end == TEnd::ETXLF) frame.append(LF);
    return frame;
}

QByteArray DelLastLF(const QByteArray& frame) { return frame.endsWith(LF) ? frame.left(frame.size() - 1) : frame; }

void TFrameCutter::Append(QByteArrayView data) { buf_.append(data); }

std::optional<QByteArray> TFrameCutter::Next(qsizetype* pendingBefore)
{
    for (;;) {
        const qsizetype stx = buf_.indexOf(STX, pos_);
        if (stx < 0) {
            Clear();
            return std::nullopt;
        }
        const qsizetype etx = buf_.indexOf(ETX, std::max(pos_, etxFrom_));
        if (etx < 0) {
            // Every ETX still to come lies after this STX, so what precedes
            // it would be dropped anyway; dropping it now keeps the next
            // search short.
            pos_ = stx;
            etxFrom_ = buf_.size();
            Compact();
            return std::nullopt;
        }
        if (stx < etx) {
            if (pendingBefore) *pendingBefore = Pending();
            QByteArray frame = buf_.mid(stx, etx - stx + 1);
            pos_ = etx + 1;
            etxFrom_ = pos_;
            Compact();
            return frame;
        }
        pos_ = stx; // an ETX without its STX: the bytes up to the next STX go
    }
}

void TFrameCutter::Clear()
{
    buf_.clear();
    pos_ = 0;
    etxFrom_ = 0;
}

void TFrameCutter::Compact()
{
    if (pos_ >= buf_.size()) {
        Clear();
        return;
    }
    constexpr qsizetype kMinCompact = 64 * 1024;
    if (pos_ >= kMinCompact && pos_ * 2 >= buf_.size()) {
        buf_.remove(0, pos_);
        etxFrom_ = std::max<qsizetype>(0, etxFrom_ - pos_);
        pos_ = 0;
    }
}
