// The e-key table: its per-login file keeps no secret (older files are
// moved into the keychain), a certificate set for one account reaches every
// account of the holder, and the verification queue drains against a
// certificate-server stand-in, refused or not.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QJsonObject>
#include <QTimer>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QProcess>
#include <QStandardPaths>
#include <unistd.h>
#include <QTemporaryDir>
#include <memory>
#include "model/trading/AccDefs.h"
#include "common/Base64.h"
#include "shell/certs/Cert.h"
#include "shell/certs/DialogCertPath.h"
#include "shell/certs/DialogNewEAcc.h"
#include "tests/support/shell/CertTestKit.h"
#include "shell/certs/EKeyLogin.h"
#include "shell/certs/FormEKey.h"
#include "shell/mainwindow/Prompts.h"
#include "model/core/ProgramState.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "common/SecretStore.h"
#include "tests/support/shell/ShellTestKit.h"
#include "tests/support/TestSupport.h"
#include "common/WenloIni.h"
#include "shell/ShellServices.h"

namespace {

// The PIN and the password are distinctive texts, because the tests search files and logs for
// them; a common word could match by chance.
const QString kPin = QStringLiteral("Pin#5678secret");
const QString kPwd = QStringLiteral("ekey#pwd9");
// The holder of both acc_ and xacc_. The second ID belongs to other_, the account that must stay
// untouched when the first holder's rows change.
const QString kId = QStringLiteral("A123456789");
const QString kOtherId = QStringLiteral("B987654321");
// The login forms part of the file name, so FileText, WriteFile and the seeded keychain entries
// all use EKeys_LOGIN1.ini.
const QString kLogin = QStringLiteral("LOGIN1");
const QString kEKeyPath = QStringLiteral("/cgi-bin/ekey/webui/ekcavrfy.cgi");

// The queue's verification runs off the main thread: the event loop runs
// until its answer is taken.
bool AnswerTaken(const TfrmEKey& t)
{
    QElapsedTimer clock;
    clock.start();
    while (t.QueueVerifying()) {
        // Gives up after a minute, so an answer that never comes fails the caller's assertion
        // instead of hanging the run.
        if (clock.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Keeps the message boxes as a list and answers every question with yes, so no test waits for a
// user.
class TRecordingPrompts : public IPrompts {
public:
    void ShowMessage(const QString& text) override { shown << text; }
    bool Confirm(const QString&, const QString&) override { return true; }
    QStringList shown;
};

// Stands in for the gateway's e-key login: it holds the list of accounts waiting for that login
// and counts the calls that start the timer or clear an account.
class TFakeEKeyLogin : public IEKeyLogin {
public:
    TAccObjList& AccObjList() override { return list; }
    void EnableAutoQry001() override { ++enabled; }
    void ClearF001Acc() override { ++cleared; }
    TAccObjList list;
    int enabled = 0;
    int cleared = 0;
};

// Builds a table over three accounts of two holders, with a keychain in memory and a local
// certificate server. The certificates and the server are shared by the suite; accounts, files and
// registrations are new for each test. Tests call Table() for a table and then LoadFromIni() if
// they want the file read.
class EKeyTableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(EnsureTestApp());
        certs_ = new TTestCerts;
        const std::string pin = kPin.toStdString();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(certs_->Path("lib"))));
        // The file is named certsig.p12 inside a folder because the tests hand the table the
        // folder as the certificate path. The holder's ID is in serialNumber here, not in CN.
        ASSERT_TRUE(certs_->Make("lib", "/CN=Holder/serialNumber=A123456789", pin, "0x1A2B", false,
                                 certs_->Path("lib/certsig.p12")));
        ASSERT_TRUE(certs_->Make("dwq", "/CN=A123456789/serialNumber=A123456789", pin, "0x0A0B"));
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
        secretsReg = TRegistration(SecretStoreSlot(), &store_);
        promptsReg = TRegistration(ShellServices().Prompts, &prompts_);
        eKeyLoginReg = TRegistration(ShellServices().EKeyLogin, &login_);
        TSignSettings::Library();
        IsDemo = false;
        // The server outlives a single test, so earlier requests and replies are removed;
        // otherwise request counts would carry over.
        peer_->Clear();
        peer_->SetReplies({});
        WriteText(dir_.filePath(QStringLiteral("QELGlobals.ini")), QStringLiteral("[CAErrMsg]\nErr5=憑證已停用\n"));
        globals_ = std::make_unique<TWenloIni>(dir_.filePath(QStringLiteral("QELGlobals.ini")));
        // One securities and one derivatives account for the same holder, then a derivatives
        // account of someone else.
        acc_ = NewAcc<TAcc>("1234567", QStringLiteral("9A1"), kId);
        xacc_ = NewAcc<TXAcc>("7654321", FtrBranchId, kId);
        other_ = NewAcc<TXAcc>("1111111", FtrBranchId, kOtherId);
    }
    void TearDown() override
    {
        table_.reset();
        // Runs after each test, whatever its subject. It sees the lines logged since the last
        // clear, and Table() clears too.
        for (const QString& line : DefaultSink().lines()) {
            EXPECT_FALSE(line.contains(kPin)) << "the PIN reached the log: " << line.toStdString();
            EXPECT_FALSE(line.contains(kPwd)) << "the e-key password reached the log: " << line.toStdString();
        }
        eKeyLoginReg.Reset();
        promptsReg.Reset();
        secretsReg.Reset();
    }

    // Creates an account and adds it to the list for its type, chosen at compile time. Both types
    // share the fields set here.
    template <typename T>
    T* NewAcc(const char* accNo, const QString& branch, const QString& id)
    {
        auto* a = new T();
        a->BranchID = branch;
        a->AccNo = QString::fromLatin1(accNo);
        // The first six digits: 1234567 gives 123456.
        a->AccNo6 = a->AccNo.left(6);
        a->ID = id;
        a->SetName(QStringLiteral("王小明"));
        if constexpr (std::is_same_v<T, TAcc>) AccList()->AddAcc(a);
        else XAccList()->AddXAcc(a);
        return a;
    }

    // Replaces the current table with a new one, as a restart of the program would. References
    // from an earlier call are dead afterwards. The file is not read until the test calls
    // LoadFromIni, so a test can write it before or after.
    TfrmEKey& Table()
    {
        TfrmEKey::TSetup setup;
        setup.ExeDir = dir_.path() + u'/';
        setup.LoginID = kLogin;
        setup.Globals = globals_.get();
        setup.EKeyUrl = peer_->Url(kEKeyPath);
        // One table at a time, as the program has it: the old one withdraws first.
        table_.reset();
        table_ = std::make_unique<TfrmEKey>(nullptr, QString(), setup);
        // Drops the lines logged while the table was built, so tests can count their own.
        DefaultSink().clear();
        return *table_;
    }
    QString FileText() const { return ReadText(dir_.filePath(QStringLiteral("EKeys_LOGIN1.ini"))); }
    void WriteFile(const QString& text) const { WriteText(dir_.filePath(QStringLiteral("EKeys_LOGIN1.ini")), text); }
    // Finds the row of an account, or -1 if it has none. Callers cast the result to an unsigned
    // index, so they must pass an account that is in the table.
    int RowOf(const TAccObj* acc) const
    {
        for (std::size_t i = 0; i < table_->Rows().size(); ++i)
            if (table_->Rows()[i].Acc == acc) return int(i);
        return -1;
    }
    QString LibPath() const { return QString::fromStdString(certs_->Path("lib")); }

    static TTestCerts* certs_;
    static TCAPeer* peer_;
    TSignSettings signSettings_;
    ScopedProgramState state_;
    QTemporaryDir dir_;
    TMemorySecretStore store_;
    TRecordingPrompts prompts_;
    TFakeEKeyLogin login_;
    // Declared before table_ because the table's setup keeps a raw pointer to it; members are
    // destroyed in reverse order.
    std::unique_ptr<TWenloIni> globals_;
    std::unique_ptr<TfrmEKey> table_;
    TAcc* acc_ = nullptr;
    TXAcc* xacc_ = nullptr;
    TXAcc* other_ = nullptr;
    TRegistration secretsReg, promptsReg, eKeyLoginReg;
};

TTestCerts* EKeyTableTest::certs_ = nullptr;
TCAPeer* EKeyTableTest::peer_ = nullptr;

TEST_F(EKeyTableTest, RowsAreStockAccountsThenDerivativeAccounts)
{
    TfrmEKey& t = Table();
    ASSERT_EQ(t.Rows().size(), 3u);
    // The securities account comes first although both lists are filled separately, and the two
    // derivatives accounts follow.
    EXPECT_EQ(t.Rows()[0].Acc, acc_);
    EXPECT_EQ(t.Rows()[0].Kind, "證券");
    EXPECT_EQ(t.Rows()[1].Kind, "期貨");
    EXPECT_EQ(login_.enabled, 1) << "the gateway's e-key login timer starts with the table";
    EXPECT_TRUE(t.EKeyFileName().endsWith("/EKeys_LOGIN1.ini"));
}

// A certificate's full-length serial (twenty bytes, as certificate tools
// give by default) shows whole, and checking it does not widen the dialog
// past where it was put (it grew off the screen's edge).
TEST_F(EKeyTableTest, CheckingACertificateShowsItsLongSerialWithoutWideningTheDialog)
{
    const std::string serial = "0x31E089EC78650003B63DBAD08E5523A1B2C3D4E5";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(certs_->Path("long"))));
    ASSERT_TRUE(certs_->Make("long", "/CN=A123456789/serialNumber=A123456789", kPin.toStdString(), serial, false,
                             certs_->Path("long/certsig.p12")));
    TdlgNewEAcc dlg(nullptr);
    // Prepared without a certificate, path or PIN, so the test types them as a user would.
    dlg.Prepare(acc_, nullptr, QString(), QString());
    dlg.show();
    // The geometry means little before the window is really shown, and the comparison below
    // depends on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClicks(dlg.edtCertPath, QString::fromStdString(certs_->Path("long")));
    QTest::keyClicks(dlg.edtPin, kPin);
    QCoreApplication::processEvents();
    // Taken after pending events have run, so a late layout of the typed text is not mistaken for
    // growth caused by the check.
    const QRect before = dlg.geometry();
    QTest::mouseClick(dlg.btnCheckCert, Qt::LeftButton);
    QCoreApplication::processEvents();

    // Twenty bytes show as forty hex digits, in lower case and without the 0x prefix.
    ASSERT_EQ(dlg.lbSerialNo->text(), QStringLiteral("31E089EC78650003B63DBAD08E5523A1B2C3D4E5").toLower())
        << dlg.lbSerialNo->text().toStdString();
    // The label must be at least as wide as its text, otherwise the serial would be cut off even
    // though text() returns it whole.
    EXPECT_GE(dlg.lbSerialNo->width(), dlg.lbSerialNo->fontMetrics().horizontalAdvance(dlg.lbSerialNo->text()));
    EXPECT_EQ(dlg.geometry().width(), before.width());
    EXPECT_EQ(dlg.geometry().left(), before.left());
}

// 選取檔案 in library mode opens the folder chooser at the program folder,
// chosen: OK there takes it (./run.sh keeps the sample's "certs" in it).
TEST_F(EKeyTableTest, TheFolderChooserOpensAtTheProgramFolder)
{
    TdlgNewEAcc dlg(nullptr);
    dlg.Prepare(acc_, nullptr, QString(), QString());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QString program = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    QString current, label;
    bool seen = false;
    // The chooser is modal, so the click that opens it does not return until it closes. The timer
    // fires inside that inner event loop and works the dialog from there.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* chooser = qobject_cast<TdlgCertPath*>(QApplication::activeModalWidget());
        // Skips ticks before the chooser is up, and later ones after OK was pressed.
        if (!chooser || seen) return;
        seen = true;
        auto* tree = chooser->Tree;
        // Read before OK is clicked, while the chooser still exists.
        current = static_cast<QFileSystemModel*>(tree->model())->filePath(tree->currentIndex());
        label = chooser->lbPath->text();
        for (QPushButton* b : chooser->findChildren<QPushButton*>())
            if (b->text() == u"OK") QTest::mouseClick(b, Qt::LeftButton);
    });
    poll.start(20);
    QTest::mouseClick(dlg.btnSelFile, Qt::LeftButton);
    poll.stop();
    ASSERT_TRUE(seen) << "the chooser did not open";
    EXPECT_EQ(current, program);
    EXPECT_EQ(label, program);
    EXPECT_EQ(dlg.edtCertPath->text(), program);
}

TEST_F(EKeyTableTest, OlderSecretsMoveIntoTheKeychainAndLeaveTheFile)
{
    struct Case {
        const char* name;
        QString pwdLine; // how the file holds the e-key password
        bool keychain;
    } cases[] = {
        {"clear epwd", QStringLiteral("epwd=") + kPwd, true},
        {"base64 ekeypwd", QStringLiteral("ekeypwd=") + QString::fromLatin1(EncodeBase64(kPwd)), true},
        {"both, epwd wins", QStringLiteral("ekeypwd=eA==\nepwd=") + kPwd, true},
    };
    // Each case writes an older file, loads it and then restarts. In the third both keys are
    // present with different values, and the password expected is the one from epwd.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh keychain for each case, so an entry from the case before cannot satisfy the
        // checks.
        store_ = TMemorySecretStore();
        store_.available = c.keychain;
        // Path without a PIN would be skipped; the PIN is here, but the
        // certificate login is not the point: demo loads no certificate.
        IsDemo = true;
        WriteFile(QStringLiteral("[7654321]\nCertPath=/nowhere\nPin=") + kPin + u'\n' + c.pwdLine
                  + QStringLiteral("\nNote=kept\n"));
        TfrmEKey& t = Table();
        t.LoadFromIni();
        const QString file = FileText();
        EXPECT_FALSE(file.contains(kPwd)) << file.toStdString();
        EXPECT_FALSE(file.contains(kPin)) << file.toStdString();
        // The encoded form is searched for as well, since base64 is no protection and one of the
        // cases starts with it.
        EXPECT_FALSE(file.contains(QString::fromLatin1(EncodeBase64(kPwd)))) << file.toStdString();
        for (const char* key : {"epwd", "ekeypwd", "Pin"})
            EXPECT_FALSE(file.contains(QString::fromLatin1(key) + u'=')) << key;
        EXPECT_TRUE(file.contains("CertPath=/nowhere"));
        EXPECT_TRUE(file.contains("Note=kept")) << "what is not secret stays";
        EXPECT_EQ(xacc_->epwd, kPwd) << "this run still has it";
        EXPECT_TRUE(xacc_->logined) << "demo marks an account with a password as logged in";
        // The password is stored under ekeypwd whichever of the two keys the file used.
        EXPECT_EQ(store_.Read(t.SecretName("7654321", "ekeypwd")).value_or(QString()), c.keychain ? kPwd : QString());
        EXPECT_EQ(store_.Read(t.SecretName("7654321", "Pin")).value_or(QString()), c.keychain ? kPin : QString());

        // The next start reads them back from the keychain, or has nothing.
        xacc_->epwd.clear();
        xacc_->logined = false;
        TfrmEKey& again = Table();
        again.LoadFromIni();
        EXPECT_EQ(xacc_->epwd, c.keychain ? kPwd : QString());
        EXPECT_EQ(again.Rows()[std::size_t(RowOf(xacc_))].Pin, c.keychain ? kPin : QString());
        IsDemo = false;
    }
}

TEST_F(EKeyTableTest, WithoutAKeychainTheOlderLinesStayUntilItTakesThem)
{
    struct Case {
        const char* name;
        QString pwdLine;
    } cases[] = {
        {"clear epwd", QStringLiteral("epwd=") + kPwd},
        {"base64 ekeypwd", QStringLiteral("ekeypwd=") + QString::fromLatin1(EncodeBase64(kPwd))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store_ = TMemorySecretStore();
        store_.available = false;
        IsDemo = true;
        // Kept as a string because the file must come back exactly equal after a load that could
        // move nothing.
        const QString before = QStringLiteral("[7654321]\nCertPath=/nowhere\nPin=") + kPin + u'\n' + c.pwdLine
                               + QStringLiteral("\nNote=kept\n");
        WriteFile(before);
        TfrmEKey& t = Table();
        t.LoadFromIni();
        EXPECT_EQ(FileText(), before) << "nothing taken, nothing lost";
        EXPECT_EQ(xacc_->epwd, kPwd);
        EXPECT_EQ(t.Rows()[std::size_t(RowOf(xacc_))].Pin, kPin);

        // A rewrite for another account keeps them; the next start still has them.
        t.AcceptRow(RowOf(other_), nullptr, QStringLiteral("/other"), QStringLiteral("other-pin"));
        QString file = FileText();
        EXPECT_TRUE(file.contains(QStringLiteral("Pin=") + kPin)) << file.toStdString();
        EXPECT_TRUE(file.contains(c.pwdLine)) << file.toStdString();
        EXPECT_FALSE(file.contains("other-pin")) << "a new secret never goes in the clear";
        // Masks out everything but group and other access; the result must be empty, which leaves
        // the owner alone able to read or write.
        EXPECT_EQ(QFile::permissions(dir_.filePath(QStringLiteral("EKeys_LOGIN1.ini")))
                      & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                         | QFileDevice::WriteOther),
                  QFileDevice::Permissions{})
            << "the file keeping them is the user's alone";
        // Emptied so that the next load has to find the password in the file again.
        xacc_->epwd.clear();
        TfrmEKey& again = Table();
        again.LoadFromIni();
        EXPECT_EQ(xacc_->epwd, kPwd);
        EXPECT_EQ(again.Rows()[std::size_t(RowOf(xacc_))].Pin, kPin);

        // A new PIN for the row: the old line is stale and goes; the new one is not written.
        again.AcceptRow(RowOf(xacc_), nullptr, QStringLiteral("/nowhere"), QStringLiteral("new-pin"));
        file = FileText();
        EXPECT_FALSE(file.contains(kPin)) << file.toStdString();
        EXPECT_FALSE(file.contains("new-pin")) << file.toStdString();
        EXPECT_TRUE(file.contains(c.pwdLine)) << "the e-key password is still the old one";

        // Once a keychain answers, they move and the lines go.
        store_.available = true;
        xacc_->epwd.clear();
        Table().LoadFromIni();
        file = FileText();
        EXPECT_FALSE(file.contains(kPwd) || file.contains(QString::fromLatin1(EncodeBase64(kPwd))))
            << file.toStdString();
        // The last table was used without keeping its reference, so the name is asked of table_.
        EXPECT_EQ(store_.Read(table_->SecretName("7654321", "ekeypwd")).value_or(QString()), kPwd);
        EXPECT_EQ(xacc_->epwd, kPwd);
        IsDemo = false;
    }
}

TEST_F(EKeyTableTest, SectionsOfUnknownAccountsOnlyLog)
{
    WriteFile(QStringLiteral("[9999999]\nCertPath=/x\n"));
    // The section has no matching account, so loading writes one log line and goes on without a
    // message box.
    Table().LoadFromIni();
    EXPECT_EQ(LogLinesWith("frmEKey.LoadFromIni proc 9999999 not Assigned").size(), 1);
    EXPECT_TRUE(prompts_.shown.isEmpty());
}

TEST_F(EKeyTableTest, ACertificateWithoutAStoredPinIsNotLoggedInAtStart)
{
    WriteFile(QStringLiteral("[7654321]\nCertPath=") + LibPath() + u'\n');
    TfrmEKey& t = Table();
    t.LoadFromIni();
    EXPECT_TRUE(peer_->Requests().isEmpty()) << "nothing asked of the certificate server";
    EXPECT_TRUE(prompts_.shown.isEmpty()) << "no failure box at every start";
    // The row still shows the stored path, so the user only has to give the PIN; without it no
    // certificate is loaded.
    const auto& row = t.Rows()[std::size_t(RowOf(xacc_))];
    EXPECT_EQ(row.Cert, nullptr);
    EXPECT_EQ(row.CertPath, LibPath());
    EXPECT_NE(row.Status, "OK");
    EXPECT_FALSE(xacc_->ekeyed);
}

TEST_F(EKeyTableTest, AStoredCertificateLogsInAtLoad)
{
    peer_->Reply(kEKeyPath, QStringLiteral("result=0000"));
    // Puts the PIN in the keychain before any table exists. The key is made of the file's path,
    // the account and the entry name, and must equal what the table looks up.
    store_.Write(SecretKey(dir_.filePath("EKeys_LOGIN1.ini"), "7654321", "Pin"), kPin);
    xacc_->logined = true; // the e-key login of an earlier step
    WriteFile(QStringLiteral("[7654321]\nCertPath=") + LibPath() + u'\n');
    TfrmEKey& t = Table();
    t.LoadFromIni();
    const auto& row = t.Rows()[std::size_t(RowOf(xacc_))];
    ASSERT_NE(row.Cert, nullptr);
    // The row shares ownership of the certificate, while AccCert hands out a plain pointer to the
    // same object.
    EXPECT_EQ(t.AccCert(xacc_), row.Cert.get());
    EXPECT_EQ(row.Status, "OK");
    EXPECT_TRUE(xacc_->ekeyed);
    EXPECT_EQ(xacc_->CertID, kId);
    ASSERT_EQ(peer_->Requests().size(), 1);
    // The server is asked about the holder's ID, not about the account number.
    EXPECT_TRUE(peer_->Requests()[0]["path"].toString().contains("?login=A123456789&"));

    // Refused: the box names the account, the row has no certificate.
    peer_->Reply(kEKeyPath, QStringLiteral("result=9999"));
    // A second start with the same file and PIN; only the server's answer differs.
    TfrmEKey& refused = Table();
    refused.LoadFromIni();
    EXPECT_EQ(refused.AccCert(xacc_), nullptr);
    EXPECT_FALSE(xacc_->ekeyed);
    ASSERT_EQ(prompts_.shown.size(), 1);
    EXPECT_TRUE(prompts_.shown[0].startsWith("證券帳號:7654321 王小明  憑證檢核失敗!!!"))
        << prompts_.shown[0].toStdString();
}

// A restart: the certificate set on one row of the holder comes back in
// every row of the holder, the stock account's as the derivative account's,
// from the file and the keychain.
TEST_F(EKeyTableTest, ARestartRestoresTheRowsOfBothKinds)
{
    peer_->Reply(kEKeyPath, QStringLiteral("result=0000"));
    // Runs once with the derivatives account as the one being set and once with the securities
    // account, so the spreading is tried in both directions.
    for (TAccObj* set : {static_cast<TAccObj*>(xacc_), static_cast<TAccObj*>(acc_)}) {
        SCOPED_TRACE(set->AccNo.toStdString());
        {
            TfrmEKey& t = Table();
            t.AcceptRow(RowOf(set), std::make_shared<TCert>(LibPath(), kPin, kId), LibPath(), kPin);
        }
        // A new run: nothing of the last one but its file and the keychain.
        for (TAccObj* a : {static_cast<TAccObj*>(acc_), static_cast<TAccObj*>(xacc_)}) {
            // The account objects survive in the test, so what the last run left in them is wiped
            // to imitate a new process.
            a->ekeyed = a->logined = false;
            a->CertID.clear();
        }
        TfrmEKey& again = Table();
        again.LoadFromIni();
        for (TAccObj* a : {static_cast<TAccObj*>(acc_), static_cast<TAccObj*>(xacc_)}) {
            SCOPED_TRACE(a->AccNo.toStdString());
            const auto& row = again.Rows()[std::size_t(RowOf(a))];
            EXPECT_EQ(row.CertPath, LibPath());
            EXPECT_NE(row.Cert, nullptr);
            EXPECT_NE(again.AccCert(a), nullptr);
            EXPECT_EQ(a->CertID, kId);
        }
        // The other holder's row must stay empty, because the match goes by ID and not by account
        // kind.
        const auto& other = again.Rows()[std::size_t(RowOf(other_))];
        EXPECT_TRUE(other.CertPath.isEmpty());
        EXPECT_EQ(other.Cert, nullptr);
        EXPECT_TRUE(prompts_.shown.isEmpty()) << prompts_.shown.join(u'\n').toStdString();
    }
}

TEST_F(EKeyTableTest, OnlyOneAccountOfAHolderWaitsForTheEKeyLogin)
{
    // Both accounts of one holder have a stored password, so without the rule both would be queued
    // for the login.
    store_.Write(SecretKey(dir_.filePath("EKeys_LOGIN1.ini"), "1234567", "ekeypwd"), kPwd);
    store_.Write(SecretKey(dir_.filePath("EKeys_LOGIN1.ini"), "7654321", "ekeypwd"), kPwd);
    WriteFile(QStringLiteral("[1234567]\nCertPath=\n[7654321]\nCertPath=\n"));
    // The expectation below holds for this edition, so the test stops here if the program runs as
    // another.
    ASSERT_TRUE(IsRolkEdition());
    Table().LoadFromIni();
    ASSERT_EQ(login_.list.count(), 1);
    // The securities account is the one that waits, matching its place ahead of the derivatives
    // rows.
    EXPECT_EQ(login_.list.GetAcc(0), acc_);
}

TEST_F(EKeyTableTest, ACertificateSetOnOneRowFillsEveryRowOfTheHolder)
{
    TfrmEKey& t = Table();
    // Set on one account only; after AcceptRow the derivatives account must carry the same
    // password, certificate ID and date.
    acc_->epwd = kPwd;
    acc_->CertID = kId;
    acc_->CertDate = QStringLiteral("2030/01/01");
    auto cert = std::make_shared<TCert>(LibPath(), kPin, kId);
    t.AcceptRow(RowOf(acc_), cert, LibPath(), kPin);

    for (TAccObj* a : {static_cast<TAccObj*>(acc_), static_cast<TAccObj*>(xacc_)}) {
        const auto& row = t.Rows()[std::size_t(RowOf(a))];
        // The same object, not a second copy loaded from the file.
        EXPECT_EQ(row.Cert, cert) << a->AccNo.toStdString();
        EXPECT_EQ(row.Status, "OK");
        EXPECT_EQ(row.CertPath, LibPath());
        EXPECT_EQ(row.Pin, kPin);
        EXPECT_TRUE(a->ekeyed && a->logined);
        EXPECT_EQ(a->epwd, kPwd);
        EXPECT_EQ(a->CertDate, "2030/01/01");
        // Each account gets its own keychain entry, so deleting one later leaves the other.
        EXPECT_EQ(store_.Read(t.SecretName(a->AccNo, "Pin")).value_or(QString()), kPin);
    }
    const auto& other = t.Rows()[std::size_t(RowOf(other_))];
    EXPECT_EQ(other.Cert, nullptr);
    EXPECT_TRUE(other.Status.isEmpty());
    EXPECT_FALSE(other_->ekeyed);
    const QString file = FileText();
    // One line for each of the holder's two accounts, and none for the third account.
    EXPECT_EQ(file.count(QStringLiteral("CertPath=") + LibPath()), 2);
    EXPECT_FALSE(file.contains(kPin));
    EXPECT_FALSE(file.contains(kPwd));

    // A refused e-key login clears the password of every account of the holder.
    t.FailKey(xacc_);
    EXPECT_TRUE(acc_->epwd.isEmpty());
    EXPECT_TRUE(xacc_->epwd.isEmpty());
    EXPECT_FALSE(store_.Read(t.SecretName("1234567", "ekeypwd")).has_value());
    EXPECT_EQ(login_.cleared, 1);

    // Delete: the row is empty again, its PIN forgotten.
    t.DeleteRow(RowOf(xacc_));
    EXPECT_EQ(t.AccCert(xacc_), nullptr);
    EXPECT_FALSE(xacc_->ekeyed || xacc_->logined);
    EXPECT_FALSE(store_.Read(t.SecretName("7654321", "Pin")).has_value());
    EXPECT_EQ(t.AccCert(acc_), cert.get()) << "the other row keeps its own";
}

// Follows two texts through the queue. ProcessFirstCA takes one off and starts its verification;
// until that answer is taken it returns false and leaves the rest waiting.
TEST_F(EKeyTableTest, TheQueueDrainsOneItemPerPassPassedOrRefused)
{
    TfrmEKey& t = Table();
    auto cert = std::make_shared<TCert>(LibPath(), kPin, kId);
    t.AcceptRow(RowOf(xacc_), cert, LibPath(), kPin);
    const QString order = QStringLiteral("branch=098|acc=7654321|trade=FTR-New|Qty=1");
    const QString req233 = QStringLiteral("func=233|branch=9A1|acc=7654321|DateTime=20240102-090000");
    t.NewCAOdr(order, t.AccCert(xacc_));
    // Queued through the account itself, where the line above passes the certificate.
    t.NewCAOdr(req233, xacc_);
    // AccCert gives null for this account, and a null certificate must not add an entry.
    t.NewCAOdr(QStringLiteral("no certificate"), t.AccCert(other_));
    EXPECT_EQ(t.OdrQueCount(), 2) << "an account without certificate queues nothing";

    peer_->Reply(kEKeyPath, QStringLiteral("result=0000"));
    DefaultSink().clear();
    EXPECT_TRUE(t.ProcessFirstCA());
    // The text leaves the queue when its verification starts, not when the answer comes, so one is
    // left while the first is still running.
    EXPECT_EQ(t.OdrQueCount(), 1);
    EXPECT_FALSE(t.ProcessFirstCA()) << "the next waits for the answer";
    EXPECT_FALSE(t.CAReady());
    ASSERT_TRUE(AnswerTaken(t));
    EXPECT_EQ(LogLinesWith("CA OK - TEXT= " + order).size(), 1);
    EXPECT_TRUE(DefaultSink().errors().isEmpty());

    // The reply is changed only after the first answer was taken, so it applies to the second text
    // alone.
    peer_->Reply(kEKeyPath, QStringLiteral("result=9999"));
    EXPECT_TRUE(t.CAReady());
    EXPECT_TRUE(t.ProcessFirstCA());
    EXPECT_EQ(t.OdrQueCount(), 0) << "a refused item leaves the queue all the same";
    ASSERT_TRUE(AnswerTaken(t));
    ASSERT_EQ(DefaultSink().errors().size(), 1) << "and leaves one line in the error list";
    EXPECT_TRUE(DefaultSink().errors()[0].startsWith("CA FAIL -"));
    EXPECT_TRUE(DefaultSink().errors()[0].endsWith(req233));
    EXPECT_FALSE(t.ProcessFirstCA()) << "nothing left";
    // One request for each queued text: the refused calls to ProcessFirstCA sent nothing.
    EXPECT_EQ(peer_->Requests().size(), 2);
}

// The first queued text waits on a server that never answers: the main
// thread runs meanwhile, the text behind it waits its turn, and the first
// ends at the exchange's deadline as unanswered.
TEST_F(EKeyTableTest, ASilentServerHoldsTheQueueInOrderButNotTheMainThread)
{
    TfrmEKey& t = Table();
    // Shortens the deadline to a second and a half, so the silent server ends the exchange well
    // inside the minute AnswerTaken allows.
    t.CAServer().ExchangeMs = 1500;
    auto cert = std::make_shared<TCert>(LibPath(), kPin, kId);
    t.AcceptRow(RowOf(xacc_), cert, LibPath(), kPin);
    const QString slow = QStringLiteral("SLOW|acc=7654321|Qty=1");
    const QString next = QStringLiteral("NEXT|acc=7654321|Qty=2");
    t.NewCAOdr(slow, t.AccCert(xacc_));
    t.NewCAOdr(next, t.AccCert(xacc_));
    // The silence is tied to requests containing SLOW, so the second text gets a normal answer.
    peer_->Reply(kEKeyPath, QJsonObject{{"silent", true}, {"when", "SLOW"}, {"text", "result=0000"}});
    DefaultSink().clear();

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Counts only ticks that fall within a running verification; ticks before or after would
        // prove nothing.
        if (t.QueueVerifying()) ++ticks;
    });
    timer.start(10);
    EXPECT_TRUE(t.ProcessFirstCA());
    EXPECT_FALSE(t.ProcessFirstCA()) << "the next waits for the first's answer";
    EXPECT_EQ(t.OdrQueCount(), 1);
    ASSERT_TRUE(AnswerTaken(t));
    // The timer needs the main event loop, so a blocked main thread would leave this at zero.
    EXPECT_GT(ticks, 0) << "the main thread waited for the server";
    const QStringList failed = LogLinesWith("CA FAIL -驗章HTTP錯誤...,");
    ASSERT_EQ(failed.size(), 1) << DefaultSink().lines().join(u'\n').toStdString();
    // The failure line ends with the queued text, which shows it was the first one that ran out of
    // time.
    EXPECT_TRUE(failed[0].endsWith(slow));
    EXPECT_EQ(DefaultSink().errors().size(), 1);

    // The deadline frees the queue, so the second text can start now.
    EXPECT_TRUE(t.ProcessFirstCA());
    ASSERT_TRUE(AnswerTaken(t));
    EXPECT_EQ(LogLinesWith("CA OK - TEXT= " + next).size(), 1);
    const QList<QJsonObject> sent = peer_->Requests();
    ASSERT_EQ(sent.size(), 2);
    // The signed text is part of the request path, so the order of sending can be read from it.
    EXPECT_TRUE(sent[0].value(QStringLiteral("path")).toString().contains(QStringLiteral("SLOW")));
    EXPECT_TRUE(sent[1].value(QStringLiteral("path")).toString().contains(QStringLiteral("NEXT")));
}

TEST_F(EKeyTableTest, ASecondBrokerRefusalEmptiesTheRowsWithoutASecondErrorLine)
{
    TSignSettings::SecondBroker();
    // The address is a global setting here, where the other tests pass theirs through the table's
    // setup.
    DWQFSCAPIURL = peer_->Url(QStringLiteral("/dwq/verify"));
    TfrmEKey& t = Table();
    auto cert = std::make_shared<TCert>(QString::fromStdString(certs_->P12("dwq")), kPin, kId);
    // Taken before the move below leaves cert empty. The row then keeps the object alive, so the
    // pointer must not be used once the refusal has emptied the row.
    TCert* raw = cert.get();
    t.AcceptRow(RowOf(acc_), std::move(cert), QStringLiteral("/p.pfx"), kPin);
    t.NewCAOdr(QStringLiteral("order"), raw);
    peer_->Reply(QStringLiteral("/dwq/verify"), QStringLiteral("rcode=05||stopped"));
    DefaultSink().clear();
    // The refusal drops the certificate while the verification still runs.
    EXPECT_TRUE(t.ProcessFirstCA());
    EXPECT_EQ(t.OdrQueCount(), 0);
    ASSERT_TRUE(AnswerTaken(t));
    EXPECT_EQ(t.AccCert(acc_), nullptr);
    // The account that was never set directly loses its certificate too, as it shares the holder.
    EXPECT_EQ(t.AccCert(xacc_), nullptr);
    EXPECT_TRUE(t.Rows()[std::size_t(RowOf(acc_))].Status.contains("簽章有問"));
    // The refusal is reported in its own words; a CA FAIL line would list the same event twice.
    // The next check makes sure the error list is not simply empty.
    for (const QString& e : DefaultSink().errors()) EXPECT_FALSE(e.startsWith("CA FAIL -")) << e.toStdString();
    EXPECT_FALSE(DefaultSink().errors().isEmpty());
    EXPECT_FALSE(FileText().contains("/p.pfx"));
}

// ---- Through the system keychain: a private keyring on a private bus -----------------

const char kKeychainChildVar[] = "QEL_EKEY_KEYCHAIN_CHILD";

// Gives the path of the running test program, so it can start itself again. Empty if the link
// cannot be read.
QString SelfPath()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink does not end the text with a zero, so the length it returns has to be passed on.
    return n > 0 ? QString::fromLocal8Bit(buf, n) : QString();
}

// Runs one child case of this program in a home of its own; with a keyring,
// on a private session bus with a fresh keyring unlocked with a throw-away
// password, so the person's own keychain is never touched.
QString RunKeychainChild(const QString& childCase, bool withKeyring, const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // This variable tells the child which case to check; its absence makes the child test skip in
    // a normal run.
    env.insert(kKeychainChildVar, childCase);
    // Home, runtime and data folders all point into the temporary home, so the keyring's files and
    // socket end up there.
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("DISPLAY");
    QDir().mkpath(home + "/run");
    // A runtime folder has to be accessible to its owner alone, and mkpath gives it the default
    // rights.
    QFile::setPermissions(home + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString filter = QStringLiteral("--gtest_filter=EKeyKeychainChild.*");
    QString program = SelfPath();
    QStringList args{filter};
    if (withKeyring) {
        const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
        program = QStandardPaths::findExecutable("dbus-run-session");
        // The shell unlocks the keyring with a password from standard input, starts its secrets
        // service, then replaces itself with the test program. The two arguments after the script
        // become $0 and $1, the program and its filter.
        args = {"--", "sh", "-c",
                QStringLiteral("printf unlock | %1 --unlock --components=secrets >/dev/null 2>&1; "
                               "%1 --start --components=secrets >/dev/null 2>&1; exec \"$0\" \"$1\"")
                    .arg(daemon),
                SelfPath(), filter};
    } else {
        // Without this the child would inherit the address of the user's own bus and could find a
        // keychain there.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Ten seconds to start and two minutes to finish; beyond that the child is killed and its
    // output so far becomes the failure text.
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(3000);
        return QStringLiteral("the child did not run to its end: ") + QString::fromLocal8Bit(p.readAll());
    }
    const QString out = QString::fromLocal8Bit(p.readAll());
    // Exit code 0 alone is not enough, because a skipped test, or a filter that matches nothing,
    // also ends with 0. Success is an empty string; otherwise the whole output is returned for the
    // parent to show.
    return p.exitCode() == 0 && out.contains("[  PASSED  ] 1 test") ? QString() : out;
}

// The first start after an upgrade, with the file an older version wrote;
// the keychain is the system's (nothing registered in its place).
TEST(EKeyKeychainChild, LoadsAnOlderFile)
{
    const QByteArray mode = qgetenv(kKeychainChildVar);
    if (mode.isEmpty()) GTEST_SKIP() << "runs as a child";
    ASSERT_TRUE(EnsureTestApp());
    TSignSettings signSettings;
    ScopedProgramState state;
    IsDemo = true; // no certificate login: the secrets are the point
    // HOME is the temporary folder set by the parent, so the older file is written there.
    const QString dir = qEnvironmentVariable("HOME") + QStringLiteral("/qel/");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString file = dir + QStringLiteral("EKeys_LOGIN1.ini");
    const QString before =
        QStringLiteral("[7654321]\nCertPath=/nowhere\nPin=") + kPin + QStringLiteral("\nepwd=") + kPwd + u'\n';
    WriteText(file, before);
    auto* xacc = new TXAcc();
    xacc->BranchID = FtrBranchId;
    xacc->AccNo = QStringLiteral("7654321");
    xacc->AccNo6 = xacc->AccNo.left(6);
    xacc->ID = kId;
    XAccList()->AddXAcc(xacc);
    TWenloIni globals(dir + QStringLiteral("QELGlobals.ini"));
    TfrmEKey::TSetup setup;
    setup.ExeDir = dir;
    setup.LoginID = kLogin;
    setup.Globals = &globals;
    {
        TfrmEKey table(nullptr, QString(), setup);
        table.LoadFromIni();
        EXPECT_EQ(xacc->epwd, kPwd);
        const QString text = ReadText(file);
        if (mode == "keyring") {
            EXPECT_FALSE(text.contains(kPin)) << text.toStdString();
            EXPECT_FALSE(text.contains(kPwd)) << text.toStdString();
            EXPECT_TRUE(text.contains("CertPath=/nowhere"));
            // Read through the program's own store, so this checks the system keychain and not a
            // copy held by the table.
            EXPECT_EQ(SecretStore().Read(table.SecretName("7654321", "Pin")), std::optional<QString>(kPin));
            EXPECT_EQ(SecretStore().Read(table.SecretName("7654321", "ekeypwd")), std::optional<QString>(kPwd));
        } else {
            EXPECT_FALSE(SecretStore().Available());
            // The whole text must be unchanged, because the file is still the only place that
            // holds the secrets.
            EXPECT_EQ(text, before) << "without a keychain the lines stay";
        }
    }
    // The next start has them either way.
    xacc->epwd.clear();
    TfrmEKey again(nullptr, QString(), setup);
    again.LoadFromIni();
    EXPECT_EQ(xacc->epwd, kPwd);
    EXPECT_EQ(again.Rows().at(0).Pin, kPin);
}

TEST(EKeyKeychain, OlderSecretsMoveIntoTheSystemKeychainAndStayWithoutOne)
{
    // The child inherits the variable, so this keeps it from starting children of its own.
    if (!qgetenv(kKeychainChildVar).isEmpty()) GTEST_SKIP() << "the parent's";
    {
        SCOPED_TRACE("no keychain");
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        // This half needs no keyring tools, so it runs before the check that may skip the rest.
        const QString failed = RunKeychainChild("none", false, home.path());
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
    if (QStandardPaths::findExecutable("dbus-run-session").isEmpty()
        || QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
        GTEST_SKIP() << "no session bus or keyring daemon here";
    SCOPED_TRACE("a keyring");
    // A home of its own again, so nothing the first child wrote can be found by the second.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString failed = RunKeychainChild("keyring", true, home.path());
    EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
}

} // namespace
