#include <gtest/gtest.h>
#include "common/AnsiCodec.h"
#include "common/Base64.h"

TEST(Base64, EncodeTable)
{
    struct Row {
        const char* text;
        const char* b64;
    };
    const Row rows[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xE5\xAF\x86\xE7\xA2\xBC", "sUu9WA=="}, // 密碼 in Big5: B1 4B BD 58
    };
    for (const Row& r : rows) {
        const QString text = QString::fromUtf8(r.text);
        EXPECT_EQ(EncodeBase64(text), QByteArray(r.b64)) << r.text;
        EXPECT_EQ(DecodeBase64(r.b64), text) << r.b64;
    }
}

TEST(Base64, LengthIsFourPerThreeBytesWithoutLineBreaks)
{
    const QString text(200, QLatin1Char('x'));
    const QByteArray b64 = EncodeBase64(text);
    EXPECT_EQ(b64.size(), 4 * ((200 + 2) / 3));
    EXPECT_FALSE(b64.contains('\n'));
    EXPECT_EQ(DecodeBase64(b64), text);
}

TEST(Base64, DecodeOddInput)
{
    EXPECT_EQ(DecodeBase64("Zg="), ""); // fewer than four characters
    EXPECT_EQ(DecodeBase64(""), "");
    EXPECT_EQ(DecodeBase64("Zm9vZg"), "foo"); // a partial group is left out
    // Outside the alphabet counts as 0: "Z!==" is "ZA==".
    EXPECT_EQ(DecodeBase64("Z!=="), DecodeBase64("ZA=="));
}
