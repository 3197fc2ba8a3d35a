#pragma once
// What the bus client class needs of a transport. vynapips carries the bus
// over its own TCP engine, vynapiSol over a Solace session; the class logic
// above them is one and the same, and the few places where the two libraries
// behave differently are read from the transport's flavour.
#include <cstdint>
#include <string>
#include <vector>

#include "bus/vyntypes.h"

// How one library's client class differs from the other's.
struct BusFlavor {
    const char* version;    // the API version text of VYNINFO and the version report
    bool clampUpper;        // vyn_initialize also clamps the limits from above
    bool loginExchange;     // vyn_login asks the server; otherwise it only marks the login
    bool clearInfoFirst;    // vyn_getVynInfo empties every text field first
    int groupIntervalMs;    // a group status record goes out this often
    int groupSilentSeconds; // members heard this long ago or longer are dropped
    bool dropClosedAnswers; // saved directory answers of op 3 give way to a new one
};

class BusTransport {
public:
    virtual ~BusTransport() = default;

    virtual const BusFlavor& Flavor() const = 0;

    // Creates the transport when there is none and starts it; false leaves none.
    virtual bool Initialise(int recvLimit, int sendLimit) = 0;
    virtual void Deinitialise() = 0;
    virtual bool HasTransport() const = 0;

    virtual void SetProxy(int type, const char* host, int port, const char* user, const char* password) = 0;
    // 0 or an API code.
    virtual int Connect(const char* host, int port, bool noDelay) = 0;
    virtual void Disconnect() = 0;

    // 0 or an API code, after the argument checks of the transport.
    virtual int Send(uint16_t channel, const char* subject, const uint8_t* data, int len, int priority, int kind) = 0;
    // Length (0 nothing), or an API code.
    virtual int Receive(uint16_t* channel, char* subject, uint8_t* buffer, int size) = 0;
    virtual int Subscribe(uint16_t channel, const char* subject, bool subscribe) = 0;
    virtual int SubscribeList(uint16_t channel, const std::vector<std::string>& subjects, bool subscribe) = 0;

    // The four bytes after the machine id in the client id and in a group
    // member id, in the order they are written: 0 or an API code.
    virtual int ClientTail(uint8_t tail[4]) = 0;
    virtual void FillInfo(VYNINFO* info) = 0;
    virtual int ResetCount() = 0;
    virtual int LastError() const = 0;
    // The transport's own view of the connection (no lock of the class).
    virtual bool Connected() const = 0;

    virtual int SendBufFree() = 0;
    virtual int SendBufUsed() = 0;
    virtual int RecvBufFree() = 0;
    virtual int RecvBufUsed() = 0;
    virtual int RecvFullCount() = 0;
    virtual void FillIOInfo(VYN_IO_INFO* info) = 0;
    virtual void ClearSendQueue() = 0;
    virtual void SetCallback(VYNMsgEventCallBack fn, void* user) = 0;

    virtual int RecvLimit() const = 0;
    virtual int SendLimit() const = 0;
    virtual void SetLimits(int recvLimit, int sendLimit) = 0;

    // A line of the class for the library's log; a transport may keep the
    // class quiet.
    virtual void Log(const char* file, int line, const char* text, int number) = 0;
};
