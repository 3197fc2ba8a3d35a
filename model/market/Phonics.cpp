#include "model/market/Phonics.h"
#include <array>
#include "model/core/Services.h"

#include "model/market/PhonicsTable.inc"

namespace {

// Characters read differently in names than in the table.
struct NameReading {
    uint16_t code;
    uint8_t symbol;
};
constexpr std::array<NameReading, 19> kNameReadings{{
    {0xA96B, 17}, // 姍
    {0xB4BA, 12}, // 景
    {0xA6E3, 29}, // 艾
    {0xB2B1, 17}, // 盛
    {0xA848, 17}, // 沈
    {0xACF5, 11}, // 紅
    {0xA95F, 13}, // 奇
    {0xA97B, 23}, // 宛
    {0xAB54, 12}, // 俊
    {0xBE65, 12}, // 頡
    {0xA442, 5},  // 丁
    {0xB3E6, 5},  // 單
    {0xA8A6, 9},  // 谷
    {0xA8E4, 13}, // 其
    {0xA745, 24}, // 余
    {0xB15D, 21}, // 崧
    {0xAA4B, 15}, // 枝
    {0xADB9, 17}, // 食
    {0xACDE, 5},  // 盾
}};

} // namespace

uint8_t PhonicTableEntry(uint16_t code)
{
    const int lead = code >> 8;
    if (lead < kPhonicsFirstLead || lead > kPhonicsLastLead) return 0;
    return kPhonicsRows[(lead - kPhonicsFirstLead) * 256 + (code & 0xFF)];
}

int GetPhonicCode(uint8_t b1, uint8_t b2)
{
    if (IPhonicOverrides* overrides = Services().PhonicOverrides.Get()) {
        const char ch[2] = {char(b1), char(b2)};
        const QByteArray value = overrides->PhonicOverride(QByteArray(ch, 2)).trimmed();
        if (!value.isEmpty()) {
            // A value that is not a number is a broken setting: the character
            // keeps its own reading rather than stopping the name's key.
            bool ok = false;
            const int v = value.toInt(&ok);
            if (ok) return v;
        }
    }
    const uint16_t code = uint16_t(b1 << 8 | b2);
    for (const NameReading& r : kNameReadings)
        if (r.code == code) return r.symbol;
    return PhonicTableEntry(code);
}

int GetPhonicCode(const QByteArray& ch)
{
    if (ch.size() != 2) return 0;
    return GetPhonicCode(uint8_t(ch[0]), uint8_t(ch[1]));
}

QByteArray GetPhonics(const QByteArray& name)
{
    QByteArray key;
    for (qsizetype i = 0; i < name.size();) {
        const uint8_t b = uint8_t(name[i]);
        if (b >= 0x80 && i + 1 < name.size()) {
            const int code = GetPhonicCode(b, uint8_t(name[i + 1])) & 0xFF;
            if (code != 0) key += QByteArray::number(code).rightJustified(2, '0');
            i += 2;
        } else {
            ++i;
        }
    }
    return key;
}
