// The login dialog with a recording gateway session: the remembered fields
// and where the password is kept, the host and branch lists, the login ID
// rules, the sockets it points, the wait for a real proxy link on
// 127.0.0.1, the demo replay, the step list, failures and time-outs, and
// the log, which never holds the password.
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTest>
#include "common/AnsiCodec.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/login/DialogLoginErr.h"
#include "shell/login/LastLoginPW.h"
#include "shell/orders/OdrEntry.h"
#include "tests/support/shell/LoginTestKit.h"
#include "common/WenloIni.h"
#include "shell/login/ZVPassWordEdit.h"

namespace {

// Runs the event loop in slices of at most 20 ms until done() holds or ms have passed, since the
// timers and idle work under test run from that loop. done() is called once per round and again
// for the result, so it must be free of side effects; the last call also counts a condition met in
// the final slice.
bool WaitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Index 0 has two fields, address and name. Index 1 has a third, DORQ, which together with
// DORQPort=1234 turns on the quote control for that host.
const char kTwoHosts[] =
    "[Params]\nProduct_NO=3\nPLAVHost=10.0.0.1;一號主機\nPLAVHost2=10.0.0.2;二號主機;DORQ\nDORQPort=1234\n";

class DialogLoginTest : public LoginTest {
protected:
    // Hides the base Start so that the error box exists as well, with the main window as its
    // parent. AFailingStepIsShownInTheErrorBox reads that box through dlgLoginErr().
    void Start(const QString& globals = QString(), const QString& config = QString(), const QStringList& args = {})
    {
        LoginTest::Start(globals, config, args);
        new TdlgLoginErr(main_.get());
    }
    // Types the login and presses Login.
    void LogIn(const QString& id, const QString& pw, bool remember = false)
    {
        dlg_->edtLoginID->setText(id);
        dlg_->edtPassword->setText(pw);
        dlg_->CB_PW->setChecked(remember);
        dlg_->btnLoginClick();
    }
    // The default "absent" tells a missing key from an empty one: a result of "" means the key is
    // in the file with nothing in it.
    QString User(const char* key) const { return state_->iniConfig->ReadString("USER", key, "absent"); }
};

// ---- Remembered fields and the keychain -------------------------------------------

TEST_F(DialogLoginTest, RestoresItsRememberedFieldsAndThePasswordFromTheKeychain)
{
    secrets_.Write(RememberKey(), "pw1");
    Start(kTwoHosts, "[USER]\nLastLoginID=A123456789\nLastSubTrader=T01\nVYNInx=1\n");
    dlg_->FormActivate();
    EXPECT_EQ(dlg_->edtLoginID->text(), "A123456789");
    EXPECT_EQ(dlg_->edtSubTrader->text(), "T01");
    EXPECT_EQ(dlg_->cbVYN->currentIndex(), 1);
    EXPECT_TRUE(dlg_->cbVYN->isVisibleTo(dlg_));
    EXPECT_TRUE(dlg_->CB_PW->isChecked());
    EXPECT_TRUE(dlg_->CB_PW->isEnabled());
    EXPECT_EQ(dlg_->edtPassword->text(), "pw1");
    // text() still gives the whole ID while the mask hides characters 4 to 6: in A123456789 these
    // are 3, 4 and 5, which gives A12***6789.
    EXPECT_EQ(dlg_->edtLoginID->MaskedText(), "A12***6789");
}

TEST_F(DialogLoginTest, ThePasswordIsRememberedOnlyInTheKeychainAndForgottenWhenUnchecked)
{
    Start(kTwoHosts);
    // The outer spaces go and the inner one stays, so "  pw 1  " is stored as "pw 1".
    LogIn("A123456789", "  pw 1  ", true);
    EXPECT_EQ(secrets_.Read(RememberKey()), std::optional<QString>("pw 1")) << "kept trimmed";
    EXPECT_EQ(User("LastLoginPW"), "") << "the file never holds it";
    EXPECT_EQ(User("LastLoginID"), "A123456789");

    // Activating again refills the fields from what was stored, so these checks do not depend on
    // what LogIn left in the boxes.
    dlg_->FormActivate();
    EXPECT_TRUE(dlg_->CB_PW->isChecked());
    EXPECT_EQ(dlg_->edtPassword->text(), "pw 1");

    // Logging in with the box unchecked must delete the entry. nullopt means no entry at all,
    // where an empty password kept under the key would read as "".
    LogIn("A123456789", "pw 1", false);
    EXPECT_EQ(secrets_.Read(RememberKey()), std::nullopt);
    dlg_->FormActivate();
    EXPECT_FALSE(dlg_->CB_PW->isChecked());
    EXPECT_EQ(dlg_->edtPassword->text(), "");
}

TEST_F(DialogLoginTest, AForgottenPasswordIsGoneAtTheNextActivation)
{
    secrets_.Write(RememberKey(), "pw1");
    Start(kTwoHosts, "[USER]\nLastLoginID=A1\n");
    // The entry goes after Start and before the activation, so a dialog that had taken a copy of
    // the password at start would fail here.
    ForgetLastLoginPW(state_->ExeDir);
    dlg_->FormActivate();
    EXPECT_FALSE(dlg_->CB_PW->isChecked());
    EXPECT_EQ(dlg_->edtPassword->text(), "");
    EXPECT_EQ(secrets_.size(), 0);
}

TEST_F(DialogLoginTest, WithoutAKeychainNothingIsRememberedAndThePasswordStaysOutOfTheFile)
{
    secrets_.available = false;
    // An older version left a password in the file: it is neither read nor kept.
    Start(kTwoHosts, "[USER]\nLastLoginID=A1\nLastLoginPW=c2VjcmV0\n");
    dlg_->FormActivate();
    EXPECT_FALSE(dlg_->CB_PW->isEnabled());
    EXPECT_FALSE(dlg_->CB_PW->isChecked());
    EXPECT_EQ(dlg_->edtPassword->text(), "");
    // setChecked works on a disabled box too, so the login does see "remember" ticked and still
    // has to store nothing.
    LogIn("A1", "secret", true);
    EXPECT_EQ(secrets_.size(), 0);
    EXPECT_EQ(state_->iniConfig->ReadString("USER", "LastLoginPW", ""), "");
    // Saving first makes the next check read the file as it is on disk: the old value must be gone
    // from there, not just from the object in memory.
    state_->iniConfig->SaveToFile();
    EXPECT_FALSE(ReadText(folder_.Path("User/config.ini")).contains("c2VjcmV0"));
    EXPECT_TRUE(Stop().contains("no keychain, the password is not remembered"));
}

TEST_F(DialogLoginTest, EditionNinetyEightHasNoRememberBox)
{
    // The entry is there on purpose. An empty password box then shows that edition 98 leaves it
    // unused, not that there was nothing to find.
    secrets_.Write(RememberKey(), "pw1");
    Start("[Params]\nProduct_NO=98\n");
    dlg_->FormActivate();
    EXPECT_FALSE(dlg_->CB_PW->isVisibleTo(dlg_));
    EXPECT_EQ(dlg_->edtPassword->text(), "");
}

// ---- Hosts ----------------------------------------------------------------------

TEST(FeedHostRules, NamesHostsAndTheQuoteControl)
{
    // The fields are address, name and control, split by ";". The last entry has a third field
    // other than DORQ, so its presence alone must not select the quote control.
    const QStringList hosts = {"10.0.0.1;一號主機", "feed.example", "10.0.0.2;二號主機;DORQ", "10.0.0.3;三號;PLAV"};
    struct Row {
        QString name, host;
        bool dorq;
    } rows[] = {
        {"一號主機", "10.0.0.1", false},         {"二號主機", "10.0.0.2", true}, {"三號", "10.0.0.3", false},
        {"feed.example", "feed.example", false}, // an entry without ";" is its own name and host
        {"unknown", "unknown", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(FeedHostOf(hosts, r.name), r.host) << r.name.toStdString();
        EXPECT_EQ(FeedHostIsDORQ(hosts, r.name), r.dorq) << r.name.toStdString();
    }
    EXPECT_EQ(FeedHostName(hosts[0]), "一號主機");
    EXPECT_EQ(FeedHostName(hosts[1]), "feed.example");
    // The arguments are the saved index and the number of hosts. 3 of 2 and -1 of 2 both fall back
    // to 0, 1 of 2 is kept, and an empty list gives -1, which a combo box takes as no selection.
    EXPECT_EQ(SavedFeedHostIndex(3, 2), 0) << "a saved index beyond the list takes the first";
    EXPECT_EQ(SavedFeedHostIndex(-1, 2), 0);
    EXPECT_EQ(SavedFeedHostIndex(1, 2), 1);
    EXPECT_EQ(SavedFeedHostIndex(0, 0), -1);
}

TEST_F(DialogLoginTest, AHostEntryWithDORQSelectsTheQuoteControlAndItsPort)
{
    Start(kTwoHosts);
    dlg_->cbVYN->setCurrentIndex(1);
    LogIn("A1", "pw");
    EXPECT_TRUE(UseDORQ);
    EXPECT_EQ(FeedHost, "10.0.0.2");
    EXPECT_EQ(FeedPort, 1234);
    EXPECT_EQ(User("VYNInx"), "1");

    // The second login uses the same dialog and goes back to the plain host. UseDORQ, FeedHost and
    // FeedPort outlive a login, so each must be set again and not keep the 1234 of the first. The
    // settings name no port for this host, so 8061 is the program's default.
    dlg_->cbVYN->setCurrentIndex(0);
    LogIn("A1", "pw");
    EXPECT_FALSE(UseDORQ);
    EXPECT_EQ(FeedHost, "10.0.0.1");
    EXPECT_EQ(FeedPort, 8061);
}

TEST_F(DialogLoginTest, OneHostHidesTheRowAndIsUsed)
{
    Start("[Params]\nPLAVHost=feed.example\n");
    EXPECT_EQ(dlg_->cbVYN->count(), 1);
    EXPECT_FALSE(dlg_->cbVYN->isVisibleTo(dlg_));
    LogIn("A1", "pw");
    EXPECT_EQ(FeedHost, "feed.example");
    EXPECT_FALSE(UseDORQ);
}

// ---- Edition 99: branches and the login ID ---------------------------------------------

const char kBranches[] = "[Params]\nProduct_NO=99\n[Branch1]\nName=台北\nID=9A1\n[Branch2]\nName=台中\nID=9A2\n"
                         "Enabled=0\n[branchSouth]\nName=高雄\nID=9A3\n[Branch4]\nName=空\n";

// Of the four sections two are listed: Branch2 has Enabled=0 and Branch4 has no ID. branchSouth
// counts although its suffix is no number and it starts in lower case. The stored LastBranchID=9A3
// picks the second item. The typed 123 becomes 0000123, and this padded form is what is sent,
// stored and returned by LoginID().
TEST_F(DialogLoginTest, EditionNinetyNineSendsAndStoresAThreeDigitIdWithFourLeadingZeros)
{
    Start(kBranches, "[USER]\nLastBranchID=9A3\n");
    ASSERT_EQ(dlg_->edtBranchId->count(), 2) << "disabled and id-less branches are left out";
    EXPECT_EQ(dlg_->edtBranchId->itemText(0), "台北-9A1");
    EXPECT_EQ(dlg_->edtBranchId->currentText(), "高雄-9A3");
    EXPECT_TRUE(dlg_->edtBranchId->isVisibleTo(dlg_));
    LogIn("123", "pw");
    EXPECT_EQ(dlg_->LoginID(), "0000123");
    EXPECT_EQ(User("LastLoginID"), "0000123");
    EXPECT_EQ(User("LastBranchID"), "9A3");
    EXPECT_EQ(dlg_->LoginBranchID(), "9A3");
    EXPECT_TRUE(gw_.Req077().contains("cust_id='0000123'"));
}

TEST_F(DialogLoginTest, WithoutTheLastBranchTheFirstIsChosenAndLoginWaitsForAnId)
{
    Start(kBranches);
    EXPECT_EQ(dlg_->edtBranchId->currentText(), "台北-9A1");
    dlg_->edtLoginID->clear();
    EXPECT_FALSE(dlg_->btnLogin->isEnabled());
    dlg_->edtLoginID->setText("7");
    EXPECT_TRUE(dlg_->btnLogin->isEnabled());
    // ID login lists only queried branches; none were queried, so Login stays off.
    dlg_->rb002->setChecked(true);
    // setChecked does not emit clicked(), so the click handler is called by hand with the button
    // as its sender.
    dlg_->rb001Click(dlg_->rb002);
    EXPECT_TRUE(dlg_->btnQNo->isVisibleTo(dlg_));
    EXPECT_EQ(dlg_->edtBranchId->count(), 0);
    EXPECT_FALSE(dlg_->btnLogin->isEnabled());
    // A queried row holds the branch ID, a space and the account. "9A3 0012345678" finds 高雄-9A3 in
    // the branch settings, and its account takes the place of the typed 7 as the effective login
    // ID.
    dlg_->SL01 = QStringList{"9A3 0012345678"};
    dlg_->LoadQueriedBranches();
    EXPECT_EQ(dlg_->edtBranchId->currentText(), "高雄-9A3");
    EXPECT_EQ(dlg_->EffectiveLoginID(), "0012345678") << "the queried account logs in";
}

TEST_F(DialogLoginTest, OtherEditionsLogInToBranch000)
{
    Start();
    EXPECT_FALSE(dlg_->edtBranchId->isVisibleTo(dlg_));
    EXPECT_EQ(dlg_->LoginBranchID(), "000");
    LogIn("  a1  ", "pw");
    EXPECT_EQ(dlg_->LoginID(), "a1");
}

TEST(MaskedId, HidesTheMarkedCharacters)
{
    // pos counts from 1 and len is cut off at the end of the text. ABCDE with 4,3 hides just D and
    // E. ABC ends before position 4 and stays whole, as does a text with len 0. A1 with 1,5
    // becomes two stars, not five, so the mask keeps the length of the text.
    struct Row {
        const char* text;
        int pos, len;
        const char* shown;
    } rows[] = {
        {"AB", 4, 3, "AB"},
        {"ABC", 4, 3, "ABC"},
        {"ABCDE", 4, 3, "ABC**"},
        {"ABCDEF", 4, 3, "ABC***"},
        {"A123456789", 4, 3, "A12***6789"},
        {"A123456789", 4, 0, "A123456789"},
        {"A1", 1, 5, "**"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TZVPassWordEdit::MaskedText(r.text, r.pos, r.len), r.shown) << r.text << " " << r.pos << "," << r.len;
}

// ---- Sockets and the proxy link ------------------------------------------------------------

class ProxyLoginTest : public DialogLoginTest {
protected:
    // The extra text lands by position: proxy goes in before [APGW] and so belongs to [Proxy], and
    // params is added at the end of [Params]. Each extra line must end with a newline.
    QString Globals(quint16 port, const QString& proxy = QString(), const QString& params = QString()) const
    {
        return QStringLiteral("[Proxy]\nPROXY=1\nPROXYIP=127.0.0.1\nPROXY900=%1\nPROXY901=7901\nPROXY902=7902\n"
                              "PROXY903=7903\nPROXY904=7904\nPROXY905=7905\nProxyPemlo=7999\n")
                   .arg(port)
               + proxy + "[APGW]\nPushServer=push.example\nPushServerFtr=10.1.1.1\n[Params]\nProduct_NO=3\n" + params;
    }
};

TEST_F(ProxyLoginTest, LoggingInAgainstAListenerOnTheProxyPortConnects)
{
    // listen() without a port lets the system choose a free one, which Globals then writes as
    // PROXY900. The tests can so run beside other programs that hold fixed ports.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    Start(Globals(listener.serverPort()));
    // The message socket gets its target before the login, to show that the login changes its port
    // to PROXY904 and leaves the host alone.
    TSocketTarget msg;
    msg.Host = "keep.example";
    gw_.targets[TGwSocketId::sktMsg] = msg;

    LogIn("A1", "pw");
    EXPECT_TRUE(gw_.SocketActive(TGwSocketId::SktProxy));
    EXPECT_TRUE(dlg_->MResult);
    EXPECT_TRUE(calls_.contains("LoginCheck"));
    EXPECT_EQ(gw_.loginCnt, 0);

    struct Row {
        TGwSocketId socket;
        QString address, host;
        int port;
    } rows[] = {
        {TGwSocketId::SktProxy, "127.0.0.1", "", listener.serverPort()},
        {TGwSocketId::sktAckMat, "", "push.example", 7901},
        {TGwSocketId::sktAckMatFtr, "10.1.1.1", "", 7902},
        {TGwSocketId::sktAckMatExFtr, "10.1.1.1", "", 7905},
        {TGwSocketId::sktAckMatEStk, "", "push.example", 7903},
        {TGwSocketId::sktMsg, "", "keep.example", 7904}, // the port only
    };
    for (const Row& r : rows) {
        const TSocketTarget t = gw_.SocketTarget(r.socket);
        EXPECT_EQ(t.Address, r.address) << int(r.socket);
        EXPECT_EQ(t.Host, r.host) << int(r.socket);
        EXPECT_EQ(t.Port, r.port) << int(r.socket);
    }
    EXPECT_EQ(gw_.closed.size(), 5u);
    EXPECT_EQ(std::count(gw_.closed.begin(), gw_.closed.end(), TGwSocketId::sktMsg), 0)
        << "the message socket stays open";
    // Without PROXYF the value 7999 is written to the log while the futures stream keeps 7902.
    EXPECT_TRUE(Stop().contains("sktAckMatFtr.Port = 7902 ProxyPemlo = 7999\r\n"));
}

TEST_F(ProxyLoginTest, TheFuturesStreamTakesThePemloPortWithPROXYFAndTheLinkSendsTheLoginItself)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    // PROXYF=1 moves the futures stream from 7902 to 7999. QELLoginType=1 changes who sends the
    // login: loginCnt becomes 1 and the dialog makes no LoginCheck call, the reverse of the test
    // above.
    Start(Globals(listener.serverPort(), "PROXYF=1\n", "QELLoginType=1\n"));
    LogIn("A1", "pw");
    EXPECT_EQ(gw_.SocketTarget(TGwSocketId::sktAckMatFtr).Port, 7999);
    EXPECT_EQ(gw_.loginCnt, 1);
    EXPECT_FALSE(calls_.contains("LoginCheck")) << "the link sends it once connected";
}

TEST_F(ProxyLoginTest, WithNothingListeningLoginIsEnabledAgainWithTheErrorShown)
{
    quint16 port = 0;
    {
        // The probe gets a free port and closes it at the end of this block, so the login meets a
        // port on which the probe no longer listens.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    Start(Globals(port));
    gw_.giveUpTicks = 3;
    // The checks follow with no event loop run in between, so btnLoginClick itself has to stay in
    // the wait until the link is up or given up. The error then goes to the list of dlgErr(), not
    // to a prompt.
    LogIn("A1", "pw");
    EXPECT_FALSE(dlg_->MResult);
    EXPECT_TRUE(dlg_->btnLogin->isEnabled());
    EXPECT_EQ(gw_.proXYTimeout, 0);
    EXPECT_EQ(frmLoginStatus(), nullptr);
    ASSERT_NE(dlgErr(), nullptr);
    EXPECT_TRUE(dlgErr()->List().Rows().contains("ProXY Connect Timeout (10 secs) ..."));
    EXPECT_FALSE(calls_.contains("LoginCheck"));
    EXPECT_TRUE(Stop().contains("SktProxy @@\r\n"));
}

TEST_F(DialogLoginTest, WithoutAGatewaySessionTheLoginSaysSoAndStaysOpen)
{
    Start();
    // The session is taken away after Start, because Start would let the program's own gateway
    // fill an empty slot.
    gwReg_.Reset();
    LogIn("A1", "pw");
    EXPECT_FALSE(dlg_->MResult);
    EXPECT_TRUE(dlg_->btnLogin->isEnabled());
    EXPECT_EQ(prompts_.messages, QStringList{kNoLoginServiceText});
}

// ---- Demo ---------------------------------------------------------------------------

TEST_F(DialogLoginTest, DemoLogsInFromTheReplyFileAndRunsThePostLoginSteps)
{
    // The file has to be in place before LogIn, which in demo mode takes the reply from it in
    // place of a server.
    WriteText(folder_.Path("local/077.txt"), "<ret retcode='000000' username='王小明'/>");
    Start("[Params]\nProduct_NO=3\nEnForeign=0\n[APGW]\nPushServerFtr=10.1.1.1\n", QString(), {"demo"});
    TXAcc* xacc = AddXAcc("0005678");
    gw_.onReply = [this] { main_->InitAfterLogin(); }; // as the base-file loader ends
    LogIn("A1", "pw");

    EXPECT_EQ(gw_.reply, ToAnsi("<ret retcode='000000' username='王小明'/>")) << "the code page, without the mark";
    EXPECT_EQ(gw_.req077Str, gw_.Req077());
    EXPECT_TRUE(dlg_->MResult);
    EXPECT_TRUE(state_->Logined);
    EXPECT_TRUE(main_->SecTimer->isActive());
    EXPECT_TRUE(main_->AllTCS.Has(tcFtr));
    EXPECT_FALSE(main_->AllTCS.Has(tcStk));
    EXPECT_TRUE(calls_.contains("load Ftr"));
    EXPECT_TRUE(calls_.contains("query " + xacc->AccNo));
    EXPECT_FALSE(calls_.contains("open Ftr")) << "not before its journal is replayed";
    // Runs the futures loader's callback by hand, as the end of the journal replay would. Until
    // then the stream must stay closed, or new reports could come in ahead of the replayed ones.
    // at() throws if no loader was registered for tcFtr.
    gw_.loaders.at(tcFtr)();
    EXPECT_TRUE(calls_.contains("open Ftr"));
    EXPECT_TRUE(frmAckMatInit()->GetAckMatDone(tcFtr));
    EXPECT_EQ(gw_.SocketTarget(TGwSocketId::sktAckMatFtr).Address, "10.1.1.1");
    // The journals are named after who logged in.
    EXPECT_EQ(LoginIdentityID(), "A1");
    EXPECT_EQ(LoginIdentityAgentID(), "A123456789");
    // The name ends with the branch and the typed login ID, 000 and A1, and not with the agent ID
    // A123456789 that the success line in the log shows.
    EXPECT_TRUE(main_->Odrs().AckMatThread->FileName(tcFtr).endsWith("-000-A1.tmp"))
        << main_->Odrs().AckMatThread->FileName(tcFtr).toStdString();
    const QString log = Stop();
    EXPECT_TRUE(log.contains("User: A123456789 王小明 Login Success\r\n"));
    EXPECT_TRUE(log.contains("BranchID = 000/9999\r\n"));
}

TEST_F(DialogLoginTest, DemoWithoutTheReplyFileSaysSoAndStops)
{
    Start(QString(), QString(), {"demo"});
    LogIn("A1", "pw");
    // ASSERT leaves the test here if no message came, since the next lines index the list.
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].startsWith("使用Demo模式 但是"));
    EXPECT_TRUE(prompts_.messages[0].endsWith("local/077.txt 檔案不存在"));
    EXPECT_FALSE(calls_.contains("Proc077"));
    EXPECT_FALSE(dlg_->MResult);
    EXPECT_TRUE(Stop().contains(" Terminating Becouse ;T\r\n"));
}

// ---- The password ---------------------------------------------------------------------------

TEST_F(DialogLoginTest, NoLogLineHoldsThePasswordWhateverTheSwitchesSay)
{
    // Holds the five characters that XML escapes, so the raw and the escaped form differ and each
    // has to be looked for in the log.
    const QString pw = "s3&cr<e>t\"'";
    Start("[Params]\nPassMark=0\nProduct_NO=3\n", QString(), {"demo2"});
    EXPECT_FALSE(dlg_->isPassMark());
    LogIn("A1", pw, true);
    EXPECT_EQ(dlg_->LoginPW(), pw) << "kept as typed";
    EXPECT_TRUE(gw_.Req077().contains("cust_pass='s3&amp;cr&lt;e&gt;t&quot;&apos;'")) << "escaped where XML carries it";
    // Adds the failure path to the log, so the search below covers it along with the start of the
    // login.
    dlg_->LoginErr("系統登入失敗!! 原因: 密碼錯誤");
    const QString log = Stop();
    EXPECT_TRUE(log.contains("User: A1 Start Login\r\n"));
    // PassMark=0 does write a password line, but with four stars for an eleven-character password,
    // so not even the length shows.
    EXPECT_TRUE(log.contains("PW: ****\r\n"));
    // The two short forms are the beginnings of the raw and the escaped password. They catch a
    // line that holds just a part of it, for example one cut at the "<".
    for (const QString& form : {pw, XmlEscape(pw), QString("s3&cr"), QString("s3&amp;cr")})
        EXPECT_FALSE(log.contains(form)) << form.toStdString();
}

TEST_F(DialogLoginTest, WithThePasswordMaskedNoPasswordLineIsWritten)
{
    Start();
    // With no PassMark in the settings masking is on, and then the whole PW line is left out,
    // stars included.
    EXPECT_TRUE(dlg_->isPassMark());
    LogIn("A1", "pw-secret");
    const QString log = Stop();
    EXPECT_FALSE(log.contains("PW: "));
    EXPECT_FALSE(log.contains("pw-secret"));
}

// ---- Failures, time-outs and the step list ---------------------------------------------------

TEST_F(DialogLoginTest, ALoginErrorWithoutStepListIsShownAndStopsTheProgram)
{
    Start();
    LogIn("A1", "pw");
    ASSERT_NE(frmLoginStatus(), nullptr);
    dlg_->LoginErr("系統登入失敗!! 原因: 密碼錯誤");
    EXPECT_EQ(frmLoginStatus(), nullptr);
    EXPECT_EQ(prompts_.messages, QStringList{"系統登入失敗!! 原因: 密碼錯誤"});
    EXPECT_TRUE(calls_.contains("timeout off"));
    EXPECT_TRUE(Stop().contains(" Terminating Becouse TdlgLogin.LoginErr 系統登入失敗!! 原因: 密碼錯誤;T\r\n"));
}

class StepLoginTest : public DialogLoginTest {
protected:
    // gw_ owns the step list and steps_ merely points at it, so steps_ is good for as long as gw_
    // keeps the object. The list must be there before LogIn, which installs the idle work that
    // runs it.
    void SetUp() override
    {
        DialogLoginTest::SetUp();
        gw_.steps = std::make_unique<TScriptedSteps>();
        steps_ = gw_.steps.get();
    }
    void Start(const QString& globals = "[Params]\nProduct_NO=3\nOldGetFile=1\n") { DialogLoginTest::Start(globals); }
    // The idle work is taken out when the list ends, fails or times out, so true means that it
    // finished in some way and the caller has to check which. False means it was still installed
    // after WaitUntil's 5 seconds.
    bool RunSteps()
    {
        return WaitUntil([this] { return !dlg_->DoLoginInstalled(); });
    }
    TScriptedSteps* steps_ = nullptr;
};

TEST_F(StepLoginTest, TheStepListRunsToItsEndAndThePostLoginStarts)
{
    int ran = 0;
    // The comma operator counts the call and then returns the state on its right. A count of 3
    // shows that both srSNext and srMNext lead on to the following step and that each step ran
    // once.
    steps_->script = {[&] { return ++ran, srSNext; }, [&] { return ++ran, srMNext; }, [&] { return ++ran, srEnd; }};
    Start();
    LogIn("A1", "pw");
    EXPECT_TRUE(dlg_->DoLoginInstalled());
    EXPECT_TRUE(calls_.contains("timeout on"));
    ASSERT_TRUE(RunSteps());
    EXPECT_EQ(ran, 3);
    EXPECT_TRUE(calls_.contains("free steps"));
    EXPECT_TRUE(state_->Logined) << "InitAfterLogin ran";
    EXPECT_EQ(frmLoginStatus(), nullptr);
    EXPECT_TRUE(prompts_.messages.isEmpty());
}

TEST_F(StepLoginTest, AStepListWaitingPast120SecondsEndsTheLogin)
{
    // The step names srWait as the next state and returns it too, so the list stays in its wait
    // and nothing but the time-out can end it.
    steps_->script = {[this] {
        steps_->NextState(srWait);
        return srWait;
    }};
    Start();
    LogIn("A1", "pw");
    // Puts the counter one past the limit of 120, so the test need not wait two minutes.
    dlg_->LoginTimeout = 121;
    ASSERT_TRUE(RunSteps());
    EXPECT_EQ(prompts_.messages, QStringList{kStepTimeoutText});
    EXPECT_FALSE(state_->Logined);
    EXPECT_TRUE(Stop().contains(" Terminating Becouse 系統登入失敗。原因: 登入逾時。;T\r\n"));
}

TEST_F(StepLoginTest, ALoginErrorPutsTheListInErrorAndTheIdleWorkReportsIt)
{
    // The step reports the error and still returns srWait. The list must end in srErr all the
    // same, so the return value may not overwrite the error. The program then stops with the
    // DoLogin reason, not the LoginErr one that a login without a step list gives.
    steps_->script = {[this] {
        dlg_->LoginErr("系統登入失敗!! 原因: 帳號停用");
        return srWait;
    }};
    Start();
    LogIn("A1", "pw");
    ASSERT_TRUE(RunSteps());
    EXPECT_EQ(steps_->state, srErr);
    EXPECT_EQ(prompts_.messages, QStringList{"系統登入失敗!! 原因: 帳號停用"});
    EXPECT_EQ(frmLoginStatus(), nullptr);
    EXPECT_TRUE(Stop().contains(" Terminating Becouse TdlgLogin.DoLogin srErr;T\r\n"));
}

TEST_F(StepLoginTest, AFailingStepIsShownInTheErrorBox)
{
    // The return type is written out because a lambda that just throws would be deduced as void
    // and not fit the script.
    steps_->script = {[]() -> TSubRet { throw EParseError(QStringLiteral("P08 壞了")); }};
    Start();
    LogIn("A1", "pw");
    QString shown;
    // Set before RunSteps because the error box holds up the step run while it is open. The timer
    // fires inside the box's own event loop, copies the text and closes it; without accept() the
    // test would hang there.
    QTimer::singleShot(50, [&] {
        shown = dlgLoginErr()->mmErr->toPlainText();
        dlgLoginErr()->accept();
    });
    ASSERT_TRUE(RunSteps());
    EXPECT_EQ(shown, "登入錯誤: P08 壞了");
}

TEST_F(DialogLoginTest, TheLoginTimeOutBringsTheDialogBack)
{
    Start();
    LogIn("A1", "pw");
    // The login must have hidden the dialog first, or its being visible after the time-out would
    // prove nothing.
    ASSERT_FALSE(dlg_->isVisible());
    dlg_->tmr_LoginTimeOutTimer();
    EXPECT_EQ(prompts_.messages, QStringList{kLoginTimeoutText});
    EXPECT_EQ(frmLoginStatus(), nullptr);
    EXPECT_TRUE(dlg_->btnLogin->isEnabled());
    EXPECT_TRUE(dlg_->isVisible());
    EXPECT_TRUE(Stop().contains("tmr_LoginTimeoutTimer\r\n"));
}

TEST_F(DialogLoginTest, AutologinPressesLoginOnlyWithIdAndPassword)
{
    secrets_.Write(RememberKey(), "pw1");
    Start("[Params]\nProduct_NO=3\n", "[USER]\nLastLoginID=A1\n", {"AutoLogin"});
    dlg_->show();
    ASSERT_TRUE(WaitUntil([&] { return dlg_->tmr_AutoLogin->isActive(); }));
    EXPECT_EQ(dlg_->edtPassword->text(), "pw1") << "the password is in before autologin's timer runs";
    // The tick is called directly to save waiting for the interval. It has to stop the timer as
    // well as press Login, or the login would be pressed again at the next tick.
    dlg_->tmr_AutoLoginTimer();
    EXPECT_FALSE(dlg_->tmr_AutoLogin->isActive());
    EXPECT_TRUE(dlg_->MResult);

    secrets_.Remove(RememberKey());
    // MResult is still true from the first login, so it is cleared to make the last check tell
    // whether Login was pressed again.
    dlg_->MResult = false;
    dlg_->show();
    ASSERT_TRUE(WaitUntil([&] { return dlg_->tmr_AutoLogin->isActive(); }));
    dlg_->tmr_AutoLoginTimer();
    EXPECT_FALSE(dlg_->MResult) << "no remembered password";
}

namespace {

// A keychain that runs a hook while it is asked, before it answers.
class THookedSecrets : public TMemorySecretStore {
public:
    std::optional<QString> Read(const QString& key) override
    {
        // The hook runs before the answer is fetched, so it sees the dialog as it is while the
        // keychain call is still open.
        if (whileAsked) whileAsked();
        return TMemorySecretStore::Read(key);
    }
    std::function<void()> whileAsked;
};

// Notes the first paint of a widget. The widget is its parent and deletes it, and eventFilter
// returns false so that the paint goes on to the widget. The bool belongs to the caller and must
// outlive the widget's last event.
class TPaintSpy : public QObject {
public:
    TPaintSpy(QWidget* w, bool& painted) : QObject(w), painted_(painted) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    bool& painted_;
};

} // namespace

TEST_F(DialogLoginTest, AShownDialogPaintsBeforeTheKeychainIsAskedAndAutologinWaitsForThePassword)
{
    THookedSecrets secrets;
    // reg is declared after secrets and is therefore destroyed before it, so the slot does not
    // keep pointing at a store that is gone.
    const TRegistration reg = TRegistration::InFrontOf(SecretStoreSlot(), &secrets);
    secrets.Write(RememberKey(), "pw1");
    bool painted = false, paintedAtRead = false;
    int reads = 0;
    // Copies the paint flag at the moment of the read. Looking at painted after the wait would not
    // tell which of the two came first.
    secrets.whileAsked = [&] {
        ++reads;
        paintedAtRead = painted;
    };
    Start("[Params]\nProduct_NO=3\n", "[USER]\nLastLoginID=A1\n", {"AutoLogin"});
    new TPaintSpy(dlg_, painted);
    // No events run between show() and the wait below, so the ID must be set by show() itself,
    // while the keychain read and the autologin timer are still to come.
    dlg_->show();
    EXPECT_EQ(dlg_->edtLoginID->text(), "A1") << "the fields are there at once";
    EXPECT_EQ(reads, 0);
    EXPECT_FALSE(dlg_->tmr_AutoLogin->isActive());
    ASSERT_TRUE(WaitUntil([&] { return dlg_->tmr_AutoLogin->isActive(); }));
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(paintedAtRead);
    EXPECT_EQ(dlg_->edtPassword->text(), "pw1");
    EXPECT_TRUE(dlg_->CB_PW->isChecked());
}

TEST_F(DialogLoginTest, AutologinTickedWhileTheKeychainIsAskedAgainWaitsForItsAnswer)
{
    THookedSecrets secrets;
    const TRegistration reg = TRegistration::InFrontOf(SecretStoreSlot(), &secrets);
    secrets.Write(RememberKey(), "pw1");
    Start("[Params]\nProduct_NO=3\n", "[USER]\nLastLoginID=A1\n", {"AutoLogin"});
    dlg_->show();
    ASSERT_TRUE(WaitUntil([&] { return dlg_->tmr_AutoLogin->isActive(); }));
    // Back from another window: the fields are set afresh and the keychain
    // asked again; the timer ticks before it answers.
    bool emptyAtTick = false;
    // Ticks the autologin timer in the middle of the keychain call, when the password box has been
    // emptied and not yet filled. The tick must neither press Login nor stop the timer.
    secrets.whileAsked = [&] {
        emptyAtTick = dlg_->edtPassword->text().isEmpty();
        dlg_->tmr_AutoLoginTimer();
    };
    dlg_->FormActivate();
    // The hook is removed so that a later read cannot tick again. emptyAtTick starts as false, so
    // the check after it also proves that the hook ran.
    secrets.whileAsked = nullptr;
    ASSERT_TRUE(emptyAtTick);
    EXPECT_FALSE(dlg_->MResult) << "not pressed without the password";
    ASSERT_TRUE(dlg_->tmr_AutoLogin->isActive()) << "the next tick tries again";
    dlg_->tmr_AutoLoginTimer();
    EXPECT_TRUE(dlg_->MResult);
    EXPECT_EQ(dlg_->LoginPW(), "pw1");
}

TEST_F(DialogLoginTest, LoginPressedBeforeTheKeychainWasAskedTakesTheRememberedPasswordOrTheTypedOne)
{
    secrets_.Write(RememberKey(), "pw1");
    Start("[Params]\nProduct_NO=3\n", "[USER]\nLastLoginID=A1\n");
    dlg_->show();
    // Pressed with no events run since show(), so the login itself has to fetch the remembered
    // password.
    dlg_->btnLoginClick();
    EXPECT_EQ(dlg_->LoginPW(), "pw1");

    // Hiding and showing starts a fresh activation with the keychain not yet asked. This time text
    // was typed, and the remembered pw1 must not replace it.
    dlg_->hide();
    dlg_->show();
    dlg_->edtPassword->setText("typed");
    dlg_->btnLoginClick();
    EXPECT_EQ(dlg_->LoginPW(), "typed");
}

TEST_F(DialogLoginTest, TheDialogShowsWhereItLogsIn)
{
    Start("[Params]\nForTest=1\n[Name]\ncompany=測試證券\nproduct=QELX\n");
    EXPECT_EQ(dlg_->L_Test->text(), "測試區");
    EXPECT_EQ(dlg_->plName->text(), "測試證券");
    EXPECT_EQ(dlg_->lname->text(), "QELX");
    EXPECT_EQ(dlg_->lbIP->text(), "127.0.0.1");
    // Just the prefix is checked, so a new version number does not break the test.
    EXPECT_TRUE(dlg_->lbVersion->text().startsWith("V."));
}

} // namespace

// ---- Typing the login ------------------------------------------------------------------

TEST_F(DialogLoginTest, TypingIdTabPasswordAndEnterLogsInFirstTimeAndAgain)
{
    struct Case {
        const char* config;
        QStringList typed; // texts typed, a Tab between them, then Enter
    };
    const Case cases[] = {
        {"", {"A123456789", "demo123"}},
        // Again: the ID is there, the focus waits in the password box.
        {"[USER]\nLastLoginID=A123456789\n", {"demo123"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        // Each case starts as the first: the program's own gateway stays out
        // (it fills only an empty slot), and then the double leaves too, so
        // the login stops at the missing session.
        gwReg_.Reset();
        gwReg_ = TRegistration(ShellServices().LoginGateway, &gw_);
        Start("[Params]\nProduct_NO=3\n", QString::fromUtf8(c.config));
        gwReg_.Reset();
        // The prompts are gathered across the cases, and the comparison below expects the message
        // of this case alone.
        prompts_.messages.clear();
        dlg_->show();
        dlg_->activateWindow();
        // The keys go to the focus widget, which exists once the window is really active; without
        // both waits focusWidget() could be null.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_));
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() != nullptr; }));
        // The keys go to whatever has the focus at that moment, not to a named box. This tests the
        // tab order, and in the second case that the focus starts in the password box: a wrong
        // start would put demo123 into the ID.
        for (qsizetype i = 0; i < c.typed.size(); ++i) {
            if (i > 0) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), c.typed.at(i));
        }
        EXPECT_EQ(dlg_->edtLoginID->text(), "A123456789");
        EXPECT_EQ(dlg_->edtPassword->text(), "demo123");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The login went as far as the missing gateway session.
        EXPECT_EQ(dlg_->LoginPW(), "demo123");
        EXPECT_EQ(prompts_.messages, QStringList{kNoLoginServiceText});
        dlg_->hide();
        Stop();
    }
}
