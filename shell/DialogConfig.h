#pragma once
// The settings dialog: order-entry preferences over [Config] of the user settings.
// Start-up creates it; what it shows and does comes with its own work.
#include "FormBase.h"

class TdlgConfig;
inline TdlgConfig* dlgConfig = nullptr;

class TdlgConfig : public T_FrmBase {
public:
    explicit TdlgConfig(QWidget* owner = nullptr) : T_FrmBase(owner) {}
    ~TdlgConfig() override
    {
        if (dlgConfig == this) dlgConfig = nullptr;
    }
};
