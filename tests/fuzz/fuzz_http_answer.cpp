// Fuzz target: what THTTP reads from an answer and its helpers take from
// the other side: Set-Cookie texts, the charset of a Content-Type or a meta
// tag, HTTP dates, Location addresses, URL-encoded and code-page text.
//
// Input: one mode byte (its low bits pick the code page), then the text;
// its first line also serves as header value and marker.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "common/net/WinHttp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const auto cp = static_cast<TCodePage>(data[0] % 5);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString text = QString::fromLatin1(bytes);
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);

    TCookieMgr jar;
    jar.AddCookieSrc(QStringLiteral("peer"), text);
    jar.AddCookieSrc(QStringLiteral("peer"), firstLine);
    // Whatever the peer sent, what goes back stays one header line.
    const QString cookies = jar.GetCookies(QStringLiteral("peer"));
    if (cookies.contains(QLatin1Char('\r')) || cookies.contains(QLatin1Char('\n'))) __builtin_trap();
    if (!jar.GetCookies(QStringLiteral("other")).isEmpty()) __builtin_trap();

    THTTP::DetectCodePage(firstLine, bytes);
    THTTP::InternetTimeToBjTime(firstLine);
    const QByteArray enc = THTTP::URLEnc(bytes, cp);
    for (char c : enc)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '%')) __builtin_trap();
    THTTP::URLDec(bytes, cp);
    THTTP::CodePageDec(bytes, cp);
    THTTP::CodePageEnc(bytes, cp);
    QString last;
    THTTP::GetSubStrEx(text, firstLine.left(3), firstLine.mid(3, 2), last);
    XmlDecode(text);
    QString host, path;
    int port = 0;
    THTTP::CrackUrl(THTTP::GetFullUrl(QStringLiteral("http://peer/a/b"), firstLine), host, path, port);
    return 0;
}
