#pragma once
// What the foreign-account reply asks of the views, handed to the foreign
// positions window as the program's registration will: the account it
// shows and its rebuild. The rest answers nothing.
#include "gateway/GatewayServices.h"
#include "views/positions/FormXExHolds.h"

class TExHoldsQueryViews : public IAcctQueryViews {
public:
    TXAcc* XHoldsAcc() const override { return nullptr; }
    void ClearXHolds() override {}
    void ReloadGridXHolds(const QStringList&) override {}
    void AddXPL(const QString&) override {}
    TXAcc* XExHoldsAcc() const override { return frmXExHolds() ? frmXExHolds()->XExHoldsAcc() : nullptr; }
    void ReloadGridXExHolds() override
    {
        ++reloads;
        if (frmXExHolds()) frmXExHolds()->ReloadGridXExHolds();
    }
    void UpdateExXPL(TXAcc*) override {}
    void SubscribeStk(TStk*, const QString&) override {}
    bool FtrAve() const override { return false; }
    bool G233Confirm() const override { return false; }
    void AddErrKind(const QString&, const QString&) override {}

    int reloads = 0;
};
