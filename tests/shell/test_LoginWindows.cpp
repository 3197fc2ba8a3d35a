// The login progress window and the login error box with its countdown.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include "shell/login/DialogLoginErr.h"
#include "shell/login/FormLoginStatus.h"
#include "common/Sinks.h"
#include "tests/support/TestSupport.h"
#include "common/TextUtil.h"

namespace {

// Drives the login progress window and the login error box by direct calls, without waiting for
// real time. The progress window is created with new and afterwards reached through
// frmLoginStatus(); the static Add calls write to it and to the log, and to the log alone once it
// is gone. Each progress test leaves its window to TearDown, which deletes it and puts the
// language back. The error box's ticks are called by hand, from the first number shown to the
// closing one.
class LoginStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        DefaultSink().clear();
    }
    void TearDown() override
    {
        // Deleting null does nothing, so this also suits the test that has already deleted its
        // window.
        delete frmLoginStatus();
        SetIsCHT(kDefaultIsCHT);
    }
    static QString Progress() { return frmLoginStatus()->mmProgress->toPlainText(); }
};

TEST_F(LoginStatusTest, StepsLineByLineWithTheirEnds)
{
    new TfrmLoginStatus(QStringLiteral("QEL"));
    frmLoginStatus()->show();
    TfrmLoginStatus::AddOK();
    TfrmLoginStatus::AddP();
    EXPECT_EQ(Progress(), "") << "nothing to end yet";
    TfrmLoginStatus::AddProgress(QStringLiteral("連線"));
    TfrmLoginStatus::AddP();
    TfrmLoginStatus::AddOK();
    TfrmLoginStatus::AddProgress(QStringLiteral("登入"));
    TfrmLoginStatus::AddOK();
    // The first step gets "..." from AddP and "OK!" from AddOK; the next AddProgress starts a new
    // line. The two calls made before the first step left no trace.
    EXPECT_EQ(Progress(), QStringLiteral("連線...OK!\n登入OK!"));
    TfrmLoginStatus::AddErr(QStringLiteral("錯誤一"));
    EXPECT_EQ(frmLoginStatus()->mmErr->toPlainText(), QStringLiteral("錯誤一"));
    // A step is logged twice, plain and with the window's name, an error once, and the endings not
    // at all.
    EXPECT_EQ(DefaultSink().lines(),
              QStringList({QStringLiteral("連線"), QStringLiteral("frmLoginStatus : 連線"), QStringLiteral("登入"),
                           QStringLiteral("frmLoginStatus : 登入"), QStringLiteral("錯誤一")}));
    EXPECT_TRUE(frmLoginStatus()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(frmLoginStatus()->pl001->text(), QStringLiteral("系統登入中 ...."));
}

TEST_F(LoginStatusTest, SimplifiedOnTheScreenTraditionalInTheLog)
{
    SetIsCHT(false);
    new TfrmLoginStatus(QStringLiteral("QEL"));
    // Set before the window is shown; the caption checked below then speaks of reloading instead
    // of logging in.
    frmLoginStatus()->ReLoad = true;
    frmLoginStatus()->show();
    TfrmLoginStatus::AddProgress(QStringLiteral("下載檔案"));
    EXPECT_EQ(Progress(), QStringLiteral("下载档案"));
    EXPECT_EQ(DefaultSink().lines().first(), QStringLiteral("下載檔案"));
    EXPECT_EQ(frmLoginStatus()->pl001->text(), QStringLiteral("系统重载中 ...."));
}

TEST_F(LoginStatusTest, AfterTheWindowIsGoneOnlyTheLog)
{
    auto* f = new TfrmLoginStatus(QStringLiteral("QEL"));
    delete f;
    EXPECT_EQ(frmLoginStatus(), nullptr);
    TfrmLoginStatus::AddProgress(QStringLiteral("a"));
    TfrmLoginStatus::AddOK();
    TfrmLoginStatus::AddP();
    TfrmLoginStatus::AddErr(QStringLiteral("b"));
    TfrmLoginStatus::OnTop();
    // With no window the step is logged once, without the second line that carries the window's
    // name.
    EXPECT_EQ(DefaultSink().lines(), QStringList({"a", "b"}));
}

TEST(LoginErrBoxTest, ClosesItselfOnTheTwentyFirstTick)
{
    ASSERT_TRUE(EnsureTestApp());
    TdlgLoginErr box(nullptr);
    box.show();
    EXPECT_TRUE(box.CloseformTimer->isActive());
    EXPECT_EQ(box.CloseformTimer->interval(), 1000);
    // The first tick shows 20 and the twentieth shows 1, with the box still open. No event loop
    // runs here, so the started timer adds no ticks of its own.
    for (int shown = 20; shown >= 1; --shown) {
        box.CloseformTimerTimer();
        EXPECT_EQ(box.L_002->text(), QString::number(shown));
        EXPECT_TRUE(box.isVisible()) << "after the tick that showed " << shown;
    }
    // The twenty-first tick shows 0, and that one closes the box and stops the timer.
    box.CloseformTimerTimer();
    EXPECT_EQ(box.L_002->text(), "0");
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(box.CloseformTimer->isActive());

    // Shown again, the countdown starts over.
    box.show();
    box.CloseformTimerTimer();
    EXPECT_EQ(box.L_002->text(), "20");
    EXPECT_TRUE(box.isVisible());
}

TEST(LoginErrBoxTest, OkStopsTheCountdown)
{
    ASSERT_TRUE(EnsureTestApp());
    TdlgLoginErr box(nullptr);
    box.show();
    box.btnOk->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.CloseformTimer->isActive());
}

} // namespace
