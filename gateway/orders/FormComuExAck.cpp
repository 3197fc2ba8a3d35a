// The foreign-futures order replies: new order 851, change 852 and price
// change 853, each one XML element.
#include "common/Clock.h"
#include "common/DateTime.h"
#include "gateway/link/FormComu.h"
#include "common/LogUtil.h"
#include "gateway/reports/FtrAckMat.h"
#include "gateway/orders/OdrAckParse.h"
#include "gateway/orders/XOdrFiling.h"
#include "model/market/QELDefs.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "model/trading/OrderEvents.h"

using namespace odrack;

namespace {
// The open code of a reply; nothing for a text outside "O", "C", "T" and blank.
std::optional<TOC> OpenCodeOf(const QString& text)
{
    // The match is case-sensitive after trimming: " O " gives ocO, "o" gives nothing. A blank text
    // gives ocAuto instead of nothing, so the caller can tell a code left open from one it cannot
    // read.
    const QString t = text.trimmed();
    if (t.isEmpty()) return ocAuto;
    if (t == QLatin1String("O")) return ocO;
    if (t == QLatin1String("C")) return ocC;
    if (t == QLatin1String("T")) return ocT;
    return std::nullopt;
}

// Leaves its bracket open on purpose: the texts the callers append begin with the closing one.
QString AckText(const TXOdr* odr) { return QStringLiteral("委託書號(") + odr->AckNo(); }
} // namespace

// Looks the order up in XOdrsSent by the reply's request number and takes one of three ways: a
// time-out leaves it there, another error moves it to XOdrsFail, and "000000" hands it to
// FileAcceptedXOdr. A reply that does not load, or whose order is not in the sent book, changes
// nothing and is only logged.
void TfrmComu::Proc851(const QByteArray& aAns)
{
    const QString frame = LogCut(QByteArrayView(aAns)); // for the log
    LogToMain(QStringLiteral("10851 Ack Processed ") + frame);
    TWenloXml xml;
    if (!LoadOdrReply(xml, aAns, "851")) return;
    TXOdrBooks& books = XOdrBooks();
    TXOdr* odr = books.XOdrsSent.Count() ? books.XOdrsSent.FindXOdr(xml.reqrequest_no()) : nullptr;
    if (!odr) {
        LogToMain(QStringLiteral("10851 Ack Processed1 ") + frame);
        return;
    }
    const QString retCode = xml.retcode();
    if (retCode != QLatin1String("000000")) {
        const QString msg = xml.retmsg();
        // Code, text and time are set before the order is filed, so it enters XOdrsFail with its
        // reason, and a timed-out order carries them too.
        odr->SetErrCode(retCode);
        odr->ErrMsg = QStringLiteral("錯誤") + retCode + ":" + msg;
        odr->SetOdrTime(NowUtc8());
        if (TimedOut(retCode)) {
            // Stays sent: the report stream settles it.
            odr->SetStatus(osTimeout);
        } else {
            // Both book changes are handed over together. On false the method stops before the
            // event, the status change and the error message, so no failure is announced for an
            // order that was not filed.
            if (!FileThenRemove(
                    QStringLiteral("10851"), odr->OdrSeqNo(), [&] { books.XOdrsFail.AddXOdr(odr); },
                    [&] { books.XOdrsSent.DelXOdr(odr); })) {
                LogToMain(QStringLiteral("10851 Ack Processed2 ") + frame);
                return;
            }
            // The event goes out before SetStatus, so whoever handles it during the call still
            // sees the earlier status.
            PublishXOdrEvent(TOrderEventKind::Failed, odr);
            odr->SetStatus(osErr);
            AddErr(kOdrFailed + msg);
        }
    } else {
        std::optional<TDateTime> when;
        try {
            // The sum is assigned only once both parts have decoded: a good date with an
            // unreadable time leaves when empty instead of giving midnight.
            when = DecodeYYYYMMDD(xml.getretvalue(QStringLiteral("orddate")))
                   + DecodeHHNNSS(xml.getretvalue(QStringLiteral("ordtime")));
        } catch (...) {
            // A time that does not read leaves the order its own.
        }
        const std::optional<TOC> oc = OpenCodeOf(xml.getretvalue(QStringLiteral("open_code")));
        const QString ackNo = xml.getretvalue(QStringLiteral("ordno")).trimmed();
        // A filing that fails has logged and listed itself.
        if (FileAcceptedXOdr(QStringLiteral("10851"), books, odr, when, oc, retCode, ackNo, ::RetryNoExXOdrXMats))
            LogToMain(QStringLiteral("XOdrsOK.AddXOdr : ") + ackNo);
    }
    LogToMain(QStringLiteral("10851 Ack Processed2 ") + frame);
}

// Handles the answer to a change or cancel request. The order is looked up in XOdrsChgSent, the
// same book Proc202 uses, and an accepted change leaves both book and status as they are.
void TfrmComu::Proc852(const QByteArray& aAns)
{
    const QString frame = LogCut(QByteArrayView(aAns)); // for the log
    LogToMain(QStringLiteral("10852 Ack Processing ") + frame);
    TWenloXml xml;
    if (!LoadOdrReply(xml, aAns, "852")) return;
    TXOdrsChgSent& book = XOdrBooks().XOdrsChgSent;
    TXOdr* odr = book.Count() ? book.FindXOdr(xml.reqrequest_no()) : nullptr;
    if (!odr) return;
    const QString retCode = xml.retcode();
    // Accepted: the report stream settles the change.
    if (retCode != QLatin1String("000000")) {
        // After a time-out the outcome is unknown, so the entry stays in the change book; a
        // refusal is final and takes it out.
        if (TimedOut(retCode)) {
            AddErr(AckText(odr) + QStringLiteral(")刪改委託逾時未收到回報，刪改狀態不明"));
        } else {
            book.DelXOdr(odr);
            AddErr(AckText(odr) + QStringLiteral(")刪改委託失敗!! 原因: ") + xml.retmsg());
        }
        // Runs for time-outs and refusals alike, so the order shows its real state again whichever
        // message was given.
        SetStatusFromLeft(odr);
    }
    LogToMain(QStringLiteral("10852 Ack Processed ") + frame);
}

// The price-change counterpart of Proc852, with a book of its own, ExXOdrsChgPriceSent. Only
// errors change anything: a refusal removes the entry, a time-out keeps it, and "000000" is just
// logged.
void TfrmComu::Proc853(const QByteArray& aAns)
{
    const QString frame = LogCut(QByteArrayView(aAns)); // for the log
    LogToMain(QStringLiteral("10853 Ack Processing ") + frame);
    TWenloXml xml;
    if (!LoadOdrReply(xml, aAns, "853")) return;
    TXOdrsChgPriceSent& book = XOdrBooks().ExXOdrsChgPriceSent;
    TXOdr* odr = book.Count() ? book.FindXOdr(xml.reqrequest_no()) : nullptr;
    if (!odr) return;
    const QString retCode = xml.retcode();
    if (retCode != QLatin1String("000000")) {
        if (TimedOut(retCode)) {
            AddErr(AckText(odr) + QStringLiteral(")改價委託逾時未收到回報，刪改狀態不明"));
        } else {
            book.DelXOdr(odr);
            AddErr(AckText(odr) + QStringLiteral(")改價委託失敗!! 原因: ") + xml.retmsg());
        }
        // From what is left: an order dealt or cancelled meanwhile keeps saying so.
        SetStatusFromLeft(odr);
    }
    LogToMain(QStringLiteral("10853 Ack Processed ") + frame);
}
