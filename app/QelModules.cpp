#include "app/QelModules.h"
#include "app/GatewayWiring.h"

TQelModules::TQelModules() : registration_(ShellServices().Modules, this) {}

std::unique_ptr<IShellModule> TQelModules::MakeGateway(TFrmMain& main, TMainState& state)
{
    return std::make_unique<TGatewayWiring>(main, state);
}
