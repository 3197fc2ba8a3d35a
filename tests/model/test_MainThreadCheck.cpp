// Debug builds stop a model change made off the main thread.
#include <gtest/gtest.h>
#include <thread>
#include "model/market/Contracts.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XPosDefs.h"

namespace {

// Each builds what it changes, so it can run on any thread.
const struct {
    const char* name;
    void (*change)();
} kModelChanges[] = {
    {"book filing",
     [] {
         TXOdr o;
         TXOdrsDisp book;
         book.AddXOdr(&o);
     }},
    {"status write",
     [] {
         TXOdr o;
         o.SetStatus(osOK);
     }},
    {"position update",
     [] {
         TXAccFtrOpts positions;
         positions.AddXAccFtrOpt(std::make_unique<TXAccFtrOpt>(nullptr, nullptr));
     }},
    {"list add",
     [] {
         TFlowGroups groups;
         groups.AddFlowGroup(
             std::make_unique<TFlowGroup>(QStringLiteral("01"), QStringLiteral("R;0845;1345;20260105")));
     }},
};

[[maybe_unused]] void OnAnotherThread(void (*change)()) { std::thread(change).join(); }

} // namespace

TEST(MainThreadDeathTest, ModelChangeFromAnotherThreadAborts)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the check is compiled into debug builds only";
#else
    // Threadsafe: the child starts afresh instead of forking a process with threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : kModelChanges) {
        SCOPED_TRACE(c.name);
        c.change(); // the main thread may
        EXPECT_DEATH(OnAnotherThread(c.change), "main thread only");
    }
#endif
}
