// What the control tests share: a recording event sink, a pump loop over
// the control's descriptors, and a private current folder for the
// control's log and status files.
#pragma once

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "quotectl/DORQBKCtrl.h"
#include "tests/quotectl/FeedPeer.h"

namespace qctest {

// Every event as a line: "NewData 2 1 2330", "NewRecovery 4 1 2330 0",
// "NewVynData 77 NEWS headline", "NewStatus -3".
struct EventLog : IQuoteControlEvents {
    std::vector<std::string> lines;

    void NewData(int16_t type, int16_t service, std::string_view symbol) override
    {
        Add("NewData " + std::to_string(type) + " " + std::to_string(service) + " " + std::string(symbol));
    }
    void NewRecovery(int16_t type, int16_t service, std::string_view symbol, int16_t seq) override
    {
        Add("NewRecovery " + std::to_string(type) + " " + std::to_string(service) + " " + std::string(symbol) + " "
            + std::to_string(seq));
    }
    void NewVynData(int16_t channel, std::string_view subject, std::string_view data) override
    {
        Add("NewVynData " + std::to_string(channel) + " " + std::string(subject) + " " + std::string(data));
    }
    void NewStatus(int16_t status) override { Add("NewStatus " + std::to_string(status)); }

    size_t Count(const std::string& line) const { return size_t(std::count(lines.begin(), lines.end(), line)); }
    bool Has(const std::string& line) const { return Count(line) > 0; }

    std::function<void(const std::string&)> onEvent;

private:
    void Add(const std::string& line)
    {
        lines.push_back(line);
        if (onEvent) onEvent(line);
    }
};

inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kDeadlineMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits on the control's descriptors and pumps until `done` or the
// deadline. Without the timer's descriptor, only posted messages drive it.
inline bool PumpUntil(CDORQBKCtrl& ctrl, const std::function<bool()>& done, int timeoutMs = kDeadlineMs,
                      bool withTimer = true)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pollfd fds[2] = {{ctrl.MessageDescriptor(), POLLIN, 0}, {ctrl.TimerDescriptor(), POLLIN, 0}};
        if (poll(fds, withTimer ? 2 : 1, 20) > 0) ctrl.Pump();
    }
    return true;
}

// A fresh folder with "log/" made the current folder for the test's life.
class ControlFolder {
public:
    ControlFolder()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "qelqc.XXXXXX").string();
        if (!mkdtemp(templ.data())) return;
        m_path = templ;
        std::filesystem::create_directory(m_path + "/log");
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_path);
    }
    ~ControlFolder()
    {
        std::error_code ec;
        if (!m_previous.empty()) std::filesystem::current_path(m_previous, ec);
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    ControlFolder(const ControlFolder&) = delete;
    ControlFolder& operator=(const ControlFolder&) = delete;
    const std::string& path() const { return m_path; }

    // Every file of log/ joined.
    std::string LogText() const
    {
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(m_path + "/log")) all += Read(e.path().string());
        return all;
    }
    // The lines of the log without their "hh:nn:ss - " stamps.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> out;
        std::istringstream in(LogText());
        for (std::string line; std::getline(in, line);) out.push_back(line.size() > 11 ? line.substr(11) : line);
        return out;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_path;
    std::filesystem::path m_previous;
};

// A control made, initialised and ready to connect, with its window.
template <class Ctrl = CDORQBKCtrl>
struct ReadyControl {
    explicit ReadyControl(ControlOptions options = DefaultOptions()) : ctrl(events, std::move(options))
    {
        ok = ctrl.OnCreate() == 0 && ctrl.InitializeFeeds() == 1;
    }
    static ControlOptions DefaultOptions()
    {
        ControlOptions o;
        o.settings = ControlSettings();
        return o;
    }
    int Connect(FeedPeer& peer, int16_t server) { return ctrl.ConnectFeed(peer.host(), peer.port(), server); }

    EventLog events;
    Ctrl ctrl;
    bool ok = false;
};

} // namespace qctest
