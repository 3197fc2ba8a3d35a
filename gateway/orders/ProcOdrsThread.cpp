#include "gateway/orders/ProcOdrsThread.h"

#include <QThread>

#include "common/AnsiCodec.h"
#include "gateway/link/FormComu.h"
#include "common/LogUtil.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"

TProcOdrsThread::TProcOdrsThread(TfrmComu& comu) : comu_(comu)
{
    thread_ = std::thread([this] {
        // Only the lock and the wait run here; if they fail the worker ends, logged.
        RunCaught(QStringLiteral("TProcOdrsThread.Execute"), [this] { Execute(); });
    });
    LogToMain(QStringLiteral("ProcOdrsThread.Resume"));
}

TProcOdrsThread::~TProcOdrsThread()
{
    {
        std::lock_guard l(m_);
        terminated_ = true;
    }
    cv_.notify_all();
    // A step posted and not run yet is dropped with this object.
    thread_.join();
}

void TProcOdrsThread::Resume()
{
    if (QThread::currentThread() == thread()) {
        // Queued on the main thread (the link's reads, the journal loader's
        // hand-over): the pass is posted to the event loop here, with no
        // thread to wake and wait for between a reply and its handler.
        {
            std::lock_guard l(m_);
            if (wake_) return; // a pass is on its way and takes this too
            wake_ = true;
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                {
                    std::lock_guard l(m_);
                    wake_ = false;
                }
                // A full pass is followed by another once the event loop
                // has had its turn.
                if (ProcessPass() >= kPassCap) Resume();
            },
            Qt::QueuedConnection);
        return;
    }
    {
        std::lock_guard l(m_);
        threadWake_ = true;
    }
    cv_.notify_all();
}

bool TProcOdrsThread::Suspended() const
{
    std::lock_guard l(m_);
    return suspended_ && !wake_ && !threadWake_;
}

void TProcOdrsThread::Execute()
{
    std::unique_lock l(m_);
    for (;;) {
        // The flag is set under the lock by whoever queues, and items are
        // queued on the main thread between steps: a wake is never lost.
        suspended_ = true;
        cv_.wait(l, [this] { return threadWake_ || terminated_; });
        suspended_ = false;
        if (terminated_) return;
        threadWake_ = false;
        // One hand-over per pass, not per item: a pass that stopped at its
        // cap is followed by another once the event loop has had its turn.
        for (;;) {
            stepDone_ = false;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const bool full = ProcessPass() >= kPassCap;
                    {
                        std::lock_guard g(m_);
                        stepDone_ = true;
                        passFull_ = full;
                    }
                    cv_.notify_all();
                },
                Qt::QueuedConnection);
            cv_.wait(l, [this] { return stepDone_ || terminated_; });
            if (terminated_) return;
            if (!passFull_) break;
        }
    }
}

namespace {
QByteArray TakeFirst(QByteArrayList& q)
{
    QByteArray item = q.takeFirst();
    return item;
}

// The frame behind a report item's letter. Cut in place: the item is the
// queue's own, so the frame is handed on without a copy.
const QByteArray& DropLetter(QByteArray& item)
{
    item.remove(0, 1);
    return item;
}
} // namespace

int TProcOdrsThread::ProcessPass()
{
    int applied = 0;
    while (applied < kPassCap) {
        bool found = true;
        // One bad item must not stop the replies behind it.
        RunCaught(QStringLiteral("TProcOdrsThread.doProcess"), [&] { found = doProcess(); });
        if (!found) break;
        ++applied;
    }
    return applied;
}

bool TProcOdrsThread::doProcess()
{
    TfrmComu& c = comu_;
    const bool xml = c.Settings.IsXML;
    if (!c.F101Que.isEmpty()) {
        LogToMain(QStringLiteral("TProcOdrsThread.doProcess 101 Q=") + QString::number(c.F101Que.size()) + " "
                  + (xml ? "T" : "F"));
        const QByteArray f = TakeFirst(c.F101Que);
        xml ? c.Proc501(f) : c.Proc101(f);
        return true;
    }
    if (!c.F102Que.isEmpty()) {
        const QByteArray f = TakeFirst(c.F102Que);
        xml ? c.Proc502(f) : c.Proc102(f);
        return true;
    }
    struct Q {
        QByteArrayList TfrmComu::*queue;
        void (TfrmComu::*proc)(const QByteArray&);
    };
    static const Q replies[] = {
        {&TfrmComu::F201Que, &TfrmComu::Proc201}, {&TfrmComu::F202Que, &TfrmComu::Proc202},
        {&TfrmComu::F205Que, &TfrmComu::Proc205}, {&TfrmComu::F851Que, &TfrmComu::Proc851},
        {&TfrmComu::F852Que, &TfrmComu::Proc852}, {&TfrmComu::F853Que, &TfrmComu::Proc853},
    };
    for (const Q& q : replies) {
        QByteArrayList& queue = c.*q.queue;
        if (queue.isEmpty()) continue;
        (c.*q.proc)(TakeFirst(queue));
        return true;
    }
    IOdrWorkSteps* s = OdrWorkSteps();
    if (!c.F9000Q.isEmpty()) {
        QByteArray item = TakeFirst(c.F9000Q);
        if (s && item.startsWith('O')) s->ProcOdr9000(DropLetter(item));
        else if (s && item.startsWith('M')) s->ProcOdr9001(DropLetter(item));
        return true;
    }
    if (!c.F9900Q.isEmpty()) {
        QByteArray item = TakeFirst(c.F9900Q);
        if (s && !item.isEmpty()) item.startsWith('O') ? s->ProcOdr9900(DropLetter(item)) : s->ProcOdr9901(DropLetter(item));
        return true;
    }
    if (!c.F9800Q.isEmpty()) {
        LogToMain(QStringLiteral("9800 TCP -:") + LogCut(QByteArrayView(c.F9800Q.first())));
        QByteArray item = TakeFirst(c.F9800Q);
        if (s && item.startsWith('O')) xml ? s->ProcOdr9500(DropLetter(item)) : s->ProcOdr9800(DropLetter(item));
        else if (s && item.startsWith('M')) xml ? s->ProcOdr9501(DropLetter(item)) : s->ProcOdr9801(DropLetter(item));
        return true;
    }
    if (s && External && s->CAPending()) {
        s->ProcessCA();
        return true;
    }
    if (s && s->AcksPending()) {
        s->ProcAck();
        return true;
    }
    return false;
}

void TOrderWorker::ChkPThread()
{
    if (!thread_) thread_ = std::make_unique<TProcOdrsThread>(comu_);
    thread_->Resume();
}
