// The stock order replies besides 101: the XML new-order reply 501 and the
// quantity-change replies 102 and 502.
#include "model/trading/AccDefs.h"
#include "common/Clock.h"
#include "gateway/GatewayServices.h"
#include "common/DateTime.h"
#include "gateway/link/FormComu.h"
#include "common/LogUtil.h"
#include "gateway/orders/OdrAckParse.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/OrderEvents.h"
#include "model/market/QELDefs.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"

using namespace odrack;

namespace {

// The error list with its kind, where the shell keeps kinds.
void AddErrS(const QString& text)
{
    // With no shell present the text still reaches the plain error list, without its kind.
    if (ISessionShell* shell = GatewayServices().SessionShell.Get()) shell->AddErrKind(QStringLiteral("S"), text);
    else AddErr(text);
}

// After a refused or timed-out change: cancelled or dealt when nothing is
// left, else accepted.
void SetStkStatusFromLeft(TOdr* odr)
{
    // With 2 left the order is osOK again; with 0 left it is osAllDealed if 3 were dealt and
    // osCanceled if none were.
    if (odr->QtyLeft() > 0) odr->SetStatus(osOK);
    else odr->SetStatus(odr->QtyDealed() > 0 ? osAllDealed : osCanceled);
}

// What an accepted change reply states. The handlers fill it completely before taking the order
// out of OdrsChgSent, so a field that does not read leaves the book as it was.
struct TChgQtys {
    int before = 0, after = 0;
    TDateTime time = 0;
};

// An accepted change, applied; the order's repricing completes as a new order.
void ApplyChg(TOdr* odr, const TChgQtys& q, const QString& func, const QString& frame, bool xml)
{
    // Nothing was cut. Quantities 0 and 0 still settle the final status, while 5 and 5 leave the
    // order untouched.
    if (q.after >= q.before) {
        if (q.after == 0) odr->SetStatus(odr->QtyDealed() > 0 ? osAllDealed : osCanceled);
        if (!xml)
            LogToMain(QStringLiteral("10102 ") + QString::number(q.before) + " <= " + QString::number(q.after)
                      + " exit ");
        return;
    }
    // The same cut, say 5 to 3, is recorded only once. Mind the argument order: FindChg takes
    // before then after, the TChg constructor after then before.
    if (!odr->Chgs->FindChg(q.before, q.after))
        odr->Chgs->AddChg(std::make_unique<TChg>(odr, q.after, q.before, q.time));
    // A reprice goes out as a cut followed by a new order for the quantity cut, so 5 to 0 sends 5
    // at the new price.
    if (odr->ChangingPrice) {
        LogToMain(xml ? QStringLiteral("aOdr.Source=") + odr->Source() : QStringLiteral("aOdr.ChangingPrice True "));
        if (IStkReprice* r = StkReprice()) r->SendRepricedOdr(*odr, q.before - q.after);
    }
    // Reset only after SendRepricedOdr has had the order, which until then still carries its
    // pending price.
    odr->ChangingPrice = false;
    odr->NewPrice = Currency();
    odr->ChgPriceGroup = nullptr;
    LogToMain(func + frame);
}
} // namespace

// Matches the XML reply to an order in OdrsSent by request number. A refusal moves the order to
// OdrsFail, an acceptance to OdrsOK. A reply that does not load, timed out or matches no order
// leaves the books unchanged.
void TfrmComu::Proc501(const QByteArray& aAns)
{
    const QString frame = LogCut(QByteArrayView(aAns)); // for the log
    LogToMain(QStringLiteral("10501 Ack Processing ") + (Settings.IsXML ? "T" : "F") + " =[" + frame + "]");
    TWenloXml xml;
    if (!LoadOdrReply(xml, aAns, "501")) return;
    const QString retCode = xml.retcode();
    LogToMain(QStringLiteral("aWenloXml.RetCode=") + retCode);
    // A timeout does not tell whether the order was accepted, so it stays in OdrsSent for a later
    // reply. The code is compared as a number, so 8 and 000008 both count.
    if (TimedOut(retCode)) {
        LogToMain(QStringLiteral("過濾 TimeOut "));
        return;
    }
    TStkBooks& books = StkBooks();
    if (books.OdrsSent.Count() == 0) return;
    TOdr* odr = books.OdrsSent.FindOdr(xml.reqrequest_no());
    if (!odr) return;
    const QString ackNo = xml.getretvalue(QStringLiteral("ordno")).trimmed();
    if (retCode != QLatin1String("000000")) {
        odr->SetErrCode(retCode);
        odr->ErrMsg = xml.retmsg();
        odr->SetAckNo(ackNo);
        int level = odr->ErrLevel();
        // osErr goes in as the proposed status. If another comes back, the order still goes to
        // OdrsFail but the error text further down is skipped.
        const TOdrStatus status = RiskControlRewrite(retCode, odr->ErrMsg, level, osErr);
        odr->SetErrLevel(level);
        odr->SetStatus(status);
        // On failure the order is still in OdrsSent and FileThenRemove has already listed the
        // reason, so no Failed event goes out.
        if (!FileThenRemove(
                QStringLiteral("10501"), odr->OdrSeqNo(), [&] { books.OdrsFail.AddOdr(odr); },
                [&] { books.OdrsSent.DelOdr(odr); })) {
            LogToMain(QStringLiteral("10501 Ack Processed=[") + frame + "]");
            return;
        }
        PublishOdrEvent(TOrderEventKind::Failed, odr);
        if (status == osErr) {
            // Orders refused as too late near the close are only logged.
            const QString text = kOdrFailed + odr->ErrMsg;
            // Both sides are four-digit texts, so they compare like numbers. 13:25:59 reads 1325
            // and is still listed; from 13:26 the text is only logged.
            if (retCode == QLatin1String("000017")
                && FormatDateTime(QStringLiteral("hhnn"), NowUtc8()) > QLatin1String("1325"))
                LogToMain(text);
            else AddErrS(text);
        }
    } else {
        // Read before the books change, so a bad field never strands the order.
        std::optional<TDateTime> when;
        // The value is assigned only when both fields decode, so a good date with a bad time also
        // leaves it empty.
        try {
            when = DecodeYYYYMMDD(xml.getretvalue(QStringLiteral("ord_date")))
                   + DecodeHHNNSS(xml.getretvalue(QStringLiteral("ord_time")));
        } catch (...) {
            // A time that does not read leaves the order its own.
        }
        const bool filed = FileThenRemove(
            QStringLiteral("10501"), odr->OdrSeqNo(),
            [&] {
                // These writes run inside the filing step, so the order carries its time, number
                // and quantity before OdrsOK receives it.
                if (when) odr->SetOdrTime(*when);
                odr->SetErrCode(retCode);
                odr->SetAckNo(ackNo);
                // Starts at the full quantity. Parked fills must be retried after this line, or
                // their effect on the quantity left would be overwritten.
                odr->SetQtyLeft(odr->Qty());
                books.OdrsOK.AddOdr(odr);
            },
            [&] { books.OdrsSent.DelOdr(odr); });
        if (filed) {
            // The order has already changed books, so a failure from here on is logged and the
            // filing stands.
            try {
                PublishOdrEvent(TOrderEventKind::Filed, odr);
                odr->SetStatus(osOK);
                // Comes last, so that a status set by a retried fill is not overwritten by osOK.
                RetryNoOdrMats();
            } catch (const std::exception& e) {
                LogAfterFiling(QStringLiteral("10501"), e);
            }
        }
    }
    LogToMain(QStringLiteral("10501 Ack Processed=[") + frame + "]");
}

// Handles the fixed-form change reply. The fields are read first, then the order leaves
// OdrsChgSent, then the change is applied; a reply that cannot be read therefore stops before the
// book changes.
void TfrmComu::Proc102(const QByteArray& aAns)
{
    const QString frame = LogCut(QByteArrayView(aAns)); // for the log
    TOdrsChgSent& book = StkBooks().OdrsChgSent;
    const std::optional<TFixedReply> r = CutFixed(aAns);
    if (!r || book.Count() == 0 || r->header.TxId() != QLatin1String("102")) return;
    TOdr* odr = book.FindOdr(r->header.ReqNo());
    if (!odr) return;
    LogToMain(QStringLiteral("10102 Ack Processing ") + frame);
    const QString retCode = r->header.RetCode();
    if (retCode == QLatin1String("000000")) {
        TChgQtys q;
        try {
            const QByteArray& b = r->body;
            // The time is six digits at offset 8, followed by two four-digit quantities.
            // 09301500050003 from that offset means 09:30:15, before 5, after 3. A body cut short
            // gives an empty or partial text, and Digits raises on an empty one.
            q.time = DecodeHHNNSS(FromAnsi(b.mid(8, 6)));
            q.before = Digits(b.mid(14, 4));
            q.after = Digits(b.mid(18, 4));
        } catch (...) {
            // The change stays sent, where a report or a later reply finds it.
            LogToMain(QStringLiteral("10102 except"));
            return;
        }
        // Taken out before ApplyChg, which may send a new order. If applying fails, the change is
        // not put back.
        book.DelOdr(odr);
        try {
            ApplyChg(odr, q, QStringLiteral("10102 Ack Processed "), frame, false);
        } catch (...) {
            LogToMain(QStringLiteral("10102 except"));
        }
        return;
    }
    // The outcome is unknown, so the order stays in OdrsChgSent and CancelAnswered is not called;
    // only a definite refusal does both.
    if (retCode == QLatin1String("000008")) {
        AddErr(kChgUnknown);
    } else {
        book.DelOdr(odr);
        odr->CancelAnswered();
        AddErr(kChgFailed + FromAnsi(r->body));
    }
    SetStkStatusFromLeft(odr);
    LogToMain(QStringLiteral("10102 Ack Processed ") + frame);
}

// Handles the XML change reply with the same order of steps as Proc102. It differs on a timeout:
// that is logged and dropped before the lookup, so nothing is listed for the user and the order's
// status stays as it is.
void TfrmComu::Proc502(const QByteArray& aAns)
{
    const QString frame = LogCut(QByteArrayView(aAns)); // for the log
    TOdrsChgSent& book = StkBooks().OdrsChgSent;
    LogToMain(QStringLiteral("10502 Ack Processing=[") + frame + "]");
    LogToMain(QStringLiteral("OdrsChgSent.Count=") + QString::number(book.Count()));
    TWenloXml xml;
    if (!LoadOdrReply(xml, aAns, "502")) return;
    const QString retCode = xml.retcode();
    LogToMain(QStringLiteral("aWenloXml.RetCode=") + retCode);
    if (TimedOut(retCode)) {
        LogToMain(QStringLiteral("過濾 TimeOut "));
        return;
    }
    if (book.Count() == 0) return;
    const QString reqNo = xml.reqrequest_no();
    TOdr* odr = book.FindOdr(reqNo);
    if (!odr) return;
    const QString processed = QStringLiteral("10502 Ack Processed=[") + frame + "]";
    if (retCode == QLatin1String("000000")) {
        TChgQtys q;
        // An empty or non-numeric quantity raises in Digits, and the change then stays in
        // OdrsChgSent.
        try {
            q.before = Digits(xml.getretvalue(QStringLiteral("bf_qty")).trimmed());
            q.after = Digits(xml.getretvalue(QStringLiteral("af_qty")).trimmed());
            q.time = DecodeHHNNSS(xml.getretvalue(QStringLiteral("ord_time")));
        } catch (...) {
            LogToMain(processed);
            return;
        }
        book.DelOdr(odr);
        try {
            ApplyChg(odr, q, QStringLiteral("10502 Ack Processed=["), frame + "]", true);
        } catch (const std::exception& e) {
            LogAfterFiling(QStringLiteral("10502"), e);
        }
        return;
    }
    book.DelOdr(odr);
    const QString msg = xml.retmsg();
    AddErrS(QStringLiteral("委託書號(") + odr->AckNo() + QStringLiteral(")刪改委託失敗!! 原因: ") + msg);
    // The account can be null; the log line then starts with the stock id.
    const TAcc* acc = odr->Acc();
    LogToMain((acc ? acc->AccNo : QString()) + odr->StkId() + "." + odr->AckNo() + "." + QStringLiteral("刪改序號 [")
              + reqNo + QStringLiteral("] 刪改委託失敗!! 原因:") + msg);
    // Timer102CloseTimer set osChanging for a change that was not a cancel, so the refusal has to
    // bring the status back from the quantities.
    SetStkStatusFromLeft(odr);
    LogToMain(processed);
}
