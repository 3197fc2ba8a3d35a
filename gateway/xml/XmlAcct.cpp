/*
 * Queries futures accounts and turns the replies into fixed-width lines, earlier positions and new
 * accounts. GetAcctinfo queues a request, SendDue builds it when its turn comes and notes in sent_
 * which account each sequence number stands for. Proc802 checks a reply against the last request
 * and hands it to a handler by the names of its child elements; AccOfReply then leads from the
 * reply's number back to the account. The sub-account login goes beside the queue, and its reply
 * fills the account list before the login goes on.
 */
#include "gateway/xml/XmlAcct.h"

#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "common/Currency.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "common/MainThreadCheck.h"
#include "common/PeerLimits.h"
#include "model/core/ProgramState.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "model/core/Services.h"
#include "gateway/session/LoginTexts.h"
#include "gateway/session/SessionGlobals.h"
#include "common/LogUtil.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"
#include "model/trading/XPosDefs.h"

namespace {

// Log lines carry the gateway's text: its control characters are shown, not written.
void Log(const QString& line) { QelLog(EscapeControls(line)); }

constexpr int kSpacingMs = 200;
// Requests whose replies may still come: enough for every account's
// queries of a busy minute.
constexpr int kSentKept = 256;

const QString kRoot = QStringLiteral("root");

QString RowValue(const TWenloXml& xml, const QString& list, int i, const char* att)
{
    return xml.getretnamesubchildvalue(list, i, QLatin1String(att));
}

// The integer part of a decimal text; 0 when it is not a number.
int IntPart(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Cut at the dot before converting, because toInt refuses a text such as "3.0000" as a whole;
    // that one gives 3, and ".5" leaves an empty text and gives 0.
    const int v = t.left(t.indexOf(u'.') < 0 ? t.size() : t.indexOf(u'.')).toInt(&ok);
    return ok ? v : 0;
}

// An empty or unreadable amount counts as zero, so one bad field does not stop a whole line or
// sum.
Currency CurrencyOrZero(const QString& text)
{
    Currency c;
    if (!Currency::tryParse(text.trimmed(), c)) return Currency();
    return c;
}

// Pads an empty value to one blank so that the columns after it keep their place; a longer value
// is not cut.
QString OneChar(const QString& s) { return s.leftJustified(1); }

} // namespace

const QString TXmlAcct::RangePL = QStringLiteral("acctobj,balnobj,baltlist");
// Proc802 runs ProcFtrbestsumlist01 when a reply holds bestsumlist, and that handler reads its
// rows from posilist, so the two are asked for together.
const QString TXmlAcct::RangeHold = QStringLiteral("acctobj,bestsumlist,posilist,posiobj,costobj");

QString FixNum(const QString& aText, int aWidth, int aDec)
{
    const qsizetype dot = aText.indexOf(u'.');
    QString fraction = dot < 0 ? QString() : aText.mid(dot + 1);
    // Surplus decimals are cut, not rounded: "1.239" with two decimals becomes 123. Missing ones
    // are filled with zeros, so "5" becomes 500.
    fraction = fraction.left(aDec).leftJustified(aDec, u'0');
    QString digits = (dot < 0 ? aText : aText.left(dot)) + fraction;
    // The sign is taken off before padding, or the zeros would land in front of it. "-0.5" in 12/4
    // gives the digits 05000, padded to eleven places, and then "-00000005000".
    if (digits.contains(u'-')) {
        digits.remove(u'-');
        return u'-' + digits.rightJustified(aWidth - 1, u'0');
    }
    return digits.rightJustified(aWidth, u'0');
}

QString GetCmdXml(const QString& aText, const QString& aName) { return GetXmlAttr(aText, aName); }

TXmlAcct::TXmlAcct(IXmlAcctHost& host) : host_(host)
{
    // One shot per wait: SendDue starts the timer again when something is still waiting.
    timer_.setSingleShot(true);
    // timer_ is a member and goes with the object, so the captured this is not used after its end.
    QObject::connect(&timer_, &QTimer::timeout, [this] { SendDue(); });
}

// A sub-account is named to the gateway by its group and own number, any other account by its
// company and super account. Both numbers are filled with zeros on the left, so a subacct of "12"
// goes out as "0000012". qelbranch and qelacc carry the program's own names for the account beside
// them.
QString TXmlAcct::AcctinfoElement(TXAcc* acc, const QString& aStyle, const QString& seqNo)
{
    const bool sub = !acc->subacct.isEmpty();
    TReq req(QStringLiteral("cmd"));
    req.addXMLBody(QStringLiteral("cmdtype"), QStringLiteral("cmd"));
    req.addXMLBody(QStringLiteral("cmdname"), QStringLiteral("acctinfo"));
    req.addXMLBody(QStringLiteral("net_seqno"), seqNo);
    req.addXMLBody(QStringLiteral("fcm_no"), acc->fcm_no);
    req.addXMLBody(QStringLiteral("bhno"), (sub ? acc->groups : acc->CompanyID).rightJustified(4, u'0'));
    req.addXMLBody(QStringLiteral("acno"), (sub ? acc->subacct : acc->GetSuperAcc()).rightJustified(7, u'0'));
    req.addXMLBody(QStringLiteral("range"), aStyle);
    req.addXMLBody(QStringLiteral("qelbranch"), acc->BranchID);
    req.addXMLBody(QStringLiteral("qelacc"), acc->AccNo);
    return req.xmldata();
}

// True means that the request was queued, not that it was sent: its account may be gone or the
// route closed by the time its turn comes, and then SendDue logs that and drops it.
bool TXmlAcct::GetAcctinfo(TXAcc* aXAcc, const QString& aStyle)
{
    QEL_ASSERT_MAIN_THREAD();
    if (!aXAcc || !GatewayServices().XmlAcctRoute.Get()) return false;
    // Kept by name: the request is built when its turn comes.
    waiting_.append({aXAcc->BranchID, aXAcc->AccNo, aStyle});
    SendDue();
    return true;
}

// Works through the queue until it is empty or the next request is too early. In the second case
// the timer calls back, and the rest keeps its order.
void TXmlAcct::SendDue()
{
    while (!waiting_.isEmpty()) {
        const int64_t now = UtcNowMs();
        // The INT64_MIN test comes first so that the subtraction cannot overflow before the first
        // request. With the last one built at 1000, a call at 1150 waits 50 ms more; a call at
        // 900, after the clock was set back, counts as due and does not wait for the clock to
        // catch up.
        if (lastBuiltMs_ != INT64_MIN && now - lastBuiltMs_ < kSpacingMs && now >= lastBuiltMs_) {
            timer_.start(int(kSpacingMs - (now - lastBuiltMs_)));
            return;
        }
        const TAsked asked = waiting_.takeFirst();
        TXAcc* acc = XAccList() ? XAccList()->FindXAcc(asked.branch, asked.accNo) : nullptr;
        // A request whose account is gone leaves the queue without using up a time slot, since
        // lastBuiltMs_ is set after this test.
        if (!acc) {
            Log(QStringLiteral("GetAcctinfo account gone:") + asked.branch + asked.accNo);
            continue;
        }
        lastBuiltMs_ = now;
        QString seqNo = host_.NextOdrSeqNo();
        if (seqNo.isEmpty()) seqNo = QStringLiteral("00000000");
        // Noted before SendAcct, so that the reply finds its account however soon it arrives.
        sent_.insert(seqNo, asked);
        sentOrder_.append(seqNo);
        while (sentOrder_.size() > kSentKept) sent_.remove(sentOrder_.takeFirst());
        const QString element = AcctinfoElement(acc, asked.style, seqNo);
        // The route is fetched for each request, because it may have gone since GetAcctinfo saw
        // it.
        IXmlAcctRoute* route = GatewayServices().XmlAcctRoute.Get();
        if (!route) {
            Log(QStringLiteral("GetAcctinfo no route"));
            continue;
        }
        const TXmlAcctPath path = host_.ProxyF() ? TXmlAcctPath::Proxy : TXmlAcctPath::Socket;
        if (!route->SendAcct(element, path) && path == TXmlAcctPath::Socket) Log(QStringLiteral("GetAcctinfo False"));
    }
}

// Goes out at once over the socket, whatever ProxyF says, with no spacing and no sequence number.
// It leaves no entry in sent_; Proc802 knows its reply by the cmdname of the last request.
void TXmlAcct::GetFtrSubacc()
{
    TReq req(QStringLiteral("cmd"));
    req.addXMLBody(QStringLiteral("cmdtype"), QStringLiteral("cmd"));
    req.addXMLBody(QStringLiteral("cmdname"), QStringLiteral("subacclogin"));
    req.addXMLBody(QStringLiteral("idno"), host_.LoginID());
    req.addXMLBody(QStringLiteral("needpassword"), QStringLiteral("2"));
    IXmlAcctRoute* route = GatewayServices().XmlAcctRoute.Get();
    if (!route) return;
    if (!route->SendAcct(req.xmldata(), TXmlAcctPath::Socket)) Log(QStringLiteral("subacclogin False"));
}

// lastSentBytes is the request that the reply is measured against: its cmdname tells a sub-account
// login apart, and its net_seqno must equal the one in the reply.
void TXmlAcct::Proc802(const QByteArray& frame, const QByteArray& lastSentBytes)
{
    QEL_ASSERT_MAIN_THREAD();
    TWenloXml xml;
    xml.setRetname(kRoot);
    const QString err = xml.loadfromstring(frame);
    Log(QStringLiteral("Proc802 Start=[") + LogCut(QByteArrayView(frame)) + u']');
    const QString lastSent = QString::fromUtf8(lastSentBytes);
    const QString status = xml.getretnamechildvalue(QStringLiteral("cmdret"), QStringLiteral("status"));
    // Tested before the load error, so a login reply that could not be read still reaches LoginErr
    // unless its status reads OK, and the login is not left without an answer.
    if (GetCmdXml(lastSent, QStringLiteral("cmdname")) == u"subacclogin" && status != u"OK") {
        host_.LoginErr(QStringLiteral("系統登入失敗 802 !! 原因: ") + status);
        return;
    }
    if (!err.isEmpty()) {
        Log(QStringLiteral("Get802 Error: ") + err);
        return;
    }
    if (status != u"OK") {
        Log(QStringLiteral("Get802 status: NG"));
        return;
    }
    const QString sentNo = GetCmdXml(lastSent, QStringLiteral("net_seqno"));
    const QString retNo = xml.getretnamechildvalue(QStringLiteral("cmdret"), QStringLiteral("net_seqno"));
    // The sub-account login is sent without net_seqno, so its reply passes here when it has none
    // either.
    if (sentNo != retNo) {
        Log(QStringLiteral("Sndseqno <> Retseqno : ") + sentNo + QStringLiteral("<>") + retNo);
        return;
    }
    const int count = xml.getretchildcount();
    bool hasBestSum = false;
    // Searched in a pass of its own, because the loop below needs the answer from its first child
    // on, before it may have reached bestsumlist.
    for (int i = 0; i < count; ++i) hasBestSum = hasBestSum || xml.getretchildname(i) == u"bestsumlist";
    for (int i = 0; i < count; ++i) {
        const QString name = xml.getretchildname(i);
        if (name == u"subacc_datas") {
            Log(QStringLiteral("802 func : ") + name);
            ProcFtrSubacc(xml);
            // A sub-account reply is handled as a whole by one call, so the remaining children are
            // not looked at.
            break;
        }
        if (name == u"baltlist") {
            Log(QStringLiteral("802 func : ") + name);
            ProcFtrbaltlist(xml);
        } else if (name == u"posilist") {
            Log(QStringLiteral("802 func : ") + name);
            ProcFtrposilist(xml);
        }
        if (hasBestSum) {
            Log(QStringLiteral("802 func : bestsumlist"));
            ProcFtrbestsumlist01(xml);
        }
    }
    Log(QStringLiteral("Proc802 End"));
}

TXAcc* TXmlAcct::AccOfReply(const TWenloXml& xml, bool /*byFtrBranch*/) const
{
    // The reply names its request by sequence number, whichever route it took.
    const QString retNo = xml.getretnamechildvalue(QStringLiteral("cmdret"), QStringLiteral("net_seqno"));
    // The entry stays in the table: one reply may hold both posilist and bestsumlist, and each
    // handler looks it up again. A number pushed out by newer requests is treated like an unknown
    // one.
    const auto it = sent_.constFind(retNo);
    if (it == sent_.cend()) {
        Log(QStringLiteral("Sndseqno <> Retseqno : <>") + retNo);
        return nullptr;
    }
    return XAccList() ? XAccList()->FindXAcc(it->branch, it->accNo) : nullptr;
}

// Makes one line for each row of baltlist and then of balnlist. A line has 281 characters as long
// as no value outgrows its field: 3 for the currency, 19 amounts of 14 and the fees in 12.
QStringList TXmlAcct::BalanceLines(const TWenloXml& xml)
{
    QStringList lines;
    for (const QString& list : {QStringLiteral("baltlist"), QStringLiteral("balnlist")}) {
        const bool baln = list == u"balnlist";
        const int n = xml.getretnamesubchildcount(list);
        for (int i = 0; i < n; ++i) {
            auto v = [&](const char* att) { return RowValue(xml, list, i, att); };
            // The flag picks the span variant of the two amounts otamt and mtamt; the other
            // columns do not depend on it.
            const bool span = v("span") == u"Y";
            QString cur;
            if (baln) {
                cur = v("cur");
                if (cur == u"NTT") cur = QStringLiteral("NTD");
                cur = cur.rightJustified(3);
            } else {
                // baltlist rows get a blank currency of the same width, so both kinds of row share
                // one column layout.
                cur = QStringLiteral("   ");
            }
            const Currency fees = CurrencyOrZero(v("mfee")) + CurrencyOrZero(v("mtax")) + CurrencyOrZero(v("vfee"))
                                  + CurrencyOrZero(v("vtax"));
            QString line = cur;
            line += FixNum(v(baln ? "balnuse" : "balnord"), 14, 2);
            line += FixNum(span ? v("otamtspan") : v("otamt"), 14, 2);
            line += FixNum(span ? v("mtamtspan") : v("mtamt"), 14, 2);
            for (const char* att : {"iamt", "oamt", "balnc", "warn", "mustpay", "ybalnc", "mrnetc", "munetc"})
                line += FixNum(v(att), 14, 2);
            // Fees have three implied decimals where the other amounts have two: parts of 20, 12,
            // 5 and 1.5 add up to 38.5 and are written as 000000038500.
            line += FixNum(fees.toString(), 12, 3);
            for (const char* att : {"mrmt", "rrmt", "rmtmkt", "omunetc", "ctamtc", "gdamt", "amtplus", "balnrmt"})
                line += FixNum(v(att), 14, 2);
            if (baln)
                Log(cur + u':' + fees.toString() + u'=' + v("mfee") + u'+' + v("mtax") + u'+' + v("vfee") + u'+'
                    + v("vtax"));
            lines.append(line);
        }
    }
    return lines;
}

// Makes one line of 165 characters for each row, the last fifty of them blank, as long as no value
// outgrows its field. The order and widths of the columns are the format, so a change here must be
// matched where the lines are read.
QStringList TXmlAcct::PositionLines(const TWenloXml& xml)
{
    const QString list = QStringLiteral("posilist");
    QStringList lines;
    const int n = xml.getretnamesubchildcount(list);
    for (int i = 0; i < n; ++i) {
        auto v = [&](const char* att) { return RowValue(xml, list, i, att); };
        // A row with matqty 10, matqtyc 3 and matqtyv 2 leaves 5, written below as 0005.
        const int qty = IntPart(v("matqty")) - IntPart(v("matqtyc")) - IntPart(v("matqtyv"));
        QString line = QStringLiteral("TIM");
        line += (v("ordno") + v("dno")).leftJustified(8);
        line += v("tdate").leftJustified(8);
        line += FixNum(v("matprc"), 12, 4);
        line += OneChar(v("bs"));
        line += v("ftrid").leftJustified(20);
        line += v("ftrmth").leftJustified(6);
        line += FixNum(v("ftrprc"), 12, 4);
        line += OneChar(v("callput"));
        line += QString::number(qty).rightJustified(4, u'0');
        line += FixNum(v("munetc"), 12, 4);
        line += FixNum(v("mu_i020val"), 12, 4);
        line += FixNum(v("mvneto"), 12, 4);
        line += OneChar(v("endc"));
        line += v("cur").leftJustified(3);
        line += QString(50, u' ');
        lines.append(line);
    }
    return lines;
}

void TXmlAcct::ProcFtrbaltlist(const TWenloXml& xml)
{
    Log(QStringLiteral("ProcFtrbaltlist"));
    TXAcc* acc = AccOfReply(xml, false);
    if (!acc) {
        // Without an account the marker is still cleared, so the query does not stay in flight;
        // the window keeps its lines.
        host_.SetF218(nullptr, 0);
        return;
    }
    host_.SetF218(acc, NowUtc8());
    const QStringList lines = BalanceLines(xml);
    Log(lines.join(u'\n'));
    host_.ReloadGridXPL(lines);
}

void TXmlAcct::ProcFtrposilist(const TWenloXml& xml)
{
    Log(QStringLiteral("ProcFtrposilist"));
    TXAcc* acc = AccOfReply(xml, false);
    if (!acc) {
        host_.SetF219(nullptr);
        return;
    }
    host_.SetF219(acc);
    host_.ReloadGridXHolds(acc, PositionLines(xml));
    if (IRTXHoldsView* rt = Services().RTXHoldsView.Get())
        if (rt->XAcc() == acc) rt->SetDirty(true);
}

// Rebuilds the account's earlier matches from the posilist rows, contract by contract. Rows of the
// current trading date, rows with nothing left and rows whose contract is not listed are passed
// over.
void TXmlAcct::ProcFtrbestsumlist01(const TWenloXml& xml)
{
    Log(QStringLiteral("ProcFtrbestsumlist01"));
    TXAcc* acc = AccOfReply(xml, true);
    if (!acc) {
        Log(QStringLiteral("213 : ") + xml.getretnamechildvalue(QStringLiteral("acctobj"), QStringLiteral("acno"))
            + QStringLiteral(" nil"));
        host_.SetF213(nullptr);
        return;
    }
    host_.SetF213(acc);
    TXAccFtrOpts* positions = acc->XAccFtrOpts.get();
    // All old matches go before any row is added, so handling the same reply again gives the same
    // matches instead of doubling them, and a contract missing from the reply ends up without any.
    if (positions)
        for (qsizetype i = 0; i < positions->count(); ++i)
            if (TXAccFtrOpt* p = positions->GetXAccFtrOpt(i)) p->OldXMats.Clear();

    const QString tradingDate = FormatDateTime(QStringLiteral("yyyymmdd"), TradingDate);
    const QString list = QStringLiteral("posilist");
    const int n = xml.getretnamesubchildcount(list);
    for (int i = 0; i < n; ++i) {
        auto v = [&](const char* att) { return RowValue(xml, list, i, att); };
        // Both sides are yyyymmdd texts, so comparing them as text orders them by date: 20240105
        // comes before 20240108.
        if (!(v("tdate") < tradingDate)) continue;
        if (host_.Billdate213() && Last1 < v("billdate")) continue;
        const int qty = IntPart(v("matqty")) - IntPart(v("matqtyv"));
        // A row with matqty 3 and matqtyv 3 has nothing left and would add an empty match.
        if (qty == 0) continue;
        const Currency price = CurrencyOrZero(v("matprc"));
        const QString callput = v("callput");
        TQuote* quote = nullptr;
        // F marks a future. Any other value is looked up as an option, a call for C and a put for
        // the rest.
        if (callput != u"F") {
            if (OptList)
                quote = OptList->FindOpt(v("ftrid"), v("ftrmth"), CurrencyOrZero(v("ftrprc")),
                                         callput == u"C" ? cpCall : cpPut);
        } else if (FtrList) {
            const QString id = v("ftrid");
            quote = FtrList->FindFtr(NewId3ToId(id).trimmed(), v("ftrmth"));
            // An id not found in its converted form gets a second try with FI in front, unless it
            // already starts that way.
            if (!quote && !id.startsWith(u"FI")) quote = FtrList->FindFtr(QStringLiteral("FI") + id, v("ftrmth"));
        }
        if (!quote) {
            Log(QStringLiteral("213 未平倉 Not Assigneed xml:") + QString::number(i));
            continue;
        }
        if (!acc->XAccFtrOpts) acc->XAccFtrOpts = std::make_unique<TXAccFtrOpts>();
        TXAccFtrOpt* pos = acc->XAccFtrOpts->Obtain(acc, quote);
        Log(QStringLiteral("=>:") + v("billdate") + QStringLiteral(" ; ") + v("apcode") + QStringLiteral(" ; ")
            + v("ordno"));
        pos->OldXMats.AddOldXMat(
            std::make_unique<TOldXMat>(v("bs") == u"B" ? bsBuy : bsSell, qty, price, QString(), QString()));
        pos->SetAPDirty(true);
        pos->Update();
    }
    // Clears the marker set above, now that the reply has been worked through.
    host_.SetF213(nullptr);
    Log(QStringLiteral("213 rsp processed ") + QString::number(n) + QStringLiteral(" records"));
    if (IRTXHoldsView* rt = Services().RTXHoldsView.Get())
        if (rt->XAcc() == acc) rt->SetDirty(true);
}

// Makes an account of each row that belongs to the login's sub-trader, or of every row when that
// field is empty, and then lets the login go on or fail.
void TXmlAcct::ProcFtrSubacc(const TWenloXml& xml)
{
    Log(QStringLiteral("ProcFtrSubacc"));
    const QString list = QStringLiteral("subacc_datas");
    const QString subTrader = host_.SubTrader();
    TXAccList* accs = XAccList();
    const int n = xml.getretnamesubchildcount(list);
    // Held to the accounts' bound before one is made: every account costs
    // books and queries for the whole run.
    if (n > peerlimits::kMaxLoginAccounts) {
        const QString why = QStringLiteral("系統登入失敗 802 !! 原因: 子帳號超過上限 %1 (%2)")
                                .arg(peerlimits::kMaxLoginAccounts)
                                .arg(n);
        Log(why);
        host_.LoginErr(why);
        return;
    }
    for (int i = 0; i < n; ++i) {
        auto v = [&](const char* att) { return RowValue(xml, list, i, att); };
        if (!subTrader.isEmpty() && subTrader != v("trader")) continue;
        auto acc = std::make_unique<TXAcc>();
        acc->CompanyID = v("bkno");
        acc->BranchID = QStringLiteral("098");
        // The sub-account number is appended to the padded account: dealacct 12345 with subacct 01
        // gives 001234501, and AccNo6 is then 001234.
        acc->AccNo = v("dealacct").rightJustified(7, u'0') + v("subacct");
        acc->AccNo6 = acc->AccNo.left(6);
        acc->SetName(v("subacctname"));
        acc->ID = v("idno");
        acc->trader = v("trader");
        acc->subacct = v("subacct");
        acc->groups = v("groups");
        acc->fcm_no = host_.Fcm_no(acc->BranchID);
        // An account already in the list is kept and the new one is freed by its unique_ptr, so a
        // repeated reply or row adds nothing.
        if (!accs || accs->FindXAcc(acc->BranchID, acc->AccNo)) continue;
        // The program frees the accounts of its lists.
        accs->AddXAcc(acc.release());
    }
    Log(QStringLiteral("XAccList count:") + QString::number(accs ? accs->count() : 0));
    // The login fails when neither the futures nor the other account list holds an account; one
    // account in either is enough to go on.
    if ((!accs || accs->count() == 0) && (!AccList() || AccList()->count() == 0)) {
        host_.LoginErr(kNoAccounts);
        return;
    }
    host_.CreateExeLogin01();
}
