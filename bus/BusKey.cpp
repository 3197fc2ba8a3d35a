// The bus key comes from the build configuration (QEL_BUS_KEY) and from
// nowhere else; CMake checks it is 48 hexadecimal digits.
#include <array>

#include "bus/VYNInternal.h"

#ifndef QEL_BUS_KEY_HEX
#error "QEL_BUS_KEY_HEX must be set by the build"
#endif

namespace {

constexpr uint8_t HexValue(char c)
{
    return c >= '0' && c <= '9'   ? uint8_t(c - '0')
           : c >= 'a' && c <= 'f' ? uint8_t(c - 'a' + 10)
                                  : uint8_t(c - 'A' + 10);
}

constexpr std::array<uint8_t, vynproto::kBusKeySize> ParseKey(const char* hex)
{
    std::array<uint8_t, vynproto::kBusKeySize> key{};
    for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(HexValue(hex[2 * i]) << 4 | HexValue(hex[2 * i + 1]));
    return key;
}

constexpr std::array<uint8_t, vynproto::kBusKeySize> kKey = ParseKey(QEL_BUS_KEY_HEX);
static_assert(sizeof(QEL_BUS_KEY_HEX) == 2 * vynproto::kBusKeySize + 1, "QEL_BUS_KEY is 48 hex digits");

} // namespace

const uint8_t* BusKey() { return kKey.data(); }
