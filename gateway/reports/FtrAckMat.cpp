// Futures report records: 9900 acknowledgements and 9901 fills, and what
// both report kinds share (the pending lists, the trading-date filter, the
// quiet replay).
#include "gateway/reports/FtrAckMat.h"

#include <exception>

#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/LogUtil.h"
#include "model/wire/FieldTexts.h"
#include "model/market/FtrDefs.h"
#include "gateway/link/GwSocket.h"
#include "common/MainThreadCheck.h"
#include "model/core/ProgramState.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "gateway/session/SessionGlobals.h"
#include "common/TextUtil.h"
#include "gateway/reports/XAckMatUtil.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "model/trading/OrderEvents.h"
#include "model/wire/XOdrReports.h"
#include "model/trading/XPosDefs.h"

namespace {
// Whole frames, STX included, are parked because a retry parses the record again from the start.
// ProcOdr9901 appends at the tail, so the newest frame is last.
QList<QByteArray> gNoXOdrXMats;
QList<QByteArray> gNoExXOdrXMats;
std::set<QString> gNotMyXOdrs;
} // namespace

QList<QByteArray>& NoXOdrXMats() { return gNoXOdrXMats; }
QList<QByteArray>& NoExXOdrXMats() { return gNoExXOdrXMats; }
std::set<QString>& NotMyXOdrs() { return gNotMyXOdrs; }

void ClearXReportLists()
{
    gNoXOdrXMats.clear();
    gNoExXOdrXMats.clear();
    gNotMyXOdrs.clear();
}

// ---- Shared helpers (XAckMatUtil.h) -------------------------------------------------

namespace xackmat {

bool Live() { return !OrderEventsReplaying(); }

// The guard lives as long as this object, so a caller must keep it in a named local until the
// handler has returned.
TReplayScope::TReplayScope(bool replay) : scope_(replay) {}

// Silent without a shell or inside a replay scope. A std::exception from the player is caught
// here, so a failed sound can't stop the rest of the record from being applied; with a null
// failLog it leaves no trace at all.
void Play(const char* code, TDateTime eventTime, const char* failLog)
{
    IXReportShell* s = XReportShell();
    if (!s || InOrderReplayScope()) return;
    try {
        s->PlayWave(QString::fromLatin1(code), eventTime);
    } catch (const std::exception& e) {
        if (failLog) LogToMain(QString::fromLatin1(failLog) + EscapeControls(QString::fromUtf8(e.what())));
    }
}

void Raise(TXOdr* odr)
{
    if (odr && odr->OnXOdrChange()) odr->OnXOdrChange()(odr, TOrderEventKind::Changed);
}

void HookChange(TXOdr* odr) { AnnounceChanges(odr); }

// Publishes even when the fill is null or has no order; the account passed on is then null.
void HandOn(TXMat* mat, const QString& refresh)
{
    TXOdr* odr = mat ? mat->XOdr() : nullptr;
    PublishXMatEvent(mat, odr ? odr->XAccFtrOpt : nullptr, true, refresh);
}

void MarkRTXHolds(const TXAcc* acc)
{
    IRTXHoldsView* v = Services().RTXHoldsView.Get();
    // Only the view that shows this very account (compared by pointer) is marked; a view on
    // another account is left alone.
    if (v && acc && v->XAcc() == acc) v->SetDirty(true);
}

void AddCancel(TXOdr* odr, TDateTime when, int before, int after)
{
    TXOdrChgs& chgs = *odr->XChgs;
    // The before/after pair identifies a change and the time does not count. If 6 to 0 is already
    // recorded, a second record of 6 to 0 adds nothing, which keeps repeated reports from
    // cancelling twice.
    if (chgs.FindXChg(before, after, 0, 0)) return;
    chgs.AddXChg(std::make_unique<TXChg>(odr, when, before, after, 0, 0));
}

TXAcc* FindReportAcc(const QString& branch, const QString& accNo)
{
    TXAccList* list = XAccList();
    return list ? list->FindXAcc(branch, ToAccNo7(accNo)) : nullptr;
}

// An empty source must not count as own, even if AP_ID were empty too.
bool IsOwnSource(const QString& source) { return !source.isEmpty() && source == AP_ID; }

} // namespace xackmat

// ---- Trading-date filter ---------------------------------------------------------------

QString TradingDateOf(TDateTime t) { return FormatDateTime(QStringLiteral("yyyymmdd"), t - GetResetTime()); }

TTradingDateCheck TradingDateCheckNow(const QString& settle, const QString& code)
{
    // The program clock, never the machine's: a host in another zone would
    // keep or drop the wrong records.
    const TDateTime now = NowUtc8();
    // Both clock texts come from the one reading of now, so they can't fall on different sides of
    // the reset. recordTradingDate stays empty here; the caller fills it in, otherwise rule 6
    // never applies.
    TTradingDateCheck c;
    c.nowHHNN = FormatDateTime(QStringLiteral("hhnn"), now);
    c.resetHHNN = ResetTime;
    c.tradingDate = TradingDateOf(now);
    c.last1 = Last1;
    c.settle = settle;
    c.code = code;
    return c;
}

// With reset "0600", trading date D and last1 D-1: at 08:30 a "P" record settling on D is dropped
// by rule 1, and one of any session settling on D-1 by rule 2. At 02:00 a "P" record for D-1 falls
// to rule 3, any record older than D-1 to rule 4, and a "P" record for D to rule 5. Text
// comparison gives date order only because the dates are all "yyyymmdd".
int TradingDateRule(const TTradingDateCheck& c)
{
    const bool afterReset = c.nowHHNN > c.resetHHNN;
    const bool beforeReset = c.nowHHNN < c.resetHHNN;
    const bool night = c.code == u"P";
    if (afterReset) {
        if (c.settle == c.tradingDate && night) return 1;
        if (c.settle <= c.last1) return 2;
    }
    if (beforeReset) {
        if (c.settle == c.last1 && night) return 3;
        if (c.settle < c.last1) return 4;
        if (c.settle <= c.tradingDate && night) return 5;
    }
    // Reached at any time of day by records that passed the rules above. It compares when the
    // record was made, not when it settles.
    if (!c.recordTradingDate.isEmpty() && c.recordTradingDate != c.tradingDate) return 6;
    return 0;
}

// ---- 9900 -------------------------------------------------------------------------------

namespace {

using namespace xackmat;

const QString kSuccess5 = QStringLiteral("00000");

QString Esc(const QByteArray& frame) { return EscapeControls(LogCut(QByteArrayView(frame))); }

// The record without its STX; positions count from the character after it.
QByteArray BodyOf(const QByteArray& frame) { return frame.startsWith('\x02') ? frame.mid(1) : frame; }

// Key of an order in its account's accepted orders.
QString OkKey(const QString& ackNo, const QString& settle, const QString& code)
{
    // Both report kinds must build this key the same way, or a fill or change won't find its
    // order. The number is brought to width 5 first, and settlement date and session keep equal
    // numbers of different sessions apart.
    return AckNoOfWidth5(ackNo) + u';' + settle + u';' + code;
}

// Any other letter, a blank included, becomes ocAuto.
TOC OCOf(char c) { return c == 'O' ? ocO : c == 'C' ? ocC : c == 'T' ? ocT : ocAuto; }

// Text that is no number counts as 0, so a record with both quantities unreadable goes from 0 to 0
// and reduces nothing.
int NumberOr0(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

struct TLimitOf {
    TOdrLimit limit;
    const char* text;
};
// Unknown letters give olNone with an empty text, so the enum and the text that PriceChangeAck
// stores together stay in step.
TLimitOf LimitOf(char c)
{
    switch (c) {
    case 'F': return {olFOK, "FOK"};
    case 'I': return {olIOC, "IOC"};
    case 'R': return {olROD, "ROD"};
    default: return {olNone, ""};
    }
}

// The fields of one record after decoding. The error code is trimmed on reading, so a blank field
// is empty and counts as success, just as "00000" does.
struct T9900 {
    QString branch, accNo, source, seqNo, chgSource, chgSeqNo, ackNo, err, settle, code;
    QString before, after;
    Currency price;
    TDateTime time = 0;
    char side = ' ', tif = ' ', kind = ' ', state = ' ', oc = ' ';
    bool success() const { return err.isEmpty() || err == kSuccess5; }
};

T9900 Read9900(const TFixedRec& r)
{
    T9900 f;
    f.branch = r.Trim(1, 15);
    f.accNo = r.Trim(16, 20);
    f.source = r.Str(39, 2);
    f.seqNo = r.Str(41, 8);
    f.chgSource = r.Str(49, 2);
    f.chgSeqNo = r.Str(51, 8);
    // The field is ten wide but only the first five characters after trimming are kept.
    // ProcOdr9901 makes the same cut, and the keys of both depend on it.
    f.ackNo = r.Trim(59, 10).left(5);
    try {
        // Date and time are decoded in one expression, so if either fails the whole time stays 0.
        f.time = DecodeYYYYMMDDField(r.View(79, 8)) + DecodeHHNNSSField(r.View(87, 6));
    } catch (const EConvertError&) {
        f.time = 0; // the record-date rule drops it when the filter is on
    }
    f.side = r.Char(93);
    f.before = r.Str(133, 4);
    f.price = r.Price(137, 12);
    f.tif = r.Char(150);
    f.kind = r.Char(151);
    f.after = r.Str(156, 4);
    f.err = r.Trim(173, 5);
    f.state = r.Char(178);
    f.settle = BillDateToSettleDate(r.Trim(179, 8));
    f.oc = r.Char(187);
    f.code = ApCodeToDNTrading(r.Trim(188, 1));
    return f;
}

// Log text in the order left, dealt, cancelled: an order of 10 with 2 dealt and 5 cancelled gives
// "3,2,5".
QString Remains(const TXOdr* o)
{
    return QString::number(o->QtyXLeft()) + u',' + QString::number(o->QtyDealed()) + u','
           + QString::number(o->QtyCanceled());
}

// An own order is looked up and updated; any other successful acknowledgement builds a new order
// from the record itself.
void NewOrderAck(const QByteArray& body, const T9900& f, TXAcc* acc)
{
    TXOdrBooks& books = XOdrBooks();
    TXOdr* odr = nullptr;
    if (IsOwnSource(f.source)) {
        odr = books.XOdrsSent.FindXOdr(f.seqNo);
        // The first answer moves the order out of the sent book. When the same acknowledgement
        // comes again, the order is no longer there and is found among the accepted ones by
        // number, session and settlement date.
        if (odr) books.XOdrsSent.DelXOdr(odr);
        else odr = books.XOdrsOK.FindXOdrByAckNo(AckNoOfWidth5(f.ackNo), f.code, f.settle);
    }
    if (odr) {
        odr->SetOC(OCOf(f.oc));
        if (!f.success()) {
            odr->SetErrCode(f.err);
            odr->ErrMsg = f.err;
            odr->SetStatus(osErr);
            // The key test keeps an order that is already in the failed book from being added and
            // published a second time. A failed order returns before the accepted book, so no held
            // fill is retried for it.
            if (!books.XOdrsFail.FindXOdr(odr->KeyFail())) {
                books.XOdrsFail.AddXOdr(odr);
                PublishXOdrEvent(TOrderEventKind::Failed, odr);
            }
            return;
        }
        odr->SetOdrTime(f.time);
        odr->SetErrCode(QStringLiteral("000000"));
        odr->SetAckNo(f.ackNo);
        // Worked out from the order's own counts instead of taken as the full quantity, since a
        // repeated acknowledgement may meet an order that already has fills: 10 ordered, 3 dealt
        // and 2 cancelled leave 5.
        const int remaining = odr->Qty() - odr->QtyDealed() - odr->QtyCanceled();
        odr->SetQtyXLeft(remaining);
        books.XOdrsOK.AddXOdr(odr);
        PublishXOdrEvent(TOrderEventKind::Filed, odr);
        odr->SetStatus(osOK);
        // Has to follow the filing above, because ProcOdr9901 looks only among accepted orders.
        // Fills that arrived before this acknowledgement are applied here.
        RetryNoXOdrXMats();
        if (Live()) Play(f.side == 'B' ? "ACKB" : "ACKS", f.time, nullptr);
        // The quantity logged was computed before the retry, so fills applied by the retry are not
        // reflected in it.
        LogToMain(QStringLiteral("9900 Processed A ") + EscapeControls(f.ackNo) + QStringLiteral("||")
                  + QString::number(remaining));
        return;
    }
    // Placed elsewhere, or an own order the books do not hold: an error
    // acknowledgement changes nothing.
    if (!f.success()) return;
    try {
        if (Live()) Play(f.side == 'B' ? "ACKB" : "ACKS", f.time, nullptr);
        TXOdr* made = CreateXOdr(acc, body);
        // Comes before Raise, which does nothing for an order that has no change callback.
        HookChange(made);
        PublishFiling(made);
        books.XOdrsDisp.AddXOdr(made);
        Raise(made);
    } catch (const std::exception& e) {
        LogToMain(QStringLiteral("ProcOdr9900 Err O = ") + EscapeControls(QString::fromUtf8(e.what())));
    }
}

void PriceChangeAck(const T9900& f, TXAcc* acc)
{
    // A refused change stops before any lookup, so the order keeps its old price and limit.
    if (!f.success()) return;
    TXOdr* odr = nullptr;
    // A change sent from here sounds at once, before its order is looked up; one made elsewhere
    // sounds only if the order is known.
    if (IsOwnSource(f.chgSource)) {
        Play("cheng", f.time, nullptr);
        // Domestic price changes wait in the price-change book they were sent from.
        TXOdrsChgPriceSent& sent = XOdrBooks().XOdrsChgPriceSent;
        // Keyed by the sequence number of the change, not of the order. Once the entry is taken
        // out, a repeat of the record reaches the order through its accepted key instead.
        odr = sent.FindXOdr(f.chgSeqNo);
        if (odr) sent.DelXOdr(odr);
        else odr = acc->OkXOdrs->FindXOdr(OkKey(f.ackNo, f.settle, f.code));
    } else {
        odr = acc->OkXOdrs->FindXOdr(OkKey(f.ackNo, f.settle, f.code));
        if (odr) Play("cheng", f.time, nullptr);
    }
    if (!odr) return;
    const TLimitOf l = LimitOf(f.tif);
    odr->SetOdrLimit(l.limit);
    odr->SetOdrLimit_Str(QString::fromLatin1(l.text));
    odr->SetOdrTime(f.time);
    odr->SetPrice(f.price);
    Raise(odr);
}

// Takes the same price field as a price change but stores it only as the order's BPrice, leaving
// Price, limit and order time alone.
void BuyLegPriceAck(const T9900& f, TXAcc* acc)
{
    if (!f.success()) return;
    TXOdr* odr = acc->OkXOdrs->FindXOdr(OkKey(f.ackNo, f.settle, f.code));
    if (!odr) return;
    odr->SetBPrice(f.price);
    Raise(odr);
}

// 5 to 3 plays "minus", 5 to 0 plays "Cancel", and 5 to 5 or an increase plays nothing.
void PlayReduction(int before, int after, TDateTime when, const char* failLog)
{
    if (after >= before) return;
    Play(after > 0 ? "minus" : "Cancel", when, failLog);
}

// Handles reductions and cancels by two routes. A successful answer to a change sent from here
// finds its order in the sent-changes book and ends there; everything else, including refusals and
// repeats, goes through the account's accepted orders.
void QtyChangeAck(const QByteArray& aMsg, const T9900& f, TXAcc* acc)
{
    const int before = NumberOr0(f.before);
    const int after = NumberOr0(f.after);
    TXOdrsChgSent& sent = XOdrBooks().XOdrsChgSent;
    if (IsOwnSource(f.chgSource) && f.success()) {
        if (TXOdr* odr = sent.FindXOdr(f.chgSeqNo)) {
            sent.DelXOdr(odr);
            // The order is told of its answer and leaves the sent book even when the quantities
            // show no reduction; only the sound and the change entry depend on after being below
            // before.
            odr->CancelAnswered();
            if (after < before) {
                PlayReduction(before, after, f.time, "frmWave.Play C1 Error ");
                AddCancel(odr, f.time, before, after);
            }
            LogToMain(QStringLiteral("9900 Processed CA ") + EscapeControls(f.ackNo) + QStringLiteral("||")
                      + Remains(odr));
            return;
        }
    }
    TXOdr* odr = acc->OkXOdrs->FindXOdr(OkKey(f.ackNo, f.settle, f.code));
    if (!odr) return;
    // Puts the refusal and its text on the order and announces it. Whether a quantity changes is
    // still decided by the before/after test that follows.
    if (!f.success()) {
        odr->SetErrCode(f.err);
        odr->ErrMsg = f.err + u':' + GwErrText(f.err);
        Raise(odr);
    }
    if (after >= before) return;
    PlayReduction(before, after, f.time, "frmWave.Play C2 Error ");
    // The same before/after pair already on the order means this reduction was applied earlier; it
    // is logged and not added again.
    if (odr->XChgs->FindXChg(before, after, 0, 0)) {
        LogToMain(QStringLiteral("9900 Processed CB  ") + EscapeControls(f.ackNo) + QStringLiteral("||") + Remains(odr)
                  + QStringLiteral("||") + QString::number(before) + u',' + QString::number(after));
        return;
    }
    try {
        odr->XChgs->AddXChg(std::make_unique<TXChg>(odr, f.time, before, after, 0, 0));
    } catch (const std::exception&) {
        LogToMain(QStringLiteral("aXOdr.XChgs.AddXChg fail") + Esc(aMsg));
        return;
    }
    LogToMain(QStringLiteral("9900 Processed CC ") + EscapeControls(f.ackNo) + QStringLiteral("||") + Remains(odr));
}

} // namespace

// The checks run from date to state to account, and only then does the kind letter pick a handler.
// A record dropped by an early check touches no order and leaves no entry in the pending lists.
void ProcOdr9900(const QByteArray& aMsg)
{
    QEL_ASSERT_MAIN_THREAD();
    const QByteArray body = BodyOf(aMsg);
    const TFixedRec r(body);
    T9900 f = Read9900(r);

    if (lates_Enabled) {
        TTradingDateCheck c = TradingDateCheckNow(f.settle, f.code);
        c.recordTradingDate = TradingDateOf(f.time);
        if (const int rule = TradingDateRule(c)) {
            LogToMain(QStringLiteral("ProcOdr9900濾掉") + QString::number(rule) + u':' + EscapeControls(f.ackNo));
            return;
        }
    }
    // Only state '2' is processed further.
    if (f.state != '2') {
        LogToMain(QStringLiteral("9900 過濾預約單 ") + Esc(aMsg));
        return;
    }
    TXAcc* acc = FindReportAcc(f.branch, f.accNo);
    if (!acc) {
        LogToMain(QStringLiteral("9900 過濾客戶 ") + Esc(aMsg));
        // Only new orders leave their number behind. It is a set, so a repeated record adds
        // nothing.
        if (f.kind == 'O') gNotMyXOdrs.insert(f.ackNo);
        return;
    }
    LogToMain(QStringLiteral("9900 Processed ") + Esc(aMsg));
    MarkRTXHolds(acc);

    switch (f.kind) {
    case 'O': NewOrderAck(body, f, acc); break;
    case 'R': PriceChangeAck(f, acc); break;
    case 'N': BuyLegPriceAck(f, acc); break;
    // Every kind letter other than O, R and N is treated as a quantity change.
    default: QtyChangeAck(aMsg, f, acc); break;
    }
}

// ---- 9901 ------------------------------------------------------------------------------

bool ProcOdr9901(const QByteArray& aMsg, bool Retry)
{
    QEL_ASSERT_MAIN_THREAD();
    const QByteArray body = BodyOf(aMsg);
    const TFixedRec r(body);
    TXAcc* acc = FindReportAcc(r.Trim(1, 15), r.Trim(16, 20));
    // A fill for an account not held here is not parked, since no later order acknowledgement
    // could match it.
    if (!acc) return false;
    LogToMain(QStringLiteral("9901 Processed ") + Esc(aMsg));

    const QString ackNo = r.Trim(41, 10).left(5);
    const QString code = ApCodeToDNTrading(r.Trim(131, 1));
    const QString settle = BillDateToSettleDate(r.Trim(132, 8));
    // An unreadable time leaves 0 and the fill goes on. With the filter enabled, the record-date
    // rule then compares the trading date of time 0.
    TDateTime when = 0;
    try {
        when = DecodeYYYYMMDDField(r.View(51, 8)) + DecodeHHNNSSField(r.View(59, 6));
    } catch (const EConvertError&) {
        LogToMain(QStringLiteral("ProcOdr9901 TimeErr:") + EscapeControls(ackNo));
    }
    // Runs before the order lookup, so a fill of another trading date never gets into the pending
    // list.
    if (lates_Enabled) {
        TTradingDateCheck c = TradingDateCheckNow(settle, code);
        c.recordTradingDate = TradingDateOf(when);
        if (const int rule = TradingDateRule(c)) {
            QString text = QStringLiteral("ProcOdr9901濾掉") + QString::number(rule) + u':' + EscapeControls(ackNo);
            if (rule == 2) text += u'(' + settle + QStringLiteral("<=") + EscapeControls(c.last1) + u')';
            LogToMain(text);
            return false;
        }
    }

    TXOdr* odr = acc->OkXOdrs->FindXOdr(OkKey(ackNo, settle, code));
    if (!odr) {
        // On a retry the frame is still in the list, so parking it again would double it.
        if (!Retry) gNoXOdrXMats.append(aMsg);
        if (IsDemo) {
            QString keys;
            for (qsizetype i = 0; i < acc->OkXOdrs->Count(); ++i) keys += acc->OkXOdrs->Key(i) + u' ';
            LogToMain(EscapeControls(keys));
        }
        LogToMain(QStringLiteral("ProcOdr9901 NoXOdrXMats:") + EscapeControls(ackNo));
        return false;
    }

    Currency price;
    int qty = 0;
    // Quantity and price are both parsed before the order is touched, so a bad record changes
    // nothing. The price digits are taken as Currency's raw units, without scaling here.
    try {
        qty = r.Int(105, 4);
        bool ok = false;
        const qlonglong raw = r.View(109, 12).trimmed().toLongLong(&ok);
        if (!ok) throw EOdrParseError(QStringLiteral("price"));
        price = Currency::fromRaw(raw);
    } catch (const std::exception&) {
        LogToMain(QStringLiteral("ProcOdr9901 Err A:") + EscapeControls(ackNo));
        return false;
    }
    const char side = r.Char(65);
    const TBS bs = side == 'B' ? bsBuy : bsSell;
    const bool secondLeg = r.Char(121) == '2';
    const char oc = r.Char(122);
    const QString matchNo = r.Trim(123, 8);

    TXOdrMats& mats = *odr->XMats;
    // A fill is known by branch, time, match number, order number, side and leg. A repeat adds no
    // quantity and at most corrects the price, while the two legs of one match differ in the last
    // part and are both kept.
    if (TXMat* known = mats.FindXMat(acc->BranchID, TXMat::KeyTime(odr->XOdrType(), when), matchNo, odr->AckNo(),
                                     bs == bsBuy ? QStringLiteral("B") : QStringLiteral("S"),
                                     secondLeg ? QStringLiteral("2") : QStringLiteral("1"))) {
        if (known->Price() != price) {
            known->SetPrice(price);
            MarkRTXHolds(known->XAcc());
        }
        return true;
    }

    try {
        // A zero fill reports the end of an IOC order: its rest is cancelled.
        if (qty == 0 && odr->OdrLimit() == olIOC) {
            // For 10 ordered and 4 dealt this records 6 to 0. A repeat of the zero fill computes
            // the same pair, which AddCancel then ignores.
            const int rest = odr->Qty() - odr->QtyDealed();
            if (rest > 0) AddCancel(odr, when, rest, 0);
        }
        if (qty > 0) {
            std::unique_ptr<TXMat> mat = secondLeg ? TXMat::CreateBy2nd(acc, odr, when, bs, price, qty, matchNo)
                                                   : std::make_unique<TXMat>(acc, odr, when, bs, price, qty, matchNo);
            // Must come before the move below, after which mat is empty; HandOn works with what
            // AddXMat returns.
            mat->SetOC(OCOf(oc));
            LogToMain(QStringLiteral("9901 Processed Ex1 ") + Esc(aMsg) + QStringLiteral(" 倉別 = ")
                      + QString(QLatin1Char(oc)));
            HandOn(mats.AddXMat(std::move(mat)));
            if (IXReportShell* s = XReportShell()) s->XHoldsSetNeedUpdate();
            // The cast gives null for an order whose quote is not an option, and nothing is
            // marked.
            if (TOpt* opt = dynamic_cast<TOpt*>(odr->Quote())) opt->SetDirty(true);
            if (Live()) Play(bs == bsSell ? "MATS" : "MATB", when, nullptr);
        }
    } catch (const std::exception& e) {
        LogToMain(QStringLiteral("ProcOdr9901 Err B:") + EscapeControls(QString::fromUtf8(e.what())));
    }
    // True even after a caught error: the order is known, so RetryNoXOdrXMats takes the fill off
    // the list instead of trying it again at each acceptance.
    return true;
}

void RetryNoXOdrXMats()
{
    QList<QByteArray>& held = gNoXOdrXMats;
    // Going backwards keeps the lower indexes valid when an entry is removed: of three fills,
    // taking out index 2 leaves 1 and 0 where they were.
    for (qsizetype i = held.size() - 1; i >= 0; --i) {
        // Applying a fill publishes events, and the list may be shorter afterwards. For the same
        // reason the frame is copied, and it is removed only if the same frame still stands at
        // this index.
        if (i >= held.size()) continue;
        const QByteArray fill = held.at(i);
        if (ProcOdr9901(fill, true) && i < held.size() && held.at(i) == fill) held.removeAt(i);
    }
}

void ProcFtrAckMat(const QByteArray& frame, bool isMatch, bool replay)
{
    // Stays in force until the handler returns, so it also covers held fills that a replayed
    // acknowledgement retries.
    const TReplayScope scope(replay);
    if (isMatch) ProcOdr9901(frame, false);
    else ProcOdr9900(frame);
}
