#include "shell/orders/OdrTransport.h"

#include "common/Sinks.h"

namespace {
IOdrTransport* g_transport = nullptr;
} // namespace

const QString kNoOdrSeqNoText = QStringLiteral("無法取得系統交易編號，請洽系統管理人員");

void SetOdrTransport(IOdrTransport* transport) { g_transport = transport; }
IOdrTransport* OdrTransport() { return g_transport; }

QString GetNextOdrSeqNo()
{
    if (g_transport) return g_transport->GetNextOdrSeqNo();
    QelLog(kNoOdrSeqNoText);
    AddErr(kNoOdrSeqNoText);
    return {};
}

void RunSendStep(TOdrSendStep step)
{
    if (g_transport) g_transport->RunSendStep(step);
}

void StartGwOrderWatch()
{
    if (g_transport) g_transport->StartGwOrderWatch();
}
