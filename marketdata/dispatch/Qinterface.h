#pragma once
// The quote facade (TQface): every subscription of the program goes through
// it to the active quote source, the sources keep their subscribed and
// waiting lists in it, and the instruments they change wait in its dispatch
// queue (PLAVQ) for the windows. It also writes the feed log. One instance,
// made at start with the program folder; main thread, except Log.
#include "common/InstanceSlot.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>
#include "common/LogUtil.h"
#include "marketdata/dispatch/WaitingSet.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"

class TQface;
// The program's facade; nullptr before start-up made it and after it went.

// Changed instruments waiting for the windows, oldest first. A stock or a
// future or option waits at most once: the instrument itself is the key, so
// a quote that changes again before it was handed over is not queued twice.
// A market-information snapshot is always a new entry.
class TDispatchQueue {
public:
    enum TKind : uint8_t { qkStk, qkFtrOpt, qkMktInfo };
    struct TEntry {
        TKind Kind;
        void* Object;
        TStk* Stk() const { return static_cast<TStk*>(Object); }
        TFtrOpt* FtrOpt() const { return static_cast<TFtrOpt*>(Object); }
        TMktInfo* MktInfo() const { return static_cast<TMktInfo*>(Object); }
    };

    int Count() const { return int(count_); }
    bool IsEmpty() const { return count_ == 0; }
    const TEntry& First() const { return ring_[head_]; }
    void RemoveFirst();
    // False when the instrument waits already.
    bool Add(TStk* aStk) { return AddOnce(qkStk, aStk); }
    bool Add(TFtrOpt* aFtrOpt) { return AddOnce(qkFtrOpt, aFtrOpt); }
    void Add(TMktInfo* aMIS) { Push(TEntry{qkMktInfo, aMIS}); }
    bool Waiting(const void* instrument) const { return waiting_.Contains(instrument); }
    void Clear();

private:
    bool AddOnce(TKind kind, void* instrument);
    void Push(TEntry e);

    // A ring of a power-of-two size, grown when full: a queue that fills
    // and empties all day allocates nothing.
    std::vector<TEntry> ring_;
    size_t head_ = 0, count_ = 0;
    TWaitingSet waiting_;
};

QEL_INSTANCE_SLOT("marketdata", TQface, Qface)

class TQface {
public:
    // aPath: the program folder with its trailing "/". Opens the feed log
    // "Logs/" + yyyymmdd (program clock) + "PLAV.log"; throws EFileError
    // when it cannot.
    explicit TQface(const QString& aPath);
    // Stops the log writer, which writes what still waits.
    ~TQface();
    TQface(const TQface&) = delete;
    TQface& operator=(const TQface&) = delete;

    // One stamped line of the feed log; any thread.
    void Log(const QString& aStr);

    // Subscriptions, routed by the feed flag (PLAV) as it is now: to the
    // feed client, else to the quote board; dropped while that source does
    // not exist. s is the caller's tag for the feed log.
    void AddStk(TStk* aStk, const QString& s);
    void AddFtrOpt(TFtrOpt* aFtrOpt);
    // Market information only the feed client takes.
    void AddMis(const QString& MisID);
    // The feed client unsubscribes everything.
    void ClearAll();

    // For the sources: puts a changed instrument on the dispatch queue
    // (once) and wakes the quote worker.
    void QueueQuote(TStk* aStk);
    void QueueQuote(TFtrOpt* aFtrOpt);
    // A market-information snapshot: always queued.
    void QueueMktInfo(TMktInfo* aMIS);

    TDispatchQueue PLAVQ;
    // Stocks subscribed at the source and waiting to be, by id.
    TStkList PLAVList{true};
    TStkList PLAVQueue{true};
    // Futures, options and foreign futures, by the source's key.
    TFtrOptList PLAVFtrList{true};
    TFtrOptList PLAVFtrQueue{true};
    // Market-information ids ("T001"), in arrival order.
    QStringList PLAVMisList;
    QStringList PLAVMisQueue;
    std::unique_ptr<TLogsThread> FLogs;

private:
    void WakeWorker();

private:
    // Holds Qface() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(QfaceSlot(), this)};
};

// "Logs/" + yyyymmdd of the program clock + "PLAV.log" under the program folder.
QString FeedLogPath(const QString& aPath);
