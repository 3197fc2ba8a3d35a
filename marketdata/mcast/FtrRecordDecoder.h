#pragma once
// The futures multicast record decoder: which records of the futures stream
// are applied, to which future, spread or option, and how their packed-BCD
// fields map onto the instrument. The quote board's futures record worker
// hands it every record in arrival order; main thread only.
//
// Offsets are from the record's ESC; h (HeadOffset) shifts everything from
// the version byte on. A record is read whole before anything is applied:
// one that is shorter than its fields, holds a BCD nibble above 9 in one of
// them or names an impossible time changes nothing and is feed-logged.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <memory>
#include "common/Currency.h"
#include "common/DateTime.h"

class TFtr;
class TFtrOpt;
class TOpt;

class TFtrRecordDecoder {
public:
    // The header offset of the stream: 0 before the change date, 2 from it on.
    int HeadOffset = 0;

    // One record of the stream: time and index records are only recognised,
    // trade, book and quote-request records of listed products applied to
    // the subscribed ones (every one with [Params] EnDebug) and queued for
    // dispatch.
    void DecodeFtrMessage(const QByteArray& rec);

    // The handlers, by the version at h + 11 (other versions: nothing).
    // False when the record was dropped (and logged).
    bool ReadFtrTradeRecord(TFtrOpt* product, QByteArrayView rec);
    bool ReadFtrBest5Record(TFtrOpt* product, QByteArrayView rec);
    bool ReadFtrQuoteRequestRecord(TFtrOpt* product, QByteArrayView rec);

private:
    void DecodeFtr(QByteArrayView rec, char kind);
    void DecodeFtrQuoteRequest(QByteArrayView rec);
    void DecodeOpt(QByteArrayView rec, char kind);
    // The spread of a symbol with "/" at p: from the spread list, else made
    // from the record with its leg and filed there; nullptr when neither.
    TFtr* FindOrMakeSpread(QByteArrayView rec, const QString& id, qsizetype p, char kind);
    // Applies the record of kind to the product; false when it was dropped.
    bool Apply(TFtrOpt* product, QByteArrayView rec, char kind);
    // The id field of width bytes at h + 14, or nullptr (logged) when the
    // record is too short for it.
    const char* IdField(QByteArrayView rec, int width);
    // The id as text, in idText_.
    const QString& IdText(QByteArrayView id);
    void Log(const QString& s) const;

    // A future (code '2') or option (code '5') found before under the same
    // id field (blanks and all), with whether the facade subscribes it. Kept
    // while the list it was found in and the facade's list keep their stamps
    // (the model's lists take a new one at every change and at the turn of
    // the year), so a record of a known product reads no text and asks no
    // list.
    struct TKnown {
        uint64_t listStamp = 0, subscribedStamp = 0;
        TFtrOpt* product = nullptr;
        bool subscribed = false;
        char code = 0;
        uint8_t width = 0;
        char field[20] = {};
        bool Holds(char c, const char* f, int w) const;
    };
    // The stamps of one look-up, read before the lists are asked.
    struct TKnownAsk {
        bool keep = false;
        uint64_t list = 0, subscribed = 0;
    };
    // The two slots where the field may be kept.
    TKnown* KnownPair(char code, const char* field, int width);
    // The product kept for the field, nullptr when none is (or it went stale).
    TKnown* FindKnown(char code, const char* field, int width, TKnownAsk& ask);
    // Keeps what the lists answered for the field whose trimmed id is id
    // (never a nearest-month request or a spread, which follow the day and
    // their own list); key: the product's key at the facade.
    void Keep(char code, const char* field, int width, QByteArrayView id, const TKnownAsk& ask, TFtrOpt* product,
              const QString& key);
    // Applies a record to a kept product, as a found one is.
    void ApplyKnown(const TKnown& known, QByteArrayView rec, char kind);

    // The id's text, reused from record to record: its buffer stays, so a
    // record's look-ups allocate nothing.
    QString idText_;
    std::unique_ptr<TKnown[]> known_;
};
