// The settings dialog "閃電設定" over the settings: filling, the control
// rules, the hotkey grid, the style page, confirming and cancelling, and
// what confirming does to the open windows and the gateway link.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <stdexcept>
#include "app/QelModules.h"
#include "common/TextUtil.h"
#include "model/market/Contracts.h"
#include "model/market/QELDefs.h"
#include "gateway/session/SessionGlobals.h"
#include "quicktrade/settings/DialogQuickTradeSettingsView.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/settings/HKGrid.h"
#include "quicktrade/settings/QuickTradeKeys.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/settings/SiteSettings.h"
#include "tests/support/quicktrade/QuickTradeGwSimKit.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeWorldKit.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/views/ViewsTestKit.h"

namespace {

// An unopenable file gives empty bytes, the same as an empty file. The before-and-after
// comparisons below therefore show that the content did not change, not that a file is there.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// sendEvent delivers both events before it returns, straight to the widget, so the caller can
// check the result on the next line and the widget needs no keyboard focus. The events live on the
// stack, which sendEvent allows because it does not take ownership.
void Key(QWidget* to, int key, Qt::KeyboardModifiers mods)
{
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(to, &down);
    QApplication::sendEvent(to, &up);
}

// Only the press is sent, as the grid is expected to act on the press itself. The point is in the
// coordinates of the receiving widget: for a table that must be the viewport, because visualRect
// gives viewport coordinates.
void Press(QWidget* to, Qt::MouseButton button, Qt::KeyboardModifiers mods, const QPoint& at)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), to->mapToGlobal(QPointF(at)), button, button, mods);
    QApplication::sendEvent(to, &press);
}

// The window sets the dialog asks for.
class TWindowSets : public TRecordingQTServices {
public:
    // Loads and saves go into one list, so a test can check their order and number as well as the
    // names. No window is made and no file is written, and a test that needs a saved set on disk
    // has to write it itself.
    void CreateQuickTradeForms(const QString& name) override { sets << QStringLiteral("load ") + name; }
    void SaveQuickTradeForms(const QString& name) override { sets << QStringLiteral("save ") + name; }
    QStringList sets;
};

// The split-order panel as the dialog sees it.
class TCutXOrd : public ICutXOrd {
public:
    int GetQty(TQuote*) const override { return INT_MAX; }
    QWidget* SettingsPanel() override
    {
        // Made once there is an application; the dialog that hosts it deletes it.
        if (!panel) panel = new QWidget;
        return panel;
    }
    void LoadToIni() override { ++loads; }
    bool SaveToIni() override
    {
        // A refused save is counted too. Zero saves therefore means the dialog stopped before it
        // asked the panel, not that the panel said no.
        ++saves;
        return accept;
    }
    QPointer<QWidget> panel;
    int loads = 0;
    int saves = 0;
    bool accept = true;
};

// The dialog over a settings file of the test's, with nobody at the screen.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        ASSERT_TRUE(dir.isValid());
        // The recording doubles stand in for the shell's prompts and window services until the
        // registrations are reset, so no message box waits for an answer.
        promptsReg = TRegistration(ShellServices().Prompts, &prompts);
        setsReg = TRegistration(ShellServices().QuickTrade, &sets);
        // These two flags are globals shared by the whole test program. They are saved here and
        // put back in TearDown, and start as allowed so that a test about the locked boxes has to
        // switch them off itself, before it calls Show.
        savedStk = StkMulOrdsAllowed;
        savedFtr = FtrMulOrdsAllowed;
        StkMulOrdsAllowed = FtrMulOrdsAllowed = true;
        OdrViews().CutXOrd = &cut;
    }
    void TearDown() override
    {
        // The view goes first because it refers to the settings and may host the panel. If it did
        // host the panel, the QPointer is null by now and the delete does nothing; if no dialog
        // took the panel, this is where it is freed.
        view.reset();
        delete cut.panel.data();
        settings.reset();
        // The double is a member of this fixture, so the global pointer to it must be cleared
        // before the fixture goes.
        OdrViews().CutXOrd = nullptr;
        StkMulOrdsAllowed = savedStk;
        FtrMulOrdsAllowed = savedFtr;
        setsReg.Reset();
        promptsReg.Reset();
    }
    // The file with a [Quick Trade] section of lines; the dialog shown over it.
    TdlgQuickTradeSettingsView& Show(const QString& lines = QString())
    {
        // A view left from an earlier call refers to the settings object that is replaced below,
        // so it has to go before that object does.
        view.reset();
        WriteQuickTradeSettings(dir, lines, qel, config, settings);
        // Saving writes the file, so what a refused confirmation leaves is on disk to see.
        settings = std::make_unique<TdlgQuickTradeSettings>(*config, *qel, dir.path() + u'/',
                                                            [this] { config->SaveToFile(); });
        view = std::make_unique<TdlgQuickTradeSettingsView>(*settings);
        view->Prepare(nullptr, nullptr, nullptr, nullptr);
        view->show();
        return *view;
    }
    QString ConfigPath() const { return dir.filePath(QStringLiteral("config.ini")); }

    // Members are destroyed in reverse order: the view, then the settings it refers to, then the
    // ini objects behind the settings, and the directory last. Keep this order when adding
    // members.
    QTemporaryDir dir;
    std::unique_ptr<TWenloIni> qel, config;
    std::unique_ptr<TdlgQuickTradeSettings> settings;
    std::unique_ptr<TdlgQuickTradeSettingsView> view;
    TRecordingPrompts prompts;
    TRegistration promptsReg;
    TWindowSets sets;
    TRegistration setsReg;
    TCutXOrd cut;
    bool savedStk = false;
    bool savedFtr = false;
};

// The 樣式 page, chosen by its tab, lies whole inside the dialog: no
// sideways scrolling, its right-hand controls in sight.
TEST_F(SettingsDialogTest, TheStylePageFitsItsDialog)
{
    TdlgQuickTradeSettingsView& v = Show();
    // Widths and positions are compared below, so the window must really be on screen and laid out
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    auto* pages = v.findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    // The page is found by its caption, passed through the same DispStr conversion as the tab
    // text, so the test does not depend on the page's position. It stays -1 when no caption
    // matches, which the assertion catches.
    int style = -1;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i) == DispStr(QStringLiteral("樣式"))) style = i;
    ASSERT_GE(style, 0);
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(style).center());
    QApplication::processEvents();
    ASSERT_EQ(pages->currentIndex(), style);
    auto* scroll = qobject_cast<QScrollArea*>(pages->currentWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "in a dialog " << v.width() << " wide";
    // The part of the viewport that can be seen, in dialog coordinates: clipping to the dialog's
    // own rectangle keeps a viewport that runs past the dialog's edge from counting as visible
    // there.
    const QRect seen = QRect(scroll->viewport()->mapTo(&v, QPoint(0, 0)), scroll->viewport()->size()).intersected(v.rect());
    for (const char* name : {"cbx_COLP_Sal_Color", "cbxQTStyle", "cbxQTPos", "cb_DrawSalpriceLine", "gridX"}) {
        auto* c = scroll->widget()->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(c, nullptr) << name;
        // The control is mapped to dialog coordinates as well, so both right edges are measured
        // from the same origin. Only the right edge is compared, since a page that is too wide
        // loses its controls on that side.
        const QRect at(c->mapTo(&v, QPoint(0, 0)), c->size());
        EXPECT_GE(seen.right(), at.right()) << name << " in a dialog " << v.width() << " wide";
    }
    // Widened, it stays on its screen.
    EXPECT_TRUE(v.screen()->availableGeometry().contains(v.frameGeometry())) << v.frameGeometry().x() << "+" << v.width();
}

// A setting missing from the file has two defaults, the one the dialog shows and the one the
// reader methods return. PricePos is 0 in the dialog but 1 for a reader, and EnableLDel is off in
// the dialog but on for a reader. Confirming stores what the dialog shows, and from then on both
// give the same answer.
TEST_F(SettingsDialogTest, AFreshFileShowsTheDialogsDefaultsAndOneConfirmationMakesTheReadersAgree)
{
    TdlgQuickTradeSettingsView& d = Show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("閃電設定"));
    EXPECT_EQ(d.PageControl()->currentIndex(), 0);
    // The count includes hidden tabs, so page 1 is one of the six and the pages after it keep
    // their indexes. Code that picks a page by number relies on that.
    EXPECT_EQ(d.PageControl()->count(), 6);
    EXPECT_FALSE(d.PageControl()->isTabVisible(1));
    EXPECT_TRUE(d.TouchG()->isHidden());
    // Every key but the font and the special multi-order rows has its control.
    for (const TQTKey& k : QuickTradeKeys()) {
        if (k.Load != ldRows && k.Type != TQTKeyType::Font) {
            EXPECT_NE(d.Control(QLatin1String(k.Key)), nullptr) << k.Key;
        }
    }
    EXPECT_EQ(d.Combo(QStringLiteral("PricePos"))->currentIndex(), 0);
    EXPECT_FALSE(d.Check(QStringLiteral("EnableLDel"))->isChecked());
    EXPECT_TRUE(d.Check(QStringLiteral("EnableRDel"))->isChecked());
    EXPECT_EQ(d.Combo(QStringLiteral("StopLossOC"))->currentText(), QStringLiteral("自動"));
    EXPECT_EQ(cut.loads, 1);
    // The panel has been moved under the dialog's group box, which makes the dialog its owner.
    EXPECT_EQ(cut.panel->parentWidget(), d.CutXOrdGroup());
    // The readers' own defaults differ until the dialog is confirmed.
    EXPECT_EQ(settings->PricePos(), 1);
    EXPECT_TRUE(settings->GetEnableLDel());

    ASSERT_TRUE(d.btnOKClick());
    EXPECT_EQ(cut.saves, 1);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(settings->PricePos(), 0);
    EXPECT_FALSE(settings->GetEnableLDel());
    EXPECT_TRUE(settings->GetEnableRDel());
    // The first entry, "自動", is stored as its index, so one reader returns the number 0 and the
    // other the text "0".
    EXPECT_EQ(settings->StopLossOC(), 0);
    EXPECT_EQ(settings->GetQTStopLossOC(), QStringLiteral("0"));
    // Hiding and showing again must bring back the confirmed values.
    d.hide();
    d.show();
    EXPECT_EQ(d.Combo(QStringLiteral("PricePos"))->currentIndex(), 0);
    EXPECT_FALSE(d.Check(QStringLiteral("EnableLDel"))->isChecked());
}

TEST_F(SettingsDialogTest, ASixthProductTabIsRefusedWithItsTextAndUncheckingAlwaysWorks)
{
    TdlgQuickTradeSettingsView& d = Show();
    // Five clicks reach the limit without a message. The sixth box below then unchecks itself and
    // adds one message.
    for (const char* key : {"Sel2", "Sel3", "Sel4", "Sel5", "Sel11"}) d.Check(QLatin1String(key))->click();
    EXPECT_TRUE(prompts.messages.isEmpty());
    QCheckBox* sixth = d.Check(QStringLiteral("Sel13"));
    sixth->click();
    EXPECT_FALSE(sixth->isChecked());
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("不可超過5個頁籤 ...")});
    // Unchecking leaves four tabs, so the box refused before can now become the fifth. The message
    // count stays at one, which shows that neither click was questioned.
    d.Check(QStringLiteral("Sel2"))->click();
    EXPECT_FALSE(d.Check(QStringLiteral("Sel2"))->isChecked());
    sixth->click();
    EXPECT_TRUE(sixth->isChecked());
    EXPECT_EQ(prompts.messages.size(), 1);
}

TEST_F(SettingsDialogTest, AlertAndErrorButtonControlsFollowTheirSwitches)
{
    // The text starts inside [Quick Trade], so EnErrBtn lands there, and it then opens [Config]
    // for EnOdrErr. Lines for the first section must come before any section header in such a
    // text.
    TdlgQuickTradeSettingsView& d = Show(QStringLiteral("EnErrBtn=0\n[Config]\nEnOdrErr=0\n"));
    EXPECT_FALSE(d.Spin(QStringLiteral("AlertSec"))->isEnabled());
    d.Check(QStringLiteral("EnableAlert"))->click();
    EXPECT_TRUE(d.Spin(QStringLiteral("AlertSec"))->isEnabled());
    EXPECT_TRUE(d.Spin(QStringLiteral("AlertCnt"))->isEnabled());
    QCheckBox* errBtn = d.Check(QStringLiteral("EnErrBtn"));
    EXPECT_TRUE(errBtn->isEnabled());
    EXPECT_FALSE(errBtn->isChecked());
    // Switching EnOdrErr on both checks EnErrBtn and locks it, although the file had it off. The
    // box then shows a forced value rather than the user's own choice.
    d.Check(QStringLiteral("EnOdrErr"))->click();
    EXPECT_FALSE(errBtn->isEnabled());
    EXPECT_TRUE(errBtn->isChecked());
}

TEST_F(SettingsDialogTest, EnabledRowsSharingAKeyAreRefusedAndTheFileStaysAsItWas)
{
    // Both rows are enabled with code 116, which the grid shows as F5, so the settings are in
    // conflict from the moment they are loaded.
    TdlgQuickTradeSettingsView& d =
        Show(QStringLiteral("EnCF=1\n[Quick Trade HotKey]\nBetterBuy=116\nEnBetterBuy=1\nBetterSell=116\nEnBetterSell=1\n"));
    const QByteArray before = FileBytes(ConfigPath());
    d.Check(QStringLiteral("EnCF"))->click();
    d.Edit(QStringLiteral("Qty1"))->setText(QStringLiteral("9"));

    // A position combo closed meanwhile goes back to its first item.
    QComboBox* pos = d.Combo(QStringLiteral("DelPos"));
    pos->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user. The
    // test emits it to reach the handler that a real choice would run.
    emit pos->activated(2);
    EXPECT_EQ(pos->currentIndex(), 0);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(prompts.messages.front(), QStringLiteral("設定之快速鍵有重複(不顯示), 請再檢查設定!"));

    // The key check comes before anything is stored: the split-order panel is not asked to save,
    // the file keeps its bytes, and the two edits above (EnCF off, Qty1 set to 9) have not reached
    // the settings.
    EXPECT_FALSE(d.btnOKClick());
    EXPECT_EQ(prompts.messages.back(), QStringLiteral("設定之快速鍵有重複, 請再檢查設定!"));
    EXPECT_EQ(cut.saves, 0);
    EXPECT_EQ(FileBytes(ConfigPath()), before);
    EXPECT_TRUE(settings->GetEnCF());
    EXPECT_EQ(settings->DialogText(QStringLiteral("Qty1")), QStringLiteral("1"));

    // Turned off, the same key on both rows is no conflict.
    d.HKGrid()->SetEnabled(HKBetterBuy, false);
    d.HKGrid()->SetEnabled(HKBetterSell, false);
    EXPECT_TRUE(d.btnOKClick());
    EXPECT_FALSE(settings->GetEnCF());
    // Disabling a row keeps its key. The code 116 is still written and only the enabled flag
    // becomes false, so the row can be switched on again without entering the key anew.
    EXPECT_EQ(config->ReadString(QStringLiteral("Quick Trade HotKey"), QStringLiteral("BetterSell"), QString()),
              QStringLiteral("116"));
    // The default passed in is the opposite of the expected value, so a key missing from the file
    // fails the test instead of passing by accident.
    EXPECT_FALSE(config->ReadBool(QStringLiteral("Quick Trade HotKey"), QStringLiteral("EnBetterSell"), true));
}

TEST_F(SettingsDialogTest, ARefusedSplitOrderSaveKeepsTheDialogOpenWithNothingSaved)
{
    TdlgQuickTradeSettingsView& d = Show();
    const QByteArray before = FileBytes(ConfigPath());
    // The panel's refusal must stop the whole confirmation. The EnCF click below is a pending
    // change that would show up in the file if the dialog stored its own values before asking the
    // panel.
    cut.accept = false;
    d.Check(QStringLiteral("EnCF"))->click();
    EXPECT_FALSE(d.btnOKClick());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(FileBytes(ConfigPath()), before);
}

TEST_F(SettingsDialogTest, BeforeTheGatewayAllowsThemTheMultiOrderBoxesAreOffAndConfirmAsFalse)
{
    // The flags must be off before Show, because the boxes take their state when the dialog is
    // filled.
    StkMulOrdsAllowed = FtrMulOrdsAllowed = false;
    TdlgQuickTradeSettingsView& d = Show(QStringLiteral("StkMulOrds=1\nFtrMulOrds=1\n"));
    for (const char* key : {"StkMulOrds", "FtrMulOrds"}) {
        QCheckBox* box = d.Check(QLatin1String(key));
        EXPECT_FALSE(box->isChecked()) << key;
        EXPECT_FALSE(box->isEnabled()) << key;
    }
    EXPECT_FALSE(d.Combo(QStringLiteral("StkMulPriceLevels"))->isEnabled());
    // Confirming writes what the locked boxes show, so the stored 1 of both keys is replaced by
    // false. Allowing multi-orders later does not bring the old choice back, as the unchecked box
    // further down shows.
    ASSERT_TRUE(d.btnOKClick());
    EXPECT_FALSE(config->ReadBool(QStringLiteral("Quick Trade"), QStringLiteral("StkMulOrds"), true));
    EXPECT_FALSE(config->ReadBool(QStringLiteral("Quick Trade"), QStringLiteral("FtrMulOrds"), true));

    // Once allowed, the box is free and its combos follow it.
    StkMulOrdsAllowed = true;
    // Showing the dialog again reads the flag afresh. The box is now free but still unchecked, so
    // its combos stay disabled until the click.
    d.show();
    QCheckBox* stk = d.Check(QStringLiteral("StkMulOrds"));
    EXPECT_TRUE(stk->isEnabled());
    EXPECT_FALSE(d.Combo(QStringLiteral("StkMulPriceLevels"))->isEnabled());
    stk->click();
    EXPECT_TRUE(d.Combo(QStringLiteral("StkMulPriceLevels"))->isEnabled());
    EXPECT_TRUE(d.Combo(QStringLiteral("StkMulQty"))->isEnabled());

    // The special mode shows its own page.
    d.Radio(QStringLiteral("MulOrdsMode"))->SetItemIndex(1);
    emit d.Radio(QStringLiteral("MulOrdsMode"))->Clicked(1);
    EXPECT_EQ(d.MulOrdsPages()->currentIndex(), 1);
    EXPECT_EQ(d.gbMulOrds()->width(), 200);
    EXPECT_EQ(d.gbMulOrds()->height(), 235);
}

// Some edits stay in the controls, while others, such as the colour, go into the settings object
// at once. Cancelling has to undo both kinds, so the checks read the settings first and the
// controls after the dialog is shown again.
TEST_F(SettingsDialogTest, CancelReturnsEveryValueKeptInTheDialogToItsConfirmedValue)
{
    TdlgQuickTradeSettingsView& d = Show(QStringLiteral("Better=2\nMOTick0=1\nMOQty0=4\nEnableAlert=0\n"));
    const TColor back01 = settings->QTColors.GetQTColorsByID(QStringLiteral("01"))->BColor;
    d.Edit(QStringLiteral("Better"))->setText(QStringLiteral("5"));
    d.MulOrdsSPQty(0)->setValue(9);
    d.Edit(QStringLiteral("Qty2"))->setText(QStringLiteral("77"));
    d.Check(QStringLiteral("EnableAlert"))->click();
    d.Radio(QStringLiteral("MulOrdsMode"))->SetItemIndex(1);
    // PickColor takes the place of the colour dialog. A returned colour counts as confirmed there,
    // and an empty optional as cancelled.
    d.PickColor = [](const QColor&) { return std::optional<QColor>(Qt::red); };
    d.btnColorClick(QStringLiteral("B"));
    // The colour table has changed although the settings dialog is not confirmed yet. TColor keeps
    // red in the lowest byte, so pure red is 0x0000FF.
    EXPECT_EQ(settings->QTColors.GetQTColorsByID(QStringLiteral("01"))->BColor, TColor(0x0000FF));

    d.btnCancelClick();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(settings->Better(), 2);
    EXPECT_EQ(settings->MulOrdsSPs[0].QtyEdit, 4);
    // The file has no Qty2, so the value to return to is the default 5, not an empty text.
    EXPECT_EQ(settings->DialogText(QStringLiteral("Qty2")), QStringLiteral("5"));
    EXPECT_FALSE(settings->DialogBool(QStringLiteral("EnableAlert")));
    EXPECT_EQ(settings->GetMulOrdsMode(), 0);
    EXPECT_EQ(settings->QTColors.GetQTColorsByID(QStringLiteral("01"))->BColor, back01);
    // The colour is checked in two places: the working table that the dialog edits, and the reader
    // that the rest of the program uses.
    EXPECT_EQ(settings->GetQTColor(QStringLiteral("01"), QStringLiteral("B")), back01);
    // Shown again, the dialog holds the confirmed values too.
    d.show();
    EXPECT_EQ(d.Edit(QStringLiteral("Better"))->text(), QStringLiteral("2"));
    EXPECT_EQ(d.MulOrdsSPQty(0)->value(), 4);
}

TEST_F(SettingsDialogTest, TheHotKeyGridStoresKeysAndMouseButtonsAndOnlyItsChecksEdit)
{
    TdlgQuickTradeSettingsView& d = Show(QStringLiteral("[Quick Trade HotKey]\nCover=116\nEnCover=1\n"));
    // The grid's page is brought to the front so that the cell rectangles used for the mouse
    // presses come from a visible grid.
    d.PageControl()->setCurrentIndex(4);
    THKGrid* grid = d.HKGrid();
    EXPECT_EQ(grid->KeyText(HKCover), QStringLiteral("F5"));
    EXPECT_TRUE(grid->Enabled(HKCover));
    grid->setCurrentCell(THKGrid::RowOf(HKBetterBuy), THKGrid::hcName);
    Key(grid, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    // A code is the key number, an underscore and a letter for each modifier. Q is 81, and Shift
    // and Ctrl add S and C in that order whatever the order of the flags, giving 81_SC.
    EXPECT_EQ(grid->Code(HKBetterBuy), QStringLiteral("81_SC"));
    EXPECT_EQ(grid->KeyText(HKBetterBuy), QStringLiteral("Shift + Ctrl + Q"));
    // Alt with a letter is not accepted as a hotkey here, and it also clears the key the row had:
    // the code is empty afterwards, not still 81_SC.
    Key(grid, Qt::Key_X, Qt::AltModifier);
    EXPECT_TRUE(grid->Code(HKBetterBuy).isEmpty());
    EXPECT_TRUE(grid->KeyText(HKBetterBuy).isEmpty());

    const QRect cell = grid->visualRect(grid->model()->index(THKGrid::RowOf(HKBetterBuy), THKGrid::hcName));
    // BetterBuy is still the current row, so this press is recorded as its key: 998 for the right
    // button and A for Alt. Alt is accepted with a mouse button although it was refused with a
    // letter.
    Press(grid->viewport(), Qt::RightButton, Qt::AltModifier, cell.center());
    EXPECT_EQ(grid->Code(HKBetterBuy), QStringLiteral("998_A"));
    EXPECT_EQ(grid->KeyText(HKBetterBuy), QStringLiteral("Alt + 滑鼠右鍵"));
    // A press on another row only selects it.
    const QRect other = grid->visualRect(grid->model()->index(THKGrid::RowOf(HKBetterSell), THKGrid::hcName));
    Press(grid->viewport(), Qt::LeftButton, Qt::NoModifier, other.center());
    EXPECT_TRUE(grid->Code(HKBetterSell).isEmpty());
    EXPECT_EQ(grid->currentRow(), THKGrid::RowOf(HKBetterSell));

    for (TFuncID id : {HKCancelAllCover, HKCover, HKAllCover})
        EXPECT_EQ(grid->Hint(id), QStringLiteral("使用Better檔次平倉")) << int(id);
    EXPECT_TRUE(grid->Hint(HKClearEdtqty).isEmpty());
    // With no edit triggers the cells cannot be typed into. Keys arrive through the captured
    // events above, and the check box in the enabled column is the one part the user can toggle
    // directly.
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (int c : {THKGrid::hcName, THKGrid::hcKey})
        EXPECT_FALSE(grid->item(0, c)->flags().testFlag(Qt::ItemIsUserCheckable));
    EXPECT_TRUE(grid->item(0, THKGrid::hcEnabled)->flags().testFlag(Qt::ItemIsUserCheckable));

    // Both rows are now enabled with different codes, so the duplicate check lets the confirmation
    // through. The lookup from code to function then finds each of them.
    grid->SetEnabled(HKBetterBuy, true);
    ASSERT_TRUE(d.btnOKClick());
    EXPECT_EQ(settings->HKNameToFuncID(QStringLiteral("998_A")), HKBetterBuy);
    EXPECT_EQ(settings->HKNameToFuncID(QStringLiteral("116")), HKCover);
}

TEST_F(SettingsDialogTest, LoadingBlackSetsThePreviewAndLeavesTheFileUntilConfirmed)
{
    TdlgQuickTradeSettingsView& d = Show();
    const QByteArray before = FileBytes(ConfigPath());
    QTableWidget* grid = d.gridX();
    // These are the sample values before a style is loaded, so the later checks of height 20 and
    // black cells show a real change.
    EXPECT_EQ(grid->rowHeight(1), 24);
    EXPECT_EQ(grid->item(1, 2)->text(), QStringLiteral("3210"));
    EXPECT_EQ(grid->item(2, 2)->text(), QStringLiteral("2002"));
    EXPECT_EQ(grid->item(13, 2)->text(), QStringLiteral("1991"));
    EXPECT_EQ(grid->item(6, 0)->text(), QStringLiteral("07.現價"));
    EXPECT_EQ(grid->item(7, 1)->background().color(), ToQColor(0xE3CDFF));
    EXPECT_FALSE(d.btnStyleSave()->isEnabled());

    d.cbxQTStyle()->setCurrentIndex(1);
    // Loading a style fills the controls and repaints the preview. The row height drops from 24 to
    // 20 and item 01 turns white on black, while the file keeps its bytes until the confirmation
    // below.
    d.btnStyleLoadClick();
    EXPECT_EQ(d.Spin(QStringLiteral("RowHeight"))->value(), 20);
    EXPECT_EQ(grid->rowHeight(1), 20);
    EXPECT_EQ(grid->item(7, 1)->background().color(), ToQColor(0x000000));
    EXPECT_EQ(grid->item(7, 1)->foreground().color(), ToQColor(0xFFFFFF));
    EXPECT_EQ(FileBytes(ConfigPath()), before);

    ASSERT_TRUE(d.btnOKClick());
    EXPECT_EQ(settings->GetQTColor(QStringLiteral("01"), QStringLiteral("B")), TColor(0x000000));
    EXPECT_EQ(config->ReadInteger(QStringLiteral("Quick Trade"), QStringLiteral("RowHeight"), 0), 20);
}

TEST_F(SettingsDialogTest, ThePreviewFollowsTheBoundaryBetterAndThePriceColourSwitch)
{
    TdlgQuickTradeSettingsView& d = Show(QStringLiteral("Better=2\n"));
    QTableWidget* grid = d.gridX();
    const QColor high = ToQColor(settings->QTColors.GetQTColorsByID(QStringLiteral("29"))->BColor);
    // Higher and lower prices apart.
    settings->QTColors.GetQTColorsByID(QStringLiteral("30"))->BColor = 0x123456;
    d.RefreshPreview();
    const QColor better = ToQColor(settings->QTColors.GetQTColorsByID(QStringLiteral("31"))->BColor);
    const QColor last = ToQColor(settings->QTColors.GetQTColorsByID(QStringLiteral("07"))->BColor);
    // The last price is in row 6 and Better is 2, so the better colour belongs in rows 6 - 2 = 4
    // and 6 + 2 = 8.
    EXPECT_EQ(grid->item(4, 2)->background().color(), better);
    EXPECT_EQ(grid->item(8, 2)->background().color(), better);
    EXPECT_EQ(grid->item(6, 2)->background().color(), last);
    // Without the price colours rows 6 and 7 show the high/low split at the last price.
    d.Check(QStringLiteral("EnLPClr"))->click();
    EXPECT_EQ(grid->item(5, 2)->background().color(), high);
    EXPECT_NE(grid->item(6, 2)->background().color(), high);
    // Moving the boundary takes the high colour further down: it ended at row 5 before and now
    // reaches row 7. The signal is emitted by hand because setting the index does not send it.
    QComboBox* boundary = d.Combo(QStringLiteral("HighLow"));
    boundary->setCurrentIndex(1);
    emit boundary->activated(1);
    EXPECT_EQ(grid->item(7, 2)->background().color(), high);
    EXPECT_NE(grid->item(8, 2)->background().color(), high);
}

TEST_F(SettingsDialogTest, ColourAndFontDialogsApplyOnlyWhenConfirmed)
{
    TdlgQuickTradeSettingsView& d = Show();
    TQTColor* item = settings->QTColors.GetQTColorsByID(QStringLiteral("01"));
    const TColor was = item->FColor;
    QColor offered;
    // The hook notes the colour it was offered and returns nothing, which stands for a cancelled
    // colour dialog. The item must keep its colour, and the offer must have been its current one.
    d.PickColor = [&offered](const QColor& c) {
        offered = c;
        return std::optional<QColor>();
    };
    d.btnColorClick(QStringLiteral("F"));
    EXPECT_EQ(offered, ToQColor(was));
    EXPECT_EQ(item->FColor, was);
    d.PickColor = [](const QColor&) { return std::optional<QColor>(QColor(0x12, 0x34, 0x56)); };
    d.btnColorClick(QStringLiteral("F"));
    // TColor holds blue in the high byte and red in the low one, so red 0x12, green 0x34 and blue
    // 0x56 become 0x563412.
    EXPECT_EQ(item->FColor, TColor(0x563412));
    EXPECT_EQ(d.SampleLabel()->palette().color(QPalette::WindowText), QColor(0x12, 0x34, 0x56));

    QFont offeredFont;
    d.PickFont = [&offeredFont](const QFont& f) {
        offeredFont = f;
        return std::optional<QFont>();
    };
    d.btnFontClick();
    EXPECT_EQ(offeredFont.family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(d.gridX()->font().pointSize(), 9);
    d.PickFont = [](const QFont&) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(14);
        return std::optional<QFont>(f);
    };
    d.btnFontClick();
    EXPECT_EQ(d.gridX()->font().pointSize(), 14);
    // The default "none" comes back only while the key is absent, so this shows that the chosen
    // font has reached the preview but not the configuration.
    EXPECT_EQ(config->ReadString(QStringLiteral("Quick Trade"), QStringLiteral("Font"), QStringLiteral("none")),
              QStringLiteral("none"));
    ASSERT_TRUE(d.btnOKClick());
    const TQTValue font = settings->DialogValue(QStringLiteral("Font"));
    // std::get throws when the variant holds another type, so the type is asserted before the font
    // is read.
    ASSERT_TRUE(std::holds_alternative<TFont>(font));
    EXPECT_EQ(std::get<TFont>(font).Name, QStringLiteral("Arial"));
    EXPECT_EQ(std::get<TFont>(font).Size, 14);
    EXPECT_EQ(settings->GetQTColor(QStringLiteral("01"), QStringLiteral("F")), TColor(0x563412));
}

TEST_F(SettingsDialogTest, WindowSetsLoadAfterTheQuestionAndSaveTheOpenWindows)
{
    TdlgQuickTradeSettingsView& d = Show();
    // The first entry can be loaded but not saved over. The second can be saved, but loaded only
    // once its file exists in the settings directory.
    EXPECT_TRUE(d.btnPosLoad()->isEnabled());
    EXPECT_FALSE(d.btnPosSave()->isEnabled());
    d.cbxQTPos()->setCurrentIndex(1);
    EXPECT_FALSE(d.btnPosLoad()->isEnabled());
    EXPECT_TRUE(d.btnPosSave()->isEnabled());
    d.btnPosSaveClick();
    EXPECT_EQ(sets.sets, QStringList{QStringLiteral("save QuickTrades01")});
    WriteText(dir.filePath(QStringLiteral("QuickTrades01.ini")), "[x]\n");
    // The recorded save wrote no file, so the test made one. The buttons do not watch the
    // directory, so the change handler is called to look again.
    d.cbxQTPosChange();
    EXPECT_TRUE(d.btnPosLoad()->isEnabled());

    prompts.answer = false;
    d.btnPosLoadClick();
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("注意執行此動作將關閉此設定窗")});
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(sets.sets.size(), 1);
    prompts.answer = true;
    // This unconfirmed edit must be lost: loading a set closes the dialog as rejected, and the
    // file stays as it was.
    d.Check(QStringLiteral("EnCF"))->click();
    const QByteArray before = FileBytes(ConfigPath());
    d.btnPosLoadClick();
    EXPECT_EQ(sets.sets.back(), QStringLiteral("load QuickTrades01"));
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(FileBytes(ConfigPath()), before);
}

// Hands out a fixed list in the order given and does not own the windows in it, so they must
// outlive its use.
class TWindowList : public IQuickTradeRegistry {
public:
    QList<IQuickTradeWindow*> QuickTradeForms() const override { return windows; }
    QList<IQuickTradeWindow*> windows;
};

// The program's modules with the main window and windows of the registry.
class SettingsDialogWindowsTest : public QuickTradeStartedWorld {
protected:
    void SetUp() override
    {
        QuickTradeStartedWorld::SetUp();
        ShellServices().QuickTradeLogin.Get()->CreateSelFtrOpt();
    }
    QString GlobalsLines() const override { return QStringLiteral("MulOrds=1\n"); }
    TdlgQuickTradeSettingsView& Dialog()
    {
        TdlgQuickTradeSettingsView* d = dlgQuickTradeSettingsView();
        EXPECT_NE(d, nullptr);
        return *d;
    }
};

TEST_F(SettingsDialogWindowsTest, TheOwnOrderTimerRunsExactlyWhenTheRefreshPeriodIsAboveZero)
{
    // Two windows are opened so that the checks show the confirmation reaching every open window,
    // not just the first.
    main->GoMenuAction(QStringLiteral("frmQuickTrade"));
    main->GoMenuAction(QStringLiteral("frmQuickTrade"));
    ASSERT_EQ(Windows().size(), 2);
    TdlgQuickTradeSettingsView& d = Dialog();
    d.show();
    d.Edit(QStringLiteral("QTOdrUpdateRealTime"))->setText(QStringLiteral("0"));
    ASSERT_TRUE(d.btnOKClick());
    for (TfrmQuickTrade* w : Windows()) {
        EXPECT_FALSE(QTView(w).Vols().TimerUpdateAccVols()->isActive());
        // Resizing is switched off while a window is laid out again and must be back on
        // afterwards, or the window would no longer follow its size.
        EXPECT_TRUE(w->Core().ResizeOpen());
    }
    d.show();
    d.Edit(QStringLiteral("QTOdrUpdateRealTime"))->setText(QStringLiteral("500"));
    ASSERT_TRUE(d.btnOKClick());
    for (TfrmQuickTrade* w : Windows()) {
        EXPECT_TRUE(QTView(w).Vols().TimerUpdateAccVols()->isActive());
        EXPECT_EQ(QTView(w).Vols().TimerUpdateAccVols()->interval(), 500);
    }
}

TEST_F(SettingsDialogWindowsTest, OneFailingWindowLeavesTheOthersReLaid)
{
    main->GoMenuAction(QStringLiteral("frmQuickTrade"));
    ASSERT_EQ(Windows().size(), 1);
    TfrmQuickTrade* real = Windows().front();
    TRecordingQuickTrade broken;
    broken.fails = true;
    TRecordingQuickTrade fine;
    TWindowList list;
    // The failing window comes first and a good one last, so a loop that stopped at the failure
    // would leave both windows behind it untouched.
    list.windows = {&broken, real, &fine};
    IQuickTradeRegistry* saved = OdrViews().QuickTrade;
    OdrViews().QuickTrade = &list;
    TdlgQuickTradeSettingsView& d = Dialog();
    d.show();
    d.Edit(QStringLiteral("QTOdrUpdateRealTime"))->setText(QStringLiteral("300"));
    const bool ok = d.btnOKClick();
    // The registry is put back before the first assertion. ASSERT_TRUE returns from the test on
    // failure, which would leave the global pointing at a list on this stack.
    OdrViews().QuickTrade = saved;
    ASSERT_TRUE(ok);
    EXPECT_TRUE(QTView(real).Vols().TimerUpdateAccVols()->isActive());
    EXPECT_TRUE(real->Core().ResizeOpen());
    EXPECT_TRUE(fine.calls.contains(QStringLiteral("AdjStyle")));
    EXPECT_TRUE(fine.calls.contains(QStringLiteral("UpdateXAccVols Settings")));
    EXPECT_EQ(fine.calls.back(), QStringLiteral("ResizeOn"));
    // The failing window got no further than ResizeOff, while the last one went through every step
    // and ended with ResizeOn.
    EXPECT_EQ(broken.calls, QStringList{QStringLiteral("ResizeOff")});
}

TEST_F(SettingsDialogWindowsTest, AnInitialQuantityAnsweredNoIsStoredWhileTheButtonsKeepTheirCaptions)
{
    main->GoMenuAction(QStringLiteral("frmQuickTrade"));
    ASSERT_EQ(Windows().size(), 1);
    TfrmQuickTrade* w = Windows().front();
    const QString caption = QTView(w).btnQty(0)->text();
    TdlgQuickTradeSettingsView& d = Dialog();
    d.show();
    EXPECT_FALSE(dlgQuickTradeSettings()->ChkQTY);
    d.Edit(QStringLiteral("Qty1"))->setText(QStringLiteral("7"));
    // Editing a quantity raises ChkQTY, and the flag is what makes the confirmation ask about the
    // open windows. It is lowered again after the answer, even when that is no, so the second
    // confirmation below has nothing to ask.
    EXPECT_TRUE(dlgQuickTradeSettings()->ChkQTY);
    prompts.answer = false;
    ASSERT_TRUE(d.btnOKClick());
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("更新(所有閃電視窗)口數按鈕初值 ?")});
    EXPECT_EQ(QTView(w).btnQty(0)->text(), caption);
    EXPECT_FALSE(dlgQuickTradeSettings()->ChkQTY);
    EXPECT_EQ(state->iniConfig->ReadString(QStringLiteral("Quick Trade"), QStringLiteral("Qty1"), QString()),
              QStringLiteral("7"));
    // Unchanged quantities ask nothing.
    d.show();
    ASSERT_TRUE(d.btnOKClick());
    EXPECT_EQ(prompts.questions.size(), 1);
}

TEST_F(SettingsDialogWindowsTest, TheMenuAndTheWindowsButtonShowTheDialogForTheirWindow)
{
    main->GoMenuAction(QStringLiteral("frmQuickTrade"));
    ASSERT_EQ(Windows().size(), 1);
    TfrmQuickTrade* w = Windows().front();
    TdlgQuickTradeSettingsView& d = Dialog();
    struct TSeen {
        bool shown = false;
        QWidget* form = nullptr;
        bool touchHidden = false;
        bool mulOrdsShown = false;
    } seen;
    auto look = [&] {
        // The timer is queued before the dialog is opened and fires in the event loop that runs
        // while it is up. It notes what it sees and cancels, which lets the opening call return;
        // without the cancel the test would hang.
        QTimer::singleShot(0, &d, [&] {
            seen.shown = d.isVisible();
            seen.form = dlgQuickTradeSettings()->FQuickTradeForm;
            seen.touchHidden = d.TouchG()->isHidden();
            seen.mulOrdsShown = !d.gbMulOrds()->isHidden();
            d.btnCancelClick();
        });
    };
    look();
    main->GoMenuAction(QStringLiteral("QTSetting"));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.form, nullptr);
    EXPECT_TRUE(seen.touchHidden);
    EXPECT_EQ(seen.mulOrdsShown, MulOrds);

    // Cleared so that the second look cannot pass on values left from the first.
    seen = {};
    look();
    QTView(w).bSetup()->click();
    EXPECT_TRUE(seen.shown);
    // Opened from a window's button, the dialog knows that window and takes over its account. From
    // the menu the form is null.
    EXPECT_EQ(seen.form, w);
    EXPECT_EQ(dlgQuickTradeSettings()->XAcc, w->Core().XAcc());
}

// The gateway link's copy of "回報錯誤不跳錯誤窗" follows the confirmed dialog.
class SettingsDialogOverGwSim : public QuickTradeOverGwSim {
protected:
    void SetUp() override
    {
        QuickTradeOverGwSim::SetUp();
        Settings(QString());
        view = std::make_unique<TdlgQuickTradeSettingsView>(*settings);
    }
    // The view refers to the settings, so it is dropped when the fixture closes its windows.
    void CloseWindows() override { view.reset(); }
    TXOdr* Send() { return Place(ftr, xacc, bsBuy, 1, 16000); }

    std::unique_ptr<TdlgQuickTradeSettingsView> view;
};

TEST_F(SettingsDialogOverGwSim, UncheckedAndConfirmedARefusedFuturesOrderGoesToTheErrorListAtOnce)
{
    ASSERT_EQ(frmComu(), &comu);
    // With the link's copy on, the refused order still ends as osErr but its text is not in the
    // error list. The first order sets this baseline before the option is switched off.
    comu.Settings.EnOdrErr = true;
    Start("201 x0 ret=000001 msg=NO\\sMARGIN\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    TXOdr* first = Send();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(comutest::WaitUntil([&] { return first->Status() == osErr; })) << sink.lines().join('\n').toStdString();
    EXPECT_TRUE(sink.errors().filter(QStringLiteral("NO MARGIN")).isEmpty());

    view->show();
    view->Check(QStringLiteral("EnOdrErr"))->click();
    ASSERT_TRUE(view->btnOKClick());
    // Both copies are checked, because the link keeps its own and would go on suppressing errors
    // if only the settings changed.
    EXPECT_FALSE(comu.Settings.EnOdrErr);
    EXPECT_FALSE(settings->EnOdrErr());

    TXOdr* second = Send();
    ASSERT_NE(second, nullptr);
    // This time the wait is for the error line itself, since that is what the switch must bring
    // about; the order's status is checked afterwards.
    ASSERT_TRUE(comutest::WaitUntil([&] { return !sink.errors().filter(QStringLiteral("NO MARGIN")).isEmpty(); }))
        << sink.lines().join('\n').toStdString();
    EXPECT_EQ(second->Status(), osErr);
}

} // namespace
