#pragma once
// feedsim: the feed service for tests, benchmarks and the local run. It is
// a client of the bus: of vynsim (its packets through vynsimcore's codec) or
// of an MQTT broker (topics "channel/subject", a flag byte and the
// enciphered payload, as vynapiSol carries them). It hears the requests on
// channel 16454 under its name, answers them from its script (FeedScript.h)
// on the requester's id, keeps a transcript, and injects faults on command.
//
// Commands of the control port (one a line, answered "ok ..." or
// "error <why>"):
//   silence 1|0                 requests go unanswered (still written down)
//   reply TARGET SHAPE BODY...  one message to an id ("last": the last requester)
//   bcast SERVICE SUBJECT SHAPE BODY...   one broadcast on 2048 + SERVICE
//   flood COUNT SERVICE SUBJECT SIZE [RATE]   COUNT plain type-1 broadcasts
//                               of SIZE bytes, RATE a second (0: at once),
//                               each with its number (tag 34) and the
//                               monotonic clock in ns at its send (tag 60)
//   drop MS                     the bus connection goes without a logout;
//                               back (login again) after MS ms, 0: never
// A connection the bus closes is tried again every second; a refused login
// ends the program.
//
// Transcript lines: "ready", "request from=ID bytes=N frame=BYTES" (bytes
// escaped as in FeedWire.h Escape), "bad-request ...", "unanswered ...",
// "reply to=ID shape=S bytes=N", "bcast channel=C subject=S shape=S
// bytes=N", "flood ...", "drop", "bus connection lost", "no bus: WHY",
// "login refused status=...", "control LINE".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/feedsim/FeedScript.h"

namespace feedsim {

struct Options {
    std::string bus;  // vynsim at ADDRESS:PORT
    std::string mqtt; // an MQTT broker at ADDRESS:PORT
    std::string account, password, group;
    std::string script;
    std::string prices; // the sample day's prices for the script
    std::string transcript;
    int controlPort = 0;
    std::vector<uint8_t> key; // the bus key, 24 bytes
    std::string name = kServiceName;
};

// Reads the command line; false with a message in `error`.
bool ParseOptions(int argc, char** argv, Options& out, std::string& error);

// A request as it came: the requester's id and the frame.
struct Incoming {
    std::string target;
    std::string data;
};

// The service's side of one bus.
class Link {
public:
    enum class Opened { kOk, kFailed, kRefused };
    virtual ~Link() = default;
    // Connects, logs in and takes the requests; `detail` says what failed.
    virtual Opened Open(std::string& detail) = 0;
    // The connection goes, without a logout.
    virtual void Close() = 0;
    virtual int Fd() const = 0;
    virtual bool WantWrite() = 0;
    // What the socket holds; false when the connection is gone.
    virtual bool Read(std::vector<Incoming>& out) = 0;
    virtual bool Write() = 0;
    virtual void Tick() {}
    virtual bool Send(uint16_t channel, const std::string& subject, const std::string& payload, bool broadcast) = 0;
};

std::unique_ptr<Link> MakeBusLink(const Options& options);
std::unique_ptr<Link> MakeMqttLink(const Options& options);

class FeedService {
public:
    FeedService(Options options, Script script, std::unique_ptr<Link> link);
    ~FeedService();
    FeedService(const FeedService&) = delete;
    FeedService& operator=(const FeedService&) = delete;

    // Transcript, control port and bus; `refused` when the bus refused the login.
    bool Open(std::string& error, bool& refused);
    // Serves until Stop (any thread, or a signal handler); false when the
    // bus refused a login again after a drop.
    bool Run();
    void Stop();

private:
    struct Control {
        int fd;
        std::string in;
    };
    void OnRequest(const Incoming& in);
    void Perform(const Action& action, const std::string& target, int service, const std::string& subject);
    std::string Command(const std::string& line);
    std::string Flood(long count, int service, const std::string& subject, long size, long rate);
    void ReadControl(Control& c);
    bool Reopen();
    void Log(const std::string& text);

    Options opt_;
    Script script_;
    std::unique_ptr<Link> link_;
    bool up_ = false;
    bool silent_ = false;
    bool refusedAgain_ = false;
    int64_t reopenAt_ = 0; // ms of the steady clock; 0: not planned
    std::string lastRequester_;
    int controlFd_ = -1;
    std::vector<Control> controls_;
    int wakeFd_ = -1;
    FILE* transcript_ = nullptr;
};

} // namespace feedsim
