// The plain functions of vynapiSol over the library's own client object
// (the shared ones in vynapiPlain.inc, and vyn_deleteService),
// and the handle functions over the client objects of its object table.
#include <memory>
#include <mutex>
#include <vector>

#include "bus/VYNInternal.h"
#include "bus/vynapiSol.h"

using VYNSolaceApi::SVYNSolObjAPI;

namespace {

// The log is made first so it outlives the objects, whose end still writes.
struct LogFirst {
    // Runs as a base class constructor, so before the members of a struct derived from it; the
    // result is dropped because only the call itself matters.
    LogFirst() { VYNDebug::Library(); }
};

// The client objects the handle functions reach. A handle is an index;
// freed entries are given out again. A call holds its object, so one that
// is freed meanwhile goes when the call is done.
class VYNObjManager {
public:
    virtual ~VYNObjManager() = default;

    // Hands out the lowest freed index, else a new one at the end. With entries 0, 1 and 2 and 1
    // freed, the next call gives 1 and the one after it 3. A caller must forget a handle once it
    // is freed, since the same number may later name another client.
    int Create()
    {
        // Held while the new object is constructed too, so that constructor must not come back
        // into this table: std::mutex is not recursive.
        std::lock_guard guard(lock_);
        for (size_t i = 0; i < objects_.size(); ++i) {
            if (!objects_[i]) {
                objects_[i] = std::make_shared<SVYNSolObjAPI>();
                return int(i);
            }
        }
        // Entries are only ever added, not erased, so handles already given out keep their index.
        objects_.push_back(std::make_shared<SVYNSolObjAPI>());
        return int(objects_.size() - 1);
    }
    // Returns a shared copy, not a reference, so the caller's object stays alive after the lock is
    // released even if another thread frees the entry. Null for a negative handle, one past the
    // end, or a freed entry.
    std::shared_ptr<SVYNSolObjAPI> Find(int handle)
    {
        std::lock_guard guard(lock_);
        if (handle < 0 || size_t(handle) >= objects_.size()) return nullptr;
        return objects_[size_t(handle)];
    }
    void Free(int handle)
    {
        // Declared before the guard on purpose: locals end in reverse order, so the lock is
        // released first and the client is destroyed after it. The other way round, a client's
        // teardown would hold up every handle call.
        std::shared_ptr<SVYNSolObjAPI> gone;
        std::lock_guard guard(lock_);
        // The swap leaves null behind, which is what Create looks for. A handle out of range or
        // already freed changes nothing.
        if (handle >= 0 && size_t(handle) < objects_.size()) gone.swap(objects_[size_t(handle)]);
    }

private:
    // Guards the table only. Calls on a client run after Find has released it, so a slow call on
    // one handle does not block the others.
    std::mutex lock_;
    std::vector<std::shared_ptr<SVYNSolObjAPI>> objects_;
};

// Objects still in the table at unload go with it: their transports'
// threads must not outlive the library's code.
struct LibraryObjects : LogFirst {
    SVYNSolObjAPI client;
    // Declared last, so destroyed first: the table's clients go, then the plain client, then the
    // base.
    VYNObjManager manager;
};
LibraryObjects g_library;

// This client is not in the table, so no handle reaches it and the two sets of functions share no
// client.
SVYNSolObjAPI& Obj() { return g_library.client; }

using LibraryInfo = VYNSolaceApi::VYNINFO;

// Negative, so Find turns it into null: passing a failed mc_vyn_initialize result to another
// handle function gives -29 again.
constexpr int kNoObject = -29;

} // namespace

#include "bus/vynapiPlain.inc"

extern "C" {

// Closes a service; vynapips has no such call.
int vyn_deleteService(char* name) { return Obj().vyn_deleteService(name); }

// ---- Handle functions ------------------------------------------------------

int mc_vyn_initialize(int recvQueueBytes, int sendQueueBytes)
{
    const int handle = g_library.manager.Create();
    const auto obj = g_library.manager.Find(handle);
    // The handle reaches the caller only once its client has initialized; on failure the entry is
    // emptied and its number can be reused.
    if (obj && obj->vyn_initialize(recvQueueBytes, sendQueueBytes)) return handle;
    g_library.manager.Free(handle);
    return kNoObject;
}

int mc_vyn_deinitialize(int handle)
{
    const auto obj = g_library.manager.Find(handle);
    if (!obj) return kNoObject;
    // Done before the entry is emptied, while obj keeps the client alive. Calls still running on
    // other threads hold it too, and the last holder destroys it. A repeated call with the freed
    // handle gives -29.
    obj->vyn_deinitialize();
    g_library.manager.Free(handle);
    return 0;
}

// Forms a whole function body: it needs a parameter named handle, declares obj, and can stand only
// once per function. obj holds the client until the member returns, and the member's result is
// passed on unchanged.
#define MC_CALL(expr)                                                                                                  \
    const auto obj = g_library.manager.Find(handle);                                                                   \
    if (!obj) return kNoObject;                                                                                        \
    return obj->expr

// For members whose result is not passed on: 0 says only that the handle named a client, not that
// the operation worked.
#define MC_DO(expr)                                                                                                    \
    const auto obj = g_library.manager.Find(handle);                                                                   \
    if (!obj) return kNoObject;                                                                                        \
    obj->expr;                                                                                                         \
    return 0

int mc_vyn_setappname(int handle, char* product, char* groupText, char* clientName, char* text3, char* text4,
                      char* text5)
{
    MC_DO(vyn_setappname(product, groupText, clientName, text3, text4, text5));
}

int mc_vyn_setProxy(int handle, PROXY_TYPE type, char* host, int port, char* user, char* password)
{
    MC_DO(vyn_setProxy(type, host, port, user, password));
}

int mc_vyn_connect(int handle, char* host, int port) { MC_CALL(vyn_connect(host, port)); }

int mc_vyn_setSendNodelay(int handle) { MC_DO(vyn_setSendNodelay()); }

// The client stays in the table, so the handle remains valid; only mc_vyn_deinitialize gives it
// up.
int mc_vyn_disconnect(int handle) { MC_DO(vyn_disconnect()); }

int mc_vyn_login(int handle, char* account, char* password, char* group)
{
    MC_CALL(vyn_login(account, password, group));
}

int mc_vyn_bcsend(int handle, unsigned short offset, char* subject, unsigned char* data, int len)
{
    MC_CALL(vyn_bcsend(offset, subject, data, len));
}

// Calls the same member as mc_vyn_bcsend, so the two behave alike.
int mc_vyn_bcsendLocal(int handle, unsigned short offset, char* subject, unsigned char* data, int len)
{
    MC_CALL(vyn_bcsend(offset, subject, data, len));
}

int mc_vyn_txsend(int handle, unsigned short offset, char* subject, char* target, unsigned char* data, int len)
{
    MC_CALL(vyn_txsend(offset, subject, target, data, len));
}

// Likewise the same as mc_vyn_txsend.
int mc_vyn_txsendLocal(int handle, unsigned short offset, char* subject, char* target, unsigned char* data, int len)
{
    MC_CALL(vyn_txsend(offset, subject, target, data, len));
}

int mc_vyn_send(int handle, CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len)
{
    MC_CALL(vyn_send(type, offset, subject, data, len));
}

int mc_vyn_sendto(int handle, CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len,
                  int priority, QOS_TYPE qos)
{
    MC_CALL(vyn_sendto(type, offset, subject, data, len, priority, qos));
}

int mc_vyn_subscribe(int handle, CHANNEL_TYPE type, unsigned short offset, char* subject)
{
    MC_CALL(vyn_subscribe(type, offset, subject));
}

// The C linkage covers only the name: the vector crosses the library boundary, so the caller must
// be C++ with a matching standard library.
int mc_vyn_subscribeEx(int handle, CHANNEL_TYPE type, unsigned short offset, std::vector<std::string>& subjects)
{
    MC_CALL(vyn_subscribeEx(type, offset, subjects));
}

int mc_vyn_subscribeEx2(int handle, CHANNEL_TYPE type, unsigned short offset, char* subject, bool more)
{
    MC_CALL(vyn_subscribeEx2(type, offset, subject, more));
}

int mc_vyn_unsubscribe(int handle, CHANNEL_TYPE type, unsigned short offset, char* subject)
{
    MC_CALL(vyn_unsubscribe(type, offset, subject));
}

int mc_vyn_unsubscribeEx(int handle, CHANNEL_TYPE type, unsigned short offset, std::vector<std::string> subjects)
{
    MC_CALL(vyn_unsubscribeEx(type, offset, std::move(subjects)));
}

int mc_vyn_unsubscribeEx2(int handle, CHANNEL_TYPE type, unsigned short offset, char* subject, bool more)
{
    MC_CALL(vyn_unsubscribeEx2(type, offset, subject, more));
}

int mc_vyn_recv(int handle, CHANNEL_TYPE* type, unsigned short* offset, char* subject, unsigned char* data, int maxlen)
{
    MC_CALL(vyn_recv(type, offset, subject, data, maxlen));
}

int mc_vyn_recvEx(int handle, CHANNEL_TYPE* type, unsigned short* offset, char* subject, char* alias,
                  unsigned char* data, int maxlen)
{
    MC_CALL(vyn_recvEx(type, offset, subject, alias, data, maxlen));
}

// A negative result is no byte count: test for -29 before using it as a size.
int mc_vyn_getSendBufFree(int handle) { MC_CALL(vyn_getSendBufFree()); }

int mc_vyn_getSendBufUsed(int handle) { MC_CALL(vyn_getSendBufUsed()); }

int mc_vyn_getRecvBufFree(int handle) { MC_CALL(vyn_getRecvBufFree()); }

int mc_vyn_clearSendBuf(int handle) { MC_DO(vyn_clearSendBuf()); }

int mc_vyn_getRecvBufUsed(int handle) { MC_CALL(vyn_getRecvBufUsed()); }

int mc_vyn_getRecvFullCount(int handle) { MC_CALL(vyn_getRecvFullCount()); }

// With an unknown handle, info is left untouched, so check for 0 before reading it.
int mc_vyn_getVynInfo(int handle, VYNSolaceApi::VYNINFO* info) { MC_DO(vyn_getVynInfo(info)); }

bool mc_vyn_isConnected(int handle)
{
    const auto obj = g_library.manager.Find(handle);
    // A bool has no room for -29, so an unknown handle reads the same as a client that is not
    // connected.
    return obj && obj->vyn_isConnected();
}

bool mc_vyn_isAuthorized(int handle)
{
    const auto obj = g_library.manager.Find(handle);
    return obj && obj->vyn_isAuthorized();
}

int mc_vyn_ResetCount(int handle) { MC_CALL(vyn_ResetCount()); }

int mc_vyn_getIOInfo(int handle, VYN_IO_INFO* info) { MC_DO(vyn_getIOInfo(info)); }

int mc_vyn_getService(int handle, char* name) { MC_CALL(vyn_getService(name)); }

int mc_vyn_getServiceDown(int handle, char* name, CHANNEL_TYPE* type, unsigned short* offset, char* subject)
{
    MC_CALL(vyn_getServiceDown(name, type, offset, subject));
}

int mc_vyn_getResetServiceName(int handle, char* name) { MC_CALL(vyn_getResetServiceName(name)); }

int mc_vyn_updateService(int handle, char* name, CHANNEL_TYPE type, unsigned short offset, char* subject, int value)
{
    MC_CALL(vyn_updateService(name, type, offset, subject, value));
}

int mc_vyn_deleteService(int handle, char* name) { MC_CALL(vyn_deleteService(name)); }

int mc_vyn_getgroupStatus(int handle) { MC_CALL(vyn_getgroupStatus()); }

// fn travels as an untyped pointer, so the compiler cannot check it against VYNMsgEventCallBack.
int mc_vyn_SetMsgEventCallBack(int handle, void* fn, void* user) { MC_DO(vyn_SetMsgEventCallBack(fn, user)); }

} // extern "C"
