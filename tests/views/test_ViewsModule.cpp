// The registrar of the account views: what it fills while it lives, and
// that it leaves what a test registered first alone.
#include <gtest/gtest.h>

#include <climits>
#include "shell/ShellServices.h"
#include "shell/mainwindow/MainState.h"
#include "shell/orders/OdrViews.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/ShellTestKit.h"
#include "views/ViewsModule.h"

namespace {

// Only its address matters here: the test compares pointers and does not call GetQty.
class TOtherCut : public ICutXOrd {
public:
    int GetQty(TQuote*) const override { return 7; }
};

TEST(ViewsModule, FillsTheViewSlotsWhileItLivesAndLeavesATestsOwnAlone)
{
    ASSERT_TRUE(EnsureTestApp());
    TProgramFolder folder;
    TMainState state(folder.ExePath());
    {
        TViewsModule module(state);
        // The casts matter because a class with several bases may hold each at a different
        // address, and the slot keeps the base's.
        EXPECT_EQ(ShellServices().AccountViews.Get(), static_cast<IAccountViews*>(&module));
        EXPECT_EQ(OdrViews().CutXOrd, static_cast<ICutXOrd*>(&module));
        EXPECT_EQ(ShellServices().ConfigNeighbours.Get(), static_cast<IConfigNeighbours*>(&module));
    }
    EXPECT_EQ(ShellServices().AccountViews.Get(), nullptr);
    EXPECT_EQ(OdrViews().CutXOrd, nullptr);
    EXPECT_EQ(ShellServices().ConfigNeighbours.Get(), nullptr);

    TOtherCut other;
    OdrViews().CutXOrd = &other;
    {
        TViewsModule module(state);
        // An occupied slot is kept when the module comes, and its destructor must not clear what
        // it did not fill.
        EXPECT_EQ(OdrViews().CutXOrd, &other);
    }
    EXPECT_EQ(OdrViews().CutXOrd, &other);
    // The slot outlives this test while other is a local, so it is emptied before the pointer
    // dangles.
    OdrViews().CutXOrd = nullptr;
}

} // namespace
