// The certificate server in each signing mode, against a stand-in on
// 127.0.0.1: what is sent (the signatures checked with the openssl
// command), what passes, what is refused with which words, and what a
// refusal does to the accounts.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QTimer>
#include <functional>
#include <filesystem>
#include <QTemporaryDir>
#include <memory>
#include "model/trading/AccDefs.h"
#include "shell/certs/CAServer.h"
#include "shell/certs/CertErrTexts.h"
#include "shell/certs/Cert.h"
#include "tests/support/shell/CertTestKit.h"
#include "common/Errors.h"
#include "shell/certs/FormDWQFSCAPI.h"
#include "tests/support/HttpPeer.h"
#include "model/trading/OdrDefs.h"
#include "model/core/ProgramState.h"
#include "model/core/Services.h"
#include "tests/support/shell/ShellTestKit.h"
#include "tests/support/TestSupport.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "model/trading/XOdrDefs.h"

namespace {

// An unusual text on purpose: TearDown searches the log for it after each test, so it must not
// occur there by chance.
const QString kPin = QStringLiteral("Pin#5678secret");
const QString kId = QStringLiteral("A123456789");
const QString kClientIp = QStringLiteral("10.1.2.3");
const QString kVerifyPath = QStringLiteral("/dwq/verify");
const QString kStatusPath = QStringLiteral("/dwq/status");
const QString kEKeyPath = QStringLiteral("/cgi-bin/ekey/webui/ekcavrfy.cgi");
// The opening words of a second-broker refusal; the tests append the code in brackets and its
// text.
const QString kRefused = QStringLiteral("簽章有問，將無法下單，請檢查憑證! ");

QString Q(const std::string& s) { return QString::fromStdString(s); }

class TFakeCertTable : public ICertTable {
public:
    // An account without an entry gives a null pointer, which is how the tests act out an account
    // that has no certificate.
    TCert* AccCert(const TAccObj* aAcc) const override { return certs.value(aAcc); }
    // Id and message are joined into one text, so a test can compare the whole list and also see
    // how often the table was told.
    void FailCertRows(const QString& aID, const QString& aMsg) override { failed << aID + u'|' + aMsg; }
    QHash<const TAccObj*, TCert*> certs;
    QStringList failed;
};

class TFakeGateway : public IGatewayServices {
public:
    QString ErrText(const QString&) const override { return QString(); }
    // The only answer here with content: control mode puts it into the query as loginip.
    QString ExternalIP() const override { return kClientIp; }
    TDateTime TradingDate() const override { return 0; }
    TDateTime GatewayClock() const override { return 0; }
    TStk* FindEStk(const QString&) const override { return nullptr; }
};

// Runs the event loop until the condition holds; generous, for a busy machine.
bool WaitUntilTrue(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the time, so one that already holds returns true without
    // running any event. Events are handled in turns of at most 10 ms, which keeps the condition
    // checked often.
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

template <typename F>
QString ErrorOf(F&& f)
{
    // Passing has its own word because a refusal may carry an empty text: the control reply
    // "5020|" throws with no words. Exceptions of other types go through and fail the test.
    try {
        f();
    } catch (const EQelError& e) {
        return e.text();
    }
    return QStringLiteral("(passed)");
}

class CAServerTest : public ::testing::Test {
protected:
    // Runs once for each fixture class derived from this one, so the certificates and the peer
    // process are made once per mode and shared by its tests. Whatever a test leaves in the peer
    // is therefore cleared in SetUp.
    static void SetUpTestSuite()
    {
        certs_ = new TTestCerts;
        const std::string pin = kPin.toStdString();
        // The serial has nine hex digits. The control query must show it with a zero in front, as
        // 01A2B3C000, to make whole bytes.
        ASSERT_TRUE(certs_->Make("ctl", "/CN=Holder/serialNumber=A123456789", pin, "0x1A2B3C000"));
        ASSERT_TRUE(certs_->Make("dwq", "/CN=A123456789/serialNumber=A123456789", pin, "0x0A0B"));
        // Library mode is given a folder instead of a file, so this certificate goes under a fixed
        // name into a folder of its own.
        ASSERT_TRUE(QDir().mkpath(Q(certs_->Path("lib"))));
        ASSERT_TRUE(certs_->Make("lib", "/CN=Holder/serialNumber=A123456789", pin, "0x1A2B", false,
                                 certs_->Path("lib/certsig.p12")));
        peer_ = new TCAPeer;
        ASSERT_TRUE(peer_->Started());
    }
    static void TearDownTestSuite()
    {
        delete peer_;
        delete certs_;
        peer_ = nullptr;
        certs_ = nullptr;
    }

    void SetUp() override
    {
        // The answers come back through the event loop, as in the program.
        ASSERT_TRUE(EnsureTestApp());
        // The registration holds the address of gateway_, and the server code reaches the fake
        // through the service slot.
        gatewayReg = TRegistration(Services().Gateway, &gateway_);
        // The peer outlives the single test, so both its recorded requests and its prepared
        // replies are dropped.
        peer_->Clear();
        peer_->SetReplies({});
        const QString file = dir_.filePath(QStringLiteral("QELGlobals.ini"));
        // The keys carry no leading zero while the servers send two digits: code 05 has to find
        // Err5. A code such as 99 has no entry, which leaves the server's own words.
        WriteText(file, QStringLiteral("[CAErrMsg]\nErr5=憑證已停用\nErr12=憑證已註銷\nErr31=憑證即將到期\n"));
        globals_ = std::make_unique<TWenloIni>(file);

        // The first two accounts belong to one holder and the third to somebody else. A withdrawal
        // must reach both kinds of account of the holder and leave the third alone.
        acc_ = NewAcc<TAcc>("1234567", kId);
        xacc_ = NewAcc<TXAcc>("7654321", kId);
        other_ = NewAcc<TAcc>("1111111", QStringLiteral("B987654321"));
        // Each mode reads its own address. They are set again for every test because some tests
        // clear or redirect them.
        FSCAPIURL = peer_->Url(QStringLiteral("/ca/verify.cgi?"));
        DWQFSCAPIURL = peer_->Url(kVerifyPath);
        DWQFSCAPILoginCheckURL = peer_->Url(kStatusPath);
        IsDemo = false;
    }
    void TearDown() override
    {
        // Looks through the lines written since the sink was last cleared, so each test also
        // proves that its signing and its errors keep the PIN out of the log.
        for (const QString& line : DefaultSink().lines())
            EXPECT_FALSE(line.contains(kPin)) << "the PIN reached the log: " << line.toStdString();
        // The server goes before the certificate it signs with, so an exchange still out cannot
        // touch a destroyed one.
        server_.reset();
        cert_.reset();
    }

    template <typename T>
    T* NewAcc(const char* accNo, const QString& id)
    {
        auto* a = new T();
        a->BranchID = QStringLiteral("9A1");
        a->AccNo = QString::fromLatin1(accNo);
        a->ID = id;
        a->SetName(QStringLiteral("王小明"));
        // Both flags start as true, so that a withdrawal shows as a change and an untouched
        // account can be told from a cleared one.
        a->ekeyed = true;
        a->logined = true;
        // The two kinds of account go into different lists with different methods. The branch must
        // be decided at compile time, since the one not taken would not compile for the other
        // type.
        if constexpr (std::is_same_v<T, TAcc>) AccList()->AddAcc(a);
        else XAccList()->AddXAcc(a);
        return a;
    }

    // The certificate of the mode, registered for both accounts of the holder.
    TCert* Load(const QString& path)
    {
        // Needs the accounts that SetUp makes, so the derived fixtures call it after the base
        // SetUp and after choosing their mode. A second call replaces the certificate and
        // overwrites both table entries, leaving no pointer to the old one.
        cert_ = std::make_unique<TCert>(path, kPin, kId);
        table_.certs.insert(acc_, cert_.get());
        table_.certs.insert(xacc_, cert_.get());
        // Drops what loading the certificate wrote, so the tests count only lines of the
        // verification itself.
        DefaultSink().clear();
        return cert_.get();
    }
    TCAServer& Server(const QString& ekeyUrl = QString())
    {
        // Each call makes a new server and destroys the one before, so a returned reference is
        // good only until the next call. The addresses of the other modes are globals; only the
        // library address is passed in.
        server_ = std::make_unique<TCAServer>(&table_, *globals_, ekeyUrl);
        return *server_;
    }
    QString RefusedUrl(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(RefusedPort()) + path;
    }
    static QString Body(const QJsonObject& request) { return request.value(QStringLiteral("body")).toString(); }
    static QString PathOf(const QJsonObject& request) { return request.value(QStringLiteral("path")).toString(); }

    static TTestCerts* certs_;
    static TCAPeer* peer_;
    TSignSettings settings_;
    ScopedProgramState state_;
    TFakeGateway gateway_;
    TFakeCertTable table_;
    QTemporaryDir dir_;
    std::unique_ptr<TWenloIni> globals_;
    std::unique_ptr<TCert> cert_;
    std::unique_ptr<TCAServer> server_;
    TAcc* acc_ = nullptr;
    TXAcc* xacc_ = nullptr;
    TAcc* other_ = nullptr;
    // Declared last and so destroyed first: the slot is released while gateway_ still exists.
    TRegistration gatewayReg;
};
TTestCerts* CAServerTest::certs_ = nullptr;
TCAPeer* CAServerTest::peer_ = nullptr;

// ---- Control mode -----------------------------------------------------------

class CAServerControl : public CAServerTest {
protected:
    void SetUp() override
    {
        // The base comes first because it makes the accounts that Load registers the certificate
        // for. The mode and its signing form must also be in place before the certificate is
        // loaded.
        CAServerTest::SetUp();
        TSignSettings::Control();
        TSignSettings::MakeControlForm();
        Load(Q(certs_->P12("ctl")));
    }
};

TEST_F(CAServerControl, LoginSendsTheBareIdAndPassesOnCodeZero)
{
    // The line end is part of the reply on purpose: the log line expected below has lost it.
    peer_->Reply(QStringLiteral("/ca/verify.cgi"), QStringLiteral("0|驗章成功\r\n"));
    EXPECT_EQ(ErrorOf([&] { Server().Verify(cert_.get(), QStringLiteral("login=A123456789")); }),
              QStringLiteral("(passed)"));
    const QList<QJsonObject> sent = peer_->Requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    const QString query = PathOf(sent[0]).section(u'?', 1);
    // The signature is taken out of the request and put back into the expected text. That fixes
    // the order and spelling of all the other fields, while the signature itself is checked on its
    // own afterwards.
    const QString sig = FieldOf(query, QStringLiteral("p1sign"));
    EXPECT_EQ(query, QStringLiteral("pid=A123456789&data=A123456789&sn=01A2B3C000&p1sign=") + sig
                         + QStringLiteral("&loginip=10.1.2.3"));
    // The signature must cover the bare id that was sent as data, not the "login=" text given to
    // Verify. URL escapes are undone first, then base64.
    EXPECT_TRUE(certs_->VerifyPlain("ctl", "sha256", "A123456789", Std(QByteArray::fromBase64(Unescape(sig)))));
    EXPECT_EQ(LogLinesWith(QStringLiteral("驗章Respone:")), QStringList{QStringLiteral("驗章Respone:0|驗章成功")});
    EXPECT_EQ(LogLinesWith(QStringLiteral("TCAServer.Verify end")).size(), 1);
}

TEST_F(CAServerControl, AnOrderTextGoesAsItIsAndARefusalGivesTheControlsWords)
{
    TXOdr odr;
    odr.SetXAcc(xacc_);
    const QString text = QStringLiteral("branch=098|acc=7654321|trade=FTR-New|FTRId=TXFC4|Qty=1");
    // The code is what stands before the first "|" and must be a whole number. "no bar at all" and
    // "x0|" both read as -1 and get the general words. "5020|" is a refusal whose text is empty,
    // which is not the same as passing.
    struct Case {
        QString reply;
        QString error;
    } cases[] = {
        {QStringLiteral("5071|bad password"), QStringLiteral("[5071] 密碼不正確")},
        {QStringLiteral("no bar at all"), QStringLiteral("其他錯誤,請參考元件手冊: (-1)")},
        {QStringLiteral("x0|"), QStringLiteral("其他錯誤,請參考元件手冊: (-1)")},
        {QStringLiteral("5020|"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        peer_->Clear();
        // The order is reused, so the flag is lowered before each case; otherwise the first case
        // would satisfy the check for all of them.
        odr.KeyPass = false;
        peer_->Reply(QStringLiteral("/ca/verify.cgi"), c.reply);
        EXPECT_EQ(ErrorOf([&] { Server().Verify(&odr, text); }), c.error);
        // KeyPass goes up even though all four replies are refusals, so it must not be read as a
        // sign that the order was accepted.
        EXPECT_TRUE(odr.KeyPass) << "the server has answered";
        const QList<QJsonObject> sent = peer_->Requests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(FieldOf(PathOf(sent[0]).section(u'?', 1), QStringLiteral("pid")), kId);
        // "|" cannot stand in a URL: it goes as %7C, which the server reads back as "|".
        const QString data = FieldOf(PathOf(sent[0]).section(u'?', 1), QStringLiteral("data"));
        // Only the bar is escaped here. The "=" signs inside the order stay as they are, since the
        // server takes the value up to the next "&".
        EXPECT_EQ(data, QString(text).replace(QStringLiteral("|"), QStringLiteral("%7C")));
        EXPECT_EQ(QString::fromUtf8(Unescape(data)), text);
    }
    EXPECT_TRUE(DefaultSink().errors().isEmpty());
}

TEST_F(CAServerControl, ARefusedConnectionCountsAsAnEmptyReply)
{
    // Without a connection there is no reply text, and an empty text has no code before a bar. It
    // ends with the same words as an unreadable reply; only the log tells that the network failed.
    FSCAPIURL = RefusedUrl(QStringLiteral("/ca?"));
    EXPECT_EQ(ErrorOf([&] { Server().Verify(cert_.get(), QStringLiteral("login=A123456789")); }),
              QStringLiteral("其他錯誤,請參考元件手冊: (-1)"));
    EXPECT_EQ(LogLinesWith(QStringLiteral("驗章HTTP錯誤...,")).size(), 1);
}

TEST_F(CAServerControl, NoAddressOrDemoPassesWithoutSending)
{
    FSCAPIURL.clear();
    EXPECT_EQ(ErrorOf([&] { Server().Verify(cert_.get(), QStringLiteral("login=A123456789")); }),
              QStringLiteral("(passed)"));
    EXPECT_EQ(LogLinesWith(QStringLiteral("未設定 FSCAPIURL")).size(), 1) << "passing unchecked is logged";
    // The query is still built and logged although there is nowhere to send it.
    EXPECT_EQ(LogLinesWith(QStringLiteral("pid=A123456789&data=A123456789")).size(), 1);

    // The address is set again, so demo mode is now the only reason for not sending. Requests are
    // not cleared in between, so the final check covers both halves.
    FSCAPIURL = peer_->Url(QStringLiteral("/ca/verify.cgi?"));
    IsDemo = true;
    EXPECT_EQ(ErrorOf([&] { Server().Verify(cert_.get(), QStringLiteral("login=A123456789")); }),
              QStringLiteral("(passed)"));
    EXPECT_TRUE(peer_->Requests().isEmpty());
}

TEST_F(CAServerControl, AnOrderWithoutCertificateIsRefusedUnsent)
{
    table_.certs.clear();
    TXOdr odr;
    odr.SetXAcc(xacc_);
    EXPECT_EQ(ErrorOf([&] { Server().Verify(&odr, QStringLiteral("x")); }), QStringLiteral("找不到帳號憑證"));
    // Orders and accounts are both looked up in the certificate table, so both ways in are tried
    // with the table empty.
    EXPECT_EQ(ErrorOf([&] { Server().Verify(xacc_, QStringLiteral("x")); }), QStringLiteral("找不到帳號憑證"));
    EXPECT_TRUE(peer_->Requests().isEmpty());
}

TEST_F(CAServerControl, ASignatureThatCannotBeMadeSendsNothing)
{
    // Control mode signs through this form; without it no signature can be made. The peer is set
    // to confirm, so the error can only come from the signing step.
    delete frmFSCAPI();
    peer_->Reply(QStringLiteral("/ca/verify.cgi"), QStringLiteral("0|"));
    EXPECT_TRUE(
        ErrorOf([&] { Server().Verify(cert_.get(), QStringLiteral("x")); }).endsWith(QStringLiteral("簽章元件未啟動")));
    EXPECT_TRUE(peer_->Requests().isEmpty());
}

// ---- Second-broker mode -------------------------------------------------------

class CAServerSecondBroker : public CAServerTest {
protected:
    void SetUp() override
    {
        CAServerTest::SetUp();
        TSignSettings::SecondBroker();
        Load(Q(certs_->P12("dwq")));
    }
    // The PKCS#7 signature of a form body, checked; its content.
    QString SignedContent(const QString& body) const
    {
        // In this mode the signed text isn't sent as a field of its own: it travels inside the
        // PKCS#7 signature. Reading it back while checking proves both the signer and the exact
        // content.
        const QByteArray der = QByteArray::fromBase64(Unescape(FieldOf(body, QStringLiteral("signature"))));
        std::string content;
        EXPECT_TRUE(certs_->VerifyPkcs7("dwq", Std(der), content));
        return Q(content);
    }
    void ExpectAccountsCleared(bool cleared) const
    {
        // The casts bring the two account types to their common base, so that one list can hold
        // both.
        for (const TAccObj* a : {static_cast<TAccObj*>(acc_), static_cast<TAccObj*>(xacc_)}) {
            EXPECT_EQ(a->ekeyed, !cleared) << a->AccNo.toStdString();
            EXPECT_EQ(a->logined, !cleared) << a->AccNo.toStdString();
        }
        EXPECT_TRUE(other_->ekeyed && other_->logined) << "another holder's account stays";
    }
};

TEST_F(CAServerSecondBroker, PassesOnAZeroCode)
{
    const QString text = QStringLiteral("branch=098|acc=7654321|trade=FTR-New|Qty=1");
    // The code ends at "||" or at the end of the reply. Blanks in front, a second zero and a line
    // end must not turn a success into a refusal.
    for (const QString& reply :
         {QStringLiteral("rcode=0"), QStringLiteral("rcode=0||OK"), QStringLiteral("  rcode=00||OK\n")}) {
        SCOPED_TRACE(reply.toStdString());
        peer_->Clear();
        peer_->Reply(kVerifyPath, reply);
        TXOdr odr;
        odr.SetXAcc(xacc_);
        EXPECT_EQ(ErrorOf([&] { Server().Verify(&odr, text); }), QStringLiteral("(passed)"));
        const QList<QJsonObject> sent = peer_->Requests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        const QString body = Body(sent[0]);
        // Orders are sent under the code WENLO; the certificate login uses WENLO-LOGIN for its own
        // exchange.
        EXPECT_TRUE(body.startsWith(QStringLiteral("txncode=WENLO&signature=")));
        EXPECT_TRUE(body.endsWith(QStringLiteral("&customerid=A123456789")));
        // The content is compared with its bars unescaped, because it sits inside the encoded
        // signature and not in the URL.
        EXPECT_EQ(SignedContent(body), text);
    }
    ExpectAccountsCleared(false);
}

TEST_F(CAServerSecondBroker, ARefusalWithdrawsTheCertificateOfEveryAccountOfTheHolder)
{
    // The code is the part between "=" and "||". For 05 and 12 the settings have words, which
    // replace the server's. For 99 they have none, so the rest of the reply follows, bars
    // included. A reply without either mark leaves both parts empty.
    struct Case {
        QString reply;
        QString message;
    } cases[] = {
        {QStringLiteral("rcode=05||x"), QStringLiteral("(05) 憑證已停用")},
        {QStringLiteral("rcode=12"), QStringLiteral("(12) 憑證已註銷")},
        {QStringLiteral("rcode=99||伺服器的說明"), QStringLiteral("(99) ||伺服器的說明")},
        {QStringLiteral("rcode=||x"), QStringLiteral("() ||x")},
        {QStringLiteral("error"), QStringLiteral("() ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        DefaultSink().clear();
        table_.failed.clear();
        // The case before has cleared these flags, so they are raised again; otherwise a refusal
        // that withdraws nothing would go unnoticed.
        for (TAccObj* a : {static_cast<TAccObj*>(acc_), static_cast<TAccObj*>(xacc_)}) a->ekeyed = a->logined = true;
        peer_->Reply(kVerifyPath, c.reply);
        const QString message = kRefused + c.message;
        EXPECT_EQ(ErrorOf([&] { Server().Verify(xacc_, QStringLiteral("x")); }), message);
        ExpectAccountsCleared(true);
        // One line for each account of the holder, securities first, and then the bare message of
        // the refusal itself.
        EXPECT_EQ(DefaultSink().errors(), (QStringList{QStringLiteral("證券帳號: 1234567 王小明") + message,
                                                       QStringLiteral("期貨帳號: 7654321 王小明") + message, message}));
        // The certificate table is told once per holder id, not once per account.
        EXPECT_EQ(table_.failed, QStringList{kId + u'|' + message});
    }
}

TEST_F(CAServerSecondBroker, NetworkFailuresAreReportedAndLeaveTheAccounts)
{
    // None of these is a judgement on the certificate, so the accounts stay usable. The three have
    // different words: the connection failed, the server answered with nothing, or no address is
    // set.
    struct Case {
        const char* what;
        QString url;
        QString reply;
        QString error;
    } cases[] = {
        {"refused connection", RefusedUrl(kVerifyPath), QString(), QStringLiteral(" 寫入驗章錯誤,網路連線異常: ")},
        {"empty answer", peer_->Url(kVerifyPath), QString(), QStringLiteral("沒有回傳值")},
        {"no address", QString(), QString(), QStringLiteral(" 無網址")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DefaultSink().clear();
        DWQFSCAPIURL = c.url;
        peer_->Reply(kVerifyPath, c.reply);
        EXPECT_EQ(ErrorOf([&] { Server().Verify(cert_.get(), QStringLiteral("x")); }), c.error);
        ExpectAccountsCleared(false);
        EXPECT_TRUE(table_.failed.isEmpty());
    }
}

TEST_F(CAServerSecondBroker, ASignatureThatCannotBeMadeWithdrawsTheCertificateUnsent)
{
    // After this selection the signing object has no certificate chosen, which is what the last
    // words of the expected message say.
    cert_->DWQ_FSCAPI()->DWQCapi1.selectUser2(kId.toStdU16String(), u"", u"", u"");
    const QString text = QStringLiteral("憑證有問題, 將無法下單, 請檢查憑證或重新登入憑證!! 尚未選取憑證");
    EXPECT_EQ(ErrorOf([&] { Server().Verify(xacc_, QStringLiteral("x")); }), text);
    // A signature that fails on this machine withdraws the certificate just as a refusal by the
    // server does, unlike a network failure, which changes nothing.
    ExpectAccountsCleared(true);
    EXPECT_EQ(table_.failed, QStringList{kId + u'|' + text});
    EXPECT_TRUE(peer_->Requests().isEmpty());
}

// ---- Second-broker certificate login ------------------------------------------------

TEST_F(CAServerSecondBroker, CertificateLoginAsksTheStatusThenSignsTheLogin)
{
    peer_->SetReplies({{kStatusPath, QStringLiteral("CASTATUS=0")}, {kVerifyPath, QStringLiteral("rcode=0||OK")}});
    // Lowered first, so the true found afterwards must have been set by the login.
    acc_->logined = false;
    EXPECT_EQ(ErrorOf([&] { Server().DWQFSCheckCA(acc_, cert_.get()); }), QStringLiteral("(passed)"));
    EXPECT_TRUE(acc_->logined);
    const QList<QJsonObject> sent = peer_->Requests();
    // The order is fixed: the status question comes first and names only the user, and the signed
    // login follows only when the status allows it.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(PathOf(sent[0]), kStatusPath);
    EXPECT_EQ(Body(sent[0]), QStringLiteral("userid=A123456789"));
    EXPECT_EQ(PathOf(sent[1]), kVerifyPath);
    EXPECT_TRUE(Body(sent[1]).startsWith(QStringLiteral("txncode=WENLO-LOGIN&signature=")));
    EXPECT_TRUE(Body(sent[1]).endsWith(QStringLiteral("&customerid=A123456789")));
    // The signed login text is made from the account number, so the server can tie the signature
    // to this account.
    EXPECT_EQ(SignedContent(Body(sent[1])), QStringLiteral("1234567 LOGIN."));
    EXPECT_TRUE(DefaultSink().errors().isEmpty());
}

TEST_F(CAServerSecondBroker, CertificateLoginByStatus)
{
    // The code is found whatever the case of its name and ends at "&". 31 passes but leaves a
    // warning, since the certificate is only near its end. 12 and 05 refuse. With no code to read,
    // the brackets stay empty and the words are those for an unknown error.
    struct Case {
        QString status;
        bool passes;
        QString error; // or the warning when it passes
    } cases[] = {
        {QStringLiteral("CASTATUS=0"), true, QString()},
        {QStringLiteral("castatus=00&x=1"), true, QString()},
        {QStringLiteral("CASTATUS=31"), true, QStringLiteral("期貨帳號: 7654321 王小明 (31) 憑證即將到期")},
        {QStringLiteral("CASTATUS=12"), false, QStringLiteral(" 期貨帳號: 7654321 王小明 (12) 憑證已註銷")},
        {QStringLiteral("CASTATUS=05"), false, QStringLiteral(" 期貨帳號: 7654321 王小明 (05) 憑證已停用")},
        {QStringLiteral("STATUS UNKNOWN"), false, QStringLiteral(" 期貨帳號: 7654321 王小明 () 不明的錯誤")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        DefaultSink().clear();
        peer_->Clear();
        xacc_->logined = false;
        // The login reply is a success in every case, so the outcome depends on the status alone.
        peer_->SetReplies({{kStatusPath, c.status}, {kVerifyPath, QStringLiteral("rcode=0")}});
        const QString result = ErrorOf([&] { Server().DWQFSCheckCA(xacc_, cert_.get()); });
        EXPECT_EQ(xacc_->logined, c.passes);
        if (c.passes) {
            EXPECT_EQ(result, QStringLiteral("(passed)"));
            EXPECT_EQ(peer_->Requests().size(), 2);
            // The warning goes to the error list although the login passes. It has no blank in
            // front, unlike the text of a refusal.
            EXPECT_EQ(DefaultSink().errors(), c.error.isEmpty() ? QStringList() : QStringList{c.error});
            if (!c.error.isEmpty()) {
                EXPECT_EQ(LogLinesWith(QStringLiteral("ExpiringMsg")),
                          QStringList{QStringLiteral("TCAServer.Verify ExpiringMsg = ") + c.error});
            }
        } else {
            EXPECT_EQ(result, c.error);
            EXPECT_EQ(peer_->Requests().size(), 1) << "no login after a refused status";
        }
    }
}

TEST_F(CAServerSecondBroker, CertificateLoginFailures)
{
    // The certificate login puts one blank before any failure text. The login step's own network
    // words already begin with a blank, so those cases show two, while the status step's show one.
    struct Case {
        const char* what;
        QString statusUrl;
        QString verifyUrl;
        QString status;
        QString login;
        QString error;
    } cases[] = {
        {"login refused", peer_->Url(kStatusPath), peer_->Url(kVerifyPath), QStringLiteral("CASTATUS=0"),
         QStringLiteral("rcode=05||x"), QStringLiteral(" 證券帳號: 1234567 王小明 (05) 憑證已停用")},
        {"login refused without words", peer_->Url(kStatusPath), peer_->Url(kVerifyPath), QStringLiteral("CASTATUS=0"),
         QStringLiteral("rcode=77||自己的說明"), QStringLiteral(" 證券帳號: 1234567 王小明 (77) ||自己的說明")},
        {"status unreachable", RefusedUrl(kStatusPath), peer_->Url(kVerifyPath), QString(), QString(),
         QStringLiteral(" 網路連線異常 ")},
        {"login unreachable", peer_->Url(kStatusPath), RefusedUrl(kVerifyPath), QStringLiteral("CASTATUS=0"), QString(),
         QStringLiteral("  寫入驗章錯誤,網路連線異常: ")},
        {"status silent", peer_->Url(kStatusPath), peer_->Url(kVerifyPath), QString(), QString(),
         QStringLiteral(" 沒有回傳值")},
        {"no status address", QString(), peer_->Url(kVerifyPath), QString(), QString(), QStringLiteral(" 無網址")},
        {"no login address", peer_->Url(kStatusPath), QString(), QStringLiteral("CASTATUS=0"), QString(),
         QStringLiteral("  無網址")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWQFSCAPILoginCheckURL = c.statusUrl;
        DWQFSCAPIURL = c.verifyUrl;
        peer_->SetReplies({{kStatusPath, c.status}, {kVerifyPath, c.login}});
        acc_->logined = false;
        EXPECT_EQ(ErrorOf([&] { Server().DWQFSCheckCA(acc_, cert_.get()); }), c.error);
        EXPECT_FALSE(acc_->logined);
        // The same reply "rcode=05" that withdraws the certificate when an order or account is
        // verified only fails the login here.
        EXPECT_TRUE(xacc_->ekeyed) << "a failed login withdraws nothing";
    }
}

TEST_F(CAServerSecondBroker, CertificateLoginStopsWhenTheSigningObjectFailed)
{
    cert_->DWQ_FSCAPI()->DWQCapi1.selectUser2(kId.toStdU16String(), u"", u"", u"");
    EXPECT_EQ(ErrorOf([&] { Server().DWQFSCheckCA(acc_, cert_.get()); }), QStringLiteral("  本地驗章錯誤,參數錯誤"));
    // The signing object is checked before anything goes out, so not even the status question is
    // sent.
    EXPECT_TRUE(peer_->Requests().isEmpty());
}

// ---- Library mode ---------------------------------------------------------------

class CAServerLibrary : public CAServerTest {
protected:
    void SetUp() override
    {
        CAServerTest::SetUp();
        TSignSettings::Library();
        // The path is the folder, not the certificate file inside it.
        Load(Q(certs_->Path("lib")));
        const QString qelFile = dir_.filePath(QStringLiteral("QEL.ini"));
        // The setting takes host and port together, which lets the test point the fixed path of
        // this mode at the peer.
        WriteText(qelFile, QStringLiteral("[Ekey]\nip=") + peer_->HostPort() + u'\n');
        TWenloIni qel(qelFile);
        url_ = TCAServer::EKeyVerifyUrl(qel, QStringLiteral("http"));
    }
    QString url_;
};

TEST_F(CAServerLibrary, TheTextIsTheFirstFieldAndFourZerosPass)
{
    const QString text = QStringLiteral("login=A123456789");
    // The result is the four characters after the first "=", or the first four of the reply when
    // there is none. "code=0000&msg=OK" and "0000 OK" therefore both give 0000.
    for (const QString& reply :
         {QStringLiteral("result=0000"), QStringLiteral("驗章結果 code=0000&msg=OK"), QStringLiteral("0000 OK")}) {
        SCOPED_TRACE(reply.toStdString());
        peer_->Reply(kEKeyPath, reply);
        EXPECT_EQ(ErrorOf([&] { Server(url_).Verify(cert_.get(), text); }), QStringLiteral("(passed)"));
    }
    peer_->Clear();
    peer_->Reply(kEKeyPath, QStringLiteral("result=0000"));
    Server(url_).Verify(cert_.get(), text);
    const QList<QJsonObject> sent = peer_->Requests();
    ASSERT_EQ(sent.size(), 1);
    const QString path = PathOf(sent[0]);
    const QString q7 = FieldOf(path.section(u'?', 1), QStringLiteral("Q7"));
    // The text stands first in the query without a name of its own, so "login=A123456789" reads as
    // a field. The other fields follow in a fixed order, with the certificate's serial number in
    // Q9.
    EXPECT_EQ(path, kEKeyPath + QStringLiteral("?login=A123456789&Q7=") + q7 + QStringLiteral("&Q8=MD5&Q9=")
                        + cert_->SerialNo()
                        + QStringLiteral("&idno=A123456789&cutype=S&sid=TOVEN&certformat=NBCA&certunit=ekey"));
    // The signature is sent as hex digits here, not as base64 as in the other modes, and is made
    // over the bytes from LibraryDigestBytes instead of the text itself.
    EXPECT_TRUE(certs_->VerifyPlain("lib", "md5", LibraryDigestBytes(text), Std(QByteArray::fromHex(q7.toLatin1()))));

    // An order text: "|" goes as %7C, the server reads back the signed text.
    const QString order = QStringLiteral("func=233|branch=9A1|acc=7654321|DateTime=20240102-090000");
    peer_->Clear();
    // No new reply is set after the clearing, so this relies on the one above. A refusal would
    // throw straight out of the test, as there is no ErrorOf around the call.
    Server(url_).Verify(xacc_, order);
    ASSERT_EQ(peer_->Requests().size(), 1);
    const QString query = PathOf(peer_->Requests()[0]).section(u'?', 1);
    // The order brings its own "=" signs, so the whole stretch before the signature field is taken
    // instead of looking up a single field.
    EXPECT_EQ(QString::fromUtf8(Unescape(query.section(QStringLiteral("&Q7="), 0, 0))), order);
    EXPECT_TRUE(certs_->VerifyPlain("lib", "md5", LibraryDigestBytes(order),
                                    Std(QByteArray::fromHex(FieldOf(query, QStringLiteral("Q7")).toLatin1()))));
}

TEST_F(CAServerLibrary, ARefusalGivesTheServersCodeInWords)
{
    // A known number gets its own words and an unknown one the general ones. A code that is no
    // number gets "原因不明". In "x=y=0000" the first "=" counts, so the four characters are "y=00"
    // and the zeros further on don't help.
    struct Case {
        QString reply;
        QString error;
    } cases[] = {
        {QStringLiteral("rc=0702&msg=x"), QStringLiteral("錯誤代碼: 0702 CARC 憑證還未到可展期時間")},
        {QStringLiteral("0417 no equals sign"), QStringLiteral("錯誤代碼: 0417 CARC 訊息簽章憑證已經中止")},
        {QStringLiteral("rc=12ab"), QStringLiteral("錯誤代碼: 12ab 原因不明")},
        {QStringLiteral("rc=0999"), QStringLiteral("錯誤代碼: 0999 其他錯誤")},
        {QStringLiteral("x=y=0000"), QStringLiteral("錯誤代碼: y=00 原因不明")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        peer_->Reply(kEKeyPath, c.reply);
        EXPECT_EQ(ErrorOf([&] { Server(url_).Verify(xacc_, QStringLiteral("login=A123456789")); }), c.error);
    }
    // In this mode a refusal stops the single exchange but leaves the accounts, the certificate
    // table and the error list untouched, unlike the second-broker mode.
    EXPECT_TRUE(acc_->ekeyed && xacc_->ekeyed);
    EXPECT_TRUE(table_.failed.isEmpty());
    EXPECT_TRUE(DefaultSink().errors().isEmpty());
}

TEST_F(CAServerLibrary, ARefusedConnectionSaysSo)
{
    // A failed connection has its own words here and is not turned into an error code; only the
    // beginning is compared because the rest is the network's message.
    EXPECT_TRUE(ErrorOf([&] {
                    Server(RefusedUrl(kEKeyPath)).Verify(cert_.get(), QStringLiteral("x"));
                }).startsWith(QStringLiteral("驗章HTTP錯誤...,")));
}

TEST_F(CAServerLibrary, DemoSignsTheSampleAndSendsNothing)
{
    IsDemo = true;
    EXPECT_EQ(ErrorOf([&] { Server(url_).Verify(cert_.get(), QStringLiteral("login=A123456789")); }),
              QStringLiteral("(passed)"));
    EXPECT_TRUE(peer_->Requests().isEmpty());
    // The sample replaces the text given to Verify, so the logged address starts with it and not
    // with the login text. The signature still follows, which shows that signing was done.
    const QString sample = QString(TCAServer::DemoTradeText).replace(QStringLiteral("|"), QStringLiteral("%7C"));
    EXPECT_EQ(LogLinesWith(url_ + u'?' + sample + QStringLiteral("&Q7=")).size(), 1);
}

TEST(CAServerAddress, LibraryModeAddressFromTheInstallationSettings)
{
    QTemporaryDir dir;
    // The file doesn't exist, so the address falls back to the local machine.
    TWenloIni none(dir.filePath(QStringLiteral("none.ini")));
    EXPECT_EQ(TCAServer::EKeyVerifyUrl(none, QStringLiteral("http")),
              QStringLiteral("http://127.0.0.1/cgi-bin/ekey/webui/ekcavrfy.cgi"));
    const QString file = dir.filePath(QStringLiteral("QEL.ini"));
    WriteText(file, QStringLiteral("[Ekey]\nip=ca.example\n"));
    TWenloIni qel(file);
    // The caller chooses the scheme; only the host is taken from the settings.
    EXPECT_EQ(TCAServer::EKeyVerifyUrl(qel, QStringLiteral("https")),
              QStringLiteral("https://ca.example/cgi-bin/ekey/webui/ekcavrfy.cgi"));
}

TEST(CAServerReplies, ACodeIsZeroOnlyWhenItsDigitsReadAsZero)
{
    // The digits right after the first "rcode=" decide. In "0x" they are "0", which is zero;
    // "00001" reads as 1 and "x0" has no digit in front, so both fail. A second "rcode=0" later in
    // the reply is not looked at.
    const struct {
        const char* reply;
        bool zero;
    } cases[] = {
        {"rcode=0", true},   {"rcode=0||OK", true},  {"a&rcode=00&b", true},
        {"rcode=05", false}, {"rcode=01||x", false}, {"rcode=", false},
        {"rcode=x0", false}, {"no code", false},     {"rcode=5&rcode=0", false},
        {"rcode=0x", true},  {"rcode=00001", false}, {"rcode=0\r\n", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeAfterIsZero(QString::fromLatin1(c.reply), QStringLiteral("rcode=")), c.zero) << c.reply;
}

// Control mode: the code before the first "|" reads as 0; library mode: the
// 4 characters after the first "=" (the first 4 without one) are "0000".
TEST(CAServerReplies, EachModesSuccessRule)
{
    // The two rules differ on purpose-built replies. Control needs the bar and a whole number
    // before it: "0" and "0x|OK" fail. The library rule takes exactly four characters and ignores
    // what follows, so "00001" passes and "000" doesn't. "0000|x" is the one reply here that
    // satisfies both.
    const struct {
        const char* reply;
        bool control, library;
    } cases[] = {
        {"0|OK", true, false},        {"00|", true, false},         {"5071|x", false, false},
        {"0x|OK", false, false},      {"0", false, false},          {"result=0000", false, true},
        {"code=0000&msg=OK", false, true}, {"0000 OK", false, true}, {"0000|x", true, true},
        {"result=00001", false, true}, {"a=0000b", false, true},    {"result=0702", false, false},
        {"result=000", false, false}, {"x=y=0000", false, false},   {"", false, false},
    };
    for (const auto& c : cases) {
        const QString reply = QString::fromLatin1(c.reply);
        EXPECT_EQ(ControlReplyPasses(reply), c.control) << c.reply;
        EXPECT_EQ(EKeyResultPasses(reply), c.library) << c.reply;
    }
}

TEST(CAServerReplies, ThePartsEachModeReads)
{
    EXPECT_EQ(ControlReplyCode(QStringLiteral("0|OK")), 0);
    EXPECT_EQ(ControlReplyCode(QStringLiteral("5071|")), 5071);
    // -1 stands for both a missing bar and a text that is no number, so it can never be taken for
    // the success code 0.
    EXPECT_EQ(ControlReplyCode(QStringLiteral("0")), -1);
    EXPECT_EQ(ControlReplyCode(QStringLiteral("OK|0")), -1);

    // The code runs from the first "=" to the next "||" after it, and the rest starts at the first
    // "||" of the whole reply. In "a||b=c" the bars come first, so the code is "c" while the rest
    // is "||b=c"; in "x=1=2||y||z" the code keeps its inner "=".
    const struct {
        const char* reply;
        const char* code;
        const char* rest;
    } refusals[] = {
        {"rcode=05||text", "05", "||text"}, {"rcode=05", "05", ""}, {"a||b=c", "c", "||b=c"},
        {"x=1=2||y||z", "1=2", "||y||z"},   {"no marks", "", ""},   {"=||", "", "||"},
    };
    for (const auto& r : refusals) {
        const TCARefusal got = ReadRefusal(QString::fromUtf8(r.reply));
        EXPECT_EQ(got.Code, QString::fromUtf8(r.code)) << r.reply;
        EXPECT_EQ(got.Rest, QString::fromUtf8(r.rest)) << r.reply;
    }

    EXPECT_EQ(CAStatusCode(QStringLiteral("castatus=31&x")), QStringLiteral("31"));
    EXPECT_EQ(CAStatusCode(QStringLiteral("CASTATUS=3")), QStringLiteral("3"));
    EXPECT_EQ(CAStatusCode(QStringLiteral("none")), QString());
    EXPECT_EQ(EKeyResult(QStringLiteral("a=0000b")), QStringLiteral("0000"));
    EXPECT_EQ(EKeyResult(QStringLiteral("0702xyz")), QStringLiteral("0702"));
    // A short reply gives what is there. Two characters can never equal the four zeros, so a
    // cut-off answer counts as a refusal.
    EXPECT_EQ(EKeyResult(QStringLiteral("a=07")), QStringLiteral("07"));
}

// ---- What counts as confirmed, and a server that is slow -------------------------------

// An error status carrying the success code is no confirmation; on a
// successful answer the mode's own rule decides.
TEST_F(CAServerControl, OnlyASuccessfulAnswerWithCodeZeroPasses)
{
    const QString other = QStringLiteral("其他錯誤,請參考元件手冊: (-1)");
    // With status 500 the body isn't read at all: "5071|bad password" gets the general words, not
    // those for a wrong password.
    const struct {
        QJsonObject how;
        QString error;
    } cases[] = {
        {{{"text", "0|OK"}, {"status", 500}}, other},
        {{{"text", "0x|OK"}}, other},
        {{{"text", "5071|bad password"}, {"status", 500}}, other},
        {{{"text", "00|OK"}}, QStringLiteral("(passed)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.how).toJson(QJsonDocument::Compact).toStdString());
        DefaultSink().clear();
        peer_->Reply(QStringLiteral("/ca/verify.cgi"), c.how);
        EXPECT_EQ(ErrorOf([&] { Server().Verify(cert_.get(), QStringLiteral("login=A123456789")); }), c.error);
        // The closing log line is written only for a pass, so it can serve as a record of
        // confirmed exchanges.
        EXPECT_EQ(LogLinesWith(QStringLiteral("TCAServer.Verify end")).size(), c.error == "(passed)" ? 1 : 0);
    }
}

TEST_F(CAServerSecondBroker, OnlyASuccessfulAnswerWithAZeroCodePasses)
{
    const QString text = QStringLiteral("branch=098|acc=7654321|trade=FTR-New|Qty=1");
    // An error status is treated as a network failure: it is reported by its status line and
    // withdraws nothing, even with "rcode=0" in the body. Only a successful answer with another
    // code, here 00001 read as 1, counts as the server's refusal.
    const struct {
        QJsonObject how;
        QString error;
        bool withdrawn;
    } cases[] = {
        {{{"text", "rcode=0"}, {"status", 500}}, QStringLiteral("HTTP/1.1 500 Internal Server Error"), false},
        {{{"text", "rcode=0||OK"}, {"status", 404}}, QStringLiteral("HTTP/1.1 404 Not Found"), false},
        {{{"text", "rcode=0x||OK"}}, QStringLiteral("(passed)"), false},
        {{{"text", "rcode=00001"}}, kRefused + QStringLiteral("(00001) "), true},
        {{{"text", "rcode=00||OK"}}, QStringLiteral("(passed)"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.how).toJson(QJsonDocument::Compact).toStdString());
        for (TAccObj* a : {static_cast<TAccObj*>(acc_), static_cast<TAccObj*>(xacc_)}) a->ekeyed = a->logined = true;
        table_.failed.clear();
        peer_->Reply(kVerifyPath, c.how);
        const QString error = ErrorOf([&] { Server().Verify(cert_.get(), text); });
        // Only the beginning is compared, because more text may follow the status line.
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_EQ(table_.failed.isEmpty(), !c.withdrawn);
    }
}

TEST_F(CAServerSecondBroker, TheStatusCheckPassesOnlyOnASuccessfulAnswer)
{
    // The first case carries a passing code under an error status and must fail on the status
    // line. The second is a proper answer with a refusing code, so the account is named. The login
    // is set to succeed in both.
    const struct {
        QJsonObject status;
        QString error;
    } cases[] = {
        {{{"text", "CASTATUS=0"}, {"status", 500}}, QStringLiteral(" HTTP/1.1 500 Internal Server Error")},
        {{{"text", "CASTATUS=12"}}, QStringLiteral(" 證券帳號: 1234567 王小明 (12) ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.status).toJson(QJsonDocument::Compact).toStdString());
        peer_->SetReplies({{kStatusPath, c.status}, {kVerifyPath, QStringLiteral("rcode=0")}});
        acc_->logined = false;
        const QString error = ErrorOf([&] { Server().DWQFSCheckCA(acc_, cert_.get()); });
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_FALSE(acc_->logined);
    }
}

TEST_F(CAServerLibrary, OnlyFourZerosAfterTheEqualsOfASuccessfulAnswerPass)
{
    const QString other = QStringLiteral("錯誤代碼: 0000 其他錯誤");
    // Under status 500 the zeros don't count and the HTTP words are used. Under a successful
    // status only the four characters after the first "=" matter, so a further digit, a letter, a
    // bar or a line end behind them changes nothing.
    const struct {
        QJsonObject how;
        QString error;
    } cases[] = {
        {{{"text", "result=0000"}, {"status", 500}}, QStringLiteral("驗章HTTP錯誤...,HTTP/1.1 500 Internal Server Error")},
        {{{"text", "x=y=0000"}}, EKeyServerErrText(QStringLiteral("y=00"))},
        {{{"text", "result=00001"}}, QStringLiteral("(passed)")},
        {{{"text", "a=0000b"}}, QStringLiteral("(passed)")},
        {{{"text", "result=0000\r\n"}}, QStringLiteral("(passed)")},
        {{{"text", "code=0000|OK"}}, QStringLiteral("(passed)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.how).toJson(QJsonDocument::Compact).toStdString());
        peer_->Reply(kEKeyPath, c.how);
        EXPECT_EQ(ErrorOf([&] { Server(url_).Verify(cert_.get(), QStringLiteral("login=A123456789")); }), c.error);
    }
}

// A server that never answers, or drips its answer, ends at the exchange's
// total deadline with the mode's words for an unanswered exchange; the main
// thread runs meanwhile (a timer fires while the verification waits).
TEST_F(CAServerLibrary, ASlowServerEndsAtTheDeadlineWhileTheMainThreadRuns)
{
    // The dripping server keeps sending, so a limit on silence alone would never end it; only a
    // deadline for the whole exchange does. Its text would pass if it arrived in time.
    for (const QJsonObject& how : {QJsonObject{{"silent", true}}, QJsonObject{{"text", "result=0000"}, {"drip", 4}}}) {
        SCOPED_TRACE(QJsonDocument(how).toJson(QJsonDocument::Compact).toStdString());
        // The hang-ups are counted from here, so that the check for exactly one holds in the
        // second round too.
        peer_->Clear();
        peer_->Reply(kEKeyPath, how);
        TCAServer& server = Server(url_);
        // Shortened so that the test need not wait out the usual deadline; it must be set before
        // the exchange starts.
        server.ExchangeMs = 1500;
        int ticks = 0;
        QTimer timer;
        // Verify blocks its caller, yet this timer can fire only if events are handled meanwhile,
        // so the count proves that the window would have stayed responsive.
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        const QString error = ErrorOf([&] { server.Verify(cert_.get(), QStringLiteral("login=A123456789")); });
        timer.stop();
        EXPECT_TRUE(error.startsWith(QStringLiteral("驗章HTTP錯誤...,"))) << error.toStdString();
        EXPECT_GT(ticks, 0) << "the main thread waited for the server";
        EXPECT_EQ(server.Pending(), 0);
        // The peer is another process and notices the closed connection a little later, so the
        // test waits for it instead of checking at once.
        EXPECT_TRUE(WaitUntilTrue([&] { return peer_->HungUp().size() == 1; })) << "the client hung up";
    }
}

TEST_F(CAServerSecondBroker, ASlowServerEndsAtTheDeadlineAsUnanswered)
{
    for (const QJsonObject& how : {QJsonObject{{"silent", true}}, QJsonObject{{"text", "rcode=0"}, {"drip", 4}}}) {
        SCOPED_TRACE(QJsonDocument(how).toJson(QJsonDocument::Compact).toStdString());
        peer_->Reply(kVerifyPath, how);
        TCAServer& server = Server();
        server.ExchangeMs = 1500;
        // Started and left: the answer comes back through the event loop.
        bool ended = false;
        QString error;
        // The callback gets a null pointer for a pass and the stored exception for a failure.
        // Rethrowing it inside ErrorOf turns it into the same text that the blocking call would
        // give.
        server.VerifyAsync(cert_.get(), QStringLiteral("order"), [&](std::exception_ptr failure) {
            ended = true;
            error = ErrorOf([&] {
                if (failure) std::rethrow_exception(failure);
            });
        });
        // Must be checked before any event runs: the result may only be delivered later from the
        // event loop, never from inside the call.
        EXPECT_FALSE(ended) << "the call does not wait for the server";
        EXPECT_EQ(server.Pending(), 1);
        ASSERT_TRUE(WaitUntilTrue([&] { return ended; }));
        EXPECT_EQ(error, QStringLiteral(" 寫入驗章錯誤,網路連線異常: "));
        // The deadline counts as a network failure, so the certificate stays with its accounts.
        ExpectAccountsCleared(false);
    }
}

TEST_F(CAServerControl, ASlowServerCountsAsAnEmptyReply)
{
    peer_->Reply(QStringLiteral("/ca/verify.cgi"), QJsonObject{{"silent", true}});
    TCAServer& server = Server();
    server.ExchangeMs = 1500;
    // The reply counts as empty, so the words are those of a refused connection in this mode; the
    // HTTP line in the log is what shows the cause.
    EXPECT_EQ(ErrorOf([&] { server.Verify(cert_.get(), QStringLiteral("login=A123456789")); }),
              QStringLiteral("其他錯誤,請參考元件手冊: (-1)"));
    EXPECT_EQ(LogLinesWith(QStringLiteral("驗章HTTP錯誤...,")).size(), 1);
}

// Dropping the server while an exchange is out cancels it at once; its
// answer finds nobody.
TEST_F(CAServerLibrary, ServerGoneWhileWaitingCancelsTheExchange)
{
    peer_->Clear();
    peer_->Reply(kEKeyPath, QJsonObject{{"silent", true}});
    bool ended = false;
    Server(url_).VerifyAsync(cert_.get(), QStringLiteral("x"), [&](std::exception_ptr) { ended = true; });
    // Waits until the request has reached the peer, so the server object is dropped in the middle
    // of an exchange and not before it began.
    ASSERT_TRUE(WaitUntilTrue([&] { return peer_->Requests().size() == 1; }));
    server_.reset();
    EXPECT_TRUE(WaitUntilTrue([&] { return peer_->HungUp().size() == 1; }));
    // Gives a late callback the chance to run, so the check below would catch one that was still
    // queued.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
}

} // namespace
