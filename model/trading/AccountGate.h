#pragma once
// The account checks an order, a cancel, a touch or a combination request
// passes before it may leave: the parent account, the login's order right,
// the account hook, the certificate and the e-key password. Each purpose
// runs its own subset, and its refusal names what was refused in its own
// words; this says which, for the quick-trade windows, the order entry,
// the margin window and the gateway's two derivative send paths (which run
// the order purpose before a request leaves). Each check answers true for
// refused (or, for the certificate, required).
// Main thread.
#include <QString>
#include <cstdint>

class TAccObj;

// What the checks are asked for.
enum class TGatePurpose : uint8_t {
    Order,      // an order or a touch from the window, a hotkey order
    Cancel,     // a cancel at one price, a stock cancel-all
    CancelAll,  // a derivatives cancel-all
    StopLoss,   // a stop-loss touch armed by a fill
    TakeProfit, // a take-profit touch armed by a fill
    Trailing,   // the trailing stop moving the window's stops
    Optimise,   // the one-key combination request
};

// The login's answers, as the order entry gives them.
class IAccountChecks {
public:
    virtual ~IAccountChecks() = default;
    // No one to ask (no order entry): everything is refused silently.
    virtual bool Available() const { return true; }
    // A parent account may not order (derivatives accounts only).
    virtual bool ParentAccount(const TAccObj* acc) const = 0;
    // The login has no order right; the check lists "此帳號無下單權限!" itself.
    virtual bool NoOrderRight() const = 0;
    // Orders need the account's certificate and e-key password.
    virtual bool CertRequired() const = 0;
    // The account hook before an order refuses the account (silently).
    virtual bool HookRefuses(const TAccObj* acc) const = 0;
};

struct TGateRefusal {
    bool Refused = false;
    // "K", or empty for a plain line of the error list.
    QString Kind;
    // What was refused; empty for a silent refusal.
    QString Text;
    // The check listed the refusal itself: show it no more.
    bool Listed = false;
};

// "此帳號無下單權限!", as the order-right check lists it.
extern const QString kNoOrderRightText;

// The account as the refusals name it: "此帳號 " + number-name, shown.
QString AccText(const TAccObj* acc);

// "... 為母帳，不可下單!" for the account text.
QString ParentAccountText(const QString& accText);

// The certificate checks alone, for when certificates are required: no
// certificate, or its e-key password not verified, refused (kind "K") with
// the purpose's ending; not Refused when both are there.
TGateRefusal CertRefusal(const TAccObj* acc, const QString& accText, TGatePurpose purpose);

// The first refusal of the purpose's checks for the account, in their order;
// not Refused when it may go. A known refusal of the order right is answered
// again without asking (its check would list its line once more).
TGateRefusal AccountRefusal(const IAccountChecks& checks, const TAccObj* acc, TGatePurpose purpose,
                            bool noOrderRightKnown = false);
