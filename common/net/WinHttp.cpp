/*
 * Sends HTTP requests through libcurl and converts bodies between code pages. The Get and Post
 * overloads end in Request, which calls Hop once per address until an answer is no redirect to
 * follow. During a hop libcurl calls back into THttpCallbacks: header lines gather in the
 * TExchange until OnAnswer reads them, then body bytes go to the caller's sink. Cookies from one
 * hop are sent on later ones to the same host. A client has one curl handle and one set of answer
 * fields, so each hop overwrites the results of the one before.
 */
#include "common/net/WinHttp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/LogUtil.h"
#include "common/net/CurlLib.h"

namespace {

// Bounds on what an answer may bring: a body held in memory, and one
// written to a file or stream.
constexpr qint64 kMaxMemoryBody = qint64(64) << 20;
constexpr qint64 kMaxStreamBody = qint64(1) << 30;

// The platform's defaults; resolving counts into the connect time.
constexpr int kDefaultConnectMs = 60000;
constexpr int kDefaultSendMs = 30000;
constexpr int kDefaultReceiveMs = 30000;

const QByteArray kDefaultPostType = "application/x-www-form-urlencoded";

// Guards g_trustFile, which all clients share: one thread may set it while another builds a
// request.
QMutex g_trustLock;
QString g_trustFile;

// Only a client that exists makes calls, so the library is open for them.
const TCurlLib& Curl() { return *CurlLib(); }

// ---- Code pages ---------------------------------------------------------------

TIconv& GbkDecoder()
{
    // An iconv descriptor carries conversion state and must not be used by two threads at once, so
    // each thread gets its own. UTF-16LE is how QString holds its text in memory on a
    // little-endian machine.
    thread_local TIconv c("UTF-16LE", "GBK");
    return c;
}
TIconv& GbkEncoder()
{
    thread_local TIconv c("GBK", "UTF-16LE");
    return c;
}

// Bytes that form no character become U+FFFD.
QString FromGbk(const QByteArray& bytes)
{
    QByteArray src = bytes;
    QByteArray out;
    char* in = src.data();
    size_t left = size_t(src.size());
    // Run moves in and left past what it converted and stops at a byte it cannot read. One byte is
    // replaced and skipped, then reading goes on, so a good character right after a bad byte
    // survives: 41 FF 42 gives "A", U+FFFD, "B".
    while (!GbkDecoder().Run(in, left, out)) {
        // U+FFFD in little-endian byte order, to match the rest of out.
        out.append("\xFD\xFF", 2);
        ++in;
        --left;
    }
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size() / 2);
}

// Characters the code page cannot hold become '?'.
QByteArray ToGbk(const QString& text)
{
    QByteArray src(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray out;
    char* in = src.data();
    size_t left = size_t(src.size());
    while (!GbkEncoder().Run(in, left, out)) {
        out.append('?');
        // A surrogate pair is one character in two units, so both are skipped and give a single
        // '?': U+1F600 is D83D DE00, four bytes. A high surrogate at the very end has no partner,
        // and then only its two bytes go.
        const char16_t u = char16_t(uint8_t(in[0]) | (uint8_t(in[1]) << 8));
        const size_t skip = (u >= 0xD800 && u <= 0xDBFF && left >= 4) ? 4 : 2;
        in += std::min(left, skip);
        left -= std::min(left, skip);
    }
    return out;
}

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Header text travels as bytes; Latin-1 keeps every byte as it came.
QString HeaderText(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

bool HasLineBreak(const QString& s)
{
    // A zero character counts as well, because header lines are handed to libcurl as C strings and
    // would end there.
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
}

} // namespace

// ---- Cookie jar ---------------------------------------------------------------

void TCookieMgr::AddCookieSrc(const QString& host, const QString& src)
{
    deleting_ = false;
    // The expiry is looked up in the whole text before the parts are walked: the name=value part
    // normally comes first, and AddCookie must know by then whether to store the cookie or remove
    // it. The slice skips the 8 characters of "expires=" and keeps "GMT". Both times compared are
    // in UTC+8.
    const qsizetype at = src.indexOf(QStringLiteral("expires="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        const qsizetype gmt = src.indexOf(QStringLiteral("GMT"), at, Qt::CaseInsensitive);
        if (gmt >= 0) {
            const TDateTime expires = THTTP::InternetTimeToBjTime(src.mid(at + 8, gmt + 3 - (at + 8)));
            // A date that does not read is no expiry: the cookie is set.
            deleting_ = expires > 0 && expires < NowUtc8();
        }
    }
    for (const QString& part : src.split(QLatin1Char(';'))) {
        qsizetype i = 0;
        while (i < part.size() && part.at(i).isSpace()) ++i;
        AddCookie(host, part.mid(i));
    }
    deleting_ = false;
}

void TCookieMgr::AddCookie(const QString& host, const QString& part)
{
    static const char* const kAttributes[] = {"domain", "expires", "max-age", "path", "secure", "version"};
    for (const char* a : kAttributes)
        if (part.startsWith(QLatin1String(a), Qt::CaseInsensitive)) return;
    const qsizetype eq = part.indexOf(QLatin1Char('='));
    // Drops parts with no "=" or nothing before it, such as "HttpOnly".
    if (eq < 1) return;
    const QString name = part.left(eq);
    const QString value = part.mid(eq + 1);
    // Whatever goes back into a request header stays on its one line.
    if (HasLineBreak(name) || HasLineBreak(value) || name.contains(QLatin1Char(';'))) return;
    // Hosts are kept in lower case and matched whole, so a cookie goes back only to the exact host
    // that set it. Names are compared with their case. A known cookie keeps its place and takes
    // the new value.
    const QString h = host.toLower();
    for (qsizetype i = 0; i < cookies_.size(); ++i) {
        if (cookies_[i].Host != h || cookies_[i].Name != name) continue;
        if (deleting_) cookies_.removeAt(i);
        else cookies_[i].Value = value;
        return;
    }
    // An expired cookie that was not held needs no work.
    if (!deleting_) cookies_.append({h, name, value});
}

QString TCookieMgr::GetCookies(const QString& host) const
{
    const QString h = host.toLower();
    QStringList pairs;
    for (const TCookie& c : cookies_)
        if (c.Host == h) pairs << c.Name + QLatin1Char('=') + c.Value;
    return pairs.join(QStringLiteral("; "));
}

QString TCookieMgr::GetCookies() const
{
    // Pairs of every host together; a name set by two hosts appears twice.
    QStringList pairs;
    for (const TCookie& c : cookies_) pairs << c.Name + QLatin1Char('=') + c.Value;
    return pairs.join(QStringLiteral("; "));
}

// ---- Form bodies ----------------------------------------------------------------

void TUrlEncodedData::Put(const QString& name, const QString& value)
{
    // The value is encoded here, before joining, so a "&" or "=" in it cannot be taken for a
    // separator: "a&b" is stored as "a%26b". The name goes in as given.
    const QString v = urlEncoded_ ? QString::fromLatin1(THTTP::URLEnc(ToAnsi(value), codePage_)) : value;
    // The "=" belongs to the prefix so that "id" does not match a line for "id2". A match is
    // replaced where it stands, which keeps the field order.
    const QString prefix = name + QLatin1Char('=');
    for (QString& line : Data)
        if (line.startsWith(prefix)) {
            line = prefix + v;
            return;
        }
    Data << prefix + v;
}

void TUrlEncodedData::Put(const QString& name, qint64 value) { Put(name, QString::number(value)); }

QByteArray TUrlEncodedData::Joined() const { return ToAnsi(Data.join(QLatin1Char('&'))); }

QByteArray TUrlEncodedData::ToString() const
{
    // With URL encoding on, Put has already applied the code page to each value, and a second pass
    // would convert it twice.
    const QByteArray joined = Joined();
    return urlEncoded_ ? joined : THTTP::CodePageEnc(joined, codePage_);
}

void TMultipartData::CheckOpen() const
{
    // The closing boundary ends the body for a reader, so a part added behind it would be lost.
    if (finished_) throw std::logic_error("TMultipartData: part added after the body was finished");
}

void TMultipartData::Append(const QString& text) { body_ += THTTP::CodePageEnc(ToAnsi(text), codePage_); }

void TMultipartData::Add(const QString& name, const QString& value)
{
    CheckOpen();
    // The form of arg with several texts fills all places in one pass, so a "%1" inside a name or
    // value stays as it was given.
    Append(QStringLiteral("--%1\r\nContent-Disposition: form-data; name=\"%2\"\r\n\r\n%3\r\n")
               .arg(QLatin1String(Boundary), name, value));
}

void TMultipartData::Add(const QString& name, qint64 value) { Add(name, QString::number(value)); }

void TMultipartData::Add(const QString& name, const QString& fileName, const QString& contentType,
                         const QByteArray& value)
{
    CheckOpen();
    Append(QStringLiteral("--%1\r\nContent-Disposition: form-data; name=\"%2\"; filename=\"%3\"\r\n"
                          "Content-Type: %4\r\n\r\n")
               .arg(QLatin1String(Boundary), name, fileName, contentType));
    // The content goes in byte for byte; only the part's header passes through the code page, as
    // converting a binary file would damage it.
    body_ += value;
    body_ += "\r\n";
}

QByteArray TMultipartData::Data()
{
    // The closing boundary is added once, so later calls return the same bytes. An empty body
    // stays empty but counts as finished too, and a later Add throws.
    if (!finished_ && !body_.isEmpty()) body_ += QByteArray("--") + Boundary + "--\r\n";
    finished_ = true;
    return body_;
}

QString TMultipartData::ContentType()
{
    return QStringLiteral("multipart/form-data; boundary=") + QLatin1String(Boundary);
}

// ---- The client -------------------------------------------------------------------

// One request's state across its redirects.
struct THTTP::TExchange {
    THTTP* self = nullptr;
    bool redirect = false;
    // Redirects that may still be followed; Request lowers it after each one.
    int budget = 0;
    // Most body bytes one hop may bring; Hop sets received back to 0 for the next.
    qint64 limit = 0;
    const TSink* sink = nullptr;
    QString host; // of the current hop
    // The answer being read.
    QList<QByteArray> lines;
    int status = 0;
    bool answered = false; // a final answer's header arrived
    bool follow = false;   // that answer is a redirect this request follows
    bool overLimit = false;
    bool sinkFailed = false;
    qint64 received = 0;
    // Not restarted between hops, so RequestTimeout covers the whole chain.
    QElapsedTimer clock; // since the request began
};

// libcurl takes plain C functions, so the TExchange comes in through the user pointer set in Hop.
// A header or body callback that returns fewer bytes than it was given ends the transfer with a
// write error; a progress callback ends it by returning non-zero.
struct THttpCallbacks {
    static size_t OnHeader(char* data, size_t size, size_t count, void* user);
    static size_t OnBody(char* data, size_t size, size_t count, void* user);
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};

size_t THttpCallbacks::OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto& x = *static_cast<THTTP::TExchange*>(user);
    const size_t n = size * count;
    // The data has no terminating zero, so the length has to be given.
    const QByteArray line(data, qsizetype(n));
    if (line.startsWith("HTTP/")) {
        // A new answer (after an interim 1xx one): start its header afresh.
        x.lines.clear();
        const QList<QByteArray> parts = line.simplified().split(' ');
        // A status is three digits; anything else is none.
        const QByteArray code = parts.value(1);
        // "HTTP/1.1 302 Found" splits into parts whose second is "302", giving status 302. A
        // missing or odd second part gives 0, and such an answer never reaches OnAnswer.
        bool digits = code.size() == 3;
        for (char c : code) digits = digits && c >= '0' && c <= '9';
        x.status = digits ? code.toInt() : 0;
    }
    x.lines.append(line);
    // The blank line closes a header. An interim 1xx answer is passed over here, and the next
    // "HTTP/" line discards its lines.
    if (line.trimmed().isEmpty() && x.status >= 200) x.self->OnAnswer(x);
    return n;
}

size_t THttpCallbacks::OnBody(char* data, size_t size, size_t count, void* user)
{
    auto& x = *static_cast<THTTP::TExchange*>(user);
    const size_t n = size * count;
    // The body of a redirect that is followed is not wanted.
    if (x.follow) return 0;
    // Tested before the write, so the sink never gets more than the limit: with a limit of 10 and
    // 8 received, a chunk of 3 is refused whole and the sink stays at 8.
    if (x.received + qint64(n) > x.limit) {
        x.overLimit = true;
        return 0;
    }
    x.received += qint64(n);
    if (!(*x.sink)(data, n)) {
        x.sinkFailed = true;
        return 0;
    }
    // An abort ends the read after the chunk just kept.
    return x.self->StopAsked() ? 0 : n;
}

int THttpCallbacks::OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // libcurl calls this also while no data moves, so a stop takes effect during a connect or a
    // silent wait.
    return static_cast<THTTP::TExchange*>(user)->self->StopAsked() ? 1 : 0;
}

THTTP::THTTP(const QString& AProxy, const QString& AUser, const QString& APass, const QString& UserAgent)
    : proxy_(AProxy),
      proxyUser_(AUser),
      proxyPass_(APass),
      connectMs_(kDefaultConnectMs),
      sendMs_(kDefaultSendMs),
      receiveMs_(kDefaultReceiveMs)
{
    // Must come before Curl(), which dereferences the pointer. A throw from the constructor means
    // the destructor does not run, so it never sees a missing handle.
    if (!CurlLib()) throw EQelError(QStringLiteral("InternetOpen Error!"));
    curl_ = Curl().easy_init();
    if (!curl_) throw EQelError(QStringLiteral("InternetOpen Error!"));
    SetUserAgent(UserAgent);
}

THTTP::~THTTP()
{
    stop_ = true;
    Curl().easy_cleanup(static_cast<CURL*>(curl_));
}

void THTTP::SetUserAgent(const QString& agent)
{
    userAgent_ = agent.isEmpty() ? QByteArray(DefaultUserAgent) : ToAnsi(agent);
}

void THTTP::SetCookies(const QString& host, const QString& cookies)
{
    // The jar is emptied for all hosts, not just this one. Each part is trimmed because AddCookie
    // takes everything before the "=" as the name, and a leading blank would become part of it.
    cookies_.Clear();
    for (const QString& part : cookies.split(QLatin1Char(';'))) cookies_.AddCookie(host, part.trimmed());
}

bool THTTP::SetTimeouts(int nResolveTimeout, int nConnectTimeout, int nSendTimeout, int nReceiveTimeout)
{
    // Zero or a negative value picks the default, and the resolve time is added to the connect
    // time. SetTimeouts(5000, 10000, 0, 0) gives 15000 to connect and 30000 each to send and
    // receive.
    connectMs_ = (nConnectTimeout > 0 ? nConnectTimeout : kDefaultConnectMs) + std::max(nResolveTimeout, 0);
    sendMs_ = nSendTimeout > 0 ? nSendTimeout : kDefaultSendMs;
    receiveMs_ = nReceiveTimeout > 0 ? nReceiveTimeout : kDefaultReceiveMs;
    return true;
}

void THTTP::SetTrustFile(const QString& pemFile)
{
    // Every hop reads the file name anew, so a change reaches existing clients with their next
    // hop. An empty name leaves libcurl's own default certificates in use.
    QMutexLocker lock(&g_trustLock);
    g_trustFile = pemFile;
}

void THTTP::ClearData()
{
    // Run at the start of each hop so that nothing of an earlier answer shows through. A location
    // left over would make OnAnswer follow a 3xx that names no target.
    rawHeader_.clear();
    location_.clear();
    gmtDate_.clear();
    contentType_.clear();
    status_ = 0;
    totalSize_ = 0;
    codePage_ = cpNone;
}

void THTTP::OnAnswer(TExchange& x)
{
    // Runs inside the header callback, before any body byte, so OnBody already knows from follow
    // whether the body is wanted.
    x.answered = true;
    QByteArray raw;
    for (const QByteArray& line : x.lines) {
        raw += line;
        const qsizetype colon = line.indexOf(':');
        // Skips the status line and the closing blank line, which stay in the raw header only.
        // When a name comes twice the later value wins, except for cookies, which are all taken.
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QString value = HeaderText(line.mid(colon + 1).trimmed());
        if (name == "set-cookie") cookies_.AddCookieSrc(x.host, value);
        else if (name == "date") gmtDate_ = value;
        else if (name == "location") location_ = value;
        else if (name == "content-type") contentType_ = value;
    }
    rawHeader_ = HeaderText(raw);
    status_ = x.status;
    // With the budget used up the redirect itself becomes the answer, and its body is delivered
    // like any other. A 3xx without a Location, such as 304, is treated the same way.
    x.follow = x.redirect && x.status >= 300 && x.status <= 399 && !location_.isEmpty() && x.budget > 0;
}

void THTTP::ApplyRules(void* handle, const QByteArray& wireUrl, bool sending) const
{
    // libcurl keeps its own copies of the texts set here.
    CURL* c = static_cast<CURL*>(handle);
    Curl().easy_setopt(c, CURLOPT_URL, wireUrl.constData());
    // Hop resets the handle before this call, so each rule has to be set again every time.
    Curl().easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Request follows a Location itself, by its own budget and cookie rules.
    Curl().easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Without this libcurl may use signals to time out name lookups, which does not work in a
    // program with several threads.
    Curl().easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 asks that the certificate's name match the host; the line above checks only who issued it.
    Curl().easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    QByteArray trust;
    {
        // The name is copied under the lock, which is released before libcurl is called.
        QMutexLocker lock(&g_trustLock);
        trust = QFile::encodeName(g_trustFile);
    }
    if (!trust.isEmpty()) Curl().easy_setopt(c, CURLOPT_CAINFO, trust.constData());
    if (!AliveKeep) Curl().easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    Curl().easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(connectMs_));
    // A transfer that stalls that long ends: while a body goes out the send
    // time-out counts too, else only the receive one.
    const int stallMs = sending ? std::max(sendMs_, receiveMs_) : receiveMs_;
    // Fewer than 1 byte per second over the whole time counts as a stall. libcurl takes seconds
    // here, so the time is rounded up: 30000 gives 30, 1500 gives 2, and 500 gives 1 instead of 0,
    // which would turn the check off.
    Curl().easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long((stallMs + 999) / 1000));
    const QByteArray proxy = proxy_.toUtf8(), user = proxyUser_.toUtf8(), pass = proxyPass_.toUtf8();
    if (!proxy.isEmpty()) {
        Curl().easy_setopt(c, CURLOPT_PROXY, proxy.constData());
        if (!user.isEmpty()) {
            Curl().easy_setopt(c, CURLOPT_PROXYUSERNAME, user.constData());
            Curl().easy_setopt(c, CURLOPT_PROXYPASSWORD, pass.constData());
        }
    }
    // A proxy's reply to CONNECT has a status line and a blank line of its own; passed on,
    // OnHeader would take it for the final answer.
    Curl().easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

// Makes one request and reads one answer. True means an answer arrived, whatever its status, or is
// a redirect to follow; a caller tells an error page by the status. On false, errorText_ says why.
// A null body means no body, while an empty one is still sent as a POST.
bool THTTP::Hop(TExchange& x, const QString& url, const QByteArray& method, const QByteArray* body,
                const QString& contentType)
{
    ClearData();
    x.lines.clear();
    x.status = 0;
    x.answered = x.follow = x.overLimit = x.sinkFailed = false;
    x.received = 0;

    QString host, path;
    int port = 0;
    // Used as a check and for the host that cookies are kept under; the address itself goes out
    // through RequestUrl.
    if (!CrackUrl(url, host, path, port)) {
        errorText_ = QStringLiteral("bad address");
        return false;
    }
    x.host = host;

    CURL* c = static_cast<CURL*>(curl_);
    // Clears the options of the last hop, among them its body and header pointers, but keeps open
    // connections for reuse.
    Curl().easy_reset(c);
    ApplyRules(c, QUrl(RequestUrl(url), QUrl::TolerantMode).toEncoded(), body != nullptr);
    if (RequestTimeout > 0) {
        // Each hop gets what the earlier ones left: of 10000 ms, a first hop of 4000 leaves 6000.
        // Zero must not be passed on, since libcurl reads it as no limit.
        const qint64 left = RequestTimeout - x.clock.elapsed();
        if (left <= 0) {
            errorText_ = QString::fromUtf8(Curl().easy_strerror(CURLE_OPERATION_TIMEDOUT));
            return false;
        }
        Curl().easy_setopt(c, CURLOPT_TIMEOUT_MS, long(left));
    }
    Curl().easy_setopt(c, CURLOPT_USERAGENT, userAgent_.constData());
    const QByteArray referer = ToAnsi(Referer);
    if (!referer.isEmpty()) Curl().easy_setopt(c, CURLOPT_REFERER, referer.constData());

    // The request's header lines; a later line replaces an earlier one of the same name.
    QList<QByteArray> lines;
    // Because a later line wins, the order of the calls below matters: the caller's own lines in
    // CustomHander come last and can replace the ones set here. Lines without a name are dropped.
    auto put = [&lines](const QByteArray& line) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return;
        const QByteArray name = line.left(colon).trimmed().toLower();
        lines.removeIf([&](const QByteArray& l) { return l.left(l.indexOf(':')).trimmed().toLower() == name; });
        lines.append(line);
    };
    put("Accept: */*");
    put("Accept-Language: zh-cn");
    // Never an answer from a cache.
    put("Cache-Control: no-cache");
    put("Pragma: no-cache");
    // With no cookies this is "Cookie: ", which the loop below turns into "Cookie;", so the header
    // is sent empty.
    put("Cookie: " + cookies_.GetCookies(host).toLatin1());
    if (body) put("Content-Type: " + (contentType.isEmpty() ? kDefaultPostType : ToAnsi(contentType)));
    for (const QString& line : CustomHander.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts))
        put(ToAnsi(line.trimmed()));
    curl_slist* headers = nullptr;
    for (QByteArray line : lines) {
        // "Name:" alone would drop the header; "Name;" sends it empty.
        if (line.trimmed().endsWith(':')) line = line.trimmed().chopped(1) + ';';
        headers = Curl().slist_append(headers, line.constData());
    }
    // No waiting for "100 Continue" before a body.
    headers = Curl().slist_append(headers, "Expect:");
    // libcurl keeps only the pointer, so the list is freed after easy_perform and not before.
    Curl().easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    if (body) {
        Curl().easy_setopt(c, CURLOPT_POST, 1L);
        // The size is given so that zero bytes inside the body are sent too. The body is not
        // copied by libcurl and must stay alive until easy_perform returns.
        Curl().easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
        Curl().easy_setopt(c, CURLOPT_POSTFIELDS, body->constData());
    } else if (method != "GET") {
        Curl().easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.constData());
    }
    Curl().easy_setopt(c, CURLOPT_HEADERFUNCTION, THttpCallbacks::OnHeader);
    Curl().easy_setopt(c, CURLOPT_HEADERDATA, &x);
    Curl().easy_setopt(c, CURLOPT_WRITEFUNCTION, THttpCallbacks::OnBody);
    Curl().easy_setopt(c, CURLOPT_WRITEDATA, &x);
    // libcurl calls the progress function only when this is switched off.
    Curl().easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(c, CURLOPT_XFERINFOFUNCTION, THttpCallbacks::OnProgress);
    Curl().easy_setopt(c, CURLOPT_XFERINFODATA, &x);

    const CURLcode rc = Curl().easy_perform(c);
    Curl().slist_free_all(headers);
    totalSize_ = x.received;

    // Comes before any look at rc: OnBody cuts off the body of a followed redirect, which libcurl
    // reports as a write error.
    if (x.answered && x.follow) return true;
    if (!x.answered || cancelled_) {
        // No answer: nothing of a half-read header stays.
        rawHeader_.clear();
        status_ = 0;
        errorText_ = QString::fromUtf8(Curl().easy_strerror(rc));
        return false;
    }
    // A stop after the header arrived is no error; the caller gets the part of the body received
    // so far.
    if (rc == CURLE_OK || StopAsked()) return true;
    // A body past the limit and a failed sink both reach libcurl as the same write error, so the
    // flags tell them apart.
    if (x.overLimit) errorText_ = QStringLiteral("answer too long");
    else if (x.sinkFailed) errorText_ = QStringLiteral("write failed");
    else errorText_ = QString::fromUtf8(Curl().easy_strerror(rc));
    return false;
}

bool THTTP::Request(const QString& address, const QByteArray& method, const QByteArray* body,
                    const QString& contentType, bool redirect, qint64 limit, const TSink& sink)
{
    // A stop asked of an earlier request must not end this one.
    stop_ = false;
    errorText_.clear();
    TExchange x;
    x.clock.start();
    x.self = this;
    x.redirect = redirect;
    x.budget = NrAutoRedirect;
    x.limit = limit;
    x.sink = &sink;

    QString url = address;
    QByteArray verb = method;
    const QByteArray* data = body;
    bool ok = false;
    for (;;) {
        // With NrAutoRedirect at 2 there are at most three hops: the budget is 2, then 1, then 0,
        // and at 0 OnAnswer no longer sets follow.
        ok = Hop(x, url, verb, data, contentType);
        if (!ok || !x.follow || StopAsked()) break;
        // A redirect goes on as a GET without body, and only where the
        // request was sent: another host's answer would pass for this one's.
        --x.budget;
        // A relative location is resolved against the current hop, but the result is compared with
        // the first address, so a chain cannot drift away step by step. Scheme and port count too:
        // a move from http to https on the same host is refused.
        const QString next = GetFullUrl(url, location_);
        if (!SameOrigin(address, next)) {
            errorText_ = QStringLiteral("redirect to another host refused: ") + EscapeControls(LogCut(next));
            ok = false;
            break;
        }
        url = next;
        verb = "GET";
        // Hop sends a Content-Type only along with a body, so the old one need not be cleared.
        data = nullptr;
    }
    if (ok && x.follow) ok = !StopAsked(); // stopped between hops: no body at all
    useTime_ = x.clock.elapsed();
    return ok;
}

QByteArray THTTP::MemoryRequest(const QString& address, const QByteArray& method, const QByteArray* body,
                                const QString& contentType, bool redirect, TCodePage cp)
{
    QByteArray received;
    const TSink sink = [&received](const char* data, size_t len) {
        received.append(data, qsizetype(len));
        return true;
    };
    // On failure the part already received is dropped, so an empty result can mean an error as
    // well as an empty body; ErrorText tells which.
    if (!Request(address, method, body, contentType, redirect, kMaxMemoryBody, sink)) {
        codePage_ = cpNone;
        return QByteArray();
    }
    // A code page named by the caller overrides what the answer says of itself. The one used is
    // kept in codePage_.
    codePage_ = cp == cpAuto ? DetectCodePage(contentType_, received) : cp;
    return CodePageDec(received, codePage_);
}

QByteArray THTTP::Get(const QString& address, TCodePage ResponseCodePage)
{
    return MemoryRequest(address, "GET", nullptr, QString(), AutoRedirect, ResponseCodePage);
}

qint64 THTTP::Get(const QString& address, const QString& fileName)
{
    QFile file(fileName);
    // The file is emptied before the request goes out. A result of 0 means either that it did not
    // open or that no body byte was written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    return Get(address, file);
}

qint64 THTTP::Get(const QString& address, QIODevice& stream)
{
    // A pipe or socket cannot seek and is written from where it stands.
    if (!stream.isSequential()) stream.seek(0);
    qint64 written = 0;
    const TSink sink = [&](const char* data, size_t len) {
        const qint64 n = stream.write(data, qint64(len));
        if (n > 0) written += n;
        // A short write counts as failed and ends the transfer, though the bytes that got through
        // are in the returned count.
        return n == qint64(len);
    };
    // The result is not passed on: the count alone does not show whether the body is whole, so
    // callers look at ErrorText and StatusCode, as DownloadUrlToFile does.
    Request(address, "GET", nullptr, QString(), AutoRedirect, kMaxStreamBody, sink);
    return written;
}

QByteArray THTTP::Post(const QString& address, const QByteArray& data, TCodePage ResponseCodePage)
{
    return Post(address, data, QString(), ResponseCodePage);
}

QByteArray THTTP::Post(const QString& address, const void* data, qsizetype len, TCodePage ResponseCodePage)
{
    return Post(address, data, len, QString(), ResponseCodePage);
}

QByteArray THTTP::Post(const QString& address, const QByteArray& data, const QString& contentType,
                       TCodePage ResponseCodePage)
{
    return MemoryRequest(address, "POST", &data, contentType, AutoRedirect, ResponseCodePage);
}

QByteArray THTTP::Post(const QString& address, const void* data, qsizetype len, const QString& contentType,
                       TCodePage ResponseCodePage)
{
    // Null data or a negative length gives an empty body, which is still sent as a POST.
    const QByteArray bytes(static_cast<const char*>(data), data ? std::max<qsizetype>(len, 0) : 0);
    return Post(address, bytes, contentType, ResponseCodePage);
}

QByteArray THTTP::Post(const QString& address, const TUrlEncodedData& data, bool redirect, TCodePage ResponseCodePage)
{
    const QByteArray body = data.Joined();
    return MemoryRequest(address, "POST", &body, QString(), redirect, ResponseCodePage);
}

QByteArray THTTP::Post(const QString& address, TMultipartData& data, bool redirect, TCodePage ResponseCodePage)
{
    // This closes the form: it can be posted again, but no part can be added afterwards.
    const QByteArray body = data.Data();
    return MemoryRequest(address, "POST", &body, TMultipartData::ContentType(), redirect, ResponseCodePage);
}

// ---- Helpers ----------------------------------------------------------------------

QString THTTP::GetSubStr(const QString& text, const QString& startMarker, const QString& endMarker)
{
    QString last;
    return GetSubStrEx(text, startMarker, endMarker, last);
}

QString THTTP::GetSubStrEx(const QString& text, const QString& startMarker, const QString& endMarker, QString& LastStr)
{
    // For "a=[12];b" with markers "[" and "]" the text starts at 3 and ends at 5, giving "12" and
    // leaving ";b" in LastStr. An empty start marker means from the beginning, an empty end marker
    // to the end.
    qsizetype from = 0;
    if (!startMarker.isEmpty()) {
        const qsizetype at = text.indexOf(startMarker);
        if (at < 0) {
            // Without the start marker nothing is used up, so the whole text is left over; without
            // the end marker LastStr becomes empty.
            LastStr = text;
            return QString();
        }
        from = at + startMarker.size();
    }
    if (endMarker.isEmpty()) {
        LastStr.clear();
        return text.mid(from);
    }
    const qsizetype end = text.indexOf(endMarker, from);
    if (end < 0) {
        LastStr.clear();
        return QString();
    }
    // Written before the result is cut out, so LastStr must be a different string from text.
    LastStr = text.mid(end + endMarker.size());
    return text.mid(from, end - from);
}

bool THTTP::CrackUrl(const QString& url, QString& host, QString& path, int& port)
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != u"http" && scheme != u"https") || u.host().isEmpty()) return false;
    const QString h = u.host(QUrl::FullyEncoded);
    QString p = u.path(QUrl::FullyEncoded);
    if (p.isEmpty()) p = QStringLiteral("/");
    if (u.hasQuery()) p += QLatin1Char('?') + u.query(QUrl::FullyEncoded);
    if (h.size() > 255 || p.size() > 2047) return false;
    host = h;
    path = p;
    port = u.port(scheme == u"https" ? 443 : 80);
    return true;
}

QString THTTP::RequestUrl(const QString& address)
{
    QUrl u(address, QUrl::TolerantMode);
    if (u.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0 && u.port() == 443) {
        u.setScheme(QStringLiteral("https"));
        return u.toString(QUrl::FullyEncoded);
    }
    return address;
}

QByteArray THTTP::CodePageEnc(const QByteArray& bytes, TCodePage cp)
{
    // For UTF-8 the caller's bytes are in the ANSI code page. For cpBig5 they are GBK and the ANSI
    // code page is the other side. CodePageDec goes the opposite way, and other values leave the
    // bytes alone.
    switch (cp) {
    case cpUTF8: return FromAnsi(bytes).toUtf8();
    case cpBig5: return ToAnsi(FromGbk(bytes));
    default: return bytes;
    }
}

QByteArray THTTP::CodePageDec(const QByteArray& bytes, TCodePage cp)
{
    switch (cp) {
    case cpUTF8: return ToAnsi(QString::fromUtf8(bytes));
    case cpBig5: return ToGbk(FromAnsi(bytes));
    default: return bytes;
    }
}

QByteArray THTTP::URLEnc(const QByteArray& bytes, TCodePage cp)
{
    static const char kHex[] = "0123456789ABCDEF";
    // The code page comes first, because the escapes have to describe the bytes that are sent.
    // Everything but ASCII letters and digits is escaped, so a space becomes "%20" and "-" becomes
    // "%2D".
    const QByteArray enc = CodePageEnc(bytes, cp);
    QByteArray out;
    out.reserve(enc.size() * 3);
    for (char c : enc) {
        if (IsAlnum(c)) {
            out += c;
            continue;
        }
        // A plain char may be negative from 0x80 up and would then index in front of kHex.
        const auto b = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

QByteArray THTTP::URLDec(const QByteArray& bytes, TCodePage cp)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '+') {
            out += ' ';
            continue;
        }
        // An escape that is cut short or not hexadecimal, such as "%4" at the end or "%zz", is
        // copied as it stands. "%41" gives 4 * 16 + 1 = 65, "A". "%00" is dropped.
        if (c == '%' && i + 2 < bytes.size() && HexValue(bytes[i + 1]) >= 0 && HexValue(bytes[i + 2]) >= 0) {
            const int v = HexValue(bytes[i + 1]) * 16 + HexValue(bytes[i + 2]);
            if (v >= 1) out += char(v);
            i += 2;
            continue;
        }
        out += c;
    }
    // Decoded only once all escapes are undone, since one character may be spread over several of
    // them.
    return CodePageDec(out, cp);
}

TDateTime THTTP::InternetTimeToBjTime(const QString& text)
{
    const QByteArray t = text.trimmed().toLatin1();
    if (t.isEmpty()) return 0;
    const TCurlLib* curl = CurlLib();
    if (!curl) return 0;
    // 0 stands for no date throughout, as AddCookieSrc expects. "Thu, 01 Jan 1970 00:00:00 GMT"
    // reads as 0 seconds and comes back as 08:00 of that day; 480 of a day's 1440 minutes are the
    // eight hours.
    const time_t secs = curl->getdate(t.constData(), nullptr);
    if (secs == time_t(-1)) return 0;
    // A peer may name any year; one the date type cannot hold is no date
    // (0001-01-01 to 9999-12-31 in UTC+8).
    constexpr int64_t kFirst = -62135596800LL, kLast = 253402300799LL - 8 * 3600;
    if (int64_t(secs) < kFirst || int64_t(secs) > kLast) return 0;
    return DateTimeFromUnixMs(int64_t(secs) * 1000) + 480.0 / 1440.0;
}

bool THTTP::SameOrigin(const QString& a, const QString& b)
{
    const QUrl ua(a, QUrl::TolerantMode), ub(b, QUrl::TolerantMode);
    auto port = [](const QUrl& u) { return u.port(u.scheme().compare(u"https", Qt::CaseInsensitive) ? 80 : 443); };
    return ua.isValid() && ub.isValid() && !ua.host().isEmpty()
           && ua.scheme().compare(ub.scheme(), Qt::CaseInsensitive) == 0
           && ua.host().compare(ub.host(), Qt::CaseInsensitive) == 0 && port(ua) == port(ub);
}

QString THTTP::GetFullUrl(const QString& base, const QString& location)
{
    if (location.contains(QStringLiteral("://"))) return location;
    return QUrl(base, QUrl::TolerantMode).resolved(QUrl(location, QUrl::TolerantMode)).toString(QUrl::FullyEncoded);
}

TCodePage THTTP::DetectCodePage(const QString& contentType, const QByteArray& body)
{
    static const QByteArray kCharset = "charset=";
    auto named = [](const QByteArray& text, qsizetype after) {
        // Expects text already in lower case. Sixteen bytes hold an opening quote and the longest
        // name compared; names are matched by their start, so what follows does not matter.
        QByteArray rest = text.mid(after, 16);
        if (rest.startsWith('"') || rest.startsWith('\'')) rest.remove(0, 1);
        if (rest.startsWith("gbk") || rest.startsWith("gb2312") || rest.startsWith("gb18030")) return cpGBK;
        if (rest.startsWith("utf-8")) return cpUTF8;
        if (rest.startsWith("big5")) return cpBig5;
        return cpNone;
    };
    const QByteArray type = contentType.toLatin1().toLower();
    // A charset in the header settles it, even one not known here: that gives cpNone and the body
    // is not searched.
    if (const qsizetype at = type.indexOf(kCharset); at >= 0) return named(type, at + kCharset.size());
    const QByteArray text = body.toLower();
    for (qsizetype at = text.indexOf(kCharset); at >= 0; at = text.indexOf(kCharset, at + 1)) {
        // Only a charset whose nearest "<" before it opens a meta tag counts, as in <meta
        // charset="utf-8">. One in a script or plain text is passed over and the search goes on.
        const qsizetype open = text.lastIndexOf('<', at);
        if (open >= 0 && text.mid(open + 1, 4) == "meta") return named(text, at + kCharset.size());
    }
    return cpNone;
}
