// The feed message format and the sizes the feed core works with, in one
// place.
#pragma once

#include <cstddef>

namespace plav {

// Field syntax: decimal tag, '=', value bytes, terminator.
constexpr unsigned char kTerminator = 0x01;
constexpr char kEquals = '=';
// Writers spell the terminator this way in request bodies.
constexpr char kBodyTerminator = '^';

// Request frame: header fields, body, checksum field.
constexpr int kTagBeginString = 8;
constexpr int kTagBodyLength = 9;
constexpr int kTagCheckSum = 10;
constexpr const char* kFrameFormat = "8=PLAV1.0^9=%d^%s10=%d^";

// Received messages: a tag-6 marker says what follows; tag 7 carries the
// zlib stream of a compressed message.
constexpr int kTagMarker = 6;
constexpr int kTagCompressed = 7;
constexpr char kMarkerSeparator = ',';
constexpr const char* kMarkerCompressed = "Z";

// Inflated content that starts like this is a block of several messages:
// "5=" count "," then one length and "," per message, then the messages.
constexpr const char* kBlockPrefix = "5=";
constexpr int kBlockPrefixLen = 2;
constexpr char kBlockSeparator = ',';

// Scan limits of the decoder: a tag text beyond kMaxTagText characters or a
// value beyond kMaxValue bytes refuses the message.
constexpr int kMaxTagText = 7;
constexpr int kMaxValue = 8191;
// Inflated content beyond this is a zlib error.
constexpr int kInflateLimit = 16384;

// Queue slots.
constexpr int kSlotSize = 1200;
// Subject area of a bus-message slot, the NUL included.
constexpr int kSubjectSize = 255;

} // namespace plav
