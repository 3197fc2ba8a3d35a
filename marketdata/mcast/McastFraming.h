#pragma once
// Cutting the exchanges' multicast byte streams into records, and the
// records' checks. Records are bytes throughout: lengths, checksums and BCD
// fields are read byte by byte. Only stock records are told stale by their
// sequence; every well-framed futures record is decoded.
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
// leaves for the next (a head starting with ESC that runs past its end; of
// a futures datagram only the whole datagram when it is such a head).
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
// hold. The rest of the datagram after the last good record is let go. A
// datagram that gives no record waits for the next only when it starts with
// ESC and holds fewer than 12 bytes, or more than 12 and at most h + 14 (a
// head up to its length field's end).
qsizetype CutFtrRecords(QByteArray& buf, qsizetype held, int h, const std::function<void(const QByteArray&)>& onRecord);

// The last sequence number applied on each channel of the stock stream
// (the channel's position): a record at or below it is stale (repeated or
// late) and is not applied. Numbers far ahead (spoilt records with a good
// check) or a numbering that starts again would hold the channel forever,
// so kRunBack records in a row at or below the position whose numbers
// continue one another make the last of them the position, whatever came
// before (unless it is the position already). A record applied breaks the
// run, so a late or repeated record on its own never makes one. Constant
// work and memory per record and channel.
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
        int last = -1;    // the position
        int runLast = -1; // the last number of the run at or below it
        int run = 0;      // records in that run
    };
    QHash<uint32_t, TChannel> channels_;
    QList<TJump> jumps_;
    uint64_t stale_ = 0;
};

// Channel and sequence number of a checked stock record; false when it is
// too short to carry them.
bool StkRecordSequence(bool compressed, QByteArrayView rec, uint32_t& channel, int& seq);
