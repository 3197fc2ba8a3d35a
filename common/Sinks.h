#pragma once
// Where model and library code report to the person and to the program log.
// The shell registers the real error list window and log writer at start;
// until then (and in tests) messages go to a recording sink.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <mutex>
#include "common/Registration.h"

class IErrorSink {
public:
    virtual ~IErrorSink() = default;
    // Non-blocking error list entry (the error list's addErr).
    virtual void addErr(const QString& message) = 0;
};

class ILogSink {
public:
    virtual ~ILogSink() = default;
    // One program log line; the writer adds the time stamp. Any thread.
    virtual void log(const QString& line) = 0;
    // The line LogFrameLine(head, frame) makes (LogUtil.h). A writer may
    // build it straight into its own buffer; others take it as made.
    virtual void logFrame(QLatin1StringView head, QByteArrayView frame);
};

// Keeps what it was told; the default sink, and handy in tests.
class RecordingSink : public IErrorSink, public ILogSink {
public:
    void addErr(const QString& message) override
    {
        std::lock_guard l(m_);
        errors_.append(message);
    }
    void log(const QString& line) override
    {
        std::lock_guard l(m_);
        lines_.append(line);
    }
    QStringList errors() const
    {
        std::lock_guard l(m_);
        return errors_;
    }
    QStringList lines() const
    {
        std::lock_guard l(m_);
        return lines_;
    }
    void clear()
    {
        std::lock_guard l(m_);
        errors_.clear();
        lines_.clear();
    }

private:
    mutable std::mutex m_;
    QStringList errors_;
    QStringList lines_;
};

// The slots; both hold the default recording sink while nothing is
// registered. Read from any thread.
TSlot<IErrorSink>& ErrorSinkSlot();
TSlot<ILogSink>& LogSinkSlot();
RecordingSink& DefaultSink();

// The calls every area uses.
void AddErr(const QString& message);
// How many entries AddErr has taken so far: lets a caller see whether a
// step it ran has already told the person.
unsigned AddErrCount();
void QelLog(const QString& line);
// QelLog(LogFrameLine(head, frame)), made where the sink keeps it.
void QelLogFrame(QLatin1StringView head, QByteArrayView frame);
