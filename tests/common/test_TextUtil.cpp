/*
 * Tests the shared text, rounding, encoding, display, socket, process and file helpers, largely
 * from tables: a test lists inputs with expected results, and a loop calls the helper and prints
 * the input of a row that fails. Literals pass through U as UTF-8, and ToAnsi turns them into code
 * page bytes where a helper counts bytes instead of characters. The tests do not depend on each
 * other. The one that flips the global display language puts the old value back, and the file test
 * works in a temporary folder.
 */
#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <unistd.h>
#include "common/AnsiCodec.h"
#include "common/Errors.h"
#include "common/TextUtil.h"
#include "common/net/Download.h"
#include "common/SysInfo.h"

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }
} // namespace

TEST(PubLibText, FixWidthAKeepsByteWidthAndWholeBig5Characters)
{
    struct Row {
        const char* text;
        int n;
        // Bytes, not text, because the width is counted in code page bytes: 中文 is two characters
        // but four bytes.
        QByteArray want;
    };
    const Row rows[] = {
        {"AB", 5, "AB   "},
        {"ABCDEFG", 3, "ABC"},
        {"", 2, "  "},
        {"AB", 0, ""},
        {"中文", 4, ToAnsi(U("中文"))},
        {"AB中", 3, "AB "}, // would cut 中 in half: blank instead
        {"中文", 3, ToAnsi(U("中")) + " "},
        {"A中文", 3, ToAnsi(U("A中"))},
        {"功功", 3, ToAnsi(U("功")) + " "}, // trail byte 0x5C looks like ASCII
        {"A功B", 4, ToAnsi(U("A功B"))},
    };
    for (const Row& r : rows) {
        const QByteArray got = FixWidthA(ToAnsi(U(r.text)), r.n);
        EXPECT_EQ(got, r.want) << r.text << " " << r.n;
        // The result has exactly n bytes in every row, so a column keeps its place even when half
        // a character had to become a blank.
        EXPECT_EQ(got.size(), r.n);
        // A lead byte left without its trail byte would decode to U+FFFD, so this catches a
        // character cut in half.
        EXPECT_FALSE(FromAnsi(got).contains(QChar(0xFFFD))) << r.text;
    }
}

TEST(PubLibText, FixWidthPadsAndCuts)
{
    // FixWidth counts characters where FixWidthA counts bytes, so 中文 cut to width 1 below still
    // gives a whole 中.
    EXPECT_EQ(FixWidth(U("abc"), 2), "ab");
    EXPECT_EQ(FixWidth(U("a"), 3), "a  ");
    EXPECT_EQ(FixWidth(U("中文"), 1), U("中"));
    EXPECT_EQ(PadLeft(U("7"), 3, QLatin1Char('0')), "007");
    // Padding only lengthens: "1234" is already past width 3 and comes back whole, whereas
    // FixWidth would cut it.
    EXPECT_EQ(PadLeft(U("1234"), 3, QLatin1Char('0')), "1234");
    EXPECT_EQ(PadRight(U("7"), 3, QLatin1Char('*')), "7**");
    EXPECT_EQ(PadRight(U("1234"), 3, QLatin1Char('*')), "1234");
    QByteArray b("abcdef");
    CutHeadA(b, 2);
    EXPECT_EQ(b, "cdef");
    CutHeadA(b, 0);
    EXPECT_EQ(b, "cdef");
    // Four bytes are left here, so a count of 10 empties the array instead of reading past its
    // end.
    CutHeadA(b, 10);
    EXPECT_EQ(b, "");
}

TEST(PubLibText, GetFieldTable)
{
    struct Row {
        const char* sep;
        const char* text;
        int n;
        const char* want;
    };
    // Fields count from 1, and two separators in a row enclose an empty field: "a,,c" has "" as
    // field 2 and "c" as field 3. Numbers of 0, below 0 or past the last field also give "", so a
    // caller cannot tell an absent field from an empty one.
    const Row rows[] = {
        {"||", "a||b||c", 1, "a"}, {"||", "a||b||c", 2, "b"}, {"||", "a||b||c", 3, "c"}, {"||", "a||b||c", 4, ""},
        {",", "a,,c", 2, ""},      {",", "a,,c", 3, "c"},     {",", "a,b", 3, ""},       {",", "a,b", 0, ""},
        {",", "a,b", -1, ""},      {",", "", 1, ""},          {",", "abc", 1, "abc"},    {",", ",x", 1, ""},
        {",", ",x", 2, "x"},       {"|", "中|文", 2, "文"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GetField(U(r.sep), U(r.text), r.n), U(r.want)) << r.sep << " " << r.text << " " << r.n;
}

TEST(PubLibText, PosNTable)
{
    struct Row {
        const char* sep;
        const char* text;
        int n;
        // The 1-based position where the nth separator starts, or 0 if there is none. In "a||b||c"
        // the first "||" fills places 2 and 3 and b is at 4, so the second starts at 5.
        int want;
    };
    const Row rows[] = {
        {",", "a,b,c", 1, 2}, {",", "a,b,c", 2, 4}, {",", "a,b,c", 3, 0},
        {",", "a,b,c", 0, 0}, {",", "", 1, 0},      {"||", "a||b||c", 2, 5},
    };
    for (const Row& r : rows) EXPECT_EQ(PosN(U(r.sep), U(r.text), r.n), r.want) << r.text << " " << r.n;
}

TEST(PubLibText, GetWordTable)
{
    struct Row {
        const char* text;
        int n;
        const char* want;
    };
    // Unlike GetField, a run of blanks or tabs separates only once: "ab  cd" has "cd" as word 2. A
    // leading blank still ends an empty first word, so in " ab" word 1 is "" and word 2 is "ab".
    const Row rows[] = {
        {"ab cd", 1, "ab"}, {"ab cd", 2, "cd"}, {"ab  cd", 2, "cd"}, {"ab\t cd", 2, "cd"}, {" ab", 1, ""},
        {" ab", 2, "ab"},   {"ab cd", 3, ""},   {"ab", 0, ""},       {"", 1, ""},          {"ab cd ", 2, "cd"},
    };
    for (const Row& r : rows) EXPECT_EQ(GetWord(U(r.text), r.n), U(r.want)) << r.text << " " << r.n;
}

TEST(PubLibText, SharedTailSharesUntilEitherIsWritten)
{
    for (qsizetype from : {qsizetype(-3), qsizetype(0), qsizetype(2), qsizetype(9), qsizetype(10), qsizetype(99)}) {
        QString whole = QStringLiteral("5311234567");
        // A QStringLiteral refers to static data. Detaching gives whole an allocated buffer, so
        // the test is about sharing a block that has holders.
        whole.detach();
        QString tail = SharedTail(whole, from);
        // A start outside the text is moved to the nearer end: -3 acts as 0, and 99 acts as 10,
        // which gives an empty tail.
        const qsizetype at = std::clamp<qsizetype>(from, 0, 10);
        EXPECT_EQ(tail, whole.mid(at)) << from;
        // Equal addresses prove that the tail points into whole's own buffer and that nothing was
        // copied.
        EXPECT_EQ(tail.constData(), whole.constData() + at) << from;
        EXPECT_EQ(tail.constData()[tail.size()], QChar(0)) << from; // ends where whole does

        QString other = tail;
        tail.append(u'X'); // the tail's own copy; whole and its other holder unchanged
        EXPECT_EQ(whole, QStringLiteral("5311234567"));
        EXPECT_EQ(other, whole.mid(at));
        EXPECT_EQ(tail, whole.mid(at) + u'X');

        whole[0] = u'9'; // whole's own copy; the other holder keeps the old text
        EXPECT_EQ(other, QStringLiteral("5311234567").mid(at));
        whole.clear(); // the last holder of the first text keeps it readable
        EXPECT_EQ(other, QStringLiteral("5311234567").mid(at));
        // other is now the only holder left, and its text may begin partway into the block. The
        // new character must still land directly before that text.
        other.prepend(u'<');
        EXPECT_EQ(other, u'<' + QStringLiteral("5311234567").mid(at));
    }
    EXPECT_TRUE(SharedTail(QString(), 0).isEmpty());
}

TEST(PubLibText, IIfPicksOne)
{
    EXPECT_EQ(IIf(true, 1, 2), 1);
    EXPECT_EQ(IIf(false, U("a"), U("b")), "b");
    EXPECT_EQ(IIf(true, "yes", "no"), "yes");
}

TEST(PubLibText, YYYYMMDDToDate)
{
    // Each part is read on its own. An unreadable or absent year becomes 1900, and an unreadable
    // or absent month or day becomes 1, so "202612" is 1 December 2026.
    EXPECT_DOUBLE_EQ(YYYYMMDDToDate(U("20260301")), EncodeDate(2026, 3, 1));
    EXPECT_DOUBLE_EQ(YYYYMMDDToDate(U("xxxx0301")), EncodeDate(1900, 3, 1));
    EXPECT_DOUBLE_EQ(YYYYMMDDToDate(U("2026xx05")), EncodeDate(2026, 1, 5));
    EXPECT_DOUBLE_EQ(YYYYMMDDToDate(U("202612")), EncodeDate(2026, 12, 1));
    EXPECT_DOUBLE_EQ(YYYYMMDDToDate(QString()), EncodeDate(1900, 1, 1));
    // Month 13 and 30 February do read as numbers, so no default steps in and the impossible date
    // raises.
    EXPECT_THROW(YYYYMMDDToDate(U("20261301")), EConvertError);
    EXPECT_THROW(YYYYMMDDToDate(U("20260230")), EConvertError);
}

TEST(PubLibRounding, Table)
{
    struct Row {
        double x;
        int64_t want;
    };
    // Halves go away from zero, on the negative side too: -2.5 gives -3 and -0.5 gives -1, while
    // -0.4 gives 0. The last row needs a result wider than 32 bits.
    const Row rows[] = {{2.5, 3}, {3.5, 4},  {-2.5, -3}, {2.49999, 2},
                        {0.0, 0}, {-0.4, 0}, {-0.5, -1}, {1e12 + 0.5, 1000000000001}};
    for (const Row& r : rows) EXPECT_EQ(RoundHalfUp(r.x), r.want) << r.x;
    // The first argument is the number of decimals. The double nearest to 1.005 lies slightly
    // below it, so scaling by 100 and rounding plainly would give 1.00; the helper must make up
    // for that.
    EXPECT_DOUBLE_EQ(RoundDecimals(2, 1.005), 1.01);
    EXPECT_DOUBLE_EQ(RoundDecimals(0, 2.5), 3.0);
    EXPECT_DOUBLE_EQ(RoundDecimals(1, -1.25), -1.3);
    EXPECT_DOUBLE_EQ(RoundDecimals(2, 1.004), 1.0);
}

TEST(PubLibEncoding, UrlEncodeTable)
{
    struct Row {
        const char* text;
        const char* want;
    };
    // The hex number is the character's Unicode value, not its UTF-8 bytes: é gives %E9, and 中
    // gives %4E2D, which a usual URL decoder would read as "N2D". Digits are encoded too, a blank
    // becomes "+", and the marks in the third row stay as they are.
    const Row rows[] = {
        {"a b+1", "a+b%2B%31"},
        {"x=y&z", "x=y&z"},
        {"#$&*-./:=?@_", "#$&*-./:=?@_"},
        {",", "%2C"},
        {"\x01", "%01"},
        {"~", "%7E"},
        {"é", "%E9"},
        {"中", "%4E2D"},
        {"\xC4\x80", "%100"},
        {"AZaz09", "AZaz%30%39"},
    };
    for (const Row& r : rows) EXPECT_EQ(UrlEncode(U(r.text)), U(r.want)) << r.text;
}

TEST(PubLibEncoding, XmlEscapeAndMd5)
{
    EXPECT_EQ(XmlEscape(U("<a&b>")), "&lt;a&amp;b&gt;");
    EXPECT_EQ(XmlEscape(U("\"'")), "&quot;&apos;");
    // The "&" of an existing entity is escaped again, so a text must pass through XmlEscape only
    // once.
    EXPECT_EQ(XmlEscape(U("&lt;")), "&amp;lt;");
    // The digest is in lower-case hex. Both samples are empty or ASCII, so they do not fix how
    // other characters become bytes.
    EXPECT_EQ(MD5Hex(QString()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5Hex(U("abc")), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(PubLibEncoding, EscapeControlsTable)
{
    const struct Row {
        // A QString rather than a C string, because one row contains a NUL, which would end a C
        // string early.
        QString text;
        const char* want;
    } rows[] = {
        {U("plain 委託"), "plain 委託"},
        {QString(), ""},
        {U("a\r\nb"), "a\\r\\nb"},
        {U("\tx"), "\\tx"},
        {QString(QChar(0)) + U("\x01\x1f\x7f"), "\\x00\\x01\\x1F\\x7F"},
        {U("C:\\dir"), "C:\\\\dir"},
        // A backslash in the text is doubled: "\\r" there never reads as a CR.
        {U("\\r"), "\\\\r"},
        {U("~ \u00a0"), "~ \u00a0"},
    };
    for (const Row& r : rows) {
        const QString got = EscapeControls(r.text);
        EXPECT_EQ(got, QString::fromUtf8(r.want)) << r.want;
        for (QChar c : got) EXPECT_FALSE(c.unicode() < 0x20 || c.unicode() == 0x7F) << r.want;
    }
}

TEST(PubLibEncoding, EscapeControlsAtEveryPlaceOfALongText)
{
    // What each unit becomes, one at a time.
    auto escaped = [](QChar c) {
        // CR, LF and tab are also below 0x20, so their short forms must be picked before the hex
        // branch gets to see them.
        switch (c.unicode()) {
        case u'\\': return QStringLiteral("\\\\");
        case u'\r': return QStringLiteral("\\r");
        case u'\n': return QStringLiteral("\\n");
        case u'\t': return QStringLiteral("\\t");
        default: break;
        }
        // Only the digits are raised to upper case and padded, so the "x" stays small: 0x1F gives
        // \x1F and 0x01 gives \x01.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        return QString(c);
    };
    const QString base = U("plain 委託 text of twenty-four");
    // Units above ASCII that must stay as they are, and every kind that changes.
    const char16_t odd[] = {0x00, 0x01, 0x1F, 0x7F, u'\\', u'\r', u'\n', u'\t', 0x20, 0x80, 0x7E, 0x8000, 0xFFFF, 0x3000};
    // Each of the 14 units is tried at all 28 places of base, since a scan that takes several
    // units at once could fail at some offsets only. 0x8000 and 0xFFFF are negative as signed
    // 16-bit numbers, so a signed compare with 0x20 would take them for controls.
    for (char16_t c : odd) {
        for (qsizetype at = 0; at < base.size(); ++at) {
            QString text = base;
            text[at] = QChar(c);
            QString want;
            for (QChar u : text) want += escaped(u);
            EXPECT_EQ(EscapeControls(text), want) << int(c) << " at " << at;
        }
    }
}

TEST(PubLibDisplay, SimplifiedChineseKeepsLength)
{
    const QString trad = U("臺灣發展 ABC 國語123");
    const QString simp = ToSimplifiedChinese(trad);
    EXPECT_EQ(simp, U("台湾发展 ABC 国语123"));
    EXPECT_EQ(simp.size(), trad.size());
    // Phrase rules would turn some pairs into words of another length; char by char never does.
    for (const char* s : {"乾隆皇帝", "頭髮", "著作權", "𠀋臺"}) {
        const QString t = U(s);
        // Sizes are in UTF-16 units: 𠀋 lies outside the basic plane and counts as two, which must
        // both survive.
        EXPECT_EQ(ToSimplifiedChinese(t).size(), t.size()) << s;
    }

    // The language flag is global. EXPECT failures do not leave the test, so the old value is
    // restored even after a mismatch.
    const bool old = GetIsCHT();
    SetIsCHT(true);
    EXPECT_EQ(DispStr(trad), trad);
    SetIsCHT(false);
    EXPECT_EQ(DispStr(trad), simp);
    SetIsCHT(old);
}

TEST(PubLibNet, HostNamesAndSocketTargets)
{
    EXPECT_FALSE(IsHostName(U("10.1.2.3")));
    // Whatever is not exactly a dotted address counts as a name, including an empty text and,
    // below, an address with a blank before it.
    EXPECT_TRUE(IsHostName(QString()));
    EXPECT_TRUE(IsHostName(U("gw.example")));
    EXPECT_TRUE(IsHostName(U(" 10.1.2.3")));

    TSocketTarget s;
    EXPECT_FALSE(SocketHasTarget(s));
    SetSocketTarget(s, U("gw.example"));
    EXPECT_EQ(s.Host, "gw.example");
    EXPECT_FALSE(SocketHasTarget(s)); // no port yet
    s.Port = 8000;
    EXPECT_TRUE(SocketHasTarget(s));
    // Setting an address must clear Host; a name left over from the earlier call could otherwise
    // still be the one connected to.
    SetSocketTarget(s, U("10.1.2.3"));
    EXPECT_EQ(s.Address, "10.1.2.3");
    EXPECT_EQ(s.Host, "");
    EXPECT_EQ(s.ConnectName(), "10.1.2.3");
    SetSocketTarget(s, U("  "));
    EXPECT_FALSE(SocketHasTarget(s));

    const QByteArray ip = GetLocalIP();
    // A machine may have no address to report. The result is then empty and there is nothing to
    // check.
    if (!ip.isEmpty()) {
        EXPECT_TRUE(QRegularExpression(U("^\\d{1,3}(\\.\\d{1,3}){3}$")).match(QString::fromLatin1(ip)).hasMatch())
            << ip.constData();
        EXPECT_FALSE(ip.startsWith("127.")) << ip.constData();
    }
}

TEST(PubLibProcess, NameAndWorkingSet)
{
    // This is the name of the test program itself, so renaming its build target makes this line
    // fail.
    EXPECT_EQ(GetProcessName(getpid()), "test_common");
    EXPECT_EQ(GetProcessName(0), "");
    // Far above the highest process number Linux gives out, so no such process can exist.
    EXPECT_EQ(GetProcessName(999999999), "");
    EXPECT_GT(GetWorkingSetSize(), 0);
}

TEST(PubLibFiles, PurgeOldFiles)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QDateTime now = QDateTime::currentDateTime();
    // Makes a one-byte file whose last change lies ageSecs before now. The flush comes first
    // because data written after setFileTime would move the time back to the present. A failing
    // ASSERT_TRUE leaves only this lambda, not the test.
    auto make = [&](const QString& name, qint64 ageSecs) {
        QFile f(tmp.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write("x");
        f.flush();
        ASSERT_TRUE(f.setFileTime(now.addSecs(-ageSecs), QFileDevice::FileModificationTime));
    };
    const qint64 day = 86400;
    QDir(tmp.path()).mkdir(U("sub"));
    make(U("old.log"), 8 * day);
    make(U("noext"), 8 * day);
    make(U("Keep.LOG"), 8 * day);
    // Ten minutes short of seven days, so the time the test itself takes cannot push the file over
    // the limit.
    make(U("young.log"), 7 * day - 600);
    make(U(".hidden"), 8 * day);
    make(U("sub/deep.log"), 8 * day);

    // The last argument is a comma-separated list of names to keep, matched without regard to
    // case: "keep.log" protects Keep.LOG. Hidden files and files in subfolders stay as well, old
    // as they are.
    PurgeOldFiles(tmp.path(), 7, U("x.txt,keep.log"));

    const QDir d(tmp.path());
    EXPECT_FALSE(d.exists(U("old.log")));
    EXPECT_FALSE(d.exists(U("noext")));
    EXPECT_TRUE(d.exists(U("Keep.LOG")));
    EXPECT_TRUE(d.exists(U("young.log")));
    EXPECT_TRUE(d.exists(U(".hidden")));
    EXPECT_TRUE(d.exists(U("sub/deep.log")));

    const QString missing = tmp.filePath(U("a/b"));
    // A missing folder is created together with its parents, here both a and a/b.
    PurgeOldFiles(missing, 7, QString());
    EXPECT_TRUE(QDir(missing).exists());
}
