// End to end: a logged-in QEL whose certificate login after start waits on
// a certificate server that never answers stops at SIGTERM without the
// server: the verification is cancelled (the server sees the client hang
// up while it is still silent), the log closes with "Terminated", and the
// exchange never reached its deadline.
// The login is the sample's "autologin" against the gateway simulator, with
// the password in a keyring of its own on a private session bus (as in
// test_StopEndToEnd.cpp); the stored certificate of the sample's stock
// account is logged in from "EKeys_A123456789.ini" right after the login.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <unistd.h>

#include "tests/e2e/E2eKit.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/TestCerts.h"
#include "tests/support/shell/CertTestKit.h"

namespace {

using namespace e2e;

const char kChildVar[] = "QEL_E2E_CERT_STOP_CHILD";
const QString kVerifyPath = QStringLiteral("/cgi-bin/ekey/webui/ekcavrfy.cgi");

} // namespace

// ---- The child: runs only on the private bus ------------------------------------------

TEST(E2ECertStopChild, SigtermEndsAWaitingCertificateLogin)
{
    if (qgetenv(kChildVar).isEmpty()) GTEST_SKIP() << "runs as a child";
    EnsureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = QFileInfo(tmp.path()).canonicalFilePath() + QLatin1Char('/');

    // The certificate of the sample holder, as library mode keeps it.
    TTestCerts certs;
    const QString certDir = folder + QStringLiteral("cert");
    ASSERT_TRUE(QDir().mkpath(certDir));
    ASSERT_TRUE(certs.Make("sample", "/CN=A123456789/serialNumber=A123456789", "1234", "0x5A17", false,
                           (certDir + QStringLiteral("/certsig.p12")).toStdString()));

    // The certificate server takes the request and never answers.
    TCAPeer server;
    ASSERT_TRUE(server.Started());
    server.Reply(kVerifyPath, QJsonObject{{"silent", true}});

    QProcess gateway;
    const QByteArray notReady =
        StartSampleLogin(gateway, folder, {QStringLiteral("--transcript"), folder + QStringLiteral("gw.bin")});
    ASSERT_TRUE(notReady.isEmpty()) << notReady.constData();
    ASSERT_TRUE(Place(QStringLiteral(QEL_EXE), folder + QStringLiteral("QEL")));
    // Library mode's server is [Ekey] ip of "QEL.ini".
    QByteArray qelIni = ReadAll(folder + QStringLiteral("QEL.ini"));
    qelIni += "\r\n[Ekey]\r\nip=" + server.HostPort().toLatin1() + "\r\n";
    ASSERT_TRUE(WriteAll(folder + QStringLiteral("QEL.ini"), qelIni));
    ASSERT_TRUE(WriteAll(folder + QStringLiteral("EKeys_A123456789.ini"),
                         "[0012345]\r\nCertPath=" + certDir.toUtf8() + "\r\nPin=1234\r\n"));

    QProcess qel;
    StartAutologin(qel, folder);
    ASSERT_TRUE(qel.waitForStarted(10000));
    auto log = [&folder] { return Joined(folder + QStringLiteral("Logs/"), QStringLiteral("????????.log")); };
    const bool asked =
        WaitFor([&] { return qel.state() == QProcess::NotRunning || server.Requests().size() == 1; }, 180000)
        && qel.state() == QProcess::Running;
    if (!asked) {
        qel.kill();
        qel.waitForFinished(10000);
        FAIL() << "the certificate login was not sent; the log:\n" << log().toStdString();
    }
    ASSERT_TRUE(server.HungUp().isEmpty());

    ASSERT_EQ(kill(pid_t(qel.processId()), SIGTERM), 0);
    const bool ended = qel.waitForFinished(120000);
    if (!ended) qel.kill();
    ASSERT_TRUE(ended) << "still running after SIGTERM; the log:\n" << log().toStdString();
    EXPECT_EQ(qel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(qel.exitCode(), 0) << qel.readAll().constData();
    gateway.closeWriteChannel();
    if (!gateway.waitForFinished(5000)) gateway.kill();

    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral(" Terminating Becouse SIGTERM;T\r\n"))) << text.right(3000).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" Terminated\r\n"))) << text.right(3000).toStdString();
    // Cancelled by the stop, not ended by the exchange's deadline.
    EXPECT_TRUE(text.contains(QStringLiteral("驗章HTTP錯誤...,cancelled"))) << text.right(3000).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("CA OK - TEXT="))) << text.right(3000).toStdString();
    EXPECT_TRUE(WaitFor([&] { return server.HungUp().size() == 1; }, 60000)) << "the server saw no hang-up";
}

// ---- The parent --------------------------------------------------------------------------

TEST(CertStopEndToEnd, SigtermEndsAWaitingCertificateLoginWithoutTheServer)
{
    if (qEnvironmentVariableIsSet(kChildVar)) GTEST_SKIP() << "the child's own run";
    const TChildRun run =
        RunChildOnPrivateBus(kChildVar, QStringLiteral("1"), QStringLiteral("E2ECertStopChild.*"), 280000);
    if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
    ASSERT_TRUE(run.finished) << "the child did not end:\n" << run.out.constData();
    EXPECT_EQ(run.exitCode, 0) << run.out.constData();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.constData();
}
