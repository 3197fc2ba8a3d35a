#pragma once
// The hidden system form: the handler of unexpected failures and the e-key table.
// Start-up creates it; what it does comes with its own work.
#include <QObject>

class TFrmSys;
inline TFrmSys* FrmSys = nullptr;

class TFrmSys : public QObject {
public:
    explicit TFrmSys(QObject* owner = nullptr) : QObject(owner) {}
    ~TFrmSys() override
    {
        if (FrmSys == this) FrmSys = nullptr;
    }
};
