#pragma once
// The journal-loading window shown while the day's reports are replayed after login.
// Start-up creates it; what it shows and does comes with its own work.
#include "FormBase.h"

class TfrmAckMatInit;
inline TfrmAckMatInit* frmAckMatInit = nullptr;

class TfrmAckMatInit : public T_FrmBase {
public:
    explicit TfrmAckMatInit(QWidget* owner = nullptr) : T_FrmBase(owner) {}
    ~TfrmAckMatInit() override
    {
        if (frmAckMatInit == this) frmAckMatInit = nullptr;
    }
};
