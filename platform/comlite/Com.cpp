/*
 * Implements id comparison, the library's use count, the general class factory and the creation of
 * objects from registered libraries. CreateObject looks the class up in the registry, loads its
 * library, gets a factory from the library's export and has it make the object; the factory is
 * then released and the caller keeps the object's interface. The use count rises with living
 * factories, server locks and whatever else holds a RefCount.
 */
#include "platform/comlite/Com.h"

#include <dlfcn.h>

#include <cctype>
#include <cstring>

#include "platform/comlite/ComliteRegistry.h"

namespace comlite {

namespace {

std::atomic<long> g_moduleCount{0};

// The id without its braces.
std::pair<const char*, size_t> Bare(const char* id)
{
    size_t n = std::strlen(id);
    if (n >= 2 && id[0] == '{' && id[n - 1] == '}') return {id + 1, n - 2};
    return {id, n};
}

} // namespace

// Null matches nothing, not even null. "{ab}" and "AB" are the same id; a brace on one side only
// counts as a character.
bool SameId(const char* a, const char* b)
{
    if (!a || !b) return false;
    const auto [pa, na] = Bare(a);
    const auto [pb, nb] = Bare(b);
    if (na != nb) return false;
    for (size_t i = 0; i < na; ++i)
        if (std::toupper(static_cast<unsigned char>(pa[i])) != std::toupper(static_cast<unsigned char>(pb[i])))
            return false;
    return true;
}

void ModuleAddRef() { ++g_moduleCount; }
void ModuleRelease() { --g_moduleCount; }
bool ModuleInUse() { return g_moduleCount > 0; }

HResult ClassFactory::QueryInterface(const char* iid, void** out)
{
    if (!out) return kEPointer;
    if (SameId(iid, kIidUnknown) || SameId(iid, kIidClassFactory)) {
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return kSOk;
    }
    *out = nullptr;
    return kENoInterface;
}

uint32_t ClassFactory::Release()
{
    // The count is kept in a local because the object is gone after the delete, which also lowers
    // the module count through m_refs.
    const uint32_t n = m_refs.Drop();
    if (n == 0) delete this;
    return n;
}

HResult ClassFactory::CreateInstance(const char* iid, void** out)
{
    if (!out) return kEPointer;
    *out = nullptr;
    IUnknown* object = m_create(m_context);
    if (!object) return kEOutOfMemory;
    const HResult hr = object->QueryInterface(iid, out);
    // Gives up the reference that came from m_create: after a successful query the caller's own
    // remains, after a failed one nothing here holds the object.
    object->Release();
    return hr;
}

HResult ClassFactory::LockServer(bool lock)
{
    if (lock) ModuleAddRef();
    else ModuleRelease();
    return kSOk;
}

HResult CreateObject(const std::string& progIdOrClsId, const char* iid, void** out, std::string* why)
{
    auto fail = [why](HResult hr, const std::string& text) {
        if (why) *why = text;
        return hr;
    };
    if (!out) return fail(kEPointer, "no place for the object");
    *out = nullptr;
    ClassEntry cls;
    if (!FindClass(progIdOrClsId, cls)) return fail(kClassNotRegistered, progIdOrClsId + " is not registered");
    // The library stays loaded: objects and their hosts may keep pointers
    // into it for the life of the process.
    void* library = dlopen(cls.Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* e = dlerror();
        return fail(kLibraryNotLoaded, "cannot load " + cls.Path + ": " + (e ? e : "unknown error"));
    }
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(library, "DllGetClassObject"));
    if (!getClassObject) return fail(kLibraryNotLoaded, cls.Path + " has no DllGetClassObject");
    IClassFactory* factory = nullptr;
    HResult hr = getClassObject(cls.ClsId.c_str(), kIidClassFactory, reinterpret_cast<void**>(&factory));
    // A success code without a factory is still a failure and becomes kClassNotAvailable.
    if (Failed(hr) || !factory) return fail(Failed(hr) ? hr : kClassNotAvailable, cls.Path + " serves no " + cls.ClsId);
    hr = factory->CreateInstance(iid, out);
    factory->Release();
    if (Failed(hr)) return fail(hr, "the factory of " + cls.ClsId + " made no object");
    return kSOk;
}

} // namespace comlite
