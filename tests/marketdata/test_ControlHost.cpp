// The quote control's host on the main thread: created by ProgID from a
// private registry, its window pumped by the event loop, its events arriving
// as signals inside which the control's values are those of the record that
// caused them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <functional>

#include "marketdata/feed/ControlHost.h"
#include "tests/bus/VynSimPeer.h"
#include "tests/feed/FeedSimPeer.h"
#include "tests/support/ScopedRegistry.h"
#include "tests/support/TestSupport.h"

using comlite::Variant;

namespace {

// Runs the event loop in slices of up to 20 ms and tests done() between them. The control's events
// arrive through this thread's loop, so a plain sleep would keep them from coming. Returns false
// once timeoutMs has passed.
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

// Walks one control through its life on one host: a refused creation, registration, creation,
// connect, an event answered from inside its slot, and release from a slot.
TEST(ControlHost, CreatesByProgIdPumpsAndSignalsEvents)
{
    EnsureTestApp();
    TScopedRegistry registry;
    QTemporaryDir folder; // the control's log goes to the current folder
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    // The current folder is changed and log is made in it before any control is created, as the
    // control writes there.
    QDir::setCurrent(folder.path());
    QDir().mkdir(QStringLiteral("log"));

    TControlHost host;
    QString why;
    // The same host is used again below, so a failed Create must leave it able to create later,
    // and the reason must name the ProgID.
    EXPECT_FALSE(host.Create(QStringLiteral("DORQBK.DORQBKCtrl.1"), &why)) << "nothing registered yet";
    EXPECT_TRUE(why.contains(QStringLiteral("DORQBK.DORQBKCtrl.1"))) << why.toStdString();
    ASSERT_EQ(
        QProcess::execute(QStringLiteral(QEL_REGSVR_EXE), {QStringLiteral("/s"), QStringLiteral(QEL_DORQBK_PATH)}), 0);
    ASSERT_TRUE(host.Create(QStringLiteral("DORQBK.DORQBKCtrl.1"), &why)) << why.toStdString();
    // The number matters: the slot below calls this member as 30.
    EXPECT_EQ(host.DispId("GetStringValue"), 30);
    EXPECT_EQ(host.DispId("NoSuchMember"), -1);

    const std::string accounts = folder.path().toStdString() + "/accounts.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // peer is given its path.
    std::ofstream(accounts) << "PLAV KWOD PLENOR\nbob secret-b *\n";
    bustest::VynSimPeer sim({"--accounts", accounts});
    ASSERT_TRUE(sim.ok()) << sim.Output();
    // The reply carries 36=0x01 and 50=TSE, which come back as event arguments, and 52=1, which
    // the slot reads.
    feedtest::FeedSimPeer service =
        feedtest::StartFeedSim(sim, "when 0x0B 1 *\n"
                                    "reply plain 35=0x05^36=0x01^50=TSE^51=20261215^52=1^\n");
    ASSERT_TRUE(service.ok()) << service.Output();

    // Inside the event, item 52 is the status of the record that caused it.
    QStringList seen;
    QString inside;
    // Writes each event as its id and arguments joined by spaces, so id 1 with 5, 1 and TSE
    // becomes "1 5 1 TSE".
    QObject::connect(&host, &TControlHost::Event, [&](int id, const QVariantList& args) {
        QStringList parts{QString::number(id)};
        for (const QVariant& a : args) parts << a.toString();
        seen << parts.join(u' ');
        // value() gives an empty variant past the end, so an event with fewer arguments does not
        // match instead of reading out of range.
        if (id == 1 && args.value(0).toInt() == 5) {
            // The event's own service and symbol go back in with item 52, so the call asks for 1,
            // TSE, 52.
            std::vector<Variant> a = {Variant::I2(int16_t(args.value(1).toInt())),
                                      Variant::String(args.value(2).toString().toStdString()), Variant::I2(52)};
            Variant r;
            // If the call fails, inside stays empty and the comparison with "1" after the wait
            // fails.
            if (host.Invoke(30, a, &r) == comlite::kSOk) inside = QString::fromStdString(r.text);
        }
    });
    std::vector<Variant> none;
    Variant r;
    ASSERT_EQ(host.Invoke(1, none, &r), comlite::kSOk);
    EXPECT_EQ(r.v.i4, 1);
    std::vector<Variant> connect = {Variant::String(sim.address()), Variant::I4(sim.port()), Variant::I2(0)};
    // kSOk only says that the call went through; the connect's own result is in r and must be 0.
    ASSERT_EQ(host.Invoke(2, connect, &r), comlite::kSOk);
    ASSERT_EQ(r.v.i4, 0);
    std::vector<Variant> status = {Variant::I2(1), Variant::String("TSE")};
    ASSERT_EQ(host.Invoke(13, status, &r), comlite::kSOk);
    // The line is added to seen in the same slot that then fills inside, so inside can be checked
    // once this wait ends.
    EXPECT_TRUE(RunEventsUntil([&] { return seen.contains(QStringLiteral("1 5 1 TSE")); }))
        << seen.join(u'\n').toStdString();
    EXPECT_EQ(inside, QStringLiteral("1"));

    // A slot may let the control go.
    QObject::connect(&host, &TControlHost::Event, &host, [&] { host.Release(); });
    // The same request again, only to raise another event that reaches the releasing slot.
    ASSERT_EQ(host.Invoke(13, status, &r), comlite::kSOk);
    EXPECT_TRUE(RunEventsUntil([&] { return !host.IsCreated(); }));
    // One more pass of the loop with the control gone, to run whatever was still queued.
    QCoreApplication::processEvents();
    QDir::setCurrent(previous);
}

// What a person sees of each control: white bounds with the inscribed
// ellipse drawn where the host asks, and its property page with its
// caption, its size in the host's dialog units and its one text.
TEST(ControlHost, DrawsTheControlAndShowsItsPropertyPage)
{
    EnsureTestApp();
    TScopedRegistry registry;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    QDir().mkdir(QStringLiteral("log"));
    struct Case {
        const char* path;
        QString progId, caption, text;
    };
    // Both controls go through the same checks; only the library, the ProgID and the page's two
    // texts differ.
    const Case cases[] = {
        {QEL_DORQBK_PATH, QStringLiteral("DORQBK.DORQBKCtrl.1"), QStringLiteral("一般"),
         QStringLiteral("TODO: 在這個對話方塊上放置控制項，操作 DORQBK Control 的屬性。")},
        {QEL_PLAVBK_PATH, QStringLiteral("PLAVBK.PlavBKCtrl.1"), QStringLiteral("General"),
         QStringLiteral("TODO: Place controls to manipulate properties of PlavBK Control on this dialog.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId.toStdString());
        ASSERT_EQ(QProcess::execute(QStringLiteral(QEL_REGSVR_EXE), {QStringLiteral("/s"), QString::fromUtf8(c.path)}),
                  0);
        TControlHost host;
        QString why;
        ASSERT_TRUE(host.Create(c.progId, &why)) << why.toStdString();

        // Bounds 101 x 61 at (10, 10) on a red ground.
        QImage image(130, 90, QImage::Format_RGB32);
        // Red is neither the fill nor the outline, so a pixel the control left alone can be told
        // apart.
        image.fill(Qt::red);
        // Covers x 10 to 110 and y 10 to 70, with its middle at (60, 40); (9, 9) and (111, 71) are
        // the nearest pixels diagonally outside.
        const QRect bounds(10, 10, 101, 61);
        {
            // The painter lives only in this block, so painting has ended before pixels are read.
            QPainter painter(&image);
            ASSERT_TRUE(host.Draw(painter, bounds));
        }
        auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
        EXPECT_EQ(at(9, 9), QColor(Qt::red)) << "nothing drawn outside the bounds";
        EXPECT_EQ(at(111, 71), QColor(Qt::red));
        EXPECT_EQ(at(10, 10), QColor(Qt::white)) << "the corners are the white fill";
        EXPECT_EQ(at(110, 70), QColor(Qt::white));
        EXPECT_EQ(at(60, 40), QColor(Qt::white)) << "the ellipse is filled white";
        // The outline touches each side's middle and is black.
        EXPECT_EQ(at(10, 40), QColor(Qt::black));
        EXPECT_EQ(at(110, 40), QColor(Qt::black));
        EXPECT_EQ(at(60, 10), QColor(Qt::black));
        EXPECT_EQ(at(60, 70), QColor(Qt::black));
        // With half axes 50 and 30, this point gives (48/50)² + (28/30)², about 1.79; above 1 it
        // lies outside the ellipse, while still inside the bounds.
        EXPECT_EQ(at(12, 12), QColor(Qt::white)) << "the outline is curved, not the bounds";

        // The page, in two fonts: its size follows the host's dialog units.
        for (const int points : {9, 14}) {
            QFont font(QStringLiteral("WenQuanYi Micro Hei"));
            font.setPointSize(points);
            std::vector<QWidget*> pages = host.PropertyPages(nullptr, font);
            ASSERT_EQ(pages.size(), 1u);
            // The page was made without a parent, so the test takes ownership and deletes it at
            // the end of each round.
            std::unique_ptr<QWidget> page(pages[0]);
            page->show();
            // The label's isVisible() below holds only when its page is shown.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
            EXPECT_EQ(page->windowTitle(), c.caption);
            const QFontMetrics m(font);
            // The average width of the 52 letters, rounded: an advance of 546 gives 546 / 26 = 21,
            // then (21 + 1) / 2 = 11.
            const int baseX = (m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
            // The page is 250 by 62 dialog units, a unit being a quarter of baseX across and an
            // eighth of the font height down, rounded to the nearest pixel. With baseX 7 and
            // height 16 that is 1752 / 4 = 438 by 996 / 8 = 124.
            EXPECT_EQ(page->size(), QSize((250 * baseX + 2) / 4, (62 * m.height() + 4) / 8));
            const QList<QLabel*> labels = page->findChildren<QLabel*>();
            ASSERT_EQ(labels.size(), 1);
            EXPECT_EQ(labels[0]->text(), c.text);
            EXPECT_TRUE(labels[0]->isVisible());
            EXPECT_TRUE(page->rect().contains(labels[0]->geometry())) << "the text lies on the page";
        }
    }
    QDir::setCurrent(previous);
}
