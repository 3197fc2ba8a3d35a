/*
 * Routes subscriptions to whichever quote source the PLAV flag selects at the moment of the call,
 * and carries changed instruments the other way, to the windows. A source hands in an instrument
 * through QueueQuote or QueueMktInfo; it enters the ring of PLAVQ, and the dispatch form is woken
 * to take entries off the front. The ring and its waiting set change together, so a stock or
 * product holds one place until its entry is removed.
 */
#include "marketdata/dispatch/Qinterface.h"

#include "common/Clock.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/MarketDataServices.h"
#include "shell/login/AfterLogin.h"

QString FeedLogPath(const QString& aPath)
{
    return aPath + QStringLiteral("Logs/") + FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8())
           + QStringLiteral("PLAV.log");
}

// ---- TDispatchQueue ---------------------------------------------------------

bool TDispatchQueue::AddOnce(TKind kind, void* instrument)
{
    if (!waiting_.Insert(instrument)) return false;
    Push(TEntry{kind, instrument});
    return true;
}

void TDispatchQueue::Push(TEntry e)
{
    // An empty ring also lands here (0 == 0), so the mask below never works on size 0. Growing
    // copies the entries oldest first from slot 0: with 64 full slots and head_ at 60, entry 4
    // comes from slot (60 + 4) & 63 = 0.
    if (count_ == ring_.size()) {
        std::vector<TEntry> grown(ring_.empty() ? 64 : ring_.size() * 2);
        for (size_t i = 0; i < count_; ++i) grown[i] = ring_[(head_ + i) & (ring_.size() - 1)];
        ring_.swap(grown);
        head_ = 0;
    }
    ring_[(head_ + count_) & (ring_.size() - 1)] = e;
    ++count_;
}

void TDispatchQueue::RemoveFirst()
{
    if (count_ == 0) return;
    const TEntry& e = ring_[head_];
    // Snapshots never entered the waiting set; for the others, this lets the instrument queue
    // again.
    if (e.Kind != qkMktInfo) waiting_.Remove(e.Object);
    head_ = (head_ + 1) & (ring_.size() - 1);
    --count_;
}

void TDispatchQueue::Clear()
{
    head_ = count_ = 0;
    waiting_.Clear();
}

// ---- TQface -------------------------------------------------------------------

TQface::TQface(const QString& aPath) : FLogs(std::make_unique<TLogsThread>(FeedLogPath(aPath))) {}

TQface::~TQface()
{
    // The slot empties first, so Qface() stops returning this object before its log goes.
    instanceSlot_.Reset();
    FLogs.reset();
}

void TQface::Log(const QString& aStr) { FLogs->Log(aStr); }

void TQface::AddStk(TStk* aStk, const QString& s)
{
    TMarketDataServices& md = MarketDataServices();
    if (PLAV) {
        if (IFeedSource* feed = md.FeedForm.Get()) feed->AddStk(aStk, s);
    } else if (IQuoteBoardSource* board = md.QuoteBoard.Get()) {
        board->AddStk(aStk);
    }
}

void TQface::AddFtrOpt(TFtrOpt* aFtrOpt)
{
    TMarketDataServices& md = MarketDataServices();
    if (PLAV) {
        if (IFeedSource* feed = md.FeedForm.Get()) feed->AddFtrOpt(aFtrOpt);
    } else if (IQuoteBoardSource* board = md.QuoteBoard.Get()) {
        board->AddFtrOpt(aFtrOpt);
    }
}

void TQface::AddMis(const QString& MisID)
{
    if (!PLAV) return;
    if (IFeedSource* feed = MarketDataServices().FeedForm.Get()) feed->AddMis(MisID);
}

void TQface::ClearAll()
{
    if (!PLAV) return;
    if (IFeedSource* feed = MarketDataServices().FeedForm.Get()) feed->ClearAll();
}

void TQface::QueueQuote(TStk* aStk)
{
    PLAVQ.Add(aStk);
    WakeWorker();
}

void TQface::QueueQuote(TFtrOpt* aFtrOpt)
{
    PLAVQ.Add(aFtrOpt);
    WakeWorker();
}

void TQface::QueueMktInfo(TMktInfo* aMIS)
{
    PLAVQ.Add(aMIS);
    WakeWorker();
}

void TQface::WakeWorker()
{
    // Without a form the entry just stays queued until a later wake.
    if (TfrmCQMod* form = frmCQMod()) form->Wake();
}
