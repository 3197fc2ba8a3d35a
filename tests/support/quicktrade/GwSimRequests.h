#pragma once
// The requests the gateway simulator received, read back from its
// transcript in order: fixed-width ones by their function number, XML ones
// by gate_func.
#include <QByteArray>
#include <QList>
#include <QString>
#include "common/WenloXml.h"

namespace gwsimreq {

struct TRequest {
    QString func;
    QString reqNo;
    QByteArray payload;
    bool xml = false;
    // A fixed-width request's body after its header.
    QByteArray Body() const { return payload.mid(62); }
};

inline QList<TRequest> Requests(const QByteArray& transcript, bool fixedWidthOnly = false)
{
    QList<TRequest> out;
    qsizetype at = 0;
    while ((at = transcript.indexOf('\x02', at)) >= 0) {
        const qsizetype end = transcript.indexOf('\x03', at + 1);
        if (end < 0) break;
        const QByteArray p = transcript.mid(at + 1, end - at - 1);
        at = end + 1;
        TRequest r;
        r.payload = p;
        if (p.startsWith('<')) {
            if (fixedWidthOnly) continue;
            const QString text = QString::fromLatin1(p);
            r.func = GetXmlAttr(text, QStringLiteral("gate_func"));
            r.reqNo = GetXmlAttr(text, QStringLiteral("request_no"));
            r.xml = true;
        } else if (p.size() >= 62) {
            r.func = QString::fromLatin1(p.mid(48, 3));
            r.reqNo = QString::fromLatin1(p.mid(2, 8));
        } else if (fixedWidthOnly) {
            continue;
        }
        out << r;
    }
    return out;
}

} // namespace gwsimreq
