// Order sequence numbers: blocks from the sequence-number server (the
// simulator, on 127.0.0.1) and the numbers handed out one at a time.
#include "tests/support/gateway/ComuTestKit.h"

using namespace comutest;

namespace {
// Two eight-digit numbers make 16 characters, and Frame adds one byte at each end, giving the 18
// that a valid reply has.
QByteArray SeqReply(const QByteArray& first, const QByteArray& last) { return Frame(first + last); }

// Pads with zeros to eight digits, so Nth(995) gives "00000995", the form held in the list.
QString Nth(int n) { return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')); }
} // namespace

// Each test makes its own TfrmComu, declared after the simulator where there is one, so the form
// is destroyed before the server it talks to.
class SeqNo : public ComuTest {
protected:
    // Points the sequence-number link at the simulator.
    void Target(TfrmComu& comu, const GwSim& sim) { comu.SktQELServer.Target.Port = sim.Port(); }
    // Copies the numbers in list order; despite the name, nothing is removed.
    std::vector<QString> Drain(TfrmComu& comu) { return {comu.OdrSeqNoList.begin(), comu.OdrSeqNoList.end()}; }
};

TEST_F(SeqNo, RepliesTakenInOrIgnored)
{
    struct Case {
        const char* name;
        QByteArray reply;
        int added;
        bool errLine;
    };
    // Both ends of a block count, so 1001 to 1010 adds 10 and 7 to 7 adds 1. A first number above
    // the last is an empty block, not an error. The last row would mean 100,000,000 numbers and is
    // refused whole.
    const Case cases[] = {
        {"a block", SeqReply("00001001", "00001010"), 10, false},
        {"one number", SeqReply("00000007", "00000007"), 1, false},
        {"first above last", SeqReply("00001010", "00001001"), 0, false},
        {"17 characters", Frame("000010010000101"), 0, false},
        {"19 characters", Frame("00001001000010100"), 0, false},
        {"not digits", SeqReply("0000100A", "00001010"), 0, true},
        {"a sign inside", SeqReply("-0001001", "00001010"), 0, true},
        {"a block past the bound", SeqReply("00000000", "99999999"), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each row keeps the list size equal to what that one reply added.
        TfrmComu comu;
        sink.clear();
        comu.ProcGetSeqNo(c.reply);
        EXPECT_EQ(int(comu.OdrSeqNoList.size()), c.added);
        EXPECT_EQ(LogHas("GetSeqNo(err)"), c.errLine);
        // A reversed block also logs its count, here GetSeqNo(0).
        if (c.reply.size() == 18 && !c.errLine) {
            EXPECT_TRUE(LogHas(QStringLiteral("GetSeqNo(%1)").arg(c.added)));
        }
        // Replies of the wrong length are dropped without any log line, not even the error line.
        if (c.reply.size() != 18) {
            EXPECT_TRUE(sink.lines().isEmpty());
        }
    }
}

TEST_F(SeqNo, SmallestFirstAndOverlapStopsAtFirstDuplicate)
{
    TfrmComu comu;
    comu.ProcGetSeqNo(SeqReply("00001001", "00001010"));
    EXPECT_EQ(comu.GetNextOdrSeqNo(), "00001001");
    // 1002..1010 held: 995..1001 go in (1001 was handed out), 1002 stops it.
    comu.ProcGetSeqNo(SeqReply("00000995", "00001020"));
    EXPECT_TRUE(LogHas("GetSeqNo(err)"));
    // Taking in stops at the duplicate 1002, so 1011 to 1020 are never added although they are
    // free. What remains is 995 to 1010, 16 numbers, with 1001 back in the list.
    std::vector<QString> want;
    for (int n = 995; n <= 1010; ++n) want.push_back(Nth(n));
    EXPECT_EQ(Drain(comu), want);
    EXPECT_EQ(comu.GetNextOdrSeqNo(), "00000995");
}

TEST_F(SeqNo, EmptyListRefusesWithItsMessage)
{
    TfrmComu comu;
    // With no number left the result is empty, so a caller has to check it before use.
    EXPECT_EQ(comu.GetNextOdrSeqNo(), QString());
    const QString text = QStringLiteral("無法取得系統交易編號，請洽系統管理人員");
    EXPECT_TRUE(sink.errors().contains(text));
    EXPECT_TRUE(LogHas(text));
}

TEST_F(SeqNo, DemoNeverTouchesTheList)
{
    TfrmComu comu;
    comu.ProcGetSeqNo(SeqReply("00001001", "00001002"));
    IsDemo = true;
    // Repeated draws check that demo numbers stay within 87401001 to 87401999. The two numbers
    // taken from the server must still be there afterwards.
    for (int i = 0; i < 200; ++i) {
        const int n = comu.GetNextOdrSeqNo().toInt();
        EXPECT_GE(n, 87401001);
        EXPECT_LE(n, 87401999);
    }
    EXPECT_EQ(comu.OdrSeqNoList.size(), 2u);
}

TEST_F(SeqNo, FetchesABlockFromTheServer)
{
    GwSim sim("accept\nexpect 8\nframe 0000100100001010\n");
    ASSERT_NE(sim.Port(), 0);
    TfrmComu comu;
    Target(comu, sim);
    comu.GetNewOdrSeqNo();
    // The second call comes while the first is still connecting, so it only logs that. The
    // transcript holds a single GetSeqNo, which is also the 8 bytes the script expects.
    comu.GetNewOdrSeqNo();
    EXPECT_TRUE(LogHas("Exec GetNewOdrSeqNo; QELServer is Connecting..."));
    ASSERT_TRUE(WaitUntil([&] { return comu.OdrSeqNoList.size() == 10 && !comu.fGetSeqNo; }));
    EXPECT_EQ(sim.Transcript(), "GetSeqNo");
    EXPECT_TRUE(LogHas("Reg to QEL Server:"));
    EXPECT_TRUE(LogHas("GetSeqNo(10)"));
    EXPECT_FALSE(comu.QELTimeOut.isActive());
    EXPECT_EQ(comu.GetNextOdrSeqNo(), "00001001");
}

TEST_F(SeqNo, ReplyInPiecesAfterGarbage)
{
    // Two stray bytes precede the start byte and must be skipped. The doubled backslash leaves the
    // escape to the simulator; in a C++ literal, \x02 would swallow the digits after it.
    GwSim sim("accept\nexpect 8\nsplit 3 20\nsend zz\\x0200002001\nsplit 3 20\nsend 00002003\\x03\n");
    TfrmComu comu;
    Target(comu, sim);
    comu.GetNewOdrSeqNo();
    ASSERT_TRUE(WaitUntil([&] { return comu.OdrSeqNoList.size() == 3; }));
}

TEST_F(SeqNo, SilentServerTimesOutWithoutRetry)
{
    GwSim sim("accept\nexpect 8\nsilent 1500\n");
    TfrmComu comu;
    Target(comu, sim);
    // Shorter than the simulator's silence of 1500, so the timeout fires while the connection is
    // still open.
    comu.QELTimeOut.setInterval(300);
    comu.GetNewOdrSeqNo();
    ASSERT_TRUE(WaitUntil([&] { return LogHas("QEL SERVER TIMEOUT"); }));
    EXPECT_FALSE(comu.fGetSeqNo);
    // Gives a wrongly started retry time to show itself before the timer is checked.
    Settle(300);
    EXPECT_FALSE(comu.ReGetNewOdrSeqNoTimer.isActive());
    EXPECT_TRUE(comu.OdrSeqNoList.empty());
}

TEST_F(SeqNo, ClosedWithoutReplyEndsTheFetch)
{
    GwSim sim("accept\nexpect 8\ndrop\n");
    TfrmComu comu;
    Target(comu, sim);
    comu.GetNewOdrSeqNo();
    ASSERT_TRUE(WaitUntil([&] { return LogHas("SktQELServer Disconnect"); }));
    // A server that accepts and then closes ends the fetch with no retry, whereas a refused
    // connection is tried again.
    EXPECT_FALSE(comu.fGetSeqNo);
    EXPECT_FALSE(comu.ReGetNewOdrSeqNoTimer.isActive());
    EXPECT_TRUE(comu.OdrSeqNoList.empty());
}

TEST_F(SeqNo, RetriesWhileRefusedThenTakesTheBlock)
{
    GwSim sim("refuse\nawait\nlisten\naccept\nexpect 8\nframe 0000300100003005\n");
    TfrmComu comu;
    Target(comu, sim);
    // A short interval keeps the test quick. Waiting for two retries proves that they repeat.
    comu.ReGetNewOdrSeqNoTimer.setInterval(100);
    comu.GetNewOdrSeqNo();
    ASSERT_TRUE(WaitUntil([&] { return LogCount("Retry GetNewOdrSeqNo") >= 2; }));
    EXPECT_TRUE(LogHas(" SktQELServer Socket Error "));
    // The simulator starts listening only now, so a later retry gets through and brings 3001 to
    // 3005, five numbers.
    sim.Go();
    ASSERT_TRUE(WaitUntil([&] { return comu.OdrSeqNoList.size() == 5; }));
}
