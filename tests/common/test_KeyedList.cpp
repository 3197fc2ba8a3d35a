#include <gtest/gtest.h>
#include "KeyedList.h"

namespace {
struct Obj { int id; };
}

TEST(KeyedList, SortedIgnoreKeepsFirstAndFindsByHalving)
{
    KeyedList<Obj> list(true, Duplicates::Ignore, true);
    Obj a{1}, b{2}, c{3}, dup{4};
    list.add("B", &b);
    list.add("A", &a);
    list.add("C", &c);
    EXPECT_EQ(list.add("B", &dup), 1);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.key(0), "A");
    EXPECT_EQ(list.findObject("B"), &b);
    EXPECT_EQ(list.findObject("b"), nullptr); // case-sensitive
    EXPECT_EQ(list.object(7), nullptr);
}

TEST(KeyedList, AcceptedDuplicatesGoBeforeTheirEqualsAndFirstMatchWins)
{
    KeyedList<Obj> sorted(true, Duplicates::Accept, false);
    Obj o1{1}, o2{2}, o3{3};
    sorted.add("x", &o1);
    sorted.add("X", &o2);
    sorted.add("a", &o3);
    EXPECT_EQ(sorted.object(1), &o2);
    EXPECT_EQ(sorted.object(2), &o1);
    EXPECT_EQ(sorted.findObject("x"), &o2);

    KeyedList<Obj> plain(false, Duplicates::Accept, false);
    plain.add("k", &o2);
    plain.add("K", &o1);
    EXPECT_EQ(plain.findObject("k"), &o2);
}

TEST(KeyedList, ErrorOnDuplicateAndOwnership)
{
    KeyedList<Obj> list(false, Duplicates::Error, false, true);
    list.add("a", new Obj{1});
    auto* extra = new Obj{2};
    EXPECT_THROW(list.add("A", extra), EListDuplicate);
    delete extra;
    EXPECT_THROW(KeyedList<Obj>(true).insert(0, "z", nullptr), std::logic_error);
    list.removeAt(0); // owned object freed (checked under a leak checker)
    EXPECT_TRUE(list.isEmpty());
}
