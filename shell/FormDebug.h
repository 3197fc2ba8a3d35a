#pragma once
// The developer window: test actions and a copy of the program log.
// Start-up creates it; what it shows and does comes with its own work.
#include "FormBase.h"

class TfrmDebug;
inline TfrmDebug* frmDebug = nullptr;

class TfrmDebug : public T_FrmBase {
public:
    explicit TfrmDebug(QWidget* owner = nullptr) : T_FrmBase(owner) {}
    ~TfrmDebug() override
    {
        if (frmDebug == this) frmDebug = nullptr;
    }
};
