#pragma once
// Phonetic keys of instrument names, for pickers that search by the
// initial phonetic symbol of each character. Symbols are numbered 1 to 37:
// the 21 initials ㄅ..ㄙ, the medials ㄧ ㄨ ㄩ, then ㄚ..ㄦ; 0 is no code.
#include <QByteArray>
#include <cstdint>

// Code of one Big5 character (lead byte b1, trail byte b2): the override
// list of the settings (IPhonicOverrides in Services.h) first, then the
// table, then the readings used in names.
int GetPhonicCode(uint8_t b1, uint8_t b2);
// The character given as its two Big5 bytes; anything else has no code.
int GetPhonicCode(const QByteArray& ch);
// Two digits per Chinese character of a Big5 name that has a code; other bytes skipped.
QByteArray GetPhonics(const QByteArray& name);

// The generated table entry for b1 * 256 + b2 (no overrides applied).
uint8_t PhonicTableEntry(uint16_t code);
