// The certificate server simulator answers the program's certificate-server
// client in each signing mode as a broker's server would: a text signed with
// a registered certificate passes, and a revoked or unregistered certificate
// is refused with the words the program shows for that mode. The second
// broker's status check warns of a certificate about to expire.
#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include "common/Errors.h"
#include "model/core/ProgramState.h"
#include "model/core/Services.h"
#include "model/trading/AccDefs.h"
#include "shell/certs/CAServer.h"
#include "shell/certs/Cert.h"
#include "tests/support/CaSimPeer.h"
#include "tests/support/shell/CertTestKit.h"
#include "tests/support/shell/ShellTestKit.h"
#include "common/WenloIni.h"

namespace {

// Sends signed texts from the certificate-server client to a local simulator and compares the
// outcome, as text, with the words expected for the signing mode. The suite makes its two
// certificates once; SetUp then switches the mode by the test parameter, which has to happen
// before Load, because the path a certificate loads from depends on it. Verify aims the client's
// global addresses at the simulator of the moment and turns an error into its text, so passing and
// refusing are checked alike. The simulator's lines show afterwards what the server received. The
// login tests reuse the same fixture in second-broker mode only.
const QString kPin = QStringLiteral("1234");
// The same ID stands in the subject of both test certificates, as CN and as serialNumber.
const QString kId = QStringLiteral("A123456789");
// An order text with what a query must escape, and Chinese.
const QString kOrder = QStringLiteral("branch=098|acc=7654321|trade=FTR-New|Name=王小明 &x=y|Qty=1");
const QString kEKeyPath = QStringLiteral("/cgi-bin/ekey/webui/ekcavrfy.cgi");

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Registered as the program's gateway for the length of a test. It answers with empty texts, zero
// times and the loopback address, so no result here depends on a live connection.
class TFakeGateway : public IGatewayServices {
public:
    QString ErrText(const QString&) const override { return QString(); }
    QString ExternalIP() const override { return QStringLiteral("127.0.0.1"); }
    TDateTime TradingDate() const override { return 0; }
    TDateTime GatewayClock() const override { return 0; }
    TStk* FindEStk(const QString&) const override { return nullptr; }
};

// Gives the text of an EQelError, or "(passed)" when f returns normally. An exception of another
// type is not caught and fails the test through gtest.
template <typename F>
QString ErrorOf(F&& f)
{
    try {
        f();
    } catch (const EQelError& e) {
        return e.text();
    }
    return QStringLiteral("(passed)");
}

enum class Mode { Library, Control, SecondBroker };

class CaSimModes : public ::testing::TestWithParam<Mode> {
protected:
    // Runs once per suite, so it runs again for the login suite derived from this class. gtest
    // finishes one suite before it starts the next, so certs_ is deleted and null by then.
    static void SetUpTestSuite()
    {
        certs_ = new TTestCerts;
        const std::string pin = kPin.toStdString();
        // The registered certificate and one the server has never seen, of the same holder.
        for (const char* name : {"mine", "stranger"}) {
            // Each certificate gets a folder of its own with the fixed file name certsig.p12:
            // library mode is given the folder, the other modes the file.
            const std::string folder = certs_->Path(name);
            ASSERT_TRUE(QDir().mkpath(Q(folder)));
            // Subject and PIN are the same for both; the serial is 0x1A2B for "mine" and 0x3C4D
            // for "stranger". A server that went by the holder alone would accept the wrong one.
            ASSERT_TRUE(certs_->Make(name, "/CN=A123456789/serialNumber=A123456789", pin,
                                     std::string(name) == "mine" ? "0x1A2B" : "0x3C4D", false,
                                     folder + "/certsig.p12"));
        }
    }
    static void TearDownTestSuite()
    {
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override
    {
        gatewayReg_ = TRegistration(Services().Gateway, &gateway_);
        const QString file = dir_.filePath(QStringLiteral("QELGlobals.ini"));
        // The section has no keys, so the second broker's codes have no site words and the login
        // tests expect the general text 不明的錯誤.
        WriteText(file, QStringLiteral("[CAErrMsg]\n"));
        globals_ = std::make_unique<TWenloIni>(file);
        IsDemo = false;
        switch (GetParam()) {
        case Mode::Library: TSignSettings::Library(); break;
        case Mode::Control:
            TSignSettings::Control();
            // Control mode signs through this form; without it a load fails with 簽章元件未啟動.
            TSignSettings::MakeControlForm();
            break;
        case Mode::SecondBroker: TSignSettings::SecondBroker(); break;
        }
    }
    void TearDown() override { gatewayReg_.Reset(); }

    // The certificate's file as the mode loads it: a folder in library mode.
    static QString CertPath(const char* name)
    {
        return GetParam() == Mode::Library ? Q(certs_->Path(name)) : Q(certs_->Path(name) + "/certsig.p12");
    }
    std::unique_ptr<TCert> Load(const char* name) { return std::make_unique<TCert>(CertPath(name), kPin, kId); }
    // Points the program at the server and verifies the text with the certificate.
    QString Verify(const TCaSim& sim, TCert* cert, const QString& text)
    {
        // Addresses for the modes are set together, so the tests need not know which one a mode
        // uses. They must be set again for each simulator, since sim.Url belongs to that one; the
        // e-key address goes in through the constructor instead.
        FSCAPIURL = sim.Url(QStringLiteral("/fscapi/verify?"));
        DWQFSCAPIURL = sim.Url(QStringLiteral("/dwq/verify"));
        DWQFSCAPILoginCheckURL = sim.Url(QStringLiteral("/dwq/status"));
        TCAServer server(nullptr, *globals_, sim.Url(kEKeyPath));
        return ErrorOf([&] { server.Verify(cert, text); });
    }
    // Arguments that register "mine" and nothing else, followed by what a case adds. "stranger" is
    // never passed, which is what makes it unknown to the server.
    static QStringList Registered(const QStringList& more = {})
    {
        return QStringList{QStringLiteral("--cert"), Q(certs_->Cert("mine"))} + more;
    }
    static QString Serial(const char* name) { return Q(certs_->Field(name, "serial")); }

    static TTestCerts* certs_;
    TSignSettings settings_;
    ScopedProgramState state_;
    TFakeGateway gateway_;
    // Declared before globals_, so the settings object is destroyed before the folder that holds
    // its file.
    QTemporaryDir dir_;
    std::unique_ptr<TWenloIni> globals_;
    // Declared after gateway_ and reset in TearDown, so the registration ends while the gateway it
    // points to still exists.
    TRegistration gatewayReg_;
};
TTestCerts* CaSimModes::certs_ = nullptr;

TEST_P(CaSimModes, ARegisteredCertificatesTextsPass)
{
    TCaSim sim(Registered());
    ASSERT_TRUE(sim.Started());
    auto cert = Load("mine");
    EXPECT_EQ(Verify(sim, cert.get(), QStringLiteral("login=A123456789")), QStringLiteral("(passed)"));
    EXPECT_EQ(Verify(sim, cert.get(), kOrder), QStringLiteral("(passed)"));
    const QStringList lines = sim.Lines();
    // One line per verified text; the joined lines are printed when the count is off.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    // The server read back the very text that was signed.
    EXPECT_TRUE(lines[1].endsWith(kOrder)) << lines[1].toStdString();
    // The second word of a line is the code. Taking out the zeros leaves an empty text for "0" as
    // well as for "0000", so the check does not depend on how many digits a mode writes.
    EXPECT_TRUE(lines[1].split(u' ').value(1).remove(u'0').isEmpty()) << "code 0: " << lines[1].toStdString();
}

TEST_P(CaSimModes, ARevokedOrUnknownCertificateIsRefusedWithTheModesWords)
{
    struct Case {
        const char* name;
        const char* cert;
        bool revoke;
        QString library, control, broker;
    } cases[] = {
        {"revoked", "mine", true, QStringLiteral("錯誤代碼: 0420 CARC 憑證已經中止"), QStringLiteral("[5028] 憑證已撤銷"),
         QStringLiteral("簽章有問，將無法下單，請檢查憑證! (23) ||certificate revoked")},
        {"not registered", "stranger", false, QStringLiteral("錯誤代碼: 0421 CARC 找不到憑證"),
         QStringLiteral("[5010] 找不到符合憑證"),
         QStringLiteral("簽章有問，將無法下單，請檢查憑證! (21) ||certificate not registered")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Revoking needs the serial of the registered certificate. The other case adds no
        // argument: the server knows "mine" only, and the text is signed with "stranger".
        TCaSim sim(Registered(c.revoke ? QStringList{QStringLiteral("--revoke"), Serial("mine")} : QStringList{}));
        ASSERT_TRUE(sim.Started());
        auto cert = Load(c.cert);
        const QString want = GetParam() == Mode::Library   ? c.library
                             : GetParam() == Mode::Control ? c.control
                                                           : c.broker;
        EXPECT_EQ(Verify(sim, cert.get(), kOrder), want);
        // One recorded line shows that the refusal came from the server and not from a failure
        // before the request was sent.
        EXPECT_EQ(sim.Lines().size(), 1);
    }
}

// The prefix is empty, so the names read like CaSimModes.ARegisteredCertificatesTextsPass/Library.
INSTANTIATE_TEST_SUITE_P(, CaSimModes, ::testing::Values(Mode::Library, Mode::Control, Mode::SecondBroker),
                         [](const auto& info) {
                             return info.param == Mode::Library   ? std::string("Library")
                                    : info.param == Mode::Control ? std::string("Control")
                                                                  : std::string("SecondBroker");
                         });

// The second broker's certificate login: the status check, then the signed login.
class CaSimSecondBrokerLogin : public CaSimModes {};

TEST_P(CaSimSecondBrokerLogin, TheStatusCheckGoesOnOrStopsTheLogin)
{
    struct Case {
        const char* name;
        QStringList args;
        QString error;   // "(passed)" when the login goes through
        QString warning; // the error list's warning
    } cases[] = {
        {"in force", {}, QStringLiteral("(passed)"), QString()},
        {"about to expire", {QStringLiteral("--expiring"), kId}, QStringLiteral("(passed)"),
         QStringLiteral("期貨帳號: 7654321 王小明 (31) 不明的錯誤")},
        {"revoked", {QStringLiteral("--revoke"), Serial("mine")}, QStringLiteral(" 期貨帳號: 7654321 王小明 (23) 不明的錯誤"),
         QString()},
    };
    // One account for every case: the list keeps the first of a number.
    auto* xacc = new TXAcc();
    // Number and name come back in the expected words, as in "期貨帳號: 7654321 王小明 (23)".
    xacc->AccNo = QStringLiteral("7654321");
    xacc->ID = kId;
    xacc->SetName(QStringLiteral("王小明"));
    XAccList()->AddXAcc(xacc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCaSim sim(Registered(c.args));
        ASSERT_TRUE(sim.Started());
        auto cert = Load("mine");
        // The account is shared by the cases and a login that passes sets this flag, so without
        // the reset "revoked" would still see true from the case before it.
        xacc->logined = false;
        DWQFSCAPIURL = sim.Url(QStringLiteral("/dwq/verify"));
        DWQFSCAPILoginCheckURL = sim.Url(QStringLiteral("/dwq/status"));
        // Drops the warning of the case before; "about to expire" leaves one, and "revoked"
        // expects none.
        DefaultSink().clear();
        TCAServer server(nullptr, *globals_, QString());
        EXPECT_EQ(ErrorOf([&] { server.DWQFSCheckCA(xacc, cert.get()); }), c.error);
        // The flag must follow the outcome: set when the login goes through, still false when the
        // status check stops it.
        EXPECT_EQ(xacc->logined, c.error == QStringLiteral("(passed)"));
        EXPECT_EQ(DefaultSink().errors(), c.warning.isEmpty() ? QStringList{} : QStringList{c.warning});
        const QStringList lines = sim.Lines();
        ASSERT_FALSE(lines.isEmpty());
        // The status request comes first even when the login then stops.
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("STATUS "))) << lines[0].toStdString();
        if (c.error == QStringLiteral("(passed)")) {
            // Only a login that goes on sends the second request, recorded with code 0 after the
            // word BROKER.
            ASSERT_EQ(lines.size(), 2);
            EXPECT_EQ(lines[1], QStringLiteral("BROKER 0 WENLO-LOGIN 7654321 LOGIN."));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, CaSimSecondBrokerLogin, ::testing::Values(Mode::SecondBroker));

} // namespace
