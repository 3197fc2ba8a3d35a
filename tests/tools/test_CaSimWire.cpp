// The certificate server simulator's codec: requests read within their
// limits, and each verification form read back to the text that was signed
// however the text is escaped.
#include <gtest/gtest.h>

#include "tools/casim/CaSimWire.h"

using namespace casim;

TEST(CaSimWire, ARequestIsReadWhenWholeAndRefusedBeyondItsLimits)
{
    Request r;
    const std::string post = "POST /dwq/status HTTP/1.1\r\nHost: x\r\ncontent-length: 17\r\n\r\nuserid=A123456789";
    // Each proper prefix, the empty one included, must ask for more bytes: cuts inside the head as
    // well as cuts that leave fewer than the 17 body bytes announced. The lower-case header name
    // also shows that names match in either case.
    for (std::size_t cut = 0; cut < post.size(); ++cut)
        EXPECT_EQ(ParseRequest(post.substr(0, cut), r), Parse::Incomplete) << cut;
    ASSERT_EQ(ParseRequest(post, r), Parse::Done);
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Path, "/dwq/status");
    EXPECT_EQ(r.Body, "userid=A123456789");

    // With no length header the request ends at the blank line. The first question mark splits
    // path from query; a later one belongs to the query.
    ASSERT_EQ(ParseRequest("GET /a/b?x=1?y HTTP/1.1\r\n\r\n", r), Parse::Done);
    EXPECT_EQ(r.Path, "/a/b");
    EXPECT_EQ(r.Query, "x=1?y");

    // These are refused on the head alone: a length of 70000 is Bad before any body byte arrives.
    // The last case has no blank line at all, so without the head limit it would stay Incomplete
    // however much was sent.
    struct Case {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"body too long", "POST / HTTP/1.1\r\nContent-Length: 70000\r\n\r\n"},
        {"length not a number", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n"},
        {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"},
        {"no version", "GET /\r\n\r\n"},
        {"not a path", "GET http://x/ HTTP/1.1\r\n\r\n"},
        {"header without colon", "GET / HTTP/1.1\r\nbroken\r\n\r\n"},
        {"head without end", "GET / HTTP/1.1\r\n" + std::string(kMaxHead + 1, 'a')},
    };
    for (const Case& c : bad) EXPECT_EQ(ParseRequest(c.bytes, r), Parse::Bad) << c.name;
}

TEST(CaSimWire, TheLibraryFormsTextRunsToTheLastSignatureField)
{
    LibraryForm f;
    // Q7 occurs twice, and only the last one is the signature field. The earlier one stays in the
    // text, which is then percent-decoded to UTF-8 bytes.
    ASSERT_TRUE(ReadLibrary("branch=098%7Cacc=7654321&Q7=x%7C%E7%8E%8B&Q7=00ff&Q8=MD5&Q9=1a2b&idno=A123456789"
                            "&cutype=S&sid=TOVEN&certformat=NBCA&certunit=ekey",
                            f));
    EXPECT_EQ(f.Text, "branch=098|acc=7654321&Q7=x|\xE7\x8E\x8B");
    EXPECT_EQ(f.Q7, "00ff");
    EXPECT_EQ(f.Q8, "MD5");
    EXPECT_EQ(f.Q9, "1a2b");
    EXPECT_EQ(f.IdNo, "A123456789");
    EXPECT_FALSE(ReadLibrary("login=A123456789&Q8=MD5", f));
    // A "+" of the text is a "+": only the signature of control mode takes it for a blank.
    ASSERT_TRUE(ReadLibrary("a+b&Q7=00", f));
    EXPECT_EQ(f.Text, "a+b");
}

TEST(CaSimWire, TheControlFormsDataMayHoldItsOwnSeparators)
{
    ControlForm f;
    // The data holds an "&sn=" of its own, so it runs up to the last one: sn is 01A2B3, not 2. In
    // p1sign a plus becomes a blank and %2B a plus, while the plus in the data stays.
    ASSERT_TRUE(ReadControl("pid=A123456789&data=acc=1&sn=2|x+y&sn=01A2B3&p1sign=QU+J%2BD%3D%3D&loginip=10.1.2.3", f));
    EXPECT_EQ(f.Pid, "A123456789");
    EXPECT_EQ(f.Data, "acc=1&sn=2|x+y");
    EXPECT_EQ(f.Sn, "01A2B3");
    EXPECT_EQ(f.P1Sign, "QU J+D==");
    EXPECT_EQ(f.LoginIp, "10.1.2.3");
    // Each query lacks something required: pid, data, the sn and p1sign pair, then loginip.
    for (const char* q : {"data=x&sn=1&p1sign=2&loginip=3", "pid=1&sn=1&p1sign=2&loginip=3", "pid=1&data=2&loginip=3",
                          "pid=1&data=2&sn=3&p1sign=4"})
        EXPECT_FALSE(ReadControl(q, f)) << q;
}

TEST(CaSimWire, TheSecondBrokersFormAndBase64)
{
    BrokerForm f;
    // The value keeps its own equal signs, since only the first one parts name from value.
    ASSERT_TRUE(ReadBroker("txncode=WENLO-LOGIN&signature=QUJD%2BRA==&customerid=A123456789", f));
    EXPECT_EQ(f.TxnCode, "WENLO-LOGIN");
    EXPECT_EQ(f.Signature, "QUJD+RA==");
    EXPECT_EQ(f.CustomerId, "A123456789");
    EXPECT_FALSE(ReadBroker("txncode=WENLO&customerid=A1", f));

    std::vector<uint8_t> out;
    // Line breaks between groups are skipped: QUJD gives ABC and RA== gives D.
    ASSERT_TRUE(FromBase64("QUJD\r\nRA==", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "ABCD");
    EXPECT_FALSE(FromBase64("QU*D", out));
    EXPECT_FALSE(FromBase64("QQ==QQ==", out)) << "data after the padding";
    ASSERT_TRUE(FromHex("00fF", out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0xFF}));
    // One text has a character that is no hex digit, the other an odd number of digits.
    EXPECT_FALSE(FromHex("0g", out));
    EXPECT_FALSE(FromHex("abc", out));
}

TEST(CaSimWire, TextsBecomeUtf16AndTranscriptLines)
{
    // The last character lies beyond U+FFFF and becomes a surrogate pair, so three characters give
    // four units.
    EXPECT_EQ(Utf8ToUtf16("a\xE7\x8E\x8B\xF0\x9F\x98\x80"), (std::u16string{u'a', 0x738B, 0xD83D, 0xDE00}));
    // A three-byte character cut after two bytes gives one replacement character, not one per
    // byte.
    EXPECT_EQ(Utf8ToUtf16("\xE7\x8E"), std::u16string(1, char16_t(0xFFFD)));
    // The backslash is doubled so that an escaped line break cannot be confused with the same
    // characters in the text.
    EXPECT_EQ(OneLine("a\nb\\c"), "a\\x0Ab\\\\c");
    // A percent sign without two hex digits after it stays as it is, also at the end of the text.
    EXPECT_EQ(PercentDecode("%4g%41%", false), "%4gA%");
}
