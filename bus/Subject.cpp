// Subject rules of the bus.
#include <cstring>

#include "bus/VYNInternal.h"

using namespace vynproto;

bool IsValidSubject(const char* subject)
{
    if (!subject) return true;
    const size_t len = strnlen(subject, kMaxSubjectLen + 1);
    if (len > kMaxSubjectLen) return false;
    if (len == 0) return true;
    if (subject[0] == '.' || subject[len - 1] == '.') return false;
    return strstr(subject, "..") == nullptr;
}

bool IsValidSubjectList(const std::vector<VYNSubjectEntry>& list)
{
    if (list.empty()) return false;
    for (const VYNSubjectEntry& e : list) {
        if (e.channel >= 1 && e.channel < kFirstDataChannel) return false;
        // An entry that fills its array without a terminator is no subject.
        if (strnlen(e.subject, sizeof e.subject) == sizeof e.subject || !IsValidSubject(e.subject)) return false;
    }
    return true;
}
