// feedsim: the feed service the tests, the benchmarks and the local run talk to.
//   feedsim (--bus ADDRESS:PORT | --mqtt ADDRESS:PORT) [--account A]
//           [--password P] [--group G] [--script FILE] [--transcript FILE]
//           [--control PORT] [--name PLAV] [--key HEX48] [--prices FILE]
// --bus logs in to vynsim with the account, password and group (an account
// of vynsim's --accounts file); --mqtt connects to a broker with the account
// and password as its user name and password (none: anonymous), its topics
// those the clients' sessions use, whatever their VPN. It writes
// "feedsim: serving" on stderr once it takes requests, and ends on SIGTERM or
// SIGINT. Exit codes: 0 stopped, 1 bad start, 2 bad command line, 3 login
// refused (at start, or again after a drop).
//
// The script (FeedScript.h) says what answers a request, for example:
//   when 0x03 1 2330
//   reply plain 35=0x04^36=0x01^55=2330^125=100^404=1000^
//   bcast compressed 35=0x01^36=0x01^55=2330^125=101^
//   when 0x0B * *
//   reply plain 35=0x05^36=0x01^50=*^51=20261215^52=1^
// With --prices the script's {px:ID} and {last:ID} placeholders take the sample day's
// prices (tools/sampleday/SampleDay.h). Commands of the control port: FeedSim.h.
#include <csignal>
#include <cstdio>

#include "tools/feedsim/FeedSim.h"
#include "tools/vynsim/SimWire.h"

#ifndef FEEDSIM_DEFAULT_KEY
#error "FEEDSIM_DEFAULT_KEY must be set by the build"
#endif

namespace {

feedsim::FeedService* g_service = nullptr;

void OnSignal(int)
{
    if (g_service) g_service->Stop();
}

} // namespace

int main(int argc, char** argv)
{
    feedsim::Options options;
    options.key = vynsim::FromHex(FEEDSIM_DEFAULT_KEY);
    std::string error;
    if (!feedsim::ParseOptions(argc, argv, options, error)) {
        fprintf(stderr, "feedsim: %s\n", error.c_str());
        return 2;
    }
    sampleday::Day prices;
    if (!options.prices.empty() && !prices.Load(options.prices, &error)) {
        fprintf(stderr, "feedsim: %s\n", error.c_str());
        return 2;
    }
    feedsim::Script script;
    if (!options.script.empty()
        && !script.Load(options.script, error, options.prices.empty() ? nullptr : &prices)) {
        fprintf(stderr, "feedsim: %s: %s\n", options.script.c_str(), error.c_str());
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    auto link = options.bus.empty() ? feedsim::MakeMqttLink(options) : feedsim::MakeBusLink(options);
    if (!link) {
        fprintf(stderr, "feedsim: no such bus in this build\n");
        return 2;
    }
    feedsim::FeedService service(options, std::move(script), std::move(link));
    bool refused = false;
    if (!service.Open(error, refused)) {
        fprintf(stderr, "feedsim: %s\n", error.c_str());
        return refused ? 3 : 1;
    }
    g_service = &service;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    fprintf(stderr, "feedsim: serving\n");
    const bool ok = service.Run();
    g_service = nullptr;
    return ok ? 0 : 3;
}
