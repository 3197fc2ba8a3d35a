#pragma once
// The touch objects a quick-trade window owns, and its hands and account
// checks they act through (QuickTradeFiring.cpp, QuickTradePreOrderChecks.cpp).
// Inside the window's files only.
#include "model/trading/AccountGate.h"
#include "quicktrade/touch/TouchActions.h"
#include "quicktrade/touch/TouchEntry.h"
#include "quicktrade/touch/TouchFills.h"
#include "quicktrade/touch/TouchFiring.h"
#include "quicktrade/touch/TouchPriceIndex.h"
#include "quicktrade/touch/TouchRules.h"
#include "quicktrade/touch/TouchTrailing.h"
#include "quicktrade/touch/TouchWindow.h"
#include "quicktrade/window/FormQuickTrade.h"

struct TfrmQuickTrade::TTouchParts {
    explicit TTouchParts(TfrmQuickTrade& form);

    // Orders through the order hub with the window's GUID and trade type,
    // errors to the error list, the window's log, the touch columns.
    struct TActions : ITouchActions {
        explicit TActions(TfrmQuickTrade& f) : form(f) {}
        TOdrObj* SendOrder(const TTouchOrder& order) override;
        void AddError(const QString& kind, const QString& msg) override;
        void Log(const QString& line) override;
        void TouchesChanged() override;
        void OwnTouchesChanged() override;
        bool ConfirmOrder(const TTouchOrder& order) override;
        TfrmQuickTrade& form;
    };
    // The order entry's account checks.
    struct TChecks : IAccountChecks {
        bool Available() const override;
        bool ParentAccount(const TAccObj* acc) const override;
        bool NoOrderRight() const override;
        bool CertRequired() const override;
        bool HookRefuses(const TAccObj* acc) const override;
    };

    TActions actions;
    TChecks checks;
    TTouchPriceIndex index;
    TTouchFiring firing;
    TTouchTrailing trailing;
    TTouchFills fills;
    TTouchEntry entry;
};
