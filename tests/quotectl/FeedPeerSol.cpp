// The feed service's stand-in over an MQTT broker, for the control's Sol
// feed object.
#include <atomic>

#include "bus/vynapiSol.h"
#include "feed/api/PlavCodes.h"
#include "tests/quotectl/FeedPeer.h"
#include "tests/support/platform/MosquittoBroker.h"

using VYNSolaceApi::SVYNSolObjAPI;

namespace qctest {
namespace {

// The session login "Solace.ini" gives when the program folder has none.
const mqtttest::MosquittoBroker::Users kDefaultLogin = {{"plenor_user", "morvan_zq"}};

// Runs an MQTT broker and logs a bus client in to it, so that the control's tests have a service
// to talk to. The constructor brings up broker, session and subscription, then starts a thread
// that receives requests and passes them to Heard with the sender's alias. Reply addresses that
// remembered alias, so a request has to arrive first. Broadcast and SendBusData need no request.
class SolFeedPeer final : public FeedPeer {
public:
    SolFeedPeer() : m_broker(kDefaultLogin)
    {
        if (!m_broker.ok()) return;
        std::string host = "127.0.0.1", account = "feedsvc", empty;
        char plav[] = "PLAV";
        // The && chain stops at the first step that fails, leaving m_ok false and the listening
        // thread unstarted.
        m_ok = m_api.vyn_initialize(1 << 20, 1 << 17) && m_api.vyn_connect(host.data(), m_broker.port()) == 0
               && m_api.vyn_login(account.data(), empty.data(), empty.data()) == 0
               && m_api.vyn_subscribe(CHANNEL_TYPE(plav::kTypeReply), plav::kReplyOffset, plav) == 0;
        if (m_ok) m_thread = std::thread([this] { Listen(); });
    }
    ~SolFeedPeer() override
    {
        // The thread has to end before the session it reads from is closed. Destroying a
        // std::thread that is still joinable would also end the program.
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        m_api.vyn_disconnect();
        m_api.vyn_deinitialize();
    }

    bool ok() const override { return m_ok; }
    std::string Output() const override { return m_broker.Output(); }
    std::string host() const override { return "127.0.0.1"; }
    int port() const override { return m_broker.port(); }

    bool Broadcast(int service, const std::string& subject, const std::string& message) override
    {
        // The bus call takes writable pointers, so the const arguments are copied first.
        std::string s = subject, m = message;
        return m_api.vyn_bcsend((unsigned short)service, s.data(), reinterpret_cast<unsigned char*>(m.data()),
                                int(m.size()))
               == 0;
    }
    bool Reply(const std::string& message) override
    {
        std::string id = Requester(), target = "PLAV", m = message;
        return m_api.vyn_txsend(plav::kReplyOffset, id.data(), target.data(),
                                reinterpret_cast<unsigned char*>(m.data()), int(m.size()))
               == 0;
    }
    bool SendBusData(int channel, const std::string& subject, const std::string& data) override
    {
        std::string s = subject, d = data;
        return m_api.vyn_send(CHANNEL_TYPE(plav::kTypeFree), (unsigned short)channel, s.data(),
                              reinterpret_cast<unsigned char*>(d.data()), int(d.size()))
               == 0;
    }

private:
    void Listen()
    {
        unsigned char data[1400];
        char subject[256], alias[40];
        while (!m_stop) {
            CHANNEL_TYPE type = CHANNEL_CONTROL;
            unsigned short offset = 0;
            subject[0] = alias[0] = 0;
            const int n = m_api.vyn_recvEx(&type, &offset, subject, alias, data, sizeof data);
            // Data of another type is dropped and the next receive follows at once. The pause
            // comes only when nothing was received.
            if (n > 0 && type == CHANNEL_TYPE(plav::kTypeReply))
                Heard(std::string(reinterpret_cast<char*>(data), size_t(n)), alias);
            else if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Declared before m_api, so the broker starts first and is destroyed last.
    mqtttest::MosquittoBroker m_broker;
    SVYNSolObjAPI m_api;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<FeedPeer> StartSolFeedPeer() { return std::make_unique<SolFeedPeer>(); }

} // namespace qctest
