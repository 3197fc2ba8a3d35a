/*
 * Opens the listening TCP socket on the loopback address and hands back its descriptor, which the
 * caller then owns and must close.
 */
#include "tools/gwsim/GwSimNet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gwsim {

int ListenLoopback(int& port, int backlog)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        // close may overwrite errno, which the caller reads to learn why bind, listen or
        // getsockname failed.
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

} // namespace gwsim
