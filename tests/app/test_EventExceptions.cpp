// An exception that escapes an event handler: caught where the program's
// application object dispatched the event, reported through the system
// form, and the program goes on.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <stdexcept>
#include "app/QelApplication.h"
#include "common/Registration.h"
#include "common/Sinks.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/mainwindow/FormSys.h"

// Named and exported, so the stack noted at the throw can be seen to start here.
[[gnu::noinline]] void EventExceptionsTestThrower(bool standard)
{
    if (standard) throw std::runtime_error("the slot failed");
    throw 42;
}

namespace {

int g_argc = 1;
char g_name[] = "qel_test";
char* g_argv[] = {g_name, nullptr};

// The suite runs under the program's application object, made before any
// test asks for one.
class TQelAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (QCoreApplication::instance()) return;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        new TQelApplication(g_argc, g_argv);
    }
};
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new TQelAppEnvironment);

class EventExceptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(qobject_cast<TQelApplication*>(QCoreApplication::instance()), nullptr);
        logReg_ = TRegistration::InFrontOf(LogSinkSlot(), &sink);
        sys.Terminate = [this](const QString& reason, bool save) { stops << reason + (save ? "|save" : "|no save"); };
    }
    void TearDown() override { logReg_.Reset(); }
    // A throwing slot, then a second one; true when the second ran (the
    // program went on).
    bool ThrowThenGoOn(bool standard)
    {
        QObject target;
        QEventLoop loop;
        bool wentOn = false;
        QMetaObject::invokeMethod(
            &target, [standard] { EventExceptionsTestThrower(standard); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            &target,
            [&] {
                wentOn = true;
                loop.quit();
            },
            Qt::QueuedConnection);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        return wentOn;
    }
    bool Logged(const QString& part) const
    {
        for (const QString& line : sink.lines())
            if (line.contains(part)) return true;
        return false;
    }

    RecordingSink sink;
    TFrmSys sys;
    QStringList stops;

private:
    TRegistration logReg_;
};

TEST_F(EventExceptionsTest, AThrowingSlotIsLoggedWithWhereItWasThrownAndListedAndTheProgramGoesOn)
{
    TdlgErr errList(nullptr);
    errList.MakeGlobal();
    EXPECT_TRUE(ThrowThenGoOn(true));
    EXPECT_TRUE(errList.List().Rows().contains("the slot failed")) << errList.List().Rows().join('\n').toStdString();
    EXPECT_TRUE(Logged("Exception class: std::runtime_error")) << sink.lines().join('\n').toStdString();
    EXPECT_TRUE(Logged("Exception message: the slot failed"));
    EXPECT_TRUE(Logged("EventExceptionsTestThrower")) << sink.lines().join('\n').toStdString();
    EXPECT_TRUE(stops.isEmpty());
}

TEST_F(EventExceptionsTest, BeforeTheErrorListExistsTheOrderlyStopRunsWithItsReason)
{
    ASSERT_EQ(dlgErr(), nullptr);
    EXPECT_TRUE(ThrowThenGoOn(false));
    EXPECT_EQ(stops, QStringList{"TFrmSys.MadExceptionHandler1Exception|save"});
    EXPECT_TRUE(Logged("Exception class: int")) << sink.lines().join('\n').toStdString();
    EXPECT_TRUE(Logged("EventExceptionsTestThrower"));
}

TEST_F(EventExceptionsTest, WithoutTheSystemFormTheReportIsLoggedOnly)
{
    // The fixture's form is not found while this stands in front of it.
    TRegistration hidden = TRegistration::InFrontOf(FrmSysSlot(), nullptr);
    ASSERT_EQ(FrmSys(), nullptr);
    EXPECT_TRUE(ThrowThenGoOn(true));
    EXPECT_TRUE(Logged("Exception message: the slot failed"));
    EXPECT_TRUE(stops.isEmpty());
}

} // namespace
