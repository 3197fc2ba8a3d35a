// Order replies as the order worker applies them: the order is found in its
// sent book, moved to the accepted or failed book, or left where a later
// reply or report settles it.
#include "common/AnsiCodec.h"
#include "common/DateTime.h"
#include "gateway/link/FormComu.h"
#include "common/LogUtil.h"
#include "gateway/reports/FtrAckMat.h"
#include "gateway/link/GateFrame.h"
#include "common/Header.h"
#include "gateway/orders/OdrAckParse.h"
#include "gateway/orders/XOdrFiling.h"
#include "model/trading/OdrDefs.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"
#include "model/trading/OrderEvents.h"

using namespace odrack;

// Picks the risk level out of an error text and returns the status the order should take; errMsg
// and errLevel are changed in place. It applies only to code "000900" with "LEVEL" at positions 8
// to 12 and the level at 13. Eight characters followed by "LEVEL3abc" give level 3, the text
// "[風控錯誤][L-3]abc" and osErrCanForce. With "LEVEL7abc" the level is 7 and the status passed in
// comes back.
TOdrStatus TfrmComu::RiskControlRewrite(const QString& retCode, QString& errMsg, int& errLevel, TOdrStatus status)
{
    // The length test protects at(13) below; mid copes with a shorter text by itself. A text of
    // exactly 14 characters passes and leaves nothing after the level.
    if (retCode != QLatin1String("000900") || errMsg.mid(8, 5) != QLatin1String("LEVEL") || errMsg.size() < 14)
        return status;
    const QChar level = errMsg.at(13);
    // An "N" carries no number, so the prefix changes but errLevel keeps the caller's value.
    if (level == QLatin1Char('N')) {
        errMsg = QStringLiteral("[風控錯誤]") + errMsg.mid(14);
        return status;
    }
    // Any other character leaves text, level and status untouched.
    if (level < QLatin1Char('0') || level > QLatin1Char('9')) return status;
    errLevel = level.digitValue();
    errMsg = QStringLiteral("[風控錯誤][L-") + level + QStringLiteral("]") + errMsg.mid(14);
    // Levels 0 to 5 may be forced; 6 to 9 keep the given status.
    return errLevel <= 5 ? osErrCanForce : status;
}

// Applies the reply to a new stock order. The order is found in OdrsSent by the header's request
// number, then stays there on a time-out, moves to OdrsFail on another error, or moves to OdrsOK
// when accepted. Replies without a matching order leave the books alone.
void TfrmComu::Proc101(const QByteArray& aAns)
{
    const QString frame = LogCut(QByteArrayView(aAns)); // for the log
    LogToMain(QStringLiteral("10101 Ack Processing ") + (Settings.IsXML ? "T" : "F") + "  =[" + frame + "]");
    TStkBooks& books = StkBooks();
    const std::optional<TFixedReply> r = CutFixed(aAns);
    // The test of r comes first because the later ones read its header.
    if (!r || books.OdrsSent.Count() == 0 || r->header.TxId() != QLatin1String("101")) return;
    TOdr* odr = books.OdrsSent.FindOdr(r->header.ReqNo());
    if (!odr) return;
    LogToMain(QStringLiteral("10101 Ack Processing ") + frame);
    const QString retCode = r->header.RetCode();
    if (retCode != QLatin1String("000000")) {
        odr->SetErrCode(retCode.trimmed());
        odr->ErrMsg = FromAnsi(r->body);
        // The level is copied out and back because RiskControlRewrite changes it through a
        // reference; without a risk text it returns as it was.
        int level = odr->ErrLevel();
        TOdrStatus status = RiskControlRewrite(retCode, odr->ErrMsg, level, osErr);
        odr->SetErrLevel(level);
        // Set after the rewrite, which passes osErr through for this code, so the time-out
        // replaces it.
        if (retCode == QLatin1String("000008")) status = osTimeout;
        // Here the status is set before filing and publishing, so the failed event already shows
        // osErr or osErrCanForce.
        odr->SetStatus(status);
        // Gateway time-outs stay sent: the report stream settles them.
        if (status == osTimeout) {
            LogToMain(QStringLiteral("10101 Ack Processed ") + frame);
            return;
        }
        if (!FileThenRemove(
                QStringLiteral("10101"), odr->OdrSeqNo(), [&] { books.OdrsFail.AddOdr(odr); },
                [&] { books.OdrsSent.DelOdr(odr); })) {
            LogToMain(QStringLiteral("10101 Ack Processed ") + frame);
            return;
        }
        PublishOdrEvent(TOrderEventKind::Failed, odr);
        // An osErrCanForce order is filed and published like the others, but adds no entry to the
        // error list here.
        if (status == osErr) AddErr(kOdrFailed + odr->ErrMsg);
        LogToMain(QStringLiteral("10101 Ack Processed ") + frame);
        return;
    }
    // Read before the books change, so a bad field never strands the order.
    const QByteArray& b = r->body;
    // Fields are cut from the raw bytes, as their positions count bytes and not decoded
    // characters. The order number takes bytes 9 to 18.
    const QByteArray ackNo = FixWidthA(b.mid(9, 10).trimmed(), 5);
    std::optional<TDateTime> when;
    try {
        // The time stands as fourteen digits from byte 19: "20240305093015" reads as 2024-03-05
        // 09:30:15. If any part throws, when stays empty.
        when = EncodeDate(Digits(b.mid(19, 4)), Digits(b.mid(23, 2)), Digits(b.mid(25, 2)))
               + EncodeTime(Digits(b.mid(27, 2)), Digits(b.mid(29, 2)), Digits(b.mid(31, 2)), 0);
    } catch (...) {
        // A time that does not read leaves the order its own.
    }
    // The order's fields are filled in the same step that adds it to OdrsOK, so it enters that
    // book complete, with its whole quantity still open: 10 ordered gives 10 left.
    const bool filed = FileThenRemove(
        QStringLiteral("10101"), odr->OdrSeqNo(),
        [&] {
            if (when) odr->SetOdrTime(*when);
            odr->SetErrCode(QStringLiteral("000000"));
            odr->SetAckNo(FromAnsi(ackNo));
            odr->SetQtyLeft(odr->Qty());
            books.OdrsOK.AddOdr(odr);
        },
        [&] { books.OdrsSent.DelOdr(odr); });
    if (filed) {
        // The books have already changed at this point, so an exception from the event, the status
        // or the retry is logged and does not undo the filing.
        try {
            PublishOdrEvent(TOrderEventKind::Filed, odr);
            odr->SetStatus(osOK);
            // Comes last, when the order is in OdrsOK with its number and status set.
            RetryNoOdrMats();
        } catch (const std::exception& e) {
            LogAfterFiling(QStringLiteral("10101"), e);
        }
    }
    LogToMain(QStringLiteral("10101 Ack Processed ") + frame);
}

// Does for XOdrsSent what Proc101 does for stock orders, without the risk levels. The accepted
// case goes through FileAcceptedXOdr, which Proc851 shares.
void TfrmComu::Proc201(const QByteArray& aAns)
{
    const QString frame = LogCut(QByteArrayView(aAns)); // for the log
    LogToMain(QStringLiteral("10201 Ack Processed ") + frame);
    TXOdrBooks& books = XOdrBooks();
    const std::optional<TFixedReply> r = CutFixed(aAns);
    if (!r || books.XOdrsSent.Count() == 0 || r->header.TxId() != QLatin1String("201")) return;
    TXOdr* odr = books.XOdrsSent.FindXOdr(r->header.ReqNo());
    if (!odr) return;
    const QString retCode = r->header.RetCode();
    if (retCode == QLatin1String("000008")) {
        // Stays sent: the report stream settles it.
        odr->SetErrCode(retCode.trimmed());
        odr->ErrMsg = FromAnsi(r->body);
        odr->SetStatus(osTimeout);
    } else if (retCode != QLatin1String("000000")) {
        // Set before filing, so the order enters XOdrsFail with its code and text.
        odr->SetErrCode(retCode.trimmed());
        odr->ErrMsg = FromAnsi(r->body);
        if (!FileThenRemove(
                QStringLiteral("10201"), odr->OdrSeqNo(), [&] { books.XOdrsFail.AddXOdr(odr); },
                [&] { books.XOdrsSent.DelXOdr(odr); })) {
            LogToMain(QStringLiteral("10201 Ack Processed2 ") + frame);
            return;
        }
        PublishXOdrEvent(TOrderEventKind::Failed, odr);
        odr->SetStatus(osErr);
        if (Settings.EnOdrErr) LogToMain(QStringLiteral("EnOdrErr False ") + kOdrFailed + odr->ErrMsg);
        else AddErr(kOdrFailed + odr->ErrMsg);
    } else {
        const QByteArray& b = r->body;
        // The layout is that of Proc101 moved nine bytes forward: the number at 0 to 9, the date
        // from 10, the time from 18.
        const QByteArray ackNo = FixWidthA(b.mid(0, 10).trimmed(), 5);
        std::optional<TDateTime> when;
        try {
            when = EncodeDate(Digits(b.mid(10, 4)), Digits(b.mid(14, 2)), Digits(b.mid(16, 2)))
                   + EncodeTime(Digits(b.mid(18, 2)), Digits(b.mid(20, 2)), Digits(b.mid(22, 2)), 0);
        } catch (...) {
            // A time that does not read leaves the order its own.
        }
        // No open code is read from this reply, so an empty optional goes in its place.
        FileAcceptedXOdr(QStringLiteral("10201"), books, odr, when, std::nullopt, QStringLiteral("000000"),
                         FromAnsi(ackNo), ::RetryNoXOdrXMats);
    }
    LogToMain(QStringLiteral("10201 Ack Processed2 ") + frame);
}

// Works the status out again from quantities, for use after a change that failed or timed out.
// Something left means osOK. With nothing left, at least one match gives osAllDealed, and none, or
// no match list, gives osCanceled.
void TfrmComu::SetStatusFromLeft(TXOdr* odr)
{
    if (odr->QtyXLeft() > 0) odr->SetStatus(osOK);
    else odr->SetStatus(odr->XMats && odr->XMats->count() > 0 ? osAllDealed : osCanceled);
}

// Handles the answer to a change or cancel request. Only an error does anything: a time-out
// reports an unknown outcome and keeps the entry in XOdrsChgSent, while a refusal removes it.
void TfrmComu::Proc202(const QByteArray& aAns)
{
    const QString frame = LogCut(QByteArrayView(aAns)); // for the log
    LogToMain(QStringLiteral("10202 Ack Processed ") + frame);
    TXOdrsChgSent& book = XOdrBooks().XOdrsChgSent;
    const std::optional<TFixedReply> r = CutFixed(aAns);
    if (!r || book.Count() == 0 || r->header.TxId() != QLatin1String("202")) return;
    TXOdr* odr = book.FindXOdr(r->header.ReqNo());
    if (!odr) return;
    const QString retCode = r->header.RetCode();
    // Accepted: the report stream settles the change.
    if (retCode == QLatin1String("000000")) return;
    if (retCode == QLatin1String("000008")) {
        AddErr(kChgUnknown);
    } else {
        // The entry goes before the order is told that its request was answered; a timed-out
        // request skips both, as its outcome is still open.
        book.DelXOdr(odr);
        odr->CancelAnswered();
        AddErr(kChgFailed + FromAnsi(r->body));
    }
    SetStatusFromLeft(odr);
}

// The price-change counterpart of Proc202, working on XOdrsChgPriceSent. An accepted change leaves
// the entry and the status alone.
void TfrmComu::Proc205(const QByteArray& aAns)
{
    const QString frame = LogCut(QByteArrayView(aAns)); // for the log
    LogToMain(QStringLiteral("10205 Ack Processed ") + frame);
    TXOdrsChgPriceSent& book = XOdrBooks().XOdrsChgPriceSent;
    const std::optional<TFixedReply> r = CutFixed(aAns);
    // Tested apart from the other conditions because the log line below already reads the header.
    if (!r) return;
    LogToMain(QStringLiteral("10205 Header.Txid:") + r->header.TxId());
    if (book.Count() == 0 || r->header.TxId() != QLatin1String("205")) return;
    TXOdr* odr = book.FindXOdr(r->header.ReqNo());
    if (!odr) return;
    const QString retCode = r->header.RetCode();
    if (retCode == QLatin1String("000000")) return;
    const QString ack = QStringLiteral("委託書號(") + odr->AckNo();
    if (retCode == QLatin1String("000008")) {
        AddErr(ack + QStringLiteral(")改價委託逾時未收到回報，改價狀態不明"));
    } else {
        // Only a refusal removes the entry; after a time-out the change may still have gone
        // through.
        book.DelXOdr(odr);
        AddErr(ack + QStringLiteral(")改價委託失敗!! 原因: ") + FromAnsi(r->body));
    }
    // From what is left: an order dealt or cancelled meanwhile keeps saying so.
    SetStatusFromLeft(odr);
}
