/*
 * Runs the simulator as a child process and learns its port from the child's standard output. The
 * constructor blocks until a port line arrives, the child ends or the start time is used up, and
 * it reports failure only through a port left at 0. So a test checks Started() before it uses
 * Port(), HostPort() or Url(). Lines() rereads the transcript file at each call, so it shows what
 * has been written so far.
 */
#pragma once
// The certificate server simulator (tools/casim) on 127.0.0.1 for a test:
// started with the registered certificates and any further arguments, its
// port and its transcript (one line per answer: mode, code, signed text).
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <functional>
#include "tests/support/PeerProcess.h"

class TCaSim {
public:
    explicit TCaSim(const QStringList& args)
    {
        // Set before start() because the child inherits the environment; the change is
        // process-wide and stays after the object is gone.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        transcript_ = dir_.filePath(QStringLiteral("casim-transcript.txt"));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Must come before start(), since the modifier runs in the child just before the simulator
        // is executed.
        DieWithTest(process_);
        process_.start(QStringLiteral(QEL_CASIM),
                       QStringList{QStringLiteral("--transcript"), transcript_} + args);
        if (!process_.waitForStarted(kPeerStartMs)) return;
        QElapsedTimer t;
        t.start();
        while (port_ == 0 && t.elapsed() < kPeerStartMs && process_.state() == QProcess::Running) {
            // Waits in short steps so that the time limit and the child's state are checked again.
            if (!process_.canReadLine()) process_.waitForReadyRead(200);
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                // "PORT 40123" gives 40123; text that is no number gives 0, and the wait goes on.
                if (line.startsWith("PORT ")) port_ = line.mid(5).toInt();
            }
        }
    }
    ~TCaSim()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }
    TCaSim(const TCaSim&) = delete;
    TCaSim& operator=(const TCaSim&) = delete;

    bool Started() const { return port_ > 0; }
    int Port() const { return port_; }
    QString HostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    QString Url(const QString& path) const { return QStringLiteral("http://") + HostPort() + path; }
    // The transcript's lines, oldest first.
    QStringList Lines() const
    {
        QFile f(transcript_);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir dir_;
    QString transcript_;
    QProcess process_;
    int port_ = 0;
};
