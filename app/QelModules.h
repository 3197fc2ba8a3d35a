#pragma once
// The areas the program adds to the main window, made through the makers the
// shell declares (ShellServices.h): the gateway link and session, the
// market data client, quick trade and the account views. The program registers them before the main window
// starts; tests that start a main window register them the same way.
#include <memory>
#include "shell/ShellServices.h"

class TQelModules : public IModuleMakers {
public:
    // Registers the makers for as long as this object lives.
    TQelModules();
    TQelModules(const TQelModules&) = delete;
    TQelModules& operator=(const TQelModules&) = delete;

    std::unique_ptr<IShellModule> MakeGateway(TFrmMain& main, TMainState& state) override;
    std::unique_ptr<IShellModule> MakeMarketData(TFrmMain& main, TMainState& state) override;
    std::unique_ptr<IShellModule> MakeQuickTrade(TFrmMain& main, TMainState& state) override;
    std::unique_ptr<IViewsModule> MakeViews(TFrmMain& main, TMainState& state) override;

private:
    TRegistration registration_;
};
