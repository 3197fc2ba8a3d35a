#include "common/Sinks.h"

#include <atomic>

namespace {
std::atomic<IErrorSink*> g_errorSink{nullptr};
std::atomic<ILogSink*> g_logSink{nullptr};
std::atomic<unsigned> g_errCount{0};
} // namespace

RecordingSink& DefaultSink()
{
    static RecordingSink sink;
    return sink;
}

void SetErrorSink(IErrorSink* sink) { g_errorSink.store(sink); }
void SetLogSink(ILogSink* sink) { g_logSink.store(sink); }

void AddErr(const QString& message)
{
    IErrorSink* sink = g_errorSink.load();
    ++g_errCount;
    (sink ? *sink : static_cast<IErrorSink&>(DefaultSink())).addErr(message);
}

unsigned AddErrCount() { return g_errCount.load(); }

void QelLog(const QString& line)
{
    ILogSink* sink = g_logSink.load();
    (sink ? *sink : static_cast<ILogSink&>(DefaultSink())).log(line);
}
