// THTTP against the scripted peer on 127.0.0.1, and its helpers.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "tests/support/HttpPeer.h"
#include "common/net/WinHttp.h"

namespace {

// Big5 and GBK bytes of 測試中文 (the Traditional characters in both).
const QByteArray kBig5 = QByteArray::fromHex("b4fab8d5a4a4a4e5");
// Both encodings use two bytes per character here, so left(2) is 測 and left(4) is 測試 wherever the
// tests cut these constants.
const QByteArray kGbk = QByteArray::fromHex("9c79d487d6d0cec4");

// A body that is not JSON gives an empty object, so every field read from it is empty. The
// redirect tests rely on this when they compare the path of an answer that may be empty or plain
// text.
QJsonObject Echo(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

// The value of a request header the peer saw; "<none>" when it was not sent.
QString HeaderOf(const QJsonObject& request, const QString& name)
{
    // Headers come as an array of name and value pairs. The first one whose name matches in any
    // case wins, as HTTP header names are case-insensitive.
    for (const QJsonValue& h : request.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray pair = h.toArray();
        if (pair.at(0).toString().compare(name, Qt::CaseInsensitive) == 0) return pair.at(1).toString();
    }
    return QStringLiteral("<none>");
}

class WinHttpTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each gets its own peer and an empty
    // transcript. A fatal failure here skips the test body, which could not do anything useful
    // without a peer.
    void SetUp() override { ASSERT_TRUE(peer_.Started()); }
    THttpPeer peer_;
};

} // namespace

TEST_F(WinHttpTest, CookiesGoBackOnlyToTheHostThatSetThem)
{
    THTTP http;
    // Attributes are no cookies; an attribute-like name is ignored too.
    http.Get(peer_.Url("/cookie?set=a=1;%20Path=/&set=b=2&set=versionx=3"), cpNone);
    // Path is dropped as an attribute, and versionx because its name begins like one. That leaves
    // the two real cookies in the order they arrived.
    EXPECT_EQ(http.Cookies(), QStringLiteral("a=1; b=2"));
    EXPECT_EQ(HeaderOf(Echo(http.Get(peer_.Url("/echo"), cpNone)), "Cookie"), QStringLiteral("a=1; b=2"));

    // The same peer by another name is another host.
    EXPECT_EQ(HeaderOf(Echo(http.Get(peer_.Url("/echo", "localhost"), cpNone)), "Cookie"), QString());
    // Nor does a redirect take them there: it is not followed at all.
    const QString toOther = QUrl::toPercentEncoding(peer_.Url("/echo", "localhost"));
    // The peer has already served /echo above. Without clearing the transcript, the check that the
    // redirect was not followed would find those earlier requests.
    peer_.ClearTranscript();
    EXPECT_EQ(http.Get(peer_.Url("/redirect?to=" + toOther), cpNone), QByteArray());
    EXPECT_FALSE(peer_.Paths().contains(QStringLiteral("GET /echo")));

    // An expired Set-Cookie removes the cookie; a date that does not read sets it.
    http.Get(peer_.Url("/cookie?set=a=x;%20expires=Thu,%2001%20Jan%201970%2000:00:00%20GMT"
                       "&set=c=3;%20expires=someday%20GMT"),
             cpNone);
    // The 1970 date removes a, b is untouched, and c is set because "someday GMT" cannot be read
    // and so counts as no expiry.
    EXPECT_EQ(HeaderOf(Echo(http.Get(peer_.Url("/echo"), cpNone)), "Cookie"), QStringLiteral("b=2; c=3"));

    http.SetCookies(QStringLiteral("localhost"), QStringLiteral("s=9; t=8"));
    EXPECT_EQ(HeaderOf(Echo(http.Get(peer_.Url("/echo"), cpNone)), "Cookie"), QString()) << "the jar was emptied";
    EXPECT_EQ(HeaderOf(Echo(http.Get(peer_.Url("/echo", "localhost"), cpNone)), "Cookie"), QStringLiteral("s=9; t=8"));
}

TEST_F(WinHttpTest, ALocationIsFollowedOnlyOnARedirectAnswer)
{
    THTTP http;
    EXPECT_EQ(http.Get(peer_.Url("/located?to=/echo"), cpNone), QByteArray("stay here"));
    // The target stays readable through Location() even when it is not acted on, so a caller can
    // decide for itself.
    EXPECT_EQ(http.Location(), QStringLiteral("/echo"));
    EXPECT_EQ(peer_.Paths(), QStringList{"GET /located?to=/echo"});

    peer_.ClearTranscript();
    const QJsonObject echo = Echo(http.Get(peer_.Url("/redirect?code=301&to=/echo"), cpNone));
    EXPECT_EQ(echo.value("path").toString(), QStringLiteral("/echo"));
    EXPECT_TRUE(http.RawHeader().startsWith("HTTP/1.1 200")) << "the header is the last answer's";

    // With following off the redirect answer is the result.
    http.AutoRedirect = false;
    EXPECT_EQ(http.Get(peer_.Url("/redirect?to=/echo"), cpNone), QByteArray("moved"));
    EXPECT_EQ(http.Location(), QStringLiteral("/echo"));
}

TEST_F(WinHttpTest, ARedirectIsFollowedOnlyOnTheHostItWasAskedOf)
{
    struct Case {
        const char* name;
        QString to;
        bool followed;
    };
    // Supplies the port the peer really listens on. The other-port case takes port 1, or 2 if the
    // peer itself has 1, so it differs from the peer's port in any run.
    const QUrl self(peer_.Url("/"));
    const Case cases[] = {
        {"a path on the same host", QStringLiteral("/echo"), true},
        {"the same host in full", peer_.Url("/echo"), true},
        {"the same host by another name", peer_.Url("/echo", "localhost"), false},
        {"another port", QStringLiteral("http://127.0.0.1:%1/echo").arg(self.port() == 1 ? 2 : 1), false},
        {"another scheme", QStringLiteral("https://127.0.0.1:%1/echo").arg(self.port()), false},
        {"a file", QStringLiteral("file:///etc/passwd"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each case, so the error text checked below cannot come from an earlier
        // one.
        THTTP http;
        peer_.ClearTranscript();
        // The target is percent-encoded because it travels as a query value. Its own reserved
        // characters must reach the peer intact and not be read as part of the outer address.
        const QByteArray body = http.Get(peer_.Url("/redirect?to=" + QUrl::toPercentEncoding(c.to)), cpNone);
        EXPECT_EQ(Echo(body).value("path").toString() == QStringLiteral("/echo"), c.followed) << body.constData();
        // A followed redirect makes two requests, the redirect itself and /echo. A refused one
        // must stop after the first, which shows that the target was not contacted and its answer
        // merely discarded.
        EXPECT_EQ(peer_.Paths().size(), c.followed ? 2 : 1) << peer_.Paths().join(", ").toStdString();
        EXPECT_EQ(http.ErrorText().startsWith(QStringLiteral("redirect to another host refused")), !c.followed)
            << http.ErrorText().toStdString();
    }
}

TEST_F(WinHttpTest, APostRedirectedGoesOnAsAGetWithoutBody)
{
    THTTP http;
    const QJsonObject echo = Echo(http.Post(peer_.Url("/redirect?code=302&to=/echo"), QByteArray("x=1&y=2"), cpNone));
    EXPECT_EQ(echo.value("method").toString(), QStringLiteral("GET"));
    EXPECT_EQ(echo.value("body").toString(), QString());
    // The content type has to go along with the body, since it would describe something that is no
    // longer sent.
    EXPECT_EQ(HeaderOf(echo, "Content-Type"), QStringLiteral("<none>"));
    const QList<QJsonObject> asked = peer_.Transcript();
    // Fatal on purpose: the lines below index the list and would read past its end if a request
    // were missing.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].value("method").toString(), QStringLiteral("POST"));
    EXPECT_EQ(asked[0].value("body").toString(), QStringLiteral("x=1&y=2"));
    EXPECT_EQ(HeaderOf(asked[0], "Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));

    // A form post follows redirects only when asked to, whatever AutoRedirect says.
    TUrlEncodedData form;
    form.Put("a", "1");
    // The third argument decides here. AutoRedirect still has its default, which follows
    // redirects, and false overrides it; afterwards AutoRedirect is off and true overrides that.
    EXPECT_EQ(http.Post(peer_.Url("/redirect?to=/echo"), form, false, cpNone), QByteArray("moved"));
    http.AutoRedirect = false;
    EXPECT_EQ(Echo(http.Post(peer_.Url("/redirect?to=/echo"), form, true, cpNone)).value("path").toString(),
              QStringLiteral("/echo"));
}

TEST_F(WinHttpTest, EachRequestHasItsOwnRedirectBudget)
{
    THTTP http;
    http.NrAutoRedirect = 2;
    // Three redirects in a row: the third answer is where this request stops.
    const QString chain =
        "/redirect?to=" + QUrl::toPercentEncoding("/redirect?to=" + QUrl::toPercentEncoding("/redirect?to=/echo"));
    // The chain is encoded once more per level, so each hop peels off one layer. Two redirects are
    // followed and the third answer, with /echo as its target, is returned as it stands because
    // the budget of 2 is spent.
    EXPECT_EQ(http.Get(peer_.Url(chain), cpNone), QByteArray("moved"));
    EXPECT_EQ(http.Location(), QStringLiteral("/echo"));
    // Two more requests of two redirects each still follow them all.
    const QString two = "/redirect?to=" + QUrl::toPercentEncoding("/redirect?to=/echo");
    // If the budget ran across requests, it would be used up by now and both rounds would end in
    // "moved".
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Echo(http.Get(peer_.Url(two), cpNone)).value("path").toString(), QStringLiteral("/echo")) << i;
}

TEST_F(WinHttpTest, NoAnswerGivesAnEmptyBodyAndHeaderWithoutRaising)
{
    const QString refused = QStringLiteral("http://127.0.0.1:%1/echo").arg(RefusedPort());
    THTTP http;
    EXPECT_EQ(http.Get(refused, cpNone), QByteArray());
    // The raw header belongs to the latest request. Empty here means that no answer came, which is
    // how a caller tells this from an answer with an empty body.
    EXPECT_EQ(http.RawHeader(), QString());
    EXPECT_FALSE(http.ErrorText().isEmpty());
    EXPECT_EQ(http.Post(refused, QByteArray("a=1"), cpNone), QByteArray());
    EXPECT_EQ(http.RawHeader(), QString());

    QTemporaryDir dir;
    // This overload writes to a file and returns a size, so failure shows as 0 and not as an empty
    // body. The same holds below when the folder does not exist.
    EXPECT_EQ(http.Get(refused, dir.filePath("out.bin")), 0);
    EXPECT_EQ(http.Get(QStringLiteral("no address at all"), cpNone), QByteArray());
    EXPECT_EQ(http.Get(peer_.Url("/echo"), dir.filePath("no/such/folder/out.bin")), 0) << "a file it cannot make";

    // An error status is an answer: its body and header come back.
    EXPECT_EQ(http.Get(peer_.Url("/status?code=500"), cpNone), QByteArray("status 500"));
    EXPECT_TRUE(http.RawHeader().startsWith("HTTP/1.1 500"));
    // The client has just been through several failures, so an empty error text also shows that
    // each request starts by clearing the last error.
    EXPECT_TRUE(http.ErrorText().isEmpty());
}

// The status is the three digits of the status line, or none: a peer's
// "HTTP/.1 1302" gave 1302.
TEST(WinHttpStatus, TheStatusIsThreeDigitsOrNone)
{
    struct TCase {
        const char* line;
        int status;
    };
    // In the second line the first three digits after the space are 130, followed by another
    // digit. The whole number is rejected, not cut to three digits, and no status is reported as
    // 0.
    const TCase kCases[] = {{"HTTP/1.1 302 Found", 302}, {"HTTP/.1 1302 Found", 0}};
    // A proxy set for the machine must not stand between us and the peer.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    // Both spellings are set because programs differ in which one they read. The last argument
    // overwrites an existing value, and the setting stays for the rest of the process.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.line);
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zero-initialising leaves the port at 0, which asks the system for a free one.
        // getsockname below writes the chosen port back into the same structure, and the address
        // of the request is built from it.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // Listening starts before the thread does, so a connection that arrives ahead of accept
        // waits in the queue and is not refused.
        ASSERT_EQ(listen(fd, 1), 0);
        ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
        // Answers one request with the line and an empty body, then closes.
        std::thread peer([fd, line = std::string(c.line)] {
            const int s = accept(fd, nullptr, nullptr);
            if (s < 0) return;
            std::string request;
            char buf[4096];
            // The blank line ends the request header. One recv may deliver only part of it, so the
            // pieces are collected until the marker shows up or the client goes away.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(s, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, size_t(n));
            }
            const std::string answer = line + "\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n";
            // MSG_NOSIGNAL turns a connection already closed by the client into an error return.
            // Without it SIGPIPE would end the whole test program.
            send(s, answer.data(), answer.size(), MSG_NOSIGNAL);
            // Ends the answer but keeps reading until the client closes. Closing a socket with
            // unread input can reset the connection and lose the answer on its way.
            shutdown(s, SHUT_WR);
            while (recv(s, buf, sizeof buf, 0) > 0) {
            }
            close(s);
        });
        THTTP http;
        // The answer carries a Location header and the peer accepts one connection. Following it
        // would ask a peer that has already finished.
        http.AutoRedirect = false;
        http.RequestTimeout = 30000;
        http.Get(QStringLiteral("http://127.0.0.1:%1/a").arg(ntohs(a.sin_port)), cpNone);
        // The thread uses fd, so it must be done before the socket is closed. It must also be
        // joined before c leaves scope, since destroying a running std::thread ends the process.
        peer.join();
        close(fd);
        EXPECT_EQ(http.StatusCode(), c.status);
    }
}

TEST_F(WinHttpTest, BodiesAreConvertedAsTheCodePageSays)
{
    THTTP http;
    // An empty body in a row means that it is not compared. The last field is the code page the
    // client reports afterwards: the one asked for, or under cpAuto the one it found, with cpNone
    // if the answer names none.
    struct Case {
        const char* path;
        TCodePage asked;
        QByteArray body;
        TCodePage used;
    } cases[] = {
        {"/big5", cpNone, kBig5, cpNone},
        {"/big5", cpBig5, kGbk, cpBig5},             // code page 950 to 936
        {"/big5", cpAuto, kGbk, cpBig5},             // named by the Content-Type
        {"/big5meta", cpAuto, QByteArray(), cpBig5}, // named by the meta tag
        {"/utf8", cpAuto, kBig5.left(4), cpUTF8},    // UTF-8 to the program's code page
        {"/echo", cpAuto, QByteArray(), cpNone},
    };
    for (const Case& c : cases) {
        const QByteArray body = http.Get(peer_.Url(c.path), c.asked);
        if (!c.body.isEmpty()) {
            EXPECT_EQ(body.toHex(), c.body.toHex()) << c.path << ' ' << c.asked;
        }
        EXPECT_EQ(http.CodePage(), c.used) << c.path << ' ' << c.asked;
    }
    // The meta page has markup around its text, so it is only searched for the first two
    // characters in GBK.
    EXPECT_TRUE(http.Get(peer_.Url("/big5meta"), cpAuto).contains(kGbk.left(4)));
}

TEST_F(WinHttpTest, ABodyWithAZeroByteComesWhole)
{
    THTTP http;
    // The length is given because a char literal alone would end at the zero byte, and abc would
    // then pass for the whole body.
    EXPECT_EQ(http.Get(peer_.Url("/zero"), cpNone), QByteArray("abc\0def", 7));
    EXPECT_EQ(http.GetSize(), 7);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // Leaves the stream position at the end, behind text longer than the answer. Only the first
    // seven bytes are compared below, so nothing is claimed about what remains after them.
    stream.write("old content that is longer");
    EXPECT_EQ(http.Get(peer_.Url("/zero"), stream), 7);
    EXPECT_EQ(stream.data().left(7), QByteArray("abc\0def", 7)) << "written from the stream's start";
}

TEST_F(WinHttpTest, AnAnswerBeyondTheBoundIsRefused)
{
    THTTP http;
    // 64 shifted left by 20 is 67108864 bytes. The bound is inclusive: exactly that many arrive,
    // and one more gives an empty body and an error text, not a cut one.
    constexpr qint64 kBound = qint64(64) << 20; // what a body in memory may be
    EXPECT_EQ(http.Get(peer_.Url(QStringLiteral("/big?n=%1").arg(kBound)), cpNone).size(), kBound);
    EXPECT_EQ(http.Get(peer_.Url(QStringLiteral("/big?n=%1").arg(kBound + 1)), cpNone), QByteArray());
    EXPECT_FALSE(http.ErrorText().isEmpty());
}

TEST_F(WinHttpTest, AbortFromAnotherThreadEndsTheRead)
{
    THTTP http;
    // The peer sends its first chunk at once, then goes silent for 20 seconds.
    std::thread stopper([&] {
        // Half a second leaves time for the first chunk to arrive, as the check on the body
        // expects it. An abort before that would have nothing to return.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        http.Abort();
    });
    const QByteArray body = http.Get(peer_.Url("/slow"), cpNone);
    stopper.join();
    // An abort keeps what was read, unlike a time-out, which gives an empty body in the two tests
    // that follow.
    EXPECT_EQ(body, QByteArray("first")) << "the body so far";
    EXPECT_FALSE(http.RawHeader().isEmpty());
    // The peer stays silent for 20 seconds, so anything under 15 shows that the abort ended the
    // read. The wide margin is for slow machines.
    EXPECT_LT(http.GetUseTime(), 15000) << "ended by the abort, not by the peer";
}

TEST_F(WinHttpTest, AStalledAnswerEndsAtTheReceiveTimeOut)
{
    THTTP http;
    // Only the last of the four values, the receive time-out in milliseconds, is set to something
    // other than 0. At one second it fires well inside the peer's 20 seconds of silence.
    ASSERT_TRUE(http.SetTimeouts(0, 0, 0, 1000));
    EXPECT_EQ(http.Get(peer_.Url("/slow"), cpNone), QByteArray()) << "a body cut short is a failure";
    EXPECT_FALSE(http.RawHeader().isEmpty()) << "an answer did arrive";
    EXPECT_FALSE(http.ErrorText().isEmpty());
}

TEST_F(WinHttpTest, AnAnswerThatNeverStallsEndsAtTheRequestDeadline)
{
    THTTP http;
    // Limits the request as a whole to two seconds, whereas a receive time-out starts again with
    // every byte that arrives.
    http.RequestTimeout = 2000;
    // A byte every 200 ms for a minute: the stall time-out never fires.
    EXPECT_EQ(http.Get(peer_.Url("/drip"), cpNone), QByteArray()) << "a body cut short is a failure";
    EXPECT_FALSE(http.RawHeader().isEmpty()) << "an answer did arrive";
    EXPECT_FALSE(http.ErrorText().isEmpty());
    EXPECT_LT(http.GetUseTime(), 40000) << "ended by the deadline, not by the peer";
}

TEST_F(WinHttpTest, SendsItsStandardAndCustomHeaders)
{
    THTTP http;
    QJsonObject echo = Echo(http.Get(peer_.Url("/echo"), cpNone));
    EXPECT_EQ(HeaderOf(echo, "User-Agent"), QString::fromLatin1(THTTP::DefaultUserAgent));
    EXPECT_EQ(HeaderOf(echo, "Accept"), QStringLiteral("*/*"));
    EXPECT_EQ(HeaderOf(echo, "Accept-Language"), QStringLiteral("zh-cn"));
    EXPECT_EQ(HeaderOf(echo, "Cache-Control"), QStringLiteral("no-cache"));

    // Lines are separated by CR LF, and the last one needs no line end of its own. Accept is also
    // one of the standard headers, so it tests replacement while X-Qel tests addition.
    http.CustomHander = QStringLiteral("Accept: text/html\r\nX-Qel: 1"); // no line end after the last
    http.Referer = QStringLiteral("http://qel/");
    http.SetUserAgent(QStringLiteral("QEL-test"));
    echo = Echo(http.Post(peer_.Url("/echo"), QByteArray("{}"), QStringLiteral("application/json"), cpNone));
    EXPECT_EQ(HeaderOf(echo, "Accept"), QStringLiteral("text/html")) << "a custom line replaces its namesake";
    EXPECT_EQ(HeaderOf(echo, "X-Qel"), QStringLiteral("1"));
    EXPECT_EQ(HeaderOf(echo, "Referer"), QStringLiteral("http://qel/"));
    EXPECT_EQ(HeaderOf(echo, "User-Agent"), QStringLiteral("QEL-test"));
    EXPECT_EQ(HeaderOf(echo, "Content-Type"), QStringLiteral("application/json"));
    // The content type was for that request only.
    echo = Echo(http.Post(peer_.Url("/echo"), "a=1", 3, cpNone));
    // This overload takes a pointer and a length and no content type. The form default is back, so
    // the JSON type of the previous call was not stored in the client.
    EXPECT_EQ(HeaderOf(echo, "Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
    EXPECT_EQ(echo.value("body").toString(), QStringLiteral("a=1"));
}

TEST_F(WinHttpTest, FormBodiesGoAsBuilt)
{
    THTTP http;
    TUrlEncodedData form(cpNone, true);
    // The value is encoded from its Big5 bytes: 測 becomes %B4%FA, and the space becomes %20, not a
    // plus sign.
    form.Put(QStringLiteral("name"), QStringLiteral("測 1"));
    form.Put(QStringLiteral("n"), 42);
    // A second Put with the same name replaces the value in its place, so the form holds n=43 and
    // no trace of 42.
    form.Put(QStringLiteral("n"), 43);
    EXPECT_EQ(form.ToString(), QByteArray("name=%B4%FA%201&n=43"));
    QJsonObject echo = Echo(http.Post(peer_.Url("/echo"), form, true, cpNone));
    EXPECT_EQ(echo.value("body").toString(), QStringLiteral("name=%B4%FA%201&n=43"));

    TMultipartData parts;
    parts.Add(QStringLiteral("id"), QStringLiteral("A1"));
    // The data is passed with its length and is not text, which shows that a part goes out byte
    // for byte without encoding.
    parts.Add(QStringLiteral("file"), QStringLiteral("a.txt"), QStringLiteral("text/plain"), QByteArray("\x01\x02", 2));
    echo = Echo(http.Post(peer_.Url("/echo"), parts, true, cpNone));
    EXPECT_EQ(HeaderOf(echo, "Content-Type"),
              QStringLiteral("multipart/form-data; boundary=---------------------------7da30d3390726"));
    // The boundary from the header with two more dashes in front, as the multipart format requires
    // of every delimiter. The closing one has another two at its end.
    const QString b = QStringLiteral("-----------------------------7da30d3390726");
    EXPECT_EQ(echo.value("body").toString(),
              b + "\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\nA1\r\n" + b
                  + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\nContent-Type: text/plain"
                    "\r\n\r\n\x01\x02\r\n"
                  + b + "--\r\n");
    // Sending the parts has written the closing boundary. A part added after it would lie outside
    // the message, so Add throws instead.
    EXPECT_THROW(parts.Add(QStringLiteral("late"), QStringLiteral("x")), std::logic_error);
    TMultipartData none;
    EXPECT_EQ(none.Data(), QByteArray()) << "no closing boundary without a part";

    TUrlEncodedData raw(cpUTF8, false);
    raw.Put(QStringLiteral("q"), QStringLiteral("測"));
    // With encoding off, Joined gives the bytes as they were put, two for 測 in Big5. ToString
    // converts them to the form's own code page, which takes three in UTF-8.
    EXPECT_EQ(raw.Joined(), QByteArray("q=") + kBig5.left(2)) << "as put, in the program's code page";
    EXPECT_EQ(raw.ToString(), QByteArray("q=\xE6\xB8\xAC")) << "converted to the form's code page";
}

TEST(WinHttpTls, HttpsIsVerifiedAgainstTheTrustedAuthorityAndTheHostName)
{
    const TTestAuthority ca;
    ASSERT_TRUE(ca.Ok());
    THttpPeer peer(QString(), ca.Cert(), ca.Key());
    ASSERT_TRUE(peer.Started());

    THTTP http;
    // The peer's certificate comes from an authority made for this test. Until that is named as
    // trusted the handshake fails, and the caller sees an empty body as with any other failure.
    EXPECT_EQ(http.Get(peer.Url("/zero", "localhost", "https"), cpNone), QByteArray()) << "an authority nobody trusts";
    THTTP::SetTrustFile(ca.Ca());
    EXPECT_EQ(http.Get(peer.Url("/zero", "localhost", "https"), cpNone), QByteArray("abc\0def", 7))
        << http.ErrorText().toStdString();
    // The trusted authority is still in place, so only the host name can fail here: the
    // certificate covers localhost but not the numeric address, though both reach the same peer.
    EXPECT_EQ(http.Get(peer.Url("/zero", "127.0.0.1", "https"), cpNone), QByteArray())
        << "a name the certificate lacks";
    EXPECT_EQ(http.RawHeader(), QString());
    EXPECT_EQ(http.Get(peer.Url("/zero", "localhost", "http"), cpNone), QByteArray()) << "no TLS, no answer";
    // The trust file is a static setting shared by every client, so it is put back for the tests
    // that run after this one.
    THTTP::SetTrustFile(QString());
}

TEST(WinHttpHelpers, TlsGoesByTheSchemeOrPort443)
{
    struct Case {
        const char* address;
        const char* wire;
    } cases[] = {
        {"http://host:443/a?b=1", "https://host:443/a?b=1"},
        {"http://host/a", "http://host/a"},
        {"http://host:8080/a", "http://host:8080/a"},
        {"https://host:8443/a", "https://host:8443/a"},
    };
    // Port 443 turns http into https, while any other port leaves the scheme alone. The third row
    // is plain http on 8080 and the fourth is https because it says so, not because of its port.
    for (const Case& c : cases) EXPECT_EQ(THTTP::RequestUrl(c.address), QString::fromLatin1(c.wire)) << c.address;
}

TEST(WinHttpHelpers, AddressesSplitAndLocationsComplete)
{
    QString host, path;
    int port = 0;
    ASSERT_TRUE(THTTP::CrackUrl("http://Host.Example:8080/a/b?x=1&y=2", host, path, port));
    // The host comes back in lower case, while the path keeps its query. An address without path
    // or port gets "/" and the scheme's default port, as the https case below shows.
    EXPECT_EQ(host, QStringLiteral("host.example"));
    EXPECT_EQ(path, QStringLiteral("/a/b?x=1&y=2"));
    EXPECT_EQ(port, 8080);
    ASSERT_TRUE(THTTP::CrackUrl("https://h", host, path, port));
    EXPECT_EQ(path, QStringLiteral("/"));
    EXPECT_EQ(port, 443);
    // In order: a scheme other than http or https, no scheme, no host, and nothing at all. The
    // long path after them is refused too, not shortened.
    for (const char* bad : {"ftp://h/x", "h/x", "http://", ""})
        EXPECT_FALSE(THTTP::CrackUrl(bad, host, path, port)) << bad;
    EXPECT_FALSE(THTTP::CrackUrl("http://h/" + QString(2100, 'a'), host, path, port)) << "path too long";

    struct Case {
        const char* location;
        const char* full;
    } cases[] = {
        {"http://other/x", "http://other/x"},
        {"/root", "http://h:81/root"},
        {"sib?q=1", "http://h:81/a/sib?q=1"},
        {"//else/y", "http://else/y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(THTTP::GetFullUrl("http://h:81/a/b", c.location), QString::fromLatin1(c.full)) << c.location;
}

TEST(WinHttpHelpers, UrlEncodingAndDecoding)
{
    // Only letters and digits pass unchanged. Even - _ . and ~, which many encoders leave alone,
    // are written as escapes.
    EXPECT_EQ(THTTP::URLEnc("aZ9 -_.~", cpNone), QByteArray("aZ9%20%2D%5F%2E%7E"));
    EXPECT_EQ(THTTP::URLEnc(kBig5.left(2), cpNone), QByteArray("%B4%FA"));
    // With a code page given, the text is first converted from the program's Big5 and then
    // escaped, so the two bytes B4 FA become the three of UTF-8.
    EXPECT_EQ(THTTP::URLEnc(kBig5.left(2), cpUTF8), QByteArray("%E6%B8%AC"));

    struct Case {
        QByteArray in;
        TCodePage cp;
        QByteArray out;
    } cases[] = {
        {"a+b%20c", cpNone, "a b c"},
        {"%B4%fa", cpNone, kBig5.left(2)},
        {"x%00y", cpNone, "xy"},    // a zero byte is dropped with its %
        {"%zz%4", cpNone, "%zz%4"}, // not a pair: copied
        {"%E6%B8%AC", cpUTF8, kBig5.left(2)},
        {"%B4%FA", cpBig5, kGbk.left(2)},
    };
    // Decoding undoes the escapes first and converts the code page afterwards: %B4%FA becomes two
    // Big5 bytes and then their GBK form. Comparing as hex keeps failure messages readable.
    for (const Case& c : cases) EXPECT_EQ(THTTP::URLDec(c.in, c.cp).toHex(), c.out.toHex()) << c.in.constData();
}

TEST(WinHttpHelpers, CodePagesBothWays)
{
    // Dec converts from the code page of the peer and Enc back to it. Big5 pairs with GBK here,
    // whereas UTF-8 below pairs with Big5, so the local side depends on the argument.
    EXPECT_EQ(THTTP::CodePageDec(kBig5, cpBig5).toHex(), kGbk.toHex());
    EXPECT_EQ(THTTP::CodePageEnc(kGbk, cpBig5).toHex(), kBig5.toHex());
    EXPECT_EQ(THTTP::CodePageEnc(kBig5.left(4), cpUTF8), QStringLiteral("測試").toUtf8());
    EXPECT_EQ(THTTP::CodePageDec(QStringLiteral("測試").toUtf8(), cpUTF8).toHex(), kBig5.left(4).toHex());
    EXPECT_EQ(THTTP::CodePageDec(kBig5, cpGBK), kBig5);
    EXPECT_EQ(THTTP::CodePageDec(kBig5, cpNone), kBig5);
    // What the target cannot hold becomes '?'; what is no character becomes one '?' per byte.
    EXPECT_EQ(THTTP::CodePageDec(QStringLiteral("a€b").toUtf8(), cpUTF8), QByteArray("a\xA3\xE1"
                                                                                     "b"));
    // The emoji is a single character, so it gives one question mark although it takes four bytes
    // in UTF-8.
    EXPECT_EQ(THTTP::CodePageDec(QStringLiteral("a😀b").toUtf8(), cpUTF8), QByteArray("a?b"));
    // The literal is split because a hex escape takes in every hex digit after it: written as one,
    // \xFF would swallow the b.
    EXPECT_EQ(THTTP::CodePageDec(QByteArray("a\xFF"
                                            "b"),
                                 cpBig5),
              QByteArray("a?b"));
}

TEST(WinHttpHelpers, CharsetIsTakenFromTheHeaderElseAMetaTag)
{
    struct Case {
        const char* contentType;
        const char* body;
        TCodePage cp;
    } cases[] = {
        {"text/html; charset=GB2312", "", cpGBK},
        {"text/html; charset=\"gbk\"", "", cpGBK},
        {"text/html; charset=gb18030", "", cpGBK},
        {"text/html; charset=utf-8", "<meta charset=big5>", cpUTF8},
        {"text/html; charset=latin1", "<meta charset=big5>", cpNone}, // the header wins
        {"text/html", "<html><META charset='Big5'>", cpBig5},
        {"text/html", "<p>write charset=big5 in a meta</p>", cpNone}, // not inside a meta tag
        {"", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", cpUTF8},
        {"", "no charset at all", cpNone},
    };
    // A charset in the header settles the matter even if it is unknown: latin1 gives cpNone and
    // the meta tag is not consulted. The three GB names all map to cpGBK.
    for (const Case& c : cases)
        EXPECT_EQ(THTTP::DetectCodePage(c.contentType, c.body), c.cp) << c.contentType << " | " << c.body;
}

TEST(WinHttpHelpers, SubstringsDatesAndXml)
{
    QString last;
    EXPECT_EQ(THTTP::GetSubStr("a=1|b=2", "a=", "|"), QStringLiteral("1"));
    // An empty start marker means from the beginning, and an empty end marker means to the end of
    // the text. An end marker that is given but not found gives nothing, not the rest.
    EXPECT_EQ(THTTP::GetSubStr("a=1|b=2", "", "|"), QStringLiteral("a=1"));
    EXPECT_EQ(THTTP::GetSubStr("a=1|b=2", "b=", ""), QStringLiteral("2"));
    EXPECT_EQ(THTTP::GetSubStr("a=1|b=2", "a=", "#"), QString()) << "an end marker that does not occur";
    EXPECT_EQ(THTTP::GetSubStr("a=1|b=2", "c=", "|"), QString());
    // Also hands back the text behind the end marker, so a caller can go on from there. If the
    // start marker is missing, the whole input comes back and nothing is lost.
    EXPECT_EQ(THTTP::GetSubStrEx("a=1|b=2", "a=", "|", last), QStringLiteral("1"));
    EXPECT_EQ(last, QStringLiteral("b=2"));
    EXPECT_EQ(THTTP::GetSubStrEx("a=1|b=2", "c=", "|", last), QString());
    EXPECT_EQ(last, QStringLiteral("a=1|b=2"));

    // 1994-11-06 08:49:37 GMT is 16:49:37 in UTC+8, in each of the three HTTP date forms.
    const TDateTime expected = EncodeDate(1994, 11, 6) + EncodeTime(16, 49, 37, 0);
    for (const char* date :
         {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"})
        EXPECT_NEAR(THTTP::InternetTimeToBjTime(date), expected, 1e-8) << date;
    // Text that cannot be read as a date gives 0, which callers must treat as no date.
    for (const char* bad : {"", "not a date", "GMT"}) EXPECT_EQ(THTTP::InternetTimeToBjTime(bad), 0) << bad;
    // Years the date type cannot hold are no date, however the text reads.
    for (const char* far : {"Tue, 02 Jan 666666666 03:59:00 GMT", "Tue, 02 666666666Oct 2024 03:59:00 GMT",
                            "Fri, 31 Dec 99999 23:59:59 GMT", "Fri, 31 Dec 9999 23:59:59 GMT"})
        EXPECT_EQ(THTTP::InternetTimeToBjTime(far), 0) << far;
    // Adding eight hours gives 07:59:59 on 31 December 9999. The row one day later above would
    // fall in the year 10000 and therefore gives 0.
    EXPECT_NEAR(THTTP::InternetTimeToBjTime("Thu, 30 Dec 9999 23:59:59 GMT"),
                EncodeDate(9999, 12, 31) + EncodeTime(7, 59, 59, 0), 1e-6)
        << "the last day the type holds, in UTC+8";

    // &amp;lt; becomes &lt; and stops there, since decoding the result again would turn quoted
    // text into markup. The last &amp has no semicolon and is copied as it is.
    EXPECT_EQ(XmlDecode("&amp;lt;&lt;&gt;&apos;&quot;&amp"), QStringLiteral("&lt;<>'\"&amp")) << "each entity once";
}

TEST(WinHttpHelpers, CookieJarRules)
{
    // Stops the clock at 12:00 in UTC+8, which is 04:00 GMT. The expiry dates below, at 03:59 and
    // 04:01, are then one minute to either side whenever the test runs.
    const ScopedClock at = ScopedClock::atUtc8(EncodeDate(2024, 1, 2) + EncodeTime(12, 0, 0, 0));
    TCookieMgr jar;
    jar.AddCookieSrc("h", "sid=1; Domain=.x; Max-Age=10; Secure; HttpOnly");
    jar.AddCookieSrc("h", "pathx=2"); // a name that begins like an attribute
    // An entry without a name is dropped. The other is split at its first equals sign, so its
    // value is v=w.
    jar.AddCookieSrc("h", "=3; k=v=w");
    EXPECT_EQ(jar.GetCookies("H"), QStringLiteral("sid=1; k=v=w")) << "host names in any case";
    // A new value for a known name keeps its place in the list, so sid still comes before k.
    jar.AddCookieSrc("h", "sid=2");
    EXPECT_EQ(jar.GetCookies("h"), QStringLiteral("sid=2; k=v=w"));
    // Expiry against the program clock: a minute ago removes, a minute ahead sets.
    jar.AddCookieSrc("h", "sid=9; expires=Tue, 02 Jan 2024 03:59:00 GMT");
    EXPECT_EQ(jar.GetCookies("h"), QStringLiteral("k=v=w"));
    // The expired line has removed sid, so setting it again adds it as new, at the end. The
    // position thus shows whether a cookie was replaced or removed in between.
    jar.AddCookieSrc("h", "sid=8; expires=Tue, 02 Jan 2024 04:01:00 GMT");
    EXPECT_EQ(jar.GetCookies("h"), QStringLiteral("k=v=w; sid=8"));
    // An expiry past any date is no expiry: the cookie is set, as with a date that does not read.
    jar.AddCookieSrc("h", "far=1; expires=Tue, 02 Jan 666666666 03:59:00 GMT");
    EXPECT_EQ(jar.GetCookies("h"), QStringLiteral("k=v=w; sid=8; far=1"));
    // A value that would break the request header line is refused.
    jar.AddCookie("h", QStringLiteral("evil=1\r\nX-Injected: 1"));
    // k, sid and far remain. The entry with the line break was refused as a whole and not stored
    // in a cut form.
    EXPECT_EQ(jar.Count(), 3);
}
