/*
 * Holds the single registration record, whose pointers start out null.
 */
#include "gateway/ComuXmlServices.h"

TComuXmlServices& ComuXmlServices()
{
    static TComuXmlServices services;
    return services;
}
