/*
 * Joins the report streams to the rest of the program: futures and foreign-futures frames go to
 * their record processing, journal lines to the order entry, progress to the report-loading
 * window. The constructor chains its work steps in front of those already registered and offers
 * itself and the frame handlers to the gateway slots. StartLoadAckMat copies a category's file
 * name and the journal pointer under a lock, so it has to run before JournalFileName and
 * StartAckMat have anything to give.
 */
#include "app/AckMatWiring.h"

#include "gateway/reports/AckMatUtil.h"
#include "shell/login/FormAckMatInit.h"
#include "gateway/link/FormComu.h"
#include "gateway/xml/FormComuXml.h"
#include "gateway/reports/FtrAckMat.h"
#include "shell/mainwindow/MainState.h"
#include "shell/orders/OdrEntry.h"
#include "model/core/QELGlobals.h"
#include "shell/settings/SiteSettings.h"
#include "common/LogUtil.h"
#include "common/Sinks.h"
#include "common/AnsiCodec.h"
#include "common/TextUtil.h"

void TFtrAckMatHandlers::Ftr(const QByteArray& frame, bool isMatch, bool replay)
{
    ProcFtrAckMat(frame, isMatch, replay);
}

void TFtrAckMatHandlers::ExFtr(const QByteArray& frame, bool isMatch, bool replay)
{
    ProcExFtrAckMat(frame, isMatch, replay);
}

void TFtrAckMatHandlers::FtrXmlResp(const QByteArray& frame)
{
    if (frmComuXml()) frmComuXml()->ProcResp(frame);
    else QelLog(QStringLiteral("AckMatFtr XML frame not handled ") + EscapeControls(LogCut(QByteArrayView(frame))));
}

TAckMatSettings AckMatSettingsFromSite()
{
    TAckMatSettings s;
    s.PROXY = PROXY;
    s.PROXYF = PROXYF;
    s.En077 = En077;
    s.IsXML = IsXML;
    s.Product_NO = Product_NO;
    s.lates_Enabled = lates_Enabled;
    s.ResetTime = ResetTime;
    return s;
}

TAckMatWiring::TAckMatWiring(TfrmComu& comu, TMainState& state, const TAckMatSettings& settings)
    : comu_(comu),
      state_(state),
      streams_(comu, settings)
{
    // Whatever applied the other queues before keeps them.
    TGatewayServices& gateway = GatewayServices();
    // The present steps are read before InFrontOf changes the slot: steps_ is given certSteps_,
    // which is given the earlier holder. Read afterwards, the chain would lead back to itself.
    certSteps_ = std::make_unique<TCertWorkSteps>(OdrWorkSteps());
    steps_ = std::make_unique<TAckMatWorkSteps>(certSteps_.get());
    registrations_.push_back(TRegistration::InFrontOf(gateway.OdrWorkSteps, steps_.get()));
    registrations_.push_back(TRegistration::TryRegister(gateway.AckMatShell, this));
    registrations_.push_back(TRegistration::TryRegister(gateway.FtrAckMatHandlers, &ftr_));
}

TAckMatWiring::~TAckMatWiring()
{
    // The loaders go first, since until their threads end they may still use the slots, the names
    // and the link.
    loaders_.clear(); // each waits for its thread
    registrations_.clear();
}

void TAckMatWiring::StartLoadAckMat(TTradeCategory c, std::function<void()> done)
{
    {
        // The inner block releases the lock before the loader starts. Without an order entry the
        // earlier name and journal stay.
        std::lock_guard l(namesLock_);
        if (TOdrEntry* e = OdrEntry()) {
            names_[c] = e->GetAckMatFileNameShort(c);
            journal_ = e->AckMatThread.get();
        }
    }
    auto loader = std::make_unique<TLoadAckMatThread>(comu_, c, streams_.Settings.IsXML, streams_.Settings.PROXYF,
                                                      std::move(done));
    loader->Start();
    // Kept until the destructor, even when the thread has finished.
    loaders_.push_back(std::move(loader));
}

int TAckMatWiring::LastLineno(TTradeCategory c) const
{
    TOdrEntry* e = OdrEntry();
    return e && e->AckMatThread ? e->AckMatThread->LastLineno(c) : 0;
}

void TAckMatWiring::AddAckMat(TTradeCategory c, const QString& frame)
{
    if (TOdrEntry* e = OdrEntry()) e->AddAckMat(c, frame);
}

bool TAckMatWiring::LoadAckMatOK() const { return state_.LoadAckMatOK; }

void TAckMatWiring::DispAckMatMsg(TTradeCategory c, const QString& text)
{
    if (frmAckMatInit()) frmAckMatInit()->DispAckMatMsg(c, text);
}

void TAckMatWiring::StreamAnswered(TTradeCategory c)
{
    // Only -1 changes, to 0; a count of 3 stays 3 when the stream answers again.
    if (frmAckMatInit() && frmAckMatInit()->AckMatMissCnt[c] == -1) frmAckMatInit()->AckMatMissCnt[c] = 0;
}

QString TAckMatWiring::JournalFileName(TTradeCategory c) const
{
    std::lock_guard l(namesLock_);
    return names_[c];
}

void TAckMatWiring::StartAckMat(TTradeCategory c)
{
    // The pointer is copied under the lock and used after it. The mutex is not recursive, so a
    // journal that asked for JournalFileName while it was held would hang.
    TAckMatThread* journal = nullptr;
    {
        std::lock_guard l(namesLock_);
        journal = journal_;
    }
    if (journal) journal->StartAckMat(c);
}

void TAckMatWiring::HookOdr(TOdr* odr) { AnnounceChanges(odr); }
