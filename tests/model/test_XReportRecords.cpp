// Derivative report records: fixture 9900, 9902 and 9000 records creating or
// updating orders in the books and positions; short and broken records.
#include "model/trading/OdrStore.h"
#include "model/core/Services.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"
#include "model/wire/XOdrReports.h"
#include "tests/support/model/test_XReqKit.h"

using namespace xreqkit;

namespace {

// The date counts whole days and the time is a fraction of a day, so their sum is one moment.
TDateTime At(int y, int mo, int d, int h, int mi, int s) { return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0); }

// Held-back fill records; a record naming "B0001" belongs to the order of
// the 9000 fixture and applies once that order is known.
class FakeTransport : public ITransportServices {
public:
    // No test calls this directly. Creating an order from a 9000 record does, through the
    // registered transport service, and the walk hands the held records to ProcOdr9001.
    void RetryHeldBackFills() override
    {
        ApplyHeldBackFills(held, [this](const QByteArray& msg) { return ProcOdr9001(msg, true); });
    }
    bool ProcOdr9001(const QByteArray& msg, bool retry)
    {
        EXPECT_TRUE(retry);
        // Recorded before the throw below, so tried also shows the records whose apply failed.
        tried.append(msg);
        if (msg.contains("boom")) throw std::runtime_error("bad fill");
        // The return value decides what the walk does with the record: true means applied and
        // takes it off held, false keeps it for a later retry.
        return msg.contains("B0001");
    }
    QList<QByteArray> held;
    QList<QByteArray> tried;
};

} // namespace

class XReportRecords : public XReqTest {
protected:
    void SetUp() override
    {
        XReqTest::SetUp();
        // Gives code 00512 a text, which the message of a 9900 rejection shows behind the number.
        // The rejected quote's code 00100 has none, and its message ends at the number.
        gateway.errTexts.insert(QStringLiteral("00512"), QStringLiteral("價格超出漲跌幅"));
        rec9900 = LoadRecords("9900.txt");
        rec9902 = LoadRecords("9902.txt");
        rec9000 = LoadRecords("9000.txt");
    }
    TXOdr* From9900(const char* name)
    {
        // value() returns an empty array for an unknown name, so without this check a misspelt
        // name would look like a broken record. It is an EXPECT because the ASSERT macros cannot
        // stand in a function that returns a value.
        EXPECT_TRUE(rec9900.contains(QString::fromLatin1(name))) << name;
        return CreateXOdr(&acc, rec9900.value(QString::fromLatin1(name)));
    }
    TXOdr* From9900Bytes(const QByteArray& rec) { return CreateXOdr(&acc, rec); }
    TXOdr* From9902(const char* name) { return CreateMOdr(&acc, rec9902.value(QString::fromLatin1(name))); }
    TXOdr* From9000Text(const QString& text, const char* name = "")
    {
        TWenloXml xml(true);
        xml.setRetname(QStringLiteral("ack"));
        // loadfromstring returns its error text, empty on success. Checking it here keeps a
        // malformed fixture from showing up later as a puzzling order.
        EXPECT_EQ(xml.loadfromstring(text), QString()) << name;
        return CreateExXOdrXML(&acc, xml);
    }
    TXOdr* From9000(const char* name)
    {
        return From9000Text(QString::fromUtf8(rec9000.value(QString::fromLatin1(name))), name);
    }
    qsizetype FiledCount() const
    {
        // An order filed in two books counts twice, as an accepted quote does in XOdrsOK and
        // XOdrsDisp. The sum is good for comparing before with after, or with zero, but not for
        // counting orders.
        const TXOdrBooks& b = XOdrBooks();
        return b.XOdrsOK.Count() + b.XOdrsFail.Count() + b.XOdrsDisp.Count();
    }

    QHash<QString, QByteArray> rec9900, rec9902, rec9000;
};

TEST_F(XReportRecords, Accepted9900RecordsFindTheirInstruments)
{
    TFtr* spread = nullptr;
    // clang-format off
    struct Case {
        // A null quote means two things in this table: fut_unknown_month is accepted without an
        // instrument, while the quote of spread_ok is not compared at all but checked leg by leg
        // in the loop.
        const char* name; TXOdrType kind; TQuote* quote; TOpt* opt2; const char* id; TBS bs; int qty;
        const char* price; TMktPriceType mt; TOdrLimit limit; const char* limitText; TOC oc; bool dayTrade;
        const char* session; const char* ackNo;
    } cases[] = {
        {"fut_ok", xotF, txA6, nullptr, "FITX", bsBuy, 3, "16500.5", mtLimit, olROD, "ROD", ocO, false, "R", "A1234"},
        {"fut_symbol_mkt_daytrade", xotF, txA6, nullptr, "FITX", bsSell, 3, "0", mtMktPrice, olIOC, "IOC", ocT, true,
         "P", "A1235"},
        {"fut_unknown_month", xotF, nullptr, nullptr, "TXF", bsBuy, 3, "16500.5", mtLimit, olROD, "ROD", ocO, false,
         "R", "A1240"},
        {"spread_ok", xotF2, nullptr, nullptr, "TXFA6/B6", bsBuy, 3, "-12", mtLimit, olROD, "ROD", ocO, false, "R",
         "A1236"},
        {"opt_by_code", xotO, c16500, nullptr, "TXO", bsBuy, 3, "155", mtLimit, olROD, "ROD", ocO, false, "R", "A1237"},
        {"opt_by_id10", xotO, p16500, nullptr, "TXO", bsBuy, 3, "98", mtLimit, olROD, "ROD", ocO, false, "R", "A1238"},
        {"opt2_ok", xotO2, c16500, c16600, "TXO16500A6/16600A6", bsBuy, 3, "30", mtLimit, olROD, "ROD", ocO, false, "R",
         "A1239"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TXOdr* o = From9900(c.name);
        EXPECT_EQ(o->XOdrType(), c.kind);
        if (c.kind == xotF2) {
            // The spread's instrument has no fixture variable to compare with, so it is taken from
            // the order and recognized by its two legs. The ASSERT ends the test before a null
            // pointer is followed.
            spread = dynamic_cast<TFtr*>(o->Quote());
            ASSERT_NE(spread, nullptr);
            EXPECT_EQ(spread->FtrA, txA6);
            EXPECT_EQ(spread->FtrB, txB6);
            EXPECT_EQ(Ftr2List->FindFtrByNewId(spread->Id20YYYYMM), spread); // registered for the next report
            EXPECT_NE(o->XAccDouble, nullptr);
        } else {
            EXPECT_EQ(o->Quote(), c.quote);
        }
        EXPECT_EQ(o->Opt2(), c.opt2);
        EXPECT_EQ(o->Id(), QString::fromLatin1(c.id));
        EXPECT_EQ(o->Status(), osOK);
        EXPECT_EQ(o->ErrCode(), "000000");
        EXPECT_EQ(o->BS(), c.bs);
        EXPECT_EQ(o->Qty(), c.qty);
        EXPECT_EQ(o->QtyXLeft(), c.qty);
        EXPECT_EQ(o->Price(), Cur(c.price));
        EXPECT_EQ(o->MktPriceType(), c.mt);
        EXPECT_EQ(o->OdrLimit(), c.limit);
        EXPECT_EQ(o->OdrLimit_Str(), QString::fromLatin1(c.limitText));
        EXPECT_EQ(o->OC(), c.oc);
        EXPECT_EQ(o->FtrDayTrade(), c.dayTrade);
        EXPECT_EQ(o->DNTrading(), QString::fromLatin1(c.session));
        EXPECT_EQ(o->SettleDate(), "20260105");
        EXPECT_EQ(o->AckNo(), QString::fromLatin1(c.ackNo));
        EXPECT_EQ(o->Source(), "ZZ");
        EXPECT_EQ(o->OdrTime(), At(2026, 1, 5, 8, 45, 1));
        EXPECT_EQ(o->XAcc(), &acc);
        EXPECT_EQ(XOdrBooks().XOdrsOK.FindXOdr(o->KeyOK()), o);
        EXPECT_FALSE(bool(o->OnXOdrChange()));
    }
    // Without the night session the key is F01 followed by the order number, so fut_ok with A1234
    // is found under F01A1234.
    TXOdr* fut = XOdrBooks().XOdrsOK.FindXOdr(QStringLiteral("F01A1234"));
    ASSERT_NE(fut, nullptr);
    ASSERT_NE(fut->XAccFtrOpt, nullptr);
    EXPECT_EQ(acc.XAccFtrOpts->FindXAccFtrOpt(txA6), fut->XAccFtrOpt);
}

// The position counts the order its report just filed, without waiting for
// a later status write: a buy, a sell and a two-sided quote on one future.
TEST_F(XReportRecords, PositionCountsTheOrderOfEachReport)
{
    struct Step {
        const char* name;
        bool quote;
    } steps[] = {
        {"fut_ok", false},
        {"fut_symbol_mkt_daytrade", false},
        {"quote_ftr", true},
    };
    // Totals summed from the orders themselves. The position has to match them after every step,
    // so an order counted one report late fails at once.
    int buying = 0, selling = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        TXOdr* o = s.quote ? From9902(s.name) : From9900(s.name);
        ASSERT_EQ(o->Quote(), txA6);
        TXAccFtrOpt* pos = acc.XAccFtrOpts->FindXAccFtrOpt(txA6);
        ASSERT_NE(pos, nullptr);
        EXPECT_EQ(o->XAccFtrOpt, pos);
        // A quote works on both sides and adds QtyXLeft to buying and SQtyLeft to selling. Any
        // other order adds its one quantity to the side that BS names.
        if (s.quote) {
            buying += o->QtyXLeft();
            selling += o->SQtyLeft();
        } else {
            (o->BS() == bsBuy ? buying : selling) += o->QtyXLeft();
        }
        // Keeps the comparisons below from passing merely because both sides are still zero.
        ASSERT_GT(buying, 0);
        EXPECT_EQ(pos->Buying, buying);
        EXPECT_EQ(pos->Selling, selling);
        // The counters kept on the position must equal a fresh recount, so an update that drifts
        // from the orders shows here.
        const TPosShare recounted = pos->Recounted();
        EXPECT_EQ(recounted.Buying, pos->Buying);
        EXPECT_EQ(recounted.Selling, pos->Selling);
    }
    EXPECT_EQ(selling, 3 + 3); // the sell order and the quote's sell side
}

TEST_F(XReportRecords, Record9900Of189CharactersAndTheDemoSession)
{
    IsDemo = true;
    TXOdr* o = From9900("fut_ok_189");
    EXPECT_EQ(o->Status(), osOK);
    EXPECT_EQ(o->DNTrading(), "R"); // forced in demo mode whatever the record says
}

TEST_F(XReportRecords, RepeatedAcceptanceIsADuplicate)
{
    From9900("fut_ok");
    const qsizetype filed = FiledCount();
    // Repeating an accepted record raises, while repeating a rejected 9900 record returns the
    // order already known. Callers have to handle both outcomes.
    EXPECT_THROW(From9900("fut_ok"), EXOdrDupException);
    EXPECT_EQ(FiledCount(), filed);
    EXPECT_EQ(OdrStore().XOdrCount(), 1); // the repeat is not kept
}

TEST_F(XReportRecords, RejectedRecordFilesOnceAndReturnsTheKnownOrderAfter)
{
    TXOdr* first = From9900("fut_rejected");
    EXPECT_EQ(first->Status(), osErr);
    EXPECT_EQ(first->ErrCode(), "00512");
    EXPECT_EQ(first->ErrMsg, QStringLiteral("錯誤00512:價格超出漲跌幅"));
    EXPECT_EQ(first->QtyXLeft(), 0);
    EXPECT_EQ(first->XAccFtrOpt, nullptr); // a rejected order joins no position
    EXPECT_EQ(XOdrBooks().XOdrsFail.FindXOdr(first->KeyFail()), first);
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 0);

    QByteArray again = rec9900.value(QStringLiteral("fut_rejected"));
    // Offsets are zero-based, and the replacement is as wide as the field, 10 bytes. A shorter one
    // would shift every field behind it.
    again.replace(58, 10, "A9999     "); // the repeat carries an order number
    const qsizetype filed = FiledCount();
    TXOdr* second = CreateXOdr(&acc, again);
    // The same object comes back, not a second order, and it has taken over the order number of
    // the repeat: A9999.
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->AckNo(), "A9999");
    EXPECT_EQ(FiledCount(), filed);
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("TXOdr.CreateXOdr ") + first->KeyFail()));
}

// The order number and sequence number of a 9900 record as the order keeps
// them, and the keys the account's and the position's books file it under:
// plain and code-page fields, short, long and blank-padded, with the night
// session off and on.
TEST_F(XReportRecords, NumbersOfA9900RecordAndTheKeysOfItsBooks)
{
    struct Case {
        const char* name;
        // Widths count bytes, not characters. The order number loses its outer blanks and is then
        // cut or blank-padded to five bytes: "  A22     " gives "A22  ", and the two-byte 一 with
        // "24" gets a single blank. The sequence number keeps its leading blank. The hex escapes
        // close their own literal because digits right behind them would be read as part of the
        // escape.
        QByteArray ackField, seqField; // 10 and 8 bytes
        QString ackNo, seqNo;
    } cases[] = {
        {"plain", "A2001     ", "00000007", QStringLiteral("A2001"), QStringLiteral("00000007")},
        {"blanks around a short one", "  A22     ", " 0000008", QStringLiteral("A22  "), QStringLiteral(" 0000008")},
        {"longer than five", "A2345678Z ", "00000009", QStringLiteral("A2345"), QStringLiteral("00000009")},
        {"code page", "\xa4\x40" "24      ", "\xa4\x40" "000010", QStringLiteral("一24 "), QStringLiteral("一000010")},
    };
    // Puts the global switch back even when an ASSERT leaves the test early.
    struct TRestore {
        bool was = lates_Enabled;
        ~TRestore() { lates_Enabled = was; }
    } restore;
    for (const bool night : {false, true}) {
        lates_Enabled = night;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (night ? ", night session" : ""));
            QByteArray rec = rec9900.value(QStringLiteral("fut_ok"));
            rec.replace(58, 10, c.ackField);
            rec.replace(40, 8, c.seqField);
            TXOdr* o = From9900Bytes(rec);
            EXPECT_EQ(o->AckNo(), c.ackNo);
            EXPECT_EQ(o->OdrSeqNo(), c.seqNo);
            // With the night session on, session and date join the keys: F01A2001 becomes
            // F01A2001R20260105, and in the account's and position's books A2001 becomes
            // A2001;20260105;R. The night keys differ from the day keys, so the same four records
            // can be filed again in the second round.
            const QString keyOK = QStringLiteral("F01") + c.ackNo + (night ? QStringLiteral("R20260105") : QString());
            EXPECT_EQ(o->KeyOK(), keyOK);
            EXPECT_EQ(XOdrBooks().XOdrsOK.FindXOdr(keyOK), o);
            const QString key = night ? c.ackNo + QStringLiteral(";20260105;R") : c.ackNo;
            ASSERT_NE(o->XAccFtrOpt, nullptr);
            for (const TXAccOkOdrs* book : {acc.OkXOdrs.get(), acc.QTOkXOdrs.get(), &o->XAccFtrOpt->OkXOdrs}) {
                ASSERT_NE(book, nullptr);
                EXPECT_EQ(book->FindXOdr(key), o);
                bool filed = false;
                // The lookup above goes by key, this walk by index. The key stored beside the
                // order must be the very one that found it, padding blanks included.
                for (qsizetype i = 0; i < book->Count(); ++i) filed |= book->GetXOdr(i) == o && book->Key(i) == key;
                EXPECT_TRUE(filed);
            }
        }
    }
}

TEST_F(XReportRecords, ControlCharactersFromA9900RecordAreEscapedInLogAndMessages)
{
    auto holdsBreak = [](const QString& s) { return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')); };
    QByteArray rec = rec9900.value(QStringLiteral("fut_rejected"));
    rec.replace(38, 2, "\r\n"); // the source field
    TXOdr* first = CreateXOdr(&acc, rec);
    ASSERT_EQ(first->Status(), osErr);
    // Clears what the first filing logged, so the lines checked below come from the repeat alone.
    DefaultSink().clear();
    EXPECT_EQ(CreateXOdr(&acc, rec), first); // the repeat logs its key
    ASSERT_FALSE(DefaultSink().lines().isEmpty());
    for (const QString& line : DefaultSink().lines()) EXPECT_FALSE(holdsBreak(line)) << line.toStdString();
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("TXOdr.CreateXOdr ") + EscapeControls(first->KeyFail())));

    QByteArray qty = rec9900.value(QStringLiteral("fut_rejected"));
    // Four bytes replace the four-byte quantity. The expected text holds a backslash and a letter
    // for each control character, so the message stays on one line.
    qty.replace(151, 4, "1\r\n2");
    try {
        CreateXOdr(&acc, qty);
        ADD_FAILURE() << "quantity read";
    } catch (const EOdrParseError& e) {
        EXPECT_STREQ(e.what(), "'1\\r\\n2' is not a valid integer value");
    }
}

TEST_F(XReportRecords, RepeatedRejectionKeepsTheSessionOfTheRecord)
{
    // An empty session field reads as "C"; a repeat must leave it so, with
    // and without the night session that puts it in the failed book's key.
    QByteArray rec = rec9900.value(QStringLiteral("fut_rejected"));
    rec[187] = ' ';
    for (const bool night : {false, true}) {
        SCOPED_TRACE(night ? "night session" : "day only");
        // Starts each round with empty books, so the count of 1 at the end belongs to that round
        // alone.
        CreateXOdrBooks();
        lates_Enabled = night;
        TXOdr* first = From9900Bytes(rec);
        EXPECT_EQ(first->DNTrading(), "C");
        // The second repeat meets an order that the first one has already touched, and must still
        // find it under the same key.
        for (int repeat = 0; repeat < 2; ++repeat) {
            EXPECT_EQ(CreateXOdr(&acc, rec), first);
            EXPECT_EQ(first->DNTrading(), "C");
            EXPECT_EQ(XOdrBooks().XOdrsFail.FindXOdr(first->KeyFail()), first);
        }
        EXPECT_EQ(XOdrBooks().XOdrsFail.Count(), 1);
    }
}

TEST_F(XReportRecords, Broken9900RecordsRaiseAndFileNothing)
{
    try {
        // A record of 187 bytes ends just before offset 187, where the session character stands;
        // one of 189 bytes is accepted. Length alone is not enough either, as the 190 blanks below
        // show.
        From9900("short_187");
        ADD_FAILURE() << "short record accepted";
    } catch (const EOdrParseError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("委託資料錯誤(11)"));
    }
    EXPECT_THROW(CreateXOdr(&acc, QByteArray(190, ' ')), EOdrParseError);

    // Fields that do not convert: the parse error carries the conversion's text.
    struct Field {
        const char* name;
        // Positions count from 1, so 79 is offset 78, where the eight date bytes start, and 87 is
        // offset 86 for the six time bytes. Position 0 means the named record is used as it is.
        int pos;
        const char* bytes;
        const char* message;
    } fields[] = {
        {"bad_qty", 0, "", "'00x3' is not a valid integer value"},
        {"fut_ok", 79, "2026ab05", "'2026ab05' has no valid month"},
        {"fut_ok", 79, "20260230", "Invalid argument to date encode"},
        {"fut_ok", 87, "08x501", "'08x501' has no valid minute"},
        {"fut_ok", 87, "250000", "Invalid argument to time encode"},
    };
    for (const auto& c : fields) {
        QByteArray rec = rec9900.value(QString::fromLatin1(c.name));
        if (c.pos > 0) rec.replace(c.pos - 1, qsizetype(qstrlen(c.bytes)), c.bytes);
        try {
            CreateXOdr(&acc, rec);
            ADD_FAILURE() << c.name << ' ' << c.bytes << " accepted";
        } catch (const EOdrParseError& e) {
            // The text tells two failures apart: 2026ab05 has letters where the month should be,
            // while 20260230 is all digits but names a day that does not exist.
            EXPECT_EQ(e.text(), QString::fromLatin1(c.message)) << c.name << ' ' << c.bytes;
        }
    }

    struct Case {
        const char* name;
        const char* message;
    } legs[] = {
        {"spread_bad_leg", "xotF2 Decode id Err = TXFA6/C6"},
        {"opt2_bad_leg", "xotO2 Decode id Err = TXO16500A6/17000A6"},
    };
    for (const auto& c : legs) {
        try {
            From9900(c.name);
            ADD_FAILURE() << c.name << " decoded";
        } catch (const EXOdrDupException&) {
            // Handlers are tried from the top, so a duplicate is reported under its own name
            // before the decode handler gets a chance to match.
            ADD_FAILURE() << c.name << " taken for a duplicate";
        } catch (const EXOdrDecodeError& e) {
            EXPECT_EQ(e.text(), QString::fromLatin1(c.message));
        }
    }
    // Covers all the failures above at once: an order begun for a broken record may stay neither
    // in the books nor in the store.
    EXPECT_EQ(FiledCount(), 0);
    EXPECT_EQ(OdrStore().XOdrCount(), 0);
}

TEST_F(XReportRecords, QuoteOrders9902)
{
    TXOdr* q = From9902("quote_opt");
    EXPECT_EQ(q->XOdrType(), xotM);
    EXPECT_EQ(q->Quote(), c16500);
    EXPECT_EQ(q->Id(), "TXO");
    EXPECT_EQ(q->Status(), osOK);
    EXPECT_EQ(q->ErrCode(), "000000");
    EXPECT_EQ(q->Qty(), 2);
    EXPECT_EQ(q->QtyXLeft(), 2);
    EXPECT_EQ(q->Price(), Currency(155));
    EXPECT_EQ(q->SQty(), 3);
    EXPECT_EQ(q->SQtyLeft(), 3);
    EXPECT_EQ(q->SPrice(), Currency(160));
    EXPECT_EQ(q->OdrLimit(), olROD);
    // A quote keeps the single letter, R for ROD and Q for IOC, where the orders from 9900 records
    // keep the whole word.
    EXPECT_EQ(q->OdrLimit_Str(), "R");
    EXPECT_EQ(q->OdrSeqNo(), "00000101");
    EXPECT_EQ(q->AckNo(), "Q0001");
    // Only the time of day is set here, without a date; the orders from 9900 records carry both.
    EXPECT_EQ(q->OdrTime(), EncodeTime(9, 1, 2, 0));
    EXPECT_EQ(q->SettleDate(), "20260105");
    EXPECT_EQ(XOdrBooks().XOdrsOK.FindXOdr(q->KeyOK()), q);
    // Quotes are filed in XOdrsDisp besides the accepted or failed book, the rejected one below
    // included.
    EXPECT_EQ(XOdrBooks().XOdrsDisp.FindXOdr(q), q);

    TXOdr* f = From9902("quote_ftr");
    EXPECT_EQ(f->Quote(), txA6);
    EXPECT_EQ(f->Id(), "FITX");
    EXPECT_EQ(f->OdrLimit(), olIOC);
    EXPECT_EQ(f->OdrLimit_Str(), "Q");
    EXPECT_EQ(f->SPrice(), Cur("16502"));

    TXOdr* r = From9902("quote_rejected");
    EXPECT_EQ(r->Status(), osErr);
    EXPECT_EQ(r->ErrMsg, QStringLiteral("錯誤00100"));
    EXPECT_EQ(r->QtyXLeft(), 0);
    EXPECT_EQ(XOdrBooks().XOdrsFail.FindXOdr(r->KeyFail()), r);
    EXPECT_EQ(XOdrBooks().XOdrsDisp.FindXOdr(r), r);
    // A repeated rejection raises here, unlike that of a 9900 record, which hands back the known
    // order.
    EXPECT_THROW(From9902("quote_rejected"), EXOdrDupException);
    EXPECT_THROW(From9902("quote_opt"), EXOdrDupException);

    // The quotes above are already filed, so the broken records are measured against these counts
    // instead of zero.
    const qsizetype filed = FiledCount();
    const qsizetype stored = OdrStore().XOdrCount();
    try {
        From9902("quote_bad_cp");
        ADD_FAILURE() << "bad call/put accepted";
    } catch (const EOdrParseError& e) {
        EXPECT_EQ(e.text(), "Invalid CP character read in 9902 Msg");
    }
    EXPECT_THROW(From9902("quote_short"), EOdrParseError);
    QByteArray badTime = rec9902.value(QStringLiteral("quote_opt"));
    badTime.replace(86, 6, "09x102");
    try {
        CreateMOdr(&acc, badTime);
        ADD_FAILURE() << "bad time accepted";
    } catch (const EOdrParseError& e) {
        EXPECT_EQ(e.text(), "'09x102' has no valid minute");
    }
    EXPECT_EQ(FiledCount(), filed);
    EXPECT_EQ(OdrStore().XOdrCount(), stored);
}

TEST_F(XReportRecords, Foreign9000RecordsAndTheRetryOfHeldBackFills)
{
    FakeTransport transport;
    // The throwing record stands between two that apply. The walk has to go on after the exception
    // to reach the first one.
    transport.held = {"9001 B0001 first", "9001 C0009 other", "9001 boom", "9001 B0001 last"};
    // The transport is declared before its registration and is therefore destroyed after it, so
    // the service never outlives the object behind it within this test.
    const TRegistration transportReg(Services().Transport, &transport);

    TXOdr* o = From9000("exftr_ok");
    EXPECT_EQ(o->XOdrType(), xotExF);
    EXPECT_TRUE(o->isEx);
    EXPECT_FALSE(o->KeyPass);
    EXPECT_EQ(o->Quote(), nq);
    EXPECT_EQ(o->Id(), "CMENQ");
    EXPECT_EQ(o->Price(), Cur("16500.25"));
    EXPECT_EQ(o->Price2(), Currency());
    EXPECT_EQ(o->Status(), osOK);
    EXPECT_EQ(o->ErrCode(), "000000");
    EXPECT_EQ(o->AckNo(), "B0001");
    EXPECT_EQ(o->Ordsqno(), "000123");
    EXPECT_EQ(o->OdrSeqNo(), "00000010");
    EXPECT_EQ(o->Source(), "ZW");
    EXPECT_EQ(o->BS(), bsBuy);
    EXPECT_EQ(o->Qty(), 2);
    EXPECT_EQ(o->QtyXLeft(), 2);
    EXPECT_EQ(o->OC(), ocO);
    EXPECT_EQ(o->OdrLimit(), olROD);
    EXPECT_EQ(o->OdrTime(), At(2026, 1, 5, 9, 30, 1));
    EXPECT_EQ(o->SettleDate(), "20260105");
    EXPECT_EQ(o->DNTrading(), "R");
    EXPECT_EQ(o->Ctime, NowUtc8());
    EXPECT_EQ(XOdrBooks().XOdrsOK.FindXOdr(o->KeyOK()), o);
    EXPECT_NE(acc.XAccFtrOpts->FindXAccFtrOpt(nq), nullptr);
    // Last to first; applied ones leave the list, the failing one stays.
    EXPECT_EQ(transport.tried,
              (QList<QByteArray>{"9001 B0001 last", "9001 boom", "9001 C0009 other", "9001 B0001 first"}));
    // The records that stay keep their order, although the walk runs backwards.
    EXPECT_EQ(transport.held, (QList<QByteArray>{"9001 C0009 other", "9001 boom"}));

    EXPECT_THROW(From9000("exftr_ok"), EXOdrDupException);
}

TEST_F(XReportRecords, Foreign9000PriceTypesStopsAndUnknownMonths)
{
    TXOdr* stop = From9000("exftr_stoplimit");
    EXPECT_EQ(stop->MktPriceType(), mtLossLimit);
    EXPECT_EQ(stop->Price(), Currency(16400));
    EXPECT_EQ(stop->Price2(), Cur("16450.5"));
    EXPECT_EQ(stop->BS(), bsSell);
    EXPECT_EQ(stop->OdrLimit(), olFOK);
    EXPECT_EQ(stop->OC(), ocT);
    EXPECT_TRUE(stop->FtrDayTrade());
    EXPECT_EQ(stop->DNTrading(), "P");
    EXPECT_EQ(stop->XOdrType(), xotExF); // empty callput is a future

    TXOdr* mkt = From9000("exftr_stopmkt_newmonth");
    EXPECT_EQ(mkt->MktPriceType(), mtLossMktPrice);
    // A stop that turns into a market order has no limit price, so Price is zero and the stop
    // price stands in Price2. The stop limit order above fills both, with 16400 and 16450.5.
    EXPECT_EQ(mkt->Price(), Currency());
    EXPECT_EQ(mkt->Price2(), Currency(16600)); // unreadable thousandths count 0
    // An unreadable time does not reject the report: the order is filed as accepted with time 0,
    // and the raw text goes to the log.
    EXPECT_EQ(mkt->OdrTime(), 0.0);
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("time error->25xx00")));
    EXPECT_EQ(mkt->OdrLimit(), olNone);
    EXPECT_EQ(mkt->OC(), ocC);
    EXPECT_EQ(mkt->Status(), osOK);
    // The report names a month the list did not hold, so a future was created for it. The cast is
    // needed to read its YYYYMM.
    auto* newMonth = dynamic_cast<TExFtr*>(mkt->Quote());
    ASSERT_NE(newMonth, nullptr);
    EXPECT_EQ(newMonth->YYYYMM, "202606");
    EXPECT_EQ(ExFtrList->FindExFtr(QStringLiteral("CMENQ"), QStringLiteral("202606")), newMonth); // filed

    // Null before the option report, so the check after it proves that this report created the
    // record.
    EXPECT_EQ(acc.XAccFtrOpts->FindXAccFtrOpt(nullptr), nullptr);
    TXOdr* opt = From9000("exopt_ok");
    // A foreign option gives the account its position record without instrument.
    EXPECT_NE(acc.XAccFtrOpts->FindXAccFtrOpt(nullptr), nullptr);
    EXPECT_EQ(opt->XOdrType(), xotExO);
    EXPECT_EQ(opt->Quote(), nqCall);
    EXPECT_EQ(opt->Price(), Cur("120.005"));
    EXPECT_EQ(opt->Status(), osOK);
    EXPECT_EQ(opt->OC(), ocAuto);
}

TEST_F(XReportRecords, ReportsOfAMonthTheListLacksShareOneFiledFuture)
{
    const int listed = ExFtrList->Count();
    const QString text = QString::fromUtf8(rec9000.value(QStringLiteral("exftr_stopmkt_newmonth")));
    TXOdr* first = From9000Text(text);
    QString next = text;
    // A new order number makes this another order; with the old one the report would raise as a
    // duplicate. QString::replace leaves the text alone when nothing matches, so a changed fixture
    // would surface as that exception.
    next.replace(QStringLiteral("ordno='B0003'"), QStringLiteral("ordno='B0013'"))
        .replace(QStringLiteral("org_request_no='00000012'"), QStringLiteral("org_request_no='00000022'"));
    TXOdr* second = From9000Text(next);
    ASSERT_NE(first, second);
    ASSERT_NE(first->Quote(), nullptr);
    EXPECT_EQ(second->Quote(), first->Quote());
    // Two reports add one entry, not two. The next line finds the same future by its quote key,
    // the blank-padded symbol followed by the month.
    EXPECT_EQ(ExFtrList->Count(), listed + 1);
    EXPECT_EQ(FindQuote(QStringLiteral("CMENQ    202606")), first->Quote());
    EXPECT_EQ(acc.XAccFtrOpts->FindXAccFtrOpt(first->Quote()), acc.XAccFtrOpts->FindXAccFtrOpt(second->Quote()));

    // Without the foreign-futures list a month has no future, as an unknown option has none.
    FreeExFtrOptLists();
    // The text already carries the second order's numbers, so those are the ones to replace here.
    next.replace(QStringLiteral("ordno='B0013'"), QStringLiteral("ordno='B0023'"))
        .replace(QStringLiteral("org_request_no='00000022'"), QStringLiteral("org_request_no='00000032'"));
    TXOdr* unlisted = From9000Text(next);
    EXPECT_EQ(unlisted->Quote(), nullptr);
    EXPECT_EQ(unlisted->Status(), osOK);
}

TEST_F(XReportRecords, RepeatedRejectionRaisesBeforeFilingItsMonth)
{
    const QString text = QString::fromUtf8(rec9000.value(QStringLiteral("exftr_rejected")));
    From9000Text(text);
    // The counts are taken after the first rejection because that report may add a month, a
    // position and an order of its own.
    const int listed = ExFtrList->Count();
    const qsizetype positions = acc.XAccFtrOpts->count();
    const qsizetype stored = OdrStore().XOdrCount();
    QString repeat = text;
    // The repeat names another month and is still taken for a duplicate, so the month does not
    // make a rejection new. If the future were looked up before the duplicate check, 202609 would
    // be in the list by the time the exception is raised.
    repeat.replace(QStringLiteral("ftr_mth='202603'"), QStringLiteral("ftr_mth='202609'"));
    EXPECT_THROW(From9000Text(repeat), EXOdrDupException);
    EXPECT_EQ(ExFtrList->Count(), listed);
    EXPECT_EQ(ExFtrList->FindExFtr(QStringLiteral("CMENQ"), QStringLiteral("202609")), nullptr);
    EXPECT_EQ(acc.XAccFtrOpts->count(), positions);
    EXPECT_EQ(OdrStore().XOdrCount(), stored);
}

TEST_F(XReportRecords, Rejected9000RecordFilesOnceThenIsADuplicate)
{
    TXOdr* r = From9000("exftr_rejected");
    EXPECT_EQ(r->Status(), osErr);
    // The text differs from the one the fixture registers for 00512, so the message of a 9000
    // rejection does not come from that table.
    EXPECT_EQ(r->ErrMsg, QStringLiteral("錯誤00512:價格超出範圍"));
    EXPECT_EQ(r->QtyXLeft(), 0);
    EXPECT_EQ(XOdrBooks().XOdrsFail.FindXOdr(r->KeyFail()), r);
    EXPECT_THROW(From9000("exftr_rejected"), EXOdrDupException);
}

TEST_F(XReportRecords, Foreign9000QuantityThatDoesNotConvertFilesNothing)
{
    TWenloXml xml(true);
    xml.setRetname(QStringLiteral("ack"));
    QString text = QString::fromUtf8(rec9000.value(QStringLiteral("exftr_ok")));
    text.replace(QStringLiteral("od_qty='2'"), QStringLiteral("od_qty='2x'"));
    // The changed text must still load as XML, so that the exception below can only come from
    // converting the quantity.
    ASSERT_EQ(xml.loadfromstring(text), QString());
    try {
        CreateExXOdrXML(&acc, xml);
        ADD_FAILURE() << "bad quantity accepted";
    } catch (const EOdrParseError& e) {
        EXPECT_EQ(e.text(), "'2x' is not a valid integer value");
    }
    EXPECT_EQ(FiledCount(), 0);
}

// The walk the transport runs: a record whose apply throws stays and is
// logged with its text; a handler that drops records itself (the applied one
// included) neither trips the walk nor costs another record.
TEST(HeldBackFills, ThrowingOrShorteningHandlersLoseNothingElse)
{
    DefaultSink().clear();
    // The walk starts at the end: "9001 boom" comes first, throws and stays, then "9001 x" is
    // applied and leaves the list.
    QList<QByteArray> held{"9001 x", "9001 boom"};
    QList<QByteArray> seen;
    ApplyHeldBackFills(held, [&](const QByteArray& r) {
        seen.append(r);
        if (r.contains("boom")) throw std::runtime_error("bad fill");
        return true;
    });
    EXPECT_EQ(seen, (QList<QByteArray>{"9001 boom", "9001 x"}));
    EXPECT_EQ(held, QList<QByteArray>{"9001 boom"});
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("9001 retry error=bad fill [9001 boom]")));

    held = {"9001 a", "9001 b", "9001 c"};
    seen.clear();
    ApplyHeldBackFills(held, [&](const QByteArray& r) {
        seen.append(r);
        if (r.endsWith('c')) {
            // The handler shrinks the list from three records to one while the walk stands at
            // index 2, and then returns true. The walk must neither use that index again nor
            // remove another record for this result, or "9001 a" would be lost. "9001 b" is gone
            // before its turn, so it is never offered.
            held.removeLast(); // the applied record
            held.removeLast(); // and the one before it
            return true;
        }
        return false;
    });
    EXPECT_EQ(seen, (QList<QByteArray>{"9001 c", "9001 a"}));
    EXPECT_EQ(held, QList<QByteArray>{"9001 a"});
}

TEST_F(XReportRecords, OrdersOfAnUnlistedMonthShareTheAccountsInstrument)
{
    // Reports of a month that is in no list, accepted and rejected, the
    // rejection twice: one instrument serves them all, filed in the list and
    // held by the account's position.
    auto newMonth = [this](const char* name, const char* ordno) {
        QByteArray rec = rec9000.value(QString::fromLatin1(name));
        // Moves the rejected record to the unlisted month. The other fixture already names 202606,
        // so nothing matches there and its bytes stay as they are.
        rec.replace("ftr_mth='202603'", "ftr_mth='202606'");
        // The order number alone makes a second order here; the request number stays the same. A
        // null ordno keeps the number of the record.
        if (ordno) rec.replace("ordno='B0003'", QByteArray("ordno='") + ordno + "'");
        TWenloXml xml(true);
        xml.setRetname(QStringLiteral("ack"));
        EXPECT_EQ(xml.loadfromstring(QString::fromUtf8(rec)), QString()) << name;
        return CreateExXOdrXML(&acc, xml);
    };
    TXOdr* first = newMonth("exftr_stopmkt_newmonth", nullptr);
    TXOdr* second = newMonth("exftr_stopmkt_newmonth", "B0013");
    TXOdr* rejected = newMonth("exftr_rejected", nullptr);
    ASSERT_NE(dynamic_cast<TExFtr*>(first->Quote()), nullptr);
    EXPECT_EQ(ExFtrList->FindExFtr(QStringLiteral("CMENQ"), QStringLiteral("202606")), first->Quote());
    EXPECT_EQ(second->Quote(), first->Quote());
    // A rejected report is tied to the shared future as well, so its order does not bring a second
    // instrument for the same month.
    EXPECT_EQ(rejected->Quote(), first->Quote());
    TXAccFtrOpt* position = acc.XAccFtrOpts->FindXAccFtrOpt(first->Quote());
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->FtrOpt(), first->Quote());
    // The exception must leave the account as it was: the lookup after it still returns the same
    // position object.
    EXPECT_THROW(newMonth("exftr_rejected", nullptr), EXOdrDupException);
    EXPECT_EQ(acc.XAccFtrOpts->FindXAccFtrOpt(first->Quote()), position);
}
