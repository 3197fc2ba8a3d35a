// The bus client class: hot-standby groups, the service directory and the
// version and usage reports. Their traffic in is caught by the hooks of the
// receive; their timers run at the start of every receive.
#include <algorithm>
#include <cstring>

#include "bus/vyn/vynObj.h"

using namespace vynobj;

namespace {

// Exchanges small binary records with other clients and the directory over command channels, and
// keeps the tables built from them. The vyn_ entry points take lock_ first; the helpers below them
// expect the caller to hold it, while the hook queue and the found services have locks of their
// own. A lookup runs in steps: vyn_getService subscribes and sends the query,
// HandleDirectoryTraffic queues the answer, and vyn_getServiceDown takes it and subscribes to the
// notice of that service's close. Standby ranking needs vyn_addgroup first, since status records
// are neither sent nor read before it. The two reports start only on a request whose product and
// group texts fit this client.
uint32_t NowSeconds() { return uint32_t(BusUtcNowMs() / 1000); }

void SetText(char* field, size_t size, const char* text) { snprintf(field, size, "%s", text ? text : ""); }

bool Empty(const char* text) { return !text || !*text; }

// One text of a record (length byte, characters) at `at`; false when it
// runs past the data.
bool ReadText(const uint8_t* data, int len, int& at, std::string& out)
{
    // The first test keeps the length byte itself inside the data. A text may end exactly at the
    // end: with len 5, at 0 and a length byte of 4, 0 + 1 + 4 is not above 5, so it is read and
    // `at` becomes 5.
    if (at >= len || at + 1 + data[at] > len) return false;
    out.assign(reinterpret_cast<const char*>(data + at + 1), data[at]);
    at += 1 + data[at];
    return true;
}

} // namespace

// The record is a length-prefixed target, which is skipped, then a fixed head (op at 0, value at
// 1, channel at 2, name from 4, subject length in the last byte), then the subject. On false `out`
// is untouched.
bool vynobj::ReadServiceRecord(const uint8_t* data, int len, ServiceRecord& out)
{
    if (!data || len < 1) return false;
    const int at = 1 + data[0];
    // The whole head must be present before its last byte is read as the subject length; the
    // second check then covers the subject.
    if (at + kServiceRecordHead > len) return false;
    const uint8_t* r = data + at;
    const int subjectLen = r[kServiceRecordHead - 1];
    if (at + kServiceRecordHead + subjectLen > len) return false;
    out.op = r[0];
    out.channel = GetLE16(r + 2);
    const auto* name = reinterpret_cast<const char*>(r + 4);
    // A name that fills its field may have no terminator, so the scan is bounded.
    out.name.assign(name, strnlen(name, kMaxServiceName));
    out.subject.assign(reinterpret_cast<const char*>(r + kServiceRecordHead), size_t(subjectLen));
    return true;
}

// Writes the layout that ReadServiceRecord reads; a change to one must be made in both. The buffer
// starts at its largest size and is cut to the bytes written.
std::vector<uint8_t> vynobj::ServicePayload(const char* target, uint8_t op, uint8_t value, uint16_t channel,
                                            const char* name, const char* subject)
{
    std::vector<uint8_t> out(2 * 256 + kServiceRecordHead);
    int len = 0;
    uint8_t* p = PutStr(out.data(), target, len);
    p = PutByte(p, op, len);
    p = PutByte(p, value, len);
    p = PutWORD(p, channel, len);
    // Zeroed first, so the bytes behind a short name go out as zeros and the reader finds its end.
    char field[kServiceNameField] = {};
    if (name) memcpy(field, name, strnlen(name, kMaxServiceName));
    memcpy(p, field, sizeof field);
    // memcpy moves neither the write position nor the count, so both are advanced by hand;
    // otherwise the subject would overwrite the name.
    p += sizeof field;
    len += int(sizeof field);
    PutStr(p, subject, len);
    out.resize(size_t(len));
    return out;
}

// ---- Application texts and usage counting ----------------------------------

void SVYNObjCore::vyn_setappname(const char* product, const char* groupText, const char* clientName, const char* text3,
                                 const char* text4, const char* text5)
{
    std::lock_guard guard(lock_);
    if (!Empty(product)) SetText(product_, sizeof product_, product);
    if (!Empty(groupText)) SetText(groupText_, sizeof groupText_, groupText);
    // Unlike the other texts, an empty client name does not keep the old one: it puts the login's
    // client id, as it stands at this call, in its place.
    SetText(clientName_, sizeof clientName_, Empty(clientName) ? clientIdOfLogin_ : clientName);
    if (!Empty(text3)) SetText(text3_, sizeof text3_, text3);
    if (!Empty(text4)) SetText(text4_, sizeof text4_, text4);
    if (!Empty(text5)) SetText(text5_, sizeof text5_, text5);
}

void SVYNObjCore::vyn_setfunction(const char* name)
{
    std::lock_guard guard(lock_);
    if (!usageOn_ || Empty(name)) return;
    // A name the report cannot carry behind its one length byte is not counted.
    const size_t len = strnlen(name, vynproto::kMaxSubjectLen + 1);
    if (len > vynproto::kMaxSubjectLen) return;
    const std::string key(name, len);
    const auto it = functionCounts_.find(key);
    // Once the table is full, known names go on counting and new names are ignored until a report
    // or a stop empties it.
    if (it != functionCounts_.end()) ++it->second;
    else if (functionCounts_.size() < size_t(kMaxCountedNames)) functionCounts_.emplace(key, 1);
}

// The filter is two length-prefixed texts, product then group. An empty text fits every client, so
// the two bytes 0, 0 address all; a filter cut short fits none.
bool SVYNObjCore::CheckProductAndGroupName(const uint8_t* filter, int len) const
{
    int at = 0;
    std::string product, group;
    if (!ReadText(filter, len, at, product) || !ReadText(filter, len, at, group)) return false;
    return (product.empty() || product == product_) && (group.empty() || group == groupText_);
}

void SVYNObjCore::ParseFunctionAnalyzeRequest(const uint8_t* data, int len)
{
    if (len < 3 || data[0] != kRecordMark || data[1] != kReportMark) return;
    // A request of exactly three bytes carries no filter and applies to every client.
    if (len > 3 && !CheckProductAndGroupName(data + 3, len - 3)) return;
    if (data[2] == kUsageStart) {
        usageOn_ = true;
    } else if (data[2] == kUsageStop) {
        usageOn_ = false;
        // A stop discards counts not yet reported. A repeated start leaves the counts as they are.
        functionCounts_.clear();
    }
}

// Spreads the counts over as many records as they need, each beginning with the same head, which
// is written once and kept by setting len back to `head`. Names are erased as they are packed, so
// the next period counts from nothing.
void SVYNObjCore::SendFunctionAnalyzeInfo()
{
    if (!usageOn_ || functionCounts_.empty()) return;
    uint8_t record[kMaxReportRecord];
    int head = 0;
    uint8_t* p = PutByte(record, kRecordMark, head);
    p = PutByte(p, kReportMark, head);
    p = PutByte(p, kReportOut, head);
    p = PutStr(p, product_, head);
    PutStr(p, groupText_, head);
    int len = head;
    for (auto it = functionCounts_.begin(); it != functionCounts_.end();) {
        // The 3 is the length byte and the two-byte count: a name of 10 characters needs 13 bytes.
        const int need = int(it->first.size()) + 3;
        if (kMaxReportRecord - len >= need) {
            p = PutStr(record + len, it->first.c_str(), len);
            PutWORD(p, it->second, len);
            it = functionCounts_.erase(it);
            continue;
        }
        // Without this, a name too long for even an empty record would send bare heads forever, as
        // the iterator would never move on.
        if (len == head) { // never fits: the record cannot carry it at all
            it = functionCounts_.erase(it);
            continue;
        }
        // The iterator stays where it is, so the name that did not fit is tried again behind the
        // bare head.
        transport_->Send(kUsageChannel, kUsageReportSubject, record, len, kSendPriority, kReportKind);
        len = head;
    }
    if (len > head) transport_->Send(kUsageChannel, kUsageReportSubject, record, len, kSendPriority, kReportKind);
}

// ---- Version report --------------------------------------------------------

void SVYNObjCore::OpenSendVersionInfoCount(const uint8_t* data, int len)
{
    // Five bytes are the three marks and the two length bytes of the filter, which this request
    // must carry even when both texts are empty.
    if (len < 5 || data[0] != kRecordMark || data[1] != kReportMark || data[2] != kVersionRequest) return;
    // Clients asked at once answer spread over the next ten seconds.
    random_.seed(NowSeconds());
    randomDelay_ = int(random_() % (kMaxVersionDelaySeconds + 1));
    if (!CheckProductAndGroupName(data + 3, len - 3)) return;
    versionArmed_ = true;
    versionStart_ = BusTickMs();
}

void SVYNObjCore::CheckSendVersionInfoCount()
{
    if (!versionArmed_) return;
    const uint32_t now = BusTickMs();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 it
    // gives 512 ms.
    if (now - versionStart_ < uint32_t(randomDelay_) * 1000u) return;
    // This also clears versionArmed_, so one request brings one report.
    SendApiVersionInfo();
    versionStart_ = now;
}

void SVYNObjCore::SendApiVersionInfo()
{
    VYNINFO scratch{};
    transport_->FillInfo(&scratch);
    uint8_t record[kMaxReportRecord];
    int len = 0;
    uint8_t* p = PutByte(record, kRecordMark, len);
    p = PutByte(p, kReportMark, len);
    p = PutByte(p, kReportOut, len);
    // The texts travel without names, so their order is the format: the reader can tell them apart
    // only by position.
    const char* texts[] = {product_, groupText_, clientName_,      text3_,
                           text4_,   text5_,     scratch.platform, flavor_.version};
    for (const char* text : texts) p = PutStr(p, text, len);
    versionArmed_ = false;
    transport_->Send(kVersionChannel, kVersionReportSubject, record, len, kSendPriority, kReportKind);
}

// ---- Hot-standby groups ----------------------------------------------------

void SVYNObjCore::SetConnectOKTimeForGroup()
{
    const int64_t now = BusUtcNowMs();
    connectTime_ = uint32_t(now / 1000);
    connectMs_ = uint16_t(now % 1000);
}

int SVYNObjCore::vyn_addgroup(const char* groupName)
{
    std::lock_guard guard(lock_);
    if (!connected_) return vynapi::kTransport;
    const size_t len = groupName ? strnlen(groupName, kTextField) : 0;
    // A missing or empty name is refused, and so is one that would not leave room for the
    // terminator in its field.
    if (len == 0 || len >= size_t(kTextField)) return vynapi::kGroupName;
    uint8_t tail[4] = {};
    // The last four bytes of the member id come from the transport; they are zeros when it gives
    // none.
    if (transport_->ClientTail(tail) != vynapi::kOk) memset(tail, 0, sizeof tail);
    memcpy(memberId_ + 6, tail, sizeof tail);
    SetText(groupName_, sizeof groupName_, groupName);
    groupJoined_ = true;
    // The interval starts now, so the first status goes out one full interval after joining.
    groupLast_ = BusTickMs();
    // Only a lost transport fails the join; any other result of the subscribe is accepted.
    if (transport_->Subscribe(kGroupChannel, groupName_, true) == vynapi::kTransport) {
        DoDisconnect();
        return vynapi::kTransport;
    }
    RegisterHook(CHANNEL_COMMAND, kGroupChannel - kCommandBase, groupName_);
    return vynapi::kOk;
}

// The layout is mark at 0, member id at 1 to 10, status at 11, seconds at 12 and milliseconds at
// 16, 18 bytes in all. UpdateGroupStatusTable reads these places by number, so both must change
// together.
void SVYNObjCore::SendGroupStatus(uint8_t status)
{
    uint8_t record[kGroupRecordSize];
    int len = 0;
    uint8_t* p = PutByte(record, kRecordMark, len);
    memcpy(p, memberId_, kMemberIdSize);
    p += kMemberIdSize;
    len += kMemberIdSize;
    p = PutByte(p, status, len);
    p = PutDWORD(p, connectTime_, len);
    PutWORD(p, connectMs_, len);
    transport_->Send(kGroupChannel, groupName_, record, len, kGroupPriority, QOS_0);
}

void SVYNObjCore::CheckSendGroupStatus()
{
    if (!groupJoined_) return;
    const uint32_t now = BusTickMs();
    if (now - groupLast_ < uint32_t(flavor_.groupIntervalMs)) return;
    SendGroupStatus(kMemberAlive);
    // Counted from this send, not from the time it was due, so a long pause between receives
    // brings one status and not a burst.
    groupLast_ = now;
}

void SVYNObjCore::UpdateGroupStatusTable(const uint8_t* data, int len)
{
    if (!groupJoined_ || len != kGroupRecordSize || data[0] != kRecordMark) return;
    char key[2 * kMemberIdSize + 1];
    // Two hex digits for each id byte, so the bytes 0A FF begin the key "0AFF". Each terminator is
    // overwritten by the next pair, and zero bytes cannot end the key early.
    for (int i = 0; i < kMemberIdSize; ++i) snprintf(key + 2 * i, 3, "%02X", data[1 + i]);
    // A member that says goodbye is removed at once instead of after its silent time.
    if (data[11] == kMemberLeaving) {
        groupTable_.erase(key);
        return;
    }
    // The limit holds for new members only; a known one is refreshed even when the table is full.
    if (!groupTable_.contains(key) && groupTable_.size() >= kMaxGroupMembers) {
        // Full: room only once a member has gone silent.
        DeleteGroupStatusTimeout();
        if (groupTable_.size() >= kMaxGroupMembers) return;
    }
    GroupMember& m = groupTable_[key];
    m.connectTime = GetLE32(data + 12);
    m.connectMs = GetLE16(data + 16);
    // This is the local time of arrival, not a time from the record, so the silence check does not
    // depend on the sender's clock.
    m.lastHeard = NowSeconds();
}

void SVYNObjCore::DeleteGroupStatusTimeout()
{
    const int64_t now = NowSeconds();
    for (auto it = groupTable_.begin(); it != groupTable_.end();) {
        // The difference is signed, so a clock set back keeps members: now 100 and last heard 105
        // gives -5. With a limit of 3 seconds, a member heard at 100 goes at 103.
        if (now - int64_t(it->second.lastHeard) >= flavor_.groupSilentSeconds) it = groupTable_.erase(it);
        else ++it;
    }
}

int SVYNObjCore::vyn_getgroupStatus()
{
    std::lock_guard guard(lock_);
    if (!connected_) return vynapi::kTransport;
    // With no member or one member there is nothing to rank, and the count itself is the answer,
    // without a look at silent members.
    if (groupTable_.size() < 2) return int(groupTable_.size());
    DeleteGroupStatusTimeout();
    // The rank is one more than the number of members that connected strictly earlier, so a record
    // with this client's own time does not count. With own time 100 s 500 ms and others at 100 s
    // 200 ms and 101 s 0 ms, the rank is 2.
    int rank = 1;
    for (const auto& [key, m] : groupTable_)
        if (m.connectTime < connectTime_ || (m.connectTime == connectTime_ && m.connectMs < connectMs_)) ++rank;
    return rank;
}

void SVYNObjCore::LeaveGroup()
{
    if (groupJoined_) {
        // The subscription ends first, then the leaving status tells the others to erase this
        // member. The table is cleared even when no group was joined.
        transport_->Subscribe(kGroupChannel, groupName_, false);
        groupJoined_ = false;
        SendGroupStatus(kMemberLeaving);
    }
    groupTable_.clear();
}

// ---- Service directory -----------------------------------------------------

int SVYNObjCore::SendService(uint8_t op, uint8_t value, uint16_t channel, const char* name, const char* subject,
                             const char* target, const char* to)
{
    const std::vector<uint8_t> payload = ServicePayload(target, op, value, channel, name, subject);
    return transport_->Send(kDirectoryChannel, to, payload.data(), int(payload.size()), kSendPriority, QOS_0);
}

int SVYNObjCore::vyn_updateService(const char* name, int type, unsigned short offset, const char* subject, int value)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(vynapi::kOk);
    if (r != vynapi::kOk) return r;
    if (name && strnlen(name, kMaxServiceName + 1) > size_t(kMaxServiceName)) return vynapi::kServiceName;
    // The record gives the subject one length byte.
    if (subject && strnlen(subject, vynproto::kMaxSubjectLen + 1) > vynproto::kMaxSubjectLen)
        return vynapi::kSubjectLong;
    servicesRegistered_ = true;
    char key[512];
    // The key joins all four parts, as in "quotes-104-7-abc", so one name may stand in the table
    // several times with different places.
    snprintf(key, sizeof key, "%s-%d-%d-%s", name ? name : "", type, offset, subject ? subject : "");
    if (!serviceTable_.count(key)) {
        RegisteredService s;
        SetText(s.name, sizeof s.name, name);
        s.type = type;
        s.offset = offset;
        s.subject = subject ? subject : "";
        serviceTable_.emplace(key, std::move(s));
    }
    // Sent on every call, also for a service already in the table, so a repeated call can carry a
    // new value. The record holds the absolute channel, the base of the type plus the offset.
    const int sent = SendService(kServiceRegister, uint8_t(value), uint16_t(ctypeToChannel(type) + offset), name,
                                 subject, "", kDirectorySubject);
    if (sent == vynapi::kTransport) DoDisconnect();
    return sent;
}

void SVYNObjCore::SendServiceClose()
{
    if (!servicesRegistered_) return;
    // The send results are not looked at, so one failure does not keep the remaining closes from
    // being tried.
    for (const auto& [key, s] : serviceTable_)
        SendService(kServiceClose, 0, uint16_t(ctypeToChannel(s.type) + s.offset), s.name, s.subject.c_str(), "",
                    kDirectorySubject);
    serviceTable_.clear();
}

// Closes only the first entry with this name in table order. An unknown name gives kOk, and of the
// send results only a lost transport is passed on.
int SVYNObjCore::SendOneServiceClose(const char* name)
{
    for (auto it = serviceTable_.begin(); it != serviceTable_.end(); ++it) {
        // A copy, because the entry is erased before its fields are used for the close record.
        const RegisteredService s = it->second;
        if (strcmp(s.name, name ? name : "") != 0) continue;
        serviceTable_.erase(it);
        const int sent = SendService(kServiceClose, 0, uint16_t(ctypeToChannel(s.type) + s.offset), s.name,
                                     s.subject.c_str(), "", kDirectorySubject);
        if (sent == vynapi::kTransport) {
            DoDisconnect();
            return sent;
        }
        break;
    }
    return vynapi::kOk;
}

int SVYNObjCore::vyn_deleteService(const char* name)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(vynapi::kOk);
    if (r != vynapi::kOk) return r;
    return SendOneServiceClose(name);
}

// Removes queued "gone" answers about one service, so that an outdated one is not taken for the
// reply to a newer query. It takes hookQueueLock_ itself; HandleDirectoryTraffic therefore calls
// it before taking that lock.
void SVYNObjCore::DropClosedAnswers(const std::string& name)
{
    if (!flavor_.dropClosedAnswers) return;
    std::lock_guard guard(hookQueueLock_);
    for (auto it = hookQueue_.begin(); it != hookQueue_.end();) {
        ServiceRecord rec;
        if (ReadServiceRecord(it->data.data(), int(it->data.size()), rec) && rec.op == kServiceAnswerGone
            && rec.name == name) {
            // Must come before the erase, which ends the entry whose size is needed.
            hookQueueBytes_ -= it->data.size();
            it = hookQueue_.erase(it);
        } else {
            ++it;
        }
    }
}

int SVYNObjCore::vyn_getService(const char* name)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(vynapi::kOk);
    if (r != vynapi::kOk) return r;
    if (name && strnlen(name, kMaxServiceName + 1) > size_t(kMaxServiceName)) return vynapi::kServiceName;
    snprintf(ownDirectorySubject_, sizeof ownDirectorySubject_, "%s%s", kOwnDirectoryPrefix, clientIdOfLogin_);
    // The subscription and the hook are in place before the query goes out, so its answer cannot
    // arrive with nobody listening.
    if (transport_->Subscribe(kDirectoryChannel, ownDirectorySubject_, true) == vynapi::kTransport) DoDisconnect();
    RegisterHook(CHANNEL_COMMAND, kDirectoryChannel - kCommandBase, "");
    DropClosedAnswers(name ? name : "");
    const int sent = SendService(kServiceQuery, 0, 0, name, "", ownDirectorySubject_, kDirectorySubject);
    if (sent == vynapi::kTransport) DoDisconnect();
    return sent;
}

int SVYNObjCore::HandleDirectoryTraffic(const char* subject, const uint8_t* data, int len)
{
    // Traffic on this client's own subject is an answer to its queries; it is queued for
    // vyn_getServiceDown and kept from the caller of the receive.
    if (strcmp(subject, ownDirectorySubject_) == 0) {
        ServiceRecord rec;
        if (ReadServiceRecord(data, len, rec)) DropClosedAnswers(rec.name);
        std::lock_guard guard(hookQueueLock_);
        // Answers nobody asks for again do not pile up without end.
        if (hookQueueBytes_ + size_t(len) > size_t(transport_->RecvLimit())) return vynapi::kOk;
        hookQueue_.push_back(
            {CHANNEL_COMMAND, uint16_t(kDirectoryChannel - kCommandBase), subject, {data, data + len}});
        // Counts data bytes only; each removal from the queue must subtract the same size.
        hookQueueBytes_ += size_t(len);
        return vynapi::kOk;
    }
    // On another subject, a single byte of 0 or 1 is a close notice. The service name is the part
    // before the first dot: "quotes.104.7.abc" gives "quotes", cut to the longest allowed name,
    // which vyn_getResetServiceName later returns.
    if (len == 1 && data[0] <= 1) {
        const char* dot = strchr(subject, '.');
        const size_t n = std::min<size_t>(dot ? size_t(dot - subject) : strlen(subject), kMaxServiceName);
        memcpy(resetServiceName_, subject, n);
        resetServiceName_[n] = 0;
        return vynapi::kServiceClosed;
    }
    return vynapi::kOk;
}

bool SVYNObjCore::GetServiceFromHookQueue(SavedMessage& out)
{
    std::lock_guard guard(hookQueueLock_);
    for (auto it = hookQueue_.begin(); it != hookQueue_.end(); ++it) {
        if (it->type != CHANNEL_COMMAND || it->offset != kDirectoryChannel - kCommandBase
            || it->subject != ownDirectorySubject_)
            continue;
        out = std::move(*it);
        // The size is taken from `out`, since the queue entry has already given up its data.
        hookQueueBytes_ -= out.data.size();
        hookQueue_.erase(it);
        return true;
    }
    return false;
}

// Reads one message straight from the transport, for a client that has not begun to receive and so
// has no hooks running. The result has the same form as an entry of the hook queue.
bool SVYNObjCore::GetServiceFromfrRecvData(SavedMessage& out)
{
    uint8_t buf[vynproto::kPacketBufSize];
    char subject[256] = {};
    uint16_t channel = 0;
    const int n = transport_->Receive(&channel, subject, buf, int(sizeof buf));
    if (n == vynapi::kTransport) DoDisconnect();
    if (n <= 0) return false;
    if (channel != kDirectoryChannel || strcmp(subject, ownDirectorySubject_) != 0) {
        // Not the answer: the caller's next receives still get it.
        Hold(channel, subject, buf, n);
        return false;
    }
    out.type = CHANNEL_COMMAND;
    out.offset = uint16_t(kDirectoryChannel - kCommandBase);
    out.subject = subject;
    out.data.assign(buf, buf + n);
    return true;
}

void SVYNObjCore::SubscribeServiceAPClose(const char* name, int type, unsigned short offset, const char* subject)
{
    char notice[512];
    // The subject is name, type number, offset and subject joined by dots; HandleDirectoryTraffic
    // relies on the name coming first.
    snprintf(notice, sizeof notice, "%s.%d.%d.%s", name, type, offset, subject);
    if (transport_->Subscribe(kDirectoryChannel, notice, true) == vynapi::kTransport) DoDisconnect();
}

// Looks first among answers set aside earlier, then takes at most one new one, so a caller polls
// until the result is no longer 1.
int SVYNObjCore::vyn_getServiceDown(const char* name, CHANNEL_TYPE* type, unsigned short* offset, char* subject)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(vynapi::kOk);
    if (r != vynapi::kOk) return r;
    const std::string asked = name ? name : "";
    FoundService found;
    bool have = false;
    {
        std::lock_guard foundGuard(foundLock_);
        const auto it = foundServices_.find(asked);
        if (it != foundServices_.end()) {
            // An answer is used up by the call that returns it.
            found = std::move(it->second);
            foundServices_.erase(it);
            have = true;
        }
    }
    if (!have) {
        SavedMessage m;
        // Once receives run, answers land in the hook queue; before that the transport has to be
        // read here.
        const bool taken = receivingStarted_ ? GetServiceFromHookQueue(m) : GetServiceFromfrRecvData(m);
        ServiceRecord rec;
        if (!taken || !ReadServiceRecord(m.data.data(), int(m.data.size()), rec)) return 1;
        if (rec.name != asked) {
            std::lock_guard foundGuard(foundLock_);
            // An answer about another service is kept for the call that asks for that name; a
            // later one for the same name replaces it.
            foundServices_[rec.name] = {rec.channel, rec.subject};
            return 1;
        }
        found = {rec.channel, rec.subject};
    }
    const CHANNEL_TYPE t = channelToCtype(found.channel);
    // Undoes the sum made in vyn_updateService: a channel 7 above the base of its type gives
    // offset 7.
    const uint16_t off = uint16_t(found.channel - ctypeToChannel(t));
    if (type) *type = t;
    if (offset) *offset = off;
    if (subject) snprintf(subject, 256, "%s", found.subject.c_str());
    // From here on a close of this service reaches HandleDirectoryTraffic as a notice.
    SubscribeServiceAPClose(asked.c_str(), t, off, found.subject.c_str());
    return vynapi::kOk;
}

int SVYNObjCore::vyn_getResetServiceName(char* name)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(vynapi::kOk);
    if (r != vynapi::kOk) return r;
    // The name is not cleared by reading, so repeated calls give the same one until the next close
    // notice.
    if (name) snprintf(name, kServiceNameField, "%s", resetServiceName_);
    return vynapi::kOk;
}
