// Received messages into feed messages: the shapes, blocks, and the inputs
// that break a scan limit and must queue nothing.
#include <gtest/gtest.h>

#include "feed/PlavDecoder.h"
#include "feed/RecvQueue.h"
#include "tests/feed/FeedTestSupport.h"

using feedtest::Bytes;
using feedtest::CompressedMessage;
using feedtest::Deflate;
using feedtest::Drain;
using feedtest::StoredZlib;
using feedtest::Wire;

namespace {

using Messages = std::vector<std::string>;

struct Decoded {
    Messages messages;
    int discards = 0;
};

// Each call builds its own queue and decoder, so no case sees what an earlier one left. The
// default 64 slots hold all the expected messages; a smaller number makes the queue overflow on
// purpose.
Decoded Decode(const std::string& message, int slots = 64)
{
    CRecvQueue queue(plav::kSlotSize, slots);
    CPlavDecoder decoder(&queue);
    decoder.ProcessData(Bytes(message), int(message.size()));
    Decoded d;
    d.discards = queue.GetDiscardCount();
    d.messages = Drain(queue);
    return d;
}

// The block headers below state these two lengths by hand as 11 and 9; changing either text means
// changing those headers too.
const std::string kFirst = Wire("35=1^55=AB^"); // 11 bytes
const std::string kSecond = Wire("55=23300^");  // 9 bytes

// The header is written out by the caller and not computed from the messages, which lets a test
// announce wrong lengths.
std::string Block(const std::string& header, const std::vector<std::string>& messages)
{
    std::string b = header;
    for (const std::string& m : messages) b += m;
    return b;
}

// The block of the Part's example: "5=2,11,9," and 20 bytes.
const std::string kTwoBlock = Block("5=2,11,9,", {kFirst, kSecond});

TEST(PlavDecoder, ShapesOfReceivedMessages)
{
    const std::string plain = Wire("8=PLAV1.0^35=1^6=120,Z^7=xyz^");
    const std::string hello = Wire("6=5,N^") + "HELLO";
    const std::string single = Deflate(kFirst);
    // Once the scan reaches tag 8 the whole message is passed on, even after a ",Z" marker.
    // Otherwise the tag 6 marker decides: a second token of exactly "Z" means tag 7 holds that
    // many compressed bytes, while another token makes whatever follows the marker's terminator
    // the message. Empty tokens are skipped, so "6=,,5,,N" reads as 5 and N.
    struct Case {
        const char* name;
        std::string message;
        Messages expected;
    } cases[] = {
        {"tag 8 first, tags 6 and 7 later: the whole message", plain, {plain}},
        {"6=120,Z and 120 bytes inflating to two messages",
         CompressedMessage(StoredZlib(kTwoBlock, 120)),
         {kFirst, kSecond}},
        {"6=5,N then HELLO", hello, {"HELLO"}},
        {"neither 8 nor 6", Wire("35=1^55=AB^"), {}},
        {"compressed single message", CompressedMessage(single), {kFirst}},
        {"fields between the marker and tag 7",
         Wire("6=" + std::to_string(single.size()) + ",Z^35=1^7=") + single + Wire("^"),
         {kFirst}},
        {"tag 8 after a marker", Wire("6=9,Z^8=PLAV1.0^"), {Wire("6=9,Z^8=PLAV1.0^")}},
        {"marker without tag 7", Wire("6=120,Z^35=1^"), {}},
        {"tag 7 without marker", Wire("7=") + single + Wire("^"), {}},
        {"marker of one token", Wire("6=5^HELLO^"), {}},
        {"empty tokens of the marker skipped", Wire("6=,,5,,N^") + "HELLO", {"HELLO"}},
        {"second token other than Z", Wire("6=5,ZZ^") + "HELLO", {"HELLO"}},
        {"'=' inside a value dropped", Wire("6=" + std::to_string(single.size()) + ",=Z^7=") + single, {kFirst}},
        {"marker last: an empty raw message", Wire("35=1^6=5,N^"), {""}},
        {"marker without its terminator", Wire("35=1^6=5,N"), {}},
        {"empty tag-8 field last", Wire("35=1^8="), {Wire("35=1^8=")}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.message);
        EXPECT_EQ(d.messages, c.expected) << c.name;
        EXPECT_EQ(d.discards, 0) << c.name;
    }
}

TEST(PlavDecoder, CompressedContent)
{
    const std::string hello = "HELLO";
    // "5=1,5,HELLO" is 11 bytes, so the padding brings the content to exactly 16384, the largest
    // size accepted. One byte more must lose the whole content, HELLO included.
    const std::string padded = Block("5=1,5,HELLO", {std::string(16384 - 11, 'p')});
    const std::string over = padded + "p";
    std::string corrupt = Deflate(kTwoBlock);
    corrupt[corrupt.size() / 2] ^= 0x55;
    // Content is a block only if it begins with both characters of "5=": "5" + kFirst begins
    // "535=" and comes out as one message. An empty length token counts as 0 here, so "5=2,,9,"
    // gives an empty message and then kSecond.
    struct Case {
        const char* name;
        std::string stream;
        Messages expected;
    } cases[] = {
        {"block", Deflate(kTwoBlock), {kFirst, kSecond}},
        {"content not starting with 5=", Deflate("5" + kFirst), {"5" + kFirst}},
        {"block of 16384 bytes", Deflate(padded), {hello}},
        {"content over 16384 bytes", Deflate(over), {}},
        {"damaged stream", corrupt, {}},
        {"cut stream", Deflate(kTwoBlock).substr(0, 10), {}},
        {"empty content", Deflate(""), {""}},
        {"bytes after the block's messages", Deflate(kTwoBlock + "tail"), {kFirst, kSecond}},
        {"count 0", Deflate("5=0," + kFirst), {}},
        {"empty length token", Deflate("5=2,,9," + kSecond), {"", kSecond}},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(CompressedMessage(c.stream));
        EXPECT_EQ(d.messages, c.expected) << c.name;
        EXPECT_EQ(d.discards, 0) << c.name;
    }
}

TEST(PlavDecoder, LostBlockMessagesDoNotStopTheNextOnes)
{
    // One byte over a slot, which the header below states as 1201. The message is dropped, but the
    // read position must still move past its bytes, or "BYE!" would be taken from the wrong place.
    const std::string big(plav::kSlotSize + 1, 'b');
    const std::string block = Block("5=3,5,1201,4,", {"HELLO", big, "BYE!"});
    Decoded d = Decode(CompressedMessage(Deflate(block)));
    EXPECT_EQ(d.messages, (Messages{"HELLO", "BYE!"}));
    EXPECT_EQ(d.discards, 0) << "a message too long for a slot is not counted";

    const std::string three = Block("5=3,5,4,3,", {"HELLO", "BYE!", "END"});
    // With two slots for three messages, "END" finds the queue full, and that loss is counted.
    d = Decode(CompressedMessage(Deflate(three)), 2);
    EXPECT_EQ(d.messages, (Messages{"HELLO", "BYE!"}));
    EXPECT_EQ(d.discards, 1);

    const std::string tooLong(plav::kSlotSize + 1, 'x');
    d = Decode(CompressedMessage(Deflate(tooLong)));
    EXPECT_TRUE(d.messages.empty());
    EXPECT_EQ(d.discards, 0);
}

// Each input breaks one limit of the scan and queues nothing; beside it the
// same input at the limit, which is decoded.
TEST(PlavDecoder, InputsBeyondTheScanLimitsAreRefused)
{
    const std::string stream = Deflate(kFirst);
    const std::string len = std::to_string(stream.size());
    // Tag 8 would pass the whole message on, so an empty result shows that the scan stopped at the
    // overlong tag before it.
    const std::string tail = Wire("8=PLAV1.0^");
    // The last case adds 2^32 to the real stream length: a stream of 19 bytes would be announced
    // as 4294967315, which cut to 32 bits is 19 again and would decode.
    struct Case {
        const char* name;
        std::string message;
        Messages expected;
    } cases[] = {
        {"tag text of 7 characters", Wire("1234567=1^") + tail, {Wire("1234567=1^") + tail}},
        {"tag text of 8 characters", Wire("12345678=1^") + tail, {}},
        {"tag text of 8 characters without '='", Wire("ABCDEFGH^") + tail, {}},
        {"value of 8191 bytes", "55=" + std::string(8191, 'v') + Wire("^6=5,N^") + "HELLO", {"HELLO"}},
        {"value of 8192 bytes", "55=" + std::string(8192, 'v') + Wire("^6=5,N^") + "HELLO", {}},
        {"compressed length reaching the end", Wire("6=" + len + ",Z^7=") + stream, {kFirst}},
        {"compressed length past the end", Wire("6=" + std::to_string(stream.size() + 1) + ",Z^7=") + stream, {}},
        {"negative compressed length", Wire("6=-" + len + ",Z^7=") + stream + Wire("^"), {}},
        {"compressed length of 25 digits", Wire("6=9999999999999999999999999,Z^7=") + stream + Wire("^"), {}},
        {"compressed length wrapping to a small number in 32 bits",
         Wire("6=" + std::to_string((uint64_t(1) << 32) + stream.size()) + ",Z^7=") + stream + Wire("^"),
         {}},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.message);
        EXPECT_EQ(d.messages, c.expected) << c.name;
        EXPECT_EQ(d.discards, 0) << c.name;
    }
}

TEST(PlavDecoder, BadBlockHeadersQueueNoneOfTheirMessages)
{
    const std::string body = kFirst + kSecond; // 20 bytes
    // The header is checked as a whole before anything is queued: "5=2,11,10," asks for 21 of 20
    // bytes, and kFirst is lost although it would fit. 4294967297 and 4294967307 are 2^32 plus 1
    // and plus 11, which cut to 32 bits would pass as a correct count and length. Three messages
    // for the single byte "x" are refused too, though a zero length alone is allowed.
    struct Case {
        const char* name;
        std::string content;
        Messages expected;
    } cases[] = {
        {"lengths filling the content exactly", "5=2,11,9," + body, {kFirst, kSecond}},
        {"lengths one longer than the content", "5=2,11,10," + body, {}},
        {"count without comma", "5=2", {}},
        {"last length without comma", "5=2,11,9" + std::string(20, 'x'), {}},
        {"fewer lengths than the count", "5=3,11,9," + body, {}},
        {"negative count", "5=-1,11," + kFirst, {}},
        {"negative length", "5=2,-11,9," + body, {}},
        {"count beyond 32 bits", "5=4294967297,11," + kFirst, {}},
        {"length beyond 32 bits", "5=2,4294967307,9," + body, {}},
        {"count of 30 digits", "5=" + std::string(30, '9') + ",11," + kFirst, {}},
        {"only the prefix", "5=", {}},
        {"thousands of empty lengths", "5=5400," + std::string(5400, ','), {}},
        {"more messages than bytes", "5=3,0,0,1,x", {}},
        {"an empty message among longer ones", "5=3,11,0,9," + body, {kFirst, "", kSecond}},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(CompressedMessage(Deflate(c.content)));
        EXPECT_EQ(d.messages, c.expected) << c.name;
        EXPECT_EQ(d.discards, 0) << c.name;
    }
}

TEST(PlavDecoder, ParseBlockStaysInsideTheGivenBytes)
{
    // The lengths claim more than the bytes given, though the buffer holds
    // more after them.
    const std::string buffer = "5=1,11," + kFirst;
    CRecvQueue queue(plav::kSlotSize, 4);
    CPlavDecoder decoder(&queue);
    // The offset 2 skips "5=", and the last argument counts bytes from there. The buffer has 18
    // bytes: passing 15 leaves 10 after "1,11,", one short of the 11 announced, while the 16 of
    // the second call fit exactly.
    decoder.ParseBlock(Bytes(buffer), 2, int(buffer.size()) - 3);
    EXPECT_EQ(queue.GetUsedCount(), 0);
    decoder.ParseBlock(Bytes(buffer), 2, int(buffer.size()) - 2);
    EXPECT_EQ(Drain(queue), Messages{kFirst});
}

TEST(PlavDecoder, WithoutAQueueNothingIsKept)
{
    CPlavDecoder decoder;
    const std::string message = CompressedMessage(Deflate(kTwoBlock));
    // This message must be dropped, not held back: after SetQueue the queue has the two messages
    // once, from the second call.
    decoder.ProcessData(Bytes(message), int(message.size()));

    CRecvQueue queue(plav::kSlotSize, 4);
    decoder.SetQueue(&queue);
    decoder.ProcessData(Bytes(message), int(message.size()));
    EXPECT_EQ(Drain(queue), (Messages{kFirst, kSecond}));
}

// One decoder decodes message after message: nothing of one message's scan
// is left for the next.
TEST(PlavDecoder, NothingCarriesOverBetweenMessages)
{
    CRecvQueue queue(plav::kSlotSize, 8);
    CPlavDecoder decoder(&queue);
    const std::string stream = Deflate(kFirst);
    const std::string marker = Wire("6=" + std::to_string(stream.size()) + ",Z^");
    const std::string rest = Wire("7=") + stream + Wire("^");
    // The marker and the tag 7 field yield nothing apart and one message together. If the length
    // from the first call survived, the second call would use it and queue kFirst.
    decoder.ProcessData(Bytes(marker), int(marker.size()));
    decoder.ProcessData(Bytes(rest), int(rest.size()));
    EXPECT_EQ(queue.GetUsedCount(), 0);
    const std::string both = marker + rest;
    decoder.ProcessData(Bytes(both), int(both.size()));
    EXPECT_EQ(Drain(queue), Messages{kFirst});
}

} // namespace
