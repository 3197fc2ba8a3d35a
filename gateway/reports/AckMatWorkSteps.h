#pragma once
// The order worker's steps for the report queues: each record to its
// handler, stock records to StkAckMat(), futures and foreign-futures records
// to the handlers registered as IFtrAckMatHandlers. Main thread.
#include <QByteArray>

#include "gateway/xml/FormComuXml.h"
#include "gateway/orders/ProcOdrsThread.h"

// What the order worker applies of the report queues. A record that raises
// is logged with its bytes and listed once; the next one goes on. The
// certificate queue and the second futures gateway's acknowledgements stay
// with whatever handled them before (others, may be nullptr).
class TAckMatWorkSteps : public IOdrWorkSteps {
public:
    explicit TAckMatWorkSteps(IOdrWorkSteps* others = nullptr) : others_(others) {}
    void ProcOdr9000(const QByteArray& frame) override;
    void ProcOdr9001(const QByteArray& frame) override;
    void ProcOdr9900(const QByteArray& frame) override;
    void ProcOdr9901(const QByteArray& frame) override;
    void ProcOdr9500(const QByteArray& frame) override;
    void ProcOdr9501(const QByteArray& frame) override;
    void ProcOdr9800(const QByteArray& frame) override;
    void ProcOdr9801(const QByteArray& frame) override;
    // An order reply accepted an order: a parked fill tried again.
    bool RetryOdr9801(const QByteArray& frame) override;
    bool RetryOdr9501(const QByteArray& frame) override;
    bool CAPending() const override { return others_ && others_->CAPending(); }
    void ProcessCA() override
    {
        if (others_) others_->ProcessCA();
    }
    // The XML futures gateway's report frames first, then whatever else.
    bool AcksPending() const override
    {
        return (frmComuXml() && frmComuXml()->AcksPending()) || (others_ && others_->AcksPending());
    }
    void ProcAck() override
    {
        if (frmComuXml() && frmComuXml()->AcksPending()) frmComuXml()->ProcAck();
        else if (others_) others_->ProcAck();
    }

private:
    IOdrWorkSteps* others_;
};
