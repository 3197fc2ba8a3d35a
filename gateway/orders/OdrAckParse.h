#pragma once
// What the order-reply handlers share: cutting a fixed-form reply, loading an
// XML one, reading number fields, the texts the person sees and the parked fills.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "common/AnsiCodec.h"
#include "common/Errors.h"
#include "gateway/link/GwSocket.h"
#include "common/Header.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"

namespace odrack {

inline const QString kOdrFailed = QStringLiteral("委託失敗!! 原因: ");
inline const QString kChgFailed = QStringLiteral("刪改委託失敗!! 原因: ");
inline const QString kChgUnknown = QStringLiteral("刪改委託逾時未收到回報，刪改狀態不明");

struct TFixedReply {
    THeader header;
    QByteArray body;
};

// Header at frame characters 2-63, body after it; nothing when the header
// does not read.
inline std::optional<TFixedReply> CutFixed(const QByteArray& frame)
{
    if (frame.size() < 1 + THeader::Length) return std::nullopt;
    TFixedReply r;
    try {
        r.header.setData(FromAnsi(frame.mid(1, THeader::Length)));
        r.body = frame.mid(1 + THeader::Length, r.header.BodyLen());
    } catch (...) {
        return std::nullopt;
    }
    return r;
}

// Decimal digits only; anything else raises EOdrParseError, as the other
// order-record readers do.
inline int Digits(const QByteArray& text)
{
    bool ok = !text.isEmpty();
    for (char c : text) ok = ok && c >= '0' && c <= '9';
    const int v = ok ? text.toInt(&ok) : 0;
    if (!ok) throw EOdrParseError(NotAnIntegerText(QString::fromLatin1(text)));
    return v;
}
inline int Digits(const QString& text) { return Digits(text.toLatin1()); }

// The XML reply of a gate function: loaded, and of that function; the
// load error logged.
inline bool LoadXmlReply(TWenloXml& xml, const QByteArray& frame, const char* func)
{
    const QString err = xml.loadfromstring(frame);
    if (!err.isEmpty()) {
        LogToMain(EscapeControls(err));
        return false;
    }
    return xml.reqgate_func().trimmed() == QLatin1String(func);
}

// "委託歸檔失敗!! 原因: ", listed when an order that left its sent book could
// not be filed where the reply puts it.
inline const QString kFilingFailed = QStringLiteral("委託歸檔失敗!! 原因: ");

// Files an order the reply moves out of a sent book. The filing runs first
// and the removal only after it, so an order whose filing fails stays in the
// sent book, where a report or a later reply still finds it; the failure is
// listed and logged. True when filed.
template <typename File, typename Remove>
bool FileThenRemove(const QString& func, const QString& who, File&& file, Remove&& remove)
{
    QString why;
    try {
        file();
        remove();
        return true;
    } catch (const std::exception& e) {
        why = EscapeControls(QString::fromUtf8(e.what()));
    } catch (...) {
        why = QStringLiteral("?");
    }
    LogToMain(func + QStringLiteral(" filing failed ") + EscapeControls(who) + u' ' + why);
    AddErr(kFilingFailed + EscapeControls(who) + u' ' + why);
    return false;
}

// What follows a filing (the status write, held-back fills) failed: logged.
inline void LogAfterFiling(const QString& func, const std::exception& e)
{
    LogToMain(func + QStringLiteral(" except ") + EscapeControls(QString::fromUtf8(e.what())));
}

// The return code read as a number is 8: the gateway timed out.
inline bool TimedOut(const QString& retCode)
{
    bool ok = false;
    return retCode.trimmed().toInt(&ok) == 8 && ok;
}

} // namespace odrack
