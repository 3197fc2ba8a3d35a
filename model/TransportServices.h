#pragma once
// What the trading records need of the order transport: the foreign-futures
// fill records that arrived before their order and wait to be applied again.
// The transport registers its implementation at start; until then (and in
// tests without one) there is nothing held back and nothing to retry.
#include <QByteArray>

class ITransportServices {
public:
    virtual ~ITransportServices() = default;

    // Fill records (9001) kept back because their order was not known yet.
    virtual int HeldBackFillCount() const = 0;
    virtual QByteArray HeldBackFill(int index) const = 0;
    virtual void DeleteHeldBackFill(int index) = 0;

    // Applies one 9001 fill record; true when it was applied. Retry marks a
    // record taken from the held-back list (it is not held back again).
    virtual bool ProcOdr9001(const QByteArray& msg, bool retry) = 0;
};

namespace transport_detail {
inline ITransportServices*& Registered()
{
    static ITransportServices* services = nullptr;
    return services;
}
} // namespace transport_detail

// nullptr removes the registration.
inline void SetTransportServices(ITransportServices* services) { transport_detail::Registered() = services; }
inline ITransportServices* GetTransportServices() { return transport_detail::Registered(); }
