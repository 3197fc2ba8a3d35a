// Virtual circuits: a listening server and calling clients exchange
// records on typed channels of CHANNEL_TYPE 104, over the library's own
// client object and its plain functions. Each library keeps one circuit
// state; the library is linked so these calls reach its own functions.
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

#include "bus/VYNInternal.h"
#include "bus/vynplain.h"

using namespace vynobj;

namespace {

// The library plays one part at a time: msn_listen makes it a server, msn_call makes it a client,
// and a listening library must call msn_deafen before it can place a call.
enum Role { kIdle = -1, kServer = 1, kClient = 2 };

// Only clientId tells whether an entry is free, so serverId may hold an old number after Free.
struct CircuitEntry {
    uint16_t serverId;
    uint16_t clientId; // kFreeCircuit: the entry is free
};

// The three fields a descriptor names; read from six bytes, never more.
struct Circuit {
    uint16_t listen;
    uint16_t server;
    uint16_t client;
};

// No lock guards this state, so calls that touch it must not overlap.
struct CircuitState {
    int role = kIdle;
    // Held as an int so that -1, meaning not listening, differs from every 16-bit offset a packet
    // or descriptor can carry.
    int listenOffset = -1;
    // The same trick: with -1 here, comparing any descriptor's client id with it fails, which
    // rejects circuits when no call is open.
    int ownClientId = -1;
    bool complete = false;
    uint16_t lastServerId = kFirstServerCircuit;
    // Lets msn_call seed the generator itself when msn_initialize was not called first.
    bool seedPending = true;
    CircuitEntry table[kCircuitTableSize];
    std::minstd_rand random;

    CircuitState() { Reset(); }
    // Leaves lastServerId and the random generator alone, so server ids go on from the last one
    // given out instead of repeating at once.
    void Reset()
    {
        role = kIdle;
        listenOffset = -1;
        ownClientId = -1;
        complete = false;
        for (CircuitEntry& e : table) e = {0, kFreeCircuit};
    }
    void Seed()
    {
        // The generator is deterministic, so equal seeds give equal client ids; adding the process
        // id separates two programs on one machine that start at the same tick.
        random.seed(uint32_t(BusTickMs()) + uint32_t(getpid()));
        seedPending = false;
    }
    // The free check comes first because a descriptor naming client 0xFFFF would otherwise match
    // an unused entry. Gives null when the pair is not in the table.
    CircuitEntry* Find(uint16_t server, uint16_t client)
    {
        for (CircuitEntry& e : table)
            if (e.clientId != kFreeCircuit && e.serverId == server && e.clientId == client) return &e;
        return nullptr;
    }
    // An unknown pair is ignored, so clearing the same circuit twice does no harm to the table.
    void Free(uint16_t server, uint16_t client)
    {
        if (CircuitEntry* e = Find(server, client)) e->clientId = kFreeCircuit;
    }
};

CircuitState g_state;

// The caller's descriptor must have at least six readable bytes; there is no null or length check.
Circuit ReadCircuit(const unsigned char* d) { return {GetLE16(d), GetLE16(d + 2), GetLE16(d + 4)}; }

// The id is padded to five digits, so client 42 with the client form gives "msn.client.00042",
// well within the 32 bytes.
std::string Subject(const char* form, uint16_t clientId)
{
    char text[32];
    snprintf(text, sizeof text, form, unsigned(clientId));
    return text;
}

// The client listens on this subject and the server sends to it; ServerSubject is the opposite
// direction. Both carry the client's id, and the channel offset tells circuits further apart.
std::string ClientSubject(uint16_t clientId) { return Subject(kCircuitClientSubject, clientId); }

std::string ServerSubject(uint16_t clientId) { return Subject(kCircuitServerSubject, clientId); }

// Lays out kind, listen offset, server id, client id and data length as five 16-bit fields, then
// the value byte, then the data from byte 11. Five bytes of data make a 16-byte record; the
// largest, 11 + 1189, is exactly the 1200 bytes of an application payload.
std::vector<uint8_t> Record(uint16_t kind, const Circuit& c, const unsigned char* data = nullptr, int len = 0,
                            uint8_t value = 0)
{
    std::vector<uint8_t> out(size_t(kCircuitHead + len));
    int n = 0;
    uint8_t* p = PutWORD(out.data(), kind, n);
    p = PutWORD(p, c.listen, n);
    p = PutWORD(p, c.server, n);
    p = PutWORD(p, c.client, n);
    p = PutWORD(p, uint16_t(len), n);
    p = PutByte(p, value, n);
    if (len > 0) memcpy(p, data, size_t(len));
    return out;
}

// Takes the subject by value because vyn_send wants a writable char pointer. Any non-negative
// result becomes 0, so callers see either 0 or an error code.
int Send(uint16_t offset, std::string subject, std::vector<uint8_t>& record)
{
    const int r = vyn_send(CHANNEL_TYPED_104, offset, subject.data(), record.data(), int(record.size()));
    return r < 0 ? r : vynapi::kOk;
}

int Subscribe(uint16_t offset, std::string subject, bool subscribe)
{
    return subscribe ? vyn_subscribe(CHANNEL_TYPED_104, offset, subject.data())
                     : vyn_unsubscribe(CHANNEL_TYPED_104, offset, subject.data());
}

// The next server circuit id: 101 up to 1123, then 100 again; never the
// listen offset, so a circuit's records do not land among the calls.
uint16_t NextServerId()
{
    // Only one id is ever skipped, so this ends after two rounds at most. With lastServerId 1123
    // the next value 1124 wraps to 100; if 100 is the listen offset, the second round gives 101.
    for (;;) {
        uint16_t id = uint16_t(g_state.lastServerId + 1);
        if (id > kLastServerCircuit) id = kFirstServerCircuit;
        g_state.lastServerId = id;
        if (int(id) != g_state.listenOffset) return id;
    }
}

} // namespace

extern "C" {

bool msn_initialize(int recvQueueBytes, int sendQueueBytes)
{
    g_state.Seed();
    g_state.Reset();
    return vyn_initialize(recvQueueBytes, sendQueueBytes);
}

int msn_listen(char* subject, int offset)
{
    if (!vyn_isAuthorized()) return vynapi::kCircuitUnknown;
    if (g_state.role != kIdle || g_state.listenOffset != -1) return vynapi::kCircuitBusy;
    g_state.listenOffset = offset;
    g_state.role = kServer;
    const int r = vyn_subscribe(CHANNEL_TYPED_104, (unsigned short)offset, subject);
    return r < 0 ? r : vynapi::kOk;
}

// The offset that is unsubscribed is the caller's, not the stored one, so it must be the one given
// to msn_listen, with the same subject.
int msn_deafen(char* subject, int offset)
{
    if (!vyn_isAuthorized()) return vynapi::kCircuitUnknown;
    if (g_state.role != kServer) return vynapi::kCircuitRole;
    if (g_state.listenOffset == -1) return vynapi::kOk;
    g_state.listenOffset = -1;
    g_state.role = kIdle;
    return vyn_unsubscribe(CHANNEL_TYPED_104, (unsigned short)offset, subject);
}

int msn_call(char* subject, int offset)
{
    if (!vyn_isAuthorized()) return vynapi::kCircuitUnknown;
    if (g_state.role == kClient) return vynapi::kCircuitRole;
    if (g_state.role == kServer) return vynapi::kCircuitBusy;
    g_state.role = kClient;
    if (g_state.seedPending) g_state.Seed();
    // The remainder keeps ids in 0 to 32767, so a client id from here can never equal the free
    // marker 0xFFFF.
    g_state.ownClientId = int(g_state.random() % 32768);
    const uint16_t client = uint16_t(g_state.ownClientId);
    // The server id goes out as 0 because the server chooses it only in msn_call_accept.
    std::vector<uint8_t> record = Record(kCircuitCall, {uint16_t(offset), 0, client});
    // Subscribed before the call is sent; otherwise a quick accept could arrive while nobody
    // listens for it.
    Subscribe(uint16_t(offset), ClientSubject(client), true);
    const int r = vyn_send(CHANNEL_TYPED_104, (unsigned short)offset, subject, record.data(), int(record.size()));
    return r < 0 ? r : vynapi::kOk;
}

int msn_call_accept(unsigned char* circuit)
{
    if (!vyn_isAuthorized()) return vynapi::kCircuitUnknown;
    if (g_state.role != kServer) return vynapi::kCircuitRole;
    Circuit c = ReadCircuit(circuit);
    // A call is accepted only if it was made to the offset this server listens on now.
    if (int(c.listen) != g_state.listenOffset) return vynapi::kCircuitListen;
    c.server = NextServerId();
    // Writes the new id into bytes 2 and 3 of the caller's descriptor, which then names the full
    // circuit for msn_send and msn_call_clear.
    SetLE16(circuit + 2, c.server);
    std::vector<uint8_t> record = Record(kCircuitAccept, c);
    CircuitEntry* free = nullptr;
    for (CircuitEntry& e : g_state.table) {
        if (e.clientId == kFreeCircuit) {
            free = &e;
            break;
        }
    }
    if (!free) return vynapi::kCircuitTableFull;
    *free = {c.server, c.client};
    // The server listens on the circuit's own offset before the accept leaves, so the client's
    // first record finds a subscriber.
    Subscribe(c.server, ServerSubject(c.client), true);
    // The accept travels on the listen offset, the only one where the client hears its subject
    // until msn_call_done.
    return Send(c.listen, ClientSubject(c.client), record);
}

// Second half of a call, made with the descriptor of the accept. It moves the client's subject
// from the listen offset to the offset numbered by the server id, and only then allows
// msn_send_ack.
int msn_call_done(unsigned char* circuit)
{
    if (!vyn_isAuthorized()) return vynapi::kCircuitUnknown;
    if (g_state.role != kClient) return vynapi::kCircuitRole;
    const Circuit c = ReadCircuit(circuit);
    if (int(c.client) != g_state.ownClientId) return vynapi::kCircuitClient;
    Subscribe(c.listen, ClientSubject(c.client), false);
    Subscribe(c.server, ClientSubject(c.client), true);
    g_state.complete = true;
    return vynapi::kOk;
}

int msn_send(unsigned char* circuit, unsigned char* data, int len, int value)
{
    if (!vyn_isAuthorized()) return vynapi::kCircuitUnknown;
    // An empty record is allowed, and then data may be null.
    if (len > kCircuitMaxData || len < 0 || (len > 0 && !data)) return vynapi::kCircuitData;
    const Circuit c = ReadCircuit(circuit);
    std::vector<uint8_t> record = Record(kCircuitDataRecord, c, data, len, uint8_t(value));
    int r;
    if (g_state.role == kServer) {
        r = Send(c.server, ClientSubject(c.client), record);
    } else {
        // An idle library comes here too and is refused, since its ownClientId is -1.
        if (int(c.client) != g_state.ownClientId) return vynapi::kCircuitUnknown;
        r = Send(c.server, ServerSubject(c.client), record);
    }
    // Success reports the caller's data length, without the 11 bytes of head.
    return r < 0 ? r : len;
}

// Stricter than msn_send: a server must have the pair in its table and a client must have finished
// msn_call_done.
int msn_send_ack(unsigned char* circuit)
{
    if (!vyn_isAuthorized()) return vynapi::kCircuitUnknown;
    if (g_state.role == kIdle) return vynapi::kCircuitRole;
    const Circuit c = ReadCircuit(circuit);
    std::vector<uint8_t> record = Record(kCircuitAck, c);
    if (g_state.role == kServer) {
        if (!g_state.Find(c.server, c.client)) return vynapi::kCircuitUnknown;
        return Send(c.server, ClientSubject(c.client), record);
    }
    if (int(c.client) != g_state.ownClientId || !g_state.complete) return vynapi::kCircuitUnknown;
    return Send(c.server, ServerSubject(c.client), record);
}

int msn_call_clear(unsigned char* circuit)
{
    if (!vyn_isAuthorized()) return vynapi::kCircuitUnknown;
    const Circuit c = ReadCircuit(circuit);
    std::vector<uint8_t> record = Record(kCircuitClear, c);
    if (g_state.role == kIdle) return vynapi::kCircuitRole;
    if (g_state.role == kServer) {
        Subscribe(c.server, ServerSubject(c.client), false);
        // The entry is released before the record is sent, so the slot is free even if sending
        // fails.
        g_state.Free(c.server, c.client);
        // Sent where both a caller still waiting for its accept and one in
        // the circuit can hear it: the listen offset.
        return Send(c.listen, ClientSubject(c.client), record);
    }
    Subscribe(c.server, ClientSubject(c.client), false);
    g_state.ownClientId = -1;
    g_state.role = kIdle;
    return Send(c.server, ServerSubject(c.client), record);
}

// Answers a clear from the other side: it only tidies up locally and sends no record back.
int msn_clear_done(unsigned char* circuit)
{
    if (!vyn_isAuthorized()) return vynapi::kCircuitUnknown;
    if (g_state.role == kIdle) return vynapi::kCircuitRole;
    const Circuit c = ReadCircuit(circuit);
    if (g_state.role == kServer) {
        g_state.Free(c.server, c.client);
        return Subscribe(c.server, ServerSubject(c.client), false);
    }
    g_state.complete = false;
    if (int(c.client) != g_state.ownClientId) return vynapi::kCircuitUnknown;
    // The server ended the call: this client is free to call again.
    g_state.ownClientId = -1;
    g_state.role = kIdle;
    return Subscribe(c.server, ClientSubject(c.client), false);
}

// The buffer must hold 1200 bytes, the size passed to vyn_recv whatever the caller has.
int msn_receive(unsigned char* buffer)
{
    if (!vyn_isAuthorized()) return vynapi::kCircuitUnknown;
    CHANNEL_TYPE type = CHANNEL_CONTROL;
    unsigned short offset = 0;
    char subject[256];
    const int n = vyn_recv(&type, &offset, subject, buffer, kCircuitHead + kCircuitMaxData);
    if (n <= 0) {
        // A transport error ends every circuit, so the role goes back to idle and a new listen or
        // call is possible.
        if (n == vynapi::kTransport) g_state.Reset();
        return n;
    }
    // Other packets are taken off the queue and reported as 0, so 0 does not prove that nothing is
    // waiting.
    if (int(offset) == g_state.listenOffset || type == CHANNEL_TYPED_104) return n;
    return 0;
}

void msn_reset() {}

void msn_reset_confirm() {}

} // extern "C"
