/*
 * Cuts fields out of a fixed-width record by 1-based byte position and decodes text after slicing,
 * so multi-byte characters cannot shift the columns. An unreadable number throws in Int but
 * becomes zero in Price.
 */
#include "XOdrReports.h"
#include "AnsiCodec.h"

const char* const XOdrRecordErrText = "委託資料錯誤(11)";
const char* const MOdrInvalidCPText = "Invalid CP character read in 9902 Msg";

QByteArray TFixedRec::Raw(int pos, int len) const
{
    // A field running past the end comes back short: position 5, length 4 in a 6-byte record gives
    // 2 bytes.
    if (pos < 1 || len <= 0 || pos > rec_.size()) return QByteArray();
    return rec_.mid(pos - 1, len);
}

QString TFixedRec::Str(int pos, int len) const { return FromAnsi(Raw(pos, len)); }

int TFixedRec::Int(int pos, int len) const
{
    const QByteArray field = Raw(pos, len);
    bool ok = false;
    const int v = field.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument("'" + field.toStdString() + "' is not a valid integer value");
    return v;
}

Currency TFixedRec::Price(int pos, int len) const
{
    bool ok = false;
    const qlonglong v = Raw(pos, len).trimmed().toLongLong(&ok);
    return ok ? Currency::fromRaw(v) : Currency();
}

char TFixedRec::Char(int pos) const
{
    return (pos >= 1 && pos <= rec_.size()) ? rec_.at(pos - 1) : ' ';
}
