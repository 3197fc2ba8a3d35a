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
#include "tests/support/quicktrade/QuickTradeWorldKit.h"
#include "tests/support/shell/ShellTestKit.h"

namespace {

class QuickTradeStartupTest : public QuickTradeProgramWorld {
protected:
    void SetUp() override
    {
        QuickTradeProgramWorld::SetUp();
        prompts.answer = false;
        WriteSettings(QString(), QStringLiteral("[Quick Trade]\nPricePos=2\nBetter=3\n"));
        WriteText(folder.Path("QEL.ini"), "[Quick Trade]\nBClr07=255\n");
    }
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
    const QStringList said = prompts.messages + prompts.questions;
    EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
}
