// The foreign futures positions window: the fraction prices of the reply,
// the value of a point, the detail and summary rows, the one-second price
// step, the demo reply file, the stores it keeps, and the window the views
// registrar makes at login.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/WenloIni.h"
#include "gateway/link/FormComu.h"
#include "model/market/Contracts.h"
#include "model/trading/XPosDefs.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/views/ExHoldsQueryViews.h"
#include "tests/support/views/ViewsTestKit.h"
#include "views/positions/FormXExHolds.h"
#include "views/ViewsModule.h"

namespace {

// The fixture adds two foreign futures to the order world, one priced in decimals (es) and one in
// 32nds (zb). It also supplies a recording quote face and ini files in the test's own folder.
// Tests file records with Rec, build the window with Window, and compare rows through Cells.
class XExHolds : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        // The base set-up has to run first, because the lines below already use its lists, its
        // state and its folder.
        OdrWorld::SetUp();
        es = Product("CMEES", Cur("0.25"), Cur("12.5"), 0);
        zb = Product("CBTZB", Currency(1), Cur("31.25"), 32);
        faceReg = TRegistration(ShellServices().QuoteFace, &face);
        // Both stores are files at known paths, so a test can open the same path a second time and
        // read what the window really wrote to disk.
        state->iniClient = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("Client.ini")));
        state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
        // The switch is a global that the demo test turns on. Saving it here and restoring it in
        // TearDown keeps it from leaking into later tests, even when an ASSERT leaves the test
        // early.
        savedDemoServer = IsDemoServer;
    }
    void TearDown() override
    {
        IsDemoServer = savedDemoServer;
        // The face is a member of this fixture, so its registration is withdrawn before the base
        // takes the rest of the world down.
        faceReg.Reset();
        OdrWorld::TearDown();
    }

    // A foreign future of the lists, its family known.
    TExFtr* Product(const char* id, Currency tick, Currency tickValue, int pBase, bool family = true)
    {
        // The list takes ownership of the product; the pointer handed back is only borrowed and
        // must not be deleted by a test.
        TExFtr* p = ExFtrList->AddExFtr(std::make_unique<TExFtr>(QString::fromLatin1(id), QStringLiteral("202612")));
        p->SetName(QStringLiteral("商品") + QString::fromLatin1(id));
        p->TKPNT = tick;
        p->TKAMT = tickValue;
        p->PBase = pBase;
        // With family false the contract is left out while tick, tick value and price base stay
        // set, which lets a test tell a missing family from missing figures.
        if (family)
            ExContracts->AddContract(
                std::make_unique<TContract>(u'1' + p->Id, true, nullptr, true, QString::fromLatin1(id)));
        return p;
    }
    // One open record of the account, as the foreign-account reply files it.
    TXAccFtrOpt* Rec(TXAcc* a, TExFtr* p, TBS bs, int qty, const char* price, const char* odrNo,
                     bool isClose = false)
    {
        // Obtain gives back the position already held for the same account and product, so
        // repeated calls to Rec pile several records onto one position.
        TXAccFtrOpt* pos = a->XAccFtrOpts->Obtain(a, p);
        pos->ExHoldRecs.AddRec(pos, EncodeDate(2026, 12, 14), QString::fromLatin1(odrNo), QStringLiteral("USD"),
                               isClose, bs, qty, Cur(price));
        return pos;
    }
    std::unique_ptr<TfrmXExHolds> Window()
    {
        auto w = std::make_unique<TfrmXExHolds>(nullptr, state->iniClient.get(), state->iniConfig.get(),
                                                state->ExeDir);
        // Replaces the question to the gateway with a note of the account asked for. The lambda
        // holds the fixture, so the window must be gone before the fixture is.
        w->QueryExHold = [this](TXAcc* a) { queried << a; };
        w->tmr_ExHoldSalPrice.stop(); // the test takes the ticks
        return w;
    }
    QStringList Cells(const TXExGridModel& m, int row, std::initializer_list<int> cols) const
    {
        // Reads through the model index, as a view does, so what is compared is the text on
        // display.
        QStringList out;
        for (int c : cols) out << m.index(row, c).data().toString();
        return out;
    }

    // A point of es is worth 12.5 / 0.25 = 50, and a point of zb 31.25 / 1 x 32 = 1000; the profit
    // figures in the tests below rest on these two values.
    TExFtr* es = nullptr;
    TExFtr* zb = nullptr;
    TRecordingFace face;
    TRegistration faceReg;
    QList<TXAcc*> queried;
    bool savedDemoServer = false;
};

// In a fractional price the digits after the point are a numerator, held in three places. A base
// of 32 has two digits, so 105.16 becomes 105.016; a base of 4 has one, so 105.3 becomes 105.003;
// a base of 128 already fills three.
TEST_F(XExHolds, FractionPricesKeepTheirLeadingZeros)
{
    struct Case {
        int pBase;
        const char* price;
        const char* held;
    };
    // As a number 105.10 is the same as 105.1, so 105.1 in 32nds has to be read as 10/32 and held
    // as 105.01, while 1/32 arrives as 105.01. Bases 0 and 1 mean plain decimals and change
    // nothing, and a negative price keeps its sign.
    const Case cases[] = {
        {32, "105.16", "105.016"}, {32, "105.1", "105.01"}, {32, "105.05", "105.005"}, {32, "105", "105"},
        {128, "105.127", "105.127"}, {128, "105.05", "105.05"},  {4, "105.3", "105.003"},  {0, "105.16", "105.16"},
        {1, "105.16", "105.16"},   {32, "-0.16", "-0.016"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecPriceToFrac(c.pBase, Cur(c.price)), Cur(c.held)) << c.pBase << " " << c.price;
}

TEST_F(XExHolds, TheValueOfAPoint)
{
    TExFtr* lone = Product("SGXCN", Cur("2.5"), Cur("2.5"), 0, false);
    TExFtr* flatTick = Product("EUXFD", Currency(), Cur("10"), 0);
    // With a family this one would give 15.625 / 1 x 64 = 1000. The expected 64 shows that the
    // tick figures are passed over while the price base still counts.
    TExFtr* loneFrac = Product("CBTZN", Currency(1), Cur("15.625"), 64, false);
    const std::pair<TExFtr*, const char*> cases[] = {
        {es, "50"},          // 12.5 / 0.25
        {zb, "1000"},        // 31.25 / 1 x 32
        {lone, "1"},         // no family: 1
        {flatTick, "1"},     // no tick: 0 becomes 1
        {loneFrac, "64"},    // no family, times the price base
        {nullptr, "1"},
    };
    // The table includes a null product, so the failure message must test the pointer before it
    // reads the Id.
    for (const auto& [p, value] : cases) EXPECT_EQ(ExHoldMultiplier(p), Cur(value)) << (p ? p->Id.toStdString() : "");
}

TEST_F(XExHolds, DetailRowsOnePerRecordAndTheSummaryOnePerPosition)
{
    // The later order number is filed first, so that the row order checked below can only come
    // from sorting.
    Rec(xacc, es, bsBuy, 2, "4990.5", "E0002");
    Rec(xacc, es, bsSell, 1, "5001", "E0001", true);
    Rec(xacc, zb, bsSell, 3, "105.16", "Z0001");
    // A domestic position is not the window's.
    xacc->XAccFtrOpts->Obtain(xacc, ftr);

    TXExHoldsModel detail;
    // The callback receives the products to subscribe. es has two records here but must be passed
    // on only once.
    detail.Reload(xacc, [this](TExFtr* p) { face.AddFtrOpt(p); });
    // Row 0 holds the captions, so three records make four rows.
    ASSERT_EQ(detail.rowCount(), 4);
    EXPECT_EQ(detail.CellText(0, xhName), QStringLiteral("商品"));
    const std::initializer_list<int> cols = {xhNo,  xhDate, xhOdrNo, xhName, xhBS,   xhQty,
                                             xhFill, xhCurr, xhClose, xhFlash};
    // The positions' order (by product), then each one's records (by order number).
    // 105 and 16/32:
    EXPECT_EQ(Cells(detail, 1, cols), (QStringList{"1", "2026/12/14", "Z0001", "商品CBTZB 202612 CBTZB", "S", "3",
                                                   "105.5", "USD", "", "閃電"}));
    EXPECT_EQ(Cells(detail, 2, {xhNo, xhOdrNo, xhName, xhBS, xhQty, xhFill, xhClose}),
              (QStringList{"2", "E0001", "商品CMEES 202612 CMEES", "S", "1", "5001", "沖"}));
    EXPECT_EQ(Cells(detail, 3, {xhOdrNo, xhBS, xhQty, xhFill, xhClose}),
              (QStringList{"E0002", "B", "2", "4990.5", ""}));
    EXPECT_EQ(face.subscribed, (QList<TFtrOpt*>{zb, es})) << "each product once";

    TXExSumModel summary;
    // A working order is not a holding: it may fill the working-buy column of es but must leave
    // the net columns alone.
    Accepted(xacc, es, "K0001", 3); // a working buy of 3
    summary.Reload(xacc);
    // The summary has two caption rows, group headings above column names, so positions start at
    // row 2.
    ASSERT_EQ(summary.rowCount(), 4) << "the domestic position has no row";
    EXPECT_EQ(summary.CellText(0, xsWorkB), QStringLiteral("目前委託"));
    EXPECT_EQ(summary.CellText(1, xsNetS), QStringLiteral("賣"));
    // The fraction average as the detail reads the price.
    EXPECT_EQ(Cells(summary, 2, {xsNo, xsName, xsWorkB, xsNetB, xsNetS, xsAvg}),
              (QStringList{"1", "商品CBTZB 202612 CBTZB", "", "", "3", "105.5"}));
    // The name's colour follows the net side: blue for zb, net sold 3, and red for es, net bought
    // 1.
    EXPECT_EQ(summary.index(2, xsName).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    // es nets 2 bought less 1 sold, which leaves 1 in the buy column. The average stays at the
    // buys' 4990.5; the sale at 5001 does not enter it.
    EXPECT_EQ(Cells(summary, 3, {xsNo, xsName, xsWorkB, xsWorkS, xsNetB, xsNetS, xsAvg, xsCurr, xsFlash}),
              (QStringList{"2", "商品CMEES 202612 CMEES", "3", "", "1", "", "4990.5", "USD", "閃電"}));
    EXPECT_EQ(summary.index(3, xsName).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
}

TEST_F(XExHolds, NoPositionsLeaveOneEmptyDetailRowAndAnEmptySummary)
{
    TXExHoldsModel detail;
    TXExSumModel summary;
    // An account without positions and no account at all must look the same: captions plus one
    // blank row in the detail, captions alone in the summary.
    for (TXAcc* a : {xacc, static_cast<TXAcc*>(nullptr)}) {
        detail.Reload(a, nullptr);
        summary.Reload(a);
        ASSERT_EQ(detail.rowCount(), 2);
        for (int c = 0; c < xhCount; ++c) EXPECT_TRUE(detail.index(1, c).data().toString().isEmpty()) << c;
        EXPECT_EQ(summary.rowCount(), 2);
        // The blank row stands for no record, so the price step has to pass over it and report
        // nothing written.
        EXPECT_EQ(detail.RefreshPrices(), 0);
    }
    // A position whose records were all taken: a summary row, flat.
    Rec(xacc, es, bsBuy, 1, "5000", "E1")->ExHoldRecs.Reset();
    summary.Reload(xacc);
    ASSERT_EQ(summary.rowCount(), 3);
    EXPECT_EQ(Cells(summary, 2, {xsNetB, xsNetS, xsAvg}), (QStringList{"", "", "0"}));
}

TEST_F(XExHolds, ThePriceStepWritesPriceDifferenceAndProfitOnlyWhenTheyChange)
{
    // The sold record of 2 lots at 1,000.5 with the live price at 1,001.0.
    es->SetSalPrice(Cur("1001"));
    Rec(xacc, es, bsSell, 2, "1000.5", "E1");
    TXExHoldsModel detail;
    detail.Reload(xacc, nullptr);
    // Counts the change signals. They should equal the number RefreshPrices returns, one for each
    // cell written, so that an idle tick causes no repainting.
    int announced = 0;
    QObject::connect(&detail, &QAbstractItemModel::dataChanged, [&] { ++announced; });
    EXPECT_EQ(detail.RefreshPrices(), 3);
    // The difference is price less fill whatever the side: 1001 - 1000.5 = 0.5. The side enters
    // only in the profit: sold 2 lots at 50 a point gives -0.5 x 2 x 50 = -50.
    EXPECT_EQ(Cells(detail, 1, {xhPrice, xhFill, xhDiff, xhPL}), (QStringList{"1001", "1000.5", "0.5", "-50"}));
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(detail.RefreshPrices(), 0) << "nothing moved, nothing written";
    EXPECT_EQ(announced, 3);
    es->SetSalPrice(Cur("1002"));
    EXPECT_EQ(detail.RefreshPrices(), 3);
    EXPECT_EQ(Cells(detail, 1, {xhPrice, xhDiff, xhPL}), (QStringList{"1002", "1.5", "-150"}));

    // No price at all yet: no price and no difference to show, the P&L is 0.
    es->SetSalPrice(Currency());
    detail.RefreshPrices();
    EXPECT_EQ(Cells(detail, 1, {xhPrice, xhDiff, xhPL}), (QStringList{"", "", "0"}));
    es->SetSalPrice(Cur("1002"));
    detail.RefreshPrices();

    // The summary counts by the net: 3 sold less 1 bought.
    Rec(xacc, es, bsSell, 1, "1000.5", "E2");
    Rec(xacc, es, bsBuy, 1, "1003", "E3");
    TXExSumModel summary;
    summary.Reload(xacc);
    summary.RefreshPrices();
    // The loss is the net quantity against the net side's average: 1.5 x 2 x 50 = 150. Adding up
    // the records one by one would give 275, as the buy at 1003 loses 50 and the third sold lot
    // 75.
    EXPECT_EQ(Cells(summary, 2, {xsNetS, xsPrice, xsAvg, xsDiff, xsPL}),
              (QStringList{"2", "1002", "1000.5", "1.5", "-150"}));

    // Fractions: the live price 105'16 is 105.5; a long of 1 from 105.5 at 106.
    zb->SetSalPrice(Cur("106"));
    Rec(xacc, zb, bsBuy, 1, "105.16", "Z1");
    detail.Reload(xacc, nullptr);
    detail.RefreshPrices();
    const int row = 1; // CBTZB's position comes first
    // The fill is turned from 16/32 into 105.5 before subtracting, and the profit is 0.5 x 1 x
    // 1000 = 500.
    EXPECT_EQ(Cells(detail, row, {xhPrice, xhFill, xhDiff, xhPL}), (QStringList{"106", "105.5", "0.5", "500"}));
    summary.Reload(xacc);
    summary.RefreshPrices();
    // Row 2 is now zb, since its product sorts ahead of es, which moves down to row 3.
    EXPECT_EQ(Cells(summary, 2, {xsNetB, xsPrice, xsAvg, xsDiff, xsPL}),
              (QStringList{"1", "106", "105.5", "0.5", "500"}));
}

TEST_F(XExHolds, SortingKeepsTheCaptionRowAndRenumbers)
{
    Rec(xacc, es, bsBuy, 2, "4990.5", "E1");
    Rec(xacc, es, bsBuy, 10, "4980", "E2");
    Rec(xacc, es, bsBuy, 1, "5000", "E3");
    TXExHoldsModel detail;
    detail.Reload(xacc, nullptr);
    // The 10-lot record was loaded second. After sorting it comes first and must carry number 1,
    // so the numbers belong to the places and not to the records.
    detail.sort(xhQty, Qt::DescendingOrder);
    EXPECT_EQ(detail.CellText(0, xhQty), QStringLiteral("留倉口數"));
    QStringList qty, numbers;
    for (int r = 1; r < detail.rowCount(); ++r) {
        qty << detail.CellText(r, xhQty);
        numbers << detail.index(r, xhNo).data().toString();
    }
    EXPECT_EQ(qty, (QStringList{"10", "2", "1"})) << "by number, not by text";
    EXPECT_EQ(numbers, (QStringList{"1", "2", "3"}));
}

TEST_F(XExHolds, TheWindowShowsTheAccountsRecordsAndFiguresWhileShown)
{
    xacc->ExXPL_mrnet = Cur("12000.5");
    xacc->ExXPL_balnord = Cur("850000");
    xacc->ExXPL_baln = Cur("-3.5");
    Rec(xacc, es, bsSell, 2, "1000.5", "E1");
    es->SetSalPrice(Cur("1001"));
    auto w = Window();
    EXPECT_EQ(w->XAcc(), xacc);
    EXPECT_EQ(w->XExHoldsAcc(), xacc);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("外期未平倉"));

    w->ReloadGridXExHolds(); // hidden: nothing
    // One row means captions only, the state before any load. A load that finds no positions would
    // leave two.
    EXPECT_EQ(w->detail.rowCount(), 1);
    EXPECT_TRUE(w->ed_XPL_baln->text().isEmpty());

    // Holds the clock still, so the update time shown after the reload can be compared exactly.
    const ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2026, 12, 15) + EncodeTime(9, 30, 5, 0));
    w->show();
    // Showing only sends the question; the rows and figures appear when ReloadGridXExHolds is
    // called, as happens once a reply is in.
    EXPECT_EQ(queried, QList<TXAcc*>{xacc}) << "every show asks";
    EXPECT_FALSE(w->pl001->isVisible());
    w->ReloadGridXExHolds();
    // Halves round away from zero: 12000.5 shows as 12001 and -3.5 as -4. Rounding halves to even
    // would give 12000 for the first.
    EXPECT_EQ(w->ed_XPL_mrnet->text(), QStringLiteral("12001"));
    EXPECT_EQ(w->ed_XPL_balnord->text(), QStringLiteral("850000"));
    EXPECT_EQ(w->ed_XPL_baln->text(), QStringLiteral("-4"));
    EXPECT_EQ(w->lbUpdateTime->text(), QStringLiteral("09:30:05"));
    ASSERT_EQ(w->detail.rowCount(), 2);
    ASSERT_EQ(w->summary.rowCount(), 3);
    EXPECT_EQ(face.subscribed, QList<TFtrOpt*>{es});

    // The step runs on the grid in view.
    w->tmr_ExHoldSalPriceTimer();
    // Only the detail is in view, so its profit is filled while the summary's stays blank until
    // the combo box brings that grid to the front.
    EXPECT_EQ(w->detail.CellText(1, xhPL), QStringLiteral("-50"));
    EXPECT_TRUE(w->summary.CellText(2, xsPL).isEmpty());
    w->CB_001->setCurrentIndex(1);
    EXPECT_EQ(w->NB->currentWidget(), w->SG01);
    w->tmr_ExHoldSalPriceTimer();
    EXPECT_EQ(w->summary.CellText(2, xsPL), QStringLiteral("-50"));
    w->hide();
    es->SetSalPrice(Cur("1002"));
    w->tmr_ExHoldSalPriceTimer();
    // At 1002 a step would have written -150; the old -50 proves that none ran.
    EXPECT_EQ(w->summary.CellText(2, xsPL), QStringLiteral("-50")) << "no step while hidden";
    EXPECT_EQ(w->tmr_ExHoldSalPrice.interval(), 1000);

    // Another account: emptied, then asked for.
    TXAcc* other = NewXAcc("0009999", QStringLiteral("林"));
    // An entry carries its account as a number made from a TAccObj pointer. The cast to that base
    // comes first because the number may only be turned back into the type it was taken from.
    w->cbxAccs->addItem(QStringLiteral("other"), QVariant::fromValue(quintptr(static_cast<TAccObj*>(other))));
    queried.clear();
    w->cbxAccs->setCurrentIndex(w->cbxAccs->count() - 1);
    // The window is still hidden here, so a change of account asks at once without waiting for the
    // next show.
    EXPECT_EQ(queried, QList<TXAcc*>{other});
    EXPECT_EQ(w->detail.rowCount(), 1);
    EXPECT_EQ(w->summary.rowCount(), 2);
    EXPECT_TRUE(w->ed_XPL_mrnet->text().isEmpty());

    // WriteXAcc selects quietly and empties the grids and the time.
    w->show();
    w->ReloadGridXExHolds();
    // The show just above has asked again, so the list is emptied to make sure that anything found
    // in it later comes from WriteXAcc.
    queried.clear();
    w->WriteXAcc(xacc);
    EXPECT_EQ(w->XAcc(), xacc);
    EXPECT_TRUE(queried.isEmpty());
    EXPECT_EQ(w->detail.rowCount(), 1);
    EXPECT_TRUE(w->lbUpdateTime->text().isEmpty());
    w->WriteXAcc(nullptr);
    // A null account is ignored and the selection stays as it was.
    EXPECT_EQ(w->XAcc(), xacc);
}

TEST_F(XExHolds, TheDemoServerReadsTheReplyFileForTheWindowsAccount)
{
    IsDemoServer = true;
    TfrmComu comu;
    // Locals are destroyed in reverse order, so the window goes first, then each registration,
    // then the object it points to. Keep this order when adding more.
    const TRegistration comuReg = TRegistration::InFrontOf(frmComuSlot(), &comu);
    TExHoldsQueryViews views;
    const TRegistration viewsReg(GatewayServices().AcctViews, &views);
    auto w = Window();

    // No file: the message, nothing loaded.
    w->show();
    const QString path = state->ExeDir + QStringLiteral("local/862.txt");
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("使用Demo模式 但是") + path + QStringLiteral(" 檔案不存在")});
    EXPECT_TRUE(queried.isEmpty());

    // The file answers no command out; it is taken for the window's account.
    ASSERT_TRUE(QDir().mkpath(state->ExeDir + QStringLiteral("local")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Exchange and product code are joined to find the product: CME and ES give CMEES, which the
    // fixture has already put in the list.
    f.write("<root><hcmdret status='OK' net_seqno='99999999'/><hbaltlist><hbaltobj cur='NTT' balnord='10' baln='20' "
            "mrnet='35' mfee='5'/></hbaltlist><hposilist><hposiobj excode='CME' ftrid='ES' ftrmth='202612' "
            "matqty='2' matqtyc='0' matqtyv='0' bs='B' tdate='20261214' ordno='D1' cur='USD' dtrade='N' "
            "matprc='4990.5'/></hposilist></root>");
    f.close();
    prompts.messages.clear();
    w->btnXPLRefresh->click();
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(views.reloads, 1);
    ASSERT_EQ(w->detail.rowCount(), 2);
    EXPECT_EQ(Cells(w->detail, 1, {xhOdrNo, xhName, xhBS, xhQty, xhFill}),
              (QStringList{"D1", "商品CMEES 202612 CMEES", "B", "2", "4990.5"}));
    // The figure shown is the reply's mrnet less its mfee: 35 - 5 = 30.
    EXPECT_EQ(w->ed_XPL_mrnet->text(), QStringLiteral("30"));
    EXPECT_TRUE(queried.isEmpty()) << "nothing asked of the gateway";

    // Without the switch the button asks the gateway.
    IsDemoServer = false;
    w->btnXPLRefresh->click();
    EXPECT_EQ(queried, QList<TXAcc*>{xacc});
}

TEST_F(XExHolds, ClosingTogglesShowAndKeepsPlacementAndWidths)
{
    // The stores are filled before the window is built, since widths are already checked before
    // the first show.
    state->iniConfig->WriteInteger(QStringLiteral("GEXHOLD"), QStringLiteral("C3"), 200);
    state->iniConfig->WriteInteger(QStringLiteral("GEXHOLD"), QStringLiteral("C10"), 40);
    state->iniClient->WriteInteger(QStringLiteral("FormXHolds"), QStringLiteral("Height"), 500);
    auto w = Window();
    // Stored widths, the Part's defaults, and the hidden columns kept hidden.
    EXPECT_EQ(w->GridXHolds->columnWidth(xhName), 200);
    EXPECT_EQ(w->GridXHolds->columnWidth(xhDate), 80);
    EXPECT_EQ(w->SG01->columnWidth(xsName), 169);
    for (int c : {xhClose, xhOptValue, xhDelisted, xhDayTrade, xhDayTradeLeft})
        EXPECT_EQ(w->GridXHolds->columnWidth(c), 0) << c;

    const auto shown = [&] {
        // Opens the file afresh on each call, so the value must have reached the disk and not just
        // the window's own store.
        const TWenloIni file(folder_.Path(QStringLiteral("Client.ini")));
        return file.ReadString(QStringLiteral("FormXHolds"), QStringLiteral("Show"), QStringLiteral("none"));
    };
    w->show();
    EXPECT_EQ(w->height(), 500);
    w->close();
    // Each close flips the stored flag: with nothing stored the first writes -1, and the second
    // turns it back to 0.
    EXPECT_EQ(shown(), QStringLiteral("-1"));
    w->show();
    w->close();
    EXPECT_EQ(shown(), QStringLiteral("0"));
    const TWenloIni client(folder_.Path(QStringLiteral("Client.ini")));
    EXPECT_EQ(client.ReadInteger(QStringLiteral("FormXHolds"), QStringLiteral("Height"), 0), 500);

    // The widths go to "User/config.ini" on close.
    const TWenloIni config(folder_.Path(QStringLiteral("config.ini")));
    EXPECT_EQ(config.ReadInteger(QStringLiteral("GEXHOLD"), QStringLiteral("C3"), 0), 200);
    // Columns with no stored width are written too, at their defaults, and the second grid keeps
    // its own section.
    EXPECT_EQ(config.ReadInteger(QStringLiteral("GEXHOLD"), QStringLiteral("C16"), 0), 48);
    EXPECT_EQ(config.ReadInteger(QStringLiteral("GEXHOLD_1"), QStringLiteral("C12"), 0), 48);

    // "欄寬" sizes to the content and hides the same columns again.
    w->btnAutoSize->click();
    // Sizing to content would give the hidden columns a width again, so they have to be hidden
    // once more afterwards.
    EXPECT_EQ(w->GridXHolds->columnWidth(xhClose), 0);
    EXPECT_GT(w->GridXHolds->columnWidth(xhDate), 0);
}

TEST_F(XExHolds, ExportWritesTheDetailAsCsvWithAByteOrderMark)
{
    // The comma in the order number forces the export to quote that field; unquoted, it would
    // shift every later column by one.
    Rec(xacc, es, bsBuy, 2, "4990.5", "E,1");
    auto w = Window();
    w->show();
    w->ReloadGridXExHolds();
    const QString typed = folder_.Path(QStringLiteral("foreign.csv"));
    // An older export that others could read: the new one is the owner's only.
    {
        QFile old(typed);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old content is longer than the export, so a file written over without being cut
        // short would keep old rows at its end and fail the count of two lines.
        old.write("old rows, longer than the new ones will be\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
        old.close();
        ASSERT_TRUE(old.setPermissions(old.permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup));
    }
    // The overwrite question is the dialog's own, not what this test checks.
    w->SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
    // The click blocks inside the dialog's own event loop, so the answer is queued beforehand and
    // runs once that loop starts. The cast is needed because QFileDialog makes accept protected
    // while QDialog has it public.
    QTimer::singleShot(0, w.get(), [&w, typed] {
        w->SaveDialog1->selectFile(typed);
        static_cast<QDialog*>(w->SaveDialog1)->accept();
    });
    w->btnSave->click();
    QFile f(typed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The three bytes of the mark are dropped before decoding; otherwise the first line would not
    // start with its comma.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral(",成交日期,委託單號,商品,BS,留倉口數"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1,2026/12/14,\"E,1\",商品CMEES 202612 CMEES,B,2,")))
        << lines[1].toStdString();
    // Writing into an existing file normally keeps its permissions, so the group and other read
    // rights set above must be taken away explicitly.
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

TEST_F(XExHolds, TheRegistrarMakesItAtLoginAndTheOrderHubReachesIt)
{
    TViewsModule views(*state);
    IAccountViewsLogin* login = ShellServices().AccountViewsLogin.Get();
    ASSERT_NE(login, nullptr);
    // Building the registrar makes no window; it exists only after the login call, and a second
    // call keeps the first window.
    EXPECT_EQ(frmXExHolds(), nullptr);
    login->CreateXExHolds();
    TfrmXExHolds* w = frmXExHolds();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(views.XExHolds(), w);
    EXPECT_FALSE(w->isVisible());
    // The hub holds the interface pointer, so the window is cast to that interface before the two
    // are compared.
    EXPECT_EQ(OdrViews().XExHolds, static_cast<IXExHoldsView*>(w));
    login->CreateXExHolds();
    EXPECT_EQ(frmXExHolds(), w) << "one window";

    // The menu shows it, which asks for its account.
    QList<TXAcc*> asked;
    // The hook is replaced before the window is first shown, because showing already asks.
    w->QueryExHold = [&](TXAcc* a) { asked << a; };
    ShellServices().AccountViews.Get()->ShowXExHolds();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(asked, QList<TXAcc*>{xacc});

    // An order change brings the summary's working orders up to date.
    Rec(xacc, es, bsBuy, 1, "5000", "E1");
    // Builds the summary while no order is working, so the 4 seen afterwards comes from the order
    // and the update sent through the hub.
    w->SG01Snd();
    EXPECT_TRUE(w->summary.CellText(2, xsWorkB).isEmpty());
    TXOdr* odr = Accepted(xacc, es, "K0001", 4);
    OdrViews().XExHolds->UpdateXOdr(odr);
    EXPECT_EQ(w->summary.CellText(2, xsWorkB), QStringLiteral("4"));

    // The program's save at exit writes the widths while the window shows.
    ShellServices().AccountViews.Get()->SaveXExHoldsGrid();
    const TWenloIni config(folder_.Path(QStringLiteral("config.ini")));
    EXPECT_EQ(config.ReadInteger(QStringLiteral("GEXHOLD"), QStringLiteral("C1"), 0), 80);

    // 閃電 on either grid: a quick-trade window on the product, bound to the account.
    TRecordingQTServices registry;
    const TRegistration qtReg(ShellServices().QuickTrade, &registry);
    w->show();
    w->ReloadGridXExHolds();
    // The grid passed in decides how the row is read: row 1 is the first record in the detail but
    // still a caption in the summary, where the first position is row 2. Three clicks therefore
    // open two windows.
    w->GridXHoldsButtonClick(w->GridXHolds, 1);
    w->GridXHoldsButtonClick(w->SG01, 2);
    w->GridXHoldsButtonClick(w->SG01, 1); // a caption row
    EXPECT_EQ(registry.made, (QList<TQuote*>{es, es}));
    EXPECT_EQ(registry.bound, (QList<TXAcc*>{xacc, xacc}));
}

} // namespace
