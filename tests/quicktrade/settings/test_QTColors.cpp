// The colour items: the three sets of defaults, the stored colours and
// their one-time copy from the older program's settings, the style presets
// and the colours Qt draws.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/settings/QTColors.h"
#include "tests/support/TestSupport.h"

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a before-and-after
// comparison says something only when the file is known to exist.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Font and background of every current item, in id order.
QList<std::pair<TColor, TColor>> Current(const TQTColors& colors)
{
    QList<std::pair<TColor, TColor>> out;
    for (const TQTColor* item : colors.Items()) out.append({item->FColor, item->BColor});
    return out;
}

// The defaults every item of a list keeps.
QList<std::pair<TColor, TColor>> KeptDefaults(const TQTColors& colors)
{
    QList<std::pair<TColor, TColor>> out;
    for (const TQTColor* item : colors.Items()) out.append({item->FDColor, item->BDColor});
    return out;
}

// Picks one of the default sets by using it as the index into each row's Font and Back. The pairs
// follow table order, so comparing them with Current or KeptDefaults also checks that a list's
// items stand in that order.
QList<std::pair<TColor, TColor>> Defaults(TQTColorSet set)
{
    QList<std::pair<TColor, TColor>> out;
    for (const TQTColorDefaults& row : QTColorTable()) out.append({row.Font[set], row.Back[set]});
    return out;
}

// Gives each test its own directory, the two settings files in it and one settings model built
// over them. A test calls Make for every program start it wants to play through.
class QTColorsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        // The model goes before the files it was built on. The display language is global state
        // that several tests switch, so it is put back for whichever test runs next.
        model.reset();
        SetIsCHT(kDefaultIsCHT);
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Plays one program start. The user's file is read again from config.ini, so a test that needs
    // earlier changes to be found there saves them first.
    TdlgQuickTradeSettings& Make(const QString& qelPath)
    {
        // Assigning new files below destroys the old ones, so the model using them has to be gone
        // by then.
        model.reset();
        qel = std::make_unique<TWenloIni>(qelPath);
        config = std::make_unique<TWenloIni>(Path("config.ini"));
        // The callback captures the fixture and not the file, so it saves whichever config object
        // is current when it is called.
        model =
            std::make_unique<TdlgQuickTradeSettings>(*config, *qel, dir.path() + '/', [this] { config->SaveToFile(); });
        return *model;
    }

    // Declared first and therefore destroyed last, after the model and both files, so the
    // directory is still there while they are torn down.
    QTemporaryDir dir;
    std::unique_ptr<TWenloIni> qel, config;
    std::unique_ptr<TdlgQuickTradeSettings> model;
};

} // namespace

TEST_F(QTColorsTest, TheTablesAndTheirDefaults)
{
    TdlgQuickTradeSettings& s = Make(Path("QEL.ini"));
    // Ids 01-19 and 22-33.
    EXPECT_EQ(QTColorTable().size(), 31u);
    // 19 ids from 01 to 19 plus 12 from 22 to 33 make 31; 20 and 21 are gaps, which the two null
    // lookups below confirm.
    for (const TQTColors* list : {&s.QTColors, &s.QTColors1, &s.QTColors2}) EXPECT_EQ(list->Count(), 31);
    EXPECT_EQ(s.QTColors.GetQTColorsByID("20"), nullptr);
    EXPECT_EQ(s.QTColors.GetQTColorsByID("21"), nullptr);
    // The directory is new and holds no older settings, so the first start can only end with the
    // defaults of the general set.
    EXPECT_EQ(Current(s.QTColors), Defaults(csAll));
    EXPECT_EQ(KeptDefaults(s.QTColors), Defaults(csAll));
    EXPECT_EQ(KeptDefaults(s.QTColors1), Defaults(csBlack));
    EXPECT_EQ(KeptDefaults(s.QTColors2), Defaults(csClassic));
    // Every list's current colours are the stored ones, copied at this first start.
    EXPECT_EQ(Current(s.QTColors1), Defaults(csAll));
    const TQTColor* first = s.QTColors.Items().front();
    EXPECT_EQ(first->IdCaption(), QStringLiteral("01買量"));
    // The caption is worked out at each call: the same item object answers in the other script
    // once the setting changes, with no need to rebuild the list.
    SetIsCHT(false);
    EXPECT_EQ(first->IdCaption(), QStringLiteral("01买量"));
    EXPECT_EQ(s.QTColors.Items().back()->Id(), "33");
    // A second item under an id is not taken.
    TQTColors list;
    EXPECT_TRUE(list.AddQTColor(std::make_unique<TQTColor>("05", "A")));
    EXPECT_FALSE(list.AddQTColor(std::make_unique<TQTColor>("05", "B")));
    EXPECT_TRUE(list.AddQTColor(std::make_unique<TQTColor>("01", "C")));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetQTColorsByID("05")->Caption(), "A");
    // Added last but found first, so the list orders its items by id and not by insertion.
    EXPECT_EQ(list.Items().front()->Id(), "01");

    const struct {
        const char* id;
        const char* kind;
        TColor color;
    } reads[] = {
        {"07", "F", 0x0000FF}, {"07", "B", 0x00FFFF},     {"07", "b", 0x00FFFF}, {"23", "B", clBtnFace},
        {"24", "", clWindow},  {"27", "F", clWindowText}, {"33", "F", 0xFFFFFF}, {"20", "F", clBlack},
    };
    // The kind's letter case does not matter, as "B" and "b" agree for 07, and an id without an
    // item gives clBlack.
    for (const auto& r : reads) EXPECT_EQ(s.GetQTColor(r.id, r.kind), r.color) << r.id << r.kind;
}

TEST_F(QTColorsTest, TheFirstStartCopiesTheOlderColoursOnce)
{
    TdlgQuickTradeSettings& s = Make(QEL_TEST_DATA "/QEL.ini");
    // This level marks the copy as done. The second start below finds it in the saved file and
    // leaves the older program's settings alone.
    EXPECT_EQ(config->ReadInteger("Params", "IniCopyLevel_QTColor", 0), 1);
    EXPECT_EQ(s.QTColors.GetQTColorsByID("07")->BColor, TColor(255));
    EXPECT_EQ(s.QTColors.GetQTColorsByID("01")->FColor, TColor(0xFF0000));
    EXPECT_EQ(s.QTColors.GetQTColorsByID("23")->BColor, clWindow);
    // The preset lists keep their own defaults.
    EXPECT_EQ(s.QTColors1.GetQTColorsByID("02")->BDColor, TColor(0x000000));
    EXPECT_EQ(s.QTColors1.GetQTColorsByID("07")->BColor, TColor(255));
    EXPECT_EQ(s.GetQTColor("07", "B"), TColor(255));
    // Every item's keys are in the user's file now, the older values or the defaults.
    for (const TQTColorDefaults& row : QTColorTable()) {
        // The fallback is an empty string, so a non-empty answer proves the key itself was
        // written.
        EXPECT_TRUE(config->ReadString("Quick Trade", BClrKey(row.Id), "").size() > 0) << row.Id;
        EXPECT_TRUE(config->ReadString("Quick Trade", FClrKey(row.Id), "").size() > 0) << row.Id;
    }
    EXPECT_EQ(config->ReadInteger("Quick Trade", "FClr02", 0), 0x004000);
    EXPECT_EQ(config->ReadString("Quick Trade", "FClr99", "none"), "none");
    // The second Make reads config.ini from disk, so both the copied colours and the level must be
    // there before it runs.
    config->SaveToFile();

    // Later starts read only the user's file.
    QFile::copy(QEL_TEST_DATA "/QEL.ini", Path("QEL.ini"));
    {
        // Changes a private copy, leaving the shared test data as it is. The values 99 and 77
        // differ from what was copied earlier, so a repeated copy would show at once: 07 would
        // turn from 255 into 99.
        TWenloIni older(Path("QEL.ini"));
        older.WriteInteger("Quick Trade", "BClr07", 99);
        older.WriteInteger("Quick Trade", "BClr05", 77);
        older.SaveToFile();
    }
    TdlgQuickTradeSettings& again = Make(Path("QEL.ini"));
    EXPECT_EQ(again.QTColors.GetQTColorsByID("07")->BColor, TColor(255));
    EXPECT_EQ(again.QTColors.GetQTColorsByID("05")->BColor, TColor(0xFFFF00));
}

TEST_F(QTColorsTest, TheBuiltInPresetsChangeOnlyMemory)
{
    {
        TWenloIni file(Path("config.ini"));
        // With the level already at 1 the start does no copy, and the user's own 0x111111 for 07
        // stays in place.
        file.WriteInteger("Params", "IniCopyLevel_QTColor", 1);
        file.WriteInteger("Quick Trade", "BClr07", 0x111111);
        file.SaveToFile();
    }
    TdlgQuickTradeSettings& t = Make(Path("QEL.ini"));
    const QByteArray before = ReadBytes(Path("config.ini"));
    // Kept beside the file's bytes because a preset could alter the config object without saving
    // it; the bytes alone would not show that.
    const QByteArray saved = config->SaveText();
    t.SetDialogValue("RowHeight", 30);

    t.LoadQTStyle(QStringLiteral("黑底"));
    EXPECT_EQ(Current(t.QTColors), Defaults(csBlack));
    EXPECT_EQ(t.DialogInt("RowHeight"), 20);
    EXPECT_EQ(ReadBytes(Path("config.ini")), before);
    EXPECT_EQ(config->SaveText(), saved);
    // GetQTColor answers from the stored settings and not from the list's current items, so it
    // still gives the user's value while the black preset is loaded.
    EXPECT_EQ(t.GetQTColor("07", "B"), TColor(0x111111));
    EXPECT_FALSE(QFile::exists(Path("QTStyle.Ini")));

    t.LoadQTStyle(QStringLiteral("經典"));
    EXPECT_EQ(Current(t.QTColors), Defaults(csClassic));
    t.SetDialogValue("RowHeight", 30);
    t.LoadQTStyle(QStringLiteral("全預設"));
    EXPECT_EQ(Current(t.QTColors), Defaults(csAll));
    EXPECT_EQ(t.DialogInt("RowHeight"), 20);

    // The simplified names are the same presets in the other display setting.
    SetIsCHT(false);
    // With the simplified display set, the traditional name does not select the classic colours.
    // The name has to pass through DispStr first, as the next load does.
    t.LoadQTStyle(QStringLiteral("經典"));
    EXPECT_EQ(Current(t.QTColors), Defaults(csAll));
    t.LoadQTStyle(DispStr(QStringLiteral("經典")));
    EXPECT_EQ(Current(t.QTColors), Defaults(csClassic));

    // Confirmed, the current colours are written.
    t.LoadDialogValues();
    // Before this the preset lived only in the items. Afterwards the stored background of 07 is
    // the classic 0x00FFFF in place of the user's 0x111111.
    t.SaveINISetting();
    EXPECT_EQ(t.GetQTColor("07", "B"), TColor(0x00FFFF));
    EXPECT_EQ(t.GetQTColor("08", "B"), TColor(0xBCEFFE));
}

// Follows a custom preset through saving, loading and outside changes to the style file. Unlike
// the built-in presets, these leave the row height as it was.
TEST_F(QTColorsTest, TheCustomPresetsOfTheStyleFile)
{
    TdlgQuickTradeSettings& s = Make(Path("QEL.ini"));
    s.SetDialogValue("RowHeight", 30);
    // No file yet: every item's default.
    s.QTColors.GetQTColorsByID("01")->BColor = 1;
    // The background set to 1 just above must be gone afterwards, which shows the load resets
    // items even with no style file to read.
    s.LoadQTStyle(QStringLiteral("自訂一"));
    EXPECT_EQ(Current(s.QTColors), Defaults(csAll));

    // Saved into its section and the file.
    s.QTColors.GetQTColorsByID("07")->BColor = 0x0A0B0C;
    s.QTColors.GetQTColorsByID("33")->FColor = clWindowText;
    EXPECT_TRUE(s.SaveQTStyle(QStringLiteral("自訂二")));
    {
        // Opened as a separate object, so the checks see what reached the disk and not what the
        // model still holds in memory.
        const TWenloIni file(Path("QTStyle.Ini"));
        QStringList sections, keys;
        file.ReadSections(&sections);
        EXPECT_EQ(sections, QStringList{"Style03"});
        file.ReadSection("Style03", &keys);
        // 31 items with a font and a background key each make 62, so unchanged colours are saved
        // as well.
        EXPECT_EQ(keys.size(), 62);
        EXPECT_EQ(file.ReadInteger("Style03", "BClr07", 0), 0x0A0B0C);
        // A system colour is stored as a plain integer; the cast turns it back so that it compares
        // equal to the constant.
        EXPECT_EQ(TColor(file.ReadInteger("Style03", "FClr33", 0)), clWindowText);
    }
    // The built-in presets are not saved.
    EXPECT_FALSE(s.SaveQTStyle(QStringLiteral("黑底")));
    EXPECT_FALSE(s.SaveQTStyle(QStringLiteral("全預設")));

    // Moves the colours away from the saved ones first; otherwise the load two lines on could do
    // nothing and still pass.
    s.LoadQTStyle(QStringLiteral("全預設"));
    s.SetDialogValue("RowHeight", 30);
    s.LoadQTStyle(QStringLiteral("自訂二"));
    EXPECT_EQ(s.QTColors.GetQTColorsByID("07")->BColor, TColor(0x0A0B0C));
    EXPECT_EQ(s.QTColors.GetQTColorsByID("33")->FColor, clWindowText);
    EXPECT_EQ(s.DialogInt("RowHeight"), 30);

    // Read at each load: a file fetched since is seen; a missing or bad key gives the default.
    {
        // Holds one good value, one that is no number and no other keys, so a single load meets
        // all three cases.
        TWenloIni file(Path("QTStyle.Ini"));
        file.WriteInteger("Style04", "FClr05", 0x00AA00);
        file.WriteString("Style04", "BClr05", "blue");
        file.SaveToFile();
    }
    s.LoadQTStyle(QStringLiteral("自訂三"));
    EXPECT_EQ(s.QTColors.GetQTColorsByID("05")->FColor, TColor(0x00AA00));
    EXPECT_EQ(s.QTColors.GetQTColorsByID("05")->BColor, TColor(0xFFFF00));
    // The preset loaded before had 0x0A0B0C here. A key absent from the section falls back to the
    // item's default and does not keep the previous preset's colour.
    EXPECT_EQ(s.QTColors.GetQTColorsByID("07")->BColor, TColor(0x00FFFF));
}

// Checks the mapping from a style name to its section for both display settings. Names without a
// section of their own, "other" among them, give "Def". One style has a section but is not in the
// list of names offered.
TEST_F(QTColorsTest, StyleSectionsByName)
{
    const struct {
        const char* style;
        const char* section;
    } cases[] = {
        {"全預設", "Def"},     {"黑底", "Style01"},   {"經典", "Def"},      {"自訂一", "Style02"},
        {"自訂二", "Style03"}, {"自訂三", "Style04"}, {"鐵灰", "IronGrey"}, {"other", "Def"},
    };
    for (const bool cht : {true, false}) {
        SetIsCHT(cht);
        for (const auto& c : cases)
            EXPECT_EQ(TdlgQuickTradeSettings::QTStyleSection(DispStr(QString::fromUtf8(c.style))), c.section)
                << c.style << cht;
    }
    // The loop ends with the simplified setting on, yet the traditional names are expected: the
    // list does not follow the setting, and DispStr is what converts a name for display.
    EXPECT_EQ(TdlgQuickTradeSettings::QTStyleNames(),
              (QStringList{"全預設", "黑底", "經典", "自訂一", "自訂二", "自訂三"}));
}

// Stored colours keep red in the lowest byte, so 0x123456 is drawn with red 0x56, green 0x34 and
// blue 0x12. The system colours hold no such parts and are looked up in the application's palette.
TEST(QTColorTest, StoredValuesAsQtColours)
{
    ASSERT_TRUE(EnsureTestApp());
    const QPalette palette = QGuiApplication::palette();
    const struct {
        TColor stored;
        QColor drawn;
    } cases[] = {
        {0x0000FF, QColor(255, 0, 0)},
        {0x123456, QColor(0x56, 0x34, 0x12)},
        {0xFFFFFF, QColor(255, 255, 255)},
        {clBtnFace, palette.color(QPalette::Button)},
        {clWindow, palette.color(QPalette::Base)},
        {clWindowText, palette.color(QPalette::Text)},
    };
    for (const auto& c : cases) EXPECT_EQ(ToQColor(c.stored), c.drawn) << std::hex << c.stored;
}
