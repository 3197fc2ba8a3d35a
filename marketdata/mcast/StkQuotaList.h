#pragma once
// The stock record queue of the quote board (TStkQuotaList): the stocks with
// pending multicast records, each queued once, in the order they were first
// queued; each stock keeps its own records in FQuoteStrList ("0" plain or
// "1" compressed, then the record). Trade records set the last price at
// once; the worker's step hands only the newest record of each stock on and
// dispatches it. Main thread, but for Count.
#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>

class TStk;

class TStkQuotaList {
public:
    // A record the quote board framed and checked.
    void AddQuotaQue(bool compress, const QByteArray& tempstr);
    // Queues a stock once.
    void AddStk(TStk* aStk);
    void DeleteStk(const QString& stkid);
    // Files a stock as one of today's, decodes its newest record, queues it
    // and starts the worker.
    void ChkTodayStk(TStk* aStk);
    // The stock's newest pending record to the market's hook.
    void DecodeStk(TStk* aStk);
    // The worker's step: empties the queue.
    void ProcessQueue();

    // Entries waiting; any thread.
    int Count() const { return count_.load(std::memory_order_acquire); }

    // Today's stocks by id: compressed records find their stock here first.
    QMap<QString, TStk*> TodayStkList;
    // Ids of the stocks queued now.
    QSet<QString> FStkList;
    int CompressCnt = 0;
    int deCompressCnt = 0;
    // Starts the stock record worker.
    std::function<void()> OnQueued;

private:
    // A stock, or a record of no stock ("0" + the record).
    struct TEntry {
        QByteArray Text;
        TStk* Stk;
    };
    void Push(TEntry e);
    void SetLastPrice(bool compress, TStk* stk, const QByteArray& rec);

    std::deque<TEntry> entries_;
    std::atomic<int> count_{0};
};
