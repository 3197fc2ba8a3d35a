#pragma once
// What the market model contributes to reading the exchanges' quote records:
// packed-BCD numbers and the trade price of the compressed stock record.
// Records are raw bytes, byte 1 of the record first.
#include "model/market/StkDefs.h"
#include <QByteArray>
#include <cstdint>

// Packed BCD, two digits a byte, high nibble first. -1 when a nibble is not
// a decimal digit, or the number does not fit (more than 9 digits' worth of
// a 32-bit integer); 0 for no bytes.
int BcdToInt(const QByteArray& bytes);
// The same as a real for fields of up to nine bytes; -1.0 when unreadable
// or longer.
double BcdToFloat(const QByteArray& bytes);

// Fields of the compressed stock record (0-based byte offsets).
namespace CompressedRec {
constexpr int PriceMode = 1; // high BCD digit: 1 limit-up, 2 reference, 3 limit-down
constexpr int Flags = 2;     // bit 7 trade; bits 4-6 bid levels; bits 1-3 ask levels
constexpr int Format = 3;    // 7/8 format 6 TSE/OTC, 18/19 format 17 TSE/OTC
constexpr int SeqNo = 4;     // 4 bytes BCD
constexpr int StkId = 8;     // 6 characters, blanks on the right
constexpr int StkIdLen = 6;
constexpr int TradeTicks = 14; // signed ticks from the mode's base price
constexpr uint8_t TradeFlag = 0x80;
} // namespace CompressedRec

// The bands of the id's level type; false for level types whose prices
// cannot be walked (the bond kinds).
bool GetTickBands(const QString& id, const QString& industryId, TTickBands& bands);
// Moves price p by t ticks inside one band [lo, hi] of step s; t keeps what is left.
void MoveInBand(int& p, int& t, int lo, int hi, int s);
// The price (hundredths) that lies `ticks` ticks from the base price of the
// mode; false when no price results (no bands, unknown mode).
bool PriceFromTicks(const QString& id, const QString& industryId, int mode, int base, int ticks, int floorPrice,
                    int refPrice, int ceilPrice, int& price);
