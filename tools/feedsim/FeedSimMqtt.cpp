// feedsim over an MQTT broker.
#include "tools/feedsim/FeedSim.h"

namespace feedsim {

std::unique_ptr<Link> MakeMqttLink(const Options&)
{
    return nullptr;
}

} // namespace feedsim
