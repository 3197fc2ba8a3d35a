// The four events of a quote control, fired on the host's thread (inside
// Pump or a call the host made). Texts are views valid during the call.
#pragma once

#include <cstdint>
#include <string_view>

class IQuoteControlEvents {
public:
    virtual void NewData(int16_t dataType, int16_t service, std::string_view symbol) = 0;
    virtual void NewRecovery(int16_t dataType, int16_t service, std::string_view symbol, int16_t seq) = 0;
    virtual void NewVynData(int16_t channel, std::string_view subject, std::string_view data) = 0;
    // -3: the feed connection was lost.
    virtual void NewStatus(int16_t status) = 0;

protected:
    ~IQuoteControlEvents() = default;
};
