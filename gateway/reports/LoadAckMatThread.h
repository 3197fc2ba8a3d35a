#pragma once
// The journal loader: at login it replays the day's journal of one trade
// category into the category's report queue, on a thread of its own, then
// opens the journal for appending. The queue gets the new-order
// acknowledgements first, then the fills, then the other acknowledgements,
// each group newest line first, so fills always find their orders.
#include <QByteArrayList>
#include <QPointer>
#include <functional>
#include <thread>

#include "model/core/TradeCategory.h"

class TfrmComu;

// The queue items of journal lines (code page, one frame a line, as they
// were journalled), in the order they are to be applied. XML lines are
// those of foreign futures and, with isXML, of every category.
QByteArrayList ReplayItems(const QByteArrayList& lines, TTradeCategory c, bool isXML);

// Items of the category's queue that came from the journal and are not
// taken yet; the worker asks as it takes each. Main thread.
void NoteReplayedItems(TTradeCategory c, int count);
bool TakeReplayedItem(TTradeCategory c);

class TLoadAckMatThread {
public:
    // xmlFutures: the futures journal goes to the XML futures gateway's
    // handler instead of the queue. done runs on the main thread once the
    // replay has been queued.
    TLoadAckMatThread(TfrmComu& comu, TTradeCategory c, bool isXML, bool xmlFutures, std::function<void()> done);
    // Waits for the loader to end.
    ~TLoadAckMatThread();
    TLoadAckMatThread(const TLoadAckMatThread&) = delete;
    TLoadAckMatThread& operator=(const TLoadAckMatThread&) = delete;

    void Start();
    TTradeCategory Category() const { return cat_; }

private:
    void Execute();
    void ProcAckMat();
    void Post(std::function<void()> f);

    QPointer<TfrmComu> comu_;
    const TTradeCategory cat_;
    const bool isXML_, xmlFutures_;
    std::function<void()> done_;
    std::thread thread_;
};

// "證券", "期貨", "外期".
QString AckMatDispName(TTradeCategory c);
