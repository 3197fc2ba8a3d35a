// End to end in one process: the order list and its dialogs as the views
// module makes them act on orders placed against the gateway simulator in
// proxy mode: F4 over a selection, F8, F5 of a foreign future and
// "整戶全刪", each answered by the simulator and reported back to the rows;
// "整戶全刪" of a foreign order whose report gave it an earlier work date.
// The confirmations are answered by the test.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <chrono>
#include "common/Clock.h"
#include "common/WenloIni.h"
#include "model/market/QELDefs.h"
#include "tests/e2e/ReportStreamsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/views/ModalAnswers.h"
#include "views/orders/FormXOdrs.h"
#include "views/dialogs/OdrDialogs.h"
#include "views/ViewsModule.h"
#include "views/orders/XOdrCells.h"
#include "tests/support/shell/OdrRequestKit.h"

using namespace comutest;

namespace {

class OrderActionsEndToEnd : public OrderReportsEndToEnd {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OrderReportsEndToEnd::SetUp();
        state->LoadAckMatOK = true;
        state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
        state->iniUser = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
        views = std::make_unique<TViewsModule>(*state);
        views->ShowXOdrs();
        list = dynamic_cast<TfrmXOdrs*>(views->PosWindow(QStringLiteral("frmXOdrs"), false));
        ASSERT_NE(list, nullptr);
        answers = std::make_unique<TModalAnswers>();
    }
    void TearDown() override
    {
        answers.reset();
        views.reset();
        OrderReportsEndToEnd::TearDown();
    }
    TXOdr* Place(TQuote* q, int qty)
    {
        return static_cast<TXOdr*>(entry->GoSendOdr(LimitOrder(q, xacc, bsBuy, qty, Cur("100"))));
    }
    bool Shows(TXOdr* odr, const QString& want)
    {
        return WaitUntil([&] {
            const int row = list->model.RowOf(odr);
            return row >= 0 && list->model.CellText(row, list->model.ColumnOf(xocMsg)) == want;
        });
    }
    void Select(const QList<TXOdr*>& orders)
    {
        list->GridXOdrs->clearSelection();
        for (TXOdr* o : orders)
            list->GridXOdrs->selectionModel()->select(list->model.index(list->model.RowOf(o), 0),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    TOdrDialogs& Dialogs() { return views->Dialogs(); }

    std::unique_ptr<TViewsModule> views;
    TfrmXOdrs* list = nullptr;
    std::unique_ptr<TModalAnswers> answers;
};

TEST_F(OrderActionsEndToEnd, CancelReduceRepriceAndDeleteAllReachTheGatewayAndComeBack)
{
    Start("201 fill=all\n201 x0\n851 x0\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    ASSERT_TRUE(Resumed("EXFTR", 0));
    TXOdr* dealt = Place(ftr, 1);
    TXOdr* a = Place(ftr, 2);
    TXOdr* b = Place(ftr, 2);
    ASSERT_TRUE(dealt && a && b);
    ASSERT_TRUE(WaitUntil([&] { return dealt->Status() == osAllDealed && a->CanCancel() && b->CanCancel(); }))
        << sink.lines().join('\n').toStdString();

    // F4 over three rows, two of which can be cancelled.
    Select({dealt, a, b});
    QString asked;
    answers->Then("dlgConfirm", [&](QDialog&) {
        asked = Dialogs().Confirm->lbMsg->text();
        Dialogs().Confirm->btnOk->click();
    });
    list->actF4->trigger();
    EXPECT_EQ(asked, QStringLiteral("是否確認取消選取的 2 筆可取消之委託單?"));
    QStringList numbers;
    for (qsizetype i = 0; i < XOdrBooks().XOdrsChgSent.Count(); ++i) numbers << XOdrBooks().XOdrsChgSent.Key(i).left(8);
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_NE(numbers.at(0), numbers.at(1));
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 202"), 2));
    const QByteArray sent = gateway->Transcript();
    for (const QString& n : numbers) EXPECT_TRUE(sent.contains(n.toLatin1())) << n.toStdString();
    EXPECT_TRUE(sent.contains("0000"));
    EXPECT_TRUE(Shows(a, QStringLiteral("已取消")));
    EXPECT_TRUE(Shows(b, QStringLiteral("已取消")));

    // F8 takes three of five lots off.
    TXOdr* c = Place(ftr, 5);
    ASSERT_TRUE(WaitUntil([&] { return c->CanCancel(); }));
    Select({c});
    answers->Then("dlgChgXQty", [&](QDialog&) {
        Dialogs().ChgXQty->sedtQty->setValue(3);
        Dialogs().ChgXQty->btnOk->click();
    });
    const qsizetype before = gateway->Transcript().size();
    list->actF8->trigger();
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 202"), 3));
    EXPECT_TRUE(gateway->Transcript().mid(before).contains("0003"));

    // F5 of a foreign future: its price change goes as 853.
    exFtr->SetFloorPrice(Cur("50"));
    exFtr->SetCeilPrice(Cur("150"));
    exFtr->PriceList.Add(Cur("101"));
    TXOdr* ex = Place(exFtr, 1);
    ASSERT_TRUE(WaitUntil([&] { return ex->CanCancel() && list->model.RowOf(ex) >= 0; }));
    Select({ex});
    answers->Then("dlgConfirmXChgPrice", [&](QDialog&) {
        TdlgConfirmXChgPrice& d = *Dialogs().ConfirmXChgPrice;
        d.cbxOdrLimit->setCurrentIndex(d.cbxOdrLimit->findText(QStringLiteral("FOK")));
        d.edtPrice->setText(QStringLiteral("101"));
        d.btnOk->click();
    });
    const qsizetype beforeEx = gateway->Transcript().size();
    list->actF5->trigger();
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 853")));
    const QByteArray change = gateway->Transcript().mid(beforeEx);
    EXPECT_TRUE(change.contains("101")) << change.toStdString();
    EXPECT_TRUE(change.contains('F')) << change.toStdString();

    // "整戶全刪" for the chosen account cancels what is left.
    list->SetXAcc(xacc);
    list->btnAllDel->click();
    EXPECT_TRUE(Shows(c, QStringLiteral("已取消"))) << sink.lines().join('\n').toStdString();
    EXPECT_EQ(answers->Left(), 0);
    EXPECT_TRUE(answers->Unanswered.isEmpty());
}

// The settlement-date and session rule is the domestic products' only: a
// foreign order whose 9000 report gave it the work date of the 14th, still
// working abroad after the local reset has made the trading date the 15th,
// is cancelled by "整戶全刪".
TEST_F(OrderActionsEndToEnd, DeleteAllCancelsAForeignOrderOfAnEarlierWorkDate)
{
    const auto systemMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // 04:00 before the 05:30 reset: the local trading date is still the 14th.
    const int64_t night = DateTimeToUnixMs(EncodeDate(2026, 1, 15) + EncodeTime(4, 0, 0, 0)) - 8LL * 3600 * 1000;
    const int64_t offsetMs = night - systemMs();
    const ScopedClock clock{[=] { return systemMs() + offsetMs; }};
    Start("851 x0 time=20260114040000\n852 x0\n");
    ASSERT_TRUE(Resumed("EXFTR", 0));
    TXOdr* ex = Place(exFtr, 1);
    ASSERT_NE(ex, nullptr);
    // The reply comes first; then the 9000 report files the order under the
    // work date it carries.
    ASSERT_TRUE(WaitUntil([&] {
        return ex->CanCancel() && list->model.RowOf(ex) >= 0
               && sink.lines().join('\n').contains(QStringLiteral("9000 Processed3=["));
    })) << sink.lines().join('\n').toStdString();
    ASSERT_EQ(ex->SettleDate(), QStringLiteral("20260114"));

    // Past the reset the local trading date is the 15th; the order still works
    // abroad. Set anew, the clock's jump is not two hours of a silent gateway
    // link, which it never was: the link kept talking all along.
    SetClockSource([=] { return systemMs() + offsetMs + 2LL * 3600 * 1000; });
    ASSERT_EQ(GetNewSettleDate(exFtr), QStringLiteral("20260115"));
    list->SetXAcc(xacc);
    list->btnAllDel->click();
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 852")))
        << prompts.messages.join('\n').toStdString() << sink.lines().join('\n').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return ex->QtyXLeft() == 0; })) << sink.lines().join('\n').toStdString();
}

} // namespace
