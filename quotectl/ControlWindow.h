// ControlWindow: what stands in for the control's window on Linux. It runs
// on the host's thread: the host watches its two descriptors (posted
// messages, the timer) and calls Pump, which hands each message and timer
// tick to the handler there. Other threads only post.
#pragma once

#include <cstdint>

#include "quotectl/IntervalTimer.h"
#include "quotectl/PostQueue.h"

// The control's two messages: data waits; the feed connection was lost.
enum ControlMessage : uint32_t {
    MXMSG_ON_RECV_DATA = 1,
    MXMSG_ON_SEND_DISCONNECT = 2,
};

class ControlWindow {
public:
    class Handler {
    public:
        virtual void OnMessage(uint32_t message) = 0;
        virtual void OnTimer(uint32_t id) = 0;

    protected:
        ~Handler() = default;
    };

    ControlWindow() = default;
    ~ControlWindow() = default;
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;

    // False when the descriptors could not be made.
    bool Create(Handler& handler);
    // Posts fail from now on and the timer stops.
    void Destroy();
    bool Created() const { return m_handler != nullptr; }

    // Any thread; false once the window is gone.
    bool PostMessage(uint32_t message) { return m_posts.Post(message); }
    // One timer at a time; a second SetTimer replaces the first.
    bool SetTimer(uint32_t id, int periodMs);
    void KillTimer(uint32_t id);
    bool TimerRunning() const { return m_timer.Running(); }

    int MessageDescriptor() const { return m_posts.Descriptor(); }
    int TimerDescriptor() const { return m_timer.Descriptor(); }
    // The messages posted before the call, in order, then one timer tick
    // when one is due. Never waits.
    void Pump();

private:
    Handler* m_handler = nullptr;
    PostQueue m_posts;
    IntervalTimer m_timer;
    uint32_t m_timerId = 0;
};
