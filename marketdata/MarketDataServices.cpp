/*
 * Holds the one shared set of slots, made on the first call.
 */
#include "marketdata/MarketDataServices.h"

TMarketDataServices& MarketDataServices()
{
    static TMarketDataServices services;
    return services;
}
