// The error list: newest first, five at most, the 100 ms guard against the
// key or click meant for another window, the display form, and its place as
// the program's error sink.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableWidget>
#include <thread>
#include "common/Clock.h"
#include "shell/mainwindow/DialogErr.h"
#include "common/Sinks.h"
#include "tests/support/TestSupport.h"
#include "common/TextUtil.h"

namespace {

// Column 0 from top to bottom. Every row needs an item there, since item() returns null for an
// empty cell.
QStringList GridTexts(const TdlgErr& dlg)
{
    QStringList texts;
    for (int r = 0; r < dlg.Grid->rowCount(); ++r) texts << dlg.Grid->item(r, 0)->text();
    return texts;
}

// The clock stands still until a test adds to nowMs_, so the guard time can be tested to the
// millisecond without sleeping.
class ErrListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        dlg_ = std::make_unique<TdlgErr>(nullptr);
        // From here AddErr reaches this dialog; without it messages would go to DefaultSink as
        // errors.
        dlg_->MakeGlobal();
        DefaultSink().clear();
    }
    void TearDown() override
    {
        dlg_.reset();
        // The display form is a program-wide setting, so it is put back for the tests that follow.
        SetIsCHT(kDefaultIsCHT);
    }

    // sendEvent delivers before it returns, so the effect can be checked on the next line.
    void Key(QEvent::Type type, int key)
    {
        QKeyEvent ev(type, key, Qt::NoModifier);
        QCoreApplication::sendEvent(dlg_->Grid, &ev);
    }
    // Only the release is sent, as that is what closes the list. It goes to the viewport, where a
    // table receives its mouse events.
    void Click()
    {
        const QPointF at(5, 5);
        QMouseEvent ev(QEvent::MouseButtonRelease, at, dlg_->Grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(dlg_->Grid->viewport(), &ev);
    }

    // Declared before clock_, whose function reads it.
    int64_t nowMs_ = 1'700'000'000'000;
    ScopedClock clock_{[this] { return nowMs_; }};
    std::unique_ptr<TdlgErr> dlg_;
};

TEST(TErrListTest, SevenMessagesLeaveTheFiveNewest)
{
    TErrList list;
    for (int i = 1; i <= 7; ++i) list.Add(QString::number(i));
    EXPECT_EQ(list.Rows(), QStringList({"7", "6", "5", "4", "3"}));
}

TEST_F(ErrListTest, NewestFirstFiveAtMostThroughTheSink)
{
    EXPECT_FALSE(dlg_->isVisible());
    for (int i = 1; i <= 7; ++i) AddErr(QStringLiteral("E%1").arg(i));
    EXPECT_TRUE(dlg_->isVisible());
    EXPECT_EQ(GridTexts(*dlg_), QStringList({"E7", "E6", "E5", "E4", "E3"}));
    // The log keeps all seven, oldest first, including the two the grid dropped. None counts as an
    // error there, because the dialog took them.
    EXPECT_EQ(DefaultSink().lines(), QStringList({"E1", "E2", "E3", "E4", "E5", "E6", "E7"}));
    EXPECT_TRUE(DefaultSink().errors().isEmpty());
}

// At 99 ms both press and release are ignored; 1 ms later, at exactly 100, the release closes the
// list. The guard therefore ends at 100, not after it.
TEST_F(ErrListTest, AKeyWithin100msDoesNotCloseIt)
{
    const struct {
        const char* how;
        int key;
    } closers[] = {{"Esc", Qt::Key_Escape}, {"Enter", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}};
    for (const auto& c : closers) {
        dlg_->addErr(QStringLiteral("first"));
        nowMs_ += 99;
        Key(QEvent::KeyPress, c.key);
        Key(QEvent::KeyRelease, c.key);
        EXPECT_TRUE(dlg_->isVisible()) << c.how;
        nowMs_ += 1;
        Key(QEvent::KeyPress, c.key);
        EXPECT_TRUE(dlg_->isVisible()) << c.how << ": the press alone does not close it";
        Key(QEvent::KeyRelease, c.key);
        EXPECT_FALSE(dlg_->isVisible()) << c.how;
        // Closing empties the list, which lets the next round start with a single message.
        EXPECT_EQ(dlg_->Grid->rowCount(), 0) << c.how;
        nowMs_ += 1000;
    }
}

TEST_F(ErrListTest, AClickClosesAndTheNextMessageStartsAFreshList)
{
    dlg_->addErr(QStringLiteral("one"));
    dlg_->addErr(QStringLiteral("two"));
    // No time has passed since "two", so this click is ignored; the same click after 150 ms
    // closes.
    Click();
    EXPECT_TRUE(dlg_->isVisible());
    nowMs_ += 150;
    Key(QEvent::KeyRelease, Qt::Key_A);
    EXPECT_TRUE(dlg_->isVisible()) << "other keys do not close it";
    Click();
    EXPECT_FALSE(dlg_->isVisible());
    dlg_->addErr(QStringLiteral("three"));
    EXPECT_EQ(GridTexts(*dlg_), QStringList({"three"}));
}

// With IsCHT off, the one-argument text is shown converted to simplified characters, while the
// second argument of the other form is shown as given. The log gets both unconverted.
TEST_F(ErrListTest, DisplayFormForTheOneArgumentFormOnly)
{
    SetIsCHT(false);
    dlg_->addErr(QStringLiteral("關閉"));
    dlg_->addErr(QStringLiteral("E"), QStringLiteral("開啟"));
    EXPECT_EQ(GridTexts(*dlg_), QStringList({QStringLiteral("開啟"), QStringLiteral("关闭")}));
    EXPECT_EQ(DefaultSink().lines(), QStringList({QStringLiteral("關閉"), QStringLiteral("開啟")}));
}

TEST_F(ErrListTest, MessagesFromAnotherThreadAreShownOnTheMainThread)
{
    std::thread worker([] { AddErr(QStringLiteral("from a worker")); });
    // After the join the worker's AddErr has returned, yet nothing shows: the message waits for
    // the main thread's event loop.
    worker.join();
    EXPECT_FALSE(dlg_->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(GridTexts(*dlg_), QStringList({"from a worker"}));
}

TEST_F(ErrListTest, AGoneListIsNoLongerTheSink)
{
    // Destroying the dialog clears dlgErr(), so a later AddErr falls back to DefaultSink instead
    // of a dead pointer.
    dlg_.reset();
    EXPECT_EQ(dlgErr(), nullptr);
    AddErr(QStringLiteral("after"));
    EXPECT_EQ(DefaultSink().errors(), QStringList({"after"}));
}

} // namespace
