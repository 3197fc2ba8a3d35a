#include <gtest/gtest.h>
#include "common/AnsiCodec.h"

TEST(AnsiCodec, Big5RoundTrip)
{
    const QString text = QString::fromUtf8("中文ABC期貨");
    const QByteArray bytes = ToAnsi(text);
    EXPECT_EQ(bytes, QByteArray("\xa4\xa4\xa4\xe5"
                                "ABC"
                                "\xb4\xc1\xb3\x66"));
    EXPECT_EQ(FromAnsi(bytes), text);
    EXPECT_EQ(AnsiLength(text), 11);
    EXPECT_TRUE(IsAnsiRepresentable(text));
}

TEST(AnsiCodec, UnmappableAndBrokenInput)
{
    // Simplified-only character and an emoji have no Big5 code.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("a\u8fd9b\U0001F600c")), QByteArray("a?b?c"));
    EXPECT_FALSE(IsAnsiRepresentable(QString::fromUtf8("\u8fd9")));
    // A lone lead byte at the end decodes to a replacement character, nothing else is lost.
    EXPECT_EQ(FromAnsi(QByteArray("AB\xa4")), QString::fromUtf8("AB\ufffd"));
}
