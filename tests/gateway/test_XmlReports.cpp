// The XML futures gateway's reports applied to the order books.
#include <gtest/gtest.h>

#include <QMap>

#include "model/trading/AccDefs.h"
#include "common/Clock.h"
#include "model/market/FtrDefs.h"
#include "model/trading/OdrStore.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "gateway/xml/XmlReports.h"
#include "model/trading/OrderEvents.h"

namespace {

// A listed future of the product FITX, filed the way the base file files it.
std::unique_ptr<TFtr> ListedFtr(const char* yyyymm)
{
    auto f = std::make_unique<TFtr>(QStringLiteral("FITX"), QString::fromLatin1(yyyymm));
    // Seven characters of product, blanks included, and then the month, as in "FITX   202403".
    f->IdYYYYMM = QStringLiteral("FITX   ") + QString::fromLatin1(yyyymm);
    return f;
}

// Users take left(24) and append eight digits such as 00000001; those digits are what the order
// keeps as its OdrSeqNo.
const QString kPrefix = QStringLiteral("NET0000000000000000000000"); // 24 characters before the sequence number

using Attrs = QMap<QString, QString>;

// A report frame: a new futures order accepted, changed by `with`; an empty
// value leaves the attribute out.
QString Report(const Attrs& with = {})
{
    // clang-format off
    Attrs a{{"exectype", "0"},       {"statuscode", "0"},     {"ordno", "A0001"},     {"billdate", "20240305"},
            {"apcode", "1"},         {"net_seqno", kPrefix.left(24) + "00000001"},     {"fcm_no", "F001"},
            {"bhno", "0980"},        {"acno", "1234567"},     {"source", "Q"},        {"orddate", "20240305"},
            {"transacttime", "093015"}, {"orgtranstime", "093015"}, {"qty", "3"},     {"leavesqty", "3"},
            {"price", "16500"},      {"ordtype", "L"},        {"ordflag", "R"},       {"opencode", "O"},
            {"ftrid1", "FITX"},      {"ftrmth1", "202403"},   {"bs", "B"},            {"bs1", "B"},
            {"system_type", "20"},   {"msgseqnum", "1"}};
    // clang-format on
    for (auto it = with.cbegin(); it != with.cend(); ++it) a[it.key()] = it.value();
    // The map yields the attributes sorted by name, so equal values give the same text each time.
    // The tests of repeated frames depend on that.
    QString x = QStringLiteral("\x02<ack ");
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (!it.value().isEmpty()) x += it.key() + QStringLiteral("='") + it.value() + QStringLiteral("' ");
    return x + QStringLiteral("/>\x03");
}

// Each seq gets its own time: 7 gives 093016007. The entries of more are applied last and win over
// those set here, which is how a test turns the fill into another exectype or moves it to another
// order.
QString Fill(const QString& seq, const QString& qty, const Attrs& more = {})
{
    Attrs a{{"exectype", "F"},
            {"msgseqnum", seq},
            {"lastqty", qty},
            {"lastpx", "16501"},
            {"transacttime", "093016" + seq.rightJustified(3, u'0')}};
    for (auto it = more.cbegin(); it != more.cend(); ++it) a[it.key()] = it.value();
    return Report(a);
}

// The windows as the order events reach them.
struct RecordingViews : IXmlReportViews {
    // Counts changes of an order and of its status together.
    int updates = 0;
    // Filled events without a Refresh text are not recorded, so this can hold fewer entries than
    // the order has fills.
    QList<TXMat*> fills;
    // The callback uses this object, so the subscription is declared after the members it writes
    // to: it starts once they exist and ends before they go.
    TOrderSubscription events = OrderEvents().Subscribe("test windows", [this](const TOrderEvent& e) {
        if (e.Kind == TOrderEventKind::Changed || e.Kind == TOrderEventKind::StatusChanged) ++updates;
        if (e.Kind == TOrderEventKind::Filled && !e.Refresh.isEmpty()) fills << e.Mat;
    });
    // The row functions do nothing; the tests judge by the events and the books.
    bool RemoveRow(TXOdr*) override { return false; }
    void InsertTopRow(TXOdr*) override {}
    QString SourceCode(const QString&) const override { return QString(); }
};

// Each test passes report frames to ProcNewXOdr and then looks in the books, the order and the
// recorded events. The listed account and futures are the ones the default frame of Report names,
// so that frame alone creates an order.
class XmlReports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These globals outlive a test, so SetUp saves them and TearDown puts them back. The order
        // in this tuple must be that of the std::tie there.
        saved_ = {lates_Enabled, Product_NO, EnFtrSubacc};
        DefaultSink().clear();
        CreateXOdrBooks();
        acc = new TXAcc();
        // Branch and number must fit the bhno and acno of the frame, or the report finds no
        // account.
        acc->BranchID = FtrBranchId;
        acc->AccNo = QStringLiteral("1234567");
        acc->AccNo6 = QStringLiteral("123456");
        XAccList()->AddXAcc(acc);
        ftr = FtrList->AddFtr(ListedFtr("202403"));
        // The later month serves as the second leg of the spread orders.
        ftr2 = FtrList->AddFtr(ListedFtr("202404"));
    }
    void TearDown() override
    {
        // The reports object goes first, so that it never sees the books replaced beneath it.
        reports.reset();
        CreateXOdrBooks();
        std::tie(lates_Enabled, Product_NO, EnFtrSubacc) = saved_;
    }

    // Accepted orders are filed in the account under number, date and a fixed ending, such as
    // A0001;20240305;C. Null means the account holds no such accepted order, and tests use that as
    // a result.
    TXOdr* Ok(const QString& ackNo) const { return acc->OkXOdrs->FindXOdr(ackNo + QStringLiteral(";20240305;C")); }

    ScopedProgramState state_;
    RecordingViews views;
    // Held by pointer so that TearDown can end it early; it is given the address of views, which
    // is declared above it.
    std::unique_ptr<TXmlReports> reports = std::make_unique<TXmlReports>(&views);
    TXAcc* acc = nullptr;
    TFtr* ftr = nullptr;
    TFtr* ftr2 = nullptr;
    std::tuple<bool, int, bool> saved_;
};

TEST_F(XmlReports, NewOrderReportCreatesTheOrderOnce)
{
    reports->ProcNewXOdr(Report());
    TXOdr* o = Ok("A0001");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Status(), osOK);
    EXPECT_EQ(o->Qty(), 3);
    EXPECT_EQ(o->QtyXLeft(), 3);
    // The part of net_seqno that follows the 24 characters of prefix.
    EXPECT_EQ(o->OdrSeqNo(), QStringLiteral("00000001"));
    EXPECT_EQ(o->XAcc(), acc);
    EXPECT_EQ(o->Quote(), ftr) << "the listed future";
    // One report files the order in three places: the account's accepted orders, the display list
    // and the book of accepted orders.
    EXPECT_TRUE(XOdrBooks().XOdrsDisp.FindXOdr(o));
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 1);
}

TEST_F(XmlReports, RepeatedFrameIsDroppedAndDistinctStatusesBothApply)
{
    reports->ProcNewXOdr(Report());
    TXOdr* o = Ok("A0001");
    ASSERT_NE(o, nullptr);
    const QString notice = Report({{"exectype", "I"}, {"statuscode", "T48"}, {"price", "16400"}});
    reports->ProcNewXOdr(notice);
    EXPECT_EQ(o->BPrice(), Currency(16400));
    // A price set by hand acts as a marker: applying the notice a second time would bring back
    // 16400.
    o->SetBPrice(Currency(1));
    reports->ProcNewXOdr(notice);
    EXPECT_EQ(o->BPrice(), Currency(1)) << "the repeat must be dropped";
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("過濾電文為Pemlo重送")));

    // Another status code is another key.
    reports->ProcNewXOdr(Report({{"exectype", "I"}, {"statuscode", "T47"}}));
    EXPECT_EQ(o->ErrCode(), QStringLiteral("T47"));
}

TEST_F(XmlReports, FillBeforeItsOrderWaitsAndIsAppliedOnce)
{
    reports->ProcNewXOdr(Fill("1", "1"));
    reports->ProcNewXOdr(Fill("2", "1"));
    EXPECT_EQ(Ok("A0001"), nullptr);
    // Fills that come before their order are kept under its order number until a report makes the
    // order known.
    EXPECT_EQ(reports->ParkedCount(QStringLiteral("A0001")), 2) << "every waiting fill of the order is kept";

    reports->ProcNewXOdr(Report());
    TXOdr* o = Ok("A0001");
    ASSERT_NE(o, nullptr);
    // The new-order report applies both waiting fills and empties the store, so neither can be
    // applied a second time.
    EXPECT_EQ(reports->ParkedTotal(), 0);
    EXPECT_EQ(o->QtyDealed(), 2);
    EXPECT_EQ(o->XMats->count(), 2);

    // The gateway sends a fill again: applied already.
    reports->ProcNewXOdr(Fill("1", "1"));
    EXPECT_EQ(o->QtyDealed(), 2);
    EXPECT_EQ(views.fills.size(), 2);
}

TEST_F(XmlReports, WaitingFillOfASentOrderIsAppliedWhenItsReportFindsIt)
{
    // The client's own order: its new-order report finds it in the sent book.
    auto made = TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("00000001"), acc, bsBuy, ftr, 3,
                                       Currency(16500), false, mtLimit, olROD);
    // OdrStore takes over the order; the plain pointer stays good for comparing later.
    TXOdr* sent = OdrStore().Add(std::move(made));
    // The order carries sequence number 00000001, the same as the default report, and that ties
    // the report to it.
    XOdrBooks().XOdrsSent.AddXOdr(sent);

    reports->ProcNewXOdr(Fill("1", "2"));
    // The sent order is not touched yet: the fill waits for the order's own report.
    EXPECT_EQ(sent->QtyDealed(), 0);
    reports->ProcNewXOdr(Report());
    // The same object moves from the sent book to the accepted orders; no second one is made.
    EXPECT_EQ(Ok("A0001"), sent);
    EXPECT_EQ(sent->QtyDealed(), 2);
    EXPECT_EQ(sent->QtyXLeft(), 1);
    EXPECT_EQ(XOdrBooks().XOdrsSent.Count(), 0);
}

TEST_F(XmlReports, AcceptedReductionRecordsOneChangeFromWorkingToLeaves)
{
    struct Case {
        const char* leaves;
        int changes;
        int before;
        int after;
        int left;
    };
    // Each order has 10 lots of which 3 are dealt, so 7 are working. Leaves of 4 record one change
    // from 7 to 4. Leaves of 7 change nothing, and leaves of 9 would raise the quantity, so they
    // are ignored and 7 remain.
    const Case cases[] = {
        {"4", 1, 7, 4, 4},
        {"7", 0, 0, 0, 7},
        {"9", 0, 0, 0, 7},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaves);
        // A number of its own gives each case a fresh order, so no case sees the fills or changes
        // of another.
        const QString ack = QStringLiteral("B000") + QString::number(++n);
        reports->ProcNewXOdr(Report({{"ordno", ack}, {"qty", "10"}}));
        TXOdr* o = Ok(ack);
        ASSERT_NE(o, nullptr);
        reports->ProcNewXOdr(Fill("1", "3", {{"ordno", ack}}));
        ASSERT_EQ(o->QtyDealed(), 3);
        reports->ProcNewXOdr(Report(
            {{"ordno", ack}, {"exectype", "5"}, {"qty", "10"}, {"leavesqty", c.leaves}, {"transacttime", "100000"}}));
        ASSERT_EQ(o->XChgs->count(), c.changes);
        if (c.changes) {
            EXPECT_EQ(o->XChgs->GetXChg(0)->Before(), c.before);
            EXPECT_EQ(o->XChgs->GetXChg(0)->After(), c.after);
        }
        EXPECT_EQ(o->QtyXLeft(), c.left);
    }
}

TEST_F(XmlReports, CancelReplacesEarlierChanges)
{
    reports->ProcNewXOdr(Report({{"qty", "10"}}));
    TXOdr* o = Ok("A0001");
    ASSERT_NE(o, nullptr);
    // Records a change from 10 to 6, which the cancel below has to replace.
    reports->ProcNewXOdr(Report({{"exectype", "5"}, {"qty", "10"}, {"leavesqty", "6"}, {"transacttime", "100000"}}));
    reports->ProcNewXOdr(Report({{"exectype", "4"}, {"qty", "10"}, {"leavesqty", "0"}, {"transacttime", "100100"}}));
    ASSERT_EQ(o->XChgs->count(), 1);
    // The single change left runs from the full 10 to 0, not from the 6 that the reduction had
    // left.
    EXPECT_EQ(o->XChgs->GetXChg(0)->Before(), 10);
    EXPECT_EQ(o->XChgs->GetXChg(0)->After(), 0);
    EXPECT_EQ(o->QtyXLeft(), 0);
    EXPECT_EQ(o->Status(), osCanceled);
}

TEST_F(XmlReports, TwoLegFillFilesBothLegsWithTheirPrices)
{
    // The order as a whole is a buy, while its legs are a sell of 202403 and a buy of 202404.
    const Attrs spread{{"ordno", "S0001"}, {"system_type", "21"}, {"ftrid2", "FITX"}, {"ftrmth2", "202404"},
                       {"bs", "B"},        {"bs1", "S"},          {"bs2", "B"},       {"sym", "FITX03/04"}};
    reports->ProcNewXOdr(Report(spread));
    TXOdr* o = Ok("S0001");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->XOdrType(), xotF2);
    Attrs fill = spread;
    // The legs take their prices from these two attributes, not from the lastpx of 16501 that Fill
    // sets.
    fill.insert({{"leg_px1", "16500"}, {"leg_px2", "16530"}});
    reports->ProcNewXOdr(Fill("7", "2", fill));
    ASSERT_EQ(o->XMats->count(), 2);
    QMap<QString, TXMat*> byLeg;
    // Sorted by ND2, which carries the leg number, so the checks do not depend on the order in
    // which the legs were filed.
    for (qsizetype i = 0; i < o->XMats->count(); ++i) byLeg[o->XMats->GetXMat(i)->ND2()] = o->XMats->GetXMat(i);
    ASSERT_TRUE(byLeg.contains("1") && byLeg.contains("2"));
    EXPECT_EQ(byLeg["1"]->Price(), Currency(16500));
    EXPECT_EQ(byLeg["1"]->BS(), bsSell);
    EXPECT_EQ(byLeg["2"]->Price(), Currency(16530));
    EXPECT_EQ(byLeg["2"]->BS(), bsBuy);
    EXPECT_EQ(views.fills.size(), 1) << "the first leg is handed on";

    // A two-leg fill without its leg prices changes nothing.
    reports->ProcNewXOdr(Fill("8", "1", spread));
    EXPECT_EQ(o->XMats->count(), 2);
}

TEST_F(XmlReports, ConversionErrorLeavesTheKeyForTheResend)
{
    const QString bad = Report({{"qty", "x"}});
    reports->ProcNewXOdr(bad);
    EXPECT_EQ(Ok("A0001"), nullptr);
    // The key must not be kept after a failure. The corrected report has the same key and would
    // otherwise be dropped as a repeat.
    EXPECT_FALSE(reports->HasAckKey(TXmlReports::DupKey(bad)));
    // The same report with a readable quantity (qty is not part of the key).
    reports->ProcNewXOdr(Report({{"qty", "2"}}));
    ASSERT_NE(Ok("A0001"), nullptr);
    EXPECT_EQ(Ok("A0001")->Qty(), 2);

    // The client's own order is left as it was, still waiting in the sent book.
    auto made = TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("00000002"), acc, bsBuy, ftr, 3,
                                       Currency(16500), false, mtLimit, olROD);
    TXOdr* sent = OdrStore().Add(std::move(made));
    XOdrBooks().XOdrsSent.AddXOdr(sent);
    const Attrs second{{"ordno", "A0002"}, {"net_seqno", kPrefix.left(24) + "00000002"}};
    Attrs badSecond = second;
    // An empty value makes Report leave the attribute out, so this tests a missing quantity where
    // the first half tested an unreadable one.
    badSecond["qty"] = "";
    reports->ProcNewXOdr(Report(badSecond));
    EXPECT_TRUE(XOdrBooks().XOdrsSent.FindXOdr(sent));
    // The failure has to come before anything is changed: the order still has its first status and
    // its place in the sent book, and the good report can then find it there.
    EXPECT_EQ(sent->Status(), osNew);
    reports->ProcNewXOdr(Report(second));
    EXPECT_FALSE(XOdrBooks().XOdrsSent.FindXOdr(sent));
    EXPECT_EQ(Ok("A0002"), sent);
    EXPECT_EQ(sent->Status(), osOK);
}

TEST_F(XmlReports, ForcedResendFindsTheRefusedOrderWithTheNightSession)
{
    lates_Enabled = true;
    // Time the filter keeps everything: the reset time itself.
    ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2024, 3, 5) + EncodeTime(5, 30, 0, 0));
    // A refused order that may be forced is kept in XOdrsFail, where the forced report can look
    // for it.
    reports->ProcNewXOdr(Report({{"statuscode", "E12"}, {"errmsg", "no"}, {"canforce", "Y"}}));
    ASSERT_EQ(XOdrBooks().XOdrsFail.Count(), 1);
    TXOdr* refused = XOdrBooks().XOdrsFail.GetXOdr(0);
    EXPECT_EQ(refused->Status(), osErr);
    EXPECT_EQ(refused->ErrMsg, QStringLiteral("錯誤(E12):no"));

    // The forced report must turn the refused order into an accepted one and clear its error text,
    // rather than create another order.
    reports->ProcNewXOdr(Report({{"force", "Y"}, {"orgtranstime", "093020"}}));
    EXPECT_EQ(refused->Status(), osOK);
    EXPECT_TRUE(refused->ErrMsg.isEmpty());
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 1);
    EXPECT_EQ(OdrStore().XOdrCount(), 1) << "no second order from the forced report";
}

TEST_F(XmlReports, ForcedResendKeepsTheRefusedEntryInTheDaySession)
{
    // Here lates_Enabled is not switched on, which is what sets this test apart from the one
    // before.
    reports->ProcNewXOdr(Report({{"statuscode", "E12"}, {"errmsg", "no"}, {"canforce", "Y"}}));
    ASSERT_EQ(XOdrBooks().XOdrsFail.Count(), 1);
    TXOdr* refused = XOdrBooks().XOdrsFail.GetXOdr(0);

    reports->ProcNewXOdr(Report({{"force", "Y"}, {"orgtranstime", "093020"}}));
    EXPECT_EQ(refused->Status(), osOK);
    EXPECT_TRUE(refused->ErrMsg.isEmpty());
    // The same object is now in both books, so code that walks XOdrsFail can meet an order whose
    // status is osOK.
    EXPECT_EQ(XOdrBooks().XOdrsOK.FindXOdr(refused->KeyOK()), refused);
    // The forced report accepts the order where it is; its refused entry stays.
    EXPECT_TRUE(XOdrBooks().XOdrsFail.Contains(refused));
    EXPECT_EQ(OdrStore().XOdrCount(), 1);
}

TEST_F(XmlReports, RefusalGoesToTheErrorListWithItsNumber)
{
    struct Case {
        const char* ordno;
        const char* shown;
    };
    // The number is put in front of the message for C0001 but left out for 12.
    const Case cases[] = {{"C0001", "委託書號(C0001)錯誤(E1):bad"}, {"12", "錯誤(E1):bad"}};
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        // The client's order, refused by its new-order report.
        auto made = TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("0000009") + QString::number(n), acc,
                                           bsBuy, ftr, 1, Currency(16500), false, mtLimit, olROD);
        TXOdr* sent = OdrStore().Add(std::move(made));
        XOdrBooks().XOdrsSent.AddXOdr(sent);
        // Cleared in each round, so that exactly one error per refusal can be required.
        DefaultSink().clear();
        reports->ProcNewXOdr(Report({{"ordno", c.ordno},
                                     {"statuscode", "E1"},
                                     {"errmsg", "bad"},
                                     {"net_seqno", kPrefix.left(24) + "0000009" + QString::number(n)}}));
        EXPECT_EQ(sent->Status(), osErr);
        ASSERT_EQ(DefaultSink().errors().size(), 1);
        EXPECT_EQ(DefaultSink().errors().first().trimmed(), QString::fromUtf8(c.shown).trimmed());
    }
}

TEST_F(XmlReports, LateSessionFilter)
{
    lates_Enabled = true;
    struct Case {
        int h, n;
        const char* billdate;
        const char* apcode;
        bool kept;
    };
    // All clock times are on 5 March. At 8:00 the trading day is the 5th, so a billdate of the 4th
    // is dropped. At 4:00, before the reset at 5:30, it is still the 4th: the 3rd is dropped and
    // the 4th is kept.
    const Case cases[] = {
        {8, 0, "20240304", "1", false},                                 // previous day
        {8, 0, "20240305", "6", false},                                 // after-hours of today
        {8, 0, "20240305", "1", true},  {5, 30, "20240304", "1", true}, // at the reset time nothing is dropped
        {4, 0, "20240303", "1", false}, // before the reset: the day before yesterday's trading day
        {4, 0, "20240304", "1", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // Replaces the clock for this round only; it ends with the loop body.
        ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2024, 3, 5) + EncodeTime(c.h, c.n, 0, 0));
        const QString ack = QStringLiteral("L000") + QString::number(++n);
        reports->ProcNewXOdr(Report({{"ordno", ack}, {"billdate", c.billdate}, {"apcode", c.apcode}}));
        const bool found = XOdrBooks().XOdrsOK.FindXOdrByAckNo(ack) != nullptr;
        EXPECT_EQ(found, c.kept);
    }
}

TEST_F(XmlReports, OptionAndUnknownKindOrders)
{
    // The option has to be listed with the same product, strike, month and call side as the report
    // names; the month comes from the default frame.
    OptList->AddOpt(std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(16500), cpCall, QStringLiteral("202403")));
    reports->ProcNewXOdr(Report({{"ordno", "O0001"},
                                 {"system_type", "10"},
                                 {"ftrid1", "TXO"},
                                 {"ftrprc1", "16500"},
                                 {"callput1", "C"},
                                 {"ordtype", "M"}}));
    TXOdr* o = Ok("O0001");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->XOdrType(), xotO);
    EXPECT_EQ(o->Id(), QStringLiteral("TXO"));
    EXPECT_EQ(o->MktPriceType(), mtMktPrice);

    // An unknown system_type creates nothing: the order is neither accepted nor filed as refused.
    reports->ProcNewXOdr(Report({{"ordno", "U0001"}, {"system_type", "99"}}));
    EXPECT_EQ(XOdrBooks().XOdrsOK.FindXOdrByAckNo(QStringLiteral("U0001")), nullptr);
    EXPECT_EQ(XOdrBooks().XOdrsFail.Count(), 0);
}

TEST_F(XmlReports, PriceChangeAndRefusedChange)
{
    reports->ProcNewXOdr(Report());
    TXOdr* o = Ok("A0001");
    ASSERT_NE(o, nullptr);
    reports->ProcNewXOdr(Report(
        {{"exectype", "M"}, {"price", "16420"}, {"ordtype", "L"}, {"ordflag", "I"}, {"transacttime", "094000"}}));
    EXPECT_EQ(o->Price(), Currency(16420));
    EXPECT_EQ(o->OdrLimit(), olIOC);
    EXPECT_EQ(o->OdrLimit_Str(), QStringLiteral("IOC"));

    DefaultSink().clear();
    reports->ProcNewXOdr(Report({{"exectype", "4"}, {"statuscode", "T10"}, {"errmsg", "x"}}));
    reports->ProcNewXOdr(Report({{"exectype", "5"}, {"statuscode", "E9"}, {"errmsg", "y"}}));
    // Just one of the two refusals reaches the error list. The refused cancel with T10 is not
    // shown there, while the refused reduction with E9 is, with the order number in front.
    EXPECT_EQ(DefaultSink().errors(), QStringList{QStringLiteral("委託書號(A0001)改量失敗:錯誤(E9):y")});
    // A refused change must leave the working quantity as it was.
    EXPECT_EQ(o->QtyXLeft(), 3);
}

} // namespace

namespace {

TEST_F(XmlReports, NewOrderReportWithoutSequenceNumberFindsTheHeldOrder)
{
    reports->ProcNewXOdr(Report());
    TXOdr* o = Ok("A0001");
    ASSERT_NE(o, nullptr);
    // Nothing follows the prefix here, so the order has to be recognised by other attributes, such
    // as its unchanged order number. It then takes over the new quantity instead of being created
    // again.
    reports->ProcNewXOdr(Report({{"net_seqno", kPrefix.left(24)}, {"orgtranstime", "093016"}, {"qty", "5"}}));
    EXPECT_EQ(OdrStore().XOdrCount(), 1);
    EXPECT_EQ(o->Qty(), 5);
    EXPECT_EQ(o->QtyXLeft(), 5);
}

TEST_F(XmlReports, IocFillEndsTheRestAfterTheFill)
{
    reports->ProcNewXOdr(Report({{"ordflag", "I"}}));
    TXOdr* o = Ok("A0001");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->OdrLimit(), olIOC);
    reports->ProcNewXOdr(Fill("1", "1"));
    EXPECT_EQ(o->QtyDealed(), 1);
    // Of 3 lots 1 is dealt, and an IOC order may not keep the other 2 working, so they are
    // cancelled at once.
    EXPECT_EQ(o->QtyCanceled(), 2);
    EXPECT_EQ(o->QtyXLeft(), 0);
    ASSERT_EQ(o->XChgs->count(), 1);
    // Before is 2 and not 3, which shows that the fill is booked before the rest is ended.
    EXPECT_EQ(o->XChgs->GetXChg(0)->Before(), 2);
    // The order ends as osAllDealed although 2 of its lots were cancelled.
    EXPECT_EQ(o->Status(), osAllDealed);
}

TEST_F(XmlReports, EventOfAnUnheldOrderCreatesItAndAppliesTheFill)
{
    // With exectype 6 the report creates the order it names, unlike a plain fill, which waits. The
    // fill of 2 is then taken off the 4 ordered.
    reports->ProcNewXOdr(Fill("3", "2", {{"exectype", "6"}, {"ordno", "E0001"}, {"qty", "4"}}));
    TXOdr* o = Ok("E0001");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Qty(), 4);
    EXPECT_EQ(o->QtyDealed(), 2);
    EXPECT_EQ(o->QtyXLeft(), 2);

    // Without a fill quantity the event only makes the order known.
    reports->ProcNewXOdr(Fill("4", "0", {{"exectype", "6"}, {"ordno", "E0002"}}));
    ASSERT_NE(Ok("E0002"), nullptr);
    EXPECT_EQ(Ok("E0002")->QtyDealed(), 0);
}

TEST_F(XmlReports, ReportOfAnAccountNotYetKnownIsHandledOnItsResend)
{
    const QString frame = Report({{"acno", "7654321"}});
    reports->ProcNewXOdr(frame);
    // The account is not listed yet, so no order is made. The frame's key must not stay behind
    // either, as the very same text is sent again below.
    EXPECT_EQ(OdrStore().XOdrCount(), 0);
    auto* later = new TXAcc();
    later->BranchID = FtrBranchId;
    later->AccNo = QStringLiteral("7654321");
    later->AccNo6 = QStringLiteral("765432");
    XAccList()->AddXAcc(later);
    reports->ProcNewXOdr(frame);
    // Looked up in the new account, since Ok searches only the fixture's own, and by the bare
    // order number instead of the dated key.
    EXPECT_NE(later->OkXOdrs->FindXOdr(QStringLiteral("A0001")), nullptr);
}

TEST_F(XmlReports, NoticeOfAnUnheldOrderOnlyLogs)
{
    // This is a new-order report by its exectype, but status T48 makes it a notice: it may change
    // a held order and must not create one.
    reports->ProcNewXOdr(Report({{"ordno", "N0001"}, {"statuscode", "T48"}, {"price", "1"}}));
    EXPECT_EQ(OdrStore().XOdrCount(), 0);
    EXPECT_EQ(views.updates, 0);
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("T48 AckNo :N0001")));
}

} // namespace

namespace {

TEST_F(XmlReports, FillKnownUnderAnotherReportIsNotAppliedAgain)
{
    reports->ProcNewXOdr(Report());
    TXOdr* o = Ok("A0001");
    ASSERT_NE(o, nullptr);
    reports->ProcNewXOdr(Fill("5", "1"));
    // The same fill reported again under another identifier of the gateway.
    reports->ProcNewXOdr(Fill("5", "1", {{"unino", "U2"}}));
    EXPECT_EQ(o->XMats->count(), 1);
    EXPECT_EQ(o->QtyDealed(), 1);
    // Another market sequence number is another fill.
    reports->ProcNewXOdr(Fill("6", "1"));
    EXPECT_EQ(o->QtyDealed(), 2);
}

} // namespace
