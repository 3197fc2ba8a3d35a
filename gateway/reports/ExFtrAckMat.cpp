// Foreign-futures report records: 9000 acknowledgements and 9001 fills, each
// one XML element read with the reply node "ack".
#include <exception>

#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/LogUtil.h"
#include "gateway/reports/FtrAckMat.h"
#include "gateway/link/GwSocket.h"
#include "common/MainThreadCheck.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"
#include "gateway/reports/XAckMatUtil.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "model/wire/XOdrReports.h"
#include "model/trading/XPosDefs.h"

using namespace xackmat;

namespace {

QString Esc(const QByteArray& frame) { return EscapeControls(LogCut(QByteArrayView(frame))); }
// The prefix brings the opening bracket, as in "9000 Processed6=[", and the closing one is added
// here.
QString Framed(const QString& prefix, const QByteArray& frame) { return prefix + Esc(frame) + u']'; }

// A record is this program's own when its source is either of the two ids. The empty check keeps a
// record without a source from matching an id that is itself empty.
bool IsOwnXSource(const QString& source) { return !source.isEmpty() && (source == AP_ID || source == EXT_AP_ID); }

// An empty code counts as success, and so do exactly five, six or eight zeros. The match is on the
// whole text, so "0" or seven zeros count as a refusal.
bool IsSuccess(const QString& code)
{
    return code.isEmpty() || code == u"00000" || code == u"000000" || code == u"00000000";
}

// A whole-points price and its thousandths; false when the whole part does
// not read (an empty thousandths part counts 0).
bool ReadPrice(const QString& whole, const QString& thousandths, Currency& out)
{
    // Example: "101" and "250" give 101 + 250/1000 = 101.25. out is written only when both parts
    // read, so the caller's price is untouched on failure.
    Currency w, t;
    if (!Currency::tryParse(whole.trimmed(), w)) return false;
    if (!thousandths.trimmed().isEmpty() && !Currency::tryParse(thousandths.trimmed(), t)) return false;
    out = w + t / int64_t(1000);
    return true;
}

// The lenient counterpart of ReadPrice, used for acknowledgements: each part that does not read
// counts 0 on its own, so an unreadable whole part with "500" gives 0.5 and two empty parts give
// 0.
Currency PriceOr0(const QString& whole, const QString& thousandths)
{
    Currency w, t;
    if (!Currency::tryParse(whole.trimmed(), w)) w = Currency();
    if (!Currency::tryParse(thousandths.trimmed(), t)) t = Currency();
    return w + t / int64_t(1000);
}

// An unknown or empty flag is taken as a limit order.
TMktPriceType PriceTypeOf(const QString& flag)
{
    if (flag == u"2") return mtMktPrice;
    if (flag == u"3") return mtLossMktPrice;
    if (flag == u"4") return mtLossLimit;
    return mtLimit;
}

// An unknown or empty code gives ocAuto; the letters are matched in upper case only.
TOC OCOf(const QString& code)
{
    if (code == u"7") return oc7;
    if (code == u"C") return ocC;
    if (code == u"O") return ocO;
    if (code == u"T") return ocT;
    return ocAuto;
}

// Lets a quantity change go ahead with time 0 when its time does not read, instead of losing the
// change to the exception.
TDateTime TimeOr0(const QString& hhnnss)
{
    try {
        return DecodeHHNNSS(hhnnss);
    } catch (const EConvertError&) {
        return 0;
    }
}

// Status after a refused price change: from the quantities of both sides.
void StatusFromQuantities(TXOdr* odr)
{
    // Anything left on either side keeps the order live. With nothing left, a dealt quantity on
    // either side decides: 0 left and 2 dealt gives osAllDealed, 0 left and 0 dealt gives
    // osCanceled. An accepted price change goes through here as well.
    if (odr->QtyXLeft() > 0 || odr->SQtyLeft() > 0) odr->SetStatus(osOK);
    else if (odr->QtyDealed() == 0 && odr->SQtyDealed() == 0) odr->SetStatus(osCanceled);
    else odr->SetStatus(osAllDealed);
}

// Lists the keys of a book for the log lines written when an order was not found in it.
QString BookText(const TXOdrList& book)
{
    QString text;
    for (qsizetype i = 0; i < book.Count(); ++i) text += book.Key(i) + u' ';
    return EscapeControls(text);
}

// The fields of one 9000 record. Quantities and times stay text, because each act decides for
// itself what to do when they do not read; price, settle and code are already derived from the raw
// fields.
struct T9000 {
    QString branch, accNo, act, ordNo, workDate, okind, ordsqno, openCode, odFlag;
    QString orgSysCode, orgRequestNo, sysCode, requestNo, err, errMsg, bfQty, afQty, ordDate, ordTime, ordType;
    Currency price;
    QString settle, code;
    bool success() const { return IsSuccess(err); }
    QString errorText() const { return QStringLiteral("錯誤") + err + u':' + errMsg; }
};

// Only ordno and errcode are trimmed here: the first is a lookup key and the second is compared
// with exact codes, so padding would make either miss.
T9000 Read9000(const TWenloXml& xml)
{
    auto v = [&xml](const char* name) { return xml.getretvalue(QString::fromLatin1(name)); };
    T9000 f;
    f.branch = v("branch_id");
    f.accNo = v("cust_id");
    f.act = v("act");
    f.ordNo = v("ordno").trimmed();
    f.workDate = v("work_date");
    f.okind = v("okind");
    f.ordsqno = v("ordsqno");
    f.openCode = v("open_code");
    f.odFlag = v("od_flag");
    f.orgSysCode = v("org_sys_code");
    f.orgRequestNo = v("org_request_no");
    f.sysCode = v("sys_code");
    f.requestNo = v("request_no");
    f.err = v("errcode").trimmed();
    f.errMsg = v("errmsg");
    f.price = PriceOr0(v("od_price"), v("od_price1"));
    f.bfQty = v("bf_qty");
    f.afQty = v("af_qty");
    f.ordDate = v("ord_date");
    f.ordTime = v("ord_time");
    f.ordType = v("ord_type");
    f.settle = BillDateToSettleDate(f.workDate);
    f.code = ApCodeToDNTrading(f.okind);
    return f;
}

// The error state of a refused order, its session, settlement and number.
void SetRefused(TXOdr* odr, const T9000& f)
{
    odr->SetErrCode(f.err);
    odr->ErrMsg = f.errorText();
    odr->SetStatus(osErr);
    odr->SetDNTrading(f.okind);
    odr->SetSettleDate(f.workDate);
    odr->SetAckNo(f.ordNo);
}

// Files a refused order unless its key is already there. OwnNewOrder9000 can come here twice for
// one record, and the check keeps the second call from adding it again.
void FileFailed(TXOdr* odr)
{
    TXOdrsFail& fail = XOdrBooks().XOdrsFail;
    if (!fail.FindXOdr(odr->KeyFail())) fail.AddXOdr(odr);
}

// Applies a quantity cut or a cancel. A successful change of this program's own is matched by
// request number in the sent book; everything else, and an own change no longer found there, is
// matched by order number among the account's accepted orders. The record gives the quantities
// before and after, so 5 to 2 cuts 3 and 5 to 0 cancels the order; a pair that does not read or
// does not shrink changes no quantity.
void QtyChange9000(const QByteArray& aMsg, const T9000& f, TXAcc* acc)
{
    TXOdrsChgSent& sent = XOdrBooks().XOdrsChgSent;
    bool bfOk = false, afOk = false;
    const int before = f.bfQty.trimmed().toInt(&bfOk);
    const int after = f.afQty.trimmed().toInt(&afOk);
    const TDateTime when = TimeOr0(f.ordTime);
    if (IsOwnXSource(f.sysCode) && f.success()) {
        if (TXOdr* odr = sent.FindXOdr(f.requestNo)) {
            // The request is answered once it is matched, so it leaves the sent book before the
            // quantities are checked; a record with unusable quantities must not leave it waiting
            // there.
            sent.DelXOdr(odr);
            if (!bfOk || !afOk || after >= before) return;
            AddCancel(odr, when, before, after);
            // With nothing left of the order, a price change still under way has nothing to apply
            // to, so its mark and its new price are cleared.
            if (odr->ChangingPrice && after == 0) {
                odr->ChangingPrice = false;
                odr->NewPrice = Currency();
            }
            LogToMain(Framed(QStringLiteral("9000 Processed6=["), aMsg));
            return;
        }
    }
    TXOdr* odr = acc->OkXOdrs->FindXOdr(f.ordNo);
    if (!odr) {
        LogToMain(Framed(QStringLiteral("9000 Processed8=["), aMsg) + BookText(*acc->OkXOdrs));
        return;
    }
    LogToMain(Framed(QStringLiteral("9000 Processed11=["), aMsg) + QString::number(odr->QtyXLeft()));
    if (!bfOk || !afOk || after >= before) return;
    // The same before and after pair on the order means this cut is already entered, as when a
    // report comes again; adding it once more would count the cut twice.
    if (odr->XChgs->FindXChg(before, after, 0, 0)) return;
    try {
        odr->XChgs->AddXChg(std::make_unique<TXChg>(odr, when, before, after, 0, 0));
    } catch (const std::exception& e) {
        LogToMain(QStringLiteral("aXOdr.XChgs.AddXChg fail=") + EscapeControls(QString::fromUtf8(e.what())));
        return;
    }
    LogToMain(Framed(QStringLiteral("9000 Processed7=["), aMsg) + QString::number(odr->QtyXLeft()));
}

// Matches an own price change by request number and takes it out of the sent book whether it
// succeeded or not. Any other change, or one not found there, is matched by order number among the
// account's accepted orders, so changes made elsewhere are followed too. A refusal leaves the
// price alone and only sets the status again.
void PriceChange9000(const QByteArray& aMsg, const T9000& f, TXAcc* acc)
{
    TXOdr* odr = nullptr;
    if (IsOwnXSource(f.sysCode)) {
        TXOdrsChgPriceSent& sent = XOdrBooks().ExXOdrsChgPriceSent;
        odr = sent.FindXOdr(f.requestNo);
        if (odr) sent.DelXOdr(odr);
    }
    if (!odr) odr = acc->OkXOdrs->FindXOdr(f.ordNo);
    if (!odr) {
        LogToMain(QStringLiteral("ExUpdate aXodr OdrLimit_Str order Not find"));
    } else if (!f.success()) {
        StatusFromQuantities(odr);
        LogToMain(QStringLiteral("改價委託失敗!! 原因: ") + EscapeControls(f.err) + u':' + EscapeControls(f.errMsg));
    } else {
        try {
            // Price and status are both in place before Raise is called.
            odr->SetPrice(f.price);
            StatusFromQuantities(odr);
            Raise(odr);
            LogToMain(QStringLiteral("ExUpdate ") + EscapeControls(odr->AckNo()) + u'[' + EscapeControls(f.sysCode)
                      + QStringLiteral("]  Price to ") + f.price.toString());
        } catch (const std::exception&) {
            LogToMain(QStringLiteral("ExUpdate OdrLimit_Str except "));
        }
    }
    LogToMain(Framed(QStringLiteral("9000 Processed8=["), aMsg));
}

// True when an own order's acknowledgement settled it.
bool OwnNewOrder9000(const QByteArray& aMsg, const T9000& f)
{
    // Looks in three books in turn: sent orders by request number, accepted ones by order number,
    // failed ones by request number. The first hit settles the record. When none has the order the
    // answer is false, and NewOrder9000 builds it from the record instead.
    TXOdrBooks& books = XOdrBooks();
    TXOdr* sent = books.XOdrsSent.FindXOdr(f.orgRequestNo);
    LogToMain(QStringLiteral("ProcOdr9000 ord_type3"));
    if (sent) {
        sent->SetOC(OCOf(f.openCode));
        sent->SetMktPriceType(PriceTypeOf(f.odFlag));
        if (!f.success()) {
            // Only an order whose reply timed out is settled by its report.
            if (sent->Status() != osTimeout) return true;
            books.XOdrsSent.DelXOdr(sent);
            SetRefused(sent, f);
            FileFailed(sent);
            LogToMain(Framed(QStringLiteral("9000 Processed2=["), aMsg));
            return true;
        }
        books.XOdrsSent.DelXOdr(sent);
        try {
            sent->SetOdrTime(DecodeYYYYMMDD(f.ordDate) + DecodeHHNNSS(f.ordTime));
        } catch (const EConvertError&) {
            // A time that does not read leaves the order its own.
        }
        sent->SetErrCode(QStringLiteral("000000"));
        sent->SetAckNo(f.ordNo);
        sent->SetOrdsqno(f.ordsqno);
        sent->SetDNTrading(f.okind);
        sent->SetSettleDate(f.workDate);
        // The whole quantity is open at acceptance. This has to come before the held-back fills
        // are retried below, or it would overwrite what they leave.
        sent->SetQtyXLeft(sent->Qty());
        books.XOdrsOK.AddXOdr(sent);
        PublishXOdrEvent(TOrderEventKind::Filed, sent);
        sent->SetStatus(osOK);
        try {
            // ProcOdr9001 holds back fills whose order is not yet accepted, so they get their
            // chance once this one is in the book. A failure there is only logged, because the
            // acknowledgement itself is already complete.
            RetryNoExXOdrXMats();
        } catch (const std::exception&) {
            LogToMain(Framed(QStringLiteral("9000 Processed99=["), aMsg));
        }
        LogToMain(Framed(QStringLiteral("9000 Processed1=["), aMsg));
        return true;
    }

    TXOdr* ok = books.XOdrsOK.FindXOdrByAckNo(f.ordNo);
    LogToMain(QStringLiteral("ProcOdr9000 ord_type11 : ") + EscapeControls(f.ordNo) + QStringLiteral(" : ")
              + QString::number(books.XOdrsOK.Count()));
    // The order was accepted before this report came. A success only completes its open code,
    // price type, sequence number, session and settlement; a refusal also moves it from the
    // accepted book to the failed one.
    if (ok) {
        LogToMain(QStringLiteral("ProcOdr9000 ord_type111"));
        if (!f.success()) {
            books.XOdrsOK.DelXOdr(ok);
            SetRefused(ok, f);
            FileFailed(ok);
            Raise(ok);
            LogToMain(QStringLiteral("ProcOdr9000 ord_typeChg : "));
        }
        // The lookup keeps an order whose report comes again from being entered in XOdrsDisp
        // twice.
        if (f.ordType == u"2" && !books.XOdrsDisp.FindXOdr(ok)) {
            LogToMain(QStringLiteral("ProcOdr9000 ord_type12"));
            if (!f.success()) {
                LogToMain(QStringLiteral("ProcOdr9000 ord_type121"));
                SetRefused(ok, f);
                FileFailed(ok);
            }
            books.XOdrsDisp.AddXOdr(ok);
        }
        LogToMain(QStringLiteral("ProcOdr9000 ord_type13"));
        ok->SetOC(OCOf(f.openCode));
        ok->SetMktPriceType(PriceTypeOf(f.odFlag));
        ok->SetOrdsqno(f.ordsqno);
        ok->SetDNTrading(f.okind);
        ok->SetSettleDate(f.workDate);
        Raise(ok);
        LogToMain(Framed(QStringLiteral("9000 Processed3=["), aMsg));
        return true;
    }

    // An order already filed as failed keeps its status and error. The report adds session,
    // settlement and order number, and the current time only when the order has none.
    if (TXOdr* failed = books.XOdrsFail.FindXOdrBySourceReqNo(f.orgRequestNo)) {
        if (failed->OdrTime() == 0) failed->SetOdrTime(NowUtc8());
        failed->SetDNTrading(f.okind);
        failed->SetSettleDate(f.workDate);
        failed->SetAckNo(f.ordNo);
        Raise(failed);
        LogToMain(Framed(QStringLiteral("9000 Processed3-1=["), aMsg));
        return true;
    }
    LogToMain(QStringLiteral("9000 Processed Test"));
    LogToMain(QStringLiteral("aSourceReqNo = ") + EscapeControls(f.orgRequestNo) + u'\r' + BookText(books.XOdrsFail));
    return false;
}

// An own order is settled first; a record from another source, or one no book knows, becomes a new
// order made from the XML. EXOdrDupException means the order exists already, which is expected for
// a repeated record, so it is logged as processed and not as an error.
void NewOrder9000(const QByteArray& aMsg, const T9000& f, TXAcc* acc, const TWenloXml& xml)
{
    if (IsOwnXSource(f.orgSysCode) && OwnNewOrder9000(aMsg, f)) return;
    try {
        TXOdr* made = CreateExXOdrXML(acc, xml);
        LogToMain(QStringLiteral("ProcOdr9000 ord_type1234"));
        // Only an accepted order can have fills waiting for it, so a refused one starts no retry.
        if (f.success()) RetryNoExXOdrXMats();
        HookChange(made);
        PublishFiling(made);
        IXReportShell* s = XReportShell();
        // A shell that takes the order does the inserting itself. Without a shell, or when it
        // declines, the order is added to XOdrsDisp directly.
        if (!s || !s->XOdrsInsertTop(made)) XOdrBooks().XOdrsDisp.AddXOdr(made);
        Raise(made);
        LogToMain(Framed(QStringLiteral("9000 Processed4=["), aMsg));
    } catch (const EXOdrDupException&) {
        LogToMain(Framed(QStringLiteral("9000 Processed5=["), aMsg));
    } catch (const std::exception& e) {
        LogToMain(QStringLiteral("ProcOdr9000 Err = ") + EscapeControls(QString::fromUtf8(e.what())));
    }
}

// A frame that loads but yields no "ack" node fails as well; the reason in the log is then empty.
bool LoadAck(TWenloXml& xml, const QByteArray& aMsg, const char* errLog)
{
    xml.setRetname(QStringLiteral("ack"));
    const QString err = xml.loadfromstring(aMsg);
    if (err.isEmpty() && !xml.ret().isNull()) return true;
    LogToMain(QString::fromLatin1(errLog) + EscapeControls(err));
    return false;
}

// Outside demo mode: a record of a settlement day already past.
bool SettledBefore(const QString& settle) { return !IsDemo && settle < TradingDateOf(NowUtc8()); }

} // namespace

// Drops a record that does not load, breaks a trading date rule, belongs to no known account or is
// of a past settlement day, and touches no order until all of these are passed. Then act chooses
// the path: "O" a new order, "R" a price change, anything else a quantity change.
void ProcOdr9000(const QByteArray& aMsg)
{
    QEL_ASSERT_MAIN_THREAD();
    LogToMain(QStringLiteral("ProcOdr9000 Processing"));
    TWenloXml xml(true);
    if (!LoadAck(xml, aMsg, "9000 XML Err: ")) return;
    const T9000 f = Read9000(xml);

    // A rule of 0 lets the record through; any other number names the rule that dropped it and
    // goes to the log. Demo mode skips the check, so records of other days can be played.
    if (!IsDemo) {
        if (const int rule = TradingDateRule(TradingDateCheckNow(f.settle, f.code))) {
            LogToMain(QStringLiteral("ProcOdr9000濾掉") + QString::number(rule) + u':' + EscapeControls(f.ordNo));
            return;
        }
    }
    TXAcc* acc = FindReportAcc(f.branch, f.accNo);
    if (!acc) {
        LogToMain(QStringLiteral("NotMyAcc Branch:") + EscapeControls(f.branch) + QStringLiteral(" XAccNo:")
                  + EscapeControls(f.accNo));
        return;
    }
    if (SettledBefore(f.settle)) {
        LogToMain(QStringLiteral("ProcOdr9001濾掉 1:") + EscapeControls(f.ordNo));
        return;
    }
    LogToMain(Framed(QStringLiteral("9000 Processing=["), aMsg));

    if (f.act == u"O") NewOrder9000(aMsg, f, acc, xml);
    else if (f.act == u"R") PriceChange9000(aMsg, f, acc);
    else QtyChange9000(aMsg, f, acc);
}

// Applies one fill. True means the fill is dealt with, which includes one already known; false
// means it was dropped or its order is still missing. Retry marks a fill that comes from the
// held-back list.
bool ProcOdr9001(const QByteArray& aMsg, bool Retry)
{
    QEL_ASSERT_MAIN_THREAD();
    LogToMain(QStringLiteral("ProcOdr9001 Processing"));
    TWenloXml xml(true);
    if (!LoadAck(xml, aMsg, "9001 XML Err: ")) return false;
    auto v = [&xml](const char* name) { return xml.getretvalue(QString::fromLatin1(name)); };

    TXAcc* acc = FindReportAcc(v("branch_id"), v("cust_id"));
    if (!acc) return false;
    LogToMain(Framed(QStringLiteral("9001 Processing=["), aMsg));
    const QString ordNo = v("ordno").trimmed();
    const QString settle = BillDateToSettleDate(v("work_date"));
    const QString matchNo = v("mk_seq_num");
    const TOC oc = OCOf(v("open_code"));
    if (SettledBefore(settle)) {
        LogToMain(QStringLiteral("ProcOdr9001濾掉 1:") + EscapeControls(ordNo));
        return false;
    }

    TXOdr* odr = acc->OkXOdrs->FindXOdr(ordNo);
    if (!odr) {
        // A fill can arrive before its order's acknowledgement, so the raw frame is kept for
        // RetryNoExXOdrXMats. A retried frame is on that list already and must not be appended a
        // second time.
        if (!Retry) {
            LogToMain(Framed(QStringLiteral("9001 Processed1=["), aMsg));
            NoExXOdrXMats().append(aMsg);
        }
        return false;
    }

    TDateTime when = 0;
    Currency price;
    int qty = 0;
    TBS bs = bsBuy;
    // Time, price and quantity are all read before anything is changed, so a record with one
    // unreadable field is dropped whole and leaves no half-applied fill. Unlike an
    // acknowledgement, a fill without a readable price is refused and not booked at 0.
    try {
        when = DecodeHHNNSS(v("mat_time"));
        if (!ReadPrice(v("mat_price"), v("mat_price1"), price))
            throw EConvertError(QStringLiteral("mat_price '") + EscapeControls(v("mat_price")) + u'\'');
        bool ok = false;
        qty = v("mat_qty").trimmed().toInt(&ok);
        if (!ok) throw EConvertError(NotAnIntegerText(v("mat_qty")));
        // Any value other than "B" counts as a sale.
        bs = v("buysell") == u"B" ? bsBuy : bsSell;
        if (xml.ret().hasAttribute(QStringLiteral("af_qty")))
            LogToMain(QStringLiteral("TouchQty 本筆後委託量 = ") + EscapeControls(v("af_qty")));
    } catch (const std::exception& e) {
        LogToMain(Framed(QStringLiteral("9001 Processed2=["), aMsg) + u'='
                  + EscapeControls(QString::fromUtf8(e.what())));
        return false;
    }

    TXOdrMats& mats = *odr->XMats;
    // A fill is recognised by branch, time, match number, order number and side, not by price or
    // quantity. When it comes again, a different price replaces the old one and is published,
    // while the quantity is not counted twice.
    if (TXMat* known = mats.FindXMat(acc->BranchID, TXMat::KeyTime(odr->XOdrType(), when), matchNo, odr->AckNo(),
                                     bs == bsBuy ? QStringLiteral("B") : QStringLiteral("S"), QStringLiteral("1"))) {
        if (known->Price() != price) {
            known->SetPrice(price);
            PublishXMatEvent(known, odr->XAccFtrOpt, false, QStringLiteral("99"));
        }
        LogToMain(Framed(QStringLiteral("9001 Processed3=["), aMsg));
        return true;
    }

    // A zero fill reports the end of an FOK order that did not fill: the
    // whole order is cancelled.
    if (qty == 0 && odr->OdrLimit() == olFOK && odr->Qty() > 0) AddCancel(odr, when, odr->Qty(), 0);
    // A zero quantity makes no fill. A real one goes in before the IOC check below, which looks at
    // what is left afterwards: an IOC order of 5 that fills 3 has 2 left, and those are cancelled
    // from 2 to 0.
    if (qty > 0) {
        auto owned = std::make_unique<TXMat>(acc, odr, when, bs, price, qty, matchNo);
        owned->SetOC(oc);
        HandOn(mats.AddXMat(std::move(owned)), Live() ? QStringLiteral("99") : QString());
        if (IXReportShell* s = XReportShell()) s->XHoldsSetNeedUpdate();
    }
    // What an IOC order did not fill at once is cancelled.
    if (odr->OdrLimit() == olIOC && odr->QtyXLeft() > 0) AddCancel(odr, when, odr->QtyXLeft(), 0);
    LogToMain(Framed(QStringLiteral("9001 Processed4=["), aMsg));
    return true;
}

// Called after an order has been accepted or newly made. Each held fill runs with Retry set, so
// one whose order is still missing does not grow the list while it is being worked through.
void RetryNoExXOdrXMats()
{
    ApplyHeldBackFills(NoExXOdrXMats(), [](const QByteArray& fill) { return ProcOdr9001(fill, true); });
}

// The scope object lives until the handler returns or throws, so the replay flag also covers the
// held-back fills that an acknowledgement sets off on the way.
void ProcExFtrAckMat(const QByteArray& frame, bool isMatch, bool replay)
{
    const TReplayScope scope(replay);
    if (isMatch) ProcOdr9001(frame, false);
    else ProcOdr9000(frame);
}
