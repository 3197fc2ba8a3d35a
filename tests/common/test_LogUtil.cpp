#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iterator>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "common/LogUtil.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "tests/support/TestSupport.h"

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// File lines without their CR LF; fails when a line is not CR LF ended.
QStringList FileLines(const QString& path)
{
    const QByteArray bytes = ReadAll(path);
    EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n"));
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

const QRegularExpression StampRe(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d) "));

// A UTC clock that moves one millisecond at every reading.
ScopedClock SteppingClock(int64_t startMs)
{
    auto t = std::make_shared<std::atomic<int64_t>>(startMs);
    return ScopedClock([t] { return t->fetch_add(1); });
}

} // namespace

TEST(LogsThread, ManyThreadsEveryLineOnceInOrderPerThreadAndInStampOrder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("many.log");
    constexpr int Threads = 8, PerThread = 3000;
    ScopedClock clock = SteppingClock(1'700'000'000'000);
    {
        TLogsThread logs(file);
        std::vector<std::thread> workers;
        for (int t = 0; t < Threads; ++t)
            workers.emplace_back([&logs, t] {
                for (int n = 0; n < PerThread; ++n) logs.Log(QStringLiteral("T%1 %2").arg(t).arg(n));
            });
        for (auto& w : workers) w.join();
    } // stopping writes what is still waiting

    const QStringList lines = FileLines(file);
    ASSERT_EQ(lines.size(), Threads * PerThread);
    std::vector<int> next(Threads, 0);
    QString lastStamp;
    for (const QString& line : lines) {
        const auto m = StampRe.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        // Every reading of the clock moves it, so stamps strictly rise in file order.
        const QString stamp = m.captured(0);
        EXPECT_LT(lastStamp, stamp);
        lastStamp = stamp;
        const QStringList parts = line.mid(13).split(u' ');
        ASSERT_EQ(parts.size(), 2);
        const int t = parts[0].mid(1).toInt();
        EXPECT_EQ(parts[1].toInt(), next[t]) << "thread " << t;
        next[t] = parts[1].toInt() + 1;
    }
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(next[t], PerThread);
}

TEST(LogsThread, StampIsLocalTimeOfDayAndTextIsUtf8WithoutMark)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("new.log");
    QString expectedStamp;
    {
        ScopedClock clock([] { return int64_t(1'700'000'123'456); });
        expectedStamp = FormatDateTime(QStringLiteral("hh:nn:ss.zzz "), NowLocal());
        TLogsThread logs(file);
        logs.Log(QStringLiteral("委託 OK"));
        logs.LogStrings({QStringLiteral("raw1"), QStringLiteral("raw2")});
    }
    EXPECT_EQ(ReadAll(file), (expectedStamp + QStringLiteral("委託 OK\r\nraw1\r\nraw2\r\n")).toUtf8());
}

TEST(LogsThread, ExistingFileGetsLinesAfterItsLastByte)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("old.log");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous"); // no line end: the new line follows the last byte
    }
    {
        TLogsThread logs(file);
        logs.LogStrings({QStringLiteral("next")});
    }
    EXPECT_EQ(ReadAll(file), QByteArray("previousnext\r\n"));
}

TEST(LogsThread, WriterAppendsWhileRunning)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("run.log");
    TLogsThread logs(file);
    logs.LogStrings({QStringLiteral("first")});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ReadAll(file).isEmpty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadAll(file), QByteArray("first\r\n"));
}

TEST(LogsThread, FileThatCannotBeOpenedRaises)
{
    QTemporaryDir dir;
    EXPECT_THROW(TLogsThread(dir.filePath("no/such/folder/x.log")), EFileError);
}

// A failed or partial write keeps what it could not write for the next attempt.
class LogsThreadFailedWrite : public ::testing::TestWithParam<int> {};

TEST_P(LogsThreadFailedWrite, KeepsItsLinesForTheNextAttempt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("full.log");
    const QByteArray head("head\r\n");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(head);
    }
    QStringList sent;
    {
        TLogsThread logs(file);
        {
            FileSizeLimit limit(rlim_t(head.size() + GetParam()));
            for (int i = 0; i < 50; ++i) {
                sent << QStringLiteral("line %1 行").arg(i);
                logs.LogStrings({sent.last()});
            }
            EXPECT_FALSE(logs.FlushLogs());
            EXPECT_FALSE(logs.FlushLogs());
        }
        sent << QStringLiteral("after");
        logs.LogStrings({sent.last()});
        EXPECT_TRUE(logs.FlushLogs());
    }
    EXPECT_EQ(FileLines(file), QStringList{"head"} + sent);
}

INSTANTIATE_TEST_SUITE_P(Limits, LogsThreadFailedWrite, ::testing::Values(0, 10));

TEST(LogsThread, SinkFeedsTheProgramLog)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("prog.log");
    {
        TLogsThread logs(file);
        LogsThreadSink sink(logs);
        TRegistration sinkReg(LogSinkSlot(), &sink);
        QelLog(QStringLiteral("started"));
        sinkReg.Reset();
    }
    const QStringList lines = FileLines(file);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(StampRe.match(lines[0]).hasMatch());
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" started")));
}

TEST(LogsThread, SinkKeepsEveryProgramLogLineOneLine)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("prog.log");
    {
        TLogsThread logs(file);
        LogsThreadSink sink(logs);
        TRegistration sinkReg(LogSinkSlot(), &sink);
        QelLog(QStringLiteral("ack A0001\r\n09:00:00.000 forged"));
        QelLog(QStringLiteral("key 9A9\\r\\n already escaped"));
        sinkReg.Reset();
    }
    const QStringList lines = FileLines(file);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" ack A0001\\r\\n09:00:00.000 forged")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" key 9A9\\r\\n already escaped"))); // passed as it is
}

namespace {
// Each thread's lines ("T<t> <n>") are its own, complete from 0 and in order.
void ExpectEachThreadWhole(const QStringList& lines, const std::vector<int>& taken, bool stamped)
{
    std::vector<int> next(taken.size(), 0);
    for (const QString& line : lines) {
        const QString text = stamped ? line.mid(13) : line;
        ASSERT_TRUE(!stamped || StampRe.match(line).hasMatch()) << line.toStdString();
        const QStringList parts = text.split(u' ');
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        const int t = parts[0].mid(1).toInt();
        ASSERT_LT(size_t(t), next.size());
        ASSERT_EQ(parts[1].toInt(), next[size_t(t)]) << "thread " << t;
        ++next[size_t(t)];
    }
    for (size_t t = 0; t < taken.size(); ++t) EXPECT_EQ(next[t], taken[t]) << "thread " << t;
}
} // namespace

TEST(LogsThread, FourThreadsStoppedInTheMiddleLoseNothingAndKeepTheirOrder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("four.log");
    constexpr int Threads = 4;
    std::vector<int> taken(Threads, 0);
    {
        TLogsThread logs(file);
        std::atomic<bool> stop{false};
        std::atomic<int> started{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < Threads; ++t)
            workers.emplace_back([&, t] {
                int n = 0;
                for (; !stop.load() || n < 1000; ++n) {
                    logs.Log(QStringLiteral("T%1 %2").arg(t).arg(n));
                    if (n == 1000) ++started;
                }
                taken[size_t(t)] = n;
            });
        // The stop comes while every thread is writing and the writer has
        // already written some of it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((started.load() < Threads || QFileInfo(file).size() == 0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop = true;
        for (auto& w : workers) w.join();
    } // the orderly stop: what is still waiting is written
    ExpectEachThreadWhole(FileLines(file), taken, true);
}

TEST(LogsThreadDeathTest, AnAbortAfterTheLinesWereTakenLosesNone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("abort.log");
    constexpr int Threads = 4, PerThread = 1000;
    EXPECT_EXIT(
        {
            // The crash path, as the crash reporter runs it on the abort.
            struct sigaction sa {};
            sa.sa_handler = [](int signo) {
                TLogsThread::FlushAllForCrash();
                raise(signo);
            };
            sa.sa_flags = SA_RESETHAND;
            sigaction(SIGABRT, &sa, nullptr);
            auto* logs = new TLogsThread(file); // the abort leaves it running
            std::vector<std::thread> workers;
            for (int t = 0; t < Threads; ++t)
                workers.emplace_back([logs, t] {
                    for (int n = 0; n < PerThread; ++n) logs->Log(QStringLiteral("T%1 %2").arg(t).arg(n));
                });
            for (auto& w : workers) w.join();
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    ExpectEachThreadWhole(FileLines(file), std::vector<int>(Threads, PerThread), true);
}

namespace {
// Frames as peers send them: ASCII with controls and backslashes, Big5
// characters (whose second byte may be ASCII), broken leads, and lengths
// about the cut.
QByteArray MixedFrame(std::mt19937& rng)
{
    static const QByteArray pieces[] = {
        "0123456789", "ABC", " ", "\x02", "\x03", "\\", "\r\n", "\t", "\x7f", "\xa4\xa4", "\xa4\x40", "\xa1\x40",
        "\xa4\\", "\xa4", "\x80", "\xff", "\xb4\xc1\xb3\x66", "\xa4\x7e", QByteArray(1, '\0'),
    };
    std::uniform_int_distribution<int> piece(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> count(0, 60);
    QByteArray frame;
    for (int i = count(rng); i > 0; --i) frame += pieces[piece(rng)];
    return frame;
}
} // namespace

TEST(LogFrameText, ReadsAsTheCutFrameEscaped)
{
    std::mt19937 rng(2024);
    for (int i = 0; i < 5000; ++i) {
        const QByteArray frame = MixedFrame(rng);
        ASSERT_EQ(LogFrameText(frame), EscapeControls(LogCut(QByteArrayView(frame)))) << frame.toHex().constData();
    }
    // About the cut: long runs of either kind, the cut inside a character.
    for (const QByteArray& unit : {QByteArray("A"), QByteArray("\xa4\xa4"), QByteArray("\x02\xa4")})
        for (qsizetype n : {kLogFrameBytes - 1, kLogFrameBytes, kLogFrameBytes + 1, 3 * kLogFrameBytes}) {
            const QByteArray frame = unit.repeated(n / unit.size() + 1).left(n);
            EXPECT_EQ(LogFrameText(frame), EscapeControls(LogCut(QByteArrayView(frame))));
        }
    EXPECT_EQ(LogFrameLine(QLatin1StringView("9800 Processing "), "\x02" "A\\B\x03"),
              QStringLiteral("9800 Processing \\x02A\\\\B\\x03"));
}

// A frame's line taken by the writer as it is built reads, in the file, as
// the line LogFrameLine makes taken as a program log line.
TEST(LogsThread, FrameLineWrittenAsTheProgramLogLineOfItsText)
{
    QTemporaryDir dir;
    std::mt19937 rng(7);
    QList<QByteArray> frames;
    for (int i = 0; i < 2000; ++i) frames << MixedFrame(rng);
    for (const QByteArray& unit : {QByteArray("A"), QByteArray("\xa4\xa4"), QByteArray("\x02\xa4")})
        for (qsizetype n : {kLogFrameBytes - 1, kLogFrameBytes, kLogFrameBytes + 1, 3 * kLogFrameBytes})
            frames << unit.repeated(n / unit.size() + 1).left(n);
    const QLatin1StringView heads[] = {QLatin1StringView("9800 Processing "), QLatin1StringView(),
                                       QLatin1StringView("h\xe9 ")};
    ScopedClock clock([] { return int64_t(1'700'000'123'456); });
    const QString built = dir.filePath("built.log"), made = dir.filePath("made.log");
    {
        TLogsThread byFrame(built), byLine(made);
        LogsThreadSink frameSink(byFrame), lineSink(byLine);
        for (const QByteArray& frame : frames)
            for (QLatin1StringView head : heads) {
                frameSink.logFrame(head, frame);
                lineSink.log(LogFrameLine(head, frame));
            }
    }
    const QByteArray expected = ReadAll(made);
    EXPECT_EQ(FileLines(made).size(), frames.size() * qsizetype(std::size(heads)));
    EXPECT_EQ(ReadAll(built), expected);
}

// Lines of every length, some longer than the room the writer's buffers
// start with, stand whole and in order, however the writer's passes fall.
TEST(LogsThread, LinesOfAnyLengthStandWholeInOrder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("long.log");
    const qsizetype lengths[] = {0, 1, 100, 64 << 10, (256 << 10) - 30, 256 << 10, (256 << 10) + 1, 1 << 20};
    QStringList sent;
    {
        TLogsThread logs(file);
        for (int round = 0; round < 3; ++round)
            for (qsizetype n : lengths) {
                sent << QStringLiteral("%1 %2 ").arg(round).arg(n) + QString(n, QChar(u'a' + round));
                logs.LogStrings({sent.last()});
                if (n == 1) logs.FlushLogs();
            }
    }
    EXPECT_EQ(FileLines(file), sent);
}

// Whether a program log line holds a control character is looked at
// sixteen bytes at a time: wherever the control stands, and whatever
// characters above ASCII stand about it, the line is escaped exactly when
// it holds one.
TEST(LogsThread, SinkEscapesALineWhereverItsControlStands)
{
    const QString wide = QStringLiteral("委託回報資料");
    const QString lines[] = {
        wide + wide + wide,                                    // none, all above ASCII
        QStringLiteral("0123456789ABCDEF\x7f") + wide,         // after the first sixteen
        wide + QStringLiteral("0123456789\t"),                 // in the last bytes
        QStringLiteral("x").repeated(40) + QChar(0x1F) + wide, // in a later sixteen
        QStringLiteral("y").repeated(33),                      // none, plain
        QString(QChar(0x01)),                                  // alone
    };
    QTemporaryDir dir;
    const QString file = dir.filePath("ctl.log");
    {
        TLogsThread logs(file);
        LogsThreadSink sink(logs);
        for (const QString& line : lines) sink.log(line);
    }
    const QStringList written = FileLines(file);
    ASSERT_EQ(written.size(), qsizetype(std::size(lines)));
    for (size_t i = 0; i < std::size(lines); ++i)
        EXPECT_EQ(written[qsizetype(i)].mid(13), EscapeControls(lines[i])) << i;
}
