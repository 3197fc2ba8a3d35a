#pragma once
// Text helpers every area calls: display texts, fixed-width byte fields,
// field and word extraction, rounding, encodings and digests.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include "common/DateTime.h"

// ---- Traditional-Chinese flag ---------------------------------------------
// Program-wide switch, [Params] isCHT of the global settings (default true).
// False makes DispStr show texts in Simplified Chinese.
inline constexpr bool kDefaultIsCHT = true;
bool GetIsCHT();
void SetIsCHT(bool traditional);

// ---- Text and display -----------------------------------------------------
// The text as shown to the person: unchanged in Traditional mode, else simplified.
QString DispStr(const QString& text);
// Traditional to Simplified, character by character so the length is kept.
QString ToSimplifiedChinese(const QString& text);

// Byte text cut or blank-padded to exactly n bytes. A two-byte Big5 character
// that would straddle the cut is left out whole and a blank takes its place.
QByteArray FixWidthA(const QByteArray& s, int n);
// The same on characters.
QString FixWidth(const QString& s, int n);
// s.trimmed() without a copy when nothing is to be trimmed: s itself, else
// the trimmed text written into room.
inline const QString& TrimmedOf(const QString& s, QString& room)
{
    if (s.isEmpty() || (!s.front().isSpace() && !s.back().isSpace())) return s;
    room = s.trimmed();
    return room;
}
// The end of whole from character from on, sharing whole's storage (a count
// taken, no copy): a book keeps such a key beside the whole key for the
// price of one text. Writing to either copies it first, as any shared text.
inline QString SharedTail(const QString& whole, qsizetype from)
{
    from = std::clamp<qsizetype>(from, 0, whole.size());
    QString tail = whole;
    QString::DataPointer& d = tail.data_ptr();
    d.setBegin(d.data() + from);
    d.size -= from;
    return tail;
}
// Fill on the left (PadLeft) or right (PadRight) up to w characters; never cuts.
QString PadLeft(const QString& text, int w, QChar c);
QString PadRight(const QString& text, int w, QChar c);
// The value of exactly width ASCII digits (width at most 9), -1 for any
// other text.
inline int FixedDigitsValue(QByteArrayView text, qsizetype width)
{
    if (text.size() != width) return -1;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}
// Removes the first n bytes in place.
void CutHeadA(QByteArray& s, int n);

// The n-th (1-based) field between separators; empty when there is none.
QString GetField(const QString& sep, const QString& text, int n);
// 1-based position of the n-th occurrence of sep; 0 when fewer or n is 0.
int PosN(const QString& sep, const QString& text, int n);
// The n-th word of a text whose words are separated by blanks and tabs;
// a text that starts with a blank or tab has no word 1.
QString GetWord(const QString& text, int n);

template <typename T>
inline T IIf(bool condition, const T& a, const T& b)
{
    return condition ? a : b;
}
inline QString IIf(bool condition, const char* a, const char* b) { return QString::fromUtf8(condition ? a : b); }
// A flag in a log line: "T" or "F".
inline QString TF(bool b) { return b ? QStringLiteral("T") : QStringLiteral("F"); }

// "yyyymmdd": a part that is not a number counts as year 1900, month 1, day 1.
// Throws EConvertError for a date that does not exist.
TDateTime YYYYMMDDToDate(const QString& text);

// ---- Rounding -------------------------------------------------------------
// Nearest integer after nudging by 1e-7 away from zero: halves go away from zero.
int64_t RoundHalfUp(double x);
double RoundDecimals(int decimals, double x);

// ---- Encoding and digests -------------------------------------------------
// Letters and the kept characters stay, a blank becomes '+', every other
// character "%" + its code in upper-case hex (at least two digits).
QString PercentEncode(const QString& text, const QString& kept);
QString UrlEncode(const QString& text);
QString XmlEscape(const QString& text);
// Text from the other side made safe for one log line or message: CR, LF and
// TAB as \r \n \t, other control characters (below 0x20, and 0x7F) as \xNN,
// and the backslash doubled so the result reads back unambiguously.
QString EscapeControls(const QString& text);
// Whether EscapeControls changes this UTF-16 unit.
inline bool NeedsControlEscape(char16_t c) { return c < 0x20 || c == 0x7F || c == u'\\'; }
// MD5 of the text's code-page bytes as 32 lower-case hex digits.
QString MD5Hex(const QString& text);
// "&amp;", "&lt;", "&gt;", "&apos;" and "&quot;" replaced by their characters,
// in one pass, so "&amp;lt;" stays the text "&lt;".
QString XmlDecode(const QString& text);
