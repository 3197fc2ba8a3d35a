/*
 * Starts a simulator that knows a fixed set of accounts and drives SVYNObjAPI against it with
 * std::string arguments. Accounts writes the list into its own temporary folder, StartSim hands
 * that path to the server process, and a Bus then goes through Init, Connect and Login before it
 * subscribes, sends or polls with Recv. The folder goes when the Accounts object does, so declare
 * that object before the simulator.
 */
#pragma once
// A bus client for the tests, with string arguments, and the accounts the
// simulator is started with.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/bus/VynSimPeer.h"
#include "bus/vynapi.h"

namespace bustest {

// The accounts the simulator knows, written by the test for each server.
struct Accounts {
    Accounts()
    {
        // The unnamed stream is closed at the end of this statement, so the whole list is on disk
        // before a server can be started with it.
        std::ofstream(path()) << "# account password group\n"
                              << "alice secret-a G1\n"
                              << "bob secret-b *\n"
                              << "ann secret-n *\n"
                              << "ben secret-e *\n"
                              << "cid secret-c *\n";
    }
    std::string path() const { return dir.path() + "/accounts.txt"; }
    TempDir dir;
};

// A client with string arguments.
struct Bus {
    SVYNObjAPI api;

    bool Init(int recv = 1 << 20, int send = 1 << 17) { return api.vyn_initialize(recv, send); }
    int Connect(const VynSimPeer& sim)
    {
        std::string host = sim.address();
        return api.vyn_connect(host.data(), sim.port());
    }
    // Strings are taken by value here and below: data() then gives the API a writable buffer, and
    // nothing written there reaches the caller.
    int Login(std::string account, std::string password, std::string group)
    {
        return api.vyn_login(account.data(), password.data(), group.data());
    }
    int Subscribe(int type, unsigned offset, std::string subject)
    {
        return api.vyn_subscribe(CHANNEL_TYPE(type), (unsigned short)offset, subject.data());
    }
    int Bcsend(unsigned offset, std::string subject, std::string text)
    {
        return api.vyn_bcsend((unsigned short)offset, subject.data(), reinterpret_cast<unsigned char*>(text.data()),
                              int(text.size()));
    }
    int Send(int type, unsigned offset, std::string subject, std::string text)
    {
        return api.vyn_send(CHANNEL_TYPE(type), (unsigned short)offset, subject.data(),
                            reinterpret_cast<unsigned char*>(text.data()), int(text.size()));
    }
    int Txsend(unsigned offset, std::string subject, std::string target, std::string text)
    {
        return api.vyn_txsend((unsigned short)offset, subject.data(), target.data(),
                              reinterpret_cast<unsigned char*>(text.data()), int(text.size()));
    }
    std::string ClientId()
    {
        VYNINFO info{};
        api.vyn_getVynInfo(&info);
        return info.clientId;
    }

    struct Msg {
        int result = 0;
        int type = 0;
        unsigned offset = 0;
        std::string subject, alias, data;
    };
    // The next result that is not 0, or 0 after `timeoutMs`.
    Msg Recv(int timeoutMs = 5000)
    {
        Msg m;
        unsigned char data[1400];
        char subject[256], alias[40];
        VynSimPeer::WaitUntil(
            [&] {
                CHANNEL_TYPE type = CHANNEL_CONTROL;
                unsigned short offset = 0;
                // Emptied before each try, so a call that fills in neither leaves empty strings
                // and not stray bytes.
                subject[0] = alias[0] = 0;
                m.result = api.vyn_recvEx(&type, &offset, subject, alias, data, sizeof data);
                m.type = type;
                m.offset = offset;
                return m.result != 0;
            },
            timeoutMs);
        // A positive result is the byte count, so zero bytes inside the data are kept. On 0 or a
        // negative code the three strings stay empty.
        if (m.result > 0) {
            m.subject = subject;
            m.alias = alias;
            m.data.assign(reinterpret_cast<char*>(data), size_t(m.result));
        }
        return m;
    }
};

inline VynSimPeer StartSim(const Accounts& accounts, std::vector<std::string> args = {})
{
    args.insert(args.end(), {"--accounts", accounts.path()});
    // VynSimPeer cannot be copied or moved; returning it unnamed builds it directly in the
    // caller's variable.
    return VynSimPeer(args);
}

} // namespace bustest
