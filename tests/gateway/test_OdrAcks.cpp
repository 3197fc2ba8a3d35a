// The stock change and XML order replies, the foreign-futures replies, the
// parked fills retried on acceptance and the report streams' two services.
#include "model/trading/AccDefs.h"
#include "common/Clock.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "gateway/reports/FtrAckMat.h"
#include "common/Header.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/OdrStore.h"
#include "model/trading/OrderEvents.h"
#include "gateway/orders/OdrAckParse.h"
#include "gateway/orders/ProcOdrsThread.h"
#include "model/core/ProgramState.h"
#include "gateway/GatewayServices.h"
#include "gateway/reports/StkAckMat.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "tests/support/model/test_StkReqEnv.h"

using namespace comutest;

namespace {
// Builds a framed fixed-width reply from a header plus raw body. A success body carries positional
// fields such as ChgBody's, while the refusal tests pass the plain error text as the body.
QByteArray Reply(const QString& txid, const QString& reqNo, const QString& ret, const QByteArray& body)
{
    THeader h;
    h.setReqNo(reqNo);
    h.setTxId(txid);
    h.setRetCode(ret);
    // The length is counted in bytes of the body exactly as it is appended below, so header and
    // body agree even when a test passes a body that is too short for its function.
    h.setBodyLen(int(body.size()));
    return Frame(ToAnsi(h.Data()) + body);
}

// An XML order reply: the request's function and number, the ret element's
// attributes as given.
QByteArray XmlReply(const char* func, const QString& reqNo, const QString& retAttrs)
{
    return Frame(ToAnsi(QStringLiteral("<?xml version='1.0' encoding='big5'?><apgw><req gate_func='") + func
                        + "' request_no='" + reqNo + "'/><ret " + retAttrs + "/></apgw>"));
}

// Body of an accepted 102: change time at 9-14, before at 15-18, after at 19-22.
QByteArray ChgBody(int before, int after, const QByteArray& time = "101530")
{
    // Eight blanks fill positions 1-8, so the time starts at 9. ChgBody(10, 4) yields the blanks,
    // then 101530, 0010 and 0004. The time must be six bytes, or both quantities shift out of
    // their columns.
    return QByteArray(8, ' ') + time + QByteArray::number(before).rightJustified(4, '0')
           + QByteArray::number(after).rightJustified(4, '0');
}

// Zero-pads to eight digits, so Seq(601) is 00000601. The tests file orders and changes under this
// exact text and put the same text in the reply, which is how the two are matched.
QString Seq(int n) { return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')); }

// Stands in for the service that sends the remainder of an order again after a price change. It
// sends nothing and keeps what it was asked to send.
struct RecordingReprice : IStkReprice {
    QList<std::pair<const TOdr*, int>> sent;
    QList<Currency> prices;
    void SendRepricedOdr(const TOdr& odr, int qty) override
    {
        sent.append({&odr, qty});
        // The price is copied at the moment of the call. The order pointer in sent would only show
        // whatever NewPrice holds by the time the test looks.
        prices.append(odr.NewPrice);
    }
};

// A session shell whose only working part is AddErrKind. The other overrides do nothing or return
// empty values, because the interface requires them but these tests don't look at them.
struct KindShell : ISessionShell {
    QStringList kinds;
    QString LoginID() const override { return {}; }
    QString LoginPW() const override { return {}; }
    QString LoginBranchID() const override { return {}; }
    void SetLoginIdentity(const TLoginIdentity&) override {}
    void LoginErr(const QString&) override {}
    void StopLoginTimeOut() override {}
    void AddLoginTimeout() override {}
    void ResetLoginTimeout() override {}
    void ForgetLastLoginPW() override {}
    void LoginStatusAddProgress(const QString&) override {}
    void LoginStatusAddOK() override {}
    void LoginStatusAddP() override {}
    void SetGwDate(const QString&) override {}
    TDateTime HostTime() const override { return 0; }
    void SetHostTime(TDateTime) override {}
    void AppendCaption(const QString&) override {}
    void SetQuoteServerIP(const QString&) override {}
    // Joins kind and text as "S:text", so one string comparison checks both the kind and the
    // message.
    void AddErrKind(const QString& kind, const QString& text) override { kinds << kind + ":" + text; }
    void FailKey(TAccObj*) override {}
    QList<TEKeyRow> EKeyRows() const override { return {}; }
    void SetEKeyRowOK(int) override {}
    bool ConfigShowing() const override { return false; }
    void ShowConfigEKeys() override {}
    void UpdateNewEAccButtons() override {}
    void GoGetAllFile() override {}
    void SetLoaderReq077Str(const QByteArray&) override {}
};

// Stands in for the order work steps so that a test decides which parked fills apply. Only the two
// retry methods record anything; the rest are inert.
struct RetrySteps : IOdrWorkSteps {
    QStringList tried;
    // A fill not listed here is reported as not applied, and the code under test is then expected
    // to keep it parked.
    QByteArrayList applies; // the fills that apply now
    void ProcOdr9000(const QByteArray&) override {}
    void ProcOdr9001(const QByteArray&) override {}
    void ProcOdr9900(const QByteArray&) override {}
    void ProcOdr9901(const QByteArray&) override {}
    void ProcOdr9500(const QByteArray&) override {}
    void ProcOdr9501(const QByteArray&) override {}
    void ProcOdr9800(const QByteArray&) override {}
    void ProcOdr9801(const QByteArray&) override {}
    bool CAPending() const override { return false; }
    void ProcessCA() override {}
    bool AcksPending() const override { return false; }
    void ProcAck() override {}
    // Records the attempt before answering, so failed retries are visible too. With applies
    // holding f3 and f1, Try("9801", "f2") adds "9801:f2" and returns false.
    bool Try(const char* kind, const QByteArray& f)
    {
        tried << QString::fromLatin1(kind) + ":" + f;
        return applies.contains(f);
    }
    bool RetryOdr9801(const QByteArray& f) override { return Try("9801", f); }
    bool RetryOdr9501(const QByteArray& f) override { return Try("9501", f); }
};
} // namespace

class StkAcks : public ComuTest {
protected:
    void SetUp() override
    {
        ComuTest::SetUp();
        // Both services are registered after the base set-up and released before the base
        // tear-down. The registrations point at members of this fixture, so they must not outlive
        // it.
        repriceReg = TRegistration(GatewayServices().StkReprice, &reprice);
        sessionShellReg = TRegistration(GatewayServices().SessionShell, &kinds);
    }
    void TearDown() override
    {
        repriceReg.Reset();
        sessionShellReg.Reset();
        ComuTest::TearDown();
    }
    // Creates a limit buy of 2330 at 100 through the order store. It is in no reply book yet; the
    // caller adds it to OdrsSent or to the change book as the test needs.
    TOdr* Make(const QString& seq, int qty)
    {
        return OdrStore().Add(TOdr::CreateNewOdr(seq, acc, "2330", OTypes().FindOTypesById("0"), pNormal, bsBuy, qty,
                                                 Currency(100), QString(), 0, olROD, mtLimit, nullptr, QString(),
                                                 QString()));
    }
    // An accepted order of qty with a change of it sent under chgSeq.
    TOdr* Changing(const QString& chgSeq, int qty)
    {
        TOdr* o = Make(Seq(++n), qty);
        o->SetQtyLeft(qty);
        o->SetAckNo("B0001");
        o->SetStatus(osChanging);
        // This entry is what the 102 and 502 handlers look up. Without it a reply would match no
        // change and the order would stay as set up above.
        StkBooks().OdrsChgSent.AddOdr(o, chgSeq, "0000");
        return o;
    }
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    RecordingReprice reprice;
    KindShell kinds;
    TfrmComu comu;
    int n = 0;
    TRegistration repriceReg, sessionShellReg;
};

// Runs the fixed-width 102 and the XML 502 through the same expectations, since both must have the
// same effect on the order, its change list and the sent book.
TEST_F(StkAcks, AcceptedChangesOfBothForms)
{
    struct Case {
        const char* name;
        bool xml;
        int qty, dealt, before, after;
        bool repricing;
        TOdrStatus status;
        int left;
        int chgs;
        // The quantity expected to be sent again is the amount the reply says was cut, before
        // minus after: 10 - 4 = 6 in the repricing rows.
        int repriced; // quantity sent again; 0 none
    };
    // With nothing left, dealt quantity decides the end state: 3 dealt and 7 cut gives
    // osAllDealed, 10 cut with no fill gives osCanceled. A 0 to 0 reply cancels the order but
    // files no change and leaves QtyLeft at 10. A 5 to 5 reply changes neither status nor
    // quantity.
    const Case cases[] = {
        {"102 cut to 4", false, 10, 0, 10, 4, false, osOK, 4, 1, 0},
        {"502 cut to 4", true, 10, 0, 10, 4, false, osOK, 4, 1, 0},
        {"102 repricing sends the rest again", false, 10, 0, 10, 4, true, osOK, 4, 1, 6},
        {"502 repricing sends the rest again", true, 10, 0, 10, 4, true, osOK, 4, 1, 6},
        {"102 cancel of the whole rest", false, 10, 0, 10, 0, false, osCanceled, 0, 1, 0},
        {"102 cancel after a fill", false, 10, 3, 7, 0, false, osAllDealed, 0, 1, 0},
        {"102 nothing left to cancel", false, 10, 0, 0, 0, false, osCanceled, 10, 0, 0},
        {"502 nothing left to cancel", true, 10, 0, 0, 0, false, osCanceled, 10, 0, 0},
        {"102 after not below before", false, 10, 0, 5, 5, true, osChanging, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reprice.sent.clear();
        const QString chg = Seq(500 + ++n);
        TOdr* o = Changing(chg, c.qty);
        o->SetQtyDealed(c.dealt);
        o->SetQtyLeft(c.qty - c.dealt);
        if (c.repricing) {
            // Marks the change as the first half of a repricing: the old quantity is cut, then the
            // cut part goes out again at NewPrice.
            o->ChangingPrice = true;
            o->NewPrice = Currency(105);
        }
        if (c.xml)
            comu.Proc502(XmlReply("502", chg,
                                  QStringLiteral("retcode='000000' retmsg='' bf_qty='%1' af_qty='%2' ord_time='101530'")
                                      .arg(c.before)
                                      .arg(c.after)));
        else comu.Proc102(Reply("102", chg, "000000", ChgBody(c.before, c.after)));
        EXPECT_EQ(o->Status(), c.status);
        EXPECT_EQ(o->QtyLeft(), c.left);
        EXPECT_EQ(o->Chgs->count(), c.chgs);
        // The change leaves the sent book in each row, even where the reply cut nothing and the
        // order stays osChanging.
        EXPECT_EQ(StkBooks().OdrsChgSent.FindOdr(chg), nullptr);
        if (c.repriced) {
            ASSERT_EQ(reprice.sent.size(), 1);
            EXPECT_EQ(reprice.sent[0].first, o);
            EXPECT_EQ(reprice.sent[0].second, c.repriced);
            EXPECT_EQ(reprice.prices[0], Currency(105));
        } else {
            EXPECT_TRUE(reprice.sent.isEmpty());
        }
        // Only a change that happened ends the repricing.
        const bool ended = c.chgs > 0;
        // In the two 6-lot rows a change was filed, so the flag drops. In the 5 to 5 row none was,
        // so the order is still marked as repricing.
        EXPECT_EQ(o->ChangingPrice, c.repricing && !ended);
        EXPECT_TRUE(sink.errors().isEmpty());
    }
}

TEST_F(StkAcks, TheSameChangeTwiceIsFiledOnce)
{
    const QString chg = Seq(601);
    TOdr* o = Changing(chg, 10);
    comu.Proc102(Reply("102", chg, "000000", ChgBody(10, 4)));
    // The first reply took the change out of the sent book. It is put back so that the repeated
    // reply finds its order and reaches the check for duplicates instead of being dropped as
    // unknown.
    StkBooks().OdrsChgSent.AddOdr(o, chg, "0006");
    comu.Proc102(Reply("102", chg, "000000", ChgBody(10, 4)));
    // A second filing would show as two entries, and applying the cut of 6 twice would take
    // QtyLeft below 4.
    EXPECT_EQ(o->Chgs->count(), 1);
    EXPECT_EQ(o->QtyLeft(), 4);
}

TEST_F(StkAcks, RefusedAndTimedOutChanges)
{
    struct Case {
        const char* name;
        bool xml;
        QString ret;
        int left, dealt;
        TOdrStatus status;
        bool staysSent;
        QString listed;
        bool kindS;
    };
    // After a refusal the status follows from what is left and dealt: 4 left gives osOK, 0 left
    // with no fill osCanceled, 0 left with 10 dealt osAllDealed. Code 000008 keeps the change in
    // the sent book, but 102 resets the status and lists a message while 502 leaves the order
    // osChanging and lists nothing.
    const Case cases[] = {
        {"102 refused", false, "000123", 4, 0, osOK, false, QStringLiteral("刪改委託失敗!! 原因: WHY"), false},
        {"102 refused, nothing left", false, "000123", 0, 0, osCanceled, false,
         QStringLiteral("刪改委託失敗!! 原因: WHY"), false},
        {"102 refused, all dealt", false, "000123", 0, 10, osAllDealed, false,
         QStringLiteral("刪改委託失敗!! 原因: WHY"), false},
        {"102 time-out", false, "000008", 4, 0, osOK, true, QStringLiteral("刪改委託逾時未收到回報，刪改狀態不明"),
         false},
        {"502 refused", true, "000123", 4, 0, osOK, false, QStringLiteral("委託書號(B0001)刪改委託失敗!! 原因: WHY"),
         true},
        {"502 time-out is ignored", true, "000008", 4, 0, osChanging, true, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        kinds.kinds.clear();
        const QString chg = Seq(700 + ++n);
        TOdr* o = Changing(chg, 10);
        o->SetQtyLeft(c.left);
        o->SetQtyDealed(c.dealt);
        // Any non-zero time would do; it lets the check below tell a cleared change time, which
        // reads 0, from one left alone.
        o->CancelSent(0.5);
        if (c.xml) comu.Proc502(XmlReply("502", chg, "retcode='" + c.ret + "' retmsg='WHY'"));
        else comu.Proc102(Reply("102", chg, c.ret, "WHY"));
        EXPECT_EQ(o->Status(), c.status);
        EXPECT_EQ(StkBooks().OdrsChgSent.FindOdr(chg) == o, c.staysSent);
        // The two forms report in different places: a 102 error goes to the general error sink, a
        // refused 502 to the session shell under kind S.
        const QStringList listed = c.kindS ? kinds.kinds : sink.errors();
        const QString expected = c.kindS ? "S:" + c.listed : c.listed;
        EXPECT_EQ(listed, c.listed.isEmpty() ? QStringList() : QStringList{expected});
        // A refused 102 clears the change time; 502 leaves it.
        EXPECT_EQ(o->CancelDelay().SentAt() == 0, !c.staysSent && !c.xml);
        if (c.kindS) {
            EXPECT_TRUE(LogHas("0012345" + o->StkId() + ".B0001.刪改序號 [" + chg + "] 刪改委託失敗!! 原因:WHY"));
        }
    }
}

TEST_F(StkAcks, ABadChangeReplyLeavesTheChangeSent)
{
    const QString chg = Seq(801);
    TOdr* o = Changing(chg, 10);
    // In order: a time with letters, a body too short for its fields, a 502 header given to the
    // 102 handler, a quantity with a letter O in place of a zero, a 102 function given to the 502
    // handler, and XML cut off midway.
    const QByteArray replies[] = {
        Reply("102", chg, "000000", ChgBody(10, 4, "10xx30")),
        Reply("102", chg, "000000", "short"),
        Reply("502", chg, "000000", ChgBody(10, 4)), // another function
        XmlReply("502", chg, "retcode='000000' bf_qty='1O' af_qty='4' ord_time='101530'"),
        XmlReply("102", chg, "retcode='000000' bf_qty='10' af_qty='4' ord_time='101530'"),
        Frame("<?xml version='1.0'?><apgw><req gate_func='502'"),
    };
    // The first three replies go to the 102 handler and the rest to the 502 handler, so the order
    // of the array matters.
    int i = 0;
    for (const QByteArray& r : replies) (i++ < 3 ? comu.Proc102(r) : comu.Proc502(r));
    // A reply that can't be read must not consume the change: it stays findable under its number,
    // the order remains osChanging and no change is filed.
    EXPECT_EQ(StkBooks().OdrsChgSent.FindOdr(chg), o);
    EXPECT_EQ(o->Status(), osChanging);
    EXPECT_EQ(o->Chgs->count(), 0);
    EXPECT_TRUE(LogHas("10102 except"));
    EXPECT_TRUE(sink.errors().isEmpty());
}

TEST_F(StkAcks, XmlNewOrderReplies)
{
    struct Case {
        const char* name;
        QString ret, msg;
        QString clock; // "hhnn" of the program clock
        TOdrStatus status;
        QString errMsg;
        int level;
        bool listed;
    };
    // The risk row drops the eight leading characters, takes 3 from LEVEL3 as the level and keeps
    // " much" behind the rebuilt prefix. Code 000017 is listed at 13:25 but no longer at 13:26,
    // while 000018 is still listed then; both are filed as failures regardless.
    const Case cases[] = {
        {"accepted", "000000", "", "0930", osOK, "", 0, false},
        {"refused", "000123", QStringLiteral("餘額不足"), "0930", osErr, QStringLiteral("餘額不足"), 0, true},
        {"risk level 3", "000900", "ABCDEFGHLEVEL3 much", "0930", osErrCanForce, QStringLiteral("[風控錯誤][L-3] much"),
         3, false},
        {"too late, before 13:25", "000017", "LATE", "1325", osErr, "LATE", 0, true},
        {"too late, after 13:25", "000017", "LATE", "1326", osErr, "LATE", 0, false},
        {"another code after 13:25", "000018", "LATE", "1326", osErr, "LATE", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        kinds.kinds.clear();
        // The clock is replaced for this iteration only, and must be in place before the reply is
        // processed because the 13:25 limit is judged by program time.
        const ScopedClock clock = ScopedClock::atUtc8(
            EncodeDate(2024, 3, 5) + EncodeTime(c.clock.left(2).toInt(), c.clock.mid(2).toInt(), 0, 0));
        const QString seq = Seq(900 + ++n);
        TOdr* o = Make(seq, 7);
        StkBooks().OdrsSent.AddOdr(o);
        comu.Proc501(XmlReply("501", seq,
                              "retcode='" + c.ret + "' retmsg='" + c.msg
                                  + "' ordno='  X12345678 ' ord_date='20240305' ord_time='093015'"));
        EXPECT_EQ(o->Status(), c.status);
        // Whatever the answer, the order moves out of the sent book into exactly one of the
        // accepted or failed books.
        EXPECT_FALSE(StkBooks().OdrsSent.Contains(o));
        EXPECT_EQ(StkBooks().OdrsOK.Contains(o), c.status == osOK);
        EXPECT_EQ(StkBooks().OdrsFail.Contains(o), c.status != osOK);
        // The order number is trimmed and then cut to five characters, so "  X12345678 " becomes
        // X1234. It is stored for refused orders as well.
        EXPECT_EQ(o->AckNo(), "X1234");
        EXPECT_EQ(o->ErrLevel(), c.level);
        EXPECT_EQ(kinds.kinds,
                  c.listed ? QStringList{QStringLiteral("S:委託失敗!! 原因: ") + c.errMsg} : QStringList());
        if (c.status == osOK) {
            EXPECT_EQ(o->QtyLeft(), 7);
            // The 15 seconds show that the time comes from the reply, since the program clock
            // stands at 09:30:00.
            EXPECT_EQ(FormatDateTime("yyyymmddhhnnss", o->OdrTime()), "20240305093015");
        } else {
            EXPECT_EQ(o->ErrMsg, c.errMsg);
            EXPECT_EQ(o->ErrCode(), c.ret);
        }
        EXPECT_TRUE(LogHas("10501 Ack Processed=["));
    }
}

TEST_F(StkAcks, XmlNewOrderRepliesThatMatchNothing)
{
    const QString seq = Seq(990);
    TOdr* o = Make(seq, 7);
    StkBooks().OdrsSent.AddOdr(o);
    // Besides the time-out code in padded and bare form, the array holds a number nobody sent, a
    // reply for function 101 and XML cut off midway. None of them may move the order out of the
    // sent book.
    const QByteArray replies[] = {
        XmlReply("501", seq, "retcode='000008' retmsg='TIMEOUT'"), // the gateway timed out: ignored
        XmlReply("501", seq, "retcode='8' retmsg='TIMEOUT'"),
        XmlReply("501", Seq(991), "retcode='000000' ordno='A1'"),
        XmlReply("101", seq, "retcode='000000' ordno='A1'"),
        Frame("<?xml version='1.0'?><apgw><req gate_func='501' request_no='" + seq.toLatin1() + "'"),
    };
    for (const QByteArray& r : replies) comu.Proc501(r);
    EXPECT_EQ(o->Status(), osNew);
    EXPECT_TRUE(StkBooks().OdrsSent.Contains(o));
    EXPECT_TRUE(LogHas("過濾 TimeOut "));
    EXPECT_TRUE(LogHas("XML Format Fail=["));
}

TEST_F(StkAcks, AcceptanceRetriesParkedFillsNewestFirst)
{
    RetrySteps steps;
    TRegistration stepsReg(GatewayServices().OdrWorkSteps, &steps);
    StkAckMat().NoOdrMats = {"f1", "f2", "f3"};
    // f2 is left out on purpose, so one fill stays parked between two that are applied and
    // removed.
    steps.applies = {"f3", "f1"};
    const QString seq = Seq(1001);
    TOdr* o = Make(seq, 5);
    StkBooks().OdrsSent.AddOdr(o);
    // The body has nine blanks, the order number in a ten-character field, then date and time as
    // fourteen digits.
    comu.Proc101(Reply("101", seq, "000000", QByteArray(9, ' ') + "  A1234   " + "20240305093015"));
    // The parked list is walked from its end: f3, f2, f1. The failure of f2 doesn't stop the walk,
    // and only the fills that applied are taken out.
    EXPECT_EQ(steps.tried, (QStringList{"9801:f3", "9801:f2", "9801:f1"}));
    EXPECT_EQ(StkAckMat().NoOdrMats, QByteArrayList{"f2"});
    // A refusal retries nothing.
    steps.tried.clear();
    const QString seq2 = Seq(1002);
    StkBooks().OdrsSent.AddOdr(Make(seq2, 5));
    comu.Proc101(Reply("101", seq2, "000123", "NO"));
    EXPECT_TRUE(steps.tried.isEmpty());
    // The XML form retries through the XML fill handler.
    comu.Settings.IsXML = true;
    const QString seq3 = Seq(1003);
    StkBooks().OdrsSent.AddOdr(Make(seq3, 5));
    comu.Proc501(XmlReply("501", seq3, "retcode='000000' ordno='A2' ord_date='20240305' ord_time='093015'"));
    // Only f2 is still parked from the first acceptance, so one attempt is expected, now through
    // RetryOdr9501 because IsXML is set.
    EXPECT_EQ(steps.tried, QStringList{"9501:f2"});
    stepsReg.Reset();
    // f2 is still in the shared parked list here; clearing it keeps it from being retried by an
    // acceptance in another test.
    StkAckMat().NoOdrMats.clear();
}

TEST_F(StkAcks, ClsDTimeClearsTheMarketsAcceptedOrders)
{
    // The program's account list owns its accounts.
    auto* listed = new TAcc;
    listed->BranchID = QStringLiteral("9A9");
    listed->AccNo = QStringLiteral("0054321");
    listed->AccNo6 = QStringLiteral("005432");
    AccList()->AddAcc(listed);
    TOdr* o =
        OdrStore().Add(TOdr::CreateNewOdr(Seq(1101), listed, "2330", OTypes().FindOTypesById("0"), pNormal, bsBuy, 5,
                                          Currency(100), QString(), 0, olROD, mtLimit, nullptr, QString(), QString()));
    o->SetAckNo("C0001");
    StkBooks().OdrsOK.AddOdr(o);
    // Filing in the accepted book also enters the order in its account's own accepted list. The
    // test stops here if that failed, since the rest is about accepted orders.
    ASSERT_TRUE(listed->OkOdrs->Contains(o));
    // A non-zero marker, so that the two calls below can be told apart: closing the futures market
    // must leave it at 0.25, closing the stock market must reset it to 0.
    o->CancelSent(0.25);
    comu.ClsDTime(omFtr);
    EXPECT_EQ(o->CancelDelay().SentAt(), 0.25);
    comu.ClsDTime(omStk);
    EXPECT_EQ(o->CancelDelay().SentAt(), 0);
}

TEST(SckAddr, HostNamesAddressesAndPorts)
{
    TGwSocket s;
    // Set beforehand to show that a port of 0 keeps the current one. Later 8000 replaces it, and
    // -1 keeps 8000.
    s.Target.Port = 7000;
    TfrmComu::setSck_Addr(s, QStringLiteral("push.example"), 0);
    EXPECT_EQ(s.Target.Host, "push.example");
    EXPECT_TRUE(s.Target.Address.isEmpty());
    EXPECT_EQ(s.Target.Port, 7000);
    // A dotted address goes to Address and empties Host, and a name does the reverse, so a socket
    // used again doesn't keep both targets.
    TfrmComu::setSck_Addr(s, QStringLiteral("10.1.2.3"), 8000);
    EXPECT_EQ(s.Target.Address, "10.1.2.3");
    EXPECT_TRUE(s.Target.Host.isEmpty());
    EXPECT_EQ(s.Target.Port, 8000);
    TfrmComu::setSck_Addr(s, QStringLiteral("10.1.2.4"), -1);
    EXPECT_EQ(s.Target.Port, 8000);
}

TEST(OdrAckParse, ANumberFieldIsDigitsOrAnOrderParseError)
{
    EXPECT_EQ(odrack::Digits(QByteArray("0042")), 42);
    EXPECT_EQ(odrack::Digits(QStringLiteral("7")), 7);
    // The field must be digits throughout: empty text, blanks, signs and exponents are refused.
    // The last value is all digits but exceeds a 32-bit int, and must throw rather than wrap
    // round.
    for (const char* bad : {"", " 42", "4 2", "-1", "+1", "1e3", "99999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(odrack::Digits(QByteArray(bad)), EOdrParseError);
    }
}

// Fixture for the foreign-futures replies. Unlike the stock fixture it owns its orders itself,
// while the global books hold plain pointers to them.
class ExAcks : public ComuTest {
protected:
    // The books are rebuilt here because the orders in kept are destroyed with the fixture, after
    // this method. Otherwise the global books would be left with dangling pointers.
    void TearDown() override
    {
        CreateXOdrBooks(); // nothing points at this test's orders any more
        ClearXReportLists();
        ComuTest::TearDown();
    }
    // Returns a plain pointer that stays valid for the whole test: when kept grows, the
    // unique_ptrs move but the orders themselves stay where they are.
    TXOdr* Make(const QString& seq, int qty = 3)
    {
        auto o = std::make_unique<TXOdr>();
        o->SetOdrSeqNo(seq);
        o->SetQty(qty);
        kept.push_back(std::move(o));
        return kept.back().get();
    }
    std::vector<std::unique_ptr<TXOdr>> kept;
    TfrmComu comu;
    int n = 0;
};

TEST_F(ExAcks, NewOrderReplies)
{
    struct Case {
        const char* name;
        QString ret;
        QString openCode;
        TOC ocBefore, ocAfter;
        TOdrStatus status;
        bool sent, ok, fail;
    };
    // On acceptance T, C and a blank replace the order's ocO, while an unknown X leaves it. A
    // refusal or time-out leaves it too, though the reply says T. A timed-out order gets osTimeout
    // but stays in the sent book and is not filed as failed.
    const Case cases[] = {
        {"accepted, day trade", "000000", "T", ocO, ocT, osOK, false, true, false},
        {"accepted, close", "000000", "C", ocO, ocC, osOK, false, true, false},
        {"accepted, blank is automatic", "000000", " ", ocO, ocAuto, osOK, false, true, false},
        {"accepted, unknown open code", "000000", "X", ocO, ocO, osOK, false, true, false},
        {"refused", "000123", "T", ocO, ocO, osErr, false, false, true},
        {"gateway time-out", "000008", "T", ocO, ocO, osTimeout, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        // The clock differs from the reply in both day and time, so the order time reveals its
        // source: the reply's 5 March 13:45:01 when accepted, this clock's 6 March 11:12:13
        // otherwise.
        const ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2024, 3, 6) + EncodeTime(11, 12, 13, 0));
        const QString seq = Seq(++n);
        TXOdr* o = Make(seq);
        o->SetOC(c.ocBefore);
        XOdrBooks().XOdrsSent.AddXOdr(o);
        // The log names the accepted book only once the order is filed there.
        const QString filedLine = "XOdrsOK.AddXOdr : EX" + QString::number(n);
        // Three outcomes are kept apart: empty means no Filed event came, true means the log line
        // was already there at the event, and false is the required order of filing first and
        // logging after.
        std::optional<bool> loggedBeforeFiled;
        // The subscription object is held until the iteration ends, so the callback can use this
        // case's local variables while the reply is processed.
        const TOrderSubscription events = OrderEvents().Subscribe("test", [&](const TOrderEvent& e) {
            if (e.Kind == TOrderEventKind::Filed) loggedBeforeFiled = LogHas(filedLine);
        });
        comu.Proc851(XmlReply("851", seq,
                              "retcode='" + c.ret + "' retmsg='NO MARGIN' ordno=' EX" + QString::number(n)
                                  + " ' orddate='20240305' ordtime='134501' open_code='" + c.openCode + "'"));
        TXOdrBooks& b = XOdrBooks();
        EXPECT_EQ(o->Status(), c.status);
        EXPECT_EQ(o->OC(), c.ocAfter);
        EXPECT_EQ(b.XOdrsSent.FindXOdr(o), c.sent);
        EXPECT_EQ(b.XOdrsOK.Contains(o), c.ok);
        EXPECT_EQ(b.XOdrsFail.Contains(o), c.fail);
        // Only a refusal is shown to the user. The time-out row expects an empty error list
        // although its ErrMsg is filled in below.
        EXPECT_EQ(sink.errors(), c.fail ? QStringList{QStringLiteral("委託失敗!! 原因: NO MARGIN")} : QStringList());
        EXPECT_TRUE(LogHas("10851 Ack Processed2 "));
        if (c.ok) {
            EXPECT_EQ(o->QtyXLeft(), 3);
            EXPECT_EQ(FormatDateTime("yyyymmddhhnnss", o->OdrTime()), "20240305134501");
            EXPECT_TRUE(LogHas(filedLine));
            EXPECT_EQ(loggedBeforeFiled, std::optional<bool>(false)) << "logged before the order was filed";
        } else {
            EXPECT_FALSE(LogHas(filedLine));
            // The stored text joins the code and the message, as in 錯誤000123:NO MARGIN, and the
            // time-out row gets the same form with 000008.
            EXPECT_EQ(o->ErrMsg, QStringLiteral("錯誤") + c.ret + ":NO MARGIN");
            EXPECT_EQ(FormatDateTime("yyyymmddhhnnss", o->OdrTime()), "20240306111213");
        }
    }
}

TEST_F(ExAcks, NewOrderReplyThatMatchesNothingIsLogged)
{
    TXOdr* o = Make(Seq(50));
    XOdrBooks().XOdrsSent.AddXOdr(o);
    // One reply has the right function but an unknown number, the next the right number but
    // function 852. Both parts must match before an order is touched.
    comu.Proc851(XmlReply("851", Seq(51), "retcode='000000' ordno='E1'"));
    comu.Proc851(XmlReply("852", Seq(50), "retcode='000000' ordno='E1'"));
    EXPECT_EQ(o->Status(), osNew);
    EXPECT_TRUE(XOdrBooks().XOdrsSent.FindXOdr(o));
    EXPECT_TRUE(LogHas("10851 Ack Processed1 "));
}

TEST_F(ExAcks, AcceptanceRetriesParkedForeignFills)
{
    // Fills of orders nobody holds: each is tried again and stays parked.
    NoExXOdrXMats() = {"m1", "m2"};
    TXOdr* o = Make(Seq(60));
    XOdrBooks().XOdrsSent.AddXOdr(o);
    comu.Proc851(XmlReply("851", Seq(60), "retcode='000000' ordno='E1' orddate='20240305' ordtime='134501'"));
    EXPECT_EQ(o->Status(), osOK);
    // Two attempts, one for each parked fill, show that the failure of one doesn't keep the other
    // from being tried. Both remain, in their old order.
    EXPECT_EQ(LogCount("ProcOdr9001 Processing"), 2);
    EXPECT_EQ(NoExXOdrXMats(), (QList<QByteArray>{"m1", "m2"}));
    // A refusal retries nothing.
    sink.clear();
    TXOdr* refused = Make(Seq(61));
    XOdrBooks().XOdrsSent.AddXOdr(refused);
    comu.Proc851(XmlReply("851", Seq(61), "retcode='000123' retmsg='NO'"));
    EXPECT_EQ(LogCount("ProcOdr9001 Processing"), 0);
}

TEST_F(ExAcks, ChangeRepliesSetTheStatusFromWhatIsLeft)
{
    // Acceptance alone doesn't finish a change: the status and the sent entry stay. A refusal
    // removes the entry and sets osOK with 2 left or osCanceled with 0. A time-out returns the
    // order to osOK but keeps the entry, as the outcome is unknown.
    const ChgReplyCase cases[] = {
        {"852 accepted", "852", "000000", 2, osChanging, osChanging, true, ""},
        {"852 refused", "852", "000123", 2, osChanging, osOK, false,
         QStringLiteral("委託書號(E0001)刪改委託失敗!! 原因: WHY")},
        {"852 refused, nothing left", "852", "000123", 0, osChanging, osCanceled, false,
         QStringLiteral("委託書號(E0001)刪改委託失敗!! 原因: WHY")},
        {"852 time-out", "852", "000008", 2, osChanging, osOK, true,
         QStringLiteral("委託書號(E0001)刪改委託逾時未收到回報，刪改狀態不明")},
        {"853 accepted", "853", "000000", 2, osChgPricing, osChgPricing, true, ""},
        {"853 refused", "853", "000123", 2, osChgPricing, osOK, false,
         QStringLiteral("委託書號(E0001)改價委託失敗!! 原因: WHY")},
        {"853 refused after a cancel", "853", "000123", 0, osChgPricing, osCanceled, false,
         QStringLiteral("委託書號(E0001)改價委託失敗!! 原因: WHY")},
        {"853 time-out", "853", "000008", 2, osChgPricing, osOK, true,
         QStringLiteral("委託書號(E0001)改價委託逾時未收到回報，刪改狀態不明")},
    };
    for (const ChgReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        // The change number and the order's own number come from separate ranges, 101 and 201 in
        // the first case, so a handler that looked up the wrong one would find nothing.
        const QString seq = Seq(100 + ++n);
        TXOdr* x = Make(Seq(200 + n));
        x->SetAckNo("E0001");
        x->SetQtyXLeft(c.left);
        x->SetStatus(c.before);
        // Price changes wait in a book of their own, so the function code selects the book to
        // fill, the handler to call and the place to look afterwards.
        const bool price = QByteArray(c.code) == "853";
        if (price) {
            XOdrBooks().ExXOdrsChgPriceSent.AddXOdr(x, seq, "1", "R", Currency(100));
            comu.Proc853(XmlReply("853", seq, "retcode='" + c.ret + "' retmsg='WHY'"));
        } else {
            XOdrBooks().XOdrsChgSent.AddXOdr(x, seq, "0000");
            comu.Proc852(XmlReply("852", seq, "retcode='" + c.ret + "' retmsg='WHY'"));
        }
        const bool held =
            price ? XOdrBooks().ExXOdrsChgPriceSent.FindXOdr(seq) == x : XOdrBooks().XOdrsChgSent.FindXOdr(seq) == x;
        ExpectChgOutcome(c, x->Status(), held);
    }
}
