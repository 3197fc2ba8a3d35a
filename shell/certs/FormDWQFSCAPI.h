#pragma once
// The hidden host of the second broker's signing object. Start-up makes one;
// every certificate of second-broker mode makes its own and keeps it, since
// the object holds the certificate it selected.
#include <QObject>
#include "platform/signctl/DWQCapi.h"

class TfrmDWQFSCAPI;
inline TfrmDWQFSCAPI* frmDWQFSCAPI = nullptr;

class TfrmDWQFSCAPI : public QObject {
public:
    explicit TfrmDWQFSCAPI(QObject* owner = nullptr) : QObject(owner) {}
    ~TfrmDWQFSCAPI() override
    {
        if (frmDWQFSCAPI == this) frmDWQFSCAPI = nullptr;
    }

    signctl::DWQCapi DWQCapi1;
};
