// A stand-in for the feed service, for the control's tests and benchmark:
// a bus client logged in beside the control that hears its requests on the
// reply channel under "PLAV", answers them, and publishes feed messages
// (records framed by the feed core's frame writer) and free bus messages.
// One runs over vynsim, one over an MQTT broker; each lives in a file of its
// own, as the two bus libraries' headers do not mix.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "feed/PlavFrame.h"

namespace qctest {

constexpr int kDeadlineMs = 20000;

class FeedPeer {
public:
    virtual ~FeedPeer() = default;
    virtual bool ok() const = 0;
    virtual std::string Output() const = 0;
    virtual std::string host() const = 0;
    virtual int port() const = 0;

    // A record body written with "^" for the terminator, framed as the
    // service sends it.
    static std::string Message(const std::string& body) { return MakeRequestFrame(body); }

    virtual bool Broadcast(int service, const std::string& subject, const std::string& message) = 0;
    // To the client whose request came last.
    virtual bool Reply(const std::string& message) = 0;
    virtual bool SendBusData(int channel, const std::string& subject, const std::string& data) = 0;

    // The bodies of the requests heard, "^" for the terminator.
    std::vector<std::string> Requests()
    {
        std::lock_guard hold(m_lock);
        return m_requests;
    }
    bool WaitRequests(size_t count, int timeoutMs = kDeadlineMs)
    {
        std::unique_lock hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_requests.size() >= count; });
    }

    // vynsim only: a control command, and the transcript lines holding a text.
    virtual std::string Command(const std::string&) { return "error"; }
    virtual std::vector<std::string> Lines(const std::string&) const { return {}; }

protected:
    // The body of a request frame, "^" for the terminator.
    void Heard(const std::string& frame, const std::string& requester)
    {
        std::string text = frame;
        for (char& c : text)
            if (c == '\x01') c = '^';
        const size_t start = text.find("^", text.find("^9=") + 1);
        const size_t end = text.rfind("10=");
        std::lock_guard hold(m_lock);
        m_requests.push_back(start != std::string::npos && end != std::string::npos && end > start
                                 ? text.substr(start + 1, end - start - 1)
                                 : text);
        m_requester = requester;
        m_changed.notify_all();
    }
    std::string Requester()
    {
        std::lock_guard hold(m_lock);
        return m_requester;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_requests;
    std::string m_requester;
};

// The feed login's password as the bus server knows it. The server also
// knows "watcher" (password "secret-w"), for a second client beside the
// control.
std::unique_ptr<FeedPeer> StartVynFeedPeer(const std::string& feedPassword = "KWOD");
std::unique_ptr<FeedPeer> StartSolFeedPeer();

} // namespace qctest
