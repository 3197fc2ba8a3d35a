/*
 * Reads the feed password from an ini file in a given folder, and finds the running program's
 * folder from its executable path.
 */
#include "quotectl/ControlSettings.h"

#include <strings.h>
#include <unistd.h>

#include "platform/ini/IniReader.h"

namespace {

constexpr const char* kSettingsFile = "QuoteCtl.ini";
constexpr const char* kSection = "Feed";
constexpr const char* kPasswordKey = "Password";
// As long as the bus's own settings may be.
constexpr size_t kMaxSetting = 255;

} // namespace

ControlSettings ReadControlSettings(const std::string& folder)
{
    ControlSettings s;
    const std::string path = ini::FindFile(folder, kSettingsFile);
    if (path.empty()) return s;
    // The loop runs on after a match, so the last Password entry wins; longer values are cut to
    // 255 characters.
    for (const auto& [key, value] : ini::ReadSection(path, kSection))
        if (strcasecmp(key.c_str(), kPasswordKey) == 0) s.feedPassword = value.substr(0, kMaxSetting);
    return s;
}

std::string ControlProgramFolder()
{
    char buf[4096];
    // readlink adds no NUL, so the path is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    const std::string path(buf, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
