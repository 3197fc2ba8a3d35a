/*
 * Builds the quick-trade settings model from the main window's configuration objects and keeps it
 * for the module's lifetime.
 */
#include "quicktrade/QuickTradeModule.h"

#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "shell/mainwindow/MainState.h"

TQuickTradeModule::TQuickTradeModule(TMainState& state, std::function<void()> saveFiles)
    : settings_(
        std::make_unique<TdlgQuickTradeSettings>(*state.iniConfig, *state.iniQEL, state.ExeDir, std::move(saveFiles)))
{
}

// Defined here, where the settings type is complete, as unique_ptr needs that to delete it.
TQuickTradeModule::~TQuickTradeModule() = default;
