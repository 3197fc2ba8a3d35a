// The login: the requests 007, 077 and 001, the login reply 077 with the
// accounts it creates, the 001 replies (the second login step and the
// certificate logins) and the IP-echo query.
#include <QFile>
#include "common/LogUtil.h"
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include "common/PeerLimits.h"
#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "gateway/link/FormComu.h"
#include "gateway/link/SessionHeader.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "gateway/session/LoginTexts.h"
#include "gateway/session/SessionGlobals.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "common/WenloXml.h"

namespace {
const QString kLoginFailed = QStringLiteral("系統登入失敗!! 原因: ");
const QString kReloginFailed = QStringLiteral("重新登入失敗!! 原因: ");
const QString k007NoAccounts = QStringLiteral("007 登入回覆不含帳號資料，請改用 077 登入 (En077=1)");
const QString kTooManyAccounts = QStringLiteral("077 所屬帳號超過上限 %1 ... ");

// Elements inside the answer's account list, counted on its bytes up to
// one past stopAt.
qsizetype RawAccountCount(const QByteArray& ans, qsizetype stopAt)
{
    const qsizetype open = ans.indexOf("<acclst");
    if (open < 0) return 0;
    // Without a closing tag the count runs to the end of the answer, so a list that was cut short
    // is still bounded.
    qsizetype end = ans.indexOf("</acclst", open);
    if (end < 0) end = ans.size();
    qsizetype n = 0;
    // Starts behind the list's own tag and skips closing tags, comments and declarations. Nested
    // elements count as well. With stopAt 3 and ten accounts the loop ends at 4, enough for the
    // caller to see the excess.
    for (qsizetype at = ans.indexOf('<', open + 1); at >= 0 && at < end && n <= stopAt; at = ans.indexOf('<', at + 1)) {
        const char next = at + 1 < ans.size() ? ans.at(at + 1) : '\0';
        if (next != '/' && next != '!' && next != '?') ++n;
    }
    return n;
}
const QString kCheckingPassword = QStringLiteral("檢核登入密碼.....");
const QString kRetOK = QStringLiteral("000000");
const QString kIpEchoAgent = QStringLiteral("Mozilla/3.0 (compatible; Indy Library)");
const QString kIpEchoAccept = QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
// No IP-echo answer is longer; a longer one is not read.
constexpr qint64 kIpEchoMaxBytes = 4096;
// How much of a refused IP-echo answer the log shows.
constexpr qsizetype kIpEchoShown = 64;

bool Is001Accepted(const QString& code)
{
    return code == kRetOK || code == QLatin1String("000002") || code == QLatin1String("001003");
}

ISessionShell* SShell() { return GatewayServices().SessionShell.Get(); }

QString FieldOf(const QDomElement& e, const char* name) { return e.attribute(QString::fromLatin1(name)); }

// A login ID names a file of the program folder: nothing in it may lead
// out of the folder.
bool UsableInFileName(const QString& id)
{
    // An empty ID is refused too, since it would leave the bare name DispAccs.txt.
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) && id != u".."
           && id != u".";
}

// The accounts to show, one number per line. An empty result means no filter, so a file that is
// absent or holds only blank lines shows every account. Trimming also takes off the CR of a line
// end.
QStringList AccountFilter(const QString& exeDir, const QString& loginID)
{
    QStringList filter;
    if (!UsableInFileName(loginID)) return filter;
    QFile f(exeDir + loginID + QStringLiteral("DispAccs.txt"));
    if (!f.open(QIODevice::ReadOnly)) return filter;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QString acc = FromAnsi(line).trimmed();
        if (!acc.isEmpty()) filter.append(acc);
    }
    return filter;
}

// Any other mark, or none, counts as mdN.
TMarkDayTrade MarkDayTradeOf(const QString& daytrade)
{
    const QString t = daytrade.trimmed();
    if (t == u"A") return mdX;
    if (t == u"Y") return mdY;
    return mdN;
}

// Files the account; a second account under a key is not kept.
bool AddStkAcc(TAcc* acc)
{
    // Whether the list took the account shows only in its count. After false the account is
    // deleted, so callers copy what they still need beforehand.
    TAccList* list = AccList();
    const qsizetype before = list ? list->count() : 0;
    if (list) list->AddAcc(acc);
    if (list && list->count() != before) return true;
    delete acc;
    return false;
}

// The list takes the account and frees a duplicate itself.
bool AddFtrAcc(TXAcc* acc)
{
    // Either way the caller gives the account up: it must be filled in completely before the call
    // and not touched after it.
    if (TXAccList* list = XAccList()) return list->AddXAcc(acc);
    delete acc;
    return false;
}

// Only a dotted IPv4 address may stand for the customer in a request.
bool IsDottedIPv4(const QString& text)
{
    // The pattern lets through groups up to 999; the loop below limits each to 255.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return false;
    for (int i = 1; i <= 4; ++i)
        if (m.captured(i).toInt() > 255) return false;
    return true;
}
} // namespace

// Creates the queue of accounts waiting for their 001 and prepares the two one-second timers
// without starting them. FELoginAccs owns the queue and ELoginAccs only points to it.
void TfrmComu::InitSession()
{
    FELoginAccs = std::make_unique<TAccObjList>();
    ELoginAccs = FELoginAccs.get();
    AutoQry001Timer.setInterval(1000);
    connect(&AutoQry001Timer, &QTimer::timeout, this, &TfrmComu::AutoQry001TimerTimer);
    TimerTimeout.setInterval(1000);
    connect(&TimerTimeout, &QTimer::timeout, this, &TfrmComu::TimerTimeoutTimer);
}

void TfrmComu::AddProgress(const QString& text)
{
    if (ISessionShell* s = SShell()) s->LoginStatusAddProgress(text);
    else LogToMain(QStringLiteral("frmLoginStatus : ") + text);
}

// With a session shell the failure is the shell's to handle. Without one the step list is set to
// srErr here, so that it does not go on after a failed login.
void TfrmComu::LoginErr(const QString& text)
{
    if (ISessionShell* s = SShell()) {
        s->LoginErr(text);
        return;
    }
    LogToMain(QStringLiteral("LoginErr ") + text);
    AddErr(text);
    NextState(srErr);
}

void TfrmComu::SetLoginIdentity()
{
    if (ISessionShell* s = SShell()) s->SetLoginIdentity(Identity);
}

// Two ways to load the day's files: the step list, which TimerTimeoutTimer or another caller of
// RunExeLogin then moves on, or the loader behind the session shell.
void TfrmComu::StartBaseDataLoading()
{
    if (Settings.OldGetFile) {
        CreateExeLogin01();
        return;
    }
    if (ISessionShell* s = SShell()) s->GoGetAllFile();
    else LogToMain(QStringLiteral("GoGetAllFile: no loader window"));
}

// ---- Requests ------------------------------------------------------------------

QByteArray TfrmComu::Req007()
{
    // An empty request while 077 is the login in use. With the second step this one carries PW007
    // as its password and the body "1"; Req001Login carries the password of the login.
    if (Settings.En077) return {};
    ISessionShell* s = SShell();
    const bool secondStep = Settings.QELLoginType == 1;
    const THeader h =
        SessionHeader(QStringLiteral("007"), 1, s ? s->LoginBranchID() : QString(), s ? s->LoginID() : QString(),
                      secondStep ? Settings.PW007 : (s ? s->LoginPW() : QString()));
    return GateFrame::Make(ToAnsi(h.Data()) + (secondStep ? "1" : "0"));
}

QByteArray TfrmComu::Req077()
{
    ISessionShell* s = SShell();
    const QString pw = s ? s->LoginPW() : QString();
    TReq req = SessionReq(QStringLiteral("077"));
    // Escaped, so no ID or password can end its attribute early.
    req.set_cust_id(XmlEscape(s ? s->LoginID() : QString()));
    // The edition decides how the password travels: escaped for 0 and 3, as an MD5 text for 4,
    // which needs no escaping because it is hex digits. For the others no password is set here.
    switch (Product_NO) {
    case 0:
        req.set_cust_pass(XmlEscape(pw));
        req.addXMLBody(QStringLiteral("login_sys"), QStringLiteral("ZOB"));
        break;
    case 3: req.set_cust_pass(XmlEscape(pw)); break;
    case 4: req.set_cust_pass(MD5Hex(pw)); break;
    default: break;
    }
    req.addXMLBody(QStringLiteral("login_type"),
                   Settings.QELLoginType == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    return GateFrame::Make(ToAnsi(req.xmldata()));
}

// The 001 of the second login step. The body is "0" and 15 blanks where Req001 has the external
// address, together the 16 characters the header announces.
QByteArray TfrmComu::Req001Login(const QString& aID, const QString& aPW)
{
    const THeader h = SessionHeader(QStringLiteral("001"), 16, QStringLiteral("   "), aID.trimmed(), aPW);
    return GateFrame::Make(ToAnsi(h.Data()) + "0" + QByteArray(15, ' '));
}

// The 001 of a certificate login, built from the account Get001 has set; empty when there is none.
// Four groups of three digits and three dots make 15 characters, so the longest address fits the
// field.
QByteArray TfrmComu::Req001()
{
    if (!F001Acc) return {};
    const THeader h = SessionHeader(QStringLiteral("001"), 16, F001Acc->BranchID, F001Acc->AccNo, F001Acc->epwd);
    return GateFrame::Make(ToAnsi(h.Data()) + "0" + FixWidthA(ToAnsi(ExternalIP), 15));
}

// A demo without a demo server asks nothing. On the proxy path the port follows the request in
// use, 77 or 7.
void TfrmComu::LoginCheck()
{
    if (IsDemo && !IsDemoServer) return;
    AddProgress(kCheckingPassword);
    if (Settings.PROXY) GWProXY(Settings.En077 ? GatePort(77) : GatePort(7));
}

// ---- The login reply -------------------------------------------------------------

void TfrmComu::Proc077(const QByteArray& aAns)
{
    // Counted on the bytes: a list past the bound is refused before it is parsed.
    if (RawAccountCount(aAns, peerlimits::kMaxLoginAccounts) > peerlimits::kMaxLoginAccounts) {
        const QString why = kTooManyAccounts.arg(peerlimits::kMaxLoginAccounts);
        LogToMain(why);
        // After login a list that is too long is only an error and the accounts in force stay.
        // During login the time-out is stopped first, since the answer has come.
        if (Logined() && !IsDemo) {
            AddErr(why);
            return;
        }
        if (ISessionShell* s = SShell()) s->StopLoginTimeOut();
        LoginErr(why);
        return;
    }
    // In demo mode a repeated reply is worked through again, down to the Logined test near the
    // end.
    if (Logined() && !IsDemo) {
        // A new connection logged in again: only a refusal is news.
        LogToMain(QStringLiteral("077 已登入 ... "));
        TWenloXml again;
        again.loadfromstring(aAns);
        if (again.retcode() != kRetOK) {
            const QString why = kReloginFailed + EscapeControls(again.retmsg());
            LogToMain(why);
            AddErr(why);
        }
        return;
    }
    if (ISessionShell* s = SShell()) s->StopLoginTimeOut();
    TWenloXml xml;
    const QString err = xml.loadfromstring(aAns);
    // A text that does not parse is only logged; the test of the return code below decides what
    // happens.
    if (!err.isEmpty()) LogToMain(QStringLiteral("GetGateFunc Error: ") + MaskForLog(err));

    const QString retcode = xml.retcode();
    // With a count of 0 this block is passed by. The 001 goes out only at a count of exactly 1,
    // after one accepted reply. The block then raises the count even if the new reply is refused,
    // so a further reply does not send it again.
    if (Settings.PROXY && FLoginCnt != 0) {
        LogToMain(QStringLiteral("FLoginCnt=") + QString::number(FLoginCnt) + QStringLiteral("(原因:")
                  + EscapeControls(xml.retmsg()) + QLatin1Char(')'));
        if (Settings.QELLoginType == 1 && FLoginCnt == 1 && retcode == kRetOK && Product_NO == 0) {
            ISessionShell* s = SShell();
            const QByteArray req = Req001Login(s ? s->LoginID() : QString(), s ? s->LoginPW() : QString());
            SendOnProxy(req, QStringLiteral("Req sent to APGW=") + FromAnsi(MaskForLog(QByteArrayView(req))));
        }
        ++FLoginCnt;
    }
    if (retcode != kRetOK) {
        LoginErr(kLoginFailed + EscapeControls(xml.retmsg()));
        return;
    }
    ++FLoginCnt;

    Identity = TLoginIdentity();
    Identity.CompanyID = Settings.CompanyID;
    // A starting value: edition 98 takes the branch from the reply just below, the others from
    // their stock accounts further down.
    Identity.BranchID = QStringLiteral("000");
    Identity.AgentID = xml.reqcust_id();
    Identity.AgentName = xml.getretvalue(QStringLiteral("username"));
    Identity.ID = xml.reqcust_id();
    const bool ed98 = Product_NO == 98;
    if (ed98) {
        Identity.CompanyID = xml.getretvalue(QStringLiteral("companyid"));
        Identity.BranchID = xml.getretvalue(QStringLiteral("branchid"));
        Identity.AgentName = xml.getretvalue(QStringLiteral("agentname"));
    }
    SetLoginIdentity();

    // The branch of the login may have servers of its own.
    if (Settings.Globals) {
        const TWenloIni& ini = *Settings.Globals;
        // Except in edition 98 the branch is still "000" at this point, so the section read is
        // Branch000.
        const QString section = QStringLiteral("Branch") + Identity.BranchID;
        // An entry the section lacks keeps the present setting. LoadZip is the exception: without
        // an entry it is switched off.
        Settings.QuoteServerIP = ini.ReadString(section, QStringLiteral("QuoteServerIP"), Settings.QuoteServerIP);
        if (ISessionShell* s = SShell()) s->SetQuoteServerIP(Settings.QuoteServerIP);
        Settings.LoadZip = ini.ReadBool(section, QStringLiteral("LoadZip"), false);
        Settings.zipserver = ini.ReadString(section, QStringLiteral("zipserver"), Settings.zipserver);
        Settings.zipport = ini.ReadInteger(section, QStringLiteral("zipport"), Settings.zipport);
        Settings.ziptimeout = ini.ReadInteger(section, QStringLiteral("ziptimeout"), Settings.ziptimeout);
        if (Settings.LoadZip) {
            // The socket is closed before its target changes. A port outside 1 to 65535, such as
            // 70000, is set to 0.
            SktZip.Close();
            LogToMain(QStringLiteral("SktZip Host = ") + Settings.zipserver + QStringLiteral(" Port = ")
                      + QString::number(Settings.zipport));
            SetSocketTarget(SktZip.Target, Settings.zipserver);
            SktZip.Target.Port = Settings.zipport > 0 && Settings.zipport <= 65535 ? Settings.zipport : 0;
        }
    }

    ISessionShell* shell = SShell();
    const QString loginID = shell ? shell->LoginID() : QString();
    const QStringList filter = AccountFilter(Settings.ExeDir, loginID);
    Proc077Config(xml);

    const QDomElement acclst = xml.ret().firstChildElement(QStringLiteral("acclst"));
    bool stkAdded = false;
    if (!ed98) {
        // Customer ID to its first stock account: a futures account of the
        // same customer names that stock account.
        QHash<QString, TAcc*> byID;
        for (QDomElement e = acclst.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (FieldOf(e, "mkt") != u"S") {
                // Until a stock account is filed, each futures account passed here takes over the
                // proxy pair, even one that the sub-account rule then skips.
                if (AccList() && AccList()->count() == 0 && Settings.PROXY) {
                    proxyBranchID = FieldOf(e, "bhno3");
                    proxyAccNo = FieldOf(e, "cseq");
                }
                // With sub-accounts the futures accounts come from their own list.
                if (EnFtrSubacc) continue;
                auto* x = new TXAcc;
                x->CompanyID = FieldOf(e, "bhno4");
                x->BranchID = FieldOf(e, "bhno3");
                x->fcm_no = Getfcm_no(x->BranchID);
                x->AccNo = FieldOf(e, "cseq");
                x->AccNo6 = x->AccNo.left(6);
                x->SetName(FieldOf(e, "cname"));
                x->ID = FieldOf(e, "idno");
                // Only a stock account earlier in the list is found. With several futures accounts
                // of one customer the last one stays in the link. This comes before AddFtrAcc
                // because that call may free x.
                if (TAcc* stk = byID.value(x->ID)) {
                    stk->fbhno = x->BranchID;
                    stk->fcseq = x->AccNo;
                }
                AddFtrAcc(x);
                continue;
            }
            auto* a = new TAcc;
            a->CompanyID = FieldOf(e, "bhno4");
            a->BranchID = FieldOf(e, "bhno3");
            a->AccNo = FieldOf(e, "cseq");
            a->AccNo6 = a->AccNo.left(6);
            // Set before the filter, so an account that is not shown counts too, and the last
            // stock account of the list gives the branch. The proxy pair below keeps the value it
            // already has.
            Identity.BranchID = a->BranchID;
            if (Settings.PROXY && proxyBranchID.isEmpty()) {
                proxyBranchID = a->BranchID;
                proxyAccNo = a->AccNo;
            }
            a->SetName(FieldOf(e, "cname"));
            a->ID = FieldOf(e, "idno");
            a->SetMarkDayTrade(MarkDayTradeOf(FieldOf(e, "daytrade")));
            // The account is in no list yet, so it is deleted here.
            if (!filter.isEmpty() && !filter.contains(a->AccNo)) {
                delete a;
                continue;
            }
            // Copied first, because AddStkAcc frees an account it does not file.
            const QString id = a->ID;
            if (!AddStkAcc(a)) continue;
            stkAdded = true;
            if (!byID.contains(id)) byID.insert(id, a);
        }
    } else {
        for (QDomElement e = acclst.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString acctype = FieldOf(e, "acctype");
            // Types "1" and "A" become stock accounts and every other type a futures account. In
            // this edition neither the filter nor the link between the two kinds applies, and the
            // day-trade mark comes from the settings.
            if (acctype == u"1" || acctype == u"A") {
                auto* a = new TAcc;
                a->CompanyID = FieldOf(e, "companyid");
                a->BranchID = FieldOf(e, "branchid");
                a->AccNo = FieldOf(e, "accno");
                a->SetName(FieldOf(e, "custname"));
                a->SetMarkDayTrade(Settings.MarkDayTradeAccNos.contains(a->AccNo) ? mdY : mdN);
                const QString key = a->BranchID + a->AccNo;
                if (AddStkAcc(a)) stkAdded = true;
                else LogToMain(QStringLiteral("Acc Create Err->") + EscapeControls(key));
            } else {
                auto* x = new TXAcc;
                x->CompanyID = FieldOf(e, "companyid");
                x->BranchID = FieldOf(e, "branchid");
                x->AccNo = FieldOf(e, "accno");
                x->SetName(FieldOf(e, "custname"));
                x->fcm_no = Getfcm_no(x->BranchID);
                AddFtrAcc(x);
            }
        }
    }
    // Told a second time because the loop above may have changed the branch.
    SetLoginIdentity();

    const qsizetype stkCount = AccList() ? AccList()->count() : 0;
    const qsizetype ftrCount = XAccList() ? XAccList()->count() : 0;
    // If this reply filed no stock account, the proxy pair becomes that of the first futures
    // account on file, whatever the loop set.
    if (!stkAdded && ftrCount > 0 && Settings.PROXY) {
        const TXAcc* first = XAccList()->GetXAcc(0);
        proxyBranchID = first->BranchID;
        proxyAccNo = first->AccNo;
    }
    IComuShell* comuShell = GatewayServices().ComuShell.Get();
    if (comuShell && comuShell->LoginStatusShowing())
        if (ISessionShell* s = SShell()) s->LoginStatusAddOK();
    // With sub-accounts the futures accounts are still to come.
    if (stkCount == 0 && ftrCount == 0 && !(EnFtrSubacc && !ed98)) {
        LoginErr(kNoAccounts);
        return;
    }
    // Only a demo session gets here already logged in; its data loading is not started again.
    if (Logined()) return;
    // Edition 0 with the second login step goes on after its 001 reply.
    const bool named = (Product_NO == 0 && Settings.QELLoginType == 0) || Product_NO == 3 || Product_NO == 4;
    // True for every edition but 0, and for edition 0 with login type 0. Otherwise SktELoginRead
    // calls ContinueLogin once the 001 is accepted.
    if (named || Product_NO != 0) ContinueLogin();
}

// Reached from the login reply or from the accepted 001 of the second step. With futures
// sub-accounts the loading waits for their reply, which goes on through SubaccsIn; edition 98 does
// not ask for them.
void TfrmComu::ContinueLogin()
{
    if (!EnFtrSubacc || Product_NO == 98) {
        StartBaseDataLoading();
        return;
    }
    IXmlAcctSink* subaccs = GatewayServices().XmlAcct.Get();
    if (!subaccs) {
        LoginErr(kLoginFailed + QStringLiteral("無法查詢期貨子帳號"));
        return;
    }
    LogToMain(QStringLiteral("subacclogin"));
    subaccs->GetFtrSubacc();
    // The sub-account reply ends the login like the login reply: it must
    // come within the login's time.
    if (IComuShell* shell = GatewayServices().ComuShell.Get()) shell->StartLoginTimeOut(Settings.LoginTimeOut);
}

// A sub-account reply after login is ignored here, so it cannot start the data loading a second
// time.
void TfrmComu::SubaccsIn()
{
    if (Logined()) return;
    if (ISessionShell* s = SShell()) s->StopLoginTimeOut();
    StartBaseDataLoading();
}

void TfrmComu::Proc077Config(const TWenloXml& aXml)
{
    // From here on ChkBeforeTime gives real answers; before this it is always false.
    ConfigLoaded = true;
    bool ok = false;
    // A text that is no number gives 0. EnFtrNoKey below keeps its value when futures are not
    // enabled.
    const int del = aXml.getretnamechildvalue(QStringLiteral("sconfig"), QStringLiteral("qtdeltime")).toInt(&ok);
    QTDelTime = ok ? del : 0;
    if (Settings.EnFtr)
        EnFtrNoKey = aXml.getretnamechildvalue(QStringLiteral("fconfig"), QStringLiteral("enftrnokey")) == u"Y";
    StkMulOrdsAllowed = true;
    FtrMulOrdsAllowed = true;
}

// Edition 99 may set the number per branch; a branch without an entry gets the common one.
QString TfrmComu::Getfcm_no(const QString& aBranchID) const
{
    if (Product_NO == 99 && Settings.Globals)
        return Settings.Globals->ReadString(QStringLiteral("Branch") + aBranchID, QStringLiteral("fcm_no"), fcm_no);
    return fcm_no;
}

// ---- 007 -------------------------------------------------------------------------------

void TfrmComu::Proc007(const QByteArray& aAns)
{
    LogToMain(QStringLiteral("Proc007=[") + FrameLogCopy(aAns) + QLatin1Char(']'));
    // Frame: STX, the 62-character header, the reason, ETX.
    const QString retCode = FromAnsi(aAns.mid(1 + 51, 6));
    // A frame without a reason has exactly 64 bytes. The size test keeps the length passed to mid
    // from going negative, which would mean "to the end".
    const QString reason = aAns.size() > 64 ? FromAnsi(aAns.mid(63, aAns.size() - 64)).trimmed() : QString();
    if (Logined() && !IsDemo) {
        // A new connection logged in again: only a refusal is news.
        LogToMain(QStringLiteral("007 已登入 ... "));
        if (retCode != kRetOK) {
            const QString why = kReloginFailed + EscapeControls(retCode + QLatin1Char(' ') + reason);
            LogToMain(why);
            AddErr(why);
        }
        return;
    }
    if (ISessionShell* s = SShell()) s->StopLoginTimeOut();
    if (retCode != kRetOK) {
        // Without a reason text the user at least sees the return code.
        LoginErr(kLoginFailed + EscapeControls(reason.isEmpty() ? retCode : reason));
        return;
    }
    // Accepted, but no account can be made of it: the login cannot go on.
    LoginErr(kLoginFailed + k007NoAccounts);
}

// ---- 001 -------------------------------------------------------------------------------

void TfrmComu::SktELoginRead(const QByteArray& aAns)
{
    LogToMain(QStringLiteral("SktELoginRead=[") + FrameLogCopy(aAns) + QLatin1Char(']'));
    // Frame: STX, the 62-character header, the reason, ETX.
    const QString retCode = FromAnsi(aAns.mid(1 + 51, 6));
    const QString reason = aAns.size() > 64 ? FromAnsi(aAns.mid(63, aAns.size() - 64)) : QString();
    LogToMain(QStringLiteral("RetCode=") + EscapeControls(retCode));
    ISessionShell* s = SShell();

    // Without a pending account this is the answer to the second login step: it either fails the
    // login or continues it. With one, it is the answer to that account's certificate login and
    // does not touch the program's own login.
    if (!F001Acc) {
        if (!Is001Accepted(retCode)) LoginErr(kLoginFailed + EscapeControls(reason));
        else if (!Logined()) ContinueLogin();
        // This code is not an accepted one, so LoginErr has already run when the last password is
        // dropped.
        if (retCode == u"000005" && s) s->ForgetLastLoginPW();
        return;
    }

    TAccObj* acc = F001Acc;
    // Used only for the wording of the log lines.
    const bool futures = acc->AccType == acXAcc;
    if (!Is001Accepted(retCode)) {
        acc->logined = false;
        LogToMain((futures ? QStringLiteral("XProcGetELogin:") : QStringLiteral("ProcGetELogin:")) + acc->AccNo
                  + QStringLiteral(" 登入失敗!"));
        ShowMessage(acc->AccNo + QStringLiteral(" 登入失敗..") + reason);
        if (s) {
            s->FailKey(acc);
            if (!s->ConfigShowing()) s->ShowConfigEKeys();
        }
    } else if (acc->CertID.toUpper() != acc->ID.toUpper()) {
        // The host accepted the login, but the certificate carries another ID, compared without
        // regard to case, so the account stays logged out. A blank CertID gives no message.
        acc->logined = false;
        if (!acc->CertID.trimmed().isEmpty()) {
            const QString text = QStringLiteral("驗章身份證不符 : ") + acc->AccNoName() + QLatin1Char('(') + acc->ID
                                 + QStringLiteral(" <> ") + acc->CertID + QLatin1Char(')');
            if (s) s->AddErrKind(QStringLiteral("E"), text);
            else AddErr(text);
        }
    } else {
        // Both sides are yyyymmdd, so comparing them as text orders them by date. On 1 March the
        // limit is 0331: a certificate ending that day is reported, one ending 0401 is not. This
        // is only a warning and the account is still logged in.
        if (FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8() + 30) >= acc->CertDate) {
            const QString text =
                acc->AccNoName() + QStringLiteral(": 驗章將於 ") + acc->CertDate + QStringLiteral("到期");
            if (s) s->AddErrKind(QStringLiteral("E"), text);
            else AddErr(text);
        }
        acc->logined = true;
        LogToMain(acc->AccNo + QStringLiteral(" 登入成功!"));
        if (s) {
            const QList<TEKeyRow> rows = s->EKeyRows();
            for (int i = 0; i < rows.size(); ++i) {
                TAccObj* other = rows[i].Acc;
                // One accepted login serves every row with the same ID. All of them become logged
                // in, but only rows with a certificate are also marked ekeyed.
                if (!other || other->ID != acc->ID) continue;
                other->logined = true;
                if (rows[i].HasCert) {
                    s->SetEKeyRowOK(i);
                    LogToMain(QStringLiteral("TXAcc OK: ") + other->ID);
                    other->ekeyed = true;
                } else {
                    LogToMain((futures ? QStringLiteral("not Cert TXAcc: ") : QStringLiteral("not Cert TAcc: "))
                              + other->ID);
                }
            }
        }
    }
    // The head is the account the timer asked for. It leaves the queue on failure too, so a
    // refused account is not asked for again and again.
    if (ELoginAccs && ELoginAccs->count() > 0) ELoginAccs->removeAt(0);
    if (s) s->UpdateNewEAccButtons();
    // Cleared last: while it is set, AutoQry001TimerTimer sends nothing, so this lets the next
    // account go.
    F001Acc = nullptr;
}

// The account is remembered before the port is asked for, since Req001 builds its request from it.
// It must stay alive until SktELoginRead has handled the reply.
void TfrmComu::Get001(TAccObj* aAcc)
{
    if (!aAcc) return;
    F001Acc = aAcc;
    if (Settings.PROXY) GWProXY(GatePort(1));
}

// One account at a time: nothing is sent while a reply is pending or the queue is empty. The
// account stays at the head until its reply comes.
void TfrmComu::AutoQry001TimerTimer()
{
    if (F001Acc || !ELoginAccs || ELoginAccs->count() == 0) return;
    Get001(ELoginAccs->GetAcc(0));
}

// ---- IP echo -----------------------------------------------------------------------------

void TfrmComu::GetExternalIP()
{
    const QString url = Settings.IpUrl;
    if (url.isEmpty()) {
        // With no URL set, the address known so far stays in use.
        LogToMain(QStringLiteral("IPURL:") + QStringLiteral("; ExternalIP=") + ExternalIP);
        return;
    }
    // A reconnect while the last question is out asks nothing new.
    if (FIpReply) return;
    LogToMain(QStringLiteral("GetExternalIP:") + url);
    if (!FIpEcho) FIpEcho = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, kIpEchoAgent);
    request.setRawHeader("Accept", kIpEchoAccept.toLatin1());
    // Bounds the wait; a query without an end would keep FIpReply set and block every later one.
    request.setTransferTimeout(Settings.IpEchoTimeoutMs);
    FIpReply = FIpEcho->get(request);
    connect(FIpReply, &QNetworkReply::readyRead, this, [this] {
        // Aborting ends the reply with an error, so IpEchoFinished still runs and clears FIpReply
        // but reads nothing from it. The pointer is tested because that may already have happened.
        if (FIpReply && FIpReply->bytesAvailable() > kIpEchoMaxBytes) FIpReply->abort();
    });
    connect(FIpReply, &QNetworkReply::finished, this,
            CaughtSlot("TfrmComu.IpEchoFinished", this, &TfrmComu::IpEchoFinished));
}

// Takes the address from the echo's answer. On an error, an answer without "=" or a text that is
// no address, ExternalIP keeps its value.
void TfrmComu::IpEchoFinished()
{
    QNetworkReply* reply = FIpReply;
    // Cleared first so that the next GetExternalIP can ask again. The reply is deleted later
    // because its own signal is still being handled.
    FIpReply = nullptr;
    if (!reply) return;
    reply->deleteLater();
    const QString url = Settings.IpUrl;
    QString answer;
    if (reply->error() == QNetworkReply::NoError) answer = QString::fromLatin1(reply->read(kIpEchoMaxBytes)).trimmed();
    const qsizetype eq = answer.indexOf(QLatin1Char('='));
    if (eq >= 0) {
        // The address is whatever follows the first "=", without blanks; the text before it is not
        // looked at.
        const QString ip = answer.mid(eq + 1).trimmed();
        if (IsDottedIPv4(ip)) ExternalIP = ip;
        else
            LogToMain(QStringLiteral("IPURL:") + url + QStringLiteral("; not an address: ")
                      + EscapeControls(ip.left(kIpEchoShown)));
    }
    LogToMain(QStringLiteral("IPURL:") + url + QStringLiteral("; ExternalIP=") + ExternalIP);
}
