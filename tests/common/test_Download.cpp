/*
 * Drives DownloadUrlToFile against small HTTP servers on the loopback address and checks its
 * result together with what is left on disk. One fixture runs a Python script as a child process
 * and starts from a target holding "previous", so a kept file can be told from a replaced one. The
 * other starts with no target and works with THttpPeer, whose transcript shows which requests
 * arrived. A refused or broken transfer is expected to return false, while a target in a folder
 * that does not exist raises EFileError.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include "common/TextUtil.h"
#include "tests/support/PeerProcess.h"
#include "common/net/Download.h"
#include "common/net/WinHttp.h"
#include "common/WenloIni.h"
#include "tests/support/HttpPeer.h"

namespace {
// A small HTTP peer: a whole body, an error page, a body cut short, a
// redirect, and an echo of the request headers the download sends.
const char kServer[] = R"PY(
import http.server, socketserver, sys
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def body(self, code, data, length=None):
        self.send_response(code)
        self.send_header("Content-Length", str(len(data) if length is None else length))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()
    def do_GET(self):
        if self.path == "/files/ok.zip":
            self.body(200, "body 內容".encode("big5"))
        elif self.path == "/files/empty":
            self.body(200, b"")
        elif self.path == "/files/missing":
            self.body(404, b"<html>not found</html>")
        elif self.path == "/files/short":
            self.body(200, b"0123456789", length=1000)
        elif self.path == "/files/moved":
            self.send_response(302)
            self.send_header("Location", "/files/ok.zip")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.path == "/files/echo":
            self.body(200, (self.headers.get("User-Agent", "") + "|" + self.headers.get("Cache-Control", "")).encode())
        else:
            self.body(500, b"")
class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
s = S(("127.0.0.1", 0), H)
print(s.server_address[1], flush=True)
s.serve_forever()
)PY";

// Gives a test its own server process, temporary folder and existing target. The base address can
// be built only after the server has reported its port, so the order of the steps in SetUp
// matters.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ASSERT macros return from SetUp on failure, and gtest then skips the test body, so
        // no test runs against a half-built fixture.
        ASSERT_TRUE(dir_.isValid());
        // A proxy set for the machine must not stand between us and our own peer.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        // Both spellings are set because programs differ in which one they read.
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        const QString script = dir_.filePath(QStringLiteral("server.py"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kServer);
        f.close();
        // The script binds to port 0, which lets the system pick a free port, and prints the
        // number once the socket is listening. Reading that line therefore serves both as the port
        // lookup and as the sign that connections will be accepted.
        server_.start(QStringLiteral("python3"), {script});
        ASSERT_TRUE(server_.waitForStarted(kPeerStartMs));
        ASSERT_TRUE(server_.waitForReadyRead(kPeerStartMs));
        const int port = server_.readLine().trimmed().toInt();
        // toInt gives 0 for text that is no number, so an error line in place of the port stops
        // the fixture here.
        ASSERT_GT(port, 0);
        base_ = QStringLiteral("http://127.0.0.1:%1").arg(port);
        out_ = QDir(dir_.filePath(QStringLiteral("out")));
        QDir().mkpath(out_.path());
        target_ = out_.filePath(QStringLiteral("WZIP.zip"));
        // The file object is closed and flushed when SetUp returns, so "previous" is on disk
        // before the test body starts.
        QFile old(target_);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous");
    }
    void TearDown() override
    {
        // The script serves forever and has to be killed. Waiting afterwards lets the process end
        // before the QProcess object is destroyed.
        server_.kill();
        server_.waitForFinished(3000);
    }
    // A file that cannot be opened yields "<missing>", which keeps an absent target distinct from
    // an empty one.
    QByteArray target() const
    {
        QFile f(target_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Nothing but the target may be left in its folder.
    QStringList leftovers() const { return out_.entryList(QDir::Files | QDir::Hidden); }

    // Members are destroyed in reverse order, so the folder is removed after the server process
    // object that ran the script from it.
    QTemporaryDir dir_;
    QProcess server_;
    QString base_;
    QDir out_;
    QString target_;
};
} // namespace

TEST_F(DownloadTest, WholeBodyReplacesTheFile)
{
    EXPECT_TRUE(DownloadUrlToFile(base_, QStringLiteral("/files/ok.zip"), target_));
    // The expected bytes are the Big5 form of the two Chinese characters, two bytes each.
    // Comparing raw bytes proves that the download does not convert the text.
    EXPECT_EQ(target(), QByteArray("body \xA4\xBA\xAE\x65"));
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("WZIP.zip")});
    // An empty body with status 200 counts as success and must leave an empty file, not the nine
    // bytes of the download before it.
    EXPECT_TRUE(DownloadUrlToFile(base_, QStringLiteral("/files/empty"), target_));
    EXPECT_EQ(target(), QByteArray());
}

TEST_F(DownloadTest, RedirectIsFollowed)
{
    EXPECT_TRUE(DownloadUrlToFile(base_, QStringLiteral("/files/moved"), target_));
    EXPECT_EQ(target(), QByteArray("body \xA4\xBA\xAE\x65"));
}

TEST_F(DownloadTest, SendsAgentAndBypassesCaches)
{
    ASSERT_TRUE(DownloadUrlToFile(base_, QStringLiteral("/files/echo"), target_));
    // The server answers with the User-Agent and Cache-Control values joined by a bar, so one
    // comparison covers both headers.
    EXPECT_EQ(target(), QByteArray("test_common|no-cache"));
}

TEST_F(DownloadTest, FailuresLeaveTheFileAlone)
{
    // Listening and closing again yields a port number that was free a moment ago, so a connection
    // to it is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();

    // A local file is no download source, however readable.
    const QString local = dir_.filePath(QStringLiteral("local.zip"));
    QFile localFile(local);
    ASSERT_TRUE(localFile.open(QIODevice::WriteOnly));
    localFile.write("local body");
    localFile.close();

    struct Row {
        QString base;
        QString path;
    };
    const Row rows[] = {
        {base_, QStringLiteral("/files/missing")}, // an error page is no file
        {base_, QStringLiteral("/files/short")},   // the body stops before its announced length
        {refused, QStringLiteral("/files/ok.zip")},
        {QStringLiteral("file://"), local},
    };
    // The rows share one target without resetting it. That works because every row must leave
    // "previous" in place, and the folder listing also catches a partial file left beside it.
    for (const Row& r : rows) {
        EXPECT_FALSE(DownloadUrlToFile(r.base, r.path, target_)) << r.path.toStdString();
        EXPECT_EQ(target(), QByteArray("previous")) << r.path.toStdString();
        EXPECT_EQ(leftovers(), QStringList{QStringLiteral("WZIP.zip")}) << r.path.toStdString();
    }
}

TEST_F(DownloadTest, UnwritableTargetRaises)
{
    // The URL is a good one, so the exception can come only from the target side. Network failures
    // return false instead, and callers have to handle both.
    const QString nowhere = dir_.filePath(QStringLiteral("no/such/folder/x.zip"));
    EXPECT_THROW(DownloadUrlToFile(base_, QStringLiteral("/files/ok.zip"), nowhere), EFileError);
}

// ---- The download goes by THTTP's rules ----------------------------------------

namespace {
// A folder the peer serves under /qel/, holding a.zip, and one for the target.
class DownloadRules : public ::testing::Test {
protected:
    // The target is not created here, so "<missing>" is the starting state. The source file is
    // closed when SetUp returns, which puts its bytes on disk before a peer serves them.
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(out_.isValid());
        QFile f(root_.filePath(QStringLiteral("a.zip")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("archive");
        target_ = out_.filePath(QStringLiteral("a.zip"));
    }
    // What the download left: the file's bytes, or "<missing>".
    QByteArray Target() const
    {
        QFile f(target_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Source and target are both named a.zip, so they need separate folders to keep a download
    // from landing on the file being served.
    QTemporaryDir root_;
    QTemporaryDir out_;
    QString target_;
};

// path, reached through `hops` redirects in a row.
QString Redirected(const QString& path, int hops)
{
    // Wraps from the inside out and encodes the whole address again at each step. Two hops to
    // /qel/a.zip give /redirect?to=%2Fredirect%3Fto%3D%252Fqel%252Fa.zip, and the peer peels off
    // one layer per request.
    QString to = path;
    for (int i = 0; i < hops; ++i)
        to = QStringLiteral("/redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding(to));
    return to;
}
} // namespace

TEST_F(DownloadRules, RedirectsAndAddressesAsTHttpTakesThem)
{
    THttpPeer peer(root_.path());
    ASSERT_TRUE(peer.Started());
    struct Row {
        const char* what;
        QString path;
        bool fetched;
    };
    // The first two rows sit on both sides of the redirect limit, taken from THTTP's constant so
    // that they follow it if it changes. The over-long path must stay last, because the transcript
    // check after the loop sees only the final row.
    const Row rows[] = {
        {"as many redirects as THTTP follows", Redirected(QStringLiteral("/qel/a.zip"), THTTP::DefaultNrAutoRedirect),
         true},
        {"one redirect more", Redirected(QStringLiteral("/qel/a.zip"), THTTP::DefaultNrAutoRedirect + 1), false},
        {"a path longer than THTTP takes", QStringLiteral("/qel/") + QString(2100, u'x') + QStringLiteral("/a.zip"),
         false},
    };
    for (const Row& r : rows) {
        // Without this, the archive fetched by an earlier row would still be there when a later
        // row expects no file.
        QFile::remove(target_);
        peer.ClearTranscript();
        EXPECT_EQ(DownloadUrlToFile(peer.Url(QString()), r.path, target_), r.fetched) << r.what;
        EXPECT_EQ(Target(), r.fetched ? QByteArray("archive") : QByteArray("<missing>")) << r.what;
    }
    EXPECT_TRUE(peer.Transcript().isEmpty()) << "an address THTTP refuses never goes out";
}

TEST_F(DownloadRules, HttpsIsVerifiedAgainstTheTrustedAuthorityAndTheHostName)
{
    const TTestAuthority ca;
    ASSERT_TRUE(ca.Ok());
    THttpPeer peer(root_.path(), ca.Cert(), ca.Key());
    ASSERT_TRUE(peer.Started());
    struct Row {
        const char* what;
        QString trust;
        const char* host;
        bool fetched;
    };
    // Neighbouring rows differ in one thing. The first two change only the trust file, the last
    // two only the host name, so a wrong result points at the authority check or at the name
    // check.
    const Row rows[] = {
        {"an authority nobody trusts", QString(), "localhost", false},
        {"the authority THTTP is told to trust", ca.Ca(), "localhost", true},
        {"a name the certificate lacks", ca.Ca(), "127.0.0.1", false},
    };
    for (const Row& r : rows) {
        QFile::remove(target_);
        THTTP::SetTrustFile(r.trust);
        EXPECT_EQ(DownloadUrlToFile(peer.Url(QString(), QLatin1String(r.host), QStringLiteral("https")),
                                    QStringLiteral("/qel/a.zip"), target_),
                  r.fetched)
            << r.what;
        EXPECT_EQ(Target(), r.fetched ? QByteArray("archive") : QByteArray("<missing>")) << r.what;
    }
    // The trust file is a static setting that outlives this test, so it is put back to keep later
    // tests from using the temporary authority.
    THTTP::SetTrustFile(QString());
}

TEST_F(DownloadTest, ABodyPastItsBoundIsRefusedAndTheFileKept)
{
    // A body that would go on for 100 GB, with a bound of 1 MB for the test.
    THttpPeer peer;
    ASSERT_TRUE(peer.Started());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(peer.Port());
    // The bound is 1 << 20, or 1048576 bytes. The refusal must come without replacing the old file
    // or leaving a partial one next to it.
    EXPECT_FALSE(DownloadUrlToFile(base, QStringLiteral("/big?n=100000000000"), target_, qint64(1) << 20));
    EXPECT_EQ(target(), QByteArray("previous"));
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("WZIP.zip")});
    // At the bound it is a body like any other.
    EXPECT_TRUE(DownloadUrlToFile(base, QStringLiteral("/big?n=1048576"), target_, qint64(1) << 20));
    // The bound is inclusive: exactly 1048576 bytes are accepted and do replace "previous".
    EXPECT_EQ(target().size(), 1 << 20);
}

namespace {
// A listener on 127.0.0.1:443 that keeps the first bytes a client sends:
// a TLS handshake starts with 0x16, plain HTTP with a method name.
class TPort443 {
public:
    TPort443()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Each row of the test opens a new listener on the same port. Address reuse lets the
        // second one bind even if a connection of the first still lingers.
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(443);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The checks short-circuit, so a failed step skips the rest and leaves bound_ false. Ports
        // below 1024 often need extra rights, so the caller has to ask Bound() before using the
        // listener.
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0;
        if (bound_) thread_ = std::thread([this] { Serve(); });
    }
    ~TPort443()
    {
        // The order matters. Shutting the socket down wakes a thread still blocked in accept,
        // which is the case when no client ever came; joining first would hang, and closing first
        // could free the descriptor while the thread still uses it.
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool Bound() const { return bound_; }
    // What the first client sent, once it sent something or went.
    QByteArray First()
    {
        // The predicate covers a client that was served before this call. After 60 seconds without
        // one the result is an empty array, so a missing connection fails the test rather than
        // blocking it.
        std::unique_lock l(m_);
        cv_.wait_for(l, std::chrono::seconds(60), [this] { return done_; });
        return first_;
    }

private:
    // Runs on thread_ and handles a single client. A failed accept, as after the shutdown in the
    // destructor, still sets done_ with empty bytes.
    void Serve()
    {
        const int c = ::accept(fd_, nullptr, nullptr);
        QByteArray got;
        if (c >= 0) {
            char buf[16];
            // One read of up to 16 bytes is enough, since the test looks only at the first byte.
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n > 0) got = QByteArray(buf, n);
            ::close(c); // no answer: the download fails either way
        }
        std::lock_guard l(m_);
        first_ = got;
        done_ = true;
        cv_.notify_all();
    }
    int fd_ = -1;
    bool bound_ = false;
    // The thread is started in the constructor body, when the mutex, condition variable and
    // results declared below it already exist.
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    QByteArray first_;
};
} // namespace

TEST_F(DownloadRules, ARedirectIsFollowedOnlyOnTheHostAndSchemeAskedOf)
{
    THttpPeer first(root_.path()), second(root_.path());
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(second.Started());
    // The second peer serves the same file, so a redirect that was wrongly followed would succeed
    // and show up in the result, the target and the peer's transcript.
    const QString elsewhere = second.Url(QStringLiteral("/qel/a.zip"), QStringLiteral("localhost"));
    struct Row {
        const char* what;
        QString to;
        bool fetched;
    } rows[] = {
        {"another host", elsewhere, false},
        {"another port of the same address", second.Url(QStringLiteral("/qel/a.zip")), false},
        {"a local file", QStringLiteral("file://") + root_.filePath(QStringLiteral("a.zip")), false},
        {"another scheme", QStringLiteral("ftp://127.0.0.1/a.zip"), false},
    };
    for (const Row& r : rows) {
        QFile::remove(target_);
        second.ClearTranscript();
        // Encoding keeps the slashes, colon and port of the new address inside the one query
        // value.
        const QString path = QStringLiteral("/redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding(r.to));
        EXPECT_EQ(DownloadUrlToFile(first.Url(QString()), path, target_), r.fetched) << r.what;
        EXPECT_EQ(Target(), r.fetched ? QByteArray("archive") : QByteArray("<missing>")) << r.what;
        // Returning false is not enough; no request may have reached the second peer at all.
        EXPECT_EQ(second.Paths().size(), r.fetched ? 1 : 0) << r.what;
    }
    // On the host asked of, a redirect is followed.
    QFile::remove(target_);
    // This redirect names a path without scheme or host, so it stays on the first peer.
    const QString near = QStringLiteral("/redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding("/qel/a.zip"));
    EXPECT_TRUE(DownloadUrlToFile(first.Url(QString()), near, target_));
    EXPECT_EQ(Target(), QByteArray("archive"));
}

TEST_F(DownloadRules, PlainHttpToPort443GoesAsTlsAndARedirectThereIsNotFollowed)
{
    THttpPeer peer(root_.path());
    ASSERT_TRUE(peer.Started());
    struct Row {
        const char* what;
        bool redirected;
    } rows[] = {{"asked directly", false}, {"after a redirect", true}};
    for (const Row& r : rows) {
        // The listener takes one client, so each row needs a fresh one. Its destructor frees the
        // port before the next row binds it.
        TPort443 port;
        if (!port.Bound()) GTEST_SKIP() << "port 443 cannot be taken here";
        const QString to = QStringLiteral("http://127.0.0.1:443/qel/a.zip");
        const bool ok =
            r.redirected
                ? DownloadUrlToFile(peer.Url(QString()),
                                    QStringLiteral("/redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding(to)),
                                    target_)
                : DownloadUrlToFile(QStringLiteral("http://127.0.0.1:443"), QStringLiteral("/qel/a.zip"), target_);
        EXPECT_FALSE(ok) << r.what;
        // A redirect to another port is not followed at all (the request
        // fails before anything is sent there).
        if (r.redirected) continue;
        const QByteArray first = port.First();
        ASSERT_FALSE(first.isEmpty()) << r.what;
        // The first byte tells the protocols apart: 0x16 opens a TLS handshake, while a plain GET
        // would begin with 0x47. The check above keeps at(0) from reading an empty array.
        EXPECT_EQ(uchar(first.at(0)), 0x16) << r.what << ": " << first.toStdString();
    }
}
