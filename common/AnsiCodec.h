#pragma once
// The wire and file code page (Big5, code page 950). Byte texts live in
// QByteArray; everything shown or compared as text is QString.
#include <QByteArray>
#include <QString>
#include <iconv.h>

// Characters the code page cannot hold become '?'.
QByteArray ToAnsi(const QString& text);
// Bytes that do not form a character become U+FFFD.
QString FromAnsi(const QByteArray& bytes);
QString FromAnsi(const char* data, qsizetype len);
// FromAnsi written to out, which has room for len units (a byte gives at
// most one); the units written, or -1 when they would not fit.
qsizetype FromAnsiInto(const char* data, qsizetype len, char16_t* out);
// True when every character of the text survives a round trip through the code page.
bool IsAnsiRepresentable(const QString& text);
// Byte length of a text once in the code page.
inline qsizetype AnsiLength(const QString& text) { return ToAnsi(text).size(); }

// One iconv conversion between two encodings. Descriptors are not
// thread-safe: keep one per thread (thread_local). Throws std::runtime_error
// when the system has no such converter.
class TIconv {
public:
    TIconv(const char* to, const char* from);
    ~TIconv();
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    // Converts what it can; false at the first unconvertible input, leaving
    // in/left pointing at it.
    bool Run(char*& in, size_t& left, QByteArray& out);
    // As Run, into out's room; false also when the room is full (errno
    // E2BIG).
    bool RunInto(char*& in, size_t& left, char*& out, size_t& outLeft);

private:
    iconv_t cd_;
};
