// The bus client class: hot-standby groups, the service directory and the
// version and usage reports. This client joins no group, registers no
// service and counts no usage yet, so what servers send for them is taken
// off the queue here and nothing is sent back.
#include <chrono>

#include "vynObj.h"

using namespace vynobj;

void SVYNObjAPI::SetConnectOKTimeForGroup()
{
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    st_->connectTime = uint32_t(now / 1000);
    st_->connectMs = uint16_t(now % 1000);
}

void SVYNObjAPI::CheckSendVersionInfoCount() {}

void SVYNObjAPI::CheckSendGroupStatus() {}

int SVYNObjAPI::HandleDirectoryTraffic(uint16_t, const char*, const uint8_t*, int)
{
    return vynapi::kOk;
}

void SVYNObjAPI::OpenSendVersionInfoCount(const uint8_t*, int) {}

void SVYNObjAPI::ParseFunctionAnalyzeRequest(const uint8_t*, int) {}

void SVYNObjAPI::UpdateGroupStatusTable(const uint8_t*, int) {}

void SVYNObjAPI::LeaveGroup() {}

void SVYNObjAPI::SendFunctionAnalyzeInfo() {}

void SVYNObjAPI::SendServiceClose() {}
