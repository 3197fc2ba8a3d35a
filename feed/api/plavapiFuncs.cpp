// PLAVAPI's plain functions over the library's own object, and the handle
// functions over objects the caller makes.
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "feed/api/plavapi.h"

namespace {

// Made when the library is loaded; its destructor deinitialises it when the
// library is unloaded.
PLAVOBJ g_plav;

// The live handles. A call holds its object while it runs, so a dispose on
// another thread frees it only after the call.
struct Handles {
    // Guards live. Held only to look up, insert or erase, never while a feed object's member or
    // destructor runs, so a long call on one handle does not block the others.
    std::mutex lock;
    // Keyed by the raw pointer the caller holds, so a handle is checked by comparing addresses and
    // a stale one is not dereferenced.
    std::map<PLAVOBJ*, std::shared_ptr<PLAVOBJ>> live;
};

Handles& TheHandles()
{
    // Never destroyed: a dispose may come from a destructor of the caller's
    // that runs after this library's statics.
    static Handles* handles = new Handles;
    return *handles;
}

// The shared_ptr is copied while the lock is held, so the caller is already a co-owner when the
// lock goes and a dispose cannot free the object in between. Empty for a null or unlisted handle.
std::shared_ptr<PLAVOBJ> Find(PLAVOBJ* handle)
{
    if (!handle) return nullptr;
    Handles& h = TheHandles();
    std::lock_guard<std::mutex> hold(h.lock);
    const auto it = h.live.find(handle);
    return it == h.live.end() ? nullptr : it->second;
}

// Result is named by each caller because the lambda's value and the refusal code must come back as
// one type. Functions without a result use Find directly.
template <typename Result, typename Call>
Result WithHandle(PLAVOBJ* handle, Call call)
{
    // Must stay a named local for the whole call. If the handle is disposed meanwhile, this may be
    // the last owner, and the destructor then runs on this thread as the function returns.
    const std::shared_ptr<PLAVOBJ> obj = Find(handle);
    return obj ? Result(call(*obj)) : Result(plav::kErrNotInitialised);
}

} // namespace

extern "C" {

// The plain functions go straight to g_plav, which is not in the handle map: they take no lock
// here, and no handle function can reach or dispose that object.
int plav_initialize(int size) { return g_plav.plav_initialize(size); }
void plav_deinitialize() { g_plav.plav_deinitialize(); }
int plav_connect(char* host, int port, char* account, char* password, char* group)
{
    return g_plav.plav_connect(host, port, account, password, group);
}
void plav_disconnect() { g_plav.plav_disconnect(); }
int plav_request(unsigned char* data, int length) { return g_plav.plav_request(data, length); }
int plav_recv(unsigned char* buffer, int length) { return g_plav.plav_recv(buffer, length); }
int plav_vynsend(int channel, char* subject, unsigned char* data, int length)
{
    return g_plav.plav_vynsend(channel, subject, data, length);
}
int plav_vynrecv(int* channel, char* subject, unsigned char* buffer, int length)
{
    // The member takes the channel by reference, so the pointer is dereferenced before the call
    // and must not be null.
    return g_plav.plav_vynrecv(*channel, subject, buffer, length);
}
int plav_subscribe(int service, char* symbol) { return g_plav.plav_subscribe(service, symbol); }
int plav_unsubscribe(int service, char* symbol) { return g_plav.plav_unsubscribe(service, symbol); }
int plav_vynsubscribe(int channel, char* subject) { return g_plav.plav_vynsubscribe(channel, subject); }
int plav_vynunsubscribe(int channel, char* subject) { return g_plav.plav_vynunsubscribe(channel, subject); }
int plav_getLastError() { return g_plav.plav_getLastError(); }
int plav_checkqueue() { return g_plav.plav_checkqueue(); }
long plav_getFullCnt() { return g_plav.plav_getFullCnt(); }
long plav_getVynFullCnt() { return g_plav.plav_getVynFullCnt(); }
void plav_GetAPIStatus(long* busQueueSize, long* busQueueUsed, long* busDiscarded, long* txSlots, long* txUsed,
                       long* txDiscarded, long* bcSlots, long* bcUsed, long* bcDiscarded, long* disconnects,
                       long* startDate, long* startTime)
{
    g_plav.plav_GetAPIStatus(busQueueSize, busQueueUsed, busDiscarded, txSlots, txUsed, txDiscarded, bcSlots, bcUsed,
                             bcDiscarded, disconnects, startDate, startTime);
}
void plav_SetMsgEventCallBack(void (*callback)(int, void*), void* userData)
{
    g_plav.plav_SetMsgEventCallBack(callback, userData);
}

PLAVOBJ* plavobj_CreateClass()
{
    // With nothrow, a failed allocation of the object gives a null pointer, which the next line
    // turns into a null handle.
    std::shared_ptr<PLAVOBJ> obj(new (std::nothrow) PLAVOBJ);
    if (!obj) return nullptr;
    Handles& h = TheHandles();
    std::lock_guard<std::mutex> hold(h.lock);
    // The map's copy keeps the object alive once the local one ends on return; from then on the
    // handle is valid until it is disposed.
    h.live.emplace(obj.get(), obj);
    return obj.get();
}

void plavobj_DisposeClass(PLAVOBJ* handle)
{
    // Declared outside the block so that it outlives the lock guard.
    std::shared_ptr<PLAVOBJ> obj;
    {
        Handles& h = TheHandles();
        std::lock_guard<std::mutex> hold(h.lock);
        const auto it = h.live.find(handle);
        if (it == h.live.end()) return;
        // Moving the pointer out leaves the erase nothing to destroy under the lock. With one call
        // running there are two owners: this one ends here, and the object goes when that call
        // returns.
        obj = std::move(it->second);
        h.live.erase(it);
    }
    // The destructor stops the thread and frees the queues, outside the lock.
}

int plavobj_initialize(PLAVOBJ* handle, int size)
{
    // Capturing by reference works because WithHandle runs the lambda before it returns, while the
    // arguments still exist.
    return WithHandle<int>(handle, [&](PLAVOBJ& o) { return o.plav_initialize(size); });
}
void plavobj_deinitialize(PLAVOBJ* handle)
{
    // obj lives to the end of the if statement, so the object is held throughout the call.
    if (const auto obj = Find(handle)) obj->plav_deinitialize();
}
int plavobj_connect(PLAVOBJ* handle, char* host, int port, char* account, char* password, char* group)
{
    return WithHandle<int>(handle, [&](PLAVOBJ& o) { return o.plav_connect(host, port, account, password, group); });
}
void plavobj_disconnect(PLAVOBJ* handle)
{
    if (const auto obj = Find(handle)) obj->plav_disconnect();
}
int plavobj_request(PLAVOBJ* handle, unsigned char* data, int length)
{
    return WithHandle<int>(handle, [&](PLAVOBJ& o) { return o.plav_request(data, length); });
}
int plavobj_recv(PLAVOBJ* handle, unsigned char* buffer, int length)
{
    return WithHandle<int>(handle, [&](PLAVOBJ& o) { return o.plav_recv(buffer, length); });
}
int plavobj_vynsend(PLAVOBJ* handle, int channel, char* subject, unsigned char* data, int length)
{
    return WithHandle<int>(handle, [&](PLAVOBJ& o) { return o.plav_vynsend(channel, subject, data, length); });
}
int plavobj_vynrecv(PLAVOBJ* handle, int* channel, char* subject, unsigned char* buffer, int length)
{
    // channel is dereferenced inside the lambda, so a refused handle leaves it untouched.
    return WithHandle<int>(handle, [&](PLAVOBJ& o) { return o.plav_vynrecv(*channel, subject, buffer, length); });
}
int plavobj_subscribe(PLAVOBJ* handle, int service, char* symbol)
{
    return WithHandle<int>(handle, [&](PLAVOBJ& o) { return o.plav_subscribe(service, symbol); });
}
int plavobj_unsubscribe(PLAVOBJ* handle, int service, char* symbol)
{
    return WithHandle<int>(handle, [&](PLAVOBJ& o) { return o.plav_unsubscribe(service, symbol); });
}
int plavobj_vynsubscribe(PLAVOBJ* handle, int channel, char* subject)
{
    return WithHandle<int>(handle, [&](PLAVOBJ& o) { return o.plav_vynsubscribe(channel, subject); });
}
int plavobj_vynunsubscribe(PLAVOBJ* handle, int channel, char* subject)
{
    return WithHandle<int>(handle, [&](PLAVOBJ& o) { return o.plav_vynunsubscribe(channel, subject); });
}
int plavobj_getLastError(PLAVOBJ* handle)
{
    return WithHandle<int>(handle, [&](PLAVOBJ& o) { return o.plav_getLastError(); });
}
int plavobj_checkqueue(PLAVOBJ* handle)
{
    return WithHandle<int>(handle, [&](PLAVOBJ& o) { return o.plav_checkqueue(); });
}
long plavobj_getFullCnt(PLAVOBJ* handle)
{
    // A refused handle gives -9 as a long, so test for it before using the result as a count.
    return WithHandle<long>(handle, [&](PLAVOBJ& o) { return o.plav_getFullCnt(); });
}
long plavobj_getVynFullCnt(PLAVOBJ* handle)
{
    return WithHandle<long>(handle, [&](PLAVOBJ& o) { return o.plav_getVynFullCnt(); });
}

} // extern "C"
