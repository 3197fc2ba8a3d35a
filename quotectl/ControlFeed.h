// ControlFeed: the feed object calls the control makes, over either feed
// library. The two libraries declare their bus types under the same names,
// so each is wrapped in a file of its own (ControlFeedClassic.cpp,
// ControlFeedSol.cpp) and the control sees only this.
#pragma once

#include <memory>
#include <string>

class ControlFeed {
public:
    using MsgEventCallback = void (*)(int id, void* userData);
    static constexpr int kStatusValues = 12;

    virtual ~ControlFeed() = default;
    virtual int plav_initialize(int size) = 0;
    virtual void plav_deinitialize() = 0;
    virtual int plav_connect(const std::string& host, int port, const std::string& account, const std::string& password,
                             const std::string& group) = 0;
    virtual void plav_disconnect() = 0;
    virtual int plav_request(unsigned char* data, int length) = 0;
    virtual int plav_recv(unsigned char* buffer, int length) = 0;
    virtual int plav_vynrecv(int& channel, char* subject, unsigned char* buffer, int length) = 0;
    virtual int plav_vynsend(int channel, const std::string& subject, const std::string& data) = 0;
    virtual int plav_vynsubscribe(int channel, const std::string& subject) = 0;
    virtual int plav_vynunsubscribe(int channel, const std::string& subject) = 0;
    virtual int plav_getLastError() = 0;
    virtual int plav_subscribe(int service, const std::string& symbol) = 0;
    virtual int plav_unsubscribe(int service, const std::string& symbol) = 0;
    virtual int plav_checkqueue() = 0;
    virtual void plav_GetAPIStatus(long (&values)[kStatusValues]) = 0;
    virtual void plav_SetMsgEventCallBack(MsgEventCallback callback, void* userData) = 0;
};

// A PLAVOBJ (PLAVAPI over vynapips).
std::unique_ptr<ControlFeed> MakeClassicFeed();
// A PLAVOBJ_Sol (PLAVAPISol over vynapiSol).
std::unique_ptr<ControlFeed> MakeSolFeed();
