// vynsim: the bus server the tests and the local run talk to.
//   vynsim --listen ADDRESS:PORT [--listen ...] [--http] [--transcript FILE]
//          [--control PORT] [--mute-heartbeat] [--no-negotiate]
//          [--split BYTES] [--split-pause MS] [--merge MS] [--key HEX48]
// Runs until SIGTERM or SIGINT. Commands of the control port: VynSim.h.
#include <csignal>
#include <cstdio>

#include "tools/vynsim/VynSim.h"

#ifndef VYNSIM_DEFAULT_KEY
#error "VYNSIM_DEFAULT_KEY must be set by the build"
#endif

namespace {

vynsim::BusServer* g_server = nullptr;

void OnSignal(int)
{
    if (g_server) g_server->Stop();
}

} // namespace

int main(int argc, char** argv)
{
    vynsim::Options options;
    options.key = vynsim::FromHex(VYNSIM_DEFAULT_KEY);
    std::string error;
    if (!vynsim::ParseOptions(argc, argv, options, error)) {
        fprintf(stderr, "vynsim: %s\n", error.c_str());
        return 2;
    }
    vynsim::BusServer server(options);
    if (!server.Open(error)) {
        fprintf(stderr, "vynsim: %s\n", error.c_str());
        return 1;
    }
    g_server = &server;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    fprintf(stderr, "vynsim: serving\n");
    server.Run();
    g_server = nullptr;
    return 0;
}
