#pragma once
// The conditional-order test window.
// Start-up creates it; what it shows and does comes with its own work.
#include "FormBase.h"

class TfrmSmartTouch;
inline TfrmSmartTouch* frmSmartTouch = nullptr;

class TfrmSmartTouch : public T_FrmBase {
public:
    explicit TfrmSmartTouch(QWidget* owner = nullptr) : T_FrmBase(owner) {}
    ~TfrmSmartTouch() override
    {
        if (frmSmartTouch == this) frmSmartTouch = nullptr;
    }
};
