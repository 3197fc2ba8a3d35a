#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) over the
// text's code-page bytes; used for the passwords kept in settings files.
#include <QByteArray>
#include <QString>

// 4 * ceil(n / 3) bytes for a text of n code-page bytes.
QByteArray EncodeBase64(const QString& text);
// The code-page text the Base64 stands for. Whole groups of four only;
// characters outside the alphabet count as 0; fewer than four give nothing.
QString DecodeBase64(const QByteArray& base64);
