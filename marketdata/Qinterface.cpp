/*
 * Passes subscriptions on to the quote source in use and queues changed quotes for the dispatch
 * worker. PLAV chooses between the feed client and the quote board, each looked up in its slot at
 * the moment of the call, so a call made while that source is absent does nothing. The queueing
 * methods put their entry on PLAVQ first and then wake the worker.
 */
#include "marketdata/Qinterface.h"

#include "common/Clock.h"
#include "marketdata/FormCQMod.h"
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
    // An instrument already waiting is not queued twice; false tells the caller so.
    if (!waiting_.Insert(instrument)) return false;
    entries_.push_back(TEntry{kind, instrument});
    return true;
}

void TDispatchQueue::RemoveFirst()
{
    // The queue must not be empty here. waiting_ has to forget the instrument, or AddOnce would
    // refuse it from then on.
    const TEntry& e = entries_.front();
    if (e.Kind != qkMktInfo) waiting_.Remove(e.Object);
    entries_.pop_front();
}

void TDispatchQueue::Clear()
{
    entries_.clear();
    waiting_.Clear();
}

// ---- TQface -------------------------------------------------------------------

TQface::TQface(const QString& aPath) : FLogs(std::make_unique<TLogsThread>(FeedLogPath(aPath))) {}

TQface::~TQface()
{
    // Taken out of its slot before the log goes, so no one finds the facade there without its log.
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
    // Without a form or a worker the entry just stays queued.
    if (frmCQMod() && frmCQMod()->Worker()) frmCQMod()->Worker()->Start();
}
