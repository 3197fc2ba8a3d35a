// The foreign-futures account query: the "hacctinfo" command and its
// "hcmdret" reply with balances and holding records.
#include "model/trading/AccDefs.h"
#include "gateway/accounts/AcctQueryUtil.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "model/market/ExFtrDefs.h"
#include "gateway/link/FormComu.h"
#include "gateway/link/GateFrame.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"
#include "model/trading/XPosDefs.h"

using namespace acctq;

namespace {
const QString kNoSeqNo = QStringLiteral("00000000");

// Writes one attribute with a closing space. The value goes in unescaped, so it must hold no
// quote; GetCmdXml further counts on values without spaces or equals signs.
QString Attr(const QString& name, const QString& value)
{
    return name + QStringLiteral("='") + value + QStringLiteral("' ");
}

// Unreadable or empty text counts as zero, so one bad amount does not stop the rest of the reply.
Currency DecimalOr0(const QString& text)
{
    Currency c;
    return Currency::tryParse(text.trimmed(), c) ? c : Currency();
}

// The whole part of a quantity text ("3.000" is 3); 0 when not a number.
int WholeQty(const QString& text) { return text.section(QLatin1Char('.'), 0, 0).trimmed().toInt(); }

// Takes exactly eight digits that form a real date: "20240315" is accepted, while "20240230" and
// "2024315" give the fallback.
TDateTime TDateOr(const QString& ymd, TDateTime fallback)
{
    if (ymd.size() != 8) return fallback;
    bool ok[3];
    const int y = ymd.left(4).toInt(&ok[0]), m = ymd.mid(4, 2).toInt(&ok[1]), d = ymd.mid(6, 2).toInt(&ok[2]);
    return ok[0] && ok[1] && ok[2] && IsValidDate(y, m, d) ? EncodeDate(y, m, d) : fallback;
}
} // namespace

// Picks an attribute's value out of a command text written by GethAcctinfo. For qelbranch in
// "qelbranch='F01' qelacc='1234567' " the part between the first two equals signs is "'F01'
// qelacc"; its first word without quotes is F01.
QString TfrmComu::GetCmdXml(const QString& aText, const QString& aName)
{
    // The first occurrence of the name counts, even inside a longer word or a value, so the names
    // asked for must not appear earlier in the command.
    const qsizetype at = aText.indexOf(aName);
    if (at < 0) return {};
    const QString rest = aText.mid(at + aName.size());
    return rest.section(QLatin1Char('='), 1, 1).trimmed().section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('\''));
}

// Sends one foreign-account query and notes it as pending, so that Proc862 can match the reply.
// The result is the frame, empty when nothing was asked.
QByteArray TfrmComu::GethAcctinfo(TXAcc* aXAcc, const QString& aStyle)
{
    // Without the link nothing leaves, so nothing waits for a reply.
    if (!aXAcc || !Settings.PROXY) return {};
    // A query is no order: without a number (before the first block is in)
    // it goes under zeros, and nobody is told an order number is missing.
    QString seqNo = TakeOdrSeqNo();
    if (seqNo.isEmpty()) seqNo = kNoSeqNo;
    // The superior account is filled with zeros to seven characters, so "12345" goes as "0012345";
    // a longer one is not cut. The two qel attributes carry our own branch and account, which
    // Proc862 reads back in demo.
    const QString elem =
        QStringLiteral("<hcmd ") + Attr(QStringLiteral("cmdtype"), QStringLiteral("cmd"))
        + Attr(QStringLiteral("cmdname"), QStringLiteral("hacctinfo")) + Attr(QStringLiteral("net_seqno"), seqNo)
        + Attr(QStringLiteral("fcm_no"), Settings.HAcctFcmNo) + Attr(QStringLiteral("bhno"), Settings.HAcctBhno)
        + Attr(QStringLiteral("acno"), aXAcc->GetSuperAcc().rightJustified(7, QLatin1Char('0')))
        + Attr(QStringLiteral("range"), aStyle) + Attr(QStringLiteral("qelbranch"), aXAcc->BranchID)
        + Attr(QStringLiteral("qelacc"), aXAcc->AccNo) + QStringLiteral("/>");
    // Holds the latest command only. Proc862 uses it for the demo account and for the log line on
    // an unmatched number, never to place a live reply.
    FLastExHoldCmd = elem;
    // Each command is answered under its own number; several may be out.
    FExHoldCmds.append(TExHoldCmd{seqNo, aXAcc->BranchID, aXAcc->AccNo, UtcNowMs()});
    // The pending entry is already in the list at this point, so a reply cannot arrive ahead of
    // it.
    const QByteArray frame = GateFrame::Make(ToAnsi(elem));
    SendOnProxy(frame, QStringLiteral("Req sent to APGW(hacctinfo)= ") + EscapeControls(elem));
    return frame;
}

// Decides which account a reply belongs to. A status other than OK comes first; then an account
// passed in aFor, the last command in demo, and otherwise the pending command with the reply's
// number.
void TfrmComu::Proc862(const QByteArray& aAns, TXAcc* aFor)
{
    LogToMain(QStringLiteral("Proc862 Start=[") + LogText(aAns) + QLatin1Char(']'));
    TWenloXml xml(true);
    xml.setRetname(QStringLiteral("root"));
    const QString err = xml.loadfromstring(aAns);
    if (!err.isEmpty()) {
        LogToMain(QStringLiteral("Get802 Error: ") + EscapeControls(err));
        return;
    }
    const QString cmdret = QStringLiteral("hcmdret");
    const QString retSeqNo = xml.getretnamechildvalue(cmdret, QStringLiteral("net_seqno"));
    qsizetype pending = -1;
    // Entries are appended as they are sent, so the first match is the oldest one under that
    // number.
    for (qsizetype i = 0; i < FExHoldCmds.size() && pending < 0; ++i)
        if (FExHoldCmds.at(i).NetSeqNo == retSeqNo) pending = i;

    if (xml.getretnamechildvalue(cmdret, QStringLiteral("status")) != QLatin1String("OK")) {
        LogToMain(QStringLiteral("Get802 status: NG"));
        // The failed command leaves the list here; otherwise the time-out would log it a second
        // time. A failure that matches no pending command is logged without an account.
        if (pending >= 0) {
            const TExHoldCmd cmd = FExHoldCmds.takeAt(pending);
            Report(QStringLiteral("海期帳務查詢失敗: ") + cmd.AccNo);
        }
        return;
    }
    // An account named by the caller settles the matter, whatever number the reply carries.
    if (aFor) {
        ProcFtrhposilist(xml, aFor->BranchID, aFor->AccNo);
        return;
    }
    if (IsDemo) {
        ProcFtrhposilist(xml, GetCmdXml(FLastExHoldCmd, QStringLiteral("qelbranch")),
                         GetCmdXml(FLastExHoldCmd, QStringLiteral("qelacc")));
        return;
    }
    // Without a matching entry the account is unknown, so the records are dropped and the
    // positions stay as they were.
    if (pending < 0) {
        // A reply to no command still out (answered, or given up).
        LogToMain(QStringLiteral("Sndseqno <> Retseqno : ") + GetCmdXml(FLastExHoldCmd, QStringLiteral("net_seqno"))
                  + QStringLiteral("<>") + EscapeControls(retSeqNo));
        return;
    }
    // Taking the entry out before the records are filed means a second reply under the same number
    // finds nothing, unless another command is out under it.
    const TExHoldCmd cmd = FExHoldCmds.takeAt(pending);
    ProcFtrhposilist(xml, cmd.Branch, cmd.AccNo);
}

// Replaces the account's foreign balances and holding records with those of the reply. The branch
// and account come from the command, since the account is looked up anew and may not be found.
void TfrmComu::ProcFtrhposilist(const TWenloXml& aXml, const QString& aBranch, const QString& aAccNo)
{
    LogToMain(QStringLiteral("ProcFtrhposilist"));
    TXAcc* acc = XAccList() ? XAccList()->FindXAcc(aBranch, aAccNo) : nullptr;
    if (!acc) {
        LogToMain(QStringLiteral("not aXAcc"));
        return;
    }
    const QString baltlist = QStringLiteral("hbaltlist");
    for (int i = 0, n = aXml.getretnamesubchildcount(baltlist); i < n; ++i) {
        if (aXml.getretnamesubchildname(baltlist, i) != QLatin1String("hbaltobj")) continue;
        // Only the balance object in this currency fills the account's figures. If several match,
        // the last one stays; if none does, the earlier figures remain.
        if (aXml.getretnamesubchildvalue(baltlist, i, QStringLiteral("cur")) != QLatin1String("NTT")) continue;
        const auto v = [&](const char* att) {
            return DecimalOr0(aXml.getretnamesubchildvalue(baltlist, i, QString::fromLatin1(att)));
        };
        acc->ExXPL_balnord = v("balnord");
        acc->ExXPL_baln = v("baln");
        // The fee is taken off the net amount: 50000 with a fee of 1200 is stored as 48800.
        acc->ExXPL_mrnet = v("mrnet") - v("mfee");
    }

    // The reply holds every record: the foreign positions start again.
    for (qsizetype i = 0; i < acc->XAccFtrOpts->count(); ++i)
        if (TXAccFtrOpt* p = acc->XAccFtrOpts->GetXAccFtrOpt(i))
            if (dynamic_cast<TExFtr*>(p->FtrOpt())) p->ExHoldRecs.Reset();

    // The reset above must come before this loop. A foreign position with no record in the reply
    // then ends up empty instead of keeping its old records.
    const QString posilist = QStringLiteral("hposilist");
    for (int i = 0, n = aXml.getretnamesubchildcount(posilist); i < n; ++i) {
        if (aXml.getretnamesubchildname(posilist, i) != QLatin1String("hposiobj")) continue;
        const auto v = [&](const char* att) {
            return aXml.getretnamesubchildvalue(posilist, i, QString::fromLatin1(att));
        };
        // What is still open is the matched quantity less the two others: "5.000", "2.000" and
        // "1.000" leave 2. A record that comes to 0 is closed and is skipped.
        const int qty = WholeQty(v("matqty")) - WholeQty(v("matqtyc")) - WholeQty(v("matqtyv"));
        if (qty == 0) continue;
        const QString id = v("excode") + v("ftrid");
        const QString month = v("ftrmth");
        // The product id joins the exchange code and the contract id with nothing between them. An
        // unknown product costs only its own record.
        TExFtr* product = ExFtrList ? ExFtrList->FindExFtr(id, month) : nullptr;
        if (!product) {
            LogToMain(QStringLiteral("不存在商品 : ") + EscapeControls(id) + QLatin1Char(';') + EscapeControls(month));
            continue;
        }
        TXAccFtrOpt* pos = acc->XAccFtrOpts->Obtain(acc, product);
        if (!pos) continue;
        // A missing or invalid trade date falls back to the current time, and any side other than
        // B is taken as a sale.
        pos->ExHoldRecs.AddRec(pos, TDateOr(v("tdate"), NowUtc8()), v("ordno"), v("cur"),
                               v("dtrade") == QLatin1String("Y"), v("bs") == QLatin1String("B") ? bsBuy : bsSell, qty,
                               DecimalOr0(v("matprc")));
    }

    if (IAcctQueryViews* views = Views()) {
        views->UpdateExXPL(acc);
        // The grid is reloaded only if it shows this account; in demo it is reloaded in any case.
        if (IsDemo || views->XExHoldsAcc() == acc) views->ReloadGridXExHolds();
    }
}
