#pragma once
// What the main window asks of the communication forms (MainServices.h),
// answered by the gateway link, its order worker, its zip download and the
// base-file loader that start-up made. Main thread.
#include "MainServices.h"

class TNewLoadFile;
class TOrderWorker;
class TZipDownload;
class TfrmComu;

class TGatewayComuServices : public IComuServices {
public:
    TGatewayComuServices(TfrmComu& comu, TOrderWorker& worker, TZipDownload& zip, TNewLoadFile& loader)
        : comu_(comu), worker_(worker), zip_(zip), loader_(loader) {}

    bool Login077Config() const override;
    bool ProcOdrsThreadAssigned() const override;
    void CreateProcOdrsThread() override;
    int OdrSeqNoCount() const override;
    void GetNewOdrSeqNo() override;
    void ResetFileReceive() override;
    void GoReloadP08() override;
    void CreateExeLogin01() override;
    QString ProxyAddress() const override;
    // The report streams come with their own work; until then none is connected.
    bool SktAckMatActive() const override { return false; }
    bool SktAckMatFtrActive() const override { return false; }
    bool SktAckMatExFtrActive() const override { return false; }
    void AddProxyQ(const QByteArray& frame) override;
    void ProcOdr9900Manual(const QByteArray& line) override;

private:
    TfrmComu& comu_;
    TOrderWorker& worker_;
    TZipDownload& zip_;
    TNewLoadFile& loader_;
};
