/*
 * Serves three loopback ports and a command stream on standard input from one poll loop. Bytes
 * received on a port gather in its inbox, are cut into STX/ETX frames, printed, and handed to
 * Answer, which replies from the stored reports, account replies and sub-account rows. Command
 * lines pass through ParseXmlCommand and then act on a port or add to those stores. Everything
 * runs on one thread without locks, so a reply has to be queued before the request it answers is
 * handled.
 */
#include "tools/gwsim/GwSimXml.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/gwsim/GwSimAnswers.h"
#include "tools/gwsim/GwSimDay.h"
#include "tools/gwsim/GwSimNet.h"
#include "tools/gwsim/GwSimWire.h"

namespace gwsim {

namespace {

using Clock = std::chrono::steady_clock;

// Flushed line by line because stdout into a pipe is block buffered, and a program waiting for an
// event line would not see it in time.
void Say(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A descriptor of -1 means closed. lastId counts accepted connections and is not reset when one
// closes; inbox holds the bytes of a frame still incomplete.
struct Port {
    std::string name;
    int number = 0;
    int listenFd = -1;
    int fd = -1;
    int lastId = 0;
    std::string inbox;
    std::FILE* transcript = nullptr;
};

bool Listen(Port& p)
{
    p.listenFd = ListenLoopback(p.number, 16);
    if (p.listenFd < 0) {
        Say("ERROR listen " + p.name + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

void CloseConn(Port& p)
{
    // Calling this on a closed port does nothing. The inbox goes with the connection, or half a
    // frame from the old client would be joined to the first bytes of the next.
    if (p.fd < 0) return;
    close(p.fd);
    p.fd = -1;
    p.inbox.clear();
}

void Write(Port& p, const std::string& bytes)
{
    if (p.fd < 0) {
        Say("ERROR no connection on " + p.name);
        return;
    }
    size_t at = 0;
    while (at < bytes.size()) {
        // send may take part of the bytes, so the loop resumes at the count sent so far.
        // MSG_NOSIGNAL turns a write to a closed peer into an error return, where SIGPIPE would
        // end the process.
        const ssize_t n = send(p.fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Say("ERROR write " + p.name + ": " + std::strerror(errno));
            return;
        }
        at += size_t(n);
    }
}

class XmlGateway {
public:
    XmlGateway(const std::string& transcriptBase, const std::vector<int>& ports)
    {
        const char* names[3] = {"order", "resp", "acc"};
        for (int i = 0; i < 3; ++i) {
            ports_[i].name = names[i];
            // A port missing from the list gets number 0, so an empty list is accepted.
            ports_[i].number = i < int(ports.size()) ? ports[i] : 0;
            if (!transcriptBase.empty())
                ports_[i].transcript = std::fopen((transcriptBase + "." + names[i]).c_str(), "wb");
        }
    }
    ~XmlGateway()
    {
        for (Port& p : ports_) {
            CloseConn(p);
            if (p.listenFd >= 0) close(p.listenFd);
            if (p.transcript) std::fclose(p.transcript);
        }
    }

    // Returns 1 when a port cannot listen or poll fails, and 0 when standard input ends or cannot
    // be read.
    int Run()
    {
        for (Port& p : ports_)
            if (!Listen(p)) return 1;
        Say("PORTS " + std::to_string(ports_[0].number) + " " + std::to_string(ports_[1].number) + " "
            + std::to_string(ports_[2].number));
        std::string input;
        for (;;) {
            // Rebuilt each round since commands and accepts change the descriptors. It holds
            // standard input plus at most two entries a port.
            std::vector<pollfd> fds{{0, POLLIN, 0}};
            for (Port& p : ports_) {
                if (p.listenFd >= 0) fds.push_back({p.listenFd, POLLIN, 0});
                if (p.fd >= 0) fds.push_back({p.fd, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return 1;
            }
            for (const pollfd& f : fds) {
                // Hang-ups and errors count as readable too: the read that follows then returns 0
                // or less, which is how a closed client or a finished standard input is noticed.
                if (!(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                if (f.fd == 0) {
                    char buf[4096];
                    const ssize_t n = read(0, buf, sizeof buf);
                    if (n <= 0) return 0;
                    input.append(buf, size_t(n));
                    // One read can hold several commands or part of one. After "drop acc\nsen" the
                    // first is run and "sen" waits for the rest of its line.
                    for (size_t nl; (nl = input.find('\n')) != std::string::npos;) {
                        Command(input.substr(0, nl));
                        input.erase(0, nl + 1);
                    }
                    continue;
                }
                for (Port& p : ports_) {
                    if (f.fd == p.listenFd && p.listenFd >= 0) Accept(p);
                    else if (f.fd == p.fd && p.fd >= 0) Receive(p);
                }
            }
        }
    }

private:
    Port* Find(const std::string& name)
    {
        for (Port& p : ports_)
            if (p.name == name) return &p;
        return nullptr;
    }

    void Accept(Port& p)
    {
        const int fd = accept4(p.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        // The old connection is closed after a successful accept, so a failed one leaves it in
        // place. This path prints no CLOSED line for the replaced client.
        CloseConn(p);
        p.fd = fd;
        Say("ACCEPTED " + p.name + " " + std::to_string(++p.lastId));
    }

    void Receive(Port& p)
    {
        char buf[65536];
        const ssize_t n = recv(p.fd, buf, sizeof buf, 0);
        if (n <= 0) {
            Say("CLOSED " + p.name + " " + std::to_string(p.lastId));
            CloseConn(p);
            return;
        }
        // Written before framing, so the transcript also holds bytes outside frames and frames
        // that never end.
        if (p.transcript) {
            std::fwrite(buf, 1, size_t(n), p.transcript);
            std::fflush(p.transcript);
        }
        p.inbox.append(buf, size_t(n));
        // Takes out each complete frame. From "x STX ab ETX STX c" it reports "ab", drops the "x"
        // and keeps "STX c" for the next receive.
        for (;;) {
            const size_t stx = p.inbox.find(kSTX);
            if (stx == std::string::npos) {
                // Without an STX none of these bytes can belong to a frame.
                p.inbox.clear();
                return;
            }
            const size_t etx = p.inbox.find(kETX, stx);
            if (etx == std::string::npos) {
                p.inbox.erase(0, stx);
                return;
            }
            const std::string text = p.inbox.substr(stx + 1, etx - stx - 1);
            p.inbox.erase(0, etx + 1);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
            Say("FRAME " + p.name + " " + std::to_string(ms) + " " + Printable(text));
            Answer(p, text);
        }
    }

    // What the gateway says by itself.
    void Answer(Port& p, const std::string& text)
    {
        if (p.name == "resp" && text.rfind("<req", 0) == 0) {
            // range0="acno='X'": the account inside the range's value.
            const std::string acno =
                XmlAttr(XmlAttr(text, "range0").value_or(std::string()), "acno").value_or(std::string());
            // An account with nothing queued gets an empty entry here and is answered with
            // lineno='0'. Reports stay stored after sending, so a second subscription receives the
            // full list again.
            auto& reports = reports_[acno];
            for (const std::string& r : reports) Write(p, Frame(r));
            Write(p, Frame("<ackend lineno='" + std::to_string(reports.size()) + "'/>"));
        } else if (p.name == "acc" && !accReplies_.empty()) {
            // The queued reply goes to whichever request comes next, whatever it asks, and is used
            // once.
            Write(p, Frame(accReplies_.front()));
            accReplies_.pop_front();
        } else if (p.name == "acc") {
            if (const std::string reply = SubaccReply(text, subaccs_); !reply.empty()) Write(p, Frame(reply));
        }
    }

    void Command(const std::string& line)
    {
        if (line.empty()) return;
        // A line that does not parse comes back with an empty op, matches no branch and ends in
        // the ERROR line.
        const XmlCommand c = ParseXmlCommand(line);
        Port* p = c.port.empty() ? nullptr : Find(c.port);
        if (c.op == "frame" && p) {
            Write(*p, Frame(FillDay(c.text, NowUtc8Digits())));
        } else if (c.op == "send" && p) {
            Write(*p, c.text);
        } else if (c.op == "drop" && p) {
            CloseConn(*p);
        } else if (c.op == "refuse" && p) {
            // Closes the listening socket alone; a connection already accepted goes on.
            if (p->listenFd >= 0) close(p->listenFd);
            p->listenFd = -1;
        } else if (c.op == "listen" && p) {
            if (p->listenFd < 0) Listen(*p);
        } else if (c.op == "report") {
            // Placeholders are filled when the command arrives, not when the report is sent later.
            reports_[c.key].push_back(FillDay(c.text, NowUtc8Digits()));
        } else if (c.op == "accreply") {
            accReplies_.push_back(FillDay(c.text, NowUtc8Digits()));
        } else if (c.op == "subacc") {
            subaccs_[c.key].push_back(c.text);
        } else {
            Say("ERROR command " + line);
            return;
        }
        Say("OK " + c.op);
    }

    // In the order of the constructor's names, order, resp, acc, which is also the order of the
    // PORTS line.
    Port ports_[3];
    std::map<std::string, std::vector<std::string>> reports_;
    std::deque<std::string> accReplies_;
    std::map<std::string, std::vector<std::string>> subaccs_;
    // Zero point of the milliseconds in FRAME lines; a steady clock keeps them from jumping when
    // the system time is set.
    Clock::time_point start_ = Clock::now();
};

} // namespace

XmlCommand ParseXmlCommand(const std::string& line)
{
    // op is stored in the result as the last step, so each early return yields an empty op.
    XmlCommand c;
    std::istringstream in(line);
    std::string op;
    in >> op;
    // Takes what is left of the line, dropping leading spaces but keeping inner and trailing ones:
    // after "frame resp", "  a b" gives "a b".
    auto rest = [&in] {
        std::string r;
        std::getline(in, r);
        const size_t b = r.find_first_not_of(' ');
        return b == std::string::npos ? std::string() : r.substr(b);
    };
    auto text = [&](const std::string& raw) {
        const auto u = Unescape(raw);
        if (!u) return false;
        c.text = *u;
        return true;
    };
    if (op == "frame" || op == "send") {
        in >> c.port;
        if (c.port.empty() || !text(rest())) return {};
    } else if (op == "drop" || op == "refuse" || op == "listen") {
        in >> c.port;
        if (c.port.empty()) return {};
    } else if (op == "report" || op == "subacc") {
        in >> c.key;
        if (c.key.empty() || !text(rest())) return {};
    } else if (op == "accreply") {
        if (!text(rest())) return {};
    } else {
        return {};
    }
    // Commands without a port skip this check; the others must name one that Find knows.
    if (!c.port.empty() && c.port != "order" && c.port != "resp" && c.port != "acc") return {};
    c.op = op;
    return c;
}

std::string SubaccReply(const std::string& request, const std::map<std::string, std::vector<std::string>>& rows)
{
    // An empty result tells Answer to send nothing.
    if (request.rfind("<cmd", 0) != 0 || XmlAttr(request, "cmdname").value_or(std::string()) != "subacclogin") return {};
    const auto held = rows.find(XmlAttr(request, "idno").value_or(std::string()));
    // An unknown customer and one with an empty list both get NG.
    if (held == rows.end() || held->second.empty()) return "<root><cmdret status='NG'/></root>";
    std::string reply = "<root><cmdret status='OK'/><subacc_datas>";
    // Rows are joined unchanged in the order they were added.
    for (const std::string& row : held->second) reply += row;
    return reply + "</subacc_datas></root>";
}

int RunXmlGateway(const std::string& transcriptBase, const std::vector<int>& ports)
{
    XmlGateway gw(transcriptBase, ports);
    return gw.Run();
}

} // namespace gwsim
