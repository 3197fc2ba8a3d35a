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
#include <QList>
#include <cstdint>
#include <functional>

inline constexpr char kMcastESC = '\x1B';

// Packed BCD of n bytes at p, high nibble first; -1 when a nibble is above 9.
int McastBcd(const char* p, int n);

bool IsValidStkRecord(bool compressed, QByteArrayView rec);
bool IsValidFtrRecord(QByteArrayView rec, int h);

// A record cut short at a datagram's end waits for the next datagram: buf
// is the part held from the previous datagram (its first `held` bytes, none
// when 0) followed by this datagram, and on return holds what this one
// leaves for the next (a head starting with ESC that runs past its end).
// The held part is joined only when the next datagram's first bytes complete
// it into a record that passes its check and the joining costs none of that
// datagram's own records; otherwise it is let go. Both cutters give the bytes
// they let go; held bytes count when they are let go.

// Hands each valid stock record to onRecord (compressed, record), in order;
// 12-byte fillers are skipped. A head whose length cannot be read, that runs
// past the datagram or fails its check is passed over to the next ESC of
// the same datagram.
qsizetype CutStkRecords(QByteArray& buf, qsizetype held, const std::function<void(bool, const QByteArray&)>& onRecord);

// A datagram of exactly 12 bytes is one record, unchecked; otherwise each
// whole record in turn, as long as its length is readable and its checks
// hold. The rest of the datagram after the last good record is let go.
qsizetype CutFtrRecords(QByteArray& buf, qsizetype held, int h, const std::function<void(const QByteArray&)>& onRecord);

// The last sequence number applied on each channel of one stream: a record
// at or below it is stale (repeated or late) and is not applied. A number
// far ahead (one spoilt record with a good check) would hold the channel
// forever, so when the channel jumped over numbers and kRunBack records in
// a row then continue from where it stood, it moves back to them.
class TMcastSequence {
public:
    static constexpr int kRunBack = 4;

    // True when the record is to be applied (and is now the last of its
    // channel); false, counted, when stale or of no sequence.
    bool Fresh(uint32_t channel, int seq);
    uint64_t Stale() const { return stale_; }

    // A channel moved back from `from` to `to`.
    struct TJump {
        uint32_t channel;
        int from, to;
    };
    // The jumps since the last call.
    QList<TJump> TakeJumps();

private:
    struct TChannel {
        int last = -1;
        int next = -1; // after a jump: the number that continues below it, else -1
        int run = 0;   // records in a row that continued below
    };
    QHash<uint32_t, TChannel> channels_;
    QList<TJump> jumps_;
    uint64_t stale_ = 0;
};

// Channel and sequence number of a checked record; false when it carries no
// sequence (a futures time record or a 12-byte one).
bool StkRecordSequence(bool compressed, QByteArrayView rec, uint32_t& channel, int& seq);
bool FtrRecordSequence(QByteArrayView rec, uint32_t& channel, int& seq);
