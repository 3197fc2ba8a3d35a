/*
 * Creates the main window's registry on first call, six pointers null.
 */
#include "shell/MainServices.h"

TMainServices& MainServices()
{
    static TMainServices services;
    return services;
}
