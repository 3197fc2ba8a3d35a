// The login exchanges: the bytes the gateway simulator receives, the model
// after the login reply, the 001 replies and the IP-echo query.
#include <QFile>

#include "common/PeerLimits.h"
#include "tests/support/HttpPeer.h"
#include "tests/support/gateway/SessionTestKit.h"
#include "tests/support/gateway/ComuTestView.h"

using namespace comutest;

namespace {
const QByteArray kServe = "serve " QEL_TEST_DATA "/session\n";

// Builds the 62 header bytes without STX and ETX: 10 fixed, 3 branch, 15 account, 20 password, 3
// function, 6 return code and 5 body length. leftJustified pads but does not cut, so an overlong
// value would shift everything after it.
QByteArray Header(const char* branch, const char* acc, const QByteArray& pw, const char* txid, int bodyLen)
{
    return "QK99999999" + QByteArray(branch) + QByteArray(acc).leftJustified(15, ' ') + pw.leftJustified(20, ' ') + txid
           + "000000" + QByteArray::number(bodyLen).rightJustified(5, '0');
}

// A 077 reply around its account elements.
QByteArray Reply077(const QByteArray& accounts,
                    const QByteArray& retAttrs = "retcode='000000' retmsg='OK' username='U'",
                    const QByteArray& cust = "A123456789")
{
    // Every reply built here carries qtdeltime 7 and enftrnokey Y, which the login checks below
    // rely on. Passing retAttrs replaces the whole default set, so a refusal must bring its own
    // retcode and retmsg and has no username.
    return XmlReply("077",
                    "<ret " + retAttrs + "><sconfig qtdeltime='7'/><fconfig enftrnokey='Y'/><acclst>" + accounts
                        + "</acclst></ret>",
                    cust);
}

// Company and name are derived from the arguments: branch F01 gives company CF01, and number
// 7000001 gives name N7000001. The expectations on accounts rest on this.
QByteArray Acc(const char* mkt, const char* branch, const char* no, const char* id, const char* extra = "")
{
    return QByteArray("<acc mkt='") + mkt + "' bhno4='C" + branch + "' bhno3='" + branch + "' cseq='" + no
           + "' cname='N" + no + "' idno='" + id + "' " + extra + "/>";
}
} // namespace

class FormComuLogin : public SessionTest {
protected:
    // Runs the action against the simulator until it has received `size`
    // bytes and the replies it answers with have come back.
    QByteArray Exchange(const std::function<void()>& beforeConnect, qsizetype size, const QString& served,
                        int servedCount = 1)
    {
        // The simulator listens before the action runs, and the action runs before the connection
        // is made, so a request it queues waits for the link and leaves once connected.
        GwSim sim(kServe);
        // This helper returns a value, and the ASSERT macros need a void function, so failures
        // here are recorded and the run goes on.
        EXPECT_NE(sim.Port(), 0);
        beforeConnect();
        ConnectTo(*comu, sim);
        EXPECT_TRUE(sim.WaitTranscript(size));
        // Having received the request is not enough: the reply must also have gone out. The pause
        // after it lets the client process the reply and lets any surplus request reach the
        // transcript.
        EXPECT_TRUE(sim.WaitLine(QStringLiteral("SERVED ") + served, servedCount));
        Settle(300);
        return sim.Transcript();
    }
};

TEST_F(FormComuLogin, The077RequestOfEachEditionOnTheWire)
{
    // The password is typed with "&": the attribute carries it escaped, the
    // digest takes it as typed.
    const QByteArray head = "<req sys_code='QK' request_no='99999999' gate_func='077' cust_id='A123456789' ";
    // Editions 0 and 3 differ by login_sys alone. Edition 4 sends the MD5 of the three typed
    // characters, not of the escaped text, and edition 98 sends no password.
    const struct {
        int edition;
        QByteArray attrs;
    } cases[] = {
        {0, "cust_pass='p&amp;w' login_sys='ZOB' login_type='0' "},
        {3, "cust_pass='p&amp;w' login_type='0' "},
        {4, "cust_pass='" + Md5Hex("p&w") + "' login_type='0' "},
        {98, "login_type='0' "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition);
        Product_NO = c.edition;
        sshell.loginPW = QStringLiteral("p&w");
        sink.clear();
        const QByteArray expected = Frame(head + c.attrs + "/>");
        const QByteArray got = Exchange([this] { comu->LoginCheck(); }, expected.size(), QStringLiteral("077"));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(sshell.progress.last(), QStringLiteral("檢核登入密碼....."));
        EXPECT_EQ(shell.loginTimeouts.last(), 25000);
        // The password is searched for in the form it has on the wire, escaped or as a digest,
        // because that is what a log of the request would contain.
        EXPECT_FALSE(Everything().contains(QStringLiteral("p&amp;w")));
        EXPECT_FALSE(Everything().contains(QString::fromLatin1(Md5Hex("p&w"))));
        Renew();
    }
}

TEST_F(FormComuLogin, The007RequestWithThePasswordOrThePlaceholder)
{
    // Changed settings reach the link through Renew, so they have to be set before it.
    settings.En077 = false;
    // Letters, so no port or time stamp in the log can hold it by chance.
    settings.PW007 = QStringLiteral("qZ7x");
    // QELLoginType 1: the link logs in by itself with the placeholder and "1".
    settings.QELLoginType = 1;
    Renew();
    const QByteArray second = Frame(Header("9A9", "A123456789", "qZ7x", "007", 1) + "1");
    // SetLoginCount lets the link log in on connecting, without a call to LoginCheck. That path
    // takes PW007 and the body 1, while the LoginCheck path further down sends the typed password
    // and the body 0.
    EXPECT_EQ(Exchange([this] { comu->SetLoginCount(1); }, second.size(), QStringLiteral("007")), second);
    // The 007 answer carries no accounts: the login ends failed, saying why,
    // and the login timer is stopped.
    const QStringList noAccounts{QStringLiteral("系統登入失敗!! 原因: 007 登入回覆不含帳號資料，請改用 077 登入 (En077=1)")};
    EXPECT_TRUE(WaitUntil([&] { return !sshell.loginErrs.isEmpty(); }));
    EXPECT_EQ(sshell.loginErrs, noAccounts);
    EXPECT_EQ(sshell.timeOutStops, 1);
    EXPECT_FALSE(sink.errors().join(QLatin1Char('\n')).contains(QStringLiteral("無法處理的主機回覆")));
    // A refusal says the gateway's reason.
    sshell.loginErrs.clear();
    // This header has no STX yet, so the return code starts at byte 51 here and not at 52 as in a
    // finished frame. The body is nine bytes with its blanks, and the reason shown has them
    // trimmed.
    comu->ProcProxyMsg(Frame(Header("9A9", "A123456789", "", "007", 9).replace(51, 6, "000011") + "bad pw   "));
    EXPECT_EQ(sshell.loginErrs, QStringList{QStringLiteral("系統登入失敗!! 原因: bad pw")});
    sshell.loginErrs.clear();

    settings.QELLoginType = 0;
    Renew();
    const QByteArray plain = Frame(Header("9A9", "A123456789", "pw", "007", 1) + "0");
    EXPECT_EQ(Exchange([this] { comu->LoginCheck(); }, plain.size(), QStringLiteral("007")), plain);
    EXPECT_EQ(shell.loginTimeouts, QList<int>{25000});
    // The list was cleared before this exchange, so the message must come from the second login.
    EXPECT_TRUE(WaitUntil([&] { return !sshell.loginErrs.isEmpty(); }));
    EXPECT_EQ(sshell.loginErrs, noAccounts);
    EXPECT_FALSE(Everything().contains(QStringLiteral("qZ7x")));
}

TEST_F(FormComuLogin, TheSecondLoginStep001FollowsTheLoginReply)
{
    settings.QELLoginType = 1;
    Renew();
    const QByteArray login = Frame("<req sys_code='QK' request_no='99999999' gate_func='077' cust_id='A123456789' "
                                   "cust_pass='pw' login_sys='ZOB' login_type='1' />");
    // The 16-byte body is a 0 followed by a 15-byte address field, left blank here, and the branch
    // is blank as well.
    const QByteArray second = Frame(Header("   ", "A123456789", "pw", "001", 16) + "0" + QByteArray(15, ' '));
    // The size covers both requests, so the helper returns after the second step, which the reply
    // to the first one triggers.
    const QByteArray got =
        Exchange([this] { comu->SetLoginCount(1); }, login.size() + second.size(), QStringLiteral("001"));
    EXPECT_EQ(got, login + second);
    // Loading starts with the accepted 001, not with the login reply.
    EXPECT_EQ(sshell.goGetAllFile, 1);
    // The count started at 1 and has moved on to 3 once the 001 is accepted.
    EXPECT_EQ(TComuTestView(comu).FLoginCnt(), 3);
    EXPECT_EQ(StkAccs(), QStringList{QStringLiteral("9A9-0012345")});
}

TEST_F(FormComuLogin, TheCertificateLogin001OfAnAccount)
{
    ExternalIP = QStringLiteral("203.0.113.7");
    auto* acc = new TXAcc;
    acc->BranchID = QStringLiteral("F02");
    acc->AccNo = QStringLiteral("1234567");
    acc->epwd = QStringLiteral("EKEYPW");
    // The same value in ID and CertID, together with an end date far ahead, lets the certificate
    // check pass without a remark.
    acc->ID = acc->CertID = QStringLiteral("A123456789");
    acc->CertDate = QStringLiteral("29991231");
    XAccList()->AddXAcc(acc);
    ELoginAccs->AddAcc(acc);
    sshell.ekeyRows = {{acc, true}};
    // The address has 11 characters and is padded with four blanks to 15. With the leading 0 that
    // makes the 16 bytes the header announces.
    const QByteArray expected = Frame(Header("F02", "1234567", "EKEYPW", "001", 16) + "0203.0.113.7    ");
    const QByteArray got = Exchange([this] { comu->AutoQry001TimerTimer(); }, expected.size(), QStringLiteral("001"));
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(acc->logined);
    EXPECT_TRUE(acc->ekeyed);
    EXPECT_EQ(sshell.ekeyRowsOK, QList<int>{0});
    // The account has left the waiting list and is no longer the current one, which frees the
    // place for the next account.
    EXPECT_EQ(ELoginAccs->count(), 0);
    EXPECT_EQ(TComuTestView(comu).F001Acc(), nullptr);
    EXPECT_FALSE(Everything().contains(QStringLiteral("EKEYPW")));
}

TEST_F(FormComuLogin, TheLoginReplyMakesTheAccountsAndTheIdentity)
{
    // A shown-accounts filter for this login ID; two stock accounts of one
    // customer, a futures account listed first, a duplicate account.
    QFile filter(settings.ExeDir + QStringLiteral("A123456789DispAccs.txt"));
    ASSERT_TRUE(filter.open(QIODevice::WriteOnly));
    // 0000009 matches no account of the reply and must do no harm. 0000001 is missing from the
    // filter, so it is hidden.
    filter.write("0000002\r\n0000003\r\n0000009\r\n");
    filter.close();
    settings.Globals = nullptr;
    settings.CompanyID = QStringLiteral("CO01");
    Renew();
    // The last stock element is the duplicate 101-0000002. It creates no account, yet its branch
    // 101 names the identity; taking the last account created would give 102.
    comu->Proc077(Reply077(Acc("F", "F01", "7000001", "ID1") +                 // before any stock account
                           Acc("S", "101", "0000001", "ID1", "daytrade='Y'") + // filtered out
                           Acc("S", "101", "0000002", "ID1", "daytrade=' A '") + Acc("S", "102", "0000003", "ID1")
                           +                                   // same customer: not indexed
                           Acc("S", "101", "0000002", "ID2") + // duplicate key
                           Acc("F", "F01", "7000002", "ID1") + Acc("F", "F01", "7000002", "ID9"))); // duplicate key
    EXPECT_EQ(StkAccs(), (QStringList{QStringLiteral("101-0000002"), QStringLiteral("102-0000003")}));
    EXPECT_EQ(FtrAccs(), (QStringList{QStringLiteral("F01-7000001"), QStringLiteral("F01-7000002")}));
    const TAcc* first = AccList()->FindAcc(QStringLiteral("101"), QStringLiteral("0000002"));
    const TAcc* second = AccList()->FindAcc(QStringLiteral("102"), QStringLiteral("0000003"));
    ASSERT_TRUE(first && second);
    // The mark is trimmed before it is read, so an A between blanks gives mdX. An account without
    // the attribute gets mdN.
    EXPECT_EQ(first->MarkDayTrade(), mdX);
    EXPECT_EQ(second->MarkDayTrade(), mdN);
    // A futures account links to the first stock account of its customer,
    // once that one is known: the futures account listed before it does not.
    EXPECT_EQ(first->fbhno, QStringLiteral("F01"));
    // When 7000001 was read, no stock account of ID1 existed, so the link goes to 7000002. The
    // repeated 7000002 of ID9 does not change it.
    EXPECT_EQ(first->fcseq, QStringLiteral("7000002"));
    // Both stock accounts belong to ID1, and the futures account is attached to the first of them
    // alone.
    EXPECT_EQ(second->fcseq, QString());
    const TXAcc* x = XAccList()->FindXAcc(QStringLiteral("F01"), QStringLiteral("7000001"));
    ASSERT_TRUE(x);
    // The short number is the first six of the seven digits.
    EXPECT_EQ(x->AccNo6, QStringLiteral("700000"));
    EXPECT_EQ(x->Name(), QStringLiteral("N7000001"));
    EXPECT_EQ(x->CompanyID, QStringLiteral("CF01"));
    // The futures account listed first named the proxy identity.
    EXPECT_EQ(comu->proxyBranchID, QStringLiteral("F01"));
    EXPECT_EQ(comu->proxyAccNo, QStringLiteral("7000001"));
    // The identity: the last stock account's branch (filtered or not).
    EXPECT_EQ(sshell.identity,
              (TLoginIdentity{QStringLiteral("CO01"), QStringLiteral("101"), QStringLiteral("A123456789"),
                              QStringLiteral("U"), QStringLiteral("A123456789")}));
    EXPECT_TRUE(ConfigLoaded);
    EXPECT_EQ(QTDelTime, 7);
    EXPECT_TRUE(EnFtrNoKey);
    EXPECT_TRUE(StkMulOrdsAllowed && FtrMulOrdsAllowed);
    // The accepted login moves the count to 1, stops the time-out once and starts the loading
    // once.
    EXPECT_EQ(TComuTestView(comu).FLoginCnt(), 1);
    EXPECT_EQ(sshell.timeOutStops, 1);
    EXPECT_EQ(sshell.goGetAllFile, 1);
    EXPECT_TRUE(sshell.loginErrs.isEmpty());
}

TEST_F(FormComuLogin, LoginRepliesOfEditionsAndRefusals)
{
    // Edition 98: its own attributes, day-trade marks from the settings, no filter.
    Product_NO = 98;
    // The reply for this edition has no day-trade attribute, so the mark comes from this list and
    // turns into mdY.
    settings.MarkDayTradeAccNos = {QStringLiteral("0000002")};
    Renew();
    // The second element has type A and is taken as a stock account. The third repeats its key, so
    // it is logged as a creation error and the list keeps two stock accounts.
    comu->Proc077(XmlReply("077", "<ret retcode='000000' companyid='C98' branchid='B98' agentname='AG'><acclst>"
                                  "<a acctype='1' companyid='C' branchid='101' accno='0000001' custname='S1'/>"
                                  "<a acctype='A' companyid='C' branchid='101' accno='0000002' custname='S2'/>"
                                  "<a acctype='1' companyid='C' branchid='101' accno='0000002' custname='S2'/>"
                                  "<a acctype='2' companyid='C' branchid='F01' accno='7000001' custname='F1'/>"
                                  "</acclst></ret>"));
    EXPECT_EQ(StkAccs(), (QStringList{QStringLiteral("101-0000001"), QStringLiteral("101-0000002")}));
    EXPECT_EQ(FtrAccs(), QStringList{QStringLiteral("F01-7000001")});
    EXPECT_EQ(AccList()->FindAcc(QStringLiteral("101"), QStringLiteral("0000002"))->MarkDayTrade(), mdY);
    // Company and branch come from the ret element, C98 and B98, and not from the accounts, which
    // say C and 101.
    EXPECT_EQ(sshell.identity.CompanyID, QStringLiteral("C98"));
    EXPECT_EQ(sshell.identity.BranchID, QStringLiteral("B98"));
    EXPECT_EQ(sshell.identity.AgentName, QStringLiteral("AG"));
    EXPECT_TRUE(LogHas(QStringLiteral("Acc Create Err->1010000002")));
    EXPECT_EQ(comu->proxyBranchID, QString());
    // An edition without a rule of its own loads after the reply too.
    EXPECT_EQ(sshell.goGetAllFile, 1);

    // Refused, and a reply without accounts.
    state.reset();
    // Assigning alone would build the new state while the old one still exists and destroy the old
    // one last. The reset before it keeps the two from overlapping.
    state = std::make_unique<ScopedProgramState>();
    Product_NO = 0;
    sshell.goGetAllFile = 0;
    comu->Proc077(Reply077("", "retcode='000011' retmsg='bad password'"));
    // This reply is accepted by its return code but lists no account, so it fails with a message
    // of its own. Neither reply may start the loading.
    comu->Proc077(Reply077(""));
    EXPECT_EQ(sshell.loginErrs, (QStringList{QStringLiteral("系統登入失敗!! 原因: bad password"),
                                             QStringLiteral("077 無任何所屬帳號 ... ")}));
    EXPECT_EQ(sshell.goGetAllFile, 0);
}

TEST_F(FormComuLogin, ARefusedReloginIsListedAndChangesNothing)
{
    // Being logged in is what turns this into a repeated login: its refusal goes to the error list
    // and not to the login form.
    shell.logined = true;
    comu->SetLoginCount(2);
    // The reply contains an account, so the empty account list below shows that it was not used.
    comu->Proc077(Reply077(Acc("S", "101", "0000001", "ID1"), "retcode='000099' retmsg='session closed'"));
    EXPECT_TRUE(LogHas(QStringLiteral("077 已登入 ... ")));
    EXPECT_EQ(sink.errors(), QStringList{QStringLiteral("重新登入失敗!! 原因: session closed")});
    EXPECT_EQ(TComuTestView(comu).FLoginCnt(), 2);
    EXPECT_TRUE(sshell.loginErrs.isEmpty());
    EXPECT_EQ(AccList()->count(), 0);
    // An accepted one is only logged.
    sink.clear();
    // Even an accepted repeat leaves the accounts and the login count as they were.
    comu->Proc077(Reply077(Acc("S", "101", "0000001", "ID1")));
    EXPECT_TRUE(sink.errors().isEmpty());
    EXPECT_EQ(AccList()->count(), 0);
    EXPECT_EQ(TComuTestView(comu).FLoginCnt(), 2);
}

TEST_F(FormComuLogin, BranchOverridesPointTheZipSocket)
{
    // The zip server by name or by dotted address: the socket connects to either.
    struct Case {
        const char* server;
        const char* host;
        const char* address;
    } cases[] = {
        {"zip.example", "zip.example", ""},
        {"10.2.2.2", "", "10.2.2.2"},
    };
    const QString ini = dir.path() + QStringLiteral("/QELGlobals.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[Branch000]\nQuoteServerIP=10.1.1.1\nLoadZip=-1\nzipserver=") + c.server
                + "\nzipport=7001\n");
        // The file must be closed here so that its content is on disk when TWenloIni reads it.
        f.close();
        TWenloIni globals(ini);
        // The settings keep a plain pointer to an object that lives for one round. It is cleared
        // at the end of the round, and Renew then replaces the link built with it before the
        // object is destroyed.
        settings.Globals = &globals;
        settings.LoadZip = true;
        Renew();
        sshell.quoteServers.clear();
        comu->Proc077(Reply077(Acc("F", "F01", "7000001", "ID1")));
        EXPECT_EQ(sshell.quoteServers, QStringList{QStringLiteral("10.1.1.1")});
        // A name fills Host and a dotted address fills Address, with the other left empty.
        // ConnectName returns whichever is set.
        EXPECT_EQ(comu->SktZip.Target.Host, QString::fromLatin1(c.host));
        EXPECT_EQ(comu->SktZip.Target.Address, QString::fromLatin1(c.address));
        EXPECT_EQ(comu->SktZip.Target.ConnectName(), QString::fromLatin1(c.server));
        EXPECT_EQ(comu->SktZip.Target.Port, 7001);
        EXPECT_TRUE(LogHas(QStringLiteral("SktZip Host = ") + c.server + QStringLiteral(" Port = 7001")));
        settings.Globals = nullptr;
        Renew();
    }
}

TEST_F(FormComuLogin, The001RepliesOfTheLoginForm)
{
    // Three codes count as accepted. Among the refusals, 000005 also makes the form forget the
    // password, while 000001 leaves it alone.
    const struct {
        const char* code;
        bool accepted;
        int forgets;
    } cases[] = {
        {"000000", true, 0}, {"000002", true, 0}, {"001003", true, 0}, {"000005", false, 1}, {"000001", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        sshell.loginErrs.clear();
        sshell.goGetAllFile = sshell.forgotPW = 0;
        QByteArray frame = FixedFrame("001", "reason text");
        // In a finished frame the six-byte return code starts at byte 52, behind STX, the fixed
        // part, branch, account, password and function.
        frame.replace(52, 6, c.code);
        comu->SktELoginRead(frame);
        EXPECT_EQ(sshell.goGetAllFile, c.accepted ? 1 : 0);
        EXPECT_EQ(sshell.loginErrs,
                  c.accepted ? QStringList() : QStringList{QStringLiteral("系統登入失敗!! 原因: reason text")});
        EXPECT_EQ(sshell.forgotPW, c.forgets);
    }
}

TEST_F(FormComuLogin, CertificateLoginChecksTheCertificate)
{
    ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2024, 1, 2) + EncodeTime(10, 0, 0, 0));
    // The account is added to the account list at once, which is how a sibling with the same ID
    // can be found later.
    auto make = [](const char* no, const char* id, const char* cert, const char* date) {
        auto* a = new TAcc;
        a->BranchID = QStringLiteral("101");
        a->AccNo = QLatin1String(no);
        a->SetName(QStringLiteral("N"));
        a->ID = QLatin1String(id);
        a->CertID = QLatin1String(cert);
        a->CertDate = QLatin1String(date);
        AccList()->AddAcc(a);
        return a;
    };
    // The certificate belongs to another ID, so this account must stay logged out even though the
    // gateway accepts it.
    TAcc* mismatch = make("0000001", "ID1", "id9", "20990101");
    // The IDs differ in case only and still match. An expiry 30 days ahead gives a warning but
    // does not stop the login.
    TAcc* expiring = make("0000002", "id2", "ID2", "20240201"); // exactly 30 days ahead
    // Shares the ID of the account above but has no certificate of its own: it is logged in along
    // with it, yet not marked as having a key.
    TAcc* sibling = make("0000003", "id2", "", "");
    TAcc* refused = make("0000004", "ID4", "ID4", "20990101");
    sshell.ekeyRows = {{mismatch, true}, {sibling, false}, {expiring, true}};
    const QByteArray ok = FixedFrame("001", "fine");
    QByteArray no = ok;
    no.replace(52, 6, "000009");

    for (TAcc* a : {mismatch, expiring, refused}) ELoginAccs->AddAcc(a);
    // A 001 reply is applied to the account held here, so it has to be set before every reply.
    TComuTestView(comu).F001Acc() = mismatch;
    comu->SktELoginRead(ok);
    EXPECT_FALSE(mismatch->logined);
    TComuTestView(comu).F001Acc() = expiring;
    comu->SktELoginRead(ok);
    EXPECT_TRUE(expiring->logined && sibling->logined && expiring->ekeyed);
    EXPECT_FALSE(sibling->ekeyed);
    // Rows count from 0, and the expiring account is the third one in the list.
    EXPECT_EQ(sshell.ekeyRowsOK, QList<int>{2});
    // The configuration window is already open, so the failed key must not open it again.
    sshell.configShowing = true;
    TComuTestView(comu).F001Acc() = refused;
    comu->SktELoginRead(no);
    EXPECT_FALSE(refused->logined);
    EXPECT_EQ(sshell.failedKeys, QList<TAccObj*>{refused});
    EXPECT_EQ(sshell.configShown, 0);
    EXPECT_EQ(shell.messages.last(), QStringLiteral("0000004 登入失敗..fine"));

    EXPECT_EQ(sshell.errKinds, (QStringList{QStringLiteral("E|驗章身份證不符 : 0000001-N(ID1 <> id9)"),
                                            QStringLiteral("E|0000002-N: 驗章將於 20240201到期")}));
    EXPECT_TRUE(LogHas(QStringLiteral("not Cert TAcc: id2")));
    // All three accounts leave the waiting list, whether they logged in, failed the certificate
    // check or were refused.
    EXPECT_EQ(ELoginAccs->count(), 0);
    EXPECT_EQ(sshell.newEAccUpdates, 3);
}

TEST_F(FormComuLogin, AHeaderThatCannotHoldTheLoginBuildsNothing)
{
    settings.En077 = false;
    Renew();
    // One character more than the 20-byte password field can hold.
    sshell.loginPW = QString(21, QLatin1Char('x'));
    comu->LoginCheck();
    // The queue gets an entry, but an empty one, and empty entries put nothing on the wire. The
    // single error reported must not contain the password.
    ASSERT_EQ(TComuTestView(comu).SendQueue().size(), 1);
    EXPECT_TRUE(TComuTestView(comu).SendQueue().first().isEmpty());
    EXPECT_EQ(sink.errors().size(), 1);
    EXPECT_FALSE(Everything().contains(sshell.loginPW));
}

TEST_F(FormComuLogin, TheIPEchoAnswerIsTakenOnlyAsADottedAddress)
{
    QTemporaryDir root;
    auto serve = [&root](const char* name, const QByteArray& body) {
        QFile f(root.path() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    };
    // The address is taken after the equals sign, without the blanks and line end around it.
    serve("good", "  REMOTE_ADDR=203.0.113.7\r\n");
    // Starts like an address but goes on with other text. The whole answer is refused, since a
    // part of it would end up in a login attribute.
    serve("bad", "IP=203.0.113.7' login_type='9");
    // 256 is past the range of an address byte, and the next answer has no equals sign, so both
    // are refused.
    serve("wide", "IP=256.1.1.1");
    serve("none", "203.0.113.9");
    THttpPeer peer(root.path());
    ASSERT_TRUE(peer.Started());
    // A peer that answers gets a deadline no loaded machine reaches; only
    // the one that falls silent is meant to run into it.
    constexpr int kAnswers = 60000, kSilent = 1500;
    const struct {
        const char* path;
        const char* ip;
        int timeoutMs;
    } cases[] = {
        {"/qel/good", "203.0.113.7", kAnswers}, {"/qel/bad", "10.0.0.1", kAnswers},
        {"/qel/wide", "10.0.0.1", kAnswers},    {"/qel/none", "10.0.0.1", kAnswers},
        {"/qel/missing", "10.0.0.1", kAnswers}, {"/slow", "10.0.0.1", kSilent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        settings.IpUrl = peer.Url(QLatin1String(c.path));
        settings.IpEchoTimeoutMs = c.timeoutMs;
        Renew();
        // A known value is set first, because a refused answer must leave the old address in place
        // and not clear it.
        ExternalIP = QStringLiteral("10.0.0.1");
        comu->GetExternalIP();
        // The question does not hold the link up.
        EXPECT_TRUE(comu->ExternalIPPending());
        // The wait is 30 seconds longer than the longest request time-out, so the query ends by
        // its own deadline before the test gives up.
        ASSERT_TRUE(WaitUntil([this] { return !comu->ExternalIPPending(); }, kAnswers + 30000));
        EXPECT_EQ(ExternalIP, QLatin1String(c.ip));
        // The log shows the address in force after the query, so a refused answer logs the old
        // one.
        EXPECT_TRUE(
            LogHas(QStringLiteral("IPURL:") + settings.IpUrl + QStringLiteral("; ExternalIP=") + QLatin1String(c.ip)));
    }
    settings.IpUrl.clear();
    Renew();
    // Without a URL there is nothing to ask: no query is pending, and the log line is written at
    // once.
    comu->GetExternalIP();
    EXPECT_FALSE(comu->ExternalIPPending());
    EXPECT_TRUE(LogHas(QStringLiteral("IPURL:; ExternalIP=")));
}

TEST_F(FormComuLogin, AnIDCannotEndItsAttributeOrLeaveTheProgramFolder)
{
    sshell.loginID = QStringLiteral("A1' login_type='9");
    // The quotes become &apos; and the whole text stays one value. Left as typed, the first quote
    // would close cust_id and login_type would become an attribute of its own.
    EXPECT_TRUE(comu->Req077().contains("cust_id='A1&apos; login_type=&apos;9' "));
    settings.PROXY = false;
    Renew();
    EXPECT_TRUE(comu->Req004Xml().contains("cust_id='A1&apos; login_type=&apos;9' "));

    // A shown-accounts file outside the program folder is not read.
    QDir().mkpath(dir.path() + QStringLiteral("/app"));
    settings.ExeDir = dir.path() + QStringLiteral("/app/");
    Renew();
    QFile outside(dir.path() + QStringLiteral("/evilDispAccs.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    // The file names a different account, so if it were read, 0000001 would be filtered out and
    // the list below would be empty.
    outside.write("0000009\n");
    outside.close();
    sshell.loginID = QStringLiteral("../evil");
    comu->Proc077(Reply077(Acc("S", "101", "0000001", "ID1")));
    EXPECT_EQ(StkAccs(), QStringList{QStringLiteral("101-0000001")});
}

TEST_F(FormComuLogin, AStray001AfterLoginStartsNoLoading)
{
    shell.logined = true;
    // The same accepted reply starts the loading while the login is still open. After login it
    // must do nothing, or everything would be loaded a second time.
    comu->SktELoginRead(FixedFrame("001", "OK"));
    EXPECT_EQ(sshell.goGetAllFile, 0);
    EXPECT_TRUE(sshell.loginErrs.isEmpty());
}

TEST_F(FormComuLogin, ALoginAnswerPastTheAccountLimitIsRefusedBeforeItIsRead)
{
    struct Case {
        qint64 accounts;
        bool taken;
    };
    // The limit itself is still accepted, and one account more is refused.
    for (const Case& c : {Case{peerlimits::kMaxLoginAccounts, true}, Case{peerlimits::kMaxLoginAccounts + 1, false}}) {
        SCOPED_TRACE(c.accounts);
        // The accounts of the previous round must be gone, or the counts below would include them.
        state.reset();
        state = std::make_unique<ScopedProgramState>();
        sshell.loginErrs.clear();
        sshell.goGetAllFile = 0;
        QByteArray list;
        list.reserve(c.accounts * 120);
        for (qint64 i = 0; i < c.accounts; ++i) {
            // Counting up from 1000000 gives every account its own seven-digit number and its own
            // customer ID, so none is dropped as a duplicate and the count can match exactly.
            const QByteArray no = QByteArray::number(1000000 + i);
            list += Acc("S", "101", no.constData(), ("ID" + no).constData());
        }
        comu->Proc077(Reply077(list));
        if (c.taken) {
            EXPECT_TRUE(sshell.loginErrs.isEmpty());
            EXPECT_EQ(AccList()->count(), c.accounts);
        } else {
            EXPECT_EQ(sshell.loginErrs,
                      QStringList{QStringLiteral("077 所屬帳號超過上限 %1 ... ").arg(peerlimits::kMaxLoginAccounts)});
            // The reply is refused as a whole: no account is created, not even those within the
            // limit.
            EXPECT_EQ(AccList()->count(), 0);
            EXPECT_EQ(sshell.goGetAllFile, 0);
        }
    }
}

TEST_F(FormComuLogin, WithSubAccountsEveryEditionAsksForThemAndLoadsOnlyOnceTheyAreIn)
{
    // Stands in for the account service and counts the requests for sub-accounts. The other calls
    // do nothing.
    struct Subaccs : IXmlAcctSink {
        int asked = 0;
        bool GetAcctinfo(TXAcc*, const QString&) override { return false; }
        void GetFtrSubacc() override { ++asked; }
        void Proc802(const QByteArray&, const QByteArray&) override {}
        void ProcFtrSubacc(const TWenloXml&) override {}
        void ProcFtrbaltlist(const TWenloXml&) override {}
        void ProcFtrposilist(const TWenloXml&) override {}
        void ProcFtrbestsumlist01(const TWenloXml&) override {}
    } subaccs;
    // Declared after the object it registers, so it is destroyed first and the registration does
    // not outlive the object.
    TRegistration subaccsReg(GatewayServices().XmlAcct, &subaccs);
    // Differs from the 25000 seen in the other tests, so the time-out checked below must come from
    // this setting.
    settings.LoginTimeOut = 27000;
    Renew();
    for (int edition : {0, 3, 4, 7}) {
        SCOPED_TRACE(edition);
        state.reset();
        state = std::make_unique<ScopedProgramState>();
        // Set after the new program state, so that each round starts from that state with just
        // these two values changed.
        Product_NO = edition;
        EnFtrSubacc = true;
        subaccs.asked = 0;
        sshell.goGetAllFile = 0;
        shell.loginTimeouts.clear();
        // Only futures accounts in the reply: the sub-accounts are still to come.
        comu->Proc077(Reply077(Acc("F", "F02", "1234567", "ID1")));
        EXPECT_TRUE(sshell.loginErrs.isEmpty()) << sshell.loginErrs.join('\n').toStdString();
        // The futures account of the reply is not listed yet, and the empty list must not be
        // reported as a login without accounts.
        EXPECT_TRUE(FtrAccs().isEmpty());
        EXPECT_EQ(subaccs.asked, 1);
        EXPECT_EQ(shell.loginTimeouts, QList<int>{27000});
        EXPECT_EQ(sshell.goGetAllFile, 0);
        // The sub-account reply is in: the time-out stops and the loading starts.
        const int stops = sshell.timeOutStops;
        comu->SubaccsIn();
        // Counted from the value before the call, because the counter runs on through the rounds.
        EXPECT_EQ(sshell.timeOutStops, stops + 1);
        EXPECT_EQ(sshell.goGetAllFile, 1);
    }
}
