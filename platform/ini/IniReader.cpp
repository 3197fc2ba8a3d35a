/*
 * Finds a settings file in a folder and scans it for one section. Nothing is kept between calls:
 * ReadSection reads the file from the start, and a flag says whether the current line lies under
 * the wanted header.
 */
#include "platform/ini/IniReader.h"

#include <dirent.h>
#include <fstream>
#include <strings.h>

namespace ini {

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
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

std::vector<Entry> ReadSection(const std::string& path, const char* section)
{
    std::vector<Entry> out;
    std::ifstream in(path);
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[') {
            const size_t end = line.find(']');
            // For "[ Main ]" end is 7, and the six characters between trim to "Main". A header
            // without "]" clears the flag.
            inSection = end != std::string::npos && strcasecmp(Trim(line.substr(1, end - 1)).c_str(), section) == 0;
            continue;
        }
        // The first "=" splits the line: "a=b=c" gives key "a" and value "b=c".
        const size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos) continue;
        out.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
    return out;
}

} // namespace ini
