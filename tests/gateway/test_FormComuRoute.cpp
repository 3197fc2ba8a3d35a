// Request routing and reply dispatch, called directly.
#include "model/trading/AccDefs.h"
#include "common/Clock.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/gateway/ComuTestView.h"

using namespace comutest;

namespace {
// The function number sits in the gate_func attribute here, not in a fixed header, so replies such
// as 077 and 513 can be tested in their XML form. The retcode is always 000000.
QByteArray XmlReply(const char* func)
{
    return Frame(QByteArray("<?xml version='1.0' encoding='big5'?><apgw><req gate_func='") + func
                 + "'/><ret retcode='000000'/></apgw>");
}

// Short enough to count as a heartbeat, unlike the frames that Long() builds.
const QByteArray kHello = Frame("<hello />");

// Reply frames long enough not to count as heartbeats.
QByteArray Long(const QByteArray& element) { return Frame(element + QByteArray(64, ' ')); }

// The padded form adds 60 bytes so that the frame is too long for the heartbeat path. The unpadded
// form stays short and is treated as an early refusal. The text goes through ToAnsi, so tests
// compare decoded text, not these bytes.
QByteArray ErrFrame(const QString& msg, bool padded)
{
    return Frame("<err msg='" + ToAnsi(msg) + "' " + (padded ? QByteArray(60, 'x') : QByteArray()) + "/>");
}
} // namespace

// GoogleTest builds a new fixture for each test, so queues and settings inside comu start fresh
// every time. Tests feed frames to ProcProxyMsg or port numbers to GWProXY, then read the result
// from the fakes: session records parser and builder calls, shell records messages, terminations
// and login timers, and sink collects errors.
class ComuRoute : public ComuTest {
protected:
    TfrmComu comu;
};

TEST_F(ComuRoute, RepliesGoToTheirParsers)
{
    // 218 and 225 share one parser, so their rows differ only in the frame. The hcmdret row has no
    // function number at all and is routed by its content.
    const struct {
        QByteArray frame;
        TGwProc proc;
    } cases[] = {
        {FixedFrame("000"), TGwProc::Proc000},
        {FixedFrame("001"), TGwProc::SktELoginRead},
        {FixedFrame("004"), TGwProc::ProcGetTradingDayXml01},
        {FixedFrame("005"), TGwProc::ProcGetSASTCT},
        {FixedFrame("006"), TGwProc::ProcGet006},
        {XmlReply("077"), TGwProc::Proc077},
        {FixedFrame("007"), TGwProc::Proc007},
        {FixedFrame("113"), TGwProc::ProcGet113},
        {FixedFrame("218"), TGwProc::ProcGetXPL},
        {FixedFrame("225"), TGwProc::ProcGetXPL},
        {FixedFrame("219"), TGwProc::ProcGetXHold},
        {FixedFrame("233"), TGwProc::ProcGet233},
        {FixedFrame("308"), TGwProc::ProcGet308},
        {XmlReply("513"), TGwProc::ProcGet513},
        {Long("<hcmdret status='OK'><hposilist a='1'/></hcmdret>"), TGwProc::Proc862},
        {FixedFrame("213"), TGwProc::ProcGetXHold0},
    };
    for (const auto& c : cases) {
        // Clearing the record before each frame lets the size check prove that one frame reaches
        // exactly one parser.
        session.procs.clear();
        comu.ProcProxyMsg(c.frame);
        ASSERT_EQ(session.procs.size(), 1) << c.frame.constData();
        EXPECT_EQ(session.procs[0].first, c.proc) << c.frame.constData();
        // The parser receives the whole frame unchanged.
        EXPECT_EQ(session.procs[0].second, c.frame);
    }
    // The parser for 213 depends on the edition: the same frame went to ProcGetXHold0 in the table
    // above and goes to ProcGetXHold1 once Product_NO is 3.
    Product_NO = 3;
    comu.ProcProxyMsg(FixedFrame("213"));
    EXPECT_EQ(session.procs.last().first, TGwProc::ProcGetXHold1);
    EXPECT_TRUE(sink.errors().isEmpty());
}

// Order replies are not parsed on the spot. ProcProxyMsg appends the frame to a queue and wakes
// the worker once per frame, and no session parser runs.
TEST_F(ComuRoute, OrderRepliesWaitInTheirQueues)
{
    const struct {
        const char* txid;
        // A pointer to member lets one loop check a different queue in each row. 101 and 501 share
        // F101Que, and 102 and 502 share F102Que, with the same log text for both numbers of a
        // pair.
        QByteArrayList TfrmComu::*queue;
        const char* logged;
    } cases[] = {
        {"101", &TfrmComu::F101Que, "10101 Ack "}, {"501", &TfrmComu::F101Que, "10101 Ack "},
        {"102", &TfrmComu::F102Que, "10102 Ack "}, {"502", &TfrmComu::F102Que, "10102 Ack "},
        {"201", &TfrmComu::F201Que, "10201 Ack "}, {"202", &TfrmComu::F202Que, "10202 Ack "},
        {"205", &TfrmComu::F205Que, "10205 Ack "}, {"851", &TfrmComu::F851Que, "10851 Ack "},
        {"852", &TfrmComu::F852Que, "10852 Ack "}, {"853", &TfrmComu::F853Que, "10853 Ack "},
    };
    for (const auto& c : cases) {
        const int wakes = worker.wakes;
        const QByteArray frame = FixedFrame(c.txid, "ACK", "FORCEPW");
        // The size is taken before each call because queues are shared between rows. The 501 row
        // finds the 101 frame still waiting, so before is 1 and the expected size is 2.
        const qsizetype before = (comu.*c.queue).size();
        comu.ProcProxyMsg(frame);
        ASSERT_EQ((comu.*c.queue).size(), before + 1) << c.txid;
        EXPECT_EQ((comu.*c.queue).last(), frame);
        EXPECT_EQ(worker.wakes, wakes + 1);
        EXPECT_TRUE(LogHas(QString::fromLatin1(c.logged))) << c.txid;
    }
    EXPECT_TRUE(session.procs.isEmpty());
    // The force password a reply may echo stays out of the log.
    EXPECT_FALSE(Everything().contains("FORCEPW"));

    // With both switches set, a 101 reply is logged as 10501 but still joins F101Que. The count is
    // 3 because the frames from the 101 and 501 rows are still there.
    comu.Settings.IsXML = true;
    IsDemo2 = true;
    comu.ProcProxyMsg(FixedFrame("101"));
    EXPECT_TRUE(LogHas("10501 Ack "));
    EXPECT_TRUE(LogHas("10501 Q= 3"));
}

TEST_F(ComuRoute, AReferenceFileReplyGoesToTheParserOfTheFileAskedFor)
{
    // Each row sends the same 119 frame, so only FTX0 and FTX0Mkt can decide the parser. The
    // market matters for 30 and 40, which appear once for smTse and once for smOtc with different
    // parsers.
    const struct {
        int ftx0;
        TStkMktType mkt;
        TGwProc proc;
    } cases[] = {
        {30, smTse, TGwProc::ProcGetTseT30}, {30, smOtc, TGwProc::ProcGetOtcT30},  {32, smOtc, TGwProc::ProcGet119T32},
        {33, smTse, TGwProc::ProcGetEStk},   {34, smTse, TGwProc::ProcGetSADNPER}, {37, smTse, TGwProc::ProcGetRAHSTB},
        {38, smTse, TGwProc::ProcGetMHSTB},  {39, smTse, TGwProc::ProcGetRAHRPC},  {40, smTse, TGwProc::ProcGetTseT40},
        {40, smOtc, TGwProc::ProcGetOtcT40}, {45, smTse, TGwProc::ProcGet119T45},  {99, smTse, TGwProc::ProcGet119Err},
        {320, smTse, TGwProc::ProcGetP09FT}, {340, smTse, TGwProc::ProcGetP09OT},  {360, smTse, TGwProc::ProcGetP08FT},
        {380, smTse, TGwProc::ProcGetP08OT},
    };
    for (const auto& c : cases) {
        session.procs.clear();
        comu.FTX0 = c.ftx0;
        comu.FTX0Mkt = c.mkt;
        comu.ProcProxyMsg(FixedFrame("119", "FILE"));
        // Comparing the whole list catches a second parser call as well as a wrong one.
        ASSERT_EQ(session.ProcKinds(), QList<TGwProc>{c.proc}) << c.ftx0;
    }
    session.procs.clear();
    // 31 has no parser, so the reply is dropped without an entry in the error list. FTX0Mkt still
    // holds smTse from the last row.
    comu.FTX0 = 31;
    comu.ProcProxyMsg(FixedFrame("119", "FILE"));
    EXPECT_TRUE(session.procs.isEmpty());
    EXPECT_TRUE(sink.errors().isEmpty());
}

TEST_F(ComuRoute, ShortFramesAreHeartbeatsAndEarlyErrors)
{
    // The hello is recognised despite its mixed case and extra attribute, and is answered with one
    // OK frame. The other short frame gets no answer, so the queue holds a single entry.
    comu.ProcProxyMsg(Frame("<HeLLo t='1' />"));
    comu.ProcProxyMsg(Frame("nothing"));
    EXPECT_EQ(TComuTestView(comu).SendQueue(), QByteArrayList{QByteArray("\x02OK\x03")});
    EXPECT_TRUE(shell.terminations.isEmpty());

    // A long hello is no heartbeat.
    TComuTestView(comu).SendQueue().clear();
    // The 60 bytes of padding take the frame past the heartbeat length, so no OK is queued.
    comu.ProcProxyMsg(Frame("<hello pad='" + QByteArray(60, 'x') + "' />"));
    EXPECT_TRUE(TComuTestView(comu).SendQueue().isEmpty());

    // Before login the gateway's refusal stops the program, and says why.
    const QByteArray refusal = ErrFrame(QStringLiteral("帳號錯誤"), false);
    comu.ProcProxyMsg(refusal);
    EXPECT_TRUE(sink.errors().contains(QStringLiteral("帳號錯誤")));
    EXPECT_EQ(shell.messages, QStringList{QStringLiteral("帳號錯誤")});
    ASSERT_EQ(shell.terminations.size(), 1);
    // The message box shows only the msg text, while the termination reason is the whole decoded
    // frame.
    EXPECT_EQ(shell.terminations[0], FromAnsi(refusal));
    EXPECT_TRUE(shell.terminationSaves[0]);

    // After login a short frame is a heartbeat or nothing.
    shell.logined = true;
    // The same refusal that ended the program before login now adds nothing, so the termination
    // count stays at 1. The hello is still answered, and the queue was emptied earlier, so one OK
    // is expected.
    comu.ProcProxyMsg(refusal);
    comu.ProcProxyMsg(kHello);
    EXPECT_EQ(shell.terminations.size(), 1);
    EXPECT_EQ(TComuTestView(comu).SendQueue(), QByteArrayList{QByteArray("\x02OK\x03")});
}

TEST_F(ComuRoute, UnknownFramesAreLoggedAndListedAtARate)
{
    int64_t now = 1'700'000'000'000;
    // The clock reads now by reference, so time stands still until the test moves it.
    ScopedClock clock([&now] { return now; });
    const QByteArray odd = FixedFrame("777", "ODD", "PEERPW");
    // Five unknown frames at the same instant give five log lines but one error entry: the rate
    // limit holds back the error list, not the log.
    for (int i = 0; i < 5; ++i) comu.ProcProxyMsg(odd);
    EXPECT_EQ(LogCount(" else"), 5);
    EXPECT_EQ(sink.errors().size(), 1);
    // A gap of exactly kUnlistedErrGapMs is enough for a new entry. The two frames that follow
    // arrive at the same instant and add one entry between them, taking the total from 1 to 2.
    now += TfrmComu::kUnlistedErrGapMs;
    comu.ProcProxyMsg(Frame("<ackend n='1' />" + QByteArray(60, ' ')));
    comu.ProcProxyMsg(odd);
    EXPECT_EQ(sink.errors().size(), 2);
    EXPECT_FALSE(Everything().contains("PEERPW"));

    // Every error text of the gateway reaches the error list; none is a box.
    for (int i = 0; i < 3; ++i) comu.ProcProxyMsg(ErrFrame(QStringLiteral("系統忙碌"), true));
    // The clock has not moved during these three frames, so gateway error texts are exempt from
    // the rate limit even when they repeat.
    EXPECT_EQ(sink.errors().count(QStringLiteral("系統忙碌")), 3);
    EXPECT_EQ(LogCount(QStringLiteral(" <err msg show 系統忙碌")), 3);
    EXPECT_TRUE(shell.messages.isEmpty());
    EXPECT_TRUE(shell.terminations.isEmpty());
}

TEST_F(ComuRoute, OrderRepliesOfTheXmlGateway)
{
    // There is no function number in this frame; the ordret element alone sends it to ProcOrder.
    // The 40 bytes of padding make the frame longer.
    const QByteArray ordret = Frame("<ordret ordno='A0001' status='OK' pad='" + QByteArray(40, 'x') + "'/>");
    comu.ProcProxyMsg(ordret);
    EXPECT_EQ(comuXml.calls, QStringList{"ProcOrder"});
    EXPECT_TRUE(LogHas("ordret func"));
}

TEST_F(ComuRoute, AccountReplyOfTheXmlGatewayWalksItsLists)
{
    TXAcc acc;
    // Marks three account queries as waiting, so the test can see whether a reply releases them.
    // The address of acc is passed in, so acc must outlive these calls.
    const auto pending = [&] {
        comu.Queries().SetAcc218(&acc, 45000);
        comu.Queries().SetAcc213(&acc);
        comu.Queries().SetAcc219(&acc);
    };
    // True only when all three accounts and the date are reset; one left over makes it false.
    const auto cleared = [&] {
        return !comu.Queries().Acc218() && !comu.Queries().Acc213() && !comu.Queries().Acc219()
               && comu.Queries().Date218() == 0;
    };

    pending();
    comu.ProcProxyMsg(
        Frame("<root><cmdret status='OK'/><baltlist a='1'/><posilist a='2'/><bestsumlist a='3'/></root>"));
    // The calls come in pairs, with ProcFtrbestsumlist01 ahead of the parser for each list. For
    // bestsumlist that parser is the same function, so the name appears twice at the end.
    EXPECT_EQ(comuXml.calls, (QStringList{"ProcFtrbestsumlist01", "ProcFtrbaltlist", "ProcFtrbestsumlist01",
                                          "ProcFtrposilist", "ProcFtrbestsumlist01", "ProcFtrbestsumlist01"}));
    EXPECT_TRUE(cleared());
    EXPECT_TRUE(LogHas("Proc802 End"));

    comuXml.calls.clear();
    // Once subacc_datas is present, only ProcFtrSubacc runs. The baltlist beside it is not walked,
    // although the status is OK.
    comu.ProcProxyMsg(Frame("<root><subacc_datas a='1'/><cmdret status='OK'/><baltlist a='1'/></root>"));
    EXPECT_EQ(comuXml.calls, QStringList{"ProcFtrSubacc"});

    comuXml.calls.clear();
    pending();
    // Any lists in a reply with status NG are left alone. The waiting accounts are not all
    // released either, unlike after the OK reply above.
    comu.ProcProxyMsg(Frame("<root><cmdret status='NG'/><baltlist a='1'/><posilist a='2'/></root>"));
    EXPECT_TRUE(comuXml.calls.isEmpty());
    EXPECT_TRUE(LogHas("Get802 status: NG"));
    EXPECT_FALSE(cleared());

    // The cmdret element is never closed, so the XML cannot be parsed. Long() pads the frame so
    // that it gets as far as the parser instead of being taken for a heartbeat.
    comu.ProcProxyMsg(Long("<root><cmdret status='OK'><baltlist a='1'></root>"));
    EXPECT_TRUE(comuXml.calls.isEmpty());
    EXPECT_TRUE(LogHas("Get802 Error: XML Format Fail=["));
}

TEST_F(ComuRoute, RequestsAreBuiltAndQueued)
{
    // Port is 10000 plus the function number. built lists every request text that is made and sent
    // names the one queued: 10004 and 10007 each build two forms but queue one, and 10225 uses the
    // builder of 218.
    const struct {
        int port;
        QList<TGwReq> built;
        TGwReq sent;
    } cases[] = {
        {10000, {TGwReq::Req000}, TGwReq::Req000},
        {10001, {TGwReq::Req001}, TGwReq::Req001},
        {10004, {TGwReq::Req004Xml, TGwReq::Req004}, TGwReq::Req004},
        {10005, {TGwReq::Req005}, TGwReq::Req005},
        {10006, {TGwReq::Req006}, TGwReq::Req006},
        {10007, {TGwReq::Req077, TGwReq::Req007}, TGwReq::Req007},
        {10113, {TGwReq::Req113}, TGwReq::Req113},
        {10213, {TGwReq::Req213}, TGwReq::Req213},
        {10218, {TGwReq::Req218}, TGwReq::Req218},
        {10225, {TGwReq::Req218}, TGwReq::Req218},
        {10219, {TGwReq::Req219}, TGwReq::Req219},
        {10513, {TGwReq::Req513}, TGwReq::Req513},
    };
    for (const auto& c : cases) {
        session.built.clear();
        TComuTestView(comu).SendQueue().clear();
        comu.GWProXY(c.port);
        QList<TGwReq> built;
        for (const auto& b : session.built) built.append(b.first);
        EXPECT_EQ(built, c.built) << c.port;
        // The fake session returns a text named after the request, so the queue entry shows which
        // builder supplied it.
        EXPECT_EQ(TComuTestView(comu).SendQueue(), QByteArrayList{FakeSession::Named(c.sent)}) << c.port;
        EXPECT_TRUE(LogHas(QStringLiteral("Req sent to APGW(%1)= ").arg(c.port)));
    }
    // Only the login request starts the login timer.
    EXPECT_EQ(shell.loginTimeouts.size(), 1);

    // With these two switches on, the same ports queue the other form they build: Req004Xml for
    // 10004 and Req077 for 10007.
    lates_Enabled = true;
    comu.Settings.En077 = true;
    TComuTestView(comu).SendQueue().clear();
    comu.GWProXY(10004);
    comu.GWProXY(10007);
    EXPECT_EQ(TComuTestView(comu).SendQueue(),
              (QByteArrayList{FakeSession::Named(TGwReq::Req004Xml), FakeSession::Named(TGwReq::Req077)}));

    // The account of a 233 query reaches its builder.
    TXAcc acc;
    session.built.clear();
    comu.GWProXY(10233, &acc);
    ASSERT_EQ(session.built.size(), 1);
    EXPECT_EQ(session.built[0].first, TGwReq::Req233);
    // Pointers are compared, so the builder must receive the caller's own account and not a copy.
    EXPECT_EQ(session.built[0].second, &acc);

    // A function without a builder queues an empty entry.
    TComuTestView(comu).SendQueue().clear();
    comu.GWProXY(10308);
    EXPECT_EQ(TComuTestView(comu).SendQueue(), QByteArrayList{QByteArray()});
}

TEST_F(ComuRoute, ReferenceFileRequestsFollowTheFileAskedFor)
{
    // The port stays 10119 throughout, and FTX0 picks the request. Market smOtc selects the OTC
    // form for 40 but remains set for 320, which still gets Req119P09FT. 12 has no builder and
    // queues an empty entry.
    comu.FTX0 = 40;
    comu.FTX0Mkt = smOtc;
    comu.GWProXY(10119);
    comu.FTX0 = 320;
    comu.GWProXY(10119);
    comu.FTX0 = 12;
    comu.GWProXY(10119);
    EXPECT_EQ(TComuTestView(comu).SendQueue(), (QByteArrayList{FakeSession::Named(TGwReq::Req119OtcT40),
                                                               FakeSession::Named(TGwReq::Req119P09FT), QByteArray()}));
}

TEST_F(ComuRoute, TheFixedFormLoginStartsTheLoginTimerToo)
{
    // A login sent as 007 must end even when nothing answers it.
    comu.Settings.LoginTimeOut = 31000;
    comu.Settings.En077 = false;
    comu.GWProXY(10007);
    EXPECT_EQ(shell.loginTimeouts, QList<int>{31000});
    // After login the same request no longer starts the timer, so the count stays at 1.
    shell.logined = true;
    comu.GWProXY(10007);
    EXPECT_EQ(shell.loginTimeouts.size(), 1);
}

TEST_F(ComuRoute, TheLoginRequestStartsTheLoginTimerAndIsKeptForTheLoader)
{
    comu.Settings.LoginTimeOut = 31000;
    // The trailing newline is part of the request: both the kept copy and the queue entry must
    // match it byte for byte.
    session.reqs[TGwReq::Req077] =
        Frame("<req sys_code='QK' request_no='99999999' gate_func='077' cust_id='A1' cust_pass='S3CRET' />") + "\n";
    comu.GWProXY(10077);
    EXPECT_EQ(shell.loginTimeouts, QList<int>{31000});
    EXPECT_EQ(session.req077Str, QByteArrayList{session.reqs[TGwReq::Req077]});
    EXPECT_EQ(TComuTestView(comu).SendQueue(), QByteArrayList{session.reqs[TGwReq::Req077]});
    // Only the log copy is masked. The queued and kept requests still carry the real password,
    // which the gateway needs.
    EXPECT_TRUE(LogHas("cust_pass='****'"));

    // Logged in: no login timer; the older loading mode keeps no copy.
    shell.logined = true;
    comu.Settings.OldGetFile = true;
    comu.GWProXY(10077);
    EXPECT_EQ(shell.loginTimeouts.size(), 1);
    // The size of 1 is the copy from the first call; the second call added none.
    EXPECT_EQ(session.req077Str.size(), 1);
    EXPECT_FALSE(Everything().contains("S3CRET"));
}

TEST_F(ComuRoute, RequestLogCopiesHideTheHeaderPasswordInEveryEdition)
{
    session.reqs[TGwReq::Req001] = FixedFrame("001", "0127.0.0.1     ", "EKEYPASS") + "\n";
    // Masking must not depend on Product_NO, so the same request is logged under two editions.
    for (int edition : {0, 99}) {
        Product_NO = edition;
        comu.GWProXY(10001);
    }
    // Twenty asterisks stand directly before the function number, although the password has only
    // eight characters. The count is 2, one log line for each edition.
    EXPECT_EQ(LogCount(QByteArray(20, '*') + "001000000"), 2);
    EXPECT_FALSE(Everything().contains("EKEYPASS"));
}
