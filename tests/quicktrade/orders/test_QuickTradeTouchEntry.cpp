// Touches and OCO pairs entered from the quick-trade window: a click in a
// touch column, the touch price buttons, and where the touches live after.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include "common/Clock.h"
#include "common/WenloIni.h"
#include "model/core/QELGlobals.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/RadioGroup.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/touch/TouchRules.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/TypeQty.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeWorldKit.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/quicktrade/LadderPress.h"
#include "tests/support/quicktrade/QuickTradeCoreTestPeer.h"

namespace {

// Presses in the touch columns and the touch price buttons are turned into entries of the
// instrument's touch list, and the tests read that list, the ladder cells and the log. The
// strategy picked in Window() decides what a press does: nothing, one touch that adds up by key,
// or a leg of an OCO pair. A first leg waits in the window's core until a second press at another
// price completes it. The list belongs to the instrument, so touches stay when the window goes.
class TouchEntryTest : public QuickTradeWindowWorld {
protected:
    void SetUp() override
    {
        QuickTradeWindowWorld::SetUp();
        Hold(External, false);
        TouchBandsHere();
        RecordSink();
        Band(ftr, 100, 110, 90);
        Settings(QStringLiteral("EnVRule=1\n[Config]\nQTUpdate=0\n"));
    }
    // SoleWindow sets the window member that the helpers below read, so this comes before Row,
    // Touch or Cell. The strategy is picked afterwards, on the finished window.
    TfrmQuickTrade& Window(int law)
    {
        SoleWindow(omFtr, ftr, QStringLiteral("2"));
        QTView(window).rgLaw()->SetItemIndex(law);
        return *window;
    }
    int Row(int price) const { return QuickTradeWindowWorld::Row(*window, price); }
    // A press in the side's touch column at the price's row.
    void Touch(TBS bs, int price) { PressLadderCell(window, bs == bsBuy ? lcBuyTouch : lcSellTouch, Row(price)); }
    QString Cell(TBS bs, int price) const
    {
        return window->Core().gridX().Cells(bs == bsBuy ? lcBuyTouch : lcSellTouch, Row(price));
    }
    // Keys come in list order, so a comparison checks the order as well as the content.
    QStringList Keys() const
    {
        QStringList out;
        for (const auto& item : ftr->TouchList) out << item.key;
        return out;
    }
    TTouch* Only()
    {
        EXPECT_EQ(ftr->TouchList.count(), 1);
        return ftr->TouchList.object(0);
    }
    // The key of a touch entered at a price (its row's text), with what
    // follows it (an OCO leg's stamp).
    QString Key(TBS bs, int price, const QString& tail = QString()) const
    {
        // A buy at 98 gives the account number followed by B98, with no decimals added. Touches
        // entered at the same side and price therefore share a key, unless a tail sets them apart.
        return xacc->AccNo + (bs == bsBuy ? u'B' : u'S') + QString::number(price) + tail;
    }
};

TEST_F(TouchEntryTest, TwoClicksAtOnePriceAddUpInOneTouch)
{
    TfrmQuickTrade& w = Window(kTouchLaw);
    // Open code and order limit are picked before the first press, because the touch takes them
    // from the controls and is compared with them below.
    QTView(w).rgOpenCode()->SetItemIndex(1);
    QTView(w).rgOdrLimit()->SetItemIndex(2);
    Touch(bsBuy, 98);
    // The second press has the same key as the first, so its 3 is added to the waiting 2 and one
    // touch of 5 remains.
    TypeQty(w, QStringLiteral("3"));
    Touch(bsBuy, 98);
    ASSERT_EQ(Keys(), QStringList{Key(bsBuy, 98)});
    TTouch* t = Only();
    EXPECT_EQ(t->QTY(), 5);
    EXPECT_TRUE(t->Enabled());
    EXPECT_EQ(t->BS, bsBuy);
    EXPECT_EQ(t->DPrice, Currency(98));
    EXPECT_EQ(t->TouchKind, tkNormal);
    EXPECT_EQ(t->FHandle(), w.Core().Handle());
    EXPECT_EQ(t->FAccObj, xacc);
    EXPECT_EQ(t->OpenCode, QTView(w).Controls().GetOpenCode());
    EXPECT_EQ(t->OdrLmt, QTView(w).Controls().GetOdrLmt());
    EXPECT_EQ(t->aCaption, ftr->Id + u' ' + ftr->YYYYMM);
    EXPECT_EQ(Cell(bsBuy, 98), "5");
    EXPECT_EQ(w.Core().gridX().Cells(lcBuyTouch, kSubtotalRow), "5");
    EXPECT_TRUE(sink.lines().join(u'\n').contains(QStringLiteral(" FTR Touch Add!") + Key(bsBuy, 98)));
    EXPECT_EQ(XOdrBooks().XOdrsNew.Count(), 0) << "a touch sends nothing yet";

    // A disabled touch at the price starts again from the new quantity.
    TTouchBook::SetEnabled(t, false);
    // The quantity is still 3. Added to the old 5 it would make 8, but a disabled touch drops its
    // old quantity, and the same object is armed again.
    Touch(bsBuy, 98);
    EXPECT_EQ(t->QTY(), 3);
    EXPECT_TRUE(t->Enabled());
}

TEST_F(TouchEntryTest, TouchClicksThatMakeNothing)
{
    struct Case {
        const char* what;
        int law;
        int price;
        const char* qty;
    };
    const Case cases[] = {
        {"plain strategy", 0, 98, "2"},
        {"at the last price", kTouchLaw, 100, "2"},
        {"no quantity", kTouchLaw, 98, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmQuickTrade& w = Window(c.law);
        // The last price is 100, which makes the press at 100 the one without a direction to wait
        // for. The other two cases press at 98, so their refusal has another reason.
        TQuickTradeCoreTestPeer(QTView(w).Core()).SetCurSalPrice(Currency(100));
        TypeQty(w, QString::fromLatin1(c.qty));
        Touch(bsBuy, c.price);
        // Both sides are pressed, so a refusal that worked for buys alone would leave a touch in
        // the list.
        Touch(bsSell, c.price);
        EXPECT_EQ(ftr->TouchList.count(), 0);
        EXPECT_EQ(XOdrBooks().XOdrsNew.Count(), 0);
    }
}

TEST_F(TouchEntryTest, OcoPairsOnTheSecondClickAndRefusesTheFirstLegsPrice)
{
    const TDateTime first = EncodeDate(2026, 3, 2) + EncodeTime(9, 15, 0, 0);
    TDateTime now = first;
    // The clock gives Unix milliseconds, while now holds local time eight hours ahead of UTC, so
    // those hours are taken off. The lambda holds now by reference, so adding to now moves the
    // clock.
    ScopedClock clock{[&now] { return DateTimeToUnixMs(now) - 8LL * 3600 * 1000; }};
    TfrmQuickTrade& w = Window(kOCOLaw);
    Touch(bsSell, 103);
    TTouch* leg1 = w.Core().WaitingOCO().Leg();
    ASSERT_NE(leg1, nullptr);
    // The key of an OCO leg ends in an underscore and the time of the press, which keeps legs at
    // one price apart.
    EXPECT_EQ(Keys(), QStringList{Key(bsSell, 103, u'_' + TWenloIni::FloatToStr(first))});
    EXPECT_FALSE(leg1->Enabled()) << "waits for its partner";
    EXPECT_EQ(leg1->QTY(), 2);
    // Blanks around the waiting leg's quantity are ignored here, while the paired legs further
    // down must read exactly 2.
    EXPECT_EQ(Cell(bsSell, 103).trimmed(), "2") << "the waiting leg shows";

    // Same price again: refused, the first leg keeps waiting.
    now += EncodeTime(0, 0, 1, 0);
    // This press is a buy and the waiting leg is a sell, so the refusal goes by price alone and
    // not by side.
    Touch(bsBuy, 103);
    EXPECT_TRUE(sink.errors().join(u'\n').contains(QStringLiteral("OCO觸價與第一次價格相同!")));
    EXPECT_EQ(w.Core().WaitingOCO().Leg(), leg1);
    EXPECT_EQ(ftr->TouchList.count(), 1);

    now += EncodeTime(0, 0, 1, 0);
    Touch(bsSell, 97);
    ASSERT_EQ(ftr->TouchList.count(), 2);
    // Two seconds have passed since the first leg, and the second leg is found by its own time,
    // not by the first one's.
    TTouch* leg2 = ftr->TouchList.findObject(Key(bsSell, 97, u'_' + TWenloIni::FloatToStr(now)));
    ASSERT_NE(leg2, nullptr);
    EXPECT_EQ(w.Core().WaitingOCO().Leg(), nullptr);
    // The legs point at each other, so whichever fires can reach its partner.
    EXPECT_EQ(leg1->OCOTouch(), leg2);
    EXPECT_EQ(leg2->OCOTouch(), leg1);
    for (TTouch* t : {leg1, leg2}) {
        EXPECT_TRUE(t->Enabled());
        EXPECT_EQ(t->TouchKind, tkCustomOCO);
        EXPECT_EQ(t->FHandle(), w.Core().Handle());
    }
    EXPECT_EQ(Cell(bsSell, 103), "2");
    EXPECT_EQ(Cell(bsSell, 97), "2");
    const QString log = sink.lines().join(u'\n');
    // The underscore ends the text looked for, so the check covers side and price but leaves the
    // time out.
    EXPECT_TRUE(log.contains(QStringLiteral("QTClick OCO First ") + Key(bsSell, 103, QStringLiteral("_"))));
    EXPECT_TRUE(log.contains(QStringLiteral("QTClick OCO Finish ") + Key(bsSell, 97, QStringLiteral("_"))));

    // A new pair may start at the old first leg's price: only a waiting leg is compared.
    now += EncodeTime(0, 0, 1, 0);
    Touch(bsSell, 103);
    // The third touch stands at 103 like leg1, but its later time gives it another key, so it is
    // listed beside leg1 and not added to it.
    EXPECT_EQ(ftr->TouchList.count(), 3);
    EXPECT_NE(w.Core().WaitingOCO().Leg(), leg1);
}

TEST_F(TouchEntryTest, ATouchOutlivesTheWindowThatMadeIt)
{
    Window(kTouchLaw);
    Touch(bsSell, 104);
    TTouch* t = Only();
    // The handle is copied while the window exists, because it is compared with the touch's after
    // the window is gone.
    const int32_t handle = window->Core().Handle();
    window.reset();
    // Still listed and armed for the run; its instrument frees it.
    ASSERT_EQ(ftr->TouchList.count(), 1);
    EXPECT_EQ(ftr->TouchList.object(0), t);
    EXPECT_TRUE(t->Enabled());
    EXPECT_EQ(t->QTY(), 2);
    EXPECT_EQ(t->FHandle(), handle);
    // Another window of the account shows none of it.
    Window(kTouchLaw);
    // The new window is asked to draw the touches of the same account and product. The one at 104
    // still carries the old window's handle, so its cell stays empty.
    QTView(window).UpdateXAccTouch(xacc, ftr);
    EXPECT_EQ(Cell(bsSell, 104), "");
}

TEST_F(TouchEntryTest, TheTouchPriceButtonsMakeATouchAtThePriceTyped)
{
    TfrmQuickTrade& w = Window(kTouchLaw);
    QTView(w).EPrc()->setText(QStringLiteral("96"));
    QTView(w).btn_PriceTouchBuy()->click();
    // Typed otherwise, the same rung: keyed by the price list's text.
    QTView(w).EPrc()->setText(QStringLiteral("96.0"));
    // The window's quantity is 2, and both texts lead to the key for 96, so the two presses make
    // one touch of 2 + 2 = 4. A key made from the typed text would give two touches.
    QTView(w).btn_PriceTouchBuy()->click();
    TTouch* t = Only();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(ftr->TouchList.key(0), Key(bsBuy, 96));
    EXPECT_EQ(t->QTY(), 4);
    EXPECT_TRUE(t->Enabled());
    EXPECT_EQ(t->OdrLmt, olROD);
    EXPECT_EQ(Cell(bsBuy, 96), "4");
    EXPECT_TRUE(QTView(w).EPrc()->text().isEmpty());
    EXPECT_EQ(XOdrBooks().XOdrsNew.Count(), 0);

    // With the stop-loss switch on the button only says so.
    QTView(w).CBxStopLoss()->setChecked(true);
    QTView(w).EPrc()->setText(QStringLiteral("105"));
    QTView(w).btn_PriceTouchSell()->click();
    // The one touch left is the buy at 96, so the sell at 105 was not made.
    EXPECT_EQ(ftr->TouchList.count(), 1);
    // An ASSERT, because last() on the next line needs at least one message.
    ASSERT_FALSE(prompts.messages.isEmpty());
    EXPECT_EQ(prompts.messages.last(), QStringLiteral("有設\"停損觸價\""));
    EXPECT_EQ(QTView(w).EPrc()->text(), "105") << "nothing made, the price stays";
}

TEST_F(TouchEntryTest, APriceTheTouchTookStaysGoneWhenTheWindowLosesItsProduct)
{
    TfrmQuickTrade& w = Window(kTouchLaw);
    // The window is shown because this test types and clicks with real key and mouse events, where
    // the test before it sets the text directly.
    w.show();
    QTest::keyClicks(QTView(w).EPrc(), QStringLiteral("96"));
    QTest::mouseClick(QTView(w).btn_PriceTouchBuy(), Qt::LeftButton);
    ASSERT_NE(Only(), nullptr);
    ASSERT_TRUE(QTView(w).EPrc()->text().isEmpty());
    // A month not listed binds no product.
    QTView(w).Core().WriteQuote(nullptr);
    EXPECT_TRUE(QTView(w).EPrc()->text().isEmpty());
}

} // namespace
