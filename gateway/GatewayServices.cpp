/*
 * Builds the shared set of gateway slots on first call.
 */
#include "gateway/GatewayServices.h"

TGatewayServices& GatewayServices()
{
    static TGatewayServices services;
    return services;
}
