/*
 * Feeds acknowledgement records (9800 and the XML form through 9500) and fill records (9801 and
 * 9501) to TAckMatWorkSteps and checks the order that results. An acknowledgement either accepts
 * an order waiting in OdrsSent or, when the order was placed elsewhere, builds a new one from the
 * record. A fill is applied to an accepted order, or waits in NoOdrMats until an acknowledgement
 * or a 101 reply accepts its order. The tests follow an order through StkBooks(), OdrStore() and
 * the account's own OkOdrs, which can disagree: a refused order leaves OdrsOK but stays in OkOdrs.
 * Several tests send the same record twice, because a repeat must change nothing.
 */
#include <gtest/gtest.h>

#include "gateway/reports/AckMatStreams.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "gateway/link/FormComu.h"
#include "model/trading/OdrStore.h"
#include "gateway/reports/AckMatWorkSteps.h"
#include "gateway/reports/StkAckMat.h"
#include "tests/support/model/test_StkReqEnv.h"
#include "gateway/GatewayServices.h"

namespace {

// Puts the start byte 0x02 and the end byte 0x03 around a 9800 record. Rec9801 needs no such
// helper, as its frame() result is passed on directly.
QByteArray Framed(const Rec9800& r) { return "\x02" + r.bytes() + "\x03"; }

// Each test gets a fresh fixture. Members are built in declaration order and destroyed in reverse,
// so env exists before steps and outlives it.
struct StkAckMatTest : ::testing::Test {
    void SetUp() override
    {
        // The program's account list frees what it holds.
        acc = new TAcc();
        acc->CompanyID = QStringLiteral("9A00");
        acc->BranchID = QStringLiteral("9A9");
        acc->AccNo = QStringLiteral("0012345");
        // The first six characters of the number, here 001234. It is set by hand, so it has to
        // follow any change to AccNo.
        acc->AccNo6 = acc->AccNo.left(6);
        AccList()->AddAcc(acc);
        // The parked fills are reached through a global accessor and not through the fixture. They
        // are cleared before and after each test, so that a fill one test left waiting cannot
        // attach itself to the next test's A0001.
        StkAckMat().NoOdrMats.clear();
    }
    void TearDown() override { StkAckMat().NoOdrMats.clear(); }

    // An order of this program, sent and waiting for its acknowledgement.
    TOdr* SentOdr(const QString& seq = QStringLiteral("00000001"), int qty = 5)
    {
        TOdr* odr = OdrStore().Add(TOdr::CreateNewOdr(seq, acc, QStringLiteral("2330"), OTypes().FindOTypesById("0"),
                                                      pNormal, bsBuy, qty, Currency::fromDouble(512.5), QString(), 0,
                                                      olROD, mtLimit, nullptr, QString(), QString()));
        // Being in the sent book is what makes the order one that waits. The tests take Count() of
        // this book falling to 0 as the sign that the order was accepted or failed.
        StkBooks().OdrsSent.AddOdr(odr);
        return odr;
    }
    Rec9800 OwnAck() const
    {
        Rec9800 r;
        // With the program's own AP_ID as source, the record is matched to the order already sent.
        // With another source it stands for an order placed elsewhere.
        r.source = AP_ID;
        return r;
    }

    StkEnv env;
    TAcc* acc = nullptr;
    TAckMatWorkSteps steps;
};

} // namespace

TEST_F(StkAckMatTest, OwnOrderAcknowledgedAndFilledEndsFullyDealt)
{
    TOdr* odr = SentOdr();
    steps.ProcOdr9800(Framed(OwnAck()));
    EXPECT_EQ(odr->Status(), osOK);
    EXPECT_EQ(odr->AckNo(), "A0001");
    EXPECT_EQ(StkBooks().OdrsSent.Count(), 0);
    EXPECT_EQ(StkBooks().OdrsOK.FindOdr(odr->KeyOK()), odr);
    // The order takes its time from the record, 2024-03-05 09:00:01, not from the clock of the
    // machine running the test.
    EXPECT_EQ(odr->OdrTime(), EncodeDate(2024, 3, 5) + EncodeTime(9, 0, 1, 0));
    // 5000 shares in units of 1000.
    steps.ProcOdr9801(Rec9801().frame());
    EXPECT_EQ(odr->QtyDealed(), 5);
    EXPECT_EQ(odr->QtyLeft(), 0);
    EXPECT_EQ(odr->Status(), osAllDealed);
}

TEST_F(StkAckMatTest, AFillBeforeItsAcknowledgementWaitsAndIsAppliedOnce)
{
    TOdr* odr = SentOdr();
    Rec9801 part;
    // 2000 shares make 2 of the order's 5 units, so the order stays open with 3 left and its
    // status remains osOK after the fill.
    part.qty = QStringLiteral("00002000");
    steps.ProcOdr9801(part.frame());
    ASSERT_EQ(StkAckMat().NoOdrMats.size(), 1);
    steps.ProcOdr9800(Framed(OwnAck()));
    // Accepting the order also takes the waiting fill out of the list. Were it left there, a later
    // acknowledgement could meet it again.
    EXPECT_TRUE(StkAckMat().NoOdrMats.isEmpty());
    EXPECT_EQ(odr->QtyDealed(), 2);
    steps.ProcOdr9801(part.frame()); // the same fill again
    EXPECT_EQ(odr->QtyDealed(), 2);
    EXPECT_EQ(odr->Status(), osOK);
}

TEST_F(StkAckMatTest, AReplayedDayChangesNothing)
{
    Rec9800 elsewhere; // an order placed by another program
    elsewhere.source = QStringLiteral("ZZ");
    Rec9800 cancel = elsewhere;
    cancel.kind = QStringLiteral("C");
    cancel.before = QStringLiteral("0003");
    cancel.after = QStringLiteral("0000");
    Rec9801 fill;
    fill.qty = QStringLiteral("00002000");
    // The order is for 5. The fill takes 2 and the cancel from 3 to 0 takes the other 3, so 2 + 3
    // = 5 and nothing is left. As part of it was dealt, the order ends as osAllDealed and not as
    // osCanceled.
    auto day = [&] {
        steps.ProcOdr9800(Framed(elsewhere));
        steps.ProcOdr9801(fill.frame());
        steps.ProcOdr9800(Framed(cancel));
    };
    day();
    // The key is the branch 9A9, then 0, then the acknowledgement number A0001.
    TOdr* odr = StkBooks().OdrsOK.FindOdr("9A90A0001");
    ASSERT_NE(odr, nullptr);
    EXPECT_EQ(odr->QtyDealed(), 2);
    EXPECT_EQ(odr->QtyCanceled(), 3);
    EXPECT_EQ(odr->Status(), osAllDealed);
    // Taken after the first pass, so the second can be shown to add no order and to list no error
    // either: repeats are dropped silently, not reported.
    const qsizetype store = OdrStore().OdrCount();
    const unsigned errs = AddErrCount();
    day();
    EXPECT_EQ(OdrStore().OdrCount(), store);
    EXPECT_EQ(StkBooks().OdrsOK.Count(), 1);
    EXPECT_EQ(odr->Mats->count(), 1);
    EXPECT_EQ(odr->Chgs->count(), 1);
    EXPECT_EQ(odr->QtyDealed(), 2);
    EXPECT_EQ(odr->QtyCanceled(), 3);
    EXPECT_EQ(AddErrCount(), errs);
}

TEST_F(StkAckMatTest, ChangeAcknowledgementsRecordReductionsOnly)
{
    struct Case {
        const char* name;
        TRound round;
        const char* before;
        const char* after;
        int changes;
    };
    // For a pNormal order only a lower quantity is recorded: 0005 to 0003 gives one change, 0005
    // to 0005 none. A pFrac order records the pair even when both are 0300. A quantity that cannot
    // be read as a number, 00x5, records nothing.
    const Case cases[] = {
        {"reduction", pNormal, "0005", "0003", 1},
        {"no reduction", pNormal, "0005", "0005", 0},
        {"odd shares keep the pair", pFrac, "0300", "0300", 1},
        {"not numbers", pNormal, "00x5", "0003", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rec9800 r;
        // Each case needs its own order, so the counter gives B0001 with 00000101, then B0002 with
        // 00000102. It is raised here and reused on the next line. A tenth case would make both
        // fields one character too long.
        r.ackNo = QStringLiteral("B000") + QString::number(++n);
        r.seqNo = QStringLiteral("0000010") + QString::number(n);
        r.session = c.round == pFrac ? QStringLiteral("3") : QStringLiteral("1");
        r.qty = c.round == pFrac ? QStringLiteral("0300") : QStringLiteral("0005");
        steps.ProcOdr9800(Framed(r));
        TOdr* odr = acc->OkOdrs->FindOdr(c.round, r.ackNo);
        ASSERT_NE(odr, nullptr);
        // The same record is sent again as a change, so its account, number and session still lead
        // to the order just filed.
        r.kind = QStringLiteral("C");
        r.before = QString::fromLatin1(c.before);
        r.after = QString::fromLatin1(c.after);
        steps.ProcOdr9800(Framed(r));
        EXPECT_EQ(odr->Chgs->count(), c.changes);
    }
}

TEST_F(StkAckMatTest, FullCancelOfAnUntouchedOrderLeavesItCancelled)
{
    Rec9800 r;
    steps.ProcOdr9800(Framed(r));
    r.kind = QStringLiteral("C");
    r.before = QStringLiteral("0005");
    r.after = QStringLiteral("0000");
    steps.ProcOdr9800(Framed(r));
    TOdr* odr = acc->OkOdrs->FindOdr(pNormal, QStringLiteral("A0001"));
    ASSERT_NE(odr, nullptr);
    // The whole 5 is cancelled with nothing dealt, which gives osCanceled. With an earlier fill
    // the same cancel to zero would end as osAllDealed.
    EXPECT_EQ(odr->Status(), osCanceled);
    EXPECT_EQ(odr->QtyLeft(), 0);
}

TEST_F(StkAckMatTest, ErrorAcknowledgementOfAnOrderItsReplyAcceptedIsApplied)
{
    TOdr* odr = SentOdr();
    steps.ProcOdr9800(Framed(OwnAck()));
    ASSERT_EQ(odr->Status(), osOK);
    // The 9800 record carries only the code, so the text has to be registered before the refusal
    // is processed. The message is then built as prefix, colon, text and the code in brackets.
    env.gateway.errTexts.insert("00123", QStringLiteral("餘額不足"));
    Rec9800 refused = OwnAck();
    refused.errCode = QStringLiteral("00123");
    steps.ProcOdr9800(Framed(refused));
    EXPECT_EQ(odr->Status(), osErr);
    EXPECT_EQ(odr->ErrCode(), "00123");
    EXPECT_EQ(odr->ErrMsg, QStringLiteral("錯誤:餘額不足(00123)"));
    // Refused, it leaves the day's accepted book; its account still matches
    // later records to it.
    EXPECT_EQ(StkBooks().OdrsFail.FindOdr(odr->KeyFail()), odr);
    EXPECT_FALSE(StkBooks().OdrsOK.Contains(odr));
    EXPECT_TRUE(acc->OkOdrs->Contains(odr));
    // The account still holds its number: an accepted order placed
    // elsewhere under the same number is that order again, not a new one.
    ASSERT_NE(AP_ID, QStringLiteral("XX"));
    const qsizetype store = OdrStore().OdrCount();
    Rec9800 again;
    again.source = QStringLiteral("XX");
    steps.ProcOdr9800(Framed(again));
    EXPECT_EQ(OdrStore().OdrCount(), store);
    EXPECT_EQ(StkBooks().OdrsOK.Count(), 0);
    EXPECT_EQ(acc->OkOdrs->FindOdr(pNormal, QStringLiteral("A0001")), odr);
}

TEST_F(StkAckMatTest, XmlErrorAcknowledgementOfAnAcceptedOrderMovesItToTheFailedBook)
{
    TOdr* odr = SentOdr(QStringLiteral("00000009"));
    // The placeholders are the source, the error code and the error text, and request number
    // 00000009 ties the record to the order sent above. In the literal, the hex escape ends at the
    // < sign; a hex digit right after \x02 would be read as part of it.
    const QString ack = QStringLiteral(
        "\x02<ack kind='ACK' act='O' branch_id='9A9' cust_id='0012345' ret_date='20240305' "
        "ret_time='093000' ord_type='2' apcode='1' org_sys_code='%1' org_request_no='00000009' "
        "errcode='%2' errmsg='%3' od_price='512.5' trade='5' ordno='C0001' stock_no='2330' "
        "buysell='B' org_qty='5' lineno='9'/>\x03");
    steps.ProcOdr9500(ToAnsi(ack.arg(AP_ID, QStringLiteral("00000"), QString())));
    ASSERT_EQ(odr->Status(), osOK);
    ASSERT_TRUE(StkBooks().OdrsOK.Contains(odr));
    // Here the text travels in the record itself, so nothing is registered in errTexts, yet the
    // message has the same form as for a 9800 refusal.
    const QByteArray refused = ToAnsi(ack.arg(AP_ID, QStringLiteral("00123"), QStringLiteral("餘額不足")));
    for (int i = 0; i < 2; ++i) { // a repeated refusal changes nothing more
        steps.ProcOdr9500(refused);
        EXPECT_EQ(odr->Status(), osErr);
        EXPECT_EQ(odr->ErrMsg, QStringLiteral("錯誤:餘額不足(00123)"));
        EXPECT_EQ(StkBooks().OdrsFail.FindOdr(odr->KeyFail()), odr);
        EXPECT_EQ(StkBooks().OdrsFail.Count(), 1);
        EXPECT_FALSE(StkBooks().OdrsOK.Contains(odr));
        EXPECT_TRUE(acc->OkOdrs->Contains(odr));
    }
}

TEST_F(StkAckMatTest, ErrorAcknowledgementOfASentOrderOnlyFailsItAfterATimeOut)
{
    TOdr* odr = SentOdr();
    Rec9800 refused = OwnAck();
    refused.errCode = QStringLiteral("00123");
    steps.ProcOdr9800(Framed(refused));
    // A refusal that arrives while the order is still osNew leaves it waiting in the sent book.
    // Only once the order has timed out does the same record fail it.
    EXPECT_EQ(odr->Status(), osNew);
    EXPECT_EQ(StkBooks().OdrsSent.Count(), 1);
    odr->SetStatus(osTimeout);
    steps.ProcOdr9800(Framed(refused));
    EXPECT_EQ(odr->Status(), osErr);
    EXPECT_EQ(StkBooks().OdrsSent.Count(), 0);
    // No text is registered for this code, so the message has neither text nor colon, just the
    // prefix and the code.
    EXPECT_EQ(odr->ErrMsg, QStringLiteral("錯誤(00123)"));
}

TEST_F(StkAckMatTest, AfterHoursAcknowledgementTakesTheReportedPrice)
{
    TOdr* odr = SentOdr();
    Rec9800 r = OwnAck();
    r.session = QStringLiteral("2");
    r.price = QStringLiteral("0050000");
    // Filed under the after-hours session once accepted: the record's
    // session must match the order's for the accepted book.
    steps.ProcOdr9800(Framed(r));
    // The reported 0050000 has two implied decimals, so it reads as 500.00 and replaces the 512.5
    // the order was sent with.
    EXPECT_EQ(odr->Price(), Currency::fromDouble(500));
}

TEST_F(StkAckMatTest, ARecordThatRaisesIsListedOnceAndTheNextGoesOn)
{
    Rec9800 bad;
    bad.type = QStringLiteral("Z"); // no such order type
    const unsigned errs = AddErrCount();
    steps.ProcOdr9800(Framed(bad));
    // The error is caught inside ProcOdr9800, since the call returns here normally. It is counted
    // once and no half-built order stays in the store.
    EXPECT_EQ(AddErrCount(), errs + 1);
    EXPECT_EQ(OdrStore().OdrCount(), 0);
    steps.ProcOdr9800(Framed(Rec9800()));
    EXPECT_EQ(StkBooks().OdrsOK.Count(), 1);
}

TEST_F(StkAckMatTest, XmlAcknowledgementAndFillOfAnOrderPlacedElsewhere)
{
    const QByteArray ack =
        ToAnsi(QStringLiteral("\x02<ack kind='ACK' act='O' branch_id='9A9' cust_id='0012345' ret_date='20240305' "
                              "ret_time='093000' ord_type='2' apcode='1' org_sys_code='ZW' org_request_no='00000005' "
                              "errcode='00000' errmsg='' od_price='40.5' trade='3' ordno='B0001' stock_no='1101' "
                              "buysell='S' org_qty='2' lineno='5'/>\x03"));
    const QByteArray fill =
        ToAnsi(QStringLiteral("\x02<ack kind='MAT' branch_id='9A9' cust_id='0012345' apcode='1' ordno='B0001' "
                              "stock_no='1101' mat_time='093100' mat_price='40.5' mat_qty='2000' pay_price='81000' "
                              "mkt_seq_num='77' lineno='6'/>\x03"));
    // No order carries B0001 yet. The acknowledgement that follows creates it for 2 units and
    // applies this fill of 2000 shares at once.
    steps.ProcOdr9501(fill); // before its order: parked
    EXPECT_EQ(StkAckMat().NoOdrMats.size(), 1);
    steps.ProcOdr9500(ack);
    TOdr* odr = acc->OkOdrs->FindOdr(pNormal, QStringLiteral("B0001"));
    ASSERT_NE(odr, nullptr);
    EXPECT_TRUE(StkAckMat().NoOdrMats.isEmpty());
    EXPECT_EQ(odr->QtyDealed(), 2);
    steps.ProcOdr9501(fill);
    EXPECT_EQ(odr->QtyDealed(), 2);
}

TEST_F(StkAckMatTest, OrderAcceptedByItsReplyThenAcknowledgedAndFilledEndsFullyDealt)
{
    comutest::EnsureCoreApp();
    TfrmComu comu;
    TOdr* odr = SentOdr();
    // The 101 reply: header with the order's sequence number, then the
    // acknowledgement number, date and time.
    QByteArray header = "QK00000001" + QByteArray(3 + 15 + 20, ' ') + "101000000";
    const QByteArray body = QByteArray(9, ' ') + "A0001     " + "20240305" + "090001";
    header += QByteArray::number(body.size()).rightJustified(5, '0');
    comu.Proc101("\x02" + header + body + "\x03");
    ASSERT_EQ(odr->Status(), osOK);
    const qsizetype store = OdrStore().OdrCount();
    // Its acknowledgement finds it accepted and makes no second order.
    steps.ProcOdr9800(Framed(OwnAck()));
    EXPECT_EQ(OdrStore().OdrCount(), store);
    EXPECT_EQ(odr->Status(), osOK);
    steps.ProcOdr9801(Rec9801().frame());
    EXPECT_EQ(odr->QtyDealed(), 5);
    EXPECT_EQ(odr->Status(), osAllDealed);
}

TEST_F(StkAckMatTest, XmlAcknowledgementOfAnOwnOrderAcceptsItWithTheReportedType)
{
    TOdr* odr = SentOdr(QStringLiteral("00000009"));
    const QByteArray ack =
        ToAnsi(QStringLiteral("\x02<ack kind='ACK' act='O' branch_id='9A9' cust_id='0012345' ret_date='20240305' "
                              "ret_time='093000' ord_type='2' apcode='1' org_sys_code='%1' org_request_no='00000009' "
                              "errcode='00000' errmsg='' od_price='512.5' trade='5' ordno='C0001' stock_no='2330' "
                              "buysell='B' org_qty='5' lineno='9'/>\x03")
                   .arg(AP_ID));
    steps.ProcOdr9500(ack);
    EXPECT_EQ(odr->Status(), osOK);
    EXPECT_EQ(odr->AckNo(), "C0001");
    // The order was sent with type 0, and accepting it replaces that with the type the
    // acknowledgement reports.
    EXPECT_EQ(odr->OType()->Id(), "5");
    EXPECT_EQ(odr->OdrTime(), EncodeDate(2024, 3, 5) + EncodeTime(9, 30, 0, 0));
    EXPECT_EQ(StkBooks().OdrsSent.Count(), 0);
    EXPECT_TRUE(StkBooks().OdrsDisp.FindOdr(odr));
}

TEST_F(StkAckMatTest, AFillParkedBeforeTheOrderReplyIsAppliedWhenTheReplyAcceptsIt)
{
    comutest::EnsureCoreApp();
    TfrmComu comu;
    // Makes steps reachable through GatewayServices().OdrWorkSteps while the reply is handled. No
    // 9800 record follows in this test, so the parked fill has to be applied by the acceptance
    // through the reply alone.
    TRegistration stepsReg(GatewayServices().OdrWorkSteps, &steps);
    TOdr* odr = SentOdr();
    Rec9801 part;
    part.qty = QStringLiteral("00002000");
    steps.ProcOdr9801(part.frame());
    ASSERT_EQ(StkAckMat().NoOdrMats.size(), 1);
    QByteArray header = "QK00000001" + QByteArray(3 + 15 + 20, ' ') + "101000000";
    const QByteArray body = QByteArray(9, ' ') + "A0001     " + "20240305" + "090001";
    header += QByteArray::number(body.size()).rightJustified(5, '0');
    comu.Proc101("\x02" + header + body + "\x03");
    // Ends the registration before the ASSERT below, which leaves the test at once when it fails.
    stepsReg.Reset();
    ASSERT_EQ(odr->Status(), osOK);
    EXPECT_TRUE(StkAckMat().NoOdrMats.isEmpty());
    EXPECT_EQ(odr->QtyDealed(), 2);
}

// A record finds its account as the list holds it at that moment, whatever
// the list did since a record of the same bytes came: accounts added in
// front of it, the account taken out and put back.
TEST_F(StkAckMatTest, ARecordFindsItsAccountAsTheListHoldsItNow)
{
    // CompanyID stays unset; branch and account number are enough for a record to find the
    // account.
    auto newAcc = [](const char* branch, const char* accNo) {
        auto* a = new TAcc(); // the program's account list frees it
        a->BranchID = QString::fromLatin1(branch);
        a->AccNo = QString::fromLatin1(accNo);
        a->AccNo6 = a->AccNo.left(6);
        AccList()->AddAcc(a);
        return a;
    };
    auto ack = [this](const char* branch, const char* accNo, const char* ackNo) {
        Rec9800 r;
        r.branch = QString::fromLatin1(branch);
        r.accNo = QString::fromLatin1(accNo);
        r.ackNo = QString::fromLatin1(ackNo);
        // The last four characters of the acknowledgement number give the sequence number, A0002
        // giving 00000002, so no two records here share one.
        r.seqNo = QStringLiteral("0000") + QString::fromLatin1(ackNo).right(4);
        steps.ProcOdr9800(Framed(r));
    };
    auto filedFor = [](TAcc* a, const char* ackNo) { return a->OkOdrs->FindOdr(pNormal, QString::fromLatin1(ackNo)); };

    ack("9A9", "0012345", "A0001");
    EXPECT_TRUE(filedFor(acc, "A0001"));
    TAcc* first = newAcc("9A1", "0000001");
    newAcc("9A5", "0000002");
    ack("9A9", "0012345", "A0002");
    EXPECT_TRUE(filedFor(acc, "A0002"));
    ack("9A1", "0000001", "A0003");
    EXPECT_TRUE(filedFor(first, "A0003"));

    const qsizetype filed = StkBooks().OdrsOK.Count();
    // The account is taken out and not deleted, because the test puts the same object back below.
    // Until then the list does not hold it.
    AccList()->takeAt(AccList()->indexOfObject(acc));
    ack("9A9", "0012345", "A0004");
    // A record whose account is not in the list files no order. It is not kept for later either:
    // A0004 is still absent after the account has returned.
    EXPECT_EQ(StkBooks().OdrsOK.Count(), filed);
    AccList()->AddAcc(acc);
    ack("9A9", "0012345", "A0005");
    EXPECT_TRUE(filedFor(acc, "A0005"));
    EXPECT_FALSE(filedFor(acc, "A0004"));
}
