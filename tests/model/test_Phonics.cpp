// Phonetic codes: the generated table, the readings used in names, the
// override list, and the keys of whole names.
#include "common/AnsiCodec.h"
#include "model/market/Phonics.h"
#include "model/core/ProgramState.h"
#include "model/core/Services.h"
#include <QHash>
#include <gtest/gtest.h>

namespace {

QByteArray Big5(uint16_t code)
{
    const char bytes[2] = {char(code >> 8), char(code & 0xFF)};
    return QByteArray(bytes, 2);
}

TEST(PhonicsTest, TableExamples)
{
    const std::pair<uint16_t, int> rows[] = {
        {0xA374, 1},  // ㄅ
        {0xA440, 22}, // 一
        {0xA4AD, 23}, // 五
        {0xA45F, 24}, // 于
        {0xAAFC, 25}, // 阿
        {0xAB73, 29}, // 哀
        {0xBCDA, 32}, // 歐
        {0xA8E0, 37}, // 兒
        {0xB971, 5},  // 電
        {0xAEFC, 11}, // 海
        {0xA4A4, 15}, // 中
    };
    for (auto [code, want] : rows) {
        EXPECT_EQ(PhonicTableEntry(code), want) << std::hex << code;
        EXPECT_EQ(GetPhonicCode(Big5(code)), want) << std::hex << code;
    }
}

TEST(PhonicsTest, TableCoversTheChineseCharactersOnly)
{
    int nonZero = 0, first = -1, last = -1;
    for (int c = 0; c < 65536; ++c) {
        if (!PhonicTableEntry(uint16_t(c))) continue;
        ++nonZero;
        if (first < 0) first = c;
        last = c;
        ASSERT_LE(PhonicTableEntry(uint16_t(c)), 37) << std::hex << c;
    }
    EXPECT_EQ(nonZero, 13097);
    EXPECT_EQ(first, 0xA374);
    EXPECT_EQ(last, 0xF9DC);
    EXPECT_EQ(PhonicTableEntry(0x4141), 0); // "AA"
    EXPECT_EQ(PhonicTableEntry(0xA140), 0); // ideographic space
}

TEST(PhonicsTest, ReadingsUsedInNamesOverrideTheTable)
{
    const std::pair<uint16_t, int> rows[] = {
        {0xA96B, 17}, {0xB4BA, 12}, {0xA6E3, 29}, {0xB2B1, 17}, {0xA848, 17}, {0xACF5, 11}, {0xA95F, 13},
        {0xA97B, 23}, {0xAB54, 12}, {0xBE65, 12}, {0xA442, 5},  {0xB3E6, 5},  {0xA8A6, 9},  {0xA8E4, 13},
        {0xA745, 24}, {0xB15D, 21}, {0xAA4B, 15}, {0xADB9, 17}, {0xACDE, 5},
    };
    for (auto [code, want] : rows) EXPECT_EQ(GetPhonicCode(Big5(code)), want) << std::hex << code;
    // The Big5 codes are the characters the list names.
    EXPECT_EQ(FromAnsi(Big5(0xB4BA)), u"景"_qs);
    EXPECT_EQ(FromAnsi(Big5(0xACDE)), u"盾"_qs);
}

class MapOverrides : public IPhonicOverrides {
public:
    QByteArray PhonicOverride(const QByteArray& ch) const override { return map.value(ch); }
    QHash<QByteArray, QByteArray> map;
};

TEST(PhonicsTest, OverrideListComesFirst)
{
    ScopedProgramState state;
    MapOverrides o;
    o.map.insert(ToAnsi(u"景"_qs), "3"); // even over the names' readings
    o.map.insert(ToAnsi(u"中"_qs), "x"); // unreadable: the character keeps its code
    o.map.insert(ToAnsi(u"海"_qs), "");
    o.map.insert(ToAnsi(u"電"_qs), "123");
    TRegistration overridesReg(Services().PhonicOverrides, &o);
    EXPECT_EQ(GetPhonicCode(ToAnsi(u"景"_qs)), 3);
    EXPECT_EQ(GetPhonicCode(ToAnsi(u"中"_qs)), 15);
    EXPECT_EQ(GetPhonicCode(ToAnsi(u"海"_qs)), 11);
    EXPECT_EQ(GetPhonics(ToAnsi(u"電景"_qs)), QByteArray("12303"));
    overridesReg.Reset();
    EXPECT_EQ(GetPhonicCode(ToAnsi(u"景"_qs)), 12);
}

TEST(PhonicsTest, NameKeys)
{
    const std::pair<QString, QByteArray> rows[] = {
        {u"ABC123"_qs, ""}, {u"台積"_qs, "0612"}, {u"中華電信"_qs, "15110514"},
        {u"A中B"_qs, "15"}, {u"景氣"_qs, "1213"}, {QString(), ""},
    };
    for (const auto& [name, want] : rows) EXPECT_EQ(GetPhonics(ToAnsi(name)), want) << name.toStdString();
    // A lead byte at the end has no partner: skipped. Symbols have no code.
    EXPECT_EQ(GetPhonics(QByteArray("\xA4\xA4\xA4", 3)), QByteArray("15"));
    EXPECT_EQ(GetPhonics(ToAnsi(u"（）"_qs)), QByteArray());
    EXPECT_EQ(GetPhonicCode(QByteArray("A")), 0);
}

} // namespace
