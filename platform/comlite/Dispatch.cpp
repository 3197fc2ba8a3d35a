/*
 * Checks a call's arguments against a table of members, converts numbers where the types differ,
 * and carries events out to advised sinks. DispTable::Invoke finds the member by id and gathers
 * one pointer per argument; on a type mismatch InvokeConverted fills the gaps through Coerce, and
 * both routes end in Call. ConnectionPoint keeps one reference on a sink per Advise until Unadvise
 * or Clear gives it back, and counts its own references on the owner. Sinks may call back in
 * during Fire or a release, so the lists are changed in an order that allows it.
 */
#include "platform/comlite/Dispatch.h"

#include <strings.h>

#include <cmath>
#include <limits>

namespace comlite {

namespace {

bool IsNumber(VarType t)
{
    return t == VarType::kI2 || t == VarType::kI4 || t == VarType::kUI1 || t == VarType::kR4 || t == VarType::kR8;
}

// The default branch reads the double, so the type must have passed IsNumber first.
double NumberOf(const Variant& v)
{
    switch (v.type) {
    case VarType::kI2: return v.v.i2;
    case VarType::kI4: return v.v.i4;
    case VarType::kUI1: return v.v.ui1;
    case VarType::kR4: return v.v.r4;
    default: return v.v.r8;
    }
}

// An integer of the range, rounded half to even; false when it does not fit.
bool ToInteger(double x, double low, double high, int64_t& out)
{
    // NaN has to stop here: both range comparisons below are false for it, and the cast to an
    // integer would be undefined.
    if (!std::isfinite(x)) return false;
    const double r = std::nearbyint(x); // the default rounding mode: half to even
    // The rounded value is tested, not the input: for a 16-bit target 32767.4 becomes 32767 and
    // fits, while 32767.5 becomes 32768 and is refused.
    if (r < low || r > high) return false;
    out = int64_t(r);
    return true;
}

} // namespace

bool Coerce(const Variant& in, VarType want, Variant& out)
{
    if ((uint16_t(want) & uint16_t(VarType::kByRef)) || want == VarType::kString) {
        if (in.type != want) return false;
        if (want != VarType::kString && !in.v.ref) return false;
        out = in;
        return true;
    }
    if (!IsNumber(want) || !IsNumber(in.type)) return false;
    const double x = NumberOf(in);
    int64_t n = 0;
    // Set before the range checks, so out means something only when the result is true.
    out.type = want;
    switch (want) {
    case VarType::kI2:
        if (!ToInteger(x, -32768, 32767, n)) return false;
        out.v.i2 = int16_t(n);
        return true;
    case VarType::kI4:
        if (!ToInteger(x, -2147483648.0, 2147483647.0, n)) return false;
        out.v.i4 = int32_t(n);
        return true;
    case VarType::kUI1:
        if (!ToInteger(x, 0, 255, n)) return false;
        out.v.ui1 = uint8_t(n);
        return true;
    case VarType::kR4:
        // Infinities and NaN pass through as they are; only a finite value beyond the float range,
        // such as 1e39, is refused.
        if (std::isfinite(x) && std::fabs(x) > double(std::numeric_limits<float>::max())) return false;
        out.v.r4 = float(x);
        return true;
    default: out.v.r8 = x; return true;
    }
}

DispTable::DispTable(std::vector<DispMember> members) : m_members(std::move(members))
{
    // Members with ids 1 and 3 give {-1, 0, -1, 1}. The index is as long as the highest id plus
    // one, so ids should stay small. With a duplicate id the later member wins; a negative id is
    // left out, and Find does not return it.
    for (size_t i = 0; i < m_members.size(); ++i) {
        const int32_t id = m_members[i].dispId;
        if (id < 0) continue;
        if (size_t(id) >= m_byId.size()) m_byId.resize(size_t(id) + 1, -1);
        m_byId[size_t(id)] = int(i);
    }
}

const DispMember* DispTable::Find(int32_t dispId) const
{
    if (dispId < 0 || size_t(dispId) >= m_byId.size() || m_byId[size_t(dispId)] < 0) return nullptr;
    return &m_members[size_t(m_byId[size_t(dispId)])];
}

HResult DispTable::GetIDsOfNames(const char* const* names, uint32_t count, int32_t* dispIds) const
{
    if (count > 0 && (!names || !dispIds)) return kEPointer;
    HResult hr = kSOk;
    for (uint32_t i = 0; i < count; ++i) {
        // -1 marks a name not found. One unknown name does not stop the loop: the others still get
        // their ids, and the call as a whole returns kDispUnknownName.
        dispIds[i] = -1;
        for (const DispMember& m : m_members)
            if (names[i] && strcasecmp(names[i], m.name) == 0) {
                dispIds[i] = m.dispId;
                break;
            }
        if (dispIds[i] == -1) hr = kDispUnknownName;
    }
    return hr;
}

HResult DispTable::Invoke(void* self, int32_t dispId, Variant* args, uint32_t count, Variant* result) const
{
    const DispMember* m = Find(dispId);
    if (!m) return kDispMemberNotFound;
    // The second test keeps the fixed arrays of kMaxParams entries, here and in InvokeConverted,
    // from being overrun.
    if (count != m->params.size() || count > kMaxParams) return kDispBadParamCount;
    if (count > 0 && !args) return kEPointer;
    // Hosts mostly pass the declared types: those go as they are, and only
    // a call with a number to convert pays for the copies.
    Variant* checked[kMaxParams];
    bool convert = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (args[i].type != m->params[i]) {
            convert = true;
            // The loop goes on after a mismatch, so that every argument already of the right type
            // is checked and has its pointer set before InvokeConverted fills in the rest.
            continue;
        }
        if ((uint16_t(args[i].type) & uint16_t(VarType::kByRef)) && !args[i].v.ref) return kDispTypeMismatch;
        checked[i] = &args[i];
    }
    if (convert) return InvokeConverted(self, *m, args, count, checked, result);
    Call(self, *m, checked, result);
    return kSOk;
}

HResult DispTable::InvokeConverted(void* self, const DispMember& m, Variant* args, uint32_t count, Variant** checked,
                                   Variant* result) const
{
    // The pointers in checked lead into this array, so it has to live until Call returns. The
    // caller's own arguments are not changed by the conversion.
    Variant converted[kMaxParams];
    for (uint32_t i = 0; i < count; ++i) {
        if (args[i].type == m.params[i]) continue;
        if (!Coerce(args[i], m.params[i], converted[i])) return kDispTypeMismatch;
        checked[i] = &converted[i];
    }
    Call(self, m, checked, result);
    return kSOk;
}

void DispTable::Call(void* self, const DispMember& m, Variant* const* checked, Variant* result)
{
    if (!result) {
        // The member writes its result through a reference, so a caller that wants none still
        // needs a variant to receive it.
        Variant ignored;
        m.call(self, checked, ignored);
        return;
    }
    // The caller's result is emptied in place, keeping its text's room.
    result->type = VarType::kEmpty;
    result->v = {};
    result->text.clear();
    m.call(self, checked, *result);
}

ConnectionPoint::~ConnectionPoint() { Clear(); }

HResult ConnectionPoint::QueryInterface(const char* iid, void** out)
{
    if (!out) return kEPointer;
    if (SameId(iid, kIidUnknown) || SameId(iid, kIidConnectionPoint)) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return kSOk;
    }
    *out = nullptr;
    return kENoInterface;
}

HResult ConnectionPoint::Advise(IDispatch* sink, uint32_t* cookie)
{
    if (!sink || !cookie) return kEPointer;
    sink->AddRef();
    // A sink advised twice gets two entries, two cookies and two calls per event. Cookies count up
    // from 1.
    m_sinks.push_back({m_nextCookie, sink});
    *cookie = m_nextCookie++;
    return kSOk;
}

HResult ConnectionPoint::Unadvise(uint32_t cookie)
{
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it)
        if (it->cookie == cookie) {
            IDispatch* sink = it->sink;
            // Erased before the release, as Release may run the sink's code and that code may come
            // back here; it then finds the entry gone.
            m_sinks.erase(it);
            sink->Release();
            return kSOk;
        }
    return kConnectNoConnection;
}

void ConnectionPoint::Fire(int32_t dispId, Variant* args, uint32_t count)
{
    if (m_sinks.empty()) return;
    // A sink may unadvise, or advise another, while it is called: the call
    // goes to the sinks there were, each held until the round ends. Events
    // fire on the one thread of the object, but a sink may fire again from
    // inside its handler, so the round's list is a local copy when nested.
    std::vector<IDispatch*> local;
    // The outer round reuses the member list and its capacity. It is cleared only after the last
    // Release, so a Fire from a handler or from a release sees it filled and takes the local one.
    std::vector<IDispatch*>& round = m_firing.empty() ? m_firing : local;
    for (const Sink& s : m_sinks) {
        s.sink->AddRef();
        round.push_back(s.sink);
    }
    // Every sink gets the same args array, so a change one makes there is seen by the next. Return
    // codes are ignored: a sink that fails does not keep the event from the others.
    for (IDispatch* sink : round) sink->Invoke(dispId, args, count, nullptr);
    for (IDispatch* sink : round) sink->Release();
    round.clear();
}

void ConnectionPoint::Clear()
{
    std::vector<Sink> sinks;
    // Emptied first, so an Unadvise or Clear that comes in during a Release finds nothing to
    // release a second time.
    sinks.swap(m_sinks);
    for (const Sink& s : sinks) s.sink->Release();
}

} // namespace comlite
