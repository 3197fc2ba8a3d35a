/*
 * Runs the TCP client layer against real sockets on the loopback and pins its return codes. A
 * client is opened, connected to a numeric address, then sends and receives; the connect returns
 * the descriptor or an error, with the detail in LastSocketError. RecordingClient collects the
 * received bytes and the result that ended reception, so tests wait on those. A lost or refused
 * connection must leave the current socket at -1 and the client inactive.
 */
#include <future>
#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include "tests/bus/BusPeers.h"

using namespace bustest;
using namespace vynproto;

// Opening and closing are a strict pair: a second open or a second close is an error with its own
// code, and a closed client can be opened again.
TEST(STcpClient, OpenAndCloseCodes)
{
    RecordingClient client;
    EXPECT_EQ(client.CloseTcp(), kErrNotOpened);
    EXPECT_EQ(client.OpenTcp(), kOk);
    EXPECT_EQ(client.OpenTcp(), kErrAlreadyOpened);
    EXPECT_EQ(client.CloseTcp(), kOk);
    EXPECT_EQ(client.CloseTcp(), kErrNotOpened);
    EXPECT_EQ(client.OpenTcp(), kOk) << "opens again after a close";
}

// 20000 bytes may arrive in many reads, so the test waits for the total and then compares content
// and order, not the number of reads.
TEST(STcpClient, BytesRoundTripDirectly)
{
    EchoServer echo;
    RecordingClient client;
    ASSERT_EQ(client.OpenTcp(), kOk);
    const int sock = client.NonBlockingConnectTcp("127.0.0.1", echo.port());
    ASSERT_GE(sock, 0) << client.LastSocketError();
    EXPECT_EQ(client.CurrentSocket(), sock);
    EXPECT_TRUE(client.IsActive());
    const auto bytes = Pattern(20000);
    ASSERT_TRUE(client.SendAll(bytes));
    EXPECT_EQ(client.WaitFor(bytes.size()), bytes);
}

TEST(STcpClient, RefusedConnectFailsAtOnceWithItsError)
{
    RecordingClient client;
    ASSERT_EQ(client.OpenTcp(), kOk);
    // Nothing listens on the port, so the loopback answers the connect with a refusal.
    const int port = FreePort();
    // The connect runs on another thread so that the time can be bounded. The future of std::async
    // waits for its thread when destroyed, so even a failed assertion below does not let the
    // lambda outlive the client.
    auto connecting = std::async(std::launch::async, [&] { return client.NonBlockingConnectTcp("127.0.0.1", port); });
    // The connect limit is 10 s; a refusal must not wait for it.
    ASSERT_EQ(connecting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(connecting.get(), kErrConnect);
    EXPECT_EQ(client.LastSocketError(), kSockErrRefused);
    EXPECT_EQ(client.CurrentSocket(), -1);
    EXPECT_FALSE(client.IsActive());
}

// This layer takes numeric addresses and does not look up names, so a host name fails like an
// address that is not available.
TEST(STcpClient, UnparsableAddressIsRefused)
{
    RecordingClient client;
    ASSERT_EQ(client.OpenTcp(), kOk);
    EXPECT_EQ(client.NonBlockingConnectTcp("bus.example", 80), kErrConnect);
    EXPECT_EQ(client.LastSocketError(), kSockErrAddrNotAvail);
}

TEST(STcpClient, ArgumentCodes)
{
    EchoServer echo;
    RecordingClient client;
    uint8_t buf[8];
    // The socket argument is checked first, so these calls need no open client. For sending,
    // descriptor 0 is turned down as well as -1.
    EXPECT_EQ(client.RecvTcp(-1, buf, 8), kErrRecvBadSocket);
    EXPECT_EQ(client.SendTcp(-1, buf, 8), kErrSendBadSocket);
    EXPECT_EQ(client.SendTcp(0, buf, 8), kErrSendBadSocket);

    ASSERT_EQ(client.OpenTcp(), kOk);
    const int sock = client.NonBlockingConnectTcp("127.0.0.1", echo.port());
    ASSERT_GE(sock, 0);
    EXPECT_EQ(client.RecvTcp(sock, nullptr, 8), kErrRecvNoBuffer);
    // An idle connection must have a code of its own, because 0 from a receive means that the peer
    // has closed.
    EXPECT_EQ(client.RecvTcp(sock, buf, 8), kErrWouldBlock) << "nothing sent yet";
    EXPECT_EQ(client.LastSocketError(), kSockErrWouldBlock);
}

// A reset is a failure with an error number, unlike the orderly close in the next test, which ends
// with 0.
TEST(STcpClient, ResetByPeerClosesTheSocket)
{
    int port = 0;
    const int listener = ListenLoopback(port);
    ASSERT_GE(listener, 0);
    RecordingClient client;
    ASSERT_EQ(client.OpenTcp(), kOk);
    ASSERT_GE(client.NonBlockingConnectTcp("127.0.0.1", port), 0);
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    const linger abort{1, 0}; // closing now sends a reset
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(peer);
    close(listener);

    EXPECT_EQ(client.WaitForEnd(), kErrRecvFailed);
    EXPECT_EQ(client.LastSocketError(), kSockErrReset);
    EXPECT_EQ(client.CurrentSocket(), -1);
    EXPECT_FALSE(client.IsActive());
}

TEST(STcpClient, PeerCloseReadsAsZero)
{
    int port = 0;
    const int listener = ListenLoopback(port);
    RecordingClient client;
    ASSERT_EQ(client.OpenTcp(), kOk);
    ASSERT_GE(client.NonBlockingConnectTcp("127.0.0.1", port), 0);
    const int peer = accept(listener, nullptr, nullptr);
    const auto hello = Bytes("bye");
    ASSERT_EQ(send(peer, hello.data(), hello.size(), 0), 3);
    close(peer);
    close(listener);
    // The three bytes sent before the close must still be there after the end was reported; the
    // close must not discard what came ahead of it.
    EXPECT_EQ(client.WaitForEnd(), 0);
    EXPECT_EQ(client.WaitFor(3), hello);
}

TEST(STcpClient, NoDelayAndLocalAddress)
{
    EchoServer echo;
    RecordingClient client;
    ASSERT_EQ(client.OpenTcp(), kOk);
    const int sock = client.NonBlockingConnectTcp("127.0.0.1", echo.port());
    ASSERT_GE(sock, 0);
    EXPECT_EQ(client.SetNoDelay(sock), kOk);
    int on = 0;
    socklen_t len = sizeof on;
    ASSERT_EQ(getsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, &len), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(client.SetNoDelay(-1), -1);

    // 16 bytes hold the longest dotted IPv4 text, 15 characters, and its terminator.
    char address[16] = {};
    int localPort = 0;
    ASSERT_EQ(client.GetSocketLocalAddr(sock, address, &localPort), kOk);
    sockaddr_in local{};
    len = sizeof local;
    getsockname(sock, reinterpret_cast<sockaddr*>(&local), &len);
    EXPECT_STREQ(address, "127.0.0.1");
    // The port comes back in host byte order, while getsockname gives it in network order.
    EXPECT_EQ(localPort, ntohs(local.sin_port));
    EXPECT_EQ(client.GetSocketLocalAddr(-1, address, &localPort), -1);
}

// A second connect without a close in between must move the client to the new socket, and both
// sending and receiving must follow it.
TEST(STcpClient, NewConnectReplacesTheOldOne)
{
    EchoServer first, second;
    RecordingClient client;
    ASSERT_EQ(client.OpenTcp(), kOk);
    ASSERT_GE(client.NonBlockingConnectTcp("127.0.0.1", first.port()), 0);
    const int sock = client.NonBlockingConnectTcp("127.0.0.1", second.port());
    ASSERT_GE(sock, 0);
    EXPECT_EQ(client.CurrentSocket(), sock);
    const auto bytes = Bytes("second");
    ASSERT_TRUE(client.SendAll(bytes));
    EXPECT_EQ(client.WaitFor(bytes.size()), bytes);
}

// System error numbers are turned into the Winsock ones, so callers compare the same values on
// every platform. EAGAIN and EINPROGRESS stay apart: 10035 means try again, 10036 means the
// operation is still running.
TEST(STcpClient, SocketErrorNumbers)
{
    struct Case {
        int err;
        int expected;
    };
    const Case cases[] = {{ETIMEDOUT, 10060},   {ECONNREFUSED, 10061}, {ECONNRESET, 10054},   {EAGAIN, 10035},
                          {EINPROGRESS, 10036}, {ENETUNREACH, 10051},  {EHOSTUNREACH, 10065}, {EADDRINUSE, 10048}};
    for (const Case& c : cases) EXPECT_EQ(SocketErrorFromErrno(c.err), c.expected) << strerror(c.err);
}
