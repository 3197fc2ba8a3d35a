// End to end in one process: a quick-trade window made as the menu's
// "期權閃電" makes it, through the registrar the program registers, bound to
// the future and the futures account. A click on a buy cell of its ladder
// reaches the gateway simulator as one 201 over the real transport, the fill
// comes back on the futures stream and the row shows it dealt; 買全刪 cancels
// a working order with a 202 and the row's working quantity goes. With the
// order confirmation on, a stock window's click is confirmed with the order
// shown in full before its 101 goes.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include "app/QuickTradeWiring.h"
#include "common/WenloIni.h"
#include "model/market/QELDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XOdrDefs.h"
#include "model/wire/XOdrReq.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/settings/QuickTradeKeys.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/QuickTradeModule.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/settings/DialogConfig.h"
#include "tests/e2e/ReportStreamsKit.h"
#include "tests/support/quicktrade/QuickTradeGwSimKit.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/TypeQty.h"
#include "tests/support/TestSupport.h"
#include "tests/support/views/ModalAnswers.h"
#include "views/dialogs/DialogConfirm.h"
#include "views/dialogs/OdrDialogs.h"
#include "views/ViewsModule.h"
#include "common/SecretStore.h"
#include "model/core/QELGlobals.h"
#include "shell/certs/FormEKey.h"
#include "app/CertWorkSteps.h"
#include "tests/support/CaSimPeer.h"
#include "tests/support/shell/CertTestKit.h"

using namespace comutest;

namespace {

// The fixed-width requests of one function, in the order received.
QList<QByteArray> Bodies(const QByteArray& transcript, const char* func)
{
    QList<QByteArray> out;
    qsizetype at = 0;
    while ((at = transcript.indexOf('\x02', at)) >= 0) {
        const qsizetype end = transcript.indexOf('\x03', at + 1);
        if (end < 0) break;
        const QByteArray p = transcript.mid(at + 1, end - at - 1);
        at = end + 1;
        if (p.size() >= 62 && !p.startsWith('<') && p.mid(48, 3) == func) out << p.mid(62);
    }
    return out;
}

class QuickTradeEndToEnd : public QuickTradeGwSimWorld {
protected:
    void SetUp() override
    {
        QuickTradeGwSimWorld::SetUp();
        state->Logined = true;
        state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
        state->iniUser = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
        state->iniQEL = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("QEL.ini")));
        PriceFuture(17000, 17050, 16950);
        // As the program's entry adds the area; the registry comes with the login.
        wiring = std::make_unique<TQuickTradeWiring>(std::make_unique<TQuickTradeModule>(*state, [] {}));
        IQuickTradeLogin* login = ShellServices().QuickTradeLogin.Get();
        ASSERT_NE(login, nullptr);
        login->CreateSelFtrOpt();
        ASSERT_NE(OdrViews().QuickTrade, nullptr);
    }
    void TearDown() override
    {
        // Made without an owner, the window would outlive the test's instruments.
        if (form) form->close();
        delete form.data();
        wiring.reset();
        QuickTradeGwSimWorld::TearDown();
    }
    // The menu's "期權閃電", then the product and the account bound as a person would.
    TfrmQuickTrade& Open()
    {
        IQuickTradeServices* qt = ShellServices().QuickTrade.Get();
        qt->SetStockMarket(false);
        form = qt->NewQuickTrade(nullptr);
        qt->PrepareQuickTrade(form);
        qt->AddQuickTradeForm(form);
        form->show();
        auto* w = qobject_cast<TfrmQuickTrade*>(form);
        EXPECT_NE(w, nullptr);
        ShellServices().QuickTradeLogin.Get()->SetFtrOpt(form, ftr);
        qt->SetXAcc(form, xacc);
        EXPECT_EQ(w->Core().Ftr(), ftr);
        EXPECT_EQ(w->Core().XAcc(), xacc);
        return *w;
    }
    // The menu's "證券閃電" on the stock and the securities account.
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
        return *w;
    }
    int Row(const TfrmQuickTrade& w, int price) const
    {
        const TQuickTradeCore& c = const_cast<TfrmQuickTrade&>(w).Core();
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
    // A double click on the cell through the window system: Qt makes the
    // second press a double-click event.
    static void DoubleClickCell(TfrmQuickTrade& w, int col, int row)
    {
        TLadderView* view = QTView(w).gridX();
        const QModelIndex at = view->model()->index(row, col);
        view->scrollTo(at);
        // Centring keeps the last price in the middle: a row out of sight
        // is brought in as a person would, by making the window taller.
        for (int i = 0; i < 5 && !view->viewport()->rect().contains(view->visualRect(at).center()); ++i) {
            w.window()->resize(w.window()->width(), w.window()->height() + 200);
            QApplication::processEvents();
            view->scrollTo(at);
        }
        const QRect rect = view->visualRect(at);
        ASSERT_TRUE(view->viewport()->rect().contains(rect.center()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window()));
        QTest::mouseDClick(w.window()->windowHandle(), Qt::LeftButton, {},
                           view->viewport()->mapTo(w.window(), rect.center()));
    }
    static QString Cell(TfrmQuickTrade& w, int col, int row) { return w.Core().gridX().Cells(col, row); }
    // The cell's centre in the viewport, its column shown as a person would show it.
    static QPoint CellPoint(TfrmQuickTrade& w, int col, int row)
    {
        TLadderView* view = QTView(w).gridX();
        if (view->isColumnHidden(col)) view->setColumnHidden(col, false);
        if (view->columnWidth(col) < 10) view->setColumnWidth(col, 40);
        const QModelIndex at = view->model()->index(row, col);
        view->scrollTo(at);
        return view->visualRect(at).center();
    }
    // A trade at the price, handed to the window as the quote dispatch does.
    void Print(TfrmQuickTrade& w, int price)
    {
        ftr->SetSalPrice(Currency(price));
        ftr->SetTradeShares(ftr->TradeShares() + 1);
        ftr->SetTickShares(1);
        QTView(w).Core().UpdateW(ftr);
    }
    int ArmedTouches() const
    {
        int n = 0;
        for (const auto& item : ftr->TouchList) n += item.obj->Enabled() && item.obj->QTY() > 0;
        return n;
    }

    std::unique_ptr<TQuickTradeWiring> wiring;
    QPointer<QWidget> form;
};

TEST_F(QuickTradeEndToEnd, ABuyClickIsFilledAndShownDealtOnItsRow)
{
    Start("201 x0 fill=all\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade& w = Open();
    TypeQty(w, QStringLiteral("2"));
    const int row = Row(w, 17005);
    ASSERT_GE(row, kFirstRungRow);
    ClickCell(w, lcBidQty, row);

    ASSERT_TRUE(WaitUntil([&] { return Bodies(gateway->Transcript(), "201").size() == 1; }))
        << gateway->Lines().join('\n').toStdString();
    const QByteArray body = Bodies(gateway->Transcript(), "201").at(0);
    EXPECT_EQ(body.mid(3, 1), "B");
    EXPECT_EQ(body.mid(43, 4), "0002");
    EXPECT_EQ(body.mid(48, 11), ImpliedPrice(Currency(17005), 11));

    ASSERT_TRUE(WaitUntil([&] { return Cell(w, lcBuyOdr, row) == QStringLiteral("(2)"); }))
        << Cell(w, lcBuyOdr, row).toStdString() << "\n"
        << sink.lines().join('\n').toStdString();
    const QString totals = Cell(w, lcBuyOdr, kSubtotalRow);
    EXPECT_EQ(TQuickTradeVols::GetCellDealt(totals), 2) << totals.toStdString();
    EXPECT_EQ(TQuickTradeVols::GetCellVol(totals), 0) << totals.toStdString();
    Settle(300);
    EXPECT_EQ(Bodies(gateway->Transcript(), "201").size(), 1);
    EXPECT_TRUE(sink.errors().isEmpty()) << sink.errors().join('\n').toStdString();
}

// "左鍵雙擊委託" off: each press of a double click is an order.
TEST_F(QuickTradeEndToEnd, ADoubleClickOnARowSendsTwoOrders)
{
    Start("201 x0 fill=0\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade& w = Open();
    TypeQty(w, QStringLiteral("1"));
    const int row = Row(w, 16995);
    ASSERT_GE(row, kFirstRungRow);
    DoubleClickCell(w, lcBidQty, row);

    ASSERT_TRUE(WaitUntil([&] { return Bodies(gateway->Transcript(), "201").size() == 2; }))
        << gateway->Lines().join('\n').toStdString() << sink.lines().join('\n').toStdString();
    for (const QByteArray& body : Bodies(gateway->Transcript(), "201")) {
        EXPECT_EQ(body.mid(3, 1), "B");
        EXPECT_EQ(body.mid(48, 11), ImpliedPrice(Currency(16995), 11));
    }
    Settle(300);
    EXPECT_EQ(Bodies(gateway->Transcript(), "201").size(), 2);
}

// 下單前顯示再次確認視窗 ticked: the stock order is shown in full and goes
// only once confirmed.
TEST_F(QuickTradeEndToEnd, AStockClickIsConfirmedWithTheOrderShownBeforeItGoes)
{
    // Where 閃電設定 keeps the box.
    state->iniConfig->WriteBool(QString::fromLatin1(kConfigSection), QStringLiteral("OdrConfirm"), true);
    const auto views = std::make_unique<TViewsModule>(*state);
    const auto config = std::make_unique<TdlgConfig>(nullptr, state->iniConfig.get());
    Start("101 x0 fill=0\n");
    ASSERT_TRUE(Resumed("STK", 0));
    TfrmQuickTrade& w = OpenStock();
    TypeQty(w, QStringLiteral("2"));
    const int row = Row(w, 505);
    ASSERT_GE(row, kFirstRungRow);

    TModalAnswers answers;
    TdlgConfirm& confirm = *views->Dialogs().Confirm;
    QStringList shown;
    answers.Then("dlgConfirm", [&](QDialog&) {
        EXPECT_TRUE(confirm.pl002->isVisible());
        EXPECT_TRUE(Bodies(gateway->Transcript(), "101").isEmpty()) << "nothing goes before the answer";
        for (QLabel* l : {confirm.lb000, confirm.lb001, confirm.lb002, confirm.lb003, confirm.lb004})
            shown << l->text();
        QTest::mouseClick(confirm.btnOk, Qt::LeftButton);
    });
    ClickCell(w, lcBidQty, row);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("帳號 : ") + acc->AccNoName(), QStringLiteral("商品 : ") + stk->Id6Name,
                                  QStringLiteral("買進"), QStringLiteral("數量 : 2"), QStringLiteral("價格 : 505")}));
    EXPECT_EQ(answers.Left(), 0);
    EXPECT_TRUE(answers.Unanswered.isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return Bodies(gateway->Transcript(), "101").size() == 1; }))
        << gateway->Lines().join('\n').toStdString();
}

TEST_F(QuickTradeEndToEnd, BuyCancelAllTakesTheWorkingOrderOffItsRow)
{
    Start("201 x1 fill=0\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade& w = Open();
    TypeQty(w, QStringLiteral("2"));
    const int row = Row(w, 16990);
    ClickCell(w, lcBidQty, row);
    ASSERT_TRUE(WaitUntil([&] { return Cell(w, lcBuyOdr, row) == QStringLiteral("2"); }))
        << Cell(w, lcBuyOdr, row).toStdString() << "\n"
        << gateway->Lines().join('\n').toStdString();

    ASSERT_TRUE(WaitUntil([&] { return xacc->OkXOdrs->Count() == 1; }));
    TXOdr* odr = xacc->OkXOdrs->GetXOdr(0);

    QTView(w).btnDelB()->click();
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 202")));
    const QList<QByteArray> cancels = Bodies(gateway->Transcript(), "202");
    ASSERT_EQ(cancels.size(), 1);
    EXPECT_EQ(cancels.at(0).mid(11, 4), "0000");
    // Reported back on the stream: nothing of it works any more, and the row shows none.
    ASSERT_TRUE(WaitUntil([&] { return odr->QtyXLeft() == 0 && odr->QtyCanceled() == 2; }))
        << sink.lines().join('\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return TQuickTradeVols::GetCellVol(Cell(w, lcBuyOdr, row)) == 0; }))
        << Cell(w, lcBuyOdr, row).toStdString();
    EXPECT_EQ(TQuickTradeVols::GetCellVol(Cell(w, lcBuyOdr, kSubtotalRow)), 0);
}

TEST_F(QuickTradeEndToEnd, AWorkingOrderDroppedOnAnotherRowIsRepricedThere)
{
    Start("201 x1 fill=0\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade& w = Open();
    TypeQty(w, QStringLiteral("2"));
    const int from = Row(w, 16990);
    const int to = Row(w, 16985);
    ClickCell(w, lcBidQty, from);
    ASSERT_TRUE(WaitUntil([&] { return Cell(w, lcBuyOdr, from) == QStringLiteral("2"); }))
        << gateway->Lines().join('\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return xacc->OkXOdrs->Count() == 1; }));
    TXOdr* odr = xacc->OkXOdrs->GetXOdr(0);

    // The Alt drag's drop on the lower row, as the drag's events carry it.
    QTView(w).Drag().Mark(lcBuyOdr, from);
    TLadderView* view = QTView(w).gridX();
    view->scrollTo(view->model()->index(to, lcBuyOdr));
    QTView(w).Drag().gridXDragDrop(view, view->visualRect(view->model()->index(to, lcBuyOdr)).center());
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 205"))) << gateway->Lines().join('\n').toStdString();
    const QList<QByteArray> changes = Bodies(gateway->Transcript(), "205");
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(QString::fromLatin1(changes.at(0).mid(0, 10)).trimmed(), odr->AckNo().trimmed());
    ASSERT_TRUE(WaitUntil([&] { return odr->Price() == Currency(16985); })) << sink.lines().join('\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Cell(w, lcBuyOdr, to) == QStringLiteral("2"); }))
        << Cell(w, lcBuyOdr, to).toStdString();
    EXPECT_EQ(TQuickTradeVols::GetCellVol(Cell(w, lcBuyOdr, from)), 0);
}

// An OCO pair entered on the ladder, its buy leg dragged from 17010 to
// 17020: the price passing the old row sends nothing, passing the new one
// sends the leg's order, once.
TEST_F(QuickTradeEndToEnd, ADraggedOCOLegFiresAtItsNewPrice)
{
    Start("201 x0 fill=0\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade& w = Open();
    TypeQty(w, QStringLiteral("1"));
    QTView(w).rgLaw()->SetItemIndex(2); // OCO
    Print(w, 17001);
    Print(w, 17000);
    TLadderView* view = QTView(w).gridX();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(w, lcBuyTouch, Row(w, 17010)));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(w, lcSellTouch, Row(w, 16990)));
    ASSERT_EQ(ArmedTouches(), 2) << sink.lines().join('\n').toStdString();
    Print(w, 17000);

    // The Alt press starts the drag; the drop on 17020 as the drag's events carry it
    // (the offscreen platform ends a drag at once, so no window-system drop comes:
    // the drop goes to the handler the viewport's Drop event calls).
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::AltModifier, CellPoint(w, lcBuyTouch, Row(w, 17010)));
    ASSERT_EQ(QTView(w).Drag().FDragCol(), lcBuyTouch);
    QTView(w).Drag().gridXDragDrop(view, CellPoint(w, lcBuyTouch, Row(w, 17020)));
    TTouch* leg = nullptr;
    for (const auto& item : ftr->TouchList)
        if (item.obj->BS == bsBuy && item.obj->Enabled()) leg = item.obj;
    ASSERT_NE(leg, nullptr);
    ASSERT_EQ(leg->DPrice, Currency(17020));

    Print(w, 17015);
    Settle(200);
    EXPECT_TRUE(Bodies(gateway->Transcript(), "201").isEmpty()) << "the old row is empty now";
    Print(w, 17025);
    ASSERT_TRUE(WaitUntil([&] { return Bodies(gateway->Transcript(), "201").size() == 1; }))
        << sink.lines().join('\n').toStdString();
    EXPECT_EQ(Bodies(gateway->Transcript(), "201").at(0).mid(3, 1), "B");
    EXPECT_EQ(ArmedTouches(), 0) << "the other leg went with it";
    Print(w, 16985);
    Settle(300);
    EXPECT_EQ(Bodies(gateway->Transcript(), "201").size(), 1);
}

// With certificates on (External, the default), the futures account's
// certificate is the one the e-key table logged in at start against the
// certificate server simulator; a click's order is signed and verified
// there and reaches the gateway, and with the certificate refused at the
// certificate login the click's order never goes.
class CertQuickTradeEndToEnd : public QuickTradeEndToEnd {
protected:
    static constexpr const char* kPin = "1234";
    void SetUp() override
    {
        QuickTradeEndToEnd::SetUp();
        External = true;
        IsDemo = false;
        TSignSettings::Library();
        savedFtrBranch_ = FtrBranchId;
        FtrBranchId = xacc->BranchID;
        xacc->ID = QStringLiteral("A123456789");
        secretsReg_ = TRegistration(SecretStoreSlot(), &secrets_);
        // The worker's certificate step, as the program's wiring puts it in.
        certSteps_ = std::make_unique<TCertWorkSteps>(OdrWorkSteps());
        certStepsReg_ = TRegistration::InFrontOf(GatewayServices().OdrWorkSteps, certSteps_.get());
        ASSERT_TRUE(certDir_.isValid());
        ASSERT_TRUE(certs_.Make("sample", "/CN=A123456789/serialNumber=A123456789", kPin, "0x5A17", false,
                                certDir_.filePath(QStringLiteral("certsig.p12")).toStdString()));
    }
    void TearDown() override
    {
        table_.reset();
        certStepsReg_.Reset();
        secretsReg_.Reset();
        FtrBranchId = savedFtrBranch_;
        QuickTradeEndToEnd::TearDown();
    }
    // The table made after login from the file of an earlier run: the
    // account's certificate folder, its PIN in the keychain, its e-key
    // login done.
    void LoadTable(const TCaSim& sim)
    {
        const QString exeDir = tableDir_.path() + u'/';
        const QString file = exeDir + QStringLiteral("EKeys_A123456789.ini");
        WriteAll(file, ("[" + xacc->AccNo + "]\nCertPath=" + certDir_.path() + "\n").toUtf8());
        secrets_.Write(SecretKey(file, xacc->AccNo, QStringLiteral("Pin")), QString::fromLatin1(kPin));
        globals_ = std::make_unique<TWenloIni>(exeDir + QStringLiteral("QELGlobals.ini"));
        TfrmEKey::TSetup setup;
        setup.ExeDir = exeDir;
        setup.LoginID = QStringLiteral("A123456789");
        setup.Globals = globals_.get();
        setup.EKeyUrl = sim.Url(QStringLiteral("/cgi-bin/ekey/webui/ekcavrfy.cgi"));
        table_ = std::make_unique<TfrmEKey>(nullptr, QString(), setup);
        xacc->logined = true;
        table_->LoadFromIni();
    }
    static void WriteAll(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList SimArgs(bool revoked) const
    {
        QStringList args{QStringLiteral("--cert"), QString::fromStdString(certs_.Cert("sample"))};
        if (revoked) args << QStringLiteral("--revoke") << QStringLiteral("5A17");
        return args;
    }

    TSignSettings signSettings_;
    TTestCerts certs_;
    QTemporaryDir certDir_, tableDir_;
    TMemorySecretStore secrets_;
    std::unique_ptr<TWenloIni> globals_;
    std::unique_ptr<TfrmEKey> table_;
    QString savedFtrBranch_;
    std::unique_ptr<TCertWorkSteps> certSteps_;
    TRegistration secretsReg_, certStepsReg_;
};

TEST_F(CertQuickTradeEndToEnd, AClicksOrderIsSignedVerifiedAndReachesTheGateway)
{
    TCaSim sim(SimArgs(false));
    ASSERT_TRUE(sim.Started());
    LoadTable(sim);
    ASSERT_NE(table_->AccCert(xacc), nullptr) << sink.lines().join('\n').toStdString();
    EXPECT_TRUE(xacc->ekeyed);
    EXPECT_EQ(sim.Lines(), QStringList{QStringLiteral("LIBRARY 0000 login=A123456789")});

    Start("201 x0 fill=all\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade& w = Open();
    TypeQty(w, QStringLiteral("2"));
    const int row = Row(w, 17005);
    ASSERT_GE(row, kFirstRungRow);
    ClickCell(w, lcBidQty, row);

    ASSERT_TRUE(WaitUntil([&] { return Bodies(gateway->Transcript(), "201").size() == 1; }))
        << sink.errors().join('\n').toStdString();
    // The order worker hands the order's text to the certificate server, which verifies its signature.
    ASSERT_TRUE(WaitUntil([&] { return sim.Lines().size() == 2; })) << sink.lines().join('\n').toStdString();
    const QString verified = sim.Lines().at(1);
    EXPECT_TRUE(verified.startsWith(QStringLiteral("LIBRARY 0000 "))) << verified.toStdString();
    EXPECT_TRUE(verified.contains(xacc->AccNo)) << verified.toStdString();
    EXPECT_EQ(table_->OdrQueCount(), 0);
    // The answer is taken on the main thread once it is back.
    EXPECT_TRUE(WaitUntil([&] { return !sink.lines().filter(QStringLiteral("CA OK - TEXT= ")).isEmpty(); }))
        << sink.lines().join('\n').toStdString();
    EXPECT_TRUE(sink.errors().isEmpty()) << sink.errors().join('\n').toStdString();
}

TEST_F(CertQuickTradeEndToEnd, ARefusedCertificateKeepsTheClicksOrderFromGoing)
{
    TCaSim sim(SimArgs(true));
    ASSERT_TRUE(sim.Started());
    LoadTable(sim);
    EXPECT_EQ(table_->AccCert(xacc), nullptr);
    EXPECT_FALSE(xacc->ekeyed);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(prompts.messages[0], QStringLiteral("證券帳號:0005678 陳大文  憑證檢核失敗!!!CA FAIL -錯誤代碼: 0420 "
                                                  "CARC 憑證已經中止 TEXT= login=A123456789"));

    Start("201 x0 fill=all\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade& w = Open();
    TypeQty(w, QStringLiteral("2"));
    const int row = Row(w, 17005);
    ASSERT_GE(row, kFirstRungRow);
    sink.clear();
    ClickCell(w, lcBidQty, row);
    ASSERT_TRUE(WaitUntil([&] { return !sink.errors().isEmpty(); }));
    EXPECT_EQ(sink.errors(), QStringList{QStringLiteral("此帳號 ") + xacc->AccNoName()
                                         + QStringLiteral(" 尚未設定憑證，不可下單!")});
    Settle(500);
    EXPECT_TRUE(Bodies(gateway->Transcript(), "201").isEmpty());
    EXPECT_EQ(sim.Lines().size(), 1) << "only the certificate login was asked";
}

} // namespace
