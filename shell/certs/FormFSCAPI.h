#pragma once
// The hidden host of the broker's signing control (control mode). It is made
// after login when the certificate switch and control mode are on; until
// then frmFSCAPI is null and no control call is made.
#include "common/InstanceSlot.h"
#include <QObject>
#include <QString>
#include "platform/signctl/FSCAPICtl.h"

class TfrmFSCAPI;

QEL_INSTANCE_SLOT("shell", TfrmFSCAPI, frmFSCAPI)

class TfrmFSCAPI : public QObject {
public:
    explicit TfrmFSCAPI(QObject* owner = nullptr) : QObject(owner) {}
    ~TfrmFSCAPI() override { instanceSlot_.Reset(); }

    // The words for a code of the control (and of a control-mode reply).
    static QString GetErrorMessage(int ErrCode);

    signctl::FSCAPICtl FSCAPI;

private:
    // Holds frmFSCAPI() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmFSCAPISlot(), this)};
};
