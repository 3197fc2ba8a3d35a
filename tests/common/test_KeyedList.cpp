/*
 * Checks a list that pairs string keys with object pointers, both in the form that only points at
 * objects the test owns and in the form that takes them over as unique_ptrs. Each list is built
 * from up to three choices: sorted or not, what a duplicate key does, and whether case counts. The
 * cases vary these and then compare positions, found pointers and thrown errors. The owning case
 * also follows a static count of live objects through every way an entry can leave.
 */
#include <gtest/gtest.h>
#include <QStringList>
#include <vector>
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
    // The ignored add returns the index of the entry already there. The keys stand as A, B, C, so
    // that is 1, and dup is never stored.
    EXPECT_EQ(list.add("B", &dup), 1);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.key(0), "A");
    EXPECT_EQ(list.findObject("B"), &b);
    EXPECT_EQ(list.findObject("b"), nullptr); // case-sensitive
    EXPECT_EQ(list.object(7), nullptr);
}

// The list's own compare must order keys as Qt's compare does under each
// case rule: the punctuation between the upper and lower letters, prefixes,
// and keys with characters beyond ASCII.
TEST(KeyedList, SortsAndFindsAsQtComparesUnderEitherCaseRule)
{
    // An underscore is 95, between Z at 90 and a at 97. Folding to upper case puts it after the
    // letters and folding to lower case before them, so the list must fold the same way as Qt.
    const QStringList keys = {"b", "A", "_a", "[",  "`",  "{",    "Z9",  "z10",  "ab",  "AB",
                              "a", "9", "",   "é1", "É2", "台積", "a台", "A台b", "Ab_", "aB["};
    for (const bool cs : {true, false}) {
        SCOPED_TRACE(cs ? "case-sensitive" : "case-blind");
        const Qt::CaseSensitivity rule = cs ? Qt::CaseSensitive : Qt::CaseInsensitive;
        KeyedList<Obj> list(true, Duplicates::Accept, cs);
        // Sized once and never grown, so the pointers handed to the list stay valid.
        std::vector<Obj> objs(size_t(keys.size()));
        for (qsizetype i = keys.size(); i-- > 0;) list.add(keys[i], &objs[size_t(i)]);
        ASSERT_EQ(list.count(), keys.size());
        for (qsizetype i = 1; i < list.count(); ++i)
            EXPECT_LE(QString::compare(list.key(i - 1), list.key(i), rule), 0)
                << list.key(i - 1).toStdString() << " " << list.key(i).toStdString();
        for (const QString& k : keys) {
            // The same key in its other case: "b" gives "B", which is not among the keys and so is
            // found only case-blind, while "A" gives "a", which is found under both rules.
            const QString other = k.toUpper() == k ? k.toLower() : k.toUpper();
            EXPECT_NE(list.indexOf(k), -1) << k.toStdString();
            EXPECT_EQ(list.indexOf(other) != -1, !cs || other == k || keys.contains(other)) << other.toStdString();
        }
    }
}

TEST(KeyedList, AcceptedDuplicatesGoBeforeTheirEqualsAndFirstMatchWins)
{
    KeyedList<Obj> sorted(true, Duplicates::Accept, false);
    Obj o1{1}, o2{2}, o3{3};
    sorted.add("x", &o1);
    sorted.add("X", &o2);
    sorted.add("a", &o3);
    // x goes in first, X equals it and goes in front, then a goes before both: a, X, x.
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
    // A sorted list places entries by key, so it refuses a position chosen by the caller.
    EXPECT_THROW(KeyedList<Obj>(true).insert(0, "z", nullptr), std::logic_error);
    EXPECT_EQ(list.takeAt(0), &a); // a pointing list never frees
    EXPECT_TRUE(list.isEmpty());
}

namespace {
// Counts the objects alive, so a test sees each one freed exactly once.
struct Counted {
    static inline int alive = 0;
    // Only this constructor counts up. A copy would lower the count at its end without having
    // raised it, so the objects must be handed on and not copied.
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
        // The insert and the add leave z, a, y. With z taken out, the four alive are taken, a, y
        // and the one in sorted.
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
