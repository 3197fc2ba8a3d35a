// The proxy link against the gateway simulator on 127.0.0.1.
#include "common/Clock.h"
#include "model/trading/AccDefs.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/gateway/ComuTestView.h"

using namespace comutest;

namespace {
// In milliseconds. A timer with this interval does not fire during a test, so the test decides
// when a tick happens by calling the handler itself.
constexpr int kHour = 3600 * 1000;

QByteArray Scenario(const QByteArray& steps) { return "accept\n" + steps; }

struct LinkCase {
    const char* name;
    QByteArray steps;      // after the connection is accepted
    QByteArrayList frames; // what the parsers get, in order, before the END marker
};
} // namespace

class ComuLink : public ComuTest {
protected:
    // Waits until the parsers got the END marker that closes a scenario.
    bool WaitEnd(const char* marker = "END")
    {
        // The marker is searched for inside the frame bytes, so no earlier frame of a scenario may
        // contain the same text.
        return WaitUntil([&] {
            for (const auto& p : session.procs)
                if (p.second.contains(marker)) return true;
            return false;
        });
    }
    // Drops the last frame on the assumption that it is the END marker, so call it after WaitEnd
    // has succeeded and with scenarios that send nothing after END.
    QByteArrayList FramesBeforeEnd() const
    {
        QByteArrayList out = session.ProcFrames();
        if (!out.isEmpty()) out.removeLast();
        return out;
    }
};

TEST_F(ComuLink, SplitsMergesGarbageAndMasking)
{
    const QByteArray a = FixedFrame("113", "A"), b = FixedFrame("113", "B"), c = FixedFrame("219", "C");
    // Both passwords begin with HUSHPW, so one search covers the fixed header field and the
    // cust_pass attribute.
    const QByteArray pw = FixedFrame("001", "LOGIN", "HUSHPW99");
    const QByteArray xmlPw = Frame("<?xml version='1.0' encoding='big5'?><apgw><req gate_func='077' cust_id='A1' "
                                   "cust_pass='HUSHPW77'/><ret retcode='000000'/></apgw>");
    // Bytes outside STX and ETX, such as garbage or the LF between frames, must not reach the
    // parsers, and a frame must come out whole however the reads cut it. In the split header case
    // the password field starts at byte 29, so a first piece of 35 bytes ends right after HUSHPW
    // and the 99 comes with the next read.
    const LinkCase cases[] = {
        {"one frame", "fixed 113 -- A\n", {a}},
        {"byte by byte", "split 1 1\nfixed 113 -- A\n", {a}},
        {"cut inside the header", "split 30 40\nfixed 113 -- A\n", {a}},
        {"three merged with LF between",
         "hold\nfixed 113 -- A\nsend \\n\nfixed 113 -- B\nsend \\n\nfixed 219 -- C\nsend \\n\nflush\n",
         {a, b, c}},
        {"merged, then cut across the frames", "hold\nfixed 113 -- A\nfixed 113 -- B\nflush 7 3\n", {a, b}},
        {"garbage before and between", "garbage 300\nfixed 113 -- A\ngarbage 50 9\nfixed 113 -- B\n", {a, b}},
        {"a read without any STX", "send no start here\\x03\nwait 50\nfixed 113 -- A\n", {a}},
        {"ETX before STX", "send xx\\x03yy\nfixed 113 -- B\n", {b}},
        {"header password split over reads", "split 35 40\nfixed 001 pw=HUSHPW99 -- LOGIN\n", {pw}},
        {"cust_pass split over reads",
         "split 70 40\nframe <?xml version='1.0' encoding='big5'?><apgw><req gate_func='077' cust_id='A1' "
         "cust_pass='HUSHPW77'/><ret retcode='000000'/></apgw>\n",
         {xmlPw}},
    };
    for (const LinkCase& lc : cases) {
        SCOPED_TRACE(lc.name);
        // The session, the log sink and the shell outlive a round. An END left from the previous
        // case would satisfy WaitEnd before this case had sent anything.
        session.procs.clear();
        sink.clear();
        shell.debug.clear();
        GwSim sim(Scenario(lc.steps + "fixed 000 -- END\n"));
        ASSERT_NE(sim.Port(), 0);
        TfrmComu comu;
        ConnectTo(comu, sim);
        ASSERT_TRUE(WaitEnd());
        EXPECT_EQ(FramesBeforeEnd(), lc.frames);
        // The read has to be logged at all, otherwise the missing password in the next check would
        // prove nothing.
        EXPECT_TRUE(LogHas("ProxyRead : "));
        EXPECT_FALSE(Everything().contains("HUSHPW"));
        EXPECT_TRUE(sink.errors().isEmpty());
    }
}

TEST_F(ComuLink, AShortHelloIsAnsweredWithOKAndNothingElse)
{
    GwSim sim(Scenario("frame <hello />\nexpect 4\nfixed 000 -- END\n"));
    TfrmComu comu;
    ConnectTo(comu, sim);
    ASSERT_TRUE(WaitEnd());
    ASSERT_TRUE(sim.WaitTranscript(4));
    // An extra tick and a pause give a second answer the chance to appear before the transcript is
    // compared.
    comu.TimerProxyCloseTimer();
    Settle(300);
    // These four bytes are STX, O, K and ETX.
    EXPECT_EQ(sim.Transcript().toHex(' '), "02 4f 4b 03");
}

TEST_F(ComuLink, ALongHelloIsNotAnswered)
{
    GwSim sim(Scenario("frame <hello pad='" + QByteArray(60, 'x')
                       + "' />\nfixed 000 -- MID\nawait\n"
                         "frame <hello />\nexpect 4\nfixed 000 -- END\n"));
    TfrmComu comu;
    ConnectTo(comu, sim);
    // The MID frame follows the long hello on the same link, so once it is parsed the hello has
    // been handled too, and an empty transcript means that it was left unanswered.
    ASSERT_TRUE(WaitEnd("MID"));
    // The tick sends whatever is queued, so an answer still waiting in the queue would show up as
    // well.
    comu.TimerProxyCloseTimer();
    Settle(300);
    EXPECT_EQ(sim.Transcript(), QByteArray());
    EXPECT_TRUE(shell.messages.isEmpty());
    // The short one after it gets the only answer.
    sim.Go();
    ASSERT_TRUE(WaitEnd());
    comu.TimerProxyCloseTimer();
    Settle(300);
    EXPECT_EQ(sim.Transcript().toHex(' '), "02 4f 4b 03");
}

TEST_F(ComuLink, AFrameTheSocketTookInPartIsFinishedBeforeTheNext)
{
    // The program clock stands: the peer answers nothing, and however slow
    // the machine, the silence watchdog must not end the link mid-frame.
    ScopedClock still = ScopedClock::atUtc8(NowUtc8());
    // The peer accepts but does not read until Go is called, which keeps the socket buffers full
    // for as long as the test needs.
    GwSim sim(Scenario("deaf\nawait\nhear\n"));
    TfrmComu comu;
    comu.TimerProxyClose.setInterval(kHour);
    ConnectTo(comu, sim);
    ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));

    // Larger than the socket buffers of both ends together, so a part of it
    // is still ours while the peer does not read.
    QByteArray big = FixedFrame("119", QByteArray(16 * 1024 * 1024, 'F'));
    // Without these letters the body would be one repeated byte, and a lost or repeated stretch of
    // equal length would go unseen. They start behind the 63 bytes of STX and header and stop
    // before ETX. The step of 4099 is odd, so the letters do not line up with power-of-two blocks:
    // byte 100 becomes w, byte 4199 becomes n.
    for (qsizetype i = 100; i < big.size() - 1; i += 4099) big[i] = char('a' + i % 26);
    const QByteArray small = FixedFrame("000", "NEXT");
    TComuTestView(comu).SendQueue() << big + "\n" << small + "\n";
    comu.TimerProxyCloseTimer();
    // The big frame has left the queue but not the program: its rest is pending, and the small
    // frame is the one entry still queued.
    EXPECT_GT(comu.ProxySendPending(), 0);
    EXPECT_EQ(TComuTestView(comu).SendQueue().size(), 1);
    // One tick hands over at most kSendWindow bytes. The logged message length is that of the
    // frame without its LF.
    EXPECT_TRUE(LogHas(
        QStringLiteral("Proxy Send Error: Msg Len = %1 Sent Len = %2").arg(big.size()).arg(TfrmComu::kSendWindow)));
    Settle(200);
    comu.TimerProxyCloseTimer(); // the next frame waits while the first is unfinished
    EXPECT_EQ(TComuTestView(comu).SendQueue().size(), 1);

    sim.Go();
    // From here the timer runs by itself, since the rest of the frame needs many ticks of one
    // window each.
    comu.TimerProxyClose.setInterval(30);
    comu.TimerProxyClose.start();
    // The LF that ends each queue entry is left out of the sum because it must not go on the wire.
    const qsizetype total = big.size() + small.size();
    ASSERT_TRUE(sim.WaitTranscript(total, 120000));
    // Waiting past the expected size lets surplus bytes arrive, so the size check also catches a
    // stray LF or a repeated piece.
    Settle(200);
    const QByteArray got = sim.Transcript();
    EXPECT_EQ(got.size(), total);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two arrays of 16 MB.
    EXPECT_TRUE(got == big + small);
    EXPECT_EQ(comu.ProxySendPending(), 0);
}

TEST_F(ComuLink, SendsLeaveWithoutLFAndEmptyEntriesWriteNothing)
{
    GwSim sim(Scenario(""));
    TfrmComu comu;
    comu.TimerProxyClose.setInterval(kHour);
    ConnectTo(comu, sim);
    ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));
    const QByteArray login =
        Frame("<req sys_code='QK' request_no='99999999' gate_func='077' cust_id='A1' cust_pass='S3CRET' />");
    // A request is set for 10077 and none for 10308, so the latter queues an entry without
    // content.
    session.reqs[TGwReq::Req077] = login + "\n";
    comu.GWProXY(10308);
    comu.GWProXY(10077);
    // This one tick has to get past the empty entry and still send the login, because the next
    // tick is an hour away.
    comu.TimerProxyCloseTimer();
    ASSERT_TRUE(sim.WaitTranscript(login.size()));
    Settle(200);
    EXPECT_EQ(sim.Transcript(), login);
    EXPECT_TRUE(TComuTestView(comu).SendQueue().isEmpty());
    EXPECT_FALSE(Everything().contains("S3CRET"));
    EXPECT_TRUE(LogHas("ProxySend :\x02<req sys_code='QK' request_no='99999999' gate_func='077' cust_id='A1' "
                       "cust_pass='****' />\x03"));

    // Only the developer switch shows the developer window the text as sent.
    IsDemo2 = true;
    // The switch affects the developer window alone: the log sink must stay masked for the same
    // request.
    comu.GWProXY(10077);
    comu.TimerProxyCloseTimer();
    EXPECT_TRUE(shell.debug.last().contains("S3CRET"));
    EXPECT_FALSE(sink.lines().join('\n').contains("S3CRET"));
}

TEST_F(ComuLink, ANewConnectionLogsInAgainAndStartsClean)
{
    const QByteArray login = FixedFrame("007", "0", "LOGINPW");
    // The first connection sends a frame start without ETX, takes the login and drops. The second
    // takes the login again and sends a complete frame, which would be damaged if the old bytes
    // were still in the buffer.
    GwSim sim(Scenario(QByteArray("send \\x02QK9999\n") + "expect " + QByteArray::number(login.size())
                       + "\ndrop\naccept\nexpect " + QByteArray::number(login.size()) + "\nfixed 113 -- CLEAN\n"));
    session.reqs[TGwReq::Req007] = login + "\n";
    TfrmComu comu;
    // With the count at 1 the link sends the login by itself as soon as it is connected, and does
    // so again after the drop.
    comu.SetLoginCount(1);
    ConnectTo(comu, sim);
    ASSERT_TRUE(WaitUntil([&] { return !session.procs.isEmpty(); }));
    // The half frame of the first connection never joins the second's.
    EXPECT_EQ(session.ProcFrames(), QByteArrayList{FixedFrame("113", "CLEAN")});
    EXPECT_EQ(sim.Transcript(), login + login);
    // The external address is asked for once per connection, so two connections give 2.
    EXPECT_EQ(session.externalIP, 2);
    EXPECT_EQ(session.req077Str, (QByteArrayList{login + "\n", login + "\n"}));
    EXPECT_FALSE(Everything().contains("LOGINPW"));
}

TEST_F(ComuLink, AFrameWithoutEndPastTheBoundResetsTheLink)
{
    GwSim sim(Scenario("send \\x02\nfill 300000 A\naccept\nfixed 113 -- AFTER\n"));
    TComuSettings settings;
    // The bound is 262144 bytes, which the 300000 bytes after STX exceed without any ETX.
    settings.MaxFrameBytes = 256 * 1024;
    TfrmComu comu(nullptr, settings);
    ConnectTo(comu, sim);
    ASSERT_TRUE(WaitUntil([&] { return !session.procs.isEmpty(); }));
    // Nothing of the overlong frame may reach the parsers; the first frame they see comes from the
    // second connection.
    EXPECT_EQ(session.ProcFrames(), QByteArrayList{FixedFrame("113", "AFTER")});
    EXPECT_TRUE(LogHas("Proxy Frame Overflow: "));
    sim.WaitLine("ACCEPTED ", 2);
    EXPECT_EQ(sim.Count("ACCEPTED "), 2);
}

TEST_F(ComuLink, SocketErrorsBeforeLoginStopTheProgramInOrder)
{
    GwSim sim("refuse\n");
    // DONE has to be seen first, so that the attempts below meet a port that already refuses.
    ASSERT_TRUE(sim.WaitLine("DONE"));
    TfrmComu comu;
    SetSocketTarget(comu.SktProxy.Target, QStringLiteral("127.0.0.1"));
    comu.SktProxy.Target.Port = sim.Port();
    const QString box =
        QStringLiteral("Proxy 連線錯誤(%1) 請聯絡系統管理員").arg(int(QAbstractSocket::ConnectionRefusedError));
    // Every refusal shows its box, but the program is stopped at the last one, error 11. Waiting
    // for the box keeps the next attempt from starting before the previous error has been counted.
    for (int i = 1; i <= TfrmComu::kProxyErrorsBeforeLogin; ++i) {
        comu.ProxyTimerTimer();
        ASSERT_TRUE(WaitUntil([&] { return shell.messages.size() == i; })) << i;
        EXPECT_EQ(shell.terminations.isEmpty(), i < TfrmComu::kProxyErrorsBeforeLogin) << i;
        // What the end of an attempt does after its 100 ticks.
        comu.ProxyConnecting = false;
        comu.SetProxyConnectTicks(0);
    }
    EXPECT_EQ(shell.messages, QStringList(QList<QString>(TfrmComu::kProxyErrorsBeforeLogin, box)));
    EXPECT_EQ(shell.terminations, QStringList{QStringLiteral("SktProxyError and not login 11")});
    EXPECT_EQ(comu.LoginErrCnt, 11);
    EXPECT_TRUE(LogHas("Error: Proxy Socket ErrorCode="));

    // After login an error only goes to the log.
    shell.logined = true;
    comu.ProxyTimerTimer();
    // Eleven errors came before login and this is the twelfth. The number of boxes stays at 11.
    ASSERT_TRUE(WaitUntil([&] { return LogCount("Error: Proxy Socket ErrorCode=") == 12; }));
    EXPECT_EQ(shell.messages.size(), 11);
}

TEST_F(ComuLink, AnAttemptIsGivenUpAfterItsTicks)
{
    GwSim sim("refuse\n");
    ASSERT_TRUE(sim.WaitLine("DONE"));
    TfrmComu comu;
    SetSocketTarget(comu.SktProxy.Target, QStringLiteral("127.0.0.1"));
    comu.SktProxy.Target.Port = sim.Port();
    shell.statusShowing = true;
    comu.ProxyTimer.start();
    // The timer stays active, which the checks below need, but does not fire, so the loop alone
    // counts the ticks.
    comu.ProxyTimer.setInterval(kHour);
    // The 100 ticks give ten status lines, one for every ten, and the last speaks of 10 seconds,
    // so a tick stands for 100 ms.
    for (int i = 0; i < TfrmComu::kProxyConnectTicks; ++i) comu.ProxyTimerTimer();
    EXPECT_EQ(shell.statusErrs.size(), 10);
    EXPECT_EQ(shell.statusErrs.last(), QStringLiteral("Proxy 連線逾時: 10秒"));
    EXPECT_TRUE(comu.ProxyTimer.isActive());
    // This is call 101: it gives the attempt up, stops the timer, closes the status window and
    // shows the box.
    comu.ProxyTimerTimer();
    EXPECT_TRUE(LogHas("ProXY Connect Timeout (10 secs) ..."));
    EXPECT_FALSE(comu.ProxyTimer.isActive());
    EXPECT_EQ(shell.statusClosed, 1);
    EXPECT_EQ(shell.messages.last(), QStringLiteral("Proxy 無法連線 請聯絡系統管理員"));

    // After login the attempts go on without a word to the person.
    shell.logined = true;
    shell.messages.clear();
    comu.ProxyTimer.start();
    // The loop makes 102 calls: 101 use up one attempt and the last opens another. With the
    // attempt before login that makes the three connecting lines counted below.
    for (int i = 0; i <= TfrmComu::kProxyConnectTicks + 1; ++i) comu.ProxyTimerTimer();
    EXPECT_TRUE(comu.ProxyTimer.isActive());
    EXPECT_TRUE(shell.messages.isEmpty());
    EXPECT_EQ(LogCount(QStringLiteral("ProXY Connecting(127.0.0.1:%1)...").arg(sim.Port())), 3);
}

TEST_F(ComuLink, TheDirectGatewaySocketCarriesOneQuery)
{
    // The LF is part of the expected transcript here: unlike the proxy link, this socket sends the
    // request with it.
    const QByteArray req = FixedFrame("225", "QUERY", "") + "\n";
    session.reqs[TGwReq::Req218] = req;
    TComuSettings settings;
    settings.GatewayHost = QStringLiteral("127.0.0.1");
    TfrmComu comu(nullptr, settings);
    comu.SktGW.Target.Port = 10225;
    {
        GwSim sim("accept\nexpect " + QByteArray::number(req.size()) + "\nfixed 225 -- XPL\n",
                  {QStringLiteral("--port"), QStringLiteral("10225")});
        // The port is fixed in this test, so a machine where it is in use skips the test instead
        // of failing it.
        if (sim.Port() != 10225) GTEST_SKIP() << "port 10225 is taken on this machine";
        comu.SktGW.Open();
        ASSERT_TRUE(WaitUntil([&] { return !session.procs.isEmpty(); }));
        EXPECT_EQ(session.ProcKinds(), QList<TGwProc>{TGwProc::ProcGetXPL});
        EXPECT_EQ(session.ProcFrames(), QByteArrayList{FixedFrame("225", "XPL")});
        EXPECT_EQ(sim.Transcript(), req);
        EXPECT_TRUE(LogHas("SktGW Rcvd(10225)="));
        // One reply ends the exchange, and the socket is closed again after it.
        EXPECT_EQ(comu.SktGW.state(), QAbstractSocket::UnconnectedState);
    }

    // Nobody listens now: the error ends the pending profit-and-loss query.
    TXAcc acc;
    // The simulator went away with its block, so this connection is refused. The query holds the
    // address of a local account, and the error has to clear both account and date so that nothing
    // stays pending.
    comu.Queries().SetAcc218(&acc, 45000);
    comu.SktGW.Open();
    ASSERT_TRUE(WaitUntil([&] { return LogHas("127.0.0.1(10225) SktGW Socket Error "); }));
    EXPECT_EQ(comu.Queries().Acc218(), nullptr);
    EXPECT_EQ(comu.Queries().Date218(), 0);
    EXPECT_TRUE(shell.messages.isEmpty());
}

TEST_F(ComuLink, SocketLogLines)
{
    GwSim sim(Scenario(""));
    TfrmComu comu;
    ConnectTo(comu, sim);
    ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));
    // The peer port is padded to five digits, so 8080 would read 08080. The local port is written
    // as it is.
    const QString link =
        QStringLiteral("127.0.0.1->GW(%1)(%2)").arg(sim.Port(), 5, 10, QLatin1Char('0')).arg(comu.SktProxy.localPort());
    EXPECT_EQ(GetSocketLinkText(comu.SktProxy), link);

    sink.clear();
    const QByteArray login = FixedFrame("007", "0", "LOGINPW");
    // The length in the line is the argument, not a measurement: the frame and its LF are 66
    // bytes, yet the line says 70. A length of 0 leaves that part out, an empty name leaves the
    // prefix out, and empty data writes no line at all.
    LogSocketData(comu.SktProxy, true, login + "\n", QStringLiteral("sktAckMat"), 70);
    LogSocketData(comu.SktProxy, false, FixedFrame("113", "R"), QString(), 0);
    LogSocketData(comu.SktProxy, true, QByteArray(), QStringLiteral("sktAckMat"), 0);
    // All 20 bytes of the password field become stars, even though LOGINPW fills seven, so the log
    // does not tell the length of the password.
    EXPECT_EQ(sink.lines(),
              (QStringList{QStringLiteral("sktAckMat ") + link + QStringLiteral(" Send ")
                               + FromAnsi(FixedFrame("007", "0", QByteArray(20, '*'))) + QStringLiteral("||Len = 70"),
                           link + QStringLiteral(" Recv ") + FromAnsi(FixedFrame("113", "R", QByteArray(20, '*')))}));

    // The target comes back the same way whether it was set as a dotted address or as a name.
    EXPECT_EQ(GetSocketTarget(comu.SktProxy), QStringLiteral("127.0.0.1"));
    SetSocketTarget(comu.SktProxy.Target, QStringLiteral("gw.example"));
    EXPECT_EQ(GetSocketTarget(comu.SktProxy), QStringLiteral("gw.example"));
}
