// A futures window's own-order columns fed by the gateway simulator's
// report stream: the orders' acknowledgements and fills come back through
// the order worker and the order events to the registered window.
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include "common/WenloIni.h"
#include "model/market/Contracts.h"
#include "model/market/QELDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "tests/support/quicktrade/QuickTradeGwSimKit.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"

using namespace comutest;

namespace {

class OwnOrdersFromReports : public QuickTradeOverGwSim {
protected:
    void SetUp() override
    {
        QuickTradeOverGwSim::SetUp();
        accB = NewXAcc("0007777", QStringLiteral("黃小玲"));
        Settings(QStringLiteral("EnQtyDealed=1\n"));
    }
    void CloseWindows() override
    {
        window.reset();
    }
    QString Cell(int col, int price) const
    {
        const TQuickTradeCore& c = window->Core();
        return c.gridX().Cells(col, c.RowOfIndex(c.GetPriceIdx(Currency(price))));
    }
    QString Total(int col) const { return window->Core().gridX().Cells(col, kSubtotalRow); }

    TXAcc* accB = nullptr;
    std::unique_ptr<TfrmQuickTrade> window;
};

TEST_F(OwnOrdersFromReports, OnlyTheAccountsOrdersOfTheProductDayAndSessionShow)
{
    Start("201 x1 fill=1\n201 x5\n201 x1 fill=all\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    window = std::make_unique<TfrmQuickTrade>(omFtr);
    QTView(window).SetcbxAccs(omFtr);
    window->SetXAcc(xacc);
    QTView(window).Core().WriteQuote(ftr);
    ASSERT_EQ(window->Core().XAcc(), xacc);
    views.windows << window.get();

    TXOdr* partly = Place(ftr, xacc, bsBuy, 3, 16000);
    TXOdr* sell = Place(ftr, xacc, bsSell, 2, 16005);
    TXOdr* option = Place(opt, xacc, bsBuy, 1, 100);
    TXOdr* otherAcc = Place(ftr, accB, bsBuy, 4, 16000);
    TXOdr* yesterday = Place(ftr, xacc, bsBuy, 5, 15998);
    TXOdr* nightSession = Place(ftr, xacc, bsBuy, 6, 15997);
    for (TXOdr* o : {partly, sell, option, otherAcc, yesterday, nightSession}) ASSERT_NE(o, nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        for (TXOdr* o : {sell, option, otherAcc, yesterday, nightSession})
            if (o->Status() != osOK) return false;
        return partly->QtyDealed() == 1;
    })) << sink.lines().join('\n').toStdString();
    // The events drew them, each at its price, nothing of account B.
    const auto drawn = [&] {
        return QStringList{Cell(lcBuyOdr, 16000), Cell(lcSellOdr, 16005), Cell(lcBuyOdr, 15998), Cell(lcBuyOdr, 15997)};
    };
    const QStringList expected{"2(1)", "2", "5", "6"};
    ASSERT_TRUE(WaitUntil([&] { return drawn() == expected; })) << drawn().join(u',').toStdString();

    // An order of an earlier trading day and one of the other session never show.
    const QDate day = QDate::fromString(yesterday->SettleDate(), QStringLiteral("yyyyMMdd"));
    ASSERT_TRUE(day.isValid()) << yesterday->SettleDate().toStdString();
    yesterday->SetSettleDate(day.addDays(-1).toString(QStringLiteral("yyyyMMdd")));
    nightSession->SetDNTrading(nightSession->DNTrading() == QStringLiteral("P") ? QStringLiteral("R")
                                                                                : QStringLiteral("P"));
    window->UpdateXAccVols(QStringLiteral("test"));
    EXPECT_EQ(Cell(lcBuyOdr, 16000), "2(1)");
    EXPECT_EQ(Cell(lcSellOdr, 16005), "2");
    EXPECT_EQ(Cell(lcBuyOdr, 15998), "");
    EXPECT_EQ(Cell(lcBuyOdr, 15997), "");
    EXPECT_EQ(Total(lcBuyOdr), "2(1)");
    EXPECT_EQ(Total(lcSellOdr), "2");
    EXPECT_EQ(window->Core().gridX().Cells(lcBuyOdr, window->Core().FooterRow()), "2(1)");
    EXPECT_TRUE(xacc->QTOkXOdrs->Contains(yesterday)) << "skipped, not deleted";

    // Without dealt quantities a fully dealt order leaves the quick-trade book at the next redraw.
    Settings(QStringLiteral("EnQtyDealed=0\n"));
    TXOdr* dealt = Place(ftr, xacc, bsBuy, 1, 16001);
    ASSERT_NE(dealt, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return dealt->Status() == osAllDealed; }));
    ASSERT_TRUE(WaitUntil([&] { return !xacc->QTOkXOdrs->Contains(dealt); }));
    EXPECT_TRUE(xacc->OkXOdrs->Contains(dealt));
    EXPECT_EQ(Cell(lcBuyOdr, 16001), "");
    EXPECT_EQ(Cell(lcBuyOdr, 16000), "2");
    EXPECT_EQ(Total(lcBuyOdr), "2");
}

// The session of a regular-session order rebuilt from a report (its code
// blank, as after a restart) and the product's, whether the product's
// trading-period group carries the gateway's code as it came ('' for the
// regular session) or the product has none: the working order shows.
TEST_F(OwnOrdersFromReports, ARegularSessionOrderFromAReportShowsWhateverThePeriodGroupSays)
{
    Start("201 x2 fill=0\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    window = std::make_unique<TfrmQuickTrade>(omFtr);
    QTView(window).SetcbxAccs(omFtr);
    window->SetXAcc(xacc);
    QTView(window).Core().WriteQuote(ftr);
    views.windows << window.get();

    const TFlowGroup asSent(QStringLiteral("1"), QStringLiteral(";0845;1345;") + BillDateToSettleDate(QString()));
    const struct {
        const char* name;
        const TFlowGroup* group;
        int price;
    } cases[] = {{"the gateway's blank code", &asSent, 16000}, {"no group", nullptr, 16001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ftr->FlowGroup = const_cast<TFlowGroup*>(c.group);
        TXOdr* o = Place(ftr, xacc, bsBuy, 2, c.price);
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return o->Status() == osOK; })) << sink.lines().join('\n').toStdString();
        o->SetDNTrading(QString()); // as a report's blank session code writes it
        window->UpdateXAccVols(QStringLiteral("test"));
        EXPECT_EQ(Cell(lcBuyOdr, c.price), "2");
    }
    ftr->FlowGroup = group.get();
}

} // namespace
