#pragma once
// The exported interface of the feed library PLAVAPI: the feed object
// PLAVOBJ over the bus library vynapips, the plain functions over the
// library's own object and the handle functions. Result codes are in
// feed/api/PlavCodes.h. Everything else is hidden.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "bus/vynapi.h"
#include "feed/api/PlavCodes.h"

class CRecvQueue;
class CVynRecvQueue;
class CPlavDecoder;
class CWakeEvent;

#define PLAV_CLASS PLAVOBJ
#define PLAV_BUS SVYNObjAPI
#include "feed/api/PlavObjClass.inc"
#undef PLAV_CLASS
#undef PLAV_BUS

// Plain functions over one object made when the library is loaded and
// destroyed (deinitialised first) when it is unloaded; each gives the
// result of the member of the same name.
extern "C" {
PLAV_API int plav_initialize(int size);
PLAV_API void plav_deinitialize();
PLAV_API int plav_connect(char* host, int port, char* account, char* password, char* group);
PLAV_API void plav_disconnect();
PLAV_API int plav_request(unsigned char* data, int length);
PLAV_API int plav_recv(unsigned char* buffer, int length);
PLAV_API int plav_vynsend(int channel, char* subject, unsigned char* data, int length);
PLAV_API int plav_vynrecv(int* channel, char* subject, unsigned char* buffer, int length);
PLAV_API int plav_subscribe(int service, char* symbol);
PLAV_API int plav_unsubscribe(int service, char* symbol);
PLAV_API int plav_vynsubscribe(int channel, char* subject);
PLAV_API int plav_vynunsubscribe(int channel, char* subject);
PLAV_API int plav_getLastError();
PLAV_API int plav_checkqueue();
PLAV_API long plav_getFullCnt();
PLAV_API long plav_getVynFullCnt();
PLAV_API void plav_GetAPIStatus(long* busQueueSize, long* busQueueUsed, long* busDiscarded, long* txSlots, long* txUsed,
                                long* txDiscarded, long* bcSlots, long* bcUsed, long* bcDiscarded, long* disconnects,
                                long* startDate, long* startTime);
PLAV_API void plav_SetMsgEventCallBack(void (*callback)(int, void*), void* userData);

// Handle functions: objects made by plavobj_CreateClass. A null handle, or
// one not made here or already disposed, is refused: -9 where a code is
// returned, nothing done otherwise.
PLAV_API PLAVOBJ* plavobj_CreateClass();
PLAV_API void plavobj_DisposeClass(PLAVOBJ* handle);
PLAV_API int plavobj_initialize(PLAVOBJ* handle, int size);
PLAV_API void plavobj_deinitialize(PLAVOBJ* handle);
PLAV_API int plavobj_connect(PLAVOBJ* handle, char* host, int port, char* account, char* password, char* group);
PLAV_API void plavobj_disconnect(PLAVOBJ* handle);
PLAV_API int plavobj_request(PLAVOBJ* handle, unsigned char* data, int length);
PLAV_API int plavobj_recv(PLAVOBJ* handle, unsigned char* buffer, int length);
PLAV_API int plavobj_vynsend(PLAVOBJ* handle, int channel, char* subject, unsigned char* data, int length);
PLAV_API int plavobj_vynrecv(PLAVOBJ* handle, int* channel, char* subject, unsigned char* buffer, int length);
PLAV_API int plavobj_subscribe(PLAVOBJ* handle, int service, char* symbol);
PLAV_API int plavobj_unsubscribe(PLAVOBJ* handle, int service, char* symbol);
PLAV_API int plavobj_vynsubscribe(PLAVOBJ* handle, int channel, char* subject);
PLAV_API int plavobj_vynunsubscribe(PLAVOBJ* handle, int channel, char* subject);
PLAV_API int plavobj_getLastError(PLAVOBJ* handle);
PLAV_API int plavobj_checkqueue(PLAVOBJ* handle);
PLAV_API long plavobj_getFullCnt(PLAVOBJ* handle);
PLAV_API long plavobj_getVynFullCnt(PLAVOBJ* handle);
}
