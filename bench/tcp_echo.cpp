// A raw TCP echo on the loopback: what a peer that does nothing costs, the
// floor under the order benchmark's latencies. Listens on 127.0.0.1 at a
// free port, prints "PORT <n>" on a line, sends every byte it reads back on
// the same connection, and ends when its standard input closes.
#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

int main()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 8) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("tcp_echo");
        return 1;
    }
    std::printf("PORT %d\n", int(ntohs(a.sin_port)));
    std::fflush(stdout);

    // 0: standard input, 1: the listener, then the connections.
    std::vector<pollfd> fds = {{0, POLLIN, 0}, {listener, POLLIN, 0}};
    std::vector<char> buf(1 << 16);
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds[0].revents) {
            const ssize_t n = ::read(0, buf.data(), buf.size());
            if (n <= 0) return 0;
        }
        if (fds[1].revents & POLLIN) {
            const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                const int one = 1;
                ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                fds.push_back({c, POLLIN, 0});
            }
        }
        for (size_t i = 2; i < fds.size();) {
            bool closed = false;
            if (fds[i].revents) {
                const ssize_t n = ::read(fds[i].fd, buf.data(), buf.size());
                closed = n <= 0 && !(n < 0 && errno == EINTR);
                // A blocking write: the reader is the benchmark, which reads.
                for (ssize_t at = 0; n > 0 && at < n;) {
                    const ssize_t w = ::write(fds[i].fd, buf.data() + at, size_t(n - at));
                    if (w < 0 && errno == EINTR) continue;
                    if (w <= 0) {
                        closed = true;
                        break;
                    }
                    at += w;
                }
            }
            if (closed) {
                ::close(fds[i].fd);
                fds.erase(fds.begin() + std::ptrdiff_t(i));
            } else {
                ++i;
            }
        }
    }
}
