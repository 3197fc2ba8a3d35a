// Account queries: holdings, positions, profit and loss, the one-key
// optimisation and the foreign-futures account query; their requests, the
// automatic schedule on a set clock, and the replies into the accounts.
#include <memory>

#include "model/trading/AccDefs.h"
#include "common/Clock.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/gateway/XmlAcctTestKit.h"
#include "tests/support/gateway/ComuTestView.h"
#include "gateway/xml/FormComuXml.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "gateway/session/GatewaySession.h"
#include "gateway/session/SessionGlobals.h"
#include "model/trading/HoldDefs.h"
#include "model/core/ProgramState.h"
#include "model/core/Services.h"
#include "model/trading/XPosDefs.h"
#include "gateway/GatewayServices.h"

using namespace comutest;

namespace {
// Drives one TfrmComu through its account queries and checks both ends: the bytes left in its send
// queue, and what a reply does to the accounts, the window doubles and the log. A request sets a
// marker (HoldAcc, Acc213, Acc219 or Acc218) or adds a pending foreign command, and a reply, a
// refusal or the time-out ends that wait. A test therefore asks before it answers wherever the
// wait matters. Replies are mostly handed straight to ProcProxyMsg with no connection open; two
// tests connect to a GwSim instead. The fixture rebuilds the link, session, accounts and products
// for every test.
const QByteArray kServe = "serve " QEL_TEST_DATA "/acctq\n";
constexpr int64_t kT0 = 1704420000000; // 2024-01-05 10:00 UTC+8

// Stands in for the windows that the replies write to. The getters return fields a test can set,
// and the other calls are recorded in order, so a test can tell "not called" from "called with
// nothing". A test that expects grid lines must first set xholdsAcc to the account being asked
// about.
struct FakeViews : IAcctQueryViews {
    TXAcc* xholdsAcc = nullptr;
    TXAcc* xexholdsAcc = nullptr;
    bool ftrAve = true;
    bool g233 = true;
    int xholdsCleared = 0;
    QList<QStringList> xholdsGrids;
    QStringList xpl;
    int exReloads = 0;
    QList<TXAcc*> exXPL;
    QList<std::pair<TStk*, QString>> subscribed;
    QList<std::pair<QString, QString>> errs;

    TXAcc* XHoldsAcc() const override { return xholdsAcc; }
    void ClearXHolds() override { ++xholdsCleared; }
    void ReloadGridXHolds(const QStringList& lines) override { xholdsGrids.append(lines); }
    void AddXPL(const QString& entry) override { xpl.append(entry); }
    TXAcc* XExHoldsAcc() const override { return xexholdsAcc; }
    void ReloadGridXExHolds() override { ++exReloads; }
    void UpdateExXPL(TXAcc* xacc) override { exXPL.append(xacc); }
    void SubscribeStk(TStk* stk, const QString& tag) override { subscribed.append({stk, tag}); }
    bool FtrAve() const override { return ftrAve; }
    bool G233Confirm() const override { return g233; }
    void AddErrKind(const QString& kind, const QString& text) override { errs.append({kind, text}); }
};

// Counts SetDirty(true) calls and ignores SetDirty(false), so dirty tells how often a reply asked
// for a refresh.
struct FakeRTXHolds : IRTXHoldsView {
    TXAcc* acc = nullptr;
    int dirty = 0;
    TXAcc* XAcc() const override { return acc; }
    void SetDirty(bool d) override { dirty += d ? 1 : 0; }
};

// A settable program clock, in ms since the epoch.
struct TestClock {
    int64_t now = kT0;
    // The lambda holds this object's address, so a TestClock must stay where it was built and not
    // be copied or moved. now is declared first and is therefore set before the clock is
    // installed.
    ScopedClock scope{[this] { return now; }};
    // Seconds count from kT0, not from the current setting: At(31) after At(30) is one second
    // later, not 31.
    void At(double sec) { now = kT0 + int64_t(sec * 1000); }
};

// A fixed-form reply of a function for an account.
QByteArray Reply(const char* txid, const char* branch, const QString& acc, const QByteArray& body,
                 const char* ret = "000000")
{
    // Account padded to 15, 20 blanks, function, six-digit return code, then the body length in
    // five digits. With STX in front, the function sits at offset 49 and the body at 63. The
    // company number 99999999 is used for stock replies too, and the 113 tests show that the
    // reader takes them.
    const QByteArray h = "QK99999999" + QByteArray(branch) + acc.toLatin1().leftJustified(15, ' ') + QByteArray(20, ' ')
                         + txid + ret + QByteArray::number(body.size()).rightJustified(5, '0');
    return Frame(h + body);
}

// One 75-character position line (213 in editions other than 0, and 219).
QByteArray PosLine(const char* ack, const char* date, qint64 price, char side, const char* id, const char* month,
                   qint64 strike, char kind, int qty, int width = 75)
{
    // The fields add up to 3+8+8+12+1+20+6+12+1+4 = 75 characters, so the default width adds
    // nothing. A larger width appends blanks; a smaller one would not cut the line.
    QByteArray l = "   " + QByteArray(ack).leftJustified(8, ' ') + QByteArray(date).leftJustified(8, ' ')
                   + QByteArray::number(price).rightJustified(12, ' ') + side + QByteArray(id).leftJustified(20, ' ')
                   + QByteArray(month).leftJustified(6, ' ') + QByteArray::number(strike).rightJustified(12, ' ') + kind
                   + QByteArray::number(qty).rightJustified(4, ' ');
    return l.leftJustified(width, ' ');
}

// A foreign account reply with one NTT balance. The number has to match a pending command for the
// balance to be applied, and the net margin stored is mrnet less mfee: 5 - 1 = 4.
QByteArray HcmdRet(const QString& seqNo, const char* status, const char* baln)
{
    return Frame("<root><hcmdret status='" + QByteArray(status) + "' net_seqno='" + seqNo.toLatin1()
                 + "'/><hbaltlist><hbaltobj cur='NTT' balnord='1' baln='" + baln
                 + "' mrnet='5' mfee='1'/></hbaltlist><hposilist/></root>");
}
} // namespace

// Fixture with a link that is not connected, so that requests stay in the send queue where a test
// can read them. It holds two stock accounts (s1, s2), two futures accounts (x1, x2) and one
// product each of future, option and foreign future.
class AcctQuery : public ComuTest {
protected:
    void SetUp() override
    {
        ComuTest::SetUp();
        // Built before anything that touches the program's global lists and settings, and released
        // last in TearDown, because the link, the accounts and the products all work on that
        // state.
        state_ = std::make_unique<ScopedProgramState>();
        Product_NO = 1;
        TComuSettings s;
        s.PROXY = true;
        s.EnFtr = true;
        s.EnForeign = true;
        // These two values come back as fcm_no and bhno in the foreign account command, so the
        // expected text there depends on them.
        s.HAcctFcmNo = QStringLiteral("F008000");
        s.HAcctBhno = QStringLiteral("8880");
        comu = std::make_unique<TfrmComu>(nullptr, s);
        // The tests run the timer's ticks themselves.
        comu->AutoQryHoldTimer.stop();
        // The real session in place of the link's double.
        sessionReg.Reset();
        // The base fixture's session registration has to be gone before this, so that the session
        // built here is the one in use. It keeps a reference to the link and must be destroyed
        // before it.
        gwSession = std::make_unique<TGatewaySession>(*comu);
        viewsReg = TRegistration(GatewayServices().AcctViews, &views);
        rtxReg = TRegistration(Services().RTXHoldsView, &rtx);

        s1 = NewAcc("0011111");
        s2 = NewAcc("0011112");
        x1 = NewXAcc("0022222");
        x2 = NewXAcc("0022223");

        // Replies name their products, and a line for an unknown product is left out. These three
        // are the ones that the position replies refer to; the option is the 16500 call of 202403.
        auto f = std::make_unique<TFtr>(QStringLiteral("FITX"), QStringLiteral("202403"));
        f->IdYYYYMM = QStringLiteral("FITX   202403");
        ftr = FtrList->AddFtr(std::move(f));
        opt = OptList->AddOpt(
            std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(16500), cpCall, QStringLiteral("202403")));
        exftr = ExFtrList->AddExFtr(std::make_unique<TExFtr>(QStringLiteral("CMEES"), QStringLiteral("202403")));
    }
    void TearDown() override
    {
        // Undone in reverse of SetUp: the doubles are unregistered first, so nothing calls them
        // during the teardown, then the session goes before the link it refers to, and the program
        // state goes last.
        viewsReg.Reset();
        rtxReg.Reset();
        gwSession.reset();
        comu.reset();
        state_.reset();
        ComuTest::TearDown();
    }

    // Adds a stock account under branch 9A9. AccNo6 is the first six characters, so "0011111"
    // gives "001111". The fixture keeps a plain pointer and does not delete the account itself.
    TAcc* NewAcc(const char* accNo)
    {
        auto* a = new TAcc();
        a->BranchID = QStringLiteral("9A9");
        a->AccNo = QString::fromLatin1(accNo);
        a->AccNo6 = a->AccNo.left(6);
        AccList()->AddAcc(a);
        return a;
    }
    // The futures counterpart of NewAcc. Numbers shorter than six characters are kept whole in
    // AccNo6, as "123" is in the foreign command test.
    TXAcc* NewXAcc(const char* accNo)
    {
        auto* a = new TXAcc();
        a->BranchID = QStringLiteral("9A9");
        a->AccNo = QString::fromLatin1(accNo);
        a->AccNo6 = a->AccNo.left(6);
        XAccList()->AddXAcc(a);
        return a;
    }

    // What the queued requests ask, oldest first, as "function:account";
    // the queue is emptied.
    QStringList Drain()
    {
        QStringList out;
        // The three request forms need their own reading: the foreign command and the XML 513
        // carry the account as an attribute, while a fixed-form request has it at offset 14 for 15
        // characters and its function at 49. The tests for XML come first, because those offsets
        // mean nothing in an XML request.
        for (const QByteArray& f : TComuTestView(comu).SendQueue()) {
            if (f.isEmpty()) continue;
            const QString text = FromAnsi(f);
            if (text.contains(QStringLiteral("<hcmd ")))
                out.append(QStringLiteral("hacctinfo:") + GetXmlAttr(text, QStringLiteral("qelacc")));
            else if (text.contains(QStringLiteral("gate_func='513'")))
                out.append(QStringLiteral("513:") + GetXmlAttr(text, QStringLiteral("cust_id")));
            else out.append(text.mid(49, 3) + QLatin1Char(':') + text.mid(14, 15).trimmed());
        }
        // Emptying the queue here lets a test compare just what was asked since the last call,
        // tick by tick.
        TComuTestView(comu).SendQueue().clear();
        return out;
    }

    std::unique_ptr<ScopedProgramState> state_;
    std::unique_ptr<TfrmComu> comu;
    std::unique_ptr<TGatewaySession> gwSession;
    FakeViews views;
    FakeRTXHolds rtx;
    TRegistration viewsReg, rtxReg;
    TAcc* s1 = nullptr;
    TAcc* s2 = nullptr;
    TXAcc* x1 = nullptr;
    TXAcc* x2 = nullptr;
    TFtr* ftr = nullptr;
    TOpt* opt = nullptr;
    TExFtr* exftr = nullptr;
};

// ---- Requests ------------------------------------------------------------------------

TEST_F(AcctQuery, HeaderRequestsCarryTheirAccountAndFunction)
{
    // The agent's id is set for all the cases, yet just the account 0000000 carries it, as
    // "0000000A77". The plain account 0011111 shows that the id is not added everywhere.
    comu->Identity.AgentID = QStringLiteral("A77");
    TAcc* agent = NewAcc("0000000");
    struct Case {
        const char* name;
        std::function<void()> ask;
        QByteArray header; // after STX, without the body length
        QByteArray body;
    };
    const QByteArray blankPw(20, ' ');
    // Stock requests go out under 88888888 and futures requests under 99999999. The return code
    // field is six zeros in a request, and the length that follows is added in the loop: "Y" gives
    // 00001, an empty body 00000.
    const Case cases[] = {
        {"holdings", [&] { comu->Get113(s1); },
         "QK88888888"
         "9A9"
             + QByteArray("0011111").leftJustified(15, ' ') + blankPw + "113000000",
         ""},
        {"holdings of the agent's own account", [&] { comu->Get113(agent); },
         "QK88888888"
         "9A9"
             + QByteArray("0000000A77").leftJustified(15, ' ') + blankPw + "113000000",
         ""},
        {"open positions", [&] { comu->GetXHold0(x1); },
         "QK99999999"
         "9A9"
             + QByteArray("0022222").leftJustified(15, ' ') + blankPw + "213000000",
         ""},
        {"position query", [&] { comu->GetXHold(x2); },
         "QK99999999"
         "9A9"
             + QByteArray("0022223").leftJustified(15, ' ') + blankPw + "219000000",
         ""},
        {"one-key optimisation", [&] { comu->Get233(x1); },
         "QK99999999"
         "9A9"
             + QByteArray("0022222").leftJustified(15, ' ') + blankPw + "233000000",
         "Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TComuTestView(comu).SendQueue().clear();
        // A marker left by the case before could hold the next request back; a second
        // open-position query, for one, is put on the list instead of being sent.
        comu->Queries().SetHoldAcc(nullptr);
        comu->Queries().SetAcc213(nullptr);
        c.ask();
        ASSERT_EQ(TComuTestView(comu).SendQueue().size(), 1);
        EXPECT_EQ(TComuTestView(comu).SendQueue()[0],
                  Frame(c.header + QByteArray::number(c.body.size()).rightJustified(5, '0') + c.body) + '\n');
    }
}

// The setting 218 selects function 218, and both 225 and 0 give 225. The body depends on the
// edition instead: "1" in edition 0, the date in edition 98 and nothing in edition 1, although the
// same date is passed each time.
TEST_F(AcctQuery, ProfitAndLossFunctionFollowsTheSetting)
{
    struct Case {
        int xplFun, edition;
        QByteArray txid, body;
    } cases[] = {
        {218, 1, "218", ""}, {225, 1, "225", ""}, {0, 1, "225", ""}, {218, 0, "218", "1"}, {225, 98, "225", "20240105"},
    };
    for (const Case& c : cases) {
        // Function and edition in one number, so a failure shows which row it was: 225 with
        // edition 98 reads 225098.
        SCOPED_TRACE(c.xplFun * 1000 + c.edition);
        comu->Settings.XPLfun = c.xplFun;
        Product_NO = c.edition;
        TComuTestView(comu).SendQueue().clear();
        comu->GetXPL(x1, EncodeDate(2024, 1, 5));
        ASSERT_EQ(TComuTestView(comu).SendQueue().size(), 1);
        const QByteArray f = TComuTestView(comu).SendQueue()[0];
        EXPECT_EQ(f.mid(49, 3), c.txid);
        // The body starts at 63 and is followed by the closing frame byte and a line feed. Taking
        // 65 off the size therefore leaves exactly the body, which is 8 characters for "20240105".
        EXPECT_EQ(f.mid(63, f.size() - 65), c.body);
        EXPECT_TRUE(LogHas(QStringLiteral("Req sent to APGW(10") + QString::fromLatin1(c.txid)));
    }
    // With the XML futures gateway carrying the futures, nothing goes here.
    comu->Settings.PROXYF = true;
    TComuTestView(comu).SendQueue().clear();
    comu->GetXPL(x1, 0);
    EXPECT_TRUE(TComuTestView(comu).SendQueue().isEmpty());
}

TEST_F(AcctQuery, ForeignAccountCommandNamesTheAccountAndANewNumber)
{
    // Holds a single number on purpose: the first command uses it up, and the second one runs into
    // the empty list.
    comu->OdrSeqNoList = {QStringLiteral("00000101")};
    TXAcc* sub = NewXAcc("123");
    comu->GethAcctinfo(sub, QStringLiteral("hacctobj,hposilist"));
    ASSERT_EQ(TComuTestView(comu).SendQueue().size(), 1);
    const QByteArray elem = "<hcmd cmdtype='cmd' cmdname='hacctinfo' net_seqno='00000101' fcm_no='F008000' "
                            "bhno='8880' acno='0000123' range='hacctobj,hposilist' qelbranch='9A9' qelacc='123' />";
    EXPECT_EQ(TComuTestView(comu).SendQueue()[0], Frame(elem) + '\n');
    EXPECT_EQ(comu->FLastExHoldCmd, QString::fromLatin1(elem));
    // No number left: the command still goes, under zeros.
    comu->GethAcctinfo(sub, QStringLiteral("x"));
    EXPECT_EQ(TfrmComu::GetCmdXml(comu->FLastExHoldCmd, QStringLiteral("net_seqno")), QStringLiteral("00000000"));
    EXPECT_EQ(TfrmComu::GetCmdXml(comu->FLastExHoldCmd, QStringLiteral("qelacc")), QStringLiteral("123"));
    // A query lacks no order number: nothing is listed as missing.
    EXPECT_FALSE(LogHas(QStringLiteral("無法取得系統交易編號")));
    TComuTestView(comu).SendQueue().clear();
    // Without an account there is nothing to name in the command, so the call must return before
    // it queues anything.
    comu->GethAcctinfo(nullptr, QStringLiteral("x"));
    EXPECT_TRUE(TComuTestView(comu).SendQueue().isEmpty());
}

TEST_F(AcctQuery, WindowHoldingsQueryTakesTheSiteRouteOneAtATime)
{
    // Each row starts from a given marker and states the marker left afterwards. The refused row
    // has to keep s2: if s1 took its place, the reply still due for s2 would no longer belong to
    // the query being waited for.
    struct Case {
        const char* name;
        bool xml, demo;
        TAcc* pending; // a holdings query already out
        QStringList sent;
        TAcc* marker; // the query out afterwards
        const char* logged;
    };
    const Case cases[] = {
        {"fixed form", false, false, nullptr, {"113:0011111"}, s1, nullptr},
        {"XML gateway", true, false, nullptr, {"513:0011111"}, s1, nullptr},
        {"another still out", false, false, s2, {}, s2, "庫存尚在查詢，請稍後重試..."},
        // Without its file the demo reply is too short: read at once, it ends the query.
        {"demo", false, true, nullptr, {}, nullptr, "庫存查詢 Rcvd from APGW < 64"},
    };
    // The call goes through the registered link interface, as a window would make it, and the
    // check confirms that this interface is the fixture's link.
    IGatewayLink* link = GatewayLink();
    ASSERT_EQ(link, static_cast<IGatewayLink*>(comu.get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comu->Settings.IsXML = c.xml;
        comu->Settings.ExeDir = QStringLiteral("/nonexistent/");
        IsDemo = c.demo;
        comu->Queries().SetHoldAcc(c.pending);
        link->QueryHoldings(s1);
        // Switched back at once, so that the demo path covers this one call and none of the rows
        // after it.
        IsDemo = false;
        EXPECT_EQ(Drain(), c.sent);
        EXPECT_EQ(comu->Queries().HoldAcc(), c.marker);
        if (c.logged) {
            EXPECT_TRUE(LogHas(QString::fromUtf8(c.logged)));
        }
    }
}

// ---- The automatic schedule --------------------------------------------------------

TEST_F(AcctQuery, ScheduleAsksOneHoldingsAndOneOpenPositionQueryAtATime)
{
    TestClock clock;
    comu->AutoQryAccs = {s1, s2, x1, x2};
    // A holdings body with its 21-character head and no stock lines. It still counts as an answer,
    // which ends the wait and marks the account as queried.
    const QByteArray noHoldings(21, '0');
    struct Step {
        const char* what;
        std::function<void()> act;
        QStringList sent;
    };
    // The clock stands still throughout, so the time-out cannot release a marker and every step
    // forward is caused by a reply.
    const auto tick = [&] { comu->AutoQryHoldTimerTimer(); };
    // A futures account sends its open-position query and its foreign command in the same tick.
    // Just the 213 reply is given before x2 takes its turn, although the foreign command for x1 is
    // still unanswered, so that command does not hold up the list.
    const Step steps[] = {
        {"tick", tick, {"113:0011111"}},
        {"tick: the second stock account waits", tick, {}},
        {"holdings reply", [&] { comu->ProcProxyMsg(Reply("113", "9A9", s1->AccNo, noHoldings)); }, {}},
        {"tick", tick, {"113:0011112"}},
        {"holdings reply", [&] { comu->ProcProxyMsg(Reply("113", "9A9", s2->AccNo, noHoldings)); }, {}},
        {"tick", tick, {"213:0022222", "hacctinfo:0022222"}},
        {"tick: the second futures account waits", tick, {}},
        {"open-position reply", [&] { comu->ProcProxyMsg(Reply("213", "9A9", x1->AccNo, "000")); }, {}},
        {"tick", tick, {"213:0022223", "hacctinfo:0022223"}},
        {"tick: nothing left", tick, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(Drain(), s.sent);
    }
    EXPECT_TRUE(comu->AutoQryAccs.isEmpty());
    EXPECT_TRUE(s1->HoldQueried && s2->HoldQueried);
}

TEST_F(AcctQuery, HoldingsAndOpenPositionQueriesDoNotWaitForEachOther)
{
    // Stock and futures accounts alternate, so each kind has its own query out when the other's
    // turn comes. s1 and x1 go in two successive ticks without a reply, s2 has to wait for s1, and
    // x2 is left waiting for x1 at the end.
    comu->AutoQryAccs = {s1, x1, s2, x2};
    comu->AutoQryHoldTimerTimer();
    EXPECT_EQ(Drain(), QStringList{"113:0011111"});
    // A futures account goes while the holdings query is out ...
    comu->AutoQryHoldTimerTimer();
    EXPECT_EQ(Drain(), (QStringList{"213:0022222", "hacctinfo:0022222"}));
    // ... and the next stock account waits for it, holding up the list.
    comu->AutoQryHoldTimerTimer();
    EXPECT_TRUE(Drain().isEmpty());
    comu->ProcProxyMsg(Reply("113", "9A9", s1->AccNo, QByteArray(21, '0')));
    comu->AutoQryHoldTimerTimer();
    EXPECT_EQ(Drain(), QStringList{"113:0011112"});
    comu->AutoQryHoldTimerTimer();
    EXPECT_TRUE(Drain().isEmpty());
    // The account that has to wait stays at the head of the list; taking it off before its query
    // can go would lose it.
    EXPECT_EQ(comu->AutoQryAccs, QList<TAccObj*>{x2});
}

TEST_F(AcctQuery, LostReplyStopsHoldingTheScheduleAfterItsTimeOut)
{
    TestClock clock;
    comu->AutoQryAccs = {s1, s2, x1, x2};
    comu->AutoQryHoldTimerTimer();
    EXPECT_EQ(Drain(), QStringList{"113:0011111"});
    // Checks both sides of the limit: one second short still blocks, and the full kTimeoutSec
    // releases.
    clock.At(TAccountQueries::kTimeoutSec - 1);
    comu->AutoQryHoldTimerTimer();
    EXPECT_TRUE(Drain().isEmpty());
    clock.At(TAccountQueries::kTimeoutSec);
    comu->AutoQryHoldTimerTimer();
    EXPECT_EQ(Drain(), QStringList{"113:0011112"});

    // Answers s2 before moving on, so that the second half measures the time-out of the
    // open-position query and its foreign command alone.
    comu->ProcProxyMsg(Reply("113", "9A9", s2->AccNo, QByteArray(21, '0')));
    clock.At(31);
    comu->AutoQryHoldTimerTimer();
    EXPECT_EQ(Drain(), (QStringList{"213:0022222", "hacctinfo:0022222"}));
    clock.At(31 + TAccountQueries::kTimeoutSec);
    comu->AutoQryHoldTimerTimer();
    EXPECT_EQ(Drain(), (QStringList{"213:0022223", "hacctinfo:0022223"}));
    // The foreign commands given up are no longer waited for.
    EXPECT_EQ(comu->ExHoldCmdsPending().size(), 1);
    EXPECT_TRUE(LogHas(QStringLiteral("hacctinfo 逾時")));
}

TEST_F(AcctQuery, QueriesThatCannotGoSetNoMarkerAndTheScheduleMovesOn)
{
    struct Case {
        const char* name;
        bool proxy, subacc;
    } cases[] = {{"no proxy link", false, false}, {"futures sub-accounts", true, true}};
    // In the first row nothing can be sent at all. In the second the proxy link is up and a stock
    // query would go, so just the futures accounts are listed. The foreign category is off in
    // both, because its command would otherwise reach the queue.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comu->Settings.PROXY = c.proxy;
        EnFtrSubacc = c.subacc;
        comu->Settings.EnForeign = false;
        comu->AutoQryAccs = {x1, x2};
        if (!c.proxy) comu->AutoQryAccs = {s1, s2, x1, x2};
        // Four ticks are enough for four accounts only if no tick gets stuck. A marker set for a
        // query that was not sent would block the list until the time-out.
        for (int i = 0; i < 4; ++i) comu->AutoQryHoldTimerTimer();
        EXPECT_TRUE(comu->AutoQryAccs.isEmpty());
        EXPECT_EQ(comu->Queries().Acc213(), nullptr);
        EXPECT_EQ(comu->Queries().HoldAcc(), nullptr);
        EXPECT_TRUE(Drain().isEmpty());
    }
}

TEST_F(AcctQuery, SecondOpenPositionQueryWaitsAtTheEndOfTheList)
{
    // The list already holds s1, so the check can tell that x2 was added behind it and not in
    // front.
    comu->AutoQryAccs = {s1};
    comu->GetXHold0(x1);
    comu->GetXHold0(x2);
    EXPECT_EQ(comu->Queries().Acc213(), x1);
    EXPECT_EQ(comu->AutoQryAccs, (QList<TAccObj*>{s1, x2}));
    EXPECT_TRUE(LogHas(QStringLiteral("213 未平倉查詢中 add...0022223")));
    EXPECT_EQ(Drain(), QStringList{"213:0022222"});
}

// A fill causes queries at 1, 2 and 10 seconds after it. With fills at 0 and 5 the ticks that ask
// are 1, 2, 6, 7 and 15: the query due at 10 for the first fill is replaced by 5+1, 5+2 and 5+10.
// With ticks at 1 and 14 only, the missed times are made up by one query and the account leaves
// the queue.
TEST_F(AcctQuery, ForeignFillsAskAgainAtTheirTimes)
{
    struct Case {
        const char* name;
        QList<int> fills;   // seconds, each before that second's tick
        QList<int> ticks;   // seconds (a tick runs 100 ms into the second)
        QList<int> queries; // the ticks that asked
    } cases[] = {
        {"one fill", {0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {1, 2, 10}},
        {"a later fill moves them", {0, 5}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {1, 2, 6, 7, 15}},
        {"a late tick still ends it", {0}, {1, 14}, {1, 14}},
    };
    // The fill handling calls the free function GetExFtrHold, which knows nothing of this link;
    // registering it as the query service is what connects the two.
    const TRegistration queryReg(Services().ExFtrHoldQuery, comu.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        QList<int> asked;
        for (int sec = 0; sec <= c.ticks.last(); ++sec) {
            clock.At(sec);
            // What the fill handling calls for a foreign-futures fill.
            if (c.fills.contains(sec)) GetExFtrHold(x1, false);
            if (!c.ticks.contains(sec)) continue;
            // The fill falls on the full second and the tick 0.1 s after one, so a query due after
            // 1 second is already past its time at 1.1 and does not depend on an exact match.
            clock.At(sec + 0.1);
            comu->AutoQryHoldTimerTimer();
            const QStringList sent = Drain();
            if (!sent.isEmpty()) {
                // A fill asks for the foreign account alone, with no open-position query beside
                // it.
                EXPECT_EQ(sent, QStringList{"hacctinfo:0022222"});
                asked.append(sec);
            }
        }
        EXPECT_EQ(asked, c.queries);
        // An account left in the queue would go on being asked after its last time and would spoil
        // the next row.
        EXPECT_TRUE(comu->ExFtrHoldAccQue.isEmpty());
    }
}

TEST_F(AcctQuery, RightNowQueryGoesOnceAtTheNextTick)
{
    // Asking twice leaves one entry, and nothing is sent until the tick. Unlike a fill, the
    // request is finished after one query, so the second tick sends nothing.
    comu->GetExFtrHold(x1, true);
    comu->GetExFtrHold(x1, true);
    EXPECT_EQ(comu->ExFtrHoldAccQue.size(), 1);
    EXPECT_TRUE(Drain().isEmpty());
    comu->AutoQryHoldTimerTimer();
    EXPECT_EQ(Drain(), QStringList{"hacctinfo:0022222"});
    comu->AutoQryHoldTimerTimer();
    EXPECT_TRUE(Drain().isEmpty());
    // Without the foreign category the queue is left alone.
    comu->Settings.EnForeign = false;
    comu->GetExFtrHold(x1, true);
    comu->AutoQryHoldTimerTimer();
    EXPECT_TRUE(Drain().isEmpty());
}

// ---- Replies -------------------------------------------------------------------------

TEST_F(AcctQuery, TwoForeignCommandsOfOneTickAreBothApplied)
{
    comu->OdrSeqNoList = {QStringLiteral("00000101"), QStringLiteral("00000102")};
    comu->GetExFtrHold(x1, true);
    comu->GetExFtrHold(x2, true);
    comu->AutoQryHoldTimerTimer();
    ASSERT_EQ(Drain().size(), 2);
    ASSERT_EQ(comu->ExHoldCmdsPending().size(), 2);
    // The test does not rely on which account is served first within a tick. The first pending
    // command took the first number, so its account tells which number belongs to x1.
    const QString seqOf1 =
        comu->ExHoldCmdsPending()[0].AccNo == x1->AccNo ? QStringLiteral("00000101") : QStringLiteral("00000102");
    const QString seqOf2 =
        seqOf1 == QLatin1String("00000101") ? QStringLiteral("00000102") : QStringLiteral("00000101");
    // Answered in either order, each reply reaches its own account.
    comu->ProcProxyMsg(HcmdRet(seqOf2, "OK", "200"));
    comu->ProcProxyMsg(HcmdRet(seqOf1, "OK", "100"));
    EXPECT_EQ(x1->ExXPL_baln, Currency(100));
    EXPECT_EQ(x2->ExXPL_baln, Currency(200));
    EXPECT_EQ(x1->ExXPL_mrnet, Currency(4));
    EXPECT_TRUE(comu->ExHoldCmdsPending().isEmpty());
    // A second reply to an answered command changes nothing.
    comu->ProcProxyMsg(HcmdRet(seqOf1, "OK", "999"));
    EXPECT_EQ(x1->ExXPL_baln, Currency(100));
    EXPECT_TRUE(LogHas(QStringLiteral("Sndseqno <> Retseqno : ")));
}

TEST_F(AcctQuery, RefusedForeignCommandIsReportedAndEndsItsWait)
{
    comu->OdrSeqNoList = {QStringLiteral("00000101")};
    comu->GethAcctinfo(x1, QStringLiteral("hacctobj,hposilist"));
    // The refused reply still carries a balance of 100, which shows that the status decides before
    // any value is read into the account.
    comu->ProcProxyMsg(HcmdRet(QStringLiteral("00000101"), "NG", "100"));
    EXPECT_EQ(x1->ExXPL_baln, Currency());
    EXPECT_TRUE(comu->ExHoldCmdsPending().isEmpty());
    EXPECT_TRUE(LogHas(QStringLiteral("Get802 status: NG")));
    EXPECT_EQ(sink.errors().size(), 1);
}

TEST_F(AcctQuery, RefusedPositionAndBalanceRepliesApplyNothing)
{
    // A valid line for a product that exists, 120 characters wide and so past the 114 that a 219
    // record needs. If nothing is applied, it is because of the return code and not because of the
    // line.
    const QByteArray lines = "000" + PosLine("A0001", "20240104", 165000000, 'B', "FITX", "202403", 0, 'F', 2, 120);
    views.xholdsAcc = x1;
    views.ftrAve = false;
    struct Case {
        const char* name;
        std::function<void()> ask;
        const char* txid;
        std::function<bool()> markerClear;
        QString told;
    } cases[] = {
        {"open positions", [&] { comu->GetXHold0(x1); }, "213", [&] { return comu->Queries().Acc213() == nullptr; },
         QStringLiteral("213 未平倉查詢失敗: 000123")},
        {"position query", [&] { comu->GetXHold(x1); }, "219", [&] { return comu->Queries().Acc219() == nullptr; },
         QStringLiteral("219 未平倉查詢失敗: 000123")},
        {"profit and loss", [&] { comu->GetXPL(x1, 0); }, "225", [&] { return comu->Queries().Acc218() == nullptr; },
         QStringLiteral("權益數查詢失敗: 000123")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        c.ask();
        // Makes sure the query really was out, otherwise the later check for a cleared marker
        // would pass without proving anything.
        EXPECT_FALSE(c.markerClear());
        comu->ProcProxyMsg(Reply(c.txid, "9A9", x1->AccNo, lines, "000123"));
        EXPECT_TRUE(c.markerClear());
        EXPECT_EQ(sink.errors(), QStringList{c.told});
        EXPECT_EQ(x1->XAccFtrOpts->count(), 0);
        EXPECT_TRUE(views.xholdsGrids.isEmpty());
        EXPECT_TRUE(views.xpl.isEmpty());
        EXPECT_EQ(rtx.dirty, 0);
    }
}

TEST_F(AcctQuery, RefusedHoldingsAreToldAndStillApplied)
{
    comu->Get113(s1);
    // A 21-character head, then one stock line of 6+10+10+10 = 36 characters. The first quantity,
    // 5, ends up under htC.
    const QByteArray body = QByteArray(21, '0') + "2330  " + QByteArray("5").rightJustified(10, ' ')
                            + QByteArray("0").rightJustified(10, ' ') + QByteArray("0").rightJustified(10, ' ');
    comu->ProcProxyMsg(Reply("113", "9A9", s1->AccNo, body, "000777"));
    EXPECT_EQ(shell.messages, QStringList{QStringLiteral("庫存查詢失敗: 000777")});
    TAccStk* h = s1->AccStks->FindStk(QStringLiteral("2330"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->Holds[htC].QryQty, 5);
    EXPECT_EQ(comu->Queries().HoldAcc(), nullptr);

    // The XML form's refusal ends the query with nothing applied.
    comu->Get513(s2);
    EXPECT_EQ(comu->Queries().HoldAcc(), s2);
    comu->ProcProxyMsg(Frame("<?xml version='1.0'?><apgw><req gate_func='513' branch_id='9A9' cust_id='0011112'/>"
                             "<ret retcode='000005' retmsg='busy'><stklst stock='2330' qtycn='1'/></ret></apgw>"));
    EXPECT_EQ(comu->Queries().HoldAcc(), nullptr);
    EXPECT_EQ(s2->AccStks->count(), 0);
    EXPECT_FALSE(s2->HoldQueried);
    EXPECT_TRUE(LogHas(QStringLiteral("庫存查詢失敗: busy")));
}

TEST_F(AcctQuery, ProfitAndLossLinesReachTheWindowUnlessTheBodyIsEmpty)
{
    // No query was asked first, so the account is found from the reply's own header. The leading
    // "000" is not part of the text: alone it yields no entry, and before "L1\nL2" it is dropped.
    comu->ProcProxyMsg(Reply("225", "9A9", x1->AccNo, "000"));
    EXPECT_TRUE(views.xpl.isEmpty());
    comu->ProcProxyMsg(Reply("218", "9A9", x1->AccNo, "000L1\nL2"));
    // The entry is AccNo6, the separator character and the lines, with each line feed turned into
    // a carriage return and line feed.
    EXPECT_EQ(views.xpl, QStringList{QStringLiteral("002222") + QChar(0xF8F8) + QStringLiteral("L1\r\nL2")});
}

TEST_F(AcctQuery, OneKeyOptimisationResultsAreListed)
{
    struct Case {
        const char* ret;
        bool confirm;
        QList<std::pair<QString, QString>> errs;
    } cases[] = {
        {"000000", true, {{"F", QStringLiteral("一鍵最佳化成功 !!")}}},
        {"000000", false, {}},
        {"000009", true, {{"F", QStringLiteral("一鍵最佳化失敗:000009")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ret);
        views.errs.clear();
        views.g233 = c.confirm;
        comu->ProcProxyMsg(Reply("233", "9A9", x1->AccNo, "", c.ret));
        EXPECT_EQ(views.errs, c.errs);
    }
}

// ---- Replies from the simulator ---------------------------------------------------------

TEST_F(AcctQuery, EveryReplyFromTheSimulatorReachesTheAccounts)
{
    TestClock clock;
    views.xholdsAcc = x1;
    views.xexholdsAcc = x1;
    views.ftrAve = false;
    rtx.acc = x1;
    // A foreign reply is matched by number, so the command must go out under a known one.
    comu->OdrSeqNoList = {QStringLiteral("00000101")};
    // The position that the foreign reply replaces.
    TXAccFtrOpt* oldEx = x1->XAccFtrOpts->Obtain(x1, exftr);
    // Nine bought under the order "OLD". If the reply added to the records instead of replacing
    // them, this one would still be there at the end.
    oldEx->ExHoldRecs.AddRec(oldEx, 0, QStringLiteral("OLD"), QStringLiteral("USD"), false, bsBuy, 9, Currency(1));

    GwSim sim(kServe);
    ConnectTo(*comu, sim);
    ASSERT_TRUE(WaitUntil([&] { return comu->SktProxy.Connected(); }));

    // From here on each request waits for its own reply before the next one is sent, so that every
    // check sees the effect of one reply.
    comu->Get113(s1);
    ASSERT_TRUE(WaitUntil([&] { return s1->HoldQueried; }));
    TAccStk* h = s1->AccStks->FindStk(QStringLiteral("2330"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->Holds[htC].QryQty, 3000);
    EXPECT_EQ(h->Holds[htBC].QryQty, 1000);
    TAccStk* h2 = s1->AccStks->FindStk(QStringLiteral("1101"));
    ASSERT_TRUE(h2);
    EXPECT_EQ(h2->Holds[htBS].QryQty, 2000);
    EXPECT_EQ(s1->AccStks->count(), 2);
    EXPECT_EQ(comu->Queries().HoldAcc(), nullptr);

    comu->Get513(s2);
    ASSERT_TRUE(WaitUntil([&] { return s2->HoldQueried; }));
    TAccStk* x = s2->AccStks->FindStk(QStringLiteral("2330"));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->Holds[htC].QryQty, 3000);
    EXPECT_EQ(x->Holds[htBC].QryQty, 1000);
    TAccStk* y = s2->AccStks->FindStk(QStringLiteral("2317"));
    ASSERT_TRUE(y);
    EXPECT_EQ(y->Holds[htC].QryQty, 0); // not a number
    EXPECT_EQ(y->Holds[htBS].QryQty, 500);

    comu->GetXHold0(x1);
    ASSERT_TRUE(WaitUntil([&] { return comu->Queries().Acc213() == nullptr; }));
    TXAccFtrOpt* pf = x1->XAccFtrOpts->FindXAccFtrOpt(ftr);
    TXAccFtrOpt* po = x1->XAccFtrOpts->FindXAccFtrOpt(opt);
    ASSERT_TRUE(pf && po);
    // The 213 reply fills OldXMats and the 219 reply further down fills X219XMats, so the two
    // views of the same position are checked apart.
    ASSERT_EQ(pf->OldXMats.Count(), 1);
    EXPECT_EQ(pf->OldXMats.GetOldXMat(0)->Qty, 2);
    EXPECT_EQ(pf->OldXMats.GetOldXMat(0)->Price, Currency(16500));
    EXPECT_EQ(pf->OldXMats.GetOldXMat(0)->BS, bsBuy);
    EXPECT_EQ(pf->OldXMats.GetOldXMat(0)->AckNo, QStringLiteral("A0001"));
    EXPECT_EQ(pf->OldXMats.BQty(), 2);
    ASSERT_EQ(po->OldXMats.Count(), 1);
    EXPECT_EQ(po->OldXMats.GetOldXMat(0)->Price, Currency(120));
    EXPECT_EQ(po->OldXMats.GetOldXMat(0)->BS, bsSell);
    EXPECT_TRUE(LogHas(QStringLiteral("213 未平倉 Not Assigneed")));
    EXPECT_EQ(rtx.dirty, 1);

    comu->GetXHold(x1);
    ASSERT_TRUE(WaitUntil([&] { return !views.xholdsGrids.isEmpty(); }));
    // Both lines reach the window although just one of them turns into a record: the grid shows
    // the reply as it came, whatever could be read from it.
    EXPECT_EQ(views.xholdsGrids[0].size(), 2);
    // Only the line longer than 114 characters becomes a record.
    ASSERT_EQ(pf->X219XMats.Count(), 1);
    EXPECT_EQ(pf->X219XMats.GetOldXMat(0)->Qty, 3);
    EXPECT_EQ(pf->X219XMats.GetOldXMat(0)->BS, bsSell);
    EXPECT_EQ(pf->X219XMats.GetOldXMat(0)->Price, Currency(16510));
    EXPECT_EQ(comu->Queries().Acc219(), nullptr);

    comu->GetXPL(x1, 0);
    ASSERT_TRUE(WaitUntil([&] { return !views.xpl.isEmpty(); }));
    EXPECT_EQ(views.xpl[0], QStringLiteral("002222") + QChar(0xF8F8) + QStringLiteral("BAL1\r\nBAL2"));

    comu->Get233(x1);
    ASSERT_TRUE(WaitUntil([&] { return !views.errs.isEmpty(); }));
    EXPECT_EQ(views.errs[0].second, QStringLiteral("一鍵最佳化成功 !!"));

    // The foreign query is put in the queue and needs a tick to go out; without the call after it
    // the wait would run out.
    comu->GetExFtrHold(x1, true);
    comu->AutoQryHoldTimerTimer();
    ASSERT_TRUE(WaitUntil([&] { return views.exReloads > 0; }));
    // Raw values carry four decimals, so 10005000 is 1000.5, and the price 48002500 below is
    // 4800.25.
    EXPECT_EQ(x1->ExXPL_balnord, Currency::fromRaw(10005000));
    EXPECT_EQ(x1->ExXPL_baln, Currency(900));
    EXPECT_EQ(x1->ExXPL_mrnet, Currency(480));
    EXPECT_EQ(views.exXPL, QList<TXAcc*>{x1});
    TXAccFtrOpt* pe = x1->XAccFtrOpts->FindXAccFtrOpt(exftr);
    // The position object is the one made before the reply. Its records are exchanged inside it,
    // so pointers to the position stay valid.
    ASSERT_EQ(pe, oldEx);
    // 3 - 1 bought; the closed-out record and the unknown product are left out.
    ASSERT_EQ(pe->ExHoldRecs.Count(), 1);
    const TExHoldRec* r = pe->ExHoldRecs.GetRec(0);
    EXPECT_EQ(r->Qty, 2);
    EXPECT_EQ(r->BS, bsBuy);
    EXPECT_EQ(r->MatOdrno, QStringLiteral("X1"));
    EXPECT_EQ(r->Price, Currency::fromRaw(48002500));
    EXPECT_EQ(r->MatDate, EncodeDate(2024, 1, 5));
    EXPECT_FALSE(r->IsClose);
    EXPECT_TRUE(LogHas(QStringLiteral("不存在商品 : CMENQ;202403")));
    // Shows that the simulator had an answer for every request sent above.
    EXPECT_EQ(sim.Count(QStringLiteral("UNANSWERED")), 0);
}

// ---- Layouts and edge cases ---------------------------------------------------------------

namespace {
// One edition-0 open-position line: fields at their places, blanks between.
QByteArray Ed0Line(const char* date, const char* ack, const char* id, const char* month, char kind, const char* strike,
                   char side, const char* qty, const char* price, const char* time)
{
    QByteArray l(177, ' ');
    // put counts positions from 1, as a layout table does, while l[61] and l[75] count from 0 and
    // so stand for positions 62 and 76. An empty field replaces nothing and leaves its blanks, and
    // the line stays 177 long.
    const auto put = [&l](int pos, const QByteArray& s) { l.replace(pos - 1, s.size(), s); };
    put(9, date);
    put(27, ack);
    put(46, id);
    put(56, month);
    l[61] = kind;
    put(63, strike);
    l[75] = side;
    put(87, qty);
    put(97, price);
    put(152, time);
    return l;
}
} // namespace

TEST_F(AcctQuery, EditionZeroOpenPositionsReadTheirOwnLayout)
{
    // The date matters here: a line dated 20240105 counts as today's and the two of 20240103 as
    // earlier ones.
    TestClock clock; // 2024-01-05
    Product_NO = 0;
    comu->GetXHold0(x1);
    // TXF and TX both lead to FITX 202403, 2 bought and 4 sold, and TXO to the option. The last
    // line is too short to be read.
    const QByteArray body =
        "000" + Ed0Line("20240105", "A0001", "TXF", "202403", ' ', "", 'B', "2", "16500.5", "08450000") + "\n"
        + Ed0Line("20240103", "A0002", "TXO", "202403", 'C', "16500", 'S', "1", "120", "09000000") + "\n"
        + Ed0Line("20240103", "A0003", "TX", "202403", ' ', "", 'S', "4", "16400", "09000000") + "\nSHORT LINE";
    comu->ProcProxyMsg(Reply("213", "9A9", x1->AccNo, body));
    EXPECT_EQ(comu->Queries().Acc213(), nullptr);
    TXAccFtrOpt* pf = x1->XAccFtrOpts->FindXAccFtrOpt(ftr);
    TXAccFtrOpt* po = x1->XAccFtrOpts->FindXAccFtrOpt(opt);
    ASSERT_TRUE(pf && po);
    // The short product code, and the long id made by prefixing "FI".
    ASSERT_EQ(pf->OldXMats.Count(), 2);
    EXPECT_EQ(pf->OldXMats.BQty(), 2);
    EXPECT_EQ(pf->OldXMats.SQty(), 4);
    // Picks the record by its order number, since the test does not depend on the order in which
    // the two are kept.
    const TOldXMat* today = pf->OldXMats.GetOldXMat(0)->AckNo == QLatin1String("A0001") ? pf->OldXMats.GetOldXMat(0)
                                                                                        : pf->OldXMats.GetOldXMat(1);
    EXPECT_EQ(today->Price, Currency::fromRaw(165005000));
    // Today's record is marked "0", an earlier day's "1"; date then time.
    EXPECT_EQ(today->OdrDateTime, QStringLiteral("0202401050845000"));
    ASSERT_EQ(po->OldXMats.Count(), 1);
    EXPECT_EQ(po->OldXMats.GetOldXMat(0)->OdrDateTime, QStringLiteral("1202401030900000"));
    EXPECT_EQ(po->OldXMats.GetOldXMat(0)->Price, Currency(120));
    EXPECT_EQ(po->OldXMats.GetOldXMat(0)->BS, bsSell);
    // Lines are counted from 0, so the fourth is reported as 3. The total of 4 records includes
    // this short line, though just three were applied.
    EXPECT_TRUE(LogHas(QStringLiteral("213 length < 177 :3:SHORT LINE")));
    EXPECT_TRUE(LogHas(QStringLiteral("213 rsp OldXMat Add 0;B;2;16500.5;A0001;0202401050845000")));
    EXPECT_TRUE(LogHas(QStringLiteral("213 rsp processed 4 records")));
}

TEST_F(AcctQuery, EmptyRepliesLeaveNothingBehind)
{
    views.xholdsAcc = x1;
    comu->ProcProxyMsg(Reply("113", "9A9", s1->AccNo, QByteArray(21, '0')));
    // An account without stocks still counts as queried, which is what tells "nothing held" from
    // "not asked yet".
    EXPECT_TRUE(s1->HoldQueried);
    EXPECT_EQ(s1->AccStks->count(), 0);
    comu->ProcProxyMsg(Reply("219", "9A9", x1->AccNo, "000"));
    // An empty position reply has to clear the window, or the lines of the previous reply would
    // stay on show.
    EXPECT_EQ(views.xholdsCleared, 1);
    EXPECT_TRUE(views.xholdsGrids.isEmpty());
    comu->ProcProxyMsg(Reply("213", "9A9", x1->AccNo, "000"));
    EXPECT_TRUE(LogHas(QStringLiteral("213 未平倉查詢失敗: 無庫存")));
    // An empty 213 reply is logged with a count of -1, not 0, next to the message that nothing is
    // held.
    EXPECT_TRUE(LogHas(QStringLiteral("213 rsp processed -1 records")));
}

TEST_F(AcctQuery, ForeignRepliesThatCarryNoBalanceChangeNothing)
{
    comu->OdrSeqNoList = {QStringLiteral("00000101"), QStringLiteral("00000102")};
    // A balance other than zero, so that a reply which wrongly cleared it would be noticed as well
    // as one that overwrote it.
    x1->ExXPL_baln = Currency(7);
    struct Case {
        const char* name;
        QByteArray frame;
        QString logged;
    } cases[] = {
        {"another currency only",
         Frame("<root><hcmdret status='OK' net_seqno='00000101'/><hbaltlist><hbaltobj cur='USD' baln='5'/>"
               "</hbaltlist></root>"),
         QStringLiteral("ProcFtrhposilist")},
        {"not a document", Frame("<hcmdret status='OK' net_seqno='00000102' baln='900' balnord='900' <"),
         QStringLiteral("Get802 Error: ")},
    };
    // Asked twice so that both numbers are pending. Otherwise a reply would be turned away for its
    // number, and its content would not be tested.
    comu->GethAcctinfo(x1, QStringLiteral("hacctobj,hposilist"));
    comu->GethAcctinfo(x1, QStringLiteral("hacctobj,hposilist"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comu->ProcProxyMsg(c.frame);
        EXPECT_EQ(x1->ExXPL_baln, Currency(7));
        EXPECT_TRUE(LogHas(c.logged));
    }
}

TEST_F(AcctQuery, OrderErrorDetailIsShownOrItsRefusalListed)
{
    TComuTestView(comu).SendQueue().clear();
    comu->Get308(nullptr);
    // Nothing is queued for 308: the person is told.
    EXPECT_TRUE(TComuTestView(comu).SendQueue().isEmpty());
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_EQ(shell.messages[0], QStringLiteral("無法查詢委託錯誤明細 (308)"));
    shell.messages.clear();
    // Only the return code differs between the two outcomes: with 000000 the details go to a
    // message, and otherwise the reason goes to the error list under kind "E".
    comu->ProcProxyMsg(Frame("<?xml version='1.0'?><apgw><req gate_func='308'/><ret retcode='000000'>"
                             "<data ordno='A0001' errcode='E48' errmsg='why'/></ret></apgw>"));
    EXPECT_EQ(shell.messages,
              QStringList{QStringLiteral("  委託書號 : A0001\r\n  錯誤代號 : E48\r\n  錯誤訊息 : why")});
    comu->ProcProxyMsg(Frame("<?xml version='1.0'?><apgw><req gate_func='308'/><ret retcode='000001' retmsg='no'/>"
                             "</apgw>"));
    EXPECT_EQ(views.errs, (QList<std::pair<QString, QString>>{{"E", QStringLiteral("308失敗!! 原因: no")}}));
}

TEST_F(AcctQuery, OpenPositionsThroughTheXmlGatewayHoldTheMarkerUntilItsReply)
{
    // Records what is asked and lets the test choose whether the request counts as sent. The
    // return value decides whether the link keeps its marker.
    struct XmlGateway : FakeComuXml {
        bool sends = true;
        QList<std::pair<TXAcc*, QString>> asked;
        bool GetAcctinfo(TXAcc* xacc, const QString& range) override
        {
            asked.append({xacc, range});
            return sends;
        }
    } xml;
    // In front of the link's double for this test.
    TRegistration xmlReg = TRegistration::InFrontOf(GatewayServices().ComuXml, &xml);
    comu->Settings.PROXYF = true;
    comu->GetXHold0(x1);
    EXPECT_EQ(comu->Queries().Acc213(), x1);
    ASSERT_EQ(xml.asked.size(), 1);
    EXPECT_EQ(xml.asked[0].second, QStringLiteral("acctobj,bestsumlist,posilist,posiobj,costobj"));
    // The request went to the XML gateway, so nothing may appear in the link's own queue.
    EXPECT_TRUE(Drain().isEmpty());
    // The XML gateway's reply ends every pending query.
    comu->ProcProxyMsg(Frame("<root><cmdret status='OK' cmdname='acctinfo' range='posilist'/></root>"));
    EXPECT_EQ(comu->Queries().Acc213(), nullptr);
    // A gateway that sent nothing leaves no marker.
    xml.sends = false;
    // The marker is clear before this call, so a null marker afterwards shows that a request which
    // was not sent leaves none; one left behind would block later queries.
    comu->GetXHold0(x2);
    EXPECT_EQ(comu->Queries().Acc213(), nullptr);
}

TEST_F(AcctQuery, OpenPositionsThroughTheXmlGatewayComeBackOverTheProxyLinkIntoTheAccount)
{
    // The XML gateway's form and account queries as start-up registers them.
    TfrmComuXml xmlForm(nullptr, {});
    // Declared after the form, so the registration ends before the object it points to is
    // destroyed.
    const TRegistration xmlReg = TRegistration::InFrontOf(GatewayServices().ComuXml, &xmlForm);
    // The test does not register the form as the account route itself, so this shows that the form
    // has done so.
    ASSERT_EQ(GatewayServices().XmlAcctRoute.Get(), &xmlForm);
    XmlAcctHost host; // PROXYF: the request takes the proxy link
    TXmlAcct queries(host);
    const TRegistration queriesReg(GatewayServices().XmlAcct, &queries);
    const TDateTime savedDate = TradingDate;
    TradingDate = EncodeDate(2024, 1, 5);
    comu->Settings.PROXYF = true;
    // The reply names the request by its number: the first the host gives.
    GwSim sim("accept\nawait\nframe <root><cmdret status='OK' net_seqno='00000001'/><acctobj acno='0022222'/>"
              "<bestsumlist/><posilist><row tdate='20240104' ordno='A1' bs='B' ftrid='TXF' ftrmth='202403' "
              "callput='F' matqty='3' matqtyv='1' matprc='16000'/></posilist></root>\n");
    ConnectTo(*comu, sim);
    ASSERT_TRUE(WaitUntil([&] { return comu->SktProxy.Connected(); }));

    comu->GetXHold0(x1);
    EXPECT_EQ(comu->Queries().Acc213(), x1) << "held until the reply";
    // The transcript is read only once the command has arrived, since the request crosses a real
    // connection.
    ASSERT_TRUE(WaitUntil([&] { return sim.Transcript().contains("cmdname='acctinfo'"); }));
    const QString request = FromAnsi(sim.Transcript());
    EXPECT_EQ(GetXmlAttr(request, QStringLiteral("range")), TXmlAcct::RangeHold);
    EXPECT_EQ(GetXmlAttr(request, QStringLiteral("qelacc")), x1->AccNo);
    sim.Go();
    ASSERT_TRUE(WaitUntil([&] { return comu->Queries().Acc213() == nullptr; })) << Everything().toStdString();
    TXAccFtrOpt* pos = x1->XAccFtrOpts->FindXAccFtrOpt(ftr);
    ASSERT_NE(pos, nullptr) << Everything().toStdString();
    // The open quantity is matqty less matqtyv, 3 - 1 = 2, and TXF with 202403 has been resolved
    // to the fixture's FITX future.
    EXPECT_EQ(pos->OldXMats.BQty(), 2);
    EXPECT_EQ(pos->OldXMats.Count(), 1);

    TradingDate = savedDate;
}
