// Fuzz target: THTTP's reading of an answer's header: the lines of each
// answer split into the status, the Set-Cookie, Date, Location and
// Content-Type values and the raw header, over a real exchange with a peer
// on the loopback that answers with the input and closes.
//
// Input: the whole answer as the peer sends it.
//
// The exchange ends (the peer closed), the status is a three-digit number
// or none, the raw header is that of an answer, and the cookies it set go
// back as one header line.
#include <QString>
#include <arpa/inet.h>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "common/net/WinHttp.h"

namespace {

void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

// Answers every connection with the current input once its request is in.
class Peer {
public:
    Peer()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        Check(fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0
              && getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0);
        port_ = ntohs(a.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    int Port() const { return port_; }
    void SetAnswer(std::string answer)
    {
        std::lock_guard l(lock_);
        answer_ = std::move(answer);
    }

private:
    void Serve()
    {
        for (;;) {
            const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                const ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, size_t(n));
            }
            std::string answer;
            {
                std::lock_guard l(lock_);
                answer = answer_;
            }
            send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            shutdown(c, SHUT_WR);
            while (recv(c, buf, sizeof buf, 0) > 0) {
            }
            close(c);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::mutex lock_;
    std::string answer_;
};

bool NoLineBreak(const QString& s) { return !s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n')); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Peer* peer = new Peer;
    peer->SetAnswer(std::string(reinterpret_cast<const char*>(data), size));
    THTTP http;
    // A Location is read, not followed: the peer is the only host there is.
    http.AutoRedirect = false;
    http.SetTimeouts(0, 5000, 5000, 5000);
    http.RequestTimeout = 10000;
    const QString url = QStringLiteral("http://127.0.0.1:%1/a").arg(peer->Port());
    http.Get(url, cpNone);
    Check(http.StatusCode() >= 0 && http.StatusCode() <= 999);
    if (!http.RawHeader().isEmpty()) Check(http.RawHeader().startsWith(QLatin1String("HTTP/")));
    Check(NoLineBreak(http.Cookies()));
    return 0;
}
