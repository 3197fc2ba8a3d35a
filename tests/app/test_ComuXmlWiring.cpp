// The XML futures gateway's report handling and account queries as start-up
// makes them: registered while they live, and answered by the link and the
// derivative report handlers' windows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "model/trading/AccDefs.h"
#include "app/AckMatWiring.h"
#include "gateway/GatewayServices.h"
#include "app/ComuXmlWiring.h"
#include "gateway/link/FormComu.h"
#include "gateway/xml/FormComuXml.h"
#include "gateway/reports/FtrAckMat.h"
#include "model/trading/OrderEvents.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "gateway/reports/AckMatWorkSteps.h"
#include "gateway/reports/StkAckMat.h"
#include "tests/support/TestSupport.h"
#include "common/WenloXml.h"
#include "model/trading/XOdrBooks.h"
#include "gateway/xml/XmlAcct.h"
#include "gateway/xml/XmlReports.h"
#include "model/market/Contracts.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "views/positions/FormXHolds.h"
#include "gateway/session/SessionGlobals.h"
#include "model/trading/XPosDefs.h"
#include "shell/settings/SiteSettings.h"
#include <QComboBox>

namespace {

// The site's futures account 1234567, in the program's list.
TXAcc* AddFuturesAcc()
{
    // The list is given a raw pointer and the tests do not delete the account themselves. The
    // number matters: the report frames below name 1234567 in acno, and their orders are looked up
    // under this account.
    auto* acc = new TXAcc();
    acc->BranchID = FtrBranchId;
    acc->AccNo = QStringLiteral("1234567");
    XAccList()->AddXAcc(acc);
    return acc;
}

// Stands in for the windows and counts the order events that would make them redraw; other kinds
// of event are ignored. The subscription's lambda holds this, so an instance has to stay where it
// was built and must not be copied or moved.
struct Windows : IXReportShell {
    // Declared before the subscription, so the counter is set up before the first event can arrive
    // and outlives the subscription on destruction.
    int updates = 0;
    TOrderSubscription events = OrderEvents().Subscribe("test windows", [this](const TOrderEvent& e) {
        if (e.Kind == TOrderEventKind::Changed || e.Kind == TOrderEventKind::StatusChanged) ++updates;
    });
    void PlayWave(const QString&, TDateTime) override {}
    void XHoldsSetNeedUpdate() override {}
    bool XOdrsInsertTop(TXOdr*) override { return false; }
};

// Takes the place of the line to the server: it keeps the text of the latest request and reports
// it as sent. The tests read the request's sequence number out of that text to build a matching
// reply.
struct Route : IXmlAcctRoute {
    QString last;
    bool SendAcct(const QString& e, TXmlAcctPath) override
    {
        last = e;
        return true;
    }
};

TEST(ComuXmlWiringTest, RegisteredWhileItLivesAndAnsweredByTheLink)
{
    ScopedProgramState state;
    CreateXOdrBooks();
    Windows windows;
    TRegistration xReportShellReg(GatewayServices().XReportShell, &windows);
    Route route;
    TRegistration xmlAcctRouteReg(GatewayServices().XmlAcctRoute, &route);
    TXAcc* acc = AddFuturesAcc();
    TfrmComu comu;
    {
        // The inner block sets the wiring's lifetime. Both services must be found while it stands,
        // and both must be gone once the block has ended, with no explicit call to unregister
        // them.
        TComuXmlWiring wiring(comu);
        ASSERT_EQ(GatewayServices().XmlReports.Get(), &wiring.Reports());
        ASSERT_EQ(GatewayServices().XmlAcct.Get(), &wiring.Acct());

        // The frame runs from byte 2 to byte 3. A hex escape in a C++ literal swallows every hex
        // digit that follows it, so the text right after it must not begin with 0-9 or a-f; here
        // the angle bracket ends it.
        GatewayServices().XmlReports.Get()->ProcNewXOdr(QStringLiteral(
            "\x02<ack exectype='0' statuscode='0' ordno='A0001' billdate='20240305' apcode='1' acno='1234567' "
            "orddate='20240305' transacttime='093015' qty='1' ftrid1='FITX' ftrmth1='202403' bs='B' "
            "system_type='20'/>\x03"));
        EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 1);
        // At least one is asked for, not exactly one, because a single report may raise more than
        // one event.
        EXPECT_GE(windows.updates, 1) << "the new order reaches the windows";

        wiring.Acct().GetAcctinfo(acc, TXmlAcct::RangeHold);
        // The number is drawn when the request is made, so it is read back from the sent text
        // instead of being written into the reply as a constant.
        const QString seq = GetXmlAttr(route.last, QStringLiteral("net_seqno"));
        ASSERT_FALSE(seq.isEmpty());
        TWenloXml xml;
        xml.setRetname(QStringLiteral("root"));
        ASSERT_TRUE(xml.loadfromstring("<root><cmdret status='OK' net_seqno='" + seq
                                       + "'/><posilist><row tdate='20240304' bs='B'/></posilist></root>")
                        .isEmpty());
        // This reply names no account at all, yet the link must end up with the account that the
        // request was made for.
        GatewayServices().XmlAcct.Get()->ProcFtrposilist(xml);
        EXPECT_EQ(comu.Queries().Acc219(), acc);
    }
    EXPECT_EQ(GatewayServices().XmlReports.Get(), nullptr);
    EXPECT_EQ(GatewayServices().XmlAcct.Get(), nullptr);
    xmlAcctRouteReg.Reset();
    xReportShellReg.Reset();
    CreateXOdrBooks();
}

// Keeps the lines in the order they are delivered, in place of the real report handling, so the
// test can see what the worker passed on.
struct Reports : IXmlReportSink {
    QStringList lines;
    void ProcNewXOdr(const QString& line) override { lines.append(line); }
};

TEST(ComuXmlWiringTest, TheFuturesStreamFeedsTheXmlGatewayAndTheWorkerDrainsIt)
{
    // The sockets need an application of either kind.
    if (!QCoreApplication::instance()) {
        ASSERT_TRUE(EnsureTestApp());
    }
    ScopedProgramState state;
    Reports reports;
    TRegistration xmlReportsReg(GatewayServices().XmlReports, &reports);
    TComuXmlSettings settings;
    settings.PROXY = settings.PROXYF = true;
    TfrmComuXml xml(nullptr, settings);
    QByteArrayList answers;
    xml.ProxyRespSend = [&](const QByteArray& b) { answers.append(b); };

    // The proxy-side futures stream and the futures replay hand their XML frames over.
    TFtrAckMatHandlers handlers;
    // Two frames go in and they part ways: the ack is queued for the worker, while the ackend is
    // not queued but answered at once with an ackret carrying the same lineno, 4. That gives one
    // entry in the queue and one answer.
    handlers.FtrXmlResp("\x02<ack lineno='4' ordno='A0001'/>\x03");
    handlers.FtrXmlResp("\x02<ackend lineno='4'/>\x03");
    ASSERT_EQ(xml.FAcksQue.size(), 1);
    EXPECT_EQ(answers, QByteArrayList{QByteArray("\x02<ackret lineno='4'>\x03\n")});

    // The order worker takes them before anything else it was given.
    TAckMatWorkSteps steps(nullptr);
    EXPECT_TRUE(steps.AcksPending());
    steps.ProcAck();
    EXPECT_FALSE(steps.AcksPending());
    ASSERT_EQ(reports.lines.size(), 1);
    EXPECT_TRUE(reports.lines[0].contains(QStringLiteral("ordno='A0001'")));
    xmlReportsReg.Reset();
}

TEST(ComuXmlWiringTest, PositionListsReachThePositionQueryWindowForItsAccountOnly)
{
    ASSERT_TRUE(EnsureTestApp());
    ScopedProgramState state;
    CreateXOdrBooks();
    Route route;
    TRegistration xmlAcctRouteReg(GatewayServices().XmlAcctRoute, &route);
    // The contract is known by two codes, FITX and the id made from TXF plus the month. The reply
    // below says FITX with 202403, and the window's row must lead back to this very object. AddFtr
    // takes over ownership, so the returned pointer is what the test keeps.
    auto f = std::make_unique<TFtr>(QStringLiteral("FITX"), QStringLiteral("202403"));
    f->IdYYYYMM = NewId3ToId(QStringLiteral("TXF")) + f->YYYYMM;
    TFtr* txf = FtrList->AddFtr(std::move(f));
    QList<TXAcc*> accs;
    for (const char* no : {"1234567", "1234568"}) {
        auto* a = new TXAcc();
        a->BranchID = FtrBranchId;
        a->AccNo = QString::fromLatin1(no);
        XAccList()->AddXAcc(a);
        accs << a;
    }
    TfrmComu comu;
    comu.OdrSeqNoList = {QStringLiteral("00000101"), QStringLiteral("00000102")};
    TComuXmlWiring wiring(comu);
    TfrmXHolds window(nullptr, nullptr);
    window.GetXHold = nullptr;
    // The pointer is cast to its TAccObj base before it becomes an integer, because a base part
    // may lie at another address than the whole object; whoever reads the item must turn it back
    // into the same base type. As the first item of an empty box it also becomes the current one,
    // which the next check relies on.
    window.cbxAccs->addItem(accs[0]->AccNo, QVariant::fromValue(quintptr(static_cast<TAccObj*>(accs[0]))));
    ASSERT_EQ(window.XAcc(), accs[0]);

    // The list of the other account (an automatic query) leaves the window alone.
    for (TXAcc* a : {accs[1], accs[0]}) {
        wiring.Acct().GetAcctinfo(a, TXmlAcct::RangeHold);
        // Requests go out spaced apart: the second waits for its turn.
        QElapsedTimer waited;
        // No event loop runs in a test, so the timer behind a delayed request fires only while
        // events are pumped here. The wait gives up after 20 seconds, and the empty sequence
        // number then fails the assertion.
        waited.start();
        while (route.last.isEmpty() && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QString seq = GetXmlAttr(route.last, QStringLiteral("net_seqno"));
        ASSERT_FALSE(seq.isEmpty());
        // Without this the second round would find the first request's text, skip the wait and
        // answer with an old number.
        route.last.clear();
        TWenloXml xml;
        xml.setRetname(QStringLiteral("root"));
        ASSERT_TRUE(xml.loadfromstring("<root><cmdret status='OK' net_seqno='" + seq
                                       + "'/><posilist><row ordno='A0001' tdate='20240304' matprc='17000' bs='B' "
                                         "ftrid='FITX' ftrmth='202403' ftrprc='0' callput='F' matqty='2' "
                                         "munetc='1500' mu_i020val='17050' mvneto='6820000' endc='N' cur='NTD'/>"
                                         "</posilist></root>")
                        .isEmpty());
        GatewayServices().XmlAcct.Get()->ProcFtrposilist(xml);
        EXPECT_EQ(window.model.Detail.rowCount(), a == accs[0] ? 1 : 0) << a->AccNo.toStdString();
    }
    EXPECT_EQ(window.model.Detail.Row(0).Inst, txf);
    // The cells show what the reply row carried: matqty 2 appears as 2, and munetc 1500 appears
    // with a thousands separator as 1,500.
    EXPECT_EQ(window.model.Detail.CellText(0, xcQty), QStringLiteral("2"));
    EXPECT_EQ(window.model.Detail.CellText(0, xcPL), QStringLiteral("1,500"));
    xmlAcctRouteReg.Reset();
    CreateXOdrBooks();
}

// A report's one-character order source becomes the site's two-letter code;
// a source the table lacks stays as it came.
TEST(ComuXmlWiringTest, ReportedOrdersCarryTheSitesSourceCode)
{
    ScopedProgramState state;
    CreateXOdrBooks();
    // The table has to be loaded before the reports arrive, since the order is checked right after
    // each one.
    LoadSourceIDMap();
    Windows windows;
    TRegistration xReportShellReg(GatewayServices().XReportShell, &windows);
    TXAcc* acc = AddFuturesAcc();
    TfrmComu comu;
    {
        TComuXmlWiring wiring(comu);
        const struct {
            const char* ordno;
            const char* source;
            const char* shown;
        } cases[] = {{"A0001", "g", "DG"}, {"A0002", "G", "FG"}, {"A0003", "%", "%"}};
        // The lookup is case-sensitive: g gives DG but G gives FG. The percent sign has no entry
        // and comes through unchanged. Each case has its own order number, so the three orders
        // stand side by side in one account.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.source);
            // Both markers are filled by a single arg call, which works in one pass, so inserted
            // text such as the percent sign is not itself searched for markers.
            GatewayServices().XmlReports.Get()->ProcNewXOdr(
                QStringLiteral("\x02<ack exectype='0' statuscode='0' ordno='%1' billdate='20240305' apcode='1' "
                               "acno='1234567' orddate='20240305' transacttime='093015' qty='1' ftrid1='FITX' "
                               "ftrmth1='202403' bs='B' source='%2' system_type='20'/>\x03")
                    .arg(QLatin1String(c.ordno), QLatin1String(c.source)));
            // The key joins the order number, the date and a C with semicolons, as in
            // A0001;20240305;C.
            TXOdr* o = acc->OkXOdrs->FindXOdr(QLatin1String(c.ordno) + QStringLiteral(";20240305;C"));
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->Source(), QLatin1String(c.shown));
        }
    }
    xReportShellReg.Reset();
    CreateXOdrBooks();
}

// [Params] billdate213: the open-position reply leaves out the previous-day
// rows that settle after Last1; without it they all count.
TEST(ComuXmlWiringTest, TheSitesBilldate213SkipsRowsSettlingAfterLast1)
{
    ASSERT_TRUE(EnsureTestApp());
    ScopedProgramState state;
    CreateXOdrBooks();
    Route route;
    TRegistration xmlAcctRouteReg(GatewayServices().XmlAcctRoute, &route);
    auto f = std::make_unique<TFtr>(QStringLiteral("FITX"), QStringLiteral("202403"));
    f->IdYYYYMM = NewId3ToId(QStringLiteral("TXF")) + f->YYYYMM;
    TFtr* txf = FtrList->AddFtr(std::move(f));
    TXAcc* acc = AddFuturesAcc();
    TradingDate = EncodeDate(2024, 3, 5);
    // This is the limit the rows are measured against: A1 settles on 20240304, equal to it, and
    // stays; A2 settles on 20240305, a day later, and is the row that can drop out. Both were
    // traded on the same day, so the settling date alone tells them apart.
    Last1 = QStringLiteral("20240304");
    TfrmComu comu;
    comu.OdrSeqNoList = {QStringLiteral("00000101"), QStringLiteral("00000102")};
    TComuXmlWiring wiring(comu);
    // With the setting off both rows count, 2 + 3 = 5; with it on just the 2 remain. Both rounds
    // use the same account, so the second also shows that a new reply replaces the earlier total:
    // adding to it would give 7.
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "billdate213 on" : "billdate213 off");
        billdate213 = skip;
        route.last.clear();
        wiring.Acct().GetAcctinfo(acc, TXmlAcct::RangeHold);
        QElapsedTimer waited;
        waited.start();
        while (route.last.isEmpty() && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QString seq = GetXmlAttr(route.last, QStringLiteral("net_seqno"));
        ASSERT_FALSE(seq.isEmpty());
        TWenloXml xml;
        xml.setRetname(QStringLiteral("root"));
        ASSERT_TRUE(xml.loadfromstring("<root><cmdret status='OK' net_seqno='" + seq
                                       + "'/><acctobj acno='1234567'/><posilist>"
                                         "<row tdate='20240304' billdate='20240304' ordno='A1' bs='B' ftrid='TXF' "
                                         "ftrmth='202403' callput='F' matqty='2' matprc='17000'/>"
                                         "<row tdate='20240304' billdate='20240305' ordno='A2' bs='B' ftrid='TXF' "
                                         "ftrmth='202403' callput='F' matqty='3' matprc='17100'/>"
                                         "</posilist></root>")
                        .isEmpty());
        GatewayServices().XmlAcct.Get()->ProcFtrbestsumlist01(xml);
        // The account may have no position table yet, so the lookup is guarded and a missing table
        // ends in a failed assertion, not a crash.
        TXAccFtrOpt* pos = acc->XAccFtrOpts ? acc->XAccFtrOpts->FindXAccFtrOpt(txf) : nullptr;
        ASSERT_NE(pos, nullptr);
        EXPECT_EQ(pos->OldXMats.BQty(), skip ? 2 : 5);
    }
    xmlAcctRouteReg.Reset();
    CreateXOdrBooks();
}

} // namespace
