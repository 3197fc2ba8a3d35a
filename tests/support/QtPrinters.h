#pragma once
// Readable failures: GoogleTest prints a QString as its text (UTF-8) and a
// QByteArray as its bytes, instead of the bytes of the object. Every suite
// with Qt takes this header in ahead of its sources (qel_test_suite), so
// the printers are the same wherever a string is compared.
#include <QByteArray>
#include <QString>
#include <cstdio>
#include <ostream>

namespace qtprinters {
// Control bytes and the quote as \xNN, the rest as it is.
inline void PutEscaped(const QByteArray& bytes, bool escapeHigh, std::ostream* os)
{
    *os << '"';
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || u == '"' || u == '\\' || (escapeHigh && u >= 0x80)) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            *os << hex;
        } else {
            *os << c;
        }
    }
    *os << '"';
}
} // namespace qtprinters

inline void PrintTo(const QString& s, std::ostream* os) { qtprinters::PutEscaped(s.toUtf8(), false, os); }

// Wire text is code page bytes: what is not ASCII is shown as bytes.
inline void PrintTo(const QByteArray& b, std::ostream* os) { qtprinters::PutEscaped(b, true, os); }
