// The control's window on Linux: messages posted from any thread and the
// periodic timer, both handed out by the pump on the host's thread.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <vector>

#include "quotectl/ControlWindow.h"

namespace {

// Tests the window's message queue and its timer through the two descriptors a host would poll.
// Recorder notes what Pump hands out, and PumpUntil plays the host's loop. The tests follow a
// window's life: posting and timers are refused before Create or after Destroy, and in between
// messages keep their order and ticks arrive until the timer is killed.
constexpr int kDeadlineMs = 20000;

struct Recorder : ControlWindow::Handler {
    std::vector<uint32_t> messages;
    std::vector<uint32_t> timers;
    std::function<void(uint32_t)> onMessage;
    void OnMessage(uint32_t message) override
    {
        messages.push_back(message);
        // Runs after the message is recorded, so a test can post again from inside the pump.
        if (onMessage) onMessage(message);
    }
    void OnTimer(uint32_t id) override { timers.push_back(id); }
};

// Waits on both descriptors and pumps, until `done` or the deadline.
bool PumpUntil(ControlWindow& w, const std::function<bool()>& done, int timeoutMs = kDeadlineMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pollfd fds[2] = {{w.MessageDescriptor(), POLLIN, 0}, {w.TimerDescriptor(), POLLIN, 0}};
        // The 50 ms limit lets the loop look at done and the deadline again even when neither
        // descriptor becomes readable.
        if (poll(fds, 2, 50) > 0) w.Pump();
    }
    return true;
}

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    // A zero timeout asks without waiting, and nothing is taken from the descriptor.
    return poll(&p, 1, 0) == 1;
}

} // namespace

TEST(ControlWindow, MessagesInOrderOnThePumpingThread)
{
    ControlWindow w;
    Recorder r;
    EXPECT_FALSE(w.PostMessage(MXMSG_ON_RECV_DATA)) << "no window yet";
    ASSERT_TRUE(w.Create(r));
    EXPECT_FALSE(Readable(w.MessageDescriptor()));

    // Posted from other threads: the pump hands them out here, in order.
    constexpr int kPerThread = 1000;
    std::vector<std::thread> posters;
    std::atomic<int> refused{0};
    for (uint32_t t = 0; t < 3; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                if (!w.PostMessage(100 + t * kPerThread + uint32_t(i))) ++refused;
        });
    for (std::thread& t : posters) t.join();
    EXPECT_EQ(refused.load(), 0);
    ASSERT_TRUE(PumpUntil(w, [&] { return r.messages.size() == 3 * kPerThread; }));
    uint32_t last[3] = {0, 0, 0};
    for (uint32_t m : r.messages) {
        // Undoes the posters' numbering: thread 1 with i = 5 posts 100 + 1000 + 5 = 1105, and
        // (1105 - 100) / 1000 gives 1 again. Order is checked per thread because the threads
        // interleave freely.
        const uint32_t t = (m - 100) / kPerThread;
        // The lowest message is 100, so the starting value 0 lets each thread's first one pass. A
        // repeated message would fail, as it is not greater.
        EXPECT_GT(m, last[t]) << "each poster's order kept";
        last[t] = m;
    }
    EXPECT_FALSE(Readable(w.MessageDescriptor())) << "nothing waits";
    EXPECT_TRUE(r.timers.empty());
}

// A message posted while the pump hands one out waits for the next pump.
TEST(ControlWindow, PostsDuringThePumpWaitForTheNext)
{
    ControlWindow w;
    Recorder r;
    ASSERT_TRUE(w.Create(r));
    r.onMessage = [&](uint32_t m) {
        // Message 1 leads to 2, and so on up to 5, which posts nothing, so the chain ends with
        // five messages.
        if (m < 5) w.PostMessage(m + 1);
    };
    w.PostMessage(1);
    w.Pump();
    EXPECT_EQ(r.messages, std::vector<uint32_t>({1}));
    EXPECT_TRUE(Readable(w.MessageDescriptor()));
    w.Pump();
    EXPECT_EQ(r.messages, std::vector<uint32_t>({1, 2}));
    ASSERT_TRUE(PumpUntil(w, [&] { return r.messages.size() == 5; }));
}

TEST(ControlWindow, PostsFailOnceTheWindowIsGone)
{
    ControlWindow w;
    Recorder r;
    ASSERT_TRUE(w.Create(r));
    // Left waiting on purpose, so that Destroy has a message to discard.
    ASSERT_TRUE(w.PostMessage(MXMSG_ON_SEND_DISCONNECT));
    w.Destroy();
    EXPECT_FALSE(w.PostMessage(MXMSG_ON_RECV_DATA));
    EXPECT_FALSE(w.Created());
    w.Pump();
    EXPECT_TRUE(r.messages.empty()) << "what waited went with the window";
    EXPECT_FALSE(Readable(w.MessageDescriptor()));
}

TEST(ControlWindow, TimerTicksUntilKilled)
{
    ControlWindow w;
    Recorder r;
    ASSERT_TRUE(w.Create(r));
    // A period of 0 is refused.
    EXPECT_FALSE(w.SetTimer(1025, 0));
    ASSERT_TRUE(w.SetTimer(1025, 1));
    EXPECT_TRUE(w.TimerRunning());
    ASSERT_TRUE(PumpUntil(w, [&] { return r.timers.size() >= 3; }));
    for (uint32_t id : r.timers) EXPECT_EQ(id, 1025u);

    // Ticks missed while the host was busy count once.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const size_t before = r.timers.size();
    w.Pump();
    // Many periods passed during the sleep, yet one pump adds exactly one tick.
    EXPECT_EQ(r.timers.size(), before + 1);

    w.KillTimer(7);
    EXPECT_TRUE(w.TimerRunning()) << "another id stops nothing";
    w.KillTimer(1025);
    EXPECT_FALSE(w.TimerRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Counted after the kill, so a tick still pending from the killed timer would show as an extra
    // one after the pump.
    const size_t stopped = r.timers.size();
    w.Pump();
    EXPECT_FALSE(Readable(w.TimerDescriptor()));
    EXPECT_EQ(r.timers.size(), stopped);

    // Started again so that Destroy meets a running timer.
    ASSERT_TRUE(w.SetTimer(1025, 1));
    w.Destroy();
    EXPECT_FALSE(w.TimerRunning()) << "the window's timer goes with it";
    EXPECT_FALSE(w.SetTimer(1025, 1));
}
