// The order worker's order of work and the stock new-order reply.
#include <algorithm>
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/gateway/ComuTestView.h"
#include "common/Header.h"
#include "model/trading/OdrStore.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "gateway/orders/ProcOdrsThread.h"
#include "tests/support/model/test_StkReqEnv.h"
#include "gateway/GatewayServices.h"

using namespace comutest;

namespace {
// Puts any function code, return code and body into one framed reply. The function code is a
// parameter of its own, so a test can hand a handler a reply meant for another function.
QByteArray Reply(const QString& txid, const QString& reqNo, const QString& ret, const QByteArray& body)
{
    THeader h;
    h.setReqNo(reqNo);
    h.setTxId(txid);
    h.setRetCode(ret);
    h.setBodyLen(int(body.size()));
    return Frame(ToAnsi(h.Data()) + body);
}

// Lays out the body of a stock acceptance: nine blanks, acknowledgement, date, time. With the
// defaults it is 9 + 10 + 8 + 6 = 33 bytes. Nothing is padded here, so a shorter argument moves
// everything behind it forward.
QByteArray Accepted(const QByteArray& ack = "  A1234   ", const QByteArray& ymd = "20240305",
                    const QByteArray& hns = "093015")
{
    return QByteArray(9, ' ') + ack + ymd + hns;
}

// Stands in for the work steps and writes down each call as code and frame, such as "9800:1", so
// order and content can be compared in one list. The two counters play the certificate texts and
// acknowledgements still waiting, and each step takes one off.
struct RecordingSteps : IOdrWorkSteps {
    QStringList calls;
    int ca = 0, acks = 0;
    // Starts as an empty function, not a null one, because ProcOdr9800 calls it without a check.
    std::function<void()> onCall = [] {};
    void ProcOdr9000(const QByteArray& f) override { calls << "9000:" + f; }
    void ProcOdr9001(const QByteArray& f) override { calls << "9001:" + f; }
    void ProcOdr9900(const QByteArray& f) override { calls << "9900:" + f; }
    void ProcOdr9901(const QByteArray& f) override { calls << "9901:" + f; }
    void ProcOdr9500(const QByteArray& f) override { calls << "9500:" + f; }
    void ProcOdr9501(const QByteArray& f) override { calls << "9501:" + f; }
    void ProcOdr9800(const QByteArray& f) override
    {
        // The call is noted before the hook runs. The hook therefore finds itself already counted
        // in calls.size(), and a hook that throws still leaves its call on record.
        calls << "9800:" + f;
        onCall();
    }
    void ProcOdr9801(const QByteArray& f) override { calls << "9801:" + f; }
    bool CAPending() const override { return ca > 0; }
    void ProcessCA() override
    {
        --ca;
        calls << "CA";
    }
    bool AcksPending() const override { return acks > 0; }
    void ProcAck() override
    {
        --acks;
        calls << "ACK";
    }
};
} // namespace

// Puts the recording steps in place of the real ones for each test. TearDown takes the
// registration back before the base class cleans up and while steps still exists.
class OdrWorker : public ComuTest {
protected:
    void SetUp() override
    {
        ComuTest::SetUp();
        stepsReg = TRegistration(GatewayServices().OdrWorkSteps, &steps);
    }
    void TearDown() override
    {
        stepsReg.Reset();
        ComuTest::TearDown();
    }
    RecordingSteps steps;
    TRegistration stepsReg;
};

TEST_F(OdrWorker, OneItemPerStepMostUrgentFirst)
{
    TfrmComu comu;
    TProcOdrsThread worker(comu);
    External = true;
    steps.ca = 1;
    steps.acks = 1;
    // The first letter chooses the step and is cut off before the frame is handed on. O leads to
    // the 9800 step and M to 9801; X matches neither, so that item is taken from the queue without
    // a recorded call. Z counts like M in the 9900 queue, and Q is dropped in the 9000 queue.
    comu.F9800Q << "O1"
                << "M2"
                << "X3";
    comu.F9900Q << "O4"
                << "Z5";
    comu.F9000Q << "M6"
                << "Q7"
                << "O8";
    comu.F853Que << "853";
    comu.F101Que << "101";
    QStringList order;
    while (worker.doProcess()) order << QString::number(sink.lines().size());
    // Queues filled in the order 9800, 9900, 9000 are emptied the other way round, with items
    // inside a queue keeping their places. The certificate text and the acknowledgement come last.
    // The two replies do not pass through these steps and are checked in the log.
    EXPECT_EQ(steps.calls, (QStringList{"9001:6", "9000:8", "9900:4", "9901:5", "9800:1", "9801:2", "CA", "ACK"}));
    EXPECT_TRUE(LogHas("TProcOdrsThread.doProcess 101 Q=1 F"));
    EXPECT_TRUE(LogHas("10853 Ack Processing 853"));
    EXPECT_TRUE(LogHas("9800 TCP -:O1"));
    // 2 replies, 3 + 2 + 3 reports, the certificate text and the acknowledgement.
    EXPECT_EQ(order.size(), 12);
    EXPECT_TRUE(comu.F9000Q.isEmpty() && comu.F9900Q.isEmpty() && comu.F9800Q.isEmpty());
}

// The hot path of the reports: the frame a step gets is the queued item's
// own bytes behind the letter, not a copy of them.
TEST_F(OdrWorker, AReportFrameIsHandedOnInTheQueuedItemsBytes)
{
    // Keeps the address of each frame instead of its text, since a copy would have equal text and
    // could only be told apart by where it lies.
    struct FrameAt : RecordingSteps {
        QList<const char*> at;
        void ProcOdr9000(const QByteArray& f) override { at << f.constData(); }
        void ProcOdr9001(const QByteArray& f) override { at << f.constData(); }
        void ProcOdr9900(const QByteArray& f) override { at << f.constData(); }
        void ProcOdr9901(const QByteArray& f) override { at << f.constData(); }
        void ProcOdr9800(const QByteArray& f) override { at << f.constData(); }
        void ProcOdr9801(const QByteArray& f) override { at << f.constData(); }
    } frames;
    // Goes in front of the fixture's recording steps for this test only; Reset below gives the
    // place back.
    TRegistration framesReg = TRegistration::InFrontOf(GatewayServices().OdrWorkSteps, &frames);
    TfrmComu comu;
    TProcOdrsThread worker(comu);
    // The queues are named in the order the worker empties them, so the expected addresses line up
    // with the ones seen. Pointers to members let one loop fill all three.
    const QList<QByteArrayList TfrmComu::*> queues{&TfrmComu::F9000Q, &TfrmComu::F9900Q, &TfrmComu::F9800Q};
    QList<const char*> expected;
    for (QByteArrayList TfrmComu::*q : queues) {
        for (const char* letter : {"O", "M"}) {
            QByteArray item = QByteArray(letter) + Frame("RECORD");
            // The address is taken before the item is moved into the queue. Moving a QByteArray
            // hands over its buffer, so the address still holds there; the added one steps over
            // the letter.
            expected << item.constData() + 1;
            (comu.*q).append(std::move(item)); // the queue's alone, as the streams leave it
        }
    }
    while (worker.doProcess()) {
    }
    framesReg.Reset();
    EXPECT_EQ(frames.at, expected);
}

TEST_F(OdrWorker, CertificateTextsWaitWhileTheSwitchIsOff)
{
    TfrmComu comu;
    TProcOdrsThread worker(comu);
    External = false;
    steps.ca = 1;
    // False means there was nothing to apply. The waiting certificate text does not count as work
    // here, so it cannot keep a loop on doProcess running.
    EXPECT_FALSE(worker.doProcess());
    EXPECT_EQ(steps.ca, 1);
}

TEST_F(OdrWorker, XmlRepliesAndReportsGoToTheirXmlHandlers)
{
    TComuSettings s;
    // The setting is passed in when comu is constructed. With it on, the same O and M items of the
    // 9800 queue go to the 9500 and 9501 steps.
    s.IsXML = true;
    TfrmComu comu(nullptr, s);
    TProcOdrsThread worker(comu);
    comu.F9800Q << "O1"
                << "M2";
    comu.F101Que << "501";
    while (worker.doProcess()) {
    }
    EXPECT_EQ(steps.calls, (QStringList{"9500:1", "9501:2"}));
    EXPECT_TRUE(LogHas("10501 Ack Processing T =[501]"));
}

TEST_F(OdrWorker, ReplyQueuedBehindReportsIsAppliedFirst)
{
    TfrmComu comu;
    TOrderWorker owner(comu);
    // The hook below wakes the worker through comu, which is not told about this owner directly,
    // so the owner is registered in front of any other worker.
    const TRegistration ownerReg = TRegistration::InFrontOf(GatewayServices().Worker, &owner);
    for (int i = 0; i < 500; ++i) comu.F9800Q << "O" + QByteArray::number(i);
    // The reply arrives while the worker is three reports in, as a read
    // between two steps would queue it.
    steps.onCall = [&] {
        // The size equals three during one call only, so the reply is queued exactly once. By then
        // 3 of 500 reports have been applied and 497 are still waiting.
        if (steps.calls.size() != 3) return;
        comu.F101Que << "101";
        comu.ChkPThread();
    };
    comu.ChkPThread();
    ASSERT_TRUE(WaitUntil([&] { return steps.calls.size() == 500 && owner.Thread()->Suspended(); }));
    // The recorded steps do not show replies, so the position is read from the log: n counts the
    // report lines seen before the first reply line. A result of -1 would mean the reply was never
    // applied, and 500 that it had waited behind every report.
    int replyAt = -1, n = 0;
    for (const QString& l : sink.lines()) {
        if (l.startsWith("9800 TCP -:")) ++n;
        if (l.startsWith("10101 Ack Processing") && replyAt < 0) replyAt = n;
    }
    EXPECT_EQ(replyAt, 3);
}

TEST_F(OdrWorker, EveryQueuedItemIsAppliedWithoutAnotherWake)
{
    TfrmComu comu;
    TOrderWorker owner(comu);
    // Queued in bursts that race the worker's going to sleep.
    for (int round = 0; round < 200; ++round) {
        comu.F9900Q << "O" + QByteArray::number(round);
        comu.ChkPThread();
        owner.ChkPThread();
        // The event loop runs only in every seventh round, so up to seven items gather between
        // turns and the wake calls fall on a worker in different states.
        if (round % 7 == 0) QCoreApplication::processEvents();
    }
    // Nothing wakes the worker after the last round. An item overlooked while it was going to
    // sleep would stay in the queue, and this wait would fail.
    ASSERT_TRUE(WaitUntil([&] { return steps.calls.size() == 200; }));
    ASSERT_TRUE(WaitUntil([&] { return owner.Thread()->Suspended(); }));
    EXPECT_TRUE(comu.F9900Q.isEmpty());
}

TEST_F(OdrWorker, AnItemThatRaisesIsLoggedAndTheItemsBehindItAreApplied)
{
    // What a handler raises, a peer's bytes in its text included, is logged
    // escaped; the worker goes on with the next item.
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* logged;
    } cases[] = {
        {"std::exception", [] { throw std::runtime_error("bad\x01record"); }, "bad\\x01record"},
        {"anything else", [] { throw 42; }, "unknown exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps.calls.clear();
        sink.clear();
        TfrmComu comu;
        TOrderWorker owner(comu);
        bool raised = false;
        // Raises on the first report only. The flag is set before the throw, because nothing
        // behind a throw is run; otherwise the second report would raise too.
        steps.onCall = [&] {
            if (!raised) {
                raised = true;
                c.raise();
            }
        };
        comu.F9800Q << "Oone"
                    << "Otwo";
        owner.ChkPThread();
        ASSERT_TRUE(WaitUntil([&] { return steps.calls.size() == 2; }));
        EXPECT_EQ(steps.calls, (QStringList{"9800:one", "9800:two"}));
        // Prefix and text must be on the same line. The byte 0x01 inside the first message has to
        // appear as the four characters \x01, while the thrown number has no text of its own and
        // is logged as unknown.
        EXPECT_TRUE(std::any_of(sink.lines().cbegin(), sink.lines().cend(), [&](const QString& l) {
            return l.startsWith("TProcOdrsThread.doProcess exception caught: ") && l.contains(c.logged);
        })) << sink.lines().join("\n").toStdString();
        // The hook refers to the flag and the case of this round, so it is replaced before they go
        // out of scope.
        steps.onCall = [] {};
    }
}

class Ack101 : public ComuTest {
protected:
    // Puts an order straight into the sent book, as if it had gone out, without using the link.
    // The reply then has to find it by seq, so each order in a test needs its own number.
    TOdr* Sent(const QString& seq, int qty = 5)
    {
        TOdr* o = OdrStore().Add(TOdr::CreateNewOdr(seq, acc, "2330", OTypes().FindOTypesById("0"), pNormal, bsBuy, qty,
                                                    Currency(100), QString(), 0, olROD, mtLimit, nullptr, QString(),
                                                    QString()));
        StkBooks().OdrsSent.AddOdr(o);
        return o;
    }
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TfrmComu comu;
};

TEST_F(Ack101, AcceptedGoesToTheAcceptedBook)
{
    TOdr* o = Sent("00000011", 7);
    // The acknowledgement field is "  12345678". The leading blanks are dropped and five
    // characters kept, which gives 12345 below.
    comu.Proc101(Reply("101", "00000011", "000000", Accepted("  12345678")));
    EXPECT_EQ(o->Status(), osOK);
    EXPECT_EQ(o->AckNo(), "12345");
    EXPECT_EQ(o->QtyLeft(), 7);
    EXPECT_EQ(o->ErrCode(), "000000");
    EXPECT_EQ(FormatDateTime("yyyymmddhhnnss", o->OdrTime()), "20240305093015");
    EXPECT_FALSE(StkBooks().OdrsSent.Contains(o));
    EXPECT_TRUE(StkBooks().OdrsOK.Contains(o));
    EXPECT_TRUE(LogHas("10101 Ack Processed "));
}

TEST_F(Ack101, AcceptedWithABadTimeIsStillAccepted)
{
    TOdr* o = Sent("00000012");
    const TDateTime before = o->OdrTime();
    // The date has letters in it, and the two-byte acknowledgement shortens the body to 25 bytes.
    // The acceptance must still count: the order is filed and just keeps the time it had before.
    comu.Proc101(Reply("101", "00000012", "000000", Accepted("A1", "2024xx05")));
    EXPECT_EQ(o->Status(), osOK);
    EXPECT_EQ(o->OdrTime(), before);
    EXPECT_TRUE(StkBooks().OdrsOK.Contains(o));
}

TEST_F(Ack101, RefusalsAndTimeOuts)
{
    struct Case {
        const char* name;
        QString ret;
        QByteArray body;
        TOdrStatus status;
        QString msg;
        int level;
        bool listed;
        bool staysSent;
    };
    // The risk rows share one layout: eight characters, the word LEVEL, one more character, then
    // the text. Under 000900 a digit becomes the [L-3] tag and the level, N gives the tag without
    // a level, and any other sign leaves the text as it came. Level 3 is forceable and not listed,
    // level 7 is an ordinary refusal. Under 000901 the text is not taken apart.
    const Case cases[] = {
        {"plain refusal", "000123", ToAnsi(QStringLiteral("餘額不足")), osErr, QStringLiteral("餘額不足"), 0, true,
         false},
        {"risk level 3", "000900", "ABCDEFGHLEVEL3 too much", osErrCanForce, QStringLiteral("[風控錯誤][L-3] too much"),
         3, false, false},
        {"risk level 7", "000900", "ABCDEFGHLEVEL7 x", osErr, QStringLiteral("[風控錯誤][L-7] x"), 7, true, false},
        {"risk without level", "000900", "ABCDEFGHLEVELN no level", osErr, QStringLiteral("[風控錯誤] no level"), 0,
         true, false},
        {"risk level not a digit", "000900", "ABCDEFGHLEVEL? odd", osErr, QStringLiteral("ABCDEFGHLEVEL? odd"), 0, true,
         false},
        {"LEVEL under another code", "000901", "ABCDEFGHLEVEL3 x", osErr, QStringLiteral("ABCDEFGHLEVEL3 x"), 0, true,
         false},
        {"gateway time-out", "000008", "TIMEOUT", osTimeout, QStringLiteral("TIMEOUT"), 0, false, true},
    };
    int n = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        // The books are not made anew between cases, so each case takes the next number, starting
        // with 00000021.
        const QString seq = QStringLiteral("%1").arg(++n, 8, 10, QLatin1Char('0'));
        TOdr* o = Sent(seq);
        comu.Proc101(Reply("101", seq, c.ret, c.body));
        EXPECT_EQ(o->Status(), c.status);
        EXPECT_EQ(o->ErrMsg, c.msg);
        EXPECT_EQ(o->ErrLevel(), c.level);
        EXPECT_EQ(o->ErrCode(), c.ret);
        EXPECT_EQ(sink.errors().contains(QStringLiteral("委託失敗!! 原因: ") + c.msg), c.listed);
        // The line above looks for the expected text; this one makes sure that nothing else was
        // listed, and nothing at all for the forceable refusal and the time-out.
        EXPECT_EQ(sink.errors().size(), c.listed ? 1 : 0);
        EXPECT_EQ(StkBooks().OdrsSent.Contains(o), c.staysSent);
        // The order is in exactly one of the two books. A time-out leaves it in the sent book,
        // where a later reply can still find it.
        EXPECT_EQ(StkBooks().OdrsFail.Contains(o), !c.staysSent);
    }
}

TEST_F(Ack101, RepliesThatMatchNothingChangeNothing)
{
    TOdr* o = Sent("00000031");
    // The first two are well-formed acceptances that differ from the waiting order in one point
    // each, number or function. The other two are given to the same handler and must be dropped
    // without raising.
    const QByteArray replies[] = {
        Reply("101", "00000099", "000000", Accepted()),      // another number
        Reply("102", "00000031", "000000", Accepted()),      // another function
        Frame("short"), Frame(QByteArray(62, 'x') + "body"), // a header that does not read
    };
    for (const QByteArray& r : replies) comu.Proc101(r);
    // An order that has been sent but not answered still has the status osNew, so this shows that
    // no reply touched it.
    EXPECT_EQ(o->Status(), osNew);
    EXPECT_TRUE(StkBooks().OdrsSent.Contains(o));
    EXPECT_EQ(StkBooks().OdrsOK.Count(), 0);
    EXPECT_TRUE(sink.errors().isEmpty());
}

class Ack201 : public ComuTest {
protected:
    void TearDown() override
    {
        CreateXOdrBooks(); // nothing points at this test's orders any more
        ComuTest::TearDown();
    }
    // The order has just a number and a quantity, which is all these replies need. It is owned by
    // kept, and the book gets a plain pointer, so the books are replaced in TearDown before kept
    // is destroyed.
    TXOdr* Sent(const QString& seq, int qty = 3)
    {
        auto o = std::make_unique<TXOdr>();
        o->SetOdrSeqNo(seq);
        o->SetQty(qty);
        kept.push_back(std::move(o));
        XOdrBooks().XOdrsSent.AddXOdr(kept.back().get());
        return kept.back().get();
    }
    std::vector<std::unique_ptr<TXOdr>> kept;
};

TEST_F(Ack201, AcceptedRefusedAndTimedOut)
{
    struct Case {
        const char* name;
        bool listRefusals; // EnOdrErr off
        QString ret;
        QByteArray body;
        TOdrStatus status;
        bool sent, ok, fail, listed;
    };
    // The accepted body starts directly with the acknowledgement field, without the nine blanks of
    // the stock reply: 10 + 8 + 6 = 24 bytes. The two refusals differ only in the setting, so any
    // difference in what is listed comes from it.
    const Case cases[] = {
        {"accepted", false, "000000",
         "  87654321"
         "20240305"
         "134501",
         osOK, false, true, false, false},
        {"refused, only logged", false, "000123", "NO MARGIN", osErr, false, false, true, false},
        {"refused, listed", true, "000123", "NO MARGIN", osErr, false, false, true, true},
        {"gateway time-out", true, "000008", "TIMEOUT", osTimeout, true, false, false, false},
    };
    int n = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        TComuSettings s;
        // The setting works the other way round from the column: switched on, it keeps refusals
        // out of the error list. It is passed to the constructor, which is why each case has its
        // own comu.
        s.EnOdrErr = !c.listRefusals;
        TfrmComu comu(nullptr, s);
        const QString seq = QStringLiteral("%1").arg(++n, 8, 10, QLatin1Char('0'));
        TXOdr* o = Sent(seq);
        comu.Proc201(Reply("201", seq, c.ret, c.body));
        EXPECT_EQ(o->Status(), c.status);
        TXOdrBooks& b = XOdrBooks();
        EXPECT_EQ(b.XOdrsSent.FindXOdr(o), c.sent);
        EXPECT_EQ(b.XOdrsOK.Contains(o), c.ok);
        EXPECT_EQ(b.XOdrsFail.Contains(o), c.fail);
        EXPECT_EQ(sink.errors().size(), c.listed ? 1 : 0);
        EXPECT_TRUE(LogHas("10201 Ack Processed2 "));
        if (c.ok) {
            EXPECT_EQ(o->AckNo(), "87654");
            EXPECT_EQ(o->QtyXLeft(), 3);
            EXPECT_EQ(FormatDateTime("yyyymmddhhnnss", o->OdrTime()), "20240305134501");
        } else {
            EXPECT_EQ(o->ErrMsg, QString::fromLatin1(c.body));
        }
        if (c.fail && !c.listed) {
            // A refusal kept out of the list is not lost. Its full text goes to the log together
            // with the state of the setting.
            EXPECT_TRUE(LogHas("EnOdrErr False 委託失敗!! 原因: NO MARGIN"));
        }
    }
}

TEST_F(Ack201, ChangeRepliesSetTheStatusFromWhatIsLeft)
{
    // An accepted change alters nothing yet: the order keeps its changing status and the change
    // stays in its sent book. A refusal removes the change and sets the status by the quantity
    // left, 2 giving osOK and 0 giving osCanceled. A time-out also goes back to osOK but holds the
    // change, since its outcome is unknown.
    const ChgReplyCase cases[] = {
        {"202 accepted", "202", "000000", 2, osChanging, osChanging, true, ""},
        {"202 refused", "202", "000123", 2, osChanging, osOK, false, QStringLiteral("刪改委託失敗!! 原因: WHY")},
        {"202 refused, nothing left", "202", "000123", 0, osChanging, osCanceled, false,
         QStringLiteral("刪改委託失敗!! 原因: WHY")},
        {"202 time-out", "202", "000008", 2, osChanging, osOK, true,
         QStringLiteral("刪改委託逾時未收到回報，刪改狀態不明")},
        {"205 accepted", "205", "000000", 2, osChgPricing, osChgPricing, true, ""},
        {"205 refused", "205", "000123", 2, osChgPricing, osOK, false,
         QStringLiteral("委託書號(A0001)改價委託失敗!! 原因: WHY")},
        {"205 refused after a cancel", "205", "000123", 0, osChgPricing, osCanceled, false,
         QStringLiteral("委託書號(A0001)改價委託失敗!! 原因: WHY")},
        {"205 time-out", "205", "000008", 2, osChgPricing, osOK, true,
         QStringLiteral("委託書號(A0001)改價委託逾時未收到回報，改價狀態不明")},
    };
    int n = 60;
    for (const ChgReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        TfrmComu comu;
        const QString seq = QStringLiteral("%1").arg(++n, 8, 10, QLatin1Char('0'));
        auto o = std::make_unique<TXOdr>();
        o->SetAckNo("A0001");
        o->SetQtyXLeft(c.left);
        // No send handler runs here, so the status a sent change would have left is set by hand.
        o->SetStatus(c.before);
        TXOdr* x = o.get();
        kept.push_back(std::move(o));
        const bool price = QByteArray(c.code) == "205";
        // Price changes wait in a book of their own. Both books file the change under seq, the
        // number the reply carries, and the order itself is given no sequence number here.
        if (price) XOdrBooks().XOdrsChgPriceSent.AddXOdr(x, seq, "1", "R", Currency(100));
        else XOdrBooks().XOdrsChgSent.AddXOdr(x, seq, "0000");
        price ? comu.Proc205(Reply(c.code, seq, c.ret, "WHY")) : comu.Proc202(Reply(c.code, seq, c.ret, "WHY"));
        const bool held =
            price ? XOdrBooks().XOdrsChgPriceSent.FindXOdr(seq) == x : XOdrBooks().XOdrsChgSent.FindXOdr(seq) == x;
        ExpectChgOutcome(c, x->Status(), held);
    }
}

// Takes the account and comu from Ack101 but tests the way out. New leaves the order unfiled,
// unlike Sent, so each test chooses the book it starts from.
class SendStk : public Ack101 {
protected:
    TOdr* New(const QString& seq, int qty = 5)
    {
        TOdr* o = OdrStore().Add(TOdr::CreateNewOdr(seq, acc, "2330", OTypes().FindOTypesById("0"), pNormal, bsBuy, qty,
                                                    Currency(100), QString(), 0, olROD, mtLimit, nullptr, QString(),
                                                    QString()));
        return o;
    }
};

TEST_F(SendStk, NewOrdersGoOutInOrderAndWaitForTheirReply)
{
    comu.Settings.PROXY = true;
    TOdr* a = New("00000101");
    TOdr* b = New("00000102");
    StkBooks().OdrsNew.AddOdr(a);
    StkBooks().OdrsNew.AddOdr(b);
    comu.Timer101CloseTimer();
    // The queue must hold exactly the two request messages, in the order the orders were filed.
    // One run of the handler empties the whole new book.
    EXPECT_EQ(TComuTestView(comu).SendQueue(), (QByteArrayList{a->Get101ReqMsg(), b->Get101ReqMsg()}));
    EXPECT_EQ(StkBooks().OdrsNew.Count(), 0);
    EXPECT_TRUE(StkBooks().OdrsSent.Contains(a) && StkBooks().OdrsSent.Contains(b));
    EXPECT_TRUE(StkBooks().OdrsDisp.Contains(a));
    EXPECT_TRUE(LogHas("101CloseTimer Start AddProxyQ"));
    // The count is logged before each order is taken out, so two orders give a line with 2 and
    // then one with 1.
    EXPECT_TRUE(LogHas("] OrdsNewCount=2"));
    EXPECT_TRUE(LogHas("] OrdsNewCount=1"));
    // Its reply now finds it.
    comu.Proc101(Reply("101", "00000101", "000000", Accepted()));
    EXPECT_EQ(a->Status(), osOK);
}

TEST_F(SendStk, WithoutTheProxyLinkNothingGoes)
{
    TOdr* a = New("00000111");
    StkBooks().OdrsNew.AddOdr(a);
    StkBooks().OdrsChg.AddOdr(a, "00000112", "0001");
    comu.Timer101CloseTimer();
    comu.Timer102CloseTimer();
    EXPECT_TRUE(TComuTestView(comu).SendQueue().isEmpty());
    // Both entries stay where they were, ready for a later run once the link setting is on. Taking
    // them out without sending would lose them.
    EXPECT_EQ(StkBooks().OdrsNew.Count(), 1);
    EXPECT_EQ(StkBooks().OdrsChg.Count(), 1);
}

TEST_F(SendStk, ChangesMarkTheOrderCancelsLeaveIt)
{
    comu.Settings.PROXY = true;
    TOdr* a = New("00000121");
    TOdr* b = New("00000122");
    a->SetStatus(osOK);
    b->SetStatus(osOK);
    // The third argument is the new quantity. "0003" is a reduction and turns the order to
    // osChanging when sent; "0000" is a cancel and leaves it at osOK.
    StkBooks().OdrsChg.AddOdr(a, "00000123", "0003");
    StkBooks().OdrsChg.AddOdr(b, "00000124", "0000");
    comu.Timer102CloseTimer();
    EXPECT_EQ(TComuTestView(comu).SendQueue(),
              (QByteArrayList{a->Get102ReqMsg("00000123", "0003"), b->Get102ReqMsg("00000124", "0000")}));
    EXPECT_EQ(a->Status(), osChanging);
    EXPECT_EQ(b->Status(), osOK);
    // A sent change is found under its own number, not under that of the order, because its reply
    // carries the number of the change.
    EXPECT_EQ(StkBooks().OdrsChgSent.FindOdr("00000123"), a);
    EXPECT_EQ(StkBooks().OdrsChgSent.FindOdr("00000124"), b);
    EXPECT_TRUE(LogHas("10102 Add ProxyQ "));
}

TEST_F(OdrWorker, APassAppliesWhatIsWaitingRepliesFirstUpToItsCap)
{
    // The sizes are derived from the cap, so the cases keep their meaning if it changes. With the
    // two replies added, kCap - 3 reports make kCap - 1 items, and kCap + 40 reports make 42 more
    // than one pass takes.
    constexpr int kCap = TProcOdrsThread::kPassCap;
    struct Case {
        const char* name;
        int reports;
    } cases[] = {{"a few", 3}, {"one short of the cap", kCap - 3}, {"past the cap", kCap + 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps.calls.clear();
        sink.clear();
        TfrmComu comu;
        TProcOdrsThread worker(comu);
        for (int i = 0; i < c.reports; ++i) comu.F9800Q << "O" + QByteArray::number(i);
        // The replies come in behind the reports and still go first.
        comu.F853Que << "853a"
                     << "853b";
        const int waiting = c.reports + 2;
        // Replies count towards the cap like reports, so a full pass applies two replies and kCap
        // - 2 reports.
        const int applied = std::min(waiting, kCap);
        EXPECT_EQ(worker.ProcessPass(), applied);

        QStringList expected;
        for (int i = 0; i < applied - 2; ++i) expected << "9800:" + QString::number(i);
        EXPECT_EQ(steps.calls, expected);
        // Counts the reply lines and keeps how many had been logged when the first report line
        // came. It stays at -1 if no report was applied, so it is checked only when the pass got
        // beyond the two replies.
        int replies = 0, reportsBefore = -1;
        for (const QString& l : sink.lines()) {
            if (l.startsWith("10853 Ack Processing")) ++replies;
            if (l.startsWith("9800 TCP -:") && reportsBefore < 0) reportsBefore = replies;
        }
        EXPECT_EQ(replies, 2);
        if (applied > 2) {
            EXPECT_EQ(reportsBefore, 2);
        }
        // What the cap left waits in its order for the next pass.
        ASSERT_EQ(comu.F9800Q.size(), waiting - applied);
        if (!comu.F9800Q.isEmpty()) {
            // Reports are numbered from 0 and applied - 2 of them are done, so the next one
            // waiting has exactly that number. Past the cap this is report kCap - 2.
            EXPECT_EQ(comu.F9800Q.first(), "O" + QByteArray::number(applied - 2));
        }
        EXPECT_TRUE(comu.F853Que.isEmpty());
    }
}

TEST_F(OdrWorker, TheEventLoopHasItsTurnBetweenPasses)
{
    constexpr int kCap = TProcOdrsThread::kPassCap;
    // Three full passes and ten items more, so the work cannot end in the pass during which the
    // call is posted.
    constexpr int kReports = 3 * kCap + 10;
    TfrmComu comu;
    TOrderWorker owner(comu);
    const TRegistration ownerReg = TRegistration::InFrontOf(GatewayServices().Worker, &owner);
    for (int i = 0; i < kReports; ++i) comu.F9800Q << "O" + QByteArray::number(i);
    // Posted during the first pass, as a redraw or a key press would be: it
    // runs once that pass ends, before the next.
    qsizetype seenAt = -1;
    steps.onCall = [&] {
        // Posts once, during the first report. The connection is queued, so the call waits for the
        // event loop instead of running inside the step.
        if (steps.calls.size() != 1) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { seenAt = steps.calls.size(); }, Qt::QueuedConnection);
    };
    comu.ChkPThread();
    ASSERT_TRUE(WaitUntil([&] { return steps.calls.size() == kReports && owner.Thread()->Suspended(); }));
    // The posted call sees exactly one full pass done and nothing of the second. Had the worker
    // gone on without giving way, it would have seen all the reports, and -1 would mean it never
    // ran.
    EXPECT_EQ(seenAt, kCap);
    EXPECT_TRUE(comu.F9800Q.isEmpty());
}
