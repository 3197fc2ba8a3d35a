#pragma once
// Stock report records: the fixed-width acknowledgement 9800 and the XML
// acknowledgement 9500 become orders through TOdr::CreateOdr and
// TOdr::CreateOdrXML. These are the pieces they share.
#include <QByteArray>
#include <QString>
#include <optional>

class TOType;

namespace Stk9800 {
constexpr int MinLength = 142;
}

// The order type code of a report ("0".."9", "A") as the type ids of the
// order and of its credit side (differing for day-trade codes 7 and 8).
// False for a code outside the table.
bool MapReportOType(const QString& code, QString& oTypeId, QString& oType9Id);

// 1-based field of a code-page record; what lies beyond the end is left out.
QString RecField(const QByteArray& record, int pos, int width);

// The quantity a stock fill adds to its order: the shares divided by the
// trading unit when the order counts lots (unit 1 when it counts shares).
// Nothing when no fill can be so: no shares, or shares that are no whole
// number of lots, which an order that counts lots is never dealt.
std::optional<int> StkFillQty(qint64 shares, int unit);
