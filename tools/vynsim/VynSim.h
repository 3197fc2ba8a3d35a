#pragma once
// vynsim: a bus server for tests and development. It answers the connect
// negotiation with the address it sees, keeps each connection's
// subscriptions, echoes heartbeats, forwards data packets to every
// subscriber (the sender too), speaks the HTTP envelope on ports 80 and 443,
// writes a transcript of what it received, and injects faults on request.
//
// One thread, one poll loop. Faults are set by options at start and by text
// commands on the control port (one command a line, answered "ok" or
// "error <why>"):
//   mute 1|0                  heartbeats go unanswered
//   negotiate 1|0             the negotiation answer is withheld
//   split N [PAUSE_MS]        writes of at most N bytes, PAUSE_MS apart (0: off)
//   merge MS                  output held MS ms and written at once (0: off)
//   oversize                  a header announcing more than the wire carries
//   flood COUNT CHAN SUBJECT SIZE   COUNT packets to the pair's subscribers;
//                             each payload starts with its number (4 bytes)
//   send CHAN SUBJECT HEX     one plain packet to the pair's subscribers
//   sendto ACCOUNT CHAN SUBJECT HEX   one plain packet to the account's
//                             connections, subscribed or not
//   close                     every bus connection is closed
//   stall MS                  nothing is read from bus connections for MS ms
//   login-hold 1|0            logins wait unanswered; 0 answers those waiting
//   redirect ADDRESS:PORT|off logins are sent to another server
//   kick ACCOUNT              the kick notice to the account's connections
//   version PRODUCT GROUP     asks subscribers of 1029 "_CMD_API" for their
//                             version report ("-" for an empty filter text)
//   usage OP [PRODUCT GROUP]  usage request to subscribers of 1030 "_CMD_API":
//                             OP 1 starts counting, 2 stops and forgets
//
// It also plays the service directory on channel 1025 ("_DSP_00000"):
// registers and closes services, answers queries on the asker's subject
// (at once, or when the service registers), and tells the subscribers of
// "name.type.offset.subject" when a service closes (0) or its connection
// goes (1). Version and usage reports and group status records are written
// to the transcript decoded; group status is forwarded like any data.
//
// Accounts come from a file of "account password group" lines (group "*"
// takes any group); a login is answered from it, and a second login of an
// account tells the earlier connection. Passwords never reach the transcript.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/vynsim/SimWire.h"

namespace vynsim {

struct Options {
    std::vector<std::pair<std::string, int>> listen; // address, port
    bool forceHttp = false;                          // otherwise HTTP on ports 80 and 443
    std::string transcript;                          // file; empty: none
    int controlPort = 0;                             // on 127.0.0.1; 0: none
    bool muteHeartbeat = false;
    bool withholdNegotiation = false;
    size_t splitBytes = 0;
    int splitPauseMs = 1;
    int mergeMs = 0;
    std::vector<uint8_t> key; // the bus key, 24 bytes
    std::string accounts;     // file of accounts; empty: every login is refused
    std::string redirect;     // ADDRESS:PORT logins are sent to; empty: none
    bool holdLogins = false;
};

// Reads the command line; false with a message in `error`.
bool ParseOptions(int argc, char** argv, Options& out, std::string& error);

class BusServer {
public:
    explicit BusServer(Options options);
    ~BusServer();
    BusServer(const BusServer&) = delete;
    BusServer& operator=(const BusServer&) = delete;

    // Binds every listener; false with the reason in `error`.
    bool Open(std::string& error);
    // Serves until Stop (any thread, or a signal handler).
    void Run();
    void Stop();

private:
    struct Conn;
    struct Listener {
        int fd;
        bool http;
    };
    struct Control {
        int fd;
        std::string in;
    };

    void Accept(const Listener& l);
    void AcceptControl();
    void ReadConn(Conn& c);
    void ReadControl(Control& c);
    void HandleFrame(Conn& c, const Frame& f, bool viaHttp);
    void HandleList(Conn& c, const Frame& f, const std::string& how);
    void Forward(const Frame& f);
    void HandleAccount(Conn& c, const Frame& f);
    // The payload as sent: inflated and deciphered; false when it cannot be.
    bool Plain(const Frame& f, std::vector<uint8_t>& out);
    void HandleDirectory(Conn& c, const Frame& f);
    void AnswerQuery(int connId, const std::string& target, const std::string& name);
    void CloseService(const std::string& key, uint8_t why);
    void LogVersionReport(Conn& c, const Frame& f);
    void LogUsageReport(Conn& c, const Frame& f);
    void LogGroupStatus(Conn& c, const Frame& f);
    void AnswerLogin(Conn& c);
    void SendDirect(Conn& c, uint16_t channel, const std::string& subject, const std::vector<uint8_t>& payload,
                    bool enciphered);
    std::vector<Conn*> OfAccount(const std::string& account);
    bool LoadAccounts(std::string& error);
    void Queue(Conn& c, const std::vector<uint8_t>& frame);
    void WriteConn(Conn& c, int64_t now);
    void CloseConn(Conn& c, const char* why);
    std::string Command(const std::string& line);
    std::vector<Conn*> Subscribers(uint16_t channel, const std::string& subject);
    void Log(const Conn* c, const std::string& text);
    int NextTimeoutMs(int64_t now) const;

    Options opt_;
    Cipher cipher_;
    std::vector<Listener> listeners_;
    int controlFd_ = -1;
    std::vector<Control> controls_;
    std::map<int, std::unique_ptr<Conn>> conns_; // by id, in accept order
    int nextId_ = 1;
    struct Account {
        std::string password;
        std::string group;
    };
    std::map<std::string, Account> accounts_;
    struct Service {
        std::string name;
        uint16_t channel = 0;
        std::string subject;
        uint8_t value = 0;
        int connId = 0;
    };
    std::map<std::string, Service> services_; // by name, channel and subject
    struct Query {
        int connId;
        std::string target;
        std::string name;
    };
    std::vector<Query> pendingQueries_;
    int wakeFd_ = -1;
    FILE* transcript_ = nullptr;
    int64_t stallUntil_ = 0;
};

} // namespace vynsim
