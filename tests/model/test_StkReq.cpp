/*
 * Builds stock orders in a test environment and compares the request messages they give with bytes
 * and text written out by hand. The helpers at the top make an order from one set of defaults,
 * compose the expected 62-byte header and add the framing bytes, so a test states little more than
 * what differs from those defaults. Forms 101, 102 and 141 are compared as fixed-width bytes, 501
 * and 502 as tagged text. The last two tests pass finished messages through ReqMsgForLog, which
 * has to mask the password and leave the rest as it was.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>
#include "common/AnsiCodec.h"
#include "common/Header.h"
#include "model/wire/StkOdrReq.h"
#include "tests/support/model/test_StkReqEnv.h"

namespace {

// Defaults for one ordinary order; a test overrides the fields it is about. forcePw ends up in the
// header's password field, forceLevel in the FORCE text that closes the body, and comp and
// tranType in the last bytes of form 141.
struct NewOdrArgs {
    QString seq = "00000001";
    QString stkId = "2330";
    QString type = "0";
    TRound round = pNormal;
    TBS bs = bsBuy;
    int qty = 5;
    Currency price = Currency::fromDouble(512.5);
    QString forcePw;
    int forceLevel = 0;
    TOdrLimit limit = olROD;
    TMktPriceType priceType = mtLimit;
    QString comp;
    QString tranType;
};

std::unique_ptr<TOdr> Make(TAcc* acc, const NewOdrArgs& a)
{
    // CreateNewOdr hands back a raw pointer, wrapped here at once so the order is freed with the
    // test's handle.
    return std::unique_ptr<TOdr>(TOdr::CreateNewOdr(a.seq, acc, a.stkId, OTypes().FindOTypesById(a.type), a.round, a.bs,
                                                    a.qty, a.price, a.forcePw, a.forceLevel, a.limit, a.priceType,
                                                    nullptr, a.comp, a.tranType));
}

// The widths add up to 2 + 8 + 3 + 15 + 20 + 3 + 6 + 5 = 62 bytes. leftJustified pads but does not
// cut, so an overlong argument would shift the fields after it; tx and len go in as given and must
// already have 3 and 5 characters.
QByteArray Header(const char* reqNo, const char* pw, const char* tx, const char* len)
{
    return QByteArray("QK") + QByteArray(reqNo).leftJustified(8, ' ') + "9A9"
           + QByteArray("0012345").leftJustified(15, ' ') + QByteArray(pw).leftJustified(20, ' ') + tx + "000000" + len;
}

// One byte in front and two behind, the same three bytes the 141 test cuts off again.
QByteArray Framed(const QByteArray& text) { return "\x02" + text + "\x03\n"; }

const QByteArray kIp = QByteArray("192.168.10.20").leftJustified(15, ' ');
const QByteArray kNoForce(10, ' ');

} // namespace

TEST(StkReq, NewOrder101Bodies)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    struct Case {
        const char* name;
        NewOdrArgs args;
        QByteArray body;
    };
    // 101 sends seven blanks as the price of an after-hours order although the order holds 512.5;
    // the 102 test expects the price to be sent for the same round.
    NewOdrArgs after;
    after.round = pAfter;
    NewOdrArgs cut;
    // 10.129 is 1012.9 in hundredths and goes out as 0001012; rounding would give 0001013.
    cut.price = Currency::fromDouble(10.129);
    cut.bs = bsSell;
    cut.type = "3";
    NewOdrArgs forced;
    forced.forcePw = "pw1";
    forced.forceLevel = 2;
    // clang-format off
    const Case cases[] = {
        {"regular", NewOdrArgs{}, "20240305" "2330  " "1B00" "0051250" "0005" + kIp + kNoForce},
        {"after-hours", after, "20240305" "2330  " "2B00" "       " "0005" + kIp + kNoForce},
        {"price truncated", cut, "20240305" "2330  " "1S30" "0001012" "0005" + kIp + kNoForce},
        {"forced", forced, "20240305" "2330  " "1B00" "0051250" "0005" + kIp + "FORCE2    "},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto o = Make(acc, c.args);
        const QByteArray frame = o->Get101ReqMsg();
        // Checks the table itself: 8 + 6 + 4 + 7 + 4 + 15 + 10 = 54, the length the header
        // announces. A mistyped row fails here by name.
        ASSERT_EQ(c.body.size(), 54) << c.name;
        // The temporary from toLatin1 lives to the end of the full expression, long enough for
        // Header to copy its bytes.
        EXPECT_EQ(frame, Framed(Header("00000001", c.args.forcePw.toLatin1().constData(), "101", "00054") + c.body))
            << c.name;
    }
}

TEST(StkReq, Request141KeepsItsDeclaredLength)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    // tail is the last 5 bytes of the body, 4 for comp and 1 for tranType. comp is limited by
    // bytes, not characters: an A and two 2-byte characters make 5, so the second of them is
    // dropped whole and a blank fills the fourth byte.
    struct Case {
        QString comp;
        QString tranType;
        QByteArray tail;
    };
    const Case cases[] = {
        {QStringLiteral("台積電"), QString(),
         ToAnsi(QStringLiteral("台積")) + " "},                                    // cut at 4 bytes; empty type a blank
        {QStringLiteral("A台積"), "X", "A" + ToAnsi(QStringLiteral("台")) + " X"}, // no half character
        {QString(), QString(), QByteArray(5, ' ')},
        {"AB", "YZ", "AB  Y"},
    };
    for (const auto& c : cases) {
        NewOdrArgs args;
        args.qty = 1234;
        args.comp = c.comp;
        args.tranType = c.tranType;
        auto o = Make(acc, args);
        const QByteArray frame = o->Get141ReqMsg();
        // Drops the start byte, the 62 header bytes and the two end bytes. That leaves 58 fixed
        // bytes and the 5-byte tail, 63 in all.
        const QByteArray body = frame.mid(1 + 62, frame.size() - 1 - 62 - 2);
        ASSERT_EQ(body.size(), 63) << c.comp.toStdString();
        EXPECT_EQ(frame.mid(1, 62), Header("00000001", "", "141", "00063"));
        EXPECT_EQ(body, "20240305"
                        "2330  "
                        "1B00"
                        "0051250"
                        "00001234"
                            + kIp + kNoForce + c.tail);
    }
}

TEST(StkReq, Change102)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    NewOdrArgs args;
    args.round = pAfter;
    auto o = Make(acc, args);
    o->SetAckNo("B1234");
    // The header takes the request number passed here, not the order's own 00000001.
    const QByteArray frame = o->Get102ReqMsg("C0000009", "0002");
    const QByteArray body = "20240305"
                            "2"
                            "B1234     "
                            "2330  "
                            "2B00"
                            "0051250"
                            "0002"
                            + kIp + QByteArray(10, ' ');
    ASSERT_EQ(body.size(), 65);
    EXPECT_EQ(frame, Framed(Header("C0000009", "", "102", "00065") + body));
}

// Header fields raise EHeaderError: 9 characters for the 8-character request number, 2 for the
// 3-character branch. Body fields raise ERequestError: 10000 in a 4-digit quantity, and a price of
// 100000, which is 8 digits in hundredths where 7 fit.
TEST(StkReq, HeaderLimitsStillApply)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    NewOdrArgs args;
    args.seq = "123456789";
    auto o = Make(acc, args);
    EXPECT_THROW(o->Get101ReqMsg(), EHeaderError);
    NewOdrArgs big;
    big.qty = 10000;
    EXPECT_THROW(Make(acc, big)->Get101ReqMsg(), ERequestError);
    // Form 141 has 8 digits for the quantity, so the same order goes through.
    EXPECT_NO_THROW(Make(acc, big)->Get141ReqMsg());
    big.qty = 5;
    big.price = Currency(100000);
    EXPECT_THROW(Make(acc, big)->Get101ReqMsg(), ERequestError);
    TAcc* bad = env.NewAcc("9A", "0012345");
    auto p = Make(bad, NewOdrArgs{});
    EXPECT_THROW(p->Get141ReqMsg(), EHeaderError);
}

TEST(StkReq, Xml501And502)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    NewOdrArgs args;
    args.limit = olIOC;
    auto o = Make(acc, args);
    // ord_date is 20240306 here while the fixed-width forms carry 20240305, so the two kinds of
    // message must not share one date source.
    EXPECT_EQ(o->Get501ReqMsg(),
              QStringLiteral("\x02<req sys_code='ZW' request_no='00000001' gate_func='501' branch_id='9A9' "
                             "cust_id='0012345' cust_pass='' sales='' od_price='512.5' cust_data='192.168.10.20' "
                             "od_qty='5' apcode='1' buysell='B' trade='0' ord_date='20240306' stock_no='2330' "
                             "price_flag='0' bs_flag='I' recv_data='' />\x03\n"));

    // From here on sys_code reads QK instead of ZW. The flag counts when the message is built, not
    // when the order is made: o is older than this change, yet its 502 below says QK.
    External = false;
    NewOdrArgs after;
    after.round = pAfter;
    after.priceType = mtMktPrice;
    after.forcePw = "a'b";
    after.forceLevel = 1;
    after.price = Currency(100);
    auto a = Make(acc, after);
    const QString x = a->Get501ReqMsg();
    EXPECT_TRUE(x.contains("sys_code='QK'"));
    EXPECT_TRUE(x.contains("od_price=''"));
    EXPECT_TRUE(x.contains("price_flag='4'"));
    EXPECT_TRUE(x.contains("recv_data='FORCE1    '"));
    EXPECT_TRUE(x.contains("cust_pass='a&apos;b'"));

    o->SetAckNo("A0001");
    // The quantity text 0003 comes out as od_qty 3, without its leading zeros.
    EXPECT_EQ(o->Get502ReqMsg("C0000001", "0003"),
              QStringLiteral("\x02<req sys_code='QK' request_no='C0000001' gate_func='502' branch_id='9A9' "
                             "cust_id='0012345' cust_pass='' sales='' od_price='512.5' cust_data='192.168.10.20' "
                             "trade='0' ord_date='20240306' ord_type='2' ordno='A0001' stock_no='2330' apcode='1' "
                             "buysell='B' price_flag='0' od_qty='3' />\x03\n"));
}

TEST(StkReq, LogFormMasksTheForcePassword)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    NewOdrArgs args;
    args.forcePw = "secret99";
    args.forceLevel = 1;
    auto o = Make(acc, args);
    const QByteArray frame = o->Get101ReqMsg();
    ASSERT_TRUE(frame.contains("secret99"));
    const QByteArray logged = ReqMsgForLog(frame);
    EXPECT_FALSE(logged.contains("secret99"));
    EXPECT_EQ(logged.size(), frame.size());
    // Byte 29 is 1 + 2 + 8 + 3 + 15, the start of the password field. All 20 bytes become stars,
    // blanks included, so the log does not tell the password's length.
    EXPECT_EQ(logged.mid(29, 20), QByteArray(20, '*'));
    EXPECT_EQ(logged.left(29), frame.left(29));
    EXPECT_EQ(logged.mid(49), frame.mid(49));
    // An order without force password is masked the same way.
    auto plain = Make(acc, NewOdrArgs{});
    EXPECT_EQ(ReqMsgForLog(plain->Get141ReqMsg()).mid(29, 20), QByteArray(20, '*'));

    const QString xml = o->Get501ReqMsg();
    ASSERT_TRUE(xml.contains("secret99"));
    const QString xmlLogged = ReqMsgForLog(xml);
    EXPECT_FALSE(xmlLogged.contains("secret99"));
    // In tagged text the value becomes four stars whatever its length, so this message may change
    // size, unlike the fixed-width one.
    EXPECT_TRUE(xmlLogged.contains("cust_pass='****'"));
    EXPECT_FALSE(ReqMsgForLog(ToAnsi(xml)).contains("secret99"));
}

TEST(ReqMsgForLog, PasswordValuesMaskedAsThePatternFindsThem)
{
    // Every quoted cust_pass value, as cust_pass=(['"])[^'"]*\1 finds them,
    // in text and in ASCII bytes alike.
    static const QRegularExpression pattern(QStringLiteral("cust_pass=(['\"])[^'\"]*\\1"));
    // The regular expression supplies the expected text, so ReqMsgForLog has to agree with it in
    // the odd cases too: an empty value is masked, a line break counts as part of a value, and a
    // value without quotes or without its closing quote is no match.
    const QStringList texts = {
        QStringLiteral("<req cust_pass='' sales='x'/>"),
        QStringLiteral("<req cust_pass='abc' a='1' cust_pass=\"d'e\" />"),
        QStringLiteral("<req cust_pass='ab\"c' cust_pass='ok'/>"),
        QStringLiteral("<req cust_pass=abc cust_pass='x"),
        QStringLiteral("cust_pass=cust_pass='1'cust_pass=\"2\""),
        QStringLiteral("<req cust_pass='\n\t'/>"),
        QStringLiteral("<req cust_pass="),
    };
    for (const QString& text : texts) {
        QString expected = text;
        // The backreference restores the kind of quote that was found, so single and double quotes
        // both survive the masking.
        expected.replace(pattern, QStringLiteral("cust_pass=\\1****\\1"));
        EXPECT_EQ(ReqMsgForLog(text), expected) << text.toStdString();
        EXPECT_EQ(ReqMsgForLog(text.toLatin1()), expected.toLatin1()) << text.toStdString();
    }
}
