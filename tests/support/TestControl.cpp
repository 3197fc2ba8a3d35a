// A stand-in control library for the registration tests: a version stamp and
// the two registration entry points over the control registry. Built once
// per identity (TESTCTL_LIBID, TESTCTL_CLSID, TESTCTL_PROGID, TESTCTL_VERSION).
// Its class makes a small object with one member, so creation by ProgID can
// be tried without a feed.
#include <cstdint>

#include "platform/comlite/ComliteRegistry.h"
#include "platform/comlite/Com.h"
#include "platform/comlite/Dispatch.h"
#include "platform/comlite/VersionStamp.h"

COMLITE_VERSION_STAMP(TESTCTL_VERSION)

namespace {
const comlite::ServerClass kClasses[] = {{TESTCTL_CLSID, TESTCTL_PROGID, "Test Control", "Apartment", 131217}};
const comlite::Server kServer{TESTCTL_LIBID, "1.0", kClasses, 1};

// Member 1, "Version" (): the library's version as a string.
class TestObject final : public comlite::IDispatch {
public:
    comlite::HResult QueryInterface(const char* iid, void** out) override
    {
        if (!out) return comlite::kEPointer;
        *out = nullptr;
        if (!comlite::SameId(iid, comlite::kIidUnknown) && !comlite::SameId(iid, comlite::kIidDispatch))
            return comlite::kENoInterface;
        *out = static_cast<comlite::IDispatch*>(this);
        AddRef();
        return comlite::kSOk;
    }
    uint32_t AddRef() override { return m_refs.Add(); }
    uint32_t Release() override
    {
        const uint32_t n = m_refs.Drop();
        if (n == 0) delete this;
        return n;
    }
    comlite::HResult GetIDsOfNames(const char* const* names, uint32_t count, int32_t* ids) override
    {
        return Table().GetIDsOfNames(names, count, ids);
    }
    comlite::HResult Invoke(int32_t id, comlite::Variant* args, uint32_t count, comlite::Variant* result) override
    {
        return Table().Invoke(this, id, args, count, result);
    }

private:
    static const comlite::DispTable& Table()
    {
        static const comlite::DispTable table(
            {{1, "Version", {}, [](void*, comlite::Variant* const*, comlite::Variant& r) {
                  r = comlite::Variant::String(TESTCTL_VERSION);
              }}});
        return table;
    }
    comlite::RefCount m_refs;
};
} // namespace

extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer()
{
    return comlite::RegisterServer(kServer, reinterpret_cast<const void*>(&DllRegisterServer));
}

extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer()
{
    return comlite::UnregisterServer(kServer);
}

extern "C" __attribute__((visibility("default"))) int32_t DllGetClassObject(const char* clsId, const char* iid,
                                                                            void** out)
{
    if (!out) return comlite::kEPointer;
    *out = nullptr;
    if (!comlite::SameId(clsId, TESTCTL_CLSID)) return comlite::kClassNotAvailable;
    auto* factory = new comlite::ClassFactory([](const void*) -> comlite::IUnknown* { return new TestObject; });
    const comlite::HResult hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

extern "C" __attribute__((visibility("default"))) int32_t DllCanUnloadNow()
{
    return comlite::ModuleInUse() ? comlite::kSFalse : comlite::kSOk;
}
