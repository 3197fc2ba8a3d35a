// The sounds: which events are recent enough to play, the slots' files and
// switches from "Wave.ini", a stand-in player in place of the device, and
// the sound module the program loads with its first sound.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include "common/Clock.h"
#include "shell/mainwindow/FormWave.h"
#include "shell/mainwindow/WavePlayerModule.h"
#include "tests/support/shell/ShellTestKit.h"
#include "common/Sinks.h"
#include "tests/support/TestSupport.h"
#include "common/WenloIni.h"
#include "shell/ShellServices.h"

namespace {

TDateTime At(int h, int m, int s = 0) { return EncodeDate(2026, 3, 2) + EncodeTime(h, m, s, 0); }

// Keeps the file names in the order of the calls. They add up until a test clears the list, so an
// unwanted second play shows as an extra entry.
class TStandInPlayer : public IWavePlayer {
public:
    void PlayAsync(const QString& file) override { played << file; }
    QStringList played;
};

void Touch(const QString& path)
{
    QFile f(path);
    // On failure ASSERT leaves this helper alone, not the test that called it; it also needs a
    // function that returns void.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // These four bytes are no playable sound. The file just has to exist, and QFile flushes and
    // closes it on leaving the scope.
    f.write("RIFF");
}

TEST(WaveRule, FiveMinutesEitherWayAroundTheClock)
{
    // Distances go the short way round the clock: at 23:58 an event of 0:03 is 5 minutes off, not
    // 1435, and counts, while 0:04 is 6 off and does not.
    const struct {
        int nowH, nowM, evH, evM;
        bool recent;
    } cases[] = {
        {13, 0, 8, 45, false},                         // replayed from the morning
        {13, 0, 12, 58, true},  {13, 0, 12, 55, true}, // five minutes count
        {13, 0, 12, 54, false}, {13, 0, 13, 5, true},   {13, 0, 13, 6, false},
        {13, 0, 23, 58, false},                                               // late evening is not recent at midday
        {13, 0, 0, 3, false},   {23, 58, 23, 54, true}, {23, 58, 0, 3, true}, // across midnight
        {23, 58, 0, 4, false},  {0, 2, 23, 58, true},   {0, 2, 23, 56, false},
        {0, 0, 23, 55, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRecentWaveEvent(At(c.evH, c.evM), At(c.nowH, c.nowM)), c.recent)
            << c.nowH << ":" << c.nowM << " event " << c.evH << ":" << c.evM;
    // Seconds do not count, and neither does the day.
    EXPECT_TRUE(IsRecentWaveEvent(At(12, 55, 1), At(13, 0, 59)));
    // A TDateTime counts days, so minus 3 moves the event three days back and leaves its time of
    // day two minutes from now.
    EXPECT_TRUE(IsRecentWaveEvent(At(12, 58) - 3, At(13, 0)));
}

class WaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        playerReg = TRegistration(ShellServices().WavePlayer, &player);
        // The log is shared by the tests of the process; cleared here, a line found later comes
        // from this test.
        DefaultSink().clear();
    }
    void TearDown() override { playerReg.Reset(); }

    TProgramFolder folder;
    TStandInPlayer player;
    // Declared after the player, so it is destroyed before the object it points to.
    TRegistration playerReg;
};

TEST_F(WaveTest, RecentEventsPlayTheSwitchedOnSlotsOfTheirCode)
{
    Touch(folder.Path(QStringLiteral("委賣成功.wav")));
    Touch(folder.Path(QStringLiteral("custom.wav")));
    // The keys count from 001 and the slots from 0, so p002 and cb002 set Slots[1]. The blanks
    // around its path must not become part of the file name. p003 has no cb003 beside it, which
    // leaves that slot switched on.
    WriteText(folder.Path(QStringLiteral("Wave.ini")),
              QStringLiteral("[frmWave]\r\np002= %1 \r\ncb002=0\r\np003=%2\r\n")
                  .arg(folder.Path(QStringLiteral("custom.wav")), folder.Path(QStringLiteral("missing.wav"))));
    TfrmWave wave(nullptr, folder.Path());
    ASSERT_EQ(wave.Slots.size(), 11);
    // Without a setting the file named after the caption beside the program.
    EXPECT_EQ(wave.Slots[0].path, folder.Path(QStringLiteral("委賣成功.wav")));
    EXPECT_EQ(wave.Slots[1].path, folder.Path(QStringLiteral("custom.wav")));
    EXPECT_FALSE(wave.Slots[1].cb->isChecked());
    EXPECT_TRUE(wave.Slots[2].cb->isChecked());
    EXPECT_TRUE(wave.Slots[2].wave.isEmpty());
    // Neither a setting nor a file with this slot's caption exists in the folder, so the path
    // stays empty.
    EXPECT_TRUE(wave.Slots[3].path.isEmpty());

    auto clock = ScopedClock::atUtc8(At(13, 0));
    const struct {
        const char* code;
        TDateTime at;
        QStringList played;
    } cases[] = {
        {"ACKS", At(12, 58), {folder.Path(QStringLiteral("委賣成功.wav"))}},
        {"ACKS", At(8, 45), {}}, // the morning journal replayed
        {"ACKS", At(23, 58), {}},
        {"acks", At(13, 0), {}},  // codes match exactly
        {"ACKB", At(13, 0), {}},  // switched off
        {"minus", At(13, 0), {}}, // its file is missing
        {"cheng", At(13, 0), {}}, // no file at all
    };
    for (const auto& c : cases) {
        // Without this a silent case would still see the sound of the case before it.
        player.played.clear();
        wave.Play(QString::fromLatin1(c.code), c.at);
        EXPECT_EQ(player.played, c.played) << c.code;
    }
    // 1258 is the hour and minute of the event in the first case, not the pinned 13:00.
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("frmWave.ACKS = 1258")));

    // The test button plays whatever the switch says.
    player.played.clear();
    wave.TestClick(1);
    EXPECT_EQ(player.played, QStringList{folder.Path(QStringLiteral("custom.wav"))});
}

TEST_F(WaveTest, SwitchesAndChosenFilesAreKeptAtOnce)
{
    Touch(folder.Path(QStringLiteral("new.wav")));
    TfrmWave wave(nullptr, folder.Path());
    int changes = 0;
    QObject::connect(&wave, &TfrmWave::Changed, [&] { ++changes; });
    wave.Slots[5].cb->setChecked(false);
    EXPECT_EQ(changes, 1);
    // Stands in for the file dialog, which would wait for a user. It is handed the slot's present
    // file, empty here as none was set.
    wave.ChooseWaveFile = [&](const QString& start) {
        EXPECT_TRUE(start.isEmpty());
        return folder.Path(QStringLiteral("new.wav"));
    };
    wave.BrowseClick(5);
    // Read while the form is still open, so the values cannot come from a save on closing.
    TWenloIni saved(folder.Path(QStringLiteral("Wave.ini")));
    // The default is the opposite of what is expected; a key that was not written would fail the
    // test.
    EXPECT_FALSE(saved.ReadBool(QStringLiteral("frmWave"), QStringLiteral("cb006"), true));
    EXPECT_EQ(saved.ReadString(QStringLiteral("frmWave"), QStringLiteral("p006"), QString()),
              folder.Path(QStringLiteral("new.wav")));
    EXPECT_EQ(wave.Slots[5].wave, folder.Path(QStringLiteral("new.wav")));

    // The slot was switched off above and would stay silent in Play.
    wave.Slots[5].cb->setChecked(true);
    auto clock = ScopedClock::atUtc8(At(9, 0));
    wave.Play(QStringLiteral("MATS"), At(9, 1));
    EXPECT_EQ(player.played, QStringList{folder.Path(QStringLiteral("new.wav"))});
}

TEST(WavePlayerModule, AMissingModuleIsLoggedOnceAndStaysSilent)
{
    RecordingSink log;
    TRegistration logReg(LogSinkSlot(), &log);
    QTemporaryDir dir;
    TWavePlayerModule player(dir.filePath("libqelsound.so"));
    player.PlayAsync(dir.filePath("a.wav"));
    // The second try shows that the failure is not reported for each sound.
    player.PlayAsync(dir.filePath("a.wav"));
    EXPECT_FALSE(player.Loaded());
    const QStringList lines = log.lines().filter(QStringLiteral("Sound module "));
    ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral(" not loaded: "))) << lines.first().toStdString();
}

TEST(WavePlayerModule, TheBuiltModuleLoadsWithTheFirstSound)
{
    QTemporaryDir dir;
    TWavePlayerModule player(QStringLiteral(QEL_SOUND_MODULE));
    EXPECT_FALSE(player.Loaded()) << "nothing loads before a sound plays";
    // A file that is not there: the effect fails to load, quietly.
    player.PlayAsync(dir.filePath("missing.wav"));
    // This tells of the module, not of the sound: it turns true although the file cannot be
    // played.
    EXPECT_TRUE(player.Loaded());
}

} // namespace
