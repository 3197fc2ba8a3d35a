#pragma once
// The derivative order books: which stage of its life an order is in
// (waiting to be sent, sent, accepted, failed, shown, change waiting, change
// sent) and the queue of sends to the second futures gateway. The order store
// owns the orders; books only point at them, and one order sits in several
// books at once. Main thread only.
#include <QHash>
#include <QString>
#include "common/KeyedList.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"
#include "model/trading/XPosDefs.h"

// New orders waiting to be sent, keyed by OdrSeqNo, in arrival order.
class TXOdrsNew : public TXOdrList {
public:
    TXOdrsNew() : TXOdrList(Order::Arrival, Duplicates::Accept, false) {}
    void AddXOdr(TXOdr* aXOdr);
    bool DelXOdr(TXOdr* aXOdr) { return RemoveXOdr(aXOdr); }
};

// Sent orders waiting for their reply, keyed by OdrSeqNo.
class TXOdrsSent : public TXOdrList {
public:
    TXOdrsSent() : TXOdrList(Order::Arrival, Duplicates::Accept, false) {}
    void AddXOdr(TXOdr* aXOdr);
    // By the trimmed sequence number; the first match, nullptr when none.
    TXOdr* FindXOdr(const QString& aOdrSeqNo) const;
    bool FindXOdr(const TXOdr* aXOdr) const { return Contains(aXOdr); }
    void DelXOdr(TXOdr* aXOdr) { RemoveXOdr(aXOdr); }

protected:
    void Filed(const QString& key, TXOdr* odr) override;
    void Unfiled(const QString& key, TXOdr* odr) override;

private:
    QHash<QString, QList<TXOdr*>> bySeqNo_; // entries in arrival order
};

// A side index of a sorted book: each order filed under a text of its own
// (its acknowledgement or sequence number) with the book's key. Most texts
// name one order: it is kept in place, any others in a list. The book makes
// it on the first ask, from the orders it holds then, and keeps it after:
// a replay that never asks pays nothing for it.
class TXOdrFilings {
public:
    struct Filing {
        QString key;
        TXOdr* odr;
    };
    bool Made() const { return made_; }
    void SetMade() { made_ = true; }
    void Add(const QString& text, const QString& key, TXOdr* odr);
    // Drops the filing; the order's text is looked at first, every text
    // after (the text may have changed since the order was filed).
    void Remove(const QString& text, const QString& key, TXOdr* odr);
    // Of the filings under the text whose order passes the test, the order
    // under the smallest key (the book's first); nullptr when none.
    template <typename Less, typename Test>
    TXOdr* FirstInKeyOrder(const QString& text, Less less, Test test) const
    {
        const auto it = first_.constFind(TText{text});
        if (it == first_.cend()) return nullptr;
        const Filing* best = test(it->odr) ? &*it : nullptr;
        if (!more_.isEmpty()) {
            const auto jt = more_.constFind(TText{text});
            if (jt != more_.cend())
                for (const Filing& f : *jt)
                    if (test(f.odr) && (!best || less(f.key, best->key))) best = &f;
        }
        return best ? best->odr : nullptr;
    }

private:
    // A text as the hashes hold it: hashed and compared in place.
    struct TText {
        QString text;
        bool operator==(const TText& o) const { return odrbook_detail::CompareExact(text, o.text) == 0; }
        friend size_t qHash(const TText& t, size_t seed) { return odrbook_detail::HashKey(t.text, true) ^ seed; }
    };
    bool RemoveUnder(const QString& text, const QString& key, TXOdr* odr);
    bool made_ = false;
    QHash<TText, Filing> first_;       // the first filing under each text
    QHash<TText, QList<Filing>> more_; // any others, in filing order
};

// Accepted orders by KeyOK (sorted, case-sensitive, duplicates refused).
class TXOdrsOK : public TXOdrList {
public:
    TXOdrsOK() : TXOdrList(Order::Sorted, Duplicates::Error, true) {}
    // Unless KeyOK is filed already: files the order, then with its account
    // (OkXOdrs, QTOkXOdrs) and its position (a spread or two-leg order with
    // the spread position, any other with the instrument's position; each
    // created on first use).
    void AddXOdr(TXOdr* aXOdr);
    // The same with the order's KeyOK made already.
    void AddXOdr(TXOdr* aXOdr, const QString& keyOK);
    TXOdr* FindXOdr(const QString& aKeyOK) const { return FindKey(aKeyOK); }
    // First in key order whose AckNo equals and, with the night session on,
    // whose session code and settle date equal too.
    TXOdr* FindXOdrByAckNo(const QString& aAckNo, const QString& aDNTrading, const QString& aSettleDate) const;
    TXOdr* FindXOdrByAckNo(const QString& aAckNo) const;
    void DelXOdr(TXOdr* aXOdr) { RemoveXOdr(aXOdr); }
    // Empties the quick-trade window GUID of the orders that carry it.
    void ClearGUID(const QString& aGUID);
    void ClearGUID();

protected:
    void Filed(const QString& key, TXOdr* odr) override;
    void Unfiled(const QString& key, TXOdr* odr) override;

private:
    // By acknowledgement number; made on the first ask.
    const TXOdrFilings& ByAckNo() const;
    mutable TXOdrFilings byAckNo_;
};

// Rejected orders by KeyFail (sorted, duplicates refused).
class TXOdrsFail : public TXOdrList {
public:
    TXOdrsFail() : TXOdrList(Order::Sorted, Duplicates::Error, false) {}
    // Stops its cancel wait, then files; a KeyFail already filed throws
    // EListDuplicate (callers look the key up first).
    void AddXOdr(TXOdr* aXOdr);
    // The same with its KeyFail already made.
    void AddXOdr(TXOdr* aXOdr, const QString& keyFail);
    TXOdr* FindXOdr(const QString& aKeyFail) const { return FindKey(aKeyFail); }
    // First in key order whose OdrSeqNo equals the text.
    TXOdr* FindXOdrBySourceReqNo(const QString& aSourceReqNo) const;

protected:
    void Filed(const QString& key, TXOdr* odr) override;
    void Unfiled(const QString& key, TXOdr* odr) override;

private:
    // By sequence number; made on the first ask.
    const TXOdrFilings& BySeqNo() const;
    mutable TXOdrFilings bySeqNo_;
};

// Orders shown in the order views, by OdrTime "yyyymmddhhnnss"; the newest
// first among orders of the same second.
class TXOdrsDisp : public TXOdrList {
public:
    // Keys are digits only: comparing them with case costs nothing and is faster.
    TXOdrsDisp() : TXOdrList(Order::SortedNewFirst, Duplicates::Accept, true) {}
    // Only when the order is not in the book yet.
    void AddXOdr(TXOdr* aXOdr);
    TXOdr* FindXOdr(TXOdr* aXOdr) const { return Contains(aXOdr) ? aXOdr : nullptr; }
};

// Quantity changes and cancels waiting: change sequence number (8) +
// quantity text (4; "0000" cancels).
class TXOdrsChg : public TXOdrList {
public:
    TXOdrsChg() : TXOdrList(Order::Arrival, Duplicates::Accept, false) {}
    void AddXOdr(TXOdr* aXOdr, const QString& aChgSeqNo, const QString& aChgQtyStr);
    bool FindXOdr(const TXOdr* aXOdr) const { return Contains(aXOdr); }
    bool DelXOdr(TXOdr* aXOdr) { return RemoveXOdr(aXOdr); }
};

// Quantity changes and cancels sent, keyed as TXOdrsChg.
class TXOdrsChgSent : public TXOdrList {
public:
    TXOdrsChgSent() : TXOdrList(Order::Arrival, Duplicates::Accept, false) {}
    void AddXOdr(TXOdr* aXOdr, const QString& aChgSeqNo, const QString& aChgQtyStr);
    // First entry whose key starts with the 8-character text.
    TXOdr* FindXOdr(const QString& aOdrSeqNo) const;
    // First entry whose order has the AckNo and whose key characters 9-12
    // are the quantity text.
    TXOdr* FindXOdrByAckNo(const QString& aAckNo, const QString& aChgQtyStr) const;
    qsizetype FindXOdrIdx(const TXOdr* aXOdr) const { return IndexOfXOdr(aXOdr); }
    void DelXOdr(TXOdr* aXOdr) { RemoveXOdr(aXOdr); }

protected:
    void Filed(const QString& key, TXOdr* odr) override;
    void Unfiled(const QString& key, TXOdr* odr) override;

private:
    // Entries by their key's first 8 characters in upper case, in arrival
    // order, so every reply does not walk the book; keys whose first 8 are
    // not all ASCII are only counted, and while there are any the book is
    // walked.
    QHash<QString, QList<TXOdr*>> bySeqNo_;
    qsizetype unindexed_ = 0;
};

// Price changes waiting: change sequence number (8) + price-type code (1) +
// time-in-force letter (1) + new price as shortest decimal text.
class TXOdrsChgPrice : public TXOdrList {
public:
    TXOdrsChgPrice() : TXOdrList(Order::Arrival, Duplicates::Accept, false) {}
    void AddXOdr(TXOdr* aXOdr, const QString& aChgSeqNo, const QString& aMktPriceType, const QString& abs_flag,
                 Currency aod_Price);
    static QString MakeKey(const QString& aChgSeqNo, const QString& aMktPriceType, const QString& abs_flag,
                           Currency aPrice);
};

// Price changes sent, keyed as TXOdrsChgPrice.
class TXOdrsChgPriceSent : public TXOdrList {
public:
    TXOdrsChgPriceSent() : TXOdrList(Order::Arrival, Duplicates::Accept, false) {}
    void AddXOdr(TXOdr* aXOdr, const QString& aChgSeqNo, const QString& aMktPriceType, const QString& abs_Flag,
                 Currency aChgPrice);
    // First entry whose key starts with the 8-character text.
    TXOdr* FindXOdr(const QString& aOdrSeqNo) const;
    void DelXOdr(TXOdr* aXOdr) { RemoveXOdr(aXOdr); }
};

// Sends to the second futures gateway, keyed by the order's OdrSeqNo, in
// arrival order (case-sensitive). Owns the sends: removeAt frees one,
// takeAt hands it over.
class TXOdrsNewSend : public OwningKeyedList<TXOdrNewSend> {
public:
    TXOdrsNewSend() : OwningKeyedList<TXOdrNewSend>(false, Duplicates::Accept, true) {}
    TXOdrNewSend* AddSend(std::unique_ptr<TXOdrNewSend> aSend);
    // True when some send refers to the order.
    bool FindXOdr(const TXOdr* aXOdr) const;
    TXOdrNewSend* GetSend(qsizetype i) const { return object(i); }
};

// The program's derivative books, created at start and kept for the run.
// Fixed-width domestic requests (201, 202, 205) and XML foreign requests
// (851, 852, 853) have their own new, change and price-change books; the
// change-sent book is shared.
struct TXOdrBooks {
    TXOdrsNew XOdrsNew;   // 201
    TXOdrsNew ExXOdrsNew; // 851
    TXOdrsSent XOdrsSent;
    TXOdrsOK XOdrsOK;
    TXOdrsFail XOdrsFail;
    TXOdrsDisp XOdrsDisp;
    TXOdrsChg XOdrsChg;   // 202
    TXOdrsChg ExXOdrsChg; // 852
    TXOdrsChgSent XOdrsChgSent;
    TXOdrsChgPrice XOdrsChgPrice;   // 205
    TXOdrsChgPrice ExXOdrsChgPrice; // 853
    TXOdrsChgPriceSent XOdrsChgPriceSent;
    TXOdrsChgPriceSent ExXOdrsChgPriceSent;
    TXOdrsNewSend XOdrsNewSend;
};
// Created on first use; CreateXOdrBooks starts a fresh set (start-up, tests)
// and frees the derivative orders of the store; FreeXOdrBooks frees the
// books and those orders.
TXOdrBooks& XOdrBooks();
void CreateXOdrBooks();
void FreeXOdrBooks();
