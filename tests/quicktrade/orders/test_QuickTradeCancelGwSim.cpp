// Orders and cancels from the quick-trade window over the proxy link to the
// gateway simulator: what reaches it (201, 202, 852, 102), and the orders
// and cancels reported back on the report streams.
#include <QLineEdit>
#include <QTemporaryDir>
#include "common/WenloIni.h"
#include "common/WenloXml.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/market/Contracts.h"
#include "model/market/QELDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "tests/support/quicktrade/QuickTradeGwSimKit.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/TypeQty.h"
#include "tests/support/quicktrade/GwSimRequests.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/LadderPress.h"

using namespace comutest;

namespace {

using gwsimreq::Requests;
using gwsimreq::TRequest;

// Each test runs the same path: start the simulator, wait until the contract's report stream has
// resumed, bind a window, place orders, and cancel or click through the window. What went out is
// read from the gateway's transcript, and what came back is read from the order objects and the
// account's lists. Orders are confirmed before they are cancelled, because the cancels are checked
// against orders already in the book. Replies arrive asynchronously, so expected results are
// polled with WaitUntil, and results that must not appear are checked after Settle.
class CancelOverGwSim : public QuickTradeOverGwSim {
protected:
    void SetUp() override
    {
        QuickTradeOverGwSim::SetUp();
        Settings(QString());
    }
    void CloseWindows() override
    {
        window.reset();
    }
    // One window exists at a time: a second call destroys the first, so a reference from an
    // earlier call must not be used afterwards.
    TfrmQuickTrade& Window(TOdrMkt market, TQuote* q)
    {
        window = NewBoundWindow(market, q);
        // The list holds raw pointers, so it is rebuilt whole to drop the window just destroyed.
        // The recording window stays in it to show that a window other than the cancelling one
        // hears of order changes.
        views.windows = {window.get(), &other};
        return *window;
    }
    TXOdr* Place(TQuote* q, TBS bs, int qty, int price) { return QuickTradeOverGwSim::Place(q, xacc, bs, qty, price); }
    // Parses the transcript afresh on each call and keeps its order, so it can be polled inside
    // WaitUntil and indexed by sending order.
    QList<TRequest> Sent(const QString& func) const
    {
        QList<TRequest> out;
        for (const TRequest& r : Requests(gateway->Transcript()))
            if (r.func == func) out << r;
        return out;
    }

    TRecordingQuickTrade other;
    std::unique_ptr<TfrmQuickTrade> window;
};

TEST_F(CancelOverGwSim, OnePriceCancelsGoOutAs202InBookOrderWithFreshNumbers)
{
    Start("");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade& w = Window(omFtr, ftr);
    ASSERT_EQ(w.Core().XAcc(), xacc);
    TXOdr* a = Place(ftr, bsBuy, 1, 17000);
    TXOdr* b = Place(ftr, bsBuy, 2, 17000);
    TXOdr* c = Place(ftr, bsBuy, 1, 17001);
    for (TXOdr* o : {a, b, c}) ASSERT_NE(o, nullptr);
    // Status and list membership must both hold for all three orders; otherwise the cancel would
    // race with the confirmations.
    ASSERT_TRUE(WaitUntil([&] {
        for (TXOdr* o : {a, b, c})
            if (o->Status() != osOK || !xacc->OkXOdrs->Contains(o)) return false;
        return true;
    })) << sink.lines().join('\n').toStdString();

    QTView(w).CancelXOdrs(bsBuy, Currency(17000));
    // Checked straight after the call, without waiting: both orders at 17000 are marked as sent,
    // while the one at 17001 is not.
    EXPECT_NE(a->CancelDelay().SentAt(), 0);
    EXPECT_NE(b->CancelDelay().SentAt(), 0);
    EXPECT_EQ(c->CancelDelay().SentAt(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Sent(QStringLiteral("202")).size() == 2; }));
    const QList<TRequest> cancels = Sent(QStringLiteral("202"));
    // Book order, each the whole rest ("0000"), each with a number of its own.
    EXPECT_EQ(QString::fromLatin1(cancels[0].Body().mid(0, 10)).trimmed(), a->AckNo().trimmed());
    EXPECT_EQ(QString::fromLatin1(cancels[1].Body().mid(0, 10)).trimmed(), b->AckNo().trimmed());
    for (const TRequest& r : cancels) {
        // The acknowledgement number fills offsets 0 to 9 and the quantity offsets 11 to 14;
        // offset 10 is not checked.
        EXPECT_EQ(r.Body().mid(11, 4), "0000");
        for (TXOdr* o : {a, b, c}) EXPECT_NE(r.reqNo, o->OdrSeqNo());
    }
    EXPECT_NE(cancels[0].reqNo, cancels[1].reqNo);
    EXPECT_TRUE(other.calls.contains(QStringLiteral("XOdrChange")));
    // The stream reports them cancelled; the other price keeps working.
    ASSERT_TRUE(WaitUntil([&] { return a->QtyXLeft() == 0 && b->QtyXLeft() == 0; }))
        << gateway->Lines().join('\n').toStdString();
    // Gives a stray third cancel time to show up before the counts are checked.
    Settle(300);
    EXPECT_EQ(c->QtyXLeft(), 1);
    EXPECT_EQ(Sent(QStringLiteral("202")).size(), 2);
}

TEST_F(CancelOverGwSim, AForeignFutureGoesOutAs852AndAStockAs102)
{
    Start("");
    ASSERT_TRUE(Resumed("EXFTR", 0));
    TfrmQuickTrade& ex = Window(omExFtr, exFtr);
    ASSERT_EQ(ex.Core().XAcc(), xacc);
    TXOdr* foreign = Place(exFtr, bsSell, 2, 500);
    ASSERT_NE(foreign, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return foreign->Status() == osOK && xacc->OkXOdrs->Contains(foreign); }))
        << sink.lines().join('\n').toStdString();
    QTView(ex).CancelXOdrs(bsSell, Currency(500));
    ASSERT_TRUE(WaitUntil([&] { return Sent(QStringLiteral("852")).size() == 1; }));
    EXPECT_TRUE(Sent(QStringLiteral("202")).isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return foreign->QtyXLeft() == 0; }));

    // This replaces the foreign futures window, so ex is dangling from here on.
    TfrmQuickTrade& s = Window(omStk, stk);
    ASSERT_EQ(s.Core().Acc(), acc);
    auto* odr = static_cast<TOdr*>(Go(stk, acc, 3));
    ASSERT_NE(odr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return odr->Status() == osOK && acc->OkOdrs->Contains(odr); }));
    QTView(s).CancelOdrs(bsBuy, Cur("500"));
    ASSERT_TRUE(WaitUntil([&] { return Sent(QStringLiteral("102")).size() == 1; }));
    // The quantity of 3 passed to Go comes back as cancelled, leaving nothing open.
    ASSERT_TRUE(WaitUntil([&] { return odr->QtyCanceled() == 3; }));
    EXPECT_EQ(odr->QtyLeft(), 0);
}

TEST_F(CancelOverGwSim, WithNoSequenceNumberLeftNothingReachesTheGateway)
{
    Start("");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade& w = Window(omFtr, ftr);
    TXOdr* a = Place(ftr, bsBuy, 1, 17000);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return a->Status() == osOK && xacc->OkXOdrs->Contains(a); }));
    // Emptied only after the order is confirmed, since the order itself needed a number.
    comu.OdrSeqNoList.clear();
    sink.clear();
    QTView(w).CancelXOdrs(bsBuy, Currency(17000));
    EXPECT_FALSE(QTView(w).CancelAllXOdrs(bsBuy, false));
    Settle(300);
    EXPECT_TRUE(Sent(QStringLiteral("202")).isEmpty());
    // One working order and two cancel attempts give exactly two errors; the sink was cleared
    // beforehand so that earlier lines do not count.
    EXPECT_EQ(sink.errors(), QStringList(2, kNoOdrSeqNoText));
    EXPECT_EQ(a->QtyXLeft(), 1);
}

using OrderOverGwSim = CancelOverGwSim;

TEST_F(OrderOverGwSim, ABuyClickReachesTheGatewayAsOne201OfItsQuantityAtTheRowsPrice)
{
    Start("");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade& w = Window(omFtr, ftr);
    TypeQty(w, QStringLiteral("2"));
    const TQuickTradeCore& core = w.Core();
    const int row = core.RowOfIndex(core.GetPriceIdx(Currency(16005)));
    // Stops the test if the price has no ladder row, before the press lands elsewhere.
    ASSERT_GE(row, kFirstRungRow);
    PressLadderCell(w, lcBidQty, row);
    ASSERT_TRUE(WaitUntil([&] { return Sent(QStringLiteral("201")).size() == 1; }));
    const TRequest r = Sent(QStringLiteral("201")).at(0);
    EXPECT_EQ(r.Body().mid(43, 4).trimmed().toInt(), 2);
    ASSERT_TRUE(WaitUntil([&] { return xacc->OkXOdrs->Count() == 1; }));
    const TXOdr* o = xacc->OkXOdrs->GetXOdr(0);
    // The shared number ties the request on the wire to the order in the list.
    EXPECT_EQ(o->OdrSeqNo(), r.reqNo);
    EXPECT_EQ(o->Price(), Currency(16005));
    EXPECT_EQ(o->Qty(), 2);
    EXPECT_EQ(o->BS(), bsBuy);
    // The window's identity travels in xGUID, while GUID stays empty for this order.
    EXPECT_EQ(o->xGUID(), core.GUID());
    EXPECT_TRUE(o->GUID().isEmpty());
    // A duplicate order from the single press would surface during this wait.
    Settle(300);
    EXPECT_EQ(Sent(QStringLiteral("201")).size(), 1);
}

} // namespace
