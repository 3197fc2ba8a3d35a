/*
 * Turns a request number into a call of the matching builder on the link form, and a reply kind
 * into a call of the matching parser. It also answers the model's questions: error texts and
 * stocks come from the reference file lists, dates and the address from the session globals. The
 * object keeps no session values itself, just a reference to the form, which must outlive it, and
 * two registrations through which others reach it.
 */
#include "gateway/session/GatewaySession.h"

#include "gateway/link/FormComu.h"
#include "model/market/RefFileLists.h"
#include "gateway/session/SessionGlobals.h"
#include "common/Sinks.h"

// Members are set in declaration order, so comu_ is bound before either registration hands out
// this.
TGatewaySession::TGatewaySession(TfrmComu& comu)
    : comu_(comu),
      sessionReg_(GatewayServices().Session, this),
      gatewayReg_(Services().Gateway, this)
{
}

TGatewaySession::~TGatewaySession() = default;

// An empty result means a failed build or a request not listed here, so a caller has to test for
// it before sending. Only Req233 uses obj.
QByteArray TGatewaySession::BuildReq(TGwReq req, TAccObj* obj)
{
    try {
        switch (req) {
        case TGwReq::Req000: return comu_.Req000();
        case TGwReq::Req001: return comu_.Req001();
        case TGwReq::Req004: return comu_.Req004();
        case TGwReq::Req004Xml: return comu_.Req004Xml();
        case TGwReq::Req007: return comu_.Req007();
        case TGwReq::Req077: return comu_.Req077();
        case TGwReq::Req113: return comu_.Req113();
        case TGwReq::Req513: return comu_.Req513();
        case TGwReq::Req213: return comu_.Req213();
        case TGwReq::Req218: return comu_.Req218();
        case TGwReq::Req219: return comu_.Req219();
        case TGwReq::Req233: return comu_.Req233(obj);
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

// Unlike BuildReq this catches nothing: an exception from a parser reaches the caller. A kind not
// listed is dropped without a log line.
void TGatewaySession::ProcReply(TGwProc proc, const QByteArray& frame)
{
    switch (proc) {
    case TGwProc::Proc000: comu_.Proc000(frame); break;
    case TGwProc::SktELoginRead: comu_.SktELoginRead(frame); break;
    case TGwProc::ProcGetTradingDayXml01: comu_.ProcGetTradingDayXml01(frame); break;
    case TGwProc::Proc077: comu_.Proc077(frame); break;
    case TGwProc::Proc007: comu_.Proc007(frame); break;
    case TGwProc::ProcGet113: comu_.ProcGet113(frame); break;
    case TGwProc::ProcGet513: comu_.ProcGet513(frame); break;
    case TGwProc::ProcGetXHold0: comu_.ProcGetXHold0(frame); break;
    case TGwProc::ProcGetXHold1: comu_.ProcGetXHold1(frame); break;
    case TGwProc::ProcGetXHold: comu_.ProcGetXHold(frame); break;
    case TGwProc::ProcGetXPL: comu_.ProcGetXPL(frame); break;
    case TGwProc::ProcGet233: comu_.ProcGet233(frame); break;
    case TGwProc::ProcGet308: comu_.ProcGet308(frame); break;
    case TGwProc::Proc862: comu_.Proc862(frame); break;
    default: break;
    }
}

void TGatewaySession::GetExternalIP() { comu_.GetExternalIP(); }

void TGatewaySession::SetReq077Str(const QByteArray& req)
{
    if (ISessionShell* shell = GatewayServices().SessionShell.Get()) shell->SetLoaderReq077Str(req);
}

// The error texts and emerging stocks come with the reference files.
QString TGatewaySession::ErrText(const QString& code) const
{
    return RefFileLists() ? RefFileLists()->ErrText(code) : QString();
}
TStk* TGatewaySession::FindEStk(const QString& id) const
{
    return RefFileLists() ? RefFileLists()->FindEStk(id) : nullptr;
}
// The leading :: is needed: inside the class the bare name means this method, not the global.
QString TGatewaySession::ExternalIP() const { return ::ExternalIP; }
TDateTime TGatewaySession::TradingDate() const { return ::TradingDate; }
TDateTime TGatewaySession::GatewayClock() const { return ::HostDate; }
