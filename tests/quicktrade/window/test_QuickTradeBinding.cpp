// The quick-trade window's binding controls: the month switcher across the
// year, the product look-up list, copying a window, the touch columns, the
// mode's order groups, the order types, the order-setting readers and the
// top display switch.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include "common/Clock.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "model/market/FtrIds.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/settings/QTColors.h"
#include "quicktrade/window/RadioGroup.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/TypeQty.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeWorldKit.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "quicktrade/touch/TouchBook.h"

namespace {

// The gateway link's neighbours as doubles, registered while it lives.
struct LinkNeighbours {
    comutest::FakeShell shell;
    comutest::FakeSession session;
    comutest::FakeWorker worker;
    comutest::FakeComuXml comuXml;
    // Members are destroyed in reverse order, so every registration ends while the double it
    // points at still exists. Keep the registrations below the doubles.
    TRegistration shellReg{GatewayServices().ComuShell, &shell};
    TRegistration sessionReg{GatewayServices().Session, &session};
    TRegistration workerReg{GatewayServices().Worker, &worker};
    TRegistration xmlReg{GatewayServices().ComuXml, &comuXml};
};

TComuSettings ProxyLink()
{
    TComuSettings link;
    link.PROXY = true;
    return link;
}

// Windows over the order hub's accounts, with the program's futures list
// and quick-trade settings of their own; last, the margin query of a
// futures window that the gateway simulator receives, and the holdings
// query of a stock window's account.
class QuickTradeBindingTest : public QuickTradeWindowWorld {
protected:
    // The base world comes first, then the futures lists, then the registry the windows are listed
    // in. The settings text is applied last, before a test makes its first window; a test that
    // needs other settings calls Settings again before making its window.
    void SetUp() override
    {
        QuickTradeWindowWorld::SetUp();
        // Read before the lists are created, because afterwards the pointer no longer tells who
        // made them. Lists that were already there are left alone; only lists made here are freed
        // at the end.
        const bool ownLists = !FtrList;
        CreateFtrOptLists();
        if (ownLists) AtEnd([] { FreeFtrOptLists(); });
        registry = std::make_unique<TdlgSelFtrOpt>();
        Settings(QString());
    }
    // A listed future with the day's prices 90 to 110.
    TFtr* List(const char* code, const char* yyyymm, const char* stkId = "")
    {
        auto f = std::make_unique<TFtr>(NewId3ToId(QString::fromLatin1(code)).trimmed(), QString::fromLatin1(yyyymm));
        f->NewId3 = QString::fromLatin1(code);
        f->NewId = f->NewId3 + f->MY();
        // The product id is trimmed for the contract's own id but joined untrimmed with the month
        // here, so any padding in it stays in the combined key.
        f->IdYYYYMM = NewId3ToId(QString::fromLatin1(code)) + f->YYYYMM;
        // Drops the century: "202612" gives "2612".
        f->YYMM = f->YYYYMM.mid(2, 4);
        f->SetStkId(QString::fromLatin1(stkId));
        f->SetRefPrice(Currency(100));
        f->SetCeilPrice(Currency(110));
        f->SetFloorPrice(Currency(90));
        // Ownership moves into the list. The tests keep only a plain pointer, which must not be
        // used once the list is freed.
        return FtrList->AddFtr(std::move(f));
    }
    TfrmQuickTrade* Window(TOdrMkt market, TQuote* quote) { return MenuWindow(market, quote, true); }
    TTouch* Arm(TfrmQuickTrade* w, TQuote* q, TBS side, Currency price, int qty, TAccObj* owner = nullptr)
    {
        // The one price fills both price arguments of ArmTouch. With no owner given, the null is
        // passed on as it is.
        return ArmTouch(w, q, side, price, price, qty, owner);
    }
    static QStringList Items(const QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
};

// The month combo shows two digits without a year, so picking a month has to find the year too.
// The clock stands in mid-December 2026, where "01" can only mean the contract of January 2027.
TEST_F(QuickTradeBindingTest, DecemberSwitchesToNextYearsJanuary)
{
    ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2026, 12, 15) + EncodeTime(9, 0, 0, 0));
    TFtr* dec = List("TXF", "202612");
    TFtr* jan = List("TXF", "202701");
    TFtr* mar = List("TXF", "202703");
    TfrmQuickTrade* w = Window(omFtr, dec);
    // The months stand in contract order, not in number order: 202612, 202701 and 202703 give 12,
    // 01, 03.
    EXPECT_EQ(Items(QTView(w).cbxMFtr()), (QStringList{QStringLiteral("12"), QStringLiteral("01"), QStringLiteral("03")}));
    EXPECT_EQ(QTView(w).cbxMFtr()->currentText(), QStringLiteral("12"));

    // clang-format off
    const struct { const char* month; TQuote* bound; } cases[] = {
        {"01", jan},      // not listed this year: next year's
        {"03", mar},
        {"12", dec},      // this year's first
        {"05", nullptr},  // listed in neither year: the window is unbound
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month);
        // Each round starts again from the December contract and a non-empty id. Without this a
        // round could pass on what the round before left behind, and the emptied id below would
        // prove nothing.
        QTView(w).Core().WriteQuote(dec);
        QTView(w).Core().SetFtrOptID(QStringLiteral("kept"));
        int i = QTView(w).cbxMFtr()->findText(QString::fromLatin1(c.month));
        // "05" has no listed contract, so the combo does not offer it. It is appended by hand, and
        // its index is then the last one, count - 1.
        if (i < 0) {
            QTView(w).cbxMFtr()->addItem(QString::fromLatin1(c.month));
            i = QTView(w).cbxMFtr()->count() - 1;
        }
        QTView(w).cbxMFtrChange(i);
        EXPECT_EQ(w->Core().Quote(), c.bound);
        EXPECT_TRUE(w->Core().FtrOptID().isEmpty());
        // An unbound window has no month to show, so the combo's text is compared only when a
        // contract was found.
        if (c.bound) {
            EXPECT_EQ(QTView(w).cbxMFtr()->currentText(), QString::fromLatin1(c.month));
        }
    }
}

// Four reference lines go in and three come out: the weekly FICD1 line is dropped. Picking a line
// then binds a listed contract of its product, the earlier month when there are several.
TEST_F(QuickTradeBindingTest, TheLookUpListLeavesSerialContractsOutAndBindsTheNearestMonth)
{
    ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2026, 12, 15) + EncodeTime(9, 0, 0, 0));
    TFtr* cdf = List("CDF", "202612", "2330");
    List("CDF", "202701", "2330");
    // As the reference data writes them: stock id, product id, name.
    const QString cdfLine = QStringLiteral("2330   ") + cdf->Id + QString::fromUtf8(" 台積電期");
    FtrList->StkIdNames.clear();
    for (const QString& text : {cdfLine, QString::fromUtf8("2330   FICD1 週台積"),
                                QString::fromUtf8("2317   FIDHF 鴻海期"), QString::fromUtf8("       FITX 臺指期")})
        FtrList->StkIdNames.add(text, nullptr);
    // The reference lines and both CDF contracts are in place before the window is made, and the
    // look-up rows are read only after that.
    TfrmQuickTrade* w = Window(omStk, nullptr);
    // From the last entry to the first; the value is the first word.
    QStringList shown, values;
    for (int r = 0; r < QTView(w).StkIdLookup()->rowCount(); ++r) {
        shown << QTView(w).StkIdLookup()->item(r)->text();
        values << QTView(w).StkIdLookup()->item(r)->data(Qt::UserRole).toString();
    }
    EXPECT_EQ(shown, (QStringList{cdfLine, QString::fromUtf8("2317   FIDHF 鴻海期"),
                                  QString::fromUtf8("       FITX 臺指期")}));
    // The first word is taken after leading blanks are skipped, so the index future, which has no
    // stock id in its line, gets its product id "FITX" as value.
    EXPECT_EQ(values, (QStringList{QStringLiteral("2330"), QStringLiteral("2317"), QStringLiteral("FITX")}));

    // A line whose product is not listed changes nothing.
    QTView(w).edtStkIdLookupIndexSelect(1);
    // Row 1 is the FIDHF line, and no contract of that product was listed above, so the window
    // stays without a quote.
    EXPECT_EQ(w->Core().Quote(), nullptr);
    QTView(w).edtStkIdLookupIndexSelect(0);
    // Row 0 could mean 202612 or 202701. The December contract is expected, and the edit box then
    // shows the stock id, not the whole line.
    EXPECT_EQ(w->Core().Quote(), cdf);
    EXPECT_EQ(QTView(w).edtStkId()->text(), QStringLiteral("2330"));
    FtrList->StkIdNames.clear();
}

// A round trip: Apply writes a whole settings value into the controls and Settings reads it back
// from them. Only the strategy is kept out of it, so it is noted before the first Apply and
// expected unchanged after each one.
TEST_F(QuickTradeBindingTest, TheOrderSettingsAreGivenAndTakenAsOneValue)
{
    TfrmQuickTrade* w = Window(omFtr, List("TXF", "202612"));
    const int law = QTView(w).Controls().GetTouchIndex();
    TOrderSettings touch;
    touch.OdrLimit = 2;
    touch.OpenCode = 3;
    touch.TouchMode = 3;
    touch.TouchDel = 1;
    touch.StopLossMove = 1;
    touch.StopLoss = true;
    touch.TakeProfit = true;
    touch.OCO = true;
    touch.StopLossTick = 4;
    touch.TakeProfitTick = 9;
    touch.StopLossTick2 = 2;
    touch.TakeProfitTick2 = 6;
    touch.MulOrds = true;
    // The two OCO switches exclude each other, so no single value can carry both. This second
    // value swaps OCO for OCO2 and also turns MulOrds off.
    TOrderSettings oco2 = touch;
    oco2.OCO = false;
    oco2.OCO2 = true;
    oco2.MulOrds = false;
    TOrderSettings outOfRange;
    outOfRange.TouchDel = 7;
    outOfRange.StopLossTick = 0;
    outOfRange.TakeProfitTick = 250;
    struct Case {
        const char* name;
        TOrderSettings applied;
        TOrderSettings given;
    };
    // What the controls hold after values they cannot take: a TouchDel of 7 matches no choice and
    // reads back as -1, while the ticks are clamped to 1 to 99, so 0 becomes 1 and 250 becomes 99.
    TOrderSettings heldOutOfRange = outOfRange;
    heldOutOfRange.TouchDel = -1;
    heldOutOfRange.StopLossTick = 1;
    heldOutOfRange.TakeProfitTick = 99;
    const Case cases[] = {{"touch", touch, touch}, {"second OCO", oco2, oco2}, {"defaults", TOrderSettings(), TOrderSettings()},
                          {"out of range", outOfRange, heldOutOfRange}};
    // All cases run on the same window, so the defaults case also shows that Apply switches off
    // what the cases before it switched on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTView(w).Controls().Apply(c.applied);
        TOrderSettings expected = c.given;
        // The strategy changes only through the window's accept step.
        expected.Law = law;
        EXPECT_TRUE(QTView(w).Controls().Settings() == expected);
        EXPECT_EQ(QTView(w).Controls().GetTouchIndex(), law);
    }
}

// The source gets a different value in nearly every control before it is copied, so a control that
// was skipped or mixed up with its neighbour shows as a mismatch. The four tick boxes, for
// example, hold 5, 7, 3 and 4.
TEST_F(QuickTradeBindingTest, ACopyHasItsOwnIdentityAndTheSourcesChoices)
{
    TFtr* txf = List("TXF", "202612");
    TXAcc* other = NewXAcc("0009999", QStringLiteral("林小華"));
    TfrmQuickTrade* w = Window(omFtr, txf);
    w->SetXAcc(other);
    QTView(w).rgOdrLimit()->SetItemIndex(2);
    QTView(w).rgOpenCode()->SetItemIndex(1);
    QTView(w).rgLaw()->SetItemIndex(1);
    QTView(w).rgTouchMode()->SetItemIndex(3);
    QTView(w).rgTouchDel()->SetItemIndex(2);
    QTView(w).rgStopLossMove()->SetItemIndex(1);
    QTView(w).CBxStopLoss()->setChecked(true);
    QTView(w).cb_OCO2()->setChecked(true);
    QTView(w).sedtStopLossTick()->setValue(5);
    QTView(w).sedtTakeProfitTick()->setValue(7);
    QTView(w).sedtStopLossTick2()->setValue(3);
    QTView(w).sedtTakeProfitTick2()->setValue(4);
    TypeQty(w, QStringLiteral("3"));
    QTView(w).EPrc()->setText(QStringLiteral("101"));
    QTView(w).cbPrc()->setChecked(true);
    QTView(w).gridX()->setColumnWidth(lcBuyTouch, 0);

    TfrmQuickTrade* copy = QTView(w).btnCopyClick();
    ASSERT_NE(copy, nullptr);
    // From here the test owns the copy. Delete-on-close is switched off before the close at the
    // end, otherwise the window would be deleted once by Qt and once more by this pointer.
    std::unique_ptr<TfrmQuickTrade> owned(copy);
    copy->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_NE(copy->Core().GUID(), w->Core().GUID());
    EXPECT_NE(copy->Core().Handle(), w->Core().Handle());
    EXPECT_EQ(copy->Core().QTOdrMkt(), omFtr);
    EXPECT_EQ(copy->Core().Quote(), txf);
    EXPECT_EQ(copy->Core().AccObj(), static_cast<TAccObj*>(other));
    const std::pair<TRadioGroup*, TRadioGroup*> groups[] = {
        {QTView(w).rgOdrLimit(), QTView(copy).rgOdrLimit()}, {QTView(w).rgOpenCode(), QTView(copy).rgOpenCode()},
        {QTView(w).rgLaw(), QTView(copy).rgLaw()},           {QTView(w).rgTouchMode(), QTView(copy).rgTouchMode()},
        {QTView(w).rgTouchDel(), QTView(copy).rgTouchDel()}, {QTView(w).rgStopLossMove(), QTView(copy).rgStopLossMove()}};
    for (const auto& [from, to] : groups) EXPECT_EQ(to->ItemIndex(), from->ItemIndex()) << from->title().toStdString();
    EXPECT_TRUE(QTView(copy).CBxStopLoss()->isChecked());
    // Left unchecked in the source, so the copy must take over a cleared box as well as the
    // checked ones.
    EXPECT_FALSE(QTView(copy).CBxTakeProfit()->isChecked());
    EXPECT_TRUE(QTView(copy).cb_OCO2()->isChecked());
    EXPECT_EQ(QTView(copy).Controls().GetStopLossTick(), 5);
    EXPECT_EQ(QTView(copy).Controls().GetTakeProfitTick(), 7);
    EXPECT_EQ(QTView(copy).Controls().GetStopLossTick2(), 3);
    EXPECT_EQ(QTView(copy).Controls().GetTakeProfitTick2(), 4);
    EXPECT_EQ(QTView(copy).edtQty()->text(), QStringLiteral("3"));
    EXPECT_EQ(QTView(copy).EPrc()->text(), QStringLiteral("101"));
    EXPECT_TRUE(QTView(copy).cbPrc()->isChecked());
    EXPECT_EQ(QTView(copy).gridX()->columnWidth(lcBuyTouch), 0);
    EXPECT_TRUE(copy->isVisible());
    // Both windows are registered and the copy stands last. The size is asserted first because
    // back() needs a non-empty list.
    ASSERT_EQ(registry->QuickTradeForms().size(), 2);
    EXPECT_EQ(registry->QuickTradeForms().back().Core, &copy->Core());
    copy->close();
}

// Buy touches of 1 and 2 at one price add up to 3. The 9 of another window, the disabled 8 and the
// 7 of another account stay out, so a filter that fails shows up as a larger number in the cell
// and in both totals rows.
TEST_F(QuickTradeBindingTest, TouchColumnsAddUpForDerivativesAndShowTheLastForStocks)
{
    TFtr* txf = List("TXF", "202612");
    TfrmQuickTrade* x = Window(omFtr, txf);
    TfrmQuickTrade* y = Window(omFtr, txf);
    const Currency at = txf->PriceList.Price(5);
    const Currency above = txf->PriceList.Price(8);
    Arm(x, txf, bsBuy, at, 1);
    Arm(x, txf, bsBuy, at, 2);
    Arm(x, txf, bsSell, above, 4);
    Arm(y, txf, bsBuy, at, 9);                                // another window's
    TTouchBook::SetEnabled(Arm(x, txf, bsBuy, at, 8), false); // disabled
    Arm(x, txf, bsBuy, at, 7, NewXAcc("0008888", QString())); // another account's
    QTView(x).UpdateXAccTouch(xacc, txf);
    const TCellGrid& g = x->Core().gridX();
    const int row = x->Core().RowOfIndex(5);
    EXPECT_EQ(g.Cells(lcBuyTouch, row), QStringLiteral("3"));
    EXPECT_EQ(g.Objects(lcBuyTouch, row).Kind, TCellObject::coTouch);
    EXPECT_EQ(g.Cells(lcSellTouch, x->Core().RowOfIndex(8)), QStringLiteral("4"));
    for (int r : {kSubtotalRow, x->Core().FooterRow()}) {
        EXPECT_EQ(g.Cells(lcBuyTouch, r), QStringLiteral("3"));
        EXPECT_EQ(g.Cells(lcSellTouch, r), QStringLiteral("4"));
    }
    // Another account or product leaves the columns alone.
    QTView(x).UpdateXAccTouch(NewXAcc("0007777", QString()), txf);
    EXPECT_EQ(g.Cells(lcBuyTouch, row), QStringLiteral("3"));

    // Stocks: the later touch at a price shows, both count in the totals.
    TfrmQuickTrade* s = Window(omStk, stk);
    ASSERT_EQ(s->Core().AccObj(), static_cast<TAccObj*>(acc));
    const Currency price = stk->PriceList.Price(3);
    // Two touches at the same price: the cell shows the later one, 5, while the subtotal is 1 + 5
    // = 6. The buy side has none and its total reads "0", not an empty text.
    Arm(s, stk, bsSell, price, 1);
    Arm(s, stk, bsSell, price, 5);
    QTView(s).UpdateAccTouch(acc, stk);
    const TCellGrid& sg = s->Core().gridX();
    EXPECT_EQ(sg.Cells(lcSellTouch, s->Core().RowOfIndex(3)), QStringLiteral("5"));
    EXPECT_EQ(sg.Cells(lcSellTouch, kSubtotalRow), QStringLiteral("6"));
    EXPECT_EQ(sg.Cells(lcBuyTouch, s->Core().FooterRow()), QStringLiteral("0"));

    // The OCO leg being entered goes before what the row shows.
    TTouchBook::SetEnabled(touches.front(), false);
    QTView(x).Core().WaitingOCO().Set(touches.front());
    QTView(x).UpdateXAccTouch(xacc, txf);
    EXPECT_EQ(g.Cells(lcBuyTouch, row), QStringLiteral("1  2"));
    QTView(x).Core().WaitingOCO().Clear();

    // Clearing keeps the totals rows and, unless asked, the objects.
    TQuickTradeTestView::ClearAllNormal(QTView(x).Core().gridX(), lcBuyTouch, lcSellTouch, false);
    // With false the texts go but the touch object stays on the cell; the second call, with true,
    // removes the object too. The subtotal keeps its text.
    EXPECT_TRUE(g.Cells(lcBuyTouch, row).isEmpty());
    EXPECT_EQ(g.Objects(lcBuyTouch, row).Kind, TCellObject::coTouch);
    EXPECT_FALSE(g.Cells(lcBuyTouch, kSubtotalRow).isEmpty());
    TQuickTradeTestView::ClearAllNormal(QTView(x).Core().gridX(), lcBuyTouch, lcSellTouch, true);
    EXPECT_EQ(g.Objects(lcBuyTouch, row).Kind, TCellObject::coNone);
}

// The time limit group for stocks depends on the date: hidden on 22 March 2020, shown from the
// 23rd, the date set here. The derivative modes show it on the 22nd already, so for them the date
// does not matter.
TEST_F(QuickTradeBindingTest, TheModeShowsItsOrderGroups)
{
    // The date is a global shared with other tests. The checks in the loop are EXPECT ones, which
    // do not leave the test when they fail, so the line that restores it is still reached.
    const QString savedDate = ContinuesTradeDate;
    ContinuesTradeDate = QStringLiteral("20200323");
    struct Case {
        const char* name;
        TOdrMkt market;
        int day;
        bool odrLimit, openCode, oType;
    };
    // clang-format off
    const Case cases[] = {
        {"stocks before continuous trading", omStk, 22, false, false, true},
        {"stocks from its first day",        omStk, 23, true,  false, true},
        {"derivatives",                      omFtr, 22, true,  true,  false},
        {"foreign futures",                  omExFtr, 22, true, true, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2020, 3, c.day) + EncodeTime(9, 0, 0, 0));
        TfrmQuickTrade* w = Window(c.market, nullptr);
        EXPECT_EQ(w->ReadQTOdrMkt(), c.market);
        // isHidden reads the widget's own flag. isVisible would also be false for a group whose
        // window is not on screen.
        EXPECT_EQ(!QTView(w).rgOdrLimit()->isHidden(), c.odrLimit);
        EXPECT_EQ(!QTView(w).rgOpenCode()->isHidden(), c.openCode);
        EXPECT_EQ(!QTView(w).rg_OType()->isHidden(), c.oType);
        EXPECT_EQ(QTView(w).edtStkId()->completer() != nullptr, c.market == omStk);
        // The account combo follows the mode.
        EXPECT_EQ(w->Core().AccObj(), c.market == omStk ? static_cast<TAccObj*>(acc) : static_cast<TAccObj*>(xacc));
    }
    ContinuesTradeDate = savedDate;
}

TEST_F(QuickTradeBindingTest, OrderTypesAreTheDefaultOnesAndOnlyStocksHaveOne)
{
    // The table of order types is shared, so the defaults are added only when it is empty; adding
    // them again could list them twice.
    if (OTypes().isEmpty()) OTypes().AddDefaults();
    TfrmQuickTrade* w = Window(omStk, stk);
    QStringList expected;
    for (qsizetype i = 0; i < OTypes().count(); ++i)
        if (OTypes().GetOType(i)->DefBool()) expected << OTypes().GetOType(i)->QIdCaption();
    ASSERT_FALSE(expected.isEmpty());
    // Asserted, not just expected: the loop below indexes the expected list by the group's count
    // and must not run past its end.
    ASSERT_EQ(QTView(w).rg_OType()->Count(), expected.size());
    for (int i = 0; i < QTView(w).rg_OType()->Count(); ++i) EXPECT_EQ(QTView(w).rg_OType()->Text(i), expected[i]);
    EXPECT_EQ(QTView(w).rg_OType()->ItemIndex(), 0);
    ASSERT_NE(QTView(w).GetOType(stk, bsBuy), nullptr);
    EXPECT_EQ(QTView(w).GetOType(stk, bsSell)->QIdCaption(), expected[0]);
    // A futures quote has no order type, even though the group still has its first item selected.
    EXPECT_EQ(QTView(w).GetOType(ftr, bsBuy), nullptr);
    if (expected.size() > 1) {
        QTView(w).rg_OType()->SetItemIndex(1);
        EXPECT_EQ(QTView(w).GetOType(stk, bsBuy)->QIdCaption(), expected[1]);
    }
}

TEST_F(QuickTradeBindingTest, OrderSettingsReadAsTheStrategyAllows)
{
    struct Case {
        bool enVRule;
        int law;
        bool stopLoss, takeProfit;
    };
    // clang-format off
    const Case cases[] = {
        {true,  1, true,  true},
        {true,  0, false, false},
        {true,  2, false, false},
        {false, 1, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enVRule << ' ' << c.law);
        // The rule setting is written before the window is made, so each case gets a new window
        // under its own setting.
        Settings(c.enVRule ? QStringLiteral("EnVRule=1\n") : QStringLiteral("EnVRule=0\n"));
        TfrmQuickTrade* w = Window(omFtr, nullptr);
        // Both boxes are checked in every case, so a false reading comes from the rule setting or
        // the strategy and not from the box. Only the rule switched on together with strategy 1
        // lets them through.
        QTView(w).CBxStopLoss()->setChecked(true);
        QTView(w).CBxTakeProfit()->setChecked(true);
        QTView(w).Controls().SetTouchIndex(c.law);
        EXPECT_EQ(QTView(w).GetTouchIndex(), c.law);
        EXPECT_EQ(QTView(w).Controls().GetStopLoss(), c.stopLoss);
        EXPECT_EQ(QTView(w).Controls().GetTakeProfit(), c.takeProfit);
    }
    // The window of the last case, with strategy 1 selected, serves for the remaining readers.
    TfrmQuickTrade* w = windows.back().get();
    // clang-format off
    const struct { int item; TMktPriceType mode; } modes[] = {
        {0, mtLimit}, {1, mtMktPrice}, {2, mtScope}, {3, mtLimit},
    };
    // clang-format on
    for (const auto& m : modes) {
        QTView(w).rgTouchMode()->SetItemIndex(m.item);
        EXPECT_EQ(QTView(w).Controls().GetTouchMode(), m.mode) << m.item;
    }
    QTView(w).rgTouchDel()->SetItemIndex(3);
    EXPECT_EQ(QTView(w).Controls().GetTouchDel(), 3);
    // With no strategy selected the delete choice reads 0, not the 3 picked just before.
    QTView(w).Controls().SetTouchIndex(-1);
    EXPECT_EQ(QTView(w).Controls().GetTouchDel(), 0);
    QTView(w).rgStopLossMove()->SetItemIndex(1);
    EXPECT_EQ(QTView(w).Controls().GetStopLossMove(), 1);
    // The two OCO switches exclude each other.
    QTView(w).cb_OCO()->setChecked(true);
    // In Qt setChecked does not emit clicked, so the handler is called by hand with the box that
    // was switched. It clears the other box, and both directions are tried.
    QTView(w).Controls().cb_OCOClick(QTView(w).cb_OCO());
    QTView(w).cb_OCO2()->setChecked(true);
    QTView(w).Controls().cb_OCOClick(QTView(w).cb_OCO2());
    EXPECT_FALSE(QTView(w).cb_OCO()->isChecked());
    QTView(w).cb_OCO()->setChecked(true);
    QTView(w).Controls().cb_OCOClick(QTView(w).cb_OCO());
    EXPECT_FALSE(QTView(w).cb_OCO2()->isChecked());
}

TEST_F(QuickTradeBindingTest, BindingWritesTheEntryControls)
{
    TFtr* txf = List("TXF", "202612");
    TfrmQuickTrade* w = Window(omStk, stk);
    EXPECT_EQ(QTView(w).PQty()->text(), DispStr(QStringLiteral("張數")));
    EXPECT_EQ(QTView(w).edtStkId()->text(), QStringLiteral("2330"));
    EXPECT_EQ(QTView(w).Ll14()->text(), stk->FloorPriceStr());
    // Typed so that the binding has something to clear; an empty price box would pass the check
    // below without any work done.
    QTView(w).EPrc()->setText(QStringLiteral("500"));
    QTView(w).Core().WriteQuote(txf);
    EXPECT_EQ(QTView(w).PQty()->text(), DispStr(QStringLiteral("口數")));
    EXPECT_TRUE(QTView(w).EPrc()->text().isEmpty());
    EXPECT_TRUE(QTView(w).edtStkId()->text().isEmpty());
    EXPECT_EQ(QTView(w).cbPrc()->palette().color(QPalette::Window), ToQColor(w->Core().Style().Back[16]));
}

// Each click turns the switch over: 1, then 0, then 1 again for the new window. Every step is
// checked in the registry, in the file and on both windows, though only the first window is
// clicked.
TEST_F(QuickTradeBindingTest, TheTopDisplaySwitchIsSavedAndShownByEveryWindow)
{
    TWenloIni user(dir.filePath(QStringLiteral("User.ini")));
    registry->ReadTopQTTag(&user);
    EXPECT_EQ(registry->btnTopQTTag, 0);
    TfrmQuickTrade* a = Window(omFtr, nullptr);
    TfrmQuickTrade* b = Window(omFtr, nullptr);
    EXPECT_FALSE(QTView(a).btnTopQT()->isChecked());
    for (int tag : {1, 0}) {
        SCOPED_TRACE(tag);
        QTView(a).btnTopQTClick();
        EXPECT_EQ(registry->btnTopQTTag, tag);
        // A new reader is opened on the file, so the value comes from disk. The default of -1
        // keeps a missing entry from passing as the switched-off 0.
        EXPECT_EQ(TWenloIni(dir.filePath(QStringLiteral("User.ini")))
                      .ReadInteger(QStringLiteral("SelFtrOpt"), QStringLiteral("btnTopQTTag"), -1),
                  tag);
        for (TfrmQuickTrade* w : {a, b}) EXPECT_EQ(QTView(w).btnTopQT()->isChecked(), tag == 1);
    }
    // A new window shows the stored switch.
    QTView(a).btnTopQTClick();
    EXPECT_TRUE(QTView(Window(omFtr, nullptr)).btnTopQT()->isChecked());
}

TEST_F(QuickTradeBindingTest, AFuturesWindowAsksTheGatewayForItsMarginOnce)
{
    // Declared before the link, so the doubles and their registrations outlive it when the test
    // ends.
    LinkNeighbours gw;
    comutest::GwSim sim("accept\n");
    TfrmComu comu(nullptr, ProxyLink());
    // The test sends the queue itself.
    comu.TimerProxyClose.setInterval(3600 * 1000);
    comutest::ConnectTo(comu, sim);
    ASSERT_TRUE(comutest::WaitUntil([&] { return comu.SktProxy.Connected(); }));
    ASSERT_EQ(frmComu(), &comu);

    // Shown, a futures window bound to its first account asks once.
    TfrmQuickTrade* w = Window(omFtr, nullptr);
    ASSERT_EQ(w->Core().AccObj(), static_cast<TAccObj*>(xacc));
    w->show();
    EXPECT_FALSE(QTView(w).btnXPL()->isEnabled());
    comu.TimerProxyCloseTimer();
    ASSERT_EQ(gw.session.built.size(), 1);
    EXPECT_EQ(comu.Queries().Acc218(), xacc);
    // The entry leaves without its line feed.
    const QByteArray query = comutest::FakeSession::Named(gw.session.built.front().first).chopped(1);
    // Waiting for the full length only proves that the query arrived. The 200 ms after it leave
    // time for a second one, and comparing the whole transcript then shows that exactly one was
    // sent.
    ASSERT_TRUE(sim.WaitTranscript(query.size()));
    comutest::Settle(200);
    EXPECT_EQ(sim.Transcript(), query);
    w->close();
}

TEST_F(QuickTradeBindingTest, AStockWindowAsksTheHoldingsOfThePickedAccountOneQueryAtATime)
{
    LinkNeighbours gw;
    RecordSink();
    TfrmComu comu(nullptr, ProxyLink());
    // Stopped so that the automatic holdings query cannot add a request to the ones counted below.
    comu.AutoQryHoldTimer.stop();
    ASSERT_EQ(GatewayLink(), static_cast<IGatewayLink*>(&comu));
    auto* second = new TAcc();
    second->BranchID = acc->BranchID;
    second->AccNo = QStringLiteral("0001235");
    // The second account is listed before the window is made, so that the combo has another entry
    // to move to.
    AccList()->AddAcc(second);

    TfrmQuickTrade* w = Window(omStk, stk);
    w->show();
    QComboBox* box = QTView(w).cbxAccs();
    ASSERT_GE(box->count(), 2);
    TAcc* first = w->Core().Acc();
    ASSERT_NE(first, nullptr);
    box->setFocus();
    // The person picks the other account: its holdings are asked.
    QTest::keyClick(box, Qt::Key_Down);
    TAcc* picked = w->Core().Acc();
    ASSERT_NE(picked, first);
    // One request in total, so showing the window asked nothing by itself and only the pick did.
    ASSERT_EQ(gw.session.built.size(), 1);
    EXPECT_EQ(gw.session.built.front().first, TGwReq::Req113);
    EXPECT_EQ(comu.Queries().HoldAcc(), picked);
    // Back to the first while that query is out: only logged.
    QTest::keyClick(box, Qt::Key_Up);
    // The window does change back to the first account, but no second request is built and the
    // query in progress stays with the account picked before.
    EXPECT_EQ(w->Core().Acc(), first);
    EXPECT_EQ(gw.session.built.size(), 1);
    EXPECT_TRUE(sink.lines().contains(QStringLiteral("庫存尚在查詢，請稍後重試...")));
    EXPECT_EQ(comu.Queries().HoldAcc(), picked);
    w->close();
}

} // namespace
