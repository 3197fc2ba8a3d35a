// Fields of the feed format and the request frame around a body.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One tag=value field: the value is an owned copy with a NUL after it.
struct PlavField {
    int32_t tag = 0;
    std::unique_ptr<char[]> value;
    int32_t length = 0;
};
using PlavFieldList = std::vector<PlavField>;

// The frame for a request body written with '^' as terminator: "8=PLAV1.0",
// the body length, the body and its checksum, then every '^' of the whole
// frame as the terminator byte (so a '^' inside a value ends a field too,
// as the checksum counts it).
std::string MakeRequestFrame(std::string_view body);
