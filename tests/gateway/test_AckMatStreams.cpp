/*
 * Drives the report streams, their journal and the replay of that journal from end to end, against
 * a socket server run by hand or a simulated gateway. A stream logs in with the number of the last
 * journalled line, takes framed records, answers them, queues them on the form and hands them to
 * the journal. The fixture registers fakes in GatewayServices, which is how streams, loader and
 * worker find shell, session and handlers, so a registration has to stand before the code that
 * needs it runs. Later tests drain the queues with a real order worker and check orders, fills,
 * log lines and the journal file.
 */
#include <QTcpServer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QTcpSocket>
#include <iostream>
#include <memory>
#include <tuple>

#include "gateway/reports/AckMatStreams.h"
#include "gateway/reports/AckMatUtil.h"
#include "gateway/link/GateFunc.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/gateway/SessionTestKit.h"
#include "tests/support/model/test_StkReqEnv.h"
#include "gateway/reports/LoadAckMatThread.h"
#include "gateway/orders/ProcOdrsThread.h"
#include "gateway/reports/AckMatWorkSteps.h"
#include "gateway/reports/StkAckMat.h"
#include "gateway/GatewayServices.h"

using namespace comutest;

namespace {

// The shell as the streams see it: a journal in memory.
struct FakeAckMatShell : IAckMatShell {
    // The number a login resumes from, by category. Tests set it before opening a stream; 0 stands
    // for an empty journal.
    std::array<int, kTradeCategoryCount> lastLineno{};
    QList<std::pair<TTradeCategory, QString>> journalled;
    QStringList disp;
    std::array<int, kTradeCategoryCount> answered{};
    bool loaded = false;
    QString journalFile;
    int started = 0;
    int LastLineno(TTradeCategory c) const override { return lastLineno[c]; }
    // Characters 1 to 7 are the line number behind STX: "0000133MAT..." gives 133. An XML frame
    // has "<ack ki" there, toInt returns 0, and the maximum leaves the old number as it was.
    void AddAckMat(TTradeCategory c, const QString& frame) override
    {
        journalled.append({c, frame});
        // As the journal does: the largest number.
        lastLineno[c] = std::max(lastLineno[c], frame.mid(1, 7).toInt());
    }
    bool LoadAckMatOK() const override { return loaded; }
    void DispAckMatMsg(TTradeCategory, const QString& text) override { disp.append(text); }
    // Counts the calls, so that a test can tell a login that counts as answered from one still
    // waiting.
    void StreamAnswered(TTradeCategory c) override { ++answered[c]; }
    // One path serves whatever category is asked for, which is enough because a test loads one
    // journal.
    QString JournalFileName(TTradeCategory) const override { return journalFile; }
    void StartAckMat(TTradeCategory) override { ++started; }
    void HookOdr(TOdr*) override {}
};

// Counts the wake-ups and processes nothing, so queued items stay where the test can look at them.
struct CountingWorker : IOrderWorker {
    int wakes = 0;
    void ChkPThread() override { ++wakes; }
};

// A report server on 127.0.0.1 that the test drives by hand.
struct Peer {
    // The handlers below capture this, so a Peer has to stay at one address; the fixture holds it
    // by pointer.
    QTcpServer server;
    QList<QTcpSocket*> conns;
    QByteArray received; // of the newest connection
    Peer()
    {
        // No port is given, so the system picks a free one; the tests read it back with
        // serverPort().
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, hence the loop until none is
            // left.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                conns.append(s);
                // Emptied for the new connection, so that its login is compared alone, without
                // bytes of the one before.
                received.clear();
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                    // Bytes that arrive late on an earlier connection are not added.
                    if (s == conns.last()) received += s->readAll();
                });
            }
        });
    }
    QTcpSocket* Last() const { return conns.isEmpty() ? nullptr : conns.last(); }
    // Needs a connection: Last() is null until one has come, so tests wait for the login first.
    void Send(const QByteArray& bytes)
    {
        Last()->write(bytes);
        Last()->flush();
    }
};

// Holds one form, one stream and the fakes around them. A test changes settings and shell first,
// then opens the stream, waits for the login and sends frames. The waits run the event loop on
// which both ends of the socket live, so nothing moves while a test merely compares values.
struct StreamFixture : ::testing::Test {
    void SetUp() override
    {
        // Comes first because the Qt sockets and the waits need an application object.
        EnsureCoreApp();
        peerPtr = std::make_unique<Peer>();
        // The log is shared by the tests, and several count its error lines exactly.
        DefaultSink().clear();
        workerReg = TRegistration(GatewayServices().Worker, &worker);
        sessionReg = TRegistration(GatewayServices().Session, &session);
        sessionShellReg = TRegistration(GatewayServices().SessionShell, &sessionShell);
        ackMatShellReg = TRegistration(GatewayServices().AckMatShell, &shell);
        comu = std::make_unique<TfrmComu>();
        // Branch and ID return in the direct login line, as in bhno=9A9&sales=A123456789, and in
        // the name of the journal file.
        comu->Identity.BranchID = QStringLiteral("9A9");
        comu->Identity.ID = QStringLiteral("A123456789");
    }
    void TearDown() override
    {
        // The log is printed for a failed test alone, with control characters escaped because
        // frames carry STX and ETX.
        if (HasFailure())
            for (const QString& l : DefaultSink().lines()) std::cerr << EscapeControls(l).toStdString() << "\n";
        // The stream goes before the form it was built on, and the services stay registered until
        // both are gone.
        stream.reset();
        comu.reset();
        ackMatShellReg.Reset();
        workerReg.Reset();
        sessionReg.Reset();
        sessionShellReg.Reset();
    }
    TAckMatStream& Open(TTradeCategory c)
    {
        // The new stream is built before the assignment destroys an old one. A test that opens a
        // second stream therefore resets the first, so that the two do not overlap.
        stream = std::make_unique<TAckMatStream>(*comu, settings, c);
        // The target has to be set before Open(), which starts the connect.
        stream->Socket.Target.Address = QStringLiteral("127.0.0.1");
        stream->Socket.Target.Port = peerPtr->server.serverPort();
        stream->Open();
        return *stream;
    }
    TAckMatSettings settings;
    FakeAckMatShell shell;
    CountingWorker worker;
    std::unique_ptr<TfrmComu> comu;
    std::unique_ptr<TAckMatStream> stream;
    FakeSession session;
    FakeSessionShell sessionShell;
    // Made once the application exists.
    std::unique_ptr<Peer> peerPtr;
    TRegistration workerReg, sessionReg, sessionShellReg, ackMatShellReg;
};

// The futures handlers, keeping nothing (the streams' own part is tested).
struct XmlFtrRecorderForBehind : IFtrAckMatHandlers {
    void Ftr(const QByteArray&, bool, bool) override {}
    void ExFtr(const QByteArray&, bool, bool) override {}
    void FtrXmlResp(const QByteArray&) override {}
};

// A fixed-width stream frame: line number, kind, body.
QByteArray Rec(int lineno, const char* kind, const QByteArray& body)
{
    // Rec(1, "ACK", "BODY") frames "0000001ACKBODY": seven digits padded with zeros, three letters
    // of kind, then the body. A number of more than seven digits would not be cut and would push
    // the kind out of its place.
    return Frame(QByteArray::number(lineno).rightJustified(7, '0') + kind + body);
}

} // namespace

TEST_F(StreamFixture, DirectLoginAsksForTheJournalsLastLineAndCountsAsAnswered)
{
    // Any number but 0 will do; it has to come back in the login line.
    shell.lastLineno[tcStk] = 37;
    Open(tcStk);
    // A login may arrive in pieces, so the wait is for its line end and not for the first byte.
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->received.endsWith("\r\n"); }));
    EXPECT_EQ(peerPtr->received, "bhno=9A9&sales=A123456789&lineno=37\r\n");
    // No record needs to come for the loading window to count the stream.
    EXPECT_EQ(shell.answered[tcStk], 1);
}

// The same settings serve both categories: the futures login gets the extra field, the foreign
// futures login goes without it.
TEST_F(StreamFixture, DirectLoginOfEdition98AddsTheAgentStyleExceptForForeignFutures)
{
    settings.Product_NO = 98;
    shell.lastLineno[tcFtr] = 5;
    Open(tcFtr);
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->received.endsWith("\r\n"); }));
    EXPECT_EQ(peerPtr->received, "bhno=9A9&sales=A123456789&lineno=5&style=agent\r\n");
    stream.reset();
    Open(tcExFtr);
    // The count of connections matters: until the second one is accepted, received still holds the
    // first login, which ends in CR LF as well and would end the wait too early.
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->conns.size() == 2 && peerPtr->received.endsWith("\r\n"); }));
    // The shell keeps a number for each category, so the 5 set for futures does not show here and
    // the login asks from 0.
    EXPECT_EQ(peerPtr->received, "bhno=9A9&sales=A123456789&lineno=0\r\n");
}

TEST_F(StreamFixture, RecordsAreQueuedJournalledAndAnsweredAndAHalfFrameWaits)
{
    Open(tcStk);
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->received.endsWith("\r\n"); }));
    // The login is dropped so that the answers can be compared as a whole.
    peerPtr->received.clear();
    const QByteArray a = Rec(1, "ACK", "BODY-ONE"), m = Rec(2, "mat", "BODY-TWO"), c = Rec(3, "ACK", "BODY-THREE");
    // The six bytes of the third record are STX and five digits. They arrive together with two
    // whole frames and have to stay in the stream's buffer until the rest comes.
    peerPtr->Send(a + m + c.left(6));
    ASSERT_TRUE(WaitUntil([&] { return comu->F9800Q.size() == 2; }));
    // A queue item is a letter, STX, the body and ETX; line number and kind are taken out. ACK
    // gives O and MAT gives M, and the lower-case "mat" of the second record shows that case does
    // not matter.
    EXPECT_EQ(comu->F9800Q.at(0), "O\x02"
                                  "BODY-ONE\x03");
    EXPECT_EQ(comu->F9800Q.at(1), "M\x02"
                                  "BODY-TWO\x03");
    // Two answers for two whole frames: the half frame gets none yet.
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->received == "OK\r\nOK\r\n"; }));
    ASSERT_EQ(shell.journalled.size(), 2);
    // The journal gets the frame entire, with number and kind, decoded from the code page to text.
    EXPECT_EQ(shell.journalled.at(0).second, FromAnsi(a));
    EXPECT_GE(worker.wakes, 2);
    peerPtr->Send(c.mid(6));
    ASSERT_TRUE(WaitUntil([&] { return comu->F9800Q.size() == 3; }));
    EXPECT_EQ(comu->F9800Q.at(2), "O\x02"
                                  "BODY-THREE\x03");
}

TEST_F(StreamFixture, HeartbeatsAndUnknownKindsAreAnsweredButNotQueued)
{
    Open(tcStk);
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->received.endsWith("\r\n"); }));
    peerPtr->received.clear();
    // The first frame has text where a line number would stand, the second a proper number but a
    // kind that is neither ACK nor MAT. The gateway still gets its OK for both.
    peerPtr->Send(Frame(" HELLO  ") + Rec(9, "XYZ", "BODY"));
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->received == "OK\r\nOK\r\n"; }));
    // That nothing is queued cannot be waited for, so the events get another moment before the
    // check.
    Settle(100);
    EXPECT_TRUE(comu->F9800Q.isEmpty());
    EXPECT_TRUE(shell.journalled.isEmpty());
}

TEST_F(StreamFixture, ABadRecordIsAnsweredButNeitherAppliedNorJournalledAndTheDayGoesOn)
{
    Open(tcStk);
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->received.endsWith("\r\n"); }));
    peerPtr->received.clear();
    // The journal's last number, set after the login. Had the junk frame been journalled, its
    // 9999999 would have become the largest number, and the check for 133 below would fail.
    shell.lastLineno[tcStk] = 131;
    // As a broken gateway sent it: bytes of no character.
    const QByteArray junk = Frame("9999999MAT" + QByteArray(40, '\xFF'));
    peerPtr->Send(junk + Rec(132, "ACK", "BODY-132") + Rec(133, "MAT", "BODY-133"));
    ASSERT_TRUE(WaitUntil([&] { return comu->F9800Q.size() == 2; }));
    // Three answers for three frames: the junk is acknowledged like the others, though it reaches
    // neither queue nor journal.
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->received == "OK\r\nOK\r\nOK\r\n"; }));
    EXPECT_EQ(comu->F9800Q, (QByteArrayList{"O\x02"
                                            "BODY-132\x03",
                                            "M\x02"
                                            "BODY-133\x03"}));
    ASSERT_EQ(shell.journalled.size(), 2);
    EXPECT_EQ(shell.LastLineno(tcStk), 133);
    const QStringList errors = DefaultSink().errors();
    ASSERT_EQ(errors.size(), 1) << errors.join("|").toStdString();
    // The log shows STX as the four characters \x02, directly followed by the 9999999 of the
    // frame.
    EXPECT_TRUE(errors.at(0).startsWith("AckMat 回報資料錯誤 [\\x029999999MAT")) << errors.at(0).toStdString();
}

// Each case opens a stream on a journal that ends at resume and sends numbers below, at or above
// it. A record or batch end below it counts as behind: 1 and 2 after 8 do, 9 after 8 does not, and
// an ackend of exactly 8 does not either. Records that are behind are still queued, because the
// books must not lose them.
TEST_F(StreamFixture, AGatewayWhoseCountIsBehindTheJournalGetsOneErrorLineAndItsRecordsStillCount)
{
    struct Case {
        const char* name;
        TTradeCategory cat;
        // The last line the journal holds when the stream logs in.
        int resume;
        QByteArray frames;
        int records; // queued for the worker
        bool behind;
    } const cases[] = {
        {"records numbered from 1 again", tcFtr, 8, Rec(1, "ACK", "BODY-1") + Rec(2, "MAT", "BODY-2"), 2, true},
        {"records after the journal", tcFtr, 8, Rec(9, "ACK", "BODY-9"), 1, false},
        {"a day's first records", tcStk, 0, Rec(1, "ACK", "BODY-1"), 1, false},
        {"a batch that ends before the journal", tcFtr, 8, Frame("<ackend lineno='2'/>"), 0, true},
        {"a batch that ends at the journal", tcFtr, 8, Frame("<ackend lineno='8'/>"), 0, false},
        {"a foreign batch that ends before the journal", tcExFtr, 8, Frame("<ackend lineno='3'/>"), 0, true},
        {"foreign records numbered again", tcExFtr, 5, Frame("<ack kind='ACK' act='O' lineno='4'/>"), 1, true},
    };
    XmlFtrRecorderForBehind ftr;
    // The XML futures frames go to this handler, so one has to be registered while the cases run.
    TRegistration ftrReg(GatewayServices().FtrAckMatHandlers, &ftr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultSink().clear();
        // Assigned in place: the registration made in SetUp points at this object and stays good.
        shell = FakeAckMatShell();
        shell.lastLineno[c.cat] = c.resume;
        // The form outlives the cases, so items of the case before would spoil the counts.
        comu->F9800Q.clear();
        comu->F9900Q.clear();
        comu->F9000Q.clear();
        stream.reset();
        const int conns = int(peerPtr->conns.size());
        Open(c.cat);
        // Waits for one connection more than before and its login; the old login alone would
        // satisfy the second half.
        ASSERT_TRUE(WaitUntil([&] { return peerPtr->conns.size() == conns + 1 && peerPtr->received.endsWith("\r\n"); }));
        peerPtr->received.clear();
        // Sent twice: the gateway stays behind, the list says it once.
        peerPtr->Send(c.frames + c.frames);
        // Each frame has one STX, so counting them gives the frames: the first case has two and,
        // sent twice, expects four answers.
        const int answers = 2 * int(c.frames.count('\x02'));
        ASSERT_TRUE(WaitUntil([&] { return peerPtr->received.count("OK") == answers; }));
        const QByteArrayList& q = c.cat == tcStk ? comu->F9800Q : c.cat == tcFtr ? comu->F9900Q : comu->F9000Q;
        // A batch end is answered but not queued, so its cases expect an empty queue.
        EXPECT_EQ(q.size(), 2 * c.records);
        const QStringList errors = DefaultSink().errors();
        if (!c.behind) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
            continue;
        }
        ASSERT_EQ(errors.size(), 1) << errors.join("|").toStdString();
        EXPECT_TRUE(errors.at(0).contains(QStringLiteral(" 回報主機序號落後 "))) << errors.at(0).toStdString();
        // The error line names the local number the gateway fell behind.
        EXPECT_TRUE(errors.at(0).contains(QStringLiteral("本機 %1").arg(c.resume))) << errors.at(0).toStdString();
    }
}

// An exception in a handler must not leave the stream's read loop: it costs that one frame, and
// the frame behind it in the same packet is still delivered.
TEST_F(StreamFixture, ARecordWhoseHandlerRaisesIsLoggedAndTheNextOneIsHandled)
{
    struct Raising : IFtrAckMatHandlers {
        QByteArrayList xml;
        void Ftr(const QByteArray&, bool, bool) override {}
        void ExFtr(const QByteArray&, bool, bool) override {}
        void FtrXmlResp(const QByteArray& frame) override
        {
            // The escape character in the message checks that text from an exception is escaped
            // before it is logged.
            if (frame.contains("raise")) throw std::runtime_error("handler says \x1b[2J");
            xml.append(frame);
        }
    } ftr;
    TRegistration ftrReg(GatewayServices().FtrAckMatHandlers, &ftr);
    Open(tcFtr);
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->received.endsWith("\r\n"); }));
    peerPtr->Send(Frame("<hello time='raise'/>") + Frame("<hello time='2'/>"));
    ASSERT_TRUE(WaitUntil([&] { return ftr.xml.size() == 1; }));
    // Unregistered before the checks, while the local handler still exists.
    ftrReg.Reset();
    EXPECT_TRUE(DefaultSink().lines().contains("AckMatFtr.HandleFrame exception caught: handler says \\x1B[2J"))
        << DefaultSink().lines().join("\n").toStdString();
    EXPECT_EQ(DefaultSink().errors().size(), 1);
}

namespace {
// The futures handlers, keeping only the XML gateway's frames.
struct XmlFtrRecorder : IFtrAckMatHandlers {
    QByteArrayList xml;
    void Ftr(const QByteArray&, bool, bool) override {}
    void ExFtr(const QByteArray&, bool, bool) override {}
    void FtrXmlResp(const QByteArray& frame) override { xml.append(frame); }
};
} // namespace

TEST_F(StreamFixture, FuturesXmlGatewayFramesOnlyJournalTheirRecords)
{
    XmlFtrRecorder ftr;
    TRegistration ftrReg(GatewayServices().FtrAckMatHandlers, &ftr);
    Open(tcFtr);
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->received.endsWith("\r\n"); }));
    // The three frames all reach the handler, but just the <ack> is a record with a line of its
    // own, so the journal gets one entry.
    peerPtr->Send(Frame("<hello time='1'/>") + Frame("<ack kind='ACK' act='O' lineno='4'/>")
                  + Frame("<ackend lineno='4'/>"));
    ASSERT_TRUE(WaitUntil([&] { return ftr.xml.size() == 3; }));
    ftrReg.Reset();
    ASSERT_EQ(shell.journalled.size(), 1);
    EXPECT_TRUE(shell.journalled.at(0).second.contains("<ack "));
}

// Over the proxy the login takes two steps: the stream sends its login, the gateway answers, and
// then the stream sends the number to resume from as an element of its own. The stream counts as
// answered at the second step, unlike the direct login.
TEST_F(StreamFixture, ProxyLoginAnswerBringsTheResumeElement)
{
    settings.PROXY = true;
    shell.lastLineno[tcExFtr] = 12;
    Open(tcExFtr);
    ASSERT_TRUE(WaitUntil([&] { return !peerPtr->received.isEmpty(); }));
    EXPECT_EQ(shell.answered[tcExFtr], 0); // the login answer counts, not the login
    // Cleared so that the next bytes seen are the resume element alone.
    peerPtr->received.clear();
    peerPtr->Send(FixedFrame("007"));
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->received == Frame("<lineno='12'/>"); }));
    EXPECT_EQ(shell.answered[tcExFtr], 1);
    peerPtr->Send(Frame("<ack kind='MAT' act='' lineno='13'/>"));
    ASSERT_TRUE(WaitUntil([&] { return comu->F9000Q.size() == 1; }));
    // For foreign futures the whole XML frame stands behind the letter, which comes from the kind
    // attribute; nothing is cut out as it is for fixed-width records.
    EXPECT_EQ(comu->F9000Q.at(0), "M" + Frame("<ack kind='MAT' act='' lineno='13'/>"));
    // The answer is framed here, where the direct connection gets OK and a line end.
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->received.endsWith(Frame("OK")); }));
}

TEST_F(StreamFixture, RefusedProxyLoginReconnectsAndLogsInAgain)
{
    settings.PROXY = true;
    Open(tcStk);
    ASSERT_TRUE(WaitUntil([&] { return !peerPtr->received.isEmpty(); }));
    QByteArray refused = FixedFrame("007");
    // Index 0 of the frame is STX, so this overwrites the six characters from offset 51 of the
    // content. The same frame without the change is taken as a good answer further down; with
    // 000123 there it is a refusal.
    refused.replace(1 + 51, 6, "000123");
    peerPtr->Send(refused);
    // The test sends nothing to bring this about: the stream drops the refused connection and logs
    // in on a second one.
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->conns.size() == 2 && !peerPtr->received.isEmpty(); }, 5000));
    // A refusal is an answer too, but must not count as one for the loading window.
    EXPECT_EQ(shell.answered[tcStk], 0);
    peerPtr->Send(FixedFrame("007"));
    ASSERT_TRUE(WaitUntil([&] { return peerPtr->received.contains("<lineno='0'/>"); }));
}

TEST_F(StreamFixture, RefusedConnectsBackOffInsteadOfRetryingEveryTick)
{
    settings.ConnectTimeoutTicks = 3;
    stream = std::make_unique<TAckMatStream>(*comu, settings, tcStk);
    stream->Socket.Target.Address = QStringLiteral("127.0.0.1");
    // Read while the server still listens; after close() it would be 0.
    stream->Socket.Target.Port = peerPtr->server.serverPort();
    peerPtr->server.close(); // refused: each failure backs off
    int attempts = 0;
    // Each entry into the connecting state is one attempt, whatever becomes of it.
    QObject::connect(&stream->Socket, &QAbstractSocket::stateChanged, [&](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::ConnectingState) ++attempts;
    });
    stream->Open();
    Settle(3000);
    // 30 ticks: with a back-off of 1, 2, 4, 8 ticks after each refusal only
    // a handful of attempts are made, never one a tick.
    EXPECT_GE(attempts, 2);
    // Waits of 1, 2, 4 and 8 ticks add up to 15, so about five attempts fit into the 30 ticks; the
    // bound of 8 leaves room for a slow timer, while one attempt a tick would come to about 30.
    EXPECT_LE(attempts, 8);
    // The same port listens again, and the stream has to find it by its own next attempt, without
    // a new Open().
    peerPtr->server.listen(QHostAddress::LocalHost, stream->Socket.Target.Port);
    ASSERT_TRUE(WaitUntil([&] { return stream->Socket.Connected(); }, 5000));
}

TEST(AckKind, FlagPositionsPerCategory)
{
    // The positions tested here count from STX at index 0, as in a queue item.
    QByteArray stk(136, ' ');
    stk[134] = 'O';
    EXPECT_EQ(GetAckKind(stk, tcStk), QLatin1Char('O'));
    // The first 135 bytes still hold the O at index 134, but as the last byte. The flag counts
    // when at least one byte follows it, so the kind is blank here.
    EXPECT_EQ(GetAckKind(stk.left(135), tcStk), QLatin1Char(' '));
    QByteArray ftr(153, ' ');
    ftr[151] = 'O';
    EXPECT_EQ(GetAckKind(ftr, tcFtr), QLatin1Char('O'));
    // The same bytes give a blank for foreign futures: no flag position is read for that category.
    EXPECT_EQ(GetAckKind(ftr, tcExFtr), QLatin1Char(' '));
    // Futures count characters: two-byte characters before the flag.
    const QByteArray wide = ToAnsi(QStringLiteral("期貨")) + QByteArray(149, ' ') + 'O' + "  ";
    // Two wide characters and 149 blanks put the O at character 151, where futures keep the flag,
    // though it is byte 153. Counting bytes would read a blank.
    EXPECT_EQ(GetAckKind(wide, tcFtr), QLatin1Char('O'));
}

// With the reset at 05:30, 02:00 on 6 March still belongs to the trading day of 5 March, so the
// date is sent along. At 09:00 the reset is past and the result is empty, as it is when the first
// argument is false.
TEST(AckMatResume, LatesCarriesTheTradingDateBeforeTheReset)
{
    const double at0200 = EncodeDate(2024, 3, 6) + EncodeTime(2, 0, 0, 0);
    const double at0900 = EncodeDate(2024, 3, 6) + EncodeTime(9, 0, 0, 0);
    EXPECT_EQ(LatesLast1(true, QStringLiteral("0530"), at0200), QStringLiteral("20240305"));
    EXPECT_EQ(LatesLast1(true, QStringLiteral("0530"), at0900), QString());
    EXPECT_EQ(LatesLast1(false, QStringLiteral("0530"), at0200), QString());
    // With a date the element has a second attribute; the proxy login above, without one, sends
    // lineno alone.
    EXPECT_EQ(LinenoElement(7, QStringLiteral("20240305")), "<lineno='7' last1='20240305'/>");
}

namespace {
QByteArray StkLine(int lineno, const char* kind, char flag)
{
    // A stock body of 136 characters, built by hand and not through Rec so that the flag can be
    // placed.
    QByteArray body(136, ' ');
    body[133] = flag; // frame index 134 once STX comes first
    // The number is repeated in the body because the queue item loses the one in front; Order
    // reads it from here. A number of more than four digits makes the body longer: 9999999 moves
    // the flag by three, which does no harm in a MAT line.
    body.replace(0, 4, QByteArray::number(lineno).rightJustified(4, '0'));
    return "\x02" + QByteArray::number(lineno).rightJustified(7, '0') + kind + body + "\x03";
}
QList<int> Order(const QByteArrayList& items)
{
    QList<int> out;
    // Skips the letter and STX, then reads the four digits StkLine put at the start of the body.
    for (const QByteArray& i : items) out.append(i.mid(2, 4).toInt());
    return out;
}
} // namespace

// A replay is not in file order. New orders come first so that the fills and changes after them
// find their order, and within each group the newest line leads.
TEST(Replay, NewOrdersThenFillsThenTheRestNewestFirst)
{
    const QByteArrayList lines = {StkLine(1, "ACK", 'O'), StkLine(2, "MAT", ' '), StkLine(3, "ACK", 'C'),
                                  StkLine(4, "ack", 'O'), StkLine(5, "MAT", ' '), StkLine(6, "XYZ", 'O')};
    const QByteArrayList items = ReplayItems(lines, tcStk, false);
    EXPECT_EQ(Order(items), (QList<int>{4, 1, 5, 2, 3}));
    EXPECT_EQ(items.at(0).left(2), "O\x02");
    EXPECT_EQ(items.at(2).left(2), "M\x02");
    EXPECT_TRUE(items.at(0).endsWith('\x03'));
    // A body too short to hold the flag counts as a change.
    const QByteArray shortAck = "\x02"
                                "0000009ACKSHORT\x03";
    // The short line stands first in the input and still comes out last, behind the new order.
    // mid(11) drops STX, seven digits and three letters of kind, leaving the body and ETX.
    EXPECT_EQ(ReplayItems({shortAck, StkLine(1, "ACK", 'O')}, tcStk, false),
              (QByteArrayList{"O\x02" + StkLine(1, "ACK", 'O').mid(11), "O\x02SHORT\x03"}));
}

TEST(Replay, XmlLinesUseTheirAttributes)
{
    const QByteArray n = Frame("<ack kind='ACK' act='O' lineno='1'/>"),
                     m = Frame("<ack kind='MAT' act='' lineno='2'/>"),
                     c = Frame("<ack kind='ACK' act='D' lineno='3'/>"), h = Frame("<hello time='1'/>");
    // act O marks the new order and act D goes to the rest, so the order is n, m, c although the
    // input has c first. The hello carries no record and is dropped, and the frames stay whole
    // behind their letter.
    EXPECT_EQ(ReplayItems({c, m, n, h}, tcExFtr, false), (QByteArrayList{"O" + n, "M" + m, "O" + c}));
    // The last argument selects this reading for stocks too, with the same result.
    EXPECT_EQ(ReplayItems({c, m, n}, tcStk, true), (QByteArrayList{"O" + n, "M" + m, "O" + c}));
}

TEST_F(StreamFixture, LoaderQueuesTheJournalAndOpensItForAppending)
{
    QTemporaryDir dir;
    shell.journalFile = dir.filePath("Stk.tmp");
    QFile f(shell.journalFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Journals are UTF-8; the queue gets the code page back.
    const QByteArray wide = ToAnsi(QStringLiteral("台積電"));
    QByteArray l1 = StkLine(1, "ACK", 'O');
    // Overwrites as many bytes as it puts in, so the flag stays at its index.
    l1.replace(20, wide.size(), wide);
    // The first line is written as UTF-8 text, as the journal does; the second is plain ASCII and
    // reads the same either way.
    f.write(QString::fromUtf8(FromAnsi(l1).toUtf8()).toUtf8() + "\r\n" + StkLine(2, "MAT", ' ') + "\r\n");
    f.close();
    bool done = false;
    // The callback is the sign that the replay has ended; the tests wait for it before they look
    // at the queue.
    TLoadAckMatThread loader(*comu, tcStk, false, false, [&] { done = true; });
    loader.Start();
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    ASSERT_EQ(comu->F9800Q.size(), 2);
    // Compared with the code page bytes of l1, so the text has to survive the way from UTF-8 back.
    EXPECT_EQ(comu->F9800Q.at(0), "O\x02" + l1.mid(11));
    EXPECT_EQ(comu->F9800Q.at(1).left(1), "M");
    // The loader opens the journal for appending once it is through with it; the new records of
    // the stream go there.
    EXPECT_EQ(shell.started, 1);
    EXPECT_GE(worker.wakes, 1);
}

TEST_F(StreamFixture, LoaderLeavesOutOnlyTheBadLinesOfAJournal)
{
    QTemporaryDir dir;
    shell.journalFile = dir.filePath("Stk.tmp");
    QFile f(shell.journalFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Junk bytes were journalled as U+FFFD; clean lines numbered anyhow.
    const QByteArray junk = (QString(QChar(2)) + "9999999MAT" + QString(40, QChar(0xFFFD)) + QChar(3)).toUtf8();
    // File order is 1, the junk, 9999999, 2, 4. The junk and the clean line carry the same number,
    // so what gets a line left out is its content and not its number.
    f.write(StkLine(1, "ACK", 'O') + "\r\n" + junk + "\r\n" + StkLine(9999999, "MAT", ' ') + "\r\n"
            + StkLine(2, "MAT", ' ') + "\r\n" + StkLine(4, "MAT", ' ') + "\r\n");
    f.close();
    bool done = false;
    TLoadAckMatThread loader(*comu, tcStk, false, false, [&] { done = true; });
    loader.Start();
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    auto item = [](const char* kind, int lineno, const char* type, char flag) {
        return kind + ("\x02" + StkLine(lineno, type, flag).mid(11));
    };
    // The one new order leads, then the fills from the end of the file backwards: 4, 2, 9999999.
    EXPECT_EQ(comu->F9800Q, (QByteArrayList{item("O", 1, "ACK", 'O'), item("M", 4, "MAT", ' '),
                                            item("M", 2, "MAT", ' '), item("M", 9999999, "MAT", ' ')}));
    ASSERT_TRUE(WaitUntil([&] { return DefaultSink().errors().size() == 1; }));
    // The bad lines are told of together in one error line that ends in their count, here 1.
    EXPECT_TRUE(DefaultSink().errors().at(0).endsWith(" 1")) << DefaultSink().errors().at(0).toStdString();
}

// Live records wait for the journal to be open and for the replay to end, so an exception while
// loading must skip neither: StartAckMat and the callback still run.
TEST_F(StreamFixture, ALoaderThatRaisesStillOpensTheJournalAndEndsTheReplay)
{
    struct RaisingShell : FakeAckMatShell {
        QString JournalFileName(TTradeCategory) const override { throw std::runtime_error("no journal\x07"); }
    } raising;
    // The fixture's fake is taken out first, then the raising shell is registered in its place.
    ackMatShellReg.Reset();
    ackMatShellReg = TRegistration(GatewayServices().AckMatShell, &raising);
    bool done = false;
    {
        // The loader lives in a block of its own, so it is gone before the results are read.
        TLoadAckMatThread loader(*comu, tcStk, false, false, [&] { done = true; });
        loader.Start();
        ASSERT_TRUE(WaitUntil([&] { return done; }));
    }
    EXPECT_EQ(raising.started, 1);
    // The message names the category, and the BEL character of the exception comes out escaped.
    EXPECT_TRUE(DefaultSink().lines().contains("TLoadAckMatThread.Execute 證券 exception caught: no journal\\x07"))
        << DefaultSink().lines().join("\n").toStdString();
    ackMatShellReg.Reset(); // the shell goes with this scope
}

TEST_F(StreamFixture, LoaderCreatesAMissingJournalForTheUserAlone)
{
    // A strict umask could bring about mode 0600 by itself. Under a permissive one the mode has to
    // come from the code that creates the file.
    PermissiveUmask umask;
    QTemporaryDir dir;
    shell.journalFile = dir.filePath("none.tmp");
    bool done = false;
    TLoadAckMatThread loader(*comu, tcExFtr, false, false, [&] { done = true; });
    loader.Start();
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    EXPECT_TRUE(QFile::exists(shell.journalFile));
    EXPECT_EQ(ModeOf(shell.journalFile), 0600);
    // A missing journal is a day without records, not an error: the loader ends normally with
    // nothing queued.
    EXPECT_TRUE(comu->F9000Q.isEmpty());
}

TEST_F(StreamFixture, SimulatorStreamsFromTheAskedLineAndResumesAfterADrop)
{
    QTemporaryDir dir;
    const QString records = dir.filePath("records.txt");
    QFile f(records);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ACK ONE\nMAT TWO\nACK THREE\n");
    f.close();
    // Drops the first connection after its second record, HELLO every 300 ms.
    GwSim sim("stream " + records.toUtf8() + " 300 2\n");
    ASSERT_NE(sim.Port(), 0);
    shell.lastLineno[tcStk] = 1; // the journal holds line 1 already
    stream = std::make_unique<TAckMatStream>(*comu, settings, tcStk);
    stream->Socket.Target.Address = QStringLiteral("127.0.0.1");
    stream->Socket.Target.Port = sim.Port();
    stream->Open();
    ASSERT_TRUE(sim.WaitLine(QStringLiteral("RESUME 1")));
    ASSERT_TRUE(sim.WaitLine(QStringLiteral("DROPPED")));
    // The fake shell raised its number with each journalled record, so the login after the drop
    // asks from 3 and no record comes twice.
    ASSERT_TRUE(sim.WaitLine(QStringLiteral("RESUME 3"), 1, 10000));
    EXPECT_EQ(comu->F9800Q, (QByteArrayList{"M\x02TWO\x03", "O\x02THREE\x03"}));
    // Idle: heartbeats come and are answered, nothing more is queued.
    const qsizetype answers = sim.Transcript().count("OK\r\n");
    ASSERT_TRUE(WaitUntil([&] { return sim.Transcript().count("OK\r\n") > answers; }, 5000));
    EXPECT_EQ(comu->F9800Q.size(), 2);
}

namespace {
// The shell with the real journal in a folder of its own.
struct JournalShell : FakeAckMatShell {
    // Declared before the journal and therefore destroyed after it: the folder outlives the thread
    // that writes into it.
    QTemporaryDir dir;
    std::unique_ptr<TAckMatThread> journal;
    // before: the day's journal as an earlier run left it.
    explicit JournalShell(TTradeCategory c, const QByteArray& before = QByteArray())
    {
        // Written before the TAckMatThread is made, so that it finds the file as a restart would.
        if (!before.isEmpty()) {
            // The folder is given with its slash. This function takes branch before ID, the
            // constructor below ID before branch; swapped, the two would not mean the same file.
            QFile f(GetAckMatFileName(dir.path() + u'/', QStringLiteral("9A9"), QStringLiteral("A123456789"), c));
            if (f.open(QIODevice::WriteOnly)) f.write(before);
        }
        journal = std::make_unique<TAckMatThread>(dir.path() + u'/', TTradeCategorys{c}, QStringLiteral("A123456789"),
                                                  QStringLiteral("9A9"), false);
        journal->StartAckMat(c);
    }
    // Answers from the real journal; the number array of the base class plays no part here.
    int LastLineno(TTradeCategory c) const override { return journal->LastLineno(c); }
    void AddAckMat(TTradeCategory c, const QString& frame) override
    {
        journalled.append({c, frame});
        journal->Add(c, frame);
    }
};

// A stream file of the simulator, one record a line.
QByteArray StreamFile(const QTemporaryDir& dir, const QByteArray& records)
{
    // Returns the path, ready to be put into the simulator's command. A record is numbered by its
    // place in the file, from 1, unless it starts with @ and a number of its own.
    const QString path = dir.filePath(QStringLiteral("records.txt"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(records);
    return path.toUtf8();
}
} // namespace

namespace {
// The stream pointed at the simulator and opened.
void OpenOn(std::unique_ptr<TAckMatStream>& stream, TfrmComu& comu, const TAckMatSettings& settings,
            TTradeCategory c, const GwSim& sim)
{
    // Does what the fixture's Open does, but with the simulator's port in place of the hand-driven
    // server's.
    stream = std::make_unique<TAckMatStream>(comu, settings, c);
    stream->Socket.Target.Address = QStringLiteral("127.0.0.1");
    stream->Socket.Target.Port = sim.Port();
    stream->Open();
}

// The journal's lines as the file holds them.
QList<QByteArray> JournalFileLines(const QString& file)
{
    QFile f(file);
    // A file that cannot be read gives an empty list, so a comparison with expected lines fails
    // instead of passing unseen.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    // The file ends with a line end, so the split leaves an empty piece at the back.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& l : lines) l.chop(1); // CR
    return lines;
}
} // namespace

// Gateway numbers need neither start at 1 nor follow each other. The records are applied as they
// come, the jump is logged, and the number of the last one becomes the place to resume from.
TEST_F(StreamFixture, RecordsNumberedFromAnywhereReachTheJournalAndTheBooksAtOnce)
{
    StkEnv env;
    auto* acc = new TAcc(); // the program's account list frees it
    acc->CompanyID = QStringLiteral("9A00");
    acc->BranchID = QStringLiteral("9A9");
    acc->AccNo = QStringLiteral("0012345");
    acc->AccNo6 = acc->AccNo.left(6);
    AccList()->AddAcc(acc);
    JournalShell journal(tcStk);
    // The fixture's fake makes way for the shell with the real journal, which stays registered
    // until the end of the test.
    ackMatShellReg.Reset();
    TRegistration reg(GatewayServices().AckMatShell, &journal);
    QTemporaryDir dir;
    // An empty journal, a gateway that numbers its day from 8 and skips 9:
    // an order placed elsewhere and its whole fill.
    const QByteArray ack = Rec9800().bytes(), mat = Rec9801().frame().mid(1, 96);
    // The @ gives the numbers 8 and 10. mid(1, 96) takes the fill's content without its STX, since
    // the simulator frames the records itself.
    GwSim sim("stream " + StreamFile(dir, "@8 ACK " + ack + "\n@10 MAT " + mat + "\n") + " 300\n");
    ASSERT_NE(sim.Port(), 0);
    OpenOn(stream, *comu, settings, tcStk, sim);
    ASSERT_TRUE(sim.WaitLine(QStringLiteral("RESUME 0")));
    ASSERT_TRUE(WaitUntil([&] { return comu->F9800Q.size() == 2; }));
    TAckMatWorkSteps steps;
    TRegistration stepsReg(GatewayServices().OdrWorkSteps, &steps);
    // A real worker, not the fixture's counter of the same name. It is run by hand on the test's
    // thread: doProcess() is called until it returns false, and the checks after it need no
    // waiting.
    TProcOdrsThread worker(*comu);
    while (worker.doProcess()) {
    }
    stepsReg.Reset();
    TOdr* odr = acc->OkOdrs->FindOdr(pNormal, QStringLiteral("A0001"));
    ASSERT_NE(odr, nullptr);
    EXPECT_EQ(odr->Qty(), 5);
    EXPECT_EQ(odr->QtyDealed(), 5);
    EXPECT_EQ(odr->Status(), osAllDealed);
    EXPECT_EQ(journal.LastLineno(tcStk), 10);
    // Each gap is told once; the stream goes on without asking again.
    for (const char* gap : {"AckMat lineno gap 0 -> 8", "AckMat lineno gap 8 -> 10"})
        EXPECT_EQ(DefaultSink().lines().count(QString::fromLatin1(gap)), 1) << gap;
    const qsizetype answers = sim.Transcript().count("OK\r\n");
    ASSERT_TRUE(WaitUntil([&] { return sim.Transcript().count("OK\r\n") >= answers + 12; }, 20000))
        << "heartbeats for well over the time a gap was once given";
    EXPECT_EQ(sim.Count(QStringLiteral("RESUME")), 1);
    EXPECT_TRUE(DefaultSink().errors().isEmpty()) << DefaultSink().errors().join("|").toStdString();
    // The name is taken while the journal object still exists. Then the stream is closed, so that
    // no more lines arrive, and after it the journal, before the file is read.
    const QString file = journal.journal->FileName(tcStk);
    stream.reset();
    journal.journal.reset();
    EXPECT_EQ(JournalFileLines(file),
              (QList<QByteArray>{"\x02" "0000008ACK" + ack + "\x03", "\x02" "0000010MAT" + mat + "\x03"}));
    EXPECT_EQ(JournalResumeLineno(file, tcStk, false), 10);
}

// Takes a frame whose bytes match a gateway header and checks that the stream goes by what it is
// waiting for: once logged in, such a frame is a record. Read as a login answer, it would be lost
// and could set off a new resume.
TEST_F(StreamFixture, ARecordWhoseOrderNumberReadsLikeALoginAnswerIsARecord)
{
    StkEnv env;
    auto* acc = new TAcc(); // the program's account list frees it
    acc->CompanyID = QStringLiteral("9A00");
    acc->BranchID = QStringLiteral("9A9");
    acc->AccNo = QStringLiteral("0012345");
    acc->AccNo6 = acc->AccNo.left(6);
    AccList()->AddAcc(acc);
    for (const bool proxy : {false, true}) {
        SCOPED_TRACE(proxy ? "proxy" : "direct");
        DefaultSink().clear();
        comu->F9800Q.clear();
        settings.PROXY = proxy;
        // A new journal for each round, so both start with RESUME 0 and end with the same two line
        // numbers.
        JournalShell journal(tcStk);
        ackMatShellReg.Reset();
        TRegistration reg(GatewayServices().AckMatShell, &journal);
        // The fill's order number puts "007" where a gateway header keeps
        // its function.
        Rec9800 ack;
        // The order number differs for direct and proxy, so the second round does not find the
        // order of the first.
        ack.ackNo = proxy ? QStringLiteral("D00007") : QStringLiteral("C00007");
        Rec9801 fill;
        fill.ackNo = ack.ackNo;
        const QByteArray mat = fill.frame().mid(1, 96);
        QTemporaryDir dir;
        GwSim sim("stream " + StreamFile(dir, "ACK " + ack.bytes() + "\nMAT " + mat + "\n") + " 300\n");
        ASSERT_NE(sim.Port(), 0);
        OpenOn(stream, *comu, settings, tcStk, sim);
        ASSERT_TRUE(sim.WaitLine(QStringLiteral("RESUME 0")));
        const QByteArray matFrame = "\x02" "0000002MAT" + mat + "\x03";
        // Makes sure of the premise: the frame does read as function 7. If the layout of the
        // record changed, the test would otherwise go on passing without testing this.
        ASSERT_EQ(GetGateFunc(matFrame), GatePort(7));
        ASSERT_TRUE(WaitUntil([&] { return comu->F9800Q.size() == 2; }))
            << DefaultSink().lines().join("\n").toStdString();
        TAckMatWorkSteps steps;
        TRegistration stepsReg(GatewayServices().OdrWorkSteps, &steps);
        TProcOdrsThread worker(*comu);
        while (worker.doProcess()) {
        }
        stepsReg.Reset();
        // The records carry six characters and the books file the order under five, so the number
        // is converted before the search.
        TOdr* odr = acc->OkOdrs->FindOdr(pNormal, AckNoOfWidth5(ack.ackNo));
        ASSERT_NE(odr, nullptr);
        EXPECT_EQ(odr->QtyDealed(), 5);
        EXPECT_EQ(odr->Status(), osAllDealed);
        // The stream stays up: heartbeats are answered, no new login.
        const qsizetype answers = sim.Transcript().count("OK");
        // Counts plain OK, because the proxy round frames its answers and has no line end behind
        // them.
        ASSERT_TRUE(WaitUntil([&] { return sim.Transcript().count("OK") >= answers + 4; }, 20000));
        EXPECT_EQ(sim.Count(QStringLiteral("RESUME")), 1);
        EXPECT_EQ(sim.Count(QStringLiteral("ACCEPTED")), 1);
        EXPECT_TRUE(DefaultSink().errors().isEmpty()) << DefaultSink().errors().join("|").toStdString();
        const QString file = journal.journal->FileName(tcStk);
        stream.reset();
        journal.journal.reset();
        EXPECT_EQ(JournalFileLines(file), (QList<QByteArray>{"\x02" "0000001ACK" + ack.bytes() + "\x03", matFrame}));
    }
}

// The number comes from the last line of the file and not from the largest one, unlike in the fake
// shell: after 5 and 3 the login asks from 3, and after 1, 50000 and 2 from 2. One stray high
// number therefore does not make the day's later records be skipped.
TEST_F(StreamFixture, ALoginResumesAfterTheJournalsLastLine)
{
    const struct {
        const char* name;
        TTradeCategory cat;
        QByteArray journal;
        const char* resume;
        // False unless a case says otherwise; it goes into settings before the stream is opened.
        bool proxyF = false;
    } cases[] = {
        {"1000 then 1234", tcStk, Rec(1000, "ACK", "A") + "\r\n" + Rec(1234, "MAT", "B") + "\r\n", "RESUME 1234"},
        {"a late line of a gap last", tcFtr, Rec(5, "ACK", "A") + "\r\n" + Rec(3, "MAT", "B") + "\r\n", "RESUME 3"},
        {"one line far ahead, then the lines after it", tcStk,
         Rec(1, "ACK", "A") + "\r\n" + Rec(50000, "ACK", "B") + "\r\n" + Rec(2, "MAT", "C") + "\r\n", "RESUME 2"},
        {"a foreign journal of line 37", tcExFtr, Frame("<ack kind='ACK' act='O' lineno='37'/>") + "\r\n",
         "RESUME 37"},
        // Futures as XML over the proxy: the XML gateway's records stand
        // last in the fixed-width journal, and their characters 2-8 are no
        // number; the day is asked for from its first line.
        {"fixed lines to 1000, then the XML gateway's", tcFtr,
         Rec(1000, "ACK", "A") + "\r\n" + Frame("<ack kind='ACK' act='O' lineno='3'/>") + "\r\n", "RESUME 0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.PROXYF = c.proxyF;
        JournalShell journal(c.cat, c.journal);
        ackMatShellReg.Reset();
        TRegistration reg(GatewayServices().AckMatShell, &journal);
        QTemporaryDir dir;
        GwSim sim("stream " + StreamFile(dir, "ACK ONE\n") + " 300\n");
        ASSERT_NE(sim.Port(), 0);
        OpenOn(stream, *comu, settings, c.cat, sim);
        // An EXPECT, so that a wrong number in one case does not keep the others from running.
        EXPECT_TRUE(sim.WaitLine(QString::fromLatin1(c.resume))) << sim.Lines().join("|").toStdString();
        EXPECT_EQ(sim.Count(QStringLiteral("RESUME")), 1);
        // Closed here because the journal and the simulator it talks to end with this round.
        stream.reset();
    }
}

TEST_F(StreamFixture, ALineNumberSeenAgainWithOtherTextIsAppliedJournalledAndLogged)
{
    JournalShell journal(tcStk);
    ackMatShellReg.Reset();
    TRegistration reg(GatewayServices().AckMatShell, &journal);
    QTemporaryDir dir;
    // Three records under one number: a text, another text, and the first text again.
    GwSim sim("stream " + StreamFile(dir, "@5 ACK FIRST\n@5 MAT OTHER\n@5 ACK FIRST\n") + " 300\n");
    ASSERT_NE(sim.Port(), 0);
    OpenOn(stream, *comu, settings, tcStk, sim);
    ASSERT_TRUE(WaitUntil([&] { return comu->F9800Q.size() == 3; }));
    // The handlers know a record they have applied; the journal keeps each
    // text once.
    EXPECT_EQ(comu->F9800Q, (QByteArrayList{"O\x02" "FIRST\x03", "M\x02" "OTHER\x03", "O\x02" "FIRST\x03"}));
    EXPECT_EQ(DefaultSink().lines().filter("TAckMatThread.Add 證券 lineno 5 again with other text").size(), 1);
    // The third record is recognised although another text came between: it is compared with what
    // was kept under number 5 before, not just with the latest line.
    EXPECT_EQ(DefaultSink().lines().filter("TAckMatThread.Add 證券 line sent again 5").size(), 1);
    EXPECT_EQ(journal.LastLineno(tcStk), 5);
    const QString file = journal.journal->FileName(tcStk);
    stream.reset();
    journal.journal.reset();
    // Two lines for three records: the repeated text is queued for the handlers but not written a
    // second time.
    EXPECT_EQ(JournalFileLines(file),
              (QList<QByteArray>{"\x02" "0000005ACKFIRST\x03", "\x02" "0000005MATOTHER\x03"}));
}

// The stream queues and journals such fills like others; they are refused when the worker applies
// them. A refused fill leaves one log line and no trace in the order, while a fill that is good in
// itself but goes past the order's size is kept and logged.
TEST_F(StreamFixture, FillsThatCannotBeFillsLeaveTheBooksAsTheyWere)
{
    StkEnv env;
    auto* acc = new TAcc(); // the program's account list frees it
    acc->CompanyID = QStringLiteral("9A00");
    acc->BranchID = QStringLiteral("9A9");
    acc->AccNo = QStringLiteral("0012345");
    acc->AccNo6 = acc->AccNo.left(6);
    AccList()->AddAcc(acc);
    // An order of 5 units placed elsewhere, then its fills as the gateway
    // sends them.
    QByteArray records = "ACK " + Rec9800().bytes() + "\n";
    // Fixed-width fields: the price has two decimals, so 0051250 is 512.50, and the quantity is in
    // shares. 3000 shares at 512.50 give the 1537500 used as the sum.
    auto fill = [&records](const char* matNo, const char* price, const char* qty, const char* amount) {
        Rec9801 r;
        r.matNo = QString::fromLatin1(matNo);
        r.price = QString::fromLatin1(price);
        r.qty = QString::fromLatin1(qty);
        r.amount = QString::fromLatin1(amount);
        records += "MAT " + r.frame().mid(1, 96) + "\n";
    };
    fill("00000001", "0000000", "00003000", "0000000000"); // no price
    fill("00000002", "-051250", "00003000", "0001537500"); // a price below zero
    fill("00000003", "0051250", "00000000", "0000000000"); // no shares
    fill("00000004", "0051250", "-0003000", "0001537500"); // shares below zero
    fill("00000005", "0051250", "00003000", "-001537500"); // a sum below zero
    fill("00000006", "0051250", "00003000", "0001537500"); // 3 of 5
    fill("00000007", "0051300", "00004000", "0002052000"); // 4 more: past the order's size
    QTemporaryDir dir;
    GwSim sim("stream " + StreamFile(dir, records) + " 300\n");
    ASSERT_NE(sim.Port(), 0);
    OpenOn(stream, *comu, settings, tcStk, sim);
    // One order and seven fills: the refused ones are queued as well.
    ASSERT_TRUE(WaitUntil([&] { return comu->F9800Q.size() == 8; }));
    TAckMatWorkSteps steps;
    TRegistration stepsReg(GatewayServices().OdrWorkSteps, &steps);
    TProcOdrsThread worker(*comu);
    while (worker.doProcess()) {
    }
    stepsReg.Reset();
    TOdr* odr = acc->OkOdrs->FindOdr(pNormal, QStringLiteral("A0001"));
    ASSERT_NE(odr, nullptr);
    ASSERT_EQ(odr->Mats->count(), 2);
    EXPECT_NE(odr->Mats->FindMat(QStringLiteral("00000006")), nullptr);
    EXPECT_NE(odr->Mats->FindMat(QStringLiteral("00000007")), nullptr);
    // The fills keep what was reported, 3 and 4 lots, which makes 7. The dealt quantity of the
    // order stops at its size of 5, and nothing is left open.
    EXPECT_EQ(odr->Mats->TotQty(), 7);
    EXPECT_EQ(odr->QtyDealed(), 5);
    EXPECT_EQ(odr->QtyLeft(), 0);
    EXPECT_EQ(odr->Status(), osAllDealed);
    // A refused fill must not land in the list of fills that wait for their order either.
    EXPECT_TRUE(StkAckMat().NoOdrMats.isEmpty());
    const QStringList refused = DefaultSink().lines().filter("9801 not a fill ");
    ASSERT_EQ(refused.size(), 5) << DefaultSink().lines().join("\n").toStdString();
    // The refusals are logged in the order of arrival, so line i names fill i + 1.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(refused[i].contains("0000000" + QString::number(i + 1))) << i;
    const QStringList past = DefaultSink().lines().filter("9801 past the order's size ");
    ASSERT_EQ(past.size(), 1);
    EXPECT_TRUE(past[0].contains("00000007"));
}

// The same rules as for the fixed-width fills, on the path that reads attributes. Prices are
// written as decimal text here, which adds two cases the digits cannot express: nan and inf.
TEST_F(StreamFixture, XmlFillsThatCannotBeFillsLeaveTheBooksAsTheyWere)
{
    StkEnv env;
    auto* acc = new TAcc(); // the program's account list frees it
    acc->CompanyID = QStringLiteral("9A00");
    acc->BranchID = QStringLiteral("9A9");
    acc->AccNo = QStringLiteral("0012345");
    acc->AccNo6 = acc->AccNo.left(6);
    AccList()->AddAcc(acc);
    // Both the stream's settings and the form's have to say XML: the stream reads the records and
    // the worker applies them later.
    settings.IsXML = true;
    comu->Settings.IsXML = true;
    QByteArray records = "<ack kind='ACK' act='O' branch_id='9A9' cust_id='0012345' ret_date='20240305' "
                         "ret_time='093000' ord_type='2' apcode='1' org_sys_code='ZW' org_request_no='00000005' "
                         "errcode='00000' errmsg='' od_price='512.5' trade='0' ordno='A0001' stock_no='2330' "
                         "buysell='B' org_qty='5'/>\n";
    auto fill = [&records](const char* matNo, const char* price, const char* qty, const char* amount) {
        records += QByteArray("<ack kind='MAT' branch_id='9A9' cust_id='0012345' apcode='1' ordno='A0001' "
                              "stock_no='2330' mat_time='093100' mat_price='")
                   + price + "' mat_qty='" + qty + "' pay_price='" + amount + "' mkt_seq_num='" + matNo + "'/>\n";
    };
    fill("1", "0", "3000", "0");            // no price
    fill("2", "-512.5", "3000", "1537500"); // a price below zero
    fill("3", "512.5", "0", "0");           // no shares
    fill("4", "512.5", "-3000", "1537500"); // shares below zero
    fill("5", "512.5", "3000", "-1537500"); // a sum below zero
    // A nan compares false with each number, so a test for "not above zero" has to be put the
    // right way round to catch it; the inf below is above zero and needs a test for finiteness.
    fill("6", "nan", "3000", "1537500");    // not a number
    fill("7", "512.5", "3000", "inf");      // no end
    fill("8", "512.5", "3000", "1537500");  // 3 of 5
    fill("9", "513", "4000", "2052000");    // 4 more: past the order's size
    QTemporaryDir dir;
    GwSim sim("stream " + StreamFile(dir, records) + " 300\n");
    ASSERT_NE(sim.Port(), 0);
    OpenOn(stream, *comu, settings, tcStk, sim);
    // One order and nine fills.
    ASSERT_TRUE(WaitUntil([&] { return comu->F9800Q.size() == 10; }));
    TAckMatWorkSteps steps;
    TRegistration stepsReg(GatewayServices().OdrWorkSteps, &steps);
    TProcOdrsThread worker(*comu);
    while (worker.doProcess()) {
    }
    stepsReg.Reset();
    TOdr* odr = acc->OkOdrs->FindOdr(pNormal, QStringLiteral("A0001"));
    ASSERT_NE(odr, nullptr);
    ASSERT_EQ(odr->Mats->count(), 2);
    EXPECT_NE(odr->Mats->FindMat(QStringLiteral("8")), nullptr);
    EXPECT_NE(odr->Mats->FindMat(QStringLiteral("9")), nullptr);
    EXPECT_EQ(odr->Mats->TotQty(), 7);
    EXPECT_EQ(odr->QtyDealed(), 5);
    EXPECT_EQ(odr->Status(), osAllDealed);
    EXPECT_TRUE(StkAckMat().NoOdrMats.isEmpty());
    const QStringList refused = DefaultSink().lines().filter("9501 not a fill=[");
    // Fills 1 to 7 are refused; 8 and 9 are the two that count, 3 and 4 lots against an order of
    // 5.
    ASSERT_EQ(refused.size(), 7) << DefaultSink().lines().join("\n").toStdString();
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(refused[i].contains(QStringLiteral("mkt_seq_num='%1'").arg(i + 1))) << i;
    const QStringList past = DefaultSink().lines().filter("9501 past the order's size=[");
    ASSERT_EQ(past.size(), 1);
    EXPECT_TRUE(past[0].contains("mkt_seq_num='9'"));
}

// A regular-board order is dealt in whole lots, an odd-share one in shares:
// a regular fill of part of a lot, or of no sum, cannot be and is refused;
// an odd-share fill of 999 shares is one.
TEST_F(StreamFixture, FillsOfPartOfALotOrOfNoSumLeaveTheBooksAsTheyWere)
{
    StkEnv env;
    auto* acc = new TAcc(); // the program's account list frees it
    acc->CompanyID = QStringLiteral("9A00");
    acc->BranchID = QStringLiteral("9A9");
    acc->AccNo = QStringLiteral("0012345");
    acc->AccNo6 = acc->AccNo.left(6);
    AccList()->AddAcc(acc);
    Rec9800 odd;
    odd.ackNo = QStringLiteral("A0002");
    odd.seqNo = QStringLiteral("00000002");
    // Session 3 makes it an odd-share order, which the books file under pFrac, and its quantity of
    // 0999 is in shares. Number and sequence differ from the first order so that the two stay
    // apart.
    odd.session = QStringLiteral("3");
    odd.qty = QStringLiteral("0999");
    QByteArray records = "ACK " + Rec9800().bytes() + "\nACK " + odd.bytes() + "\n";
    // The price stays at the record's default. The sums fit 512.50 with the fraction cut: 999
    // shares give 511987.5, sent as 511987.
    auto fill = [&records](const char* ackNo, const char* session, const char* matNo, const char* qty,
                           const char* amount) {
        Rec9801 r;
        r.ackNo = QString::fromLatin1(ackNo);
        r.session = QString::fromLatin1(session);
        r.matNo = QString::fromLatin1(matNo);
        r.qty = QString::fromLatin1(qty);
        r.amount = QString::fromLatin1(amount);
        records += "MAT " + r.frame().mid(1, 96) + "\n";
    };
    fill("A0001", "1", "00000001", "00003000", "0000000000"); // no sum
    fill("A0001", "1", "00000002", "00000001", "0000000512"); // one share
    fill("A0001", "1", "00000003", "00000999", "0000511987"); // a share short of a lot
    fill("A0001", "1", "00000004", "00001500", "0000768750"); // a lot and a half
    fill("A0001", "1", "00000005", "00002000", "0001025000"); // two lots
    fill("A0002", "3", "00000006", "00000999", "0000511987"); // 999 odd shares
    QTemporaryDir dir;
    GwSim sim("stream " + StreamFile(dir, records) + " 300\n");
    ASSERT_NE(sim.Port(), 0);
    OpenOn(stream, *comu, settings, tcStk, sim);
    // Two orders and six fills.
    ASSERT_TRUE(WaitUntil([&] { return comu->F9800Q.size() == 8; }));
    TAckMatWorkSteps steps;
    TRegistration stepsReg(GatewayServices().OdrWorkSteps, &steps);
    TProcOdrsThread worker(*comu);
    while (worker.doProcess()) {
    }
    stepsReg.Reset();
    TOdr* odr = acc->OkOdrs->FindOdr(pNormal, QStringLiteral("A0001"));
    ASSERT_NE(odr, nullptr);
    ASSERT_EQ(odr->Mats->count(), 1);
    EXPECT_NE(odr->Mats->FindMat(QStringLiteral("00000005")), nullptr);
    // 2000 shares are two lots of the five ordered, so three stay open.
    EXPECT_EQ(odr->Mats->TotQty(), 2);
    EXPECT_EQ(odr->QtyDealed(), 2);
    EXPECT_EQ(odr->QtyLeft(), 3);
    TOdr* oddOdr = acc->OkOdrs->FindOdr(pFrac, QStringLiteral("A0002"));
    ASSERT_NE(oddOdr, nullptr);
    ASSERT_EQ(oddOdr->Mats->count(), 1);
    // For the odd-share order the same count is in shares: the 999 that was refused on the regular
    // board fills this order whole.
    EXPECT_EQ(oddOdr->Mats->TotQty(), 999);
    EXPECT_EQ(oddOdr->Status(), osAllDealed);
    EXPECT_TRUE(StkAckMat().NoOdrMats.isEmpty());
    const QStringList refused = DefaultSink().lines().filter("9801 not a fill ");
    ASSERT_EQ(refused.size(), 4) << DefaultSink().lines().join("\n").toStdString();
    // Fills 1 to 4 are the refused ones: no sum, 1 share, 999 shares and 1500 shares.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(refused[i].contains("0000000" + QString::number(i + 1))) << i;
}

TEST_F(StreamFixture, XmlFillsOfPartOfALotOrOfNoSumLeaveTheBooksAsTheyWere)
{
    StkEnv env;
    auto* acc = new TAcc(); // the program's account list frees it
    acc->CompanyID = QStringLiteral("9A00");
    acc->BranchID = QStringLiteral("9A9");
    acc->AccNo = QStringLiteral("0012345");
    acc->AccNo6 = acc->AccNo.left(6);
    AccList()->AddAcc(acc);
    settings.IsXML = true;
    comu->Settings.IsXML = true;
    QByteArray records;
    // One regular order of 5 lots under apcode 1 and one of 999 shares under apcode 3; the fills
    // below repeat the apcode of their order.
    for (auto [apcode, ordno, seq, qty] : {std::tuple{"1", "A0001", "00000005", "5"}, {"3", "A0002", "00000006", "999"}})
        records += QByteArray("<ack kind='ACK' act='O' branch_id='9A9' cust_id='0012345' ret_date='20240305' "
                              "ret_time='093000' ord_type='2' apcode='")
                   + apcode + "' org_sys_code='ZW' org_request_no='" + seq
                   + "' errcode='00000' errmsg='' od_price='512.5' trade='0' ordno='" + ordno
                   + "' stock_no='2330' buysell='B' org_qty='" + qty + "'/>\n";
    auto fill = [&records](const char* apcode, const char* ordno, const char* matNo, const char* qty,
                           const char* amount) {
        records += QByteArray("<ack kind='MAT' branch_id='9A9' cust_id='0012345' apcode='") + apcode + "' ordno='"
                   + ordno + "' stock_no='2330' mat_time='093100' mat_price='512.5' mat_qty='" + qty
                   + "' pay_price='" + amount + "' mkt_seq_num='" + matNo + "'/>\n";
    };
    fill("1", "A0001", "1", "3000", "0");        // no sum
    fill("1", "A0001", "2", "1", "512");         // one share
    fill("1", "A0001", "3", "999", "511987");    // a share short of a lot
    fill("1", "A0001", "4", "1500", "768750");   // a lot and a half
    fill("1", "A0001", "5", "2000", "1025000");  // two lots
    fill("3", "A0002", "6", "999", "511987");    // 999 odd shares
    QTemporaryDir dir;
    GwSim sim("stream " + StreamFile(dir, records) + " 300\n");
    ASSERT_NE(sim.Port(), 0);
    OpenOn(stream, *comu, settings, tcStk, sim);
    ASSERT_TRUE(WaitUntil([&] { return comu->F9800Q.size() == 8; }));
    TAckMatWorkSteps steps;
    TRegistration stepsReg(GatewayServices().OdrWorkSteps, &steps);
    TProcOdrsThread worker(*comu);
    while (worker.doProcess()) {
    }
    stepsReg.Reset();
    TOdr* odr = acc->OkOdrs->FindOdr(pNormal, QStringLiteral("A0001"));
    ASSERT_NE(odr, nullptr);
    ASSERT_EQ(odr->Mats->count(), 1);
    EXPECT_NE(odr->Mats->FindMat(QStringLiteral("5")), nullptr);
    // Two lots dealt and three open, the same result as with the fixed-width records.
    EXPECT_EQ(odr->QtyDealed(), 2);
    EXPECT_EQ(odr->QtyLeft(), 3);
    TOdr* oddOdr = acc->OkOdrs->FindOdr(pFrac, QStringLiteral("A0002"));
    ASSERT_NE(oddOdr, nullptr);
    ASSERT_EQ(oddOdr->Mats->count(), 1);
    EXPECT_EQ(oddOdr->Mats->TotQty(), 999);
    EXPECT_TRUE(StkAckMat().NoOdrMats.isEmpty());
    const QStringList refused = DefaultSink().lines().filter("9501 not a fill=[");
    ASSERT_EQ(refused.size(), 4) << DefaultSink().lines().join("\n").toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(refused[i].contains(QStringLiteral("mkt_seq_num='%1'").arg(i + 1))) << i;
}

TEST_F(StreamFixture, XmlFuturesJournalGoesToItsHandlerInFileOrderWithoutHellos)
{
    XmlFtrRecorder ftr;
    TRegistration ftrReg(GatewayServices().FtrAckMatHandlers, &ftr);
    QTemporaryDir dir;
    shell.journalFile = dir.filePath("Ftr.tmp");
    // The fill stands before the new order on purpose: a sorted replay would turn the two round.
    const QByteArray a = Frame("<ack kind='MAT' act='' lineno='1'/>"),
                     b = Frame("<ack kind='ACK' act='O' lineno='2'/>");
    QFile f(shell.journalFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Frame("<hello time='1'/>") + "\r\n" + a + "\r\n" + b + "\r\n" + Frame("<ackend lineno='2'/>") + "\r\n");
    f.close();
    bool done = false;
    // With the last flag set, futures lines skip the queue and go straight to the registered
    // handler.
    TLoadAckMatThread loader(*comu, tcFtr, false, true, [&] { done = true; });
    loader.Start();
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    ftrReg.Reset();
    // File order is kept, and the hello and the batch end are left out, since they carry no
    // record.
    EXPECT_EQ(ftr.xml, (QByteArrayList{a, b}));
    EXPECT_TRUE(comu->F9900Q.isEmpty());
}

TEST_F(StreamFixture, ReplayedDerivativeItemsReachTheirHandlerMarkedAsReplayed)
{
    struct FakeFtr : IFtrAckMatHandlers {
        QList<std::pair<bool, bool>> calls; // match, replay
        void Ftr(const QByteArray&, bool isMatch, bool replay) override { calls.append({isMatch, replay}); }
        void ExFtr(const QByteArray&, bool, bool) override {}
        void FtrXmlResp(const QByteArray&) override {}
    } ftr;
    TRegistration ftrReg(GatewayServices().FtrAckMatHandlers, &ftr);
    QTemporaryDir dir;
    shell.journalFile = dir.filePath("Ftr.tmp");
    QFile f(shell.journalFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Rec(1, "MAT", "BODY") + "\r\n");
    f.close();
    bool done = false;
    TLoadAckMatThread loader(*comu, tcFtr, false, false, [&] { done = true; });
    loader.Start();
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    // Put behind the loaded item, so the worker meets both in one run and has to tell them apart.
    comu->F9900Q.append("O" + Frame("LIVE")); // what the stream brings next
    TAckMatWorkSteps steps;
    TRegistration stepsReg(GatewayServices().OdrWorkSteps, &steps);
    TProcOdrsThread worker(*comu);
    while (worker.doProcess()) {
    }
    stepsReg.Reset();
    ftrReg.Reset();
    // The journalled MAT arrives as a fill marked as replayed, the O item after it as neither. The
    // mark ends with the journal's own items, and what the stream brings later counts as live.
    EXPECT_EQ(ftr.calls, (QList<std::pair<bool, bool>>{{true, true}, {false, false}}));
}

namespace {
// A listener whose accept queue is full: new connections stay unanswered.
struct FullListener {
    // Raw sockets, because the size of the accept queue has to be set and nothing may be accepted.
    int fd = -1;
    std::vector<int> fillers;
    quint16 port = 0;
    FullListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so the system picks one at bind; getsockname reads it back, and the
        // fillers then connect to it.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 0);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // Even a backlog of 0 leaves room for a connection, so two fillers are used. They do not
        // block, so a connect that gets no answer returns at once and its result does not matter.
        for (int i = 0; i < 2; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            // Kept open until the destructor: closing one would make room in the queue.
            fillers.push_back(c);
        }
        // Gives the handshakes time, so that the queue is full before a stream tries.
        Settle(200);
    }
    ~FullListener()
    {
        for (int c : fillers) ::close(c);
        ::close(fd);
    }
};
} // namespace

// The counterpart of the refused connects: here nobody says no, so an attempt ends by the timeout
// of the stream itself, and the back-off starts after that.
TEST_F(StreamFixture, ASlowPeerGetsItsConnectTimeBeforeTheNextAttempt)
{
    FullListener slow;
    settings.ConnectTimeoutTicks = 5;
    stream = std::make_unique<TAckMatStream>(*comu, settings, tcStk);
    stream->Socket.Target.Address = QStringLiteral("127.0.0.1");
    stream->Socket.Target.Port = slow.port;
    int attempts = 0, aborted = 0;
    QObject::connect(&stream->Socket, &QAbstractSocket::stateChanged, [&](QAbstractSocket::SocketState st) {
        if (st == QAbstractSocket::ConnectingState) ++attempts;
        // Entered when the stream gives up an attempt, since the peer does not refuse one.
        if (st == QAbstractSocket::UnconnectedState) ++aborted;
    });
    stream->Open();
    Settle(2500);
    ASSERT_FALSE(stream->Socket.Connected());
    // 25 ticks: each attempt is kept for 5 ticks, then the back-off waits;
    // never a new attempt every tick.
    EXPECT_GE(attempts, 2);
    // An attempt of 5 ticks and waits of 1, 2 and 4 put the starts at about ticks 0, 6, 13 and 22,
    // so four fit into the 25 ticks.
    EXPECT_LE(attempts, 5);
    EXPECT_GE(aborted, 1);
}
