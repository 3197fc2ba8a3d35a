// Margin and profit and loss (218 or 225), the one-key position
// optimisation (233) and the error detail of a futures order (308).
#include "model/trading/AccDefs.h"
#include "model/trading/XOdrDefs.h"
#include "gateway/accounts/AcctQueryUtil.h"
#include "common/AnsiCodec.h"
#include "gateway/link/FormComu.h"
#include "gateway/link/SessionHeader.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"

using namespace acctq;

namespace {
constexpr int kEdition98 = 98;
// Joins the account number and the text in the single string given to AddXPL. The code lies in
// Unicode's private use area, so it is no standard character.
const QChar kXPLSep(0xF8F8);

// Without the account views the kind letter is dropped and only the text reaches the general error
// list.
void AddErrKind(const QString& kind, const QString& text)
{
    if (IAcctQueryViews* v = Views()) v->AddErrKind(kind, text);
    else AddErr(text);
}

// A header field that does not fit stays blank.
template <typename Set>
void TrySet(Set set)
{
    // Each header field gets its own TrySet call, so a branch that does not fit still lets the
    // account number be set.
    try {
        set();
    } catch (const std::exception&) {
        // A parse fallback: the field stays blank, as the header allows.
    }
}
} // namespace

// Builds the request from the account and date held in FQueries, not from arguments, so GetXPL
// must have stored them first. Edition 98 sends the date as the body, for example 20240105 for 5
// January 2024; edition 0 without EnDMA sends "1"; otherwise the body is empty.
QByteArray TfrmComu::Req218()
{
    QByteArray body;
    if (Product_NO == kEdition98) body = ToAnsi(FormatDateTime(QStringLiteral("yyyymmdd"), FQueries.Date218()));
    else if (Product_NO == 0 && !Settings.EnDMA) body = "1";
    // The length is taken from the encoded bytes, so the body must be complete before the header
    // is made. The function number follows the same test as the port in GetXPL; change both
    // together.
    THeader h = SessionHeader(Settings.XPLfun == 218 ? QStringLiteral("218") : QStringLiteral("225"), int(body.size()));
    if (TXAcc* acc = FQueries.Acc218()) {
        TrySet([&] { h.setBranchId(acc->BranchID); });
        TrySet([&] { h.setAccNo(acc->AccNo); });
    }
    return GateFrame::Make(ToAnsi(h.Data()) + body);
}

// A null account, or one that is not a TXAcc, makes the cast give nullptr, and the header keeps
// what SessionHeader put there. The length of 1 is that of the body "Y".
QByteArray TfrmComu::Req233(TAccObj* aAcc)
{
    THeader h = SessionHeader(QStringLiteral("233"), 1);
    if (TXAcc* acc = dynamic_cast<TXAcc*>(aAcc)) {
        h.setBranchId(acc->BranchID);
        h.setAccNo(acc->AccNo);
    }
    return GateFrame::Make(ToAnsi(h.Data()) + "Y");
}

// Picks one route: EnDMA wins over the proxy settings, then the direct socket serves a site
// without the proxy, then the proxy link. With PROXY and PROXYF on and EnDMA off, nothing is sent.
void TfrmComu::GetXPL(TXAcc* aXAcc, TDateTime aDate)
{
    // Must come before a route is chosen, because Req218 reads the account and date back from
    // here.
    FQueries.SetAcc218(aXAcc, aDate);
    const int port = GatePort(Settings.XPLfun == 218 ? 218 : 225);
    if (Settings.EnDMA) {
        if (IComuXml* xml = GatewayServices().ComuXml.Get())
            xml->GetAcctinfo(aXAcc, QStringLiteral("acctobj,balnobj,baltlist"));
    } else if (!Settings.PROXY) {
        // The direct socket sends the request once it is connected.
        SktGW.Target.Port = quint16(port);
        SktGW.Open();
    } else if (!Settings.PROXYF) {
        GWProXY(port);
    }
}

// The account travels with the call and is not kept in FQueries, as Req233 takes it as its
// argument. Without the proxy link the call does nothing.
void TfrmComu::Get233(TXAcc* aXAcc)
{
    if (Settings.PROXY) GWProXY(GatePort(233), aXAcc);
}

void TfrmComu::Get308(TXOdr* aXOdr)
{
    // The gateway's error-detail query has no request text: nothing is
    // queued, and the person who asked is told so with what the order says.
    if (!Settings.PROXY) return;
    // A null order gives an empty number here, and the message below then has its first line only.
    const QString ackNo = aXOdr ? EscapeControls(aXOdr->AckNo().trimmed()) : QString();
    LogToMain(QStringLiteral("308 not sent: no request text, order ") + ackNo);
    QString text = QStringLiteral("無法查詢委託錯誤明細 (308)");
    if (aXOdr)
        text += QStringLiteral("\r\n  委託書號 : ") + ackNo + QStringLiteral("\r\n  錯誤代號 : ")
                + EscapeControls(aXOdr->ErrCode()) + QStringLiteral("\r\n  錯誤訊息 : ")
                + EscapeControls(aXOdr->ErrMsg);
    ShowMessage(text);
}

// The account is looked up by the branch and number in the reply itself, not by the one stored for
// the query. A refusal, or an account that is not found, adds nothing to the view.
void TfrmComu::ProcGetXPL(const QByteArray& aAns)
{
    LogToMain(QStringLiteral("SktGWRead=") + LogText(aAns));
    const QString retCode = RetCode(aAns);
    TXAcc* acc = nullptr;
    if (retCode != kRetOK)
        // A refusal carries no balance lines.
        Report(QStringLiteral("權益數查詢失敗: ") + EscapeControls(retCode));
    else acc = XAccList() ? XAccList()->FindXAcc(Branch3(aAns), AccNo7(aAns)) : nullptr;
    if (acc) {
        const QByteArray body = Body(aAns);
        if (body.size() != 3) {
            // The first three bytes are cut off before decoding, so the offset counts bytes, not
            // characters.
            QString text = FromAnsi(body.mid(3));
            // Line ends are first reduced to LF and then widened to CR LF. In one step, an
            // existing CR LF would become CR CR LF.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            if (IAcctQueryViews* v = Views()) v->AddXPL(acc->AccNo6 + kXPLSep + text);
        }
    }
    // Reached after a refusal and an unknown account too, so the stored query is cleared whatever
    // the outcome.
    FQueries.SetAcc218(nullptr, 0);
}

void TfrmComu::ProcGet233(const QByteArray& aAns)
{
    const QString code = EscapeControls(RetCode(aAns));
    if (code != kRetOK) {
        LogToMain(QStringLiteral("233 一鍵最佳化失敗: ") + code);
        AddErrKind(QStringLiteral("F"), QStringLiteral("一鍵最佳化失敗:") + code);
        return;
    }
    LogToMain(QStringLiteral("233 一鍵最佳化成功: ") + code);
    // Success is listed unless the views exist and G233Confirm answers false; the log line above
    // is written either way.
    IAcctQueryViews* v = Views();
    // The setting's default lists it.
    if (!v || v->G233Confirm()) AddErrKind(QStringLiteral("F"), QStringLiteral("一鍵最佳化成功 !!"));
}

// The outcome decides who hears of it: a reply that does not load is only logged, a refusal goes
// to the error list as kind "E", and the detail itself is shown as a message.
void TfrmComu::ProcGet308(const QByteArray& aAns)
{
    TWenloXml xml;
    const QString err = xml.loadfromstring(aAns);
    if (!err.isEmpty()) {
        LogToMain(QStringLiteral("308 Error: ") + EscapeControls(err));
        return;
    }
    if (xml.retcode() != kRetOK) {
        AddErrKind(QStringLiteral("E"), QStringLiteral("308失敗!! 原因: ") + EscapeControls(xml.retmsg()));
        return;
    }
    const QString data = QStringLiteral("data");
    ShowMessage(QStringLiteral("  委託書號 : ")
                + EscapeControls(xml.getretnamechildvalue(data, QStringLiteral("ordno")))
                + QStringLiteral("\r\n  錯誤代號 : ")
                + EscapeControls(xml.getretnamechildvalue(data, QStringLiteral("errcode")))
                + QStringLiteral("\r\n  錯誤訊息 : ")
                + EscapeControls(xml.getretnamechildvalue(data, QStringLiteral("errmsg"))));
}
