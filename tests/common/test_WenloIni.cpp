/*
 * Tests an INI file class that loads the whole file into memory, answers reads from there and
 * writes the file on SaveToFile, or after each change in direct-write mode. A test copies a
 * fixture or writes exact bytes into a temporary folder, opens a TWenloIni on it, and compares
 * values, Changed and the bytes on disk. Opening a second object on the same file shows what was
 * really saved. The later tests need no fixture and check how numbers, times, colours and fonts
 * turn into value texts and back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

#include "common/WenloIni.h"
#include "tests/support/TestSupport.h"

namespace {

// QEL_TEST_DATA must be defined as a string literal, as it is joined to "/ini/" at compile time.
// The final slash lets a fixture name be appended directly.
const QString IniData = QStringLiteral(QEL_TEST_DATA "/ini/");

// Gives an empty array both for an empty file and for one that cannot be opened, so a test that
// expects an empty file may also need to check that it exists.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    // The file is flushed and closed when f goes out of scope, so a TWenloIni opened after this
    // call sees all the bytes.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A copy of a fixture in a scratch folder, so saving does not touch the tree.
class IniFixture : public ::testing::Test {
protected:
    QString copy(const QString& fixture, const QString& as = QStringLiteral("settings.ini"))
    {
        const QString path = dir.filePath(as);
        // QFile::copy refuses to overwrite, so a file of that name has to go first.
        QFile::remove(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(QFile::copy(IniData + fixture, path));
        return path;
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Deletes itself with its contents after each test, since every test gets a new fixture
    // object.
    QTemporaryDir dir;
};

} // namespace

// ---- Loading and saving the three encodings --------------------------------

class IniEncodings : public IniFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(IniEncodings, LoadsAndSavesBackInCodePage950)
{
    const QString file = copy(QString::fromLatin1(GetParam()));
    TWenloIni ini(file);
    // Loading alone does not count as a change, even though saving may alter the file's encoding.
    EXPECT_FALSE(ini.Changed());

    EXPECT_EQ(ini.ReadString("Main", "Name", "x"), QStringLiteral("台北市"));
    EXPECT_EQ(ini.ReadString("Main", "Path", "x"), QStringLiteral("C:\\QEL\\User"));
    // Tabs beside "=" are kept on both sides: one ends the key and the other starts the value.
    EXPECT_EQ(ini.ReadString("Main", "Key\t", "x"), QStringLiteral("\ttabbed"));
    // The line is split at its first "=", and the others belong to the value.
    EXPECT_EQ(ini.ReadString("Main", "Formula", "x"), QStringLiteral("a=b=c"));
    // A key that is there with nothing after "=" gives an empty text, not the default.
    EXPECT_EQ(ini.ReadString("Main", "Empty", "x"), QString());
    EXPECT_EQ(ini.ReadString("MAIN", "name", "x"), QStringLiteral("台北市"));
    // A line without "=" is kept but never found as a key.
    EXPECT_EQ(ini.ReadString("Main", "NoEquals line", "x"), QStringLiteral("x"));
    // Duplicate sections and keys: the first wins.
    EXPECT_EQ(ini.ReadString("Main", "Other", "x"), QStringLiteral("x"));
    // Inner blanks of a section name belong to it.
    EXPECT_EQ(ini.ReadString(" Spaced Name ", "A", "x"), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString("Spaced Name", "A", "x"), QStringLiteral("x"));
    // Lines before the first section are gone.
    EXPECT_EQ(ini.ReadString("", "orphan", "x"), QStringLiteral("x"));

    QStringList sections;
    ini.ReadSections(&sections);
    // Both [Main] sections are listed, in file order, although reads reach only the first.
    EXPECT_EQ(sections, (QStringList{"Main", " Spaced Name ", "Main", "Fonts"}));
    QStringList keys;
    ini.ReadSection("Main", &keys);
    // Listing shows each line, not just those a read can find: the line without "=" appears as an
    // empty name, and the second Name is repeated.
    EXPECT_EQ(keys, (QStringList{"Name", "Path", "Key\t", "Empty", "Formula", "", "Name"}));

    ini.SaveToFile();
    // Nothing was written to the object, so SaveToFile must save even while Changed is false. All
    // three fixtures have to end as the same bytes.
    EXPECT_EQ(ReadAll(file), ReadAll(IniData + "expected.ini"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IniEncodings, ::testing::Values("cp950.ini", "utf8bom.ini", "utf16bom.ini"));

TEST_F(IniFixture, ContentOutsideCodePage950IsSavedAsUtf8WithMark)
{
    const QString file = copy("korean_utf8bom.ini");
    TWenloIni ini(file);
    EXPECT_EQ(ini.ReadString("User", "Name", ""), QStringLiteral("한국"));
    ini.SaveToFile();
    EXPECT_EQ(ReadAll(file), ReadAll(IniData + "korean_expected.ini"));

    // Reading the file again shows that the mark makes the loader take it as UTF-8, also for 台北,
    // which code page 950 could have held.
    TWenloIni again(file);
    EXPECT_EQ(again.ReadString("User", "Name", ""), QStringLiteral("한국"));
    EXPECT_EQ(again.ReadString("User", "City", ""), QStringLiteral("台北"));
}

TEST_F(IniFixture, WrittenValueOutsideCodePage950SurvivesASave)
{
    TWenloIni ini(path("new.ini"));
    ini.WriteString("User", "Name", QStringLiteral("Zoë"));
    ini.SaveToFile();
    // These three bytes are the UTF-8 mark. The single ë, which code page 950 lacks, is enough to
    // switch the whole file to UTF-8.
    EXPECT_TRUE(ReadAll(path("new.ini")).startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(TWenloIni(path("new.ini")).ReadString("User", "Name", ""), QStringLiteral("Zoë"));
}

TEST_F(IniFixture, UnpairedSurrogatesOfUtf16ReadAsReplacementAndSaveBackTheSame)
{
    // "[S]", then A=<lone high><pair><lone low>, in both byte orders.
    const char16_t units[] = {u'[', u'S', u']', u'\r', u'\n', u'A', u'=', 0xD800, u'x', 0xD83D, 0xDE00, 0xDC00};
    // The units D83D DE00 form a valid pair: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. The lone
    // D800 before "x" and the lone DC00 at the end each become U+FFFD.
    const QString expected = QStringLiteral("\uFFFDx\U0001F600\uFFFD");
    for (const bool bigEndian : {false, true}) {
        QByteArray bytes(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
        for (char16_t u : units) {
            // Each unit is split by hand, so the bytes do not depend on the machine's own order:
            // "A" is 00 41 in big-endian and 41 00 in little-endian.
            const char hi = char(u >> 8), lo = char(u & 0xFF);
            bytes.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
        }
        const QString file = path("surrogates.ini");
        WriteAll(file, bytes);
        TWenloIni ini(file);
        EXPECT_EQ(ini.ReadString("S", "A", ""), expected) << bigEndian;
        ini.SaveToFile();
        EXPECT_EQ(TWenloIni(file).ReadString("S", "A", ""), expected) << bigEndian;
    }
}

TEST_F(IniFixture, TrimsBlanksAndControlCharactersButOnlySpacesBesideEquals)
{
    const QString file = path("t.ini");
    // The blank after each \x escape also ends it; "\x03a" would be the single byte 3A. The key
    // line is first trimmed to "a  = b c", and then the spaces around "=" go, which leaves "a" and
    // "b c".
    WriteAll(file, QByteArray("\x01 [S] \x02\r\n\x03 a  = b c \x1f\r\nd\t= e\r\n"));
    TWenloIni ini(file);
    EXPECT_EQ(ini.ReadString("S", "a", "x"), QStringLiteral("b c"));
    // The tab before "=" is not removed, so the key is "d" with a tab, and plain "d" is not found.
    EXPECT_EQ(ini.ReadString("S", "d\t", "x"), QStringLiteral("e"));
    EXPECT_EQ(ini.ReadString("S", "d", "x"), QStringLiteral("x"));
}

TEST_F(IniFixture, MissingFileStartsEmptyAndIsNotCreated)
{
    TWenloIni ini(path("none.ini"));
    EXPECT_FALSE(ini.Changed());
    EXPECT_EQ(ini.ReadInteger("A", "B", 7), 7);
    EXPECT_FALSE(QFile::exists(path("none.ini")));
}

TEST_F(IniFixture, EmptyObjectSavesAnEmptyFile)
{
    TWenloIni ini(path("empty.ini"));
    ini.SaveToFile();
    EXPECT_TRUE(QFile::exists(path("empty.ini")));
    EXPECT_TRUE(ReadAll(path("empty.ini")).isEmpty());
}

TEST_F(IniFixture, FileNameIsExpandedOnceAgainstTheCurrentFolder)
{
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    TWenloIni ini("rel.ini");
    // Set back before the save, so the file can only land in the temporary folder if the
    // constructor already made the name absolute. The current folder belongs to the whole process,
    // so later tests need it restored as well.
    QDir::setCurrent(old);
    ini.WriteString("S", "K", "V");
    ini.SaveToFile();
    EXPECT_TRUE(QFile::exists(path("rel.ini")));
}

TEST_F(IniFixture, BackslashNamesAndCaseFindTheFile)
{
    QDir(dir.path()).mkdir("user");
    WriteAll(path("user/config.ini"), "[Config]\r\nA=1\r\n");
    // Neither the backslashes nor the case fit the real user/config.ini. The lookup must find it
    // anyway, and FileName then gives the path as it is on disk.
    TWenloIni ini(dir.path() + "\\USER\\Config.INI");
    EXPECT_EQ(ini.ReadInteger("Config", "A", 0), 1);
    EXPECT_EQ(ini.FileName(), path("user/config.ini"));
}

TEST_F(IniFixture, FileThatCannotBeReadRaises)
{
    // A folder of that name exists but cannot be read as a file. That is an error, unlike a
    // missing file, which simply starts empty.
    QDir(dir.path()).mkdir("adir.ini");
    EXPECT_THROW(TWenloIni(path("adir.ini")), EFileError);
}

// ---- Typed reads -------------------------------------------------------------

struct ReadCase {
    const char* text;
    int asInt;
    int asBool;
    double asFloat;
};
// asInt / asBool / asFloat: -99 / -1 / -99.0 mean "the default comes back".
// clang-format off
const ReadCase ReadCases[] = {
    {"", -99, -1, -99.0},        {"abc", -99, -1, -99.0}, {"12", 12, 1, 12.0},
    {"-1", -1, 1, -1.0},         {"0", 0, 0, 0.0},        {"1", 1, 1, 1.0},
    {"2", 2, 1, 2.0},            {"$1F", 31, -1, -99.0},  {"0x10", 16, -1, -99.0},
    {" 7", 7, 1, 7.0},           {"7 ", -99, 1, 7.0},     {"2147483647", 2147483647, 1, 2147483647.0},
    {"2147483648", -99, 1, 2147483648.0}, {"-2147483648", -2147483647 - 1, 1, -2147483648.0},
    {"$FFFFFFFF", -1, -1, -99.0}, {"1.5", -99, 1, 1.5},   {"0.0", -99, 0, 0.0},
    {"1e3", -99, 1, 1000.0},     {"True", -99, 1, -99.0}, {"tRUE", -99, 1, -99.0},
    {"FALSE", -99, 0, -99.0},    {"yes", -99, -1, -99.0}, {"1,5", -99, -1, -99.0},
};
// clang-format on

TEST(IniReads, ConvertTextsOrGiveTheDefault)
{
    QTemporaryDir dir;
    TWenloIni ini(dir.filePath("r.ini"));
    // The three reads accept different texts. "$1F" and "0x10" are integers only, and "7 " with a
    // trailing blank is refused by ReadInteger alone. "$FFFFFFFF" fills 32 bits and reads as -1,
    // but 2147483648 is too large and gives the default. ReadBool takes numbers, with anything but
    // zero as true, and the words true and false in any case.
    for (const ReadCase& c : ReadCases) {
        SCOPED_TRACE(c.text);
        ini.WriteString("S", "K", "placeholder");
        ini.WriteString("S", "K", QString::fromLatin1(c.text));
        // Writing "" to an existing key removes its line, so the write above has just deleted K.
        // This second one finds no K and appends "K=", the empty value the row is about.
        if (*c.text == 0) ini.WriteString("S", "K", ""); // the key without a value
        EXPECT_EQ(ini.ReadInteger("S", "K", -99), c.asInt);
        if (c.asBool < 0) {
            // Asked with both defaults, because one call could not tell a returned default from a
            // value that was read.
            EXPECT_TRUE(ini.ReadBool("S", "K", true));
            EXPECT_FALSE(ini.ReadBool("S", "K", false));
        } else {
            // The default passed in is the opposite of the expected answer, so a read that falls
            // back to it fails: for asBool 1 the default is false.
            EXPECT_EQ(ini.ReadBool("S", "K", c.asBool == 0), c.asBool == 1);
        }
        EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "K", -99.0), c.asFloat);
    }
}

TEST(IniReads, MissingSectionOrKeyGivesTheDefault)
{
    QTemporaryDir dir;
    TWenloIni ini(dir.filePath("r.ini"));
    ini.WriteString("S", "K", "5");
    EXPECT_EQ(ini.ReadString("T", "K", "d"), QStringLiteral("d"));
    EXPECT_EQ(ini.ReadString("S", "L", "d"), QStringLiteral("d"));
    EXPECT_EQ(ini.ReadInteger("S", "L", 3), 3);
    EXPECT_DOUBLE_EQ(ini.ReadTime("S", "L", 1.25), 1.25);
}

TEST(IniReads, LongSectionFindsTheFirstLineOfAKeyThroughWritesAndRemovals)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("long.ini");
    QByteArray text = "[S]\r\n";
    for (int i = 0; i < 20; ++i) text += "k" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    text += "plain\r\nK3=dup\r\n";
    WriteAll(file, text);
    TWenloIni ini(file);
    EXPECT_EQ(ini.ReadString("S", "K3", "d"), QStringLiteral("3"));
    // Removes the line k3=3, the first match. The later line K3=dup then becomes the first and
    // answers for the key, so a lookup must not remember the old place.
    ini.WriteString("S", "k3", "");
    EXPECT_EQ(ini.ReadString("S", "k3", "d"), QStringLiteral("dup"));
    ini.WriteString("S", "New", "x");
    EXPECT_EQ(ini.ReadString("S", "NEW", "d"), QStringLiteral("x"));
    ini.WriteString("S", "K5", "55");
    EXPECT_EQ(ini.ReadString("S", "k5", "d"), QStringLiteral("55"));
    EXPECT_EQ(ini.ReadString("S", "plain", "d"), QStringLiteral("d"));

    // The fifth argument makes names case-sensitive. The first object never saved, so the file
    // still has both k3=3 and K3=dup, and now each is found under its own spelling only.
    TWenloIni exact(file, false, false, false, true);
    EXPECT_EQ(exact.ReadString("S", "K3", "d"), QStringLiteral("dup"));
    EXPECT_EQ(exact.ReadString("S", "k3", "d"), QStringLiteral("3"));
    EXPECT_EQ(exact.ReadString("S", "K4", "d"), QStringLiteral("d"));
}

TEST(IniReads, SectionListsAppendAndIgnoreMissingOrNull)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("l.ini");
    WriteAll(file, "[S]\r\na = 1\r\nplain\r\nb=\r\n");
    TWenloIni ini(file);
    QStringList out{"kept"};
    ini.ReadSectionValues("S", &out);
    // Values are appended after what the list already holds. Spaces around "=" are gone, and the
    // line without "=" appears as a bare "=".
    EXPECT_EQ(out, (QStringList{"kept", "a=1", "=", "b="}));
    ini.ReadSection("missing", &out);
    ini.ReadSectionValues("missing", &out);
    // Still "kept" and the three lines of [S]: a missing section neither adds to the list nor
    // clears it.
    EXPECT_EQ(out.size(), 4);
    // A null list is allowed and ignored.
    ini.ReadSections(nullptr);
    ini.ReadSection("S", nullptr);
}

// ---- Writes ------------------------------------------------------------------

TEST_F(IniFixture, WritesChangeMemoryAndSaveWritesThem)
{
    const QString file = copy("cp950.ini");
    TWenloIni ini(file);
    ini.WriteBool("Main", "On", true);
    ini.WriteBool("Main", "Off", false);
    ini.WriteInteger("New", "Count", -12);
    ini.WriteString("main", "NAME", "Taipei"); // existing key keeps its spelling
    ini.WriteString("Main", "Empty", "");      // removes the line
    ini.WriteString("Main", "Blank", "");      // appends "Blank="
    EXPECT_TRUE(ini.Changed());
    // Read after the writes but before the save. Up to here the changes exist in memory only.
    const QByteArray before = ReadAll(file);
    ini.SaveToFile();
    EXPECT_FALSE(ini.Changed());
    EXPECT_NE(ReadAll(file), before);

    TWenloIni back(file);
    QStringList values;
    back.ReadSectionValues("Main", &values);
    // True is stored as -1 and false as 0. Only the first Name was changed, so the duplicate
    // "Name=second" stays, and new keys go to the end of the section.
    EXPECT_EQ(values, (QStringList{"Name=Taipei", "Path=C:\\QEL\\User", "Key\t=\ttabbed", "Formula=a=b=c", "=",
                                   "Name=second", "On=-1", "Off=0", "Blank="}));
    EXPECT_EQ(back.ReadInteger("New", "Count", 0), -12);
    EXPECT_EQ(back.ReadString("Main", "Blank", "d"), QString());
}

TEST_F(IniFixture, EraseSection)
{
    const QString file = copy("cp950.ini");
    TWenloIni ini(file);
    // Erasing a section that is not there is no change, so the object stays unmodified.
    ini.EraseSection("Nope");
    EXPECT_FALSE(ini.Changed());
    ini.EraseSection("main");
    EXPECT_TRUE(ini.Changed());
    // The second [Main] comes forward.
    EXPECT_EQ(ini.ReadString("Main", "Other", "x"), QStringLiteral("dup section"));
}

TEST_F(IniFixture, DirectWriteSavesEveryWrite)
{
    const QString file = path("dw.ini");
    // The fourth argument turns on direct writing.
    TWenloIni ini(file, false, false, true);
    EXPECT_TRUE(ini.DirectWriteFile());
    ini.WriteString("S", "A", "1");
    // The write has already been saved, so nothing is pending, though SaveToFile was never called.
    EXPECT_FALSE(ini.Changed());
    EXPECT_EQ(ReadAll(file), QByteArray("[S]\r\nA=1\r\n"));
    ini.EraseSection("S");
    EXPECT_EQ(ReadAll(file), QByteArray());
}

TEST_F(IniFixture, FailedSaveRaisesAndKeepsTheOldFileWhole)
{
    const QString file = copy("cp950.ini");
    const QByteArray old = ReadAll(file);
    TWenloIni ini(file);
    // Each line takes at least 47 bytes with its line end, so the 200 lines need at least 9400,
    // far over the limit of 1024 set below.
    for (int i = 0; i < 200; ++i) ini.WriteString("Big", QString("Key%1").arg(i), QString(40, u'x'));
    {
        // The limit lasts for this block only, so the same object can save successfully
        // afterwards.
        FileSizeLimit limit(1024);
        EXPECT_THROW(ini.SaveToFile(), EFileError);
    }
    // A failed save must leave the changes marked as pending; the retry below then writes them
    // all.
    EXPECT_TRUE(ini.Changed());
    EXPECT_EQ(ReadAll(file), old);
    ini.SaveToFile();
    EXPECT_EQ(TWenloIni(file).ReadString("Big", "Key199", ""), QString(40, u'x'));
}

TEST_F(IniFixture, SaveIntoMissingFolderRaises)
{
    TWenloIni ini(path("no/such/folder/x.ini"));
    ini.WriteString("S", "K", "V");
    // Opening with a missing folder is fine. The error comes on saving, which does not create the
    // folder.
    EXPECT_THROW(ini.SaveToFile(), EFileError);
    EXPECT_TRUE(ini.Changed());
}

TEST(IniSorted, SortedSectionListDropsASecondSectionOfTheSameName)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("s.ini");
    WriteAll(file, "[b]\r\nx=1\r\n[a]\r\ny=2\r\n[B]\r\nz=3\r\n");
    // The third argument sorts the sections. [B] equals [b] without regard to case, so the later
    // one is dropped together with its key z.
    TWenloIni ini(file, false, true);
    QStringList names;
    ini.ReadSections(&names);
    EXPECT_EQ(names, (QStringList{"a", "b"}));
    EXPECT_EQ(ini.ReadString("B", "z", "gone"), QStringLiteral("gone"));
}

// ---- Value texts -------------------------------------------------------------

TEST(IniValues, FloatTextIsShortestWithFifteenDigits)
{
    // clang-format off
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"}, {0.1, "0.1"}, {100.0, "100"}, {-0.5, "-0.5"}, {1.0 / 3, "0.333333333333333"},
        {0.0001, "0.0001"}, {0.00001, "1E-5"}, {1.5e-6, "1.5E-6"}, {1e20, "1E20"},
        {123456789012345.0, "123456789012345"}, {1234567890123456.0, "1.23456789012346E15"},
        {16500.25, "16500.25"},
    };
    // clang-format on
    QTemporaryDir dir;
    TWenloIni ini(dir.filePath("f.ini"));
    // Up to 15 digits are written out plainly, and a longer number is rounded and gets an
    // exponent: 1234567890123456 becomes 1.23456789012346E15. On the small side 0.0001 stays
    // plain, while 0.00001 turns into 1E-5.
    for (const auto& [v, text] : cases) {
        EXPECT_EQ(TWenloIni::FloatToStr(v), QString::fromLatin1(text)) << v;
        ini.WriteFloat("S", "F", v);
        // Compared with the parsed text and not with v, because 15 digits do not always bring back
        // the same double, as with 1.0 / 3.
        EXPECT_EQ(ini.ReadFloat("S", "F", -1.0), TWenloIni::FloatToStr(v).toDouble());
    }
}

TEST(IniValues, TimeRoundTripsToTheSecond)
{
    QTemporaryDir dir;
    TWenloIni ini(dir.filePath("t.ini"));
    const TDateTime dt = EncodeDate(2026, 12, 14) + EncodeTime(8, 45, 3, 0);
    ini.WriteTime("S", "T", dt);
    EXPECT_EQ(ini.ReadString("S", "T", ""), QStringLiteral("2026/12/14 08:45:03"));
    // The unit is a day, so 1e-9 is less than a tenth of a millisecond, while an error of one
    // second would be about 1.2e-5.
    EXPECT_NEAR(ini.ReadTime("S", "T", 0), dt, 1e-9);
    // A time of midnight is left out of the text, so only the date is written.
    ini.WriteTime("S", "T", EncodeDate(2026, 1, 2));
    EXPECT_EQ(ini.ReadString("S", "T", ""), QStringLiteral("2026/01/02"));
    // Has the right form but is no real date, so the default comes back.
    ini.WriteString("S", "T", "2026/02/30");
    EXPECT_EQ(ini.ReadTime("S", "T", 5.0), 5.0);
}

// Accepts a colour name in any case, or "$" with one to eight hex digits. Other texts give 0, such
// as nine digits, a number without "$" or a name after a blank, so a caller cannot tell a bad text
// from the colour 0.
TEST(IniValues, StrToColor)
{
    // clang-format off
    const std::pair<const char*, TColor> cases[] = {
        {"clRed", clRed}, {"CLRED", clRed}, {"clWindowText", clWindowText}, {"clNone", clNone},
        {"$00123456", 0x00123456}, {"$123", 0x123}, {"$FFFFFFFF", 0xFFFFFFFF}, {"$00abcdef", 0x00ABCDEF},
        {"$", 0}, {"$G1", 0}, {"$123456789", 0}, {"123", 0}, {"", 0}, {"red", 0}, {" clRed", 0},
    };
    // clang-format on
    for (const auto& [text, value] : cases) EXPECT_EQ(TWenloIni::StrToColor(text), value) << text;
    // A known colour is written by name and another as "$" with eight upper-case digits, both of
    // which StrToColor reads back.
    EXPECT_EQ(ColorToString(clRed), QStringLiteral("clRed"));
    EXPECT_EQ(ColorToString(0x00123456), QStringLiteral("$00123456"));
    EXPECT_EQ(ColorToString(0xABCDEF), QStringLiteral("$00ABCDEF"));
}

TEST(IniValues, FontsRoundTripWithTheirColour)
{
    QTemporaryDir dir;
    TWenloIni ini(dir.filePath("font.ini"));
    TFont f;
    f.Name = QStringLiteral("新細明體");
    f.Size = 12;
    f.Color = 0x00123456;
    f.Bold = true;
    f.Underline = true;
    ini.WriteFont("S", "F", f);
    // The fields are name, size, colour and four flags, of which the first is bold, the third
    // underline and the fourth strike-out.
    EXPECT_EQ(ini.ReadString("S", "F", ""), QStringLiteral("新細明體,12,$00123456,1,0,1,0"));
    // With no default given, a failed read would return nothing and could not equal f by chance.
    EXPECT_EQ(ini.ReadFont("S", "F", std::nullopt), f);
    f.Color = clBlue;
    f.StrikeOut = true;
    ini.WriteFont("S", "F", f);
    EXPECT_EQ(ini.ReadString("S", "F", ""), QStringLiteral("新細明體,12,clBlue,1,0,1,1"));
    EXPECT_EQ(ini.ReadFont("S", "F", std::nullopt), f);
}

TEST(IniValues, FontFieldsCountOnlyWhenACommaFollows)
{
    QTemporaryDir dir;
    TWenloIni ini(dir.filePath("font.ini"));
    TFont fallback;
    fallback.Name = "fallback";

    struct Case {
        const char* text;
        // When set, the whole fallback font must come back, and the fields below are not looked
        // at.
        bool isDefault;
        const char* name;
        int size;
        TColor color;
        bool bold;
    };
    // A field is used only if a comma ends it. In "Arial,12" the size has none, so the default
    // size stays; "Arial,12,clRed,1" uses the colour but not the bold flag, which needs the comma
    // of the next row. A name without a comma, or a size that is not a number, gives up the whole
    // font.
    const Case cases[] = {
        {"Arial,12", false, "Arial", TFont::DefaultSize, clWindowText, false},
        {"Arial,12,clRed", false, "Arial", 12, clWindowText, false},
        {"Arial,12,clRed,1", false, "Arial", 12, clRed, false},
        {"Arial,12,clRed,1,", false, "Arial", 12, clRed, true},
        {"Arial,big,clRed,1,0,0,0", true, "", 0, 0, false},
        {"Arial", true, "", 0, 0, false},
        {",,", true, "", 0, 0, false}, // an empty size is not an integer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ini.WriteString("S", "F", "x");
        ini.WriteString("S", "F", QString::fromUtf8(c.text));
        const std::optional<TFont> got = ini.ReadFont("S", "F", fallback);
        ASSERT_TRUE(got.has_value());
        if (c.isDefault) {
            EXPECT_EQ(*got, fallback);
            continue;
        }
        EXPECT_EQ(got->Name, QString::fromUtf8(c.name));
        EXPECT_EQ(got->Size, c.size);
        EXPECT_EQ(got->Color, c.color);
        EXPECT_EQ(got->Bold, c.bold);
    }
    // Without a fallback, a missing key or section gives an empty optional and not a font with
    // default fields.
    EXPECT_FALSE(ini.ReadFont("S", "missing", std::nullopt).has_value());
    EXPECT_FALSE(ini.ReadFont("None", "F", std::nullopt).has_value());
}
