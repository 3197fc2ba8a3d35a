// Failure messages show QString and QByteArray values as text in every suite.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace {

TEST(QtPrinters, StringsPrintAsText)
{
    // Each value is printed while the table is built, so the loop only compares text. The control
    // character literal is split because b is a hex digit and would otherwise join the escape. In
    // the code page row 0xA5 shows as an escape, while 0x78 is the ASCII letter x and shows as
    // that.
    const struct {
        const char* name;
        std::string printed;
        std::string expected;
    } cases[] = {
        {"ASCII", ::testing::PrintToString(QStringLiteral("A0001")), "\"A0001\""},
        {"Chinese as UTF-8", ::testing::PrintToString(QStringLiteral("台積電")), "\"台積電\""},
        {"control characters shown",
         ::testing::PrintToString(QStringLiteral("a\x02"
                                                 "b")),
         "\"a\\x02b\""},
        {"empty", ::testing::PrintToString(QString()), "\"\""},
        {"bytes", ::testing::PrintToString(QByteArray("9900\x03")), "\"9900\\x03\""},
        {"code page bytes shown as bytes", ::testing::PrintToString(QByteArray("\xA5\x78")), "\"\\xA5x\""},
        {"a list prints each text", ::testing::PrintToString(QStringList{"a", "b"}), "{ \"a\", \"b\" }"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.printed, c.expected) << c.name;
}

} // namespace
