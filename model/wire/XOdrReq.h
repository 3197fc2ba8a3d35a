#pragma once
// Derivative orders on the wire: the fixed-width requests of the proxy link
// (201, 202, 205, 203, 204), the XML requests of foreign futures (851, 852,
// 853), the "ord" element of the second futures gateway and the texts signed
// with the customer's certificate. The builders only build texts; the send
// steps of the transport queue them and move the orders between the books.
//
// No request carries a NUL byte: a code the wire has no letter for either
// has one chosen here (open code "7" goes as "7", the letter the report
// stream uses for it) or, where the request cannot express the order at all
// (stop price types in 201, range-market in 851), the order is refused at
// entry (XOdrEntryRefusal) and the builder raises EXOdrReqError.
#include <QByteArray>
#include <QString>
#include <stdexcept>
#include "common/Currency.h"
#include "common/Errors.h" // EXOdrReqError

class TXOdr;
class TXOdrNewSend;
class THeader;

// ---- Wire fields -------------------------------------------------------------
// "0" for zero or positive, "-" for negative.
QByteArray PriceSign(Currency price);
// |price| x 10,000 zero-padded on the left to width digits.
QByteArray ImpliedPrice(Currency price, int width);
// Fraction prices of foreign futures: whole points, the fraction count in
// thousandths (the decimals of the shortest text, right-padded with "0" to
// three digits, never cut) and the price base. 112.005 with base 32 gives
// "112", "5", "32".
struct TSplitPrice {
    QString Whole;
    QString Fraction;
    QString Base;
};
TSplitPrice SplitPrice(Currency price, int pbase);
// STX + the 62-character header + body + ETX + LF, in the code page.
QByteArray FixedFrame(const THeader& header, const QByteArray& body);
// STX + element + ETX + LF.
QString XmlFrame(const QString& element);

// ---- Requests of an order ---------------------------------------------------
// Empty when the order can be sent by the request of its kind; else the
// message that refuses it at entry.
QString XOdrEntryRefusal(const TXOdr& odr);

QByteArray Get201ReqMsg(const TXOdr& odr);
QByteArray Get202ReqMsg(const TXOdr& odr, const QString& aChgSeqNo, const QString& aChgQtyStr);
QByteArray Get205RegMsg(const TXOdr& odr, const QString& aChgSeqNo, const QString& aMktPriceType,
                        const QString& abs_flag, Currency aNewPrice);
QByteArray Get203ReqMsg(const TXOdr& odr);
QByteArray Get204ReqMsg(const TXOdr& odr, const QString& aChgSeqNo, const QString& aChgQtyStr,
                        const QString& aChgSQtyStr);
QString Get851ReqMsg(const TXOdr& odr);
QString Get852ReqMsg(const TXOdr& odr, const QString& aChgSeqNo, const QString& aChgQtyStr);
// aMktPriceType is not used: a price change goes as a limit price.
QString Get853RegMsg(const TXOdr& odr, const QString& aChgSeqNo, const QString& aMktPriceType, const QString& abs_flag,
                     Currency aNewPrice);

// STX + the "ord" element + ETX + LF.
QString GetSendXML(const TXOdrNewSend& send);

// Sign texts. A text whose instrument part cannot be built whole raises
// EXOdrReqError (after the log line "GetNewXOdrCAText error"): nothing
// half-built is ever signed.
QString GetNewXOdrCAText(const TXOdr& odr);
QString GetChgXOdrCAText(const TXOdr& odr, const QString& aChgStr);

// ---- Send-step support --------------------------------------------------------
// A send step that cannot send an order (refused by the account checks, by
// the request builder or because its sign text could not be built) takes
// it off its send book and files it here: ErrMsg := message, status osErr,
// nothing left working, entered in the failed book (unless its KeyFail is
// already there). Later orders of the book are not held up behind it.
// The order is also put on display, so the person sees why it went nowhere.
void FailXOdrSend(TXOdr& odr, const QString& message);

// What the 201 / 851 send step sends for one new order: the request frame in
// the code page and, with signing on, the text to sign.
struct TXOdrSendItem {
    QByteArray Frame;
    QString CAText;
};
// Builds the sign text (when sign is set) and the request of a new order.
// Anything that stops it (a refused order, a sign text not built whole, a
// header field of the wrong length) files the order as failed and returns
// false; the caller takes the order off its send book either way.
bool PrepareXOdrSend(TXOdr& odr, bool sign, TXOdrSendItem& out);
