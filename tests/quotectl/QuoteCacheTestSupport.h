// Feed messages written the short way for the quote cache tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quotectl/DataHandler.h"

namespace quotetest {

// "35=1;36=1;55=TXF1" -> the fields with 0x01 for every ";" and a final 0x01.
inline std::string Msg(const std::string& shortForm)
{
    std::string out;
    for (char c : shortForm) out.push_back(c == ';' ? '\x01' : c);
    out.push_back('\x01');
    return out;
}

struct Parsed {
    FeedRecord record;
    std::vector<std::string> cleared;
    std::vector<std::string> rows;
};

// One cache with its control's reused record, as the control drives it.
struct Cache {
    CDataHandler handler;
    Parsed last;

    Parsed& Feed(const std::string& bytes)
    {
        handler.ParseRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), last.record, last.cleared,
                            last.rows);
        return last;
    }
    Parsed& Send(const std::string& shortForm) { return Feed(Msg(shortForm)); }

    // The item text, or "#<code>" when GetItem fails.
    std::string Item(int service, const std::string& symbol, uint16_t item)
    {
        std::string text;
        const int rc = handler.GetItem(service, symbol, item, text);
        return rc == kQuoteCacheOk ? text : "#" + std::to_string(rc);
    }
};

} // namespace quotetest
