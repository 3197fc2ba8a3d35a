#pragma once
// Cutting the exchanges' multicast byte streams into records, and the
// records' checks. Records are bytes throughout: lengths, checksums and BCD
// fields are read byte by byte.
//
// Stock records: a plain record carries its whole length as BCD in bytes
// 1-2, its XOR check in byte n - 3 and two terminator bytes; a compressed
// record (kind 7 to 19 in byte 3) takes its length from the level counts
// and the trade flag in byte 2 and ends in its XOR check. Futures records:
// a body length L as BCD at bytes h + 12 and h + 13, h + L + 17 bytes in all,
// the XOR check in byte n - 3; h is the header offset (0 or 2).
#include <QByteArray>
#include <QByteArrayView>
#include <functional>

inline constexpr char kMcastESC = '\x1B';

// Packed BCD of n bytes at p, high nibble first; -1 when a nibble is above 9.
int McastBcd(const char* p, int n);

bool IsValidStkRecord(bool compressed, QByteArrayView rec);
bool IsValidFtrRecord(QByteArrayView rec, int h);

// Cuts the stock records off the front of buf and hands each valid one to
// onRecord (compressed, record), in order; what is left is the start of a
// record still arriving. A head whose length cannot be read is dropped up
// to the next ESC after its first byte (all of it when there is none), so
// the stream never stalls on it.
void CutStkRecords(QByteArray& buf, const std::function<void(bool, const QByteArray&)>& onRecord);

// Cuts the futures records of one datagram's worth of buf: exactly 12 bytes
// are one record, unchecked; otherwise each whole record in turn, as long as
// its checks hold. The buffer is emptied when it is shorter than the record
// its length announces, when that length is not positive or when a check
// fails; 13 to h + 14 bytes, and fewer than 12 after the last record, wait.
void CutFtrRecords(QByteArray& buf, int h, const std::function<void(const QByteArray&)>& onRecord);
