#pragma once
// Frames of every gateway link: STX, payload, ETX, and LF after a request as
// the builders make it. TFrameCutter takes frames out of a byte stream that
// arrives in pieces of any size.
#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace GateFrame {
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char LF = 0x0A;
// What answers the gateway's short hello: no LF.
inline const QByteArray kOK = QByteArrayLiteral("\x02OK\x03");

// How a frame ends: requests carry an LF after ETX (the sender drops it
// before the wire); answers and account elements go without.
enum class TEnd { ETX, ETXLF };
// STX + payload + ETX (+ LF), in the code page as given.
QByteArray Make(QByteArrayView payload, TEnd end = TEnd::ETXLF);
} // namespace GateFrame

// The frame without its last byte when that byte is LF.
QByteArray DelLastLF(const QByteArray& frame);

// Holds what has arrived and gives back whole frames in arrival order: the
// first STX through the first ETX after it. Bytes before a frame's STX are
// dropped, and a buffer without any STX is emptied, so text between frames
// (the LF of a request, stray bytes) never reaches a caller.
//
// Linear in what arrives: a cursor marks what is used up, the buffer is
// compacted only once the used part is the larger half, and the search for
// the ETX of an incomplete frame resumes where it stopped.
class TFrameCutter {
public:
    // Well above the largest reply, a whole reference file of a few MB.
    static constexpr qsizetype kDefaultMaxPending = 64 * 1024 * 1024;

    explicit TFrameCutter(qsizetype maxPending = kDefaultMaxPending) : max_(maxPending) {}

    void Append(QByteArrayView data);
    // The next whole frame (STX through ETX), or nothing while the frame is
    // incomplete. pendingBefore, when given, gets the bytes held just before
    // the frame was taken out.
    std::optional<QByteArray> Next(qsizetype* pendingBefore = nullptr);
    // Bytes held and not given out yet.
    qsizetype Pending() const { return buf_.size() - pos_; }
    // An incomplete frame has grown past the bound: no reply is that large,
    // so the stream is lost and the link should start again.
    bool Overflowed() const { return Pending() > max_; }
    void SetMaxPending(qsizetype bytes) { max_ = bytes; }
    void Clear();

private:
    void Compact();

    QByteArray buf_;
    qsizetype pos_ = 0;     // start of what is still held
    qsizetype etxFrom_ = 0; // no ETX before this offset (from pos_ on)
    qsizetype max_;
};
