/*
 * Formats the frame with '^' throughout and swaps in the terminator bytes last.
 */
#include "feed/PlavFrame.h"

#include <algorithm>
#include <cstdio>

#include "feed/PlavDefs.h"

std::string MakeRequestFrame(std::string_view body)
{
    const std::string text(body);
    int64_t sum = 0;
    // A '^' counts as the byte 1 it becomes: "A^" sums to 65 + 1 = 66.
    for (char c : text) sum += c == plav::kBodyTerminator ? 1 : int(static_cast<signed char>(c));
    const int length = int(text.size());
    // Truncating remainder: a negative sum keeps its sign.
    const int checkSum = int(sum % 256);

    const int size = std::snprintf(nullptr, 0, plav::kFrameFormat, length, text.c_str(), checkSum);
    // One byte more for the NUL snprintf writes, cut off again below.
    std::string frame(size_t(size) + 1, '\0');
    std::snprintf(frame.data(), frame.size(), plav::kFrameFormat, length, text.c_str(), checkSum);
    frame.resize(size_t(size));
    std::replace(frame.begin(), frame.end(), plav::kBodyTerminator, char(plav::kTerminator));
    return frame;
}
