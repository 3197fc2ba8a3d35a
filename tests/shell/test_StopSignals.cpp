// The stop signals reach the program on its main thread, also when the
// parent that started it handed them down blocked.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>
#include <pthread.h>
#include <vector>
#include "shell/startup/StopSignals.h"
#include "tests/support/TestSupport.h"

namespace {

// Blocks the signals for the test's thread while it lives, as a job
// runner's mask would, and puts the old mask back after.
class TBlocked {
public:
    explicit TBlocked(std::initializer_list<int> signos)
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : signos) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~TBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    TBlocked(const TBlocked&) = delete;
    TBlocked& operator=(const TBlocked&) = delete;

private:
    sigset_t old_;
};

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

} // namespace

TEST(StopSignals, EachSignalArrivesOnceEvenWhenHandedDownBlocked)
{
    ASSERT_TRUE(EnsureTestApp());
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked by the parent" : "open");
        std::unique_ptr<TBlocked> mask;
        if (blocked) mask = std::make_unique<TBlocked>(std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP});
        std::vector<int> got;
        {
            TStopSignals stops([&got](int signo) { got.push_back(signo); });
            ASSERT_TRUE(stops.Installed());
            for (int signo : {SIGTERM, SIGINT, SIGHUP}) ASSERT_EQ(raise(signo), 0);
            EXPECT_TRUE(WaitFor([&] { return got.size() >= 3; }, 30000));
        }
        EXPECT_EQ(got, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    }
}
