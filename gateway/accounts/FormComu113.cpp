// Stock holdings: the fixed-form query 113 and the XML query 513, and their
// replies into the account's holdings.
#include "model/trading/AccDefs.h"
#include "gateway/accounts/AcctQueryUtil.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "gateway/link/FormComu.h"
#include "common/Header.h"
#include "gateway/link/SessionHeader.h"
#include "model/trading/HoldDefs.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"

using namespace acctq;

namespace {
// Characters of a 113 body before the first holding line; a body of just
// these means no holdings.
constexpr int k113Lead = 21;
// The last quantity starts at character 27 and is 10 wide, so a full line reaches character 36.
constexpr int k113LineMin = 36;
const QString kHoldFailed = QStringLiteral("庫存查詢失敗: ");

// Tells an unreadable quantity apart from a true 0, so that the caller can skip the line instead
// of storing a false zero.
bool ReadQty(const QByteArray& line, int pos, int& out)
{
    bool ok = false;
    out = Field(line, pos, 10).toInt(&ok);
    return ok;
}

// The account's holding of a stock, made when missing.
TAccStk* HoldingOf(TAcc* acc, const QString& stkId)
{
    if (TAccStk* h = acc->AccStks->FindStk(stkId)) return h;
    // The new holding is built first because only then is the stock's own id known. If that id is
    // already filed, the existing holding is returned and the new one is freed with its pointer.
    auto made = std::make_unique<TAccStk>(acc, QString(), stkId);
    // Filed under the stock's own id, which may be written otherwise.
    if (TAccStk* h = acc->AccStks->FindStk(made->StkId())) return h;
    return acc->AccStks->AddAccStk(std::move(made), false);
}

void Subscribe(TAccStk* holding)
{
    // A holding may have no stock behind it; there is then nothing to subscribe to.
    if (!holding->Stk()) return;
    if (IAcctQueryViews* v = Views()) v->SubscribeStk(holding->Stk(), QStringLiteral("4"));
}
} // namespace

// Builds the frame from the holdings marker, not from a parameter, so HoldAsked must run before
// the request is made. With no marker set the result is empty.
QByteArray TfrmComu::Req113()
{
    const TAcc* acc = FQueries.HoldAcc();
    if (!acc) return {};
    THeader h;
    h.setReqNo(QString::fromLatin1(kHoldReqNo));
    h.setBranchId(acc->BranchID);
    // The agent's own pseudo-accounts name the agent too.
    QString accNo = acc->AccNo;
    // For these two accounts the header field holds the seven digits followed directly by the
    // agent id; other accounts go as they are.
    if (accNo == QLatin1String("0000000") || accNo == QLatin1String("8888888")) accNo += Identity.AgentID;
    h.setAccNo(accNo);
    h.setTxId(QStringLiteral("113"));
    h.setRetCode(kRetOK);
    h.setBodyLen(0);
    return GateFrame::Make(ToAnsi(h.Data()));
}

QByteArray TfrmComu::Req513()
{
    // As in Req113, the account comes from the marker, so both request kinds share one holdings
    // slot.
    const TAcc* acc = FQueries.HoldAcc();
    if (!acc) {
        LogToMain(QStringLiteral("ReqGetHold F513Acc nil"));
        return {};
    }
    TReq req = SessionReq(QStringLiteral("513"));
    req.set_branch_id(acc->BranchID);
    req.set_cust_id(acc->AccNo);
    req.set_cust_pass(QString());
    req.addXMLBody(QStringLiteral("qry_type"), QStringLiteral("0"));
    return GateFrame::Make(ToAnsi(req.xmldata()));
}

void TfrmComu::Get113(TAcc* aAcc)
{
    // Without the link nothing is asked, so nothing waits for a reply.
    if (!aAcc || !Settings.PROXY) return;
    // The marker has to stand before the request is queued, because Req113 reads the account from
    // it.
    FQueries.HoldAsked(aAcc);
    GWProXY(GatePort(113));
    // An empty queue, or an empty last entry, means no request was produced. Leaving the marker
    // set would hold back further holdings queries until the time-out.
    if (ProxyQ.isEmpty() || ProxyQ.last().isEmpty()) FQueries.SetHoldAcc(nullptr);
}

void TfrmComu::Get513(TAcc* aAcc)
{
    if (!aAcc || !Settings.PROXY) return;
    FQueries.HoldAsked(aAcc);
    GWProXY(GatePort(513));
    // The same check as in Get113: without a frame in the queue the marker is taken back at once.
    if (ProxyQ.isEmpty() || ProxyQ.last().isEmpty()) FQueries.SetHoldAcc(nullptr);
}

// Reads a 113 reply into the account's queried quantities. Each way out of this method clears the
// marker, since a marker left behind would hold up the next window or automatic query.
void TfrmComu::ProcGet113(const QByteArray& aAns)
{
    const QByteArray reply = IsDemo ? ReadFileBytes(Settings.ExeDir + QStringLiteral("DemoHolds.txt")) : aAns;
    // STX and the header alone make no reply. Stopping here also keeps the header fields and the
    // body cut below within the frame.
    if (reply.size() <= 1 + THeader::Length) {
        LogToMain(QStringLiteral("庫存查詢 Rcvd from APGW < 64"));
        FQueries.SetHoldAcc(nullptr);
        return;
    }
    LogToMain(QStringLiteral("庫存查詢 Rcvd from APGW=") + LogText(reply));
    const QString retCode = RetCode(reply);
    // A refusal is told; the holdings it carries still count.
    if (retCode != kRetOK) ShowMessage(kHoldFailed + EscapeControls(retCode));

    // A live reply is filed by the branch and account in its own header, not by the marker. The
    // demo file stands for whichever account was asked about, so there the marker decides.
    TAcc* acc = IsDemo ? FQueries.HoldAcc() : (AccList() ? AccList()->FindAcc(Branch3(reply), AccNo7(reply)) : nullptr);
    if (!acc) {
        FQueries.SetHoldAcc(nullptr);
        return;
    }
    acc->HoldQueried = true;
    // Here the body runs to the end of the frame, ETX included.
    const QByteArray body = reply.mid(1 + THeader::Length);
    // The comparison is exact because ETX is counted in this body. A body shorter than the lead
    // gives an empty remainder below, so the loop finds no lines.
    if (body.size() == k113Lead) {
        FQueries.SetHoldAcc(nullptr);
        return;
    }
    for (const QByteArray& line : SplitLines(body.mid(k113Lead))) {
        // This also drops the short remainder that holds just ETX after the last line end.
        if (line.size() < k113LineMin) continue;
        int qty[3] = {};
        // The quantities stand at characters 7-16, 17-26 and 27-36. All three must read as numbers
        // before the holding is looked up, so a damaged line changes nothing.
        if (!ReadQty(line, 7, qty[htC]) || !ReadQty(line, 17, qty[htBC]) || !ReadQty(line, 27, qty[htBS])) continue;
        const QString stkId = Field(line, 1, 6);
        if (stkId.isEmpty()) continue;
        TAccStk* holding = HoldingOf(acc, stkId);
        if (!holding) continue;
        Subscribe(holding);
        // The quantities are set, not added: if a stock comes twice in one reply, the later line
        // counts.
        for (int t = htC; t <= htBS; ++t) holding->Holds[size_t(t)].QryQty = qty[t];
        LogToMain(QStringLiteral("TfrmComu.ProcGetHold ") + acc->AccNoName() + QLatin1Char(' ') + stkId
                  + QLatin1Char(' ') + QString::number(qty[htC]) + QLatin1Char(';') + QString::number(qty[htBC])
                  + QLatin1Char(';') + QString::number(qty[htBS]));
    }
    FQueries.SetHoldAcc(nullptr);
}

// The XML counterpart of ProcGet113. Unlike the fixed-form reply, one with a return code other
// than kRetOK stops here and changes no holding.
void TfrmComu::ProcGet513(const QByteArray& aAns)
{
    const QByteArray reply = IsDemo ? ReadFileBytes(Settings.ExeDir + QStringLiteral("local/DemoXmlHolds.txt")) : aAns;
    LogToMain(QStringLiteral("ProcGetHold Processing=[") + LogText(reply) + QLatin1Char(']'));
    TWenloXml xml;
    const QString err = xml.loadfromstring(reply);
    if (!err.isEmpty()) {
        LogToMain(QStringLiteral("513 ") + kHoldFailed + EscapeControls(err));
        FQueries.SetHoldAcc(nullptr);
        return;
    }
    if (xml.retcode() != kRetOK) {
        LogToMain(kHoldFailed + EscapeControls(xml.retmsg()));
        FQueries.SetHoldAcc(nullptr);
        return;
    }
    // The account is found from the branch and customer id the reply carries, each cut to the
    // length the account list is searched with. The marker plays no part in the lookup, even in
    // demo.
    TAcc* acc =
        AccList() ? AccList()->FindAcc(xml.reqbranch_id().left(3), xml.reqcust_id().left(Settings.AccLen)) : nullptr;
    if (!acc) {
        FQueries.SetHoldAcc(nullptr);
        return;
    }
    acc->HoldQueried = true;
    const int count = xml.getretchildcount();
    LogToMain(QStringLiteral("aWenloXml.getretchildcount=") + QString::number(count));
    // The marker is read for the log line before it is cleared. The loop below then has nothing to
    // go through, and the method ends in the ordinary way.
    if (count == 0) {
        const TAcc* asked = FQueries.HoldAcc();
        LogToMain((asked ? asked->AccNo : QString()) + QStringLiteral("無庫存"));
        FQueries.SetHoldAcc(nullptr);
    }
    for (int i = 0; i < count; ++i) {
        // The reply may hold children of other names; they count towards the total but carry no
        // holding.
        if (xml.getretchildname(i) != QLatin1String("stklst")) continue;
        const QString stkId = xml.getretchildvalue(i, QStringLiteral("stock")).trimmed();
        // The holdings list knows no stock id over 6 characters.
        if (stkId.isEmpty() || stkId.size() > 6) continue;
        // A missing or unreadable quantity becomes 0 here, whereas a 113 line with one is skipped
        // whole. Texts "2000", "" and "1000" give 2000, 0 and 1000.
        const int qty[3] = {xml.getretchildvalue(i, QStringLiteral("qtycn")).trimmed().toInt(),
                            xml.getretchildvalue(i, QStringLiteral("qtycr")).trimmed().toInt(),
                            xml.getretchildvalue(i, QStringLiteral("qtydb")).trimmed().toInt()};
        TAccStk* holding = HoldingOf(acc, stkId);
        if (!holding) continue;
        Subscribe(holding);
        for (int t = htC; t <= htBS; ++t) holding->Holds[size_t(t)].QryQty = qty[t];
        holding->Dirty = true;
        holding->Update();
    }
    FQueries.SetHoldAcc(nullptr);
    LogToMain(acc->AccNo + QStringLiteral(" ProcGetHold Processed"));
}
