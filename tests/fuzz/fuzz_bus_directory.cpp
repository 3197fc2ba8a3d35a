// Fuzz target: the bus client's service directory reader: the answers to
// its directory query and the service-closed notices, as the transport
// hands them over, read by vyn_getServiceDown before or after the caller's
// receive has started (the answers then come through the receive's hook).
//
// Input: one mode byte, then messages, each a flag byte, a length byte and
// that many bytes (the last may run short). Mode bit 0: the caller receives
// before each look-up; bit 1: the flavour where a closed-service answer
// gives way to a new one. Flag bit 0: the message comes on the client's own
// directory subject, else on a notice subject "SVC_A..."; bit 1: on another
// channel than the directory's.
//
// Every look-up ends with a found service (its channel type and a subject
// of at most 255 characters) or "not yet"; a receive never fails but with a
// closed service, whose name then has at most 16 characters.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bus/VYNProtocol.h"
#include "bus/vyn/vynObj.h"
#include "tests/fuzz/FuzzBus.h"

namespace {

using fuzz::BusMessage;
using fuzz::QueueTransport;
void Check(bool ok) { fuzz::BusCheck(ok); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    auto transport = std::make_unique<QueueTransport>(mode & 2);
    QueueTransport& bus = *transport;
    SVYNObjCore client(std::move(transport));
    Check(client.vyn_connect("127.0.0.1", 1) == vynapi::kOk);
    Check(client.vyn_login("fuzz", "fuzz", "") == vynapi::kOk);
    const char kAsked[] = "SVC_A";
    Check(client.vyn_getService(kAsked) == vynapi::kOk);

    size_t at = 1;
    while (at + 1 < size) {
        const uint8_t flag = data[at];
        const size_t len = std::min<size_t>(data[at + 1], size - at - 2);
        BusMessage m;
        m.channel = flag & 2 ? uint16_t(vynobj::kDirectoryChannel + 1) : vynobj::kDirectoryChannel;
        m.subject = flag & 1 ? bus.directorySubject : std::string(kAsked) + ".3.0.FUZZ.SUBJ";
        m.data.assign(data + at + 2, data + at + 2 + len);
        at += 2 + len;
        bus.in.push_back(std::move(m));

        if (mode & 1) {
            CHANNEL_TYPE type{};
            unsigned short offset = 0;
            char subject[256];
            char alias[256];
            std::vector<uint8_t> buf(vynproto::kPacketBufSize);
            const int r = client.vyn_recv(&type, &offset, subject, alias, buf.data(), int(buf.size()), false);
            Check(r >= 0 || r == vynapi::kServiceClosed);
            if (r == vynapi::kServiceClosed) {
                char name[vynobj::kServiceNameField + 8];
                memset(name, 0x5A, sizeof name);
                Check(client.vyn_getResetServiceName(name) == vynapi::kOk);
                Check(strnlen(name, sizeof name) <= size_t(vynobj::kMaxServiceName));
            }
        }
        CHANNEL_TYPE type{};
        unsigned short offset = 0;
        char subject[256 + 16];
        memset(subject, 0x5A, sizeof subject);
        const int r = client.vyn_getServiceDown(kAsked, &type, &offset, subject);
        Check(r == vynapi::kOk || r == 1);
        for (size_t i = 256; i < sizeof subject; ++i) Check(subject[i] == 0x5A);
        if (r == vynapi::kOk) Check(strnlen(subject, 256) < 256);
    }
    return 0;
}
