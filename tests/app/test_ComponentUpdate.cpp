// The component update at start against a scripted update server on
// 127.0.0.1, with openssl-signed files, stand-in control libraries, the real
// registration tool and a registry of the test's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QMap>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <functional>
#include <optional>

#include "platform/comlite/ComliteRegistry.h"
#include "shell/startup/ComponentUpdate.h"
#include "QelComponents.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/login/DialogLogin.h"
#include "shell/mainwindow/FormMain.h"
#include "tests/support/HttpPeer.h"
#include "shell/mainwindow/Prompts.h"
#include "model/core/QELGlobals.h"
#include "app/QelProgram.h"
#include "tests/support/ScopedRegistry.h"
#include "tests/support/shell/ShellTestKit.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"
#include "tests/support/TestSupport.h"
#include "platform/comlite/VersionStamp.h"
#include "common/WenloIni.h"
#include "shell/ShellServices.h"

namespace {

// Type library ids under which the controls are registered; FileOf gives the file that belongs to
// each.
const QString kRolkLib = QStringLiteral("8BDD3957-B58F-463B-BD66-B16B4BC1A605");
const QString kPlavLib = QStringLiteral("26E0146D-017A-4618-9BCE-A675FED21E03");
const QString kDorqLib = QStringLiteral("F3AEA2FB-FB1C-4238-9F0A-4ACA580995F6");

// Bytes with a readable version stamp between other text. That satisfies the version check, but
// the result cannot be loaded as a library, which the failed-registration tests rely on.
QByteArray Stamped(const char* version)
{
    const std::string s = comlite::VersionStampBytes(version);
    return QByteArray("component ") + QByteArray(s.data(), qsizetype(s.size())) + "tail";
}

// The marker for a missing file keeps it apart from an empty one in comparisons.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The old file is removed first, so the write makes a new one and does not depend on the old one's
// permissions. A failed ASSERT leaves just this helper; the test is marked failed and runs on.
void Put(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Records what would be shown and answers a question with yes at once, so a run of the whole
// program does not stop at a box nobody clicks.
class TRecordingPrompts : public IPrompts {
public:
    void ShowMessage(const QString& text) override { messages << text; }
    bool Confirm(const QString&, const QString& text) override
    {
        messages << text;
        return true;
    }
    QStringList messages;
};

// This process's children (the test's peers, started tools), from /proc.
QSet<QString> ChildProcesses()
{
    QSet<QString> children;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // Names that do not start with a digit, such as /proc/sys, are not processes.
        if (pid.isEmpty() || !pid[0].isDigit() || pid == self) continue;
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // pid (comm) state ppid ...: the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        // For "12 (a b) S 34 ..." the text after the last parenthesis and its blank is "S 34 ...",
        // so rest[0] is the state and rest[1] the parent.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // A process that ended meanwhile can give an empty line, which splits into one field.
        if (rest.size() > 1 && rest[1] == self.toLatin1()) children.insert(pid);
    }
    return children;
}

// Sets up a program folder with components at the needed versions, a served folder behind a local
// HTTP peer, and settings that name the peer and the key. A test then makes something differ,
// through Install, Serve or SetKey, calls Run for the update step alone or RunQelUntil for the
// whole program, and looks at the requests, the log, the files and the registry. SetUp registers
// nothing, so tests that expect no registration call RegisterInstalled first.
class ComponentUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        ASSERT_TRUE(key_.Ok());
        ASSERT_TRUE(served_.isValid());
        peer_ = std::make_unique<THttpPeer>(served_.path());
        ASSERT_TRUE(peer_->Started());
        // Both are program-wide, so TearDown puts them back for the tests that follow.
        savedEdition_ = Product_NO;
        savedAuto_ = isAutoUpdateFile;
        Product_NO = 0;
        isAutoUpdateFile = true;
        // Log lines go to log_; the tests that run the whole program give the slot back first.
        logReg = TRegistration(LogSinkSlot(), &log_);

        exeDir_ = folder_.Path();
        ASSERT_TRUE(QFile::copy(QStringLiteral(QEL_REGSVR_EXE), exeDir_ + "regsvr"));
        // Every component installed at the version this build needs.
        Put(exeDir_ + "vynapips.dll", Stamped("1,3,2,1"));
        Put(exeDir_ + "PLAVAPI.dll", Stamped("1,2,3,3"));
        Put(exeDir_ + "PLAVAPISol.dll", Stamped("1.0.0.2"));
        Install("ROLKFSCAPIATL.dll", QEL_TESTCTL_ROLK);
        Install("PlavBK.ocx", QEL_TESTCTL_PLAVBK);
        Install("DORQBK.ocx", QEL_TESTCTL_DORQBK);
        // Written after the peer has started, because its port goes into the file.
        WriteText(folder_.Path("QEL.ini"),
                  QStringLiteral("[QELServer]\nIP=127.0.0.1\nport=%1\nfolder=test\n").arg(peer_->Port()));
        SetKey(key_.Setting());
    }
    void TearDown() override
    {
        logReg.Reset();
        Product_NO = savedEdition_;
        isAutoUpdateFile = savedAuto_;
    }

    void Install(const QString& name, const char* library)
    {
        // QFile::copy does not overwrite, so the old file has to go first.
        QFile::remove(exeDir_ + name);
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(library), exeDir_ + name));
    }
    void SetKey(const QString& setting)
    {
        // Replaces the whole file; an empty setting leaves the line without a value, which reads
        // as no key.
        WriteText(folder_.Path("QELGlobals.ini"), QStringLiteral("[Params]\nUpdateKey=") + setting + "\n");
    }
    // A file on the update server, listed in its manifest under listedAs
    // (its own name unless told) with the version this build needs unless
    // told; the manifest is signed by signer (none: no signature).
    void Serve(const QString& name, const QByteArray& bytes, const TSigningKey* signer = nullptr,
               const QString& version = QString(), const QString& listedAs = QString())
    {
        Put(served_.filePath(name), bytes);
        const QString listed = listedAs.isEmpty() ? name : listedAs;
        // The line is kept by listed name, so serving a name again replaces its line; a second
        // line would make the manifest faulty. For PlavBK.ocx it reads as the hash, 1,3,3,23 and
        // PlavBK.ocx, separated by single blanks.
        manifest_[listed] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + ' '
                            + (version.isEmpty() ? NeededVersion(listed) : version) + ' ' + listed;
        WriteManifest(signer);
    }
    void ServeSigned(const QString& name, const QByteArray& bytes) { Serve(name, bytes, &key_); }
    void WriteManifest(const TSigningKey* signer)
    {
        const QString path = served_.filePath(TUpdateManifest::FileName);
        Put(path, QStringList(manifest_.values()).join('\n').toUtf8() + '\n');
        // A signature from an earlier write would no longer match the text, and without a signer
        // there must be none for the server to find.
        QFile::remove(path + ".sig");
        if (signer) {
            ASSERT_TRUE(signer->Sign(path));
        }
    }
    static QString NeededVersion(const QString& name)
    {
        // Blanks are taken out of the version because a blank ends the field in a manifest line. A
        // name the table does not hold gets the dash.
        for (const TComponentVersion& c : kComponentVersions)
            if (name == QLatin1String(c.File)) return QString::fromUtf8(c.Version).remove(' ');
        return QStringLiteral("-");
    }
    // The two quote controls registered from the program folder with their
    // files' stamps, as the tool leaves them after an install.
    void RegisterInstalled()
    {
        // The signing control is left out, since tests check that the step does not register it.
        for (const QString& lib : {kPlavLib, kDorqLib}) {
            const std::string path = (exeDir_ + FileOf(lib)).toStdString();
            ASSERT_EQ(comlite::RegisterTypeLib({lib.toStdString(), "1.0", path, comlite::ReadVersionStamp(path)}),
                      comlite::kOk);
        }
    }
    static QString FileOf(const QString& lib)
    {
        // An id other than the first two gives DORQBK.ocx, so pass one of the three constants.
        return lib == kRolkLib   ? QStringLiteral("ROLKFSCAPIATL.dll")
               : lib == kPlavLib ? QStringLiteral("PlavBK.ocx")
                                 : QStringLiteral("DORQBK.ocx");
    }

    // Runs the step as start-up does.
    bool Run(QStringList* problems = nullptr, QString* stop = nullptr)
    {
        // Both files are opened anew on each call, so what a test wrote since the last Run counts.
        TWenloIni qel(folder_.Path("QEL.ini"));
        TWenloIni globals(folder_.Path("QELGlobals.ini"));
        TComponentUpdate update(exeDir_, qel, globals);
        const bool ok = update.Run();
        // Start-up lets the registration run beside it; here it ends first.
        const std::unique_ptr<TControlRegistration> registration = update.TakeRegistration();
        // The registration has to end before its problems are complete and the registry can be
        // checked.
        if (registration) registration->Wait();
        // Replaced on each call, not appended to, so one list can serve several runs.
        if (problems) *problems = registration ? registration->Problems() : QStringList();
        if (stop) *stop = update.StopReason();
        return ok;
    }
    QString Log() const { return log_.lines().join('\n'); }
    // Hidden files are included, so a temporary file with a leading dot is found too.
    QStringList Leftovers() const { return QDir(exeDir_).entryList({"*.tmp"}, QDir::Files | QDir::Hidden); }

    // Runs the whole program; while its login dialog shows, `done` is asked
    // every 20 ms until it holds, then the dialog is cancelled. Registration
    // runs as the tool's own processes: slow on a busy machine.
    int RunQelUntil(const std::function<bool()>& done)
    {
        // RunQel does not return until the program ends, so the poll runs from a timer inside the
        // program's event loops, the login dialog's own among them.
        QTimer poll;
        poll.setInterval(20);
        QElapsedTimer waited;
        waited.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* login = qobject_cast<TDlgLogin*>(QApplication::activeModalWidget());
            // The time limit turns a condition that does not come true into a quit, so the test
            // does not hang.
            if (waited.elapsed() > 120000) {
                poll.stop();
                QCoreApplication::quit();
            }
            if (!login || !login->isVisible() || !done()) return;
            // Stopped before the click, so no further tick asks done once the dialog is closing.
            poll.stop();
            login->LMDButton1->click();
        });
        poll.start();
        return RunQel(folder_.ExePath(), {});
    }

    TScopedRegistry registry_;
    TProgramFolder folder_;
    QTemporaryDir served_;
    TSigningKey key_;
    QMap<QString, QString> manifest_; // its lines by file name
    std::unique_ptr<THttpPeer> peer_;
    RecordingSink log_;
    QString exeDir_;
    int savedEdition_ = 0;
    bool savedAuto_ = true;
    // Declared last, so it is destroyed before log_, which its slot points to.
    TRegistration logReg;
};

} // namespace

TEST_F(ComponentUpdateTest, EverythingCurrentFetchesOnlyTheBusSettings)
{
    // With the registrations matching their files too, the one thing left to fetch is the file
    // without a version.
    RegisterInstalled();
    ServeSigned("Solace.ini", "[Solace]\nhost=127.0.0.1\n");

    EXPECT_TRUE(Run());
    // The comparison is exact and in order: the manifest and its signature come before the file
    // they vouch for, and no component is asked for.
    EXPECT_EQ(peer_->Paths(), QStringList({"GET /qel/test/manifest.txt", "GET /qel/test/manifest.txt.sig",
                                           "GET /qel/test/Solace.ini"}));
    EXPECT_EQ(Bytes(exeDir_ + "Solace.ini"), QByteArray("[Solace]\nhost=127.0.0.1\n"));
    const QString log = Log();
    for (const char* line : {"CheckFileVersion vynapips.dll OK 1,3,2,1", "CheckFileVersion PLAVAPI.dll OK 1,2,3,3",
                             "CheckFileVersion PlavBK.ocx OK 1,3,3,23", "CheckFileVersion PLAVAPISol.dll OK 1.0.0.2",
                             "CheckFileVersion DORQBK.ocx OK 1.0.0.9", "NeedReg F"})
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.toStdString();
    EXPECT_TRUE(log.contains(kPlavLib + " " + exeDir_ + " OK"));
    EXPECT_FALSE(log.contains("go ")) << "nothing to register";
    EXPECT_TRUE(Leftovers().isEmpty());
}

TEST_F(ComponentUpdateTest, ANewerSignedFileReplacesTheOldOneAndIsRegistered)
{
    Install("PlavBK.ocx", QEL_TESTCTL_PLAVBK_OLD);
    // Done while the old file is in place, so the registration holds 1,3,3,22 and stops matching
    // once the file is replaced.
    RegisterInstalled();
    const QByteArray newer = Bytes(QEL_TESTCTL_PLAVBK);
    ServeSigned("PlavBK.ocx", newer);

    QStringList problems;
    EXPECT_TRUE(Run(&problems));
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_EQ(Bytes(exeDir_ + "PlavBK.ocx"), newer);
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
    const QString log = Log();
    // The installed version stands first, the needed one second.
    EXPECT_TRUE(log.contains("CheckFileVersion A 1,3,3,22 & 1,3,3,23")) << log.toStdString();
    EXPECT_TRUE(log.contains("NeedReg T"));
    // The replaced control registered itself again, with its new version;
    // the other, whose registration still matches its file, was left.
    comlite::ClassEntry cls;
    ASSERT_TRUE(comlite::FindClass("PLAVBK.PlavBKCtrl.1", cls));
    EXPECT_EQ(QString::fromStdString(cls.Path), exeDir_ + "PlavBK.ocx");
    EXPECT_EQ(cls.FileVersion, "1,3,3,23");
    EXPECT_TRUE(log.contains(kDorqLib + " " + exeDir_ + " OK")) << log.toStdString();
    // The /s line is the tool's command, so its absence shows that the tool was not started for
    // the other control.
    EXPECT_FALSE(log.contains("/s " + exeDir_ + "DORQBK.ocx"));
    EXPECT_EQ(GetTypeLibWin32Path(kDorqLib), exeDir_ + "DORQBK.ocx");
    EXPECT_FALSE(comlite::FindClass("ROLKFSCAPIATL.Test.1", cls)) << "the signing control is linked in";
}

// Each case spoils one link between the server and the installed file. The result must be the same
// throughout: the old file stays, no temporary file is left, the reason is logged, and Run still
// returns true, so the program starts with what it has.
TEST_F(ComponentUpdateTest, AFileThatDoesNotCountLeavesTheInstalledOneAndStartGoesOn)
{
    // Stamped 1,3,3,22, one below the needed 1,3,3,23, so the step wants to update it.
    const QByteArray older = Bytes(QEL_TESTCTL_PLAVBK_OLD);
    const QByteArray newer = Bytes(QEL_TESTCTL_PLAVBK);
    // A working key of its own: the signature made with it is well formed and fails because the
    // settings hold a different key.
    const TSigningKey stranger;
    ASSERT_TRUE(stranger.Ok());
    const QByteArray errorPage = QStringLiteral("<html><title>錯誤</title></html>").toUtf8();

    // clang-format off
    struct Case {
        const char* name;
        // Runs after the common reset in the loop below, so a case states just its own difference.
        std::function<void()> arrange;
        // Text the log must contain, which tells one refusal from another.
        const char* logged;
    } cases[] = {
        {"signed with another key", [&] { Serve("PlavBK.ocx", newer, &stranger); }, "signature does not verify"},
        {"no signature beside it", [&] { Serve("PlavBK.ocx", newer); }, "no signature (HTTP/1.1 404"},
        {"no key configured", [&] { ServeSigned("PlavBK.ocx", newer); SetKey(QString()); }, "Error = no update key"},
        {"a key that does not read", [&] { ServeSigned("PlavBK.ocx", newer); SetKey("bm90IGEga2V5"); },
         "Error = update key unreadable"},
        {"an error page in its place", [&] { ServeSigned("PlavBK.ocx", errorPage); }, "the server sent an error page"},
        {"no manifest on the server", [] {}, "no manifest (HTTP/1.1 404"},
        {"listed but not on the server", [&] {
             ServeSigned("PlavBK.ocx", newer);
             // The manifest still lists the file, so the request for it is made and fails.
             QFile::remove(served_.filePath("PlavBK.ocx"));
         },
         "PlavBK.ocx Error = HTTP/1.1 404"},
        // Signed bytes bound to another name or version.
        {"another component's signed file under this name", [&] {
             ServeSigned("DORQBK.ocx", Bytes(QEL_TESTCTL_DORQBK));
             // Put changes the file without touching the manifest, which lists DORQBK.ocx alone;
             // the bytes are signed for, but not under this name.
             Put(served_.filePath("PlavBK.ocx"), Bytes(QEL_TESTCTL_DORQBK));
         },
         "PlavBK.ocx Error = not in the manifest"},
        {"another component's signed file in this one's place", [&] {
             ServeSigned("DORQBK.ocx", Bytes(QEL_TESTCTL_DORQBK));
             ServeSigned("PlavBK.ocx", newer);
             // Swapped after the manifest was signed: PlavBK.ocx is still listed with the hash of
             // newer, and the bytes now served have another.
             Put(served_.filePath("PlavBK.ocx"), Bytes(QEL_TESTCTL_DORQBK));
         },
         "PlavBK.ocx Error = SHA-256 differs from the manifest"},
        {"an older signed build", [&] { Serve("PlavBK.ocx", older, &key_, "1,3,3,22"); },
         "the manifest offers version 1,3,3,22"},
        {"a manifest that does not read", [&] {
             // Split at its blanks, the line gives "not" as the hash, three characters where 64
             // are needed. It is signed in the next statement, so the check gets as far as the
             // parser.
             Put(served_.filePath(TUpdateManifest::FileName), "not a manifest\n");
             ASSERT_TRUE(key_.Sign(served_.filePath(TUpdateManifest::FileName)));
         },
         "manifest line 1: bad SHA-256"},
        {"a server nobody answers at", [&] {
             // Connections to this port are refused, so the very first request fails.
             WriteText(folder_.Path("QEL.ini"), QStringLiteral("[QELServer]\nIP=127.0.0.1\nport=%1\nfolder=test\n")
                                                     .arg(RefusedPort()));
         },
         "GetInetFile http://127.0.0.1:"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is made again at the same path, so the running peer serves it without a
        // restart.
        QDir(served_.path()).removeRecursively();
        QDir().mkpath(served_.path());
        manifest_.clear();
        // Cases change both settings files, so both are written back before the next one.
        SetKey(key_.Setting());
        WriteText(folder_.Path("QEL.ini"),
                  QStringLiteral("[QELServer]\nIP=127.0.0.1\nport=%1\nfolder=test\n").arg(peer_->Port()));
        Install("PlavBK.ocx", QEL_TESTCTL_PLAVBK_OLD);
        // The old file is registered with its own stamp; had a case replaced the file, the two
        // would differ and the log would say NeedReg T.
        RegisterInstalled();
        log_.clear();
        peer_->ClearTranscript();
        c.arrange();

        QStringList problems;
        EXPECT_TRUE(Run(&problems));
        EXPECT_EQ(Bytes(exeDir_ + "PlavBK.ocx"), older);
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
        const QString log = Log();
        EXPECT_TRUE(log.contains("CheckFileVersion A 1,3,3,22 & 1,3,3,23")) << log.toStdString();
        EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
        EXPECT_TRUE(log.contains("NeedReg F")) << "nothing was replaced";
        EXPECT_TRUE(problems.isEmpty());
    }
    // Without a key nothing is even asked for.
    SetKey(QString());
    peer_->ClearTranscript();
    Run();
    EXPECT_TRUE(peer_->Paths().isEmpty()) << peer_->Paths().join(", ").toStdString();
}

TEST_F(ComponentUpdateTest, ASignedFileThatStillHasTheWrongVersionStopsTheProgram)
{
    QFile::remove(exeDir_ + "PlavBK.ocx"); // missing counts as different
    RegisterInstalled();
    // Listed by default with the needed version 1,3,3,23 while the bytes carry the stamp 1,3,3,22.
    // Signature, hash and manifest version therefore agree, and it is the stamp read after the
    // download that gives the file away.
    ServeSigned("PlavBK.ocx", Bytes(QEL_TESTCTL_PLAVBK_OLD));

    QString stop;
    EXPECT_FALSE(Run(nullptr, &stop));
    EXPECT_EQ(stop, QStringLiteral("VYN版本更新失敗 請洽系統管理人員"));
    const QString log = Log();
    // Check A comes before the download, with an empty version for the missing file; check B comes
    // after it.
    EXPECT_TRUE(log.contains("CheckFileVersion A  & 1,3,3,23")) << log.toStdString();
    EXPECT_TRUE(log.contains("CheckFileVersion B 1,3,3,22 & 1,3,3,23")) << log.toStdString();
    EXPECT_FALSE(log.contains("PLAVAPISol.dll")) << "nothing after the stop";
    EXPECT_FALSE(log.contains("NeedReg"));
}

TEST_F(ComponentUpdateTest, TheStopEndsTheStartWithTheMessage)
{
    QFile::remove(exeDir_ + "PlavBK.ocx");
    ServeSigned("PlavBK.ocx", Bytes(QEL_TESTCTL_PLAVBK_OLD));
    // The program is to write its own log file here, which the test reads afterwards.
    logReg.Reset();
    TRecordingPrompts prompts;
    // Catches the stop message for the comparison below.
    TRegistration promptsReg(ShellServices().Prompts, &prompts);
    const int rc = RunQel(folder_.ExePath(), {});
    promptsReg.Reset();
    EXPECT_NE(rc, 0);
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("VYN版本更新失敗 請洽系統管理人員")});
    EXPECT_EQ(FrmMain(), nullptr);
    // The program log, not the feed log beside it.
    const QStringList logs = QDir(folder_.Path("Logs")).entryList({"????????.log"}, QDir::Files);
    // The pattern wants exactly eight characters before .log, and one such file must be there.
    ASSERT_EQ(logs.size(), 1);
    const QString log = ReadText(folder_.Path("Logs/") + logs.first());
    EXPECT_TRUE(log.contains(" Terminating Becouse VYN版本更新失敗 請洽系統管理人員;T\r\n")) << log.toStdString();
}

TEST_F(ComponentUpdateTest, OnlyAControlWhoseRegistrationDiffersFromItsFileIsRegistered)
{
    struct Case {
        const char* name;
        QString differs;         // the control whose registration does not match its file
        const char* path;        // where its registration points (empty: beside the program)
        const char* fileVersion; // the stamp the registration holds
    } cases[] = {
        {"the first from another folder", kPlavLib, "/elsewhere/x.ocx", ""},
        {"the last from another folder", kDorqLib, "/elsewhere/x.ocx", ""},
        {"the first with an older stamp", kPlavLib, "", "1,3,3,22"},
        {"the last without a stamp", kDorqLib, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts both registrations right again, so that after the next statements one alone is
        // wrong.
        RegisterInstalled();
        // In "the first with an older stamp" the path is the program's own PlavBK.ocx, and just
        // the stamp differs: 1,3,3,22 against the file's 1,3,3,23.
        const std::string path = *c.path ? std::string(c.path) : (exeDir_ + FileOf(c.differs)).toStdString();
        ASSERT_EQ(comlite::RegisterTypeLib({c.differs.toStdString(), "1.0", path, c.fileVersion}), comlite::kOk);
        log_.clear();

        QStringList problems;
        EXPECT_TRUE(Run(&problems));
        EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
        const QString log = Log();
        // Of the two quote controls, the one the case leaves alone.
        const QString other = c.differs == kPlavLib ? kDorqLib : kPlavLib;
        EXPECT_TRUE(log.contains(c.differs + " ")) << log.toStdString();
        EXPECT_TRUE(log.contains(" <> " + exeDir_)) << log.toStdString();
        EXPECT_TRUE(log.contains(other + " " + exeDir_ + " OK")) << log.toStdString();
        EXPECT_TRUE(log.contains("NeedReg T"));
        EXPECT_TRUE(log.contains("/s " + exeDir_ + FileOf(c.differs)));
        EXPECT_FALSE(log.contains("/s " + exeDir_ + FileOf(other))) << "no command for a control that matches";
        comlite::TypeLibEntry lib;
        ASSERT_TRUE(comlite::FindTypeLib(c.differs.toStdString(), "1.0", lib));
        EXPECT_EQ(QString::fromStdString(lib.Path), exeDir_ + FileOf(c.differs));
        EXPECT_EQ(lib.FileVersion, comlite::ReadVersionStamp(lib.Path)) << "registered with its file's stamp";
    }
}

TEST_F(ComponentUpdateTest, TheLinkedSigningControlIsNeitherRegisteredNorReported)
{
    // Nothing registered yet, as at a first start; the signing control's file
    // beside the program or not (the program links it), and a registration of
    // it left from elsewhere.
    struct Case {
        const char* name;
        bool fileBeside;
        const char* registeredAt;
    } cases[] = {
        {"no file beside the program", false, nullptr},
        {"its file beside the program", true, nullptr},
        {"registered from another folder", true, "/elsewhere/ROLKFSCAPIATL.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The registry lasts through the loop, so what the case before registered is removed.
        for (const QString& lib : {kRolkLib, kPlavLib, kDorqLib}) comlite::UnregisterTypeLib(lib.toStdString(), "1.0");
        if (c.fileBeside) Install("ROLKFSCAPIATL.dll", QEL_TESTCTL_ROLK);
        else QFile::remove(exeDir_ + "ROLKFSCAPIATL.dll");
        if (c.registeredAt) {
            // Another folder and no stamp: for a quote control this would count as a difference
            // and start the tool.
            ASSERT_EQ(comlite::RegisterTypeLib({kRolkLib.toStdString(), "1.0", c.registeredAt, ""}), comlite::kOk);
        }
        log_.clear();

        QStringList problems;
        EXPECT_TRUE(Run(&problems));
        EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
        const QString log = Log();
        EXPECT_FALSE(log.contains("ROLKFSCAPIATL")) << log.toStdString();
        EXPECT_FALSE(log.contains(kRolkLib)) << log.toStdString();
        // An empty path means no registration. One that points elsewhere must survive, since the
        // step leaves this control alone.
        EXPECT_EQ(GetTypeLibWin32Path(kRolkLib), QString::fromUtf8(c.registeredAt ? c.registeredAt : ""))
            << "left as it was";
        // The quote controls are registered as before.
        EXPECT_TRUE(log.contains("NeedReg T"));
        for (const QString& lib : {kPlavLib, kDorqLib})
            EXPECT_EQ(GetTypeLibWin32Path(lib), exeDir_ + FileOf(lib)) << lib.toStdString();
    }
}

TEST_F(ComponentUpdateTest, WithoutAutoUpdateNothingIsFetchedButControlsAreRegistered)
{
    isAutoUpdateFile = false;
    // An old file here and a good newer one on the server: with updates on, it would be replaced,
    // as an earlier test shows.
    Install("PlavBK.ocx", QEL_TESTCTL_PLAVBK_OLD);
    ServeSigned("PlavBK.ocx", Bytes(QEL_TESTCTL_PLAVBK));

    EXPECT_TRUE(Run());
    EXPECT_TRUE(peer_->Paths().isEmpty());
    EXPECT_EQ(Bytes(exeDir_ + "PlavBK.ocx"), Bytes(QEL_TESTCTL_PLAVBK_OLD));
    EXPECT_TRUE(Log().contains("no isAutoUpdateFile"));
    EXPECT_TRUE(Log().contains("NeedReg T")) << "nothing was registered yet";
    for (const QString& lib : {kPlavLib, kDorqLib})
        EXPECT_EQ(GetTypeLibWin32Path(lib), exeDir_ + FileOf(lib)) << lib.toStdString();
    EXPECT_EQ(GetTypeLibWin32Path(kRolkLib), QString());
}

TEST_F(ComponentUpdateTest, OtherEditionsDoNothing)
{
    // The other tests run as edition 0. There the missing file would be logged and fetched, so the
    // empty log shows that the step did not get to its checks.
    Product_NO = 3;
    QFile::remove(exeDir_ + "PlavBK.ocx");
    ServeSigned("PlavBK.ocx", Bytes(QEL_TESTCTL_PLAVBK));
    EXPECT_TRUE(Run());
    EXPECT_TRUE(peer_->Paths().isEmpty());
    EXPECT_TRUE(log_.lines().isEmpty()) << Log().toStdString();
    EXPECT_EQ(GetTypeLibWin32Path(kPlavLib), QString());
}

TEST_F(ComponentUpdateTest, AFailedRegistrationIsReported)
{
    Put(exeDir_ + "DORQBK.ocx", Stamped("1.0.0.9")); // the right version, but no library

    QStringList problems;
    EXPECT_TRUE(Run(&problems));
    // The version is right, so the start goes on; the failure goes into the problems and the log,
    // not into the result of Run.
    ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems.first().startsWith(QStringLiteral("元件註冊失敗 DORQBK.ocx: ")))
        << problems.first().toStdString();
    EXPECT_TRUE(problems.first().contains("cannot load"));
    EXPECT_TRUE(Log().contains("Register DORQBK.ocx failed: "));
    EXPECT_EQ(GetTypeLibWin32Path(kPlavLib), exeDir_ + "PlavBK.ocx") << "the others registered";

    // Without the tool every registration fails, each reported.
    QFile::remove(exeDir_ + "regsvr");
    // The first run registered this control, so that is undone for a second attempt; DORQBK.ocx
    // still has no registration. That makes two failures, in this order.
    comlite::UnregisterTypeLib(kPlavLib.toStdString(), "1.0");
    Run(&problems);
    ASSERT_EQ(problems.size(), 2) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("元件註冊失敗 PlavBK.ocx: cannot start ")));
    EXPECT_TRUE(problems[1].startsWith(QStringLiteral("元件註冊失敗 DORQBK.ocx: cannot start ")));
}

TEST_F(ComponentUpdateTest, AFailedRegistrationReachesTheErrorList)
{
    Put(exeDir_ + "DORQBK.ocx", Stamped("1.0.0.9"));
    // As in a program folder laid out by run.sh: the linked signing control has no file.
    QFile::remove(exeDir_ + "ROLKFSCAPIATL.dll");
    logReg.Reset();
    TRecordingPrompts prompts;
    TRegistration promptsReg(ShellServices().Prompts, &prompts);
    QStringList rows;
    EXPECT_EQ(RunQelUntil([&] {
                  // The registration ends beside the dialog, into the error list of the moment.
                  rows.clear();
                  // Lists under the main window are gathered first, and the global one is added if
                  // it has another parent, so its rows are not counted twice. rows is rebuilt on
                  // each tick for the same reason.
                  for (const TdlgErr* list : FrmMain()->findChildren<TdlgErr*>()) rows += list->List().Rows();
                  if (dlgErr() && dlgErr()->parent() != FrmMain()) rows += dlgErr()->List().Rows();
                  return !rows.isEmpty();
              }),
              0);
    promptsReg.Reset();
    ASSERT_EQ(rows.size(), 1) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.first().contains("DORQBK.ocx")) << rows.first().toStdString();
}

TEST_F(ComponentUpdateTest, TheLoginDialogDoesNotWaitForTheRegistration)
{
    // A tool that registers only once the test lets it. Plain bytes: a script
    // that does not start with "#!" does not run.
    const QString flag = exeDir_ + "go-on";
    // The script waits for the flag file, then becomes the real tool with the same arguments. This
    // keeps the registration pending for as long as the test wants.
    Put(exeDir_ + "regsvr", QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.01; done\nexec '%2' \"$@\"\n")
                                .arg(flag, QStringLiteral(QEL_REGSVR_EXE))
                                .toUtf8());
    // A file written by Put is not executable by itself, and the tool could not be started.
    QFile::setPermissions(exeDir_ + "regsvr", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::remove(exeDir_ + "ROLKFSCAPIATL.dll");
    logReg.Reset();
    TRecordingPrompts prompts;
    TRegistration promptsReg(ShellServices().Prompts, &prompts);
    bool shownUnregistered = false, registered = false;
    EXPECT_EQ(RunQelUntil([&] {
                  // Entered on the first tick alone, as the branch makes the flag itself. The
                  // registry is read before that, while the tool is still held, so empty paths
                  // mean the dialog came first. If the dialog waited for the tool, neither would
                  // go on and the time limit would end the run.
                  if (!QFile::exists(flag)) {
                      shownUnregistered =
                          GetTypeLibWin32Path(kPlavLib).isEmpty() && GetTypeLibWin32Path(kDorqLib).isEmpty();
                      WriteText(flag, QString());
                  }
                  registered = GetTypeLibWin32Path(kPlavLib) == exeDir_ + "PlavBK.ocx"
                               && GetTypeLibWin32Path(kDorqLib) == exeDir_ + "DORQBK.ocx";
                  return registered;
              }),
              0);
    promptsReg.Reset();
    EXPECT_TRUE(shownUnregistered) << "the dialog showed only after the registration";
    EXPECT_TRUE(registered) << "the registration ended while the dialog showed";
}

TEST_F(ComponentUpdateTest, TheRegistrationToolStartsOnceTheLoginDialogHasPainted)
{
    QFile::remove(exeDir_ + "ROLKFSCAPIATL.dll");
    logReg.Reset();
    TRecordingPrompts prompts;
    TRegistration promptsReg(ShellServices().Prompts, &prompts);
    // Whether a tool had been started (forked) when the dialog first painted.
    class TFirstPaint : public QObject {
    public:
        // Taken before the program runs, so that children already there, such as the HTTP peer,
        // are not mistaken for the tool.
        QSet<QString> peers = ChildProcesses();
        // Empty until the dialog paints, which keeps "not painted" apart from "painted with no new
        // child".
        std::optional<bool> childAtPaint;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // The filter sees the event before the dialog handles it, so the children are counted
            // at the start of the first paint; later paints are passed by.
            if (!childAtPaint && event->type() == QEvent::Paint && qobject_cast<TDlgLogin*>(watched))
                childAtPaint = !(ChildProcesses() - peers).isEmpty();
            // False lets the event go on to its receiver.
            return false;
        }
    } firstPaint;
    // Installed on the application, the filter also gets events of widgets that do not exist yet,
    // such as the login dialog.
    qApp->installEventFilter(&firstPaint);
    EXPECT_EQ(RunQelUntil([&] {
                  return GetTypeLibWin32Path(kPlavLib) == exeDir_ + "PlavBK.ocx"
                         && GetTypeLibWin32Path(kDorqLib) == exeDir_ + "DORQBK.ocx";
              }),
              0);
    qApp->removeEventFilter(&firstPaint);
    promptsReg.Reset();
    // Fatal, since the next check reads the optional's value.
    ASSERT_TRUE(firstPaint.childAtPaint.has_value()) << "the dialog never painted";
    EXPECT_FALSE(*firstPaint.childAtPaint) << "the tool started before the dialog painted";
    EXPECT_EQ(GetTypeLibWin32Path(kPlavLib), exeDir_ + "PlavBK.ocx") << "registered while the dialog showed";
}

TEST_F(ComponentUpdateTest, ARegistrationWhoseToolCannotStartEndsWithTheProgram)
{
    // The program ends while the first step's tool is still starting: the
    // wait at the end hears it fail, and nothing follows.
    auto registration = std::make_unique<TControlRegistration>(exeDir_ + "no-such-tool", exeDir_,
                                                               QStringList{"PlavBK.ocx", "DORQBK.ocx"});
    registration->Start();
    // Destroyed straight after the start, with no event loop run between, so the destructor has to
    // do the waiting.
    registration.reset();
    // One start line for two controls: after the first failure the second step is not begun.
    EXPECT_EQ(Log().count("go " + exeDir_ + "no-such-tool"), 1) << Log().toStdString();
    EXPECT_TRUE(GetTypeLibWin32Path(kPlavLib).isEmpty());
}

TEST_F(ComponentUpdateTest, VersionsCompareWithoutBlanks)
{
    // The stamp and the needed version have their blanks in different places; both come down to
    // 1,3,2,1.
    Put(exeDir_ + "vynapips.dll", Stamped("1, 3, 2, 1"));
    TWenloIni qel(folder_.Path("QEL.ini"));
    TWenloIni globals(folder_.Path("QELGlobals.ini"));
    TComponentUpdate update(exeDir_, qel, globals);
    // False goes with the OK in the log: the versions agree and nothing has to be fetched.
    EXPECT_FALSE(update.CheckFileVersion("vynapips.dll", " 1,3, 2,1 "));
    EXPECT_TRUE(Log().contains("CheckFileVersion vynapips.dll OK 1,3,2,1")) << Log().toStdString();
    EXPECT_TRUE(peer_->Paths().isEmpty());
    // Built from the IP, port and folder of QEL.ini, with /qel before the folder.
    EXPECT_EQ(update.GetUpdateURL(), QStringLiteral("http://127.0.0.1:%1/qel/test").arg(peer_->Port()));
}
