#pragma once
// Background writer of a text log. Any thread hands it a line, which is
// only taken at once: the clock read and the text appended as UTF-8 to
// chunks of fixed room that go to the writer and come back with their room,
// in the order of the readings.
// The writer thread makes the stamps ("hh:nn:ss.zzz " of the machine's local
// clock at the reading) and appends what is waiting to the file every
// 100 ms, UTF-8 without a byte-order mark, CR LF after each line, so the
// threads that do the work never format or write, and a line costs no heap
// block of its own.
//
// Stopping (the destructor) writes what is still waiting, and so does the
// crash path (FlushAllForCrash). A write that fails keeps its bytes for the
// next pass, so no line is lost.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "common/Sinks.h"

class TLogsThread {
public:
    // Opens (or creates) the file for appending; throws EFileError when it
    // cannot. The writer starts at once.
    explicit TLogsThread(const QString& aFile);
    // Writes what is waiting, then ends the writer and closes the file.
    ~TLogsThread();
    TLogsThread(const TLogsThread&) = delete;
    TLogsThread& operator=(const TLogsThread&) = delete;

    // Any thread. The clock is read under the lock, so lines stand in the
    // file in the order of their stamps.
    void Log(const QString& aMsg);
    // Any thread; the lines are written as they are, without stamps.
    void LogStrings(const QStringList& aMsgs);
    // Any thread; as Log, and a line holding a control character is written
    // escaped whole (the writer looks, not the caller).
    void LogEscaped(const QString& aMsg);
    // Any thread; LogEscaped(LogFrameLine(head, frame)), built in UTF-8 at
    // once.
    void LogFrame(QLatin1StringView head, QByteArrayView frame);

    // Writes what is waiting now (also run by the writer every 100 ms).
    // False when the write failed; its bytes stay for the next attempt.
    bool FlushLogs();

    // The crash handlers' last call: every live writer writes what it has
    // taken. Waits a moment for a lock another thread holds, never for ever.
    static void FlushAllForCrash();

    const QString& FileName() const { return fileName_; }

private:
    enum class TLineKind : uint8_t { Stamped, Escaped, Plain };
    // A taken line in the buffer: this head, then its UTF-8 bytes.
    struct TLineHead {
        int64_t utcMs;
        uint32_t bytes;
        TLineKind kind;
    };
    void Take(QByteArrayView utf8, TLineKind kind);
    // Under FLock: whether the taken lines call for the writer before its
    // tick (asked once a pass).
    bool AskWake();
    void WakeWriter();
    // The line in UTF-8, in the calling thread's room (valid to its next call).
    static QByteArrayView Utf8InRoom(const QString& aMsg);
    // Under FLock: the line's head and bytes onto Logs.
    void Append(int64_t utcMs, QByteArrayView utf8, TLineKind kind);
    // Under FLock: an empty chunk, with its room when there is one spare.
    std::string SpareChunk();
    // Under writeLock_ and FLock: the taken chunks onto taking_, and a
    // fresh one for the callers.
    void TakeChunks();
    // Under writeLock_: the lines of a taken chunk, stamped, onto
    // unwritten_.
    void Encode(const std::string& lines);
    // Under writeLock_: taking_ encoded and written a chunk at a time, so
    // what waits for the file stays the size of a chunk however much was
    // taken.
    bool EncodeAndWrite();
    bool WriteUnwritten();
    const QByteArray& Stamp(int64_t utcMs);
    void Execute();

    std::timed_mutex FLock;        // guards Logs and spare_
    // Taken lines, each a TLineHead and its bytes, in chunks of fixed room
    // (the last one being filled): a line never moves the lines before it.
    std::vector<std::string> Logs;
    std::vector<std::string> spare_; // written chunks, empty, their room kept
    std::atomic<bool> wakeAsked_{false};
    std::timed_mutex writeLock_;     // one writer at a time; guards what follows
    std::vector<std::string> taking_; // the chunks being written
    QByteArray unwritten_;       // bytes of a failed or partial write, written first next time
    int64_t stampMs_ = INT64_MIN;
    QByteArray stamp_;
    int64_t offsetSec_ = INT64_MIN; // the UTC second the zone offset was read for
    int64_t offsetMs_ = 0;
    int FLogFile = -1;
    QString fileName_;

    std::mutex stopLock_;
    std::condition_variable stopCond_;
    bool stopping_ = false;
    std::thread thread_;
};

// The most of one received frame, reply or file that a log line shows;
// beyond it the line keeps the start, "..." and the whole length, so what a
// peer sends can neither flood the log nor stall the program writing it.
inline constexpr qsizetype kLogFrameBytes = 4096;
// The text as a log line shows it: whole up to kLogFrameBytes characters,
// else its start, "...||len:" and its length.
QString LogCut(const QString& text);
// Bytes in the code page the same way (length in bytes); only what is
// shown is converted.
QString LogCut(QByteArrayView bytes);
// What a cut copy of size units ends with: "...||len:" + size beyond
// kLogFrameBytes, else nothing.
QString LogCutMark(qsizetype size);
// EscapeControls(LogCut(bytes)) made in one pass, as handlers log a frame
// they take: ASCII bytes are read as they are, and only the stretch from the
// first byte above ASCII to the last goes through the code page.
QString LogFrameText(QByteArrayView bytes);
// head (ASCII) followed by LogFrameText(bytes), made at once.
QString LogFrameLine(QLatin1StringView head, QByteArrayView bytes);

// Logs what a thread entry or a slot fed by a peer caught: where, then the
// exception's text escaped and cut, so a peer's bytes inside it cannot break
// the log line. what is nullptr for an exception that is no std::exception.
void LogCaught(const QString& where, const char* what);

// Runs f so that nothing it raises goes further: a thread's entry point or
// a slot fed by a socket. What it raised is logged (LogCaught); false then.
template <typename F>
bool RunCaught(const QString& where, F&& f) noexcept
{
    try {
        try {
            std::forward<F>(f)();
            return true;
        } catch (const std::exception& e) {
            LogCaught(where, e.what());
        } catch (...) {
            LogCaught(where, nullptr);
        }
    } catch (...) {
        // Logging itself failed (no memory): nothing more can be done here.
    }
    return false;
}

// A slot for connect() that calls obj->method(args...) under RunCaught.
template <typename Obj, typename... Args>
auto CaughtSlot(const char* where, Obj* obj, void (Obj::*method)(Args...))
{
    return
        [where, obj, method](Args... args) { RunCaught(QString::fromLatin1(where), [&] { (obj->*method)(args...); }); };
}

// Feeds the program log (QelLog) into a log writer. Every program log line is
// one stamped line: a line still holding a control character (text from the
// other side that reached the log unescaped) is written escaped whole.
class LogsThreadSink : public ILogSink {
public:
    explicit LogsThreadSink(TLogsThread& logs) : logs_(logs) {}
    void log(const QString& line) override;
    void logFrame(QLatin1StringView head, QByteArrayView frame) override;

private:
    TLogsThread& logs_;
};
