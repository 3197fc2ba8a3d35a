// The ControlFeed over one feed object class; included by the one file of
// each feed library, after that library's header.
#pragma once

#include "quotectl/ControlFeed.h"

// Forwards each ControlFeed call to a library object held by value and returns its result
// unchanged. The template asks only for matching method names, so one body serves both libraries
// without a common base class.
template <class Obj>
class ControlFeedOf final : public ControlFeed {
public:
    int plav_initialize(int size) override { return m_obj.plav_initialize(size); }
    void plav_deinitialize() override { m_obj.plav_deinitialize(); }
    int plav_connect(const std::string& host, int port, const std::string& account, const std::string& password,
                     const std::string& group) override
    {
        // The library takes writable texts: it gets copies.
        std::string h = host, a = account, p = password, g = group;
        return m_obj.plav_connect(h.data(), port, a.data(), p.data(), g.data());
    }
    void plav_disconnect() override { m_obj.plav_disconnect(); }
    int plav_request(unsigned char* data, int length) override { return m_obj.plav_request(data, length); }
    int plav_recv(unsigned char* buffer, int length) override { return m_obj.plav_recv(buffer, length); }
    int plav_vynrecv(int& channel, char* subject, unsigned char* buffer, int length) override
    {
        return m_obj.plav_vynrecv(channel, subject, buffer, length);
    }
    // The length sent is the string's size, so a NUL inside the data does not end it; the subject
    // goes without a length and ends at its first NUL.
    int plav_vynsend(int channel, const std::string& subject, const std::string& data) override
    {
        std::string s = subject, d = data;
        return m_obj.plav_vynsend(channel, s.data(), reinterpret_cast<unsigned char*>(d.data()), int(d.size()));
    }
    int plav_vynsubscribe(int channel, const std::string& subject) override
    {
        // The copy lives until the return, so the pointer given to the library holds for the call
        // and no longer.
        std::string s = subject;
        return m_obj.plav_vynsubscribe(channel, s.data());
    }
    int plav_vynunsubscribe(int channel, const std::string& subject) override
    {
        std::string s = subject;
        return m_obj.plav_vynunsubscribe(channel, s.data());
    }
    int plav_getLastError() override { return m_obj.plav_getLastError(); }
    int plav_subscribe(int service, const std::string& symbol) override
    {
        std::string s = symbol;
        return m_obj.plav_subscribe(service, s.data());
    }
    int plav_unsubscribe(int service, const std::string& symbol) override
    {
        std::string s = symbol;
        return m_obj.plav_unsubscribe(service, s.data());
    }
    int plav_checkqueue() override { return m_obj.plav_checkqueue(); }
    // The library takes twelve separate pointers; the array's elements go in order, so v[0] is its
    // first value and v[11] its last. The reference parameter fixes the array's size at compile
    // time.
    void plav_GetAPIStatus(long (&v)[kStatusValues]) override
    {
        m_obj.plav_GetAPIStatus(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]);
    }
    // userData is handed on untouched; what it points to must stay alive while the callback can
    // run.
    void plav_SetMsgEventCallBack(MsgEventCallback callback, void* userData) override
    {
        m_obj.plav_SetMsgEventCallBack(callback, userData);
    }

private:
    Obj m_obj;
};
