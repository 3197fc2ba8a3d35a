#pragma once
// Field texts of the fixed-width report records, read in place. Texts that
// repeat from record to record (sources, codes, dates, product ids) come
// from a small cache of the texts made lately, so the orders that carry the
// same text share it. Any thread; each keeps its own cache.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "common/DateTime.h"
#include "model/trading/InlineText.h"

// The bytes of a 1-based field; what lies beyond the end is left out.
inline QByteArrayView FieldBytes(const QByteArray& record, int pos, int width)
{
    const qsizetype from = qsizetype(pos) - 1;
    if (from < 0 || from >= record.size() || width <= 0) return QByteArrayView();
    return QByteArrayView(record.constData() + from, std::min<qsizetype>(width, record.size() - from));
}
// The field as text: plain ASCII as it is, anything else through the code page.
QString FieldText(QByteArrayView bytes);
// FieldText(bytes).trimmed(), without the untrimmed copy for plain ASCII.
QString TrimmedFieldText(QByteArrayView bytes);
// FieldText and TrimmedFieldText shared with earlier fields of the same
// bytes: plain ASCII of up to 16 bytes comes from the cache; anything else
// is made afresh.
QString SharedFieldText(QByteArrayView bytes);
QString SharedTrimmedFieldText(QByteArrayView bytes);
// The same as the thread's own text, good until its next call of either:
// for a field used at once, with no count taken on the text.
const QString& SharedFieldTextNow(QByteArrayView bytes);
const QString& SharedTrimmedFieldTextNow(QByteArrayView bytes);
// An acknowledgement number of a record as the orders keep it:
// AckNoOfWidth5 of the trimmed field.
QString AckNoOfField(QByteArrayView bytes);
// The same of a plain-ASCII field, as its 5 bytes; false for any other field.
bool AckNoBytesOfField(QByteArrayView bytes, char (&five)[5]);
// AckNoOfField, written into an order without a text of its own when the
// field is plain ASCII.
void AckNoInto(QByteArrayView bytes, TInlineText<5>& out);
// True when every byte is below 0x80; eight at a time.
inline bool IsPlainAscii(QByteArrayView bytes)
{
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        high |= w;
    }
    for (; n > 0; ++p, --n) high |= uint8_t(*p);
    return (high & 0x8080808080808080ULL) == 0;
}
// FieldText, written into an order without a text of its own when the field
// is plain ASCII.
template <int N>
void FieldTextInto(QByteArrayView bytes, TInlineText<N>& out)
{
    if (IsPlainAscii(bytes)) out.AssignLatin1(bytes.data(), bytes.size());
    else out = FieldText(bytes);
}
// A blank of QByteArrayView::trimmed: space, tab, line and page ends.
inline bool IsBlankByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// QByteArrayView::trimmed, read in place.
inline QByteArrayView TrimmedBytes(QByteArrayView bytes)
{
    const char* b = bytes.data();
    const char* e = b + bytes.size();
    while (b < e && IsBlankByte(*b)) ++b;
    while (e > b && IsBlankByte(e[-1])) --e;
    return QByteArrayView(b, e - b);
}

// DecodeHHNNSS and DecodeYYYYMMDD (QELDefs.h) of a field: digits are read in
// place, anything else goes through the text readers and their errors.
TDateTime DecodeHHNNSSField(QByteArrayView bytes);
TDateTime DecodeYYYYMMDDField(QByteArrayView bytes);
