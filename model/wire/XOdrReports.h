#pragma once
// Derivative orders built from the gateway's order reports: the fixed-width
// futures report 9900, the quote-order report 9902 and the XML report 9000 of
// the second futures gateway. Each constructor parses the record, finds the
// instrument, decides between accepted and rejected and files the order in
// the accepted or the failed book; the report handling hooks the change
// event and shows the order.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <stdexcept>
#include "common/Currency.h"
#include "common/Errors.h" // EOdrParseError, EXOdrDecodeError
#include "model/trading/OdrDefs.h"

class TXAcc;
class TXOdr;
class TWenloXml;

// Fixed texts of the report constructors.
// A 9900 record of the wrong length, or a 9902 record too short for its fields.
extern const char* const XOdrRecordErrText;
extern const char* const MOdrInvalidCPText; // 9902 call/put character

// Reader of a fixed-width record: 1-based byte positions in the code page.
// Fields beyond the end read as missing (shorter texts, blanks for Char).
class TFixedRec {
public:
    explicit TFixedRec(const QByteArray& rec) : rec_(rec) {}
    int Length() const { return int(rec_.size()); }
    QByteArray Raw(int pos, int len) const;
    // The same bytes in place.
    QByteArrayView View(int pos, int len) const;
    QString Str(int pos, int len) const;
    QString Trim(int pos, int len) const;
    // Str and Trim for texts that repeat from record to record: shared with
    // the same texts read lately (FieldTexts.h).
    QString Shared(int pos, int len) const;
    QString SharedTrim(int pos, int len) const;
    // A whole number; throws EOdrParseError with the conversion text when
    // the field is not one.
    int Int(int pos, int len) const;
    // Four implied decimals; 0 when the field is not a number (market
    // orders leave it blank).
    Currency Price(int pos, int len) const;
    char Char(int pos) const;

private:
    QByteArray rec_;
};

// The constructors. Each returns the order it filed in the order store and
// the books, or for a repeated rejection of a 9900 report the order already
// in the failed book (updated from the record). Errors end the construction
// with nothing filed and nothing kept: the duplicate-order error of the order
// books (EXOdrDupException) or a parse error: EOdrParseError with the fixed
// texts above or, for a quantity, date or time field that does not convert,
// the conversion's text; EXOdrDecodeError for legs that are not known. Prices
// that are not numbers read 0, and a 9000 time that does not convert is
// logged and reads 0. A 9000 future of a month the foreign list lacks is
// filed in that list, so later reports share it.
TXOdr* CreateXOdr(TXAcc* aXAcc, const QByteArray& a9900Msg);
TXOdr* CreateMOdr(TXAcc* aXAcc, const QByteArray& a9902Msg);
// xml holds the loaded 9000 element: its attributes are read from the node
// found as ret, else from the node found as req.
TXOdr* CreateExXOdrXML(TXAcc* aXAcc, const TWenloXml& xml);

// The retry walk of the foreign-futures fill records (9001) a transport holds
// back: newest first, each given to apply, which tells whether the record was
// applied. An applied record leaves held; one that was not stays, as does one
// whose apply throws (the error goes to the log with the record).
void ApplyHeldBackFills(QList<QByteArray>& held, const std::function<bool(const QByteArray&)>& apply);
