#include <gtest/gtest.h>
#include <QString>
#include <memory>
#include <thread>
#include <vector>
#include "model/trading/InlineText.h"
#include "model/trading/ShortText.h"
#include "model/trading/ShortTextPool.h"

namespace {

TEST(ShortText, KeepsWhatIsWritten)
{
    TShortText t;
    EXPECT_TRUE(t.Get().isNull());
    const QString values[] = {
        QStringLiteral("000000"), QString::fromLatin1("ZZ"),       QString(""),
        QStringLiteral("新倉"),   QString::fromLatin1("20260105"), QString(),
    };
    for (const QString& v : values) {
        t = v;
        EXPECT_EQ(t.Get(), v);
        EXPECT_EQ(t.Get().isNull(), v.isNull());
    }
    t = QStringLiteral("R");
    t.clear();
    EXPECT_TRUE(t.Get().isNull());
}

// Texts over storage that is not theirs are copied: the field keeps the text
// when the storage changes afterwards.
TEST(ShortText, RawTextIsCopied)
{
    char16_t buffer[] = {u'A', u'B', u'C'};
    TShortText t;
    t = QString::fromRawData(reinterpret_cast<const QChar*>(buffer), 3);
    buffer[0] = u'X';
    EXPECT_EQ(t.Get(), QStringLiteral("ABC"));
    // The same storage, now other text, is not taken for the earlier one.
    TShortText u;
    u = QString::fromRawData(reinterpret_cast<const QChar*>(buffer), 3);
    EXPECT_EQ(u.Get(), QStringLiteral("XBC"));
}

// A text freed and another made in its storage is not mistaken for it.
TEST(ShortText, ReusedStorageIsNotMistaken)
{
    for (int i = 0; i < 2000; ++i) {
        TShortText t;
        {
            const QString a = QString::number(i).rightJustified(6, u'0');
            t = a;
        }
        const QString b = QString::number(i + 500000);
        TShortText u;
        u = b;
        ASSERT_EQ(t.Get(), QString::number(i).rightJustified(6, u'0'));
        ASSERT_EQ(u.Get(), b);
    }
}

// Equal texts share one copy; past the bound of shared copies a field keeps
// its own and still reads right. A field written from its own text keeps it.
TEST(ShortText, SharedUpToTheBoundThenOwn)
{
    TShortText a, b;
    a = QString::fromLatin1("P");
    b = QString::fromLatin1("P");
    EXPECT_EQ(a.Get().constData(), b.Get().constData());

    std::vector<std::unique_ptr<TShortText>> many;
    for (int i = 0; i < 20000; ++i) {
        many.push_back(std::make_unique<TShortText>());
        *many.back() = QStringLiteral("T%1").arg(i);
    }
    EXPECT_LE(TShortText::SharedCount(), TShortText::kMaxShared);
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(many[size_t(i)]->Get(), QStringLiteral("T%1").arg(i));
    for (auto& t : many) *t = t->Get();
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(many[size_t(i)]->Get(), QStringLiteral("T%1").arg(i));
}

// The shared copies are freed only when no field holds one; a text given
// again afterwards gets a new copy, not the freed one.
TEST(ShortText, SharedCopiesFreedWhenNoFieldHoldsOne)
{
    const QString text = QStringLiteral("RS%1").arg(7);
    ASSERT_TRUE(ReleaseSharedTexts());
    EXPECT_EQ(TShortText::SharedCount(), 0);
    {
        TShortText a, b;
        a = text;
        b = text;
        EXPECT_EQ(TShortText::SharedCount(), 1);
        EXPECT_EQ(a.Get().constData(), b.Get().constData());
        EXPECT_FALSE(ReleaseSharedTexts());
        a.clear();
        EXPECT_FALSE(ReleaseSharedTexts());
        EXPECT_EQ(b.Get(), text);
    }
    // A field that keeps its own text does not hold the copies back.
    std::vector<std::unique_ptr<TShortText>> many;
    for (int i = 0; i < TShortText::kMaxShared + 10; ++i) {
        many.push_back(std::make_unique<TShortText>());
        *many.back() = QStringLiteral("K%1").arg(i);
    }
    for (int i = 0; i < TShortText::kMaxShared; ++i) many[size_t(i)]->clear();
    EXPECT_TRUE(ReleaseSharedTexts());
    EXPECT_EQ(TShortText::SharedCount(), 0);
    for (int i = TShortText::kMaxShared; i < TShortText::kMaxShared + 10; ++i)
        ASSERT_EQ(many[size_t(i)]->Get(), QStringLiteral("K%1").arg(i));

    TShortText c;
    c = text; // the same storage as before the release
    EXPECT_EQ(c.Get(), text);
    EXPECT_EQ(TShortText::SharedCount(), 1);
    TShortText d;
    d = text;
    EXPECT_EQ(c.Get().constData(), d.Get().constData());
}

TEST(ShortText, ThreadsShareTheSameCopies)
{
    constexpr int kThreads = 4;
    const bool room = TShortText::SharedCount() + 300 <= TShortText::kMaxShared;
    std::vector<std::vector<const QChar*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        threads.emplace_back([k, &seen] {
            for (int i = 0; i < 300; ++i) {
                TShortText t;
                t = QStringLiteral("M%1").arg(i);
                if (t.Get() != QStringLiteral("M%1").arg(i)) return;
                seen[size_t(k)].push_back(t.Get().constData());
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int k = 0; k < kThreads; ++k) {
        ASSERT_EQ(seen[size_t(k)].size(), 300u);
        if (room) {
            EXPECT_EQ(seen[size_t(k)], seen[0]);
        }
    }
}

// The order numbers' texts: short ones inside, long ones whole, and what is
// read always the last thing written, however it was written or read before.
TEST(InlineText, ReadsTheLastTextWrittenWhateverItsLength)
{
    TInlineText<5> t;
    EXPECT_TRUE(t.Get().isNull());
    EXPECT_TRUE(t.View().isEmpty());
    const QString values[] = {
        QStringLiteral("AB123"), QStringLiteral("A"),    QStringLiteral("C123456"),
        QStringLiteral("新倉"),  QStringLiteral("   "),  QString(""),
        QStringLiteral("XY987"), QString(),
    };
    for (const QString& v : values) {
        for (int way = 0; way < 3; ++way) {
            const QByteArray latin1 = v.toLatin1();
            if (way == 0) t = v;
            else if (way == 1) t.Assign(v);
            else if (v.isNull() || latin1 != v.toUtf8()) continue;
            else t.AssignLatin1(latin1.constData(), latin1.size());
            EXPECT_EQ(t.View(), v) << way;
            EXPECT_EQ(t.Get(), v) << way;
            EXPECT_EQ(t.View().isEmpty(), v.isEmpty()) << way;
            // Read once more after the text was made: the made text stays.
            EXPECT_EQ(t.Get(), v) << way;
        }
    }
}

// Storage that is not the text's own is copied, inside or whole.
TEST(InlineText, RawTextIsCopied)
{
    char16_t shortBuf[] = {u'A', u'B', u'C'};
    char16_t longBuf[] = {u'1', u'2', u'3', u'4', u'5', u'6', u'7'};
    TInlineText<5> a, b;
    a = QString::fromRawData(reinterpret_cast<const QChar*>(shortBuf), 3);
    b = QString::fromRawData(reinterpret_cast<const QChar*>(longBuf), 7);
    shortBuf[0] = u'X';
    longBuf[0] = u'X';
    EXPECT_EQ(a.Get(), QStringLiteral("ABC"));
    EXPECT_EQ(b.Get(), QStringLiteral("1234567"));
}

} // namespace

// A field set on one thread may be let go on another: the copies stay while
// it holds one, whichever threads have ended since.
TEST(ShortText, HoldersCountedAcrossThreads)
{
    ASSERT_TRUE(ReleaseSharedTexts());
    auto field = std::make_unique<TShortText>();
    std::thread([&field] { *field = QStringLiteral("XT%1").arg(1); }).join();
    EXPECT_FALSE(ReleaseSharedTexts());
    EXPECT_EQ(field->Get(), QStringLiteral("XT1"));
    field.reset();
    EXPECT_TRUE(ReleaseSharedTexts());

    TShortText here;
    here = QStringLiteral("XT%1").arg(2);
    std::thread([&here] {
        TShortText other;
        other = QStringLiteral("XT%1").arg(3);
        here.clear();
    }).join();
    EXPECT_TRUE(ReleaseSharedTexts());
}
