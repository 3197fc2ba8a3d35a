// What a fill of a window's own order leaves behind, with the fills coming
// from the gateway simulator's report stream through the order worker and
// the order events to the registry the program registers: stop-loss and
// take-profit touches, OCO pairs, and the special multi-order follow-up.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include "common/Clock.h"
#include "common/WenloIni.h"
#include "model/market/Contracts.h"
#include "model/market/QELDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XMatDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/registry/QuickTradeRegistrar.h"
#include "quicktrade/window/RadioGroup.h"
#include "quicktrade/parts/LadderView.h"
#include "quicktrade/parts/QuickTradeDrag.h"
#include "quicktrade/touch/TouchRules.h"
#include "tests/support/quicktrade/QuickTradeGwSimKit.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/TypeQty.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/LadderPress.h"
#include "tests/support/shell/OdrRequestKit.h"

using namespace comutest;

namespace {

QStringList Armed(const TQuote* q)
{
    QStringList out;
    for (const auto& item : q->TouchList)
        if (item.obj->Enabled() && item.obj->QTY() > 0)
            out << item.obj->BSStr() + item.obj->DPrice.toString() + u'x' + QString::number(item.obj->QTY());
    return out;
}

class FillsFromReports : public QuickTradeOverGwSim {
protected:
    void SetUp() override
    {
        QuickTradeOverGwSim::SetUp();
        SetTouchSettingsFile(dir.filePath(QStringLiteral("QELGlobals.ini")));
        Settings(QStringLiteral("EnVRule=1\n[Config]\nQTUpdate=0\n"));
        // The registrar's registry, not the kit's test views, hears of the orders.
        OdrViews().QuickTrade = nullptr;
        registrar = std::make_unique<TQuickTradeRegistrar>();
        registrar->CreateSelFtrOpt();
        ASSERT_NE(OdrViews().QuickTrade, nullptr);
    }
    void CloseWindows() override
    {
        windows.clear();
        registrar.reset();
        SetTouchSettingsFile(QString());
    }
    // Every order filled in full at its price.
    void StartFilling()
    {
        Start("201 x0 fill=all\n");
        ASSERT_TRUE(Resumed("FTR", 0));
    }
    TfrmQuickTrade& Window(int law)
    {
        // Made as a stock window, then switched: the rows these tests click stay in view.
        windows.push_back(std::make_unique<TfrmQuickTrade>(omStk));
        TfrmQuickTrade& w = *windows.back();
        QTView(w).Core().SetQTOdrMkt(omFtr);
        QTView(w).SetcbxAccs(omFtr);
        w.SetXAcc(xacc);
        QTView(w).Core().WriteQuote(ftr);
        QTView(w).rgLaw()->SetItemIndex(law);
        registrar->AddQuickTradeForm(&w);
        return w;
    }
    // A stop-loss of ticks (0: off) and a take-profit of ticks (0: off).
    static void Switches(TfrmQuickTrade& w, int stopLoss, int takeProfit)
    {
        QTView(w).CBxStopLoss()->setChecked(stopLoss > 0);
        QTView(w).sedtStopLossTick()->setValue(stopLoss);
        QTView(w).CBxTakeProfit()->setChecked(takeProfit > 0);
        QTView(w).sedtTakeProfitTick()->setValue(takeProfit);
    }
    // An order of the window, as its ladder sends one, waited for until filled.
    TXOdr* Filled(TfrmQuickTrade& w, TBS bs, int qty, int price, bool withGuid = true,
                  const QString& openCode = QStringLiteral("0"), int slTick = 0, int tpTick = 0)
    {
        TOdrRequest r = LimitOrder(ftr, xacc, bs, qty, Currency(price), openCode);
        r.GUID = w.Core().GUID();
        r.StopLossGuid = withGuid;
        r.Source = TOrdSource::QuickOrder;
        r.OCOStopLossTicks = slTick;
        r.OCOTakeProfitTicks = tpTick;
        auto* o = static_cast<TXOdr*>(entry->GoSendOdr(r));
        EXPECT_NE(o, nullptr);
        if (!o) return nullptr;
        EXPECT_TRUE(WaitUntil([&] { return o->Status() == osAllDealed; })) << sink.lines().join('\n').toStdString();
        return o;
    }
    int Position() const
    {
        const TXAccFtrOpt* p = xacc->XAccFtrOpts->FindXAccFtrOpt(ftr);
        return p ? p->CanUse() : 0;
    }
    void Print(int price)
    {
        ftr->SetSalPrice(Currency(price));
        ftr->SetTradeShares(ftr->TradeShares() + 1);
        for (auto& w : windows) QTView(w).Core().UpdateW(ftr);
    }

    // The ladder cell of the price in sight, where a person's press lands.
    static QPoint CellAt(TfrmQuickTrade& w, int col, int price)
    {
        const TQuickTradeCore& c = w.Core();
        TLadderView* grid = QTView(w).gridX();
        const QModelIndex at = c.gridX().index(c.RowOfIndex(c.GetPriceIdx(Currency(price))), col);
        // The layout may hide a column by the settings: the press's own rules are what is checked.
        if (grid->isColumnHidden(col) || grid->columnWidth(col) < 10) {
            grid->setColumnHidden(col, false);
            grid->setColumnWidth(col, 30);
        }
        grid->scrollTo(at);
        EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualRect(at).center()));
        return grid->visualRect(at).center();
    }
    static void Show(TfrmQuickTrade& w)
    {
        w.resize(700, 700);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    static void Click(TfrmQuickTrade& w, int col, int price)
    {
        QTest::mouseClick(QTView(w).gridX()->viewport(), Qt::LeftButton, {}, CellAt(w, col, price));
    }
    // An Alt drag of a column's cell from one price to another.
    static void Drag(TfrmQuickTrade& w, int col, int from, int to)
    {
        const TQuickTradeCore& c = w.Core();
        QTView(w).Drag().Mark(col, c.RowOfIndex(c.GetPriceIdx(Currency(from))));
        QTView(w).Drag().gridXDragDrop(QTView(w).gridX(), CellAt(w, col, to));
    }

    std::unique_ptr<TQuickTradeRegistrar> registrar;
    std::vector<std::unique_ptr<TfrmQuickTrade>> windows;
};

// A touch entered by hand is keyed by its row's text and one a fill arms by
// the price as "%10.4f": at one price they are two touches, each kept by its
// own rules. The closing fill uses the stop-loss up; the hand touch stays
// and alone sends its order when the price gets there.
TEST_F(FillsFromReports, AHandTouchAndAStopLossAtOnePriceAreTwoTouches)
{
    StartFilling();
    Print(16000);
    TfrmQuickTrade& w = Window(kTouchLaw);
    Switches(w, 10, 0);
    Show(w);
    TypeQty(w, QStringLiteral("2"));
    Click(w, lcSellTouch, 15990);
    Filled(w, bsBuy, 1, 16000);
    EXPECT_TRUE(sink.errors().isEmpty()) << sink.errors().join('\n').toStdString();
    const TTouch* hand = ftr->TouchList.findObject(xacc->AccNo + QStringLiteral("S15990"));
    const TTouch* stop = ftr->TouchList.findObject(xacc->AccNo + QStringLiteral("S15990.0000"));
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(hand, stop);
    EXPECT_EQ(hand->TouchKind, tkNormal);
    EXPECT_EQ(stop->TouchKind, tkStopLoss);
    EXPECT_EQ(Armed(ftr), (QStringList{"S15990x2", "S15990x1"}));
    const TQuickTradeCore& c = w.Core();
    EXPECT_EQ(c.gridX().Cells(lcSellTouch, c.RowOfIndex(c.GetPriceIdx(Currency(15990)))), "3");

    Filled(w, bsSell, 1, 16000);
    ASSERT_EQ(Position(), 0);
    EXPECT_EQ(stop->QTY(), 0) << "used up by the closing fill";
    EXPECT_EQ(Armed(ftr), QStringList{"S15990x2"});
    EXPECT_EQ(c.gridX().Cells(lcSellTouch, c.RowOfIndex(c.GetPriceIdx(Currency(15990)))), "2");

    const auto sells = [&] {
        QStringList out;
        const auto& ok = *xacc->OkXOdrs;
        for (qsizetype i = 0; i < ok.Count(); ++i)
            if (ok.GetXOdr(i)->BS() == bsSell) out << QString::number(ok.GetXOdr(i)->Qty());
        return out;
    };
    // Flat now: the touch's order opens as entered.
    Switches(w, 0, 0);
    Print(15989);
    ASSERT_TRUE(WaitUntil([&] { return Position() == -2; })) << sink.lines().join('\n').toStdString();
    Settle(200);
    EXPECT_EQ(sells(), (QStringList{"1", "2"}));
}

// A trailing stop that steps onto the price of a touch entered by hand is a
// trailing touch of its own there, and goes on following the price.
TEST_F(FillsFromReports, ATrailingStopSteppingOntoAHandTouchsPriceKeepsFollowing)
{
    StartFilling();
    Print(16000);
    TfrmQuickTrade& w = Window(kTouchLaw);
    Switches(w, 5, 0);
    QTView(w).rgStopLossMove()->SetItemIndex(1);
    Show(w);
    TypeQty(w, QStringLiteral("1"));
    Click(w, lcSellTouch, 15998);
    Filled(w, bsBuy, 1, 16000);
    ASSERT_EQ(Armed(ftr), (QStringList{"S15995x1", "S15998x1"}));

    Print(16003);
    EXPECT_EQ(Armed(ftr), (QStringList{"S15998x1", "S15998x1"}));
    Print(16006);
    EXPECT_EQ(Armed(ftr), (QStringList{"S15998x1", "S16001x1"}));
    const TTouch* hand = ftr->TouchList.findObject(xacc->AccNo + QStringLiteral("S15998"));
    const TTouch* trailing = ftr->TouchList.findObject(xacc->AccNo + QStringLiteral("S16001.0000"));
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(trailing, nullptr);
    EXPECT_EQ(hand->QTY(), 1);
    EXPECT_EQ(hand->TouchKind, tkNormal);
    EXPECT_EQ(trailing->TouchKind, tkMove);
}

// OCO legs carry "_" and the program-clock time after the key of their
// path: the row's text for legs entered by hand, the price as "%10.4f" for
// legs a fill arms and for legs a drag moves.
TEST_F(FillsFromReports, OCOLegsAreKeyedByTheirPathAndTheProgramClock)
{
    StartFilling();
    Print(16000);
    TfrmQuickTrade& w = Window(kOCOLaw);
    Show(w);
    const TDateTime at = NowUtc8();
    const ScopedClock frozen = ScopedClock::atUtc8(at);
    const QString stamp = u'_' + TWenloIni::FloatToStr(at);
    const auto keys = [&] {
        QStringList out;
        for (const auto& item : ftr->TouchList) out << item.key;
        out.sort();
        return out;
    };
    const auto expected = [&](QStringList tails) {
        for (QString& k : tails) k = xacc->AccNo + k + stamp;
        tails.sort();
        return tails;
    };
    TypeQty(w, QStringLiteral("1"));
    Click(w, lcBuyTouch, 16004);
    Click(w, lcSellTouch, 15998);
    EXPECT_EQ(keys(), expected({"B16004", "S15998"}));

    Filled(w, bsBuy, 1, 16000, true, QStringLiteral("0"), 5, 10);
    EXPECT_EQ(keys(), expected({"B16004", "S15998", "S15995.0000", "S16010.0000"}));

    Drag(w, lcSellTouch, 15995, 15996);
    EXPECT_EQ(keys(), expected({"B16004", "S15998", "S15996.0000", "S16010.0000"}));
}

// Long 3 from two fills: a sell of 5 uses the stops up oldest first and
// arms a buy stop of the 2 it opened short.
TEST_F(FillsFromReports, AFillAgainstThePositionUsesItsStopsUpFirst)
{
    StartFilling();
    TfrmQuickTrade& w = Window(kTouchLaw);
    Switches(w, 10, 0);
    Filled(w, bsBuy, 1, 16000);
    Filled(w, bsBuy, 2, 16005);
    ASSERT_EQ(Position(), 3);
    ASSERT_EQ(Armed(ftr), (QStringList{"S15990x1", "S15995x2"}));
    Filled(w, bsSell, 5, 16010);
    EXPECT_EQ(Position(), -2);
    EXPECT_EQ(Armed(ftr), QStringList{"B16020x2"});
    const TTouch* t = ftr->TouchList.findObject(xacc->AccNo + QStringLiteral("B") + QStringLiteral("16020.0000"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->TouchKind, tkStopLoss);
    EXPECT_EQ(t->OpenCode, "2");
    EXPECT_EQ(t->FHandle(), w.Core().Handle());
    EXPECT_EQ(t->aCaption, ftr->Id + u' ' + ftr->YYYYMM);
    EXPECT_TRUE(sink.lines().join('\n').contains(QStringLiteral("UpdateStopLoss C 3||2")));
}

TEST_F(FillsFromReports, AFillThatOnlyReducesArmsNothingNew)
{
    StartFilling();
    TfrmQuickTrade& w = Window(kTouchLaw);
    Switches(w, 10, 0);
    Filled(w, bsBuy, 3, 16000);
    ASSERT_EQ(Armed(ftr), QStringList{"S15990x3"});
    Filled(w, bsSell, 2, 16005);
    EXPECT_EQ(Armed(ftr), QStringList{"S15990x1"});
}

TEST_F(FillsFromReports, FillsAtOnePriceMergeAndTakeProfitFollowsEveryOpeningFill)
{
    StartFilling();
    TfrmQuickTrade& w = Window(kTouchLaw);
    Switches(w, 10, 20);
    Filled(w, bsBuy, 1, 16000);
    Filled(w, bsBuy, 2, 16000);
    EXPECT_EQ(Armed(ftr), (QStringList{"S15990x3", "S16020x3"}));
}

TEST_F(FillsFromReports, WithoutTheSwitchOrTheWindowsGuidNothingIsArmed)
{
    StartFilling();
    TfrmQuickTrade& w = Window(kTouchLaw);
    Switches(w, 10, 20);
    Filled(w, bsBuy, 1, 16000, false);
    EXPECT_TRUE(Armed(ftr).isEmpty()) << "sent while both switches were off";
    Switches(w, 0, 0);
    Filled(w, bsBuy, 1, 16001);
    EXPECT_TRUE(Armed(ftr).isEmpty()) << "switched off now";
    QTView(w).rgLaw()->SetItemIndex(0);
    Switches(w, 10, 20);
    Filled(w, bsBuy, 1, 16002);
    EXPECT_TRUE(Armed(ftr).isEmpty()) << "plain strategy";
}

TEST_F(FillsFromReports, AClosingFillNeverReachesTakeProfit)
{
    StartFilling();
    TfrmQuickTrade& w = Window(kTouchLaw);
    Switches(w, 0, 20);
    Filled(w, bsBuy, 1, 16000, true, QStringLiteral("2"));
    EXPECT_TRUE(Armed(ftr).isEmpty());
    EXPECT_FALSE(sink.lines().filter(QStringLiteral("not QT TakeProfit :")).isEmpty());
}

// A pair entered by hand fires and its fill makes a second pair; that pair's
// order carries no OCO ticks, so its fill makes none.
TEST_F(FillsFromReports, OCOPairsEndAfterTwoRounds)
{
    StartFilling();
    Print(16000);
    TfrmQuickTrade& w = Window(kOCOLaw);
    QTView(w).cb_OCO2()->setChecked(true);
    QTView(w).sedtStopLossTick2()->setValue(10);
    QTView(w).sedtTakeProfitTick2()->setValue(20);
    TypeQty(w, QStringLiteral("2"));
    const auto touch = [&](TBS bs, int price) {
        const TQuickTradeCore& c = w.Core();
        PressLadderCell(w, bs == bsBuy ? lcBuyTouch : lcSellTouch, c.RowOfIndex(c.GetPriceIdx(Currency(price))));
    };
    touch(bsBuy, 16010);
    touch(bsSell, 15990);
    ASSERT_EQ(Armed(ftr), (QStringList{"B16010x2", "S15990x2"}));

    Print(16012);
    ASSERT_TRUE(WaitUntil([&] { return Position() == 2; })) << sink.lines().join('\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Armed(ftr).size() == 2; }));
    EXPECT_EQ(Armed(ftr), (QStringList{"S16000x2", "S16030x2"}));
    for (const auto& item : ftr->TouchList)
        if (item.obj->Enabled() && item.obj->QTY() > 0) {
            EXPECT_EQ(item.obj->TouchKind, tkMatOCO);
            EXPECT_TRUE(item.obj->isOCOMATTouch);
            EXPECT_TRUE(item.key.contains(u'_'));
        }

    Print(15999);
    ASSERT_TRUE(WaitUntil([&] { return Position() == 0; }));
    EXPECT_TRUE(Armed(ftr).isEmpty());
    const auto& ok = *xacc->OkXOdrs;
    TXOdr* last = nullptr;
    for (qsizetype i = 0; i < ok.Count(); ++i)
        if (ok.GetXOdr(i)->BS() == bsSell) last = ok.GetXOdr(i);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->OCOSLTick, 0);
    EXPECT_EQ(last->OCOTPTick, 0);
}

// Two fills at one price while the program clock stands still: each arms a
// pair of its own, whose legs are each other's partners, and both pairs fire.
TEST_F(FillsFromReports, TwoOCOFillsInOneMillisecondEachArmAPair)
{
    StartFilling();
    Print(16000);
    TfrmQuickTrade& w = Window(kOCOLaw);
    const ScopedClock frozen = ScopedClock::atUtc8(NowUtc8());
    Filled(w, bsBuy, 1, 16000, true, QStringLiteral("0"), 10, 20);
    Filled(w, bsBuy, 2, 16000, true, QStringLiteral("0"), 10, 20);
    ASSERT_EQ(Position(), 3);
    ASSERT_EQ(Armed(ftr), (QStringList{"S15990x1", "S15990x2", "S16020x1", "S16020x2"}));
    QStringList keys;
    for (const auto& item : ftr->TouchList) {
        const TTouch* t = item.obj;
        keys << item.key;
        ASSERT_NE(t->OCOTouch(), nullptr) << item.key.toStdString();
        EXPECT_GE(ftr->TouchList.indexOfObject(t->OCOTouch()), 0) << "the partner is listed";
        EXPECT_EQ(t->OCOTouch()->OCOTouch(), t);
        EXPECT_EQ(t->OCOTouch()->QTY(), t->QTY());
        EXPECT_NE(t->OCOTouch()->DPrice, t->DPrice);
    }
    EXPECT_EQ(keys.removeDuplicates(), 0);

    Print(15990);
    ASSERT_TRUE(WaitUntil([&] { return Position() == 0; })) << sink.lines().join('\n').toStdString();
    EXPECT_TRUE(Armed(ftr).isEmpty());
}

TEST_F(FillsFromReports, TheFullFillOfASpecialMultiOrderSendsTheRowsOrders)
{
    Settings(QStringLiteral("EnVRule=1\nScopeMulOrds_SP=1\nMulOrdsMode=1\nMOTick0=2\nMOQty0=1\nMOTick1=4\n"
                            "MOQty1=2\nMOTick2=3\nMOQty2=0\n[Config]\nQTUpdate=0\n"));
    StartFilling();
    TfrmQuickTrade& w = Window(0);
    QTView(w).CBxMulOrds()->setChecked(true);
    TypeQty(w, QStringLiteral("5"));
    const TQuickTradeCore& c = w.Core();
    PressLadderCell(w, lcBidQty, c.RowOfIndex(c.GetPriceIdx(Currency(16000))));
    const auto at = [&](int price, int qty) {
        const auto& ok = *xacc->OkXOdrs;
        for (qsizetype i = 0; i < ok.Count(); ++i) {
            const TXOdr* o = ok.GetXOdr(i);
            if (o->Price() == Currency(price) && o->Qty() == qty && o->BS() == bsBuy) return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitUntil([&] { return at(15998, 1) && at(15996, 2); })) << sink.lines().join('\n').toStdString();
    EXPECT_TRUE(at(16000, 5));
    EXPECT_EQ(xacc->OkXOdrs->Count(), 3) << "a row without quantity sends nothing, follow-ups spread no further";
    EXPECT_EQ(sink.lines().filter(QStringLiteral("QT MOSP(")).size(), 2);
}

} // namespace
