// Working orders dragged to another price row of the quick-trade ladder,
// over the proxy link to the gateway simulator: a future's change goes as
// 205, a foreign future's as 853, a stock's as a 102 and then a new 101 at
// the price; the report streams bring the new prices back.
#include <QRegularExpression>
#include <QTemporaryDir>
#include "common/WenloIni.h"
#include "common/WenloXml.h"
#include "model/market/Contracts.h"
#include "model/market/QELDefs.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "tests/support/quicktrade/QuickTradeGwSimKit.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"

using namespace comutest;

namespace {

// The function numbers of the requests the simulator received, in order.
QStringList Funcs(const QByteArray& transcript)
{
    QStringList out;
    qsizetype at = 0;
    // Each request is read as the bytes between a 0x02 and the next 0x03. A frame whose 0x03 has
    // not arrived yet ends the scan, so a half-received request is not counted.
    while ((at = transcript.indexOf('\x02', at)) >= 0) {
        const qsizetype end = transcript.indexOf('\x03', at + 1);
        if (end < 0) break;
        const QByteArray p = transcript.mid(at + 1, end - at - 1);
        at = end + 1;
        // Two request forms share the transcript. XML carries its number in gate_func; the
        // fixed-width form has it as three characters from offset 48. A fixed frame under 62 bytes
        // adds nothing to the list.
        if (p.startsWith('<')) out << GetXmlAttr(QString::fromLatin1(p), QStringLiteral("gate_func"));
        else if (p.size() >= 62) out << QString::fromLatin1(p.mid(48, 3));
    }
    return out;
}

// Holds one ladder window at a time. Window() has to run before Row() and Drag(), which read
// window without a null check.
class DragOverGwSim : public QuickTradeOverGwSim {
protected:
    void SetUp() override
    {
        QuickTradeOverGwSim::SetUp();
        exFtr->TKPNT = Currency(1);
        // The band of 400 to 600 takes in both prices the foreign future's test drags between, 500
        // and 503.
        exFtr->SetRefPrice(Currency(500));
        exFtr->SetCeilPrice(Currency(600));
        exFtr->SetFloorPrice(Currency(400));
        Settings(QString());
    }
    void CloseWindows() override
    {
        window.reset();
    }
    TfrmQuickTrade& Window(TOdrMkt market, TQuote* q)
    {
        window = NewBoundWindow(market, q);
        // The list keeps a plain pointer while window owns the form, so it is set again each time
        // window is replaced, which destroys the previous form.
        views.windows = {window.get()};
        return *window;
    }
    // Hides the base's longer Place and always sells on xacc, which is why the futures tests drag
    // the lcSellOdr column.
    TXOdr* Place(TQuote* q, int qty, int price) { return QuickTradeOverGwSim::Place(q, xacc, bsSell, qty, price); }
    int Row(int price) const
    {
        const TQuickTradeCore& c = window->Core();
        return c.RowOfIndex(c.GetPriceIdx(Currency(price)));
    }
    // The person drags the column's orders from one price to another.
    void Drag(int col, int from, int to)
    {
        // A price without a rung stops the drag here, but ASSERT leaves only this function: the
        // calling test runs on and fails at its next wait.
        const int fromRow = Row(from);
        const int toRow = Row(to);
        ASSERT_GE(fromRow, kFirstRungRow);
        ASSERT_GE(toRow, kFirstRungRow);
        // No mouse events are sent. Mark sets the starting cell, then the drop handler is called
        // directly with the centre of the target cell, in the grid's viewport coordinates.
        QTView(window).Drag().Mark(col, fromRow);
        QTView(window).Drag().gridXDragDrop(QTView(window).gridX(),
                              QTView(window).gridX()->visualRect(window->Core().gridX().index(toRow, col)).center());
    }
    qsizetype Count(const QString& func) const { return Funcs(gateway->Transcript()).count(func); }

    std::unique_ptr<TfrmQuickTrade> window;
};

TEST_F(DragOverGwSim, AFuturesDragChangesEachOrderAs205AndTheNewPriceComesBack)
{
    Start("");
    ASSERT_TRUE(Resumed("FTR", 0));
    Window(omFtr, ftr);
    TXOdr* a = Place(ftr, 1, 16005);
    TXOdr* b = Place(ftr, 2, 16005);
    TXOdr* other = Place(ftr, 1, 16004);
    for (TXOdr* o : {a, b, other}) ASSERT_NE(o, nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        for (TXOdr* o : {a, b, other})
            if (o->Status() != osOK || !xacc->OkXOdrs->Contains(o)) return false;
        return true;
    })) << sink.lines().join('\n').toStdString();

    // Two orders rest at 16005 and one at 16004, so this drag should send two 205s and leave the
    // third order alone.
    Drag(lcSellOdr, 16005, 16006);
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 205"), 2)) << gateway->Lines().join('\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return a->Price() == Currency(16006) && b->Price() == Currency(16006); }))
        << sink.lines().join('\n').toStdString();
    // The wait above ends at the second 205. This pause gives an unwanted third one time to arrive
    // before the count is taken.
    Settle(300);
    EXPECT_EQ(Count(QStringLiteral("205")), 2);
    EXPECT_EQ(other->Price(), Currency(16004));
    EXPECT_EQ(a->QtyXLeft(), 1);
    EXPECT_EQ(b->QtyXLeft(), 2);
}

TEST_F(DragOverGwSim, AForeignFutureGoesAs853)
{
    Start("");
    ASSERT_TRUE(Resumed("EXFTR", 0));
    Window(omExFtr, exFtr);
    // The orders are placed on xacc, so the window must have taken that account itself.
    ASSERT_EQ(window->Core().XAcc(), xacc);
    TXOdr* o = Place(exFtr, 2, 500);
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return o->Status() == osOK && xacc->OkXOdrs->Contains(o); }))
        << sink.lines().join('\n').toStdString();
    Drag(lcSellOdr, 500, 503);
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 853"))) << gateway->Lines().join('\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return o->Price() == Currency(503); })) << sink.lines().join('\n').toStdString();
    EXPECT_EQ(Count(QStringLiteral("205")), 0);
}

TEST_F(DragOverGwSim, AStockDragCancelsAndOrdersTheRestAgainAtTheNewPrice)
{
    Start("");
    ASSERT_TRUE(Resumed("STK", 0));
    Window(omStk, stk);
    ASSERT_EQ(window->Core().Acc(), acc);
    auto* odr = static_cast<TOdr*>(Go(stk, acc, 3));
    ASSERT_NE(odr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return odr->Status() == osOK && acc->OkOdrs->Contains(odr); }))
        << sink.lines().join('\n').toStdString();
    Drag(lcBuyOdr, 500, 499);
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 102"))) << gateway->Lines().join('\n').toStdString();
    // The old order has to be fully cancelled before its replacement is looked for.
    ASSERT_TRUE(WaitUntil([&] { return odr->QtyLeft() == 0; }));
    // The rest goes again as a new order at the dropped price.
    TOdr* again = nullptr;
    // The replacement is a separate object, so every poll searches the account's list again, by
    // price and skipping the original.
    ASSERT_TRUE(WaitUntil([&] {
        for (qsizetype i = 0; i < acc->OkOdrs->Count(); ++i)
            if (TOdr* o = acc->OkOdrs->GetOdr(i); o != odr && o->Price() == Currency(499)) again = o;
        return again != nullptr;
    })) << sink.lines().join('\n').toStdString();
    // Nothing was dealt, so the rest is the whole 3 lots.
    EXPECT_EQ(again->Qty(), 3);
    EXPECT_EQ(again->BS(), bsBuy);
    // Only 101 and 102 are kept, so other requests cannot disturb the check that the cancel went
    // out between the two orders.
    const QStringList funcs = Funcs(gateway->Transcript());
    EXPECT_EQ(funcs.filter(QRegularExpression(QStringLiteral("^10[12]$"))),
              QStringList({"101", "102", "101"}));
    EXPECT_FALSE(odr->ChangingPrice);
}

} // namespace
