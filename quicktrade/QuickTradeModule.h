#pragma once
// Quick trade as the program adds it to the main window: the settings model
// dlgQuickTradeSettings, made where the start-up makes its objects before
// login. Lives as long as the main window. Main thread.
#include <functional>
#include <memory>
#include "shell/ShellServices.h"

class TdlgQuickTradeSettings;

class TQuickTradeModule : public IShellModule {
public:
    // saveFiles writes the settings files to disk (the main window's SaveiniQEL).
    TQuickTradeModule(TMainState& state, std::function<void()> saveFiles);
    ~TQuickTradeModule() override;
    TQuickTradeModule(const TQuickTradeModule&) = delete;
    TQuickTradeModule& operator=(const TQuickTradeModule&) = delete;

    TdlgQuickTradeSettings& Settings() const { return *settings_; }

private:
    std::unique_ptr<TdlgQuickTradeSettings> settings_;
};
