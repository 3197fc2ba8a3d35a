/*
 * Creates the login registry on first call, its four pointers null.
 */
#include "shell/LoginServices.h"

TLoginServices& LoginServices()
{
    static TLoginServices services;
    return services;
}
