#pragma once
// Log copies of gateway texts with the passwords taken out. A password never
// reaches a log file, whatever the masking switches say; only the developer
// window may see a text as it was, and only in "demo2" (DevLogCopy).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The log copy of a text: every quoted cust_pass value becomes "****"
// between its quotes; without a cust_pass attribute and with isForce, the
// header's password field becomes asterisks (MaskPwField).
QString PassMark(const QString& aMsg, bool isForce);
QByteArray PassMark(const QByteArray& aMsg, bool isForce);

// Frame positions 30-49 (the header's password field behind STX) as
// asterisks, as far as the text reaches.
QString MaskPwField(const QString& aMsg);
QByteArray MaskPwField(const QByteArray& aMsg);

// Masks a byte stream as it goes, so a password split over two reads is
// still caught: in every fixed-form frame (STX not followed by "<") frame
// positions 30-49 become asterisks, and every cust_pass value becomes
// "****". A frame runs from an STX to the next ETX, as the frame cutter
// takes it; a value ends at its closing quote, an STX or an ETX.
class TLogMask {
public:
    // The masked copy of the next piece of the stream.
    QByteArray Mask(QByteArrayView piece);
    // The masked copy of the piece's first keep bytes; the rest of the
    // piece still moves the scan on.
    QByteArray Mask(QByteArrayView piece, qsizetype keep);
    // A new stream starts (a new connection).
    void Reset() { *this = TLogMask(); }

private:
    template <typename Out>
    void Scan(QByteArrayView piece, Out& out);

    enum class TState { Scan, Quote, Value };
    qint64 frameOff_ = -1; // offset from the frame's STX; -1 between frames
    bool fixed_ = false;
    int matched_ = 0; // characters of "cust_pass=" matched so far
    TState state_ = TState::Scan;
    char quote_ = '\'';
};

// A whole text or frame masked as TLogMask masks a stream.
QByteArray MaskForLog(QByteArrayView text);
QString MaskForLog(const QString& text);

// The log copy of a received frame, reply or piece of one: masked as
// MaskForLog masks it, and beyond kLogFrameBytes (common/LogUtil.h) its
// start, "...||len:" and its length in bytes. Only what is shown is
// converted. masker, when given, carries the scan over a stream's pieces.
QString FrameLogCopy(QByteArrayView frame, TLogMask* masker = nullptr);

// What the developer window may show: the text as it is in "demo2", else
// its masked copy.
QString DevLogCopy(const QByteArray& raw, const QByteArray& masked);
