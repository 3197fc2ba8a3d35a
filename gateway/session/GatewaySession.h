#pragma once
// The gateway session as the link and the model reach it: the request
// builders and reply parsers of the login, host time and trading day on
// frmComu, and what the model reads of the session (the external address,
// the trading date, the gateway clock). Registers itself in GatewayServices()
// and Services() for its lifetime. Main thread.
#include "gateway/GatewayServices.h"
#include "model/core/Services.h"

class TfrmComu;

class TGatewaySession : public IGatewaySession, public IGatewayServices {
public:
    explicit TGatewaySession(TfrmComu& comu);
    ~TGatewaySession() override;
    TGatewaySession(const TGatewaySession&) = delete;
    TGatewaySession& operator=(const TGatewaySession&) = delete;

    // IGatewaySession. A request whose header cannot hold a field (a login
    // ID over 15 characters, a password over 20) builds empty, and the
    // header's text goes to the error list.
    QByteArray BuildReq(TGwReq req, TAccObj* obj) override;
    void ProcReply(TGwProc proc, const QByteArray& frame) override;
    void GetExternalIP() override;
    void SetReq077Str(const QByteArray& req) override;

    // IGatewayServices
    QString ErrText(const QString& code) const override;
    QString ExternalIP() const override;
    TDateTime TradingDate() const override;
    TDateTime GatewayClock() const override;
    TStk* FindEStk(const QString& id) const override;

private:
    TfrmComu& comu_;
    TRegistration sessionReg_;
    TRegistration gatewayReg_;
};
