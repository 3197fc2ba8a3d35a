#pragma once
// The hidden host of the second broker's signing objects, one per loaded certificate.
// Start-up creates it; what it does comes with its own work.
#include <QObject>

class TfrmDWQFSCAPI;
inline TfrmDWQFSCAPI* frmDWQFSCAPI = nullptr;

class TfrmDWQFSCAPI : public QObject {
public:
    explicit TfrmDWQFSCAPI(QObject* owner = nullptr) : QObject(owner) {}
    ~TfrmDWQFSCAPI() override
    {
        if (frmDWQFSCAPI == this) frmDWQFSCAPI = nullptr;
    }
};
