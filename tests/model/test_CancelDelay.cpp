/*
 * Checks the timer that follows a sent cancel by starting it at a fixed moment and asking about
 * later moments, with both waiting times taken from the global QTDTime.
 */
#include <gtest/gtest.h>
#include "model/core/QELGlobals.h"
#include "model/trading/CancelDelay.h"

namespace {

const TDateTime Sent = EncodeDate(2024, 3, 5) + EncodeTime(9, 0, 0, 0);
// TDateTime counts in days, so milliseconds become a fraction of a day.
TDateTime After(int ms) { return Sent + ms / MSecsPerDay; }

// The member initializer saves the old value before the constructor body overwrites it; the
// destructor puts it back for the next test.
struct DelayGuard {
    int saved = QTDTime;
    explicit DelayGuard(int v) { QTDTime = v; }
    ~DelayGuard() { QTDTime = saved; }
};

} // namespace

TEST(CancelDelay, NothingWaitsUntilACancelIsSent)
{
    DelayGuard delay(5);
    TCancelDelay d;
    EXPECT_FALSE(d.Waiting());
    EXPECT_FALSE(d.Running(Sent));
    EXPECT_FALSE(d.Expired(Sent));
    EXPECT_FALSE(d.HidesWorkingQty(Sent));
    d.Start(Sent);
    EXPECT_EQ(d.SentAt(), Sent);
    d.Clear();
    EXPECT_EQ(d.SentAt(), 0.0);
    EXPECT_FALSE(d.Running(Sent));
}

// The cancel rule runs QTDTime + 1 seconds in whole milliseconds; the
// ladder's wait QTDTime - 1 seconds, and none at all while QTDTime is 0.
TEST(CancelDelay, RunsThenExpiresAndTheLaddersWaitIsShorter)
{
    // With QTDTime 5 the rule runs for 6000 ms, the end excluded, and the quantity is hidden for
    // 4000. A clock 1000 ms before the sending still counts as running.
    struct {
        int qtdTime;
        int ms;
        bool running;
        bool hides;
    } cases[] = {
        {5, 0, true, true},      {5, 3900, true, true},   {5, 4100, true, false},  {5, 5999, true, false},
        {5, 6000, false, false}, {5, 9000, false, false}, {20, 18500, true, true}, {20, 19500, true, false},
        {0, 0, true, false},     {0, 999, true, false},   {0, 1000, false, false}, {5, -1000, true, true},
    };
    for (const auto& c : cases) {
        DelayGuard delay(c.qtdTime);
        TCancelDelay d;
        d.Start(Sent);
        EXPECT_EQ(d.Running(After(c.ms)), c.running) << c.qtdTime << ' ' << c.ms;
        EXPECT_EQ(d.Expired(After(c.ms)), !c.running) << c.qtdTime << ' ' << c.ms;
        EXPECT_EQ(TCancelDelay::PassedSince(Sent, After(c.ms)), !c.running) << c.qtdTime << ' ' << c.ms;
        EXPECT_EQ(d.HidesWorkingQty(After(c.ms)), c.hides) << c.qtdTime << ' ' << c.ms;
    }
}
