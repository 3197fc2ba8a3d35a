#pragma once
// The object model that the controls and their hosts share: counted
// interfaces found by id, automation values, calls by dispatch id, events
// through a connection point, and class factories. Plain C++ without Qt, as
// the controls carry it inside their own libraries. Ids are GUID texts (see
// SameId); strings in values are UTF-8.
#include <atomic>
#include <cstdint>
#include <string>

namespace comlite {

using HResult = int32_t;

constexpr HResult kSOk = 0;
constexpr HResult kSFalse = 1;
constexpr HResult kENoInterface = int32_t(0x80004002u);
constexpr HResult kEPointer = int32_t(0x80004003u);
constexpr HResult kEFail = int32_t(0x80004005u);
constexpr HResult kEOutOfMemory = int32_t(0x8007000Eu);
constexpr HResult kEInvalidArg = int32_t(0x80070057u);
constexpr HResult kClassNotAvailable = int32_t(0x80040111u);
constexpr HResult kClassNotRegistered = int32_t(0x80040154u);
constexpr HResult kLibraryNotLoaded = int32_t(0x800401F8u);
constexpr HResult kDispMemberNotFound = int32_t(0x80020003u);
constexpr HResult kDispTypeMismatch = int32_t(0x80020005u);
constexpr HResult kDispUnknownName = int32_t(0x80020006u);
constexpr HResult kDispBadParamCount = int32_t(0x8002000Eu);
constexpr HResult kConnectNoConnection = int32_t(0x80040200u);
constexpr HResult kConnectCannotConnect = int32_t(0x80040202u);

constexpr bool Failed(HResult hr) { return hr < 0; }

// Interface ids.
inline constexpr const char* kIidUnknown = "{4FC8DBBC-B90B-4F87-8DA6-F141589EC485}";
inline constexpr const char* kIidDispatch = "{E1FA0FD8-06AC-4482-9898-78C0B1F870F0}";
inline constexpr const char* kIidClassFactory = "{FFCE2EB3-57A2-42A3-BF45-4DD009B84738}";
inline constexpr const char* kIidConnectionPointContainer = "{1BEF685A-25FD-4562-B3F6-ADCA87FCF729}";
inline constexpr const char* kIidConnectionPoint = "{FAC2B099-41EA-4A46-B5A9-4BA3D7F28D0C}";
inline constexpr const char* kIidWindowPump = "{C774DD54-64BD-474E-A29F-D223F26D9C9B}";
inline constexpr const char* kIidViewObject = "{0B6D6C43-2F0E-4F0C-9E55-6A1D3C8B7A21}";
inline constexpr const char* kIidSpecifyPropertyPages = "{5E3B9A0C-71D4-4C2B-A8F6-93E1B27C4D58}";
inline constexpr const char* kIidPropertyPage = "{A4C81F27-3B65-4E9D-B0A2-6F7D15E83C94}";

// Two GUID texts name the same id: letter case and braces do not count.
bool SameId(const char* a, const char* b);

// ---- Values ------------------------------------------------------------------

enum class VarType : uint16_t {
    kEmpty = 0,
    kI2 = 2,
    kI4 = 3,
    kR4 = 4,
    kR8 = 5,
    kString = 8,
    kUI1 = 17,
    kByRef = 0x4000, // with one of the above: a pointer the callee writes through
};
constexpr VarType operator|(VarType a, VarType b) { return VarType(uint16_t(a) | uint16_t(b)); }
constexpr VarType RefOf(VarType t) { return t | VarType::kByRef; }

// One automation value. A by-reference value points at the caller's
// variable: int16_t, int32_t, uint8_t, float, double or std::string.
struct Variant {
    VarType type = VarType::kEmpty;
    union {
        int16_t i2;
        int32_t i4;
        uint8_t ui1;
        float r4;
        double r8;
        void* ref;
    } v{};
    std::string text; // kString

    static Variant I2(int16_t x)
    {
        Variant r;
        r.type = VarType::kI2;
        r.v.i2 = x;
        return r;
    }
    static Variant I4(int32_t x)
    {
        Variant r;
        r.type = VarType::kI4;
        r.v.i4 = x;
        return r;
    }
    static Variant UI1(uint8_t x)
    {
        Variant r;
        r.type = VarType::kUI1;
        r.v.ui1 = x;
        return r;
    }
    static Variant R4(float x)
    {
        Variant r;
        r.type = VarType::kR4;
        r.v.r4 = x;
        return r;
    }
    static Variant R8(double x)
    {
        Variant r;
        r.type = VarType::kR8;
        r.v.r8 = x;
        return r;
    }
    static Variant String(std::string x)
    {
        Variant r;
        r.type = VarType::kString;
        r.text = std::move(x);
        return r;
    }
    static Variant Ref(int16_t* p) { return MakeRef(VarType::kI2, p); }
    static Variant Ref(int32_t* p) { return MakeRef(VarType::kI4, p); }
    static Variant Ref(uint8_t* p) { return MakeRef(VarType::kUI1, p); }
    static Variant Ref(float* p) { return MakeRef(VarType::kR4, p); }
    static Variant Ref(double* p) { return MakeRef(VarType::kR8, p); }
    static Variant Ref(std::string* p) { return MakeRef(VarType::kString, p); }

    template <class T>
    T* As() const
    {
        return static_cast<T*>(v.ref);
    }

private:
    static Variant MakeRef(VarType t, void* p)
    {
        Variant r;
        r.type = RefOf(t);
        r.v.ref = p;
        return r;
    }
};

// ---- Interfaces --------------------------------------------------------------

class IUnknown {
public:
    // On success *out holds the interface with one more reference.
    virtual HResult QueryInterface(const char* iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

class IDispatch : public IUnknown {
public:
    // The dispatch ids of the names (matched without regard to case);
    // kDispUnknownName when one is unknown (its id -1).
    virtual HResult GetIDsOfNames(const char* const* names, uint32_t count, int32_t* dispIds) = 0;
    // Arguments in the order the member declares them. Nothing is called,
    // and no output written, unless the id, the count and every argument's
    // type are right. result may be null.
    virtual HResult Invoke(int32_t dispId, Variant* args, uint32_t count, Variant* result) = 0;

protected:
    ~IDispatch() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HResult CreateInstance(const char* iid, void** out) = 0;
    virtual HResult LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

class IConnectionPoint : public IUnknown {
public:
    // The sink gets the events as Invoke calls; the cookie undoes it.
    virtual HResult Advise(IDispatch* sink, uint32_t* cookie) = 0;
    virtual HResult Unadvise(uint32_t cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};

class IConnectionPointContainer : public IUnknown {
public:
    virtual HResult FindConnectionPoint(const char* eventIid, IConnectionPoint** out) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// A control's window: the host watches both descriptors (-1 when there is
// none) on its own thread and calls Pump when one is readable; events fire
// inside Pump.
class IWindowPump : public IUnknown {
public:
    virtual int MessageDescriptor() = 0;
    virtual int TimerDescriptor() = 0;
    virtual void Pump() = 0;

protected:
    ~IWindowPump() = default;
};

// ---- Drawing and property pages ---------------------------------------------

// A rectangle in a surface's units; right and bottom lie just outside it.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The brushes every surface has without being given one.
enum class StockBrush : int32_t { kWhite = 0, kLightGray = 1, kGray = 2, kDarkGray = 3, kBlack = 4, kNull = 5 };

// What a control draws on, lent by its host for one Draw call. A surface
// starts with a black pen one unit wide and the white brush.
class ISurface {
public:
    virtual void FillRect(const Rect& r, StockBrush brush) = 0;
    // The ellipse inscribed in r, outlined with the pen and filled with the brush.
    virtual void Ellipse(const Rect& r) = 0;

protected:
    ~ISurface() = default;
};

// A control that draws itself into its host's surface.
class IViewObject : public IUnknown {
public:
    virtual HResult Draw(ISurface* surface, const Rect& bounds) = 0;

protected:
    ~IViewObject() = default;
};

// The class ids of a control's property pages, in the order it lists them;
// the texts belong to the control and stay valid while it lives.
class ISpecifyPropertyPages : public IUnknown {
public:
    virtual HResult GetPages(const char* const** clsIds, uint32_t* count) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};

// One static text of a page, placed in dialog units.
struct PageText {
    Rect place;
    std::string text;
};

// What a property page shows: its caption, its size in dialog units (the
// host converts them with its own dialog font) and its static texts (UTF-8).
struct PageInfo {
    std::string caption;
    int32_t width = 0, height = 0;
    PageText texts[4];
    uint32_t textCount = 0;
};

class IPropertyPage : public IUnknown {
public:
    virtual HResult GetPageInfo(PageInfo* info) = 0;

protected:
    ~IPropertyPage() = default;
};

// ---- What a library serves ---------------------------------------------------

// Objects and locks alive in this library (each library that links comlite
// counts its own); DllCanUnloadNow answers from it.
void ModuleAddRef();
void ModuleRelease();
bool ModuleInUse();

// A reference count that also holds the library in use while above zero.
class RefCount {
public:
    RefCount() { ModuleAddRef(); }
    ~RefCount() { ModuleRelease(); }
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;
    uint32_t Add() { return ++m_count; }
    uint32_t Drop() { return --m_count; }

private:
    std::atomic<uint32_t> m_count{1};
};

// A factory that makes one class through `create` (given the context; it
// returns the object with one reference, or null).
class ClassFactory final : public IClassFactory {
public:
    using Create = IUnknown* (*)(const void* context);
    explicit ClassFactory(Create create, const void* context = nullptr) : m_create(create), m_context(context) {}

    HResult QueryInterface(const char* iid, void** out) override;
    uint32_t AddRef() override { return m_refs.Add(); }
    uint32_t Release() override;
    HResult CreateInstance(const char* iid, void** out) override;
    HResult LockServer(bool lock) override;

private:
    RefCount m_refs;
    Create m_create;
    const void* m_context;
};

// ---- Creation ----------------------------------------------------------------

// The class registered under the ProgID (or class id): loads its library
// (which stays loaded), asks its DllGetClassObject for the factory and the
// factory for the interface. why, when given, says what failed.
HResult CreateObject(const std::string& progIdOrClsId, const char* iid, void** out, std::string* why = nullptr);

// The exports of a control library.
using DllGetClassObjectFn = HResult (*)(const char* clsId, const char* iid, void** out);
using DllCanUnloadNowFn = HResult (*)();

} // namespace comlite
