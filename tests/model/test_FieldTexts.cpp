#include <gtest/gtest.h>
#include <QByteArray>
#include "common/AnsiCodec.h"
#include "common/Errors.h"
#include "model/wire/FieldTexts.h"
#include "model/market/QELDefs.h"

namespace {

// Every reader gives the text the code page gives, trimmed as text trims.
TEST(FieldTexts, ReadersAgreeWithTheCodePage)
{
    // clang-format off
    const QByteArray cases[] = {
        "", "  ", "ZZ", " 0A1B2 ", "00000", "\t9A1\r", "1000  ", "0123456789ABCDEF", "0123456789ABCDEFG",
        "  0123456789ABCDEFGH  ",
        "\xA4\xA4\xA4\xE5",          // two CJK characters
        "AB\xA1\x40",                // ideographic space at the end
        "\xA1\x40" "AB \xA1\x40",    // and at the start
        "A\xA4",                     // a lead byte cut off
    };
    // clang-format on
    for (const QByteArray& bytes : cases) {
        const QString text = FromAnsi(bytes);
        EXPECT_EQ(FieldText(bytes), text) << bytes.toHex().toStdString();
        EXPECT_EQ(SharedFieldText(bytes), text) << bytes.toHex().toStdString();
        EXPECT_EQ(TrimmedFieldText(bytes), text.trimmed()) << bytes.toHex().toStdString();
        EXPECT_EQ(SharedTrimmedFieldText(bytes), text.trimmed()) << bytes.toHex().toStdString();
        // Asked again (from the cache now), the same.
        EXPECT_EQ(SharedFieldText(bytes), text) << bytes.toHex().toStdString();
        EXPECT_EQ(SharedTrimmedFieldText(bytes), text.trimmed()) << bytes.toHex().toStdString();
    }
}

// Many texts in turn push each other out of the cache; each read still gives
// its own text, and a text read twice in a row is one shared text.
TEST(FieldTexts, CachedTextsStayTheirOwn)
{
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 5000; ++i) {
            const QByteArray bytes = QByteArray::number(i * 7919 % 100000).rightJustified(6, '0');
            const QString a = SharedFieldText(bytes);
            const QString b = SharedFieldText(bytes);
            ASSERT_EQ(a, QString::fromLatin1(bytes));
            ASSERT_EQ(a.constData(), b.constData()) << bytes.toStdString();
        }
    }
}

// Texts of one length that differ in a single byte, read in turn: each read
// gives its own text, whichever byte differs, at every length the cache keeps.
TEST(FieldTexts, CachedTextsDifferingInOneByteStayApart)
{
    for (int n = 1; n <= 17; ++n) {
        const QByteArray base(n, 'A');
        for (int at = 0; at < n; ++at) {
            QByteArray other = base;
            other[at] = 'B';
            for (int round = 0; round < 2; ++round) {
                ASSERT_EQ(SharedFieldText(base), QString::fromLatin1(base)) << n << " " << at;
                ASSERT_EQ(SharedFieldText(other), QString::fromLatin1(other)) << n << " " << at;
                ASSERT_EQ(SharedTrimmedFieldText(" " + other), QString::fromLatin1(other)) << n << " " << at;
            }
        }
    }
}

TEST(FieldTexts, FieldBytesStopAtTheEnd)
{
    const QByteArray rec("ABCDEF");
    EXPECT_EQ(FieldBytes(rec, 2, 3), "BCD");
    EXPECT_EQ(FieldBytes(rec, 5, 10), "EF");
    EXPECT_TRUE(FieldBytes(rec, 7, 1).isEmpty());
    EXPECT_TRUE(FieldBytes(rec, 0, 2).isEmpty());
    EXPECT_TRUE(FieldBytes(rec, 1, 0).isEmpty());
    // A field of a record cut short reads as empty text, cached or not.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(SharedFieldText(FieldBytes(rec, 7, 1)).isEmpty());
        EXPECT_TRUE(SharedTrimmedFieldText(FieldBytes(rec, 9, 4)).isEmpty());
    }
}

// The field readers of times and dates give what the text readers give,
// errors included.
TEST(FieldTexts, TimeAndDateFieldsAgreeWithTheTextReaders)
{
    const QByteArray times[] = {"134502", "000000", "235959", "246000",  "1345",
                                "13 502", "+13450", "13450x", "1345021", "-10000"};
    for (const QByteArray& t : times) {
        try {
            const TDateTime want = DecodeHHNNSS(QString::fromLatin1(t));
            EXPECT_DOUBLE_EQ(DecodeHHNNSSField(t), want) << t.toStdString();
        } catch (const EConvertError& e) {
            try {
                DecodeHHNNSSField(t);
                ADD_FAILURE() << "no error for " << t.toStdString();
            } catch (const EConvertError& f) {
                EXPECT_EQ(f.text(), e.text()) << t.toStdString();
            }
        }
    }
    const QByteArray dates[] = {"20260115", "20261301", "2026011", "2026 115", "202601150", "00000000"};
    for (const QByteArray& d : dates) {
        try {
            const TDateTime want = DecodeYYYYMMDD(QString::fromLatin1(d));
            EXPECT_DOUBLE_EQ(DecodeYYYYMMDDField(d), want) << d.toStdString();
        } catch (const EConvertError& e) {
            try {
                DecodeYYYYMMDDField(d);
                ADD_FAILURE() << "no error for " << d.toStdString();
            } catch (const EConvertError& f) {
                EXPECT_EQ(f.text(), e.text()) << d.toStdString();
            }
        }
    }
}

} // namespace
