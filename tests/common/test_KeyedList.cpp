#include <gtest/gtest.h>
#include "common/KeyedList.h"

namespace {
struct Obj {
    int id;
};
} // namespace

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

TEST(KeyedList, ErrorOnDuplicateAndSortedInsert)
{
    KeyedList<Obj> list(false, Duplicates::Error, false);
    Obj a{1}, extra{2};
    list.add("a", &a);
    EXPECT_THROW(list.add("A", &extra), EListDuplicate);
    EXPECT_EQ(list.count(), 1);
    EXPECT_THROW(KeyedList<Obj>(true).insert(0, "z", nullptr), std::logic_error);
    EXPECT_EQ(list.takeAt(0), &a); // a pointing list never frees
    EXPECT_TRUE(list.isEmpty());
}

namespace {
// Counts the objects alive, so a test sees each one freed exactly once.
struct Counted {
    static inline int alive = 0;
    explicit Counted(int v) : id(v) { ++alive; }
    ~Counted() { --alive; }
    int id;
};
} // namespace

TEST(OwningKeyedList, FreesEachObjectOnceWhateverWayItLeaves)
{
    {
        OwningKeyedList<Counted> sorted(true, Duplicates::Ignore, false);
        sorted.add("b", std::make_unique<Counted>(1));
        EXPECT_EQ(sorted.add("B", std::make_unique<Counted>(2)), 0); // ignored: freed, the first stays
        EXPECT_EQ(Counted::alive, 1);
        EXPECT_EQ(sorted.findObject("b")->id, 1);

        OwningKeyedList<Counted> refusing(false, Duplicates::Error, false);
        refusing.add("a", std::make_unique<Counted>(3));
        EXPECT_THROW(refusing.add("A", std::make_unique<Counted>(4)), EListDuplicate); // freed too
        EXPECT_EQ(Counted::alive, 2);

        refusing.insert(0, "z", std::make_unique<Counted>(5));
        refusing.add("y", std::make_unique<Counted>(6));
        std::unique_ptr<Counted> taken = refusing.takeAt(0); // handed over, not freed
        EXPECT_EQ(taken->id, 5);
        EXPECT_EQ(Counted::alive, 4);
        refusing.removeAt(0);
        EXPECT_EQ(Counted::alive, 3);
        taken.reset();
        refusing.clear();
        EXPECT_EQ(Counted::alive, 1);
        EXPECT_TRUE(refusing.isEmpty());

        // Walking an owning list gives the objects as plain pointers.
        int ids = 0;
        for (const auto& it : sorted) ids += it.obj->id;
        EXPECT_EQ(ids, 1);
    }
    EXPECT_EQ(Counted::alive, 0); // the rest went with the list
}
