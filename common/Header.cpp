/*
 * Holds a gateway header as one text of fixed-width fields lying back to back, which the getters
 * cut out and the setters overwrite in place. Each setter checks its value before touching FData,
 * so a refused value changes nothing and the later fields keep their positions. Only the body
 * length is read as a number; the other fields stay text.
 */
#include "common/Header.h"

#include "common/TextUtil.h"

namespace {
// Field positions (0-based) and widths.
constexpr int kApIdPos = 0, kApIdLen = 2;
// Each position is the previous position plus its width (2 + 8 = 10 for the branch), so changing a
// width moves all the fields after it.
constexpr int kReqNoPos = 2, kReqNoLen = 8;
constexpr int kBranchPos = 10, kBranchLen = 3;
constexpr int kAccNoPos = 13, kAccNoLen = 15;
constexpr int kPwPos = 28, kPwLen = 20;
constexpr int kTxIdPos = 48, kTxIdLen = 3;
constexpr int kRetCodePos = 51, kRetCodeLen = 6;
constexpr int kBodyLenPos = 57, kBodyLenLen = 5;

constexpr const char* kErrApId = "Error APPID!";
constexpr const char* kErrReqNo = "Error ReqNo Length!";
constexpr const char* kErrBranch = "Error aBranchId Length!";
constexpr const char* kErrAccNo = "Error AccNo Length!";
constexpr const char* kErrPw = "Error Pw Length!";
constexpr const char* kErrTxId = "Error aTxId Length!";
constexpr const char* kErrRetCode = "Error RetCode Length!";
constexpr const char* kErrData = "Error header length";
constexpr const char* kErrBodyLen = "Error BodyLen range!";
} // namespace

// Read whenever a THeader is constructed, so a change reaches only headers built later. It must be
// two characters long, or the constructor throws.
QString AP_ID = QString::fromLatin1(kDefaultApId);

// Fields not set here stay blank until their setters are called.
THeader::THeader() : FData(Length, QLatin1Char(' '))
{
    setApId(AP_ID);
    setRetCode(QStringLiteral("000000"));
    setBodyLen(0);
}

// For fields that must be filled completely; a shorter value is refused rather than padded.
void THeader::setExact(int pos, int width, const QString& value, const char* error)
{
    if (value.size() != width) throw EHeaderError(error);
    FData.replace(pos, width, value);
}

// Short values get blanks on the right, and the getters return those blanks too: an account number
// of 7 characters reads back as 15.
void THeader::setPadded(int pos, int width, const QString& value, const char* error)
{
    if (value.size() > width) throw EHeaderError(error);
    FData.replace(pos, width, value.leftJustified(width, QLatin1Char(' ')));
}

QString THeader::ApId() const { return FData.mid(kApIdPos, kApIdLen); }
void THeader::setApId(const QString& value) { setExact(kApIdPos, kApIdLen, value, kErrApId); }
QString THeader::ReqNo() const { return FData.mid(kReqNoPos, kReqNoLen); }
void THeader::setReqNo(const QString& value) { setPadded(kReqNoPos, kReqNoLen, value, kErrReqNo); }
QString THeader::BranchId() const { return FData.mid(kBranchPos, kBranchLen); }
void THeader::setBranchId(const QString& value) { setExact(kBranchPos, kBranchLen, value, kErrBranch); }
QString THeader::AccNo() const { return FData.mid(kAccNoPos, kAccNoLen); }
void THeader::setAccNo(const QString& value) { setPadded(kAccNoPos, kAccNoLen, value, kErrAccNo); }
QString THeader::PW() const { return FData.mid(kPwPos, kPwLen); }
void THeader::setPW(const QString& value) { setPadded(kPwPos, kPwLen, value, kErrPw); }
QString THeader::TxId() const { return FData.mid(kTxIdPos, kTxIdLen); }
void THeader::setTxId(const QString& value) { setExact(kTxIdPos, kTxIdLen, value, kErrTxId); }
QString THeader::RetCode() const { return FData.mid(kRetCodePos, kRetCodeLen); }
void THeader::setRetCode(const QString& value) { setExact(kRetCodePos, kRetCodeLen, value, kErrRetCode); }

// Throws when the field holds no usable length, which can happen after setData. "   42" and
// "00042" both give 42, "4x" raises the not-an-integer text, and "+42" or "4 2" raises the range
// error. A stray letter takes precedence over a sign or an inner blank.
int THeader::BodyLen() const
{
    const QString text = FData.mid(kBodyLenPos, kBodyLenLen);
    const QString digits = text.trimmed();
    // The number conversion would take a sign, which no length carries;
    // blanks may pad the digits but not split them.
    bool number = !digits.isEmpty();
    bool outOfForm = false;
    for (QChar c : digits) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) continue;
        if (c == QLatin1Char('+') || c == QLatin1Char('-') || c.isSpace()) outOfForm = true;
        else number = false;
    }
    if (!number) throw EHeaderError(NotAnIntegerText(text));
    if (outOfForm) throw EHeaderError(kErrBodyLen);
    // At most five digits are left here, so the conversion cannot overflow.
    return digits.toInt();
}

void THeader::setBodyLen(int value)
{
    // Five digits are all the field holds; a wider number would lengthen FData.
    if (value < 0 || value > 99999) throw EHeaderError(kErrBodyLen);
    FData.replace(kBodyLenPos, kBodyLenLen, QStringLiteral("%1").arg(value, kBodyLenLen, 10, QLatin1Char('0')));
}

// Checks the total length only, so a bad body length shows up when BodyLen is called.
void THeader::setData(const QString& value)
{
    if (value.size() != Length) throw EHeaderError(kErrData);
    FData = value;
}
