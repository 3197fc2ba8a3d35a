// The messaging layer: start and end of the carrier, failures, messages.
#include <cstdio>
#include <mosquitto.h>
#include <mutex>

#include "platform/solclient/solClientInternal.h"

namespace {

// One record per thread, so a failure in a callback on a context's thread does not overwrite what
// a caller's thread is about to read. The pointer handed out stays the same, but the thread's next
// call through Fail or Succeed changes what it shows.
thread_local solClient_errorInfo t_error{};

// A function-local static is built at its first use, so the lock is ready even for a call made
// while other globals are still being constructed.
std::mutex& InitLock()
{
    static std::mutex lock;
    return lock;
}
// Guarded by InitLock; counts the successful solClient_initialize calls not yet matched by a
// cleanup.
int g_users = 0;

} // namespace

namespace solclient {

// The text is copied, cut to 255 characters and its terminator, so callers may pass a temporary
// such as the c_str() of a joined string.
int Fail(int subCode, int responseCode, const char* text)
{
    t_error.subCode = subCode;
    t_error.responseCode = responseCode;
    snprintf(t_error.text, sizeof t_error.text, "%s", text ? text : "");
    return SOLCLIENT_FAIL;
}

int Succeed()
{
    t_error = solClient_errorInfo{};
    return SOLCLIENT_OK;
}

} // namespace solclient

using namespace solclient;

const solClient_errorInfo* solClient_getLastErrorInfo() { return &t_error; }

int solClient_initialize(int, const char* const*)
{
    std::lock_guard guard(InitLock());
    // A failed start leaves the count at 0, so the next call tries again.
    if (g_users == 0 && mosquitto_lib_init() != MOSQ_ERR_SUCCESS)
        return Fail(SOLCLIENT_SUBCODE_INIT, 0, "the MQTT library did not start");
    ++g_users;
    return Succeed();
}

int solClient_cleanup()
{
    std::lock_guard guard(InitLock());
    // With two users the first cleanup only brings the count to 1 and the second releases the
    // library. A surplus call at 0 changes nothing and still succeeds.
    if (g_users > 0 && --g_users == 0) mosquitto_lib_cleanup();
    return Succeed();
}

int solClient_msg_alloc(solClient_msg** msg)
{
    if (!msg) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no message pointer");
    *msg = new solClient_msg();
    return Succeed();
}

int solClient_msg_free(solClient_msg** msg)
{
    if (!msg || !*msg) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no message");
    delete *msg;
    *msg = nullptr;
    return Succeed();
}

int solClient_msg_setDeliveryMode(solClient_msg* msg, int mode)
{
    if (!msg) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no message");
    if (mode != SOLCLIENT_DELIVERY_MODE_DIRECT)
        return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "only direct delivery is carried");
    return Succeed();
}

int solClient_msg_setDestination(solClient_msg* msg, const solClient_destination* destination)
{
    if (!msg || !destination || !destination->dest || destination->destType != SOLCLIENT_TOPIC_DESTINATION)
        return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no topic destination");
    msg->destination = destination->dest;
    msg->hasDestination = true;
    return Succeed();
}

int solClient_msg_getDestination(solClient_msg* msg, solClient_destination* destination)
{
    if (!msg || !destination || !msg->hasDestination) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no destination");
    destination->destType = SOLCLIENT_TOPIC_DESTINATION;
    destination->dest = msg->destination.c_str();
    return Succeed();
}

int solClient_msg_setBinaryAttachment(solClient_msg* msg, const void* data, uint32_t size)
{
    // Null data with size 0 is accepted and gives an empty attachment, which counts as present.
    if (!msg || (!data && size > 0)) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no attachment");
    const auto* bytes = static_cast<const uint8_t*>(data);
    msg->owned.assign(bytes, bytes + size);
    // Taken after assign, which may have moved the buffer.
    msg->attachment = msg->owned.data();
    msg->size = size;
    msg->hasAttachment = true;
    return Succeed();
}

int solClient_msg_getBinaryAttachmentPtr(solClient_msg* msg, const void** data, uint32_t* size)
{
    if (!msg || !data || !size || !msg->hasAttachment) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no attachment");
    *data = msg->attachment;
    *size = msg->size;
    return Succeed();
}

int solClient_topicToMqtt(const char* topic, char* out, uint32_t size)
{
    std::string filter;
    if (!ToMqttFilter(topic, filter)) return Fail(SOLCLIENT_SUBCODE_TOPIC_REFUSED, 0, "the topic cannot be carried");
    // The comparison keeps one byte for the terminator: a filter of 10 characters needs a size of
    // at least 11.
    if (!out || filter.size() >= size) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no room for the filter");
    snprintf(out, size, "%s", filter.c_str());
    return Succeed();
}
