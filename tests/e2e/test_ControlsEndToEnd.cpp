// The quote controls in a program folder of their own, beside the feed and
// bus libraries they load, with a private control registry: start-up finds
// both current and has regsvr register them from that folder.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/comlite/ComliteRegistry.h"
#include "tests/e2e/E2eKit.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScopedRegistry.h"

using namespace e2e;

namespace {

// Type library ids, written without braces, that the registration check passes to TypeLibPath with
// version "1.0": the first must lead to PlavBK.ocx, the second to DORQBK.ocx.
constexpr const char* kPlavBKLib = "26E0146D-017A-4618-9BCE-A675FED21E03";
constexpr const char* kDORQBKLib = "F3AEA2FB-FB1C-4238-9F0A-4ACA580995F6";

} // namespace

TEST(ControlsEndToEnd, StartUpFindsBothControlsCurrentAndRegistersThem)
{
    EnsureApp();
    TScopedRegistry registry; // QEL and its regsvr inherit it
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The registered paths are later compared with this one as plain text, so symbolic links in
    // the temporary path are resolved first; the closing slash lets file names be appended
    // directly.
    const QString folder = QFileInfo(tmp.path()).canonicalFilePath() + QLatin1Char('/');
    // As run.sh lays them out.
    struct File {
        const char *from, *to;
    };
    for (const File& f :
         {File{QEL_EXE, "QEL"}, File{QEL_REGSVR_EXE, "regsvr"}, File{QEL_VYNAPIPS, "vynapips.dll"},
          File{QEL_VYNAPISOL, "libvynapiSol.so"}, File{QEL_PLAVAPI, "PLAVAPI.dll"},
          File{QEL_PLAVAPISOL, "PLAVAPISol.dll"}, File{QEL_DORQBK, "DORQBK.ocx"}, File{QEL_PLAVBK, "PlavBK.ocx"}})
        ASSERT_TRUE(Place(QString::fromUtf8(f.from), folder + QString::fromUtf8(f.to))) << f.to;
    // The link targets are bare names, which resolve against the folder holding the link:
    // libvynapips.so there leads to the vynapips.dll placed beside it.
    for (const File& link : {File{"vynapips.dll", "libvynapips.so"}, File{"PLAVAPI.dll", "libPLAVAPI.so"},
                             File{"PLAVAPISol.dll", "libPLAVAPISol.so"}})
        ASSERT_TRUE(QFile::link(QString::fromUtf8(link.from), folder + QString::fromUtf8(link.to))) << link.to;
    ASSERT_TRUE(WriteAll(folder + QStringLiteral("QELGlobals.ini"),
                         ReadAll(QStringLiteral(QEL_SOURCE_DIR "/scripts/sample/QELGlobals.ini"))));
    ASSERT_TRUE(WriteAll(folder + QStringLiteral("QEL.ini"),
                         ReadAll(QStringLiteral(QEL_SOURCE_DIR "/scripts/sample/QEL.ini"))));

    // Declared after the folder and the registry, so it is destroyed before them: when an
    // assertion returns early, QEL is killed before its folder goes.
    QProcess qel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(registry.Home()));
    qel.setProcessEnvironment(env);
    qel.setWorkingDirectory(folder);
    qel.setProcessChannelMode(QProcess::MergedChannels);
    DieWithTest(qel);
    qel.start(folder + QStringLiteral("QEL"), {});
    ASSERT_TRUE(qel.waitForStarted(10000));
    // Reads the log files afresh on each call. While Logs does not exist yet the result is empty,
    // so polling can begin before QEL has written anything.
    auto log = [&folder] {
        QByteArray all;
        const QString logs = folder + QStringLiteral("Logs/");
        for (const QString& name : QDir(logs).entryList({QStringLiteral("*.log")}, QDir::Files))
            all += ReadAll(logs + name);
        return QString::fromUtf8(all);
    };
    const QStringList lines = {QStringLiteral("CheckFileVersion DORQBK.ocx OK 1.0.0.9"),
                               QStringLiteral("CheckFileVersion PlavBK.ocx OK 1,3,3,23")};
    // Registered from this folder: regsvr loaded each control with its
    // libraries beside it. The page class is the last entry each writes.
    auto registered = [&] {
        // Only receives the lookup's result; the check needs no more than that both page classes
        // are found.
        comlite::ClassEntry page;
        return comlite::TypeLibPath(kPlavBKLib, "1.0") == (folder + QStringLiteral("PlavBK.ocx")).toStdString()
               && comlite::TypeLibPath(kDORQBKLib, "1.0") == (folder + QStringLiteral("DORQBK.ocx")).toStdString()
               && comlite::FindClass("PLAVBK.PlavBKPropPage.1", page)
               && comlite::FindClass("DORQBK.DORQBKPropPage.1", page);
    };
    // Both the log lines and the registry entries are required, so the order in which they appear
    // does not matter.
    auto done = [&] {
        const QString text = log();
        for (const QString& l : lines)
            if (!text.contains(l)) return false;
        return registered();
    };
    // The wait also ends when QEL exits, so done() is asked once more: a QEL that quits after two
    // seconds unregistered fails then, not after the full 120 seconds.
    EXPECT_TRUE(WaitFor([&] { return done() || qel.state() == QProcess::NotRunning; }, 120000) && done())
        << log().toStdString() << qel.readAll().toStdString();
    comlite::ClassEntry cls;
    EXPECT_TRUE(comlite::FindClass("DORQBK.DORQBKCtrl.1", cls));
    EXPECT_EQ(cls.FileVersion, "1.0.0.9");
    EXPECT_TRUE(comlite::FindClass("PLAVBK.PlavBKCtrl.1", cls));
    EXPECT_EQ(cls.FileVersion, "1,3,3,23");
    // Read again after the wait, so failure messages logged up to this point are covered too.
    const QString text = log();
    for (const char* file : {"DORQBK.ocx", "PlavBK.ocx"}) {
        EXPECT_FALSE(text.contains(QStringLiteral("Register %1 failed").arg(QLatin1String(file)))) << file;
        EXPECT_FALSE(text.contains(QStringLiteral("元件註冊失敗 %1").arg(QLatin1String(file)))) << file;
    }
    // QEL does not end by itself here; waiting for its exit keeps it from using the folder while
    // that is removed.
    qel.kill();
    qel.waitForFinished(10000);
}
