#pragma once
// The controls' texts: hosts speak UTF-8, the controls and the feed the
// ANSI code page 950 (Big5). A character the other side lacks becomes "?".
#include <string>
#include <string_view>

namespace comlite {

std::string ToAnsi(std::string_view utf8);
std::string FromAnsi(std::string_view ansi);
// Into a reused string.
void ToAnsi(std::string_view utf8, std::string& out);
void FromAnsi(std::string_view ansi, std::string& out);

} // namespace comlite
