/*
 * Asks OnMainThread on the test's own thread and on a second one, joined before its answer is
 * read.
 */
#include <gtest/gtest.h>
#include <thread>
#include "common/MainThreadCheck.h"

TEST(MainThreadCheck, OnlyTheThreadMainStartsOnIsTheMainThread)
{
    EXPECT_TRUE(OnMainThread());
    bool other = true;
    std::thread([&other] { other = OnMainThread(); }).join();
    EXPECT_FALSE(other);
}
