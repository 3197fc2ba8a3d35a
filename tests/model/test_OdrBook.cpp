#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>
#include "OdrBook.h"

namespace {

struct Item {
    TBookMarks BookMarks;
};

using Book = TOdrBook<Item>;

// The keys a unique sorted book takes in turn and what a look-up finds after.
struct KeyCase {
    const char* name;
    bool caseSensitive;
    std::vector<QString> filed;    // in this order
    std::vector<bool> taken;       // per filed key: false for an equal key refused
    QString asked;
    int found;                     // index in filed, -1 for none
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class UniqueBookKeys : public testing::TestWithParam<KeyCase> {};

// Each case with a hash and with search alone.
TEST_P(UniqueBookKeys, EqualKeysFollowTheCaseRule)
{
    const KeyCase& c = GetParam();
    for (bool hashed : {true, false}) {
        Book book(Book::Order::Sorted, Duplicates::Error, c.caseSensitive, true, hashed);
        std::vector<std::unique_ptr<Item>> items;
        for (size_t i = 0; i < c.filed.size(); ++i) {
            items.push_back(std::make_unique<Item>());
            EXPECT_EQ(book.Add(c.filed[i], items.back().get()), c.taken[i]) << c.filed[i].toStdString() << hashed;
        }
        EXPECT_EQ(book.Find(c.asked), c.found < 0 ? nullptr : items[size_t(c.found)].get()) << hashed;
    }
}

const QString kKelvin = QString(QChar(0x212A)) + QStringLiteral("9");   // folds to "k9"

INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueBookKeys,
    testing::Values(
        KeyCase{"BlindAscii", false, {"9A1000AB", "9A1000AC"}, {true, true}, "9a1000ab", 0},
        KeyCase{"BlindRefusesOtherCase", false, {"9A1x", "9a1X"}, {true, false}, "9A1X", 0},
        KeyCase{"BlindFoldsBeyondAscii", false, {QStringLiteral("Äb"), QStringLiteral("äB")}, {true, false},
                QStringLiteral("äb"), 0},
        KeyCase{"BlindKelvinIsK", false, {"k9", kKelvin}, {true, false}, kKelvin, 0},
        KeyCase{"BlindKelvinFirst", false, {kKelvin, "K9"}, {true, false}, "k9", 0},
        KeyCase{"ExactKeepsBoth", true, {"9A1x", "9a1X"}, {true, true}, "9a1X", 1},
        KeyCase{"ExactMisses", true, {"9A1x"}, {true}, "9a1x", -1},
        KeyCase{"ExactBeyondAscii", true, {QStringLiteral("Äb"), QStringLiteral("äb")}, {true, true},
                QStringLiteral("äb"), 1},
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
        book.TakeAt(book.IndexOf(&a));
        EXPECT_EQ(book.Find("Key1"), nullptr);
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
    std::mt19937 rng(7);
    std::shuffle(order.begin(), order.end(), rng);
    auto keyOf = [](int i, bool upper) {
        const QString k = QStringLiteral("k%1x").arg(i, 5, 10, QLatin1Char('0'));
        return upper ? k.toUpper() : k;
    };
    for (bool hashed : {true, false})
        for (Duplicates dup : {Duplicates::Error, Duplicates::Ignore}) {
            Book book(Book::Order::Sorted, dup, false, true, hashed);
            std::vector<Item> items(n), again(n);
            for (int i : order) ASSERT_TRUE(book.Add(keyOf(i, false), &items[size_t(i)]));
            for (int i : order) EXPECT_FALSE(book.Add(keyOf(i, true), &again[size_t(i)])) << i;
            ASSERT_EQ(book.Count(), n);
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(book.At(i).obj, &items[size_t(i)]);
                EXPECT_EQ(book.Find(keyOf(i, i % 2 == 0)), &items[size_t(i)]);
                EXPECT_FALSE(book.Contains(&again[size_t(i)]));
            }
            EXPECT_EQ(book.Find("k99999x"), nullptr);
            EXPECT_EQ(book.Find(""), nullptr);
        }
}

} // namespace
