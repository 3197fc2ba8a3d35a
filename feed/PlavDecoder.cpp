// Decoding of received messages into feed messages.
#include "feed/PlavDecoder.h"

#include <cstring>
#include <zlib.h>

#include "feed/PlavNumbers.h"
#include "feed/RecvQueue.h"

CPlavDecoder::CPlavDecoder(CRecvQueue* queue)
    : m_queue(queue),
      m_inflated(new unsigned char[plav::kInflateLimit]),
      m_value(new unsigned char[plav::kMaxValue])
{
}

void CPlavDecoder::Put(const unsigned char* data, int length)
{
    // A message too long for a slot, or finding the queue full, is lost;
    // the queue counts what it must.
    if (m_queue) m_queue->PutData(data, length);
}

void CPlavDecoder::ProcessData(const unsigned char* message, int length)
{
    unsigned char tagText[plav::kMaxTagText];
    int tagLen = 0;
    int valueLen = 0;
    bool readingValue = false;
    bool compressed = false;
    int64_t compressedLength = 0;
    unsigned char* const value = m_value.get();

    for (int i = 0; i < length; ++i) {
        const unsigned char b = message[i];
        if (b == plav::kTerminator) {
            if (plav::ReadDecimal(tagText, tagText + tagLen) == plav::kTagMarker) {
                // The marker's value: comma-separated tokens, empty ones
                // skipped; the first is the compressed length, the second
                // says what follows.
                const unsigned char* token[2] = {};
                const unsigned char* tokenEnd[2] = {};
                int tokens = 0;
                for (int k = 0; k < valueLen && tokens < 2;) {
                    if (value[k] == plav::kMarkerSeparator) {
                        ++k;
                        continue;
                    }
                    const int start = k;
                    while (k < valueLen && value[k] != plav::kMarkerSeparator) ++k;
                    token[tokens] = value + start;
                    tokenEnd[tokens++] = value + k;
                }
                if (tokens > 0) compressedLength = plav::ReadDecimal(token[0], tokenEnd[0]);
                if (tokens > 1) {
                    const size_t n = size_t(tokenEnd[1] - token[1]);
                    if (n == std::strlen(plav::kMarkerCompressed)
                        && std::memcmp(token[1], plav::kMarkerCompressed, n) == 0) {
                        compressed = true;
                    } else {
                        Put(message + i + 1, length - i - 1);
                        return;
                    }
                }
            }
            tagLen = 0;
            valueLen = 0;
            readingValue = false;
        } else if (b == plav::kEquals) {
            const int64_t tag = plav::ReadDecimal(tagText, tagText + tagLen);
            if (tag == plav::kTagBeginString) {
                Put(message, length);
                return;
            }
            if (tag == plav::kTagCompressed && compressed) {
                const int offset = i + 1;
                if (compressedLength >= 0 && compressedLength <= length - offset)
                    UnCompressData(message, offset, int(compressedLength));
                return;
            }
            readingValue = true;
        } else if (readingValue) {
            if (valueLen == plav::kMaxValue) return;
            value[valueLen++] = b;
        } else {
            if (tagLen == plav::kMaxTagText) return;
            tagText[tagLen++] = b;
        }
    }
}

void CPlavDecoder::UnCompressData(const unsigned char* message, int offset, int compressedLength)
{
    if (offset < 0 || compressedLength < 0) return;
    uLongf size = plav::kInflateLimit;
    if (uncompress(m_inflated.get(), &size, message + offset, uLong(compressedLength)) != Z_OK) return;
    const unsigned char* out = m_inflated.get();
    if (size >= uLongf(plav::kBlockPrefixLen) && std::memcmp(out, plav::kBlockPrefix, plav::kBlockPrefixLen) == 0)
        ParseBlock(out, plav::kBlockPrefixLen, int(size) - plav::kBlockPrefixLen);
    else Put(out, int(size));
}

namespace {

// The comma that ends the token starting at p, or null when no comma
// follows inside the bytes. Tokens are a few digits: a plain loop beats a
// call to memchr.
const unsigned char* TokenEnd(const unsigned char* p, const unsigned char* end)
{
    for (; p < end; ++p)
        if (*p == plav::kBlockSeparator) return p;
    return nullptr;
}

} // namespace

void CPlavDecoder::ParseBlock(const unsigned char* buffer, int position, int length)
{
    if (position < 0 || length < 0) return;
    const unsigned char* p = buffer + position;
    const unsigned char* const end = p + length;

    const unsigned char* comma = TokenEnd(p, end);
    if (!comma) return;
    const int64_t count = plav::ReadDecimal(p, comma);
    p = comma + 1;
    if (count <= 0) return;

    // The whole header is checked before anything is queued, so a bad
    // block queues none of its messages.
    const unsigned char* const lengths = p;
    int64_t total = 0;
    for (int64_t k = 0; k < count; ++k) {
        comma = TokenEnd(p, end);
        if (!comma) return;
        const int64_t n = plav::ReadDecimal(p, comma);
        if (n < 0) return;
        total += n;
        p = comma + 1;
    }
    // More messages than the block holds bytes is a header of nothing.
    if (total > end - p || count > total) return;

    const unsigned char* q = lengths;
    for (int64_t k = 0; k < count; ++k) {
        comma = TokenEnd(q, end);
        const int n = int(plav::ReadDecimal(q, comma));
        q = comma + 1;
        Put(p, n);
        p += n;
    }
}
