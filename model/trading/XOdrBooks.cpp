/*
 * Files derivative orders in one book per stage of their life, and keeps side indexes so that
 * common look-ups need not walk a book. An order enters a book through the base's Insert or
 * InsertNew and leaves through its removal calls; the Filed and Unfiled overrides then bring the
 * index of that book in step. Accepting an order also files it with its account and its position.
 * The indexes of the accepted and failed books are built on the first search, those of the sent
 * books from the first entry. All books live in one shared set, which is replaced or freed
 * together with the store's derivative orders.
 */
#include "model/trading/XOdrBooks.h"

#include <optional>
#include <memory>
#include "model/trading/AccDefs.h"
#include "model/market/FtrDefs.h"
#include "model/trading/OdrStore.h"
#include "model/core/QELGlobals.h"

// ---- side indexes ------------------------------------------------------------------

void TXOdrFilings::Add(const QString& text, const QString& key, TXOdr* odr)
{
    // A null odr marks a slot this look-up has just made, so a null order must not be filed here.
    // Later filings under the same text go to more_.
    Filing& first = first_[TText{text}]; // one look-up: made empty when missing
    if (!first.odr) first = Filing{key, odr};
    else more_[TText{text}].append(Filing{key, odr});
}

// Drops the filing that matches both order and key, and returns false when the text has none. It
// keeps the rule that more_ holds a text only while first_ holds it too, and never with an empty
// list; FirstInKeyOrder relies on this, as it gives up when first_ lacks the text.
bool TXOdrFilings::RemoveUnder(const QString& text, const QString& key, TXOdr* odr)
{
    auto it = first_.find(TText{text});
    if (it == first_.end()) return false;
    auto more = more_.find(TText{text});
    // With A in place and B, C in the list, removing A moves B into first_ and leaves C listed;
    // removing B then moves C up and erases the emptied list.
    if (it->odr == odr && it->key == key) {
        if (more == more_.end()) {
            first_.erase(it);
        } else {
            *it = more->takeFirst();
            if (more->isEmpty()) more_.erase(more);
        }
        return true;
    }
    if (more == more_.end()) return false;
    for (qsizetype i = 0; i < more->size(); ++i) {
        if (more->at(i).odr == odr && more->at(i).key == key) {
            more->removeAt(i);
            if (more->isEmpty()) more_.erase(more);
            return true;
        }
    }
    return false;
}

void TXOdrFilings::Remove(const QString& text, const QString& key, TXOdr* odr)
{
    if (RemoveUnder(text, key, odr)) return;
    // Only a filing whose order's text changed is elsewhere: walk every text.
    for (auto it = first_.begin(); it != first_.end(); ++it)
        if (it->odr == odr && RemoveUnder(it.key().text, key, odr)) return;
    for (auto it = more_.begin(); it != more_.end(); ++it)
        for (const Filing& f : *it)
            if (f.odr == odr) {
                // Copied because the text lives in the more_ node, which RemoveUnder may erase. A
                // success returns at once, so no iterator is used after the hash has changed; a
                // failure has removed nothing and the walk goes on.
                const QString other = it.key().text;
                if (RemoveUnder(other, key, odr)) return;
                break;
            }
}

// ---- TXOdrsNew / TXOdrsSent ----------------------------------------------------

void TXOdrsNew::AddXOdr(TXOdr* aXOdr)
{
    if (aXOdr) Insert(aXOdr->OdrSeqNo(), aXOdr);
}

void TXOdrsSent::AddXOdr(TXOdr* aXOdr)
{
    if (aXOdr) Insert(aXOdr->OdrSeqNo(), aXOdr);
}

// The index holds upper-case texts, so the text asked for is folded the same way: " ab1 " finds an
// order filed as "Ab1". Among equal numbers the earliest filed wins.
TXOdr* TXOdrsSent::FindXOdr(const QString& aOdrSeqNo) const
{
    const auto it = bySeqNo_.constFind(aOdrSeqNo.trimmed().toUpper());
    return it == bySeqNo_.cend() || it->isEmpty() ? nullptr : it->first();
}

void TXOdrsSent::Filed(const QString& key, TXOdr* odr) { bySeqNo_[key.toUpper()].append(odr); }

void TXOdrsSent::Unfiled(const QString& key, TXOdr* odr)
{
    auto it = bySeqNo_.find(key.toUpper());
    if (it == bySeqNo_.end()) return;
    // Only one entry goes, since the book accepts the same order twice under one key.
    it->removeOne(odr);
    if (it->isEmpty()) bySeqNo_.erase(it);
}

// ---- TXOdrsOK ------------------------------------------------------------------------

void TXOdrsOK::AddXOdr(TXOdr* aXOdr)
{
    if (aXOdr) AddXOdr(aXOdr, aXOdr->KeyOK());
}

void TXOdrsOK::AddXOdr(TXOdr* aXOdr, const QString& keyOK)
{
    if (!aXOdr) return;
    // A key already filed ends here without raising, before the account and position are touched,
    // so a repeat is neither linked nor counted again.
    if (!InsertNew(keyOK, aXOdr)) return;

    TXAcc* acc = aXOdr->XAcc();
    if (!acc) return;
    // The account's and the position's books key it by the end of keyOK.
    const QString key = TXAccOkOdrs::KeyWithin(aXOdr, keyOK);
    if (acc->OkXOdrs) acc->OkXOdrs->AddXOdr(aXOdr, key);
    if (acc->QTOkXOdrs) acc->QTOkXOdrs->AddXOdr(aXOdr, key);
    TQuote* inst = aXOdr->PosInstrument();
    // Without a position instrument the order stays in this book and the account's books but is
    // linked to no position.
    if (!inst) return;
    if (aXOdr->XOdrType() == xotF2 || aXOdr->XOdrType() == xotO2) {
        if (!acc->XAccDoubles) return;
        if (TXAccDouble* d = acc->XAccDoubles->Obtain(acc, inst)) {
            aXOdr->XAccDouble = d;
            d->OkXOdrs.AddXOdr(aXOdr, key);
        }
    } else {
        if (!acc->XAccFtrOpts) return;
        if (TXAccFtrOpt* p = acc->XAccFtrOpts->Obtain(acc, inst)) {
            // The link is set even when the position already holds the key; only the counting
            // depends on the order having been filed.
            aXOdr->XAccFtrOpt = p;
            // The position counts the order as soon as it holds it.
            if (p->OkXOdrs.AddXOdr(aXOdr, key)) p->CountIn(aXOdr);
        }
    }
}

// Several orders may share an acknowledgement number and their filings lie in filing order, so the
// smallest key among those that pass is picked, not the first found. With the night session off,
// session code and settle date are ignored.
TXOdr* TXOdrsOK::FindXOdrByAckNo(const QString& aAckNo, const QString& aDNTrading, const QString& aSettleDate) const
{
    const bool night = lates_Enabled;
    return ByAckNo().FirstInKeyOrder(
        aAckNo, [this](const QString& a, const QString& b) { return KeyLess(a, b); },
        [&](const TXOdr* o) { return !night || (o->DNTrading() == aDNTrading && o->SettleDate() == aSettleDate); });
}

TXOdr* TXOdrsOK::FindXOdrByAckNo(const QString& aAckNo) const
{
    return ByAckNo().FirstInKeyOrder(
        aAckNo, [this](const QString& a, const QString& b) { return KeyLess(a, b); },
        [](const TXOdr*) { return true; });
}

void TXOdrsOK::ClearGUID(const QString& aGUID)
{
    for (qsizetype i = 0; i < Count(); ++i) {
        TXOdr* o = GetXOdr(i);
        if (o->GUID() == aGUID) o->SetGUID(QString());
    }
}

void TXOdrsOK::ClearGUID()
{
    for (qsizetype i = 0; i < Count(); ++i) GetXOdr(i)->SetGUID(QString());
}

// Fills the index once from the whole book. Until SetMade, Filed and Unfiled leave it alone,
// because this fill picks up whatever the book holds by then.
const TXOdrFilings& TXOdrsOK::ByAckNo() const
{
    if (!byAckNo_.Made()) {
        for (qsizetype i = 0; i < Count(); ++i) byAckNo_.Add(GetXOdr(i)->AckNo(), Key(i), GetXOdr(i));
        byAckNo_.SetMade();
    }
    return byAckNo_;
}

void TXOdrsOK::Filed(const QString& key, TXOdr* odr)
{
    if (byAckNo_.Made()) byAckNo_.Add(odr->AckNo(), key, odr);
}

void TXOdrsOK::Unfiled(const QString& key, TXOdr* odr)
{
    if (byAckNo_.Made()) byAckNo_.Remove(odr->AckNo(), key, odr);
}

// ---- TXOdrsFail ----------------------------------------------------------------------

void TXOdrsFail::AddXOdr(TXOdr* aXOdr)
{
    if (aXOdr) AddXOdr(aXOdr, aXOdr->KeyFail());
}

void TXOdrsFail::AddXOdr(TXOdr* aXOdr, const QString& keyFail)
{
    if (!aXOdr) return;
    // Stopped before Insert, so the wait ends even when the key is a duplicate and Insert throws.
    aXOdr->StopCancelWait();
    Insert(keyFail, aXOdr);
}

TXOdr* TXOdrsFail::FindXOdrBySourceReqNo(const QString& aSourceReqNo) const
{
    return BySeqNo().FirstInKeyOrder(
        aSourceReqNo, [this](const QString& a, const QString& b) { return KeyLess(a, b); },
        [](const TXOdr*) { return true; });
}

const TXOdrFilings& TXOdrsFail::BySeqNo() const
{
    if (!bySeqNo_.Made()) {
        for (qsizetype i = 0; i < Count(); ++i) bySeqNo_.Add(GetXOdr(i)->OdrSeqNo(), Key(i), GetXOdr(i));
        bySeqNo_.SetMade();
    }
    return bySeqNo_;
}

void TXOdrsFail::Filed(const QString& key, TXOdr* odr)
{
    if (bySeqNo_.Made()) bySeqNo_.Add(odr->OdrSeqNo(), key, odr);
}

void TXOdrsFail::Unfiled(const QString& key, TXOdr* odr)
{
    if (bySeqNo_.Made()) bySeqNo_.Remove(odr->OdrSeqNo(), key, odr);
}

// ---- TXOdrsDisp ----------------------------------------------------------------------

void TXOdrsDisp::AddXOdr(TXOdr* aXOdr)
{
    // The book accepts equal keys, so this check is what keeps an order from being listed twice.
    // An order already held keeps its place, even if its OdrTime has changed since.
    if (!aXOdr || Contains(aXOdr)) return;
    Insert(StampKey(aXOdr->OdrTime(), true), aXOdr);
}

// ---- Change books --------------------------------------------------------------------

void TXOdrsChg::AddXOdr(TXOdr* aXOdr, const QString& aChgSeqNo, const QString& aChgQtyStr)
{
    if (aXOdr) Insert(aChgSeqNo + aChgQtyStr, aXOdr);
}

void TXOdrsChgSent::AddXOdr(TXOdr* aXOdr, const QString& aChgSeqNo, const QString& aChgQtyStr)
{
    // Joined without a separator, so the finders count on an 8-character sequence number:
    // "00000012" and "0003" give "000000120003", with the quantity at offset 8.
    if (aXOdr) Insert(aChgSeqNo + aChgQtyStr, aXOdr);
}

namespace {
constexpr qsizetype kChgSeqNoLen = 8;

// The first 8 characters in upper case when they are all ASCII (where a
// case-blind match is a match of upper cases), else nothing.
std::optional<QString> AsciiSeqNo(QStringView key)
{
    if (key.size() < kChgSeqNoLen) return std::nullopt;
    QString out(kChgSeqNoLen, Qt::Uninitialized);
    for (qsizetype i = 0; i < kChgSeqNoLen; ++i) {
        const char16_t c = key[i].unicode();
        if (c >= 0x80) return std::nullopt;
        out[i] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c);
    }
    return out;
}
} // namespace

// Takes the index only when it is sure to give the same answer as a walk. A text shorter than 8
// characters can be the start of keys under many index entries, and an unindexed key could be an
// earlier match, as some characters beyond ASCII fold to ASCII letters (the Kelvin sign folds to
// "k").
TXOdr* TXOdrsChgSent::FindXOdr(const QString& aOdrSeqNo) const
{
    const QString prefix = aOdrSeqNo.left(kChgSeqNoLen);
    if (unindexed_ == 0 && prefix.size() == kChgSeqNoLen) {
        // An 8-character text: only keys of the same first 8 can start with it.
        if (const std::optional<QString> seqNo = AsciiSeqNo(prefix)) {
            const auto it = bySeqNo_.constFind(*seqNo);
            return it == bySeqNo_.cend() || it->isEmpty() ? nullptr : it->first();
        }
        // A text with characters beyond ASCII may still fold to an ASCII
        // key: the book is walked.
    }
    return FirstWhere([&](const QString& key, TXOdr*) { return key.startsWith(prefix, Qt::CaseInsensitive); });
}

void TXOdrsChgSent::Filed(const QString& key, TXOdr* odr)
{
    if (const std::optional<QString> seqNo = AsciiSeqNo(key)) bySeqNo_[*seqNo].append(odr);
    else if (key.size() >= kChgSeqNoLen) ++unindexed_;
}

void TXOdrsChgSent::Unfiled(const QString& key, TXOdr* odr)
{
    const std::optional<QString> seqNo = AsciiSeqNo(key);
    // Must split the keys exactly as Filed does, or unindexed_ drifts and FindXOdr picks the wrong
    // way to search.
    if (!seqNo) {
        if (key.size() >= kChgSeqNoLen) --unindexed_;
        return;
    }
    auto it = bySeqNo_.find(*seqNo);
    if (it == bySeqNo_.end()) return;
    it->removeOne(odr);
    if (it->isEmpty()) bySeqNo_.erase(it);
}

TXOdr* TXOdrsChgSent::FindXOdrByAckNo(const QString& aAckNo, const QString& aChgQtyStr) const
{
    // The acknowledgement number is read from the order at the time of asking, as the key does not
    // hold it; hence the walk.
    return FirstWhere(
        [&](const QString& key, TXOdr* odr) { return odr->AckNo() == aAckNo && key.mid(8, 4) == aChgQtyStr; });
}

QString TXOdrsChgPrice::MakeKey(const QString& aChgSeqNo, const QString& aMktPriceType, const QString& abs_flag,
                                Currency aPrice)
{
    // The price comes last because its length varies; the parts before it keep fixed places.
    return aChgSeqNo + aMktPriceType + abs_flag + aPrice.toString();
}

void TXOdrsChgPrice::AddXOdr(TXOdr* aXOdr, const QString& aChgSeqNo, const QString& aMktPriceType,
                             const QString& abs_flag, Currency aod_Price)
{
    if (aXOdr) Insert(MakeKey(aChgSeqNo, aMktPriceType, abs_flag, aod_Price), aXOdr);
}

void TXOdrsChgPriceSent::AddXOdr(TXOdr* aXOdr, const QString& aChgSeqNo, const QString& aMktPriceType,
                                 const QString& abs_Flag, Currency aChgPrice)
{
    if (aXOdr) Insert(TXOdrsChgPrice::MakeKey(aChgSeqNo, aMktPriceType, abs_Flag, aChgPrice), aXOdr);
}

// Price and type play no part in the match, so of several price changes under one sequence number
// the earliest filed is returned.
TXOdr* TXOdrsChgPriceSent::FindXOdr(const QString& aOdrSeqNo) const
{
    const QString prefix = aOdrSeqNo.left(8);
    return FirstWhere([&](const QString& key, TXOdr*) { return key.startsWith(prefix, Qt::CaseInsensitive); });
}

// ---- TXOdrsNewSend -------------------------------------------------------------------

TXOdrNewSend* TXOdrsNewSend::AddSend(std::unique_ptr<TXOdrNewSend> aSend)
{
    if (!aSend) return nullptr;
    // Read before the send is moved into the list. A send without an order is filed under an empty
    // key.
    const QString key = aSend->XOdr() ? aSend->XOdr()->OdrSeqNo() : QString();
    return object(add(key, std::move(aSend)));
}

bool TXOdrsNewSend::FindXOdr(const TXOdr* aXOdr) const
{
    for (const auto& it : *this)
        if (it.obj->XOdr() == aXOdr) return true;
    return false;
}

// ---- The program's books ---------------------------------------------------------------

namespace {
// The one slot that XOdrBooks, CreateXOdrBooks and FreeXOdrBooks share; it stays empty until one
// of them fills it.
std::unique_ptr<TXOdrBooks>& BooksSlot()
{
    static std::unique_ptr<TXOdrBooks> books;
    return books;
}
} // namespace

TXOdrBooks& XOdrBooks()
{
    auto& b = BooksSlot();
    if (!b) b = std::make_unique<TXOdrBooks>();
    return *b;
}

void CreateXOdrBooks()
{
    // The old books go before the store frees the orders, so they never point at freed ones.
    // References taken earlier from XOdrBooks() are invalid afterwards.
    BooksSlot() = std::make_unique<TXOdrBooks>();
    OdrStore().ClearXOdrs();
}

void FreeXOdrBooks()
{
    // Books first, then orders, as in CreateXOdrBooks. The next call of XOdrBooks() makes a new,
    // empty set.
    BooksSlot().reset();
    OdrStore().ClearXOdrs();
}
