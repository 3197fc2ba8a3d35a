#pragma once
// The hidden host of the second broker's signing object. Start-up makes one;
// every certificate of second-broker mode makes its own and keeps it, since
// the object holds the certificate it selected.
#include "common/InstanceSlot.h"
#include <QObject>
#include "platform/signctl/DWQCapi.h"

class TfrmDWQFSCAPI;

QEL_INSTANCE_SLOT("shell", TfrmDWQFSCAPI, frmDWQFSCAPI)

class TfrmDWQFSCAPI : public QObject {
public:
    explicit TfrmDWQFSCAPI(QObject* owner = nullptr) : QObject(owner) {}
    ~TfrmDWQFSCAPI() override { instanceSlot_.Reset(); }

    signctl::DWQCapi DWQCapi1;

private:
    // Holds frmDWQFSCAPI() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmDWQFSCAPISlot(), this)};
};
