/*
 * Builds the gateway, market data, quick trade and views modules when asked, each maker handing
 * ownership of a new object to its caller.
 */
#include "app/QelModules.h"
#include "app/AcctViewsWiring.h"
#include "app/GatewayWiring.h"
#include "app/QuickTradeWiring.h"
#include "marketdata/MarketDataModule.h"
#include "quicktrade/QuickTradeModule.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/MainState.h"
#include "views/ViewsModule.h"

TQelModules::TQelModules() : registration_(ShellServices().Modules, this) {}

std::unique_ptr<IShellModule> TQelModules::MakeGateway(TFrmMain& main, TMainState& state)
{
    return std::make_unique<TGatewayWiring>(main, state);
}

std::unique_ptr<IShellModule> TQelModules::MakeMarketData(TFrmMain&, TMainState& state)
{
    // The flag is read through the reference at each call, so later logins are seen; state must
    // outlive the module.
    return std::make_unique<TMarketDataModule>(state.ExeDir, [&state] { return state.Logined; });
}

std::unique_ptr<IShellModule> TQelModules::MakeQuickTrade(TFrmMain& main, TMainState& state)
{
    // The save callback keeps a reference to main, which must therefore outlive the module.
    return std::make_unique<TQuickTradeWiring>(
        std::make_unique<TQuickTradeModule>(state, [&main] { main.SaveiniQEL(); }), &main);
}

std::unique_ptr<IViewsModule> TQelModules::MakeViews(TFrmMain&, TMainState& state)
{
    return std::make_unique<TAppViewsModule>(state);
}
