// The feed libraries in a program folder of their own: under their
// component names, beside their bus libraries, start-up finds both current.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/e2e/E2eKit.h"
#include "tests/support/PeerProcess.h"

using namespace e2e;

// Runs the program offscreen from a temporary folder and polls its logs until all the expected
// version lines are there, the program ends or two minutes pass.
TEST(FeedLibrariesEndToEnd, StartUpFindsBothLibrariesCurrent)
{
    EnsureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Symbolic links in the temporary path are resolved, and the slash is added so that file names
    // can be appended directly.
    const QString folder = QFileInfo(tmp.path()).canonicalFilePath() + QLatin1Char('/');
    // As run.sh lays them out.
    struct File {
        const char *from, *to;
    };
    for (const File& f :
         {File{QEL_EXE, "QEL"}, File{QEL_VYNAPIPS, "vynapips.dll"}, File{QEL_VYNAPISOL, "libvynapiSol.so"},
          File{QEL_PLAVAPI, "PLAVAPI.dll"}, File{QEL_PLAVAPISOL, "PLAVAPISol.dll"}})
        ASSERT_TRUE(Place(QString::fromUtf8(f.from), folder + QString::fromUtf8(f.to))) << f.to;
    // The link's target is relative, so it resolves beside the link, to the vynapips.dll placed by
    // the loop above.
    ASSERT_TRUE(QFile::link(QStringLiteral("vynapips.dll"), folder + QStringLiteral("libvynapips.so")));
    ASSERT_TRUE(WriteAll(folder + QStringLiteral("QELGlobals.ini"),
                         ReadAll(QStringLiteral(QEL_SOURCE_DIR "/scripts/sample/QELGlobals.ini"))));
    ASSERT_TRUE(WriteAll(folder + QStringLiteral("QEL.ini"),
                         ReadAll(QStringLiteral(QEL_SOURCE_DIR "/scripts/sample/QEL.ini"))));

    QProcess qel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    qel.setProcessEnvironment(env);
    qel.setWorkingDirectory(folder);
    qel.setProcessChannelMode(QProcess::MergedChannels);
    DieWithTest(qel);
    qel.start(folder + QStringLiteral("QEL"), {});
    ASSERT_TRUE(qel.waitForStarted(10000));
    // Reads every log afresh on each call; while there is no Logs folder yet, the text is just
    // empty.
    auto log = [&folder] {
        QByteArray all;
        const QString logs = folder + QStringLiteral("Logs/");
        for (const QString& name : QDir(logs).entryList({QStringLiteral("*.log")}, QDir::Files))
            all += ReadAll(logs + name);
        return QString::fromUtf8(all);
    };
    const QStringList lines = {QStringLiteral("CheckFileVersion vynapips.dll OK 1,3,2,1"),
                               QStringLiteral("CheckFileVersion PLAVAPI.dll OK 1,2,3,3"),
                               QStringLiteral("CheckFileVersion PLAVAPISol.dll OK 1.0.0.2")};
    // The lines may come in any order and in different log files.
    auto allThere = [&] {
        const QString text = log();
        for (const QString& l : lines)
            if (!text.contains(l)) return false;
        return true;
    };
    // The program's exit also ends the wait, so a crash does not cost the full two minutes;
    // allThere() is then asked again, because an exit alone must not pass. EXPECT, not ASSERT,
    // lets the kill below run after a failure.
    EXPECT_TRUE(WaitFor([&] { return allThere() || qel.state() == QProcess::NotRunning; }, 120000) && allThere())
        << log().toStdString() << qel.readAll().toStdString();
    qel.kill();
    qel.waitForFinished(10000);
}
