/*
 * Creates the shell's registry on first call, its Prompts given MessageBoxes().
 */
#include "shell/ShellServices.h"

#include "shell/mainwindow/Prompts.h"

TShellServices::TShellServices() : Prompts("shell", "Prompts", &MessageBoxes()) {}

TShellServices& ShellServices()
{
    static TShellServices services;
    return services;
}
