// Minimised account windows parked at the work area's bottom-left corner
// when the settings ask for it ([Config] EnMinPos 0), and back where they
// were when restored; by default (-1) they stay where they are. The foreign
// positions window parks always.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>
#include <string_view>
#include "common/WenloIni.h"
#include "model/trading/XOdrBooks.h"
#include "shell/settings/DialogConfig.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"
#include "views/margin/FormXPL.h"
#include "views/orders/FormXOdrs.h"
#include "views/positions/FormRTXHolds.h"
#include "views/positions/FormXExHolds.h"
#include "views/positions/FormXHolds.h"

namespace {

// Shows each account window, moves it to a known spot, minimises and restores it, and checks its
// position at each stage. Window state and position change through events, so the tests poll with
// WaitFor, which keeps the event loop running and gives up after ten seconds. The setting is
// written to the config ini before a window is made from the table of makers. The foreign
// positions window has its own test because it ignores that setting.
bool WaitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

class MinimisePark : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OdrWorld::SetUp();
        CreateXOdrBooks();
        CreateStkBooks();
        user = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
        config = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
        // The settings dialog works on the same config object into which the tests write EnMinPos.
        dialog = std::make_unique<TdlgConfig>(nullptr, config.get(), nullptr, folder_.ExePath());
    }
    void TearDown() override
    {
        // The dialog was given a bare pointer to config, so it goes first.
        dialog.reset();
        OdrWorld::TearDown();
    }

    std::unique_ptr<TWenloIni> user, config;
    std::unique_ptr<TdlgConfig> dialog;
};

struct Window {
    const char* name;
    // One signature serves all five windows. A maker ignores what its window's constructor does
    // not take; the margin window, for example, gets no config.
    std::function<std::unique_ptr<QWidget>(TWenloIni& user, TWenloIni& config, const QString& exeDir)> make;
};

// The foreign positions window must stay last and keep its name: one test skips it by name, and
// another takes the last entry.
const Window kWindows[] = {
    {"order list", [](TWenloIni& u, TWenloIni& c, const QString&) { return std::make_unique<TfrmXOdrs>(nullptr, &u, &c); }},
    {"derivatives positions",
     [](TWenloIni& u, TWenloIni& c, const QString&) { return std::make_unique<TfrmRTXHolds>(nullptr, &u, &c); }},
    {"position query",
     [](TWenloIni& u, TWenloIni& c, const QString&) { return std::make_unique<TfrmXHolds>(nullptr, &u, &c); }},
    {"margin", [](TWenloIni& u, TWenloIni&, const QString&) { return std::make_unique<TfrmXPL>(nullptr, &u, QString()); }},
    {"foreign positions",
     [](TWenloIni& u, TWenloIni& c, const QString& exe) { return std::make_unique<TfrmXExHolds>(nullptr, &u, &c, exe); }},
};

TEST_F(MinimisePark, AMinimisedWindowWaitsAtTheCornerAndComesBack)
{
    config->WriteInteger(QStringLiteral("Config"), QStringLiteral("EnMinPos"), 0);
    for (const Window& w : kWindows) {
        SCOPED_TRACE(w.name);
        auto form = w.make(*user, *config, folder_.ExePath());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->move(300, 200);
        // The move may take effect later than the call. Minimising before it has arrived could
        // make the window remember another position to return to.
        ASSERT_TRUE(WaitFor([&] { return form->pos() == QPoint(300, 200); }));
        const QSize size = form->size();
        const QRect work = form->screen()->availableGeometry();
        // The corner is 10 right of the work area's left edge and 50 above its lower edge. For an
        // area of 1920 x 1040 at 0,0 that is (10, 990).
        const QPoint corner(work.left() + 10, work.top() + work.height() - 50);

        form->showMinimized();
        // Both conditions sit in one wait, because the minimised state may be seen before the
        // window has moved.
        EXPECT_TRUE(WaitFor([&] { return form->isMinimized() && form->pos() == corner; }))
            << form->x() << "," << form->y();
        form->showNormal();
        EXPECT_TRUE(WaitFor([&] { return !form->isMinimized() && form->pos() == QPoint(300, 200); }))
            << form->x() << "," << form->y();
        // Parking must not resize the window, so the restored size is compared with the one taken
        // before.
        EXPECT_EQ(form->size(), size);
    }
}

TEST_F(MinimisePark, ByDefaultAMinimisedWindowStaysWhereItIs)
{
    // EnMinPos is not written here, so the windows run on its default.
    for (const Window& w : kWindows) {
        SCOPED_TRACE(w.name);
        if (std::string_view(w.name) == "foreign positions") continue; // parks always, below
        auto form = w.make(*user, *config, folder_.ExePath());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->move(300, 200);
        ASSERT_TRUE(WaitFor([&] { return form->pos() == QPoint(300, 200); }));
        form->showMinimized();
        ASSERT_TRUE(WaitFor([&] { return form->isMinimized(); }));
        // Events still queued are handled first, so that a late move to the corner would show in
        // the next check.
        QCoreApplication::processEvents();
        EXPECT_EQ(form->pos(), QPoint(300, 200));
        form->showNormal();
    }
}

// The foreign positions window parks at the corner whatever EnMinPos says:
// by default (-1), "標準" (0) and "2K" (1).
TEST_F(MinimisePark, TheForeignPositionsWindowParksWhateverTheSetting)
{
    for (int enMinPos : {-1, 0, 1}) {
        SCOPED_TRACE(enMinPos);
        // Written before the window is made, with a new window for each value.
        config->WriteInteger(QStringLiteral("Config"), QStringLiteral("EnMinPos"), enMinPos);
        auto form = kWindows[std::size(kWindows) - 1].make(*user, *config, folder_.ExePath());
        // Stops the test if the table's last entry is no longer the foreign positions window.
        ASSERT_NE(dynamic_cast<TfrmXExHolds*>(form.get()), nullptr);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->move(300, 200);
        ASSERT_TRUE(WaitFor([&] { return form->pos() == QPoint(300, 200); }));
        const QRect work = form->screen()->availableGeometry();
        const QPoint corner(work.left() + 10, work.top() + work.height() - 50);
        form->showMinimized();
        EXPECT_TRUE(WaitFor([&] { return form->isMinimized() && form->pos() == corner; }))
            << form->x() << "," << form->y();
        form->showNormal();
        EXPECT_TRUE(WaitFor([&] { return !form->isMinimized() && form->pos() == QPoint(300, 200); }))
            << form->x() << "," << form->y();
    }
}

} // namespace
