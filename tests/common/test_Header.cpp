/*
 * Pins down THeader, a message header held as one string of exactly 62 characters with fields at
 * fixed places. Setters write into that string and getters cut fields out of it, padding included.
 * Wrong lengths raise EHeaderError and leave the string as it was. A header taken whole through
 * setData is checked for length only, so a bad body length shows up later, when BodyLen reads it.
 */
#include <gtest/gtest.h>
#include "common/Header.h"

namespace {
const QString kBlank49(49, QLatin1Char(' '));

// Restores the global application id on scope exit, including when FAIL returns early from the
// test.
struct ApIdGuard {
    QString old = AP_ID;
    ~ApIdGuard() { AP_ID = old; }
};
} // namespace

TEST(THeader, NewHeaderGoldenText)
{
    THeader h;
    // The widths add up to 62: id 2, request number 8, branch 3, account 15, password 20,
    // transaction 3, return code 6, body length 5. The five fields between id and return code make
    // the 49 blanks, the last two the 11 zeros.
    EXPECT_EQ(h.Data(), "QK" + kBlank49 + "00000000000");
    EXPECT_EQ(h.Data().size(), 62);
    EXPECT_EQ(h.BodyLen(), 0);
}

TEST(THeader, ConfiguredApIdIsUsedAndChecked)
{
    ApIdGuard guard;
    AP_ID = QStringLiteral("ZX");
    EXPECT_EQ(THeader().ApId(), "ZX");
    AP_ID = QStringLiteral("Z");
    try {
        THeader h;
        FAIL() << "a one-character application id built a header";
    } catch (const EHeaderError& e) {
        EXPECT_STREQ(e.what(), "Error APPID!");
    }
}

TEST(THeader, FullRequestGoldenText)
{
    THeader h;
    h.setReqNo(QStringLiteral("12"));
    h.setBranchId(QStringLiteral("9A9"));
    h.setAccNo(QStringLiteral("0123456"));
    h.setPW(QString());
    h.setTxId(QStringLiteral("202"));
    h.setBodyLen(31);
    EXPECT_EQ(h.Data(), QStringLiteral("QK12      9A90123456        ") + QString(20, QLatin1Char(' '))
                            + QStringLiteral("20200000000031"));
    // Short values are filled with blanks on the right and come back with that padding, so callers
    // that want the bare value have to trim it.
    EXPECT_EQ(h.ReqNo(), "12      ");
    EXPECT_EQ(h.AccNo(), "0123456        ");
    EXPECT_EQ(h.PW(), QString(20, QLatin1Char(' ')));
    EXPECT_EQ(h.BodyLen(), 31);
    h.setRetCode(QStringLiteral("E00012"));
    EXPECT_EQ(h.RetCode(), "E00012");
    EXPECT_EQ(h.TxId(), "202");
    EXPECT_EQ(h.BranchId(), "9A9");
}

TEST(THeader, WrongLengthsRaiseFixedTextsAndChangeNothing)
{
    using Setter = void (THeader::*)(const QString&);
    struct Row {
        Setter set;
        int len;
        const char* text;
    };
    // Id and branch must match their width exactly and are tried on both sides of it. Request
    // number, account and password may be shorter, so only one character too many is tried.
    const Row rows[] = {
        {&THeader::setApId, 1, "Error APPID!"},
        {&THeader::setApId, 3, "Error APPID!"},
        {&THeader::setReqNo, 9, "Error ReqNo Length!"},
        {&THeader::setBranchId, 2, "Error aBranchId Length!"},
        {&THeader::setBranchId, 4, "Error aBranchId Length!"},
        {&THeader::setAccNo, 16, "Error AccNo Length!"},
        {&THeader::setPW, 21, "Error Pw Length!"},
        {&THeader::setTxId, 2, "Error aTxId Length!"},
        {&THeader::setRetCode, 5, "Error RetCode Length!"},
        {&THeader::setData, 61, "Error header length"},
        {&THeader::setData, 63, "Error header length"},
    };
    for (const Row& r : rows) {
        THeader h;
        // A value that differs from the defaults lets the comparison also catch a failed setter
        // that resets the header.
        h.setReqNo(QStringLiteral("7"));
        const QString before = h.Data();
        try {
            (h.*r.set)(QString(r.len, QLatin1Char('9')));
            ADD_FAILURE() << r.text << " not raised for length " << r.len;
        } catch (const EHeaderError& e) {
            EXPECT_STREQ(e.what(), r.text);
        }
        EXPECT_EQ(h.Data(), before) << r.text;
    }
}

TEST(THeader, BodyLenRangeAndReader)
{
    THeader h;
    h.setBodyLen(99999);
    EXPECT_EQ(h.Data().right(5), "99999");
    // The field holds five digits, so 0 to 99999 is the range. The numbers on either side are
    // refused and the earlier 99999 stays.
    for (int bad : {-1, 100000}) {
        EXPECT_THROW(h.setBodyLen(bad), EHeaderError) << bad;
        EXPECT_EQ(h.Data().size(), 62);
        EXPECT_EQ(h.BodyLen(), 99999);
    }
    h.setData(QString(62, QLatin1Char(' ')));
    EXPECT_THROW(h.BodyLen(), EHeaderError);
    // 57 blanks put the text in the last five places, where the body length sits.
    h.setData(QString(57, QLatin1Char(' ')) + "00x12");
    try {
        h.BodyLen();
        ADD_FAILURE() << "no exception";
    } catch (const EHeaderError& e) {
        EXPECT_EQ(e.text(), "'00x12' is not a valid integer value");
    }
}

TEST(THeader, ReplyHeaderIsStoredUnchanged)
{
    const QString reply = QStringLiteral("QK00000042999ABCDEFGHIJKLMNO") + QString(20, QLatin1Char(' '))
                          + QStringLiteral("201E1234500123");
    ASSERT_EQ(reply.size(), 62);
    THeader h;
    h.setData(reply);
    EXPECT_EQ(h.ReqNo(), "00000042");
    EXPECT_EQ(h.BranchId(), "999");
    EXPECT_EQ(h.AccNo(), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(h.TxId(), "201");
    EXPECT_EQ(h.RetCode(), "E12345");
    EXPECT_EQ(h.BodyLen(), 123);
}

TEST(THeader, BodyLenReadsOnlyBlankPaddedDigits)
{
    enum Want { Reads, RangeError, NotANumber };
    // Digits with blanks before or after them are read. A sign, or a blank between digits, gives
    // the range error, even for "-0001". An all-blank field or one with another character is not a
    // number, and that wins over a sign, as in "-12x ".
    const struct Row {
        const char* field;
        Want want;
        int value;
    } rows[] = {
        {"00123", Reads, 123},    {"  123", Reads, 123},    {"123  ", Reads, 123},    {"00000", Reads, 0},
        {"99999", Reads, 99999},  {"-9999", RangeError, 0}, {"-0001", RangeError, 0}, {"+0123", RangeError, 0},
        {" +123", RangeError, 0}, {"12-34", RangeError, 0}, {"1 234", RangeError, 0}, {"12  3", RangeError, 0},
        {"    -", RangeError, 0}, {"     ", NotANumber, 0}, {"00x12", NotANumber, 0}, {"-12x ", NotANumber, 0},
    };
    for (const Row& r : rows) {
        THeader h;
        h.setData(QString(57, QLatin1Char(' ')) + QString::fromLatin1(r.field));
        switch (r.want) {
        case Reads: EXPECT_EQ(h.BodyLen(), r.value) << r.field; break;
        case RangeError:
            try {
                h.BodyLen();
                ADD_FAILURE() << r.field << " read";
            } catch (const EHeaderError& e) {
                EXPECT_STREQ(e.what(), "Error BodyLen range!") << r.field;
            }
            break;
        case NotANumber: EXPECT_THROW(h.BodyLen(), EHeaderError) << r.field; break;
        }
    }
}

TEST(THeader, BodyLenErrorTextShowsControlsEscaped)
{
    THeader h;
    // The five characters are a zero, a carriage return, a line feed, the byte 1 and a z. The
    // message must show the controls as visible escapes, which keeps it on one line.
    h.setData(QString(57, QLatin1Char(' ')) + QStringLiteral("0\r\n\x01z"));
    try {
        h.BodyLen();
        FAIL() << "read";
    } catch (const EHeaderError& e) {
        EXPECT_STREQ(e.what(), "'0\\r\\n\\x01z' is not a valid integer value");
    }
}
