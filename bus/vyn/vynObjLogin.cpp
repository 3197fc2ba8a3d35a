// The bus client class: login, redirect and logout.
#include <chrono>
#include <cstring>
#include <thread>

#include "bus/vyn/vynObj.h"

using namespace vynobj;

namespace {

// A login record or a logout record: kind, 0, then four texts each behind
// its length byte.
std::vector<uint8_t> AccountRecord(uint8_t kind, const char* account, const char* password, const char* group,
                                   const char* replySubject)
{
    std::vector<uint8_t> out(4 * 256 + 2);
    int len = 0;
    uint8_t* p = PutByte(out.data(), kind, len);
    p = PutByte(p, 0, len);
    p = PutStr(p, account, len);
    p = PutStr(p, password, len);
    p = PutStr(p, group, len);
    PutStr(p, replySubject, len);
    out.resize(size_t(len));
    return out;
}

// The records carry the password: it goes once it is queued.
void Wipe(std::vector<uint8_t>& record)
{
    volatile uint8_t* p = record.data();
    for (size_t i = 0; i < record.size(); ++i) p[i] = 0;
}

} // namespace

int SVYNObjCore::vyn_login(const char* account, const char* password, const char* group)
{
    std::lock_guard guard(lock_);
    OBJLOG("vyn_login", 0);
    if (!connected_) return vynapi::kTransport;
    if (!flavor_.loginExchange) {
        // Nothing of the account reaches this transport: the session's own
        // credentials were all the broker checked.
        VYNLOG("vyn_login: account not verified over this transport", 0);
        loggedIn_ = true;
        replySubscribed_ = true;
        const int r = transport_->Subscribe(kVersionChannel, kApiSubject, true);
        transport_->Subscribe(kUsageChannel, kApiSubject, true);
        if (r == vynapi::kTransport) DoDisconnect();
        return r;
    }
    std::string host;
    int port = 0;
    int r = vynLogin(account, password, group, host, port);
    if (r == vynapi::kRedirect && !host.empty()) {
        vynDisconnect();
        std::this_thread::sleep_for(std::chrono::milliseconds(kRedirectPauseMs));
        r = vynConnect(host.c_str(), port);
        if (r == vynapi::kOk) {
            host.clear();
            r = vynLogin(account, password, group, host, port);
        }
    }
    if (r == vynapi::kOk) {
        loggedIn_ = true;
        replySubscribed_ = true;
        const int v = transport_->Subscribe(kVersionChannel, kApiSubject, true);
        if (v == vynapi::kTransport) {
            r = v;
        } else {
            transport_->Subscribe(kUsageChannel, kApiSubject, true);
            OBJLOG("vyn_login OK", 0);
        }
    }
    if (r == vynapi::kTransport) DoDisconnect();
    return r;
}

int SVYNObjCore::vynLogin(const char* account, const char* password, const char* group, std::string& redirectHost,
                          int& redirectPort)
{
    redirectHost.clear();
    redirectPort = 0;
    if (!connected_) return vynapi::kTransport;
    const size_t accountLen = account ? strlen(account) : 0;
    const size_t passwordLen = password ? strlen(password) : 0;
    const size_t groupLen = group ? strlen(group) : 0;
    if (accountLen > size_t(kMaxAccountLen)) {
        OBJLOG("login account over 16", 0);
        return vynapi::kAccount;
    }
    if (passwordLen > size_t(kMaxPasswordLen)) {
        OBJLOG("login password over 16", 0);
        return vynapi::kPassword;
    }
    // The group is kept in a 32-byte field: a longer one would be cut and
    // then refused by the server under another name.
    if (groupLen >= size_t(kTextField)) {
        OBJLOG("login group over 31", 0);
        return vynapi::kGroup;
    }
    snprintf(account_, sizeof account_, "%s", account ? account : "");
    snprintf(password_, sizeof password_, "%s", password ? password : "");
    snprintf(group_, sizeof group_, "%s", group ? group : "");

    const std::string clientId = ClientId();
    if (idText_[0] == 0 || clientId.empty()) {
        OBJLOG("login getMacAddress error", 0);
        return vynapi::kTransport;
    }
    snprintf(clientIdOfLogin_, sizeof clientIdOfLogin_, "%s", clientId.c_str());
    snprintf(replySubject_, sizeof replySubject_, "%s%s", kReplyPrefix, clientId.c_str());
    std::vector<uint8_t> record = AccountRecord(kLoginRecord, account_, password_, group_, replySubject_);

    if (!replySubscribed_ && transport_->Subscribe(kAccountChannel, replySubject_, true) == vynapi::kTransport) {
        Wipe(record);
        return vynapi::kTransport;
    }
    const int sent =
        transport_->Send(kAccountChannel, kAccountSubject, record.data(), int(record.size()), kSendPriority, QOS_0);
    Wipe(record);
    if (sent == vynapi::kTransport) return vynapi::kTransport;

    // Everything else that arrives meanwhile is kept for the receives after
    // the login, up to the receive queue's limit.
    std::vector<uint8_t> buf(vynproto::kPacketBufSize);
    char subject[256];
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start <= std::chrono::milliseconds(kLoginWaitMs)) {
        uint16_t channel = 0;
        subject[0] = 0;
        const int n = transport_->Receive(&channel, subject, buf.data(), int(buf.size()));
        if (n == vynapi::kTransport) {
            OBJLOG("login disconnect", 0);
            return vynapi::kTransport;
        }
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Only the account channel answers a login; a message elsewhere that
        // happens to start like an answer is data for the caller.
        if (channel != kAccountChannel || buf[0] != kLoginAnswer || n < 2) {
            Hold(channel, subject, buf.data(), n);
            continue;
        }
        switch (buf[1]) {
        case kLoginOk: return vynapi::kOk;
        case kLoginBadAccount: OBJLOG("login account error", 0); return vynapi::kAccount;
        case kLoginBadPassword: OBJLOG("login password error", 0); return vynapi::kPassword;
        case kLoginBadGroup: OBJLOG("login Group error", 0); return vynapi::kGroup;
        case kLoginRedirect: {
            // Host length, host, port: a host that does not fit its buffer,
            // or runs past the answer, is refused instead of followed.
            const int hostLen = n >= 3 ? buf[2] : -1;
            if (hostLen < 0 || hostLen >= kRedirectHostField || 3 + hostLen + 2 > n) {
                OBJLOG("login redirect host error", hostLen);
                return vynapi::kRedirect;
            }
            redirectHost.assign(reinterpret_cast<const char*>(buf.data() + 3), size_t(hostLen));
            redirectPort = GetLE16(buf.data() + 3 + hostLen);
            return vynapi::kRedirect;
        }
        default: break; // not an answer to this login: keep waiting
        }
    }
    OBJLOG("login Timeout", 0);
    return vynapi::kTimeout;
}

void SVYNObjCore::vynDisconnect()
{
    if (!connected_) return;
    std::vector<uint8_t> record = AccountRecord(kLogoutRecord, account_, password_, group_, replySubject_);
    transport_->Send(kAccountChannel, kAccountSubject, record.data(), int(record.size()), kSendPriority, QOS_0);
    Wipe(record);
    DoDisconnect();
}
