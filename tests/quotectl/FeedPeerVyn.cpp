// The feed service's stand-in over vynsim.
#include <atomic>
#include <fstream>

#include "feed/api/PlavCodes.h"
#include "tests/bus/BusClient.h"
#include "tests/quotectl/FeedPeer.h"

namespace qctest {
namespace {

// Starts vynsim with an accounts file of its own and logs a bus client in beside the control. A
// thread hands the requests it receives to Heard, and Reply sends to the alias of the latest one.
// Whichever start-up step fails first is kept as text in m_why, which Output puts ahead of
// vynsim's own output. Command and Lines go straight to vynsim.
class VynFeedPeer final : public FeedPeer {
public:
    explicit VynFeedPeer(const std::string& feedPassword)
        : m_accountsFile(WriteAccounts(m_dir.path(), feedPassword)),
          m_sim({"--accounts", m_accountsFile})
    {
        if (!m_sim.ok()) {
            m_why = "vynsim did not start";
            return;
        }
        // One step runs per branch, and r carries the bus call's code into the text: a Login
        // returning 5 gives "login 5" and the later steps are skipped.
        int r = 0;
        if (!m_bus.Init())
            m_why = "bus init failed";
        else if ((r = m_bus.Connect(m_sim)) != 0)
            m_why = "connect " + std::to_string(r);
        else if ((r = m_bus.Login("feedsvc", "secret-f", "G1")) != 0)
            m_why = "login " + std::to_string(r);
        else if ((r = m_bus.Subscribe(plav::kTypeReply, plav::kReplyOffset, "PLAV")) != 0)
            m_why = "subscribe " + std::to_string(r);
        else if (!m_sim.WaitLines("sub 16454 PLAV", 1, kDeadlineMs))
            m_why = "the subscription never reached vynsim";
        // An empty m_why is the sign of success, so a new step must set it on failure.
        m_ok = m_why.empty();
        if (m_ok) m_thread = std::thread([this] { Listen(); });
    }
    ~VynFeedPeer() override
    {
        m_stop = true;
        // Joined here, while m_bus and m_stop still exist for Listen to use.
        if (m_thread.joinable()) m_thread.join();
    }

    bool ok() const override { return m_ok; }
    std::string Output() const override { return m_why + "\n" + m_sim.Output(); }
    std::string host() const override { return m_sim.address(); }
    int port() const override { return m_sim.port(); }

    bool Broadcast(int service, const std::string& subject, const std::string& message) override
    {
        return m_bus.Bcsend(unsigned(service), subject, message) == 0;
    }
    bool Reply(const std::string& message) override
    {
        return m_bus.Txsend(plav::kReplyOffset, Requester(), "PLAV", message) == 0;
    }
    bool SendBusData(int channel, const std::string& subject, const std::string& data) override
    {
        return m_bus.Send(plav::kTypeFree, unsigned(channel), subject, data) == 0;
    }
    std::string Command(const std::string& line) override { return m_sim.Command(line); }
    std::vector<std::string> Lines(const std::string& part) const override { return m_sim.Lines(part); }

private:
    static std::string WriteAccounts(const std::string& folder, const std::string& feedPassword)
    {
        // Called from the initialiser list before vynsim starts, hence static and working from its
        // arguments alone.
        const std::string path = folder + "/accounts.txt";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned. The feedsvc entry must match the constructor's Login call.
        std::ofstream(path) << "PLAV " << feedPassword << " PLENOR\n"
                            << "feedsvc secret-f *\n"
                            << "watcher secret-w *\n";
        return path;
    }

    void Listen()
    {
        unsigned char data[1400];
        char subject[256], alias[40];
        while (!m_stop) {
            CHANNEL_TYPE type = CHANNEL_CONTROL;
            unsigned short offset = 0;
            // Cleared on each pass so that no subject or alias is left over from the previous
            // message.
            subject[0] = alias[0] = 0;
            const int n = m_bus.api.vyn_recvEx(&type, &offset, subject, alias, data, sizeof data);
            if (n > 0 && type == CHANNEL_TYPE(plav::kTypeReply))
                Heard(std::string(reinterpret_cast<char*>(data), size_t(n)), alias);
            else if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Members are built in this order: the folder, the accounts file in it, then vynsim, which is
    // given the file's path.
    bustest::TempDir m_dir;
    std::string m_accountsFile;
    bustest::VynSimPeer m_sim;
    bustest::Bus m_bus;
    bool m_ok = false;
    std::string m_why;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<FeedPeer> StartVynFeedPeer(const std::string& feedPassword)
{
    return std::make_unique<VynFeedPeer>(feedPassword);
}

} // namespace qctest
