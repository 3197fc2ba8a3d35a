// A stand-in control library for the registration tests: a version stamp and
// the two registration entry points over the control registry. Built once
// per identity (TESTCTL_LIBID, TESTCTL_CLSID, TESTCTL_PROGID, TESTCTL_VERSION).
#include <cstdint>

#include "platform/comlite/ComliteRegistry.h"
#include "platform/comlite/VersionStamp.h"

COMLITE_VERSION_STAMP(TESTCTL_VERSION)

namespace {
const comlite::ServerClass kClasses[] = {{TESTCTL_CLSID, TESTCTL_PROGID, "Test Control"}};
const comlite::Server kServer{TESTCTL_LIBID, "1.0", kClasses, 1};
} // namespace

extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer()
{
    return comlite::RegisterServer(kServer, reinterpret_cast<const void*>(&DllRegisterServer));
}

extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer()
{
    return comlite::UnregisterServer(kServer);
}
