// The quick-trade window as the program makes it: its identity, the menu
// opening one through the registrar, order events reaching it, the account
// change and closing with touches armed, product entry and the margin query.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include "app/QelModules.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/registry/QuickTradeRegistrar.h"
#include "shell/mainwindow/FormMain.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeWorldKit.h"
#include "tests/support/shell/OdrTestKit.h"
#include "quicktrade/touch/TouchBook.h"

namespace {

TEST(QuickTradeIdentity, WindowsMadeTogetherDifferInGuidAndHandle)
{
    std::vector<std::unique_ptr<TQuickTradeCore>> made;
    for (int i = 0; i < 20; ++i) made.push_back(std::make_unique<TQuickTradeCore>());
    const QRegularExpression guid(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    QSet<QString> guids;
    QSet<int32_t> handles;
    for (const auto& w : made) {
        EXPECT_TRUE(guid.match(w->GUID()).hasMatch()) << w->GUID().toStdString();
        EXPECT_GT(w->Handle(), 0);
        guids << w->GUID();
        handles << w->Handle();
    }
    EXPECT_EQ(guids.size(), 20);
    EXPECT_EQ(handles.size(), 20);
    // A window made after one closed never takes its number.
    const int32_t last = made.back()->Handle();
    made.clear();
    EXPECT_GT(TQuickTradeCore().Handle(), last);
}

// The program's modules with the main window, as the start-up makes them.
class QuickTradeMenuTest : public QuickTradeStartedWorld {};

TEST_F(QuickTradeMenuTest, TheMenuOpensARegisteredWindowThatOrderEventsReach)
{
    IQuickTradeLogin* login = ShellServices().QuickTradeLogin.Get();
    ASSERT_NE(login, nullptr);
    ASSERT_NE(ShellServices().QuickTrade.Get(), nullptr);
    // Before login there is no registry, and no order event reaches a window.
    EXPECT_FALSE(ShellServices().QuickTrade.Get()->RegistryExists());
    EXPECT_EQ(OdrViews().QuickTrade, nullptr);

    login->CreateSelFtrOpt();
    ASSERT_NE(OdrViews().QuickTrade, nullptr);
    main->GoMenuAction(QStringLiteral("frmQuickTrade"));
    const QList<TfrmQuickTrade*> windows = Windows();
    ASSERT_EQ(windows.size(), 1);
    TfrmQuickTrade* w = windows.front();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Core().QTOdrMkt(), omFtr);
    EXPECT_EQ(w->parentWidget(), main.get());
    EXPECT_TRUE(QTView(w).SecTimer()->isActive());
    ASSERT_EQ(OdrViews().QuickTrade->QuickTradeForms().size(), 1);
    EXPECT_EQ(OdrViews().QuickTrade->QuickTradeForms().front(), static_cast<IQuickTradeWindow*>(w));

    // The reload of the order events reopens the window's resizing.
    EXPECT_FALSE(w->Core().ResizeOpen());
    ASSERT_NE(OdrEntry(), nullptr);
    OdrEntry()->ReloadXOdrs(QStringLiteral("InitAfterLogin"));
    EXPECT_TRUE(w->Core().ResizeOpen());

    // The stock menu opens a stock window; the demo switch shows every demo button.
    main->GoMenuAction(QStringLiteral("frmQuickTrade_stk"));
    ASSERT_EQ(Windows().size(), 2);
    EXPECT_EQ(Windows().back()->Core().QTOdrMkt(), omStk);
    ShellServices().QuickTrade.Get()->ShowDemoButtons();
    for (TfrmQuickTrade* f : Windows()) EXPECT_FALSE(QTView(f).btnQTDemo()->isHidden());

    // Closing leaves the registry; the last one unchecks the bring-to-top button.
    main->btnUpQT->setChecked(true);
    Windows().back()->close();
    EXPECT_EQ(Windows().size(), 1);
    EXPECT_TRUE(main->btnUpQT->isChecked());
    w->close();
    EXPECT_TRUE(Windows().isEmpty());
    EXPECT_FALSE(QTView(w).SecTimer()->isActive());
    EXPECT_FALSE(main->btnUpQT->isChecked());
    EXPECT_TRUE(OdrViews().QuickTrade->QuickTradeForms().isEmpty());
}

// A caption lies whole inside its button's frame.
::testing::AssertionResult CaptionFits(const QPushButton* b)
{
    const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    const int need = b->fontMetrics().horizontalAdvance(b->text()) + 2 * frame;
    if (b->width() >= need) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << b->objectName().toStdString() << " \"" << b->text().toStdString() << "\" is "
                                         << b->width() << " wide, its caption needs " << need;
}

// A window from the menu opens a sixth of the screen wide unless that
// cannot show its own texts; then it opens at the least width that shows
// them whole: the product caption, the own-order headers, the cancel
// row's buttons and 不清價格 inside the window, the quantity box's label.
TEST_F(QuickTradeMenuTest, TheMenusWindowOpensWideEnoughForItsOwnTexts)
{
    ShellServices().QuickTradeLogin.Get()->CreateSelFtrOpt();
    main->GoMenuAction(QStringLiteral("frmQuickTrade"));
    ASSERT_EQ(Windows().size(), 1);
    TfrmQuickTrade* w = Windows().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::processEvents();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_GE(w->width(), screen.width() / 6);
    const auto inside = [w](const QWidget* c) { return w->rect().contains(QRect(c->mapTo(w, QPoint(0, 0)), c->size())); };
    EXPECT_TRUE(CaptionFits(QTView(w).btnFtrOpt())) << "in a window " << w->width() << " wide";
    for (QPushButton* b : {QTView(w).btnDelB(), QTView(w).btnDelS()}) {
        EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
        EXPECT_TRUE(inside(b)) << b->objectName().toStdString() << " in a window " << w->width() << " wide";
        EXPECT_TRUE(CaptionFits(b)) << "in a window " << w->width() << " wide";
    }
    QCheckBox* keep = QTView(w).cbPrc();
    EXPECT_TRUE(inside(keep)) << keep->text().toStdString();
    EXPECT_GE(keep->width(), keep->sizeHint().width()) << keep->text().toStdString() << " in a window " << w->width() << " wide";
    QTableView* g = QTView(w).gridX();
    for (int c : {lcBuyOdr, lcSellOdr}) {
        const QString head = w->Core().gridX().Cells(c, 0);
        EXPECT_GE(g->columnWidth(c), g->fontMetrics().horizontalAdvance(head)) << head.toStdString();
        const int right = g->viewport()->mapTo(w, QPoint(g->columnViewportPosition(c) + g->columnWidth(c), 0)).x();
        EXPECT_LE(right, w->width()) << head.toStdString() << " in a window " << w->width() << " wide";
    }
    QLabel* qty = QTView(w).PQty();
    EXPECT_TRUE(qty->isVisible()) << "the quantity box's label, in a window " << w->width() << " wide";
    EXPECT_GE(qty->width(), qty->fontMetrics().horizontalAdvance(qty->text()));
    w->close();
}

// Windows over the order hub's accounts and products.
class QuickTradeTouchTest : public QuickTradeWindowWorld {
protected:
    void SetUp() override
    {
        QuickTradeWindowWorld::SetUp();
        other = NewXAcc("0009999", QStringLiteral("林小華"));
        registry = std::make_unique<TdlgSelFtrOpt>();
    }
    // A derivatives window on the future with the first account.
    TfrmQuickTrade* Window() { return QuickTradeWindowWorld::Window(omFtr, ftr, {QString(), true, false, false}); }
    // An armed stop-loss of the window's account on its future.
    TTouch* Arm(TfrmQuickTrade* w, TBS side) { return ArmTouch(w, ftr, side, Currency(100), Currency(99)); }
    int Index(TfrmQuickTrade* w, TAccObj* acc) const
    {
        return QTView(w).cbxAccs()->findData(QVariant::fromValue(quintptr(acc)));
    }

    TXAcc* other = nullptr;
};

TEST_F(QuickTradeTouchTest, ChangingOneWindowsAccountDisablesOnlyItsOwnTouches)
{
    TfrmQuickTrade* a = Window();
    TfrmQuickTrade* b = Window();
    ASSERT_EQ(a->Core().AccObj(), static_cast<TAccObj*>(xacc));
    ASSERT_GE(Index(a, other), 0);
    TTouch* aBuy = Arm(a, bsBuy);
    TTouch* aSell = Arm(a, bsSell);
    TTouch* bBuy = Arm(b, bsBuy);

    struct Case {
        const char* name;
        TAccObj* pick;
        bool answer;
        TAccObj* bound;
        bool aArmed;
        int questions;
    };
    // clang-format off
    const Case cases[] = {
        {"the same account again", xacc,  true,  xacc,  true,  0},
        {"refused",                other, false, xacc,  true,  1},
        {"agreed",                 other, true,  other, false, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.questions.clear();
        prompts.answer = c.answer;
        QTView(a).cbxAccsChange(Index(a, c.pick));
        EXPECT_EQ(a->Core().AccObj(), c.bound);
        EXPECT_EQ(QTView(a).cbxAccs()->currentIndex(), Index(a, c.bound));
        EXPECT_EQ(aBuy->Enabled(), c.aArmed);
        EXPECT_EQ(aSell->Enabled(), c.aArmed);
        EXPECT_TRUE(bBuy->Enabled());
        EXPECT_EQ(prompts.questions.size(), c.questions);
    }
    EXPECT_EQ(b->Core().AccObj(), static_cast<TAccObj*>(xacc));
}

TEST_F(QuickTradeTouchTest, ClosingWithAnArmedStopLossAsksFirst)
{
    TfrmQuickTrade* a = Window();
    TfrmQuickTrade* b = Window();
    TTouch* own = Arm(a, bsSell);
    TTouch* others = Arm(b, bsSell);
    a->show();
    DefaultSink().clear();

    prompts.answer = false;
    EXPECT_FALSE(a->close());
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(own->Enabled());
    EXPECT_EQ(registry->QuickTradeForms().size(), 2);
    EXPECT_EQ(prompts.questions.size(), 1);

    prompts.answer = true;
    EXPECT_TRUE(a->close());
    EXPECT_FALSE(own->Enabled());
    EXPECT_TRUE(others->Enabled());
    ASSERT_EQ(registry->QuickTradeForms().size(), 1);
    EXPECT_EQ(registry->QuickTradeForms().front().Core, &b->Core());
    const QStringList errors = DefaultSink().errors();
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors.front().contains(a->Core().GUID()));
    EXPECT_TRUE(errors.front().contains(QStringLiteral(" 1 ")));
    // A window with nothing armed closes without a question.
    prompts.questions.clear();
    TfrmQuickTrade* c = Window();
    c->show();
    EXPECT_TRUE(c->close());
    EXPECT_TRUE(prompts.questions.isEmpty());
}

TEST_F(QuickTradeTouchTest, ProductEntryBindsByTheEditsText)
{
    TfrmQuickTrade* w = Window();
    QTView(w).Core().SetQTOdrMkt(omStk);
    // clang-format off
    const struct { const char* text; TQuote* bound; } cases[] = {
        {"233",  ftr},  // three characters do nothing
        {"2330", stk},
        {"9999", stk},  // no such stock
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QTView(w).edtStkIdChange(QString::fromLatin1(c.text));
        EXPECT_EQ(w->Core().Quote(), c.bound);
    }
    // An emerging stock is refused.
    TStkMasterRec rec;
    rec.Id = QStringLiteral("6666  ");
    rec.Name = QStringLiteral("興櫃");
    rec.RefPrice = Currency(50);
    rec.CeilPrice = Currency(55);
    rec.FloorPrice = Currency(45);
    TStk* emerging = GlobalMarket()->AddStk(std::make_unique<TStk>(rec));
    emerging->IsEstk = true;
    QTView(w).edtStkIdChange(QStringLiteral("6666"));
    EXPECT_EQ(w->Core().Quote(), stk);
}

TEST_F(QuickTradeTouchTest, TheMarginQueryLocksItsButtonForTenSeconds)
{
    TfrmQuickTrade* w = Window();
    QTView(w).btnXPLClick();
    EXPECT_FALSE(QTView(w).btnXPL()->isEnabled());
    EXPECT_TRUE(QTView(w).tmrXPL()->isActive());
    EXPECT_EQ(QTView(w).tmrXPL()->interval(), 10000);
    // The lock's tick opens it again.
    QMetaObject::invokeMethod(QTView(w).tmrXPL(), "timeout", Qt::DirectConnection);
    EXPECT_TRUE(QTView(w).btnXPL()->isEnabled());
}

} // namespace
