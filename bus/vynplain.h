#pragma once
// What the exported functions of both bus libraries have in common: the
// plain functions over the library's own client object and the virtual
// circuits over them. Each library's public header includes this and adds
// the functions its record types or its own calls make different.
#include <string>
#include <vector>

#include "bus/vyntypes.h"

extern "C" {
// Plain functions over the library's own client object, which lives from
// load to unload. Each takes the arguments of the member of the same name
// and gives its result.
VYN_API bool vyn_initialize(int recvQueueBytes, int sendQueueBytes);
VYN_API void vyn_deinitialize();
VYN_API void vyn_setappname(char* product, char* groupText, char* clientName, char* text3, char* text4, char* text5);
VYN_API void vyn_setProxy(PROXY_TYPE type, char* host, int port, char* user, char* password);
VYN_API int vyn_connect(char* host, int port);
VYN_API void vyn_setSendNodelay();
VYN_API void vyn_disconnect();
VYN_API int vyn_login(char* account, char* password, char* group);
VYN_API int vyn_bcsend(unsigned short offset, char* subject, unsigned char* data, int len);
VYN_API int vyn_bcsendLocal(unsigned short offset, char* subject, unsigned char* data, int len);
VYN_API int vyn_txsend(unsigned short offset, char* subject, char* target, unsigned char* data, int len);
VYN_API int vyn_txsendLocal(unsigned short offset, char* subject, char* target, unsigned char* data, int len);
VYN_API int vyn_send(CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len);
VYN_API int vyn_sendto(CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len,
                       int priority, QOS_TYPE qos);
VYN_API int vyn_subscribe(CHANNEL_TYPE type, unsigned short offset, char* subject);
VYN_API int vyn_subscribeEx(CHANNEL_TYPE type, unsigned short offset, std::vector<std::string>& subjects);
VYN_API int vyn_subscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more);
VYN_API int vyn_unsubscribe(CHANNEL_TYPE type, unsigned short offset, char* subject);
VYN_API int vyn_unsubscribeEx(CHANNEL_TYPE type, unsigned short offset, std::vector<std::string> subjects);
VYN_API int vyn_unsubscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more);
VYN_API int vyn_recv(CHANNEL_TYPE* type, unsigned short* offset, char* subject, unsigned char* data, int maxlen);
VYN_API int vyn_recvEx(CHANNEL_TYPE* type, unsigned short* offset, char* subject, char* alias, unsigned char* data,
                       int maxlen);
VYN_API int vyn_getSendBufFree();
VYN_API int vyn_getSendBufUsed();
VYN_API int vyn_getRecvBufFree();
VYN_API void vyn_clearSendBuf();
VYN_API int vyn_getRecvBufUsed();
VYN_API int vyn_getRecvFullCount();
VYN_API bool vyn_isConnected();
VYN_API bool vyn_isAuthorized();
VYN_API int vyn_ResetCount();
VYN_API void vyn_getIOInfo(VYN_IO_INFO* info);
VYN_API int vyn_getService(char* name);
VYN_API int vyn_getServiceDown(char* name, CHANNEL_TYPE* type, unsigned short* offset, char* subject);
VYN_API int vyn_getResetServiceName(char* name);
VYN_API int vyn_updateService(char* name, CHANNEL_TYPE type, unsigned short offset, char* subject, int value);
VYN_API void vyn_setfunction(char* name);
VYN_API int vyn_addgroup(char* groupName);
VYN_API int vyn_getgroupStatus();
VYN_API void vyn_SetMsgEventCallBack(void* fn, void* user);

// Virtual circuits on CHANNEL_TYPE 104 over the library's own client object
// (one circuit state per library). `circuit` points at the six bytes of a
// circuit record from its third byte on (see kVynCircuitDescriptorSize).
// Every function but msn_initialize and msn_reset needs a login (-103).
// The first two bytes of a received record say its kind: 1 accept, 2 call,
// 3 data, 4 acknowledge, 5 clear.
VYN_API bool msn_initialize(int recvQueueBytes, int sendQueueBytes);
// Server: 0, -105, or a subscription code.
VYN_API int msn_listen(char* subject, int offset);
// 0, -102, or an unsubscription code.
VYN_API int msn_deafen(char* subject, int offset);
// Client: 0, -102, -105, or a send code.
VYN_API int msn_call(char* subject, int offset);
// Server: writes the new server circuit id into `circuit`; 0, -100, -102,
// -106, or a send code.
VYN_API int msn_call_accept(unsigned char* circuit);
// Client, on the accept record: 0, -101, -102.
VYN_API int msn_call_done(unsigned char* circuit);
// Data (at most 1189 bytes, `value` travels as one byte): len, -102, -103,
// -104, or a send code.
VYN_API int msn_send(unsigned char* circuit, unsigned char* data, int len, int value);
VYN_API int msn_send_ack(unsigned char* circuit);
VYN_API int msn_call_clear(unsigned char* circuit);
VYN_API int msn_clear_done(unsigned char* circuit);
// One record into a buffer of kVynCircuitRecordSize bytes: its length, 0,
// or a receive code (a lost connection also ends every circuit).
VYN_API int msn_receive(unsigned char* buffer);
VYN_API void msn_reset();
VYN_API void msn_reset_confirm();
}
