#include "app/QelModules.h"
#include "app/GatewayWiring.h"

TQelModules::TQelModules() : previous_(MainServices().Modules) { MainServices().Modules = this; }

TQelModules::~TQelModules()
{
    if (MainServices().Modules == this) MainServices().Modules = previous_;
}

std::unique_ptr<IShellModule> TQelModules::MakeGateway(TFrmMain& main, TMainState& state)
{
    return std::make_unique<TGatewayWiring>(main, state);
}
