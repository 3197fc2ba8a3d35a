#pragma once
// The 62-character header at the front of every fixed-format gateway frame.
// Each field is a window onto the one text; writers check the length and
// leave the header unchanged when it is wrong.
#include <QString>
#include <stdexcept>
#include "common/Errors.h" // EHeaderError: the writers' fixed texts, the reader's conversion text

// [Params] AP_ID of the site settings: the application id that gateway headers
// and the order reports carry. The one copy of the setting; the model's
// settings (QELGlobals.h) read it from here.
extern QString AP_ID;
// Its value until the settings are read, and again after DestroyQELObj.
inline constexpr const char* kDefaultApId = "QK";

class THeader {
public:
    static constexpr int Length = 62;

    // Blanks, AP_ID, RetCode "000000", BodyLen 0.
    THeader();

    QString ApId() const;
    void setApId(const QString& value);
    QString ReqNo() const;
    void setReqNo(const QString& value);
    QString BranchId() const;
    void setBranchId(const QString& value);
    QString AccNo() const;
    void setAccNo(const QString& value);
    QString PW() const;
    void setPW(const QString& value);
    QString TxId() const;
    void setTxId(const QString& value);
    QString RetCode() const;
    void setRetCode(const QString& value);
    // Characters 58-62: digits, blank-padded. Throws EHeaderError when they
    // are not a number, and the range error for a sign or for blanks
    // between the digits.
    int BodyLen() const;
    // 0 to 99999 only: a wider number would break the header's width.
    void setBodyLen(int value);

    const QString& Data() const { return FData; }
    void setData(const QString& value);

private:
    void setExact(int pos, int width, const QString& value, const char* error);
    void setPadded(int pos, int width, const QString& value, const char* error);

    QString FData;
};
