#include "quotectl/ControlSettings.h"

#include <dirent.h>
#include <fstream>
#include <strings.h>
#include <unistd.h>

namespace {

constexpr const char* kSettingsFile = "QuoteCtl.ini";
constexpr const char* kSection = "Feed";
constexpr const char* kPasswordKey = "Password";
// As long as the bus's own settings may be.
constexpr size_t kMaxSetting = 255;

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string FindFile(const std::string& folder, const char* name)
{
    std::string found;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, name) == 0) {
                found = folder + "/" + e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

} // namespace

ControlSettings ReadControlSettings(const std::string& folder)
{
    ControlSettings s;
    const std::string path = FindFile(folder, kSettingsFile);
    if (path.empty())
        return s;
    std::ifstream in(path);
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[') {
            const size_t end = line.find(']');
            inSection = end != std::string::npos && strcasecmp(Trim(line.substr(1, end - 1)).c_str(), kSection) == 0;
            continue;
        }
        const size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos)
            continue;
        if (strcasecmp(Trim(line.substr(0, eq)).c_str(), kPasswordKey) == 0)
            s.feedPassword = Trim(line.substr(eq + 1)).substr(0, kMaxSetting);
    }
    return s;
}

std::string ControlProgramFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    const std::string path(buf, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
