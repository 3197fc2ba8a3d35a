// A small reader of the system's settings files for the libraries that have
// no Qt: "[Section]" lines, "key=value" lines, lines starting with ";" left
// out. Names of files, sections and keys are matched without regard to case.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ini {

// A key and its value, each without blanks at either end.
using Entry = std::pair<std::string, std::string>;

// The file of that name in the folder, whatever the case of its letters;
// empty when there is none.
std::string FindFile(const std::string& folder, const char* name);

// The entries of every part of the file under that section, in file order;
// none when the file cannot be read.
std::vector<Entry> ReadSection(const std::string& path, const char* section);

// Blanks, tabs, CR and LF taken off both ends.
std::string Trim(const std::string& s);

} // namespace ini
