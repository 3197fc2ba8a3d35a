// The report streams with the program's own journal: what a restart asks
// the gateway for.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include "app/AckMatWiring.h"
#include "common/Clock.h"
#include "gateway/link/FormComu.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs the event loop until done holds or ms have passed. The test's server sockets deliver
// through this thread's events, so a plain sleep would let nothing arrive.
bool Wait(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A local server plays the gateway: it keeps the bytes of the newest connection, and the tests
// read from them what the stream asked for and answered.
class AckMatWiringTest : public OdrWorld {
protected:
    void SetUp() override
    {
        OdrWorld::SetUp();
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                last = s;
                ++accepted;
                // A new connection starts with an empty buffer; bytes that still arrive on an
                // earlier socket are ignored by the check in the readyRead handler.
                received.clear();
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                    if (s == last) received += s->readAll();
                });
            }
        });
        QDir().mkpath(state->AckDir);
        comu.Identity.BranchID = QStringLiteral("9A1");
        comu.Identity.ID = QStringLiteral("A123456789");
    }
    void TearDown() override
    {
        // Goes before the base class takes down the world it was made in.
        entry->AckMatThread.reset();
        OdrWorld::TearDown();
    }
    // The three values must match those given to the thread in Start, or the test would look at
    // another file.
    QString Journal() const { return GetAckMatFileName(state->AckDir, "9A1", "A123456789", tcStk); }
    void Start()
    {
        entry->AckMatThread =
            std::make_unique<TAckMatThread>(state->AckDir, TTradeCategorys{tcStk}, "A123456789", "9A1", IsXML);
        entry->AckMatThread->StartAckMat(tcStk);
    }
    QByteArray Login(TAckMatWiring& wiring)
    {
        TAckMatStream* s = wiring.Streams().Stream(tcStk);
        s->Socket.Target.Address = QStringLiteral("127.0.0.1");
        s->Socket.Target.Port = server.serverPort();
        // Counted before Open, so a connection from an earlier run cannot end the wait.
        const int before = accepted;
        s->Open();
        EXPECT_TRUE(Wait([&] { return accepted > before && received.endsWith("\r\n"); }));
        return received;
    }

    const bool app_ = EnsureTestApp(); // before the sockets and timers
    ScopedClock clock_ = ScopedClock::atUtc8(EncodeDate(2024, 3, 5) + EncodeTime(9, 0, 0, 0));
    TfrmComu comu;
    QTcpServer server;
    // Belongs to the server, as sockets from nextPendingConnection do.
    QTcpSocket* last = nullptr;
    int accepted = 0;
    QByteArray received;
};

} // namespace

TEST_F(AckMatWiringTest, AfterARestartTheStreamAsksForTheJournalsLastLine)
{
    QFile f(Journal());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The literals are split after \x02 because the hex escape would swallow the digits that
    // follow.
    f.write("\x02"
            "0000001ACKBODY\x03\r\n\x02"
            "0000002MATBODY\x03\r\n");
    f.close();
    Start();
    TAckMatSettings settings; // direct
    {
        TAckMatWiring wiring(comu, *state, settings);
        EXPECT_EQ(Login(wiring), "bhno=9A1&sales=A123456789&lineno=2\r\n");
        // A new record is journalled...
        last->write("\x02"
                    "0000003ACKBODY\x03");
        // The login line ends in "lineno=2", so this waits for the answer to the record.
        ASSERT_TRUE(Wait([&] { return received.endsWith("OK\r\n"); }));
        wiring.Streams().Stream(tcStk)->Stop();
    }
    // ... and the next run resumes after it.
    entry->AckMatThread.reset();
    // comu outlives the first run, so its queue is emptied by hand to resemble a fresh start.
    comu.F9800Q.clear();
    Start();
    TAckMatWiring wiring(comu, *state, settings);
    EXPECT_EQ(Login(wiring).toStdString(), "bhno=9A1&sales=A123456789&lineno=3\r\n");
}

TEST_F(AckMatWiringTest, TheLoaderReplaysTheJournalThenOpensItForAppending)
{
    QByteArray ack(136, ' ');
    ack[133] = 'O'; // the new-order flag
    const QByteArray newOdr = "\x02"
                              "0000001ACK"
                              + ack + "\x03",
                     fill = "\x02"
                            "0000002MATFILL\x03";
    QFile f(Journal());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Record 2 is written ahead of record 1, yet the queue checked below has the order record
    // first.
    f.write(fill + "\r\n" + newOdr + "\r\n");
    f.close();
    entry->AckMatThread =
        std::make_unique<TAckMatThread>(state->AckDir, TTradeCategorys{tcStk}, "A123456789", "9A1", IsXML, true);
    TAckMatWiring wiring(comu, *state, TAckMatSettings{});
    bool done = false;
    wiring.StartLoadAckMat(tcStk, [&] { done = true; });
    ASSERT_TRUE(Wait([&] { return done; }));
    // The number and the ACK or MAT tag are gone from both frames, and a letter stands before
    // them: O for the record flagged at byte 133, M for the MAT one.
    EXPECT_EQ(comu.F9800Q, (QByteArrayList{"O\x02" + ack + "\x03", "M\x02"
                                                                   "FILL\x03"}));
    entry->AddAckMat(tcStk, QStringLiteral("\x02"
                                           "0000003ACKNEW\x03"));
    // The record must be written out before the file is read back; its line end is added on the
    // way, as the text passed in has none.
    ASSERT_TRUE(entry->AckMatThread->Flush());
    QFile back(Journal());
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_TRUE(back.readAll().endsWith("\x02"
                                        "0000003ACKNEW\x03\r\n"));
}
