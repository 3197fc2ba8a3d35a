// The quote controls' settings: "QuoteCtl.ini" in the host program's
// folder, section [Feed]. Only the feed login's password is a setting; it
// is never logged.
#pragma once

#include <string>

struct ControlSettings {
    static constexpr const char* kDefaultFeedPassword = "KWOD";
    std::string feedPassword = kDefaultFeedPassword;
};

// The file's name is matched without regard to letter case; a missing file
// or key keeps the default.
ControlSettings ReadControlSettings(const std::string& folder);
// The folder of the running program.
std::string ControlProgramFolder();
