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

bool IsXmlJournal(TTradeCategory c, bool xmlRecords) { return xmlRecords || c == tcExFtr; }

bool IsLineBreak(char b) { return b == '\n' || b == '\r'; }

constexpr char16_t kSTX = 0x02, kETX = 0x03, kBadChar = 0xFFFD;

char16_t Unit(QChar ch) { return ch.unicode(); }
char16_t Unit(char ch) { return uchar(ch); }

// The fixed-width record's number: characters 2-8 digits (blanks around
// them allowed, as the number is read trimmed), 9-11 "ACK" or "MAT".
template <typename View>
int FixedLineno(const View& v)
{
    const qsizetype n = v.size();
    auto at = [&v](qsizetype i) { return Unit(v[i]); };
    if (n < 12 || at(0) != kSTX || at(n - 1) != kETX) return 0;
    int value = 0, digits = 0;
    bool ended = false;
    for (qsizetype i = 1; i <= 7; ++i) {
        const char16_t ch = at(i);
        if (ch == u' ') {
            if (digits) ended = true;
            continue;
        }
        if (ch < u'0' || ch > u'9' || ended) return 0;
        value = value * 10 + (ch - u'0');
        ++digits;
    }
    if (!digits) return 0;
    char16_t kind[3];
    for (int i = 0; i < 3; ++i) {
        const char16_t ch = at(8 + i);
        kind[i] = ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch;
    }
    const bool ack = kind[0] == u'A' && kind[1] == u'C' && kind[2] == u'K';
    const bool mat = kind[0] == u'M' && kind[1] == u'A' && kind[2] == u'T';
    return ack || mat ? value : 0;
}

// The XML futures gateway's records come on the futures stream whatever
// [Params] IsXML says; they are told by their shape, as the handlers do.
template <typename View>
bool IsXmlShaped(const View& v)
{
    return v.size() > 1 && Unit(v[1]) == u'<';
}

int XmlLineno(QStringView record)
{
    // As the record parsers load it (9500, 9501, 9000): an "ack" element.
    TWenloXml xml;
    xml.setRetname(QStringLiteral("ack"));
    if (!xml.loadfromstring(record.toString()).isEmpty()) return 0;
    const QString text = xml.getretvalue(QStringLiteral("lineno")).trimmed();
    if (text.isEmpty() || text.size() > 9) return 0;
    for (QChar ch : text)
        if (!ch.isDigit() || ch.unicode() > u'9') return 0;
    return text.toInt();
}

} // namespace

int WellFormedLineno(TTradeCategory c, QStringView record, bool xmlRecords)
{
    // A byte of the code page that made no character: the record is garbage.
    if (record.contains(QChar(kBadChar))) return 0;
    return IsXmlJournal(c, xmlRecords) || IsXmlShaped(record) ? XmlLineno(record) : FixedLineno(record);
}

int WellFormedLineno(TTradeCategory c, QByteArrayView asciiRecord, bool xmlRecords)
{
    if (IsXmlJournal(c, xmlRecords) || IsXmlShaped(asciiRecord)) return XmlLineno(QString::fromLatin1(asciiRecord));
    return FixedLineno(asciiRecord);
}

bool OfJournalForm(TTradeCategory c, QStringView record, bool xmlRecords)
{
    return IsXmlJournal(c, xmlRecords) || !IsXmlShaped(record);
}

bool OfJournalForm(TTradeCategory c, QByteArrayView asciiRecord, bool xmlRecords)
{
    return IsXmlJournal(c, xmlRecords) || !IsXmlShaped(asciiRecord);
}

int ResumeLineno(TTradeCategory c, QStringView record, bool xmlRecords)
{
    return OfJournalForm(c, record, xmlRecords) ? WellFormedLineno(c, record, xmlRecords) : 0;
}

size_t JournalLineKey(int lineno, QByteArrayView utf8) { return qHash(utf8, size_t(uint(lineno))); }

QList<TJournalLine> JournalLines(QByteArrayView all, TTradeCategory c, bool xmlRecords, int* resume)
{
    QList<TJournalLine> lines;
    int last = 0;
    qsizetype from = all.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (from < all.size()) {
        qsizetype to = from;
        bool ascii = true;
        while (to < all.size() && !IsLineBreak(all.at(to))) {
            if (uchar(all.at(to)) >= 0x80) ascii = false;
            ++to;
        }
        TJournalLine line;
        line.text = all.sliced(from, to - from);
        line.ascii = ascii;
        from = to + (to + 1 < all.size() && all.at(to) == '\r' && all.at(to + 1) == '\n' ? 2 : 1);
        if (line.text.isEmpty()) {
            // An empty last line holds no number: the stream starts over.
            last = 0;
            continue;
        }
        if (ascii) {
            line.lineno = WellFormedLineno(c, line.text, xmlRecords);
            if (OfJournalForm(c, line.text, xmlRecords)) line.resumeLineno = line.lineno;
        } else {
            const QString text = QString::fromUtf8(line.text);
            line.lineno = WellFormedLineno(c, text, xmlRecords);
            if (OfJournalForm(c, text, xmlRecords)) line.resumeLineno = line.lineno;
        }
        // Gateways may start anywhere and skip: every good line is replayed.
        // The stream goes on after the last line, whatever came before it:
        // one line far ahead does not hold the day.
        line.taken = line.lineno != 0;
        last = line.resumeLineno;
        lines.append(line);
    }
    if (resume) *resume = last;
    return lines;
}

int JournalResumeLineno(const QString& path, TTradeCategory c, bool xmlRecords, std::unordered_set<size_t>* seen,
                        std::unordered_set<int>* numbers)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray all = f.readAll();
    int resume = 0;
    for (const TJournalLine& line : JournalLines(all, c, xmlRecords, &resume)) {
        if (!line.taken) {
            QelLog(QStringLiteral("TAckMatThread journal line not taken: ") + TradeCategoryName(c) + u' '
                   + EscapeControls(LogCut(QString::fromUtf8(line.text))));
            continue;
        }
        if (seen) seen->insert(JournalLineKey(line.lineno, line.text));
        if (numbers && line.resumeLineno) numbers->insert(line.resumeLineno);
    }
    return resume;
}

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
    return aAckMatPath + TradeCategoryTag(c) + FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8()) + QLatin1Char('-')
           + aBranchID + QLatin1Char('-') + aLoginID + QStringLiteral(".tmp");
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
    return ResumeLineno(c, QString::fromUtf8(raw), xmlRecords);
}

TAckMatThread::TAckMatThread(const QString& aAckMatPath, TTradeCategorys aTCS, const QString& aLoginID,
                             const QString& aBranchID, bool aXmlRecords, bool CreateSuspended)
    : FTCS(aTCS),
      FAckMatPath(aAckMatPath),
      FBranchID(aBranchID),
      FLoginID(aLoginID),
      FXmlRecords(aXmlRecords)
{
    for (TTradeCategory c : kTradeCategories) {
        if (!FTCS.Has(c)) continue;
        TJournal& j = journals_[c];
        j.Last = JournalResumeLineno(FileName(c), c, FXmlRecords, &j.Seen, &j.Numbers);
    }
    if (!CreateSuspended) Start();
}

void TAckMatThread::Start()
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { RunCaught(QStringLiteral("TAckMatThread.Execute"), [this] { Execute(); }); });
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

bool TAckMatThread::Add(TTradeCategory c, const QString& aAckMatStr)
{
    if (!FTCS.Has(c)) {
        QelLog(QStringLiteral("TAckMatThread.Add ") + TradeCategoryName(c) + QStringLiteral(" not journalled"));
        return false;
    }
    QString record = aAckMatStr;
    // A line break inside a record would split it in two on replay; a
    // blank keeps every field where it was.
    if (record.contains(QLatin1Char('\r')) || record.contains(QLatin1Char('\n'))) {
        QelLog(QStringLiteral("TAckMatThread.Add line break in record ") + EscapeControls(LogCut(record)));
        record.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    // Only a well-formed record may set where the stream resumes: one bad
    // number would skip the rest of the day, now and after a restart.
    const int lineno = WellFormedLineno(c, record, FXmlRecords);
    auto refuse = [&](const QString& why) {
        const QString text = QStringLiteral("TAckMatThread.Add ") + TradeCategoryName(c) + u' ' + why
                             + QStringLiteral(" [") + EscapeControls(LogCut(record)) + u']';
        QelLog(text);
        AddErr(text);
        return false;
    };
    if (!lineno) return refuse(QStringLiteral("回報資料錯誤"));
    const int resumeLineno = OfJournalForm(c, record, FXmlRecords) ? lineno : 0;
    const size_t key = JournalLineKey(lineno, record.toUtf8());
    int last = 0;
    bool again = false, otherText = false;
    {
        std::lock_guard l(FLock);
        TJournal& j = journals_[c];
        again = !j.Seen.insert(key).second;
        if (!again) {
            if (resumeLineno) {
                otherText = !j.Numbers.insert(resumeLineno).second;
                j.Last = std::max(j.Last, resumeLineno);
            }
            j.AMList.append(record);
        }
        last = j.Last;
    }
    if (again) {
        QelLog(QStringLiteral("TAckMatThread.Add ") + TradeCategoryName(c) + QStringLiteral(" line sent again ")
               + QString::number(lineno));
        return false;
    }
    // Kept as it came: the gateway's record stands, and a replay applies
    // both as the stream did.
    if (otherText)
        QelLog(QStringLiteral("TAckMatThread.Add ") + TradeCategoryName(c) + QStringLiteral(" lineno ")
               + QString::number(resumeLineno) + QStringLiteral(" again with other text [")
               + EscapeControls(LogCut(record)) + u']');
    static const QString addText = QStringLiteral("TAckMatThread.Add "), linenoText = QStringLiteral(" lineno = ");
    QString line;
    line.reserve(40);
    line += addText;
    line += CategoryTexts().Name[c];
    line += linenoText;
    line += QString::number(last);
    QelLog(line);
    return true;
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
    j.FAMFile =
        ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kOwnerOnlyFileMode);
    if (j.FAMFile < 0)
        QelLog(QStringLiteral("TAckMatThread.StartAckMat cannot open ") + name + QStringLiteral(" errno=")
               + QString::number(errno));
}

int TAckMatThread::LastLineno(TTradeCategory c) const
{
    std::lock_guard l(FLock);
    return journals_[c].Last;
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
        if (j.FAMFile < 0) continue; // not started: the lines wait for their file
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
    // Set by the stop tests only: every record waits for the stop's last
    // pass, so they can show that pass writes them all.
    static const bool held = qEnvironmentVariableIsSet("QEL_TEST_HOLD_JOURNAL");
    if (held) QelLog(QStringLiteral("TAckMatThread held until the stop (QEL_TEST_HOLD_JOURNAL)"));
    std::unique_lock l(stopLock_);
    while (!stopping_) {
        l.unlock();
        if (!held) RunCaught(QStringLiteral("TAckMatThread.Flush"), [this] { Flush(); });
        l.lock();
        stopCond_.wait_for(l, FlushInterval, [this] { return stopping_; });
    }
}
