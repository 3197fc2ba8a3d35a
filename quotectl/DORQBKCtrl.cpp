/*
 * Runs a quote feed for a host program. A receive thread moves packets from the connected feed
 * into m_queue and posts a message; the host's thread drains that queue, parses the packets into
 * m_cache and m_record and fires the events. Requests and subscriptions go straight to the feed
 * that m_mode selects. The calls go in order: OnCreate, InitializeFeeds, which makes the queue the
 * thread needs, then ConnectFeed. The two threads share m_connected, m_running, m_mode and
 * m_drainPending, and the receive thread must end before the queue or its feed is destroyed.
 */
#include "quotectl/DORQBKCtrl.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "feed/PlavFrame.h"
#include "feed/api/PlavCodes.h"
#include "quotectl/ControlFeed.h"
#include "quotectl/DataHandler.h"
#include "quotectl/DataQueue.h"
#include "quotectl/RequestFlagSet.h"

using namespace std::chrono_literals;

const ControlTraits kDORQBKTraits = {
    .solFeed = true,
    .objectsWithControl = false,
    .logFile = true,
    .pollTimer = true,
    .disconnectBeforeConnect = true,
    .busDataRows = true,
    .requestKinds = 0b1111111,
};

// Bits 0 to 3 and 5 are set, so SendRequest answers -1 for kinds 4 and 6. The objects live as long
// as the control, not the window.
const ControlTraits kPlavBKTraits = {
    .solFeed = false,
    .objectsWithControl = true,
    .logFile = false,
    .pollTimer = false,
    .disconnectBeforeConnect = false,
    .busDataRows = false,
    .requestKinds = 0b0101111,
};

namespace {

// The feed login of both controls; the password is a setting.
constexpr const char* kFeedAccount = "PLAV";
constexpr const char* kFeedGroup = "PLENOR";
constexpr const char* kEverySymbol = "*";
constexpr int kRecvBuffer = 1200;
constexpr int16_t kServerSol = 1;
constexpr int16_t kStatusLost = -3;
// A type-22 record's version is its thirteenth kept field.
constexpr size_t kVersionField = 12;

// The request bodies, "^" standing for the field terminator.
constexpr const char* kRequestBodies[] = {
    "12=1^35=0x03^36=0x%02X^55=%s^", // 0 quotation, and re-requests
    "12=1^35=0x09^36=0x%02X^55=%s^", // 1 ticks
    "12=1^35=0x07^36=0x%02X^55=*^",  // 2 symbol list
    "12=1^35=0x0B^36=0x%02X^50=%s^", // 3 market status
    "12=1^35=0x0E^36=0x%02X^50=%s^", // 4 (no caller)
    "12=1^35=0x0E^36=0x%02X^50=%s^", // 5 symbol list of a commodity
    "12=%d^35=0x15^36=%d^55=%s^",    // 6 bus data
};

// Market status is asked per commodity only on these services.
bool StatusPerCommodity(int service)
{
    return service == 17 || service == 19 || service == 34 || service == 36 || service == 64;
}

// A type-22 record writes its channel in decimal under tag 36, which the
// parser read as hexadecimal: its hexadecimal digits are the decimal ones.
int BusChannelOf(int32_t service)
{
    // Channel 17 arrives as 0x17, which is 23; %X writes that back as 17 in text and ReadDecimal
    // reads it as decimal. The cast to 16 bits keeps the text to four digits, within the buffer.
    char digits[8];
    snprintf(digits, sizeof digits, "%X", unsigned(uint16_t(service)));
    return quotectl::ReadDecimal(digits);
}

} // namespace

CDORQBKCtrl::CDORQBKCtrl(IQuoteControlEvents& events, ControlOptions options)
    : CDORQBKCtrl(kDORQBKTraits, events, std::move(options))
{
}

CDORQBKCtrl::CDORQBKCtrl(const ControlTraits& traits, IQuoteControlEvents& events, ControlOptions options)
    : m_traits(traits),
      m_events(events),
      m_options(std::move(options))
{
    if (m_traits.objectsWithControl) CreateObjects();
}

// Also covers a control whose window is already gone or was never made. CloseThread comes before
// DestroyFeeds because the thread holds a bare pointer to its feed.
CDORQBKCtrl::~CDORQBKCtrl()
{
    if (m_window.Created()) OnDestroy();
    CloseThread();
    DestroyFeeds();
}

void CDORQBKCtrl::CreateObjects()
{
    m_cache = std::make_unique<CDataHandler>(
        m_options.listSymbols > 0 ? m_options.listSymbols : CDataHandler::kMaxListSymbols,
        m_options.symbolTicks > 0 ? m_options.symbolTicks : CDataHandler::kMaxSymbolTicks,
        m_options.quotes > 0 ? m_options.quotes : CDataHandler::kMaxQuotes,
        m_options.ticks > 0 ? m_options.ticks : CDataHandler::kMaxTicks,
        m_options.bytes > 0 ? m_options.bytes : CDataHandler::kMaxBytes);
    m_feed = MakeClassicFeed();
    if (m_traits.solFeed) m_feedSol = MakeSolFeed();
    m_flags = std::make_unique<RequestFlagSet>();
    m_record = std::make_unique<FeedRecord>();
}

void CDORQBKCtrl::DestroyFeeds()
{
    // The list holds addresses of the members, so reset() empties the members themselves, and a
    // second call finds null and skips them.
    for (std::unique_ptr<ControlFeed>* feed : {&m_feed, &m_feedSol}) {
        if (!*feed) continue;
        (*feed)->plav_disconnect();
        (*feed)->plav_deinitialize();
        feed->reset();
    }
}

int CDORQBKCtrl::OnCreate()
{
    if (!m_window.Create(*this)) return -1;
    if (!m_traits.objectsWithControl) CreateObjects();
    return 0;
}

void CDORQBKCtrl::OnDestroy()
{
    // Closing the window first makes later posts fail and Created() false, which is how OnRecvData
    // learns that the control ended inside an event. The thread is joined before m_queue goes,
    // because it adds packets without a null test.
    m_window.Destroy();
    WriteLog("OnDestroy");
    CloseThread();
    m_queue.reset();
    if (m_traits.objectsWithControl) return;
    m_cache.reset();
    m_flags.reset();
    m_record.reset();
    DestroyFeeds();
}

// A mode other than kServerSol, the -1 of a lost connection included, falls back to the classic
// feed, so there is a feed to call once CreateObjects has run.
ControlFeed& CDORQBKCtrl::CurrentFeed() { return m_feedSol && m_mode == kServerSol ? *m_feedSol : *m_feed; }

// Returns 1 for success and 0 for failure, the reverse of the feed calls, where 0 is success. An
// empty saveTick leaves the cache's setting alone, and a queue made by an earlier call is kept.
int CDORQBKCtrl::InitializeFeeds(std::optional<uint8_t> saveTick)
{
    if (!m_queue)
        m_queue = std::make_unique<DataQueue>(m_options.packetLimit > 0 ? m_options.packetLimit : DataQueue::kLimit,
                                              m_options.queueBytes > 0 ? m_options.queueBytes : DataQueue::kByteLimit);
    // The system timer resolution is not raised: Linux waits and timers are
    // not held to a coarse tick.
    if (saveTick) m_cache->SetSaveTick(*saveTick);
    if (m_feed->plav_initialize(kFeedSize) != 0) return 0;
    if (m_feedSol && m_feedSol->plav_initialize(kFeedSize) != 0) return 0;
    return 1;
}

// Returns the feed's own code, 0 meaning connected. InitializeFeeds must have run, as the new
// thread uses m_queue unchecked.
int CDORQBKCtrl::ConnectFeed(const std::string& host, int port, int16_t server)
{
    // Our own disconnect of the old connection is no loss for its receive
    // thread to report.
    const bool wasConnected = m_connected.exchange(false);
    if (m_traits.disconnectBeforeConnect) {
        m_feed->plav_disconnect();
        if (m_feedSol) m_feedSol->plav_disconnect();
    }
    ControlFeed& feed = m_feedSol && server == kServerSol ? *m_feedSol : *m_feed;
    const int result = feed.plav_connect(host, port, kFeedAccount, m_options.settings.feedPassword, kFeedGroup);
    if (result != 0) {
        WriteLog("[%d] Failed to Connect %s:%d with %d mode", result, host.c_str(), port, int(server));
        // As before the call: a connection it dropped is the old thread's
        // to report.
        if (wasConnected) m_connected = true;
        return result;
    }
    WriteLog("Connect to %s:%d with %d mode", host.c_str(), port, int(server));
    // The old thread ends before the mode changes, so nothing it does
    // touches the new connection.
    CloseThread();
    if (m_feedSol) m_mode = server;
    m_connected = true;
    // Set before the thread starts, since its loop tests m_running at once and CloseThread has
    // just cleared it.
    m_running = true;
    m_thread = std::thread(&CDORQBKCtrl::RecvThreadProc, this, &feed);
    if (m_traits.pollTimer) m_window.SetTimer(kTimerId, kTimerPeriodMs);
    // Flag 0 sends the subscription alone, without a quotation request. It follows the change of
    // m_mode so that CurrentFeed is the feed just connected.
    SubscribeSymbol(0, kEverySymbol, 0);
    return 0;
}

void CDORQBKCtrl::DisconnectFeed()
{
    WriteLog("Disconnect (%d mode)", int(m_mode));
    m_mode = -1;
    // Cleared before the feeds are disconnected, so the thread's compare-exchange fails and a
    // wanted disconnect posts no loss message.
    m_connected = false;
    ForgetConnectionState();
    if (m_traits.pollTimer) m_window.KillTimer(kTimerId);
    CloseThread();
    m_feed->plav_disconnect();
    if (m_feedSol) m_feedSol->plav_disconnect();
}

// The request counter restarts, so the next bus data request carries 12=1, and the flags and rows
// of the old connection cannot mix with the new one's.
void CDORQBKCtrl::ForgetConnectionState()
{
    m_flags->Clear();
    m_requestCounter = 0;
    m_busDataVersions.clear();
    m_busDataRows.clear();
}

void CDORQBKCtrl::CloseThread()
{
    // m_running must fall before the wake, or the thread could wake, find it still true and go
    // round again. With no thread to join, the call ends after these two steps.
    m_running = false;
    m_wake.Set();
    if (!m_thread.joinable()) return;
    try {
        m_thread.join();
    } catch (const std::system_error& e) {
        WriteLog("CloseThread WaitForSingleObject WAIT_FAILED, ERR: %d", e.code().value());
        m_thread.detach();
    }
}

void CDORQBKCtrl::DeinitializeFeeds()
{
    // The counters are read before plav_deinitialize, while the feeds are still up.
    long values[kControlStatusValues];
    GetStatusValues(values);
    WriteControlStatusFile(ControlLocalTime(m_options.clock), values);
    m_feed->plav_deinitialize();
    if (m_feedSol) m_feedSol->plav_deinitialize();
}

// Places 0 to 11 come from the current feed and 12 to 14 from the queue; without a queue the last
// three stay 0.
void CDORQBKCtrl::GetStatusValues(long (&values)[kControlStatusValues])
{
    for (long& v : values) v = 0;
    long feed[ControlFeed::kStatusValues] = {};
    CurrentFeed().plav_GetAPIStatus(feed);
    for (int i = 0; i < ControlFeed::kStatusValues; ++i) values[i] = feed[i];
    if (m_queue) {
        values[12] = m_queue->GetLimit();
        values[13] = m_queue->GetCount();
        values[14] = m_queue->GetDiscardCount();
    }
}

int CDORQBKCtrl::SubscribeSymbol(int16_t service, const std::string& symbol, int requestFlag)
{
    // The flag is added before the request goes out, so the answer finds it set when HandleRecord
    // tests it. The request's result is dropped; the caller gets that of the subscription.
    if (requestFlag == 1 && symbol != kEverySymbol) {
        m_flags->Add(service, symbol);
        SendRequest(0, service, symbol);
    }
    WriteLog("Subscribe [%d] %s", int(service), symbol.c_str());
    return CurrentFeed().plav_subscribe(service, symbol);
}

int CDORQBKCtrl::UnsubscribeSymbol(int16_t service, const std::string& symbol)
{
    m_flags->Remove(service, symbol);
    return CurrentFeed().plav_unsubscribe(service, symbol);
}

int CDORQBKCtrl::SendRequest(int kind, int number, const std::string& text)
{
    if (kind < 0 || kind > kMaxRequestKind || !(m_traits.requestKinds & (1u << kind))) return -1;
    // For kind 0, number 17 and text ABC the body is 12=1^35=0x03^36=0x11^55=ABC^. snprintf cuts a
    // longer body to 1399 characters.
    char body[1400];
    switch (kind) {
    case 2: snprintf(body, sizeof body, kRequestBodies[kind], number); break;
    case 3:
        snprintf(body, sizeof body, kRequestBodies[kind], number,
                 StatusPerCommodity(number) ? text.c_str() : kEverySymbol);
        break;
    case 6: snprintf(body, sizeof body, kRequestBodies[kind], int(++m_requestCounter), number, text.c_str()); break;
    default: snprintf(body, sizeof body, kRequestBodies[kind], number, text.c_str()); break;
    }
    std::string frame = MakeRequestFrame(body);
    WriteLog("Request(%d) [%d] %s", kind, number, text.c_str());
    return CurrentFeed().plav_request(reinterpret_cast<unsigned char*>(frame.data()), int(frame.size()));
}

int CDORQBKCtrl::LookupValue(int16_t service, const std::string& symbol, int16_t item, std::string& text)
{
    // The record in hand is searched before the cache, so during an event the host reads the
    // fields just received, whether or not the cache kept them. If a tag repeats, the first field
    // wins.
    const FeedRecord& record = *m_record;
    if (record.service == service && record.symbol == symbol)
        for (const RecordField& field : record.fields)
            if (field.tag == uint16_t(item)) {
                text = field.value;
                return kQuoteCacheOk;
            }
    return m_cache->GetItem(service, symbol, uint16_t(item), text);
}

int CDORQBKCtrl::LookupTick(int16_t service, const std::string& symbol, int32_t index, int16_t field, double& value)
{
    TickRecord tick;
    const int rc = m_cache->GetTick(service, symbol, tick, index);
    if (rc != kQuoteCacheOk) return rc;
    switch (field) {
    case quotectl::kItemTickTime: value = tick.time; return kQuoteCacheOk;
    case quotectl::kItemTickItem101: value = tick.item101; return kQuoteCacheOk;
    case quotectl::kItemTickItem102: value = tick.item102; return kQuoteCacheOk;
    case quotectl::kItemPrice: value = tick.item125; return kQuoteCacheOk;
    case quotectl::kItemTotal: value = tick.item404; return kQuoteCacheOk;
    default: return kQuoteItemNotCached;
    }
}

int CDORQBKCtrl::VynSubscribe(int16_t channel, const std::string& subject)
{
    return CurrentFeed().plav_vynsubscribe(channel, subject);
}

int CDORQBKCtrl::VynUnsubscribe(int16_t channel, const std::string& subject)
{
    return CurrentFeed().plav_vynunsubscribe(channel, subject);
}

int CDORQBKCtrl::VynRecv(int& channel, std::string& subject, std::string& data)
{
    // On a result of zero or less the three outputs keep their old values. strnlen bounds the
    // subject at 255 characters, and min keeps the copy within the 1200 bytes offered.
    char s[256] = {};
    unsigned char d[kRecvBuffer + 1];
    int ch = 0;
    const int n = CurrentFeed().plav_vynrecv(ch, s, d, kRecvBuffer);
    if (n <= 0) return n;
    channel = ch;
    subject.assign(s, strnlen(s, sizeof s - 1));
    data.assign(reinterpret_cast<const char*>(d), size_t(std::min(n, kRecvBuffer)));
    return n;
}

int CDORQBKCtrl::VynSend(int16_t channel, const std::string& subject, const std::string& data)
{
    // The data goes up to its first NUL.
    return CurrentFeed().plav_vynsend(channel, subject, std::string(data.c_str()));
}

int CDORQBKCtrl::VynLastError() { return CurrentFeed().plav_getLastError(); }

// Cuts short the receive thread's wait, so that new data is taken before the 1 ms runs out.
void CDORQBKCtrl::OnFeedMessage(int, void* control) { static_cast<CDORQBKCtrl*>(control)->m_wake.Set(); }

void CDORQBKCtrl::RecvThreadProc(ControlFeed* feed)
{
    feed->plav_SetMsgEventCallBack(&CDORQBKCtrl::OnFeedMessage, this);
    unsigned char buffer[kRecvBuffer];
    while (m_running) {
        const int n = feed->plav_recv(buffer, sizeof buffer);
        if (n > 0) {
            m_queue->AddPacket(buffer, n);
        } else {
            // The loss is only marked here; the host's thread forgets the
            // connection's state when it takes the message. A post fails
            // only once the window is gone, and then nobody is told.
            bool connected = true;
            // The exchange turns true into false for one caller alone, so a connection's loss is
            // posted once however often plav_recv reports it.
            if (n == plav::kErrNotConnected && m_connected.compare_exchange_strong(connected, false)) {
                m_mode = -1;
                m_window.PostMessage(MXMSG_ON_SEND_DISCONNECT);
            }
            m_wake.Wait(1ms);
        }
        // Marked before the post: the host may take the message and end its
        // drain before the post returns here.
        if (!m_drainPending && (m_queue->GetCount() > 0 || feed->plav_checkqueue() > 0)) {
            m_drainPending = true;
            if (!m_window.PostMessage(MXMSG_ON_RECV_DATA)) m_drainPending = false;
        }
    }
}

void CDORQBKCtrl::OnMessage(uint32_t message)
{
    if (message == MXMSG_ON_RECV_DATA) OnRecvData();
    else if (message == MXMSG_ON_SEND_DISCONNECT) OnSendDisconnect();
}

void CDORQBKCtrl::OnRecvData()
{
    // Only what waits now: a flood cannot hold the host's thread.
    if (m_queue) {
        DataQueue::DataPacket packet;
        for (int waiting = m_queue->GetCount(); waiting > 0 && m_queue->PeekPacket(packet); --waiting) {
            HandleRecord(packet.data, packet.length);
            // The host destroyed the control in the event: nothing of it is left to use.
            if (!m_window.Created()) return;
            // Removed only after the event and the Created() test, since OnDestroy resets m_queue.
            m_queue->RemovePacket();
        }
    }
    ControlFeed& feed = CurrentFeed();
    for (int waiting = feed.plav_checkqueue(); waiting > 0; --waiting) {
        int channel = 0;
        const int n = feed.plav_vynrecv(channel, m_vynSubject, m_vynData, kRecvBuffer);
        if (n <= 0) {
            // Once after a failed take, then the drain ends: right after a
            // loss the queue still counts messages nobody can take.
            FireNewVynData(-1, "", "");
            break;
        }
        m_vynData[n] = 0;
        FireNewVynData(int16_t(channel), m_vynSubject,
                       std::string_view(reinterpret_cast<const char*>(m_vynData), size_t(n)));
        if (!m_window.Created()) return;
    }
    // Cleared before the wake, so the thread finds it false and can post again for what arrived
    // during the drain.
    m_drainPending = false;
    m_wake.Set();
    LogDropped();
}

// Each counter is logged when it first leaves zero and then once it has at least doubled: after a
// line at 3 the next comes at 6 or more. A lasting flood thus adds few lines to the log.
void CDORQBKCtrl::LogDropped()
{
    const long discards = m_queue ? m_queue->GetDiscardCount() : 0;
    if (discards > 0 && discards >= 2 * m_discardsLogged) {
        m_discardsLogged = std::max(discards, 1L);
        WriteLog("Packet queue full: %ld packets dropped", discards);
    }
    const uint64_t drops = m_cache ? m_cache->DroppedEntries() : 0;
    if (drops > 0 && drops >= 2 * m_cacheDropsLogged) {
        m_cacheDropsLogged = drops;
        WriteLog("Lists at their bound: %llu symbols or ticks dropped", static_cast<unsigned long long>(drops));
    }
    const uint64_t evicted = m_cache ? m_cache->EvictedEntries() : 0;
    if (evicted > 0 && evicted >= 2 * m_cacheEvictedLogged) {
        m_cacheEvictedLogged = evicted;
        WriteLog("Cache at its whole bound: %llu oldest symbols or ticks dropped",
                 static_cast<unsigned long long>(evicted));
    }
    const uint64_t refused = m_cache ? m_cache->RefusedFields() : 0;
    if (refused > 0 && refused >= 2 * m_cacheRefusedLogged) {
        m_cacheRefusedLogged = refused;
        WriteLog("Fields past their length: %llu dropped", static_cast<unsigned long long>(refused));
    }
}

void CDORQBKCtrl::OnSendDisconnect()
{
    // The state is forgotten before the event, so a host that reconnects inside NewStatus keeps
    // what the new connection adds.
    ForgetConnectionState();
    FireNewStatus(kStatusLost);
}

void CDORQBKCtrl::OnTimer(uint32_t id)
{
    if (id != kTimerId) return;
    // The poll repeats the drain even if no message came. Once the connection is lost, the next
    // tick runs DisconnectFeed, which also stops this timer.
    if (m_connected) OnRecvData();
    else DisconnectFeed();
}

void CDORQBKCtrl::HandleRecord(const uint8_t* data, int length)
{
    if (!m_cache) return;
    FeedRecord& record = *m_record;
    m_cache->ParseRecord(data, size_t(std::max(length, 0)), record, m_cleared, m_rows);
    // Symbols that the parse leaves in m_cleared are asked for again, but only those still held in
    // m_flags.
    for (const std::string& symbol : m_cleared)
        if (m_flags->Contains(record.service, symbol)) SendRequest(0, record.service, symbol);

    const auto type = int16_t(record.type);
    const auto service = int16_t(record.service);
    const auto seq = int16_t(record.sequence);
    switch (record.type) {
    case quotectl::kTypeQuote:
    case quotectl::kTypeQuoteSnapshot: FireNewData(type, service, record.symbol); break;
    case quotectl::kTypeQuoteRecovery:
        // The answer to a flagged subscribe's request counts as a snapshot.
        if (m_flags->TestAndClearFirstStatus(record.service, record.symbol)) {
            record.type = quotectl::kTypeQuoteSnapshot;
            FireNewData(quotectl::kTypeQuoteSnapshot, service, record.symbol);
        } else {
            FireNewRecovery(type, service, record.symbol, seq);
        }
        break;
    case quotectl::kTypeSymbolList:
    case quotectl::kTypeTicks:
    case quotectl::kTypeStatusRecovery:
    case quotectl::kTypeCommodityList:
    case 17: FireNewRecovery(type, service, record.symbol, seq); break;
    case quotectl::kTypeBusData:
        if (m_traits.busDataRows) HandleBusData();
        else FireNewData(type, service, record.symbol);
        break;
    default: FireNewData(type, service, record.symbol); break;
    }
}

void CDORQBKCtrl::HandleBusData()
{
    const FeedRecord& record = *m_record;
    const int channel = BusChannelOf(record.service);
    char prefix[16];
    snprintf(prefix, sizeof prefix, "%d.", channel);
    // Rows are kept per channel and subject under a key such as 17.ABC, which BusDataRows rebuilds
    // in the same form.
    const std::string key = prefix + record.symbol;
    // Without a thirteenth field the version reads 0.
    const auto version = record.fields.size() > kVersionField
                             ? uint16_t(quotectl::ReadDecimal(record.fields[kVersionField].value))
                             : uint16_t(0);
    std::vector<std::string>& rows = m_busDataRows[key];
    uint16_t& stored = m_busDataVersions.try_emplace(key, uint16_t(0)).first->second;
    // Rows of one version add up and a new version starts over: records of 2 and 3 rows at version
    // 4 leave 5, and a record at version 5 drops them first.
    if (version != stored) {
        rows.clear();
        stored = version;
    }
    rows.insert(rows.end(), m_rows.begin(), m_rows.end());
    // Fired last, so the host can read the new rows from inside the event.
    FireNewRecovery(quotectl::kTypeBusData, int16_t(channel), record.symbol, int16_t(record.sequence));
}

// The pointer leads into the control's own map: a later record for the key changes the rows, and
// ForgetConnectionState ends them.
const std::vector<std::string>* CDORQBKCtrl::BusDataRows(int channel, const std::string& subject) const
{
    const auto it = m_busDataRows.find(std::to_string(channel) + "." + subject);
    return it == m_busDataRows.end() ? nullptr : &it->second;
}

void CDORQBKCtrl::FireNewData(int16_t type, int16_t service, const std::string& symbol)
{
    m_events.NewData(type, service, symbol);
}

void CDORQBKCtrl::FireNewRecovery(int16_t type, int16_t service, const std::string& symbol, int16_t seq)
{
    m_events.NewRecovery(type, service, symbol, seq);
}

void CDORQBKCtrl::FireNewVynData(int16_t channel, std::string_view subject, std::string_view data)
{
    m_events.NewVynData(channel, subject, data);
}

void CDORQBKCtrl::FireNewStatus(int16_t status) { m_events.NewStatus(status); }

void CDORQBKCtrl::WriteLog(const char* format, ...)
{
    // Tested before formatting, so a control without a log file does no work here. Text past 2047
    // characters is cut.
    if (!m_traits.logFile) return;
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    AppendControlLog(ControlLocalTime(m_options.clock), text);
}
