// The report journal: the bytes it writes, the line number it keeps and
// recovers, and that nothing handed to it is lost.
#include <gtest/gtest.h>

#include <QFile>
#include <random>
#include "gateway/reports/AckMatUtil.h"
#include "common/Clock.h"
#include "common/Sinks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/ShellTestKit.h"

namespace {

const QChar STX(0x02), ETX(0x03);

QString Fixed(int lineno, const QString& body = QStringLiteral("BODY"))
{
    return STX + QStringLiteral("%1").arg(lineno, 7, 10, QLatin1Char('0')) + QStringLiteral("ACK") + body + ETX;
}

QString Xml(int lineno, const QString& extra = QString())
{
    return STX + QStringLiteral("<ack kind='ACK' lineno='%1' name='期貨%2'/>").arg(lineno).arg(extra) + ETX;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class AckMatThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DefaultSink().clear();
        dir_ = folder_.Path("ack/");
        QDir().mkpath(dir_);
    }

    QString Journal(TTradeCategory c) const { return GetAckMatFileName(dir_, "9A1", "A123456789", c); }
    // Without its writer, so only Flush and the end write.
    std::unique_ptr<TAckMatThread> Make(TTradeCategorys tcs, bool xmlRecords = false)
    {
        return std::make_unique<TAckMatThread>(dir_, tcs, "A123456789", "9A1", xmlRecords, true);
    }

    ScopedClock clock_ = ScopedClock::atUtc8(EncodeDate(2024, 3, 5) + EncodeTime(8, 45, 0, 0));
    TProgramFolder folder_;
    QString dir_;

private:
};

TEST_F(AckMatThreadTest, FileNamesAndCategoryTexts)
{
    EXPECT_EQ(Journal(tcFtr), dir_ + "Ftr20240305-9A1-A123456789.tmp");
    EXPECT_EQ(Journal(tcEStk), dir_ + "EStk20240305-9A1-A123456789.tmp");
    EXPECT_EQ(TradeCategoryName(tcExFtr), "外期");
    EXPECT_EQ(TradeCategoryTag(tcStk), "Stk");
}

TEST_F(AckMatThreadTest, AFlushWritesEachCategoryOnceAsUtf8Lines)
{
    auto t = Make({tcStk, tcFtr, tcExFtr});
    t->StartAckMat(tcFtr);
    t->StartAckMat(tcExFtr);
    t->Add(tcFtr, Fixed(1));
    t->Add(tcFtr, Fixed(2, "中文"));
    t->Add(tcExFtr, Xml(5));
    const qint64 before = t->WriteCount();
    ASSERT_TRUE(t->Flush());

    const QByteArray expected = (Fixed(1) + "\r\n" + Fixed(2, "中文") + "\r\n").toUtf8();
    EXPECT_EQ(ReadAll(Journal(tcFtr)), expected);
    EXPECT_EQ(ReadAll(Journal(tcExFtr)), (Xml(5) + "\r\n").toUtf8());
    EXPECT_EQ(t->WriteCount() - before, 2) << "one write per category";
    EXPECT_FALSE(QFile::exists(Journal(tcStk))) << "a category not started has no file yet";

    // The file only grows.
    t->Add(tcFtr, Fixed(3));
    ASSERT_TRUE(t->Flush());
    EXPECT_EQ(ReadAll(Journal(tcFtr)), expected + (Fixed(3) + "\r\n").toUtf8());
    ASSERT_TRUE(t->Flush());
    EXPECT_EQ(t->WriteCount() - before, 3) << "nothing waiting, nothing written";
}

TEST_F(AckMatThreadTest, RecordsWaitForTheirJournalToStart)
{
    auto t = Make({tcStk});
    t->Add(tcStk, Fixed(7));
    ASSERT_TRUE(t->Flush());
    EXPECT_FALSE(QFile::exists(Journal(tcStk)));
    t->StartAckMat(tcStk);
    ASSERT_TRUE(t->Flush());
    EXPECT_EQ(ReadAll(Journal(tcStk)), (Fixed(7) + "\r\n").toUtf8());
}

TEST_F(AckMatThreadTest, AJournalIsTheUsersAlone)
{
    PermissiveUmask umask;
    auto t = Make({tcStk, tcFtr});
    for (TTradeCategory c : {tcStk, tcFtr}) {
        t->StartAckMat(c);
        EXPECT_EQ(ModeOf(Journal(c)), 0600) << TradeCategoryName(c).toStdString();
    }
}

TEST_F(AckMatThreadTest, StoppingWritesWhatIsStillWaiting)
{
    auto t = Make({tcFtr});
    t->StartAckMat(tcFtr);
    for (int i = 1; i <= 50; ++i) t->Add(tcFtr, Fixed(i));
    t.reset();
    const QList<QByteArray> lines = ReadAll(Journal(tcFtr)).split('\n');
    ASSERT_EQ(lines.size(), 51);
    EXPECT_EQ(lines[49], (Fixed(50) + "\r").toUtf8());
}

TEST_F(AckMatThreadTest, TheWriterFlushesOnItsOwn)
{
    auto t = Make({tcFtr});
    t->Start();
    t->StartAckMat(tcFtr);
    t->Add(tcFtr, Fixed(1));
    for (int i = 0; i < 6000 && ReadAll(Journal(tcFtr)).isEmpty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadAll(Journal(tcFtr)), (Fixed(1) + "\r\n").toUtf8());
}

TEST_F(AckMatThreadTest, AFailedWriteKeepsItsLinesForTheNextPass)
{
    auto t = Make({tcFtr});
    t->StartAckMat(tcFtr);
    const QString big(400, QLatin1Char('x'));
    t->Add(tcFtr, Fixed(1, big));
    t->Add(tcFtr, Fixed(2, big));
    {
        FileSizeLimit limit(300);
        EXPECT_FALSE(t->Flush());
    }
    ASSERT_TRUE(t->Flush());
    EXPECT_EQ(ReadAll(Journal(tcFtr)), (Fixed(1, big) + "\r\n" + Fixed(2, big) + "\r\n").toUtf8());
}

TEST_F(AckMatThreadTest, LastLinenoRisesWithTheRecordsOnly)
{
    auto t = Make({tcStk, tcFtr, tcExFtr});
    t->Add(tcStk, STX + QStringLiteral("0001234ACKx") + ETX);
    EXPECT_EQ(t->LastLineno(tcStk), 1234);
    t->Add(tcStk, Fixed(1000));
    EXPECT_EQ(t->LastLineno(tcStk), 1234) << "a lower number leaves it";
    t->Add(tcStk, STX + QStringLiteral("00x1234ACK") + ETX);
    EXPECT_EQ(t->LastLineno(tcStk), 1234) << "an unreadable number counts as 0";
    // Foreign futures are XML whatever the setting says.
    t->Add(tcExFtr, Xml(88));
    EXPECT_EQ(t->LastLineno(tcExFtr), 88);
    EXPECT_TRUE(DefaultSink().lines().contains("TAckMatThread.Add 外期 lineno = 88"));
    auto xml = Make({tcFtr}, true);
    xml->Add(tcFtr, Xml(42));
    EXPECT_EQ(xml->LastLineno(tcFtr), 42);
}

TEST_F(AckMatThreadTest, ARecordOfAnotherCategoryIsNotJournalled)
{
    auto t = Make({tcFtr});
    t->StartAckMat(tcStk);
    t->Add(tcStk, Fixed(9));
    ASSERT_TRUE(t->Flush());
    EXPECT_EQ(t->LastLineno(tcStk), 0);
    EXPECT_FALSE(QFile::exists(Journal(tcStk)));
    EXPECT_TRUE(DefaultSink().lines().contains("TAckMatThread.Add 證券 not journalled"));
}

TEST_F(AckMatThreadTest, ALineBreakInARecordDoesNotSplitItsLine)
{
    auto t = Make({tcFtr});
    t->StartAckMat(tcFtr);
    t->Add(tcFtr, Fixed(3, "A\r\nB"));
    t.reset();
    EXPECT_EQ(ReadAll(Journal(tcFtr)), (Fixed(3, "A  B") + "\r\n").toUtf8());
}

TEST_F(AckMatThreadTest, ARestartResumesFromTheJournalsLastLine)
{
    {
        auto t = Make({tcFtr, tcExFtr});
        t->StartAckMat(tcFtr);
        t->StartAckMat(tcExFtr);
        t->Add(tcFtr, Fixed(17));
        t->Add(tcFtr, Fixed(18));
        t->Add(tcExFtr, Xml(301));
    }
    auto again = Make({tcStk, tcFtr, tcExFtr});
    EXPECT_EQ(again->LastLineno(tcFtr), 18);
    EXPECT_EQ(again->LastLineno(tcExFtr), 301);
    EXPECT_EQ(again->LastLineno(tcStk), 0);
}

TEST_F(AckMatThreadTest, LastLineNumberOfFixedAndXmlJournalLines)
{
    // last: the last line's number; resume: where a restart resumes, which
    // passes over lines that are bad or jump wildly ahead.
    const struct {
        const char* name;
        TTradeCategory cat;
        bool isXml;
        QByteArray bytes;
        int last, resume;
    } cases[] = {
        {"fixed", tcFtr, false, (Fixed(5) + "\r\n" + Fixed(12345) + "\r\n").toUtf8(), 12345, 12345},
        {"fixed, no line end", tcFtr, false, (Fixed(5) + "\r\n" + Fixed(6)).toUtf8(), 6, 6},
        {"XML of foreign futures", tcExFtr, false, (Xml(1) + "\r\n" + Xml(9021, "中") + "\r\n").toUtf8(), 9021, 9021},
        {"XML with IsXML", tcStk, true, (Xml(1) + "\r\n" + Xml(77) + "\r\n").toUtf8(), 77, 77},
        {"XML in double quotes", tcExFtr, false, QByteArray("\x02<ack lineno=\"55\"/>\x03\r\n"), 55, 55},
        {"unreadable last line", tcFtr, false, (Fixed(5) + "\r\n" + "\x02zz\x03\r\n").toUtf8(), 0, 5},
        {"empty last line", tcFtr, false, (Fixed(5) + "\r\n\r\n").toUtf8(), 0, 5},
        {"broken XML", tcExFtr, false, QByteArray("\x02<ack lineno='3'\x03\r\n"), 0, 0},
        {"empty file", tcFtr, false, QByteArray(), 0, 0},
        // A frame of junk bytes journalled as it came: they read as U+FFFD.
        {"junk after a wild number", tcStk, false,
         (Fixed(131) + "\r\n" + STX + "9999999MAT" + QString(40, QChar(0xFFFD)) + ETX + "\r\n").toUtf8(), 9999999, 131},
        {"a clean record numbered wildly ahead", tcStk, false,
         (Fixed(131) + "\r\n" + Fixed(9999999) + "\r\n" + Fixed(132) + "\r\n").toUtf8(), 132, 132},
        {"XML numbered wildly ahead", tcExFtr, false, (Xml(7) + "\r\n" + Xml(500000) + "\r\n").toUtf8(), 500000, 7},
        {"the first line numbered wildly", tcFtr, false, (Fixed(kMaxLinenoJump + 1) + "\r\n").toUtf8(),
         kMaxLinenoJump + 1, 0},
        {"a jump just within the bound", tcFtr, false, (Fixed(kMaxLinenoJump) + "\r\n").toUtf8(), kMaxLinenoJump,
         kMaxLinenoJump},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Journal(c.cat);
        WriteBytes(path, c.bytes);
        EXPECT_EQ(JournalLastLineno(path, c.cat, c.isXml), c.last);
        EXPECT_EQ(JournalResumeLineno(path, c.cat, c.isXml), c.resume);
        EXPECT_EQ(Make({c.cat}, c.isXml)->LastLineno(c.cat), c.resume);
    }
    EXPECT_EQ(JournalLastLineno(dir_ + "missing.tmp", tcFtr, false), 0);
    EXPECT_EQ(JournalResumeLineno(dir_ + "missing.tmp", tcFtr, false), 0);
}

TEST_F(AckMatThreadTest, OnlyWellFormedRecordsAreJournalledAndSetTheResumePoint)
{
    const QString junk = STX + QStringLiteral("9999999MAT") + QString(40, QChar(0xFFFD)) + ETX;
    const struct {
        const char* name;
        TTradeCategory cat;
        bool isXml;
        QString record;
        bool taken;
    } cases[] = {
        {"junk bytes after a wild number", tcStk, false, junk, false},
        {"a clean record numbered wildly ahead", tcStk, false, Fixed(10 + kMaxLinenoJump + 1), false},
        {"a record as far ahead as the bound", tcStk, false, Fixed(10 + kMaxLinenoJump), true},
        {"no number", tcStk, false, STX + QStringLiteral("       ACKbody") + ETX, false},
        {"letters in the number", tcStk, false, STX + QStringLiteral("00x1234ACKbody") + ETX, false},
        {"a kind that is neither", tcStk, false, STX + QStringLiteral("0000011XYZbody") + ETX, false},
        {"lower-case kind", tcFtr, false, STX + QStringLiteral("0000011matbody") + ETX, true},
        {"blanks before the number", tcFtr, false, STX + QStringLiteral("     11ACKbody") + ETX, true},
        {"no frame around it", tcFtr, false, QStringLiteral("0000011ACKbody"), false},
        {"code-page text", tcFtr, false, Fixed(11, QStringLiteral("王小明")), true},
        {"broken XML", tcExFtr, false, STX + QStringLiteral("<ack kind='ACK' lineno='11'") + ETX, false},
        {"XML without a number", tcExFtr, false, STX + QStringLiteral("<ack kind='ACK'/>") + ETX, false},
        {"XML of another element", tcExFtr, false, STX + QStringLiteral("<hello lineno='11'/>") + ETX, false},
        {"XML with junk", tcExFtr, false, Xml(11, QString(QChar(0xFFFD))), false},
        {"XML", tcExFtr, false, Xml(11), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultSink().clear();
        QFile::remove(Journal(c.cat));
        {
            auto t = Make({c.cat}, c.isXml);
            t->StartAckMat(c.cat);
            ASSERT_TRUE(t->Add(c.cat, c.cat == tcExFtr ? Xml(10) : Fixed(10)));
            EXPECT_EQ(t->Add(c.cat, c.record), c.taken);
            const int want = c.taken ? qMax(10, WellFormedLineno(c.cat, QStringView(c.record), c.isXml)) : 10;
            EXPECT_EQ(t->LastLineno(c.cat), want);
            // A refusal is logged and listed with the record escaped.
            EXPECT_EQ(DefaultSink().errors().size(), c.taken ? 0 : 1) << DefaultSink().errors().join("|").toStdString();
        }
        const QByteArray journal = ReadAll(Journal(c.cat));
        EXPECT_EQ(journal.contains((c.record + "\r\n").toUtf8()), c.taken);
        EXPECT_EQ(journal.count('\n'), c.taken ? 2 : 1);
    }
}

TEST_F(AckMatThreadTest, ALineSentAgainIsJournalledOnceAlsoAfterARestart)
{
    {
        auto t = Make({tcFtr});
        t->StartAckMat(tcFtr);
        EXPECT_TRUE(t->Add(tcFtr, Fixed(1)));
        EXPECT_TRUE(t->Add(tcFtr, Fixed(2)));
        EXPECT_FALSE(t->Add(tcFtr, Fixed(2))) << "the same line again";
        EXPECT_TRUE(t->Add(tcFtr, Fixed(2, "OTHER"))) << "another record under the same number";
        EXPECT_FALSE(t->Add(tcFtr, Fixed(1)));
    }
    auto again = Make({tcFtr});
    again->StartAckMat(tcFtr);
    EXPECT_FALSE(again->Add(tcFtr, Fixed(2))) << "journalled before the restart";
    EXPECT_TRUE(again->Add(tcFtr, Fixed(3)));
    again.reset();
    EXPECT_EQ(ReadAll(Journal(tcFtr)),
              (Fixed(1) + "\r\n" + Fixed(2) + "\r\n" + Fixed(2, "OTHER") + "\r\n" + Fixed(3) + "\r\n").toUtf8());
    EXPECT_TRUE(DefaultSink().errors().isEmpty()) << "a line sent again is no error";
}

// The last line as the whole file read as lines gives it.
QByteArray LastLineOfWhole(const QByteArray& all)
{
    QList<QByteArray> lines;
    qsizetype i = 0;
    while (i < all.size()) {
        qsizetype j = i;
        while (j < all.size() && all[j] != '\r' && all[j] != '\n') ++j;
        lines << all.mid(i, j - i);
        if (j < all.size() && all[j] == '\r') ++j;
        if (j < all.size() && all[j] == '\n') ++j;
        i = j;
    }
    return lines.isEmpty() ? QByteArray() : lines.last();
}

TEST_F(AckMatThreadTest, ReadingTheEndGivesTheLastLineOfTheWholeFile)
{
    // clang-format off
    std::vector<QByteArray> files = {
        "a", "a\r\n", "a\n", "a\r", "ab\r\ncd", "ab\r\ncd\r\n", "ab\n\rcd", "ab\r\n\r\n", "\r\n", "\n\n",
        "ab\r\rcd\r", "x\n\r", "\xEF\xBB\xBF" "0012", "\xEF\xBB\xBF" "0012\r\n", "one\r\n" + QByteArray(37, 'y'),
    };
    // clang-format on
    std::mt19937 rng(7);
    const char alphabet[] = {'a', '1', '\r', '\n', '\x02', '\x03'};
    for (int n = 0; n < 300; ++n) {
        QByteArray f;
        const int len = int(rng() % 40) + 1;
        for (int i = 0; i < len; ++i) f += alphabet[rng() % sizeof alphabet];
        files.push_back(f);
    }
    const QString path = dir_ + "tail.tmp";
    for (const QByteArray& f : files)
        for (qint64 chunk : {1, 2, 3, 5, 8, 4096}) {
            WriteBytes(path, f);
            QByteArray line;
            ASSERT_TRUE(ReadLastJournalLine(path, line, chunk));
            // A byte-order mark at the start is not text.
            const QByteArray whole = LastLineOfWhole(f.startsWith("\xEF\xBB\xBF") ? f.mid(3) : f);
            EXPECT_EQ(line, whole) << "file " << f.toHex().toStdString() << " chunk " << chunk;
        }
}

} // namespace
