// The quick-trade window's keys and quantity controls: typed digits, the
// per-order limit, the quantity buttons and their menu, Better up and down,
// Alt held, and the strategy switch with its guard. The transport records
// the send steps.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include "common/Clock.h"
#include "common/WenloIni.h"
#include "gateway/GatewayServices.h"
#include "model/core/QELGlobals.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/settings/DialogQuickTradeQty.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/settings/DialogConfig.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeWorldKit.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/views/ModalAnswers.h"
#include "quicktrade/touch/TouchBook.h"

namespace {

// TDateTime counts in days, so one millisecond is 1/86400000 of a day (24 * 60 * 60 * 1000). `now
// += 500 * kMs` therefore moves the clock by half a second.
constexpr TDateTime kMs = 1.0 / 86400000;

// Both events go through sendEvent, which delivers them before it returns, so a test can read the
// result on the next line without running the event loop. The events carry a key code but no text,
// which matters for a line edit: it inserts an event's text, not its key code.
void Key(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(to, &down);
    QApplication::sendEvent(to, &up);
}

QAction* MenuItem(QMenu* menu, const QString& text)
{
    // Matches the whole caption exactly; nullptr when no item has it.
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

class WindowKeysTest : public QuickTradeWindowWorld {
protected:
    void SetUp() override
    {
        QuickTradeWindowWorld::SetUp();
        Hold(External, false);
        RecordSink();
        LoggedInShell(true);
        Band(ftr, 100, 110, 90);
        // Starts from an empty settings text; tests that need particular keys call Settings again
        // with their own lines.
        Settings(QString());
    }
    TfrmQuickTrade& Window()
    {
        SoleWindow(omFtr, ftr);
        // The grid takes the focus so that the quantity box does not hold it, since digits typed
        // into the box are handled differently.
        QTView(window).gridX()->setFocus();
        return *window;
    }
    TTouch* Arm(TfrmQuickTrade& w, TBS side) { return ArmTouch(&w, ftr, side, Currency(100), Currency(99)); }
    static void PickLaw(TfrmQuickTrade& w, int index)
    {
        // Clicks the button as a user would, so the switch runs with its confirmation. The ASSERT
        // leaves this helper but not the calling test, which goes on to its own checks.
        const QList<QRadioButton*> items = QTView(w).rgLaw()->findChildren<QRadioButton*>();
        ASSERT_GT(items.size(), index);
        items.at(index)->click();
    }

    // The lambda below reads this member through `this` at each call, so a test moves the program
    // clock just by adding to `now`. The value is local time at UTC+8: 10:00 here is given to the
    // clock as 02:00 UTC in Unix milliseconds.
    TDateTime now = EncodeDate(2026, 1, 15) + EncodeTime(10, 0, 0, 0);
    ScopedClock clock{[this] { return DateTimeToUnixMs(now) - 8LL * 3600 * 1000; }};
};

TEST_F(WindowKeysTest, DigitsTypedWithinTheTypingTimeJoinAndAPauseStartsANewNumber)
{
    Settings(QStringLiteral("EnTouchNum=1\nTTimeNum=1000\n"));
    TfrmQuickTrade& w = Window();
    // The 7 is set by the program, not typed, so the first digit replaces it: the box shows 1, not
    // 71. The 2 comes 500 ms later, inside the 1000 ms of TTimeNum, and joins to make 12.
    QTView(w).edtQty()->setText(QStringLiteral("7"));
    Key(QTView(w).gridX(), Qt::Key_1);
    EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("1"));
    now += 500 * kMs;
    Key(QTView(w).gridX(), Qt::Key_2);
    EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("12"));
    // Exactly TTimeNum after the last digit. A gap equal to the limit already counts as a pause,
    // so the result is 5 and not 125.
    now += 1000 * kMs;
    // The keypad counts too.
    Key(QTView(w).gridX(), Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("5"));

    // Typed into the quantity box itself, a digit is the box's, not a second one.
    now += 2000 * kMs;
    QTView(w).edtQty()->setFocus();
    if (w.focusWidget() == QTView(w).edtQty()) {
        // The key event has no text, so the box itself inserts nothing. If the window handled the
        // digit as well, the box would change to 3, because the 2000 ms pause would start a new
        // number.
        Key(QTView(w).edtQty(), Qt::Key_3);
        EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("5"));
    }

    Settings(QStringLiteral("EnTouchNum=0\n"));
    QTView(w).gridX()->setFocus();
    // The pause rules out joining: with digit typing still on, the 8 would replace the 5.
    now += 2000 * kMs;
    Key(QTView(w).gridX(), Qt::Key_8);
    EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("5"));
}

TEST_F(WindowKeysTest, NumberKeysGiveTheirDigitAndEverythingElseZero)
{
    // Two ranges give digits: 48 to 57 and 96 to 105, each less its first code, so 105 - 96 = 9. A
    // code outside both, such as 65, gives "0" rather than an empty text.
    const std::pair<uint16_t, const char*> cases[] = {{48, "0"}, {57, "9"},  {96, "0"},
                                                      {97, "1"}, {105, "9"}, {65, "0"}};
    for (const auto& [key, digit] : cases)
        EXPECT_EQ(TQuickTradeTestView::NumKeyToChar(key), QString::fromLatin1(digit));
}

TEST_F(WindowKeysTest, AQuantityAboveTheLimitIsCutWithOneErrorLine)
{
    Settings(QStringLiteral("EnTouchNum=1\nTTimeNum=1000\n"));
    // Switch and limit are written before the TdlgConfig below is built over the same config, so
    // it finds them whenever it reads them.
    config->WriteBool(QStringLiteral("Config"), QStringLiteral("ChkXQtyLimit"), true);
    config->WriteInteger(QStringLiteral("Config"), QStringLiteral("XQtyLimit"), 200);
    TdlgConfig dlg(nullptr, config.get(), nullptr, dir.path() + u'/');
    TfrmQuickTrade& w = Window();
    for (int key : {Qt::Key_3, Qt::Key_0}) {
        Key(QTView(w).gridX(), key);
        now += 100 * kMs;
    }
    EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("30"));
    EXPECT_TRUE(sink.errors().isEmpty());
    // The three digits arrive at 0, 100 and 200 ms, so they join as 3, 30, 300. Only the last
    // exceeds 200; the box is cut to the limit, and the log line names both the wanted and the
    // allowed quantity.
    Key(QTView(w).gridX(), Qt::Key_0);
    EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("200"));
    EXPECT_EQ(sink.errors(), QStringList{"期權-單筆口數上限 , 超過所設定值!"});
    EXPECT_EQ(sink.lines().filter(QStringLiteral("Quick Trade 數量超過設定上限 , 改為設定上限!(300,200)")).size(), 1);
    // Typed into the box, the same rule.
    QTView(w).edtQty()->setText(QStringLiteral("250"));
    EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("200"));
    // Each excess reports again: one error from the typed 300 and one from the 250.
    EXPECT_EQ(sink.errors().size(), 2);
}

TEST_F(WindowKeysTest, TheQuantityLimitSwitchCapsTheBoxAtMaxQty)
{
    Settings(QStringLiteral("MaxQty=50\n[Quick Trade HotKey]\nisLimitQty=117\nEnisLimitQty=1\n"));
    // The list is reloaded after the settings text changes so that the new binding applies. Code
    // 117 is the F6 key sent below.
    settings->ReloadHotKeyList();
    TfrmQuickTrade& w = Window();
    // With the switch off, MaxQty has no effect and 80 stays. Turning it on with F6 corrects the
    // quantity already in the box, without waiting for the next edit.
    QTView(w).edtQty()->setText(QStringLiteral("80"));
    EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("80"));
    Key(QTView(w).gridX(), Qt::Key_F6);
    EXPECT_TRUE(settings->isLimitQty());
    EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("50"));
    // The lower bound is 0, so a negative quantity becomes 0 instead of keeping its digits.
    QTView(w).edtQty()->setText(QStringLiteral("-4"));
    EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("0"));
}

TEST_F(WindowKeysTest, QuantityButtonsAddOrSetAndTheirMenuChangesTheCaption)
{
    Settings(QStringLiteral("EnNoQtyAdd=0\nQty2=5\n"));
    TdlgQuickTradeQty dialog;
    ASSERT_EQ(dlgQuickTradeQty(), &dialog);
    TfrmQuickTrade& w = Window();
    // The index counts from 0, so button 1 takes its caption from Qty2.
    QPushButton* five = QTView(w).btnQty(1);
    ASSERT_NE(five, nullptr);
    ASSERT_EQ(five->text(), QStringLiteral("5"));
    // An empty box counts as 0 when a button adds to it: 0 + 5 + 5 = 10.
    QTView(w).edtQty()->clear();
    five->click();
    five->click();
    EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("10"));

    // The mouse press opens the menu and makes this button its target. The target outlasts the
    // hiding of the menu, so each item triggered below still changes this caption.
    QTView(w).btnQty1MouseDown(five);
    ASSERT_TRUE(QTView(w).pmQty()->isVisible());
    QTView(w).pmQty()->hide();
    MenuItem(QTView(w).pmQty(), QStringLiteral("3"))->trigger();
    EXPECT_EQ(five->text(), QStringLiteral("3"));
    MenuItem(QTView(w).pmQty(), QStringLiteral("無動作"))->trigger();
    EXPECT_EQ(five->text(), QString());
    // A button with an empty caption leaves the quantity alone, even though the other buttons
    // would add.
    five->click();
    EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("10"));

    // "其他數量" starts at 20 for an empty caption and writes the answer.
    TModalAnswers answers;
    int shown = 0;
    // The answer is queued before the item is triggered, because the dialog has been opened and
    // answered by the time trigger() returns.
    answers.Then(QStringLiteral("dlgQuickTradeQty"), [&](QDialog& d) {
        auto* spin = d.findChild<QSpinBox*>(QStringLiteral("sedtQty"));
        shown = spin->value();
        spin->setValue(30);
        d.accept();
    });
    MenuItem(QTView(w).pmQty(), QStringLiteral("其他數量"))->trigger();
    EXPECT_EQ(shown, 20);
    EXPECT_EQ(five->text(), QStringLiteral("30"));
    EXPECT_TRUE(answers.Unanswered.isEmpty());
    // Cancelled, the caption stays.
    answers.Then(QStringLiteral("dlgQuickTradeQty"), [](QDialog& d) { d.reject(); });
    MenuItem(QTView(w).pmQty(), QStringLiteral("其他數量"))->trigger();
    EXPECT_EQ(five->text(), QStringLiteral("30"));

    // With "數量不累加" a button sets the quantity; "C" makes it 0.
    Settings(QStringLiteral("EnNoQtyAdd=1\n"));
    // The box held 10, so adding would have given 40; 30 shows that the caption replaces the
    // quantity.
    five->click();
    EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("30"));
    QTView(w).btnQtyC()->click();
    EXPECT_EQ(QTView(w).edtQty()->text(), QStringLiteral("0"));
}

TEST_F(WindowKeysTest, BetterStepsStopAtZeroAndReachEveryWindow)
{
    Settings(QStringLiteral("Better=1\n"));
    TdlgSelFtrOpt registry;
    TfrmQuickTrade& w = Window();
    TfrmQuickTrade other(omFtr);
    // Both windows are registered, as a step made in one reaches the other through the registry.
    // `other` never receives a command itself, yet its style ends at 1.
    registry.AddQuickTradeForm(&QTView(w).Core(), &w);
    registry.AddQuickTradeForm(&QTView(other).Core(), &other);
    QTView(w).ExecHotKeyFunc(HKBetterDec);
    EXPECT_EQ(settings->Better(), 0);
    // A step down at 0 is a no-op, not a move to -1. The new value is also in the config at once,
    // as text.
    QTView(w).ExecHotKeyFunc(HKBetterDec);
    EXPECT_EQ(settings->Better(), 0);
    EXPECT_EQ(config->ReadString(QStringLiteral("Quick Trade"), QStringLiteral("Better"), QString()),
              QStringLiteral("0"));
    QTView(w).ExecHotKeyFunc(HKBetterInc);
    EXPECT_EQ(settings->Better(), 1);
    EXPECT_EQ(w.Core().Style().Better, 1);
    EXPECT_EQ(other.Core().Style().Better, 1);
}

TEST_F(WindowKeysTest, WithAltHeldAKeyRunsNoCommand)
{
    Settings(QStringLiteral("EnAltChgPrice=1\n[Quick Trade HotKey]\nBetterBuy=116_A\nEnBetterBuy=1\n"));
    settings->ReloadHotKeyList();
    TfrmQuickTrade& w = Window();
    // The command is enabled on code 116, which is F5, and a quantity is present, so the empty
    // order list below comes from Alt being held and not from a missing setting.
    QTView(w).edtQty()->setText(QStringLiteral("1"));
    // Press and release are sent apart, unlike in Key, because the cursor is checked between them:
    // a pointing hand while Alt is held, the arrow after the release.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_F5, Qt::AltModifier);
    QApplication::sendEvent(QTView(w).gridX(), &down);
    EXPECT_EQ(QTView(w).gridX()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(XOdrBooks().XOdrsNew.Count(), 0);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_F5, Qt::AltModifier);
    QApplication::sendEvent(QTView(w).gridX(), &up);
    EXPECT_EQ(QTView(w).gridX()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(WindowKeysTest, ARefusedStrategySwitchComesBackAndAnAcceptedOneClearsTheWindowsTouchesAndStamps)
{
    TfrmQuickTrade& w = Window();
    TTouch* touch = Arm(w, bsBuy);
    // One order carries this window's GUID and one another text, to show that the clearing is
    // limited to the window's own stamps.
    TXOdr* stamped = Accepted(xacc, ftr, "A0001");
    stamped->SetGUID(w.Core().GUID());
    TXOdr* foreign = Accepted(xacc, ftr, "A0002");
    foreign->SetGUID(QStringLiteral("another window"));

    prompts.answer = false;
    PickLaw(w, 1);
    EXPECT_EQ(prompts.questions.size(), 1);
    // The group may return to its old choice after the click has returned, so the test waits for
    // it. FOldTouchIndex keeps the last accepted strategy, here 0, and the touch and stamp stay as
    // they were.
    ASSERT_TRUE(comutest::WaitUntil([&] { return QTView(w).rgLaw()->ItemIndex() == 0; }));
    EXPECT_TRUE(touch->Enabled());
    EXPECT_EQ(QTView(w).FOldTouchIndex(), 0);
    EXPECT_EQ(stamped->GUID(), w.Core().GUID());

    prompts.answer = true;
    PickLaw(w, 1);
    EXPECT_EQ(QTView(w).FOldTouchIndex(), 1);
    EXPECT_EQ(QTView(w).rgLaw()->ItemIndex(), 1);
    EXPECT_FALSE(touch->Enabled());
    EXPECT_TRUE(stamped->GUID().isEmpty());
    EXPECT_EQ(foreign->GUID(), QStringLiteral("another window"));
    EXPECT_EQ(sink.lines().filter(QStringLiteral("QT-觸價模式")).size(), 2);
    // Gives a delayed return, as in the refused case, time to happen; an accepted choice must
    // still be 1 afterwards.
    comutest::Settle(50);
    EXPECT_EQ(QTView(w).rgLaw()->ItemIndex(), 1);
}

TEST_F(WindowKeysTest, SynchronisingCopiesTheStrategyUnlessTheOtherWindowsTouchesAreKept)
{
    Settings(QStringLiteral("EnLawSync=1\n"));
    TdlgSelFtrOpt registry;
    TfrmQuickTrade& w = Window();
    TfrmQuickTrade other(omFtr);
    // This window is built directly and not by Window(), so its accounts and product are set here
    // before a touch is armed for it.
    QTView(other).SetcbxAccs(omFtr);
    QTView(other).Core().WriteQuote(ftr);
    registry.AddQuickTradeForm(&QTView(w).Core(), &w);
    registry.AddQuickTradeForm(&QTView(other).Core(), &other);
    TTouch* touch = Arm(other, bsSell);
    prompts.answer = true;
    PickLaw(w, 2);
    QTView(w).CBxStopLoss()->setChecked(true);
    QTView(w).sedtStopLossTick()->setValue(7);

    // The question now concerns the touches of the other window. Refusing leaves its strategy and
    // touch as they were; accepting, further down, disables the touch and copies strategy 2 with
    // the stop-loss switch and its 7 ticks.
    prompts.answer = false;
    QTView(w).btn_LawSync()->click();
    EXPECT_EQ(sink.lines().filter(QStringLiteral("btn_LawSyncClick not CanDelTouch")).size(), 1);
    EXPECT_EQ(QTView(other).rgLaw()->ItemIndex(), 0);
    EXPECT_TRUE(touch->Enabled());

    prompts.answer = true;
    QTView(w).btn_LawSync()->click();
    EXPECT_EQ(QTView(other).rgLaw()->ItemIndex(), 2);
    EXPECT_EQ(QTView(other).FOldTouchIndex(), 2);
    EXPECT_FALSE(touch->Enabled());
    EXPECT_TRUE(QTView(other).CBxStopLoss()->isChecked());
    EXPECT_EQ(QTView(other).sedtStopLossTick()->value(), 7);
}

TEST_F(WindowKeysTest, TheUpperPanelButtonHidesTheAccountRowAndARepeatKeepsIt)
{
    TfrmQuickTrade& w = Window();
    EXPECT_FALSE(QTView(w).plAcc()->isHidden());
    QTView(w).btnUpPanel()->click();
    EXPECT_TRUE(QTView(w).plAcc()->isHidden());
    // Running the handler with false applies the present state again without flipping it, so the
    // row stays hidden. The real click after it brings the row back.
    QTView(w).btnUpPanelClick(false);
    EXPECT_TRUE(QTView(w).plAcc()->isHidden());
    QTView(w).btnUpPanel()->click();
    EXPECT_FALSE(QTView(w).plAcc()->isHidden());
    // The hidden panel is the direct parent of the account box, so hiding the panel hides the box
    // with it.
    EXPECT_EQ(QTView(w).plAcc(), QTView(w).cbxAccs()->parentWidget());
}

} // namespace
