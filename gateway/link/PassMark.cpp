#include "gateway/link/PassMark.h"

#include <algorithm>

#include "common/AnsiCodec.h"
#include "common/LogUtil.h"
#include "gateway/link/GateFrame.h"
#include "model/core/QELGlobals.h"

namespace {
constexpr char kCustPass[] = "cust_pass=";
constexpr int kCustPassLen = sizeof kCustPass - 1;
constexpr char kFourStars[] = "****";
// The header's password field inside a frame, counted from the STX.
constexpr qint64 kPwFrom = 29;
constexpr qint64 kPwTo = 48;

template <typename Text, typename Needle, typename Stars>
Text MaskCustPass(const Text& aMsg, qsizetype at, const Needle& needle, const Stars& fourStars)
{
    Text out;
    qsizetype from = 0;
    while (at >= 0) {
        const qsizetype quoteAt = at + kCustPassLen;
        if (quoteAt >= aMsg.size()) break;
        out.append(aMsg.mid(from, quoteAt + 1 - from));
        out.append(fourStars);
        const qsizetype close = aMsg.indexOf(aMsg.at(quoteAt), quoteAt + 1);
        // Without a closing quote nothing after the opening one is shown.
        if (close < 0) return out;
        from = close;
        at = aMsg.indexOf(needle, close + 1);
    }
    out.append(aMsg.mid(from));
    return out;
}

template <typename Text, typename Star>
Text MaskHeaderPw(Text aMsg, Star star)
{
    for (qsizetype i = kPwFrom; i <= kPwTo && i < aMsg.size(); ++i) aMsg[i] = star;
    return aMsg;
}
} // namespace

QString MaskPwField(const QString& aMsg) { return MaskHeaderPw(aMsg, QLatin1Char('*')); }

QByteArray MaskPwField(const QByteArray& aMsg) { return MaskHeaderPw(aMsg, '*'); }

QString PassMark(const QString& aMsg, bool isForce)
{
    const QLatin1String needle(kCustPass);
    const qsizetype at = aMsg.indexOf(needle);
    if (at >= 0) return MaskCustPass(aMsg, at, needle, QLatin1String(kFourStars));
    if (isForce) return MaskPwField(aMsg);
    return aMsg;
}

QByteArray PassMark(const QByteArray& aMsg, bool isForce)
{
    const QByteArrayView needle(kCustPass);
    const qsizetype at = aMsg.indexOf(needle);
    if (at >= 0) return MaskCustPass(aMsg, at, needle, QByteArrayView(kFourStars));
    if (isForce) return MaskPwField(aMsg);
    return aMsg;
}

template <typename Out>
void TLogMask::Scan(QByteArrayView piece, Out& out)
{
    for (const char b : piece) {
        if (b == GateFrame::ETX) {
            frameOff_ = -1;
            state_ = TState::Scan;
            matched_ = 0;
            out.append(b);
            continue;
        }
        if (frameOff_ < 0) {
            if (b == GateFrame::STX) {
                frameOff_ = 0;
                state_ = TState::Scan;
                matched_ = 0;
                out.append(b);
                continue;
            }
        } else if (++frameOff_ == 1) {
            fixed_ = b != '<';
        }
        // A second STX belongs to the frame it stands in, as the cutter
        // sees it; a value still ends there.
        if (b == GateFrame::STX) {
            state_ = TState::Scan;
            matched_ = 0;
        }
        // The header's password field goes whatever state the scan is in.
        if (fixed_ && frameOff_ >= kPwFrom && frameOff_ <= kPwTo) {
            matched_ = 0;
            out.append('*');
            continue;
        }
        switch (state_) {
        case TState::Value:
            if (b == quote_) {
                state_ = TState::Scan;
                out.append(b);
            }
            continue;
        case TState::Quote:
            quote_ = b;
            state_ = TState::Value;
            out.append(b);
            out.append(kFourStars);
            continue;
        case TState::Scan: break;
        }
        if (b == kCustPass[matched_]) {
            if (++matched_ == kCustPassLen) {
                matched_ = 0;
                state_ = TState::Quote;
            }
        } else {
            matched_ = b == kCustPass[0] ? 1 : 0;
        }
        out.append(b);
    }
}

namespace {
// Where the scan writes: straight into room made beforehand, as every read
// and send of the link passes here.
struct TBytesOut {
    char* at;
    void append(char b) { *at++ = b; }
    void append(const char* text)
    {
        while (*text) *at++ = *text++;
    }
};

// Where the scan of what is not shown writes.
struct TDropped {
    void append(char) {}
    void append(const char*) {}
};
} // namespace

QByteArray TLogMask::Mask(QByteArrayView piece)
{
    // A byte grows into more only where a value starts ("****" after its
    // quote), and a value starts at most once per "cust_pass=" and quote.
    QByteArray out;
    out.resize(piece.size() + 4 * (piece.size() / kCustPassLen + 2));
    TBytesOut w{out.data()};
    Scan(piece, w);
    out.truncate(w.at - out.constData());
    return out;
}

QByteArray TLogMask::Mask(QByteArrayView piece, qsizetype keep)
{
    keep = std::clamp<qsizetype>(keep, 0, piece.size());
    QByteArray out = Mask(piece.first(keep));
    TDropped dropped;
    Scan(piece.sliced(keep), dropped);
    return out;
}

QByteArray MaskForLog(QByteArrayView text) { return TLogMask().Mask(text); }

QString MaskForLog(const QString& text) { return FromAnsi(MaskForLog(QByteArrayView(ToAnsi(text)))); }

QString DevLogCopy(const QByteArray& raw, const QByteArray& masked) { return FromAnsi(IsDemo2 ? raw : masked); }

QString FrameLogCopy(QByteArrayView frame, TLogMask* masker)
{
    TLogMask own;
    return FromAnsi((masker ? *masker : own).Mask(frame, kLogFrameBytes)) + LogCutMark(frame.size());
}
