#include "gateway/reports/AckMatUtil.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <exception>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/LogUtil.h"
#include "common/OwnerOnly.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"

namespace {

constexpr auto FlushInterval = std::chrono::milliseconds(100);
constexpr QLatin1StringView LineEnd("\r\n");

struct TCategoryRow {
    const char* Tag;
    const char16_t* Name;
};
constexpr TCategoryRow kCategoryRows[kTradeCategoryCount] = {
    {"Stk", u"證券"},
    {"EStk", u"興櫃"},
    {"Ftr", u"期貨"},
    {"ExFtr", u"外期"},
};

int IntDef(QStringView text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

bool IsXmlJournal(TTradeCategory c, bool xmlRecords) { return xmlRecords || c == tcExFtr; }

bool IsLineBreak(char b) { return b == '\n' || b == '\r'; }

} // namespace

namespace {
// Made once: the journal names a category on every record.
struct TCategoryTexts {
    QString Tag[kTradeCategoryCount], Name[kTradeCategoryCount];
    TCategoryTexts()
    {
        for (int i = 0; i < kTradeCategoryCount; ++i) {
            Tag[i] = QString::fromLatin1(kCategoryRows[i].Tag);
            Name[i] = QString::fromUtf16(kCategoryRows[i].Name);
        }
    }
};
const TCategoryTexts& CategoryTexts()
{
    static const TCategoryTexts texts;
    return texts;
}
} // namespace

QString TradeCategoryTag(TTradeCategory c) { return CategoryTexts().Tag[c]; }
QString TradeCategoryName(TTradeCategory c) { return CategoryTexts().Name[c]; }

QString GetAckMatFileName(const QString& aAckMatPath, const QString& aBranchID, const QString& aLoginID,
                          TTradeCategory c)
{
    return aAckMatPath + TradeCategoryTag(c) + FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8())
           + QLatin1Char('-') + aBranchID + QLatin1Char('-') + aLoginID + QStringLiteral(".tmp");
}

int AckMatRecordLineno(TTradeCategory c, const QString& aAckMatStr, bool xmlRecords)
{
    if (IsXmlJournal(c, xmlRecords)) {
        static const QString attr = QStringLiteral("lineno='");
        const qsizetype at = aAckMatStr.indexOf(attr);
        if (at < 0) return 0;
        const qsizetype from = at + attr.size();
        const qsizetype to = aAckMatStr.indexOf(QLatin1Char('\''), from);
        return to < 0 ? 0 : IntDef(QStringView(aAckMatStr).mid(from, to - from));
    }
    return IntDef(QStringView(aAckMatStr).mid(1, 7));
}

bool ReadLastJournalLine(const QString& path, QByteArray& line, qint64 chunk)
{
    line.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const qint64 size = f.size();
    if (size <= 0 || chunk <= 0) return false;

    // Only the tail is read: a journal grows all day, its last line is all
    // that is wanted. tail holds the bytes from start to the end of the file.
    QByteArray tail;
    qint64 start = size;
    auto readMore = [&] {
        const qint64 from = qMax<qint64>(0, start - chunk);
        if (!f.seek(from)) return false;
        const QByteArray part = f.read(start - from);
        if (part.size() != start - from) return false;
        tail.prepend(part);
        start = from;
        return true;
    };
    if (!readMore()) return false;
    // One CR LF needs both bytes in view to be taken as one break.
    if (tail.size() < 2 && start > 0 && !readMore()) return false;

    qsizetype end = tail.size();
    if (tail.at(end - 1) == '\n') {
        --end;
        if (end > 0 && tail.at(end - 1) == '\r') --end;
    } else if (tail.at(end - 1) == '\r') {
        --end;
    }
    // The line runs back to the break before it, or to the start of the file.
    for (;;) {
        const qsizetype fromEnd = tail.size() - end;
        qsizetype i = end - 1;
        while (i >= 0 && !IsLineBreak(tail.at(i))) --i;
        if (i >= 0 || start == 0) {
            line = tail.mid(i + 1, end - (i + 1));
            // A file saved with a byte-order mark: the mark is not text.
            if (i < 0 && line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
            return true;
        }
        if (!readMore()) return false;
        end = tail.size() - fromEnd;
    }
}

int JournalLastLineno(const QString& path, TTradeCategory c, bool xmlRecords)
{
    QByteArray raw;
    if (!ReadLastJournalLine(path, raw)) return 0;
    const QString line = QString::fromUtf8(raw);
    if (IsXmlJournal(c, xmlRecords)) {
        TWenloXml xml;
        xml.setRetname(QStringLiteral("ack"));
        if (!xml.loadfromstring(line).isEmpty()) return 0;
        return IntDef(xml.getretvalue(QStringLiteral("lineno")));
    }
    return IntDef(line.mid(1, 7));
}

TAckMatThread::TAckMatThread(const QString& aAckMatPath, TTradeCategorys aTCS, const QString& aLoginID,
                             const QString& aBranchID, bool aXmlRecords, bool CreateSuspended)
    : FTCS(aTCS), FAckMatPath(aAckMatPath), FBranchID(aBranchID), FLoginID(aLoginID), FXmlRecords(aXmlRecords)
{
    for (TTradeCategory c : kTradeCategories) {
        if (!FTCS.Has(c)) continue;
        const int last = JournalLastLineno(FileName(c), c, FXmlRecords);
        if (last > journals_[c].LastLineno) journals_[c].LastLineno = last;
    }
    if (!CreateSuspended) Start();
}

void TAckMatThread::Start()
{
    if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

TAckMatThread::~TAckMatThread()
{
    {
        std::lock_guard l(stopLock_);
        stopping_ = true;
    }
    stopCond_.notify_all();
    if (thread_.joinable()) thread_.join();
    // What came in since the last pass goes to the file before it closes.
    Flush();
    std::lock_guard w(writeLock_);
    for (TJournal& j : journals_) {
        if (j.FAMFile >= 0) ::close(j.FAMFile);
        j.FAMFile = -1;
        if (!j.unwritten.isEmpty() || !j.AMList.isEmpty())
            QelLog(QStringLiteral("TAckMatThread lines not journalled: %1")
                       .arg(j.AMList.size() + j.unwritten.count('\n')));
    }
}

QString TAckMatThread::FileName(TTradeCategory c) const
{
    return GetAckMatFileName(FAckMatPath, FBranchID, FLoginID, c);
}

void TAckMatThread::Add(TTradeCategory c, const QString& aAckMatStr)
{
    if (!FTCS.Has(c)) {
        QelLog(QStringLiteral("TAckMatThread.Add ") + TradeCategoryName(c) + QStringLiteral(" not journalled"));
        return;
    }
    QString record = aAckMatStr;
    // A line break inside a record would split it in two on replay; a
    // blank keeps every field where it was.
    if (record.contains(QLatin1Char('\r')) || record.contains(QLatin1Char('\n'))) {
        QelLog(QStringLiteral("TAckMatThread.Add line break in record ") + EscapeControls(LogCut(record)));
        record.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    const int lineno = AckMatRecordLineno(c, record, FXmlRecords);
    int last = 0;
    {
        std::lock_guard l(FLock);
        TJournal& j = journals_[c];
        if (lineno > j.LastLineno) j.LastLineno = lineno;
        last = j.LastLineno;
        j.AMList.append(record);
    }
    static const QString addText = QStringLiteral("TAckMatThread.Add "), linenoText = QStringLiteral(" lineno = ");
    QString line;
    line.reserve(40);
    line += addText;
    line += CategoryTexts().Name[c];
    line += linenoText;
    line += QString::number(last);
    QelLog(line);
}

void TAckMatThread::StartAckMat(TTradeCategory c)
{
    QelLog(QStringLiteral("TAckMatThread.StartAckMat ") + TradeCategoryName(c));
    if (!FTCS.Has(c)) return;
    const QString name = FileName(c);
    std::lock_guard w(writeLock_);
    TJournal& j = journals_[c];
    if (j.FAMFile >= 0) return;
    // Appending: other readers (the journal loaders) may have it open.
    j.FAMFile = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                        kOwnerOnlyFileMode);
    if (j.FAMFile < 0)
        QelLog(QStringLiteral("TAckMatThread.StartAckMat cannot open ") + name + QStringLiteral(" errno=")
               + QString::number(errno));
}

int TAckMatThread::LastLineno(TTradeCategory c) const
{
    std::lock_guard l(FLock);
    return journals_[c].LastLineno;
}

qint64 TAckMatThread::WriteCount() const
{
    std::lock_guard w(writeLock_);
    return writes_;
}

bool TAckMatThread::Flush()
{
    std::lock_guard w(writeLock_);
    bool ok = true;
    for (TTradeCategory c : kTradeCategories) {
        TJournal& j = journals_[c];
        if (j.FAMFile < 0) continue;   // not started: the lines wait for their file
        QStringList taken;
        {
            std::lock_guard l(FLock);
            taken.swap(j.AMList);
        }
        if (!taken.isEmpty()) {
            QString text;
            qsizetype len = 0;
            for (const QString& s : taken) len += s.size() + 2;
            text.reserve(len);
            for (const QString& s : taken) text += s + LineEnd;
            j.unwritten += text.toUtf8();
        }
        if (j.unwritten.isEmpty()) continue;
        ++writes_;
        while (!j.unwritten.isEmpty()) {
            const ssize_t n = ::write(j.FAMFile, j.unwritten.constData(), size_t(j.unwritten.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            j.unwritten.remove(0, qsizetype(n));
        }
    }
    if (!ok && !failing_) QelLog(QStringLiteral("TAckMatThread.Flush write failed; lines kept for the next pass"));
    failing_ = !ok;
    return ok;
}

void TAckMatThread::Execute()
{
    // The journal never competes with the main thread's work.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 19);
    std::unique_lock l(stopLock_);
    while (!stopping_) {
        l.unlock();
        try {
            Flush();
        } catch (const std::exception& e) {
            QelLog(QStringLiteral("TAckMatThread.Flush ") + QString::fromUtf8(e.what()));
        }
        l.lock();
        stopCond_.wait_for(l, FlushInterval, [this] { return stopping_; });
    }
}
