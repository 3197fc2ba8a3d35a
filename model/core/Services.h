#pragma once
// What the model needs of the areas built on it: the gateway session, the
// order transport, the login, the main window, the account views and the
// settings. Each keeps a TRegistration on its slot in Services() while it
// exists (tests register their own); DestroyQELObj empties every slot.
// Without one, the wrappers at the end give texts that read empty, dates
// that read 0, nothing marked or queued, and a report replay that counts as
// finished. Registered and read on the main thread.
#include <QByteArray>
#include <QString>
#include "common/DateTime.h"
#include "common/Registration.h"

class TAcc;
class TStk;
class TXAcc;

// The gateway session and its reference data.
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
    virtual TStk* FindEStk(const QString& id) const = 0;
};

// The gateway session's foreign-futures position queries.
class IExFtrHoldQuery {
public:
    virtual ~IExFtrHoldQuery() = default;
    // Queues a query for the account; isRightNow false renews the stamp of
    // an account already queued.
    virtual void GetExFtrHold(TXAcc* aXAcc, bool isRightNow) = 0;
};

// The order transport. It keeps the foreign-futures fill records (9001) that
// arrived before their order.
class ITransportServices {
public:
    virtual ~ITransportServices() = default;
    // Applies the held-back fill records again, newest first, as records
    // taken from the held-back list (never held back a second time): one
    // applied leaves the list, one that fails stays. ApplyHeldBackFills
    // (XOdrReports.h) is that walk.
    virtual void RetryHeldBackFills() = 0;
};

// Who is logged in: the login's id and agent id that the foreign and
// second-gateway requests carry, and the branch the report journals name.
class ILoginIdentity {
public:
    virtual ~ILoginIdentity() = default;
    virtual QString LoginID() const = 0;
    virtual QString AgentID() const = 0;
    virtual QString BranchID() const = 0;
};

// The main window's report-replay state.
class IReplayState {
public:
    virtual ~IReplayState() = default;
    // True once the journal replay after login has finished.
    virtual bool LoadAckMatOK() const = 0;
};

// The real-time domestic positions window.
class IRTXHoldsView {
public:
    virtual ~IRTXHoldsView() = default;
    // The account of the selected account-list entry; nullptr when none.
    virtual TXAcc* XAcc() const = 0;
    // Makes the window's timer rebuild its positions grid.
    virtual void SetDirty(bool dirty) = 0;
};

// The stock holdings window, as far as the holdings need it.
class IHoldsView {
public:
    virtual ~IHoldsView() = default;
    virtual bool ShowsAcc(const TAcc* acc) const = 0;
    // Marks the window for refresh (its HoldsDirty).
    virtual void SetHoldsDirty() = 0;
};

// The override list of the phonetic keys ([BPMs] of the global settings:
// Big5 character = number), held by the settings.
class IPhonicOverrides {
public:
    virtual ~IPhonicOverrides() = default;
    // The value text for a Big5 character; empty when the list has none.
    virtual QByteArray PhonicOverride(const QByteArray& ch) const = 0;
};

// The model's slots, one per service; empty while nothing is registered.
struct TServices {
    TSlot<IGatewayServices> Gateway{"model", "Gateway"};
    TSlot<IExFtrHoldQuery> ExFtrHoldQuery{"model", "ExFtrHoldQuery"};
    TSlot<ITransportServices> Transport{"model", "Transport"};
    TSlot<ILoginIdentity> LoginIdentity{"model", "LoginIdentity"};
    TSlot<IReplayState> ReplayState{"model", "ReplayState"};
    TSlot<IRTXHoldsView> RTXHoldsView{"model", "RTXHoldsView"};
    TSlot<IHoldsView> HoldsView{"model", "HoldsView"};
    TSlot<IPhonicOverrides> PhonicOverrides{"model", "PhonicOverrides"};
};

TServices& Services();

// ---- What model code asks of them ---------------------------------------------

inline QString GwErrText(const QString& code)
{
    auto* s = Services().Gateway.Get();
    return s ? s->ErrText(code) : QString();
}
inline QString GwExternalIP()
{
    auto* s = Services().Gateway.Get();
    return s ? s->ExternalIP() : QString();
}
inline TDateTime GwTradingDate()
{
    auto* s = Services().Gateway.Get();
    return s ? s->TradingDate() : 0.0;
}
inline TDateTime GwGatewayClock()
{
    auto* s = Services().Gateway.Get();
    return s ? s->GatewayClock() : 0.0;
}
inline TStk* GwFindEStk(const QString& id)
{
    auto* s = Services().Gateway.Get();
    return s ? s->FindEStk(id) : nullptr;
}

inline void GetExFtrHold(TXAcc* aXAcc, bool isRightNow)
{
    if (IExFtrHoldQuery* q = Services().ExFtrHoldQuery.Get()) q->GetExFtrHold(aXAcc, isRightNow);
}

inline void RetryHeldBackFills()
{
    if (ITransportServices* t = Services().Transport.Get()) t->RetryHeldBackFills();
}

inline QString LoginIdentityID()
{
    auto* s = Services().LoginIdentity.Get();
    return s ? s->LoginID() : QString();
}
inline QString LoginIdentityAgentID()
{
    auto* s = Services().LoginIdentity.Get();
    return s ? s->AgentID() : QString();
}
inline QString LoginIdentityBranchID()
{
    auto* s = Services().LoginIdentity.Get();
    return s ? s->BranchID() : QString();
}

inline bool LoadAckMatOK()
{
    IReplayState* r = Services().ReplayState.Get();
    return r ? r->LoadAckMatOK() : true;
}
