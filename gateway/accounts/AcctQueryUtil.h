#pragma once
// What the account-query requests and replies share: the reply's parts, the
// views they reach and the demo files they read.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include "gateway/GatewayServices.h"

namespace acctq {

inline const QString kRetOK = QStringLiteral("000000");

// Header fields of a reply frame (STX first): characters 2-63 hold the header.
QString RetCode(const QByteArray& frame);
QString Branch3(const QByteArray& frame);
QString AccNo7(const QByteArray& frame);
// The body: after the header, up to the character before ETX.
QByteArray Body(const QByteArray& frame);
// The body from its 4th character, split into lines (the code page's bytes:
// the layouts count bytes).
QByteArrayList BodyLines(const QByteArray& frame);
// Lines at LF, a CR before it dropped; no empty line after a closing LF.
QByteArrayList SplitLines(const QByteArray& text);
// Characters pos (from 1) to pos + width - 1 of a line, trimmed.
QString Field(const QByteArray& line, int pos, int width);
// The frame for the log as FrameLogCopy gives it, controls shown.
QString LogText(const QByteArray& frame);
// A file's content; empty when it cannot be read.
QByteArray ReadFileBytes(const QString& path);

inline IAcctQueryViews* Views() { return GatewayServices().AcctViews.Get(); }
// A refused or failed query: the log, and the error list.
void Report(const QString& text);

} // namespace acctq
