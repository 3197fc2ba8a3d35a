// The feed object against the bus server simulator: a connected PLAVOBJ
// and a stand-in feed service on the same bus (another client that takes
// the requests and answers them).
#pragma once

#include <string>

#include "feed/api/plavapi.h"
#include "tests/bus/BusClient.h"
#include "tests/feed/FeedTestSupport.h"

namespace feedtest {

constexpr int kDeadlineMs = 20000;

inline int Connect(PLAVOBJ& obj, const bustest::VynSimPeer& sim, std::string account = "alice",
                   std::string password = "secret-a", std::string group = "G1")
{
    std::string host = sim.address();
    return obj.plav_connect(host.data(), sim.port(), account.data(), password.data(), group.data());
}

// The next feed message, or the error code, or "" after the deadline.
struct Received {
    int result = 0;
    std::string data;
};
inline Received RecvFeed(PLAVOBJ& obj, int timeoutMs = kDeadlineMs)
{
    Received r;
    unsigned char buf[plav::kSlotSize];
    bustest::VynSimPeer::WaitUntil(
        [&] {
            r.result = obj.plav_recv(buf, sizeof buf);
            return r.result != 0;
        },
        timeoutMs);
    if (r.result > 0) r.data.assign(reinterpret_cast<char*>(buf), size_t(r.result));
    return r;
}

// A client logged in as the feed service: it hears the requests on the
// reply channel under the service name and answers on the requester's id.
struct FeedService {
    bustest::Bus bus;
    bool Start(const bustest::VynSimPeer& sim)
    {
        return bus.Init() && bus.Connect(sim) == 0 && bus.Login("bob", "secret-b", "G1") == 0
               && bus.Subscribe(plav::kTypeReply, plav::kReplyOffset, "PLAV") == 0
               && sim.WaitLines("sub 16454 PLAV", 1, kDeadlineMs);
    }
    int Reply(const std::string& clientId, const std::string& data)
    {
        return bus.Txsend(plav::kReplyOffset, clientId, "PLAV", data);
    }
    int Broadcast(int service, const std::string& symbol, const std::string& data)
    {
        return bus.Bcsend(unsigned(service), symbol, data);
    }
};

} // namespace feedtest
