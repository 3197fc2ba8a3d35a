// Little-endian writers for the application records on the bus.
#include <cstring>

#include "bus/VYNInternal.h"

// Each writer stores its value at the cursor, adds the bytes written to `length` and returns the
// advanced cursor for the next call; the caller provides enough room.
uint8_t* PutByte(uint8_t* cursor, uint8_t value, int& length)
{
    *cursor++ = value;
    length += 1;
    return cursor;
}

uint8_t* PutStr(uint8_t* cursor, const char* text, int& length)
{
    // Null text becomes a single zero length byte; "ABC" becomes 3 and its letters, adding 4.
    const size_t len = text ? strnlen(text, vynproto::kMaxSubjectLen) : 0;
    *cursor++ = uint8_t(len);
    if (len) memcpy(cursor, text, len);
    length += int(1 + len);
    return cursor + len;
}

uint8_t* PutWORD(uint8_t* cursor, uint16_t value, int& length)
{
    SetLE16(cursor, value);
    length += 2;
    return cursor + 2;
}

uint8_t* PutDWORD(uint8_t* cursor, uint32_t value, int& length)
{
    SetLE32(cursor, value);
    length += 4;
    return cursor + 4;
}
