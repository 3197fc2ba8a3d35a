// The program's questions open in front of the windows that stay on top and
// take the focus, and Qt's standard buttons speak the interface language.
// The offscreen platform stacks nothing: "in front" is the stay-on-top state
// the dialog's window asks of the window manager, "focus" the active window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include "common/widgets/ModalFront.h"
#include "shell/mainwindow/Prompts.h"
#include "tests/support/TestSupport.h"

namespace {

struct TSeen {
    bool Active = false;
    bool OnTop = false;
    QStringList Buttons;
};

// Waits for the modal window, notes how it stands, then clicks its last button.
void AnswerWhenShown(TSeen& seen)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        // The activation comes through the event queue.
        QElapsedTimer waited;
        waited.start();
        while (QApplication::activeWindow() != box && waited.elapsed() < 30000) QTest::qWait(10);
        seen.Active = QApplication::activeWindow() == box;
        seen.OnTop = box->windowHandle() && box->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
        for (QAbstractButton* b : box->buttons()) seen.Buttons << b->text();
        QAbstractButton* answer = box->button(QMessageBox::No);
        QTest::mouseClick(answer ? answer : box->buttons().constLast(), Qt::LeftButton);
    });
    poll->start();
}

class ModalFront : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        InstallModalsInFront();
        // The main bar, the ladders, the order list: windows that stay on top.
        top_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        top_->resize(200, 100);
        top_->show();
        top_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top_.get()));
    }
    void TearDown() override { top_.reset(); }
    std::unique_ptr<QWidget> top_;
};

TEST_F(ModalFront, EveryQuestionOpensInFrontWithTheFocus)
{
    const std::pair<const char*, std::function<void()>> cases[] = {
        // The exit question of the main bar and the other Yes/No questions.
        {"確認", [] { MessageBoxes().Confirm(QStringLiteral("確認"), QStringLiteral("是否確定結束?")); }},
        {"message", [] { MessageBoxes().ShowMessage(QStringLiteral("改價只能選一筆委託!")); }},
    };
    for (const auto& [name, open] : cases) {
        SCOPED_TRACE(name);
        TSeen seen;
        AnswerWhenShown(seen);
        open();
        EXPECT_TRUE(seen.Active);
        EXPECT_TRUE(seen.OnTop);
        EXPECT_FALSE(seen.Buttons.isEmpty());
    }
}

TEST_F(ModalFront, StandardButtonsSpeakTheInterfaceLanguage)
{
    ASSERT_TRUE(LoadQtTranslations(true));
    TSeen seen;
    AnswerWhenShown(seen);
    EXPECT_FALSE(MessageBoxes().Confirm(QStringLiteral("確認"), QStringLiteral("是否確定結束?")));
    ASSERT_EQ(seen.Buttons.size(), 2);
    EXPECT_TRUE(seen.Buttons.at(0).contains(u"是")) << seen.Buttons.join('|').toStdString();
    EXPECT_TRUE(seen.Buttons.at(1).contains(u"否")) << seen.Buttons.join('|').toStdString();

    ASSERT_TRUE(LoadQtTranslations(false));
    TSeen simplified;
    AnswerWhenShown(simplified);
    MessageBoxes().ShowMessage(QStringLiteral("x"));
    ASSERT_EQ(simplified.Buttons.size(), 1);
    EXPECT_TRUE(simplified.Buttons.at(0).contains(u"确定")) << simplified.Buttons.join('|').toStdString();
}

} // namespace
