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
#include <QHash>
#include <cstdint>
#include <functional>

inline constexpr char kMcastESC = '\x1B';

// Packed BCD of n bytes at p, high nibble first; -1 when a nibble is above 9.
int McastBcd(const char* p, int n);

bool IsValidStkRecord(bool compressed, QByteArrayView rec);
bool IsValidFtrRecord(QByteArrayView rec, int h);

// Each datagram is taken whole: a record never spans two, and what one
// datagram leaves over never reaches the next. Both cutters empty buf (one
// datagram) and give the bytes they let go.

// Hands each valid stock record of the datagram to onRecord (compressed,
// record), in order; 12-byte fillers are skipped. A head whose length
// cannot be read, that runs past the datagram or fails its check is passed
// over to the next ESC of the same datagram.
qsizetype CutStkRecords(QByteArray& buf, const std::function<void(bool, const QByteArray&)>& onRecord);

// Exactly 12 bytes are one record, unchecked; otherwise each whole record in
// turn, as long as its length is readable and its checks hold. The rest of
// the datagram after the last good record is let go.
qsizetype CutFtrRecords(QByteArray& buf, int h, const std::function<void(const QByteArray&)>& onRecord);

// The last sequence number applied on each channel of one stream: a record
// at or below it is stale (repeated or late) and is not applied.
class TMcastSequence {
public:
    // True when the record is newer than the last applied on its channel
    // (and now the last); false, counted, when stale or of no sequence.
    bool Fresh(uint32_t channel, int seq);
    uint64_t Stale() const { return stale_; }

private:
    QHash<uint32_t, int> last_;
    uint64_t stale_ = 0;
};

// Channel and sequence number of a checked record; false when it carries no
// sequence (a futures time record or a 12-byte one).
bool StkRecordSequence(bool compressed, QByteArrayView rec, uint32_t& channel, int& seq);
bool FtrRecordSequence(QByteArrayView rec, uint32_t& channel, int& seq);
