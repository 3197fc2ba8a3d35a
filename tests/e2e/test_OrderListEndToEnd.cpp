// End to end in one process: the order list the registrar makes, shown,
// follows orders placed through the order hub against the gateway
// simulator, reply by reply and report by report, without a reload.
#include <QAbstractItemModel>
#include "tests/e2e/ReportStreamsKit.h"
#include "tests/support/TestSupport.h"
#include "views/FormCutXOrd.h"
#include "views/FormXOdrs.h"
#include "views/ViewsModule.h"
#include "views/XOdrCells.h"

using namespace comutest;

namespace {

class OrderListEndToEnd : public OrderReportsEndToEnd {
protected:
    void SetUp() override
    {
        // The list is a window: widgets before the core application the kit would make.
        ASSERT_TRUE(EnsureTestApp());
        OrderReportsEndToEnd::SetUp();
        // The day's journal is replayed: the hub passes changes on to the list.
        state->LoadAckMatOK = true;
        views = std::make_unique<TViewsModule>(*state);
        views->ShowXOdrs();
        list = dynamic_cast<TfrmXOdrs*>(views->PosWindow(QStringLiteral("frmXOdrs"), false));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(OdrViews().XOdrs, static_cast<IXOdrsView*>(list));
        QObject::connect(&list->model, &TXOdrsModel::Reloaded, [this] { ++reloads; });
    }
    void TearDown() override
    {
        views.reset();
        OrderReportsEndToEnd::TearDown();
    }
    TXOdr* Place(int qty)
    {
        return static_cast<TXOdr*>(entry->GoSendOdr(ftr, xacc, QStringLiteral("1"), Currency(), Currency(), Currency(),
                                                    false, bsBuy, qty, Cur("17250"), QString(), false, false, nullptr,
                                                    0, mtLimit, olROD, 0, 0));
    }
    // The list's status text of the order once it reads want.
    bool Shows(TXOdr* odr, const QString& want)
    {
        return WaitUntil([&] {
            const int row = list->model.RowOf(odr);
            return row >= 0 && list->model.CellText(row, list->model.ColumnOf(xocMsg)) == want;
        });
    }
    QString Status(TXOdr* odr) const
    {
        const int row = list->model.RowOf(odr);
        return row < 0 ? QStringLiteral("(no row)") : list->model.CellText(row, list->model.ColumnOf(xocMsg));
    }

    std::unique_ptr<TViewsModule> views;
    TfrmXOdrs* list = nullptr;
    int reloads = 0;
};

TEST_F(OrderListEndToEnd, EachOrdersRowFollowsItsRepliesAndReportsWithoutAReload)
{
    Start("201 silent\n201 fill=1\n201 x0 fill=all\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    EXPECT_EQ(list->model.rowCount(), 0);

    TXOdr* waiting = Place(1);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(list->model.RowOf(waiting), 0) << "on top as soon as it is placed";
    EXPECT_EQ(Status(waiting), QStringLiteral("委託送出，等待回報中"));
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SILENT 201")));

    TXOdr* part = Place(2);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(list->model.RowOf(part), 0);
    EXPECT_TRUE(Shows(part, QStringLiteral("部分成交"))) << Status(part).toStdString();
    const int row = list->model.RowOf(part);
    EXPECT_EQ(list->model.CellText(row, list->model.ColumnOf(xocQty)), QStringLiteral("2"));
    EXPECT_EQ(list->model.CellText(row, list->model.ColumnOf(xocDeal)), QStringLiteral("1"));
    EXPECT_EQ(list->model.CellText(row, list->model.ColumnOf(xocLeft)), QStringLiteral("1"));

    TXOdr* dealt = Place(1);
    ASSERT_NE(dealt, nullptr);
    EXPECT_TRUE(Shows(dealt, QStringLiteral("已成交"))) << Status(dealt).toStdString();
    EXPECT_EQ(list->model.RowOf(dealt), 0);
    EXPECT_EQ(list->model.rowCount(), 3);
    EXPECT_EQ(reloads, 0) << "every change arrived as a push";
}

TEST_F(OrderListEndToEnd, ASplitOrderShowsEveryPartAtOnce)
{
    WriteText(folder_.Path("User/CutXOrd.ini"), "[qty]\nFtr=10\n");
    views->CreateLoginForms(nullptr);
    const std::unique_ptr<TfrmCutXOrd> cut(frmCutXOrd);
    Start("201 x0 fill=all\n");
    ASSERT_TRUE(Resumed("FTR", 0));

    TXOdr* last = Place(25);
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(list->model.rowCount(), 3) << "each part pushed as it is made";
    QList<int> lots;
    for (int r = 0; r < 3; ++r) lots << list->model.RowXOdr(r)->Qty();
    EXPECT_EQ(lots, (QList<int>{5, 10, 10}));
    EXPECT_EQ(list->model.RowXOdr(0), last);
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(Shows(list->model.RowXOdr(r), QStringLiteral("已成交")));
    EXPECT_EQ(reloads, 0);
}

} // namespace
