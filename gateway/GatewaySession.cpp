/*
 * Connects the session's interfaces to the code that does the work: requests and replies go to the
 * TfrmComu it was built with, error texts and emerging stocks come from the reference file lists,
 * and the address, date and clock are read from globals. The object registers itself in two places
 * when built and withdraws when destroyed; comu_ is a reference and must outlive its use here.
 */
#include "GatewaySession.h"

#include "FormComu.h"
#include "RefFileLists.h"
#include "SessionGlobals.h"
#include "Sinks.h"

TGatewaySession::TGatewaySession(TfrmComu& comu) : comu_(comu)
{
    ComuServices().Session = this;
    Services().Gateway = this;
}

TGatewaySession::~TGatewaySession()
{
    // Withdraws only its own registration: a session built later has replaced the pointer and must
    // stay reachable.
    if (ComuServices().Session == this) ComuServices().Session = nullptr;
    if (Services().Gateway == this) Services().Gateway = nullptr;
}

QByteArray TGatewaySession::BuildReq(TGwReq req, TAccObj*)
{
    try {
        switch (req) {
        case TGwReq::Req000: return comu_.Req000();
        case TGwReq::Req001: return comu_.Req001();
        case TGwReq::Req004: return comu_.Req004();
        case TGwReq::Req004Xml: return comu_.Req004Xml();
        case TGwReq::Req007: return comu_.Req007();
        case TGwReq::Req077: return comu_.Req077();
        // Requests without a case build empty, as do those that fail.
        default: return {};
        }
    } catch (const EQelError& e) {
        // Raised in a timer or a click: the person hears of it, the event
        // loop goes on.
        LogToMain(QStringLiteral("Request ") + QString::number(int(req)) + QStringLiteral(" not built: ") + e.text());
        AddErr(e.text());
        return {};
    } catch (const std::exception& e) {
        LogToMain(QStringLiteral("Request ") + QString::number(int(req)) + QStringLiteral(" not built: ")
                  + QString::fromUtf8(e.what()));
        return {};
    }
}

void TGatewaySession::ProcReply(TGwProc proc, const QByteArray& frame)
{
    // Exceptions from a parser are not caught here, unlike in BuildReq, and reach the caller.
    switch (proc) {
    case TGwProc::Proc000: comu_.Proc000(frame); break;
    case TGwProc::SktELoginRead: comu_.SktELoginRead(frame); break;
    case TGwProc::ProcGetTradingDayXml01: comu_.ProcGetTradingDayXml01(frame); break;
    case TGwProc::Proc077: comu_.Proc077(frame); break;
    default: break;
    }
}

void TGatewaySession::GetExternalIP() { comu_.GetExternalIP(); }

void TGatewaySession::SetReq077Str(const QByteArray& req)
{
    // Without a shell the request is dropped.
    if (ISessionShell* shell = SessionServices().Shell) shell->SetLoaderReq077Str(req);
}

// The error texts and emerging stocks come with the reference files.
QString TGatewaySession::ErrText(const QString& code) const { return RefFileLists() ? RefFileLists()->ErrText(code) : QString(); }
TStk* TGatewaySession::FindEStk(const QString& id) const { return RefFileLists() ? RefFileLists()->FindEStk(id) : nullptr; }
// The :: is needed: inside the method the plain name would mean the method itself.
QString TGatewaySession::ExternalIP() const { return ::ExternalIP; }
TDateTime TGatewaySession::TradingDate() const { return ::TradingDate; }
TDateTime TGatewaySession::GatewayClock() const { return ::HostDate; }
