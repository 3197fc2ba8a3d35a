#pragma once
// SIGTERM, SIGINT and SIGHUP (the desktop's logout, Ctrl-C in the terminal,
// kill) end the program the orderly way. The handler only writes the
// signal's number into a pipe; a socket notifier reads it on the main thread
// and hands it over there, where the stop may save and log.
#include <QObject>
#include <QString>
#include <csignal>
#include <functional>

class QSocketNotifier;

class TStopSignals : public QObject {
public:
    // Main thread, one at a time. onStop runs on the main thread, from the
    // event loop, once per signal received.
    explicit TStopSignals(std::function<void(int signo)> onStop);
    // Puts the earlier handlers back.
    ~TStopSignals() override;
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // False when the pipe or a handler could not be set up (and logged):
    // the signals then end the program at once, as without this layer.
    bool Installed() const { return installed_; }

    // "SIGTERM", "SIGINT", "SIGHUP".
    static QString Name(int signo);

private:
    void Read();

    std::function<void(int)> onStop_;
    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[3] = {};
    bool installed_ = false;
};
