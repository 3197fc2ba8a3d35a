// The XML futures gateway's account queries: requests, their spacing and
// their replies.
#include <gtest/gtest.h>

#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "common/Clock.h"
#include "model/market/FtrDefs.h"
#include "model/core/ProgramState.h"
#include "gateway/session/SessionGlobals.h"
#include "common/Sinks.h"
#include "common/WenloXml.h"
#include "model/trading/XPosDefs.h"
#include "gateway/xml/XmlAcct.h"
#include "tests/support/gateway/XmlAcctTestKit.h"
#include "gateway/GatewayServices.h"

namespace {

// A listed future of the product FITX, filed the way the base file files it.
std::unique_ptr<TFtr> ListedFtr(const char* yyyymm)
{
    auto f = std::make_unique<TFtr>(QStringLiteral("FITX"), QString::fromLatin1(yyyymm));
    // The key is the product padded with blanks to seven characters, then the month: "FITX
    // 202403".
    f->IdYYYYMM = QStringLiteral("FITX   ") + QString::fromLatin1(yyyymm);
    return f;
}

using TestHost = comutest::XmlAcctHost;

// One request as it reached the route, stamped with the program clock so that tests can measure
// the spacing.
struct Sent {
    QString element;
    TXmlAcctPath path;
    int64_t at;
};

// Stands in for the connection: it keeps each request and answers true, so the query counts as
// sent. Under a ScopedClock the stamps are exact and the gaps can be compared to the millisecond.
struct TestRoute : IXmlAcctRoute {
    QList<Sent> sent;
    bool SendAcct(const QString& e, TXmlAcctPath p) override
    {
        sent.append({e, p, UtcNowMs()});
        return true;
    }
};

// A reply as the gateway frames it.
QByteArray Reply(const QString& seqNo, const QString& body, const QString& status = QStringLiteral("OK"))
{
    // The frame runs from the byte 0x02 to 0x03. The status and the echoed sequence number sit in
    // cmdret, ahead of the data, and the text is converted to the ANSI code page, which matters
    // for the Chinese names.
    return ToAnsi("\x02<root><cmdret status='" + status + "' net_seqno='" + seqNo + "'/>" + body + "</root>\x03");
}

TWenloXml Loaded(const QByteArray& frame)
{
    TWenloXml xml;
    // The name of the enclosing element is set before loading, since the replies are wrapped in
    // root.
    xml.setRetname(QStringLiteral("root"));
    EXPECT_TRUE(xml.loadfromstring(frame).isEmpty());
    return xml;
}

// Runs TXmlAcct between two recorders: requests go out through route, and what the replies yield
// arrives in host. Tests usually read net_seqno back from the recorded request and put it in the
// reply, as a reply is tied to its query by that number.
class XmlAcct : public ::testing::Test {
protected:
    void SetUp() override
    {
        DefaultSink().clear();
        // TXmlAcct is not given the route directly; it finds it through GatewayServices, so a test
        // can take it away by resetting this registration.
        xmlAcctRouteReg = TRegistration(GatewayServices().XmlAcctRoute, &route);
        a = NewAcc("0001111");
        b = NewAcc("0002222");
    }
    void TearDown() override { xmlAcctRouteReg.Reset(); }

    // The account is handed to XAccList and the fixture keeps a plain pointer that it does not
    // delete. Branch, company and fcm_no are the values that the expected request text is made of.
    TXAcc* NewAcc(const char* accNo)
    {
        auto* x = new TXAcc();
        x->BranchID = QStringLiteral("098");
        x->CompanyID = QStringLiteral("F02");
        x->AccNo = QString::fromLatin1(accNo);
        x->fcm_no = QStringLiteral("F001");
        XAccList()->AddXAcc(x);
        return x;
    }

    ScopedProgramState state_;
    TestHost host;
    TestRoute route;
    // Built on host, so host has to be declared above it.
    TXmlAcct acct{host};
    TXAcc* a = nullptr;
    TXAcc* b = nullptr;
    TRegistration xmlAcctRouteReg;
};

// FixNum shifts the decimal point right by dec places, cuts what is left of the fraction and fills
// with zeros on the left up to width. A minus sign takes one of the places: -12.5 with width 14
// and 2 decimals becomes 1250, then a sign and 13 digits. Empty text counts as zero, and a number
// too long for the width is kept whole.
TEST(XmlAcctFixNum, Cases)
{
    struct Case {
        const char* text;
        int width, dec;
        const char* want;
    };
    const Case cases[] = {
        {"-12.5", 14, 2, "-0000000001250"},
        {"7", 6, 2, "000700"},
        {"12.345", 8, 4, "00123450"},
        {"12.345", 6, 2, "001234"}, // the fraction is cut, not rounded
        {"", 4, 2, "0000"},
        {"0.5", 4, 0, "0000"},
        {"123456", 4, 0, "123456"}, // never cut
        {"-3", 5, 3, "-3000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixNum(QString::fromLatin1(c.text), c.width, c.dec), QString::fromLatin1(c.want)) << c.text;
}

TEST_F(XmlAcct, NothingIsAskedWithoutAnAccountOrARoute)
{
    // The link keeps no marker for a query that answers false.
    EXPECT_FALSE(acct.GetAcctinfo(nullptr, TXmlAcct::RangePL));
    xmlAcctRouteReg.Reset();
    EXPECT_FALSE(acct.GetAcctinfo(a, TXmlAcct::RangePL));
    // The refused queries must not have been queued either: once the route is back, one new query
    // gives exactly one request.
    EXPECT_EQ(acct.Waiting(), 0);
    xmlAcctRouteReg = TRegistration(GatewayServices().XmlAcctRoute, &route);
    EXPECT_TRUE(acct.GetAcctinfo(a, TXmlAcct::RangePL));
    EXPECT_EQ(route.sent.size(), 1);
}

TEST_F(XmlAcct, AcctinfoRequestCarriesTheAccount)
{
    // Without a sub-account, bhno is the company F02 filled to four places and acno is the account
    // number itself.
    a->subacct.clear();
    const QString e = TXmlAcct::AcctinfoElement(a, TXmlAcct::RangePL, QStringLiteral("00000042"));
    EXPECT_EQ(e, QStringLiteral("<cmd cmdtype='cmd' cmdname='acctinfo' net_seqno='00000042' fcm_no='F001' "
                                "bhno='0F02' acno='0001111' range='acctobj,balnobj,baltlist' qelbranch='098' "
                                "qelacc='0001111' />"));
    // With subacct and groups set, they take the place of company and account: 12 becomes 0012 and
    // 77 becomes 0000077.
    b->subacct = QStringLiteral("77");
    b->groups = QStringLiteral("12");
    const QString s = TXmlAcct::AcctinfoElement(b, TXmlAcct::RangeHold, QStringLiteral("1"));
    EXPECT_EQ(GetXmlAttr(s, QStringLiteral("bhno")), QStringLiteral("0012"));
    EXPECT_EQ(GetXmlAttr(s, QStringLiteral("acno")), QStringLiteral("0000077"));
}

TEST_F(XmlAcct, QueriesAreBuiltAtLeast200msApartOnTheProgramClock)
{
    int64_t now = 1'700'000'000'000;
    // The clock reads now by reference, so adding to the variable moves the program clock without
    // any real waiting. The variable is declared first because it must outlive the clock.
    ScopedClock clock([&now] { return now; });
    acct.GetAcctinfo(a, TXmlAcct::RangePL);
    ASSERT_EQ(route.sent.size(), 1);
    now += 50;
    acct.GetAcctinfo(b, TXmlAcct::RangePL);
    EXPECT_EQ(route.sent.size(), 1) << "the second waits";
    // 50 + 149 puts the clock 199 ms after the first request, one short of the limit, so SendDue
    // must still hold the query back. One more millisecond lets it go.
    now += 149;
    acct.SendDue();
    EXPECT_EQ(route.sent.size(), 1);
    now += 1;
    acct.SendDue();
    ASSERT_EQ(route.sent.size(), 2);
    EXPECT_EQ(route.sent[1].at - route.sent[0].at, 200);
    EXPECT_EQ(GetXmlAttr(route.sent[0].element, QStringLiteral("qelacc")), a->AccNo);
    EXPECT_EQ(GetXmlAttr(route.sent[1].element, QStringLiteral("qelacc")), b->AccNo);
    // The number is taken when the request is built, in order.
    EXPECT_EQ(GetXmlAttr(route.sent[1].element, QStringLiteral("net_seqno")), QStringLiteral("00000002"));
}

TEST_F(XmlAcct, WaitingQueryLeavesFromTheTimer)
{
    // The waiting query is sent by a timer, which needs a Qt application object and a running
    // event loop.
    comutest::EnsureCoreApp();
    host.proxyF = false;
    // The spacing runs from when the first was built, which lies between
    // this reading and its arrival at the route.
    const int64_t beforeFirst = UtcNowMs();
    acct.GetAcctinfo(a, TXmlAcct::RangePL);
    comutest::Settle(50);
    acct.GetAcctinfo(b, TXmlAcct::RangeHold);
    // The test never calls SendDue itself, so a second request can only have come from the timer.
    ASSERT_TRUE(comutest::WaitUntil([&] { return route.sent.size() == 2; }));
    // Only a lower bound is checked, since a timer may fire late but must not fire early.
    EXPECT_GE(route.sent[1].at - beforeFirst, 200);
    EXPECT_EQ(route.sent[1].path, TXmlAcctPath::Socket);
}

TEST_F(XmlAcct, SampleReplyLines)
{
    const QByteArray frame = Reply(
        QStringLiteral("1"),
        "<acctobj acno='0001111'/>"
        "<baltlist><row span='N' balnord='1234.5' otamt='-12.5' otamtspan='9' mtamt='3' mtamtspan='9' iamt='0' "
        "oamt='0' balnc='100' warn='0' mustpay='0' ybalnc='0' mrnetc='0' munetc='0' mfee='1.25' mtax='2' vfee='x' "
        "vtax='0.5' mrmt='0' rrmt='0' rmtmkt='0' omunetc='0' ctamtc='0' gdamt='0' amtplus='0' balnrmt='7'/></baltlist>"
        "<balnlist><row cur='NTT' span='Y' balnuse='5' otamt='1' otamtspan='2' mtamt='3' mtamtspan='4'/></balnlist>"
        "<posilist><row tdate='20240304' ordno='A0001' dno='01' matprc='16500.5' bs='B' ftrid='TXF' ftrmth='202403' "
        "ftrprc='0' callput='F' matqty='5' matqtyc='1' matqtyv='2.0' munetc='-10' mu_i020val='1' mvneto='2' "
        "endc='N' cur='NTD'/></posilist>");
    const TWenloXml xml = Loaded(frame);
    // The lines are fixed-width, so the checks below go by column. The row of baltlist comes
    // first, followed by the one of balnlist.
    const QStringList bal = TXmlAcct::BalanceLines(xml);
    ASSERT_EQ(bal.size(), 2);
    EXPECT_EQ(bal[0].size(), 281);
    // The baltlist row names no currency, so its three columns stay blank.
    EXPECT_EQ(bal[0].left(3), QStringLiteral("   "));
    // Amounts have two implied decimals: 1234.5 is written as 123450 with leading zeros.
    EXPECT_EQ(bal[0].mid(3, 14), QStringLiteral("00000000123450"));
    EXPECT_EQ(bal[0].mid(17, 14), QStringLiteral("-0000000001250")); // otamt without span
    // The sum 3.75 has three implied decimals, which gives 3750. The unreadable vfee of x counts
    // as zero and does not spoil the line.
    EXPECT_EQ(bal[0].mid(157, 12), QStringLiteral("000000003750"));  // 1.25 + 2 + 0 + 0.5
    EXPECT_EQ(bal[0].mid(267, 14), QStringLiteral("00000000000700"));
    EXPECT_EQ(bal[1].size(), 281);
    // The currency NTT of the reply is written as NTD.
    EXPECT_EQ(bal[1].left(3), QStringLiteral("NTD"));
    // With span Y the amount is taken from otamtspan, here 2, and not from otamt, here 1. The
    // first row has span N and took otamt.
    EXPECT_EQ(bal[1].mid(17, 14), QStringLiteral("00000000000200")); // otamtspan with span

    const QStringList pos = TXmlAcct::PositionLines(xml);
    ASSERT_EQ(pos.size(), 1);
    const QString& p = pos[0];
    EXPECT_EQ(p.size(), 165);
    // Made of TIM, the order number A0001, the dno 01, a blank and the trade date.
    EXPECT_EQ(p.left(19), QStringLiteral("TIMA000101 20240304"));
    // Prices have four implied decimals: 16500.5 becomes 165005000, filled to 12 places.
    EXPECT_EQ(p.mid(19, 12), QStringLiteral("000165005000"));
    EXPECT_EQ(p.mid(31, 1), QStringLiteral("B"));
    EXPECT_EQ(p.mid(32, 20).trimmed(), QStringLiteral("TXF"));
    EXPECT_EQ(p.mid(70, 1), QStringLiteral("F"));
    EXPECT_EQ(p.mid(71, 4), QStringLiteral("0002"));
    EXPECT_EQ(p.mid(75, 12), QStringLiteral("-00000100000"));
    // Also four decimals, with the sign taking one of the 12 places: -10 becomes 100000 behind a
    // minus and zeros.
    EXPECT_EQ(p.mid(111, 4), QStringLiteral("NNTD"));
    EXPECT_TRUE(p.mid(115).trimmed().isEmpty());
}

TEST_F(XmlAcct, ProxyRepliesFindTheirAccountBySequenceNumber)
{
    int64_t now = 1'700'000'000'000;
    ScopedClock clock([&now] { return now; });
    acct.GetAcctinfo(a, TXmlAcct::RangeHold);
    // 300 ms is past the 200 ms spacing, so the second query leaves at once and both are open when
    // the reply comes.
    now += 300;
    acct.GetAcctinfo(b, TXmlAcct::RangeHold);
    ASSERT_EQ(route.sent.size(), 2);
    const QString seqB = GetXmlAttr(route.sent[1].element, QStringLiteral("net_seqno"));
    // The reply to b's query arrives after a was asked about: it is b's.
    const QString rows = "<posilist><row tdate='20240304' ordno='A0001' bs='B' ftrid='TXF' callput='F'/></posilist>";
    acct.ProcFtrposilist(Loaded(Reply(seqB, rows)));
    EXPECT_EQ(host.f219, b);
    ASSERT_EQ(host.holds.size(), 1);
    EXPECT_EQ(host.holds[0].first, b);

    // No query carried this number. The host's account is cleared rather than left on b, and no
    // rows are handed over.
    acct.ProcFtrposilist(Loaded(Reply(QStringLiteral("99999999"), rows)));
    EXPECT_EQ(host.f219, nullptr);
    EXPECT_EQ(host.holds.size(), 1);
}

TEST_F(XmlAcct, AccountSocketReplyChecks)
{
    host.proxyF = false;
    acct.GetAcctinfo(a, TXmlAcct::RangePL);
    ASSERT_EQ(route.sent.size(), 1);
    // Proc802 is given the request along with the reply and compares the sequence numbers of the
    // two.
    const QByteArray last = route.sent[0].element.toUtf8();
    const QString seq = GetXmlAttr(route.sent[0].element, QStringLiteral("net_seqno"));
    const QString bal = "<baltlist><row balnord='1'/></baltlist>";

    // Three replies that must yield nothing: a status other than OK, a foreign sequence number and
    // a frame that breaks off. The first two are also expected in the log.
    acct.Proc802(Reply(seq, bal, QStringLiteral("NG")), last);
    acct.Proc802(Reply(QStringLiteral("12345678"), bal), last);
    acct.Proc802("\x02<root><cmdret", last);
    EXPECT_TRUE(host.xpl.isEmpty());
    const QStringList log = DefaultSink().lines();
    EXPECT_TRUE(log.contains(QStringLiteral("Get802 status: NG")));
    EXPECT_TRUE(log.contains(QStringLiteral("Sndseqno <> Retseqno : ") + seq + QStringLiteral("<>12345678")));

    // The same request still accepts its proper reply, so the refused ones before it did not use
    // it up.
    acct.Proc802(Reply(seq, bal), last);
    EXPECT_EQ(host.f218, a);
    ASSERT_EQ(host.xpl.size(), 1);
    EXPECT_EQ(host.xpl[0].size(), 281);
}

TEST_F(XmlAcct, SubAccountLogin)
{
    // The login goes over the socket although this test leaves host.proxyF as it was.
    acct.GetFtrSubacc();
    ASSERT_EQ(route.sent.size(), 1);
    EXPECT_EQ(route.sent[0].path, TXmlAcctPath::Socket);
    EXPECT_EQ(GetXmlAttr(route.sent[0].element, QStringLiteral("idno")), QStringLiteral("A123456789"));
    const QByteArray last = route.sent[0].element.toUtf8();

    acct.Proc802(Reply(QString(), QString(), QStringLiteral("E01")), last);
    EXPECT_EQ(host.loginErrs, QStringList{QStringLiteral("系統登入失敗 802 !! 原因: E01")});

    // With a trader set, just the rows of that trader become accounts, so S1 is added and S2 is
    // not.
    host.subTrader = QStringLiteral("T1");
    const QString rows =
        "<subacc_datas>"
        "<row subacct='S1' bkno='F05' trader='T1' dealacct='123' subacctname='一號' idno='X1' groups='G1'/>"
        "<row subacct='S2' bkno='F05' trader='T2' dealacct='124' subacctname='二號' idno='X2' groups='G1'/>"
        "</subacc_datas>";
    acct.Proc802(Reply(QString(), rows), last);
    // The account number is dealacct filled to seven places followed by subacct: 123 and S1 give
    // 0000123S1. AccNo6 is its first six characters.
    TXAcc* s1 = XAccList()->FindXAcc(QStringLiteral("098"), QStringLiteral("0000123S1"));
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->Name(), QStringLiteral("一號"));
    EXPECT_EQ(s1->subacct, QStringLiteral("S1"));
    EXPECT_EQ(s1->fcm_no, QStringLiteral("F009"));
    EXPECT_EQ(s1->AccNo6, QStringLiteral("000012"));
    EXPECT_EQ(XAccList()->FindXAcc(QStringLiteral("098"), QStringLiteral("0000124S2")), nullptr);
    EXPECT_EQ(host.exeLogin, 1);

    // Again, every trader: the known account is not added twice.
    host.subTrader.clear();
    // Counted with S1 already listed. Without a trader both rows qualify, but only S2 is new,
    // hence one more.
    const qsizetype before = XAccList()->count();
    acct.ProcFtrSubacc(Loaded(Reply(QString(), rows)));
    EXPECT_EQ(XAccList()->count(), before + 1);
}

TEST_F(XmlAcct, PreviousDayPositionsAreRebuiltTheSameEachRun)
{
    // The rows below say TXF while the future is listed as FITX; the position must still be found
    // on this future.
    TFtr* ftr = FtrList->AddFtr(ListedFtr("202403"));
    const TDateTime savedDate = TradingDate;
    // With 5 March as the trading day, the rows of 1 and 4 March are previous positions and the
    // row of 5 March is left out.
    TradingDate = EncodeDate(2024, 3, 5);
    int64_t now = 1'700'000'000'000;
    ScopedClock clock([&now] { return now; });
    acct.GetAcctinfo(a, TXmlAcct::RangeHold);
    const QString seq = GetXmlAttr(route.sent[0].element, QStringLiteral("net_seqno"));
    // A1 counts 3 - 1 = 2 bought and A3 counts 1 sold. A2 is of the trading day itself, and the
    // product ZZZ of A4 matches no listed future.
    const QString body =
        "<acctobj acno='0001111'/><bestsumlist/>"
        "<posilist>"
        "<row tdate='20240304' ordno='A1' bs='B' ftrid='TXF' ftrmth='202403' callput='F' matqty='3' matqtyv='1' "
        "matprc='16000'/>"
        "<row tdate='20240305' ordno='A2' bs='B' ftrid='TXF' ftrmth='202403' callput='F' matqty='4' matprc='16100'/>"
        "<row tdate='20240301' ordno='A3' bs='S' ftrid='TXF' ftrmth='202403' callput='F' matqty='1' matprc='16200'/>"
        "<row tdate='20240301' ordno='A4' bs='S' ftrid='ZZZ' ftrmth='202403' callput='F' matqty='1'/>"
        "</posilist>";
    host.proxyF = false;
    acct.Proc802(Reply(seq, body), route.sent[0].element.toUtf8());
    // XAccFtrOpts may still be null if no position was built; the check turns that into a failure
    // that prints the log instead of a crash.
    TXAccFtrOpt* pos = a->XAccFtrOpts ? a->XAccFtrOpts->FindXAccFtrOpt(ftr) : nullptr;
    ASSERT_NE(pos, nullptr) << DefaultSink().lines().join(u'\n').toStdString();
    EXPECT_EQ(pos->OldXMats.BQty(), 2);
    EXPECT_EQ(pos->OldXMats.SQty(), 1);
    // The positions are rebuilt several times within this one reply, so a rebuild that added to
    // the old rows would show more than two here.
    EXPECT_EQ(pos->OldXMats.Count(), 2);
    EXPECT_EQ(host.f213, nullptr) << "cleared at the end";
    EXPECT_GE(host.f213Sets, 6) << "rebuilt after each of the three children";
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("213 未平倉 Not Assigneed xml:3")))
        << DefaultSink().lines().join(u'\n').toStdString();
    TradingDate = savedDate;
}

} // namespace
