// Field splitting and the request-frame check.
#include "feed/PlavDecoder.h"

#include <cstring>

#include "feed/PlavNumbers.h"

void CPlavDecoder::SplitFields(PlavFieldList& list, const unsigned char* data, int length)
{
    list.clear();
    if (length <= 0 || data[length - 1] != plav::kTerminator) return;
    int fieldStart = 0;
    int valueStart = 0;
    bool inValue = false;
    int32_t tag = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned char b = data[i];
        if (!inValue) {
            // A terminator before the '=' is no field end: the tag text
            // still runs from the last field's end.
            if (b == plav::kEquals) {
                tag = plav::DigitNumber(data + fieldStart, data + i);
                valueStart = i + 1;
                inValue = true;
            }
        } else if (b == plav::kTerminator) {
            PlavField field;
            field.tag = tag;
            field.length = i - valueStart;
            field.value = std::make_unique<char[]>(size_t(field.length) + 1);
            std::memcpy(field.value.get(), data + valueStart, size_t(field.length));
            list.push_back(std::move(field));
            fieldStart = i + 1;
            inValue = false;
        }
    }
}

namespace {

// The number of decimal digits of the tag and the sum of their characters,
// as a writer would have spelled it (a tag of 0 has none).
void TagText(int32_t tag, int64_t& digits, int64_t& sum)
{
    uint32_t n = tag < 0 ? 0u - uint32_t(tag) : uint32_t(tag);
    for (; n; n /= 10) {
        ++digits;
        sum += '0' + int(n % 10);
    }
}

} // namespace

bool CPlavDecoder::CheckRequest(const unsigned char* data, int length)
{
    if (length <= 0 || data[length - 1] != plav::kTerminator) return false;
    PlavFieldList fields;
    SplitFields(fields, data, length);
    if (fields.size() < 3 || fields.front().tag != plav::kTagBeginString || fields[1].tag != plav::kTagBodyLength
        || fields.back().tag != plav::kTagCheckSum)
        return false;
    const auto number = [](const PlavField& f) {
        const auto* v = reinterpret_cast<const unsigned char*>(f.value.get());
        return plav::DigitNumber(v, v + f.length);
    };
    const int32_t bodyLength = number(fields[1]);
    const int32_t checkSum = number(fields.back());

    int64_t count = 0;
    int64_t sum = 0;
    for (size_t k = 2; k + 1 < fields.size(); ++k) {
        const PlavField& f = fields[k];
        int64_t digits = 0;
        TagText(f.tag, digits, sum);
        count += digits + 1 + f.length + 1;
        sum += plav::kEquals + 1;
        for (int32_t i = 0; i < f.length; ++i) sum += static_cast<signed char>(f.value[size_t(i)]);
    }
    return bodyLength == count && checkSum == sum % 256;
}
