// CDORQBKCtrl: the quote control's runtime between its host and the feed
// objects. It owns a PLAVOBJ and a PLAVOBJ_Sol (server 1 picks the Sol one),
// the quote cache, the request-flag set and the record being handled; a
// receive thread moves feed messages into the packet queue, and the host's
// thread drains it through the control's window (ControlWindow: messages
// and the 1 ms timer 1025), where records update the cache and fire the
// events. Every public call is made on the host's thread.
//
// CPlavBKCtrl (quotectl/PlavBKCtrl.h) is the older build of the same code:
// the differences are the ControlTraits below.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "feed/WakeEvent.h"
#include "quotectl/ControlFiles.h"
#include "quotectl/ControlSettings.h"
#include "quotectl/ControlWindow.h"
#include "quotectl/QuoteControlEvents.h"

class ControlFeed;
class CDataHandler;
class DataQueue;
class RequestFlagSet;
struct FeedRecord;

// What tells the two builds apart.
struct ControlTraits {
    bool solFeed;                 // a PLAVOBJ_Sol beside the PLAVOBJ, and the mode choosing
    bool objectsWithControl;      // feed object, cache and flags made with the control, not its window
    bool logFile;                 // "log/DORQBK_yyyymmdd.log"
    bool pollTimer;               // timer 1025 drains, and completes a lost connection
    bool disconnectBeforeConnect; // Connect disconnects the feed objects first
    bool busDataRows;             // type 22 kept as rows and fired as NewRecovery
    unsigned requestKinds;        // one bit per kind SendRequest knows
};
extern const ControlTraits kDORQBKTraits;
extern const ControlTraits kPlavBKTraits;

struct ControlOptions {
    ControlSettings settings = ReadControlSettings(ControlProgramFolder());
    ControlClock clock = nullptr; // the system's
    int packetLimit = 0;          // 0: the packet queue's own limit
    size_t queueBytes = 0;        // 0: the packet queue's own bound of bytes
    size_t listSymbols = 0;       // 0: the cache's own bounds of a list's
    size_t symbolTicks = 0;       // symbols and a symbol's ticks
    size_t quotes = 0;            // 0: the cache's own bounds of all its
    size_t ticks = 0;             // symbols and all their ticks
    size_t bytes = 0;             // and of its memory
};

class CDORQBKCtrl : private ControlWindow::Handler {
public:
    static constexpr int kFeedSize = 8388608;
    static constexpr uint32_t kTimerId = 1025;
    static constexpr int kTimerPeriodMs = 1;
    static constexpr int kMaxRequestKind = 6;

    explicit CDORQBKCtrl(IQuoteControlEvents& events, ControlOptions options = {});
    virtual ~CDORQBKCtrl();
    CDORQBKCtrl(const CDORQBKCtrl&) = delete;
    CDORQBKCtrl& operator=(const CDORQBKCtrl&) = delete;

    // Window creation and destruction; OnCreate gives 0, or -1 when the
    // window cannot be made.
    int OnCreate();
    void OnDestroy();

    // 1 when the feed objects initialised, else 0. With a byte (InitializeEx)
    // the cache's save-tick switch takes it.
    int InitializeFeeds(std::optional<uint8_t> saveTick = std::nullopt);
    int ConnectFeed(const std::string& host, int port, int16_t server);
    void DisconnectFeed();
    void DeinitializeFeeds();
    int SubscribeSymbol(int16_t service, const std::string& symbol, int requestFlag);
    int UnsubscribeSymbol(int16_t service, const std::string& symbol);
    // Kinds 0 to 6 (as the build knows them); -1 for any other.
    int SendRequest(int kind, int number, const std::string& text);

    // The value lookup of the value getters: the current record's first
    // field with the item's tag when service and symbol are the record's
    // (inside an event, the record that caused it), else the cache. 0, or
    // the cache's -10, -5, -11. Texts are ANSI.
    int LookupValue(int16_t service, const std::string& symbol, int16_t item, std::string& text);
    // The tick lookup: the field (143 time, 101, 102, 125, 404) of the
    // symbol's tick at index; -11 for another field, else the cache's code.
    int LookupTick(int16_t service, const std::string& symbol, int32_t index, int16_t field, double& value);

    // The free bus messages through the current feed object.
    int VynSubscribe(int16_t channel, const std::string& subject);
    int VynUnsubscribe(int16_t channel, const std::string& subject);
    // Above 0: the length, with channel, subject and data taken; otherwise
    // nothing is written.
    int VynRecv(int& channel, std::string& subject, std::string& data);
    int VynSend(int16_t channel, const std::string& subject, const std::string& data);
    int VynLastError();
    bool PacketQueueMade() const { return m_queue != nullptr; }

    // The window's side for the host: watch both descriptors and call Pump
    // when either is readable.
    int MessageDescriptor() const { return m_window.MessageDescriptor(); }
    int TimerDescriptor() const { return m_window.TimerDescriptor(); }
    void Pump() { m_window.Pump(); }

    // The fifteen values of the status file: the current feed object's
    // twelve, then the packet queue's limit, count and discards (0 where
    // not filled).
    void GetStatusValues(long (&values)[kControlStatusValues]);

    int16_t Mode() const { return m_mode; }
    bool Connected() const { return m_connected; }
    bool ThreadRunning() const { return m_thread.joinable(); }
    bool TimerRunning() const { return m_window.TimerRunning(); }
    CDataHandler* Cache() { return m_cache.get(); }
    // The bus-data rows under "%d.%s" (channel, subject); null when none.
    const std::vector<std::string>* BusDataRows(int channel, const std::string& subject) const;
    const FeedRecord* CurrentRecord() const { return m_record.get(); }

protected:
    CDORQBKCtrl(const ControlTraits& traits, IQuoteControlEvents& events, ControlOptions options);

    void OnRecvData();
    void OnSendDisconnect();
    void OnTimer(uint32_t id) override;
    void HandleRecord(const uint8_t* data, int length);
    void FireNewData(int16_t type, int16_t service, const std::string& symbol);
    void FireNewRecovery(int16_t type, int16_t service, const std::string& symbol, int16_t seq);
    void FireNewVynData(int16_t channel, std::string_view subject, std::string_view data);
    void FireNewStatus(int16_t status);
    void CloseThread();
    void WriteLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Logs what the packet queue and the cache dropped at their bounds, when
    // it has doubled since the last line (host's thread).
    void LogDropped();
    long m_discardsLogged = 0;
    uint64_t m_cacheDropsLogged = 0;
    uint64_t m_cacheEvictedLogged = 0;
    uint64_t m_cacheRefusedLogged = 0;

private:
    void OnMessage(uint32_t message) override;
    void RecvThreadProc(ControlFeed* feed);
    ControlFeed& CurrentFeed();
    void CreateObjects();
    void DestroyFeeds();
    void HandleBusData();
    void ForgetConnectionState();
    static void OnFeedMessage(int id, void* control);

    const ControlTraits& m_traits;
    IQuoteControlEvents& m_events;
    const ControlOptions m_options;
    CWakeEvent m_wake;
    ControlWindow m_window;
    std::unique_ptr<ControlFeed> m_feed;    // PLAVOBJ
    std::unique_ptr<ControlFeed> m_feedSol; // PLAVOBJ_Sol
    std::unique_ptr<CDataHandler> m_cache;
    std::unique_ptr<RequestFlagSet> m_flags;
    std::unique_ptr<FeedRecord> m_record;
    std::unique_ptr<DataQueue> m_queue;

    // Shared with the receive thread.
    std::atomic<int16_t> m_mode{-1};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_drainPending{false};
    std::thread m_thread;

    // The host's thread only.
    uint16_t m_requestCounter = 0;
    std::unordered_map<std::string, uint16_t> m_busDataVersions;
    std::unordered_map<std::string, std::vector<std::string>> m_busDataRows;
    std::vector<std::string> m_cleared;
    std::vector<std::string> m_rows;
    char m_vynSubject[256] = {};
    unsigned char m_vynData[1201] = {};
};
