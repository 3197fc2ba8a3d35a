// Proxy answers that real proxies do not give: a scripted stand-in plays them.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "tests/bus/BusPeers.h"

using namespace bustest;
using namespace vynproto;
using Step = ScriptedPeer::Step;

namespace {

constexpr int kTargetPort = 4321; // 0x10E1; the stand-in connects nowhere
const std::string kConnect = "CONNECT 127.0.0.1:4321 HTTP/1.1\r\nHOST: 127.0.0.1:4321\r\n\r\n";

// One row of the table below. The last four fields have defaults, so a row may stop after result.
// A row that sets hangUp or early has to fill in the fields before it, with {} where the request
// is not to be checked.
struct Case {
    const char* name;
    int type;
    std::string user, password;
    std::vector<Step> script;
    int result;                        // what the handshake gives
    std::vector<uint8_t> request = {}; // what the proxy must have read (empty: not checked)
    std::string target = "127.0.0.1";
    bool hangUp = false;
    std::string early = {}; // tunnel bytes sent with the last answer
};

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Ten bytes: four fixed ones, a four-byte address and a two-byte port, high byte first. 10E1 is
// kTargetPort, so the two must change together.
const std::vector<uint8_t> kSocks5Ok = Hex("05 00 00 01 7F000001 10E1");
const std::vector<uint8_t> kSocks5Connect = Hex("05 01 00 01 7F000001 10E1");

// clang-format off
std::vector<Case> Cases()
{
    // The read counts follow from the requests. SOCKS4 sends 9 bytes. A SOCKS5 greeting is 3 bytes
    // without a login and 4 with one, and the login for ann and pw is 1 + 1 + 3 + 1 + 2 = 8.
    // Connecting takes 10 bytes by address and 4 + 1 + 11 + 2 = 18 for bus.example. A count larger
    // than what the client sends would leave both sides waiting.
    return {
        {"HTTP 200 in two pieces", PROXY_HTTP, "", "",
         {{kConnect.size(), {Bytes("HTTP/1.1 200 Connection established\r\n"), Bytes("\r\nearly")}, 100}},
         kOk, Bytes(kConnect), "127.0.0.1", false, "early"},
        {"HTTP 407", PROXY_HTTP, "", "",
         {{kConnect.size(), {Bytes("HTTP/1.0 407 Proxy Authentication Required\r\n\r\n")}}},
         kErrProxyReply},
        {"not HTTP", PROXY_HTTP, "", "", {{kConnect.size(), {Bytes("SSH-2.0-x 2\r\n\r\n")}}},
         kErrProxyReply},
        {"status past the header", PROXY_HTTP, "", "",
         {{kConnect.size(), {Bytes("HTTP/1.1\r\n\r\n 200")}}}, kErrProxyReply},
        {"HTTP hangs up", PROXY_HTTP, "", "", {{kConnect.size(), {}}}, kErrProxyReply, {},
         "127.0.0.1", true},
        {"SOCKS4 granted in three pieces", PROXY_SOCKS4, "", "",
         {{9, {Hex("00"), Hex("5A 10E1"), Hex("7F 00 00 01")}, 50}}, kOk,
         Hex("04 01 10E1 7F000001 00")},
        {"SOCKS4 type 3 speaks SOCKS4", PROXY_SOCKS4A, "", "",
         {{9, {Hex("00 5A 10E1 7F000001")}}}, kOk, Hex("04 01 10E1 7F000001 00")},
        {"SOCKS4 rejected", PROXY_SOCKS4, "", "", {{9, {Hex("00 5B 0000 00000000")}}},
         kErrProxyReply},
        {"SOCKS4 bad reply version", PROXY_SOCKS4, "", "", {{9, {Hex("04 5A 0000 00000000")}}},
         kErrProxyReply},
        {"SOCKS5 without login", PROXY_SOCKS5, "", "",
         {{3, {Hex("05 00")}}, {10, {kSocks5Ok}}}, kOk, Cat({Hex("05 01 00"), kSocks5Connect})},
        {"SOCKS5 with login", PROXY_SOCKS5, "ann", "pw",
         {{4, {Hex("05 02")}}, {8, {Hex("01 00")}}, {10, {kSocks5Ok}}}, kOk,
         Cat({Hex("05 02 02 00"), Hex("01 03 616E6E 02 7077"), kSocks5Connect})},
        {"SOCKS5 login offered, none needed", PROXY_SOCKS5, "ann", "pw",
         {{4, {Hex("05 00")}}, {10, {kSocks5Ok}}}, kOk, Cat({Hex("05 02 02 00"), kSocks5Connect})},
        {"SOCKS5 no acceptable method", PROXY_SOCKS5, "ann", "pw", {{4, {Hex("05 FF")}}},
         kErrSocks5NoMethod},
        {"SOCKS5 wants a login none was set", PROXY_SOCKS5, "", "", {{3, {Hex("05 02")}}},
         kErrSocks5NoCredentials},
        {"SOCKS5 login longer than its length byte", PROXY_SOCKS5, std::string(256, 'u'), "pw",
         {{4, {Hex("05 02")}}}, kErrProxyCredentials},
        {"SOCKS5 answers as another version", PROXY_SOCKS5, "", "", {{3, {Hex("04 00")}}},
         kErrSocks5Version},
        {"SOCKS5 login refused", PROXY_SOCKS5, "ann", "pw",
         {{4, {Hex("05 02")}}, {8, {Hex("01 01")}}}, kErrSocks5AuthRefused},
        {"SOCKS5 hangs up at the login", PROXY_SOCKS5, "ann", "pw",
         {{4, {Hex("05 02")}}, {8, {}}}, kErrSocks5AuthRefused, {}, "127.0.0.1", true},
        {"SOCKS5 connect refused", PROXY_SOCKS5, "", "",
         {{3, {Hex("05 00")}}, {10, {Hex("05 05 00 01 00000000 0000")}}}, kErrProxyReply},
        {"SOCKS5 named answer complete after 16 bytes", PROXY_SOCKS5, "", "",
         {{3, {Hex("05 00")}},
          {10, {Cat({Hex("05 00 00 03 09"), Bytes("proxy.lan")}), Cat({Hex("10E1"), Bytes("early")})}, 50}},
         kOk, {}, "127.0.0.1", false, "early"},
        {"SOCKS5 IPv6 answer", PROXY_SOCKS5, "", "",
         {{3, {Hex("05 00")}}, {10, {Cat({Hex("05 00 00 04"), std::vector<uint8_t>(16, 0), Hex("10E1")})}}},
         kOk},
        {"SOCKS5 target by name", PROXY_SOCKS5, "", "",
         {{3, {Hex("05 00")}}, {18, {kSocks5Ok}}}, kOk,
         Cat({Hex("05 01 00"), Hex("05 01 00 03 0B"), Bytes("bus.example"), Hex("10E1")}),
         "bus.example"},
        {"unknown proxy type", 9, "", "", {}, kErrProxyReply},
    };
}
// clang-format on

} // namespace

TEST(ProxyHandshake, StandInAnswers)
{
    for (Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        ScriptedPeer proxy(c.script, c.hangUp);
        RecordingClient client;
        ASSERT_EQ(client.OpenTcp(), kOk);
        client.SetProxyInfo(c.type, "127.0.0.1", proxy.port(), c.user.c_str(), c.password.c_str());
        const int sock = client.NonBlockingConnectTcp(c.target.c_str(), kTargetPort);
        // The connect call returns just kErrConnect for a refused handshake; the precise reason
        // has to be read from here.
        EXPECT_EQ(client.LastProxyResult(), c.result);
        if (c.result == kOk) {
            EXPECT_GE(sock, 0);
            if (!c.early.empty()) {
                // The early bytes arrive with the proxy's answer. A handshake that read past the
                // end of the answer and dropped the surplus would lose them, and this wait would
                // come up short.
                EXPECT_EQ(client.WaitFor(c.early.size()), Bytes(c.early))
                    << "what follows the answer belongs to the tunnel";
            }
        } else {
            EXPECT_EQ(sock, kErrConnect);
            // A failed handshake must also leave the client without a current socket.
            EXPECT_EQ(client.CurrentSocket(), -1);
        }
        if (!c.request.empty()) {
            EXPECT_EQ(proxy.Received(), c.request);
        }
    }
}

TEST(ProxyHandshake, SilentProxyTimesOut)
{
    // Reads the 3-byte greeting and then neither answers nor hangs up, so the client has to end
    // the wait by itself.
    ScriptedPeer proxy(std::vector<Step>{Step{3, {}}});
    RecordingClient client;
    ASSERT_EQ(client.OpenTcp(), kOk);
    client.SetProxyInfo(PROXY_SOCKS5, "127.0.0.1", proxy.port(), "", "");
    EXPECT_EQ(client.NonBlockingConnectTcp("127.0.0.1", kTargetPort), kErrConnect);
    // Silence is reported with the same code as a bad answer.
    EXPECT_EQ(client.LastProxyResult(), kErrProxyReply);
}

TEST(ProxyHandshake, LoginTokenStaysOnOneLine)
{
    // 60 + 1 + 60 = 121 bytes with the colon, long enough for an encoder that folds its output to
    // insert a line break. Such a break inside the token would cut the HTTP header in two.
    const std::string user(60, 'u'), password(60, 'p');
    const std::string token = BasicLoginToken(user, password);
    EXPECT_EQ(token.find_first_of("\r\n"), std::string::npos);
    // Base64 turns every started group of 3 bytes into 4 characters: 121 bytes make 41 groups and
    // so 164 characters.
    EXPECT_EQ(token.size(), 4 * ((121 + 2) / 3));
    std::string decoded(token.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                  reinterpret_cast<const unsigned char*>(token.data()), int(token.size()));
    // EVP_DecodeBlock counts the padding as data: 164 characters give 123, not 121. Hence the
    // lower bound here and the cut to 121 bytes below.
    ASSERT_GE(n, 121);
    EXPECT_EQ(decoded.substr(0, 121), user + ":" + password);
    EXPECT_EQ(BasicLoginToken("Aladdin", "open sesame"), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST(ProxyHandshake, HttpLoginHeaders)
{
    const std::string user(60, 'u'), password(60, 'p');
    const std::string token = BasicLoginToken(user, password);
    // The same token is expected in both login headers. The comparison at the end is exact, so the
    // order of the headers and their spelling matter too.
    const std::string request = "CONNECT 127.0.0.1:4321 HTTP/1.1\r\nHOST: 127.0.0.1:4321\r\n"
                                "Proxy-Connection: keep-alive\r\n"
                                "Authorization: Basic "
                                + token
                                + "\r\n"
                                  "Proxy-Authorization: Basic "
                                + token + "\r\n\r\n";
    ScriptedPeer proxy(std::vector<Step>{Step{request.size(), {Bytes("HTTP/1.1 200 OK\r\n\r\n")}}});
    RecordingClient client;
    ASSERT_EQ(client.OpenTcp(), kOk);
    client.SetProxyInfo(PROXY_HTTP, "127.0.0.1", proxy.port(), user.c_str(), password.c_str());
    EXPECT_GE(client.NonBlockingConnectTcp("127.0.0.1", kTargetPort), 0);
    EXPECT_EQ(proxy.Received(), Bytes(request));
}
