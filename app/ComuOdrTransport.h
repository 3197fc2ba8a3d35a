#pragma once
// The order transport as the rest of QEL reaches it: the order hub's
// transport (sequence numbers, the send timers of frmComu, the order
// worker), the main window's side of the communication form, the send
// checks of new derivative orders and the repricing of stock orders. Registered by the gateway wiring for the life of frmComu;
// main thread.
#include <functional>
#include <vector>

#include "gateway/GatewayServices.h"
#include "shell/certs/EKeyLogin.h"
#include "shell/ShellServices.h"
#include "shell/orders/OdrTransport.h"

class TfrmComu;
class TNewLoadFile;
class TOrderWorker;
class TZipDownload;

class TComuOdrTransport : public IOdrTransport,
                          public IComuServices,
                          public IXOdrSendChecks,
                          public IStkReprice,
                          public IEKeyLogin {
public:
    TComuOdrTransport(TfrmComu& comu, TOrderWorker& worker);
    TComuOdrTransport(const TComuOdrTransport&) = delete;
    TComuOdrTransport& operator=(const TComuOdrTransport&) = delete;

    // Registers in the slots nobody holds (a test's doubles stay);
    // Unregister ends only what this registered.
    void Register();
    void Unregister();
    // In proxy mode the new-order timers of stocks and futures run from the start.
    void StartSendTimers();
    // Whether a category's report stream is connected (the streams live
    // beside the transport).
    void SetAckMatConnected(std::function<bool(TTradeCategory)> connected) { ackMatConnected_ = std::move(connected); }
    // What a scheduled reload resets and runs: the zip download's receive
    // state and the base-file loader (either may be null).
    void SetFileLoaders(TZipDownload* zip, TNewLoadFile* loader)
    {
        zip_ = zip;
        loader_ = loader;
    }

    // IOdrTransport
    QString GetNextOdrSeqNo() override;
    void RunSendStep(TOdrSendStep step) override;
    void StartGwOrderWatch() override;
    bool EnFtrNoKey() const override;
    bool AckMatConnected(TTradeCategory c) const override;
    bool OdrsApplied() const override;
    void ChkPThread() override;
    int QueuedReports() const override;

    // IComuServices
    bool Login077Config() const override;
    bool ProcOdrsThreadAssigned() const override;
    void CreateProcOdrsThread() override;
    int OdrSeqNoCount() const override;
    void GetNewOdrSeqNo() override;
    void ResetFileReceive() override;
    void GoReloadP08() override;
    void CreateExeLogin01() override;
    QString ProxyAddress() const override;
    bool SktAckMatActive() const override;
    bool SktAckMatFtrActive() const override;
    bool SktAckMatExFtrActive() const override;
    void AddProxyQ(const QByteArray& frame) override;
    void ProcOdr9900Manual(const QByteArray& line) override;

    // IXOdrSendChecks: the order entry's answers; without one, every account may go.
    bool ParentAccount(const TAccObj* acc) const override;
    bool NoOrderRight() const override;
    bool CertRequired() const override;
    bool HookRefuses(const TAccObj* acc) const override;
    void NewCAOdr(TAccObj* acc, const QString& caText) override;

    // IStkReprice
    void SendRepricedOdr(const TOdr& odr, int qty) override;

    // IEKeyLogin: the e-key table's accounts go through the session's 001 timer.
    TAccObjList& AccObjList() override;
    void EnableAutoQry001() override;
    void ClearF001Acc() override;

private:
    TfrmComu& comu_;
    TOrderWorker& worker_;
    // Empty ones where a test's double held the slot first.
    std::vector<TRegistration> registrations_;
    std::function<bool(TTradeCategory)> ackMatConnected_;
    TZipDownload* zip_ = nullptr;
    TNewLoadFile* loader_ = nullptr;
};
