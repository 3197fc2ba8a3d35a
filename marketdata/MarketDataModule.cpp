/*
 * Puts the quote worker, the login step's market data calls and the quote facade behind one object
 * registered under three services. The constructor builds only the facade and the form; the
 * worker, the feed and the quote board follow through their own Create calls. Subscriptions go
 * straight to the facade, while feed queries look up the registered feed and return an empty
 * result without one.
 */
#include "marketdata/MarketDataModule.h"

#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/feed/FeedClient.h"
#include "marketdata/feed/FeedControlHosts.h"
#include "marketdata/board/QuoteBoard.h"
#include "marketdata/MarketDataServices.h"
#include "marketdata/dispatch/Qinterface.h"
#include "shell/login/AfterLogin.h"

// The form is built on *face_, so face_ has to be initialised first; the members' declaration
// order decides that.
TMarketDataModule::TMarketDataModule(const QString& exeDir, std::function<bool()> logined)
    : face_(std::make_unique<TQface>(exeDir)),
      form_(std::make_unique<TfrmCQMod>(*face_)),
      logined_(std::move(logined))
{
    workerReg_ = TRegistration::TryRegister(ShellServices().QuoteWorker, static_cast<IQuoteWorker*>(this));
    loginReg_ = TRegistration::TryRegister(ShellServices().MarketDataLogin, static_cast<IMarketDataLogin*>(this));
    faceReg_ = TRegistration::TryRegister(ShellServices().QuoteFace, static_cast<IQuoteFace*>(this));
}

TMarketDataModule::~TMarketDataModule()
{
    // The services are withdrawn first, so callers stop finding the module before its parts go.
    faceReg_.Reset();
    loginReg_.Reset();
    workerReg_.Reset();
    // The sources and the form (and its worker's last step) before the facade
    // they feed.
    board_.reset();
    // The feed was built on references to its host and the facade, so it goes before both.
    feed_.reset();
    feedHost_.reset();
    form_.reset();
    face_.reset();
}

bool TMarketDataModule::Assigned() const { return form_->Worker() != nullptr; }

void TMarketDataModule::Create() { form_->CreateWorker(); }

// False also when there is no worker; Assigned tells the two cases apart.
bool TMarketDataModule::Suspended() const { return form_->Worker() && form_->Worker()->Suspended(); }

void TMarketDataModule::Resume()
{
    if (TProcQuotationsThread* worker = form_->Worker()) worker->Start();
}

bool TMarketDataModule::FeedFormExists() const { return MarketDataServices().FeedForm.Get() != nullptr; }

void TMarketDataModule::CreateFeedForm(bool useDORQ)
{
    // The first call fixes the host: a later one with the other useDORQ value changes nothing.
    if (feed_) return;
    if (useDORQ) feedHost_ = std::make_unique<TfrmDORQObj>();
    else feedHost_ = std::make_unique<TfrmPLAVObj>();
    feed_ = std::make_unique<TfrmPLAV>(*face_, *feedHost_, logined_);
    feed_->init();
}

bool TMarketDataModule::Connect()
{
    // CreateFeedForm has to come first, otherwise the result is false. The outcome is also kept in
    // the feed's IsConnect.
    if (!feed_) return false;
    feed_->IsConnect = feed_->Connect();
    return feed_->IsConnect;
}

void TMarketDataModule::EnablePvbkTimer()
{
    if (feed_) feed_->EnablePvbkTimer();
}

void TMarketDataModule::UptQuery() { form_->uptquery(); }

bool TMarketDataModule::QuoteBoardExists() const { return MarketDataServices().QuoteBoard.Get() != nullptr; }

void TMarketDataModule::CreateQuoteBoard(TWenloIni& globals, TWenloIni& qel)
{
    // Once a board exists, later calls ignore their arguments.
    if (!board_) board_ = std::make_unique<TFrmQuotations>(globals, qel);
}

void TMarketDataModule::ClearSubscriptions() { face_->ClearAll(); }

void TMarketDataModule::AddStk(TStk* aStk, const QString& s) { face_->AddStk(aStk, s); }

void TMarketDataModule::AddFtrOpt(TFtrOpt* aFtrOpt) { face_->AddFtrOpt(aFtrOpt); }

void TMarketDataModule::AddMis(const QString& MisID) { face_->AddMis(MisID); }

void TMarketDataModule::StkRequestQuotation(TStk* aStk)
{
    if (!PLAV) return;
    if (IFeedSource* feed = MarketDataServices().FeedForm.Get()) feed->StkRequestQuotation(aStk);
}

TMktInfo* TMarketDataModule::MktInfo() const
{
    IFeedSource* feed = MarketDataServices().FeedForm.Get();
    return feed ? feed->MktInfo() : nullptr;
}

void TMarketDataModule::Log(const QString& aStr) { face_->Log(aStr); }

Currency TMarketDataModule::GetStkSal(TStk* aStk)
{
    IFeedSource* feed = MarketDataServices().FeedForm.Get();
    // Without PLAV or a registered feed the answer is a default Currency.
    return PLAV && feed ? feed->GetStkSal(aStk) : Currency();
}
