// The transport adapter's argument checks and code mapping, and the channel
// rules of the client class.
#include <gtest/gtest.h>

#include "bus/STransportAdapter.h"
#include "bus/vyn/vynObj.h"
#include "bus/vynapi.h"

using namespace vynproto;

// The mapping loses detail on purpose of the API: several engine codes share one API code, and -11
// takes in failures as different as a name that does not resolve and a zlib error. A caller who
// needs the cause has to look at the engine's own code.
TEST(STransportAdapter, EngineCodesMapToApiCodes)
{
    const std::pair<int, int> cases[] = {
        {kErrNotRunning, -25},   {kErrAlreadyConnected, -25}, {kErrSendQueueFull, -20}, {kErrSubjectRule, -1},
        {kErrSubscribeList, -1}, {kErrNegotiateTimeout, -8},  {kErrReadNoBuffer, -4},   {kErrReadBufferSmall, -4},
        {kErrResolve, -11},      {kErrConnectServer, -11},    {kErrNotConnected, -11},  {kErrBadKind, -11},
        {kErrZlibOther, -11},    {kErrNoPacket, -11},
    };
    for (const auto& [engine, api] : cases) EXPECT_EQ(STransportAdapter::MapCode(engine), api) << engine;
}

// Without an engine a send that passes every check meets -11: the checks
// come first, in their order.
TEST(STransportAdapter, SendChecksInOrder)
{
    // No engine is attached, so -11 marks the cases that got through all the argument checks.
    STransportAdapter adapter;
    const std::vector<uint8_t> data(1300, 1);
    const std::string s255(255, 's'), s256(256, 's');
    struct Case {
        const char* name;
        const char* subject;
        int len;
        int priority;
        int result;
    };
    // The order is subject empty, subject too long, length, priority. Cases with two faults show
    // it: a 256-character subject with 5000 bytes gives -2 and not -5. The limits are 255
    // characters, 1 to 1200 bytes and priorities 0 to 255.
    const Case cases[] = {
        {"1200 bytes pass", "a", 1200, 8, -11},
        {"1201 bytes", "a", 1201, 8, -5},
        {"no bytes", "a", 0, 8, -5},
        {"negative length", "a", -3, 8, -5},
        {"priority 255 passes", "a", 10, 255, -11},
        {"priority 256", "a", 10, 256, -10},
        {"priority -1", "a", 10, -1, -10},
        {"empty subject", "", 10, 8, -1},
        {"no subject", nullptr, 10, 8, -1},
        {"255-character subject passes", s255.c_str(), 10, 8, -11},
        {"256-character subject", s256.c_str(), 10, 8, -2},
        {"long subject before the length", s256.c_str(), 5000, 999, -2},
        {"empty subject before the length", "", 5000, 999, -1},
        {"length before the priority", "a", 5000, 999, -5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(adapter.Send(2048, c.subject, data.data(), c.len, c.priority, 1), c.result) << c.name;
}

// Most calls answer -11 without an engine, but an empty list succeeds, LastError is 0 and the
// connected flag is false. FillInfo still fills in its fixed texts and the default queue limits.
TEST(STransportAdapter, WithoutAnEngine)
{
    STransportAdapter adapter;
    EXPECT_FALSE(adapter.HasEngine());
    EXPECT_EQ(adapter.Connect("127.0.0.1", 1, false), -11);
    EXPECT_EQ(adapter.Subscribe(2048, "a", true), -11);
    EXPECT_EQ(adapter.SubscribeList(2048, {}, true), 0) << "an empty list sends nothing";
    EXPECT_EQ(adapter.SubscribeList(2048, {"a"}, true), -11);
    EXPECT_EQ(adapter.LocalPort(), -11);
    EXPECT_EQ(adapter.ResetCount(), -11);
    EXPECT_EQ(adapter.LastError(), 0);
    EXPECT_FALSE(adapter.EngineConnected());
    VYNINFO info{};
    adapter.FillInfo(&info);
    EXPECT_STREQ(info.transport, "VYN-Push");
    EXPECT_STREQ(info.library, "vynapips.lib");
    EXPECT_STREQ(info.platform, "WIN32");
    EXPECT_EQ(info.recvQueueLimit, 131072);
    EXPECT_EQ(info.sendQueueLimit, 131072);
    // There is nothing to compare here: the call passes if it returns.
    adapter.FillInfo(nullptr);
}

// A type owns a run of channels from its base, and an offset must stay below the length of that
// run. Types 100, 101 and those outside 100 to 108 are refused with -13, a too large offset with
// -12.
TEST(SVYNObjChannels, TypesBasesAndOffsets)
{
    using vynobj::CheckInvalidChannel;
    struct Case {
        int type;
        unsigned offset;
        int result;
    };
    // The limits follow from the bases: type 104 runs from 18432 to 22527, so 4095 is its last
    // offset, and type 108 starts at 43008, where 22527 reaches 65535, the last 16-bit channel.
    const Case cases[] = {
        {100, 8, -13},  {101, 80, -13},   {102, 8191, 0},  {102, 8192, -12},  {103, 8191, 0}, {103, 8192, -12},
        {104, 4095, 0}, {104, 4096, -12}, {105, 4095, 0},  {105, 4096, -12},  {106, 8191, 0}, {106, 8192, -12},
        {107, 8191, 0}, {107, 8192, -12}, {108, 22527, 0}, {108, 22528, -12}, {99, 0, -13},   {109, 0, -13},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckInvalidChannel(c.type, c.offset), c.result) << c.type << "/" << c.offset;

    // The first and last channel of each type, so a base that is off by one shows up on one side
    // or the other.
    const std::pair<uint16_t, int> owners[] = {
        {0, 100},     {1023, 100},  {1024, 101},  {2047, 101},  {2048, 102},  {10239, 102},
        {10240, 103}, {18431, 103}, {18432, 104}, {22527, 104}, {22528, 105}, {26623, 105},
        {26624, 106}, {34815, 106}, {34816, 107}, {43007, 107}, {43008, 108}, {65535, 108},
    };
    for (const auto& [channel, type] : owners) EXPECT_EQ(vynobj::channelToCtype(channel), type) << channel;
    EXPECT_EQ(vynobj::ctypeToChannel(104), 18432);
    EXPECT_EQ(vynobj::ctypeToChannel(555), 43008) << "unknown types take the last base";
}

// Both helpers reverse the bytes of their argument, so applying one twice gives the value back.
TEST(SVYNObjAPI, ByteOrderSwaps)
{
    EXPECT_EQ(SVYNObjAPI::VYNTransWORD(0x1234), 0x3412);
    EXPECT_EQ(SVYNObjAPI::VYNTransDWORD(0x12345678u), 0x78563412u);
}
