// Connects through real proxy programs started on 127.0.0.1: tinyproxy (HTTP
// CONNECT), dante (SOCKS4, SOCKS5 with a system login) and microsocks (SOCKS5).
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

#include "tests/bus/BusPeers.h"

using namespace bustest;
using namespace vynproto;

namespace {

// A running proxy, or why there is none: a missing program skips the test,
// one that is there but does not start fails it.
struct Peer {
    // At most one of skip and error is set; when both are empty the process is listening on port.
    std::string skip;
    std::string error;
    // Members are destroyed in reverse order, so process, declared after account, goes first.
    // Swapping the two would remove the account while the proxy still runs.
    std::unique_ptr<SystemUser> account; // outlives the process that checks it
    std::unique_ptr<ChildProcess> process;
    int port = 0;
};

Peer Launch(const TempDir& dir, const char* program, std::vector<std::string> args, int port)
{
    Peer peer;
    const std::string path = FindProgram(program);
    if (path.empty()) {
        peer.skip = std::string(program) + " is not installed (scripts/deps.sh installs it)";
        return peer;
    }
    // args was taken by value, so the program's path can be put in front as the first argument
    // without touching the caller's list.
    args.insert(args.begin(), path);
    const std::string output = dir.path() + "/" + program + ".out";
    peer.process = std::make_unique<ChildProcess>(args, output);
    peer.port = port;
    // The program's own output becomes part of the error text, which is where a rejected
    // configuration shows up.
    if (!peer.process->WaitListening(port)) peer.error = std::string(program) + " did not start: " + ReadFile(output);
    return peer;
}

Peer StartTinyproxy(const TempDir& dir, const std::string& user, const std::string& password)
{
    const int port = FreePort();
    const std::string conf = dir.path() + "/tinyproxy.conf";
    // The unnamed stream is destroyed at the end of this statement, which closes the file. The
    // configuration is thus complete before Launch starts the program.
    std::ofstream(conf) << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\n"
                        << "Allow 127.0.0.1\nMaxClients 16\nLogLevel Warning\n"
                        << (user.empty() ? "" : "BasicAuth " + user + " " + password + "\n");
    // -d keeps tinyproxy in the foreground; otherwise it would detach and the process started here
    // would end at once.
    return Launch(dir, "tinyproxy", {"-d", "-c", conf}, port);
}

Peer StartDante(const TempDir& dir, const char* method)
{
    const int port = FreePort();
    const std::string conf = dir.path() + "/danted.conf";
    std::ofstream out(conf);
    out << "logoutput: stderr\ninternal: 127.0.0.1 port = " << port
        << "\nexternal: 127.0.0.1\nclientmethod: none\nsocksmethod: " << method << "\n";
    // Only root can switch to another account, so these lines are left out for an ordinary user.
    if (geteuid() == 0) out << "user.privileged: root\nuser.unprivileged: nobody\n";
    // Dante blocks what no rule lets through, and it needs two rules: one for the client's
    // connection and one for the SOCKS request made over it.
    out << "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
        << "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n";
    // Closed by hand because out lives until the function returns, and dante must not read a file
    // whose last lines are still in the stream's buffer.
    out.close();
    return Launch(dir, "danted", {"-f", conf, "-N", "1"}, port);
}

Peer StartMicrosocks(const TempDir& dir, const std::string& user, const std::string& password)
{
    const int port = FreePort();
    std::vector<std::string> args = {"-i", "127.0.0.1", "-p", std::to_string(port)};
    // microsocks takes its login on the command line, so no configuration file is written; dir is
    // used only for its output.
    if (!user.empty()) args.insert(args.end(), {"-u", user, "-P", password});
    return Launch(dir, "microsocks", args, port);
}

// Connects to the echo target through the proxy; the handshake's result,
// and when it passed, whether bytes came back unchanged.
int ConnectThrough(int type, const Peer& peer, const std::string& user, const std::string& password,
                   const EchoServer& echo)
{
    RecordingClient client;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns int.
    EXPECT_EQ(client.OpenTcp(), kOk);
    client.SetProxyInfo(type, "127.0.0.1", peer.port, user.c_str(), password.c_str());
    const int sock = client.NonBlockingConnectTcp("127.0.0.1", echo.port());
    if (sock < 0) {
        EXPECT_NE(client.LastProxyResult(), kOk) << "a failed connect names its reason";
        return client.LastProxyResult();
    }
    EXPECT_EQ(client.LastProxyResult(), kOk);
    // Sending data through and back shows that the tunnel really reaches the echo server, which a
    // granted handshake alone does not prove.
    const auto bytes = Pattern(10000);
    EXPECT_TRUE(client.SendAll(bytes));
    EXPECT_EQ(client.WaitFor(bytes.size()), bytes);
    return kOk;
}

// Long enough that a login token folded at 72 characters would break.
const std::string kLongUser(60, 'u');
// 58 + 2 = 60 characters, so name, colon and password make 121 bytes and the login token 164
// characters, well past 72.
const std::string kLongPassword = std::string(58, 'p') + "-9";

} // namespace

// A macro because GTEST_SKIP and ASSERT_TRUE return from the function they stand in; inside a
// helper they would leave only the helper and the test would go on. It expands to two statements,
// so do not put it under an if without braces.
#define REQUIRE_PEER(peer)                                                                                             \
    if (!(peer).skip.empty()) GTEST_SKIP() << (peer).skip;                                                             \
    ASSERT_TRUE((peer).error.empty()) << (peer).error

// The fixture's members outlive the locals of a test body, so a proxy held there is stopped before
// its directory and the echo server go away.
class ProxyPeers : public ::testing::Test {
protected:
    TempDir dir_;
    EchoServer echo_;
};

TEST_F(ProxyPeers, TinyproxyWithoutLogin)
{
    Peer peer = StartTinyproxy(dir_, "", "");
    REQUIRE_PEER(peer);
    EXPECT_EQ(ConnectThrough(PROXY_HTTP, peer, "", "", echo_), kOk);
}

TEST_F(ProxyPeers, TinyproxyLogin)
{
    Peer peer = StartTinyproxy(dir_, "ann", "Secret-1");
    REQUIRE_PEER(peer);
    EXPECT_EQ(ConnectThrough(PROXY_HTTP, peer, "ann", "Secret-1", echo_), kOk);
    // A wrong login and a missing one end in the same code, since over HTTP both come back as a
    // refusing status.
    EXPECT_EQ(ConnectThrough(PROXY_HTTP, peer, "ann", "wrong", echo_), kErrProxyReply);
    EXPECT_EQ(ConnectThrough(PROXY_HTTP, peer, "", "", echo_), kErrProxyReply);
}

TEST_F(ProxyPeers, TinyproxyLongLogin)
{
    Peer peer = StartTinyproxy(dir_, kLongUser, kLongPassword);
    REQUIRE_PEER(peer);
    EXPECT_EQ(ConnectThrough(PROXY_HTTP, peer, kLongUser, kLongPassword, echo_), kOk);
}

TEST_F(ProxyPeers, DanteSocks4)
{
    Peer peer = StartDante(dir_, "none");
    REQUIRE_PEER(peer);
    EXPECT_EQ(ConnectThrough(PROXY_SOCKS4, peer, "", "", echo_), kOk);
}

TEST_F(ProxyPeers, DanteSocks5Login)
{
    if (geteuid() != 0) GTEST_SKIP() << "dante checks SOCKS5 logins against system accounts; making one needs root";
    // The process number keeps runs at the same time apart, and the remainder limits the name to
    // 11 characters: 1234567 gives 34567.
    const std::string user = "qelbus" + std::to_string(getpid() % 100000);
    const std::string password = "Bus-Login-42";
    // The account must exist before the logins below, since dante checks them against the system's
    // accounts.
    auto account = std::make_unique<SystemUser>(user, password);
    if (!account->ok()) GTEST_SKIP() << "could not make the system account " << user;
    Peer peer = StartDante(dir_, "username");
    REQUIRE_PEER(peer);
    // Handed over only now, because Launch returns a new Peer. If the line above leaves the test
    // early, the locals still go in the right order: peer first, then account.
    peer.account = std::move(account);
    EXPECT_EQ(ConnectThrough(PROXY_SOCKS5, peer, user, password, echo_), kOk);
    EXPECT_EQ(ConnectThrough(PROXY_SOCKS5, peer, user, "wrong", echo_), kErrSocks5AuthRefused);
}

TEST_F(ProxyPeers, MicrosocksWithoutLogin)
{
    Peer peer = StartMicrosocks(dir_, "", "");
    REQUIRE_PEER(peer);
    EXPECT_EQ(ConnectThrough(PROXY_SOCKS5, peer, "", "", echo_), kOk);
}

TEST_F(ProxyPeers, MicrosocksLogin)
{
    Peer peer = StartMicrosocks(dir_, "ann", "Secret-1");
    REQUIRE_PEER(peer);
    EXPECT_EQ(ConnectThrough(PROXY_SOCKS5, peer, "ann", "Secret-1", echo_), kOk);
    EXPECT_EQ(ConnectThrough(PROXY_SOCKS5, peer, "ann", "wrong", echo_), kErrSocks5AuthRefused);
    // Without a login the client offers only the method that needs none, so the proxy turns it
    // down at the greeting. The wrong password above gets one step further and is refused at the
    // login.
    EXPECT_EQ(ConnectThrough(PROXY_SOCKS5, peer, "", "", echo_), kErrSocks5NoMethod);
}

TEST_F(ProxyPeers, MicrosocksLongLogin)
{
    // SOCKS5 sends name and password separately, each behind its own length byte, so 60 characters
    // fit and no token is built.
    Peer peer = StartMicrosocks(dir_, kLongUser, kLongPassword);
    REQUIRE_PEER(peer);
    EXPECT_EQ(ConnectThrough(PROXY_SOCKS5, peer, kLongUser, kLongPassword, echo_), kOk);
}
