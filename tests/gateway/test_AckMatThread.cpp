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

// The journal keeps this frame around a record, so the number of a fixed-width record starts at
// the second character of its line and not at the first.
const QChar STX(0x02), ETX(0x03);

// The number is padded with zeros to seven digits because it is read by position: Fixed(2) is STX,
// 0000002, ACK, BODY, ETX. The same number with another body makes a different record, which the
// tests on repeated numbers rely on.
QString Fixed(int lineno, const QString& body = QStringLiteral("BODY"))
{
    return STX + QStringLiteral("%1").arg(lineno, 7, 10, QLatin1Char('0')) + QStringLiteral("ACK") + body + ETX;
}

// The extra text lands inside the name attribute, so a U+FFFD passed there spoils a record that is
// otherwise well formed. The name holds Chinese text in any case, so byte comparisons also cover
// the conversion to UTF-8.
QString Xml(int lineno, const QString& extra = QString())
{
    return STX + QStringLiteral("<ack kind='ACK' lineno='%1' name='期貨%2'/>").arg(lineno).arg(extra) + ETX;
}

// A missing file reads as empty, the same as an empty one, so tests that must tell the two apart
// ask QFile::exists.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves this function but not its caller, which then goes on with whatever is at
// the path. The file closes when f goes out of scope, so a reader started after the call sees the
// bytes.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Gives each test its own journal folder and a clock held at 5 March 2024, 08:45 in UTC+8. The
// date is part of the journal's name, so without the held clock Journal and the writer could
// disagree around midnight.
class AckMatThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Several tests count log lines or expect no errors, so what an earlier test logged has to
        // go first.
        DefaultSink().clear();
        dir_ = folder_.Path("ack/");
        QDir().mkpath(dir_);
    }

    QString Journal(TTradeCategory c) const { return GetAckMatFileName(dir_, "9A1", "A123456789", c); }
    // Without its writer, so only Flush and the end write.
    std::unique_ptr<TAckMatThread> Make(TTradeCategorys tcs, bool xmlRecords = false)
    {
        // The last argument leaves the writer thread unstarted. A test then decides when bytes
        // reach the file, and one that wants the thread calls Start itself.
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
    // Stocks are accepted by this object but never started, so the missing file checked below
    // comes from the missing start and not from an unknown category.
    auto t = Make({tcStk, tcFtr, tcExFtr});
    t->StartAckMat(tcFtr);
    t->StartAckMat(tcExFtr);
    t->Add(tcFtr, Fixed(1));
    t->Add(tcFtr, Fixed(2, "中文"));
    t->Add(tcExFtr, Xml(1));
    // Counted from here, after the journals were started, so that only the writes of the flushes
    // below are compared.
    const qint64 before = t->WriteCount();
    ASSERT_TRUE(t->Flush());

    const QByteArray expected = (Fixed(1) + "\r\n" + Fixed(2, "中文") + "\r\n").toUtf8();
    EXPECT_EQ(ReadAll(Journal(tcFtr)), expected);
    EXPECT_EQ(ReadAll(Journal(tcExFtr)), (Xml(1) + "\r\n").toUtf8());
    // Three records make two writes: both futures lines go out together and the foreign futures
    // line goes on its own.
    EXPECT_EQ(t->WriteCount() - before, 2) << "one write per category";
    EXPECT_FALSE(QFile::exists(Journal(tcStk))) << "a category not started has no file yet";

    // The file only grows.
    t->Add(tcFtr, Fixed(3));
    ASSERT_TRUE(t->Flush());
    EXPECT_EQ(ReadAll(Journal(tcFtr)), expected + (Fixed(3) + "\r\n").toUtf8());
    ASSERT_TRUE(t->Flush());
    // Two writes from the first flush and one from the second make 3. The third flush found
    // nothing waiting and still reports success.
    EXPECT_EQ(t->WriteCount() - before, 3) << "nothing waiting, nothing written";
}

TEST_F(AckMatThreadTest, RecordsWaitForTheirJournalToStart)
{
    auto t = Make({tcStk});
    // Added before the start, the record is held in memory. Flush returns true without making a
    // file, and the first flush after StartAckMat writes the held line.
    t->Add(tcStk, Fixed(1));
    ASSERT_TRUE(t->Flush());
    EXPECT_FALSE(QFile::exists(Journal(tcStk)));
    t->StartAckMat(tcStk);
    ASSERT_TRUE(t->Flush());
    EXPECT_EQ(ReadAll(Journal(tcStk)), (Fixed(1) + "\r\n").toUtf8());
}

TEST_F(AckMatThreadTest, AJournalIsTheUsersAlone)
{
    // With a permissive umask the mode 0600 has to come from the code that makes the file. Under a
    // strict umask the check could pass by luck.
    PermissiveUmask umask;
    auto t = Make({tcStk, tcFtr});
    for (TTradeCategory c : {tcStk, tcFtr}) {
        t->StartAckMat(c);
        // Nothing has been flushed yet: StartAckMat alone makes the file, so its mode must be
        // right from that moment.
        EXPECT_EQ(ModeOf(Journal(c)), 0600) << TradeCategoryName(c).toStdString();
    }
}

TEST_F(AckMatThreadTest, StoppingWritesWhatIsStillWaiting)
{
    auto t = Make({tcFtr});
    t->StartAckMat(tcFtr);
    for (int i = 1; i <= 50; ++i) t->Add(tcFtr, Fixed(i));
    // Destroying the object stands in for the flush, since neither Flush nor the writer thread has
    // run.
    t.reset();
    const QList<QByteArray> lines = ReadAll(Journal(tcFtr)).split('\n');
    // Splitting 50 lines that end in CR LF at the LF gives 51 parts, the last one empty. Each of
    // the others keeps its CR, hence the "\r" in the next check.
    ASSERT_EQ(lines.size(), 51);
    EXPECT_EQ(lines[49], (Fixed(50) + "\r").toUtf8());
}

TEST_F(AckMatThreadTest, TheWriterFlushesOnItsOwn)
{
    auto t = Make({tcFtr});
    t->Start();
    t->StartAckMat(tcFtr);
    t->Add(tcFtr, Fixed(1));
    // Polls for up to 6000 times 20 ms, two minutes, so a slow machine does not fail the test. It
    // stops as soon as the file holds something.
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
        // A line here is 412 characters with its frame, number and kind, plus CR LF. A limit of
        // 300 bytes therefore falls inside the first line, and the flush fails with both lines
        // still owed.
        FileSizeLimit limit(300);
        EXPECT_FALSE(t->Flush());
    }
    // The limit ended with its scope, so this pass can write. The exact comparison shows that the
    // failed pass left neither a torn piece nor a doubled line in the file.
    ASSERT_TRUE(t->Flush());
    EXPECT_EQ(ReadAll(Journal(tcFtr)), (Fixed(1, big) + "\r\n" + Fixed(2, big) + "\r\n").toUtf8());
}

TEST_F(AckMatThreadTest, LastLinenoIsTheLargestNumberJournalled)
{
    auto t = Make({tcStk, tcFtr, tcExFtr});
    t->StartAckMat(tcStk);
    // Add answers whether the record was taken, while LastLineno moves at once and does not wait
    // for a flush. No flush happens in this test.
    EXPECT_TRUE(t->Add(tcStk, STX + QStringLiteral("0000001ACKx") + ETX));
    EXPECT_EQ(t->LastLineno(tcStk), 1);
    EXPECT_TRUE(t->Add(tcStk, Fixed(2)));
    EXPECT_EQ(t->LastLineno(tcStk), 2);
    EXPECT_TRUE(t->Add(tcStk, Fixed(1, "OTHER")));
    EXPECT_EQ(t->LastLineno(tcStk), 2) << "a lower number leaves it";
    // The letter x stands among the seven digits. The record is refused and the number stays at 2
    // instead of falling to 0.
    EXPECT_FALSE(t->Add(tcStk, STX + QStringLiteral("00x1234ACK") + ETX));
    EXPECT_EQ(t->LastLineno(tcStk), 2) << "an unreadable number counts as 0";
    EXPECT_TRUE(t->Add(tcStk, Fixed(8)));
    EXPECT_EQ(t->LastLineno(tcStk), 8) << "past a gap";
    EXPECT_TRUE(t->Add(tcStk, Fixed(4)));
    EXPECT_EQ(t->LastLineno(tcStk), 8) << "a line of the gap comes late";
    // Foreign futures are XML whatever the setting says.
    t->Add(tcExFtr, Xml(1));
    EXPECT_EQ(t->LastLineno(tcExFtr), 1);
    EXPECT_TRUE(DefaultSink().lines().contains("TAckMatThread.Add 外期 lineno = 1"));
    // The XML futures gateway's records in the fixed-width futures journal
    // are kept but are of another series.
    t->StartAckMat(tcFtr);
    EXPECT_TRUE(t->Add(tcFtr, Fixed(1)));
    // Taken but not counted: in a fixed-width journal the number 55 of an XML record must not move
    // the resume point, or the fixed-width lines from 2 to 55 would be passed over.
    EXPECT_TRUE(t->Add(tcFtr, Xml(55)));
    EXPECT_EQ(t->LastLineno(tcFtr), 1);
    // The same category with XML records switched on reads the number from the lineno attribute
    // instead.
    auto xml = Make({tcFtr}, true);
    xml->Add(tcFtr, Xml(1));
    EXPECT_EQ(xml->LastLineno(tcFtr), 1);
}

TEST_F(AckMatThreadTest, ARecordOfAnotherCategoryIsNotJournalled)
{
    auto t = Make({tcFtr});
    // Stocks are not among the categories given to Make. Starting them makes no file, adding to
    // them leaves the number at 0 and logs a line, and Flush still succeeds.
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
    // CR and LF each become one blank, so "A\r\nB" is journalled as A, two blanks, B. Left as they
    // were, the record would read back as two lines, the second without a number.
    t->Add(tcFtr, Fixed(1, "A\r\nB"));
    t.reset();
    EXPECT_EQ(ReadAll(Journal(tcFtr)), (Fixed(1, "A  B") + "\r\n").toUtf8());
}

TEST_F(AckMatThreadTest, ARestartResumesFromTheJournalsLastLine)
{
    {
        auto t = Make({tcFtr, tcExFtr});
        t->StartAckMat(tcFtr);
        t->StartAckMat(tcExFtr);
        t->Add(tcFtr, Fixed(1));
        t->Add(tcFtr, Fixed(2));
        t->Add(tcExFtr, Xml(1));
    }
    // No StartAckMat here: the constructor already reads the resume numbers from the files that
    // the first object wrote when it ended. Stocks have no file and resume at 0.
    auto again = Make({tcStk, tcFtr, tcExFtr});
    EXPECT_EQ(again->LastLineno(tcFtr), 2);
    EXPECT_EQ(again->LastLineno(tcExFtr), 1);
    EXPECT_EQ(again->LastLineno(tcStk), 0);
}

TEST_F(AckMatThreadTest, LastLineNumberOfFixedAndXmlJournalLines)
{
    // last: where a restart resumes, the number of the journal's last line
    // as its own form reads it; 0 when that line holds none.
    const struct {
        const char* name;
        TTradeCategory cat;
        // The setting handed to the readers. Foreign futures rows leave it false and are read as
        // XML all the same.
        bool isXml;
        QByteArray bytes;
        int last;
    } cases[] = {
        {"fixed", tcFtr, false, (Fixed(1) + "\r\n" + Fixed(2) + "\r\n").toUtf8(), 2},
        {"fixed, no line end", tcFtr, false, (Fixed(1) + "\r\n" + Fixed(2)).toUtf8(), 2},
        {"XML of foreign futures", tcExFtr, false, (Xml(1) + "\r\n" + Xml(2, "中") + "\r\n").toUtf8(), 2},
        {"XML with IsXML", tcStk, true, (Xml(1) + "\r\n" + Xml(2) + "\r\n").toUtf8(), 2},
        {"XML in double quotes", tcExFtr, false, QByteArray("\x02<ack lineno=\"1\"/>\x03\r\n"), 1},
        {"unreadable last line", tcFtr, false, (Fixed(1) + "\r\n" + "\x02zz\x03\r\n").toUtf8(), 0},
        {"empty last line", tcFtr, false, (Fixed(1) + "\r\n\r\n").toUtf8(), 0},
        {"broken XML", tcExFtr, false, QByteArray("\x02<ack lineno='1'\x03\r\n"), 0},
        {"empty file", tcFtr, false, QByteArray(), 0},
        // A frame of junk bytes journalled as it came: they read as U+FFFD.
        {"junk after a wild number", tcStk, false,
         (Fixed(1) + "\r\n" + STX + "9999999MAT" + QString(40, QChar(0xFFFD)) + ETX + "\r\n").toUtf8(), 0},
        {"a clean record far ahead, then the next lines", tcStk, false,
         (Fixed(1) + "\r\n" + Fixed(50000) + "\r\n" + Fixed(2) + "\r\n").toUtf8(), 2},
        {"a clean record far ahead, last", tcStk, false,
         (Fixed(1) + "\r\n" + Fixed(2) + "\r\n" + Fixed(50000) + "\r\n").toUtf8(), 50000},
        {"XML far ahead", tcExFtr, false, (Xml(1) + "\r\n" + Xml(500000) + "\r\n").toUtf8(), 500000},
        {"a gap", tcFtr, false,
         (Fixed(1) + "\r\n" + Fixed(2) + "\r\n" + Fixed(4) + "\r\n" + Fixed(5) + "\r\n").toUtf8(), 5},
        {"numbers from 1000 on", tcStk, false, (Fixed(1000) + "\r\n" + Fixed(1234) + "\r\n").toUtf8(), 1234},
        {"one line, 37", tcExFtr, false, (Xml(37) + "\r\n").toUtf8(), 37},
        {"lines out of order", tcFtr, false,
         (Fixed(1) + "\r\n" + Fixed(3) + "\r\n" + Fixed(2) + "\r\n").toUtf8(), 2},
        {"no line 1", tcFtr, false, (Fixed(5) + "\r\n").toUtf8(), 5},
        // The XML futures gateway's records in a fixed-width futures journal:
        // characters 2-8 of such a line are no number.
        {"one XML line in the fixed-width journal", tcFtr, false, (Xml(55) + "\r\n").toUtf8(), 0},
        {"fixed lines to 1000, then the XML gateway's", tcFtr, false,
         (Fixed(999) + "\r\n" + Fixed(1000) + "\r\n" + Xml(3) + "\r\n").toUtf8(), 0},
        {"XML lines among fixed ones, a fixed one last", tcFtr, false,
         (Fixed(1) + "\r\n" + Xml(55) + "\r\n" + Fixed(2) + "\r\n").toUtf8(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Journal(c.cat);
        // Rows of one category share a path, so the file is replaced for each row.
        WriteBytes(path, c.bytes);
        EXPECT_EQ(JournalLastLineno(path, c.cat, c.isXml), c.last);
        EXPECT_EQ(JournalResumeLineno(path, c.cat, c.isXml), c.last);
        EXPECT_EQ(Make({c.cat}, c.isXml)->LastLineno(c.cat), c.last);
    }
    EXPECT_EQ(JournalLastLineno(dir_ + "missing.tmp", tcFtr, false), 0);
    EXPECT_EQ(JournalResumeLineno(dir_ + "missing.tmp", tcFtr, false), 0);
}

TEST_F(AckMatThreadTest, OnlyWellFormedRecordsAreJournalledAndSetTheResumePoint)
{
    const QString junk = STX + QStringLiteral("9999999MAT") + QString(40, QChar(0xFFFD)) + ETX;
    // After line 1; last: the resume point then; restart: after a restart
    // (the journal's last line), when not the same.
    const struct {
        const char* name;
        TTradeCategory cat;
        bool isXml;
        QString record;
        // What Add must answer. A refused record must also be absent from the file.
        bool taken;
        int last;
        // Below zero means that the restart gives the same number as last, as no line number is
        // negative. Only the XML gateway record differs: the running writer stays at 1, but after
        // a restart the last line holds no fixed-width number and gives 0.
        int restart = -1;
    } cases[] = {
        {"junk bytes after a wild number", tcStk, false, junk, false, 1},
        {"a clean record far ahead", tcStk, false, Fixed(50000), true, 50000},
        {"a record past a gap of one", tcStk, false, Fixed(3), true, 3},
        {"the next line", tcStk, false, Fixed(2), true, 2},
        {"no number", tcStk, false, STX + QStringLiteral("       ACKbody") + ETX, false, 1},
        {"letters in the number", tcStk, false, STX + QStringLiteral("00x0002ACKbody") + ETX, false, 1},
        {"a kind that is neither", tcStk, false, STX + QStringLiteral("0000002XYZbody") + ETX, false, 1},
        {"lower-case kind", tcFtr, false, STX + QStringLiteral("0000002matbody") + ETX, true, 2},
        {"blanks before the number", tcFtr, false, STX + QStringLiteral("      2ACKbody") + ETX, true, 2},
        {"no frame around it", tcFtr, false, QStringLiteral("0000002ACKbody"), false, 1},
        {"code-page text", tcFtr, false, Fixed(2, QStringLiteral("王小明")), true, 2},
        {"an XML gateway record in the fixed-width journal", tcFtr, false, Xml(55), true, 1, 0},
        {"broken XML", tcExFtr, false, STX + QStringLiteral("<ack kind='ACK' lineno='2'") + ETX, false, 1},
        {"XML without a number", tcExFtr, false, STX + QStringLiteral("<ack kind='ACK'/>") + ETX, false, 1},
        {"XML of another element", tcExFtr, false, STX + QStringLiteral("<hello lineno='2'/>") + ETX, false, 1},
        {"XML with junk", tcExFtr, false, Xml(2, QString(QChar(0xFFFD))), false, 1},
        {"XML far ahead", tcExFtr, false, Xml(50000), true, 50000},
        {"XML", tcExFtr, false, Xml(2), true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultSink().clear();
        QFile::remove(Journal(c.cat));
        {
            auto t = Make({c.cat}, c.isXml);
            t->StartAckMat(c.cat);
            ASSERT_TRUE(t->Add(c.cat, c.cat == tcExFtr ? Xml(1) : Fixed(1)));
            EXPECT_EQ(t->Add(c.cat, c.record), c.taken);
            EXPECT_EQ(t->LastLineno(c.cat), c.last);
            // A refusal is logged and listed with the record escaped.
            EXPECT_EQ(DefaultSink().errors().size(), c.taken ? 0 : 1) << DefaultSink().errors().join("|").toStdString();
        }
        // The writer went out of scope just above, which put its waiting lines into the file.
        const QByteArray journal = ReadAll(Journal(c.cat));
        EXPECT_EQ(journal.contains((c.record + "\r\n").toUtf8()), c.taken);
        EXPECT_EQ(journal.count('\n'), c.taken ? 2 : 1);
        EXPECT_EQ(JournalResumeLineno(Journal(c.cat), c.cat, c.isXml), c.restart < 0 ? c.last : c.restart)
            << "after a restart";
    }
}

TEST_F(AckMatThreadTest, ALineSentAgainIsJournalledOnceAlsoAfterARestart)
{
    {
        auto t = Make({tcFtr});
        t->StartAckMat(tcFtr);
        EXPECT_TRUE(t->Add(tcFtr, Fixed(1)));
        EXPECT_TRUE(t->Add(tcFtr, Fixed(2)));
        // A repeat is recognised by number and text together. The same text answers false, while
        // other text under the same number is kept and logged, because dropping it would lose a
        // record.
        EXPECT_FALSE(t->Add(tcFtr, Fixed(2))) << "the same line again";
        EXPECT_TRUE(t->Add(tcFtr, Fixed(2, "OTHER"))) << "another record under the same number";
        EXPECT_EQ(DefaultSink().lines().filter("TAckMatThread.Add 期貨 lineno 2 again with other text").size(), 1);
        EXPECT_FALSE(t->Add(tcFtr, Fixed(1)));
    }
    auto again = Make({tcFtr});
    again->StartAckMat(tcFtr);
    EXPECT_FALSE(again->Add(tcFtr, Fixed(2))) << "journalled before the restart";
    EXPECT_TRUE(again->Add(tcFtr, Fixed(1, "NEW")));
    EXPECT_EQ(DefaultSink().lines().filter("TAckMatThread.Add 期貨 lineno 1 again with other text").size(), 1)
        << "the numbers are read back too";
    EXPECT_TRUE(again->Add(tcFtr, Fixed(3)));
    again.reset();
    EXPECT_EQ(ReadAll(Journal(tcFtr)),
              (Fixed(1) + "\r\n" + Fixed(2) + "\r\n" + Fixed(2, "OTHER") + "\r\n" + Fixed(1, "NEW") + "\r\n" + Fixed(3)
               + "\r\n")
                  .toUtf8());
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
        // CR LF counts as one line end but LF CR as two: "ab\n\rcd" gives ab, an empty line and
        // cd.
        if (j < all.size() && all[j] == '\r') ++j;
        if (j < all.size() && all[j] == '\n') ++j;
        i = j;
    }
    // A line end at the end of the file opens no further line, so "a\r\n" gives a, while
    // "ab\r\n\r\n" gives the empty line between its two ends.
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
    // Two of the six characters are line ends, so even short files get many empty lines and mixed
    // endings.
    const char alphabet[] = {'a', '1', '\r', '\n', '\x02', '\x03'};
    for (int n = 0; n < 300; ++n) {
        QByteArray f;
        const int len = int(rng() % 40) + 1;
        for (int i = 0; i < len; ++i) f += alphabet[rng() % sizeof alphabet];
        files.push_back(f);
    }
    const QString path = dir_ + "tail.tmp";
    // Chunks of 1 to 8 bytes make line ends, the byte-order mark and the last line itself fall
    // across chunk borders. 4096 takes any of these files in one read.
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
