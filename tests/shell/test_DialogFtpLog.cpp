// The problem-report upload: the day's files of the templates, zipped and
// sent to an FTP server on 127.0.0.1 (checked with unzip), missing files
// skipped, a server that never answers and a cancelled upload ending in a
// failure text, and the dialog's one-upload-at-a-time rule.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include "tests/support/PeerProcess.h"
#include "shell/problemreport/CustomThread.h"
#include "common/DateTime.h"
#include "shell/problemreport/DialogFtpLog.h"
#include "shell/mainwindow/Prompts.h"
#include "tests/support/shell/CertTestKit.h"
#include "tests/support/shell/ShellTestKit.h"
#include "common/Sinks.h"
#include "tests/support/TestSupport.h"
#include "common/WenloIni.h"
#include "shell/ShellServices.h"

#include <QComboBox>
#include <QPlainTextEdit>

namespace {

const QString kUser = QStringLiteral("qeluser");
// TearDown searches the log for this text, so it must be one that no ordinary log line would
// contain.
const QString kPassword = QStringLiteral("ftp#Secret7");

// A python3 that has pyftpdlib (the system one when the first on PATH lacks it).
QString FtpPython()
{
    // The import ends with a non-zero exit code where the module is lacking. A python that does
    // not start or takes over 10 s is passed over too, and an empty result means that none will
    // do.
    for (const QString& exe : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
        QProcess p;
        p.start(exe, {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")});
        if (p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return exe;
    }
    return QString();
}

// Runs ftp_peer.py for the life of the object. Any failure on the way leaves port_ at 0, so a test
// must check Started() before it uses Host().
class TFtpPeer {
public:
    explicit TFtpPeer(const QStringList& args)
    {
        // Keeps a proxy set in the environment from catching the connection to the loopback
        // address. It applies to the whole test process.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        const QString python = FtpPython();
        if (python.isEmpty()) return;
        // The peer's error output goes to the test's own, leaving standard output for the port
        // line read below.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        DieWithTest(process_);
        process_.start(python, QStringList{QStringLiteral(QEL_SOURCE_DIR "/tests/support/ftp_peer.py")} + args);
        // The peer reports its port as its first line of output: "40123\n" gives 40123, and text
        // that is no number gives 0.
        if (process_.waitForStarted(kPeerStartMs) && process_.waitForReadyRead(kPeerStartMs))
            port_ = process_.readLine().trimmed().toInt();
    }
    ~TFtpPeer()
    {
        // kill() only sends the signal; the wait lets the process end before the QProcess is
        // destroyed.
        process_.kill();
        process_.waitForFinished(3000);
    }
    bool Started() const { return port_ > 0; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

private:
    QProcess process_;
    int port_ = 0;
};

// Records each message instead of opening a window, which would hold up the test until someone
// closed it.
class TRecordingPrompts : public IPrompts {
public:
    void ShowMessage(const QString& text) override { shown << text; }
    bool Confirm(const QString&, const QString&) override { return true; }
    QStringList shown;
};

// Waits for the thread, letting the main thread's events run.
bool WaitEnded(const std::atomic<bool>& ended, int seconds)
{
    QElapsedTimer t;
    t.start();
    // Ends when the flag is set or the time is up; the flag's value on return tells which. The
    // short sleep keeps the loop from taking a whole processor.
    while (!ended && t.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return ended;
}

// unzip -Z1 prints one entry name per line. Sorting makes the comparison independent of the order
// in the archive, and if unzip cannot run the list is empty.
QStringList ZipEntries(const QString& zip)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    p.waitForFinished(10000);
    QStringList names = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

// Builds a small program folder for 5 March 2024 in a temporary directory, with a second one as
// the server's root. Tests without the dialog go through Upload().
class FtpLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        promptsReg = TRegistration(ShellServices().Prompts, &prompts_);
        DefaultSink().clear();
        // The folder paths end in a slash because file names are appended to them directly.
        exe_ = dir_.path() + u'/';
        setup_.ExeDir = exe_;
        setup_.LogDir = exe_ + QStringLiteral("Logs/");
        setup_.TmpDir = exe_ + QStringLiteral("Tmp/");
        // Creates Logs on the way to Logs/zip, so the log file below has its folder.
        ASSERT_TRUE(QDir().mkpath(setup_.LogDir + QStringLiteral("zip")));
        ASSERT_TRUE(QDir().mkpath(setup_.TmpDir));
        ASSERT_TRUE(QDir().mkpath(serverRoot_.path()));
        WriteText(setup_.LogDir + QStringLiteral("20240305.log"), QStringLiteral("log of the day\n"));
        WriteText(setup_.TmpDir + QStringLiteral("data_2024_03_05.txt"), QStringLiteral("data\n"));
        WriteText(exe_ + QStringLiteral("QEL.ini"), QStringLiteral("[Params]\n"));
        // Left over from an earlier upload: must not go again.
        WriteText(setup_.LogDir + QStringLiteral("zip/old.log"), QStringLiteral("old\n"));
        day_ = EncodeDate(2024, 3, 5);
    }
    void TearDown() override
    {
        // Holds for every test of this fixture, whether its upload succeeds or fails. SetUp
        // emptied the sink, so the lines belong to this test alone.
        for (const QString& line : DefaultSink().lines())
            EXPECT_FALSE(line.contains(kPassword)) << "the FTP password reached the log";
        promptsReg.Reset();
    }

    // Four templates, of which the third names a file SetUp does not create. The first becomes
    // Logs/20240305.log under the program folder.
    QStringList Files() const
    {
        QStringList files;
        for (const char* t :
             {"[Log][YYYYMMDD].log", "[Tmp]data_[YYYY_MM_DD].txt", "[Exe]missing_[YYYYMMDD].txt", "[Exe]QEL.ini"})
            files << TdlgFtpLog::FillTemplate(QString::fromLatin1(t), day_, setup_);
        return files;
    }
    TFtpSettings Ftp(const QString& host, int timeout = 30) const
    {
        TFtpSettings s;
        s.Host = host;
        s.Username = kUser;
        s.Password = kPassword;
        s.TimeoutSec = timeout;
        // The day plus 09:08:07 gives ROLK-LOGIN1-240305-090807.zip, the name the tests then look
        // for on the server.
        s.RemoteName =
            TdlgFtpLog::RemoteName(QStringLiteral("ROLK"), QStringLiteral("LOGIN1"), day_ + EncodeTime(9, 8, 7, 0));
        return s;
    }
    // Runs one upload to its end; its result text.
    QString Upload(const TFtpSettings& ftp, std::unique_ptr<TCustomThread>* keep = nullptr,
                   std::function<void(TCustomThread&)> during = {})
    {
        // The callback holds a reference to this local, so the thread must be finished before the
        // function returns; WaitFor sees to that even when the object lives on in keep.
        std::atomic<bool> ended{false};
        auto thread = std::make_unique<TCustomThread>(ftp, Files(), setup_.LogDir, [&] { ended = true; });
        if (during) during(*thread);
        EXPECT_TRUE(WaitEnded(ended, 60)) << "the upload must end on its own";
        // The flag is set by the thread's end callback, possibly a little before the thread itself
        // is done, so the result is read only after this wait.
        thread->WaitFor();
        const QString result = thread->Result();
        if (keep) *keep = std::move(thread);
        return result;
    }

    QTemporaryDir dir_;
    QTemporaryDir serverRoot_;
    QString exe_;
    TdlgFtpLog::TSetup setup_;
    TDateTime day_ = 0;
    TRecordingPrompts prompts_;
    TRegistration promptsReg;
};

// Covers the naming rules without files or a server.
TEST(FtpLogNames, TemplatesDatesAndTheServerName)
{
    TdlgFtpLog::TSetup s;
    s.ExeDir = QStringLiteral("/p/");
    s.LogDir = QStringLiteral("/p/Logs/");
    s.TmpDir = QStringLiteral("/p/Tmp/");
    const TDateTime day = EncodeDate(2024, 3, 1);
    // A path without marks stays as it is, every date mark in a template is replaced and not just
    // the first, and a backslash becomes a slash.
    const struct {
        const char* tmpl;
        const char* path;
    } cases[] = {
        {"/var/fixed.txt", "/var/fixed.txt"},
        {"[Log][YYYYMMDD]-[YYYYMMDD].log", "/p/Logs/20240301-20240301.log"},
        {"[Tmp]a_[YYYY_MM_DD].txt", "/p/Tmp/a_2024_03_01.txt"},
        {"[Exe]ack\\Ftr[YYYYMMDD].tmp", "/p/ack/Ftr20240301.tmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TdlgFtpLog::FillTemplate(QString::fromUtf8(c.tmpl), day, s), QString::fromUtf8(c.path)) << c.tmpl;

    // 0.75 is 18:00; the time must be dropped, so the first entry equals the plain day. 31 days
    // counted back from 1 March 2024 pass the 29 days of February and end on 31 January.
    const QList<TDateTime> days = TdlgFtpLog::DateList(day + 0.75);
    ASSERT_EQ(days.size(), 31);
    EXPECT_EQ(days.first(), day);
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd"), days.last()), "2024/01/31") << "back into the last month";

    // The date and time go in as yymmdd and hhmmss, with leading zeros: 13:04:05 becomes 130405.
    EXPECT_EQ(TdlgFtpLog::RemoteName("ROLK", "A1", day + EncodeTime(13, 4, 5, 0)), "ROLK-A1-240301-130405.zip");
}

TEST_F(FtpLogTest, TheDaysFilesGoZippedUnderTheServerName)
{
    TFtpPeer peer({QStringLiteral("--root"), serverRoot_.path(), QStringLiteral("--user"), kUser,
                   QStringLiteral("--password"), kPassword});
    ASSERT_TRUE(peer.Started()) << "needs python3-pyftpdlib";
    const TFtpSettings ftp = Ftp(peer.Host());
    EXPECT_EQ(Upload(ftp), "上傳成功");

    const QString sent = serverRoot_.filePath(QStringLiteral("ROLK-LOGIN1-240305-090807.zip"));
    ASSERT_TRUE(QFile::exists(sent)) << QDir(serverRoot_.path()).entryList().join(' ').toStdString();
    // Three of the four files arrive, under bare names without folders. The absence of old.log
    // shows that leftovers in Logs/zip are not packed again.
    EXPECT_EQ(ZipEntries(sent), QStringList({"20240305.log", "QEL.ini", "data_2024_03_05.txt"}));
    // The missing file is logged once and does not stop the upload.
    EXPECT_EQ(LogLinesWith(exe_ + "missing_20240305.txt 檔案不存在!").size(), 1);
    for (const char* step : {"開始上傳", "確認上傳檔案", "壓縮上傳檔案", "連線FTP", "上傳FTP", "退出FTP"})
        EXPECT_FALSE(LogLinesWith(QString::fromUtf8(step)).isEmpty()) << step;
}

TEST_F(FtpLogTest, AServerThatNeverAnswersEndsInATimeOut)
{
    TFtpPeer silent({QStringLiteral("--silent")});
    ASSERT_TRUE(silent.Started());
    // Two seconds of time-out against the 60 that Upload() waits, so the end must come from the
    // FTP settings.
    const QString result = Upload(Ftp(silent.Host(), 2));
    EXPECT_TRUE(result.startsWith("上傳失敗ErrorClassName = EFtpError Error Msg = ")) << result.toStdString();
    // 28 is curl's code for an operation that timed out, which sets this failure apart from a
    // refused connection.
    EXPECT_TRUE(result.contains("(28)")) << "curl's time-out: " << result.toStdString();
}

TEST_F(FtpLogTest, ACancelledUploadEndsAtOnce)
{
    TFtpPeer silent({QStringLiteral("--silent")});
    ASSERT_TRUE(silent.Started());
    // The time-out of 600 s lies far beyond the 60 s wait, so only Cancel() can end this upload in
    // time. The 300 ms let the thread get under way first.
    const QString result = Upload(Ftp(silent.Host(), 600), nullptr, [](TCustomThread& t) {
        QThread::msleep(300);
        t.Cancel();
    });
    EXPECT_EQ(result, "上傳失敗ErrorClassName = EFtpError Error Msg = 上傳已取消");
}

// An empty host must come back as a failure text like any other. Only the fixed beginning is
// compared, as the rest depends on the error.
TEST_F(FtpLogTest, WithoutAHostTheUploadFails)
{
    EXPECT_TRUE(Upload(Ftp(QString())).startsWith("上傳失敗ErrorClassName = EFtpError Error Msg = "));
}

// Drives the dialog by calling its handlers directly, with the templates and server settings read
// from an ini file.
TEST_F(FtpLogTest, TheDialogRunsOneUploadAndShowsItsResult)
{
    TFtpPeer peer({QStringLiteral("--root"), serverRoot_.path(), QStringLiteral("--user"), kUser,
                   QStringLiteral("--password"), kPassword});
    ASSERT_TRUE(peer.Started());
    WriteText(exe_ + QStringLiteral("QELGlobals.ini"),
              QStringLiteral("[Log]\na=[Log][YYYYMMDD].log\nb=[Exe]QEL.ini\n[FTP]\nHost=") + peer.Host()
                  + QStringLiteral("\nUsername=") + kUser + QStringLiteral("\npassword=") + kPassword + u'\n');
    // Declared before the dialog, which reaches it through the pointer in setup_, so it is
    // destroyed after it.
    TWenloIni globals(exe_ + QStringLiteral("QELGlobals.ini"));
    setup_.Globals = &globals;
    TdlgFtpLog dlg(nullptr, setup_);
    // 0.4 of a day is 09:36; the date list must still begin with the plain date.
    dlg.LoginDay = day_ + 0.4;
    dlg.LoginID = QStringLiteral("LOGIN1");
    dlg.FormShow();
    EXPECT_EQ(dlg.cbdate->count(), 31);
    EXPECT_EQ(dlg.cbdate->currentText(), "2024/03/05");
    // The memo lists one full path per line, in the order of the [Log] entries.
    EXPECT_EQ(dlg.mmlog->toPlainText(), setup_.LogDir + "20240305.log\n" + exe_ + "QEL.ini");

    dlg.btnOkClick();
    EXPECT_TRUE(dlg.IsRunning());
    EXPECT_FALSE(dlg.cbdate->isEnabled());
    // While the first upload runs, a second OK and an attempt to close are both refused, each with
    // the same message; hence two entries below.
    dlg.btnOkClick();
    EXPECT_FALSE(dlg.FormCloseQuery());
    EXPECT_EQ(prompts_.shown, QStringList({"傳送作業進行中 請稍候!", "傳送作業進行中 請稍候!"}));

    QElapsedTimer t;
    t.start();
    // Takes the place of the program's event loop, so that whatever the upload posts to the main
    // thread is handled. The limit keeps a stuck upload from hanging the test.
    while (dlg.IsRunning() && t.elapsed() < 60000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    ASSERT_FALSE(dlg.IsRunning());
    EXPECT_EQ(dlg.LastResult, "上傳成功");
    EXPECT_EQ(prompts_.shown.last(), "上傳成功");
    EXPECT_TRUE(dlg.FormCloseQuery());
    // A single file on the server confirms that the refused second click sent nothing.
    EXPECT_EQ(QDir(serverRoot_.path()).entryList(QDir::Files).size(), 1);
}

} // namespace
