// The hashed list: plain search while hashing is off, hash after, and a
// rebuilt hash after any change of keys.
#include "model/market/HashList.h"
#include <gtest/gtest.h>

namespace {

struct Obj {
    int v = 0;
};

TEST(HashListTest, SearchWithAndWithoutHash)
{
    // Sorted and unsorted lists must give the same answers, with and without the hash.
    for (bool sorted : {true, false}) {
        THashStringList<Obj> l(sorted);
        Obj a{1}, b{2}, c{3};
        l.add(u"beta"_qs, &b);
        l.add(u"alpha"_qs, &a);
        l.add(u"Gamma"_qs, &c);
        EXPECT_FALSE(l.AutoHash());
        EXPECT_TRUE(l.KeyChanged());
        EXPECT_EQ(l.findObject(u"GAMMA"_qs), &c) << sorted;
        l.SetAutoHash(true);
        EXPECT_EQ(l.findObject(u"ALPHA"_qs), &a) << sorted;
        EXPECT_EQ(l.findObject(u"gamma"_qs), &c) << sorted;
        EXPECT_EQ(l.indexOf(u"delta"_qs), -1);
        // The look-ups above have already rebuilt the hash, which clears the flag.
        EXPECT_FALSE(l.KeyChanged());

        // Changes reach the hash at the next look-up.
        l.removeAt(l.indexOf(u"alpha"_qs));
        EXPECT_TRUE(l.KeyChanged());
        EXPECT_EQ(l.indexOf(u"alpha"_qs), -1);
        EXPECT_EQ(l.findObject(u"gamma"_qs), &c) << sorted;
        Obj d{4};
        // Sorts ahead of the keys that remain, so in the sorted list beta and Gamma each move up
        // one index; a stale hash would return the wrong object.
        l.add(u"aardvark"_qs, &d);
        EXPECT_EQ(l.findObject(u"aardvark"_qs), &d);
        EXPECT_EQ(l.findObject(u"beta"_qs), &b);
    }
}

TEST(HashListTest, CaseSensitiveListHashesKeysAsTheyAre)
{
    // The last argument makes keys case-sensitive. Otherwise "ABC" would be a duplicate of "abc"
    // and be ignored.
    THashStringList<Obj> l(true, Duplicates::Ignore, true);
    Obj a, b;
    l.add(u"abc"_qs, &a);
    l.add(u"ABC"_qs, &b);
    l.SetAutoHash(true);
    EXPECT_EQ(l.findObject(u"abc"_qs), &a);
    EXPECT_EQ(l.findObject(u"ABC"_qs), &b);
    EXPECT_EQ(l.indexOf(u"Abc"_qs), -1);
}

TEST(HashListTest, IgnoredDuplicateLeavesHashAlone)
{
    THashStringList<Obj> l(true, Duplicates::Ignore);
    Obj a, b;
    l.add(u"k"_qs, &a);
    l.SetAutoHash(true);
    // Clears the change flag, so the check below sees only what the next add does.
    l.UpdateHash();
    // Equal to "k" when case is ignored, so nothing is added and the first object stays.
    l.add(u"K"_qs, &b);
    EXPECT_FALSE(l.KeyChanged());
    EXPECT_EQ(l.Count(), 1);
    EXPECT_EQ(l.findObject(u"k"_qs), &a);
    l.clear();
    EXPECT_EQ(l.indexOf(u"k"_qs), -1);
}

} // namespace
