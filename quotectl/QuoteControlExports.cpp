// The four exports of a control library, built into each of them over the
// library's own server and control class.
#include "platform/comlite/ComliteRegistry.h"
#include "quotectl/QuoteControlObject.h"

extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer()
{
    return comlite::RegisterServer(ThisControlServer(), reinterpret_cast<const void*>(&DllRegisterServer));
}

extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer()
{
    return comlite::UnregisterServer(ThisControlServer());
}

extern "C" __attribute__((visibility("default"))) int32_t DllGetClassObject(const char* clsId, const char* iid,
                                                                            void** out)
{
    return GetQuoteControlClassObject(ThisControlClass(), clsId, iid, out);
}

extern "C" __attribute__((visibility("default"))) int32_t DllCanUnloadNow()
{
    return comlite::ModuleInUse() ? comlite::kSFalse : comlite::kSOk;
}
