#pragma once
// The order worker's certificate step: the e-key table's verification
// queue, one signed text at a time started on the main thread and verified
// by the certificate server off it; the next waits for its answer. Every other queue goes to the steps before (others,
// may be nullptr).
#include "gateway/orders/ProcOdrsThread.h"
#include "shell/certs/FormEKey.h"

class TCertWorkSteps : public IOdrWorkSteps {
public:
    explicit TCertWorkSteps(IOdrWorkSteps* others) : others_(others) {}
    void ProcOdr9000(const QByteArray& f) override { if (others_) others_->ProcOdr9000(f); }
    void ProcOdr9001(const QByteArray& f) override { if (others_) others_->ProcOdr9001(f); }
    void ProcOdr9900(const QByteArray& f) override { if (others_) others_->ProcOdr9900(f); }
    void ProcOdr9901(const QByteArray& f) override { if (others_) others_->ProcOdr9901(f); }
    void ProcOdr9500(const QByteArray& f) override { if (others_) others_->ProcOdr9500(f); }
    void ProcOdr9501(const QByteArray& f) override { if (others_) others_->ProcOdr9501(f); }
    void ProcOdr9800(const QByteArray& f) override { if (others_) others_->ProcOdr9800(f); }
    void ProcOdr9801(const QByteArray& f) override { if (others_) others_->ProcOdr9801(f); }
    bool RetryOdr9801(const QByteArray& f) override { return others_ && others_->RetryOdr9801(f); }
    bool RetryOdr9501(const QByteArray& f) override { return others_ && others_->RetryOdr9501(f); }
    bool CAPending() const override
    {
        return (frmEKey() && frmEKey()->CAReady()) || (others_ && others_->CAPending());
    }
    void ProcessCA() override
    {
        if (frmEKey() && frmEKey()->ProcessFirstCA()) return;
        if (others_) others_->ProcessCA();
    }
    bool AcksPending() const override { return others_ && others_->AcksPending(); }
    void ProcAck() override
    {
        if (others_) others_->ProcAck();
    }

private:
    IOdrWorkSteps* others_;
};
