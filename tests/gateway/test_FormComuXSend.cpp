// The new derivative orders' send timers: checks, signing and filing.
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/gateway/ComuTestView.h"
#include "model/wire/XOdrReq.h"
#include "tests/support/model/test_XOdrFixture.h"
#include "gateway/GatewayServices.h"

using namespace comutest;

namespace {
// Each refusal starts switched off, so a test turns on just the one it is about. NewCAOdr signs
// nothing: it records the account and text it was handed.
struct FakeChecks : IXOdrSendChecks {
    TAccObj* parent = nullptr;
    bool certRequired = false;
    bool noOrderRight = false;
    bool hookRefuses = false;
    QList<std::pair<TAccObj*, QString>> signedTexts;
    QList<qsizetype> queuedAtSign; // the send queue's length when a text was queued
    QByteArrayList* proxyQ = nullptr;
    bool ParentAccount(const TAccObj* acc) const override { return acc == parent; }
    bool NoOrderRight() const override { return noOrderRight; }
    bool CertRequired() const override { return certRequired; }
    bool HookRefuses(const TAccObj*) const override { return hookRefuses; }
    void NewCAOdr(TAccObj* acc, const QString& text) override
    {
        signedTexts.append({acc, text});
        // Entry i is the number of requests already queued when text i arrived; -1 marks a text
        // that came while no queue was attached.
        queuedAtSign.append(proxyQ ? proxyQ->size() : -1);
    }
};
} // namespace

// Orders go into the books by hand and the close-timer methods are called directly, so a test
// decides when a send pass runs and then reads the form's send queue.
class XSend : public XOdrWorld {
protected:
    void SetUp() override
    {
        EnsureCoreApp();
        XOdrWorld::SetUp();
        // The registration holds a pointer to the checks member, so TearDown resets it while that
        // member is still alive.
        checksReg = TRegistration(GatewayServices().XOdrSendChecks, &checks);
        checks.proxyQ = &TComuTestView(comu).SendQueue();
        comu.Settings.PROXY = true;
        // With External off no text is handed over for signing; the signing test turns it on
        // itself.
        External = false;
        other = NewAccount("646", "7654321");
    }
    void TearDown() override
    {
        checksReg.Reset();
        ResetQELGlobals();
        XOdrWorld::TearDown();
    }
    // Files a limit buy in XOdrsNew, the book that Timer201CloseTimer empties. The eight-digit
    // number must be unique within a test, because the requests and books are told apart by it.
    TXOdr* New(TXAcc* a, const char* seq)
    {
        TXOdr* o = Track(TXOdr::CreateNewFtrOdr(QStringLiteral("0"), QString::fromLatin1(seq), a, bsBuy, near, 1,
                                                Currency(16500), false, mtLimit, olROD));
        XOdrBooks().XOdrsNew.AddXOdr(o);
        return o;
    }
    FakeChecks checks;
    TfrmComu comu;
    TXAcc* other = nullptr;
    TRegistration checksReg;
};

// The refused order stands between two good ones, so a pass that stopped at the first refusal
// would leave 00000203 unsent and the queue at one.
TEST_F(XSend, ARefusedOrderFailsAloneAndTheOthersGo)
{
    checks.parent = other;
    TXOdr* a = New(acc, "00000201");
    TXOdr* b = New(other, "00000202");
    TXOdr* c = New(acc, "00000203");
    comu.Timer201CloseTimer();
    ASSERT_EQ(TComuTestView(comu).SendQueue().size(), 2);
    // A request opens with STX, then QK and the order's number. The hex escape ends at Q, which is
    // not a hex digit.
    EXPECT_TRUE(TComuTestView(comu).SendQueue()[0].startsWith("\x02QK00000201"));
    EXPECT_TRUE(TComuTestView(comu).SendQueue()[1].startsWith("\x02QK00000203"));
    TXOdrBooks& books = XOdrBooks();
    EXPECT_EQ(books.XOdrsNew.Count(), 0);
    EXPECT_TRUE(books.XOdrsSent.FindXOdr(a) && books.XOdrsSent.FindXOdr(c));
    EXPECT_FALSE(books.XOdrsSent.FindXOdr(b));
    EXPECT_EQ(b->Status(), osErr);
    const QString msg = QStringLiteral("此帳號 ") + other->AccNoName() + QStringLiteral(" 為母帳，不可下單!");
    EXPECT_EQ(b->ErrMsg, msg);
    EXPECT_EQ(books.XOdrsFail.FindXOdr(b->KeyFail()), b);
    // A count of exactly one also catches the refusal being listed twice, once by the check and
    // once by the send step.
    EXPECT_EQ(DefaultSink().errors().count(msg), 1);
    EXPECT_TRUE(checks.signedTexts.isEmpty());
}

// One account runs through all the combinations that matter: without ekeyed the certificate text
// is given, with ekeyed but not logined the password text, and with both the order goes.
TEST_F(XSend, CertificateRefusalsNameTheirReason)
{
    struct Case {
        const char* name;
        bool ekeyed, logined;
        QString tail;
    };
    const Case cases[] = {
        {"no certificate", false, true, QStringLiteral(" 尚未設定憑證，不可下單!")},
        {"password not verified", true, false, QStringLiteral(" 尚未驗證電子密碼，不可下單!")},
        {"both set", true, true, QString()},
    };
    // Counted up before use, so the cases get 00000211, 00000212 and 00000213. Orders of earlier
    // cases stay in the books, so a number must not come back.
    int n = 210;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        checks.certRequired = true;
        other->ekeyed = c.ekeyed;
        other->logined = c.logined;
        TComuTestView(comu).SendQueue().clear();
        // The padded byte array is a temporary that lives until the call returns; New copies the
        // characters into a QString before that.
        TXOdr* o = New(other, QByteArray::number(++n).rightJustified(8, '0').constData());
        comu.Timer201CloseTimer();
        if (c.tail.isEmpty()) {
            EXPECT_EQ(TComuTestView(comu).SendQueue().size(), 1);
            EXPECT_NE(o->Status(), osErr);
        } else {
            EXPECT_TRUE(TComuTestView(comu).SendQueue().isEmpty());
            EXPECT_EQ(o->ErrMsg, QStringLiteral("此帳號 ") + other->AccNoName() + c.tail);
        }
    }
}

// The login without order right, or the account hook's silent refusal:
// the order fails with the order-right text, which the send step does not
// list again (the check lists its own line).
TEST_F(XSend, OrderRightAndHookRefusalsFailWithTheOrderRightText)
{
    struct Case {
        const char* name;
        bool noOrderRight, hookRefuses;
    };
    const Case cases[] = {{"no order right", true, false}, {"hook refuses", false, true}};
    int n = 250;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are written in each case, so the first case's refusal is off again when the
        // second runs.
        checks.noOrderRight = c.noOrderRight;
        checks.hookRefuses = c.hookRefuses;
        TComuTestView(comu).SendQueue().clear();
        TXOdr* o = New(acc, QByteArray::number(++n).rightJustified(8, '0').constData());
        comu.Timer201CloseTimer();
        EXPECT_TRUE(TComuTestView(comu).SendQueue().isEmpty());
        EXPECT_EQ(o->Status(), osErr);
        EXPECT_EQ(o->ErrMsg, QStringLiteral("此帳號無下單權限!"));
        EXPECT_EQ(XOdrBooks().XOdrsFail.FindXOdr(o->KeyFail()), o);
        EXPECT_FALSE(DefaultSink().errors().contains(QStringLiteral("此帳號無下單權限!")));
    }
}

// The recorded lengths 0 and 1 prove the order text, request, text, request. Signing everything
// first would give 0 and 0, and signing after each request 1 and 2.
TEST_F(XSend, SigningQueuesOneTextPerOrderBeforeItsRequest)
{
    External = true;
    New(acc, "00000221");
    New(acc, "00000222");
    comu.Timer201CloseTimer();
    ASSERT_EQ(TComuTestView(comu).SendQueue().size(), 2);
    ASSERT_EQ(checks.signedTexts.size(), 2);
    EXPECT_EQ(checks.queuedAtSign, (QList<qsizetype>{0, 1}));
    EXPECT_EQ(checks.signedTexts[0].first, static_cast<TAccObj*>(acc));
    EXPECT_TRUE(checks.signedTexts[0].second.contains(QStringLiteral("|FTRId=")));
}

// A missing link is not a refusal: the order stays in XOdrsNew, where a later pass can still find
// it, and is not failed.
TEST_F(XSend, WithoutTheProxyLinkNothingGoes)
{
    comu.Settings.PROXY = false;
    New(acc, "00000231");
    comu.Timer201CloseTimer();
    EXPECT_TRUE(TComuTestView(comu).SendQueue().isEmpty());
    EXPECT_EQ(XOdrBooks().XOdrsNew.Count(), 1);
}

TEST_F(XSend, ChangesAndPriceChangesGoToTheirSentBooks)
{
    TXOdr* a = Accepted(bsBuy, near, 3, "A0001", "00000241");
    TXOdr* b = Accepted(bsBuy, near, 3, "A0002", "00000242");
    TXOdr* p = Accepted(bsBuy, near, 3, "A0003", "00000243");
    TXOdrBooks& books = XOdrBooks();
    // The last argument is what tells the two apart: 0001 moves the order to osChanging, while
    // 0000 is a cancel.
    books.XOdrsChg.AddXOdr(a, "00000244", "0001");
    books.XOdrsChg.AddXOdr(b, "00000245", "0000");
    comu.Timer202CloseTimer();
    ASSERT_EQ(TComuTestView(comu).SendQueue().size(), 2);
    // The expected bytes come from the same builder the request is compared with, so this checks
    // which order, number and value were sent, not the layout of the message.
    EXPECT_EQ(TComuTestView(comu).SendQueue()[0], Get202ReqMsg(*a, "00000244", "0001"));
    EXPECT_EQ(a->Status(), osChanging);
    EXPECT_EQ(b->Status(), osOK); // a cancel leaves the status to its reply
    // The sent book is searched by the change's own number, 00000244, and not by the order's
    // number, 00000241.
    EXPECT_EQ(books.XOdrsChgSent.FindXOdr("00000244"), a);
    EXPECT_EQ(books.XOdrsChgSent.FindXOdr("00000245"), b);

    // Emptied so that the next size and index count the price change alone.
    TComuTestView(comu).SendQueue().clear();
    p->NewPrice = Currency(16400);
    books.XOdrsChgPrice.AddXOdr(p, "00000246", "1", "R", p->NewPrice);
    comu.Timer205CloseTimer();
    ASSERT_EQ(TComuTestView(comu).SendQueue().size(), 1);
    EXPECT_EQ(TComuTestView(comu).SendQueue()[0], Get205RegMsg(*p, "00000246", "1", "R", Currency(16400)));
    EXPECT_EQ(p->Status(), osChgPricing);
    EXPECT_TRUE(p->ChangingPrice);
    EXPECT_EQ(books.XOdrsChgPriceSent.FindXOdr("00000246"), p);
    EXPECT_EQ(books.XOdrsChgPrice.Count(), 0);
}
