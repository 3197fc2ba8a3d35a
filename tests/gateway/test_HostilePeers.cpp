// Peers that misbehave: a gateway that falls silent, refuses connections or
// floods the link. The link runs against the gateway simulator on 127.0.0.1
// with the program clock in the test's hands.
#include <algorithm>
#include <atomic>
#include <cctype>

#include "common/Clock.h"
#include "common/LogUtil.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/gateway/ComuTestView.h"

using namespace comutest;

namespace {
constexpr int kHour = 3600 * 1000;
// What the silence notice states, and so the time it must keep.
constexpr int64_t kSilentMs = 36 * 1000;
const QString kSilentNotice = QStringLiteral("Proxy 斷線超過 36 秒 ");

// The program clock, moved on only by the test.
class SteppedClock {
public:
    SteppedClock() : scope_([this] { return now_.load(); }) {}
    void Step(int64_t ms) { now_ += ms; }

private:
    std::atomic<int64_t> now_{1'765'000'000'000};
    ScopedClock scope_;
};

int Occurrences(const QByteArray& text, const QByteArray& part) { return int(text.count(part)); }
} // namespace

class HostilePeers : public ComuTest {};

TEST_F(HostilePeers, ASilentGatewayRestartsQelOnTimeWithoutWaitingForAPerson)
{
    struct Case {
        const char* name;
        bool enDebug;
        int newQel;
    };
    for (const Case& c : {Case{"site", false, 1}, Case{"developer site", true, 0}}) {
        SCOPED_TRACE(c.name);
        shell = FakeShell{};
        sink.clear();
        SteppedClock clock;
        GwSim sim("accept\n");
        TComuSettings settings;
        settings.EnDebug = c.enDebug;
        TfrmComu comu(nullptr, settings);
        comu.TimerProxyClose.setInterval(kHour); // the test gives the ticks
        ConnectTo(comu, sim);
        ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));

        // However often the sender is called, a hair short of the stated
        // time nothing happens.
        clock.Step(kSilentMs - 1);
        for (int i = 0; i < 3000; ++i) comu.TimerProxyCloseTimer();
        EXPECT_TRUE(shell.terminations.isEmpty());
        EXPECT_EQ(shell.newQel, 0);

        clock.Step(1);
        comu.TimerProxyCloseTimer();
        // No box waits for a click: the notice is listed and the restart is under way.
        EXPECT_TRUE(shell.messages.isEmpty());
        EXPECT_EQ(sink.errors(), QStringList{kSilentNotice});
        EXPECT_EQ(shell.newQel, c.newQel);
        EXPECT_EQ(shell.terminations, QStringList{QStringLiteral("TfrmComu.TimerProxyCloseTimer")});
        EXPECT_FALSE(comu.ProxyTimer.isActive());
        EXPECT_FALSE(comu.TimerProxyClose.isActive());

        // The order send timers still call the sender: one restart is all there is.
        clock.Step(kSilentMs);
        for (int i = 0; i < 10; ++i) comu.TimerProxyCloseTimer();
        EXPECT_EQ(shell.newQel, c.newQel);
        EXPECT_EQ(shell.terminations.size(), 1);
        EXPECT_EQ(sink.errors().size(), 1);
    }
}

TEST_F(HostilePeers, AReadOrANewConnectionStartsTheSilenceAgain)
{
    SteppedClock clock;
    GwSim sim("accept\nawait\nframe <hello />\nawait\ndrop\naccept\n");
    TfrmComu comu;
    comu.TimerProxyClose.setInterval(kHour);
    ConnectTo(comu, sim);
    ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));

    clock.Step(kSilentMs - 1000);
    comu.TimerProxyCloseTimer();
    sim.Go();
    ASSERT_TRUE(WaitUntil([&] { return !TComuTestView(comu).SendQueue().isEmpty(); })); // the hello's OK
    clock.Step(kSilentMs - 1000);
    comu.TimerProxyCloseTimer();
    EXPECT_TRUE(shell.terminations.isEmpty());

    sim.Go();
    ASSERT_TRUE(sim.WaitLine("ACCEPTED ", 2));
    ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));
    clock.Step(kSilentMs - 1000);
    comu.TimerProxyCloseTimer();
    EXPECT_TRUE(shell.terminations.isEmpty());
    clock.Step(1000);
    comu.TimerProxyCloseTimer();
    EXPECT_EQ(shell.terminations.size(), 1);
}

TEST_F(HostilePeers, TheSimulatorKeepsAQuietLinkAliveAsTheGatewayDoes)
{
    // Greeted after 200 ms without a word; the answers folder is empty, so
    // the request below goes unanswered and the link falls quiet.
    SteppedClock clock;
    GwSim sim("serve . 200\n");
    ASSERT_NE(sim.Port(), 0);
    TfrmComu comu;
    ConnectTo(comu, sim);
    ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));
    TComuTestView(comu).SendQueue().append(FixedFrame("000", "") + "\n");
    ASSERT_TRUE(sim.WaitLine("UNANSWERED 000"));

    // Twice the watchdog's time passes in steps; in each the link hears a
    // greeting, which it answers. The second answer after a step is to a
    // greeting read after it.
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        clock.Step(kSilentMs / 2);
        const int answered = Occurrences(sim.Transcript(), "\x02OK\x03");
        ASSERT_TRUE(WaitUntil([&] { return Occurrences(sim.Transcript(), "\x02OK\x03") >= answered + 2; }));
        comu.TimerProxyCloseTimer();
    }
    EXPECT_GE(sim.Count(QStringLiteral("IDLE HELLO ")), 4);
    EXPECT_TRUE(shell.terminations.isEmpty());
    EXPECT_TRUE(sink.errors().isEmpty());
}

TEST_F(HostilePeers, ARefusedConnectIsRetriedSoonWithAGrowingWait)
{
    GwSim sim("refuse\n");
    ASSERT_TRUE(sim.WaitLine("DONE"));
    shell.logined = true;
    TfrmComu comu;
    SetSocketTarget(comu.SktProxy.Target, QStringLiteral("127.0.0.1"));
    comu.SktProxy.Target.Port = sim.Port();
    comu.ProxyTimer.setInterval(kHour); // the test gives the connect ticks
    const QString attempt = QStringLiteral("ProXY Connecting(127.0.0.1:%1)...").arg(sim.Port());
    const QString refused = QStringLiteral("Error: Proxy Socket ErrorCode=");

    comu.ProxyTimerTimer();
    ASSERT_TRUE(WaitUntil([&] { return LogCount(refused) == 1; }));
    // Ticks from a refusal to the next attempt: the wait, doubling from one
    // tick to ten, and the tick that makes the attempt; not the attempt's
    // hundred ticks.
    QList<int> ticks;
    for (int n = 2; n <= 7; ++n) {
        int t = 0;
        while (LogCount(attempt) < n && t < 2 * TfrmComu::kProxyConnectTicks) {
            comu.ProxyTimerTimer();
            ++t;
        }
        ticks.append(t);
        ASSERT_TRUE(WaitUntil([&] { return LogCount(refused) == n; })) << n;
    }
    EXPECT_EQ(ticks, (QList<int>{2, 3, 5, 9, 11, 11}));
    EXPECT_TRUE(shell.messages.isEmpty());
    EXPECT_TRUE(shell.terminations.isEmpty());
}

namespace {
// Scenario text that writes the bytes as they are.
QByteArray SendStep(const QByteArray& bytes)
{
    QByteArray out = "send ";
    for (const char c : bytes) {
        if (std::isalnum(static_cast<unsigned char>(c))) out += c;
        else out += "\\x" + QByteArray(1, c).toHex().toUpper();
    }
    return out + "\n";
}

struct FloodCase {
    const char* name;
    QByteArray head;  // the frame up to its filler
    qsizetype filler; // bytes of 'A' after it, then ETX
    bool queued;      // an order reply: it reaches the 101 queue whole
};
} // namespace

TEST_F(HostilePeers, AHugeFrameIsLoggedOnlyInPartWithItsLengthAndNoSecret)
{
    const QByteArray fixedHead = FixedFrame("999", "", "HUSHPW99").chopped(1);
    const FloodCase cases[] = {
        {"a frame no route knows", fixedHead, 3 * 1024 * 1024, false},
        {"an order reply", FixedFrame("101", "", "HUSHPW99").chopped(1), 3 * 1024 * 1024, true},
        {"a password near the start", "\x02<apgw><req gate_func='999' cust_pass='HUSHPW77' x='", 3 * 1024 * 1024,
         false},
        {"a frame just past the limit", fixedHead, 4096, false},
    };
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        comuXml.calls.clear();
        const qsizetype size = c.head.size() + c.filler + 1;
        GwSim sim("accept\n" + SendStep(c.head) + "fill " + QByteArray::number(c.filler)
                  + " A\nsend \\x03\n"
                    "fixed 000 -- END\n");
        TfrmComu comu;
        ConnectTo(comu, sim);
        ASSERT_TRUE(WaitUntil([&] {
            for (const auto& p : session.procs)
                if (p.second.contains("END")) return true;
            return false;
        }));
        if (c.queued) {
            ASSERT_EQ(comu.F101Que.size(), 1);
            EXPECT_EQ(comu.F101Que.first().size(), size);
        }
        // No line holds more than the limit and its label; the frame's own
        // line says how long the frame was.
        qsizetype longest = 0;
        for (const QString& l : sink.lines()) longest = std::max(longest, l.size());
        EXPECT_LE(longest, kLogFrameBytes + 100);
        EXPECT_TRUE(LogHas(QStringLiteral("...||len:%1").arg(size)));
        EXPECT_TRUE(LogHas(QStringLiteral("ProxyRead : ")));
        EXPECT_FALSE(Everything().contains("HUSHPW"));
        session.procs.clear();
    }
}
