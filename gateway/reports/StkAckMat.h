#pragma once
// Stock report records: acknowledgements accept or fail this program's
// orders, create orders placed elsewhere and record quantity changes; fills
// go to their accepted orders, or wait in NoOdrMats until the order's
// acknowledgement comes. Main thread.
#include <QByteArray>
#include <QByteArrayList>

#include "gateway/xml/FormComuXml.h"
#include "gateway/orders/ProcOdrsThread.h"

class TStkAckMat {
public:
    // aMsg: STX + record + ETX in the code page (fixed width) or the whole
    // "ack" frame (XML).
    void ProcOdr9800(const QByteArray& aMsg);
    // True when the fill belongs to an accepted order (applied now or already
    // there). Retry: an entry of NoOdrMats, not parked again.
    bool ProcOdr9801(const QByteArray& aMsg, bool Retry);
    void ProcOdr9500(const QByteArray& aMsg);
    bool ProcOdr9501(const QByteArray& aMsg, bool Retry);
    // Applies the parked fills whose orders are accepted now, newest first.
    void RetryNoOdrMats();

    // Fills that came before their order's acknowledgement.
    QByteArrayList NoOdrMats;
};
// The program's handlers (the order-reply handlers retry NoOdrMats too).
TStkAckMat& StkAckMat();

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
