/*
 * Looks the registered transport up afresh on each call and forwards to it, so callers need no
 * null check of their own.
 */
#include "shell/orders/OdrTransport.h"

#include "common/Sinks.h"
#include "shell/ShellServices.h"

const QString kNoOdrSeqNoText = QStringLiteral("無法取得系統交易編號，請洽系統管理人員");

IOdrTransport* OdrTransport() { return ShellServices().OdrTransport.Get(); }

QString GetNextOdrSeqNo()
{
    if (IOdrTransport* t = OdrTransport()) return t->GetNextOdrSeqNo();
    // Without a transport the reason is both logged and listed here.
    QelLog(kNoOdrSeqNoText);
    AddErr(kNoOdrSeqNoText);
    return {};
}

void RunSendStep(TOdrSendStep step)
{
    if (IOdrTransport* t = OdrTransport()) t->RunSendStep(step);
}

void StartGwOrderWatch()
{
    if (IOdrTransport* t = OdrTransport()) t->StartGwOrderWatch();
}
