// The quote board's multicast side: the record framing of both streams, the
// datagram ring, the stock record queue, and the receivers over loopback
// multicast and unicast with the multicast generator (mcastgen) as the
// exchange.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <chrono>
#include <mutex>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/WenloIni.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/board/QuoteBoard.h"
#include "marketdata/mcast/McastFraming.h"
#include "marketdata/mcast/NodeRing.h"
#include "marketdata/dispatch/Qinterface.h"
#include "marketdata/mcast/RUDP.h"
#include "marketdata/mcast/StkQuotaList.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/Prompts.h"
#include "tests/marketdata/MarketDataTestKit.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/mcastgen/McastGenWire.h"
#include "tests/support/FreeUdpPort.h"

namespace {

using namespace mdkit;

const QString kGroup = QStringLiteral("239.255.58.91");
constexpr int kWaitMs = 120000;

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

QByteArray Stock(const char* id, uint64_t price, uint8_t format = 0x06, int version = 4, uint32_t seq = 0)
{
    mcastgen::StockTrade t;
    t.id = id;
    t.price = price;
    t.seq = seq;
    t.format = format;
    t.version = version;
    return Bytes(mcastgen::StockRecord(t));
}

QByteArray Compressed(const char* id, int ticks)
{
    mcastgen::CompressedTrade t;
    t.id = id;
    t.ticks = ticks;
    return Bytes(mcastgen::CompressedRecord(t));
}

// A futures trade told apart by its total volume n; bytes 3-6 are the same
// in every one (the receiver reads nothing there).
QByteArray Future(const char* id, int h, uint32_t n = 1)
{
    mcastgen::FutureTrade t;
    t.id = id;
    t.price = 22000;
    t.total = n;
    t.seq = 1;
    t.header = h;
    return Bytes(mcastgen::FutureRecord(t));
}

// The total volume of a version-4 futures trade.
int FtrTotal(const QByteArray& rec, int h) { return McastBcd(rec.constData() + h + 51, 4); }

QByteArray BadSum(const QByteArray& rec, bool compressed)
{
    return Bytes(mcastgen::BadChecksum(rec.toStdString(), compressed));
}

// ---- Stock framing ----------------------------------------------------------------------

struct TStkCut {
    const char* name;
    QByteArray input;
    QList<QByteArray> records; // compressed ones start with '1', plain with '0'
    qsizetype kept = 0;        // bytes of fillers, neither handed on nor let go
    QByteArray left = {};      // what waits for the next datagram
};

TEST(StkFraming, RecordsAreCutCheckedAndResynchronised)
{
    const QByteArray a = Stock("2330", 57750), b = Stock("2330", 57800), c = Stock("2317", 3500);
    const QByteArray comp = Compressed("2330", 3);
    QByteArray filler(12, '\0');
    filler[1] = filler[2] = char(0x79);
    // An ESC head whose length digits are no digits, then bytes with no ESC.
    QByteArray escHead = QByteArray(1, kMcastESC) + QByteArray(11, char(0xAF));
    QByteArray zeroLen = QByteArray(1, kMcastESC) + QByteArray(11, '\0');
    // A record that fails its check and carries an ESC three bytes in: as
    // many bytes of what follows go with it.
    QByteArray escInside = BadSum(b, false);
    escInside[0] = 'x';
    escInside[3] = kMcastESC;
    const QByteArray garbage = Bytes(mcastgen::Garbage(40, 7));
    const QByteArray malformed = Bytes(mcastgen::Malformed(5));
    const TStkCut cases[] = {
        {"three plain records", a + b + c, {'0' + a, '0' + b, '0' + c}},
        {"a compressed record between plain ones", a + comp + b, {'0' + a, '1' + comp, '0' + b}},
        {"a record cut short by the datagram's end waits for the next", a + b.left(20), {'0' + a}, 0, b.left(20)},
        {"fewer than 12 bytes of a record wait for the next", a.left(11), {}, 0, a.left(11)},
        {"a stray tail of no ESC is let go", a + garbage.left(7), {'0' + a}},
        {"a head announcing more than is here waits", c + malformed, {'0' + c}, 0, malformed},
        {"a bad checksum then good records", BadSum(a, false) + b + c, {'0' + b, '0' + c}},
        {"a bad compressed checksum", BadSum(comp, true) + b, {'0' + b}},
        {"a 12-byte filler is skipped", filler + a, {'0' + a}, 12},
        {"an ESC head of no length resumes at the next ESC", escHead + a + b, {'0' + a, '0' + b}},
        {"a zero length resumes at the next ESC", zeroLen + a, {'0' + a}},
        {"bytes without an ESC are dropped", garbage, {}},
        {"garbage before a record", garbage + a, {'0' + a}},
        {"a failed record resumes at its next ESC", escInside + QByteArray("123") + c, {'0' + c}},
        {"a head longer than the datagram gives way to the records after it", malformed + a + b, {'0' + a, '0' + b}},
    };
    for (const TStkCut& t : cases) {
        SCOPED_TRACE(t.name);
        QByteArray buf = t.input;
        QList<QByteArray> got;
        qsizetype handed = 0;
        const qsizetype letGo = CutStkRecords(buf, 0, [&](bool compressed, const QByteArray& rec) {
            got << (compressed ? '1' : '0') + rec;
            handed += rec.size();
        });
        EXPECT_EQ(got, t.records);
        EXPECT_EQ(buf, t.left);
        EXPECT_EQ(letGo, t.input.size() - handed - t.kept - t.left.size());
    }
}

// Two datagrams in a row, each framed as it comes: a record cut at the
// first one's end is completed by the second, and what the second does not
// complete into a good record is let go without costing it a record.
struct TJoinCase {
    const char* name;
    QByteArray first, second;
    QList<QByteArray> records;
    qsizetype letGo;
};

template <typename Cut>
void CheckJoins(const TJoinCase& t, Cut cut)
{
    SCOPED_TRACE(t.name);
    QList<QByteArray> got;
    QByteArray buf;
    qsizetype letGo = 0;
    for (const QByteArray& datagram : {t.first, t.second}) {
        const qsizetype held = buf.size();
        buf += datagram;
        letGo += cut(buf, held, got);
    }
    EXPECT_EQ(got, t.records);
    EXPECT_TRUE(buf.isEmpty()) << buf.toHex().constData();
    EXPECT_EQ(letGo, t.letGo);
}

// A plain record of n bytes starting like a record whose XOR check passes
// when it is completed by `then` (the check byte is then's), so a join would
// take then's first bytes for its own.
QByteArray StkHeadCompletedBy(const QByteArray& then, int held)
{
    const int n = held + int(then.size());
    QByteArray head(held, '\x20');
    head[0] = kMcastESC;
    head[1] = char(((n / 1000 % 10) << 4) | (n / 100 % 10));
    head[2] = char(((n / 10 % 10) << 4) | (n % 10));
    head[3] = char(0x01);
    head[4] = char(0x06);
    // XOR of bytes 1..held-1 and then's 0..size-4 must equal then's size-3;
    // then's own check makes that then[0] (ESC), so byte held-1 pays the rest.
    uint8_t x = 0;
    for (int i = 1; i < held - 1; ++i) x ^= uint8_t(head[i]);
    head[held - 1] = char(x ^ uint8_t(kMcastESC));
    return head;
}

TEST(StkFraming, ARecordCutAtADatagramsEndIsCompletedByTheNextOrLetGo)
{
    const QByteArray a = Stock("2330", 57750, 0x06, 4, 1), b = Stock("2330", 57800, 0x06, 4, 2),
                     c = Stock("2317", 3500, 0x06, 4, 3);
    const QByteArray comp = Compressed("2330", 3), garbage = Bytes(mcastgen::Garbage(7, 9));
    const QByteArray trap = StkHeadCompletedBy(b, 20);
    ASSERT_TRUE(IsValidStkRecord(false, trap + b)) << "the trap joins b into a good record";
    const TJoinCase cases[] = {
        {"split in the body", a + b.left(20), b.mid(20) + c, {a, b, c}, 0},
        {"split before the length is readable", a.left(2), a.mid(2) + b, {a, b}, 0},
        {"a compressed record split", comp.left(5), comp.mid(5) + a, {comp, a}, 0},
        {"a stray tail after the completion is let go", a.left(30), a.mid(30) + garbage, {a}, 7},
        {"not completed: the next datagram's own records all arrive", a + b.left(20), c + a, {a, c, a}, 20},
        {"completed but failing its check: let go", b.left(20), BadSum(b, false).mid(20) + c, {c}, b.size()},
        {"a join that would take a good record of the next is refused", trap, b + c, {b, c}, trap.size()},
        {"a garbage head before the cut record is let go", Bytes(mcastgen::Malformed(3)) + a.left(25), a.mid(25),
         {a}, 60},
    };
    for (const TJoinCase& t : cases)
        CheckJoins(t, [](QByteArray& buf, qsizetype held, QList<QByteArray>& got) {
            return CutStkRecords(buf, held, [&](bool, const QByteArray& rec) { got << rec; });
        });
}

TEST(StkFraming, TheChecksOfEachKind)
{
    const QByteArray a = Stock("2330", 57750), comp = Compressed("2330", 1);
    QByteArray wrongLength = a;
    wrongLength[2] = char(uint8_t(wrongLength[2]) + 1);
    struct TCheck {
        const char* name;
        bool compressed;
        QByteArray rec;
        bool valid;
    } const cases[] = {
        {"plain", false, a, true},
        {"plain, bad checksum", false, BadSum(a, false), false},
        {"plain, length field differs", false, wrongLength, false},
        {"compressed", true, comp, true},
        {"compressed, bad checksum", true, BadSum(comp, true), false},
        {"two bytes", false, a.left(2), false},
        {"empty", true, QByteArray(), false},
    };
    for (const TCheck& c : cases) EXPECT_EQ(IsValidStkRecord(c.compressed, c.rec), c.valid) << c.name;
}

// ---- Futures framing --------------------------------------------------------------------

TEST(FtrFraming, EachDatagramIsCutIntoItsRecords)
{
    for (int h : {0, 2}) {
        const QByteArray r1 = Future("TXFA6", h, 1), r2 = Future("TXFB6", h, 2);
        const QByteArray twelve("0123456789AB");
        struct TFtrCut {
            const char* name;
            QByteArray input;
            QList<QByteArray> records;
            QByteArray left;
        } const cases[] = {
            {"one record", r1, {r1}, {}},
            {"two records in one datagram", r1 + r2, {r1, r2}, {}},
            {"12 bytes are one record, unchecked", twelve, {twelve}, {}},
            // A datagram that is a record's head up to its length field, or
            // shorter than 12 bytes, waits; nothing else does.
            {"a head up to its length field waits for the next", r1.left(h + 14), {}, r1.left(h + 14)},
            {"a head of fewer than 12 bytes waits for the next", r1.left(5), {}, r1.left(5)},
            {"past its length field but shorter than its length: let go", r1.left(r1.size() - 1), {}, {}},
            {"a head of no ESC: let go", r1.mid(1, h + 13), {}, {}},
            {"a bad checksum empties", BadSum(r1, false) + r2, {}, {}},
            {"a good record, then a bad one", r1 + BadSum(r2, false), {r1}, {}},
            {"a record and the head of another: the head is let go", r1 + r2.left(5), {r1}, {}},
            {"a record and a stray tail 1B 00 00 00 00: let go", r1 + QByteArray("\x1B\0\0\0\0", 5), {r1}, {}},
            {"a record and a head up to its length field: let go", r1 + r2.left(h + 14), {r1}, {}},
            {"a record and a stray tail of no ESC: let go", r1 + Bytes(mcastgen::Garbage(5, 1)), {r1}, {}},
            {"a record and a tail of 12 bytes: no record of its own", r1 + twelve, {r1}, {}},
            {"no readable length: emptied", Bytes(mcastgen::Garbage(40, 3)), {}, {}},
        };
        for (const TFtrCut& t : cases) {
            SCOPED_TRACE(std::string(t.name) + ", header offset " + std::to_string(h));
            QByteArray buf = t.input;
            QList<QByteArray> got;
            qsizetype handed = 0;
            const qsizetype letGo = CutFtrRecords(buf, 0, h, [&](const QByteArray& rec) {
                got << rec;
                handed += rec.size();
            });
            EXPECT_EQ(got, t.records);
            EXPECT_EQ(buf, t.left);
            EXPECT_EQ(letGo, t.input.size() - handed - t.left.size());
        }
    }
}

TEST(FtrFraming, ARecordCutAtADatagramsEndIsCompletedByTheNextOrLetGo)
{
    for (int h : {0, 2}) {
        const QByteArray r1 = Future("TXFA6", h, 1), r2 = Future("TXFB6", h, 2), r3 = Future("TXFA6", h, 3);
        const QByteArray twelve("0123456789AB");
        const QByteArray stray("\x1B\0\0\0\0", 5);
        const qsizetype head = h + 14;
        // A datagram that starts inside a record gives none: all of it goes.
        const TJoinCase cases[] = {
            {"split at its length field's end", r2.left(head), r2.mid(head) + r3, {r2, r3}, 0},
            {"split before the length", r1.left(h + 5), r1.mid(h + 5), {r1}, 0},
            {"split in the body: no wait, both parts let go", r2.left(head + 1), r2.mid(head + 1) + r3, {},
             r2.size() + r3.size()},
            {"a head after a record never waits", r1 + r2.left(head), r2.mid(head) + r3, {r1},
             r2.size() + r3.size()},
            {"a stray tail after a record costs the next datagram nothing", r1 + stray, r2 + r3, {r1, r2, r3}, 5},
            {"a lone stray head costs the next datagram nothing", stray, r2 + r3, {r2, r3}, 5},
            {"not completed: the next datagram's own records all arrive", r2.left(head), r3 + r1, {r3, r1}, head},
            {"completed but failing its check: let go", r2.left(head), BadSum(r2, false).mid(head) + r3, {},
             r2.size() + r3.size()},
            {"a 12-byte datagram stays a record of its own", r2.left(head), twelve, {twelve}, head},
            {"a stray tail after the completion is let go", r2.left(h + 9), r2.mid(h + 9) + Bytes(mcastgen::Garbage(7, 2)),
             {r2}, 7},
        };
        for (const TJoinCase& t : cases)
            CheckJoins(t, [h](QByteArray& buf, qsizetype held, QList<QByteArray>& got) {
                return CutFtrRecords(buf, held, h, [&](const QByteArray& rec) { got << rec; });
            });
    }
}

TEST(FtrFraming, ARecordOfTheOtherHeaderOffsetFailsItsCheck)
{
    EXPECT_TRUE(IsValidFtrRecord(Future("TXFA6", 2), 2));
    EXPECT_FALSE(IsValidFtrRecord(Future("TXFA6", 2), 0));
    EXPECT_FALSE(IsValidFtrRecord(Future("TXFA6", 0), 2));
    // A time record's length is not checked.
    QByteArray time = Future("TXFA6", 0);
    time[1] = char(0xFF);
    time[time.size() - 3] = char(mcastgen::Xor(time.toStdString(), 1, size_t(time.size()) - 4));
    time[12] = char(0x99);
    time[time.size() - 3] = char(mcastgen::Xor(time.toStdString(), 1, size_t(time.size()) - 4));
    EXPECT_TRUE(IsValidFtrRecord(time, 0));
}

TEST(McastSequence, ARecordAtOrBelowTheLastOfItsChannelIsStale)
{
    TMcastSequence seq;
    struct TStep {
        uint32_t channel;
        int seq;
        bool fresh;
    } const steps[] = {
        {1, 5, true},  {1, 5, false}, {1, 4, false}, {1, 6, true}, {2, 1, true}, // another channel counts apart
        {2, 1, false}, {1, -1, false},                                          // no readable sequence
    };
    int stale = 0;
    for (const TStep& s : steps) {
        EXPECT_EQ(seq.Fresh(s.channel, s.seq), s.fresh) << s.channel << ':' << s.seq;
        stale += s.fresh ? 0 : 1;
    }
    EXPECT_EQ(seq.Stale(), uint64_t(stale));
    // Where a stock record keeps its channel and sequence.
    uint32_t channel = 0;
    int n = 0;
    ASSERT_TRUE(StkRecordSequence(false, Stock("2330", 100, 0x17, 4, 1234), channel, n));
    EXPECT_EQ(n, 1234);
    EXPECT_EQ(channel, 0x0117u);
    ASSERT_TRUE(StkRecordSequence(true, Compressed("2330", 1), channel, n));
    EXPECT_EQ(channel, 0x10007u);
}

// Whatever came before (numbers far ahead, one or several, or a numbering
// that started again), four records in a row at or below the channel's
// position whose numbers continue one another become its position; a late
// or repeated record on its own stays stale.
TEST(McastSequence, ARunOfFourContinuingNumbersBecomesTheChannelsPosition)
{
    constexpr int kFar = 99999990;
    struct TStep {
        uint32_t channel;
        int seq;
        bool fresh;
    } const steps[] = {
        // Far ahead, then the channel's own numbers: the fourth in a row applies.
        {1, 1, true}, {1, 2, true}, {1, kFar, true}, {1, 3, false}, {1, 4, false}, {1, 5, false}, {1, 6, true},
        {1, 7, true}, {1, 6, false}, {1, 7, false},
        // A gap and a late record: stale, and later ones go on as ever.
        {2, 10, true}, {2, 12, true}, {2, 11, false}, {2, 13, true}, {2, 11, false}, {2, 12, false}, {2, 13, false},
        {2, 14, true},
        // Numbering started again: the fourth of the new numbers applies.
        {3, 1, true}, {3, 2, true}, {3, 3, true}, {3, 4, true}, {3, 5, true}, {3, 1, false}, {3, 2, false},
        {3, 3, false}, {3, 4, true}, {3, 5, true},
        // A run broken by a stray number starts again.
        {4, 1, true}, {4, kFar, true}, {4, 2, false}, {4, 3, false}, {4, 9, false}, {4, 4, false}, {4, 5, false},
        {4, 6, false}, {4, 7, true}, {4, 8, true},
        // Channels count apart: channel 5 never jumped.
        {5, 2, true}, {5, 3, true},
        // Two far ahead in a row.
        {6, 1, true}, {6, kFar, true}, {6, kFar + 1, true}, {6, 2, false}, {6, 3, false}, {6, 4, false},
        {6, 5, true}, {6, 6, true},
        // Two far ahead apart: the run counts from the last fresh record on.
        {7, 1, true}, {7, kFar, true}, {7, 2, false}, {7, 3, false}, {7, kFar + 5, true}, {7, 4, false},
        {7, 5, false}, {7, 6, false}, {7, 7, true},
        // A second feed of the same numbers a record behind: every copy is a
        // repeat on its own, however long it goes on.
        {8, 1, true}, {8, 1, false}, {8, 2, true}, {8, 2, false}, {8, 3, true}, {8, 3, false}, {8, 4, true},
        {8, 4, false}, {8, 5, true}, {8, 5, false},
        // A run that only comes back to where the channel stands changes nothing.
        {9, 1, true}, {9, 2, true}, {9, 3, true}, {9, 4, true}, {9, 1, false}, {9, 2, false}, {9, 3, false},
        {9, 4, false}, {9, 5, true},
        // An unreadable number is stale and no part of a run.
        {10, 8, true}, {10, 1, false}, {10, 2, false}, {10, -1, false}, {10, 3, false}, {10, 4, true},
    };
    TMcastSequence seq;
    int stale = 0;
    for (const TStep& s : steps) {
        EXPECT_EQ(seq.Fresh(s.channel, s.seq), s.fresh) << s.channel << ':' << s.seq;
        stale += s.fresh ? 0 : 1;
    }
    EXPECT_EQ(seq.Stale(), uint64_t(stale));
    struct TMove {
        uint32_t channel;
        int from, to;
    } const moves[] = {{1, kFar, 6}, {3, 5, 4}, {4, kFar, 7}, {6, kFar + 1, 5}, {7, kFar + 5, 7}, {10, 8, 4}};
    const QList<TMcastSequence::TJump> jumps = seq.TakeJumps();
    ASSERT_EQ(jumps.size(), qsizetype(std::size(moves)));
    for (qsizetype i = 0; i < jumps.size(); ++i) {
        EXPECT_EQ(jumps[i].channel, moves[i].channel) << i;
        EXPECT_EQ(jumps[i].from, moves[i].from) << i;
        EXPECT_EQ(jumps[i].to, moves[i].to) << i;
    }
    EXPECT_TRUE(seq.TakeJumps().isEmpty());
}

// ---- The ring ---------------------------------------------------------------------------

TEST(NodeRing, OneWriterOneReaderKeepOrderAndTheRingGrows)
{
    TNodeRing ring(4);
    constexpr int kCount = 20000;
    std::atomic<bool> go{false};
    std::thread writer([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < kCount; ++i) {
            const std::string d = std::to_string(i);
            ring.Write(d.data(), int(d.size()));
        }
    });
    // The reader waits until the writer had to grow the ring, then drains.
    go.store(true);
    while (ring.NodeCount() <= 4 && ring.WaitingBytes() < 200) std::this_thread::yield();
    int next = 0;
    QByteArray d;
    QElapsedTimer t;
    t.start();
    while (next < kCount && t.elapsed() < kWaitMs) {
        d.clear();
        if (!ring.Take(d)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(d, QByteArray::number(next)) << "datagram " << next;
        ++next;
    }
    writer.join();
    EXPECT_EQ(next, kCount);
    EXPECT_GT(ring.NodeCount(), 4);
    EXPECT_TRUE(ring.Empty());
    EXPECT_EQ(ring.WaitingBytes(), 0);
    EXPECT_EQ(ring.Dropped(), 0u);
}

TEST(NodeRing, BeyondTheBoundDatagramsAreCountedAndDropped)
{
    TNodeRing ring(4, 100);
    const QByteArray sixty(60, 'x');
    EXPECT_TRUE(ring.Write(sixty.data(), 60));
    EXPECT_FALSE(ring.Write(sixty.data(), 60));
    EXPECT_EQ(ring.Dropped(), 1u);
    QByteArray out;
    ASSERT_TRUE(ring.Take(out));
    EXPECT_EQ(out, sixty);
    // Taken: room again.
    EXPECT_TRUE(ring.Write(sixty.data(), 60));
    // An empty datagram is an element of its own.
    EXPECT_TRUE(ring.Write(nullptr, 0));
    out.clear();
    EXPECT_TRUE(ring.Take(out));
    EXPECT_TRUE(ring.Take(out));
    EXPECT_EQ(out, sixty);
    EXPECT_FALSE(ring.Take(out));
}

// ---- The stock record queue ---------------------------------------------------------------

class StkQuotaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        face = std::make_unique<TQface>(folder.Path());
        for (const char* id : {"2330", "2317"}) stk[id] = market.AddStk(MakeStk(QString::fromLatin1(id)));
        SetGlobalMarket(&market);
    }
    void TearDown() override
    {
        SetGlobalMarket(nullptr);
        face.reset();
    }
    TFolder folder;
    std::unique_ptr<TQface> face;
    TMarket market;
    std::map<std::string, TStk*> stk;
    TStkQuotaList list;
};

TEST_F(StkQuotaTest, TheLastPriceOfEachFormatAndVersion)
{
    struct TCase {
        const char* name;
        QByteArray rec;
        bool compressed;
        Currency price;
    } const cases[] = {
        {"format 6, version 4", Stock("2330", 10150, 0x06, 4), false, Currency::fromRaw(1015000)},
        {"format 17, version 4", Stock("2330", 10200, 0x17, 4), false, Currency::fromRaw(1020000)},
        {"format 6, version 2", Stock("2330", 9950, 0x06, 2), false, Currency::fromRaw(995000)},
        // Three ticks above the reference price of 100 (0.05 each: the test
        // stock has no industry).
        {"compressed, from the reference price", Compressed("2330", 3), true, Currency::fromRaw(1001500)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        stk["2330"]->SetSalPrice(Currency());
        list.AddQuotaQue(c.compressed, c.rec);
        EXPECT_EQ(stk["2330"]->SalPrice(), c.price);
    }
    EXPECT_EQ(list.CompressCnt, 1);
}

TEST_F(StkQuotaTest, AnUnwatchedStockKeepsOnlyItsNewestRecordAndIsNotQueued)
{
    for (uint64_t p : {3500, 3510, 3520}) list.AddQuotaQue(false, Stock("2317", p));
    EXPECT_EQ(stk["2317"]->FQuoteStrList, QList<QByteArray>{'0' + Stock("2317", 3520)});
    EXPECT_EQ(stk["2317"]->SalPrice(), Currency::fromRaw(352000));
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(StkQuotaTest, AWatchedStockIsDispatchedOnceWithItsNewestRecord)
{
    face->PLAVList.AddStk(QStringLiteral("2330"), stk["2330"]);
    // Waiting at the facade counts as watched too; compressed records as plain ones.
    face->PLAVQueue.AddStk(QStringLiteral("2317"), stk["2317"]);
    for (uint64_t p : {57750, 57800, 57850}) list.AddQuotaQue(false, Stock("2330", p));
    list.AddQuotaQue(true, Compressed("2317", 1));
    EXPECT_EQ(stk["2330"]->FQuoteStrList.size(), 3);
    EXPECT_EQ(list.Count(), 2);
    list.ProcessQueue();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(stk["2330"]->FQuoteStrList.isEmpty());
    EXPECT_TRUE(list.FStkList.isEmpty());
    ASSERT_EQ(face->PLAVQ.Count(), 2);
    EXPECT_EQ(face->PLAVQ.First().Stk(), stk["2330"]);
    EXPECT_EQ(stk["2330"]->SalPrice(), Currency::fromRaw(5785000));
}

TEST_F(StkQuotaTest, RecordsTooShortOrOfUnknownStocksAreIgnored)
{
    face->PLAVList.AddStk(QStringLiteral("2330"), stk["2330"]);
    const QByteArray whole = Stock("2330", 57750);
    for (qsizetype n : {3, 10, 16, 31}) list.AddQuotaQue(false, whole.left(n));
    list.AddQuotaQue(false, Stock("9999", 100));
    EXPECT_TRUE(stk["2330"]->FQuoteStrList.isEmpty());
    EXPECT_EQ(stk["2330"]->SalPrice(), Currency());
    EXPECT_EQ(list.Count(), 0);
    // Another format: kept as a record of no stock.
    list.AddQuotaQue(false, Stock("2330", 57750, 0x01));
    EXPECT_EQ(list.Count(), 1);
    list.ProcessQueue();
    EXPECT_EQ(face->PLAVQ.Count(), 0);
}

TEST_F(StkQuotaTest, TodaysStocksAreLoggedDecodedAndQueued)
{
    int started = 0;
    list.OnQueued = [&] { ++started; };
    list.AddQuotaQue(false, Stock("2317", 3500));
    list.ChkTodayStk(stk["2317"]);
    EXPECT_EQ(list.TodayStkList.value(QStringLiteral("2317")), stk["2317"]);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(list.Count(), 1);
    face->FLogs->FlushLogs();
    QFile log(face->FLogs->FileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("TodayStkList Add:2317=1")));
}

// ---- The receivers with mcastgen ------------------------------------------------------------

// Datagrams the kernel dropped on the UDP sockets bound to a port (the last
// column of /proc/net/udp).
int KernelDrops(int port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bound = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int drops = 0;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        if (cols.size() >= 13 && cols[1].endsWith(bound)) drops += cols.last().toInt();
    }
    return drops;
}

void SendUdp(int port, const QByteArray& bytes)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
              ssize_t(bytes.size()));
    close(fd);
}

class TRecordingPrompts : public IPrompts {
public:
    void ShowMessage(const QString& text) override { messages << text; }
    bool Confirm(const QString&, const QString&) override { return false; }
    QStringList messages;
};

// A board that keeps the futures records it is handed (and, with decode,
// hands them on to its decoder), and the stock records it queues (which
// still go on to the stock record queue).
class TFtrKeepingBoard : public TFrmQuotations {
public:
    using TFrmQuotations::TFrmQuotations;
    QList<QByteArray> ftr, stkRecs;
    bool decode = false;

protected:
    void DecodeFtrMessage(const QByteArray& rec) override
    {
        ftr << rec;
        if (decode) TFrmQuotations::DecodeFtrMessage(rec);
    }
    void QueueStkRecord(bool compressed, const QByteArray& rec) override
    {
        stkRecs << rec;
        TFrmQuotations::QueueStkRecord(compressed, rec);
    }
};

class MulticastBoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        promptsReg_ = TRegistration(ShellServices().Prompts, &prompts);
        face = std::make_unique<TQface>(folder.Path());
        cq = std::make_unique<TfrmCQMod>(*face);
        for (const char* id : {"2330", "2317"}) stk[id] = market.AddStk(MakeStk(QString::fromLatin1(id)));
        SetGlobalMarket(&market);
        globals = std::make_unique<TWenloIni>(folder.Path() + QStringLiteral("QELGlobals.ini"));
        qel = std::make_unique<TWenloIni>(folder.Path() + QStringLiteral("QEL.ini"));
        stkPort = FreeUdpPort();
        ftrPort = FreeUdpPort();
        Receiver("s", QStringLiteral("MTC"), stkPort);
        Receiver("f", QStringLiteral("MTC"), ftrPort);
    }
    void TearDown() override
    {
        board.reset();
        cq.reset();
        face.reset();
        if (ftrLists) FreeFtrOptLists();
        SetGlobalMarket(nullptr);
    }
    // [Quotations] of one receiver: prefix "s" (stocks) or "f" (futures).
    void Receiver(const char* prefix, const QString& mode, int port, const QString& iface = QStringLiteral("127.0.0.1"))
    {
        const QString p = QString::fromLatin1(prefix);
        globals->WriteString(QStringLiteral("Quotations"), p + QStringLiteral("rcv"), mode);
        globals->WriteString(QStringLiteral("Quotations"), p + QStringLiteral("ip"), kGroup);
        globals->WriteString(QStringLiteral("Quotations"), p + QStringLiteral("if"), iface);
        globals->WriteInteger(QStringLiteral("Quotations"), p + QStringLiteral("port"), port);
    }
    void Open() { board = std::make_unique<TFtrKeepingBoard>(*globals, *qel); }

    // Runs mcastgen to its end; its output.
    QByteArray Gen(QStringList args, bool multicast = true)
    {
        if (multicast)
            args << QStringLiteral("--group") << kGroup << QStringLiteral("--if") << QStringLiteral("127.0.0.1");
        QProcess gen;
        DieWithTest(gen);
        gen.start(QStringLiteral(QEL_MCASTGEN), args);
        EXPECT_TRUE(gen.waitForStarted(kPeerStartMs));
        EXPECT_TRUE(gen.waitForFinished(kWaitMs));
        EXPECT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().constData();
        return gen.readAllStandardOutput();
    }
    QStringList FeedLog()
    {
        face->FLogs->FlushLogs();
        QFile f(face->FLogs->FileName());
        QStringList out;
        if (f.open(QIODevice::ReadOnly))
            for (const QString& line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                out << line.mid(13);
        return out;
    }
    int Logged(const QString& start)
    {
        const QStringList lines = FeedLog();
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); }));
    }
    bool WaitLog(const QString& start)
    {
        return WaitUntil([&] { return Logged(start) > 0; });
    }
    QStringList Ports(int port) { return {QStringLiteral("--port"), QString::number(port)}; }

    TRecordingPrompts prompts;
    TFolder folder;
    std::unique_ptr<TQface> face;
    std::unique_ptr<TfrmCQMod> cq;
    TMarket market;
    std::map<std::string, TStk*> stk;
    std::unique_ptr<TWenloIni> globals, qel;
    std::unique_ptr<TFtrKeepingBoard> board;
    int stkPort = 0, ftrPort = 0;
    bool ftrLists = false; // the futures and options lists were made

private:
    TRegistration promptsReg_;
};

TEST_F(MulticastBoardTest, ThreeRecordsOfAWatchedStockGiveOneDispatchWithTheNewest)
{
    Open();
    ASSERT_TRUE(board->StkRUDP->Opened());
    face->PLAVList.AddStk(QStringLiteral("2330"), stk["2330"]);
    // One datagram of three: prices 577.50, 578.00, 578.50.
    Gen(Ports(stkPort)
        + QStringList{QStringLiteral("--kind"), QStringLiteral("stk"), QStringLiteral("--ids"), QStringLiteral("2330"),
                      QStringLiteral("--per"), QStringLiteral("3"), QStringLiteral("--count"), QStringLiteral("1")});
    ASSERT_TRUE(WaitLog(QStringLiteral("uptstk[2330]"))) << FeedLog().join(u'\n').toStdString();
    EXPECT_EQ(Logged(QStringLiteral("uptstk[2330](578.5,")), 1) << FeedLog().join(u'\n').toStdString();
    EXPECT_EQ(Logged(QStringLiteral("uptstk[")), 1);
    EXPECT_EQ(stk["2330"]->SalPrice(), Currency::fromRaw(5785000));
    // The dispatch form's worker may have taken the entry already.
    ASSERT_LE(face->PLAVQ.Count(), 1);
    if (face->PLAVQ.Count() == 1) {
        EXPECT_EQ(face->PLAVQ.First().Stk(), stk["2330"]);
    }
}

TEST_F(MulticastBoardTest, AnUnwatchedTradeSetsTheLastPriceAndIsNotDispatched)
{
    Open();
    face->PLAVList.AddStk(QStringLiteral("2330"), stk["2330"]);
    // Three trades of 2317, then one of the watched 2330 that shows the step ran.
    Gen(Ports(stkPort)
        + QStringList{QStringLiteral("--kind"), QStringLiteral("stk"), QStringLiteral("--ids"),
                      QStringLiteral("2317,2317,2317,2330"), QStringLiteral("--per"), QStringLiteral("4"),
                      QStringLiteral("--count"), QStringLiteral("1")});
    ASSERT_TRUE(WaitLog(QStringLiteral("uptstk[2330]")));
    EXPECT_EQ(stk["2317"]->SalPrice(), Currency::fromRaw(5785000));
    EXPECT_EQ(stk["2317"]->FQuoteStrList.size(), 1);
    EXPECT_EQ(Logged(QStringLiteral("uptstk[2317]")), 0);
    EXPECT_FALSE(face->PLAVQ.Waiting(stk["2317"]));
}

TEST_F(MulticastBoardTest, ABadChecksumIsDroppedAndTheGoodRecordsFollow)
{
    Open();
    face->PLAVList.AddStk(QStringLiteral("2330"), stk["2330"]);
    // 577.50 with a spoilt check, then 578.00.
    Gen(Ports(stkPort)
        + QStringList{QStringLiteral("--kind"), QStringLiteral("stk"), QStringLiteral("--per"), QStringLiteral("2"),
                      QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--fault"),
                      QStringLiteral("badsum:1")});
    ASSERT_TRUE(WaitLog(QStringLiteral("uptstk[2330]")));
    EXPECT_EQ(Logged(QStringLiteral("uptstk[2330](578,")), 1) << FeedLog().join(u'\n').toStdString();
    EXPECT_EQ(stk["2330"]->SalPrice(), Currency::fromRaw(5780000));
}

TEST_F(MulticastBoardTest, SplitRecordsGarbageAndEmptyDatagramsNeverStallTheStockStream)
{
    Receiver("s", QStringLiteral("UDP"), stkPort);
    Open();
    face->PLAVList.AddStk(QStringLiteral("2330"), stk["2330"]);
    // An empty datagram first: read and let go.
    SendUdp(board->StkRUDP->BoundPort(), QByteArray());
    Gen(Ports(stkPort)
            + QStringList{QStringLiteral("--kind"), QStringLiteral("stk"), QStringLiteral("--count"),
                          QStringLiteral("30"), QStringLiteral("--rate"), QStringLiteral("1000"),
                          QStringLiteral("--fault"), QStringLiteral("split:2"), QStringLiteral("--fault"),
                          QStringLiteral("garbage:3"), QStringLiteral("--fault"), QStringLiteral("empty:5"),
                          QStringLiteral("--host"), QStringLiteral("127.0.0.1")},
        false);
    // A record after all of it still comes through: nothing stalled.
    SendUdp(board->StkRUDP->BoundPort(), Stock("2330", 12345, 0x06, 4, 1000));
    ASSERT_TRUE(WaitUntil([&] { return Logged(QStringLiteral("uptstk[2330](123.45,")) > 0; }))
        << FeedLog().join(u'\n').toStdString();
    EXPECT_EQ(stk["2330"]->SalPrice(), Currency::fromRaw(1234500));
}

// The generator's faults, one record a datagram: every good record reaches
// the quote once and in order (a record split in two included); a repeated
// or late stock record never does, while every futures record is decoded as
// it comes, repeated and late ones too; the board counts as stale and lets
// go just what the generator spoilt. A last datagram of no record lets go
// what the generator's last datagram left waiting.
TEST_F(MulticastBoardTest, WithTheFaultsOnEveryGoodRecordArrivesOnceInOrder)
{
    struct TCase {
        const char* name;
        bool stk;
        QStringList faults;
    } const cases[] = {
        {"futures: a stray tail after the record", false, {QStringLiteral("tail:2")}},
        {"stocks: a stray tail after the record", true, {QStringLiteral("tail:2")}},
        {"stocks: a malformed datagram", true, {QStringLiteral("malformed:3")}},
        {"futures: a malformed datagram", false, {QStringLiteral("malformed:3")}},
        {"stocks: repeated and late records", true, {QStringLiteral("repeat:2"), QStringLiteral("reorder:3")}},
        {"stocks: records split across datagrams", true, {QStringLiteral("split:2")}},
        {"futures: records split across datagrams", false, {QStringLiteral("split:2")}},
        {"futures: repeated and late records", false, {QStringLiteral("repeat:2"), QStringLiteral("reorder:3")}},
        {"stocks: every fault",
         true,
         {QStringLiteral("tail:2"), QStringLiteral("malformed:3"), QStringLiteral("repeat:4"),
          QStringLiteral("reorder:5"), QStringLiteral("garbage:6"), QStringLiteral("badsum:7"),
          QStringLiteral("split:11"), QStringLiteral("empty:4")}},
        {"futures: every fault",
         false,
         {QStringLiteral("tail:2"), QStringLiteral("malformed:3"), QStringLiteral("repeat:4"),
          QStringLiteral("reorder:5"), QStringLiteral("garbage:6"), QStringLiteral("badsum:7"),
          QStringLiteral("split:11"), QStringLiteral("empty:4")}},
    };
    constexpr int kTurns = 60;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        QStringList args = Ports(c.stk ? stkPort : ftrPort)
                           + QStringList{QStringLiteral("--kind"), c.stk ? QStringLiteral("stk") : QStringLiteral("ftr"),
                                         QStringLiteral("--count"), QString::number(kTurns), QStringLiteral("--rate"),
                                         QStringLiteral("500"), QStringLiteral("--header"),
                                         QString::number(board->FtrHeadOffset)};
        auto every = [&](const char* fault) {
            for (const QString& f : c.faults)
                if (f.startsWith(QLatin1String(fault) + u':')) return f.section(u':', 1).toInt();
            return 0;
        };
        for (const QString& f : c.faults) args << QStringLiteral("--fault") << f;
        const QByteArray out = Gen(args);
        const QByteArray flush = Bytes(mcastgen::Garbage(20, 4));
        SendUdp(c.stk ? stkPort : ftrPort, flush);
        const QRegularExpressionMatch loss =
            QRegularExpression(QStringLiteral("LOSS stale=(\\d+) spoilt=(\\d+)")).match(QString::fromLatin1(out));
        ASSERT_TRUE(loss.hasMatch()) << out.constData();
        const uint64_t stale = loss.captured(1).toULongLong(), spoilt = loss.captured(2).toULongLong() + flush.size();
        // The good records: a turn's record is lost only to a spoilt check; a
        // futures record sent again (the turn's, the previous turn's) is
        // decoded again. Told apart by their total volume: the turn.
        QList<int> good;
        bool previousGood = false;
        for (int t = 0; t < kTurns; ++t) {
            auto due = [&](const char* fault) { return every(fault) > 0 && (t + 1) % every(fault) == 0; };
            const bool bad = due("badsum");
            if (!bad) good << t + 1;
            if (!c.stk && due("repeat") && !bad) good << t + 1;
            if (!c.stk && due("reorder") && previousGood) good << t;
            previousGood = !bad;
        }
        TFrmQuotations::TMcastLoss& counts = c.stk ? board->StkLoss : board->FtrLoss;
        const QList<QByteArray>& handed = c.stk ? board->stkRecs : board->ftr;
        const int h = board->FtrHeadOffset;
        auto turnOf = [&](const QByteArray& rec) {
            return c.stk ? McastBcd(rec.constData() + 6, 4) : FtrTotal(rec, h);
        };
        EXPECT_TRUE(WaitUntil([&] { return counts.LetGo >= spoilt && counts.Seq.Stale() >= stale
                                             && handed.size() >= good.size(); }))
            << counts.LetGo << " of " << spoilt << " bytes, " << counts.Seq.Stale() << " of " << stale << " stale, "
            << handed.size() << " of " << good.size() << " records";
        QList<int> turns;
        for (const QByteArray& rec : handed) turns << turnOf(rec);
        EXPECT_EQ(turns, good);
        EXPECT_EQ(counts.Seq.Stale(), stale);
        if (!c.stk) {
            EXPECT_EQ(stale, 0u);
        }
        EXPECT_EQ(counts.LetGo, spoilt);
        board.reset();
    }
}

// A late record of an unwatched stock never puts back an older last price:
// the last datagram is the previous trade (581.50) after the newest (582.00).
TEST_F(MulticastBoardTest, ALateRecordNeverPutsBackAnOlderPrice)
{
    Open();
    Gen(Ports(stkPort)
        + QStringList{QStringLiteral("--kind"), QStringLiteral("stk"), QStringLiteral("--count"), QStringLiteral("10"),
                      QStringLiteral("--fault"), QStringLiteral("reorder:10"), QStringLiteral("--rate"),
                      QStringLiteral("500")});
    ASSERT_TRUE(WaitUntil([&] { return board->StkLoss.Seq.Stale() >= 1; }));
    // The stale line reaches the feed log at once (the first of its kind).
    EXPECT_TRUE(WaitLog(QStringLiteral("StkRUDP Stale records 1,"))) << FeedLog().join(u'\n').toStdString();
    EXPECT_EQ(stk["2330"]->SalPrice(), Currency::fromRaw(5820000));
}

// Datagrams as they come over the socket: a stock record cut at one
// datagram's end arrives with the next, and a cut record whose rest never
// comes costs the datagram after it nothing. A futures datagram waits for
// the next only when it is a record's head (up to its length field's end)
// and nothing more: a head or a stray tail after a record is let go at once.
TEST_F(MulticastBoardTest, ARecordCutAtADatagramsEndArrivesWithTheNext)
{
    Receiver("s", QStringLiteral("UDP"), stkPort);
    Receiver("f", QStringLiteral("UDP"), ftrPort);
    Open();
    face->PLAVList.AddStk(QStringLiteral("2330"), stk["2330"]);
    const int h = board->FtrHeadOffset;
    QList<QByteArray> s, f;
    for (uint32_t n = 1; n <= 6; ++n) {
        s << Stock(n % 2 ? "2330" : "2317", 12000 + 5 * n, 0x06, 4, n);
        f << Future(n % 2 ? "TXFA6" : "TXFB6", h, n);
    }
    // The third record's rest never comes.
    for (const QByteArray& d : {s[0] + s[1].left(20), s[1].mid(20) + s[2] + s[3].left(20), s[4] + s[5]})
        SendUdp(stkPort, d);
    const int head = h + 14;
    const QByteArray stray("\x1B\0\0\0\0", 5);
    // The first record's head after it is let go and so is its rest; the
    // third record's head alone waits and is completed; a stray tail after
    // the fifth is let go.
    for (const QByteArray& d : {f[0] + f[1].left(head), f[1].mid(head), f[2].left(head), f[2].mid(head) + f[3],
                                f[4] + stray, f[5]})
        SendUdp(ftrPort, d);
    ASSERT_TRUE(WaitUntil([&] { return board->stkRecs.size() >= 5 && board->ftr.size() >= 5; }))
        << board->stkRecs.size() << ' ' << board->ftr.size();
    EXPECT_EQ(board->stkRecs, (QList<QByteArray>{s[0], s[1], s[2], s[4], s[5]}));
    EXPECT_EQ(board->ftr, (QList<QByteArray>{f[0], f[2], f[3], f[4], f[5]}));
    EXPECT_EQ(board->StkLoss.LetGo, 20u);
    EXPECT_EQ(board->FtrLoss.LetGo, uint64_t(f[1].size() + stray.size()));
    EXPECT_TRUE(board->FtrBuf.isEmpty());
    // The watched stock's last trade is the split one's successor on its turn.
    EXPECT_TRUE(WaitLog(QStringLiteral("uptstk[2330]"))) << FeedLog().join(u'\n').toStdString();
    EXPECT_EQ(stk["2317"]->SalPrice(), Currency::fromRaw(1203000));
    EXPECT_EQ(stk["2330"]->SalPrice(), Currency::fromRaw(1202500));
}

// One stock record numbered far ahead with a good check: the records after
// it continue below it and, after a few in a row, the channel follows them
// again, with a feed-log line; late and repeated records stay stale. The
// futures records of the same numbers at bytes 3-6 are every one decoded.
TEST_F(MulticastBoardTest, AFarAheadSequenceNumberDoesNotFreezeItsChannel)
{
    Receiver("s", QStringLiteral("UDP"), stkPort);
    Receiver("f", QStringLiteral("UDP"), ftrPort);
    Open();
    const int h = board->FtrHeadOffset;
    constexpr uint32_t kFar = 99999999;
    const QList<uint32_t> sent = {1, 2, kFar, 3, 4, 5, 6, 7, 5, 8, 9, 10};
    QList<QByteArray> futures;
    for (uint32_t n : sent) {
        SendUdp(stkPort, Stock("2330", n == kFar ? 99900 : 12000 + 5 * n, 0x06, 4, n));
        mcastgen::FutureTrade t;
        t.id = "TXFA6";
        t.price = 22000 + n % 100;
        t.seq = n;
        t.total = uint64_t(futures.size()) + 1;
        t.header = h;
        futures << Bytes(mcastgen::FutureRecord(t));
        SendUdp(ftrPort, futures.last());
    }
    const QList<int> applied = {1, 2, int(kFar), 6, 7, 8, 9, 10};
    QList<int> seqs;
    ASSERT_TRUE(WaitUntil([&] {
        return board->stkRecs.size() >= applied.size() && board->ftr.size() >= futures.size();
    })) << board->stkRecs.size() << ' ' << board->ftr.size();
    for (const QByteArray& r : board->stkRecs) seqs << McastBcd(r.constData() + 6, 4);
    EXPECT_EQ(seqs, applied);
    EXPECT_EQ(board->ftr, futures);
    EXPECT_EQ(board->StkLoss.Seq.Stale(), 4u);
    EXPECT_EQ(board->FtrLoss.Seq.Stale(), 0u);
    EXPECT_EQ(stk["2330"]->SalPrice(), Currency::fromRaw(1205000));
    EXPECT_TRUE(WaitLog(QStringLiteral("StkRUDP Sequence of channel 106 back from 99999999 to 6")))
        << FeedLog().join(u'\n').toStdString();
    EXPECT_EQ(Logged(QStringLiteral("FtrRUDP Sequence")), 0);
}

// Whatever came before on a stock channel (numbers far ahead, in a row or
// apart, or a numbering that started again), four records in a row whose
// numbers continue one another become its position, with one feed-log
// line, and the stock's last price follows them; a late or repeated record
// on its own is dropped.
TEST_F(MulticastBoardTest, AStockChannelComesBackWhateverCameBefore)
{
    Receiver("s", QStringLiteral("UDP"), stkPort);
    constexpr uint32_t kFar = 99999990;
    struct TCase {
        const char* name;
        QList<uint32_t> sent;
        QList<int> applied;
        QString moved; // the feed-log line's end, empty: none
    } const cases[] = {
        {"two far ahead in a row", {1, 2, kFar, kFar + 1, 3, 4, 5, 6, 7}, {1, 2, int(kFar), int(kFar) + 1, 6, 7},
         QStringLiteral("back from 99999991 to 6")},
        {"two far ahead apart", {1, 2, kFar, 3, 4, kFar + 9, 5, 6, 7, 8, 9}, {1, 2, int(kFar), int(kFar) + 9, 8, 9},
         QStringLiteral("back from 99999999 to 8")},
        {"the numbering starts again", {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6, 4, 5},
         QStringLiteral("back from 6 to 4")},
        {"a late and a repeated record alone", {1, 2, 3, 2, 4, 4, 5}, {1, 2, 3, 4, 5}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int movesBefore = Logged(QStringLiteral("StkRUDP Sequence of channel"));
        Open();
        // Each datagram's price its own: 100.05, 100.10, ...
        QMap<int, Currency> priceOf;
        for (qsizetype i = 0; i < c.sent.size(); ++i) {
            const uint64_t price = 10000 + 5 * uint64_t(i + 1);
            SendUdp(stkPort, Stock("2330", price, 0x06, 4, c.sent[i]));
            priceOf[int(i)] = Currency::fromRaw(int64_t(price) * 100);
        }
        const uint64_t stale = uint64_t(c.sent.size() - c.applied.size());
        ASSERT_TRUE(WaitUntil([&] {
            return board->stkRecs.size() >= c.applied.size() && board->StkLoss.Seq.Stale() >= stale;
        })) << board->stkRecs.size() << " applied, " << board->StkLoss.Seq.Stale() << " stale";
        QList<int> seqs;
        for (const QByteArray& r : board->stkRecs) seqs << McastBcd(r.constData() + 6, 4);
        EXPECT_EQ(seqs, c.applied);
        EXPECT_EQ(board->StkLoss.Seq.Stale(), stale);
        // The last price is the last datagram's: it was applied in every case.
        EXPECT_EQ(stk["2330"]->SalPrice(), priceOf[int(c.sent.size()) - 1]);
        if (!c.moved.isEmpty()) {
            EXPECT_TRUE(WaitLog(QStringLiteral("StkRUDP Sequence of channel 106 ") + c.moved))
                << FeedLog().join(u'\n').toStdString();
        }
        EXPECT_EQ(Logged(QStringLiteral("StkRUDP Sequence of channel")) - movesBefore, c.moved.isEmpty() ? 0 : 1)
            << FeedLog().join(u'\n').toStdString();
        board.reset();
    }
}

// The generator restarting its numbering, on command and by starting it
// again (as under ./run.sh): the channel follows the new numbers after
// four of them, with one feed-log line each time, and the stale records are
// just the three before each.
TEST_F(MulticastBoardTest, AGeneratorThatRestartsItsNumberingIsFollowed)
{
    Open();
    face->PLAVList.AddStk(QStringLiteral("2330"), stk["2330"]);
    const QStringList args = Ports(stkPort) + QStringList{QStringLiteral("--kind"), QStringLiteral("stk"),
                                                          QStringLiteral("--rate"), QStringLiteral("500")};
    auto stale = [](const QByteArray& out) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("LOSS stale=(\\d+)")).match(QString::fromLatin1(out));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    // Twelve records numbered 1 to 6 twice.
    EXPECT_EQ(stale(Gen(args + QStringList{QStringLiteral("--count"), QStringLiteral("12"), QStringLiteral("--restart"),
                                           QStringLiteral("6")})),
              3);
    ASSERT_TRUE(WaitUntil([&] { return board->stkRecs.size() >= 9; })) << board->stkRecs.size();
    EXPECT_TRUE(WaitLog(QStringLiteral("StkRUDP Sequence of channel 106 back from 6 to 4")))
        << FeedLog().join(u'\n').toStdString();
    // Started again: 1 to 8 once more (a new generator finds nothing stale).
    EXPECT_EQ(stale(Gen(args + QStringList{QStringLiteral("--count"), QStringLiteral("8")})), 0);
    ASSERT_TRUE(WaitUntil([&] { return board->stkRecs.size() >= 14; })) << board->stkRecs.size();
    EXPECT_TRUE(WaitUntil([&] { return Logged(QStringLiteral("StkRUDP Sequence of channel 106 back from 6 to 4")) >= 2; }))
        << FeedLog().join(u'\n').toStdString();
    QList<int> seqs;
    for (const QByteArray& r : board->stkRecs) seqs << McastBcd(r.constData() + 6, 4);
    EXPECT_EQ(seqs, (QList<int>{1, 2, 3, 4, 5, 6, 4, 5, 6, 4, 5, 6, 7, 8}));
    EXPECT_EQ(board->StkLoss.Seq.Stale(), 6u);
    EXPECT_EQ(Logged(QStringLiteral("StkRUDP Sequence of channel")), 2) << FeedLog().join(u'\n').toStdString();
    // The watched stock shows the last trade sent.
    EXPECT_TRUE(WaitUntil([&] { return stk["2330"]->FQuoteStrList.isEmpty(); }));
    EXPECT_EQ(stk["2330"]->SalPrice(), Currency::fromRaw(int64_t(McastBcd(board->stkRecs.last().constData() + 29, 3)) * 100));
}

// Futures records carrying the same bytes 3-6 (the generator's --ftr-seq)
// are every one decoded, in order: a quiet option's and a future's last
// prices move with each trade and each trade is a tick.
TEST_F(MulticastBoardTest, EveryFuturesRecordIsDecodedWhateverItsBytes3To6)
{
    CreateFtrOptLists();
    ftrLists = true;
    auto f = MakeFtr("TXF", MonthFromNow(0));
    f->Locator = 0;
    f->SetCeilPrice(Currency(30000));
    f->SetFloorPrice(Currency(10000));
    TFtr* ftr = FtrList->AddFtr(std::move(f));
    auto o = std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(17000), cpCall, MonthFromNow(0));
    o->Locator = 1;
    TOpt* opt = OptList->AddOpt(std::move(o));
    face->PLAVFtrList.AddFtrOpt(ftr->NewId, ftr);
    face->PLAVFtrList.AddFtrOpt(opt->Id10(), opt);
    Open();
    board->decode = true;
    // Future, option, future, option ...: the future at 21995, 21997, 21999,
    // the option at 199.6, 199.8, 200.0.
    const QByteArray out =
        Gen(Ports(ftrPort)
            + QStringList{QStringLiteral("--kind"), QStringLiteral("ftr"), QStringLiteral("--ids"), ftr->NewId,
                          QStringLiteral("--opt-ids"), opt->Id10(), QStringLiteral("--ftr-seq"), QStringLiteral("7"),
                          QStringLiteral("--count"), QStringLiteral("6"), QStringLiteral("--rate"), QStringLiteral("500"),
                          QStringLiteral("--header"), QString::number(board->FtrHeadOffset)});
    EXPECT_TRUE(out.contains("LOSS stale=0 spoilt=0")) << out.constData();
    const bool all = WaitUntil([&] { return board->ftr.size() >= 6; });
    for (const QByteArray& rec : board->ftr) EXPECT_EQ(McastBcd(rec.constData() + 3, 4), 7);
    ASSERT_TRUE(all) << board->ftr.size();
    EXPECT_EQ(ftr->SalPrice(), Currency(21999));
    EXPECT_EQ(opt->SalPrice(), Currency::fromRaw(2000000));
    EXPECT_EQ(ftr->Ticks().Count(), 3);
    EXPECT_EQ(opt->Ticks().Count(), 3);
}

// A futures datagram of one record and a stray tail: the record is decoded
// and the tail let go at once (nothing waits for the next datagram), and
// the next datagram's record still arrives.
TEST_F(MulticastBoardTest, AStrayTailAfterAFuturesRecordIsLetGoAtOnce)
{
    Receiver("f", QStringLiteral("UDP"), ftrPort);
    Open();
    const int h = board->FtrHeadOffset;
    const QByteArray r1 = Future("TXFA6", h, 1), r2 = Future("TXFA6", h, 2);
    SendUdp(ftrPort, r1 + QByteArray("\x1B\0\0\0\0", 5));
    ASSERT_TRUE(WaitUntil([&] { return !board->ftr.isEmpty(); }));
    EXPECT_TRUE(board->FtrBuf.isEmpty()) << board->FtrBuf.toHex().constData();
    EXPECT_EQ(board->FtrLoss.LetGo, 5u);
    SendUdp(ftrPort, r2);
    ASSERT_TRUE(WaitUntil([&] { return board->ftr.size() >= 2; }));
    EXPECT_EQ(board->ftr, (QList<QByteArray>{r1, r2}));
    EXPECT_EQ(board->FtrLoss.LetGo, 5u);
}

// With the sample day the generator's stock trades stay inside the day's
// book, a tick either side of its price, where the quote link quotes it:
// the last price a watched stock shows never stands outside its book.
TEST_F(MulticastBoardTest, WithTheSampleDayAStocksTradesStayInsideTheDaysBook)
{
    Open();
    constexpr int kCount = 40;
    Gen(Ports(stkPort)
        + QStringList{QStringLiteral("--kind"), QStringLiteral("stk"), QStringLiteral("--ids"), QStringLiteral("2330"),
                      QStringLiteral("--prices"), QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample/prices.txt"),
                      QStringLiteral("--count"), QString::number(kCount), QStringLiteral("--rate"),
                      QStringLiteral("500")});
    ASSERT_TRUE(WaitUntil([&] { return board->stkRecs.size() >= kCount; })) << board->stkRecs.size();
    // 105.5, tick 0.5, in hundredths where the last price is read.
    QSet<int> seen;
    for (const QByteArray& rec : board->stkRecs) {
        const int price = McastBcd(rec.constData() + 29, 3);
        EXPECT_GE(price, 10500);
        EXPECT_LE(price, 10600);
        seen << price;
    }
    // The trades still move within it.
    EXPECT_EQ(seen.size(), 3);
}

TEST_F(MulticastBoardTest, TwoFuturesRecordsInOneDatagramAreEachDecodedInOrder)
{
    Open();
    ASSERT_TRUE(board->FtrRUDP->Opened());
    const QString h = QString::number(board->FtrHeadOffset);
    Gen(Ports(ftrPort)
        + QStringList{QStringLiteral("--kind"), QStringLiteral("ftr"), QStringLiteral("--ids"),
                      QStringLiteral("TXFA6,TXFB6"), QStringLiteral("--per"), QStringLiteral("2"),
                      QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--header"), h});
    ASSERT_TRUE(WaitUntil([&] { return board->ftr.size() >= 2; }));
    ASSERT_EQ(board->ftr.size(), 2);
    const int at = board->FtrHeadOffset + 14;
    EXPECT_EQ(board->ftr[0].mid(at, 5), "TXFA6");
    EXPECT_EQ(board->ftr[1].mid(at, 5), "TXFB6");
    EXPECT_TRUE(WaitLog(QStringLiteral("F:")));
}

TEST_F(MulticastBoardTest, ATwelveByteFuturesDatagramIsQueuedUnchecked)
{
    Receiver("f", QStringLiteral("UDP"), ftrPort);
    Open();
    SendUdp(ftrPort, QByteArray());
    SendUdp(ftrPort, QByteArray("0123456789AB"));
    ASSERT_TRUE(WaitUntil([&] { return !board->ftr.isEmpty(); }));
    EXPECT_EQ(board->ftr, QList<QByteArray>{QByteArray("0123456789AB")});
}

TEST_F(MulticastBoardTest, TheHeaderOffsetFollowsTheTradingDateAgainstTheChangeDate)
{
    globals->WriteString(QStringLiteral("Quotations"), QStringLiteral("ftr_chgdate"), QStringLiteral("20260110"));
    struct TCase {
        const char* name;
        TDateTime now;
        int offset;
    } const cases[] = {
        {"the day before", EncodeDate(2026, 1, 9) + EncodeTime(12, 0, 0, 0), 0},
        // Before the daily reset (05:30) the trading date is still the day before.
        {"the change day before the reset", EncodeDate(2026, 1, 10) + EncodeTime(5, 0, 0, 0), 0},
        {"the change day after the reset", EncodeDate(2026, 1, 10) + EncodeTime(6, 0, 0, 0), 2},
        {"a later day", EncodeDate(2026, 3, 1) + EncodeTime(9, 0, 0, 0), 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedClock clock = ScopedClock::atUtc8(c.now);
        Open();
        EXPECT_EQ(board->FtrHeadOffset, c.offset);
        board.reset();
    }
}

TEST_F(MulticastBoardTest, ABurstWhileTheMainThreadIsHeldLosesNothing)
{
    Open();
    // The reader runs once the first datagram came: started before the burst,
    // so the socket's own buffer never has to hold the burst's head.
    SendUdp(ftrPort, QByteArray("0123456789AB"));
    ASSERT_TRUE(WaitUntil([&] { return board->ftr.size() == 1; }));
    board->ftr.clear();
    const QString h = QString::number(board->FtrHeadOffset);
    QProcess gen;
    DieWithTest(gen);
    gen.start(QStringLiteral(QEL_MCASTGEN),
              Ports(ftrPort)
                  + QStringList{QStringLiteral("--kind"), QStringLiteral("ftr"), QStringLiteral("--rate"),
                                QStringLiteral("10000"), QStringLiteral("--count"), QStringLiteral("20000"),
                                QStringLiteral("--header"), h, QStringLiteral("--group"), kGroup,
                                QStringLiteral("--if"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(gen.waitForStarted(kPeerStartMs));
    ASSERT_TRUE(gen.waitForReadyRead(kPeerStartMs));
    // The main thread is busy for two seconds while the burst arrives, paced
    // so that a busy machine's loopback queue (1000 datagrams) holds it: the
    // ring is what is tested here.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(gen.waitForFinished(kWaitMs));
    EXPECT_TRUE(gen.readAllStandardOutput().contains("SENT 20000"));
    // What a starved reader left in the socket's own queue the kernel drops
    // before anything of ours sees it; everything that came in must get out.
    const auto delivered = [&] { return 20000 - int(KernelDrops(ftrPort)); };
    EXPECT_TRUE(WaitUntil([&] { return board->ftr.size() >= delivered(); }))
        << board->ftr.size() << " of " << delivered();
    EXPECT_EQ(board->ftr.size(), delivered());
    EXPECT_EQ(board->FtrRing->Dropped(), 0u);
    // In order: the total volume (the generator's count) goes up from 1,
    // without a gap unless the kernel dropped.
    const bool gapless = KernelDrops(ftrPort) == 0;
    bool inOrder = true;
    for (int i = 0, last = 0; i < board->ftr.size() && inOrder; ++i) {
        const int seq = FtrTotal(board->ftr[i], board->FtrHeadOffset);
        inOrder = gapless ? seq == last + 1 : seq > last;
        last = seq;
    }
    EXPECT_TRUE(inOrder);
}

TEST_F(MulticastBoardTest, SetUpFailuresArePromptedOrLogged)
{
    // The stock port is taken: no bind.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    Receiver("s", QStringLiteral("UDP"), ntohs(a.sin_port));
    // The futures receiver joins through an address that is no interface here.
    Receiver("f", QStringLiteral("MTC"), ftrPort, QStringLiteral("203.0.113.9"));
    Open();
    close(fd);
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("Can not bind socket")});
    EXPECT_FALSE(board->StkRUDP->Opened());
    EXPECT_TRUE(board->FtrRUDP->Opened());
    EXPECT_EQ(Logged(QStringLiteral("MTC Join Fail ") + kGroup + QStringLiteral(" on 203.0.113.9")), 1)
        << FeedLog().join(u'\n').toStdString();
}

// A receive that keeps failing on a readable socket (the reader's recv made
// to fail): each error in a row waits longer, up to 100 ms, so the reader
// never spins; and without [Quotations] mcast_realtime it runs at the
// normal priority.
std::atomic<int> gRecvCalls{0};
std::atomic<int> gReaderPolicy{-1};

ssize_t FailingRecv(int, void*, size_t, int)
{
    gReaderPolicy.store(sched_getscheduler(0));
    ++gRecvCalls;
    errno = ECONNREFUSED;
    return -1;
}

TEST_F(MulticastBoardTest, AReceiveErrorBacksOffAndTheReaderKeepsTheNormalPriority)
{
    std::mutex lock;
    std::vector<int> waits;
    TRUDPSocket::RecvFn = &FailingRecv;
    TRUDPSocket::OnBackOff = [&](int ms) {
        std::lock_guard hold(lock);
        waits.push_back(ms);
    };
    Receiver("s", QStringLiteral("UDP"), stkPort);
    Open();
    SendUdp(stkPort, Stock("2330", 100));
    const bool waited = WaitUntil([&] {
        std::lock_guard hold(lock);
        return waits.size() >= 9;
    });
    board.reset();
    TRUDPSocket::RecvFn = &::recv;
    TRUDPSocket::OnBackOff = nullptr;
    ASSERT_TRUE(waited) << gRecvCalls.load() << " receives";
    EXPECT_EQ(std::vector<int>(waits.begin(), waits.begin() + 9), (std::vector<int>{2, 4, 8, 16, 32, 64, 100, 100, 100}));
    // One receive a wait: nothing ran between them.
    EXPECT_LE(gRecvCalls.load(), int(waits.size()) + 1);
    EXPECT_EQ(gReaderPolicy.load(), SCHED_OTHER);
}

TEST_F(MulticastBoardTest, AnIdleBoardClosesAtOnce)
{
    // The select threads wait ten minutes here, longer than the suite lets a
    // test run: the close returns in time only if it wakes them.
    const int wait = TRUDPSocket::SelectWaitMs;
    TRUDPSocket::SelectWaitMs = 10 * 60 * 1000;
    Open();
    const auto start = std::chrono::steady_clock::now();
    board.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    TRUDPSocket::SelectWaitMs = wait;
    // A close that only waited out the select would take the whole ten
    // minutes; two are far beyond any busy machine's delay and within the
    // suite's limit for one test.
    EXPECT_LT(took, std::chrono::minutes(2));
}

} // namespace
