/*
 * Gathers the small helpers the program leans on: display text and fixed-width fields, rounding,
 * encoding, a blocking HTTP download to a file, clearing out old files, and questions to the
 * system about addresses, processes and memory. Most functions work on their arguments alone. What
 * they share is the display flag, an atomic, and one character converter whose cache is guarded by
 * a mutex. Display text passes through both: the flag decides whether it is returned as it is or
 * mapped character by character. Positions, fields and words are counted from 1.
 */
#include "PubLib.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QSaveFile>
#include <QSet>
#include <QTableView>
#include <QWidget>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <opencc/opencc.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "AnsiCodec.h"
#include "WenloIni.h"

// ---- Traditional-Chinese flag ---------------------------------------------

namespace {
// Starts true, so DispStr returns text unchanged until SetIsCHT(false) is called.
std::atomic<bool> g_isCHT{true};
}

// Relaxed order is enough because the flag publishes no other data; a reader needs only its value.
bool GetIsCHT() { return g_isCHT.load(std::memory_order_relaxed); }
void SetIsCHT(bool traditional) { g_isCHT.store(traditional, std::memory_order_relaxed); }

// ---- Text and display -----------------------------------------------------

namespace {
// One OpenCC converter for the process; single characters are cached because
// the same few thousand characters come back all day.
class SimplifiedTable {
public:
    // Built on the first call, and the language makes that safe when several threads come at once.
    static SimplifiedTable& instance()
    {
        static SimplifiedTable table;
        return table;
    }

    // The lock covers the converter as well as the cache, so one thread at a time converts and the
    // others wait.
    char32_t map(char32_t c)
    {
        std::lock_guard lock(m_);
        auto it = cache_.constFind(c);
        if (it != cache_.constEnd()) return *it;
        char32_t out = c;
        // opencc_open reports failure as -1 cast to the handle type, not as null. Without a
        // converter each character maps to itself.
        if (cc_ != reinterpret_cast<opencc_t>(-1)) {
            const QByteArray in = QString::fromUcs4(&c, 1).toUtf8();
            if (char* res = opencc_convert_utf8(cc_, in.constData(), size_t(in.size()))) {
                const QList<uint> ucs = QString::fromUtf8(res).toUcs4();
                // The result belongs to OpenCC and goes back through its own free function, after
                // ucs has taken its copy.
                opencc_convert_utf8_free(res);
                // Only a one-for-one mapping keeps the text's length.
                if (ucs.size() == 1 && (c > 0xFFFF) == (ucs[0] > 0xFFFF)) out = ucs[0];
            }
        }
        // Unchanged characters are stored too, so one without a mapping is converted once and not
        // at each appearance.
        cache_.insert(c, out);
        return out;
    }

private:
    SimplifiedTable() : cc_(opencc_open("t2s.json")) {}
    ~SimplifiedTable()
    {
        if (cc_ != reinterpret_cast<opencc_t>(-1)) opencc_close(cc_);
    }
    std::mutex m_;
    opencc_t cc_;
    QHash<char32_t, char32_t> cache_;
};
} // namespace

// Maps one character at a time, so the neighbours never influence the choice. ASCII skips the
// table and its lock, and a surrogate pair is joined to one code point before the lookup.
QString ToSimplifiedChinese(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar ch = text.at(i);
        if (ch.unicode() < 0x80) { out.append(ch); ++i; continue; }
        char32_t c = ch.unicode();
        qsizetype len = 1;
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(ch, text.at(i + 1));
            len = 2;
        }
        const char32_t m = SimplifiedTable::instance().map(c);
        out.append(QString::fromUcs4(&m, 1));
        i += len;
    }
    return out;
}

QString DispStr(const QString& text)
{
    return GetIsCHT() ? text : ToSimplifiedChinese(text);
}

namespace {
// Meaningful only at a character boundary, because a trail byte can fall in this range too.
bool IsBig5Lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
}

// The result is exactly n bytes for a positive n, and no two-byte character is cut in half. With n
// = 4, three ASCII bytes followed by a two-byte character keep 3 bytes and get one blank.
QByteArray FixWidthA(const QByteArray& s, int n)
{
    if (n <= 0) return {};
    if (s.size() <= n) return s + QByteArray(n - s.size(), ' ');
    // Walk from the start: trail bytes overlap the ASCII range, so only a walk
    // tells a lead byte from a trail byte.
    int keep = 0;
    while (keep < n) {
        const int step = (IsBig5Lead(uchar(s[keep])) && keep + 1 < s.size()) ? 2 : 1;
        // A character that would straddle the limit is dropped whole; the blanks added below fill
        // its place.
        if (keep + step > n) break;
        keep += step;
    }
    return s.left(keep) + QByteArray(n - keep, ' ');
}

// Counts UTF-16 units, where FixWidthA counts code page bytes, so the two differ for Chinese text.
QString FixWidth(const QString& s, int n)
{
    if (n <= 0) return {};
    if (s.size() >= n) return s.left(n);
    return s + QString(n - s.size(), QLatin1Char(' '));
}

// Text already w or longer comes back whole; unlike FixWidth, the padding functions never cut.
QString PadLeft(const QString& text, int w, QChar c)
{
    if (text.size() >= w) return text;
    return QString(w - text.size(), c) + text;
}

QString PadRight(const QString& text, int w, QChar c)
{
    if (text.size() >= w) return text;
    return text + QString(w - text.size(), c);
}

void CutHeadA(QByteArray& s, int n)
{
    // An n beyond the length empties the array. The count is in bytes and takes no account of
    // two-byte characters.
    if (n > 0) s.remove(0, n);
}

// Gives the 1-based position of the n-th match, or 0 when there are fewer. Matches may overlap:
// "aa" in "aaaa" is found at 1, then at 2.
int PosN(const QString& sep, const QString& text, int n)
{
    if (n <= 0 || sep.isEmpty()) return 0;
    int sum = 0;
    qsizetype from = 0;
    for (int k = 0; k < n; ++k) {
        const qsizetype p = text.indexOf(sep, from);
        if (p < 0) return 0;
        sum = int(p + 1);
        from = p + 1; // drop up to and including the first character of the match
    }
    return sum;
}

// Cuts out what lies between separator n-1 and separator n. For "a,b,c" and n = 2 the separators
// stand at 2 and 4, so start is 3 and one character, "b", is taken.
QString GetField(const QString& sep, const QString& text, int n)
{
    if (n <= 0 || sep.isEmpty()) return {};
    // The added separator closes the last field, so it is found like the others; a field past it
    // gets e = 0 and is empty.
    const QString closed = text + sep;
    const int b = (n == 1) ? 0 : PosN(sep, closed, n - 1);
    const int e = PosN(sep, closed, n);
    if (e == 0 || (n > 1 && b == 0)) return {};
    const int start = (n == 1) ? 1 : b + int(sep.size());
    // Overlapping matches of a longer separator can put the end before the start: ",," in "a,,,b"
    // matches at 2 and 3, so field 2 has start 4 and e 3.
    if (e < start) return {};
    return closed.mid(start - 1, e - start);
}

// A new word begins at a non-blank after a blank, so a run of blanks separates once: word 2 of
// "ab", two blanks, "cd" is "cd". A leading blank also moves the count on, leaving word 1 empty.
QString GetWord(const QString& text, int n)
{
    QString word;
    int counter = 1;
    bool prevBlank = false;
    for (const QChar ch : text) {
        const bool blank = ch == QLatin1Char(' ') || ch == QLatin1Char('\t');
        if (!blank) {
            if (prevBlank) ++counter;
            if (counter == n) word.append(ch);
            else if (counter > n) break;
        }
        prevBlank = blank;
    }
    return word;
}

// Each part falls back by itself when it is no number: "202403" has no day and gives 1 March 2024,
// and empty text gives 1 January 1900. Numbers out of range go to EncodeDate as they are.
TDateTime YYYYMMDDToDate(const QString& text)
{
    auto part = [&](int from, int len, int def) {
        bool ok = false;
        const int v = text.mid(from, len).toInt(&ok);
        return ok ? v : def;
    };
    return EncodeDate(part(0, 4, 1900), part(4, 2, 1), part(6, 2, 1));
}

// ---- Rounding -------------------------------------------------------------

int64_t RoundHalfUp(double x)
{
    // llround takes halves away from zero. The nudge lifts values that binary storage left just
    // under a half: 1.005 * 100 is slightly below 100.5, yet becomes 101, so RoundDecimals(2,
    // 1.005) gives 1.01.
    return std::llround(x >= 0 ? x + 0.0000001 : x - 0.0000001);
}

double RoundDecimals(int decimals, double x)
{
    const double scale = std::pow(10.0, decimals);
    return double(RoundHalfUp(x * scale)) / scale;
}

// ---- Encoding and digests -------------------------------------------------

QString UrlEncode(const QString& text)
{
    // The separators of an address are kept, so a whole address can be passed in without losing
    // its structure.
    static const QString kept = QStringLiteral("#$&*-./:=?@_");
    QString out;
    out.reserve(text.size() * 3);
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || kept.contains(ch)) {
            out.append(ch);
        } else if (u == ' ') {
            // A literal plus is not in the kept set and becomes %2B, so it stays distinct from a
            // blank.
            out.append(QLatin1Char('+'));
        } else {
            out.append(QLatin1Char('%'));
            // The padding matters for codes below 16: a tab becomes %09, not %9.
            out.append(QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0')));
        }
    }
    return out;
}

QString XmlEscape(const QString& text)
{
    QString s = text;
    // The ampersand must go first; done later, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    s.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    s.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return s;
}

QString MD5Hex(const QString& text)
{
    // The digest is taken over the bytes ToAnsi returns, not over UTF-8, so whoever compares
    // digests must encode the same way.
    const QByteArray bytes = ToAnsi(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &len, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(len)).toHex());
}

// ---- Downloads ------------------------------------------------------------

namespace {
// libcurl calls this for each piece received, without a terminating zero. Returning anything but
// the full byte count makes it abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

QByteArray AgentName()
{
    // Qt knows the program path only through the application object; without one the link in /proc
    // is read instead.
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "QEL";
    // readlink writes no terminating zero, so the length n has to be passed along.
    return QFileInfo(QString::fromLocal8Bit(buf, n)).fileName().toUtf8();
}
} // namespace

// A failed transfer returns false, while trouble with the local file throws EFileError, so callers
// must handle both. The body is gathered in memory and the target is touched only once the status
// is known to be good.
bool DownloadUrlToFile(const QString& baseUrl, const QString& path, const QString& fileName)
{
    static std::once_flag curlInit;
    // The global setup must come before the first handle and run once, even when several threads
    // download together.
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* curl = curl_easy_init();
    if (!curl) return false;
    const QByteArray url = (baseUrl + path).toUtf8();
    const QByteArray agent = AgentName();
    QByteArray body;
    curl_slist* headers = nullptr;
    // Always from the server, never a cached copy.
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, so they are held to the same protocols; a server cannot redirect to
    // a file: address.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which is needed where several threads
    // run.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled server ends the download instead of hanging the caller.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Under one byte a second for 60 seconds ends the transfer. There is no limit on the total
    // time, so a slow but moving download goes on.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // Freed only now because the handle refers to the list without copying it.
    curl_slist_free_all(headers);
    // An error page or a body cut short is a failed download, not a file.
    if (rc != CURLE_OK || status < 200 || status > 299) return false;

    // Written beside the target and moved over it by commit(), so an existing file stays whole if
    // anything fails before that.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2")
                                     .arg(fileName, file.errorString()).toStdString());
    // After a short write commit() is not reached, and the unfinished copy is discarded.
    if (file.write(body) != body.size() || !file.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2")
                                     .arg(fileName, file.errorString()).toStdString());
    return true;
}

// ---- Purge ----------------------------------------------------------------

namespace {
// Days are the unit: the date gives the whole part and the time of day the fraction.
TDateTime ToTDateTime(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    return EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}
} // namespace

void PurgeOldFiles(const QString& folder, int days, const QString& keepList)
{
    QDir dir(folder);
    if (!dir.exists()) {
        // A missing folder is created, so the caller can write into it afterwards; there is
        // nothing to purge.
        QDir().mkpath(folder);
        return;
    }
    QSet<QString> keep;
    for (const QString& name : keepList.split(QLatin1Char(','), Qt::SkipEmptyParts))
        keep.insert(name.trimmed().toLower());
    const TDateTime now = NowLocal();
    // Only plain files directly in the folder are listed; subfolders and their contents stay.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : files) {
        const TDateTime written = ToTDateTime(fi.lastModified().toLocalTime());
        // Compares exact ages, not calendar days: with days = 1, a file 24 hours old stays and one
        // of 25 hours goes.
        if (now - written <= double(days)) continue;
        if (keep.contains(fi.fileName().toLower())) continue;
        QFile::remove(fi.absoluteFilePath()); // a file in use stays, silently
    }
}

// ---- Network --------------------------------------------------------------

QByteArray GetLocalIP()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    // The first IPv4 address in the system's order that is up and not loopback wins; empty when
    // none fits.
    QByteArray result;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface may have no address at all, so the pointer is checked before the family is
        // read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        if (a->ifa_flags & IFF_LOOPBACK) continue;
        if (!(a->ifa_flags & IFF_UP)) continue;
        char buf[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) {
            result = buf;
            break;
        }
    }
    // The break above also ends here, so the list is freed on either path; result holds its own
    // copy.
    freeifaddrs(list);
    return result;
}

bool SocketHasTarget(const TSocketTarget& socket)
{
    return !(socket.Address + socket.Host).trimmed().isEmpty() && socket.Port != 0;
}

// Only the first character decides: a digit means an address, so a name starting with a digit
// counts as one too. Empty text counts as a name, so SetSocketTarget with it clears both fields.
bool IsHostName(const QString& server)
{
    if (server.isEmpty()) return true;
    const char16_t c = server.at(0).unicode();
    return !(c >= '0' && c <= '9');
}

void SetSocketTarget(TSocketTarget& socket, const QString& server)
{
    // One of the two is the target; a stale host must not win over a new address.
    if (IsHostName(server)) {
        socket.Host = server;
        socket.Address.clear();
    } else {
        socket.Address = server;
        socket.Host.clear();
    }
}

// ---- Processes and windows ------------------------------------------------

QString GetProcessName(qint64 pid)
{
    // Empty means no such process or no permission to look; "unknown" means it was there but its
    // name could not be found.
    if (pid <= 0) return {};
    const QByteArray procDir = "/proc/" + QByteArray::number(pid);
    if (access(procDir.constData(), F_OK) != 0) return {};
    char buf[4096];
    const ssize_t n = readlink((procDir + "/exe").constData(), buf, sizeof buf - 1);
    // The process can end between the check above and this read, which then gives "unknown".
    if (n < 0) return (errno == EACCES || errno == EPERM) ? QString() : QStringLiteral("unknown");
    QString path = QString::fromLocal8Bit(buf, n);
    const QString deleted = QStringLiteral(" (deleted)");
    // Linux adds this mark when the running program's file was removed or replaced; without the
    // cut it would end up in the name.
    if (path.endsWith(deleted)) path.chop(deleted.size());
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

bool IsTopMost(const QWidget* window)
{
    // Reads the flag Qt holds for the window and does not ask the window manager; null gives
    // false.
    return window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

int64_t GetWorkingSetSize()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    // A failed parse need not set errno, so EIO stands in when it is zero.
    if (!(statm >> size >> resident))
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "GetWorkingSetSize");
    // The second number counts resident pages, not bytes: 2000 pages of 4096 bytes give 8,192,000.
    return int64_t(resident) * int64_t(sysconf(_SC_PAGESIZE));
}

// Measures the header and each cell of every column, so the cost grows with rows times columns.
void AutoSizeGridCols(QTableView* grid)
{
    if (!grid || !grid->model()) return;
    const QAbstractItemModel* model = grid->model();
    const QFontMetrics fm(grid->font());
    const int lineWidth = grid->showGrid() ? 1 : 0;
    for (int col = 0; col < model->columnCount(); ++col) {
        int widest = fm.horizontalAdvance(model->headerData(col, Qt::Horizontal).toString());
        for (int row = 0; row < model->rowCount(); ++row)
            widest = std::max(widest, fm.horizontalAdvance(model->index(row, col).data().toString()));
        // Ten pixels of margin plus the grid line: a widest text of 80 gives 91 with the grid
        // shown.
        const int width = widest + 10 + lineWidth;
        if (grid->columnWidth(col) != width) grid->setColumnWidth(col, width);
    }
}
