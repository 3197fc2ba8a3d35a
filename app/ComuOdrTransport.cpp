/*
 * Turns what the order hub, the main window, the send checks and the e-key login ask into calls on
 * the link form, the order worker, the XML gateway's form and the order entry. It owns none of
 * these, only its registrations, so the form and the worker must outlive it. An order of a given
 * kind is sent through RunSendStep, which runs that kind's tick at once and leaves its timer to go
 * on. Questions about a missing order entry or thread are answered with false or nothing done.
 */
#include "app/ComuOdrTransport.h"

#include "model/trading/AccDefs.h"
#include "gateway/link/FormComu.h"
#include "gateway/xml/FormComuXml.h"
#include "shell/certs/FormEKey.h"
#include "gateway/reffiles/NewLoadFile.h"
#include "shell/orders/OdrEntry.h"
#include "gateway/orders/ProcOdrsThread.h"
#include "model/core/QELGlobals.h"
#include "gateway/session/SessionGlobals.h"
#include "common/Sinks.h"
#include "gateway/reffiles/ZipDownload.h"

TComuOdrTransport::TComuOdrTransport(TfrmComu& comu, TOrderWorker& worker) : comu_(comu), worker_(worker) {}

void TComuOdrTransport::Register()
{
    // The list holds an entry for each slot tried, won or not, so a second call does nothing until
    // Unregister has emptied it.
    if (!registrations_.empty()) return;
    TShellServices& shell = ShellServices();
    TGatewayServices& gateway = GatewayServices();
    registrations_.push_back(TRegistration::TryRegister(shell.OdrTransport, this));
    registrations_.push_back(TRegistration::TryRegister(shell.Comu, this));
    registrations_.push_back(TRegistration::TryRegister(gateway.XOdrSendChecks, this));
    registrations_.push_back(TRegistration::TryRegister(gateway.StkReprice, this));
    registrations_.push_back(TRegistration::TryRegister(shell.EKeyLogin, this));
}

void TComuOdrTransport::Unregister() { registrations_.clear(); }

void TComuOdrTransport::StartSendTimers()
{
    // Outside proxy mode nothing starts here; RunSendStep starts a timer when its step is asked
    // for.
    if (!comu_.Settings.PROXY) return;
    comu_.Timer101Close.start();
    comu_.Timer201Close.start();
}

// ---- IOdrTransport ---------------------------------------------------------------

QString TComuOdrTransport::GetNextOdrSeqNo() { return comu_.GetNextOdrSeqNo(); }

void TComuOdrTransport::RunSendStep(TOdrSendStep step)
{
    // Run at once, then the timer keeps draining what a tick could not send.
    auto run = [](QTimer& timer, auto&& tick) {
        tick();
        // start() on a running QTimer begins its interval anew, so without this test a burst of
        // orders would keep putting off the next tick.
        if (!timer.isActive()) timer.start();
    };
    switch (step) {
    case TOdrSendStep::Odr101: run(comu_.Timer101Close, [this] { comu_.Timer101CloseTimer(); }); break;
    case TOdrSendStep::Odr102: run(comu_.Timer102Close, [this] { comu_.Timer102CloseTimer(); }); break;
    case TOdrSendStep::XOdr201: run(comu_.Timer201Close, [this] { comu_.Timer201CloseTimer(); }); break;
    case TOdrSendStep::XOdr202: run(comu_.Timer202Close, [this] { comu_.Timer202CloseTimer(); }); break;
    case TOdrSendStep::XOdr205: run(comu_.Timer205Close, [this] { comu_.Timer205CloseTimer(); }); break;
    case TOdrSendStep::ExXOdr851: run(comu_.Timer851Close, [this] { comu_.Timer851CloseTimer(); }); break;
    case TOdrSendStep::ExXOdr852: run(comu_.Timer852Close, [this] { comu_.Timer852CloseTimer(); }); break;
    case TOdrSendStep::ExXOdr853: run(comu_.Timer853Close, [this] { comu_.Timer853CloseTimer(); }); break;
    case TOdrSendStep::XmlOrder:
        // The second futures gateway's form sends its own list.
        if (frmComuXml()) frmComuXml()->TimerOrderCloseTimer();
        else QelLog(QStringLiteral("RunSendStep XmlOrder: no second futures gateway"));
        break;
    }
}

void TComuOdrTransport::StartGwOrderWatch()
{
    if (frmComuXml()) frmComuXml()->StartGwOrderWatch();
}

bool TComuOdrTransport::EnFtrNoKey() const { return ::EnFtrNoKey; }

bool TComuOdrTransport::AckMatConnected(TTradeCategory c) const { return ackMatConnected_ && ackMatConnected_(c); }

bool TComuOdrTransport::OdrsApplied() const
{
    // A suspended worker is taken to mean that its queues are worked off. Without a thread the
    // answer is false, so nothing counts as applied before one exists.
    const TProcOdrsThread* t = worker_.Thread();
    return t && t->Suspended();
}

void TComuOdrTransport::ChkPThread() { comu_.ChkPThread(); }

int TComuOdrTransport::QueuedReports() const
{
    // Only these three queues count: with 2, 0 and 3 frames waiting the answer is 5.
    return int(comu_.F9000Q.size() + comu_.F9800Q.size() + comu_.F9900Q.size());
}

// ---- IComuServices ---------------------------------------------------------------

bool TComuOdrTransport::Login077Config() const { return ConfigLoaded; }
bool TComuOdrTransport::ProcOdrsThreadAssigned() const { return worker_.Thread() != nullptr; }
void TComuOdrTransport::CreateProcOdrsThread() { worker_.ChkPThread(); }
int TComuOdrTransport::OdrSeqNoCount() const { return int(comu_.OdrSeqNoList.size()); }
void TComuOdrTransport::GetNewOdrSeqNo() { comu_.GetNewOdrSeqNo(); }

void TComuOdrTransport::ResetFileReceive()
{
    if (!zip_) return;
    // The four fields describe one partly received download and are reset together; a header left
    // over from the old one would be joined to the bytes of the next.
    zip_->filercvlen = 0;
    zip_->rcvheader = false;
    zip_->header.clear();
    zip_->zipcnt = 0;
}

void TComuOdrTransport::GoReloadP08()
{
    if (loader_) loader_->GoReloadP08();
    else QelLog(QStringLiteral("GoReloadP08: no loader"));
}
void TComuOdrTransport::CreateExeLogin01() { comu_.CreateExeLogin01(); }

QString TComuOdrTransport::ProxyAddress() const
{
    const TSocketTarget& t = comu_.ProxyTarget();
    // Address wins when it is filled; Host is the fallback.
    return t.Address.isEmpty() ? t.Host : t.Address;
}

bool TComuOdrTransport::SktAckMatActive() const { return AckMatConnected(tcStk); }
bool TComuOdrTransport::SktAckMatFtrActive() const { return AckMatConnected(tcFtr); }
bool TComuOdrTransport::SktAckMatExFtrActive() const { return AckMatConnected(tcExFtr); }
void TComuOdrTransport::AddProxyQ(const QByteArray& frame) { comu_.SendOnProxy(frame); }

void TComuOdrTransport::ProcOdr9900Manual(const QByteArray& line)
{
    // Runs in the caller's thread, not by way of F9900Q. mid(1) drops the line's first byte, so a
    // line of one byte or none gives an empty record.
    if (IOdrWorkSteps* steps = OdrWorkSteps()) steps->ProcOdr9900(line.mid(1));
}

// ---- IXOdrSendChecks ---------------------------------------------------------------

bool TComuOdrTransport::ParentAccount(const TAccObj* acc) const
{
    TOdrEntry* e = OdrEntry();
    // An account that is not a TXAcc fails the cast and reaches the order entry as null.
    return e && e->ParentAccount(dynamic_cast<const TXAcc*>(acc));
}

bool TComuOdrTransport::NoOrderRight() const
{
    TOdrEntry* e = OdrEntry();
    return e && e->NoOrderRight();
}

bool TComuOdrTransport::CertRequired() const
{
    TOdrEntry* e = OdrEntry();
    return e && e->CertRequired();
}

bool TComuOdrTransport::HookRefuses(const TAccObj* acc) const
{
    TOdrEntry* e = OdrEntry();
    return e && e->HookRefuses(acc);
}

void TComuOdrTransport::NewCAOdr(TAccObj* acc, const QString& caText)
{
    if (!frmEKey()) return;
    // The text is queued before the worker is resumed. The other way round, the worker could make
    // its pass, find nothing and suspend again with the text still waiting. An account without a
    // certificate queues nothing and wakes nobody.
    if (TCert* cert = frmEKey()->AccCert(acc)) {
        frmEKey()->NewCAOdr(caText, cert);
        // The worker verifies it on its next pass.
        if (TProcOdrsThread* t = worker_.Thread()) t->Resume();
    }
}

// ---- IStkReprice ---------------------------------------------------------------

void TComuOdrTransport::SendRepricedOdr(const TOdr& odr, int qty)
{
    TOdrEntry* e = OdrEntry();
    if (!e) return;
    // Side, account, stock, type and conditions come from the old order and the price from its
    // NewPrice, but the quantity is the caller's: qty 3 for an order of 5 sends 3. ChgPriceGroup
    // goes along, so the new order carries the old one's group.
    e->SendNewOdr(odr.BS(), odr.Acc(), odr.StkId(), odr.OType(), qty, odr.NewPrice, QString(), odr.Round(),
                  odr.OdrLimit(), odr.MktPriceType(), 0, odr.ChgPriceGroup, true);
}

// Hands out the shared list itself, not a copy, so ELoginAccs must already be set, and what a
// caller adds is seen by the others who use it.
TAccObjList& TComuOdrTransport::AccObjList() { return *ELoginAccs; }
void TComuOdrTransport::EnableAutoQry001() { comu_.AutoQry001Timer.start(); }
void TComuOdrTransport::ClearF001Acc() { comu_.ClearCertLoginAcc(); }
