// Fuzz target: the bus's readers of a proxy's answers (HTTP CONNECT, SOCKS4,
// SOCKS5 with and without a login), over a local socket pair whose far end
// has sent the input and closed.
//
// Input: one mode byte, then what the proxy answers. Bits 0-1 pick the
// proxy (HTTP, SOCKS4, SOCKS4A, SOCKS5); bit 2 sets a user and password;
// bit 3 names the target by host name instead of an address.
//
// The exchange ends at once with one of its documented results (the input
// is all there is, so no wait runs to the limit), and takes no byte past the
// answer: what is left on the socket is the end of the input.
#include <cstdint>
#include <cstring>
#include <string>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bus/NetIO/STcpClient.h"
#include "bus/VYNProtocol.h"
#include "bus/vyntypes.h"

namespace {

void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

bool Documented(int r)
{
    using namespace vynproto;
    switch (r) {
    case kOk:
    case kErrProxyReply:
    case kErrSocks5Version:
    case kErrSocks5NoMethod:
    case kErrSocks5AuthRefused:
    case kErrSocks5NoCredentials:
    case kErrProxySend:
    case kErrProxyCredentials: return true;
    default: return false;
    }
}

std::string ReadAll(int fd)
{
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) return out;
        out.append(buf, size_t(n));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
    int fds[2];
    Check(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
    Check(send(fds[1], answer.data(), answer.size(), MSG_NOSIGNAL) == ssize_t(answer.size()));
    shutdown(fds[1], SHUT_WR);

    static const int kTypes[] = {PROXY_HTTP, PROXY_SOCKS4, PROXY_SOCKS4A, PROXY_SOCKS5};
    ProxySettings proxy;
    proxy.type = kTypes[mode & 3];
    proxy.address = "127.0.0.1";
    proxy.port = 1080;
    if (mode & 4) {
        proxy.user = "trader";
        proxy.password = "secret";
    }
    ProxyTarget target;
    target.socket = fds[0];
    target.port = 8001;
    target.portNet = htons(8001);
    if (mode & 8) {
        target.addressText = "bus.example";
    } else {
        target.addressText = "10.1.2.3";
        target.addressNet = htonl(0x0A010203);
    }
    // Generous: a wait that runs out means a reader waited on a closed peer.
    const int r = ProxyHandshake(proxy, target, 10000);
    Check(Documented(r));

    const std::string left = ReadAll(fds[0]);
    Check(left.size() <= answer.size() && answer.compare(answer.size() - left.size(), left.size(), left) == 0);
    // An HTTP answer is taken through the blank line that ends its header.
    const size_t taken = answer.size() - left.size();
    if (r == vynproto::kOk && proxy.type == PROXY_HTTP)
        Check(taken >= 4 && answer.compare(taken - 4, 4, "\r\n\r\n") == 0);
    ReadAll(fds[1]);
    close(fds[0]);
    close(fds[1]);
    return 0;
}
