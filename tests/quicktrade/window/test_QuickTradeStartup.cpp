// The start-up makes the settings model through the program's module
// makers, where it made its objects before login; the model goes with the
// main window.
#include <gtest/gtest.h>

#include "app/QelModules.h"
#include "common/WenloIni.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/MainState.h"
#include "shell/mainwindow/Prompts.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/ShellTestKit.h"

namespace {

class TSilentPrompts : public IPrompts {
public:
    void ShowMessage(const QString& text) override { messages << text; }
    bool Confirm(const QString&, const QString& text) override
    {
        messages << text;
        return false;
    }
    QStringList messages;
};

class QuickTradeStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        promptsReg = TRegistration(ShellServices().Prompts, &prompts);
        WriteText(folder.Path("QELGlobals.ini"), "[Name]\nproduct=QELTEST\n[Params]\nProduct_NO=3\n");
        WriteText(folder.Path("User/config.ini"), "[Params]\nIniCopyLevel=1\n[Quick Trade]\nPricePos=2\nBetter=3\n");
        WriteText(folder.Path("QEL.ini"), "[Quick Trade]\nBClr07=255\n");
    }
    void TearDown() override
    {
        main.reset();
        state.reset();
        promptsReg.Reset();
    }
    void Start()
    {
        state = std::make_unique<TMainState>(folder.ExePath());
        main = std::make_unique<TFrmMain>(*state, QStringList());
    }

    TProgramFolder folder;
    TSilentPrompts prompts;
    TRegistration promptsReg;
    std::unique_ptr<TMainState> state;
    std::unique_ptr<TFrmMain> main;
};

} // namespace

TEST_F(QuickTradeStartupTest, TheProgramsMakersMakeTheRealModelAtStartUp)
{
    {
        TQelModules modules;
        Start();
        ASSERT_NE(dlgQuickTradeSettings(), nullptr);
        // Over the program's user settings, with the older colours copied once.
        EXPECT_EQ(dlgQuickTradeSettings()->PricePos(), 2);
        EXPECT_EQ(dlgQuickTradeSettings()->Better(), 3);
        EXPECT_EQ(dlgQuickTradeSettings()->GetQTColor("07", "B"), TColor(255));
        EXPECT_EQ(state->iniConfig->ReadInteger("Params", "IniCopyLevel_QTColor", 0), 1);
        // Saving writes the files through the main window.
        dlgQuickTradeSettings()->LoadDialogValues();
        dlgQuickTradeSettings()->SaveINISetting();
        const QString saved = ReadText(folder.Path("User/config.ini"));
        EXPECT_TRUE(saved.contains("BClr07=255")) << saved.toStdString();
        EXPECT_TRUE(saved.contains("EnGo233=0")) << saved.toStdString();
        main.reset();
        EXPECT_EQ(dlgQuickTradeSettings(), nullptr);
        state.reset();
    }
    // Without the makers the shell starts without quick trade.
    Start();
    EXPECT_EQ(dlgQuickTradeSettings(), nullptr);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('\n').toStdString();
}
