// The loader's window: one row per file in one or two columns, each row
// showing its file's state, errors in red.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "gateway/link/FormComu.h"
#include "shell/login/FormNewLoadFile.h"
#include "gateway/reffiles/NewLoadFile.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "tests/support/TestSupport.h"

namespace {

struct QuietHost : ILoadFileHost {
    int stops = 0;
    void InitAfterLogin() override {}
    void ReT30After() override {}
    bool ReLP08() const override { return false; }
    void CloseLoginStatus() override {}
    void ShowError(const QString&) override {}
    void doTerminat(const QString&) override { ++stops; }
    void ShowDateErr(const QString&) override {}
    void AddErr(const QString&, const QString&) override {}
    void LoadFtrOptIdNames() override {}
    const TExCTYPEs* ExCTYPEs() const override { return nullptr; }
};

} // namespace

TEST(FormNewLoadFile, RowsPerColumnAndTheirStates)
{
    ASSERT_TRUE(EnsureTestApp());
    ScopedProgramState state;
    QTemporaryDir dir;
    TComuSettings cs;
    cs.ExeDir = dir.path() + u'/';
    cs.TmpDir = dir.path() + QStringLiteral("/Tmp/");
    QDir().mkpath(cs.TmpDir);
    QDir().mkpath(cs.ExeDir + QStringLiteral("local"));
    {
        QFile f(cs.ExeDir + QStringLiteral("local/004.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version='1.0' encoding='big5'?><apgw><ret retcode='000000'><sysdata status='1'/></ret></apgw>");
    }
    TfrmComu comu(nullptr, cs);
    QuietHost host;
    struct Case {
        bool twoColumns;
        int width, height;
    };
    // Seven files (futures, foreign futures, error codes): four rows high in two columns.
    for (const Case c : {Case{true, 800, 4 * 40 + 40 + 10}, Case{false, 400, 7 * 40 + 40 + 10}}) {
        SCOPED_TRACE(c.twoColumns);
        TLoadFileSettings s;
        s.Demo = true; // no file is there: every processing fails
        TNewLoadFile loader(comu, host, s);
        TfrmNewLoadFile form(loader, c.twoColumns);
        bool ended = false;
        QObject::connect(&loader, &TNewLoadFile::runEnded, [&ended](bool) { ended = true; });
        loader.GoGetAllFile();
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(form.RowCount(), 7);
        EXPECT_EQ(form.width(), c.width);
        EXPECT_EQ(form.height(), c.height);
        // The files are fetched and parsed on threads: wait for the run's end, not for a count of loops.
        QElapsedTimer waited;
        waited.start();
        while (!ended && waited.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        ASSERT_TRUE(ended);
        // The first file is missing; the second waited for it and fails too.
        EXPECT_TRUE(form.RowText(0).startsWith(QStringLiteral("檔案不存在!")));
        EXPECT_TRUE(form.RowText(1).startsWith(QStringLiteral("找不到前置檔案")));
        const QList<QLabel*> labels = form.findChildren<QLabel*>();
        bool red = false;
        for (const QLabel* l : labels) red = red || (l->text() == form.RowText(0) && l->styleSheet().contains(u"red"));
        EXPECT_TRUE(red);
        // A failed login keeps the window for the error box.
        EXPECT_TRUE(form.isVisible());
    }
}
