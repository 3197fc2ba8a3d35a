/*
 * Checks a keyed book of object pointers, first against fixed answers and then against a plain
 * list. A book is filled through Add, which says whether it took the key, and is then asked by
 * key, by position and by object, and the three answers must agree. The tests own the filed items
 * and the book only points at them, so an item's address must not change while it is filed. Tests
 * of unique keys run with a hash and without one, because the choice may not change an answer.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>
#include "model/trading/OdrBook.h"

namespace {

// The least an object needs to be filed: TOdrBook<Item> compiles with this one member, so the
// tests need no real order.
struct Item {
    TBookMarks BookMarks;
};

using Book = TOdrBook<Item>;

// The keys a unique sorted book takes in turn and what a look-up finds after.
struct KeyCase {
    const char* name;
    // False makes keys that differ in letter case alone count as equal, for refusals as well as
    // for look-ups.
    bool caseSensitive;
    std::vector<QString> filed; // in this order
    std::vector<bool> taken;    // per filed key: false for an equal key refused
    QString asked;
    int found; // index in filed, -1 for none
};

// GoogleTest finds this by argument-dependent look-up, so it must stay in the namespace of
// KeyCase. A failure then shows the case's name instead of a dump of its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class UniqueBookKeys : public testing::TestWithParam<KeyCase> {};

// Each case with a hash and with search alone.
TEST_P(UniqueBookKeys, EqualKeysFollowTheCaseRule)
{
    const KeyCase& c = GetParam();
    for (bool hashed : {true, false}) {
        // Built anew for each pass, so the pass without a hash starts empty.
        Book book(Book::Order::Sorted, Duplicates::Error, c.caseSensitive, true, hashed);
        std::vector<std::unique_ptr<Item>> items;
        for (size_t i = 0; i < c.filed.size(); ++i) {
            // Each item is allocated on its own. Were the vector to hold the items themselves,
            // growing it would move them and leave the book with dead pointers.
            items.push_back(std::make_unique<Item>());
            EXPECT_EQ(book.Add(c.filed[i], items.back().get()), c.taken[i]) << c.filed[i].toStdString() << hashed;
        }
        // A refused key has its item in the list too, so found, an index in filed, can be used on
        // items directly.
        EXPECT_EQ(book.Find(c.asked), c.found < 0 ? nullptr : items[size_t(c.found)].get()) << hashed;
    }
}

// The Kelvin sign lies outside ASCII, yet its case folding is the ASCII letter k. A comparison
// that folds A to Z alone would take this key and "k9" for different ones.
const QString kKelvin = QString(QChar(0x212A)) + QStringLiteral("9"); // folds to "k9"

// The characters @ and [ stand right beside A and Z, and ` and { right beside a and z. They also
// lie 32 apart as letters do, so folding by flipping that bit would make "A@[" equal "a`{"; both
// must be taken. In the edge letters case the fourth key folds to az@[az`{09, as the first does,
// and is refused. Names become part of the test name, so they keep to letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueBookKeys,
    testing::Values(KeyCase{"BlindAscii", false, {"9A1000AB", "9A1000AC"}, {true, true}, "9a1000ab", 0},
                    KeyCase{"BlindRefusesOtherCase", false, {"9A1x", "9a1X"}, {true, false}, "9A1X", 0},
                    KeyCase{"BlindFoldsBeyondAscii",
                            false,
                            {QStringLiteral("Äb"), QStringLiteral("äB")},
                            {true, false},
                            QStringLiteral("äb"),
                            0},
                    KeyCase{"BlindFoldsEveryPlaceAndTheEdgeLetters",
                            false,
                            {"AZ@[az`{09", "azAZ", "AZaz@[`{", "az@[AZ`{09"},
                            {true, true, true, false},
                            "Az@[aZ`{09",
                            0},
                    KeyCase{"BlindLeavesPunctuation", false, {"A@[", "a`{"}, {true, true}, "a`{", 1},
                    KeyCase{"BlindKelvinIsK", false, {"k9", kKelvin}, {true, false}, kKelvin, 0},
                    KeyCase{"BlindKelvinFirst", false, {kKelvin, "K9"}, {true, false}, "k9", 0},
                    KeyCase{"ExactKeepsBoth", true, {"9A1x", "9a1X"}, {true, true}, "9a1X", 1},
                    KeyCase{"ExactMisses", true, {"9A1x"}, {true}, "9a1x", -1},
                    KeyCase{"ExactBeyondAscii",
                            true,
                            {QStringLiteral("Äb"), QStringLiteral("äb")},
                            {true, true},
                            QStringLiteral("äb"),
                            1},
                    KeyCase{"EmptyKey", false, {"", "a"}, {true, true}, "", 0}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// A key taken out frees its place for an equal key.
TEST(OdrBook, TakenKeyCanBeFiledAgain)
{
    for (bool hashed : {true, false}) {
        Book book(Book::Order::Sorted, Duplicates::Error, false, true, hashed);
        Item a, b;
        ASSERT_TRUE(book.Add("KEY1", &a));
        EXPECT_FALSE(book.Add("key1", &b));
        // Taking out goes by position, so the object's place is asked first. The key has to vanish
        // from the hash as well as from the sorted keys, or the next look-up would still find it.
        book.TakeAt(book.IndexOf(&a));
        EXPECT_EQ(book.Find("Key1"), nullptr);
        // The refusal above must leave no trace in b, which is now filed under the same key.
        EXPECT_TRUE(book.Add("key1", &b));
        EXPECT_EQ(book.Find("KEY1"), &b);
        EXPECT_EQ(book.Count(), 1);
    }
}

// Keys filed in any order, over many runs: each equal key is refused wherever
// it would go, the book stays in key order and finds every key, with a hash
// or by search, ignoring equals or refusing them.
TEST(OdrBook, UniqueKeysAnywhereInALargeBook)
{
    constexpr int n = 3000;
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[size_t(i)] = i;
    // The fixed seed repeats the same order from run to run, so a failure can be reproduced with
    // the same standard library.
    std::mt19937 rng(7);
    std::shuffle(order.begin(), order.end(), rng);
    // Number 42 gives "k00042x" or "K00042X". Padding to five digits makes text order equal number
    // order, which the check of At(i) below relies on.
    auto keyOf = [](int i, bool upper) {
        const QString k = QStringLiteral("k%1x").arg(i, 5, 10, QLatin1Char('0'));
        return upper ? k.toUpper() : k;
    };
    for (bool hashed : {true, false})
        for (Duplicates dup : {Duplicates::Error, Duplicates::Ignore}) {
            Book book(Book::Order::Sorted, dup, false, true, hashed);
            // Sized once and never grown, so the addresses handed to the book stay good.
            std::vector<Item> items(n), again(n);
            for (int i : order) ASSERT_TRUE(book.Add(keyOf(i, false), &items[size_t(i)]));
            // Same key in the other letter case with another object: Error and Ignore both answer
            // false here.
            for (int i : order) EXPECT_FALSE(book.Add(keyOf(i, true), &again[size_t(i)])) << i;
            ASSERT_EQ(book.Count(), n);
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(book.At(i).obj, &items[size_t(i)]);
                // Even numbers are asked in upper case and odd ones as filed, so both spellings
                // are looked up.
                EXPECT_EQ(book.Find(keyOf(i, i % 2 == 0)), &items[size_t(i)]);
                EXPECT_FALSE(book.Contains(&again[size_t(i)]));
            }
            // The last key filed is "k02999x", so this one lies past the end, and the empty key
            // below lies before the start.
            EXPECT_EQ(book.Find("k99999x"), nullptr);
            EXPECT_EQ(book.Find(""), nullptr);
        }
}

// Keys of interleaved rising streams (the acknowledgement numbers of a few
// branches, each in two sessions, of uneven pace, from one count) fill long
// runs: a stream whose place is at the end of a run joins that run, not a
// new run a key.
TEST(OdrBook, InterleavedRisingStreamsFillLongRuns)
{
    for (bool hashed : {true, false})
        for (int branches : {1, 3, 10}) {
            Book book(Book::Order::Sorted, Duplicates::Error, false, true, hashed);
            constexpr int n = 30000;
            std::vector<Item> items(n);
            for (int i = 0; i < n; ++i) {
                // One number in seven goes to session 3, so that stream grows about six times
                // slower than its neighbour. With 3 branches, number 14 becomes "B023-000014".
                const int session = i % 7 == 0 ? 3 : 1;
                const QString key = QStringLiteral("B%1%2-%3")
                                        .arg(i % branches, 2, 10, QLatin1Char('0'))
                                        .arg(session)
                                        .arg(i, 6, 10, QLatin1Char('0'));
                ASSERT_TRUE(book.Add(key, &items[size_t(i)])) << i;
            }
            ASSERT_EQ(book.Count(), n);
            // With 30000 keys an average of 128 allows at most 234 runs. A new run for each key
            // would bring the average down to 1.
            EXPECT_GE(book.Count() / qsizetype(book.RunCount()), 128)
                << branches << " branches, " << book.RunCount() << " runs";
            // Strictly rising neighbours show the order and the absence of equal keys at once.
            for (int i = 1; i < n; ++i)
                ASSERT_LT(QString::compare(book.At(i - 1).key, book.At(i).key, Qt::CaseInsensitive), 0) << i;
        }
}

// The book against a plain list kept in the book's order, over random
// filings (bursts of one key among them), removals and look-ups.
struct ModelCase {
    const char* name;
    Book::Order order;
    Duplicates dup;
    bool caseSensitive;
    bool hashed;
    // Two cases may differ in the seed alone, as NewestFirst and NewestFirstOther do.
    unsigned seed;
    int streams = 0;      // keys of this many interleaved rising streams; 0: mostly the latest key
    bool falling = false; // the streams fall instead (a journal applied from its end)
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class BookAgainstModel : public testing::TestWithParam<ModelCase> {};

// Each step draws 0 to 99: below 80 files a key, 80 to 91 takes one out, and the rest looks one
// up, as does a removal drawn while the list is empty. The draws share one generator, so adding or
// moving a draw changes the whole sequence of a seed.
TEST_P(BookAgainstModel, SameOrderAndAnswers)
{
    const ModelCase& c = GetParam();
    Book book(c.order, c.dup, c.caseSensitive, true, c.hashed);
    struct Filed {
        QString key;
        Item* obj;
    };
    std::vector<Filed> model;
    std::vector<std::unique_ptr<Item>> items;
    std::mt19937 rng(c.seed);
    // Must follow the same case rule as the book, or the list would expect other refusals and
    // another order.
    auto cmp = [&](const QString& a, const QString& b) {
        return QString::compare(a, b, c.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    };
    // Half of the keys come in upper case. In a case-sensitive book "t0005" and "T0005" are two
    // keys, otherwise one.
    auto keyOf = [&](int n) {
        QString k = QStringLiteral("t%1").arg(n, 4, 10, QLatin1Char('0'));
        if (rng() % 2) k = k.toUpper();
        return k;
    };
    int top = 0;
    std::vector<int> next(size_t(std::max(c.streams, 1)), 0);
    auto streamKey = [&]() {
        // Each stream's numbers rise; now and then one goes back or repeats.
        const size_t k = rng() % next.size();
        const unsigned how = rng() % 100;
        // 90 in 100 take the next number and move the stream on, 5 use it without moving, so that
        // it comes again, and 5 pick any number up to it. The + 1 keeps the divisor above zero for
        // a stream that has not started.
        int n = how < 90 ? next[k]++ : how < 95 ? next[k] : int(rng() % unsigned(next[k] + 1));
        // Mirrors the number within five digits: 0 becomes 99999 and 12 becomes 99987, so a rising
        // count gives falling keys.
        if (c.falling) n = 99999 - n;
        QString key = QString(QChar(u'a' + char16_t(k))) + QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
        if (rng() % 2) key = key.toUpper();
        return key;
    };
    for (int step = 0; step < 6000; ++step) {
        const unsigned what = rng() % 100;
        if (what < 80) {
            // Mostly the latest key or the next one, as times of orders go;
            // now and then any key.
            const unsigned how = rng() % 100;
            // Of 100 filings 10 open a new latest key, 75 repeat it and 15 take any number so far,
            // which builds the bursts of one key.
            if (how < 10) top += 1;
            const int n = how < 85 ? top : int(rng() % unsigned(top + 1));
            const QString key = c.streams ? streamKey() : keyOf(n);
            items.push_back(std::make_unique<Item>());
            Item* obj = items.back().get();
            bool equal = false;
            for (const Filed& f : model) equal = equal || cmp(f.key, key) == 0;
            const bool taken = book.Add(key, obj);
            if (c.dup != Duplicates::Accept && equal) {
                ASSERT_FALSE(taken) << step;
                continue;
            }
            ASSERT_TRUE(taken) << step;
            // Arrival keeps the end. Filing 2 into 1, 2, 2, 3 gives place 3 when sorted, after its
            // equals, and place 1 when new entries come first.
            size_t at = model.size();
            if (c.order == Book::Order::Sorted) {
                at = 0;
                while (at < model.size() && cmp(model[at].key, key) <= 0) ++at;
            } else if (c.order == Book::Order::SortedNewFirst) {
                at = 0;
                while (at < model.size() && cmp(model[at].key, key) < 0) ++at;
            }
            model.insert(model.begin() + qsizetype(at), Filed{key, obj});
        } else if (what < 92 && !model.empty()) {
            const size_t at = rng() % model.size();
            const auto e = book.TakeAt(qsizetype(at));
            ASSERT_EQ(e.obj, model[at].obj) << step;
            // Compared exactly, so the book has to hand back the spelling that was filed even
            // where it ignores case.
            ASSERT_EQ(e.key, model[at].key) << step;
            model.erase(model.begin() + qsizetype(at));
        } else {
            // Reaches one past the latest number, so some look-ups must miss. A stream look-up
            // moves its stream on too and leaves gaps in the numbers filed.
            const QString key = c.streams ? streamKey() : keyOf(int(rng() % unsigned(top + 2)));
            Item* want = nullptr;
            for (const Filed& f : model)
                if (cmp(f.key, key) == 0) {
                    // The first match in book order is wanted: the oldest of equal keys when
                    // sorted or by arrival, the newest when new entries come first.
                    want = f.obj;
                    break;
                }
            ASSERT_EQ(book.Find(key), want) << step << " " << key.toStdString();
            if (!model.empty()) {
                const size_t at = rng() % model.size();
                // Equal keys cannot tell entries apart, so the place has to be found for this very
                // object.
                ASSERT_EQ(book.IndexOf(model[at].obj), qsizetype(at)) << step;
            }
        }
        if (step % 500 == 0 || step == 5999) {
            ASSERT_EQ(book.Count(), qsizetype(model.size())) << step;
            for (size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(book.At(qsizetype(i)).obj, model[i].obj) << step << " at " << i;
                ASSERT_EQ(book.At(qsizetype(i)).key, model[i].key) << step << " at " << i;
            }
        }
    }
}

// The number after the flags is the seed, followed by the count of streams and whether they fall.
INSTANTIATE_TEST_SUITE_P(
    Books, BookAgainstModel,
    testing::Values(
        ModelCase{"NewestFirst", Book::Order::SortedNewFirst, Duplicates::Accept, true, true, 1},
        ModelCase{"NewestFirstBlind", Book::Order::SortedNewFirst, Duplicates::Accept, false, true, 2},
        ModelCase{"NewestFirstOther", Book::Order::SortedNewFirst, Duplicates::Accept, true, true, 3},
        ModelCase{"Sorted", Book::Order::Sorted, Duplicates::Accept, true, true, 4},
        ModelCase{"SortedBlind", Book::Order::Sorted, Duplicates::Accept, false, true, 5},
        ModelCase{"UniqueHashed", Book::Order::Sorted, Duplicates::Error, false, true, 6},
        ModelCase{"UniqueSearched", Book::Order::Sorted, Duplicates::Error, false, false, 7},
        ModelCase{"IgnoreSearched", Book::Order::Sorted, Duplicates::Ignore, true, false, 8},
        ModelCase{"Arrival", Book::Order::Arrival, Duplicates::Accept, false, true, 9},
        ModelCase{"StreamsUnique", Book::Order::Sorted, Duplicates::Error, false, true, 10, 3},
        ModelCase{"StreamsSearched", Book::Order::Sorted, Duplicates::Error, true, false, 11, 2},
        ModelCase{"StreamsSorted", Book::Order::Sorted, Duplicates::Accept, false, true, 12, 3},
        ModelCase{"StreamsNewestFirst", Book::Order::SortedNewFirst, Duplicates::Accept, false, true, 13, 4},
        ModelCase{"FallingUnique", Book::Order::Sorted, Duplicates::Error, false, true, 14, 3, true},
        ModelCase{"FallingSearched", Book::Order::Sorted, Duplicates::Error, true, false, 15, 2, true},
        ModelCase{"FallingSorted", Book::Order::Sorted, Duplicates::Accept, false, true, 16, 3, true},
        ModelCase{"FallingOne", Book::Order::Sorted, Duplicates::Error, true, true, 17, 1, true},
        ModelCase{"FallingNewestFirst", Book::Order::SortedNewFirst, Duplicates::Accept, false, true, 18, 2, true}),
    [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

} // namespace
