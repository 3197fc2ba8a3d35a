// End to end in one process: the order list the registrar makes, shown,
// follows orders placed through the order hub against the gateway
// simulator, reply by reply and report by report, without a reload; its
// fills window, export, status filter and the settings dialog's re-init.
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include "common/WenloIni.h"
#include "shell/settings/DialogConfig.h"
#include "tests/e2e/ReportStreamsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/views/XlsxText.h"
#include "views/orders/FormCutXOrd.h"
#include "views/orders/FormXMats.h"
#include "views/orders/FormXOdrs.h"
#include "views/ViewsModule.h"
#include "views/orders/XOdrCells.h"
#include "tests/support/shell/OdrRequestKit.h"

using namespace comutest;

namespace {

// Drives the order list window the way a user's day would, with the gateway simulator answering
// each order from a script. SetUp builds the views module on the state of the base fixture and
// takes the list from it; Place sends an order through the order entry, and the answers change the
// rows of the list's model. Shows waits for a status text in those rows, Status reads it at once,
// and reloads counts full reloads, which tells them from pushed changes. Tests that place orders
// first call Start with the script and wait for Resumed.
class OrderListEndToEnd : public OrderReportsEndToEnd {
protected:
    void SetUp() override
    {
        // The list is a window: widgets before the core application the kit would make.
        ASSERT_TRUE(EnsureTestApp());
        OrderReportsEndToEnd::SetUp();
        // The day's journal is replayed: the hub passes changes on to the list.
        state->LoadAckMatOK = true;
        // The settings files the list keeps its layout and zoom in (the
        // program's own would also take over the log this test reads).
        state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
        state->iniUser = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
        // The module is built on the state by reference, so the settings files above are put in
        // place first.
        views = std::make_unique<TViewsModule>(*state);
        views->ShowXOdrs();
        // The cast gives null for a missing window or one of another type, and the assertion then
        // ends SetUp before list is used.
        list = dynamic_cast<TfrmXOdrs*>(views->PosWindow(QStringLiteral("frmXOdrs"), false));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(OdrViews().XOdrs, static_cast<IXOdrsView*>(list));
        // Connected only after the list is shown, so a load made while it opens is not counted.
        QObject::connect(&list->model, &TXOdrsModel::Reloaded, [this] { ++reloads; });
    }
    void TearDown() override
    {
        // The views work on the base fixture's state, so they go before the base tears down; list
        // must not be used after this.
        views.reset();
        OrderReportsEndToEnd::TearDown();
    }
    // For an order that is split, the pointer returned is that of the last part.
    TXOdr* Place(int qty)
    {
        return static_cast<TXOdr*>(entry->GoSendOdr(LimitOrder(ftr, xacc, bsBuy, qty, Cur("17250"))));
    }
    // The list's status text of the order once it reads want.
    bool Shows(TXOdr* odr, const QString& want)
    {
        // The row is looked up anew on each poll, because a new order goes in on top and moves the
        // others down.
        return WaitUntil([&] {
            const int row = list->model.RowOf(odr);
            return row >= 0 && list->model.CellText(row, list->model.ColumnOf(xocMsg)) == want;
        });
    }
    // Does not wait, so it suits checks made right after placing and the messages of failed
    // checks.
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
    // The script's lines are used up in turn: no answer for the first order, one lot filled for
    // the second, a full fill for the rest.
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
    // Two lots ordered less one dealt leaves one.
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
    // The pointer owns the form, which is thus deleted when the test body ends, before TearDown
    // drops the views.
    const std::unique_ptr<TfrmCutXOrd> cut(frmCutXOrd());
    Start("201 x0 fill=all\n");
    ASSERT_TRUE(Resumed("FTR", 0));

    TXOdr* last = Place(25);
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(list->model.rowCount(), 3) << "each part pushed as it is made";
    QList<int> lots;
    for (int r = 0; r < 3; ++r) lots << list->model.RowXOdr(r)->Qty();
    // With a limit of 10, 25 lots become 10, 10 and 5; the newest part is on top, so the rows read
    // 5, 10, 10.
    EXPECT_EQ(lots, (QList<int>{5, 10, 10}));
    EXPECT_EQ(list->model.RowXOdr(0), last);
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(Shows(list->model.RowXOdr(r), QStringLiteral("已成交")));
    EXPECT_EQ(reloads, 0);
}

TEST_F(OrderListEndToEnd, F2ShowsTheFillsOfTheChosenOrder)
{
    views->CreateLoginForms(nullptr);
    const std::unique_ptr<TfrmCutXOrd> cut(frmCutXOrd());
    const std::unique_ptr<TfrmXMats> fills(frmXMats());
    ASSERT_NE(fills, nullptr);
    Start("201 x0 fill=all\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    TXOdr* dealt = Place(2);
    ASSERT_NE(dealt, nullptr);
    ASSERT_TRUE(Shows(dealt, QStringLiteral("已成交"))) << Status(dealt).toStdString();
    ASSERT_GE(dealt->XMats->count(), 1);

    list->GridXOdrs->selectRow(list->model.RowOf(dealt));
    list->actF2->trigger();
    EXPECT_TRUE(fills->isVisible());
    EXPECT_EQ(fills->XOdr(), dealt);
    EXPECT_TRUE(fills->lbXOdr->text().startsWith(u'[' + dealt->AckNo() + u']'));
    // Must hold before the cells are read: item() returns null for a row that does not exist.
    ASSERT_EQ(fills->GridXMats->rowCount(), dealt->XMats->count());
    const TXMat* first = dealt->XMats->GetXMat(0);
    EXPECT_EQ(fills->GridXMats->item(0, 0)->text(), first->Price().toString());
    EXPECT_EQ(fills->GridXMats->item(0, 2)->text(), FormatDateTime(QStringLiteral("hh:nn:ss"), first->Time()));
    EXPECT_EQ(fills->lbAvgPrice->text(), QString::asprintf("%.4f", dealt->XMats->AvgPrice().toDouble()));
    // The same action closes the window when it is triggered again for the same order.
    list->actF2->trigger();
    EXPECT_FALSE(fills->isVisible());
}

TEST_F(OrderListEndToEnd, TheExportTypedAsXlsIsAnXlsxWorkbookOfTheList)
{
    Start("201 silent\n201 x0 fill=all\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    ASSERT_NE(Place(1), nullptr);
    TXOdr* dealt = Place(3);
    ASSERT_TRUE(Shows(dealt, QStringLiteral("已成交")));
    const QString typed = folder_.Path(QStringLiteral("day.xls"));
    // The click below blocks in the file dialog's own event loop, so the answer is queued
    // beforehand and runs inside that loop.
    QTimer::singleShot(0, list, [this, typed] {
        list->SaveDialog1->selectFile(typed);
        static_cast<QDialog*>(list->SaveDialog1)->accept(); // as the dialog's "Save" does
    });
    list->btnExport->click();
    const QString saved = folder_.Path(QStringLiteral("day.xlsx"));
    ASSERT_TRUE(QFile::exists(saved));
    EXPECT_FALSE(QFile::exists(typed));
    const QList<QStringList> rows = XlsxRows(saved);
    // Two orders were placed; the third row is the heading.
    EXPECT_EQ(rows.size(), 3);
    EXPECT_EQ(rows, GridRows(*list->GridXOdrs));
}

TEST_F(OrderListEndToEnd, ADoubleClickOnADealtStatusLeavesOnlyDealtOrders)
{
    // The first order is left waiting; the script's last line answers the rest.
    Start("201 silent\n201 x0 fill=all\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    TXOdr* waiting = Place(1);
    TXOdr* dealt = Place(1);
    TXOdr* dealt2 = Place(1);
    ASSERT_TRUE(Shows(dealt, QStringLiteral("已成交")));
    ASSERT_TRUE(Shows(dealt2, QStringLiteral("已成交")));
    ASSERT_EQ(Status(waiting), QStringLiteral("委託送出，等待回報中"));
    ASSERT_EQ(list->model.rowCount(), 3);
    // The index is taken just before use, since filtering renumbers the rows.
    const QModelIndex cell = list->model.index(list->model.RowOf(dealt), list->model.ColumnOf(xocMsg));
    emit list->GridXOdrs->doubleClicked(cell);
    EXPECT_EQ(list->model.rowCount(), 2);
    EXPECT_GE(list->model.RowOf(dealt), 0);
    EXPECT_GE(list->model.RowOf(dealt2), 0);
    EXPECT_EQ(list->model.RowOf(waiting), -1);
    EXPECT_TRUE(list->actF11->isEnabled());
    // Lifts the filter, bringing the waiting order back; a disabled action would ignore the
    // trigger.
    list->actF11->trigger();
    EXPECT_EQ(list->model.rowCount(), 3);
}

TEST_F(OrderListEndToEnd, TheSettingsDialogsOkReinitialisesTheOpenList)
{
    TdlgConfig dlg(nullptr, state->iniConfig.get(), state->iniQEL.get(), state->ExeDir);
    ASSERT_EQ(ConfigNeighbours(), static_cast<IConfigNeighbours*>(views.get()));
    // isVisibleTo asks about the button's own setting, whether or not the list itself is on
    // screen.
    EXPECT_FALSE(list->btnAllDel->isVisibleTo(list));
    dlg.cbxAllDel->setChecked(true);
    // Drops the lines logged while the list was opened, so the one found below comes from the OK.
    sink.clear();
    dlg.btnOkClick();
    EXPECT_TRUE(sink.lines().contains(QStringLiteral("TfrmXOdrs.InitGridXOdrs")));
    EXPECT_TRUE(list->btnAllDel->isVisibleTo(list));
}

} // namespace
