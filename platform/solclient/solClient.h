#pragma once
// The messaging calls of the vynapiSol transport: a context with its own
// thread, sessions to a broker, topic subscriptions with confirmation and
// direct messages with a binary attachment and a topic destination. They are
// carried over MQTT 5 (libmosquitto), so any MQTT broker serves, the
// messaging service's own brokers too at their MQTT port.
//
// What the carriage means for the caller:
// - a message is direct: MQTT QoS 0, not kept for an absent subscriber;
// - topics are levels joined by "/"; a trailing ">" (one level or more
//   below) subscribes as "+/#"; "+", "#" and "%" of a topic travel as
//   "%2B", "%23" and "%25";
// - a session receives each message once, however many of its
//   subscriptions match it (the broker may send copies; they are dropped);
// - topics go to the broker as they are, whatever the VPN; the VPN name
//   travels with the connect (its user property "vpn"), and keeping VPNs
//   apart is the broker's (a broker, or a listener, per VPN);
// - with the blocking send on (the default), a send returns once the
//   message is written to the broker's connection; off, once it is queued;
// - a refused login is the broker's refusal of the connect.
//
// Every call returns SOLCLIENT_OK or SOLCLIENT_FAIL; solClient_getLastErrorInfo
// tells the calling thread why its last call failed.
#include <cstdint>

inline constexpr int SOLCLIENT_OK = 0;
inline constexpr int SOLCLIENT_FAIL = -1;

// Why a call failed (solClient_errorInfo::subCode).
enum solClient_subCode {
    SOLCLIENT_SUBCODE_OK = 0,
    SOLCLIENT_SUBCODE_PARAM = 1, // a missing or unusable argument
    SOLCLIENT_SUBCODE_INIT = 2,  // the carrier library could not start
    SOLCLIENT_SUBCODE_NOT_CONNECTED = 3,
    SOLCLIENT_SUBCODE_CONNECT = 4,       // the broker could not be reached
    SOLCLIENT_SUBCODE_LOGIN_REFUSED = 5, // the broker refused the connect
    SOLCLIENT_SUBCODE_TIMEOUT = 6,       // no answer from the broker in time
    SOLCLIENT_SUBCODE_TOPIC_REFUSED = 7, // a topic the carriage cannot hold
    SOLCLIENT_SUBCODE_SUBSCRIPTION = 8,  // the broker refused a (un)subscription
    SOLCLIENT_SUBCODE_SEND = 9,
};

struct solClient_errorInfo {
    int subCode;
    int responseCode; // the broker's reason code, when it gave one
    char text[256];
};
// The thread's last failure (subCode 0 after a success).
const solClient_errorInfo* solClient_getLastErrorInfo();

struct solClient_context;
struct solClient_session;
struct solClient_msg;

// Session events.
enum solClient_sessionEvent {
    SOLCLIENT_SESSION_EVENT_UP = 0,
    SOLCLIENT_SESSION_EVENT_DOWN = 1, // lost, not asked for
};
inline constexpr int SOLCLIENT_DELIVERY_MODE_DIRECT = 0;
// Subscribe and unsubscribe flag: return once the broker confirmed.
inline constexpr int SOLCLIENT_SUBSCRIBE_FLAGS_WAITFORCONFIRM = 2;
inline constexpr int SOLCLIENT_TOPIC_DESTINATION = 0;

struct solClient_destination {
    int destType;
    const char* dest;
};

// Called on the context's thread. A received message lives until the
// receive callback returns; return 0.
using solClient_rxMsgCallback = int (*)(solClient_session* session, solClient_msg* msg, void* user);
using solClient_eventCallback = void (*)(solClient_session* session, int event, int responseCode, const char* info,
                                         void* user);
struct solClient_sessionFuncs {
    solClient_rxMsgCallback rxMsg;
    void* rxUser;
    solClient_eventCallback event;
    void* eventUser;
};

// Session properties: a list of name, value, name, value, ..., nullptr.
inline constexpr const char* SOLCLIENT_SESSION_PROP_HOST = "SESSION_HOST";
inline constexpr const char* SOLCLIENT_SESSION_PROP_PORT = "SESSION_PORT";
inline constexpr const char* SOLCLIENT_SESSION_PROP_VPN_NAME = "SESSION_VPN_NAME";
// The name of the CONNECT user property that carries the VPN name (none
// for an empty name).
inline constexpr const char* SOLCLIENT_MQTT_VPN_PROPERTY = "vpn";
inline constexpr const char* SOLCLIENT_SESSION_PROP_USERNAME = "SESSION_USERNAME";
inline constexpr const char* SOLCLIENT_SESSION_PROP_PASSWORD = "SESSION_PASSWORD";
inline constexpr const char* SOLCLIENT_SESSION_PROP_TCP_NODELAY = "SESSION_TCP_NODELAY";
inline constexpr const char* SOLCLIENT_SESSION_PROP_SEND_BLOCKING = "SESSION_SEND_BLOCKING";
// Milliseconds a connect, subscribe or unsubscribe waits for the broker
// (10000 unless given).
inline constexpr const char* SOLCLIENT_SESSION_PROP_CONFIRM_TIMEOUT_MS = "SESSION_CONFIRM_TIMEOUT_MS";

// Once per user of the API; the last solClient_cleanup releases the carrier.
int solClient_initialize(int logLevel, const char* const* props);
int solClient_cleanup();

// A context owns the thread every session of it runs on.
int solClient_context_create(const char* const* props, solClient_context** context);
int solClient_context_destroy(solClient_context** context);

int solClient_session_create(const char* const* props, solClient_context* context, solClient_session** session,
                             const solClient_sessionFuncs* funcs);
// Waits until the broker took or refused the login.
int solClient_session_connect(solClient_session* session);
int solClient_session_disconnect(solClient_session* session);
int solClient_session_destroy(solClient_session** session);
int solClient_session_topicSubscribeExt(solClient_session* session, int flags, const char* topic);
int solClient_session_topicUnsubscribeExt(solClient_session* session, int flags, const char* topic);
int solClient_session_sendMsg(solClient_session* session, solClient_msg* msg);

int solClient_msg_alloc(solClient_msg** msg);
int solClient_msg_free(solClient_msg** msg);
// Only direct delivery is carried.
int solClient_msg_setDeliveryMode(solClient_msg* msg, int mode);
int solClient_msg_setDestination(solClient_msg* msg, const solClient_destination* destination);
// The destination's text lives as long as the message.
int solClient_msg_getDestination(solClient_msg* msg, solClient_destination* destination);
// The attachment is copied.
int solClient_msg_setBinaryAttachment(solClient_msg* msg, const void* data, uint32_t size);
// Fails for a message without an attachment.
int solClient_msg_getBinaryAttachmentPtr(solClient_msg* msg, const void** data, uint32_t* size);

// The MQTT topic filter of a subscription topic, into `out` (room for
// `size`); fails for a topic the carriage refuses.
int solClient_topicToMqtt(const char* topic, char* out, uint32_t size);
