// Fuzz target: the bus client's control records as they arrive, taken as the
// client takes them in its receive: the version request, the usage report
// start and stop (with the product and group they are meant for), the group
// members' status records, the kick, and the target text that leads a
// transmit message.
//
// Input: one mode byte, then messages, each a kind byte, a length byte and
// that many bytes (the last may run short). Mode bit 0: the client has
// joined a group; bit 1: the caller receives with the target text. The kind
// (mod 5): version, usage, group, kick, transmit.
//
// The library's own records never reach the caller; a kick ends the link;
// a transmit message reaches the caller without its target text, which
// fits its field; the group table counts no more members than records came.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bus/VYNProtocol.h"
#include "bus/vyn/vynObj.h"
#include "tests/fuzz/FuzzBus.h"

using fuzz::BusCheck;

namespace {

constexpr char kGroup[] = "FUZZGRP";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    auto transport = std::make_unique<fuzz::QueueTransport>();
    fuzz::QueueTransport& bus = *transport;
    SVYNObjCore client(std::move(transport));
    client.vyn_setappname("QEL", "G1", "fuzz", "", "", "");
    BusCheck(client.vyn_connect("127.0.0.1", 1) == vynapi::kOk);
    BusCheck(client.vyn_login("fuzz", "fuzz", "") == vynapi::kOk);
    if (mode & 1) BusCheck(client.vyn_addgroup(kGroup) == vynapi::kOk);
    client.vyn_setfunction("Order");
    const bool extended = mode & 2;
    const uint16_t transmit = vynobj::ctypeToChannel(CHANNEL_TRANSMIT);

    int groupRecords = 0;
    size_t at = 1;
    std::vector<uint8_t> buf(vynproto::kPacketBufSize);
    while (at + 1 < size && client.vyn_isConnected()) {
        const int kind = data[at] % 5;
        const size_t len = std::min<size_t>(data[at + 1], size - at - 2);
        fuzz::BusMessage m;
        switch (kind) {
        case 0: m = {vynobj::kVersionChannel, vynobj::kApiSubject, {}}; break;
        case 1: m = {vynobj::kUsageChannel, vynobj::kApiSubject, {}}; break;
        case 2: m = {vynobj::kGroupChannel, kGroup, {}}; break;
        case 3: m = {vynobj::kKickChannel, vynobj::kKickSubject, {}}; break;
        default: m = {transmit, "FUZZ.T", {}}; break;
        }
        m.data.assign(data + at + 2, data + at + 2 + len);
        at += 2 + len;
        bus.in.push_back(m);
        if (kind == 2) ++groupRecords;

        CHANNEL_TYPE type{};
        unsigned short offset = 0;
        char subject[256];
        char alias[256];
        memset(alias, 0x5A, sizeof alias);
        const int r = client.vyn_recv(&type, &offset, subject, alias, buf.data(), int(buf.size()), extended);
        const bool own = kind == 3 || (kind == 2 && (mode & 1)) || kind == 0 || kind == 1;
        if (own) {
            BusCheck(r == 0); // the library's own: never the caller's
        } else if (kind == 4 && extended) {
            if (len == 0) {
                BusCheck(r == 0 || r == vynapi::kTarget);
            } else if (r == vynapi::kTarget) {
                BusCheck(1 + size_t(m.data[0]) > len || m.data[0] > vynobj::kMaxTargetLen);
            } else {
                BusCheck(r >= 0 && size_t(r) + 1 + m.data[0] == len);
                BusCheck(strnlen(alias, sizeof alias) <= size_t(vynobj::kMaxTargetLen));
                BusCheck(memcmp(buf.data(), m.data.data() + 1 + m.data[0], size_t(r)) == 0);
            }
        } else {
            BusCheck(r == int(len) || r == 0);
        }
        // An empty message is no message: the transport reads it as nothing waiting.
        if (kind == 3 && len > 0) BusCheck(!client.vyn_isConnected());
        if (client.vyn_isConnected()) {
            const int members = client.vyn_getgroupStatus();
            BusCheck(members >= 0 && members <= groupRecords + 1);
        }
    }
    for (const fuzz::BusMessage& sent : bus.sent) BusCheck(sent.data.size() <= (1u << 16));
    client.vyn_disconnect();
    return 0;
}
