/*
 * Passes errors and log lines to whatever sinks the two slots hold at the moment of the call, so a
 * registration takes effect with the next message.
 */
#include "common/Sinks.h"

#include <atomic>
#include "common/LogUtil.h"

namespace {
std::atomic<unsigned> g_errCount{0};
} // namespace

RecordingSink& DefaultSink()
{
    static RecordingSink sink;
    return sink;
}

// Never freed: what other statics log as they end still finds a sink.
TSlot<IErrorSink>& ErrorSinkSlot()
{
    static auto* slot = new TSlot<IErrorSink>("common", "ErrorSink", &DefaultSink());
    return *slot;
}

TSlot<ILogSink>& LogSinkSlot()
{
    static auto* slot = new TSlot<ILogSink>("common", "LogSink", &DefaultSink());
    return *slot;
}

void AddErr(const QString& message)
{
    // Counted before the sink runs, so the count has risen even for code the sink calls.
    ++g_errCount;
    ErrorSinkSlot().Get()->addErr(message);
}

unsigned AddErrCount() { return g_errCount.load(); }

void QelLog(const QString& line) { LogSinkSlot().Get()->log(line); }

void QelLogFrame(QLatin1StringView head, QByteArrayView frame) { LogSinkSlot().Get()->logFrame(head, frame); }

// Lets a sink that implements only log() receive frames too.
void ILogSink::logFrame(QLatin1StringView head, QByteArrayView frame) { log(LogFrameLine(head, frame)); }
