// casim: the broker's certificate server for tests and ./run.sh, on
// 127.0.0.1. It answers the three verification forms (library mode's GET of
// ekcavrfy.cgi, control mode's GET with pid/data/sn/p1sign, the second
// broker's POST of txncode/signature/customerid) and the second broker's
// status check (POST userid=), judging each signature against the
// registered certificates.
//
//   casim [--port PORT] --cert FILE... [--revoke SERIAL]... [--expiring ID]...
//         [--transcript FILE]
//
// Prints "PORT n" once it listens (0 picks a free port) and "ANSWERED " +
// the transcript line after each answer; the transcript file gets one line
// per request: mode, code, the signed text. Runs until it is stopped.
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include "tools/casim/CaSimVerify.h"
#include "tools/casim/CaSimWire.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: casim [--port PORT] --cert FILE... [--revoke SERIAL]... [--expiring ID]... "
                         "[--transcript FILE]\n");
    return 2;
}

void Print(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool SendAll(int fd, const std::string& data)
{
    std::size_t at = 0;
    while (at < data.size()) {
        const ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += std::size_t(n);
    }
    return true;
}

void Reply(int fd, int status, const std::string& body)
{
    const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
    SendAll(fd, "HTTP/1.1 " + std::to_string(status) + ' ' + reason +
                    "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
}

// One request on the connection, answered; then the connection closes.
void Serve(int fd, const casim::Registry& registry, std::FILE* transcript)
{
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string bytes;
    casim::Request req;
    casim::Parse state = casim::Parse::Incomplete;
    char buf[4096];
    while (state == casim::Parse::Incomplete) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        bytes.append(buf, std::size_t(n));
        state = casim::ParseRequest(bytes, req);
    }
    if (state == casim::Parse::Bad) {
        Reply(fd, 400, "bad request");
        return;
    }
    casim::Answer answer;
    bool known = true;
    casim::LibraryForm lib;
    casim::ControlForm ctl;
    casim::BrokerForm broker;
    if (req.Method == "GET" && casim::ReadLibrary(req.Query, lib)) answer = registry.Library(lib);
    else if (req.Method == "GET" && casim::ReadControl(req.Query, ctl)) answer = registry.Control(ctl);
    else if (req.Method == "POST" && casim::ReadBroker(req.Body, broker)) answer = registry.Broker(broker);
    else if (req.Method == "POST" && req.Body.compare(0, 7, "userid=") == 0)
        answer = registry.Status(casim::PercentDecode(req.Body.substr(7), true));
    else known = false;
    if (!known) {
        Reply(fd, 404, "unknown request");
        return;
    }
    if (transcript) {
        std::fputs((answer.Transcript + "\n").c_str(), transcript);
        std::fflush(transcript);
    }
    Reply(fd, 200, answer.Reply);
    Print("ANSWERED " + answer.Transcript);
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    int port = 0;
    std::string transcriptPath;
    casim::Registry registry;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return Usage();
        const std::string v = argv[++i];
        if (a == "--port") {
            char* end = nullptr;
            const long p = std::strtol(v.c_str(), &end, 10);
            if (*end || p < 0 || p > 65535) return Usage();
            port = int(p);
        } else if (a == "--cert") {
            if (!registry.AddCertFile(v)) {
                std::fprintf(stderr, "casim: no certificate in %s\n", v.c_str());
                return 1;
            }
        } else if (a == "--revoke") {
            registry.Revoke(v);
        } else if (a == "--expiring") {
            registry.Expiring(v);
        } else if (a == "--transcript") {
            transcriptPath = v;
        } else {
            return Usage();
        }
    }
    std::FILE* transcript = nullptr;
    if (!transcriptPath.empty() && !(transcript = std::fopen(transcriptPath.c_str(), "a"))) {
        std::fprintf(stderr, "casim: cannot write %s\n", transcriptPath.c_str());
        return 1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("casim: listen");
        return 1;
    }
    Print("PORT " + std::to_string(ntohs(addr.sin_port)));
    Print("CERTS " + std::to_string(registry.Count()));
    for (;;) {
        const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        Serve(c, registry, transcript);
        ::close(c);
    }
}
