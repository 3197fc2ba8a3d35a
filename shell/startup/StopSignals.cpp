#include "shell/startup/StopSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include "common/Sinks.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end, for the handler.
volatile sig_atomic_t g_writeFd = -1;

void OnSignal(int signo)
{
    // Only what is safe in a handler: one byte into the pipe.
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(signo);
    if (g_writeFd >= 0 && write(g_writeFd, &b, 1) < 0) {
        // A full pipe: stops are already waiting to be read.
    }
    errno = saved;
}

} // namespace

TStopSignals::TStopSignals(std::function<void(int signo)> onStop) : onStop_(std::move(onStop))
{
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        QelLog(QStringLiteral("StopSignals pipe failed: ") + QString::fromLocal8Bit(strerror(errno)));
        fds_[0] = fds_[1] = -1;
        return;
    }
    g_writeFd = fds_[1];
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    installed_ = true;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (sigaction(kSignals[i], &sa, &previous_[i]) != 0) {
            QelLog(QStringLiteral("StopSignals ") + Name(kSignals[i]) + QStringLiteral(" not handled: ")
                   + QString::fromLocal8Bit(strerror(errno)));
            installed_ = false;
        }
    // A parent may hand these down blocked (job runners often do); blocked,
    // they would wait forever and the program never stop.
    sigset_t wanted;
    sigemptyset(&wanted);
    for (int signo : kSignals) sigaddset(&wanted, signo);
    pthread_sigmask(SIG_UNBLOCK, &wanted, nullptr);
}

TStopSignals::~TStopSignals()
{
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    g_writeFd = -1;
    delete notifier_;
    for (int fd : fds_)
        if (fd >= 0) close(fd);
}

QString TStopSignals::Name(int signo)
{
    switch (signo) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal ") + QString::number(signo);
    }
}

void TStopSignals::Read()
{
    unsigned char b[16];
    ssize_t n;
    while ((n = read(fds_[0], b, sizeof b)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (onStop_) onStop_(b[i]);
}
