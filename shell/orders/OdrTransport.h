#pragma once
// What the order-entry facade, the order checks and the report journal ask
// of the order transport (the communication forms, their send timers and
// report streams, and the order worker). The transport registers itself
// while it exists; tests register their own. Without one, no sequence
// number is handed out (so no order is created), nothing is sent, no report
// stream is connected and the order worker counts as busy. Main thread.
#include <QString>
#include "gateway/reports/AckMatUtil.h"

// The send steps the facade starts. Each drains its book or send list.
enum class TOdrSendStep {
    Odr101,    // stock new-order book, proxy link
    Odr102,    // stock change book (cancels, reductions, prices), proxy link
    XOdr201,   // derivative new-order book, proxy link
    XOdr202,   // derivative change book (cancels "0000"), proxy link
    XOdr205,   // derivative price-change book, proxy link
    ExXOdr851, // foreign new-order book, proxy link
    ExXOdr852, // foreign change book, proxy link
    ExXOdr853, // foreign price-change book, proxy link
    XmlOrder,  // send list of the second futures gateway
};

class IOdrTransport {
public:
    virtual ~IOdrTransport() = default;

    // The next pre-fetched order sequence number (8 digits); empty when none
    // is left, after the transport has logged and listed why.
    virtual QString GetNextOdrSeqNo() = 0;
    // Runs the send step once now; a proxy-link step's timer then keeps
    // draining its book every 30 or 100 ms.
    virtual void RunSendStep(TOdrSendStep step) = 0;
    // The second gateway's order watch: its count back to 0 and its timer
    // on (orders that go to it without the proxy link).
    virtual void StartGwOrderWatch() = 0;
    // The 077 login configuration's "enftrnokey" is "Y".
    virtual bool EnFtrNoKey() const = 0;

    // ---- Report streams and the order worker, for the replay window ----------
    // The category's report socket is connected.
    virtual bool AckMatConnected(TTradeCategory c) const = 0;
    // The order worker exists and is suspended: every queued reply and
    // report has been applied.
    virtual bool OdrsApplied() const = 0;
    // Wakes the order worker.
    virtual void ChkPThread() = 0;
    // Report items waiting: foreign-futures, stock and futures queues together.
    virtual int QueuedReports() const = 0;
};

// ShellServices().OdrTransport.
IOdrTransport* OdrTransport();

// "無法取得系統交易編號，請洽系統管理人員", listed when no number is left.
extern const QString kNoOdrSeqNoText;

// The registered transport's number; without a transport none is left.
QString GetNextOdrSeqNo();
void RunSendStep(TOdrSendStep step);
void StartGwOrderWatch();
