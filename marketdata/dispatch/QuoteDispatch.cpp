#include "marketdata/dispatch/QuoteDispatch.h"

#include <QScopedValueRollback>
#include <QThread>
#include <QTimer>
#include <exception>
#include <pthread.h>
#include <sched.h>
#include "common/Clock.h"
#include "common/Sinks.h"
#include "marketdata/MarketDataServices.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/market/FtrDefs.h"
#include "shell/settings/SiteSettings.h"

namespace {

// A burst of quotes cannot hold the main thread longer than this many windows' refreshes.
constexpr int kStepEntries = 10;
constexpr int64_t kHeartbeatMs = 1000;
// The nearest listed month of the index future, and the index.
const QString kIndexFuture = QStringLiteral("TXF&");
const QString kIndexMis = QStringLiteral("T001");
// The caller tag of a quick-trade window's stock.
const QString kQuickTradeTag = QStringLiteral("27");

QString What(const std::exception& e) { return QString::fromUtf8(e.what()); }

} // namespace

// ---- TProcQuotationsThread ----------------------------------------------------

TProcQuotationsThread::TProcQuotationsThread(TfrmCQMod& form) : TThreadQueue(true), form_(form) {}

TProcQuotationsThread::~TProcQuotationsThread()
{
    Stop();
    WaitFor();
}

void TProcQuotationsThread::ProcessQueue()
{
    FDone = true;
    form_.UpDateTimerTimer();
}

bool TProcQuotationsThread::QueueEmpty()
{
    // The first thing the worker runs on its own thread after a step: it
    // gives way to every other thread from then on.
    if (!idle_) {
        const sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
        idle_ = true;
    }
    return FDone;
}

// ---- TfrmCQMod ------------------------------------------------------------------

TfrmCQMod::TfrmCQMod(TQface& face, QObject* owner) : QObject(owner), face_(face), leftovers_(new QTimer(this))
{
    leftovers_->setSingleShot(true);
    leftovers_->setInterval(0);
    connect(leftovers_, &QTimer::timeout, this, &TfrmCQMod::LoggedStep);
    FormCreate();
}

TfrmCQMod::~TfrmCQMod()
{
    worker_.reset();
    instanceSlot_.Reset();
}

void TfrmCQMod::FormCreate()
{
    TimeCnt = NowUtc8();
    CreateWorker();
}

void TfrmCQMod::CreateWorker()
{
    worker_.reset();
    worker_ = std::make_unique<TProcQuotationsThread>(*this);
}

void TfrmCQMod::ClearAll()
{
    face_.Log(QStringLiteral("FrmCQMod ClearAll Start"));
    face_.PLAVQueue.clear();
    face_.PLAVFtrQueue.Clear();
    face_.PLAVMisQueue.clear();
    face_.PLAVList.clear();
    face_.PLAVFtrList.Clear();
    face_.PLAVMisList.clear();
    face_.Log(QStringLiteral("FrmCQMod ClearAll End"));
}

void TfrmCQMod::uptquery()
{
    try {
        face_.Log(QStringLiteral("TfrmPLAV.uptquery start"));
        if (FtrList)
            if (TFtr* txf = FtrList->FindFtrByNewId(kIndexFuture)) face_.AddFtrOpt(txf);
        face_.AddMis(kIndexMis);
        for (const char* step : {"TfrmPLAV 1", "TfrmPLAV 3", "TfrmPLAV 4", "TfrmPLAV 6"}) QelLog(QLatin1String(step));
        if (IQuoteWindows* windows = MarketDataServices().QuoteWindows.Get()) {
            const QList<IQuoteWindow*>& forms = windows->QuickTradeForms();
            for (qsizetype i = 0; i < forms.size(); ++i)
                if (TFtrOpt* product = forms[i]->FtrOpt()) face_.AddFtrOpt(product);
            QelLog(QStringLiteral("TfrmPLAV 7"));
            for (qsizetype i = 0; i < forms.size(); ++i)
                if (TStk* stk = forms[i]->Stk()) face_.AddStk(stk, kQuickTradeTag);
        }
        face_.Log(QStringLiteral("TfrmPLAV.uptquery end"));
    } catch (const std::exception& e) {
        face_.Log(QStringLiteral("uptquery e11=") + What(e));
    }
}

void TfrmCQMod::Wake()
{
    TProcQuotationsThread* worker = worker_.get();
    if (!worker) return;
    if (!worker->FDone) {
        worker->Start();
        return;
    }
    if (stepPosted_.exchange(true)) return;
    // The first quote of a pass of the event loop is handed over at once, on
    // the main thread outside a step; what follows it in the same pass waits
    // for the posted step, so a burst still goes ten entries a step.
    const bool now = !inStep_ && QThread::currentThread() == thread();
    QMetaObject::invokeMethod(
        this,
        [this] {
            stepPosted_ = false;
            LoggedStep();
        },
        Qt::QueuedConnection);
    if (now) LoggedStep();
}

void TfrmCQMod::LoggedStep()
{
    try {
        UpDateTimerTimer();
    } catch (const std::exception& e) {
        QelLog(QStringLiteral("TfrmCQMod.UpDateTimerTimer ") + What(e));
    }
}

void TfrmCQMod::UpDateTimerTimer()
{
    // A quote a window queues while it is handed one waits for a later step.
    const QScopedValueRollback<bool> inStep(inStep_, true);
    const TDateTime now = NowUtc8();
    if (DateTimeToUnixMs(now) - DateTimeToUnixMs(TimeCnt) > kHeartbeatMs) {
        face_.Log(QStringLiteral("UpDateTimer -> ") + FormatDateTime(QStringLiteral("nn:ss.zzz"), TimeCnt));
        TimeCnt = now;
    }

    TDispatchQueue& queue = face_.PLAVQ;
    const bool began = !queue.IsEmpty();
    const bool detail = logdetail;
    if (began && detail) face_.Log(QStringLiteral("QB ") + QString::number(queue.Count()));
    for (int n = 0; n < kStepEntries && !queue.IsEmpty(); ++n) {
        const TDispatchQueue::TEntry entry = queue.First();
        IQuoteWindows* windows = MarketDataServices().QuoteWindows.Get();
        switch (entry.Kind) {
        case TDispatchQueue::qkMktInfo:
            queue.RemoveFirst();
            if (windows) {
                const QList<IQuoteWindow*>& forms = windows->QuickTradeForms();
                for (qsizetype i = 0; i < forms.size(); ++i) forms[i]->UpdateW(entry.MktInfo());
            }
            // Market information ends the step.
            if (!queue.IsEmpty()) leftovers_->start();
            return;
        case TDispatchQueue::qkStk: {
            TStk* stk = entry.Stk();
            stk->BlinkOn = 2;
            if (windows) {
                const QList<IQuoteWindow*>& forms = windows->QuickTradeForms();
                for (qsizetype i = 0; i < forms.size(); ++i) forms[i]->UpdateW(stk);
            }
            break;
        }
        case TDispatchQueue::qkFtrOpt: {
            TFtrOpt* product = entry.FtrOpt();
            product->BlinkOn = 2;
            if (windows) {
                const QList<IQuoteWindow*>& forms = windows->QuickTradeForms();
                for (qsizetype i = 0; i < forms.size(); ++i) forms[i]->UpdateW(product);
                const QList<IX5BestWindow*>& bests = windows->X5BestForms();
                for (qsizetype i = 0; i < bests.size(); ++i) bests[i]->UpdateW(product);
            }
            break;
        }
        }
        queue.RemoveFirst();
    }
    if (began && detail) face_.Log(QStringLiteral("QE ") + QString::number(queue.Count()));
    if (!queue.IsEmpty()) leftovers_->start();
}
