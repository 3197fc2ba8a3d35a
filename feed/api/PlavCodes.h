#pragma once
// Result codes and sizes of the feed object, shared by both feed libraries.
#define PLAV_API __attribute__((visibility("default")))

namespace plav {

constexpr int kErrBusInit = -1; // bus initialise or connect failed
constexpr int kErrTooLong = -2; // data over kMaxRequest, or the bus said too long
constexpr int kErrNotConnected = -3;
constexpr int kErrSendQueueFull = -4;
constexpr int kErrSymbol = -5;
constexpr int kErrBuffer = -6; // buffer missing, short, or shorter than the message
constexpr int kErrRequest = -7;
constexpr int kErrSize = -8;
constexpr int kErrNotInitialised = -9; // also a handle that names no object
constexpr int kErrService = -10;
constexpr int kErrSubject = -30;
constexpr int kErrTooManySubs = -32;
constexpr int kErrLogin = -33;
constexpr int kErrChannel = -34;

constexpr int kMinInitSize = 16384;
constexpr int kMaxInitSize = 8388608;
constexpr int kMaxRequest = 1024;
constexpr int kMinRecvBuffer = 1024;
constexpr int kMaxChannel = 8191;
constexpr int kReplyOffset = 6214;
// Channel types of the bus: feed broadcasts, replies to this client, free
// bus messages.
constexpr int kTypeFeed = 102;
constexpr int kTypeReply = 103;
constexpr int kTypeFree = 107;

} // namespace plav
