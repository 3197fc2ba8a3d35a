#pragma once
// THTTP: a small synchronous HTTP client with its own cookie jar, its own
// redirect handling and code-page conversion of bodies; the two form body
// builders; XmlDecode. Requests never raise: a failure gives an empty body
// (or 0 bytes) and, when no answer arrived at all, an empty RawHeader.
//
// TLS is used when the scheme is https or the port is 443, and then the
// server's certificate and host name are verified. A Location header is
// followed only on a 3xx answer, at most NrAutoRedirect times per request,
// and only to the scheme, host and port the request was sent to; a redirect
// elsewhere ends the request as failed.
// Cookies go back only to the host that set them. DownloadUrlToFile
// (Download.h) fetches through this client, so these rules hold there too.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include "common/DateTime.h"
#include "common/TextUtil.h"

class QIODevice;

// How a body is converted; cpAuto decides from the answer.
enum TCodePage { cpNone, cpGBK, cpUTF8, cpBig5, cpAuto };

class TCookieMgr {
public:
    // One Set-Cookie text from host: sets its cookies, or removes them when
    // its expires date has passed.
    void AddCookieSrc(const QString& host, const QString& src);
    // One part of such a text: "name=value" sets the cookie of host (removes
    // it while an expired text is processed); attributes are ignored.
    void AddCookie(const QString& host, const QString& part);
    // The cookies of host as one header value: name=value joined by "; ".
    QString GetCookies(const QString& host) const;
    // Every cookie in the jar the same way, whatever its host.
    QString GetCookies() const;
    void Clear() { cookies_.clear(); }
    qsizetype Count() const { return cookies_.size(); }

private:
    struct TCookie {
        QString Host;
        QString Name;
        QString Value;
    };
    QList<TCookie> cookies_;
    bool deleting_ = false;
};

// name=value pairs of a form; values URL-encoded when put, unless told not to.
class TUrlEncodedData {
public:
    explicit TUrlEncodedData(TCodePage CodePage = cpNone, bool UrlEncoded = true)
        : codePage_(CodePage),
          urlEncoded_(UrlEncoded)
    {
    }
    // Sets the pair (replacing an earlier value of the name).
    void Put(const QString& name, const QString& value);
    void Put(const QString& name, qint64 value);
    // The pairs joined by "&" in the code page of the program, converted to
    // the form's code page when the values were not URL-encoded.
    QByteArray ToString() const;
    // The pairs joined by "&" in the code page of the program, values as put:
    // what a form post sends.
    QByteArray Joined() const;

    QStringList Data;

private:
    TCodePage codePage_;
    bool urlEncoded_;
};

// A multipart/form-data body, built part by part and finished once.
class TMultipartData {
public:
    static constexpr const char* Boundary = "---------------------------7da30d3390726";

    explicit TMultipartData(TCodePage CodePage = cpNone) : codePage_(CodePage) {}
    void Add(const QString& name, const QString& value);
    void Add(const QString& name, qint64 value);
    // A file part.
    void Add(const QString& name, const QString& fileName, const QString& contentType, const QByteArray& value);
    // Finishes the body (the closing boundary, when there is a part) and
    // returns it; adding after this is a programming error and throws
    // std::logic_error.
    QByteArray Data();
    static QString ContentType();

private:
    void Append(const QString& text);
    void CheckOpen() const;

    QByteArray body_;
    bool finished_ = false;
    TCodePage codePage_;
};

class THTTP {
public:
    static constexpr const char* DefaultUserAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    static constexpr int DefaultNrAutoRedirect = 8;

    // All requests go through the named proxy when AProxy is set (with the
    // user and password as proxy credentials); otherwise the environment's
    // proxy settings apply. An empty user agent takes the default. Throws
    // EQelError "InternetOpen Error!" when the client cannot be made.
    THTTP(const QString& AProxy = QString(), const QString& AUser = QString(), const QString& APass = QString(),
          const QString& UserAgent = QString());
    ~THTTP();
    THTTP(const THTTP&) = delete;
    THTTP& operator=(const THTTP&) = delete;

    // ---- Requests; each returns after the whole exchange ----------------------
    // The body converted by the code page; empty on any failure.
    QByteArray Get(const QString& address, TCodePage ResponseCodePage);
    // Into a newly created file (0 at once when it cannot be created); bytes written.
    qint64 Get(const QString& address, const QString& fileName);
    // Into the stream from its start, until a write fails; bytes written.
    qint64 Get(const QString& address, QIODevice& stream);
    QByteArray Post(const QString& address, const QByteArray& data, TCodePage ResponseCodePage);
    QByteArray Post(const QString& address, const void* data, qsizetype len, TCodePage ResponseCodePage);
    // With a content type for this request only.
    QByteArray Post(const QString& address, const QByteArray& data, const QString& contentType,
                    TCodePage ResponseCodePage);
    QByteArray Post(const QString& address, const void* data, qsizetype len, const QString& contentType,
                    TCodePage ResponseCodePage);
    // A form; redirects followed as `redirect` says, for this request only.
    QByteArray Post(const QString& address, const TUrlEncodedData& data, bool redirect, TCodePage ResponseCodePage);
    QByteArray Post(const QString& address, TMultipartData& data, bool redirect, TCodePage ResponseCodePage);

    // From another thread: the running request ends after the chunk it is
    // reading; the body so far is its result.
    void Abort() { stop_ = true; }
    // From another thread: this request and every later one end at once as
    // failed, with no body; for a client whose owner is going away.
    void Cancel()
    {
        cancelled_ = true;
        stop_ = true;
    }
    bool Cancelled() const { return cancelled_; }
    void ClearCookie() { cookies_.Clear(); }
    // Milliseconds: name resolution (added to the connect time), connect,
    // send and receive (the longest a transfer may stall). A value of 0 or
    // less keeps that time-out's default; time-outs are never unbounded.
    bool SetTimeouts(int nResolveTimeout, int nConnectTimeout, int nSendTimeout, int nReceiveTimeout);
    // Milliseconds a whole request (its redirects included) may take, so a
    // peer that trickles never holds the caller; 0 or less: no such bound.
    int RequestTimeout = 0;

    // ---- Properties -----------------------------------------------------------
    bool AliveKeep = false;
    bool AutoRedirect = true;
    // The redirects one request may follow.
    int NrAutoRedirect = DefaultNrAutoRedirect;
    // Extra request header lines, CR LF separated.
    QString CustomHander;
    QString Referer;
    void SetUserAgent(const QString& agent);
    // The jar as one header value (every host).
    QString Cookies() const { return cookies_.GetCookies(); }
    // Empties the jar and loads "name=value; ..." as cookies of host.
    void SetCookies(const QString& host, const QString& cookies);
    TCookieMgr& CookieMgr() { return cookies_; }
    // Every header line of the last answer (its status line first), CR LF
    // separated; empty when no answer arrived.
    const QString& RawHeader() const { return rawHeader_; }
    // The status of the last answer; 0 when none arrived.
    int StatusCode() const { return status_; }
    const QString& Location() const { return location_; }
    const QString& GMTDate() const { return gmtDate_; }
    // The Date header as a program-clock (UTC+8) date-time; 0 when missing.
    TDateTime BJDate() const { return InternetTimeToBjTime(gmtDate_); }
    qint64 GetSize() const { return totalSize_; }
    qint64 GetUseTime() const { return useTime_; }
    TCodePage CodePage() const { return codePage_; }
    // Why the last request failed; empty when it ran to its end.
    const QString& ErrorText() const { return errorText_; }

    // ---- Helpers ----------------------------------------------------------------
    // The text between the first start marker (the beginning when empty) and
    // the first end marker after it (the end when empty); empty when a marker
    // does not occur.
    static QString GetSubStr(const QString& text, const QString& startMarker, const QString& endMarker);
    // The same; LastStr gets the text after the end marker (the whole text
    // when the start marker does not occur).
    static QString GetSubStrEx(const QString& text, const QString& startMarker, const QString& endMarker,
                               QString& LastStr);
    // Host (at most 255 characters), path with query (at most 2047) and port
    // of an http or https address; false when it does not split.
    static bool CrackUrl(const QString& url, QString& host, QString& path, int& port);
    // Bytes of the program's code page into the code page, and back.
    static QByteArray CodePageEnc(const QByteArray& bytes, TCodePage cp);
    static QByteArray CodePageDec(const QByteArray& bytes, TCodePage cp);
    // 0-9, A-Z, a-z kept; every other byte of the encoded text as %XX.
    static QByteArray URLEnc(const QByteArray& bytes, TCodePage cp);
    // "+" as blank, %XX as its byte (%00 dropped), then decoded.
    static QByteArray URLDec(const QByteArray& bytes, TCodePage cp);
    // An HTTP date as a UTC+8 date-time; 0 when the text is not one.
    static TDateTime InternetTimeToBjTime(const QString& text);
    // A Location completed against the address it answered.
    static QString GetFullUrl(const QString& base, const QString& location);
    // Whether two addresses name the same scheme, host and port.
    static bool SameOrigin(const QString& a, const QString& b);
    // The address as it goes on the wire: https when the port is 443.
    static QString RequestUrl(const QString& address);
    // The charset an answer names (cpAuto): in its Content-Type, else in a
    // meta tag of the body.
    static TCodePage DetectCodePage(const QString& contentType, const QByteArray& body);
    // Certificates to trust instead of the system's (a PEM file); empty for
    // the system's. For sites and tests with their own authority.
    static void SetTrustFile(const QString& pemFile);

private:
    struct TExchange;
    friend struct THttpCallbacks;
    using TSink = std::function<bool(const char* data, size_t len)>;

    // One request with its redirects; the body goes to sink. True when the
    // last answer's body arrived whole (or the caller aborted it).
    bool Request(const QString& address, const QByteArray& method, const QByteArray* body, const QString& contentType,
                 bool redirect, qint64 limit, const TSink& sink);
    bool Hop(TExchange& x, const QString& url, const QByteArray& method, const QByteArray* body,
             const QString& contentType);
    // What every exchange of this client obeys: schemes, TLS checks, proxy,
    // time-outs, connection reuse; redirects are left to Request.
    void ApplyRules(void* handle, const QByteArray& wireUrl, bool sending) const;
    void ClearData();
    // A final answer's header is complete.
    void OnAnswer(TExchange& x);
    bool StopAsked() const { return stop_ || cancelled_; }
    QByteArray MemoryRequest(const QString& address, const QByteArray& method, const QByteArray* body,
                             const QString& contentType, bool redirect, TCodePage cp);

    void* curl_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cancelled_{false};
    QString proxy_, proxyUser_, proxyPass_;
    QByteArray userAgent_;
    TCookieMgr cookies_;
    QString rawHeader_, location_, gmtDate_, contentType_, errorText_;
    int status_ = 0;
    qint64 totalSize_ = 0;
    qint64 useTime_ = 0;
    TCodePage codePage_ = cpNone;
    int connectMs_, sendMs_, receiveMs_;
};
