// Replays the seed corpus of the gateway session's fuzz target, so every
// seed (and every input that once found a fault) runs with the ordinary
// suite.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

extern "C" int FuzzGatewaySession(const uint8_t* data, size_t size);

TEST(GatewaySessionCorpus, EverySeedReplays)
{
    const QDir dir(QStringLiteral(QEL_GATEWAY_SESSION_CORPUS));
    const QStringList names = dir.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty()) << "the corpus folder is empty";
    for (const QString& name : names) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = f.readAll();
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(FuzzGatewaySession(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), 0);
    }
}
