#include "GatewayComuServices.h"

#include "FormComu.h"
#include "FtrAckMat.h"
#include "NewLoadFile.h"
#include "ProcOdrsThread.h"
#include "SessionGlobals.h"
#include "ZipDownload.h"

bool TGatewayComuServices::Login077Config() const { return ConfigLoaded; }

bool TGatewayComuServices::ProcOdrsThreadAssigned() const { return worker_.Thread() != nullptr; }

// The worker's wake creates it when missing.
void TGatewayComuServices::CreateProcOdrsThread() { worker_.ChkPThread(); }

int TGatewayComuServices::OdrSeqNoCount() const { return int(comu_.OdrSeqNoList.size()); }

void TGatewayComuServices::GetNewOdrSeqNo() { comu_.GetNewOdrSeqNo(); }

void TGatewayComuServices::ResetFileReceive()
{
    zip_.filercvlen = 0;
    zip_.rcvheader = false;
    zip_.header.clear();
    zip_.zipcnt = 0;
}

void TGatewayComuServices::GoReloadP08() { loader_.GoReloadP08(); }

void TGatewayComuServices::CreateExeLogin01() { comu_.CreateExeLogin01(); }

QString TGatewayComuServices::ProxyAddress() const
{
    const TSocketTarget& t = comu_.SktProxy.Target;
    return t.Address.isEmpty() ? t.Host : t.Address;
}

void TGatewayComuServices::AddProxyQ(const QByteArray& frame) { comu_.ProxyQ.append(frame); }

// Straight through the handler, the mark taken off as the order worker
// does: the worker's queues only carry what the link received.
void TGatewayComuServices::ProcOdr9900Manual(const QByteArray& line)
{
    ProcOdr9900(line.startsWith('O') ? line.mid(1) : line);
}
