/*
 * Keeps the stock records that wait between framing and decoding, and merges them per stock. An
 * incoming record is matched to its stock, appended to that stock's own list and, if it is a
 * trade, sets the last price at once. The queue holds one entry per stock, guarded by a set of
 * ids, so a burst for one stock costs one decode of its newest record. Records of other formats
 * belong to no stock and are queued one by one with their text. A stock that nobody watches is not
 * queued but keeps its newest record for the time it is asked for.
 */
#include "marketdata/mcast/StkQuotaList.h"

#include <exception>
#include "common/Currency.h"
#include "marketdata/mcast/McastFraming.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/market/StkDefs.h"

namespace {

// Fields of the plain stock record (0-based byte offsets).
namespace PlainRec {
constexpr int Business = 3; // 1: listed
constexpr int Format = 4;
constexpr int Version = 5;
constexpr int StkId = 10;
constexpr int StkIdLen = 6;
// Trade flag byte and 3-byte BCD price (hundredths), by format version.
constexpr int FlagNew = 22, PriceNew = 29;
constexpr int FlagOld = 19, PriceOld = 21;
constexpr int PriceLen = 3;
constexpr uint8_t TradeFlag = 0x80;
constexpr char Format6 = 0x06, Format17 = 0x17;
} // namespace PlainRec

// Fields of the compressed stock record.
namespace CompRec {
constexpr int Flags = 2;
constexpr int Kind = 3;
constexpr int StkId = 8;
constexpr int StkIdLen = 6;
constexpr uint8_t TradeFlag = 0x80;
} // namespace CompRec

// The mark is the first byte of each stored record and tells the decoder call which kind follows;
// readers strip it with mid(1).
const QByteArray kPlainMark("0");
const QByteArray kCompressedMark("1");

// The record must reach at least at + len bytes; padding blanks around the id are removed.
QString RecordId(const QByteArray& rec, int at, int len)
{
    return QString::fromLatin1(rec.constData() + at, len).trimmed();
}

// The position of the stock at the facade: subscribed, else waiting; -1 when neither.
int FacadeIndex(const QString& id)
{
    if (!Qface()) return -1;
    const int a = Qface()->PLAVList.indexOf(id);
    return a >= 0 ? a : Qface()->PLAVQueue.indexOf(id);
}

} // namespace

// The count is renewed after every change of the queue, so other threads can read it without
// touching the deque.
void TStkQuotaList::Push(TEntry e)
{
    entries_.push_back(std::move(e));
    count_.store(int(entries_.size()), std::memory_order_release);
}

void TStkQuotaList::AddQuotaQue(bool compress, const QByteArray& tempstr)
{
    TMarket* market = GlobalMarket();
    TStk* stk = nullptr;
    if (!compress) {
        if (tempstr.size() <= PlainRec::Format) return;
        const char format = tempstr[PlainRec::Format];
        if (format != PlainRec::Format6 && format != PlainRec::Format17) {
            // These records have no stock to be merged under, so each one is queued and decoded.
            Push(TEntry{kPlainMark + tempstr, nullptr});
            return;
        }
        if (tempstr.size() < PlainRec::StkId + PlainRec::StkIdLen) return;
        const int mkt = uint8_t(tempstr[PlainRec::Business]) == 1 ? 0 : 1;
        stk = market ? market->FindStk(RecordId(tempstr, PlainRec::StkId, PlainRec::StkIdLen), mkt) : nullptr;
        if (!stk) return;
        const int version = McastBcd(tempstr.constData() + PlainRec::Version, 1);
        // Versions above 2 need 29 + 3 = 32 bytes, older ones 21 + 3 = 24. SetLastPrice relies on
        // this check when it reads the flag and price bytes.
        const int needed = (version > 2 ? PlainRec::PriceNew : PlainRec::PriceOld) + PlainRec::PriceLen;
        if (tempstr.size() < needed) return;
    } else {
        ++CompressCnt;
        const QString id = RecordId(tempstr, CompRec::StkId, CompRec::StkIdLen);
        // An id missing from today's stocks yields null and is then looked up in the market, where
        // kinds 8 and 19 search market 1 and the others market 0.
        stk = TodayStkList.value(id);
        if (!stk) {
            const int kind = McastBcd(tempstr.constData() + CompRec::Kind, 1);
            const int mkt = (kind == 8 || kind == 19) ? 1 : 0;
            stk = market ? market->FindStk(id, mkt) : nullptr;
        }
        if (!stk) return;
    }
    const int a = FacadeIndex(stk->Id);
    // Nobody watches the stock: only its newest record is kept.
    if (a == -1) stk->FQuoteStrList.clear();
    stk->FQuoteStrList.append((compress ? kCompressedMark : kPlainMark) + tempstr);
    SetLastPrice(compress, stk, tempstr);
    // An unwatched stock is not queued; its record waits in the stock's list until ChkTodayStk
    // decodes it.
    if (a >= 0) AddStk(stk);
}

void TStkQuotaList::SetLastPrice(bool compress, TStk* stk, const QByteArray& rec)
{
    if (compress) {
        // Only a record flagged as a trade may move the last price.
        if (!(uint8_t(rec[CompRec::Flags]) & CompRec::TradeFlag)) return;
        TMarket* market = GlobalMarket();
        if (!market) return;
        QString text;
        try {
            market->Discompresswenlo(stk, rec, text, true);
        } catch (const std::exception&) {
            // Only the price update is skipped; the record itself is already in the stock's list
            // and stays there.
            return;
        }
        Currency price;
        if (!text.isEmpty() && Currency::tryParse(text, price)) stk->SetSalPrice(price);
        return;
    }
    const bool fresh = McastBcd(rec.constData() + PlainRec::Version, 1) > 2;
    const int flag = fresh ? PlainRec::FlagNew : PlainRec::FlagOld;
    if (!(uint8_t(rec[flag]) & PlainRec::TradeFlag)) return;
    const int hundredths =
        McastBcd(rec.constData() + (fresh ? PlainRec::PriceNew : PlainRec::PriceOld), PlainRec::PriceLen);
    if (hundredths < 0) return;
    // The raw value counts ten-thousandths, hence the factor 100: BCD bytes 01 23 45 give 12345
    // hundredths, raw 1234500, a price of 123.45.
    stk->SetSalPrice(Currency::fromRaw(int64_t(hundredths) * 100));
}

// While the id is in FStkList an entry is waiting, so further records only lengthen the stock's
// own list.
void TStkQuotaList::AddStk(TStk* aStk)
{
    if (!aStk || FStkList.contains(aStk->Id)) return;
    FStkList.insert(aStk->Id);
    Push(TEntry{QByteArray(), aStk});
}

// Lets the stock be queued again; an entry still in the queue is not taken out.
void TStkQuotaList::DeleteStk(const QString& stkid) { FStkList.remove(stkid); }

void TStkQuotaList::ChkTodayStk(TStk* aStk)
{
    if (!aStk) return;
    TodayStkList.insert(aStk->Id, aStk);
    if (Qface())
        Qface()->Log(QStringLiteral("TodayStkList Add:") + aStk->Id + u'='
                     + QString::number(aStk->FQuoteStrList.size()));
    // Decoded before it is queued, so the stock has its values at once. The pending list is left
    // as it is, so the worker's step still finds a record to hand on and announce.
    DecodeStk(aStk);
    AddStk(aStk);
    if (OnQueued) OnQueued();
}

void TStkQuotaList::DecodeStk(TStk* aStk)
{
    TMarket* market = GlobalMarket();
    if (!aStk || !market || aStk->FQuoteStrList.isEmpty()) return;
    const QByteArray& newest = aStk->FQuoteStrList.last();
    market->DecodeMessageQuota(newest.startsWith('1'), aStk, newest.mid(1));
}

// Entries are taken off even when there is no market, so the queue always drains.
void TStkQuotaList::ProcessQueue()
{
    TMarket* market = GlobalMarket();
    while (!entries_.empty()) {
        TEntry e = std::move(entries_.front());
        entries_.pop_front();
        count_.store(int(entries_.size()), std::memory_order_release);
        if (!e.Stk) {
            if (market) market->DecodeMessageQuota(false, nullptr, e.Text.mid(1));
            continue;
        }
        TStk* stk = e.Stk;
        if (!stk->FQuoteStrList.isEmpty()) {
            const QByteArray newest = stk->FQuoteStrList.last();
            // Of three pending records only the last is decoded. The list is emptied before the
            // decoding, so whatever is appended meanwhile is kept apart from what was handled.
            stk->FQuoteStrList.clear();
            if (market) market->DecodeMessageQuota(newest.startsWith('1'), stk, newest.mid(1));
            if (Qface()) {
                Qface()->QueueQuote(stk);
                Qface()->Log(QStringLiteral("uptstk[") + stk->Id + QStringLiteral("](") + stk->SalPrice().toString()
                             + u',' + QString::number(stk->TradeShares()) + u')');
            }
        }
        // If records came in during the decoding, the id is still in FStkList and AddStk would
        // refuse the stock, so it is pushed directly and handled later in this same loop.
        if (stk->FQuoteStrList.isEmpty()) DeleteStk(stk->Id);
        else Push(TEntry{QByteArray(), stk});
    }
}
