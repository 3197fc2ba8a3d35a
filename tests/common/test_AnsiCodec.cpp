/*
 * Checks the conversion between QString and Big5 bytes in both directions, including input that
 * cannot be converted. Unmappable characters become a question mark on the way out, and a lead
 * byte without its trail byte becomes U+FFFD on the way in. FromAnsi is compared with fixed texts,
 * and FromAnsiInto is then held to the same result as FromAnsi.
 */
#include <gtest/gtest.h>
#include <vector>
#include "common/AnsiCodec.h"

TEST(AnsiCodec, Big5RoundTrip)
{
    const QString text = QString::fromUtf8("中文ABC期貨");
    const QByteArray bytes = ToAnsi(text);
    // The literal is split because a hex escape takes in all hex digits after it and would swallow
    // the ABC.
    EXPECT_EQ(bytes, QByteArray("\xa4\xa4\xa4\xe5"
                                "ABC"
                                "\xb4\xc1\xb3\x66"));
    EXPECT_EQ(FromAnsi(bytes), text);
    // Bytes are counted, not characters: four Chinese characters at 2 bytes plus 3 letters.
    EXPECT_EQ(AnsiLength(text), 11);
    EXPECT_TRUE(IsAnsiRepresentable(text));
}

// The emoji is two UTF-16 units in a QString but must give one question mark, not two.
TEST(AnsiCodec, UnmappableAndBrokenInput)
{
    // Simplified-only character and an emoji have no Big5 code.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("a\u8fd9b\U0001F600c")), QByteArray("a?b?c"));
    EXPECT_FALSE(IsAnsiRepresentable(QString::fromUtf8("\u8fd9")));
    // A lone lead byte at the end decodes to a replacement character, nothing else is lost.
    EXPECT_EQ(FromAnsi(QByteArray("AB\xa4")), QString::fromUtf8("AB\ufffd"));
}

TEST(AnsiCodec, IntoRoomReadsAsFromAnsi)
{
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("ABC"), QByteArray("\xa4\xa4\xa4\xe5" "ABC"), QByteArray("AB\xa4"),
          QByteArray("\x80\xff\xa4\x40\xa4"), QByteArray("\xa1\x40 \xa4\\ x")}) {
        // One unit per input byte plus a spare, so empty input still has a real buffer to point
        // to.
        std::vector<char16_t> room(size_t(bytes.size()) + 1);
        const qsizetype n = FromAnsiInto(bytes.constData(), bytes.size(), room.data());
        ASSERT_GE(n, 0);
        EXPECT_EQ(QString(reinterpret_cast<const QChar*>(room.data()), n), FromAnsi(bytes)) << bytes.toHex().constData();
    }
}

TEST(AnsiCodec, DecodedTextsOfEveryKindOfInput)
{
    // 81 bytes that decode to 41 characters, with a single byte after a long run of pairs.
    const QByteArray longBig5 = QByteArray("\xa4\xa4").repeated(40) + "x";
    const struct Row {
        QByteArray bytes;
        QString text;
    } rows[] = {
        {QByteArray(), QString()},
        {QByteArray("ABC 123"), QStringLiteral("ABC 123")},
        {QByteArray("\xa4\xa4\xa4\xe5" "ABC"), QString::fromUtf8("中文ABC")},
        {QByteArray("\xa1\x40" "1"), QString::fromUtf8("\u3000" "1")},
        // A lead byte without its trail byte: one replacement, nothing else lost.
        {QByteArray("AB\xa4"), QString::fromUtf8("AB\ufffd")},
        {QByteArray("\xa4 x"), QString::fromUtf8("\ufffd x")},
        {QByteArray("\xa4\xa4\xa4"), QString::fromUtf8("中\ufffd")},
        {longBig5, QString::fromUtf8("中").repeated(40) + u'x'},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(FromAnsi(r.bytes), r.text) << r.bytes.toHex().constData();
        EXPECT_EQ(FromAnsi(r.bytes.constData(), r.bytes.size()), r.text) << r.bytes.toHex().constData();
    }
}
