// The packet splitter: header, subject, payload, and the HTTP response head
// that precedes every packet on ports 80 and 443.
#include <algorithm>
#include <cstring>

#include "bus/PacketSplitter.h"
#include "bus/VYNInternal.h"

using namespace vynproto;

namespace {

// Assembles packets from a byte stream that may be cut anywhere, holding its place in a state and
// a few indexes between calls to Feed. Each packet runs through header, subject with its zero
// terminator, and payload, with a response head in front in HTTP mode. The bytes go straight into
// the owner's buffer, so SetBuffer must come before the first Feed and the buffer must not change
// in mid-packet. Both a finished packet and a framing error lead back to StartPacket.
constexpr char kHeadEnd[] = "\r\n\r\n";
constexpr uint32_t kHeadEndLen = 4;
// The head's end is first looked for once this many bytes are in.
constexpr uint32_t kFirstHeadSearch = 9;

} // namespace

void PacketSplitter::Reset(bool httpMode)
{
    http_ = httpMode;
    StartPacket();
}

void PacketSplitter::StartPacket()
{
    state_ = http_ ? kHttpHeader : kHeader;
    headerIndex_ = subjectIndex_ = payloadIndex_ = httpCount_ = 0;
    subjectLen_ = payloadLen_ = 0;
}

PacketSplitter::Result PacketSplitter::Feed(const uint8_t* data, size_t size, size_t& used)
{
    size_t i = 0;
    auto fail = [&] {
        // The state is saved first because StartPacket overwrites it.
        failedState_ = state_;
        StartPacket();
        used = i;
        return Result::kFramingError;
    };
    auto complete = [&] {
        // The size must be taken before StartPacket clears the lengths. A subject of 5 and a
        // payload of 100 bytes give the header size plus 106.
        packetSize_ = kHeaderSize + 1 + subjectLen_ + payloadLen_;
        StartPacket();
        used = i;
        return Result::kPacket;
    };

    while (i < size) {
        switch (state_) {
        case kHttpHeader: {
            httpHead_[httpCount_] = char(data[i++]);
            if (httpCount_ < kFirstHeadSearch) {
                ++httpCount_;
                break;
            }
            // Searching the whole head once, then only its newest bytes,
            // finds the same first end as a full search after every byte.
            const char* from = httpCount_ == kFirstHeadSearch ? httpHead_ : httpHead_ + httpCount_ + 1 - kHeadEndLen;
            const char* end = httpHead_ + httpCount_ + 1;
            if (std::search(from, end, kHeadEnd, kHeadEnd + kHeadEndLen) != end) {
                state_ = kHeader;
                httpCount_ = 0;
                break;
            }
            // httpCount_ is the index of the byte just stored. Index 2001 is the last slot of
            // httpHead_, so a head not ended by its 2002nd byte fails before the array can
            // overflow.
            if (httpCount_ > kMaxHttpHeader) return fail();
            ++httpCount_;
            break;
        }
        case kHeader: {
            const size_t n = std::min<size_t>(kHeaderSize - headerIndex_, size - i);
            memcpy(packet_ + headerIndex_, data + i, n);
            headerIndex_ += uint32_t(n);
            i += n;
            if (headerIndex_ < kHeaderSize) break;
            payloadLen_ = GetLE16(packet_ + kOffLength);
            // Checked before any payload is copied, as this length decides how far the buffer is
            // written.
            if (payloadLen_ > kMaxWirePayload) return fail();
            subjectLen_ = packet_[kOffSubjectLen];
            state_ = kSubject;
            break;
        }
        case kSubject: {
            if (subjectIndex_ < subjectLen_) {
                const size_t n = std::min<size_t>(subjectLen_ - subjectIndex_, size - i);
                memcpy(packet_ + kSubjectOffset + subjectIndex_, data + i, n);
                subjectIndex_ += uint32_t(n);
                i += n;
                break;
            }
            // Reached once the subject is whole, at once when its length is 0. The terminator
            // counts as used even when it is wrong.
            const uint8_t terminator = data[i++];
            if (terminator != 0) return fail();
            packet_[kSubjectOffset + subjectLen_] = 0;
            state_ = kPayload;
            // A packet without payload ends at its terminator.
            if (payloadLen_ == 0) return complete();
            break;
        }
        case kPayload: {
            const size_t n = std::min<size_t>(payloadLen_ - payloadIndex_, size - i);
            memcpy(packet_ + kSubjectOffset + subjectLen_ + 1 + payloadIndex_, data + i, n);
            payloadIndex_ += uint32_t(n);
            i += n;
            if (payloadIndex_ == payloadLen_) return complete();
            break;
        }
        }
    }
    used = i;
    return Result::kNeedMore;
}
