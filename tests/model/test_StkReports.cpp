/*
 * Feeds order reports, both fixed-width 9800 records and XML acknowledgements, to the TOdr
 * constructors and checks what comes out. A good report files an order in the accepted or the
 * failed book and in the display book; a repeated one raises EOdrDupException, and an unreadable
 * one EOdrParseError, and neither leaves anything filed. The books, the order store, the type
 * table and the log sink are shared globals, and each test creates a StkEnv before it touches
 * them.
 */
#include <gtest/gtest.h>
#include <QFile>
#include "model/trading/OdrStore.h"
#include "model/market/QELDefs.h"
#include "model/wire/StkOdrReports.h"
#include "common/WenloXml.h"
#include "tests/support/model/test_StkReqEnv.h"

namespace {

// Outcomes of the framed lines in a journal. Lines without a frame are not counted anywhere.
struct ReplayResult {
    int created = 0;
    int duplicates = 0;
    int skipped = 0;
};

// Applies journal lines (UTF-8, one STX..ETX frame a line) in order, the way
// the report handler hands records to the constructors.
ReplayResult Replay(const QString& path, const TAccList& accs)
{
    ReplayResult r;
    QFile f(path);
    // A missing file has to stop the test here; otherwise it would look like an empty journal.
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("fixture missing");
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine());
        const int stx = line.indexOf(QChar(0x02)), etx = line.indexOf(QChar(0x03));
        // A missing ETX gives -1, which is below any valid STX position, so the second test covers
        // that case too.
        if (stx < 0 || etx < stx) continue;
        // Takes what stands between the two marks: with STX at 0 and ETX at 3 that is mid(1, 2),
        // two characters.
        const QString content = line.mid(stx + 1, etx - stx - 1);
        try {
            // The first character tells the two formats apart: an XML report begins with '<'.
            if (content.startsWith('<')) {
                TWenloXml xml(false);
                xml.setRetname("ack");
                if (!xml.loadfromstring(content).isEmpty()) throw std::runtime_error("bad xml");
                TAcc* acc = accs.FindAcc(xml.getretvalue("branch_id"), xml.getretvalue("cust_id"));
                if (!acc) {
                    // Reports for accounts not in the list are counted and passed over before an
                    // order is made, so they can be neither created nor duplicate.
                    ++r.skipped;
                    continue;
                }
                TOdr::CreateOdrXML(acc, xml);
            } else {
                // The record is turned into ANSI bytes before it is cut, because its fields are
                // byte positions and a Chinese character takes more than one byte.
                const QByteArray rec = ToAnsi(content);
                TAcc* acc = accs.FindAcc(RecField(rec, 1, 15).trimmed(), ToAccNo7(RecField(rec, 16, 20).trimmed()));
                if (!acc) {
                    ++r.skipped;
                    continue;
                }
                TOdr::CreateOdr(acc, rec);
            }
            // Reached only when a constructor has returned, so a report that throws is not counted
            // as created.
            ++r.created;
        } catch (const EOdrDupException&) {
            // Only duplicates are expected in a journal. A parse error is not caught here and
            // leaves Replay, which fails the test.
            ++r.duplicates;
        }
    }
    return r;
}

// The default comparison lets a test check all three books in one EXPECT_EQ, for instance before
// and after a report that must file nothing.
struct BookCounts {
    qsizetype ok, fail, disp;
    bool operator==(const BookCounts&) const = default;
};
BookCounts Counts() { return {StkBooks().OdrsOK.Count(), StkBooks().OdrsFail.Count(), StkBooks().OdrsDisp.Count()}; }

} // namespace

TEST(StkReports, JournalAppliedInOrder)
{
    StkEnv env;
    // The text has to be known before the replay, because the order's message is formed while the
    // report is applied.
    env.gateway.errTexts.insert("00123", QStringLiteral("餘額不足"));
    TAccList accs(true);
    TAcc* acc = env.NewAcc("9A9", "0012345");
    accs.AddAcc(acc);

    const ReplayResult r = Replay(QStringLiteral(QEL_TEST_DATA "/stk_reports/day1.jnl"), accs);
    EXPECT_EQ(r.created, 6);
    EXPECT_EQ(r.duplicates, 3);
    EXPECT_EQ(r.skipped, 1);
    TStkBooks& b = StkBooks();
    // The 6 created orders split into 4 accepted and 2 failed, and all 6 are displayed.
    EXPECT_EQ(Counts(), (BookCounts{4, 2, 6}));
    EXPECT_EQ(acc->AccOdrsDisp->Count(), 4); // the XML reports go to the global display book only
    EXPECT_EQ(acc->OkOdrs->Count(), 4);

    TOdr* first = b.OdrsOK.FindOdr("9A90A0001");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Acc(), acc);
    EXPECT_EQ(first->OdrSeqNo(), "00000001");
    EXPECT_EQ(first->StkId(), "2330");
    EXPECT_NE(first->Stk(), nullptr);
    EXPECT_EQ(first->BS(), bsBuy);
    EXPECT_EQ(first->Qty(), 5);
    EXPECT_EQ(first->QtyLeft(), 5);
    EXPECT_EQ(first->Price(), Currency::fromDouble(512.5));
    EXPECT_EQ(first->Source(), "ZZ");
    EXPECT_EQ(first->ErrCode(), "000000");
    EXPECT_EQ(first->Status(), osOK);
    EXPECT_EQ(first->OdrTime(), EncodeTime(9, 0, 1, 0));
    EXPECT_EQ(first->OType()->Id(), "0");

    // In the key, the digit after the branch is 2 for this odd-lot order, where the other keys
    // looked up here have 0.
    TOdr* odd = b.OdrsOK.FindOdr("9A92A0002");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->Round(), pFrac);
    EXPECT_EQ(odd->BS(), bsSell);
    EXPECT_EQ(odd->Qty(), 300);
    EXPECT_EQ(odd->Price(), Currency::fromDouble(99));

    TOdr* dayTrade = b.OdrsOK.FindOdr("9A90A0003");
    ASSERT_NE(dayTrade, nullptr);
    EXPECT_EQ(dayTrade->OType()->Id(), "9");
    EXPECT_EQ(dayTrade->OType9()->Id(), "3");

    TOdr* xml = b.OdrsOK.FindOdr("9A90B0001");
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->BS(), bsSell);
    EXPECT_EQ(xml->Qty(), 2);
    EXPECT_EQ(xml->Price(), Currency::fromDouble(40.5));
    EXPECT_EQ(xml->OType()->Id(), "3");
    EXPECT_EQ(xml->Source(), "ZW");
    EXPECT_EQ(xml->OdrSeqNo(), "00000005");
    EXPECT_EQ(xml->OdrTime(), EncodeTime(9, 30, 0, 0));
    EXPECT_NE(acc->AccStks->FindStk("1101"), nullptr);
    EXPECT_NE(acc->AccStks->FindStk("2317"), nullptr);

    // The count is asserted first, since the loop and the comparison below rely on there being two
    // failed orders.
    ASSERT_EQ(b.OdrsFail.Count(), 2);
    QStringList msgs;
    for (qsizetype i = 0; i < b.OdrsFail.Count(); ++i) {
        TOdr* f = b.OdrsFail.GetOdr(i);
        EXPECT_EQ(f->Status(), osErr);
        EXPECT_EQ(f->QtyLeft(), 0);
        msgs << f->ErrMsg;
    }
    // Sorted so that the comparison does not depend on the order in which the failed book keeps
    // its entries.
    msgs.sort();
    EXPECT_EQ(msgs,
              (QStringList{QStringLiteral("錯誤:價格超出漲跌停(E0001)"), QStringLiteral("錯誤:餘額不足(00123)")}));
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("TOdr.CreateOdrXML end")));
}

TEST(StkReports, RecordsThatCannotBecomeOrdersRaiseAParseError)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    // Taking the type out of the table separates two errors: "5" is a known type that is not
    // loaded, while "B" below is no type at all.
    OTypes().removeAt(OTypes().indexOf("5"));
    struct Case {
        const char* name;
        Rec9800 rec;
        int cut;
        QString text;
    };
    std::vector<Case> cases;
    Rec9800 r;
    // The cut shortens this record to 141 bytes, too few for a 9800 record. In the other cases 0
    // means the record goes in whole.
    cases.push_back({"short", r, 141, QStringLiteral("委託資料錯誤(9800)")});
    for (const char* s : {"X", "0", "5", " "}) {
        Rec9800 bad;
        bad.session = s;
        cases.push_back({"session", bad, 0, QStringLiteral("9800 CreateOdr Failed!! 盤別錯誤")});
    }
    Rec9800 outside;
    outside.type = "B";
    cases.push_back(
        {"type outside table", outside, 0, QStringLiteral("委託資料錯誤 A0001;B;") + FromAnsi(outside.bytes())});
    Rec9800 notLoaded;
    notLoaded.type = "5";
    cases.push_back({"type not loaded", notLoaded, 0,
                     QStringLiteral("委託資料錯誤：OType=5 a9800Msg=") + FromAnsi(notLoaded.bytes())});
    Rec9800 qty;
    qty.qty = "00x5";
    cases.push_back({"quantity", qty, 0, QStringLiteral("'00x5' is not a valid integer value")});
    Rec9800 time;
    time.time = "09x001";
    cases.push_back({"time", time, 0, QStringLiteral("'09x001' has no valid minute")});
    // All digits are readable here, unlike "09x001" above, but 25 is no hour, so the error comes
    // from the time encoding and not from the number conversion.
    Rec9800 hour;
    hour.time = "250001";
    cases.push_back({"hour past 23", hour, 0, QStringLiteral("Invalid argument to time encode")});

    for (const auto& c : cases) {
        QByteArray bytes = c.rec.bytes();
        if (c.cut) bytes.truncate(c.cut);
        DefaultSink().clear();
        try {
            TOdr::CreateOdr(acc, bytes);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const EOdrParseError& e) {
            EXPECT_EQ(e.text(), c.text) << c.name;
        }
        // A failed parse must leave no trace: no book entry, nothing on the account and no order
        // in the store.
        EXPECT_EQ(Counts(), (BookCounts{0, 0, 0})) << c.name;
        EXPECT_EQ(acc->OkOdrs->Count(), 0);
        EXPECT_EQ(OdrStore().OdrCount(), 0) << c.name;
    }
}

TEST(StkReports, RejectionMessages)
{
    StkEnv env;
    env.gateway.errTexts.insert("00501", QStringLiteral("超過額度"));
    env.gateway.errTexts.insert("00502", QStringLiteral("X"));
    TAcc* acc = env.NewAcc("9A9", "0012345");
    // A text is shown only if it is longer than one character, so "X" and a code without an entry
    // both give the short form with the bare code.
    struct {
        const char* code;
        QString msg;
    } cases[] = {
        {"00501", QStringLiteral("錯誤:超過額度(00501)")},
        {"00502", QStringLiteral("錯誤(00502)")},
        {"00503", QStringLiteral("錯誤(00503)")},
    };
    int seq = 0;
    for (const auto& c : cases) {
        Rec9800 r;
        r.errCode = c.code;
        // Failed orders are told apart by sequence number, since the other fields stay the same
        // here. Padding to eight digits turns 1 into 00000001; without a new number the second
        // case would be a duplicate.
        r.seqNo = QStringLiteral("%1").arg(++seq, 8, 10, QLatin1Char('0'));
        TOdr* o = TOdr::CreateOdr(acc, r.bytes());
        EXPECT_EQ(o->Status(), osErr);
        EXPECT_EQ(o->ErrMsg, c.msg);
        EXPECT_EQ(StkBooks().OdrsFail.FindOdr(o->KeyFail()), o);
    }
    // The same rejection again is a duplicate and logs its key.
    Rec9800 r;
    r.errCode = "00501";
    r.seqNo = "00000001";
    EXPECT_THROW(TOdr::CreateOdr(acc, r.bytes()), EOdrDupException);
    // The key joins branch 9A9, account 0012345, source ZZ and sequence number 00000001.
    EXPECT_TRUE(DefaultSink().lines().last().startsWith("TOdr.CreateOdr EOdrDupException 9A90012345ZZ00000001"));
    EXPECT_EQ(StkBooks().OdrsFail.Count(), 3);
    EXPECT_EQ(OdrStore().OdrCount(), 3);
}

TEST(StkReports, AcceptedDuplicateFilesNothing)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    Rec9800 r;
    TOdr::CreateOdr(acc, r.bytes());
    const BookCounts before = Counts();
    // Accepted orders are told apart by acknowledgement number, so a new sequence number does not
    // make this a new order. For rejected ones it would.
    r.seqNo = "00000077"; // another sequence number, same acknowledgement
    EXPECT_THROW(TOdr::CreateOdr(acc, r.bytes()), EOdrDupException);
    EXPECT_EQ(Counts(), before);
    EXPECT_EQ(acc->AccOdrsDisp->Count(), 1);
    EXPECT_EQ(OdrStore().OdrCount(), 1);
}

TEST(StkReports, FieldRules)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    Rec9800 r;
    r.stkId = "ab12";
    // A price that does not convert becomes zero and the order is kept, whereas a bad quantity
    // raises a parse error.
    r.price = "12a4567";
    // The field is trimmed first and then cut to five characters, which turns XY98765 into XY987.
    r.ackNo = "  XY98765 ";
    // A side letter that is not recognised ends up as a sale.
    r.side = "Q";
    TOdr* o = TOdr::CreateOdr(acc, r.bytes());
    EXPECT_EQ(o->Stk(), nullptr);
    EXPECT_EQ(o->StkId6(), "ab12  ");
    EXPECT_EQ(o->Price(), Currency());
    EXPECT_EQ(o->AckNo(), "XY987");
    EXPECT_EQ(o->BS(), bsSell);

    // With this product number the error code is eight bytes wide, so the bytes are replaced
    // directly in the finished record. Eight zeros mean accepted, and any other digits, as in
    // 00000017, mean rejected.
    Product_NO = 98; // eight-character error codes
    Rec9800 e;
    e.ackNo = "A0002";
    QByteArray bytes = e.bytes();
    bytes.replace(128, 8, "00000000");
    TOdr* ok = TOdr::CreateOdr(acc, bytes);
    EXPECT_EQ(ok->Status(), osOK);
    // The new number is padded to ten bytes so that the fields behind it keep their places. It
    // must differ from A0002, or the record would be a duplicate.
    bytes.replace(78, 10, "A0003     ");
    bytes.replace(128, 8, "00000017");
    TOdr* bad = TOdr::CreateOdr(acc, bytes);
    EXPECT_EQ(bad->Status(), osErr);
    EXPECT_EQ(bad->ErrCode(), "00000017");
}

TEST(StkReports, StockFieldFindsTheStockItNames)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    env.market->AddStk(MakeStk(QStringLiteral("00632R")));
    const struct {
        const char* field; // six bytes
        const char* linked; // the stock's id, nullptr for none
        const char* id6;
    } rows[] = {
        {"2330  ", "2330", "2330  "}, {"  2330", "2330", "2330  "}, {"0050  ", "0050", "0050  "},
        {"\t1101\r ", "1101", "1101  "}, {"00632R", "00632R", "00632R"}, {"9999  ", nullptr, "9999  "},
        {"233 0 ", nullptr, "233 0 "}, {"2330x ", nullptr, "2330x "}, {"      ", nullptr, "      "},
    };
    int n = 0;
    for (const auto& row : rows) {
        Rec9800 r;
        r.stkId = QString::fromLatin1(row.field);
        // Each row needs its own acknowledgement number, B0001, B0002 and so on, or the second one
        // would be a duplicate.
        r.ackNo = QStringLiteral("B%1").arg(++n, 4, 10, QChar(u'0'));
        TOdr* o = TOdr::CreateOdr(acc, r.bytes());
        TStk* want = row.linked ? env.market->FindStk(QString::fromLatin1(row.linked)) : nullptr;
        if (row.linked) {
            // Without this check a stock absent from the market would give null on both sides, and
            // the comparison below would pass without proving anything.
            ASSERT_NE(want, nullptr) << row.field;
        }
        EXPECT_EQ(o->Stk(), want) << row.field;
        EXPECT_EQ(o->StkId6(), QString::fromLatin1(row.id6)) << row.field;
    }
}

TEST(StkReports, XmlSessionAndTypeErrors)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TWenloXml xml(false);
    xml.setRetname("ack");
    ASSERT_TRUE(
        xml.loadfromstring(QStringLiteral("<ack ordno='C123456' errcode='' apcode='x' org_request_no='00000001' "
                                          "stock_no='2330' trade='0' buysell='B' org_qty='3' od_price='abc' "
                                          "org_sys_code='QK' ret_time='101010' />"))
            .isEmpty());
    TOdr* o = TOdr::CreateOdrXML(acc, xml);
    // An unknown session is handled more gently than in a 9800 record: the order becomes an
    // ordinary one and the message goes to the log instead of an exception.
    EXPECT_EQ(o->Round(), pNormal);
    // The five-character cut belongs to the 9800 record; an XML report keeps its full number.
    EXPECT_EQ(o->AckNo(), "C123456"); // not cut
    EXPECT_EQ(o->Price(), Currency());
    EXPECT_EQ(o->OdrTime(), EncodeTime(10, 10, 10, 0));
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("9800 CreateOdr Failed!! 盤別錯誤")));
    EXPECT_EQ(acc->AccOdrsDisp->Count(), 0);

    ASSERT_TRUE(
        xml.loadfromstring(QStringLiteral("<ack ordno='C2' errcode='' apcode='1' trade='Z' buysell='B' org_qty='3' />"))
            .isEmpty());
    try {
        // An unknown order type is an error in XML too. The message carries the type and the whole
        // report text, and the count below stays at the one order made before.
        TOdr::CreateOdrXML(acc, xml);
        ADD_FAILURE() << "no exception";
    } catch (const EOdrParseError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("委託資料錯誤(10)Z:") + xml.xmltext());
    }
    EXPECT_EQ(StkBooks().OdrsOK.Count(), 1);

    // A time that does not convert keeps the order, as in the derivative XML report.
    ASSERT_TRUE(xml.loadfromstring(QStringLiteral("<ack ordno='C7' errcode='' apcode='1' org_request_no='00000007' "
                                                  "stock_no='2330' trade='0' buysell='B' org_qty='3' "
                                                  "od_price='10' ret_time='10x010' />"))
                    .isEmpty());
    TOdr* untimed = TOdr::CreateOdrXML(acc, xml);
    // The time is left at zero and the bad text is logged. In a 9800 record a time like this
    // raises a parse error.
    EXPECT_EQ(untimed->OdrTime(), 0.0);
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("time error->10x010")));
    EXPECT_EQ(StkBooks().OdrsOK.FindOdr(untimed->KeyOK()), untimed);
}

TEST(StkReports, ControlCharactersFromARecordAreEscapedInLogAndMessages)
{
    StkEnv env;
    env.gateway.errTexts.insert("00501", QStringLiteral("超過額度"));
    TAcc* acc = env.NewAcc("9A9", "0012345");
    OTypes().removeAt(OTypes().indexOf("5"));
    // True if a text still holds a raw carriage return or line feed, which would split one log
    // entry over several lines.
    auto holdsBreak = [](const QString& s) { return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')); };

    // A rejection filed once, then repeated: the repeat logs its key.
    Rec9800 rejected;
    rejected.errCode = "00501";
    // The source is part of the key of a failed order, so the two control characters reach the log
    // through the key of the repeated report.
    rejected.source = QStringLiteral("\r\n");
    TOdr::CreateOdr(acc, rejected.bytes());
    // Cleared after the first filing, so that the last line can only come from the repeat.
    DefaultSink().clear();
    EXPECT_THROW(TOdr::CreateOdr(acc, rejected.bytes()), EOdrDupException);
    ASSERT_FALSE(DefaultSink().lines().isEmpty());
    EXPECT_TRUE(DefaultSink().lines().last().startsWith("TOdr.CreateOdr EOdrDupException 9A90012345\\r\\n00000001"))
        << DefaultSink().lines().last().toStdString();

    struct Case {
        const char* name;
        Rec9800 rec;
    };
    std::vector<Case> cases;
    Rec9800 outside;
    outside.type = "\n";
    outside.ackNo = QStringLiteral("A\r\n01");
    cases.push_back({"type outside table", outside});
    Rec9800 notLoaded;
    notLoaded.type = "5";
    notLoaded.stkId = QStringLiteral("23\r\n30");
    cases.push_back({"type not loaded", notLoaded});
    Rec9800 qty;
    qty.qty = QStringLiteral("0\r\n5");
    cases.push_back({"quantity", qty});
    for (const auto& c : cases) {
        DefaultSink().clear();
        try {
            TOdr::CreateOdr(acc, c.rec.bytes());
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const EOdrParseError& e) {
            EXPECT_FALSE(holdsBreak(e.text())) << c.name;
            // The characters must show up in escaped form. Checking only that no raw break is left
            // would also pass if they had been dropped.
            EXPECT_TRUE(e.text().contains(QStringLiteral("\\r\\n")) || e.text().contains(QStringLiteral("\\n")))
                << c.name << ": " << e.text().toStdString();
        }
        // The log is checked as well as the exception, since the same record data may be written
        // to both.
        for (const QString& line : DefaultSink().lines()) EXPECT_FALSE(holdsBreak(line)) << c.name;
    }
}
