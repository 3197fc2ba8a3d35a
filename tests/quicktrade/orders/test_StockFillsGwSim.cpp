// A stock window's fills, end to end in one process: the window as the
// menu's "證券閃電" makes it, its order clicked on the ladder going to the
// gateway simulator, the fill coming back on the stock report stream, and
// the stock's trades as the exchange's datagrams reaching the quote board's
// stock receiver and, through the dispatch, the window. A fill of an OCO
// order arms its stop and target; the price reaching one fires it and the
// other goes. The full fill of a spreading order sends the table's orders.
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QUdpSocket>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include "app/QuickTradeWiring.h"
#include "common/WenloIni.h"
#include "marketdata/MarketDataModule.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "model/market/QELDefs.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/QuickTradeModule.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/touch/TouchRules.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/RadioGroup.h"
#include "tests/marketdata/MarketDataTestKit.h"
#include "tests/support/quicktrade/QuickTradeGwSimKit.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/TypeQty.h"
#include "tests/support/TestSupport.h"
#include "tools/mcastgen/McastGenWire.h"
#include "tests/support/FreeUdpPort.h"

using namespace comutest;

namespace {

// The stock's armed touches as "S503x2", in list order.
QStringList Armed(const TQuote* q)
{
    QStringList out;
    for (const auto& item : q->TouchList)
        if (item.obj->Enabled() && item.obj->QTY() > 0)
            out << item.obj->BSStr() + item.obj->DPrice.toString() + u'x' + QString::number(item.obj->QTY());
    return out;
}

class StockFillsEndToEnd : public QuickTradeGwSimWorld {
protected:
    void SetUp() override
    {
        QuickTradeGwSimWorld::SetUp();
        ASSERT_TRUE(settingsDir.isValid());
        state->Logined = true;
        state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
        state->iniUser = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
        state->iniQEL = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("QEL.ini")));
        SetTouchSettingsFile(settingsDir.filePath(QStringLiteral("QELGlobals.ini")));
        // The quote board with the stock receiver on a port of its own, no quote links.
        module = std::make_unique<TMarketDataModule>(quotes.Path());
        ASSERT_EQ(ShellServices().QuoteFace.Get(), static_cast<IQuoteFace*>(module.get()));
        stkPort = FreeUdpPort();
        TWenloIni globals(quotes.Path() + QStringLiteral("QELGlobals.ini"));
        TWenloIni qel(quotes.Path() + QStringLiteral("QEL.ini"));
        globals.WriteString(QStringLiteral("Quotations"), QStringLiteral("srcv"), QStringLiteral("UDP"));
        globals.WriteInteger(QStringLiteral("Quotations"), QStringLiteral("sport"), stkPort);
        globals.WriteInteger(QStringLiteral("Quotations"), QStringLiteral("fport"), 0);
        module->CreateQuoteBoard(globals, qel);
    }
    void TearDown() override
    {
        if (form) form->close();
        delete form.data();
        wiring.reset();
        module.reset();
        SetTouchSettingsFile(QString());
        QuickTradeGwSimWorld::TearDown();
    }
    // The area as the program's entry adds it, over the [Quick Trade]
    // settings given as "key=value"; the registry comes with the login.
    void AddArea(const QStringList& settings)
    {
        for (const QString& kv : settings)
            state->iniConfig->WriteString(QStringLiteral("Quick Trade"), kv.section(u'=', 0, 0),
                                          kv.section(u'=', 1));
        wiring = std::make_unique<TQuickTradeWiring>(std::make_unique<TQuickTradeModule>(*state, [] {}));
        IQuickTradeLogin* login = ShellServices().QuickTradeLogin.Get();
        ASSERT_NE(login, nullptr);
        login->CreateSelFtrOpt();
        ASSERT_NE(OdrViews().QuickTrade, nullptr);
    }
    // The menu's "證券閃電" on the stock and the securities account, shown.
    TfrmQuickTrade& OpenStock()
    {
        IQuickTradeServices* qt = ShellServices().QuickTrade.Get();
        qt->SetStockMarket(true);
        form = qt->NewQuickTrade(stk);
        qt->PrepareQuickTrade(form);
        qt->AddQuickTradeForm(form);
        form->show();
        auto* w = qobject_cast<TfrmQuickTrade*>(form);
        EXPECT_NE(w, nullptr);
        QTView(w).SetAcc(acc);
        EXPECT_EQ(w->Core().Stk(), stk);
        EXPECT_EQ(w->Core().Acc(), acc);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return *w;
    }
    static int Row(const TfrmQuickTrade& w, int price)
    {
        const TQuickTradeCore& c = w.Core();
        return c.RowOfIndex(c.GetPriceIdx(Currency(price)));
    }
    // A left click on the cell as the person's mouse gives it.
    static void ClickCell(TfrmQuickTrade& w, int col, int row)
    {
        TLadderView* view = QTView(w).gridX();
        const QModelIndex at = view->model()->index(row, col);
        view->scrollTo(at);
        const QRect rect = view->visualRect(at);
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // A trade of the stock at the price as the exchange's stream carries
    // it, waited for until the window has taken it.
    void Trade(TfrmQuickTrade& w, int price)
    {
        mcastgen::StockTrade t;
        t.id = "2330";
        t.price = uint64_t(price) * 100;
        t.volume = 1;
        t.total = uint64_t(++trades);
        t.seq = uint32_t(trades);
        const std::string rec = mcastgen::StockRecord(t);
        ASSERT_EQ(udp.writeDatagram(rec.data(), qint64(rec.size()), QHostAddress::LocalHost, quint16(stkPort)),
                  qint64(rec.size()));
        ASSERT_TRUE(WaitUntil([&] {
            module->Form().UpDateTimerTimer();
            return w.Core().CurSalPrice() == Currency(price);
        })) << "the window took no trade at " << price;
    }
    // The account's accepted stock orders as "B505x2".
    QStringList Accepted() const
    {
        QStringList out;
        for (qsizetype i = 0; i < acc->OkOdrs->Count(); ++i) {
            const TOdr* o = acc->OkOdrs->GetOdr(i);
            out << o->BSStr() + o->Price().toString() + u'x' + QString::number(o->Qty());
        }
        out.sort();
        return out;
    }
    qsizetype Sent101() const { return gateway->Transcript().count("101"); }

    mdkit::TFolder quotes;
    QTemporaryDir settingsDir;
    std::unique_ptr<TMarketDataModule> module;
    std::unique_ptr<TQuickTradeWiring> wiring;
    QPointer<QWidget> form;
    QUdpSocket udp;
    int stkPort = 0;
    int trades = 0;
};

TEST_F(StockFillsEndToEnd, AFilledOCOBuyArmsBothLegsAndTheOneReachedFiresAndTheOtherGoes)
{
    AddArea({QStringLiteral("EnVRule=1")});
    Start("101 x0 fill=all\n");
    ASSERT_TRUE(Resumed("STK", 0));
    TfrmQuickTrade& w = OpenStock();
    Trade(w, 505);
    QTView(w).rgLaw()->SetItemIndex(kOCOLaw);
    QTView(w).cb_OCO()->setChecked(true);
    QTView(w).sedtStopLossTick()->setValue(2);
    QTView(w).sedtTakeProfitTick()->setValue(3);
    TypeQty(w, QStringLiteral("2"));

    ClickCell(w, lcBidQty, Row(w, 505));
    ASSERT_TRUE(WaitUntil([&] { return Armed(stk).size() == 2; }))
        << Accepted().join(u' ').toStdString() << "\n"
        << sink.lines().join('\n').toStdString();
    EXPECT_EQ(Accepted(), QStringList{"B505x2"});
    // Stop two ticks under the fill, target three over.
    EXPECT_EQ(Armed(stk), (QStringList{"S503x2", "S508x2"}));
    for (const auto& item : stk->TouchList) {
        const TTouch* t = item.obj;
        EXPECT_EQ(t->TouchKind, tkMatOCO);
        EXPECT_EQ(t->FAccObj, acc);
        EXPECT_EQ(t->aCaption, stk->ID());
        EXPECT_TRUE(item.key.startsWith(acc->AccNo + u'S')) << item.key.toStdString();
        ASSERT_NE(t->OCOTouch(), nullptr);
        EXPECT_EQ(t->OCOTouch()->OCOTouch(), t);
    }

    Trade(w, 506);
    Settle(200);
    EXPECT_EQ(Armed(stk).size(), 2) << "nothing reached";
    Trade(w, 508);
    ASSERT_TRUE(WaitUntil([&] { return Accepted().size() == 2; })) << sink.lines().join('\n').toStdString();
    EXPECT_EQ(Accepted(), (QStringList{"B505x2", "S508x2"}));
    EXPECT_TRUE(Armed(stk).isEmpty()) << Armed(stk).join(u' ').toStdString();
    Trade(w, 503);
    Settle(300);
    EXPECT_EQ(Accepted().size(), 2) << "the stop went with the target";
    EXPECT_EQ(Sent101(), 2);
}

TEST_F(StockFillsEndToEnd, TheFullFillOfASpreadingOrderSendsTheTablesOrders)
{
    AddArea({QStringLiteral("EnVRule=1"), QStringLiteral("ScopeMulOrds_SP=1"), QStringLiteral("MulOrdsMode=1"),
             QStringLiteral("MOTick0=2"), QStringLiteral("MOQty0=1"), QStringLiteral("MOTick1=4"),
             QStringLiteral("MOQty1=2"), QStringLiteral("MOTick2=3"), QStringLiteral("MOQty2=0")});
    Start("101 x0 fill=all\n");
    ASSERT_TRUE(Resumed("STK", 0));
    TfrmQuickTrade& w = OpenStock();
    Trade(w, 505);
    QTView(w).CBxMulOrds()->setChecked(true);
    TypeQty(w, QStringLiteral("5"));

    ClickCell(w, lcBidQty, Row(w, 510));
    ASSERT_TRUE(WaitUntil([&] { return Accepted().size() == 3; })) << sink.lines().join('\n').toStdString();
    EXPECT_EQ(Accepted(), (QStringList{"B506x2", "B508x1", "B510x5"}));
    Settle(300);
    EXPECT_EQ(Accepted().size(), 3) << "a row without quantity sends nothing, follow-ups spread no further";
    EXPECT_EQ(sink.lines().filter(QStringLiteral("QT MOSP(")).size(), 2);
}

} // namespace
