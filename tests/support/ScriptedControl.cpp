// A stand-in quote control whose answers a test writes: it registers under
// DORQBK's ProgID (in a test's own registry) with DORQBK's members, so the
// feed client makes it as it makes the real one. The real control cannot be
// made to refuse at will; this one answers from the file named by
// QEL_SCRIPTED_CONTROL, read at every call:
//     Subscribe -5 -5 0       the member's answers to its 1st, 2nd, 3rd call;
//                             0 once they are used up
//     value 1 2330 125 10.5   what GetStringValue gives (else empty)
// Each call is appended to that file's name + ".calls" as "Member args...".
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/comlite/Com.h"
#include "platform/comlite/ComliteRegistry.h"
#include "platform/comlite/Dispatch.h"
#include "platform/comlite/VersionStamp.h"

// Serves one COM-style class from a shared library, with answers taken from a script file.
// DllGetClassObject hands out a factory that makes ScriptedObject instances; a client's calls by
// name then pass through GetIDsOfNames and Invoke into one shared member table. Its handlers turn
// the arguments into text and go to Answer, which logs the call and picks the reply by that
// object's own call count. GetStringValue goes to Value instead, which looks up a script line and
// neither counts nor logs. The event connection point can be obtained, but no code here raises an
// event through it.
COMLITE_VERSION_STAMP("1.0.0.9")

namespace {

constexpr const char* kLibId = "F3AEA2FB-FB1C-4238-9F0A-4ACA580995F6";
// Used both in the registration entry and in the check in DllGetClassObject, so a registered
// client and the factory agree on the class.
constexpr const char* kClsId = "5D1B7C3E-2F4A-4E6B-9C8D-0A1B2C3D4E5F";
constexpr const char* kEventsIid = "{E16829DB-A8C3-427D-B06E-A9C1AF961236}";
const comlite::ServerClass kClasses[] = {{kClsId, "DORQBK.DORQBKCtrl.1", "DORQBK Control", "Apartment", 131217}};
// Registering and unregistering share this one description, so what was entered is what gets
// removed.
const comlite::Server kServer{kLibId, "1.0", kClasses, 1};

using comlite::Variant;
using comlite::VarType;

std::string ScriptPath()
{
    const char* p = std::getenv("QEL_SCRIPTED_CONTROL");
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    return p ? p : "";
}

class ScriptedObject final : public comlite::IDispatch,
                             public comlite::IConnectionPointContainer,
                             public comlite::IWindowPump {
public:
    ScriptedObject() : m_events(static_cast<comlite::IDispatch&>(*this), kEventsIid) {}
    ~ScriptedObject() { m_events.Clear(); }

    comlite::HResult QueryInterface(const char* iid, void** out) override
    {
        // The explicit casts matter: each interface is a separate base with its own address, and
        // void** would hide a wrong one. Unknown and dispatch give the same pointer, which keeps
        // the object's identity stable. A reference is added only on success; an unknown id leaves
        // *out null.
        if (!out) return comlite::kEPointer;
        *out = nullptr;
        if (comlite::SameId(iid, comlite::kIidUnknown) || comlite::SameId(iid, comlite::kIidDispatch))
            *out = static_cast<comlite::IDispatch*>(this);
        else if (comlite::SameId(iid, comlite::kIidConnectionPointContainer))
            *out = static_cast<comlite::IConnectionPointContainer*>(this);
        else if (comlite::SameId(iid, comlite::kIidWindowPump)) *out = static_cast<comlite::IWindowPump*>(this);
        else return comlite::kENoInterface;
        AddRef();
        return comlite::kSOk;
    }
    uint32_t AddRef() override { return m_refs.Add(); }
    uint32_t Release() override
    {
        // The count is kept in a local because no member may be touched after the delete.
        const uint32_t n = m_refs.Drop();
        if (n == 0) delete this;
        return n;
    }
    comlite::HResult GetIDsOfNames(const char* const* names, uint32_t count, int32_t* ids) override
    {
        return Table().GetIDsOfNames(names, count, ids);
    }
    comlite::HResult Invoke(int32_t id, Variant* args, uint32_t count, Variant* result) override
    {
        return Table().Invoke(this, id, args, count, result);
    }
    comlite::HResult FindConnectionPoint(const char*, comlite::IConnectionPoint** out) override
    {
        if (!out) return comlite::kEPointer;
        // The id asked for is ignored, so every request gets the same connection point. The caller
        // receives a reference of its own and has to release it.
        m_events.AddRef();
        *out = &m_events;
        return comlite::kSOk;
    }
    // No window: nothing to pump.
    int MessageDescriptor() override { return -1; }
    int TimerDescriptor() override { return -1; }
    void Pump() override {}

private:
    // The member's next scripted answer, and the call written down.
    int32_t Answer(const std::string& member, const std::string& args)
    {
        const std::string path = ScriptPath();
        // One lock covers the counter, the log line and the script lookup, so calls from several
        // threads are logged whole and in the order they were counted.
        std::lock_guard hold(m_lock);
        // The count is per member and per object: a newly made object starts again at the first
        // answer.
        const int n = m_calls[member]++;
        // Logged before the script is searched, so a call without a scripted answer still leaves
        // its line.
        std::ofstream(path + ".calls", std::ios::app) << member << (args.empty() ? "" : " ") << args << "\n";
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string first;
            words >> first;
            if (first != member) continue;
            std::vector<int32_t> answers;
            for (int32_t a; words >> a;) answers.push_back(a);
            // With "Subscribe -5 -5 0", n = 0 and 1 give -5, n = 2 gives the written 0, and n = 3
            // is past the end and gives 0. The first line for a member decides; a later one for
            // the same member is not reached.
            return n < int(answers.size()) ? answers[size_t(n)] : 0;
        }
        return 0;
    }
    std::string Value(int service, const std::string& symbol, int item)
    {
        std::ifstream in(ScriptPath());
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string first, sym, text;
            int s = 0, i = 0;
            words >> first >> s >> sym >> i;
            // Service, symbol and item must all match: "value 1 2330 125 10.5" answers only for
            // service 1, symbol 2330, item 125.
            if (first != "value" || s != service || sym != symbol || i != item) continue;
            // Takes the rest of the line after the blanks, so a scripted value may itself contain
            // spaces.
            std::getline(words >> std::ws, text);
            return text;
        }
        return {};
    }

    // The pointer must be the ScriptedObject* that Invoke passes as this; a void* made from one of
    // the base pointers would be cast back to the wrong address.
    static ScriptedObject& Self(void* p) { return *static_cast<ScriptedObject*>(p); }
    // Joins the chosen arguments with spaces for the log: service 1 and symbol "2330" become "1
    // 2330". A type without its own case is written from its text field.
    static std::string Args(Variant* const* a, std::initializer_list<int> which)
    {
        std::string out;
        for (int i : which) {
            if (!out.empty()) out += ' ';
            const Variant& v = *a[i];
            switch (v.type) {
            case VarType::kI2: out += std::to_string(v.v.i2); break;
            case VarType::kI4: out += std::to_string(v.v.i4); break;
            case VarType::kUI1: out += std::to_string(v.v.ui1); break;
            default: out += v.text; break;
            }
        }
        return out;
    }
    static const comlite::DispTable& Table()
    {
        constexpr VarType I2 = VarType::kI2, I4 = VarType::kI4, UI1 = VarType::kUI1, S = VarType::kString;
        // Built once, at first use, and shared by all objects, which is why the handlers capture
        // nothing and get their object as a parameter. Name lookup and Invoke must use the same
        // table, or an id would lead to another member.
        static const comlite::DispTable table({
            {1,
             "Initialize",
             {},
             [](void* s, Variant* const*, Variant& r) { r = Variant::I4(Self(s).Answer("Initialize", "")); }},
            {2,
             "Connect",
             {S, I4, I2},
             [](void* s, Variant* const* a, Variant& r) {
                 r = Variant::I4(Self(s).Answer("Connect", Args(a, {0, 1, 2})));
             }},
            {3, "Disconnect", {}, [](void* s, Variant* const*, Variant&) { Self(s).Answer("Disconnect", ""); }},
            {4,
             "Subscribe",
             {I2, S, UI1},
             [](void* s, Variant* const* a, Variant& r) {
                 // Only the first two arguments are logged; the UI1 one is accepted but does not
                 // appear in the line.
                 r = Variant::I4(Self(s).Answer("Subscribe", Args(a, {0, 1})));
             }},
            {5,
             "Unsubscribe",
             {I2, S},
             [](void* s, Variant* const* a, Variant& r) {
                 r = Variant::I4(Self(s).Answer("Unsubscribe", Args(a, {0, 1})));
             }},
            {6, "Deinitialize", {}, [](void* s, Variant* const*, Variant&) { Self(s).Answer("Deinitialize", ""); }},
            {12,
             "RequestQuotation",
             {I2, S},
             [](void* s, Variant* const* a, Variant& r) {
                 r = Variant::I4(Self(s).Answer("RequestQuotation", Args(a, {0, 1})));
             }},
            {30,
             "GetStringValue",
             {I2, S, I2},
             [](void* s, Variant* const* a, Variant& r) {
                 r = Variant::String(Self(s).Value(a[0]->v.i2, a[1]->text, a[2]->v.i2));
             }},
        });
        return table;
    }

    comlite::RefCount m_refs;
    comlite::ConnectionPoint m_events;
    std::mutex m_lock;
    // Calls made so far by member name; a missing entry starts at 0, and nothing resets it during
    // the object's life.
    std::map<std::string, int> m_calls;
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
    if (!comlite::SameId(clsId, kClsId)) return comlite::kClassNotAvailable;
    auto* factory = new comlite::ClassFactory(
        [](const void*) -> comlite::IUnknown* { return static_cast<comlite::IDispatch*>(new ScriptedObject); });
    const comlite::HResult hr = factory->QueryInterface(iid, out);
    // Drops the creating reference: after a successful query the caller's reference keeps the
    // factory alive, and after a refused one nothing does.
    factory->Release();
    return hr;
}

extern "C" __attribute__((visibility("default"))) int32_t DllCanUnloadNow()
{
    // kSOk tells the host that the library may be unloaded, kSFalse that it is still in use.
    return comlite::ModuleInUse() ? comlite::kSFalse : comlite::kSOk;
}
