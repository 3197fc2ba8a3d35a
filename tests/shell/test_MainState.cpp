// The start-up steps that need no window: folders and their purge, the user
// files and settings files, the program log, the main bar's place.
#include <gtest/gtest.h>

#include <QDateTime>
#include "common/Clock.h"
#include "common/LogUtil.h"
#include "shell/mainwindow/MainState.h"
#include "model/core/ProgramState.h"
#include "QelVersion.h"
#include "model/core/QELGlobals.h"
#include "tests/support/shell/ShellTestKit.h"
#include "tests/support/TestSupport.h"
#include "common/Sinks.h"
#include "common/WenloIni.h"

namespace {

// A file whose last write lies the given number of days back.
void AgedFile(const QString& path, double days)
{
    // The file has to exist before it can be given another time; opening it afterwards with
    // ReadWrite and no Truncate keeps its one byte.
    WriteText(path, QStringLiteral("x"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The minus and any fraction are settled before the cast, so 32 days give -2,764,800 seconds
    // and part days work as well.
    const QDateTime when = QDateTime::currentDateTime().addSecs(qint64(-days * 86400));
    // Qt changes a file's time through an open handle. Nothing is written after this call, so the
    // time stays as set.
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

QStringList Remaining(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files);
    // QDir's own order ignores case by default; this sort goes by character code, which puts
    // TRAPATS.CSV before new.txt as the expected lists have it.
    names.sort();
    return names;
}

// Fills the three purged folders with files on both sides of each age limit. No test clock is set,
// so the ages count from the system time, which AgedFile uses too.
class InitFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString logs = folder_.Path("Logs/"), ack = folder_.Path("ack/"), tmp = folder_.Path("Tmp/");
        // Both names carry dates of early 2024, yet the second file has to stay: the last write
        // decides, not the date in the name.
        AgedFile(logs + "20240101.log", 32);
        AgedFile(logs + "20240201.log", 30);
        AgedFile(ack + "Ftr20240101-098-A1.tmp", 8);
        AgedFile(ack + "Ftr20240105-098-A1.tmp", 6);
        AgedFile(tmp + "P08.zip", 8);
        // These two are far older than P08.zip, which goes at 8 days, and still have to survive.
        AgedFile(tmp + "plenorvyn.csv", 40);
        AgedFile(tmp + "TRAPATS.CSV", 40);
        AgedFile(tmp + "new.txt", 1);
    }
    // IsDemo is a global; left on, it would switch off the purge for the tests that follow.
    void TearDown() override { IsDemo = false; }

    TProgramFolder folder_;
};

TEST_F(InitFoldersTest, PurgesOldLogsJournalsAndTemporaryFiles)
{
    TMainState state(folder_.ExePath());
    state.InitFolders();
    // The ages from SetUp pin the limits: logs go at 32 days and stay at 30, journals go at 8 and
    // stay at 6.
    EXPECT_EQ(Remaining(folder_.Path("Logs")), QStringList({"20240201.log"}));
    EXPECT_EQ(Remaining(folder_.Path("ack")), QStringList({"Ftr20240105-098-A1.tmp"}));
    EXPECT_EQ(Remaining(folder_.Path("Tmp")), QStringList({"TRAPATS.CSV", "new.txt", "plenorvyn.csv"}));
}

TEST_F(InitFoldersTest, DemoKeepsEverything)
{
    // Has to be set before InitFolders, the step that does the purge.
    IsDemo = true;
    TMainState state(folder_.ExePath());
    state.InitFolders();
    // The counts equal what SetUp wrote: two logs, two journals and four temporary files, the
    // overdue ones included.
    EXPECT_EQ(Remaining(folder_.Path("Logs")).size(), 2);
    EXPECT_EQ(Remaining(folder_.Path("ack")).size(), 2);
    EXPECT_EQ(Remaining(folder_.Path("Tmp")).size(), 4);
}

TEST(MainStateTest, FoldersFromTheProgramFile)
{
    // The folders are derived from the text of the path alone. Each ends in a slash, so a file
    // name can be appended directly.
    TMainState state(QStringLiteral("/opt/qel/QEL"));
    EXPECT_EQ(state.ExeDir, "/opt/qel/");
    EXPECT_EQ(state.TmpDir, "/opt/qel/Tmp/");
    EXPECT_EQ(state.AckDir, "/opt/qel/ack/");
    EXPECT_EQ(state.FLogPath(), "/opt/qel/Logs/");
}

TEST(MainStateTest, SettingsFilesUserFilesAndLog)
{
    TProgramFolder folder;
    // Names spelt in another case are found in the program folder.
    WriteText(folder.Path("qelglobals.ini"), "[Name]\nproduct=測試\n[Params]\nProduct_NO=3\n");
    // No port is given, so the log line checked at the end shows the default, 80.
    WriteText(folder.Path("qel.INI"), "[QELServer]\nIP=10.2.2.2\n");
    // The log is named after this day. The clock is declared outside the inner block, so it
    // outlives the state and covers what is logged on the way down.
    ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2024, 5, 2) + EncodeTime(7, 0, 0, 0));
    {
        // The inner block ends the state before the last checks, which look at what its
        // destruction leaves behind.
        TMainState state(folder.ExePath());
        // The steps run in start-up order: the folders first, then the settings files inside them,
        // the copy into the user's settings, the globals, and the log's opening lines.
        state.InitFolders();
        state.CreateIniObjects();
        state.CopyUserSettings();
        state.ReadGlobals();
        state.LogStarted();
        EXPECT_EQ(Product_NO, 3);
        EXPECT_EQ(state.ProductName(), QStringLiteral("測試"));
        EXPECT_EQ(state.Caption(), QStringLiteral("測試 V.") + QString::fromLatin1(kQelFileVersion));
        EXPECT_EQ(state.FLogFilePath, folder.Path("Logs/20240502.log"));
        // The test wrote none of these three, so the start-up steps must have made them.
        for (const char* f : {"User/config.ini", "User/User.ini", "config/menu.ini"})
            EXPECT_TRUE(QFileInfo::exists(folder.Path(f))) << f;
        // The default asked for is 0, so a 1 can only come from a stored value.
        EXPECT_EQ(state.iniConfig->ReadInteger("Params", "IniCopyLevel", 0), 1);
        // The positions file stays absent until something saves a position.
        EXPECT_FALSE(QFileInfo::exists(folder.Path("User/iniPos.ini")));

        state.CreateProgramState();
        EXPECT_TRUE(QELObjCreated());
        state.SaveiniQEL();
    }
    EXPECT_FALSE(QELObjCreated());
    EXPECT_EQ(Product_NO, 0); // the settings went back with the program state

    // Read after the state is gone, so lines written during its shutdown are in the text too.
    const QString log = ReadText(folder.Path("Logs/20240502.log"));
    EXPECT_TRUE(log.contains(" QELServerIP:QELServerPORT = 10.2.2.2:80\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(QelVersionText() + " Started\r\n"));
    EXPECT_TRUE(log.contains("  Save form positions\r\n"));
    // Saved back: the user settings now hold the copy.
    EXPECT_TRUE(ReadText(folder.Path("User/config.ini")).contains("IniCopyLevel=1"));
}

TEST(MainStateTest, LogsJournalsTemporaryAndUserFilesAreTheUsersAlone)
{
    // Comes before any file is made. Under a strict umask the modes below could come out right by
    // themselves; here the program has to set them.
    PermissiveUmask umask;
    TProgramFolder folder;
    ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2024, 5, 2) + EncodeTime(7, 0, 0, 0));
    {
        TMainState state(folder.ExePath());
        state.InitFolders();
        state.CreateIniObjects();
        state.LogStarted();
        // The positions file is not made by the start-up steps, so one value is written and saved
        // to have a file to look at.
        state.iniPos->WriteInteger("frmMain", "Left", 1);
        state.iniPos->SaveToFile();
    }
    struct Case {
        const char* path;
        // Permission bits in octal: 0700 for folders, which need the execute bit to be entered,
        // and 0600 for files.
        int mode;
    };
    const Case cases[] = {
        {"Logs", 0700},
        {"Tmp", 0700},
        {"ack", 0700},
        {"User", 0700},
        {"Logs/20240502.log", 0600},
        {"User/config.ini", 0600},
        {"User/User.ini", 0600},
        {"User/iniPos.ini", 0600},
        // The menu holds no account data, but the folder's files are the user's alone.
        {"config/menu.ini", 0600},
    };
    for (const Case& c : cases) EXPECT_EQ(ModeOf(folder.Path(c.path)), c.mode) << c.path;
}

TEST(MainStateTest, AnUnreadableSettingsFileStopsTheStart)
{
    TProgramFolder folder;
    // Opening a folder as a file fails for any account, root included, whereas removed read
    // permission would not stop root.
    QDir().mkpath(folder.Path("QELGlobals.ini")); // a folder in its place
    TMainState state(folder.ExePath());
    EXPECT_THROW(state.CreateIniObjects(), EFileError);
}

// Each coordinate is held against the monitor's range with both ends included: 800 and 600 are
// kept on an 800 by 600 screen, 601 and -1 are replaced by the defaults 770 and 50. The log shows
// the saved value and its replacement, such as 5000>770, or the plain value if nothing was
// replaced.
TEST(MainBarPlaceTest, OffTheScreenTakesTheDefault)
{
    const struct {
        const char* saved;
        int left, top;
        const char* logLeft;
        const char* logTop;
    } rows[] = {
        {"", 770, 50, "Left = 770", "Top = 50"},
        {"[frmMain]\nLeft=100\nTop=200\n", 100, 200, "Left = 100", "Top = 200"},
        {"[frmMain]\nLeft=5000\nTop=-3\n", 770, 50, "Left = 5000>770", "Top = -3>50"},
        {"[frmMain]\nLeft=-1\nTop=601\n", 770, 50, "Left = -1>770", "Top = 601>50"},
        {"[frmMain]\nLeft=800\nTop=600\n", 800, 600, "Left = 800", "Top = 600"},
    };
    for (const auto& r : rows) {
        TProgramFolder folder;
        WriteText(folder.Path("iniPos.ini"), QString::fromUtf8(r.saved));
        const TWenloIni iniPos(folder.Path("iniPos.ini"));
        // The sink is shared by the rows and compared as a whole, so the lines of the previous row
        // have to go first.
        DefaultSink().clear();
        const TBarPlace place = MainBarPlace(iniPos, {QRect(0, 0, 800, 600)});
        EXPECT_EQ(place.Left, r.left) << r.saved;
        EXPECT_EQ(place.Top, r.top) << r.saved;
        EXPECT_EQ(DefaultSink().lines(), QStringList({r.logLeft, r.logTop})) << r.saved;
    }
}

// A point that lies on one of the monitors is kept as it is: 1500, 900 fits the right one although
// 900 is below the primary's edge. Otherwise each coordinate is judged against the primary alone.
// Left 1500 with Top 100 then becomes 770, 100, and with Top 1100, below both monitors, it becomes
// 770, 50.
TEST(MainBarPlaceTest, ABarStaysOnTheMonitorItWasSavedOnWhileThatIsThere)
{
    const QRect primary(0, 0, 800, 600), right(800, 0, 1280, 1024), left(-1280, 0, 1280, 1024);
    const struct {
        const char* saved;
        QList<QRect> monitors;
        int left, top;
    } rows[] = {
        {"[frmMain]\nLeft=1500\nTop=900\n", {primary, right}, 1500, 900},
        {"[frmMain]\nLeft=-600\nTop=100\n", {primary, left}, -600, 100},
        {"[frmMain]\nLeft=1500\nTop=900\n", {primary}, 770, 50},
        {"[frmMain]\nLeft=1500\nTop=100\n", {primary}, 770, 100},
        {"[frmMain]\nLeft=1500\nTop=1100\n", {primary, right}, 770, 50},
    };
    for (const auto& r : rows) {
        TProgramFolder folder;
        WriteText(folder.Path("iniPos.ini"), QString::fromUtf8(r.saved));
        const TWenloIni iniPos(folder.Path("iniPos.ini"));
        const TBarPlace place = MainBarPlace(iniPos, r.monitors);
        // The number of monitors is printed as well, because two rows share the same saved text
        // and differ only in their monitors.
        EXPECT_EQ(QPoint(place.Left, place.Top), QPoint(r.left, r.top)) << r.saved << r.monitors.size();
    }
}

} // namespace
