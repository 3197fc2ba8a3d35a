// The registration tool as start-up runs it: a process per library.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/comlite/ComliteRegistry.h"
#include "tests/support/ScopedRegistry.h"

namespace {

struct TRun {
    int code = -1;
    QString out, err;
};

TRun Regsvr(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QEL_REGSVR_EXE), args);
    TRun r;
    // A tool that does not start, runs past 30 seconds or crashes leaves code at -1, which is none
    // of the exit codes expected below.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) return r;
    r.code = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// The type library id that the PLAVBK library is looked up by after it was registered.
const std::string kPlavLib = "26E0146D-017A-4618-9BCE-A675FED21E03";

} // namespace

TEST(Regsvr, RegistersAndUnregistersALibrary)
{
    TScopedRegistry registry;
    const QString lib = QStringLiteral(QEL_TESTCTL_PLAVBK);

    TRun r = Regsvr({lib});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("DllRegisterServer")) << "without /s it says so";
    // The tool ran in a process of its own, so this lookup finds the path only if it was really
    // stored in the registry.
    EXPECT_EQ(comlite::TypeLibPath(kPlavLib, "1.0"), QEL_TESTCTL_PLAVBK);

    r = Regsvr({"/u", "/s", lib});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    // An empty path means that the entry is gone.
    EXPECT_EQ(comlite::TypeLibPath(kPlavLib, "1.0"), "");
}

TEST(Regsvr, EachFailureHasItsCodeAndSaysWhy)
{
    TScopedRegistry registry;
    QTemporaryDir dir;
    const QString junk = dir.filePath("DORQBK.ocx");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library");
    // Closed before the tool runs, so that the text is on disk when the tool opens the file.
    f.close();

    // Exit code 1 stands for a wrong number of libraries, 3 for a file that is missing or cannot
    // be loaded, and 4 for a library without the entry point.
    struct Case {
        const char* name;
        QStringList args;
        int code;
    } cases[] = {
        {"no library named", {"/s"}, 1},
        {"two libraries", {"/s", junk, junk}, 1},
        {"a missing file", {"/s", dir.filePath("missing.ocx")}, 3},
        {"a file that is no library", {"/s", junk}, 3},
        {"a library without the entry point", {"/s", QStringLiteral(QEL_VYNAPIPS_PATH)}, 4},
    };
    for (const Case& c : cases) {
        const TRun r = Regsvr(c.args);
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_FALSE(r.err.isEmpty()) << c.name << ": /s keeps failures";
    }

    // The entry point fails when the registry cannot be written.
    QFile blocker(QString::fromStdString(registry.Home()) + "/QEL");
    // A plain file now has the name QEL in the registry's home, so nothing can be created beneath
    // it. This comes after the table, whose cases run without the block.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const TRun r = Regsvr({"/s", QStringLiteral(QEL_TESTCTL_PLAVBK)});
    EXPECT_EQ(r.code, 5);
    // The tool's own exit code is 5; the error code of the failed call appears only in the
    // message.
    EXPECT_TRUE(r.err.contains("0x80040200")) << r.err.toStdString();
}
