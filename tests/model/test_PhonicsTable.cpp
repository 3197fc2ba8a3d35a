// The phonetic table in the tree is what its generator makes from the
// Unihan readings of the unicode-data package.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PhonicsTableTest, GeneratedTableIsUpToDate)
{
    // A machine without the Unihan package skips the test; one that has it but lacks python3 fails
    // at the wait below.
    if (!QFile::exists(QStringLiteral("/usr/share/unicode/Unihan_Readings.txt.bz2")))
        GTEST_SKIP() << "unicode-data's Unihan files are not installed";
    // The generator writes into a temporary directory, so the kept table stays untouched.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("PhonicsTable.inc"));
    QProcess gen;
    gen.start(QStringLiteral("python3"),
              {QStringLiteral(QEL_SOURCE_DIR "/tools/phonicsgen/phonicsgen.py"), QStringLiteral("--out"), out});
    // Two minutes replace QProcess's default wait of 30 seconds.
    ASSERT_TRUE(gen.waitForFinished(120000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
    EXPECT_TRUE(gen.readAllStandardOutput().contains("13097 characters"));
    QFile made(out), kept(QStringLiteral(QEL_SOURCE_DIR "/model/market/PhonicsTable.inc"));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print both whole tables.
    EXPECT_TRUE(made.readAll() == kept.readAll())
        << "model/market/PhonicsTable.inc differs from the generator's output";
}
