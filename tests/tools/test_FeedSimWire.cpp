// The feed service simulator's own codec and script: frames, the frame
// check, requests, the shapes it sends, and the script's statements.
#include <gtest/gtest.h>
#include <zlib.h>

#include "tools/feedsim/FeedScript.h"
#include "tools/feedsim/FeedWire.h"

using namespace feedsim;

namespace {

// Content longer than 65536 bytes counts as a bad stream too, because uncompress then finds no
// room. The size variable goes in as the buffer's capacity and comes back as the length written.
std::string Inflate(const std::string& stream)
{
    std::string out(65536, '\0');
    uLongf size = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                   uLong(stream.size()))
        != Z_OK)
        return "<bad stream>";
    out.resize(size);
    return out;
}

// The content behind a "6=N,Z" marker and its tag-7 field.
std::string Uncarry(const std::string& message)
{
    // The literal is split because a hex escape takes every hex digit that follows: joined, the 7
    // would become part of \x01. The whole marker is five characters, hence the comma + 5 below.
    const size_t comma = message.find(",Z\x01"
                                      "7=");
    if (message.rfind("6=", 0) != 0 || comma == std::string::npos) return "<no marker>";
    // N is the text between "6=" and the comma. The content is cut by this length and not by
    // looking for a terminator, since compressed bytes may hold the terminator's value.
    const size_t n = std::stoul(message.substr(2, comma - 2));
    const size_t at = comma + 5;
    // After N bytes exactly one terminator must remain, so a length that is too short or too long
    // is caught before inflating.
    if (at + n + 1 != message.size() || message.back() != kEnd) return "<bad length>";
    return Inflate(message.substr(at, n));
}

} // namespace

TEST(FeedSimWire, WorkedExampleFrame)
{
    // In these scripts "^" stands for the byte 0x01 that ends a field. The four fields take 5 + 8
    // + 8 + 7 = 28 bytes; their values add up to 1441, and 1441 modulo 256 is 161.
    const std::string body = Unescape("12=1^35=0x03^36=0x01^55=ABC^");
    EXPECT_EQ(body.size(), 28u);
    EXPECT_EQ(BodySum(body), 161);
    const std::string frame = Frame(body);
    EXPECT_EQ(frame, Unescape("8=PLAV1.0^9=28^12=1^35=0x03^36=0x01^55=ABC^10=161^"));
    // The head takes 10 bytes, the length field 5, the body 28 and the sum field 7.
    EXPECT_EQ(frame.size(), 50u);
    EXPECT_TRUE(CheckFrame(frame));
    EXPECT_EQ(Escape(frame), "8=PLAV1.0\\x019=28\\x0112=1\\x0135=0x03\\x0136=0x01\\x0155=ABC\\x0110=161\\x01");
}

// Bytes from 0x80 up count as negative, and the remainder keeps the sign of the total. A sum over
// unsigned bytes, or one brought into 0 to 255, would differ for the third case.
TEST(FeedSimWire, SumKeepsTheSignOfSignedBytes)
{
    struct Case {
        const char* body;
        int sum;
    };
    const Case cases[] = {
        {"", 0},
        {"1=^", 49 + 61 + 1},
        {"1=\x80\x80\x80^", -17},       // 111 - 384 = -273, truncated towards zero
        {"1=AAA\xC8^", 111 + 195 - 56}, // 0xC8 counts -56
        {"1=\xFF^2=\xFF^", 111 - 1 + 50 + 61 - 1 + 1},
    };
    for (const Case& c : cases) {
        const std::string body = Unescape(c.body);
        EXPECT_EQ(BodySum(body), c.sum) << c.body;
        // The frame check must accept the frame for a negative sum as well, so both sides have to
        // use the same signed rule.
        EXPECT_TRUE(CheckFrame(Frame(body))) << c.body;
    }
}

TEST(FeedSimWire, FrameCheck)
{
    struct Case {
        const char* frame;
        bool ok;
    };
    // An empty body is valid, with length 0 and sum 0, but an empty length field is not. The sum
    // is written without leading zeros.
    const Case cases[] = {
        {"8=PLAV1.0^9=28^12=1^35=0x03^36=0x01^55=ABC^10=161^", true},
        {"8=PLAV1.0^9=0^10=0^", true},
        {"8=PLAV1.0^9=29^12=1^35=0x03^36=0x01^55=ABC^10=161^", false}, // length one more
        {"8=PLAV1.0^9=28^12=1^35=0x03^36=0x01^55=ABC^10=162^", false}, // sum one more
        {"8=PLAV1.0^9=28^12=1^35=0x03^36=0x01^55=ABC^10=161", false},  // no final terminator
        {"9=28^8=PLAV1.0^12=1^35=0x03^36=0x01^55=ABC^10=161^", false}, // fields out of order
        {"8=PLAV1.0^9=^10=0^", false},
        {"8=PLAV1.0^9=0^", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckFrame(Unescape(c.frame)), c.ok) << c.frame;
}

TEST(FeedSimWire, ReadsRequests)
{
    struct Case {
        const char* body;
        int type, service;
        const char* key;
    };
    // Numbers are read as hex with a 0x prefix and as decimal without one, so 0x11 is service 17
    // and 15 is 15. Field 50 gives the key only when there is no field 55. A body without a type
    // is refused, yet service and key are still filled in.
    const Case cases[] = {
        {"12=1^35=0x03^36=0x01^55=2330^", 3, 1, "2330"},
        {"12=1^35=0x0B^36=0x11^50=TX^", 0x0B, 17, "TX"},
        {"12=1^35=0x0E^36=0x40^50=TX^55=TXF^", 0x0E, 64, "TXF"}, // 55 wins over 50
        {"12=3^35=0x15^36=15^55=NEWS^", 0x15, 15, "NEWS"},       // a bus channel in decimal
        {"12=1^36=0x01^55=X^", -1, 1, "X"},                      // no type: not a request
    };
    for (const Case& c : cases) {
        Request r;
        EXPECT_EQ(ReadRequest(Frame(Unescape(c.body)), r), c.type >= 0) << c.body;
        EXPECT_EQ(r.type, c.type) << c.body;
        EXPECT_EQ(r.service, c.service) << c.body;
        EXPECT_EQ(r.key, c.key) << c.body;
    }
    Request r;
    // The length is right here, as "35=3^" is 5 bytes; the sum is what fails: the bytes add up to
    // 472, which leaves 216 and not 0.
    EXPECT_FALSE(ReadRequest(Unescape("8=PLAV1.0^9=5^35=3^10=0^"), r)) << "a bad frame is no request";
}

TEST(FeedSimWire, EscapesBothWays)
{
    const std::string bytes("a\\b c\x01\x7F\x80=^", 10);
    EXPECT_EQ(Escape(bytes), "a\\x5Cb\\x20c\\x01\\x7F\\x80=^");
    // Escape leaves a "^" as it is, but Unescape turns "^" into 0x01. A real caret must therefore
    // be written \x5E in a script, and escaped text that holds one does not read back to the same
    // bytes.
    EXPECT_EQ(Unescape("a\\x5Cb\\x20c\\x01\\x7F\\x80=\\x5E"), bytes);
    EXPECT_EQ(Unescape("x^y\\x4"), std::string("x\x01y\\x4")) << "a cut escape stays text";
}

TEST(FeedSimWire, Shapes)
{
    // Both frames are 35 bytes long, so the raw form starts with "6=35,N" and the block with
    // "5=2,35,35,".
    const std::string a = "35=0x04^55=A^", b = "35=0x01^55=B^";
    const std::string fa = Frame(Unescape(a)), fb = Frame(Unescape(b));
    const std::vector<std::string> one = {Unescape(a)}, two = {Unescape(a), Unescape(b)};
    EXPECT_EQ(Carry(Shape::kPlain, one), fa);
    EXPECT_EQ(Uncarry(Carry(Shape::kCompressed, one)), fa);
    EXPECT_EQ(Carry(Shape::kRaw, one), "6=" + std::to_string(fa.size()) + ",N\x01" + fa);
    // Inside the compressed content a block lists the number of frames, then each length, then the
    // frames back to back with nothing between them.
    EXPECT_EQ(Uncarry(Carry(Shape::kBlock, two)),
              "5=2," + std::to_string(fa.size()) + "," + std::to_string(fb.size()) + "," + fa + fb);
    // The bad block announces three frames, the third of 40 bytes, but carries only two. The outer
    // marker and compression stay valid, so a reader meets the error only when it splits the
    // block.
    EXPECT_EQ(Uncarry(Carry(Shape::kBadBlock, two)),
              "5=3," + std::to_string(fa.size()) + "," + std::to_string(fb.size()) + ",40," + fa + fb);
    EXPECT_EQ(Carry(Shape::kGarbage, two), Unescape(a) + Unescape(b)) << "as written, unframed";
    for (const char* name : {"plain", "compressed", "raw", "block", "badblock", "garbage"}) {
        Shape s;
        ASSERT_TRUE(ShapeByName(name, s));
        EXPECT_STREQ(ShapeName(s), name);
    }
    Shape s;
    EXPECT_FALSE(ShapeByName("zip", s));
}

TEST(FeedSimWire, SizedBroadcasts)
{
    // Sizes around the points where the length field gains a digit.
    for (size_t size : {80u, 99u, 100u, 101u, 109u, 110u, 111u, 200u, 1000u, 1011u, 1012u, 1200u}) {
        // The size asked for is that of the whole frame, not of the body. With a two-digit length
        // and a three-digit sum the envelope takes 10 + 5 + 7 = 22 bytes, so a frame of 80 has a
        // body of 58. The body must shrink when either number gains a digit.
        const std::string m = SizedBroadcast(4, "TXF", 7, 123456789012345, size);
        EXPECT_EQ(m.size(), size);
        EXPECT_TRUE(CheckFrame(m)) << size;
        Request r;
        ReadRequest(m, r);
        EXPECT_EQ(r.type, 1);
        EXPECT_EQ(r.service, 4);
        EXPECT_EQ(r.key, "TXF");
        // The leading terminator makes 34 match as a whole field. The 15-digit value needs more
        // than 32 bits.
        EXPECT_NE(m.find(Unescape("^34=7^60=123456789012345^58=")), std::string::npos);
    }
}

TEST(FeedSimScript, AnswersByTypeServiceAndKey)
{
    // A "#" starts a comment, on a line of its own or after a statement. Types may be written
    // either way: "0x03" and "3" are the same type.
    const char text[] = R"(# quotes
when 0x03 1 2330
reply plain 35=0x04^55=2330^   # the snapshot
bcast compressed 35=0x01^55=2330^
when 3 * *
reply block 55=a^ 55=b^
when 0x0B 0x11 TX
reply raw 52=1^
)";
    Script script;
    std::string error;
    ASSERT_TRUE(script.Parse(text, error)) << error;
    EXPECT_EQ(script.size(), 3u);
    struct Case {
        int type, service;
        const char* key;
        int block; // which block answers: 0, 1, 2; -1 none
    };
    // Type 3, service 1, key 2330 fits both of the first two blocks, and the one written first
    // answers. Another key or service falls through to the stars. Type 0x0B has no catch-all, so a
    // different key or service finds nothing.
    const Case cases[] = {
        {3, 1, "2330", 0},     {3, 1, "2317", 1},   {3, 2, "2330", 1},     {0x0B, 17, "TX", 2},
        {0x0B, 17, "MTX", -1}, {0x0B, 1, "TX", -1}, {0x09, 1, "2330", -1},
    };
    for (const Case& c : cases) {
        Request r;
        r.type = c.type;
        r.service = c.service;
        r.key = c.key;
        const Answer* a = script.Find(r);
        ASSERT_EQ(a != nullptr, c.block >= 0) << c.type << " " << c.key;
        if (!a) continue;
        // Block 0 is told from the others by its two actions.
        const size_t actions[] = {2, 1, 1};
        EXPECT_EQ(a->actions.size(), actions[c.block]) << c.type << " " << c.key;
    }
    Request first{3, 1, "2330"};
    const Answer* a = script.Find(first);
    ASSERT_NE(a, nullptr);
    // Actions keep the order of their lines; reply and bcast differ in the broadcast flag. The
    // body shows that the trailing comment was dropped and the carets already unescaped.
    EXPECT_FALSE(a->actions[0].broadcast);
    EXPECT_EQ(a->actions[0].bodies, std::vector<std::string>{Unescape("35=0x04^55=2330^")});
    EXPECT_TRUE(a->actions[1].broadcast);
    EXPECT_EQ(a->actions[1].shape, Shape::kCompressed);
}

// A key ending in "*" answers every symbol it begins: each month of a product.
TEST(FeedSimScript, AKeyEndingInAStarTakesEverySymbolItBegins)
{
    Script script;
    std::string error;
    // The {sym} placeholder passes through Parse and Find unchanged, as the bodies below show.
    ASSERT_TRUE(script.Parse("when 0x03 * TXF*\nreply plain 55={sym}^\nwhen 0x03 * *\nreply raw 1=1^\n", error))
        << error;
    // The star may also stand for nothing, so TXF itself matches.
    for (const char* key : {"TXFA7", "TXFL6", "TXF"}) {
        const Answer* a = script.Find(Request{3, 17, key});
        ASSERT_NE(a, nullptr) << key;
        EXPECT_EQ(a->actions[0].bodies, std::vector<std::string>{Unescape("55={sym}^")}) << key;
    }
    // A key shorter than the prefix, another product, another letter case and an empty key all go
    // to the second block, recognised by its raw shape.
    for (const char* key : {"TX", "MXFA7", "txfA7", ""}) {
        const Answer* a = script.Find(Request{3, 17, key});
        ASSERT_NE(a, nullptr) << key;
        EXPECT_EQ(a->actions[0].shape, Shape::kRaw) << key;
    }
}

TEST(FeedSimScript, RefusesBadLines)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"reply plain 55=a^", "line 1: no when line before reply"},
        {"when 0x03 1", "line 1: when TYPE SERVICE KEY"},
        {"when 0xZZ 1 A", "line 1: bad type or service"},
        {"when 3 one A", "line 1: bad type or service"},
        {"when 3 1 A\nreply zip 55=a^", "line 2: unknown shape zip"},
        {"when 3 1 A\nreply plain 55=a^ 55=b^", "line 2: one body wanted"},
        {"when 3 1 A\nbcast block", "line 2: a block needs one body or more"},
        {"when 3 1 A\n\nsend plain 55=a^", "line 3: unknown statement send"},
    };
    for (const Case& c : cases) {
        Script script;
        std::string error;
        EXPECT_FALSE(script.Parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}
