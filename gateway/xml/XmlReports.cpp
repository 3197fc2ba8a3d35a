/*
 * Applies futures order reports, each a raw XML text, to the orders in the books. A report passes
 * the duplicate filter, then Apply finds its account and order and branches on exectype; an order
 * not yet held is built by BuildXOdr and filed by DecodeNewXOdr. A fill that comes before its
 * order is parked in FProcXOdrs and replayed once a report has brought the order. A report's key
 * is kept when its outcome is Applied, so one that could not be used gets another chance when it
 * is sent again.
 */
#include "gateway/xml/XmlReports.h"

#include <initializer_list>

#include "model/trading/AccDefs.h"
#include "common/Clock.h"
#include "common/Currency.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "common/MainThreadCheck.h"
#include "model/trading/OdrStore.h"
#include "model/trading/OrderEvents.h"
#include "model/core/ProgramState.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "common/LogUtil.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "model/trading/XPosDefs.h"

namespace {

// Log lines carry the gateway's text: its control characters are shown, not written.
void Log(const QString& line) { QelLog(EscapeControls(line)); }

// A line of several parts in one allocation: report lines carry whole frames.
QString Joined(std::initializer_list<QStringView> parts)
{
    qsizetype size = 0;
    for (QStringView p : parts) size += p.size();
    QString line;
    line.reserve(size);
    for (QStringView p : parts) line.append(p);
    return line;
}

// A value read in place: most are only compared, parsed or appended.
QStringView A(const QString& xml, const char* name) { return GetXmlAttrView(xml, QLatin1StringView(name)); }
// A value kept past the frame.
QString AText(const QString& xml, const char* name) { return GetXmlAttr(xml, QLatin1StringView(name)); }

// A report without a status counts as accepted, like one with "0"; any other code is a refusal.
bool Accepted(QStringView status) { return status.isEmpty() || status == u"0"; }

// The sequence number a request number carries after its 24-character prefix.
QString SeqNoOf(QStringView netSeqNo) { return netSeqNo.size() > 24 ? netSeqNo.mid(24).toString() : QString(); }

// Fills are parked under this form and replayKey_ holds it too, so both sides of the replay must
// go through here.
QString Ordno5(const QString& ordno) { return QString::fromLatin1(FixWidthA(ordno.toLatin1(), 5)); }

// The value is escaped because the message ends up in the log.
[[noreturn]] void Bad(const char* what, QStringView value)
{
    throw EConvertError(QString::fromLatin1(what) + QStringLiteral(" '") + EscapeControls(value.toString())
                        + QStringLiteral("' is not valid"));
}

// For values a report cannot do without: the exception ends its handling, and its key is then not
// kept.
int IntOrRaise(QStringView text, const char* what)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok) Bad(what, text);
    return v;
}

int IntOrZero(QStringView text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// A decimal text as currency, rounded to 4 decimals.
bool ToCurrency(QStringView text, Currency& out)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty()) return false;
    if (Currency::tryParse(t.toString(), out)) return true;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok) return false;
    try {
        out = Currency::fromDouble(d);
    } catch (...) {
        return false;
    }
    return true;
}

Currency CurrencyOrRaise(QStringView text, const char* what)
{
    Currency c;
    if (!ToCurrency(text, c)) Bad(what, text);
    return c;
}

// "HHNNSS" or "HHNNSSZZZ" as a time of day.
bool ToTimeOfDay(QStringView t, TDateTime& out)
{
    if (t.size() != 6 && t.size() != 9) return false;
    // Checked digit by digit, because toInt would also take a sign and let "+9" pass as an hour.
    for (QChar c : t)
        if (!c.isDigit()) return false;
    const int h = t.mid(0, 2).toInt(), n = t.mid(2, 2).toInt(), s = t.mid(4, 2).toInt();
    const int z = t.size() == 9 ? t.mid(6, 3).toInt() : 0;
    // 235959 is the last second taken; 240000 and a second of 60 are refused.
    if (h > 23 || n > 59 || s > 59) return false;
    out = EncodeTime(h, n, s, z);
    return true;
}

TDateTime TimeOrRaise(QStringView t)
{
    TDateTime v = 0;
    if (!ToTimeOfDay(t, v)) Bad("transacttime", t);
    return v;
}

// The order time of a report: the date of orddate with the time of day of
// transacttime.
TDateTime OdrTimeOf(const QString& xml)
{
    const QString date = AText(xml, "orddate");
    TDateTime d = 0;
    try {
        // The error is raised again through Bad, so that the message names the field and shows its
        // value.
        d = DecodeYYYYMMDD(date);
    } catch (const EConvertError&) {
        Bad("orddate", date);
    }
    // The date is the whole part of a TDateTime and the time its fraction: 093000 adds 9.5 / 24,
    // about 0.3958.
    return d + TimeOrRaise(A(xml, "transacttime"));
}

// An empty or unknown code becomes ocAuto and does not stop the report.
TOC OCOf(QStringView code)
{
    if (code == u"O") return ocO;
    if (code == u"C") return ocC;
    if (code == u"D") return ocT;
    if (code == u"7") return oc7;
    return ocAuto;
}

TOdrLimit LimitOf(QStringView flag, QString& text)
{
    if (flag == u"F") {
        text = QStringLiteral("FOK");
        return olFOK;
    }
    if (flag == u"I") {
        text = QStringLiteral("IOC");
        return olIOC;
    }
    if (flag == u"R") {
        text = QStringLiteral("ROD");
        return olROD;
    }
    // The text is cleared along with olNone, so no earlier text stays beside a limit that is not
    // set.
    text.clear();
    return olNone;
}

// Anything but "B" counts as a sale, an empty value included, so bs1 and bs2 mean something just
// where their leg exists.
TBS BSOf(QStringView s) { return s == u"B" ? bsBuy : bsSell; }

QString SystemTypeOf(const QString& xml)
{
    QString t = AText(xml, "system_type");
    // Without a system_type the first leg decides: no callput1 gives "20", which BuildXOdr takes
    // for a future, and a callput1 gives "10", an option.
    if (t.isEmpty()) t = A(xml, "callput1").isEmpty() ? QStringLiteral("20") : QStringLiteral("10");
    return t;
}

// A quantity change from `before` to `after` that replaces the order's
// earlier changes.
void ReplaceChanges(TXOdr* odr, TDateTime time, int before, int after)
{
    odr->XChgs->clear();
    // The total is reset together with the list, so that the new change alone counts.
    odr->XChgs->SetTotQty(0);
    odr->XChgs->AddXChg(std::make_unique<TXChg>(odr, time, before, after, 0, 0));
}

void CancelRest(TXOdr* odr, TDateTime time, int rest)
{
    // The fill is already booked when this runs, so a failing change is logged here and does not
    // turn the whole report into a failed one.
    try {
        odr->XChgs->AddXChg(std::make_unique<TXChg>(odr, time, rest, 0, 0, 0));
    } catch (const std::exception& e) {
        Log(QStringLiteral("IOC change error: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

TXmlReports::TXmlReports(IXmlReportViews* views) : views_(views) {}

TXmlReports::~TXmlReports() = default;

// Joins the fields that tell one report from another. Frames that agree in all of them count as
// the same report, whatever else in them differs; a field left out of this list therefore plays no
// part in the filter.
QString TXmlReports::DupKey(const QString& x)
{
    static const char* const fields[] = {"orddate", "unino",  "pvc_no",       "fcm_no",    "bhno",
                                         "ordno",   "acno",   "orgtranstime", "exectype",  "groups",
                                         "subacct", "trader", "transacttime", "msgseqnum", "statuscode"};
    QString k;
    k.reserve(96);
    for (const char* f : fields) k += A(x, f);
    return k;
}

qsizetype TXmlReports::ParkedCount(const QString& ordno5) const
{
    const auto it = FProcXOdrs.constFind(ordno5);
    return it == FProcXOdrs.cend() ? 0 : it->size();
}

// Counts the parked fills themselves, not the orders they wait for.
qsizetype TXmlReports::ParkedTotal() const
{
    qsizetype n = 0;
    for (const QStringList& l : FProcXOdrs) n += l.size();
    return n;
}

// An id with no code of its own, or with no views attached, is used as it is.
QString TXmlReports::GetSourceID(const QString& aID) const
{
    const QString code = views_ ? views_->SourceCode(aID) : QString();
    return code.isEmpty() ? aID : code;
}

// Entry for a report from the line. An exception ends here with a log line, and the replay runs
// after the report is done, so that parked fills meet the order in its finished state.
void TXmlReports::ProcNewXOdr(const QString& line)
{
    QEL_ASSERT_MAIN_THREAD();
    // Cleared first, so that a key left by an earlier report cannot start a replay.
    replayKey_.clear();
    try {
        ProcNewXOdr(line, true, false, true);
    } catch (const std::exception& e) {
        Log(QStringLiteral("ProcNewXOdr Error: ") + QString::fromUtf8(e.what()));
    }
    if (!replayKey_.isEmpty()) ReplayParked(replayKey_);
}

void TXmlReports::ReplayParked(const QString& ordno5)
{
    if (FProcXOdrs.isEmpty()) return;
    Log(QStringLiteral("FProcXOdrs.count:") + QString::number(FProcXOdrs.size()) + u';' + ordno5);
    // Taken out first: a fill whose order is still not held parks again.
    const QStringList parked = FProcXOdrs.take(ordno5);
    // From here on ordno5 must not be read: it refers to replayKey_, which a replayed report may
    // set anew.
    for (const QString& xml : parked) {
        QelLog(Joined({u"procNewXOdr(F):", Shown(xml)}));
        // Each fill has its own try block, so one that fails does not hold back those after it.
        try {
            ProcNewXOdr(xml, true, false, true);
        } catch (const std::exception& e) {
            Log(QStringLiteral("ProcNewXOdr Error: ") + QString::fromUtf8(e.what()));
        }
    }
}

// Escapes a text once and gives the same result again while the calls are for the same text, as
// they are along the way of one report. The reference holds until a call with another text.
const QString& TXmlReports::Shown(const QString& aXML)
{
    // The texts around it hold no control character and no backslash: the
    // line is the same as when escaped whole.
    if (aXML.constData() != shownOf_.constData() || aXML.size() != shownOf_.size()) {
        // This copy shares the text's buffer and keeps it alive, so an equal address and size
        // cannot belong to some later text that happened to get the same memory.
        shownOf_ = aXML;
        shown_ = EscapeControls(aXML);
    }
    return shown_;
}

// Filters, applies and remembers one report. The result is the order number when the report was a
// new order's and no such order was held; otherwise it is empty.
QString TXmlReports::ProcNewXOdr(const QString& aXML, bool ShowErr, bool /*Other*/, bool isShow)
{
    QEL_ASSERT_MAIN_THREAD();
    QelLog(Joined({u"ProcNewXOdr Ack Processing=[", Shown(aXML), u"]"}));
    const QString key = DupKey(aXML);
    if (FAckList.contains(key)) {
        Log(QStringLiteral("Check Resp (Duplicates) Key:") + key);
        Log(QStringLiteral("過濾電文為Pemlo重送"));
        QelLog(Joined({u"ProcNewXOdr Ack Processed()=[", Shown(aXML), u"]"}));
        return QString();
    }
    Log(Joined({u"Check Resp Key:", key}));
    // Applied is the default, so Apply has to speak up for the cases that must stay open for a
    // resend.
    TOutcome outcome = TOutcome::Applied;
    QString result;
    try {
        result = Apply(aXML, ShowErr, isShow, outcome);
    } catch (...) {
        // Not kept: the gateway's resend gets another chance.
        QelLog(Joined({u"ProcNewXOdr Ack Processed(error)=[", Shown(aXML), u"]"}));
        throw;
    }
    // Remembered after the work is done: kept earlier, the key would make the filter swallow the
    // resend or replay of a report that was not applied.
    if (outcome == TOutcome::Applied) FAckList.insert(key);
    return result;
}

// accText is filled in even when no account is found, because Apply logs it then.
TXAcc* TXmlReports::FindReportAcc(const QString& x, QString& accText) const
{
    accText = EnFtrSubacc ? Joined({A(x, "acno"), A(x, "subacct")}) : AText(x, "acno");
    TXAccList* accs = XAccList();
    if (!accs) return nullptr;
    // With Product_NO 0 the account is found by branch and seven-digit number, otherwise by its
    // six-digit number alone.
    if (Product_NO == 0) return accs->FindXAcc(FtrBranchId, ToAccNo7(accText));
    return accs->FindAccNo6(ToAccNo6(ToAccNo7(accText)));
}

// True for a report of a trading day that is already over, judged by its settlement date and by
// which side of the reset time the clock stands. At exactly the reset minute neither branch
// applies and nothing is dropped.
bool TXmlReports::LateDropped(const QString& x) const
{
    if (!lates_Enabled) return false;
    const TDateTime now = NowUtc8();
    const QString t = FormatDateTime(QStringLiteral("hhnn"), now);
    const QString r = ResetTime;
    const TDateTime reset = GetResetTime();
    // Taking off the reset time moves the change of day to the reset. With a reset at 0600, 0800
    // on 20240110 gives d0 20240110 and d1 20240109, while 0300 on that day gives 20240109 and
    // 20240108.
    const QString d0 = FormatDateTime(QStringLiteral("yyyymmdd"), now - reset);
    const QString d1 = FormatDateTime(QStringLiteral("yyyymmdd"), now - reset - 1);
    const QString settle = BillDateToSettleDate(AText(x, "billdate"));
    const QString session = ApCodeToDNTrading(AText(x, "apcode"));
    const QString ordno = AText(x, "ordno");
    if (t > r) {
        // After the reset, a report that settles today but belongs to session P is late as well.
        if (settle == d0 && session == u"P") {
            Log(QStringLiteral("ProcNewXOdr濾掉 1:") + ordno);
            return true;
        }
        if (settle <= d1) {
            Log(QStringLiteral("ProcNewXOdr濾掉 2:") + ordno);
            return true;
        }
    } else if (t < r && settle <= d1) {
        Log((session == u"P" ? QStringLiteral("ProcNewXOdr濾掉 3:") : QStringLiteral("ProcNewXOdr濾掉 4:")) + ordno);
        return true;
    }
    return false;
}

// Does the work behind the filter. The branches convert the values that may raise before they
// change an order already held, so a report that fails there can be sent again without leaving
// half its changes behind.
QString TXmlReports::Apply(const QString& x, bool ShowErr, bool isShow, TOutcome& outcome)
{
    QString trace;
    trace.reserve(16); // one allocation for the step marks
    // Writes the closing log line from its destructor, so each return and each exception leaves
    // one, with the step marks gathered up to that point.
    struct TraceLine {
        TXmlReports& self;
        const QString& xml;
        QString& trace;
        ~TraceLine()
        {
            // Uncut, the frame is the one escaped already; escaping is by character.
            if (xml.size() <= kLogFrameBytes)
                QelLog(Joined({u"ProcNewXOdr Ack Processed(", EscapeControls(trace), u")=[", self.Shown(xml), u"]"}));
            else
                Log(QStringLiteral("ProcNewXOdr Ack Processed(") + trace + QStringLiteral(")=[") + LogCut(xml) + u']');
        }
    } traceLine{*this, x, trace};

    QString accText;
    TXAcc* acc = FindReportAcc(x, accText);
    // Comes before the account test, so a late report counts as handled and its key is kept even
    // when its account is not held.
    if (LateDropped(x)) return QString();
    trace += u'1';
    if (!acc) {
        Log(Joined({u"procNewXOdr aXAcc not found BranchId=", FtrBranchId, u"; aAccNo=", accText}));
        // The accounts may come later (a sub-account login); a resend then finds one.
        outcome = TOutcome::NotApplied;
        return QString();
    }

    const QStringView exectype = A(x, "exectype");
    const QStringView status = A(x, "statuscode");
    const QString seqNo = SeqNoOf(A(x, "net_seqno"));
    const QString ordno = AText(x, "ordno");
    const QString ordno5 = Ordno5(ordno);
    const QString settle = BillDateToSettleDate(AText(x, "billdate"));
    const QString session = ApCodeToDNTrading(AText(x, "apcode"));
    // k1 has the order number as received, k5 has it five characters wide. New-order reports and
    // the T47 and T48 codes look up with k1, fills and changes with k5.
    const QString k1 = ordno + u';' + settle + u';' + session;
    const QString k5 = ordno5 + u';' + settle + u';' + session;
    TXAccOkOdrs* ok = acc->OkXOdrs.get();
    auto findOk = [ok](const QString& k) { return ok ? ok->FindXOdr(k) : nullptr; };
    TXOdrBooks& books = XOdrBooks();

    // Leaves its code on the order, if one is held, and goes no further; exectype is not looked
    // at.
    if (status == u"T47") {
        if (TXOdr* o = findOk(k1)) o->SetErrCode(QStringLiteral("T47"));
        Log(QStringLiteral("T47 濾掉 5:") + ordno);
        return QString();
    }
    if (status == u"T48") {
        if (TXOdr* o = findOk(k1)) {
            o->SetErrCode(QStringLiteral("T48"));
            const QString price = AText(x, "price");
            Currency p;
            // A price that does not convert leaves the old one in place, but the code is set and
            // the event goes out all the same.
            if (ToCurrency(price, p)) o->SetBPrice(p);
            PublishXOdrEvent(TOrderEventKind::Changed, o);
            Log(QStringLiteral("T48 :") + price);
        }
        Log(QStringLiteral("T48 AckNo :") + ordno);
        return QString();
    }

    // Takes the order's row out before the fields it shows are changed; the branches put it back
    // on top afterwards. True means that a row was there and that views_ is set, which is why
    // views_ is used without a test wherever the result was true.
    auto moveRow = [&](TXOdr* o) {
        const bool removed = isShow && views_ && views_->RemoveRow(o);
        if (removed) Log(QStringLiteral("Remove Grid XOdr:") + o->AckNo());
        return removed;
    };

    if (exectype == u"0") {
        const QStringView force = A(x, "force");
        // The order is looked for in three places: among the sent orders by the request's number,
        // then for an accepted report without force among the accepted ones, and otherwise among
        // the failed ones.
        TXOdr* o = seqNo.isEmpty() ? nullptr : books.XOdrsSent.FindXOdr(seqNo);
        const bool sent = o != nullptr;
        bool forced = false;
        if (sent) {
            trace += u'3';
        } else if (Accepted(status) && force.isEmpty()) {
            o = findOk(k1);
            trace += u'4';
        } else {
            const QString keyFail = ReportKeyFail(acc, x);
            o = keyFail.isEmpty() ? nullptr : books.XOdrsFail.FindXOdr(keyFail);
            // A failed order that was sent again with force comes back to life here: its error is
            // cleared further down.
            forced = o && force == u"Y";
            if (forced) trace += u'Y';
            trace += u'5';
        }
        if (!o) {
            trace += u'a';
            // No order is held, so the report itself provides one, and fills that came before it
            // can be replayed.
            DecodeNewXOdr(acc, x, isShow);
            replayKey_ = ordno5;
            trace += QStringLiteral(":end");
            return ordno;
        }
        // Read before anything changes: a report that does not convert
        // leaves the order as it was for the resend.
        const TDateTime odrTime = OdrTimeOf(x);
        // A refused report is not held up by its quantity, which is not used then.
        const int qty = Accepted(status) ? IntOrRaise(A(x, "qty"), "qty") : 0;
        if (sent) books.XOdrsSent.DelXOdr(o);
        if (forced) {
            o->ErrMsg.clear();
            o->SetStatus(osOK);
        }
        trace += u'6';
        const bool removed = moveRow(o);
        // The number, date and session are set before KeyOK and KeyFail are asked below, so the
        // order is filed as this report names it.
        o->SetOdrTime(odrTime);
        o->SetAckNo(ordno);
        o->SetSettleDate(AText(x, "billdate"));
        o->SetDNTrading(AText(x, "apcode"));
        if (removed) views_->InsertTopRow(o);
        if (Accepted(status)) {
            // An order found among the accepted ones is already filed and must not be added a
            // second time.
            if (!books.XOdrsOK.FindXOdr(o->KeyOK())) {
                books.XOdrsOK.AddXOdr(o);
                PublishXOdrEvent(TOrderEventKind::Filed, o);
                trace += u'7';
            }
            o->SetErrCode(QStringLiteral("000000"));
            o->SetOC(OCOf(A(x, "opencode")));
            Log(Joined({u"aXOdr.exectype : ", exectype, o->AckNo(), u":", QString::number(int(o->Status()))}));
            // An order that is fully dealt keeps its status and quantities, so an acknowledgement
            // that arrives after the fills does not reopen it.
            if (o->Status() != osAllDealed) {
                o->SetQty(qty);
                // Fills and cancels may already have been booked: of 10 with 2 cancelled and 3
                // dealt, 5 are left.
                o->SetQtyXLeft(o->Qty() - o->QtyCanceled() - o->QtyDealed());
                o->SetStatus(osOK);
            }
            replayKey_ = ordno5;
        } else {
            if (!books.XOdrsFail.FindXOdr(o->KeyFail())) {
                // A failing entry in the book is logged, and the order still gets its error code,
                // text and status below.
                try {
                    books.XOdrsFail.AddXOdr(o);
                    PublishXOdrEvent(TOrderEventKind::Failed, o);
                } catch (const std::exception& e) {
                    Log(QStringLiteral("XOdrsFail.AddXOdr: ") + QString::fromUtf8(e.what()));
                }
                trace += u'9';
            }
            trace += u'8';
            const QString code = status.trimmed().toString();
            o->SetErrCode(code);
            o->ErrMsg = QStringLiteral("錯誤(") + code + QStringLiteral("):") + AText(x, "errmsg");
            o->SetStatus(osErr);
            // A refusal that carries canforce raises no message here, though its text stays on the
            // order.
            if (ShowErr && A(x, "canforce").isEmpty()) {
                const QString ack = o->AckNo().trimmed();
                AddErr(ack.size() == 2 ? o->ErrMsg : QStringLiteral("委託書號(") + o->AckNo() + u')' + o->ErrMsg);
            }
        }
        trace += QStringLiteral(":end");
        return QString();
    }

    if (exectype == u"F" || exectype == u"6") {
        trace += u'b';
        TXOdr* o = findOk(k5);
        if (!o) {
            Log(QStringLiteral("exectype 6F : ") + ordno5);
            // A report of kind 6 can provide the order it fills, which is then looked up again; a
            // kind F has to wait for another report to bring it.
            if (exectype == u"6") {
                trace += u'c';
                DecodeNewXOdr(acc, x, isShow);
                o = findOk(k5);
                replayKey_ = ordno5;
            } else {
                Log(QStringLiteral("testF:") + ordno5);
                trace += u'd';
                // Every fill of the order waits, in arrival order; its key is
                // not kept, so the replay passes the duplicate filter.
                FProcXOdrs[ordno5].append(x);
                outcome = TOutcome::NotApplied;
            }
            // Reached by a parked F, and by a 6 whose order could not be filed under k5.
            if (!o) return QString();
        }
        o->SetOC(OCOf(A(x, "opencode")));

        const bool twoLeg = !A(x, "ftrid2").isEmpty();
        const QString mktSeq = AText(x, "msgseqnum");
        TDateTime fillTime = 0;
        Currency lastPx, legPx1, legPx2;
        bool qtyOk = false;
        const int lastQty = A(x, "lastqty").trimmed().toInt(&qtyOk);
        // The fields of the fill are read together: if one is missing or does not convert, no
        // match is booked and the key is not kept. The leg prices are needed just when ftrid2
        // names a second leg.
        const bool read = !mktSeq.isEmpty() && ToTimeOfDay(A(x, "transacttime"), fillTime)
                          && ToCurrency(A(x, "lastpx"), lastPx) && qtyOk
                          && (!twoLeg || (ToCurrency(A(x, "leg_px1"), legPx1) && ToCurrency(A(x, "leg_px2"), legPx2)));
        if (!read) {
            trace += u'd';
            outcome = TOutcome::NotApplied;
            return QString();
        }
        const TBS bs1 = BSOf(A(x, "bs1"));
        const TBS bs2 = BSOf(A(x, "bs2"));
        const QString keyTime = TXMat::KeyTime(o->XOdrType(), fillTime);
        // The key under which the match would already be in the order's list. For two legs the
        // second is looked for, since it is added last: when it is there, so is the first.
        const QString known = twoLeg
                                  ? acc->BranchID + keyTime + mktSeq + o->AckNo() + (bs2 == bsBuy ? u'B' : u'S') + u'2'
                                  : acc->BranchID + keyTime + mktSeq + o->AckNo() + (bs1 == bsBuy ? u'B' : u'S') + u'1';
        if (o->XMats->findObject(known)) return QString();

        // A report without a dealt quantity books no match; it goes to DecodeNewXOdr, which adds
        // nothing if the order is already filed.
        if (lastQty < 1) {
            trace += u'g';
            DecodeNewXOdr(acc, x, isShow);
            return QString();
        }
        trace += u'f';
        TXMat* first = nullptr;
        if (twoLeg) {
            auto m1 = std::make_unique<TXMat>(acc, o, fillTime, bs1, legPx1, lastQty, mktSeq);
            m1->SetOC(o->OC());
            // The list takes over the match, and the pointer it gives back is kept for the event
            // below, which is sent once, for the first leg.
            first = o->XMats->AddXMat(std::move(m1));
            auto m2 = TXMat::CreateBy2nd(acc, o, fillTime, bs2, legPx2, lastQty, mktSeq);
            m2->SetOC(o->OC());
            o->XMats->AddXMat(std::move(m2));
        } else {
            auto m = std::make_unique<TXMat>(acc, o, fillTime, bs1, lastPx, lastQty, mktSeq);
            m->SetOC(o->OC());
            first = o->XMats->AddXMat(std::move(m));
        }
        PublishXMatEvent(first, o->XAccFtrOpt, true, isShow ? QStringLiteral("99") : QStringLiteral("1"), !isShow);
        // What an IOC order did not fill at once is gone.
        if (o->OdrLimit() == olIOC && o->QtyXLeft() > 0) {
            trace += u'e';
            // With 4 left after the fill, this records a change from 4 to 0.
            CancelRest(o, fillTime, o->QtyXLeft());
        }
        trace += QStringLiteral(":end");
        return QString();
    }

    if (exectype == u"4" || exectype == u"5" || exectype == u"M" || exectype == u"I") {
        trace += u'h';
        TXOdr* o = findOk(k5);
        // Without an order there is nothing to change; unlike a fill, such a report is not parked,
        // and its key is kept.
        if (!o) return QString();
        // A refused change leaves the order's quantities, price and status alone. A refused query
        // also stores its text on the order, the other kinds just log and show it.
        if (!Accepted(status)) {
            trace += u'j';
            const QString body = Joined({u"(", status, u"):", A(x, "errmsg")});
            const QString prefix = QStringLiteral("委託書號(") + o->AckNo() + u')';
            if (exectype == u"I") {
                o->ErrMsg = QStringLiteral("查詢") + body;
                if (ShowErr) AddErr(prefix + o->ErrMsg);
                Log(prefix + o->ErrMsg);
                if (isShow) PublishXOdrEvent(TOrderEventKind::Changed, o);
            } else {
                const QString what = exectype == u"4"   ? QStringLiteral("刪單失敗:錯誤")
                                     : exectype == u"5" ? QStringLiteral("改量失敗:錯誤")
                                                        : QStringLiteral("改價失敗:錯誤");
                const QString text = prefix + what + body;
                // T10 is logged but not shown to the user.
                if (ShowErr && status != u"T10") AddErr(text);
                Log(text);
            }
            trace += QStringLiteral(":end");
            return QString();
        }
        // A query answer is no change: it neither sets a new order time nor moves the row.
        const bool change = exectype != u"I";
        const TDateTime odrTime = change ? OdrTimeOf(x) : 0;
        // What would be open had nothing been cancelled. With qty 10, 3 dealt and leavesqty 5, w
        // is 7 and l is 5, so a change from 7 to 5 is recorded; a full cancel with leavesqty 0
        // gives 7 to 0.
        const int w = IntOrZero(A(x, "qty")) - o->QtyDealed();
        const int l = IntOrZero(A(x, "leavesqty"));
        // Without a difference there is nothing to record, and a price change does not touch the
        // quantity.
        const bool reduce = exectype != u"M" && w > l;
        const TDateTime chgTime = reduce ? TimeOrRaise(A(x, "transacttime")) : 0;
        const bool removed = change && moveRow(o);
        o->SetErrCode(status.toString());
        o->ErrMsg.clear();
        if (change) {
            o->SetOdrTime(odrTime);
            if (removed) views_->InsertTopRow(o);
            trace += u'i';
        }
        if (exectype == u"M") {
            const QStringView ordtype = A(x, "ordtype");
            // Any other ordtype leaves the price type as it was.
            if (ordtype == u"L") o->SetMktPriceType(mtLimit);
            else if (ordtype == u"M") o->SetMktPriceType(mtMktPrice);
            else if (ordtype == u"R") o->SetMktPriceType(mtScope);
            QString limitText;
            o->SetOdrLimit(LimitOf(A(x, "ordflag"), limitText));
            o->SetOdrLimit_Str(limitText);
            Currency p;
            // A price that does not convert keeps the old one, while the type and limit set above
            // stay changed.
            if (ToCurrency(A(x, "price"), p)) o->SetPrice(p);
            if (isShow) PublishXOdrEvent(TOrderEventKind::Changed, o);
            trace += QStringLiteral(":end");
            return QString();
        }
        // leavesqty already covers earlier cancels, so this one change takes their place; added to
        // them, it would count the same quantity twice.
        if (reduce) ReplaceChanges(o, chgTime, w, l);
    }
    trace += QStringLiteral(":end");
    return QString();
}

// A contract missing from the list is made on the spot, so an order on it can still be built.
TFtr* TXmlReports::FtrOf(const QString& id, const QString& yyyymm, bool log)
{
    if (FtrList)
        if (TFtr* f = FtrList->FindFtr(id, yyyymm)) return f;
    if (log) Log(id + u';' + yyyymm + QStringLiteral(" not found, created"));
    return UnlistedFtr(id, yyyymm);
}

TOpt* TXmlReports::OptOf(const QString& id, const QString& yyyymm, const QString& strikeText, bool call)
{
    // Raised before the lookup: without a readable strike the option cannot be told from its
    // neighbours.
    const Currency strike = CurrencyOrRaise(strikeText, "ftrprc");
    const TCP cp = call ? cpCall : cpPut;
    if (OptList)
        if (TOpt* o = OptList->FindOpt(id, yyyymm, strike, cp)) return o;
    return UnlistedOpt(id, yyyymm, strike, cp);
}

// Makes an order from a report without filing it anywhere, so it can also serve just to work out a
// key. An unreadable quantity or strike raises, an unreadable price or time becomes zero, and an
// unknown system_type gives null.
std::unique_ptr<TXOdr> TXmlReports::BuildXOdr(TXAcc* acc, const QString& x)
{
    const QString sym = AText(x, "sym");
    const QString ordno = AText(x, "ordno");
    const QString opencode = AText(x, "opencode");
    const bool dayTrade = opencode == u"D";
    const int qty = IntOrRaise(A(x, "qty"), "qty");
    const QStringView ordtype = A(x, "ordtype");
    // An empty or unknown ordtype is taken as a limit order.
    const TMktPriceType mpt = ordtype == u"M" ? mtMktPrice : ordtype == u"R" ? mtScope : mtLimit;
    Currency price;
    if (!ToCurrency(A(x, "price"), price)) price = Currency();
    const QString seqNo = SeqNoOf(A(x, "net_seqno"));
    TDateTime odrTime = 0;
    try {
        odrTime = OdrTimeOf(x);
    } catch (const EConvertError&) {
        Log(QStringLiteral("time error transacttime:") + AText(x, "transacttime"));
        odrTime = 0;
    }
    QString limitText;
    const TOdrLimit limit = LimitOf(A(x, "ordflag"), limitText);
    const TBS bs = BSOf(A(x, "bs"));
    const TBS bs1 = BSOf(A(x, "bs1"));
    const TBS bs2 = BSOf(A(x, "bs2"));
    const QString groups = AText(x, "groups"), subacct = AText(x, "subacct"), trader = AText(x, "trader");
    QString id1 = AText(x, "ftrid1"), id2 = AText(x, "ftrid2");
    const QString mth1 = AText(x, "ftrmth1"), mth2 = AText(x, "ftrmth2");
    const QString systemType = SystemTypeOf(x);
    Log(QStringLiteral("Id1:") + id1 + QStringLiteral(";Id2:") + id2);

    std::unique_ptr<TXOdr> o;
    // 20 and 21 lead to futures, 10 and 11 to options; within each, a filled ftrid2 makes it a
    // two-leg order.
    if (systemType == u"20" || systemType == u"21") {
        auto longId = [](QString& id, const char* tag) {
            // Ids of up to two characters are used as they are; longer ones are converted, unless
            // they start with FI.
            if (id.size() <= 2) return;
            const QString old = id;
            if (!id.startsWith(u"FI")) id = NewId3ToId(id).trimmed();
            Log(QString::fromLatin1(tag) + old + QStringLiteral(";FALLid:") + id);
        };
        longId(id1, "Id1:");
        longId(id2, "Id2:");
        Log(id1 + u';' + mth1);
        TFtr* f1 = FtrOf(id1, mth1, true);
        if (!id2.isEmpty()) {
            TFtr* f2 = FtrOf(id2, mth2, false);
            o = TXOdr::CreateNewFtr2Odr(groups, subacct, trader, seqNo, ordno, opencode, acc, sym, bs, f1, f2, qty,
                                        price, limit, dayTrade, mpt);
        } else {
            o = TXOdr::CreateNewFtrOdr(groups, subacct, trader, seqNo, ordno, opencode, acc, bs, f1, qty, price,
                                       dayTrade, mpt, limit);
        }
    } else if (systemType == u"10" || systemType == u"11") {
        TOpt* o1 = OptOf(id1, mth1, AText(x, "ftrprc1"), A(x, "callput1") == u"C");
        if (!id2.isEmpty()) {
            TOpt* o2 = OptOf(id2, mth2, AText(x, "ftrprc2"), A(x, "callput2") == u"C");
            o = TXOdr::CreateNewOpt2Odr(groups, subacct, trader, seqNo, ordno, opencode, acc, sym, bs, bs1, bs2, o1, o2,
                                        qty, price, limit, mtLimit);
        } else {
            o = TXOdr::CreateNewOptOdr(groups, subacct, trader, seqNo, ordno, opencode, acc, bs, o1, qty, price, limit,
                                       mtLimit);
        }
    } else {
        Log(QStringLiteral("DecodeNewXOdr system_type unknown:") + systemType);
        return nullptr;
    }
    o->SetOdrLimit_Str(limitText);
    o->SetSource(GetSourceID(AText(x, "source")));
    o->SetAckNo(ordno);
    o->SetOdrTime(odrTime);
    // A new order has no fills yet, so its whole quantity is open.
    o->SetQtyXLeft(o->Qty());
    o->SetDNTrading(AText(x, "apcode"));
    o->SetSettleDate(AText(x, "billdate"));
    // Needed after creation, because option orders are created as mtLimit whatever ordtype says.
    o->SetMktPriceType(mpt);
    return o;
}

// Builds a full order just for its key and throws it away. The result is empty when the order
// cannot be built for its system_type, and the caller then finds no order.
QString TXmlReports::ReportKeyFail(TXAcc* acc, const QString& x)
{
    // Built the way the failed book files the order the report would make.
    std::unique_ptr<TXOdr> o = BuildXOdr(acc, x);
    return o ? o->KeyFail() : QString();
}

// Builds an order and files it as accepted or failed by its status. False means that it could not
// be built or was already in the book, and in both cases nothing is stored or announced.
bool TXmlReports::DecodeNewXOdr(TXAcc* acc, const QString& x, bool /*isShow*/)
{
    QelLog(Joined({u"DecodeNewXOdr Start=[", Shown(x), u"]"}));
    std::unique_ptr<TXOdr> o = BuildXOdr(acc, x);
    if (!o) return false;
    const QStringView status = A(x, "statuscode");
    TXOdrBooks& books = XOdrBooks();
    TXOdr* odr = nullptr;
    if (Accepted(status)) {
        o->SetErrCode(QStringLiteral("000000"));
        // Worked out while o still owns the order: after the move into the store o is null, and
        // odr is the pointer to use.
        const QString keyOK = o->KeyOK();
        if (books.XOdrsOK.FindXOdr(keyOK)) return false;
        // The store takes ownership and the books get plain pointers. The duplicate test comes
        // first, so an order that is already held is freed with o and does not stay in the store.
        odr = OdrStore().Add(std::move(o));
        books.XOdrsOK.AddXOdr(odr, keyOK);
        odr->SetStatus(osOK);
    } else {
        const QString code = status.trimmed().toString();
        o->SetErrCode(code);
        o->ErrMsg = (A(x, "exectype") == u"I" ? QStringLiteral("查詢(") : QStringLiteral("錯誤(")) + code
                    + QStringLiteral("):") + AText(x, "errmsg");
        if (books.XOdrsFail.FindXOdr(o->KeyFail())) return false;
        // The error is complete on the order before it enters the book and before it is announced
        // below.
        o->SetStatus(osErr);
        odr = OdrStore().Add(std::move(o));
        books.XOdrsFail.AddXOdr(odr);
    }
    // Announced after the order is in its book, so whoever reacts to the events can already find
    // it there.
    PublishFiling(odr);
    PublishXOdrEvent(TOrderEventKind::Changed, odr);
    AnnounceChanges(odr);
    books.XOdrsDisp.AddXOdr(odr);
    QelLog(Joined({u"DecodeNewXOdr End=[", Shown(x), u"]"}));
    return true;
}
