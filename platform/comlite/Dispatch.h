#pragma once
// Calls by dispatch id over a table of members, and the connection point
// that fires events into the sinks a host advised.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/comlite/Com.h"

namespace comlite {

// Arguments arrive checked and converted to the member's declared types;
// `self` is the object the table serves.
using DispCall = void (*)(void* self, Variant* const* args, Variant& result);

struct DispMember {
    int32_t dispId;
    const char* name;
    std::vector<VarType> params;
    DispCall call;
};

class DispTable {
public:
    static constexpr uint32_t kMaxParams = 16;

    explicit DispTable(std::vector<DispMember> members);

    HResult GetIDsOfNames(const char* const* names, uint32_t count, int32_t* dispIds) const;
    HResult Invoke(void* self, int32_t dispId, Variant* args, uint32_t count, Variant* result) const;
    const DispMember* Find(int32_t dispId) const;
    const std::vector<DispMember>& Members() const { return m_members; }

private:
    HResult InvokeConverted(void* self, const DispMember& m, Variant* args, uint32_t count, Variant** checked,
                            Variant* result) const;
    static void Call(void* self, const DispMember& m, Variant* const* checked, Variant* result);

    std::vector<DispMember> m_members;
    std::vector<int> m_byId; // index into m_members by dispatch id, -1 for none
};

// The value as the wanted type, converted as automation does for numbers
// that fit (a fraction rounds half to even); strings and by-reference values
// only as they are. False when it cannot be.
bool Coerce(const Variant& in, VarType want, Variant& out);

// The events of one outgoing interface. It lives inside its object and
// counts references on it.
class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(IUnknown& owner, const char* eventIid) : m_owner(owner), m_iid(eventIid) {}
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HResult QueryInterface(const char* iid, void** out) override;
    uint32_t AddRef() override { return m_owner.AddRef(); }
    uint32_t Release() override { return m_owner.Release(); }
    HResult Advise(IDispatch* sink, uint32_t* cookie) override;
    HResult Unadvise(uint32_t cookie) override;

    const char* EventIid() const { return m_iid; }
    // Every sink in the order advised; a sink may unadvise during the call.
    void Fire(int32_t dispId, Variant* args, uint32_t count);
    // Lets go of every sink (the object is going).
    void Clear();

private:
    struct Sink {
        uint32_t cookie;
        IDispatch* sink;
    };
    IUnknown& m_owner;
    const char* m_iid;
    std::vector<Sink> m_sinks;
    std::vector<IDispatch*> m_firing;
    uint32_t m_nextCookie = 1;
};

} // namespace comlite
