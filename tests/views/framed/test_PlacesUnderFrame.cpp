// Window places under a window manager that frames the windows (a border
// and a title bar): what is saved at close comes back at the next start,
// start after start. Run on a virtual X screen with such a manager
// (tests/support/under-wm.sh); offscreen knows a window's frame from the
// start and so never shows the fault.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include "common/WenloIni.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"
#include "views/positions/FormRTXHolds.h"
#include "views/positions/FormXHolds.h"

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(20);
    }
    return true;
}

bool Framed(const QWidget& w) { return w.frameGeometry().topLeft() != w.geometry().topLeft(); }

class PlacesUnderFrame : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under tests/support/under-wm.sh";
        OdrWorld::SetUp();
        CreateXOdrBooks();
        // The manager frames the windows mapped once it runs: a window shown
        // before it started is shown again.
        bool framed = false;
        QDeadlineTimer deadline(60000);
        while (!framed && !deadline.hasExpired()) {
            QWidget probe;
            probe.resize(100, 100);
            probe.show();
            QDeadlineTimer round(2000);
            while (!(framed = Framed(probe)) && !round.hasExpired()) QTest::qWait(20);
        }
        ASSERT_TRUE(framed) << "no window manager framed a window";
    }
    QString Path(const char* name) const { return folder_.Path(QString::fromLatin1(name)); }

    // Starts the window over the same file until three starts were framed;
    // each start must show it where the last one left it. On a loaded
    // machine the manager may miss a map: such a start is not framed and
    // still keeps the place, and the next framed start shows any creep.
    template <typename Form>
    void ExpectPlaceKept(const char* section)
    {
        const QPoint left(100, 145);
        WriteText(Path("User.ini"),
                  QStringLiteral("[%1]\nLeft=100\nTop=145\nWidth=500\nHeight=300\n").arg(QString::fromLatin1(section)));
        TWenloIni user(Path("User.ini"));
        int framedStarts = 0;
        for (int start = 1; start <= 8 && framedStarts < 3; ++start) {
            SCOPED_TRACE(start);
            {
                auto form = std::make_unique<Form>(nullptr, &user);
                form->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
                if (WaitFor([&] { return Framed(*form); }, 5000)) ++framedStarts;
                const bool placed = WaitFor([&] { return form->pos() == left; });
                EXPECT_TRUE(placed) << "frame at " << form->x() << "," << form->y() << ", client at "
                                    << form->geometry().x() << "," << form->geometry().y();
                form->close();
            }
            EXPECT_EQ(user.ReadInteger(QString::fromLatin1(section), QStringLiteral("Left"), -1), left.x());
            EXPECT_EQ(user.ReadInteger(QString::fromLatin1(section), QStringLiteral("Top"), -1), left.y());
        }
        EXPECT_GE(framedStarts, 2) << "the manager framed too few starts to show a creep";
    }
};

TEST_F(PlacesUnderFrame, TheDerivativesPositionsComeBackWhereTheyWereLeft)
{
    ExpectPlaceKept<TfrmRTXHolds>("FormRTXHolds");
}

TEST_F(PlacesUnderFrame, ThePositionQueryComesBackWhereItWasLeft)
{
    ExpectPlaceKept<TfrmXHolds>("FormXHolds");
}

} // namespace
