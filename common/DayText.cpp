/*
 * Reads an eight-digit date strictly, checking digits before conversion so that signs and blanks
 * fail, and existence before EncodeDate could throw.
 */
#include "common/DayText.h"

bool ReadYmd(QStringView text, TDateTime* out)
{
    if (text.size() != 8) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    const int y = text.left(4).toInt(), m = text.mid(4, 2).toInt(), d = text.mid(6, 2).toInt();
    if (!IsValidDate(y, m, d)) return false;
    if (out) *out = EncodeDate(y, m, d);
    return true;
}
