#pragma once
// What the trading records need of the gateway session and its reference
// data. The session registers its implementation at start; tests register
// their own. Without one, texts read empty and dates read 0.
#include <QString>
#include "DateTime.h"

class TStk;

class IGatewayServices {
public:
    virtual ~IGatewayServices() = default;
    // Value of the error-text table (the gateway's error-code file) for a
    // code; empty when the code is unknown.
    virtual QString ErrText(const QString& code) const = 0;
    // The client address the order requests carry (local until the
    // external-address query has run).
    virtual QString ExternalIP() const = 0;
    // Trading date kept from the trading-day reply (fixed-width stock requests).
    virtual TDateTime TradingDate() const = 0;
    // The gateway clock of the time reply (XML stock requests use its date).
    virtual TDateTime GatewayClock() const = 0;
    // The emerging-stock list the reference loaders fill; nullptr when the
    // stock is not in it (or before the loaders have run).
    virtual TStk* FindEStk(const QString& id) const { return nullptr; }
};

namespace gateway_services_detail {
inline IGatewayServices*& Slot() { static IGatewayServices* s = nullptr; return s; }
}

inline void SetGatewayServices(IGatewayServices* services) { gateway_services_detail::Slot() = services; }
inline IGatewayServices* GatewayServices() { return gateway_services_detail::Slot(); }

inline QString GwErrText(const QString& code) { auto* s = GatewayServices(); return s ? s->ErrText(code) : QString(); }
inline QString GwExternalIP() { auto* s = GatewayServices(); return s ? s->ExternalIP() : QString(); }
inline TDateTime GwTradingDate() { auto* s = GatewayServices(); return s ? s->TradingDate() : 0.0; }
inline TDateTime GwGatewayClock() { auto* s = GatewayServices(); return s ? s->GatewayClock() : 0.0; }
inline TStk* GwFindEStk(const QString& id) { auto* s = GatewayServices(); return s ? s->FindEStk(id) : nullptr; }
