// Futures (9900/9901) and foreign-futures (9000/9001) report records fed to
// their handlers one frame at a time, as the order worker and the journal
// replay hand them over.
#include <cstdlib>
#include <ctime>
#include <map>

#include "common/AnsiCodec.h"
#include "gateway/reports/FtrAckMat.h"
#include "model/trading/OrderEvents.h"
#include "gateway/session/SessionGlobals.h"
#include "common/TextUtil.h"
#include "tests/support/model/test_XReqKit.h"
#include "gateway/GatewayServices.h"
#include "model/core/Services.h"

using namespace xreqkit;

namespace {

// Milliseconds are fixed at zero, so the result compares equal to a time read from a record, which
// carries whole seconds.
TDateTime At(int y, int mo, int d, int h, int mi, int s) { return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0); }

// A fixed-width record: fields placed at their 1-based positions over blanks,
// framed STX ... ETX.
QByteArray Frame(int length, std::map<int, QByteArray> fields)
{
    // The length counts the body only: a 188-byte record comes out as 190 bytes. With STX at index
    // 0, a field's 1-based position is also its index in the framed array.
    QByteArray body(length, ' ');
    // The map yields positions in ascending order, so a text that is too long is overwritten by
    // the next field, and anything past the end of the body is cut. "ZZ" at position 39 goes to
    // body[38] and body[39].
    for (const auto& [pos, text] : fields)
        for (qsizetype i = 0; i < text.size() && pos - 1 + i < length; ++i) body[pos - 1 + i] = text[i];
    return '\x02' + body + '\x03';
}

// The last argument makes leftJustified cut as well as fill: "TXF" in 20 gains 17 blanks, and a
// text longer than the width loses its tail instead of running into the next field.
QByteArray Pad(const char* text, int width) { return QByteArray(text).leftJustified(width, ' ', true); }

// A 9900 acknowledgement: a new buy of 3 TXF 202601 accepted at 08:45:01,
// order source ZZ; fields override by position.
QByteArray Ack9900(std::map<int, QByteArray> over = {})
{
    // clang-format off
    std::map<int, QByteArray> f = {
        {1, Pad("098", 15)}, {16, Pad("0012345", 20)}, {39, "ZZ"}, {41, "00000001"}, {49, "  "}, {51, "        "},
        {59, Pad("A1234", 10)}, {79, "20260105"}, {87, "084501"}, {93, "B"}, {94, Pad("TXF", 20)},
        {114, "202601"}, {120, "000000000000"}, {132, "F"}, {133, "0000"}, {137, "000165005000"}, {149, "0"},
        {150, "R"}, {151, "O"}, {152, "0003"}, {156, "0000"}, {172, "1"}, {173, "00000"}, {178, "2"},
        {179, "20260105"}, {187, "O"}, {188, "1"},
    };
    // clang-format on
    for (auto& [k, v] : over) f[k] = v;
    // Position 188 is a one-byte field that closes the record, so an override there still fits the
    // body.
    return Frame(188, f);
}

// A 9901 fill of acknowledgement A1234: 1 bought at 16500.5, 09:30:01.
QByteArray Mat9901(std::map<int, QByteArray> over = {})
{
    // The price at 109 has twelve digits, the last four of them decimals: 000165005000 is 16500.5.
    // The sequence number at 123 identifies a fill, so a test that needs a second fill has to
    // override it.
    std::map<int, QByteArray> f = {
        {1, Pad("098", 15)}, {16, Pad("0012345", 20)}, {41, Pad("A1234", 10)},
        {51, "20260105"},    {59, "093001"},           {65, "B"},
        {105, "0001"},       {109, "000165005000"},    {121, "1"},
        {122, "O"},          {123, "00000001"},        {131, "1"},
        {132, "20260105"},
    };
    // An override replaces the whole field before the record is laid out, so a shorter text is
    // followed by blanks and not by the rest of the default. A position missing from the defaults
    // is added as a new field.
    for (auto& [k, v] : over) f[k] = v;
    return Frame(139, f);
}

// The element is encoded before the frame bytes are put on, so STX and ETX stay single bytes
// whatever characters the text holds.
QByteArray Xml(const QString& element) { return '\x02' + ToAnsi(element) + '\x03'; }

// A 9000 acknowledgement of foreign order B0001 (2 NQ at 16500.25), sent by
// this program under 00000010; attributes override by name.
QByteArray Ack9000(std::map<QString, QString> over = {})
{
    // clang-format off
    std::map<QString, QString> a = {
        {"branch_id", "098"}, {"cust_id", "0012345"}, {"act", "O"}, {"ordno", "B0001 "}, {"work_date", "20260105"},
        {"okind", "1"}, {"ordsqno", "000123"}, {"open_code", "O"}, {"od_flag", "1"}, {"org_sys_code", "ZW"},
        {"org_request_no", "00000010"}, {"sys_code", "ZW"}, {"request_no", "00000020"}, {"errcode", "00000"},
        {"errmsg", ""}, {"od_price", "16500"}, {"od_price1", "250"}, {"bf_qty", "0"}, {"af_qty", "0"},
        {"ord_date", "20260105"}, {"ord_time", "093001"}, {"ord_type", "2"}, {"excode", "CME"}, {"ftr_id", "NQ"},
        {"callput", "F"}, {"buysell", "B"}, {"od_qty", "2"}, {"ftr_mth", "202603"}, {"bs_flag", "R"},
    };
    // clang-format on
    for (auto& [k, v] : over) a[k] = v;
    // Attributes come out sorted by name, not in the order of the table above. Values are written
    // as they are, without escaping, so an override meant to parse must not contain an apostrophe,
    // an ampersand or an opening angle bracket.
    QString e = QStringLiteral("<ack");
    for (const auto& [k, v] : a) e += u' ' + k + QStringLiteral("='") + v + u'\'';
    return Xml(e + QStringLiteral(" />"));
}

// A 9001 fill of B0001: 1 bought at 16500.25, 09:31:00, match M1.
QByteArray Mat9001(std::map<QString, QString> over = {})
{
    // Prices are split in two attributes, the whole part and the thousandths: 16500 with 250 is
    // 16500.25, and 500 in the second makes it 16500.5. mk_seq_num identifies the fill, so the
    // same M1 again stands for the same fill.
    std::map<QString, QString> a = {
        {"branch_id", "098"},  {"cust_id", "0012345"}, {"ordno", "B0001"},     {"work_date", "20260105"},
        {"mk_seq_num", "M1"},  {"open_code", "O"},     {"mat_time", "093100"}, {"mat_price", "16500"},
        {"mat_price1", "250"}, {"mat_qty", "1"},       {"buysell", "B"},
    };
    for (auto& [k, v] : over) a[k] = v;
    QString e = QStringLiteral("<ack");
    for (const auto& [k, v] : a) e += u' ' + k + QStringLiteral("='") + v + u'\'';
    return Xml(e + QStringLiteral(" />"));
}

// The shell as the report handlers reach it, and the windows as the order
// events reach them: what the order hub does with each event, recorded.
struct FakeShell : IXReportShell {
    // The handler captures this, so the shell must stay where it was built while the subscription
    // can still call it; the fixture holds it as a plain member.
    FakeShell()
    {
        events = OrderEvents().Subscribe("test windows", [this](const TOrderEvent& e) {
            // An order is appended once per event, not once per order, so tests compare either the
            // whole list or its last entry.
            if ((e.Kind == TOrderEventKind::Changed || e.Kind == TOrderEventKind::StatusChanged) && e.XOdr)
                updated.append(e.XOdr);
            if (e.Kind != TOrderEventKind::Filled) return;
            // Only a fill that is both new and live goes to the three lists. A price correction of
            // a known fill, or a fill from a replay, must leave them untouched.
            if (e.NewFill && !e.FromReplay) {
                offered.append(e.Mat->MktSeqNo());
                stopLoss.append(e.Mat->MktSeqNo());
                takeProfit.append(e.Mat->MktSeqNo());
            }
            // This does not depend on NewFill: a correction that asks for a refresh is listed too,
            // as the sequence number, a slash and the refresh text, for example M1/99.
            if (!e.Refresh.isEmpty()) newMats.append(e.Mat->MktSeqNo() + u'/' + e.Refresh);
        });
    }
    // Codes are kept in call order and the time is ignored, so a test can check which of two
    // sounds came first.
    void PlayWave(const QString& code, TDateTime) override { sounds.append(code); }
    void XHoldsSetNeedUpdate() override { ++holdsRefresh; }
    bool XOdrsInsertTop(TXOdr*) override { return false; }
    TOrderSubscription events;
    QStringList sounds, offered, stopLoss, takeProfit, newMats;
    QList<TXOdr*> updated;
    int holdsRefresh = 0;
};

// Done by default, which lets live records sound and be offered. A test sets done to false to act
// as if the journal were still loading.
struct FakeReplay : IReplayState {
    bool LoadAckMatOK() const override { return done; }
    bool done = true;
};

// With shown left null the window displays no account. A test that expects dirty has to point
// shown at the fixture's account first.
struct FakeRTXHolds : IRTXHoldsView {
    TXAcc* XAcc() const override { return shown; }
    void SetDirty(bool d) override { dirty = d; }
    TXAcc* shown = nullptr;
    bool dirty = false;
};

// Matches part of any captured line, whenever it was written. A text that an earlier step of the
// same test has already logged therefore proves nothing about a later step.
bool Logged(const QString& text)
{
    for (const QString& line : DefaultSink().lines())
        if (line.contains(text)) return true;
    return false;
}

} // namespace

// Runs each test against the real handlers, books and parked-fill lists, with fakes only at the
// edges: the shell, the replay state and the holdings view. The helpers bring an order to the sent
// or accepted state through the same handlers that the tests then examine. The handlers work on
// program-wide lists and flags, so what SetUp fills must be emptied again in TearDown.
class FtrAckMat : public XReqTest {
protected:
    void SetUp() override
    {
        XReqTest::SetUp();
        // Must equal position 1 of the fixed-width records and branch_id of the foreign ones; a
        // record whose account is not in the list is dropped.
        acc.BranchID = QStringLiteral("098");
        XAccList()->AddXAcc(&acc);
        // The filter compares settlement dates with this value: in the daytime a record settling
        // on or before 20260102 is dropped.
        Last1 = QStringLiteral("20260102");
        // Each registration is kept in a member, so the fakes stay in place for the whole test and
        // not just for this call.
        xReportShellReg = TRegistration(GatewayServices().XReportShell, &shell);
        replayStateReg = TRegistration(Services().ReplayState, &replay);
        rTXHoldsViewReg = TRegistration(Services().RTXHoldsView, &rtx);
        transportReg = TRegistration(Services().Transport, &transport);
        // The lists of parked fills and foreign order numbers are shared by the whole program, so
        // they are emptied here as well as in TearDown.
        ClearXReportLists();
    }
    void TearDown() override
    {
        ClearXReportLists();
        xReportShellReg.Reset();
        Last1.clear();
        XAccList()->clear(); // the account is the fixture's, not the program state's
        XReqTest::TearDown();
    }

    // An own domestic future order sent under a sequence number, waiting for
    // its acknowledgement.
    TXOdr* SentFtr(int qty, TOdrLimit limit, const char* seqNo = "00000001")
    {
        // The sequence number has to match position 41 of the acknowledgement, whose default is
        // also 00000001. The record must carry AP_ID at 39 as well; with the default ZZ the
        // handler treats it as an order placed elsewhere.
        TXOdr* o = Keep(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QString::fromLatin1(seqNo), &acc, bsBuy, txA6, qty,
                                               Cur("16500"), false, mtLimit, limit));
        XOdrBooks().XOdrsSent.AddXOdr(o);
        return o;
    }
    // The same order accepted through its acknowledgement.
    TXOdr* AcceptedFtr(int qty, TOdrLimit limit)
    {
        TXOdr* o = SentFtr(qty, limit);
        // The quantity field takes four digits, so 3 is sent as 0003. It is overridden to keep the
        // record in step with the order, since the default record says 3.
        ProcOdr9900(Ack9900({{39, AP_ID.toLatin1()}, {152, QByteArray::number(qty).rightJustified(4, '0')}}));
        // EXPECT and not ASSERT: a fatal assertion returns without a value and does not compile in
        // a function that returns a pointer.
        EXPECT_EQ(o->Status(), osOK);
        return o;
    }
    // An own foreign order sent under 00000010 and accepted as B0001.
    TXOdr* AcceptedEx(int qty, TOdrLimit limit)
    {
        TXOdr* o = ExOrder(nq, bsBuy, qty, Cur("16500.25"), Cur("0"), mtLimit, "0", limit);
        XOdrBooks().XOdrsSent.AddXOdr(o);
        // The record's od_qty defaults to 2 and is set to the order's own quantity, so both sides
        // agree on what was accepted.
        ProcOdr9000(Ack9000({{"od_qty", QString::number(qty)}}));
        EXPECT_EQ(o->Status(), osOK);
        return o;
    }

    // Members are destroyed in reverse order. Keeping the fakes above the registrations means each
    // registration goes first, while the object it refers to still exists.
    FakeShell shell;
    FakeReplay replay;
    FakeRTXHolds rtx;
    TXReportTransport transport;
    TRegistration xReportShellReg, replayStateReg, rTXHoldsViewReg, transportReg;
};

// ---- Trading-date filter -------------------------------------------------------

// The rules with a reset at 05:30, during the day (09:00, trading date 0105)
// and after midnight (02:00 of 0106, still trading date 0105); Last1 0102.
TEST(TradingDateFilter, RulesAroundTheResetTime)
{
    struct Row {
        const char* now;
        const char* settle;
        const char* code;
        const char* recordDate;
        int rule;
    };
    // Rule 0 lets the record pass; 1 to 6 name the rule that drops it. The same settlement
    // 20260102 shows how time and code matter: at 0900 a regular record falls to rule 2, at 0200
    // it passes because only older dates are dropped then, and at 0200 with code P it falls to
    // rule 3.
    const Row rows[] = {
        // during the day
        {"0900", "20260105", "P", "20260105", 1}, // after-hours record of today
        {"0900", "20260105", "R", "20260105", 0},
        {"0900", "20260102", "R", "20260105", 2}, // settles on Last1
        {"0900", "20260101", "R", "20260105", 2},
        {"0900", "20260106", "P", "20260105", 0}, // tonight's session for tomorrow
        {"0900", "20260105", "R", "20260104", 6}, // record of another trading day
        // after midnight, before the reset
        {"0200", "20260102", "P", "20260105", 3},
        {"0200", "20260101", "R", "20260105", 4},
        {"0200", "20260105", "P", "20260105", 5},
        {"0200", "20260106", "P", "20260105", 0},
        {"0200", "20260105", "R", "20260105", 0},
        {"0200", "20260102", "R", "20260105", 0}, // Last1 itself passes before the reset
        // at the reset minute only the record date counts
        {"0530", "20260101", "R", "20260105", 0},
        {"0530", "20260101", "R", "20260104", 6},
        // no record date (foreign records): rule 6 never applies
        {"0900", "20260105", "R", "", 0},
    };
    for (const Row& r : rows) {
        // The check is filled by hand, so the rules are tried without the clock or the program's
        // globals. Reset time, trading date and Last1 are the same for every row.
        TTradingDateCheck c;
        c.nowHHNN = QString::fromLatin1(r.now);
        c.resetHHNN = QStringLiteral("0530");
        c.tradingDate = QStringLiteral("20260105");
        c.last1 = QStringLiteral("20260102");
        c.settle = QString::fromLatin1(r.settle);
        c.code = QString::fromLatin1(r.code);
        c.recordTradingDate = QString::fromLatin1(r.recordDate);
        // The row's inputs are added to the message, since the line number alone would not tell
        // which row failed.
        EXPECT_EQ(TradingDateRule(c), r.rule) << r.now << " " << r.settle << " " << r.code << " " << r.recordDate;
    }
}

// The filter reads the program clock: at 02:00 of the 6th the trading date is
// still the 5th, at 09:00 it is the 6th, whatever the machine's zone says.
TEST(TradingDateFilter, ReadsTheProgramClockInAnyZone)
{
    ScopedProgramState state;
    ResetTime = QStringLiteral("0530");
    Last1 = QStringLiteral("20260102");
    // qgetenv returns a null array when the variable is unset and an empty one when it is set to
    // nothing; the restore below relies on that difference.
    const QByteArray oldTz = qgetenv("TZ");
    // New York is 13 hours behind UTC+8 in January: 02:00 on the 6th is 13:00 on the 5th there, so
    // a check that read local time would give 1300 and not 0200. tzset makes the C library take up
    // the changed variable.
    qputenv("TZ", "America/New_York");
    tzset();
    struct Row {
        TDateTime utc8;
        const char* now;
        const char* tradingDate;
    };
    // The last two rows are one second apart around the reset: 05:29:59 still counts to the 5th,
    // and 05:30:00 already belongs to the 6th.
    const Row rows[] = {
        {At(2026, 1, 6, 2, 0, 0), "0200", "20260105"},
        {At(2026, 1, 6, 9, 0, 0), "0900", "20260106"},
        {At(2026, 1, 6, 5, 29, 59), "0529", "20260105"},
        {At(2026, 1, 6, 5, 30, 0), "0530", "20260106"},
    };
    for (const Row& r : rows) {
        // The clock is scoped to the loop body, so each row sets its own time and ends it before
        // the next begins.
        ScopedClock clock = ScopedClock::atUtc8(r.utc8);
        const TTradingDateCheck c = TradingDateCheckNow(QStringLiteral("20260105"), QStringLiteral("P"));
        EXPECT_EQ(c.nowHHNN, QString::fromLatin1(r.now));
        EXPECT_EQ(c.tradingDate, QString::fromLatin1(r.tradingDate));
        EXPECT_EQ(c.resetHHNN, "0530");
        EXPECT_EQ(c.last1, "20260102");
    }
    // A variable that was unset is removed again, because putting back an empty TZ would not be
    // the same thing. The second tzset makes the C library drop the New York rules.
    if (oldTz.isNull()) qunsetenv("TZ");
    else qputenv("TZ", oldTz);
    tzset();
    Last1.clear();
}

TEST_F(FtrAckMat, FilterDropsRecordsOfAnotherTradingDate)
{
    // The filter only works with the night session on, so the flag is set before the first record.
    lates_Enabled = true;
    // 09:30: an after-hours acknowledgement settling today is last night's.
    ProcOdr9900(Ack9900({{188, "P"}}));
    // The digit in the message is the number of the rule that dropped the record, followed by the
    // order number.
    EXPECT_TRUE(Logged(QStringLiteral("ProcOdr9900濾掉1:A1234")));
    // A fill settling on Last1 belongs to the day before.
    EXPECT_FALSE(ProcOdr9901(Mat9901({{132, "20260102"}}), false));
    // The text in brackets is the comparison that decided: the settlement date equals Last1, and
    // equality is enough in the daytime.
    EXPECT_TRUE(Logged(QStringLiteral("ProcOdr9901濾掉2:A1234(20260102<=20260102)")));
    EXPECT_TRUE(NoXOdrXMats().isEmpty()) << "a dropped fill is not parked";
    // A record stamped yesterday.
    ProcOdr9900(Ack9900({{79, "20260104"}}));
    EXPECT_TRUE(Logged(QStringLiteral("ProcOdr9900濾掉6:A1234")));
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 0);

    // Without the night session nothing is filtered.
    lates_Enabled = false;
    // This is the record that rule 6 has just dropped. Its source is ZZ, so once it passes it
    // creates a new order in the accepted book.
    ProcOdr9900(Ack9900({{79, "20260104"}}));
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 1);
}

// After midnight a regular record settling before Last1 goes by rule 4.
TEST_F(FtrAckMat, FilterAfterMidnightDropsOlderSettlements)
{
    // At this hour the trading date is still the 5th, so the record date 20260105 does not trip
    // rule 6 and the older settlement alone decides. A settlement on 20260102 would pass.
    ScopedClock night = ScopedClock::atUtc8(At(2026, 1, 6, 2, 0, 0));
    lates_Enabled = true;
    ProcOdr9900(Ack9900({{179, "20260101"}, {79, "20260105"}}));
    EXPECT_TRUE(Logged(QStringLiteral("ProcOdr9900濾掉4:A1234")));
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 0);
}

// ---- 9900 ----------------------------------------------------------------------

TEST_F(FtrAckMat, OwnNewOrderIsAcceptedAndAppliesItsParkedFill)
{
    TXOdr* o = SentFtr(3, olROD);
    // The fill arrives first and waits.
    const QByteArray fill = Mat9901();
    // False means the fill was not applied; it is parked because no accepted order carries the
    // number A1234 yet.
    EXPECT_FALSE(ProcOdr9901(fill, false));
    ASSERT_EQ(NoXOdrXMats().size(), 1);

    // Position 187 is overridden so that the OC value asserted below is seen to come from the
    // acknowledgement.
    ProcOdr9900(Ack9900({{39, AP_ID.toLatin1()}, {187, "C"}}));
    EXPECT_FALSE(XOdrBooks().XOdrsSent.FindXOdr(o));
    EXPECT_EQ(XOdrBooks().XOdrsOK.FindXOdr(o->KeyOK()), o);
    EXPECT_EQ(o->Status(), osOK);
    EXPECT_EQ(o->AckNo(), "A1234");
    // The record's success code has five zeros, while the order keeps six.
    EXPECT_EQ(o->ErrCode(), "000000");
    EXPECT_EQ(o->OC(), ocC);
    EXPECT_EQ(o->OdrTime(), At(2026, 1, 5, 8, 45, 1));
    // The parked fill applied on acceptance and left the list.
    EXPECT_TRUE(NoXOdrXMats().isEmpty());
    // One of the three was bought by the parked fill, which leaves 3 - 1 = 2.
    EXPECT_EQ(o->QtyDealed(), 1);
    EXPECT_EQ(o->QtyXLeft(), 2);
    // The fill's sound comes before the acknowledgement's, because the parked fill is applied
    // while the acceptance is still being processed.
    EXPECT_EQ(shell.sounds, QStringList({"MATB", "ACKB"}));
    EXPECT_TRUE(Logged(QStringLiteral("9900 Processed A A1234||3")));
}

TEST_F(FtrAckMat, OwnNewOrderRefused)
{
    TXOdr* o = SentFtr(3, olROD);
    ProcOdr9900(Ack9900({{39, AP_ID.toLatin1()}, {173, "00512"}}));
    EXPECT_EQ(o->Status(), osErr);
    EXPECT_EQ(o->ErrCode(), "00512");
    // No text is registered for this code, so the message is the bare code.
    // RefusedChangeTellsItsReason shows the form with a text.
    EXPECT_EQ(o->ErrMsg, "00512");
    EXPECT_EQ(XOdrBooks().XOdrsFail.FindXOdr(o->KeyFail()), o);
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 0);
    EXPECT_TRUE(shell.sounds.isEmpty());
}

TEST_F(FtrAckMat, OrderPlacedElsewhereIsCreatedOnceAndShown)
{
    // The holdings view is marked dirty only if it shows the order's account, so the account is
    // set before the record arrives.
    rtx.shown = &acc;
    ProcOdr9900(Ack9900({{93, "S"}}));
    ASSERT_EQ(XOdrBooks().XOdrsOK.Count(), 1);
    TXOdr* o = XOdrBooks().XOdrsOK.GetXOdr(0);
    EXPECT_TRUE(XOdrBooks().XOdrsDisp.FindXOdr(o));
    EXPECT_EQ(shell.updated, QList<TXOdr*>({o})) << "its change event reaches the main window";
    EXPECT_EQ(shell.sounds, QStringList({"ACKS"}));
    EXPECT_TRUE(rtx.dirty);

    // The same acknowledgement again changes nothing.
    ProcOdr9900(Ack9900({{93, "S"}}));
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 1);
    EXPECT_TRUE(Logged(QStringLiteral("ProcOdr9900 Err O = ")));

    // A refusal of an order placed elsewhere is not filed.
    ProcOdr9900(Ack9900({{59, Pad("A1299", 10)}, {173, "00512"}}));
    EXPECT_EQ(XOdrBooks().XOdrsFail.Count(), 0);
}

TEST_F(FtrAckMat, RecordsThatAreNotOursAreDropped)
{
    ProcOdr9900(Ack9900({{178, "1"}}));
    EXPECT_TRUE(Logged(QStringLiteral("9900 過濾預約單 ")));
    ProcOdr9900(Ack9900({{16, Pad("0099999", 20)}, {59, Pad("A7777", 10)}}));
    EXPECT_TRUE(Logged(QStringLiteral("9900 過濾客戶 ")));
    // The number of an order from an unknown account is remembered, although the order itself is
    // not filed.
    EXPECT_EQ(NotMyXOdrs().count(QStringLiteral("A7777")), 1u);
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 0);
    EXPECT_FALSE(ProcOdr9901(Mat9901({{16, Pad("0099999", 20)}}), false));
    EXPECT_TRUE(NoXOdrXMats().isEmpty()) << "a fill of an account not held is not parked";
}

TEST_F(FtrAckMat, PriceChangeOfAnOwnRequestLeavesItsBook)
{
    TXOdr* o = AcceptedFtr(3, olROD);
    // The change is booked under its own request number, 00000042. The report finds it when
    // position 49 holds AP_ID and position 51 that number; the order's own sequence number plays
    // no part in this.
    XOdrBooks().XOdrsChgPriceSent.AddXOdr(o, QStringLiteral("00000042"), QStringLiteral("0"), QStringLiteral("I"),
                                          Cur("16600"));
    ProcOdr9900(Ack9900(
        {{49, AP_ID.toLatin1()}, {51, "00000042"}, {151, "R"}, {150, "I"}, {137, "000166000000"}, {87, "091000"}}));
    EXPECT_EQ(XOdrBooks().XOdrsChgPriceSent.Count(), 0);
    EXPECT_EQ(o->Price(), Cur("16600"));
    EXPECT_EQ(o->OdrLimit(), olIOC);
    EXPECT_EQ(o->OdrLimit_Str(), "IOC");
    EXPECT_EQ(o->OdrTime(), At(2026, 1, 5, 9, 10, 0));
    EXPECT_EQ(shell.sounds.last(), "cheng");

    // Elsewhere: found by key; an error code changes nothing.
    ProcOdr9900(Ack9900({{151, "R"}, {150, "F"}, {137, "000167000000"}, {173, "00512"}}));
    // The price stays because of the error code alone; the next record is the same without it and
    // does move the price to 16700.
    EXPECT_EQ(o->Price(), Cur("16600"));
    ProcOdr9900(Ack9900({{151, "R"}, {150, "F"}, {137, "000167000000"}}));
    EXPECT_EQ(o->Price(), Cur("16700"));
    EXPECT_EQ(o->OdrLimit(), olFOK);
    // The buy-leg price.
    ProcOdr9900(Ack9900({{151, "N"}, {137, "000000120000"}}));
    // Code N at position 151 sets only the second price: 000000120000 is 12, and Price keeps its
    // 16700.
    EXPECT_EQ(o->BPrice(), Cur("12"));
    EXPECT_EQ(o->Price(), Cur("16700"));
}

TEST_F(FtrAckMat, ReductionsAndCancels)
{
    TXOdr* o = AcceptedFtr(3, olROD);
    TXOdrBooks& books = XOdrBooks();
    books.XOdrsChgSent.AddXOdr(o, QStringLiteral("00000050"), QStringLiteral("0001"));
    // Starts the cancel delay, so that the zero expected after the report shows that the report
    // ended it.
    o->CancelSent(At(2026, 1, 5, 9, 0, 0));
    // Own reduction 3 -> 1.
    ProcOdr9900(Ack9900({{49, AP_ID.toLatin1()}, {51, "00000050"}, {151, "C"}, {133, "0003"}, {156, "0001"}}));
    EXPECT_EQ(books.XOdrsChgSent.Count(), 0);
    EXPECT_EQ(o->CancelDelay().SentAt(), 0);
    // The cancelled quantity is the difference between positions 133 and 156: 3 before and 1 after
    // gives 2.
    EXPECT_EQ(o->QtyCanceled(), 2);
    EXPECT_EQ(o->QtyXLeft(), 1);
    EXPECT_EQ(shell.sounds.last(), "minus");
    EXPECT_TRUE(Logged(QStringLiteral("9900 Processed CA A1234||1,0,2")));
    // The same reduction reported again by key: recorded already.
    ProcOdr9900(Ack9900({{151, "C"}, {133, "0003"}, {156, "0001"}}));
    // The pair 3 and 1 is already recorded, so it is not counted again; otherwise this repeat
    // would take the total to 4 on an order of 3. The three figures in the log are left, dealt and
    // cancelled, followed by the pair.
    EXPECT_EQ(o->QtyCanceled(), 2);
    EXPECT_TRUE(Logged(QStringLiteral("9900 Processed CB  A1234||1,0,2||3,1")));
    // A cancel placed elsewhere: 1 -> 0.
    ProcOdr9900(Ack9900({{151, "D"}, {133, "0001"}, {156, "0000"}}));
    // The earlier 2 plus 1 - 0 makes 3. Nothing is left and nothing was dealt, which is why the
    // status is cancelled.
    EXPECT_EQ(o->QtyCanceled(), 3);
    EXPECT_EQ(o->Status(), osCanceled);
    EXPECT_EQ(shell.sounds.last(), "Cancel");
}

TEST_F(FtrAckMat, RefusedChangeTellsItsReason)
{
    gateway.errTexts.insert(QStringLiteral("00231"), QStringLiteral("委託已全部成交"));
    TXOdr* o = AcceptedFtr(3, olROD);
    // Before and after are both 3, so the refused reduction has nothing to record, and only the
    // error code and its text reach the order.
    ProcOdr9900(Ack9900({{151, "C"}, {133, "0003"}, {156, "0003"}, {173, "00231"}}));
    EXPECT_EQ(o->ErrCode(), "00231");
    EXPECT_EQ(o->ErrMsg, "00231:委託已全部成交");
    EXPECT_EQ(o->QtyCanceled(), 0);
}

// ---- 9901 --------------------------------------------------------------------------

TEST_F(FtrAckMat, ZeroFillCancelsTheRestOfAnIOCOrder)
{
    TXOdr* o = AcceptedFtr(5, olIOC);
    EXPECT_TRUE(ProcOdr9901(Mat9901({{105, "0002"}, {123, "00000001"}}), false));
    EXPECT_EQ(o->QtyDealed(), 2);
    // Quantity zero on an IOC order means that no more will be filled. The remaining 5 - 2 = 3 is
    // cancelled.
    EXPECT_TRUE(ProcOdr9901(Mat9901({{105, "0000"}, {123, "00000002"}, {59, "093002"}}), false));
    EXPECT_EQ(o->QtyDealed(), 2);
    EXPECT_EQ(o->QtyCanceled(), 3);
    EXPECT_EQ(o->QtyXLeft(), 0);
    // Nothing is left, but 2 were dealt, so the order ends as all dealt and not as cancelled.
    EXPECT_EQ(o->Status(), osAllDealed);
    ASSERT_EQ(o->XChgs->count(), 1);
    EXPECT_EQ(o->XChgs->GetXChg(0)->Before(), 3);
    EXPECT_EQ(o->XChgs->GetXChg(0)->After(), 0);
    EXPECT_EQ(o->XMats->count(), 1) << "a zero fill is no fill";
}

TEST_F(FtrAckMat, ZeroFillOfAnOrdinaryOrderChangesNothing)
{
    TXOdr* o = AcceptedFtr(5, olROD);
    // True although nothing changes: the order was found and the record is dealt with, so it must
    // not be parked. An ROD order keeps its open 5.
    EXPECT_TRUE(ProcOdr9901(Mat9901({{105, "0000"}}), false));
    EXPECT_EQ(o->QtyCanceled(), 0);
    EXPECT_EQ(o->QtyXLeft(), 5);
}

TEST_F(FtrAckMat, NewFillIsHandedOnAndMovesThePosition)
{
    TXOdr* o = AcceptedFtr(3, olROD);
    // Accepting the order has already played its sound; clearing the list leaves only what the
    // fill adds.
    shell.sounds.clear();
    EXPECT_TRUE(ProcOdr9901(Mat9901({{105, "0002"}, {65, "B"}, {122, "C"}}), false));
    ASSERT_EQ(o->XMats->count(), 1);
    const TXMat* m = o->XMats->GetXMat(0);
    EXPECT_EQ(m->Qty(), 2);
    EXPECT_EQ(m->Price(), Cur("16500.5"));
    EXPECT_EQ(m->OC(), ocC);
    EXPECT_EQ(m->Time(), At(2026, 1, 5, 9, 30, 1));
    EXPECT_EQ(shell.offered, QStringList({"00000001"}));
    EXPECT_EQ(shell.stopLoss, QStringList({"00000001"}));
    EXPECT_EQ(shell.takeProfit, QStringList({"00000001"}));
    EXPECT_EQ(shell.holdsRefresh, 1);
    EXPECT_EQ(shell.sounds, QStringList({"MATB"}));
    // ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(o->XAccFtrOpt, nullptr);
    EXPECT_EQ(o->XAccFtrOpt->XMats.count(), 1) << "the position holds the fill";
}

TEST_F(FtrAckMat, RepeatedFillOnlyCorrectsItsPrice)
{
    TXOdr* o = AcceptedFtr(3, olROD);
    rtx.shown = &acc;
    EXPECT_TRUE(ProcOdr9901(Mat9901(), false));
    // The first fill has marked the view and been offered. Both are reset so that the checks below
    // speak only of the repeat.
    rtx.dirty = false;
    shell.offered.clear();
    // Same sequence number, so this is the known fill with a new price: 000165100000 is 16510. The
    // quantity must not be added a second time.
    EXPECT_TRUE(ProcOdr9901(Mat9901({{109, "000165100000"}}), false));
    ASSERT_EQ(o->XMats->count(), 1);
    EXPECT_EQ(o->XMats->GetXMat(0)->Price(), Cur("16510"));
    EXPECT_EQ(o->QtyDealed(), 1);
    EXPECT_TRUE(rtx.dirty);
    EXPECT_TRUE(shell.offered.isEmpty());
}

TEST_F(FtrAckMat, UnreadableFillQuantityIsLogged)
{
    AcceptedFtr(3, olROD);
    // The text must not pass for zero, since a zero quantity has a meaning of its own.
    EXPECT_FALSE(ProcOdr9901(Mat9901({{105, "00x1"}}), false));
    EXPECT_TRUE(Logged(QStringLiteral("ProcOdr9901 Err A:A1234")));
}

// A replayed journal: the records apply, quietly.
TEST_F(FtrAckMat, ReplayAppliesQuietly)
{
    TXOdr* o = SentFtr(3, olROD);
    // The second argument picks the handler, false for an acknowledgement and true for a fill; the
    // third marks a replayed record.
    ProcFtrAckMat(Ack9900({{39, AP_ID.toLatin1()}}), false, true);
    ProcFtrAckMat(Mat9901(), true, true);
    EXPECT_EQ(o->Status(), osOK);
    EXPECT_EQ(o->QtyDealed(), 1);
    EXPECT_TRUE(shell.sounds.isEmpty());
    EXPECT_TRUE(shell.offered.isEmpty());
    EXPECT_TRUE(shell.stopLoss.isEmpty());

    // While the report-loading window is up the same holds for live records.
    replay.done = false;
    ProcFtrAckMat(Mat9901({{123, "00000002"}}), true, false);
    // The fill counts towards the quantity even while the window is up; only the sounds and the
    // offers are held back.
    EXPECT_EQ(o->QtyDealed(), 2);
    EXPECT_TRUE(shell.sounds.isEmpty());
    EXPECT_TRUE(shell.offered.isEmpty());
    replay.done = true;
    ProcFtrAckMat(Mat9901({{123, "00000003"}}), true, false);
    // Three fills have been applied, but only the last came in live with loading finished, so
    // there is a single sound.
    EXPECT_EQ(shell.sounds, QStringList({"MATB"}));
}

// ---- 9000 --------------------------------------------------------------------------------

TEST_F(FtrAckMat, ForeignOwnOrderIsAcceptedAndAppliesItsParkedFill)
{
    TXOdr* o = ExOrder(nq, bsBuy, 2, Cur("16500.25"), Cur("0"), mtLimit, "0");
    XOdrBooks().XOdrsSent.AddXOdr(o);
    EXPECT_FALSE(ProcOdr9001(Mat9001(), false));
    ASSERT_EQ(NoExXOdrXMats().size(), 1);
    // The second argument marks a retry of a fill that is already parked. It fails again because
    // the order is still unacknowledged, and parking it once more would double the list.
    EXPECT_FALSE(ProcOdr9001(Mat9001(), true));
    EXPECT_EQ(NoExXOdrXMats().size(), 1) << "a retry is not parked again";

    // The three overrides each show up in a different property: od_flag 2 as market price, okind 6
    // as session P, and work_date as the settlement date.
    ProcOdr9000(Ack9000({{"od_flag", "2"}, {"okind", "6"}, {"work_date", "20260106"}}));
    EXPECT_EQ(o->Status(), osOK);
    EXPECT_EQ(o->AckNo(), "B0001");
    EXPECT_EQ(o->Ordsqno(), "000123");
    EXPECT_EQ(o->MktPriceType(), mtMktPrice);
    EXPECT_EQ(o->DNTrading(), "P");
    EXPECT_EQ(o->SettleDate(), "20260106");
    // The time is built from ord_date and ord_time. work_date is a day later here and does not
    // affect it.
    EXPECT_EQ(o->OdrTime(), At(2026, 1, 5, 9, 30, 1));
    EXPECT_TRUE(NoExXOdrXMats().isEmpty());
    EXPECT_EQ(o->QtyDealed(), 1);
}

TEST_F(FtrAckMat, ForeignOwnRefusalSettlesOnlyATimedOutOrder)
{
    TXOdr* o = ExOrder(nq, bsBuy, 2, Cur("16500.25"), Cur("0"), mtLimit, "0");
    XOdrBooks().XOdrsSent.AddXOdr(o);
    // In this state the order reply is still expected, so the report's refusal leaves both the
    // book and the status alone.
    o->SetStatus(osNew);
    ProcOdr9000(Ack9000({{"errcode", "00512"}, {"errmsg", "價格超出範圍"}}));
    EXPECT_TRUE(XOdrBooks().XOdrsSent.FindXOdr(o)) << "the order reply settles it";
    EXPECT_EQ(o->Status(), osNew);

    // After a timeout the same record is acted on, and the order moves from the sent book to the
    // failed one.
    o->SetStatus(osTimeout);
    ProcOdr9000(Ack9000({{"errcode", "00512"}, {"errmsg", "價格超出範圍"}}));
    EXPECT_FALSE(XOdrBooks().XOdrsSent.FindXOdr(o));
    EXPECT_EQ(o->Status(), osErr);
    EXPECT_EQ(o->ErrMsg, "錯誤00512:價格超出範圍");
    EXPECT_EQ(XOdrBooks().XOdrsFail.FindXOdr(o->KeyFail()), o);
}

// Accepted by its order reply, refused by its report afterwards.
TEST_F(FtrAckMat, ForeignAcceptedOrderRefusedLaterMovesToTheFailedBook)
{
    TXOdr* o = AcceptedEx(2, olROD);
    ProcOdr9000(Ack9000({{"errcode", "00512"}, {"errmsg", "價格超出範圍"}}));
    // The order must leave the accepted book and not merely be added to the failed one, or it
    // would stand in both.
    EXPECT_FALSE(XOdrBooks().XOdrsOK.Contains(o));
    EXPECT_EQ(XOdrBooks().XOdrsFail.FindXOdr(o->KeyFail()), o);
    EXPECT_EQ(o->Status(), osErr);
    EXPECT_EQ(o->ErrMsg, "錯誤00512:價格超出範圍");
    EXPECT_TRUE(XOdrBooks().XOdrsDisp.FindXOdr(o)) << "an ordinary order is shown";
}

// Refused by its order reply, then reported: it keeps failing and learns its number.
TEST_F(FtrAckMat, ForeignFailedOrderLearnsItsNumberFromItsReport)
{
    TXOdr* o = ExOrder(nq, bsBuy, 2, Cur("16500.25"), Cur("0"), mtLimit, "0");
    o->SetStatus(osErr);
    XOdrBooks().XOdrsFail.AddXOdr(o);
    ProcOdr9000(Ack9000());
    EXPECT_EQ(o->AckNo(), "B0001");
    // The expected time is the program clock's, not the record's ord_time.
    EXPECT_EQ(o->OdrTime(), NowUtc8());
    EXPECT_EQ(o->Status(), osErr);
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 0);
    EXPECT_TRUE(Logged(QStringLiteral("9000 Processed3-1=[")));
}

TEST_F(FtrAckMat, ForeignOrderPlacedElsewhereIsCreated)
{
    // The originating system differs from ZW, so the record is not looked up among this program's
    // sent orders, and a new order is made from it.
    ProcOdr9000(Ack9000({{"org_sys_code", "AB"}}));
    ASSERT_EQ(XOdrBooks().XOdrsOK.Count(), 1);
    TXOdr* o = XOdrBooks().XOdrsOK.GetXOdr(0);
    EXPECT_TRUE(XOdrBooks().XOdrsDisp.FindXOdr(o));
    EXPECT_EQ(shell.updated.last(), o);
    ProcOdr9000(Ack9000({{"org_sys_code", "AB"}}));
    EXPECT_TRUE(Logged(QStringLiteral("9000 Processed5=[")));
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 1);
}

TEST_F(FtrAckMat, ForeignPriceChangeFromItsReport)
{
    TXOdr* o = AcceptedEx(2, olROD);
    // Booked under 00000020, which is the record's request_no; org_request_no still names the
    // original order. The price asked for is 16600, so the 16600.5 below can only come from the
    // report.
    XOdrBooks().ExXOdrsChgPriceSent.AddXOdr(o, QStringLiteral("00000020"), QStringLiteral("1"), QStringLiteral("R"),
                                            Cur("16600"));
    ProcOdr9000(Ack9000({{"act", "R"}, {"od_price", "16600"}, {"od_price1", "500"}}));
    EXPECT_EQ(o->Price(), Cur("16600.5"));
    EXPECT_EQ(XOdrBooks().ExXOdrsChgPriceSent.Count(), 0);
    EXPECT_EQ(o->Status(), osOK);
    EXPECT_TRUE(Logged(QStringLiteral("ExUpdate B0001[ZW]  Price to 16600.5")));

    // A refused change keeps the price; the status follows the quantities.
    ProcOdr9000(
        Ack9000({{"act", "R"}, {"od_price", "16700"}, {"od_price1", "0"}, {"errcode", "00512"}, {"sys_code", "AB"}}));
    // sys_code AB marks a request from elsewhere, so the order is found by its number. The error
    // code then keeps 16700 from being applied.
    EXPECT_EQ(o->Price(), Cur("16600.5"));
    EXPECT_EQ(o->Status(), osOK);
    EXPECT_TRUE(Logged(QStringLiteral("改價委託失敗!! 原因: 00512:")));
}

TEST_F(FtrAckMat, ForeignReductionAndCancel)
{
    TXOdr* o = AcceptedEx(4, olROD);
    XOdrBooks().XOdrsChgSent.AddXOdr(o, QStringLiteral("00000020"), QStringLiteral("0001"));
    // Set by hand to see whether a reduction that leaves something open touches it: 4 down to 1
    // cancels 3 and keeps 1 in the market.
    o->ChangingPrice = true;
    ProcOdr9000(Ack9000({{"act", "C"}, {"bf_qty", "4"}, {"af_qty", "1"}}));
    EXPECT_EQ(o->QtyCanceled(), 3);
    EXPECT_TRUE(o->ChangingPrice) << "a partial reduction leaves a price change alone";
    EXPECT_EQ(XOdrBooks().XOdrsChgSent.Count(), 0);
    // Placed elsewhere: found by its number.
    ProcOdr9000(Ack9000({{"act", "D"}, {"sys_code", "AB"}, {"bf_qty", "1"}, {"af_qty", "0"}}));
    // The earlier 3 plus 1 - 0 makes 4, the whole order. With nothing dealt the status is
    // cancelled.
    EXPECT_EQ(o->QtyCanceled(), 4);
    EXPECT_EQ(o->Status(), osCanceled);
}

TEST_F(FtrAckMat, ForeignFOKWithoutFillIsCancelledWhole)
{
    TXOdr* o = AcceptedEx(3, olFOK);
    // A report with quantity zero tells that the FOK order found no match, so all 3 are cancelled
    // and no fill is recorded.
    EXPECT_TRUE(ProcOdr9001(Mat9001({{"mat_qty", "0"}}), false));
    EXPECT_EQ(o->QtyCanceled(), 3);
    EXPECT_EQ(o->QtyDealed(), 0);
    EXPECT_EQ(o->QtyXLeft(), 0);
    EXPECT_EQ(o->Status(), osCanceled);
}

TEST_F(FtrAckMat, ForeignIOCKeepsItsFillAndCancelsTheRest)
{
    TXOdr* o = AcceptedEx(10, olIOC);
    // Unlike a domestic IOC order, which waits for a zero fill, the foreign one is closed by its
    // first fill: 4 are dealt and 10 - 4 = 6 cancelled at once.
    EXPECT_TRUE(ProcOdr9001(Mat9001({{"mat_qty", "4"}}), false));
    EXPECT_EQ(o->QtyDealed(), 4);
    EXPECT_EQ(o->QtyCanceled(), 6);
    EXPECT_EQ(o->Status(), osAllDealed);
    EXPECT_EQ(shell.offered, QStringList({"M1"}));
    EXPECT_EQ(shell.newMats, QStringList({"M1/99"}));
}

TEST_F(FtrAckMat, ForeignRepeatedFillCorrectsItsPrice)
{
    TXOdr* o = AcceptedEx(2, olROD);
    EXPECT_TRUE(ProcOdr9001(Mat9001(), false));
    // Cleared so that the entry expected at the end can only come from the correction. It repeats
    // M1, hence the price changes and the quantity stays at 1.
    shell.newMats.clear();
    EXPECT_TRUE(ProcOdr9001(Mat9001({{"mat_price1", "500"}}), false));
    ASSERT_EQ(o->XMats->count(), 1);
    EXPECT_EQ(o->XMats->GetXMat(0)->Price(), Cur("16500.5"));
    EXPECT_EQ(o->QtyDealed(), 1);
    EXPECT_EQ(shell.newMats, QStringList({"M1/99"}));
}

// The settlement check takes the program clock's trading date: at 09:00 of
// the 5th (UTC+8) a record settling on the 4th is a day late even where the
// machine's clock still reads the 4th.
TEST_F(FtrAckMat, ForeignSettlementCheckUsesTheProgramClock)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    // 09:00 in UTC+8 on the 5th is 20:00 on the 4th in New York. A check against the local date
    // would find the settlement date current and let the record through.
    ScopedClock morning = ScopedClock::atUtc8(At(2026, 1, 5, 9, 0, 0));
    ProcOdr9000(Ack9000({{"org_sys_code", "AB"}, {"work_date", "20260104"}}));
    EXPECT_TRUE(Logged(QStringLiteral("ProcOdr9001濾掉 1:B0001")));
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 0);
    // Demo mode keeps it.
    IsDemo = true;
    ProcOdr9000(Ack9000({{"org_sys_code", "AB"}, {"work_date", "20260104"}}));
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 1);
    // The flag is global, so it is switched back before the test ends.
    IsDemo = false;
    if (oldTz.isNull()) qunsetenv("TZ");
    else qputenv("TZ", oldTz);
    tzset();
}

TEST_F(FtrAckMat, ForeignFilterRulesAndBrokenFrames)
{
    // An after-hours record settling today, during the day.
    ProcOdr9000(Ack9000({{"org_sys_code", "AB"}, {"okind", "P"}}));
    EXPECT_TRUE(Logged(QStringLiteral("ProcOdr9000濾掉1:B0001")));
    // The element is never closed, so the parser fails and the handler logs the error without
    // looking at any attribute.
    ProcOdr9000("\x02<ack branch_id='098'\x03");
    EXPECT_TRUE(Logged(QStringLiteral("9000 XML Err: ")));
    EXPECT_FALSE(ProcOdr9001("\x02<ack\x03", false));
    EXPECT_TRUE(Logged(QStringLiteral("9001 XML Err: ")));
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 0);
    EXPECT_TRUE(NoExXOdrXMats().isEmpty());
}

// The model's 9000 constructor asks the transport to retry the held fills.
TEST_F(FtrAckMat, TransportRetriesTheForeignFills)
{
    // Parked first, so that the order created by the next record has something to pick up through
    // the transport registered in SetUp.
    EXPECT_FALSE(ProcOdr9001(Mat9001(), false));
    ASSERT_EQ(NoExXOdrXMats().size(), 1);
    ProcOdr9000(Ack9000({{"org_sys_code", "AB"}}));
    EXPECT_TRUE(NoExXOdrXMats().isEmpty());
    ASSERT_EQ(XOdrBooks().XOdrsOK.Count(), 1);
    EXPECT_EQ(XOdrBooks().XOdrsOK.GetXOdr(0)->QtyDealed(), 1);
}

// Frames cut short or carrying garbage are dropped or logged; nothing is
// filed and nothing is parked that could never apply.
TEST_F(FtrAckMat, BrokenFramesChangeNothing)
{
    // 120 bytes are STX and positions 1 to 119, so the price, the quantity and everything after
    // them are missing.
    const QByteArray shortAck = Ack9900().left(120) + '\x03';
    const QByteArray frames9900[] = {
        QByteArray(), QByteArray("\x02\x03"),   QByteArray("\x02") + QByteArray(400, 'x') + '\x03',
        shortAck,     Ack9900({{152, "00x3"}}), // a quantity that does not read: the order cannot be made
    };
    // The frames are, in turn, empty, without a body, longer than a record, cut short, and
    // complete but with a quantity that is no number.
    for (const QByteArray& f : frames9900) ProcOdr9900(f);
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 0);
    EXPECT_EQ(XOdrBooks().XOdrsFail.Count(), 0);
    EXPECT_EQ(XOdrBooks().XOdrsDisp.Count(), 0);
    EXPECT_TRUE(Logged(QStringLiteral("ProcOdr9900 Err O = ")));

    // 60 bytes hold STX and positions 1 to 59. The account at 16 and the number at 41 can still be
    // read, while the quantity at 105 is gone.
    const QByteArray frames9901[] = {QByteArray(), QByteArray("\x02\x03"), Mat9901().left(60) + '\x03'};
    for (const QByteArray& f : frames9901) EXPECT_FALSE(ProcOdr9901(f, false));
    // The short fill names the account but no order: it waits like any other.
    EXPECT_EQ(NoXOdrXMats().size(), 1);

    const QByteArray frames9000[] = {QByteArray(), QByteArray("\x02\x03"), QByteArray("\x02<ack/>\x03"),
                                     QByteArray("\x02<ord act='O'/>\x03")};
    // Each frame goes to both foreign handlers: nothing at all, an empty frame, an element without
    // attributes, and an element of another name.
    for (const QByteArray& f : frames9000) {
        ProcOdr9000(f);
        EXPECT_FALSE(ProcOdr9001(f, false));
    }
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 0);
    EXPECT_TRUE(NoExXOdrXMats().isEmpty());
}

// With the night session on, a fill finds its order by number, settlement
// date and session together.
TEST_F(FtrAckMat, NightSessionKeysCarrySettlementAndSession)
{
    // Switched on before the order is accepted, so that its key is built with settlement date and
    // session.
    lates_Enabled = true;
    TXOdr* o = AcceptedFtr(3, olROD);
    // The record passes the trading-date filter, as a P record settling tomorrow does in the
    // daytime, and is parked because no order has that key.
    EXPECT_FALSE(ProcOdr9901(Mat9901({{131, "P"}, {132, "20260106"}}), false)) << "tonight's order of the same number";
    EXPECT_EQ(NoXOdrXMats().size(), 1);
    // The default settlement 20260105 and session 1 match the accepted order, so this fill applies
    // while the other one stays parked.
    EXPECT_TRUE(ProcOdr9901(Mat9901({{123, "00000002"}}), false));
    EXPECT_EQ(o->QtyDealed(), 1);
}
