// Derivative requests: golden bytes of every fixed-width and XML request, the
// "ord" element, the sign texts and the send-step refusals.
#include "tests/support/model/test_XReqKit.h"

using namespace xreqkit;

namespace {

// Adjacent string constants hold the frame marks: byte 0x02 opens a request, byte 0x03 and a line
// feed close it. The XML requests use the same three marks, added there as QChar values.
const QByteArray kSTX("\x02");
const QByteArray kEnd("\x03\n");
// Eight characters of address and seven blanks make the fixed 15-byte field. The XML requests
// carry the same address without padding, as cust_data.
const QByteArray kIP15("10.1.2.3       ");
// Spells an unused or padding field by its width, so that the expected bodies show where each
// field ends. The padding is blanks (0x20), not zero bytes.
QByteArray B(int n) { return QByteArray(n, ' '); }

// Header of account F01/0012345: request number, function, body length.
QByteArray Head(const char* reqNo, const char* func, const char* bodyLen)
{
    // The widths are 2 + 8 + 3 + 15 + 20 + 3 + 6 + 5, so the header takes 62 bytes when reqNo has
    // eight characters, func three and bodyLen five. Nothing here checks those lengths. The body
    // length is passed in as text rather than counted, which means a builder that states a wrong
    // length fails the comparison.
    return "QK" + QByteArray(reqNo) + "F01" + QByteArray("0012345").leftJustified(15, ' ') + B(20) + QByteArray(func)
           + "000000" + QByteArray(bodyLen);
}

// Joins the parts only. The caller must keep the length written in head in step with the size of
// body.
QByteArray Frame(const QByteArray& head, const QByteArray& body) { return kSTX + head + body + kEnd; }

// %1 takes the request number and %2 the function. The text ends in a blank because the first
// attribute of the body follows it directly. Unlike the fixed-width header, the account number is
// not padded here.
const char* const kReqHead851 =
    "<req sys_code='ZW' request_no='%1' gate_func='%2' branch_id='F01' cust_id='0012345' cust_pass='' sales='S01' ";

} // namespace

// Adds nothing to XReqTest. The accounts, contracts and settings that the tests use without
// declaring them come from that base and the included kit.
class XReqRequests : public XReqTest {};

// Each case pins one choice in the body. Open codes 0, 1, 2 and 3 become blank, O, C and T, while
// 7 stays 7. Limit, market and range market give type 0, 1 and 2. Futures leave the 12-byte strike
// blank and put F in the call/put byte; the two-leg option sends zeros for the month and blanks
// for both strike and call/put.
TEST_F(XReqRequests, Request201GoldenBytes)
{
    // Prices are given as text and turned into Currency by Cur, so that a case can name a fraction
    // or a negative price exactly as it is written.
    auto ftr = [&](const char* oc, TBS bs, TFtr* f, int qty, const char* price, bool dayTrade, TMktPriceType mt,
                   TOdrLimit ol) {
        // Keep takes over the new order and hands back a plain pointer, which stays usable after
        // the lambda returns. The case table relies on this, since it stores only pointers.
        return Keep(TXOdr::CreateNewFtrOdr(QString::fromLatin1(oc), QStringLiteral("87401001"), &acc, bs, f, qty,
                                           Cur(price), dayTrade, mt, ol));
    };
    // A spread is built from two single contracts and must be marked as a two-leg one by hand. The
    // request then names it whole, as TXFA6/B6 in the 20-byte contract field, and leaves the
    // 6-byte month blank.
    auto made = std::make_unique<TFtr>(txA6, txB6);
    made->isFtr2 = true;
    // The list takes ownership, so made is empty after this call and only the returned pointer may
    // be used.
    TFtr* spread = Ftr2List->AddFtr(std::move(made));

    // clang-format off
    struct Case { const char* name; TXOdr* odr; QByteArray body; } cases[] = {
        {"limit buy 3 at 16500.5", ftr("0", bsBuy, txA6, 3, "16500.5", false, mtLimit, olROD),
         "TIM" "B" "FITX" + B(16) + "202601" + B(12) + "F" "0003" "0" "00165005000" "0" "R" " " + B(8) + kIP15 + B(10)},
        {"spread at -12", ftr("1", bsSell, spread, 1, "-12", false, mtLimit, olFOK),
         "TIM" "S" "TXFA6/B6" + B(12) + B(6) + B(12) + "F" "0001" "-" "00000120000" "0" "F" "O" + B(8) + kIP15 + B(10)},
        {"market", ftr("2", bsSell, txA6, 10, "0", false, mtMktPrice, olIOC),
         "TIM" "S" "FITX" + B(16) + "202601" + B(12) + "F" "0010" "0" "00000000000" "1" "I" "C" + B(8) + kIP15 + B(10)},
        {"range market, no time in force", ftr("3", bsBuy, txA6, 1, "0", false, mtScope, olNone),
         "TIM" "B" "FITX" + B(16) + "202601" + B(12) + "F" "0001" "0" "00000000000" "2" "R" "T" + B(8) + kIP15 + B(10)},
        {"day trade overrides open code 1", ftr("1", bsBuy, txA6, 1, "16500", true, mtLimit, olROD),
         "TIM" "B" "FITX" + B(16) + "202601" + B(12) + "F" "0001" "0" "00165000000" "0" "R" "T" + B(8) + kIP15 + B(10)},
        {"open code 7 has its own letter", ftr("7", bsSell, txA6, 1, "16500", false, mtLimit, olROD),
         "TIM" "S" "FITX" + B(16) + "202601" + B(12) + "F" "0001" "0" "00165000000" "0" "R" "7" + B(8) + kIP15 + B(10)},
        {"option", Keep(TXOdr::CreateNewOptOdr(QStringLiteral("2"), QStringLiteral("87401001"), &acc, bsBuy, c16500, 2,
                                               Cur("155"), olIOC, mtLimit)),
         "TIM" "B" "TXO" + B(17) + "202601" "000165000000" "C" "0002" "0" "00001550000" "0" "I" "C" + B(8) + kIP15 + B(10)},
        {"put", Keep(TXOdr::CreateNewOptOdr(QStringLiteral("1"), QStringLiteral("87401001"), &acc, bsSell, p16500, 1,
                                            Cur("98.5"), olROD, mtLimit)),
         "TIM" "S" "TXO" + B(17) + "202601" "000165000000" "P" "0001" "0" "00000985000" "0" "R" "O" + B(8) + kIP15 + B(10)},
        {"two-leg option", Keep(TXOdr::CreateNewOpt2Odr(QStringLiteral("87401001"), &acc,
                                                        QStringLiteral("TXO16500A6/16600A6"), bsBuy, bsBuy, bsSell,
                                                        c16500, c16600, 1, Cur("30"), olROD, mtLimit)),
         "TIM" "B" "TXO16500A6/16600A6  " "000000" + B(12) + " " "0001" "0" "00000300000" "0" "R" " " + B(8) + kIP15 + B(10)},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Checks the hand-written expectation before the builder. For the first case the fields
        // are 3+1+20+6+12+1+4+1+11+1+1+1+8+15+10 = 95. A miscounted blank in the table is then
        // reported as such, and stops the test, instead of looking like a builder error.
        ASSERT_EQ(c.body.size(), 95) << c.name;
        const QByteArray got = Get201ReqMsg(*c.odr);
        // Prices carry four implied decimals in eleven digits behind a separate sign byte: 16500.5
        // becomes 0 and 00165005000, and -12 becomes - and 00000120000. Strikes use the same scale
        // in twelve digits, so 16500 is 000165000000.
        EXPECT_EQ(got, Frame(Head("87401001", "201", "00095"), c.body)) << c.name;
        // A zero byte would mean that a field was filled from an unset character or buffer instead
        // of with blanks.
        EXPECT_FALSE(got.contains('\0')) << c.name;
        // The entry check and the builder must agree: an order that can be built must not be
        // refused beforehand. The next test holds the opposite side.
        EXPECT_TRUE(XOdrEntryRefusal(*c.odr).isEmpty()) << c.name;
    }
}

TEST_F(XReqRequests, Request201RefusesWhatItCannotCarry)
{
    auto make = [&](const char* oc, TMktPriceType mt) {
        return Keep(TXOdr::CreateNewFtrOdr(QString::fromLatin1(oc), QStringLiteral("87401001"), &acc, bsBuy, txA6, 1,
                                           Currency(16500), false, mt, olROD));
    };
    // Both stop types and open code 5 have no place in the domestic request. They must be caught
    // twice, by the entry check that gives a reason and by the builder that throws, so that
    // skipping the first still sends nothing.
    for (TXOdr* o : {make("0", mtLossLimit), make("0", mtLossMktPrice), make("5", mtLimit)}) {
        EXPECT_FALSE(XOdrEntryRefusal(*o).isEmpty());
        EXPECT_THROW(Get201ReqMsg(*o), EXOdrReqError);
    }
    // The quantity field is four digits wide, which makes 9999 the largest value it can hold.
    // 10000 must throw rather than be cut or push the later fields along.
    TXOdr* big = Keep(TXOdr::CreateNewFtrOdr(QStringLiteral("0"), QStringLiteral("87401001"), &acc, bsBuy, txA6, 10000,
                                             Currency(16500), false, mtLimit, olROD));
    EXPECT_THROW(Get201ReqMsg(*big), EXOdrReqError); // quantity past four digits
    TXOdr* bare = Keep(std::make_unique<TXOdr>());
    // The type alone says option here. With no quote set, there is no strike, month or call/put to
    // fill the body from.
    bare->SetXOdrType(xotO);
    bare->SetXAcc(&acc);
    EXPECT_THROW(Get201ReqMsg(*bare), EXOdrReqError); // an option order without its option
}

TEST_F(XReqRequests, ChangeRequestsGoldenBytes)
{
    // The order supplies the account and acknowledged number, while request number, quantity,
    // price and time in force come in as arguments. One order can therefore serve all four
    // requests below.
    TXOdr* o = Keep(TXOdr::CreateNewFtrOdr(QStringLiteral("0"), QStringLiteral("87401001"), &acc, bsBuy, txA6, 3,
                                           Cur("16500.5"), false, mtLimit, olROD));
    o->SetAckNo(QStringLiteral("A1234"));
    // The body is 10 + 1 + 4 + 1 + 15 = 31 bytes, with the acknowledged number padded to ten.
    // Quantity 0000 sets the flag before it to 0.
    EXPECT_EQ(Get202ReqMsg(*o, QStringLiteral("87401002"), QStringLiteral("0000")),
              Frame(Head("87401002", "202", "00031"), "A1234     "
                                                      "0"
                                                      "0000"
                                                      "2" + kIP15));
    // Any difference from the request above, apart from its number, comes from the quantity: 0002
    // turns the flag to 1.
    EXPECT_EQ(Get202ReqMsg(*o, QStringLiteral("87401003"), QStringLiteral("0002")),
              Frame(Head("87401003", "202", "00031"), "A1234     "
                                                      "1"
                                                      "0002"
                                                      "2" + kIP15));
    // The price sent is the argument 16490.5, as 00164905000, and not the order's own 16500.5. The
    // body is 10 + 1 + 1 + 1 + 11 + 1 + 15 = 40 bytes.
    EXPECT_EQ(Get205RegMsg(*o, QStringLiteral("87401004"), QStringLiteral("0"), QStringLiteral("R"), Cur("16490.5")),
              Frame(Head("87401004", "205", "00040"), "A1234     "
                                                      "0"
                                                      "R"
                                                      "0"
                                                      "00164905000"
                                                      "2" + kIP15));
    EXPECT_EQ(Get205RegMsg(*o, QStringLiteral("87401005"), QStringLiteral("0"), QStringLiteral("I"), Cur("-3")),
              Frame(Head("87401005", "205", "00040"), "A1234     "
                                                      "0"
                                                      "I"
                                                      "-"
                                                      "00000030000"
                                                      "2" + kIP15));
}

TEST_F(XReqRequests, QuoteRequestsGoldenBytes)
{
    // The factory takes price before quantity for each side, but the request puts quantity first:
    // 0002 and 000001550000 for the bid, then 0003 and 000001600000 for the ask. Quote prices have
    // twelve digits and no sign byte, and the contract field is 7 bytes wide instead of the 20 of
    // an order.
    TXOdr* q = Keep(TXOdr::CreateNewOptMOdr(QStringLiteral("87401006"), &acc, c16500, Cur("155"), 2, Cur("160"), 3,
                                            QStringLiteral("Q")));
    // clang-format off
    EXPECT_EQ(Get203ReqMsg(*q),
              Frame(Head("87401006", "203", "00087"), "TIM" "TXO    " "202601" "000165000000" "C" "0002" "000001550000"
                                                      "0003" "000001600000" "Q" + B(15) + B(10)));
    // clang-format on
    TXOdr* f = Keep(TXOdr::CreateNewFtrMOdr(QStringLiteral("87401007"), &acc, txA6, Cur("16500"), 1, Cur("16502"), 1,
                                            QStringLiteral("R")));
    // clang-format off
    EXPECT_EQ(Get203ReqMsg(*f),
              Frame(Head("87401007", "203", "00087"), "TIM" "FITX   " "202601" + B(12) + "F" "0001" "000165000000"
                                                      "0001" "000165020000" "R" + B(15) + B(10)));
    // clang-format on
    TXOdr* wide = Keep(TXOdr::CreateNewFtrMOdr(QStringLiteral("87401010"), &acc, txA6, Cur("16500"), 1,
                                               Cur("100000000"), 1, QStringLiteral("R")));
    // With four implied decimals, 100000000 becomes 1000000000000, which has thirteen digits.
    EXPECT_THROW(Get203ReqMsg(*wide), EXOdrReqError); // ask price past twelve digits
    q->SetAckNo(QStringLiteral("Q0001"));
    // Two quantities follow the flag, bid then ask. Both are 0000 here, which gives flag 0; the
    // body is 10 + 1 + 4 + 4 + 25 = 44 bytes.
    EXPECT_EQ(Get204ReqMsg(*q, QStringLiteral("87401008"), QStringLiteral("0000"), QStringLiteral("0000")),
              Frame(Head("87401008", "204", "00044"), "Q0001     "
                                                      "0"
                                                      "0000"
                                                      "0000"
                                                          + B(25)));
    // One side above zero is enough for flag 1, even though the other stays 0000.
    EXPECT_EQ(Get204ReqMsg(*q, QStringLiteral("87401009"), QStringLiteral("0001"), QStringLiteral("0000")),
              Frame(Head("87401009", "204", "00044"), "Q0001     "
                                                      "1"
                                                      "0001"
                                                      "0000"
                                                          + B(25)));
}

// Contracts differ in how a price is written. NQ sends one decimal value, while ZN splits it into
// whole part, thousandths and a denominator of 32: 112.005 gives 112, 5 and 32, and a stop of
// 112.5 gives 112, 500 and 32. The stop attributes appear only for the two stop types, and od_flag
// is 1 for limit, 2 for market, 3 for stop market and 4 for stop limit.
TEST_F(XReqRequests, ForeignRequestsGoldenText)
{
    // Quantity is fixed at 2 and the trailing arguments of ExOrder are left at their defaults, so
    // all cases share request number 00000010 and one common head.
    auto ex = [&](TExFtr* f, TBS bs, const char* price, const char* stop, TMktPriceType mt, const char* oc) {
        return ExOrder(f, bs, 2, Cur(price), Cur(stop), mt, oc);
    };
    const QString head = QString::fromLatin1(kReqHead851).arg(QStringLiteral("00000010"), QStringLiteral("851"));
    // Serves the CBT cases only. The NQ case trades on CME and therefore spells out its whole
    // body.
    const QString common = QStringLiteral("trader='A123456789' fcm_no='F000001' cust_data='10.1.2.3' excode='CBT' ");
    struct Case {
        const char* name;
        TXOdr* odr;
        QString body;
    } cases[] = {
        {"decimal future", ex(nq, bsBuy, "16500.25", "0", mtLimit, "1"),
         QStringLiteral(
             "trader='A123456789' fcm_no='F000001' cust_data='10.1.2.3' excode='CME' buysell='B' ftr_id='NQ' "
             "strike_price='' ftr_mth='202603' callput='F' od_price='16500.25' od_flag='1' od_qty='2' "
             "open_code='O' />")},
        {"split price", ex(zn, bsSell, "112.005", "0", mtLimit, "0"),
         common
             + QStringLiteral("buysell='S' ftr_id='ZN' strike_price='' ftr_mth='202603' callput='F' "
                              "od_price='112' od_price1='5' od_price2='32' od_flag='1' od_qty='2' open_code=' ' />")},
        {"market", ex(zn, bsBuy, "0", "0", mtMktPrice, "2"),
         common
             + QStringLiteral("buysell='B' ftr_id='ZN' strike_price='' ftr_mth='202603' callput='F' "
                              "od_price='0' od_price1='0' od_price2='32' od_flag='2' od_qty='2' open_code='C' />")},
        {"stop limit", ex(zn, bsBuy, "112.005", "112.5", mtLossLimit, "3"),
         common
             + QStringLiteral("buysell='B' ftr_id='ZN' strike_price='' ftr_mth='202603' callput='F' "
                              "od_price='112' od_price1='5' od_price2='32' st_price='112' st_price1='500' "
                              "st_price2='32' od_flag='4' od_qty='2' open_code='T' />")},
        {"stop market", ex(zn, bsSell, "0", "111", mtLossMktPrice, "7"),
         common
             + QStringLiteral("buysell='S' ftr_id='ZN' strike_price='' ftr_mth='202603' callput='F' "
                              "od_price='0' od_price1='0' od_price2='32' st_price='111' st_price1='0' "
                              "st_price2='32' od_flag='3' od_qty='2' open_code='7' />")},
    };
    for (const auto& c : cases) {
        const QString got = Get851ReqMsg(*c.odr);
        // Compares the full text, so the order of the attributes and the blanks between them count
        // as well as the values.
        EXPECT_EQ(got, QChar(0x02) + head + c.body + QChar(0x03) + QChar(u'\n')) << c.name;
        EXPECT_FALSE(got.contains(QChar(0))) << c.name;
    }
    // Range market is the reverse of the stop types: the domestic request carries it as type 2,
    // whereas the foreign request has no od_flag for it and must refuse.
    TXOdr* scope = ex(nq, bsBuy, "0", "0", mtScope, "1");
    EXPECT_FALSE(XOdrEntryRefusal(*scope).isEmpty());
    EXPECT_THROW(Get851ReqMsg(*scope), EXOdrReqError);

    // Reuses the decimal-price order from the table, which needs an acknowledged number before it
    // can be changed or cancelled.
    TXOdr* o = cases[0].odr;
    o->SetAckNo(QStringLiteral("B0001"));
    // Builds the expected text of a change request from the same head, this time with the request
    // number passed to the call and not the one stored in the order.
    auto xml = [](const char* reqNo, const char* func, const QString& body) {
        return QChar(0x02) + QString::fromLatin1(kReqHead851).arg(QString::fromLatin1(reqNo), QString::fromLatin1(func))
               + body + QChar(0x03) + QChar(u'\n');
    };
    // Quantity 0000 selects act C, and the value is written as a plain number, 0.
    EXPECT_EQ(Get852ReqMsg(*o, QStringLiteral("00000020"), QStringLiteral("0000")),
              xml("00000020", "852",
                  QStringLiteral("trader='A123456789' ordno='B0001' cust_data='10.1.2.3' act='C' "
                                 "od_qty='0' ord_type='2' />")));
    // A quantity above zero selects act M, and 0002 loses its leading zeros.
    EXPECT_EQ(Get852ReqMsg(*o, QStringLiteral("00000021"), QStringLiteral("0002")),
              xml("00000021", "852",
                  QStringLiteral("trader='A123456789' ordno='B0001' cust_data='10.1.2.3' act='M' "
                                 "od_qty='2' ord_type='2' />")));
    // The new price and bs_flag come from the arguments. A decimal contract needs the single
    // od_price attribute.
    EXPECT_EQ(Get853RegMsg(*o, QStringLiteral("00000022"), QStringLiteral("1"), QStringLiteral("R"), Cur("16490.5")),
              xml("00000022", "853",
                  QStringLiteral("cust_data='10.1.2.3' ordno='B0001' ord_type='2' bs_flag='R' "
                                 "od_price='16490.5' />")));
    o->SetAckNo(QStringLiteral("B'1")); // a peer's value cannot close the attribute
    EXPECT_TRUE(Get852ReqMsg(*o, QStringLiteral("00000024"), QStringLiteral("0000"))
                    .contains(QStringLiteral("ordno='B&apos;1' ")));
    TXOdr* z = cases[1].odr;
    z->SetAckNo(QStringLiteral("B0002"));
    // The split price applies to changes too: 112.015 goes as 112, 15 and 32.
    EXPECT_EQ(Get853RegMsg(*z, QStringLiteral("00000023"), QStringLiteral("0"), QStringLiteral("F"), Cur("112.015")),
              xml("00000023", "853",
                  QStringLiteral("cust_data='10.1.2.3' ordno='B0002' ord_type='2' bs_flag='F' "
                                 "od_price='112' od_price1='15' od_price2='32' />")));
}

TEST_F(XReqRequests, ForeignOptionTakesMonthAndBaseOfItsOption)
{
    // Set up field by field, with no contract month given to the order itself. The 202603 expected
    // below can therefore only come from the option set as its quote.
    TXOdr* o = Keep(std::make_unique<TXOdr>());
    o->isEx = true;
    o->SetXOdrType(xotExO);
    o->SetXAcc(&acc);
    o->SetQuote(nqCall);
    // The exchange and the product are run together in this id, and the request needs them apart:
    // excode CME and ftr_id NQ.
    o->SetId(QStringLiteral("CMENQ"));
    o->SetOdrSeqNo(QStringLiteral("00000011"));
    o->SetQty(1);
    o->SetMktPriceType(mtLimit);
    o->SetPrice(Cur("120.5"));
    o->SetOpenCode(QStringLiteral("1"));
    const QString got = Get851ReqMsg(*o);
    EXPECT_TRUE(got.contains(QStringLiteral("excode='CME' buysell='B' ftr_id='NQ' strike_price='16500' "
                                            "ftr_mth='202603' callput='C' od_price='120.5' od_flag='1' od_qty='1' "
                                            "open_code='O' />")))
        << got.toStdString();

    // A put goes as a put: the order's own call/put is that of a future.
    o->SetQuote(AddExOption("CMENQ", "202603", 16000, 'P'));
    // Only the quote was replaced, so strike and call/put must be read from it on each build and
    // not kept from the first one.
    EXPECT_TRUE(Get851ReqMsg(*o).contains(QStringLiteral("strike_price='16000' ftr_mth='202603' callput='P' ")));
    // Without its option the order cannot say what it buys.
    o->SetQuote(nq);
    EXPECT_FALSE(XOdrEntryRefusal(*o).isEmpty());
    EXPECT_THROW(Get851ReqMsg(*o), EXOdrReqError);
}

TEST_F(XReqRequests, OrdElementOfTheSecondGateway)
{
    // The order number 00000031 must match the last eight characters of net_seqno in lead, which
    // is why lead fits this order only.
    TXOdr* buy = Keep(TXOdr::CreateNewFtrOdr(QStringLiteral("0"), QStringLiteral("00000031"), &acc, bsBuy, txA6, 3,
                                             Cur("16500.5"), false, mtLimit, olROD));
    const QString lead = QStringLiteral("<ord orddate='20260105' ordtime='093000000' fcm_no='F002000' acno='0012345' "
                                        "acnof='7' bhno='6460' ordno='' net_seqno='QK00000020   0000020080200000031' ");
    const QString tail = QStringLiteral("userid='A123456789' source='I' />");
    auto wrap = [](const QString& e) { return QChar(0x02) + e + QChar(0x03) + QChar(u'\n'); };

    // Zero quantity, an empty price and empty codes in the send mean that the order's own values
    // are used: 3, 16500.5, L and R.
    TXOdrNewSend newSend(QStringLiteral("00000031"), QStringLiteral("0"), buy, 0, Currency(), QString(), QString(),
                         false, QString());
    EXPECT_EQ(GetSendXML(newSend),
              wrap(lead
                   + QStringLiteral("exectype='0' excode='T1' bs='B' ftrid1='FITX' ftrmth1='202601' bs1='B' "
                                    "price='16500.5' qty='3' ordtype='L' ordflag='R' opencode='A' ")
                   + tail));
    // A global switch that adds apcode between exectype and excode. It is turned off again
    // straight away so that the later checks see the plain form.
    Newapcode = true;
    EXPECT_TRUE(GetSendXML(newSend).contains(QStringLiteral("exectype='0' apcode='R' excode='T1'")));
    Newapcode = false;

    // A single leg goes on the order's own side.
    TXOdr* sell = Keep(TXOdr::CreateNewOptOdr(QStringLiteral("2"), QStringLiteral("00000032"), &acc, bsSell, c16500, 1,
                                              Cur("155"), olIOC, mtLimit));
    // The last argument becomes the force attribute, placed at the very end. When it is empty, as
    // in the first send, the attribute is left out altogether.
    TXOdrNewSend sellSend(QStringLiteral("00000032"), QStringLiteral("0"), sell, 0, Currency(), QString(), QString(),
                          false, QStringLiteral("Y"));
    const QString s = GetSendXML(sellSend);
    EXPECT_TRUE(s.contains(QStringLiteral("bs='S' ftrid1='TXO' ftrmth1='202601' ftrprc1='16500' callput1='C' bs1='S' "
                                          "price='155' qty='1' ordtype='L' ordflag='I' opencode='C' "
                                          "userid='A123456789' source='I' force='Y' />")))
        << s.toStdString();

    // Price change with a market type: no price attribute; the send's codes.
    TXOdrNewSend chg(QStringLiteral("00000033"), QStringLiteral("M"), buy, 0, Cur("16400"), QStringLiteral("M"),
                     QStringLiteral("I"), false, QString());
    // The send gives 16400, but its type M suppresses the price. The quantity of the send is zero,
    // so the order's 3 still goes out.
    const QString c = GetSendXML(chg);
    EXPECT_FALSE(c.contains(QStringLiteral("price=")));
    EXPECT_TRUE(c.contains(QStringLiteral("bs1='B' qty='3' ordtype='M' ordflag='I' opencode='A'"))) << c.toStdString();
    TXOdrNewSend chgLimit(QStringLiteral("00000034"), QStringLiteral("M"), buy, 0, Cur("16400"), QStringLiteral("L"),
                          QStringLiteral("R"), false, QString());
    // With type L the price of the send, 16400, takes precedence over the order's 16500.5.
    EXPECT_TRUE(GetSendXML(chgLimit).contains(QStringLiteral("price='16400' qty='3' ordtype='L' ordflag='R'")));
    // A reduction carries the send's quantity.
    TXOdrNewSend cut(QStringLiteral("00000035"), QStringLiteral("5"), buy, 2, Currency(), QString(), QString(), false,
                     QString());
    // Here only the quantity is given by the send: 2 replaces the order's 3, while the price and
    // type fall back to the order.
    EXPECT_TRUE(GetSendXML(cut).contains(QStringLiteral("price='16500.5' qty='2' ordtype='L'")));

    // A spread made without leg sides: near leg against the order, far leg with it.
    auto made = std::make_unique<TFtr>(txA6, txB6);
    made->isFtr2 = true;
    TFtr* spread = Ftr2List->AddFtr(std::move(made));
    TXOdr* sp = Keep(TXOdr::CreateNewFtrOdr(QStringLiteral("0"), QStringLiteral("00000036"), &acc, bsBuy, spread, 1,
                                            Cur("12"), false, mtLimit, olROD));
    TXOdrNewSend spSend(QStringLiteral("00000036"), QStringLiteral("0"), sp, 0, Currency(), QString(), QString(), false,
                        QString());
    // The order buys, so the near leg 202601 goes as S and the far leg 202602 as B, while bs keeps
    // the side of the order.
    EXPECT_TRUE(GetSendXML(spSend).contains(QStringLiteral("bs='B' ftrid1='FITX' ftrmth1='202601' bs1='S' "
                                                           "ftrid2='FITX' ftrmth2='202602' bs2='B' price='12'")));
    EnFtrSubacc = true;
    // Changed on the order after newSend was made, and still expected in its text, because the
    // send refers to the order and does not hold a copy.
    buy->Groups = QStringLiteral("G1");
    EXPECT_TRUE(GetSendXML(newSend).endsWith(QStringLiteral("source='I' groups='G1' subacct='' trader='' />\x03\n")));
}

TEST_F(XReqRequests, SignTexts)
{
    TXOdr* f = Keep(TXOdr::CreateNewFtrOdr(QStringLiteral("0"), QStringLiteral("00000041"), &acc, bsBuy, txA6, 3,
                                           Cur("16500.5"), false, mtLimit, olROD));
    // The text is compared whole, clock included, so the test depends on the fixed time 2026-01-05
    // 09:30:00 also seen in orddate and ordtime above.
    EXPECT_EQ(GetNewXOdrCAText(*f), QStringLiteral("branch=098|acc=0012345|trade=FTR-New|FTRId=TXFA6|OdrLimit=ROD|"
                                                   "Qty=3|Price=16500.5|DateTime=20260105-093000"));
    f->SetAckNo(QStringLiteral("A1234"));
    // A change adds AckNo and writes ChgQty exactly as passed, with its four digits, where a new
    // order writes Qty as a plain number.
    EXPECT_EQ(GetChgXOdrCAText(*f, QStringLiteral("0000")),
              QStringLiteral("branch=098|acc=0012345|trade=FTR-Chg|AckNo=A1234|FTRId=TXFA6|OdrLimit=ROD|ChgQty=0000|"
                             "Price=16500.5|DateTime=20260105-093000"));
    TXOdr* o2 = Keep(TXOdr::CreateNewOpt2Odr(QStringLiteral("00000042"), &acc, QStringLiteral("TXO16500A6/16600A6"),
                                             bsBuy, bsBuy, bsSell, c16500, c16600, 1, Cur("30"), olNone, mtLimit));
    // Each leg is named in full with a comma between them, although the order id shortens the
    // second one after the slash. An order without time in force is written as None.
    EXPECT_EQ(GetNewXOdrCAText(*o2), QStringLiteral("branch=098|acc=0012345|trade=FTR-New|FTRId=TXO16500A6,TXO16600A6|"
                                                    "OdrLimit=None|Qty=1|Price=30|DateTime=20260105-093000"));
    TXOdr* ex = ExOrder(nq, bsSell, 1, Cur("16500.25"), Currency(), mtLimit, "1", olIOC, "00000043");
    // A foreign contract is named by its id followed by the month, as CMENQ and 202603.
    EXPECT_EQ(GetNewXOdrCAText(*ex), QStringLiteral("branch=098|acc=0012345|trade=FTR-New|FTRId=CMENQ202603|"
                                                    "OdrLimit=IOC|Qty=1|Price=16500.25|DateTime=20260105-093000"));
    auto made = std::make_unique<TFtr>(txA6, txB6);
    made->isFtr2 = true;
    TFtr* spread = Ftr2List->AddFtr(std::move(made));
    TXOdr* sp = Keep(TXOdr::CreateNewFtrOdr(QStringLiteral("0"), QStringLiteral("00000045"), &acc, bsBuy, spread, 1,
                                            Cur("-12"), false, mtLimit, olROD));
    EXPECT_EQ(GetNewXOdrCAText(*sp), QStringLiteral("branch=098|acc=0012345|trade=FTR-New|FTRId=TXFA6/B6|"
                                                    "OdrLimit=ROD|Qty=1|Price=-12|DateTime=20260105-093000"));
    // Replaces the 098 seen so far, which shows that the branch is read from this setting whenever
    // a text is built.
    FtrBranchId = QStringLiteral("099");
    TXOdr* p = Keep(TXOdr::CreateNewOptOdr(QStringLiteral("1"), QStringLiteral("00000044"), &acc, bsSell, p16500, 1,
                                           Cur("98.5"), olFOK, mtLimit));
    // The month letter depends on call or put: this January put ends in M6, where the January
    // calls above end in A6.
    EXPECT_EQ(GetNewXOdrCAText(*p), QStringLiteral("branch=099|acc=0012345|trade=FTR-New|FTRId=TXO16500M6|"
                                                   "OdrLimit=FOK|Qty=1|Price=98.5|DateTime=20260105-093000"));
}

TEST_F(XReqRequests, SignTextNotBuiltWholeIsAnError)
{
    TXOdr* o = Keep(std::make_unique<TXOdr>());
    o->SetXOdrType(xotO);
    o->SetXAcc(&acc);
    // The id is present but the option is not, so part of the text could be made. The builder must
    // throw instead of returning that part, because an incomplete text must not be signed.
    o->SetId(QStringLiteral("TXO"));
    EXPECT_THROW(GetNewXOdrCAText(*o), EXOdrReqError);
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("GetNewXOdrCAText error")));
    EXPECT_THROW(GetChgXOdrCAText(*o, QStringLiteral("0000")), EXOdrReqError);
}

TEST_F(XReqRequests, RefusedOrdersLeaveTheSendBookForTheFailedBook)
{
    // Three orders enter the send book, with the valid one last. It can be reached only if the two
    // refused ones before it do not block the queue.
    TXOdrBooks& books = XOdrBooks();
    TXOdr* noInstrument = Keep(std::make_unique<TXOdr>());
    noInstrument->SetXOdrType(xotO);
    noInstrument->SetXAcc(&acc);
    noInstrument->SetOdrSeqNo(QStringLiteral("00000051"));
    TXOdr* stop = Keep(TXOdr::CreateNewFtrOdr(QStringLiteral("0"), QStringLiteral("00000052"), &acc, bsBuy, txA6, 1,
                                              Currency(16500), false, mtLossLimit, olROD));
    TXOdr* good = Keep(TXOdr::CreateNewFtrOdr(QStringLiteral("0"), QStringLiteral("00000053"), &acc, bsBuy, txA6, 1,
                                              Currency(16500), false, mtLimit, olROD));
    books.XOdrsNew.AddXOdr(noInstrument);
    books.XOdrsNew.AddXOdr(stop);
    books.XOdrsNew.AddXOdr(good);

    // The send step as the transport runs it: take the head, send or file as failed.
    QList<TXOdrSendItem> sent;
    while (books.XOdrsNew.Count() > 0) {
        TXOdr* head = books.XOdrsNew.GetXOdr(0);
        // Removal comes before the attempt, so each pass shortens the book and the loop ends even
        // when an order is refused.
        books.XOdrsNew.RemoveAt(0);
        TXOdrSendItem item;
        // A false result means that the order was refused and already filed by the call itself;
        // item must then not be used.
        if (PrepareXOdrSend(*head, true, item)) sent.append(item);
    }
    // Stops the test on a wrong count, since the next lines read sent[0].
    ASSERT_EQ(sent.size(), 1);
    // The hex escape ends at Q, which is not a hex digit, so the literal is byte 0x02 followed by
    // QK and the order number.
    EXPECT_TRUE(sent[0].Frame.startsWith("\x02QK00000053"));
    EXPECT_TRUE(sent[0].CAText.contains(QStringLiteral("|FTRId=TXFA6|")));
    // A refusal must leave a complete record: error status, a message, no open quantity, and an
    // entry in both the failed book and the display book.
    for (TXOdr* refused : {noInstrument, stop}) {
        EXPECT_EQ(refused->Status(), osErr);
        EXPECT_FALSE(refused->ErrMsg.isEmpty());
        EXPECT_EQ(refused->QtyXLeft(), 0);
        EXPECT_EQ(books.XOdrsFail.FindXOdr(refused->KeyFail()), refused);
        EXPECT_EQ(books.XOdrsDisp.FindXOdr(refused), refused);
    }
    // The order that was sent must not appear among the failed ones.
    EXPECT_EQ(books.XOdrsFail.FindXOdr(good->KeyFail()), nullptr);
}
