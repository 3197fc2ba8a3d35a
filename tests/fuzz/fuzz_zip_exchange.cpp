// Fuzz target: the zip server exchange of login step "02" (TZipDownload):
// the 50-byte header, the archive read up to its announced length, the
// acknowledgement, and the archive unpacked into "Tmp/", over a real
// connection on the loopback whose far end sends the input.
//
// Input: one mode byte, then what the server sends after "GETFILE". Bits
// 0-2 pick the size of the server's writes (1, 7, 49, 50, 64, 512, 1024
// bytes or all at once); bit 3 ends with the exchange's time-out instead of
// the server closing.
//
// The exchange ends either way; it succeeds (logged, acknowledged, the
// archive kept) exactly when the header announces a length within the
// bound and that many bytes follow, and the archive is those bytes; an
// abandoned transfer leaves no archive; the web fallback is asked of a
// port that refuses; what is unpacked stays plain files of "Tmp/".
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <arpa/inet.h>
#include <cstdint>
#include <mutex>
#include <optional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/PeerLimits.h"
#include "common/Sinks.h"
#include "gateway/link/FormComu.h"
#include "gateway/reffiles/ZipDownload.h"
#include "model/core/ProgramState.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {
using fuzz::Check;

// The log lines of one input: the exchange's result is read from them.
class Lines : public ILogSink, public IErrorSink {
public:
    void log(const QString& line) override
    {
        std::lock_guard l(m_);
        if (line == QLatin1String("zip load success!!")) success_ = true;
    }
    void addErr(const QString&) override {}
    bool TakeSuccess()
    {
        std::lock_guard l(m_);
        const bool s = success_;
        success_ = false;
        return s;
    }

private:
    std::mutex m_;
    bool success_ = false;
};

// A loopback socket bound to a port the system picks; listening or not.
int LocalSocket(bool listening, quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    Check(fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && (!listening || ::listen(fd, 8) == 0)
              && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0,
          "a loopback socket");
    port = ntohs(a.sin_port);
    return fd;
}

struct World {
    QString tmp;
    Lines lines;
    int listener = -1;
    quint16 port = 0;
    int refuser = -1; // bound, never listening: a connection to it is refused
    quint16 refusedPort = 0;
    TfrmComu* comu = nullptr;

    World()
    {
        tmp = fuzz::MemoryTempDir("fuzz_zip_exchange") + QStringLiteral("Tmp/");
        static TRegistration log(LogSinkSlot(), &lines);
        static TRegistration err(ErrorSinkSlot(), &lines);
        CreateQELObj();
        listener = LocalSocket(true, port);
        refuser = LocalSocket(false, refusedPort);
        TComuSettings settings;
        settings.PROXY = true;
        settings.TmpDir = tmp;
        settings.ziptimeout = 3;
        settings.zipserver = QStringLiteral("127.0.0.1:") + QString::number(refusedPort);
        comu = new TfrmComu(nullptr, settings);
        SetSocketTarget(comu->SktZip.Target, QStringLiteral("127.0.0.1"));
        comu->SktZip.Target.Port = port;
    }
};

World& TheWorld()
{
    static World* w = new World(); // kept for the process
    return *w;
}

// What the exchange must make of the input: the archive's bytes when it
// succeeds, else nothing.
std::optional<QByteArray> Expected(const QByteArray& sent)
{
    if (sent.size() < TZipDownload::kHeaderBytes) return std::nullopt;
    QByteArray head = sent.left(TZipDownload::kHeaderBytes);
    if (const qsizetype nul = head.indexOf('\0'); nul >= 0) head.truncate(nul);
    while (!head.isEmpty() && uchar(head.front()) <= 0x20) head.remove(0, 1);
    while (!head.isEmpty() && uchar(head.back()) <= 0x20) head.chop(1);
    if (!head.startsWith("FILE")) return std::nullopt;
    QByteArray digits = head.mid(5);
    while (!digits.isEmpty() && uchar(digits.front()) <= 0x20) digits.remove(0, 1);
    bool ok = !digits.isEmpty() && digits.size() <= 18;
    for (char c : digits) ok = ok && c >= '0' && c <= '9';
    const qint64 n = ok ? digits.toLongLong(&ok) : 0;
    if (!ok || n <= 0 || n > peerlimits::kMaxArchiveBytes) return std::nullopt;
    const QByteArray body = sent.mid(TZipDownload::kHeaderBytes);
    if (body.size() < n) return std::nullopt;
    return body.left(n);
}

QByteArray Drain(int fd)
{
    QByteArray out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) return out;
        out.append(buf, qsizetype(n));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::EnsureApp("fuzz_zip_exchange");
    World& w = TheWorld();
    TfrmComu& comu = *w.comu;
    QTcpSocket& s = comu.SktZip;
    const uint8_t mode = data[0];
    const QByteArray sent(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    static const qsizetype kWrites[] = {1, 7, 49, 50, 64, 512, 1024, 1 << 30};
    const qsizetype step = kWrites[mode & 7];
    const std::optional<QByteArray> expected = Expected(sent);
    QDir().mkpath(w.tmp);
    w.lines.TakeSuccess();

    {
        TZipDownload zip(comu);
        Check(zip.GetZip01() == srWait, "the exchange starts");
        Check(s.waitForConnected(10000), "the client connects");
        s.flush(); // "GETFILE", as the event loop would send it at once
        const int peer = ::accept4(w.listener, nullptr, nullptr, SOCK_CLOEXEC);
        Check(peer >= 0, "the server takes the connection");
        QByteArray asked;
        while (asked.size() < 7) {
            char buf[16];
            const ssize_t n = ::recv(peer, buf, size_t(7 - asked.size()), 0);
            Check(n > 0, "the client asks");
            asked.append(buf, qsizetype(n));
        }
        Check(asked == "GETFILE", "the client asks for the file");

        // The server's writes, each read before the next.
        for (qsizetype at = 0; at < sent.size() && s.state() == QAbstractSocket::ConnectedState; at += step) {
            const QByteArray part = sent.mid(at, step);
            if (::send(peer, part.constData(), size_t(part.size()), MSG_NOSIGNAL) != ssize_t(part.size())) break;
            // On the loopback a write is there to read when send returns.
            s.waitForReadyRead(10000);
        }
        if (s.state() == QAbstractSocket::ConnectedState) {
            if (mode & 8) {
                for (int i = 0; i < comu.Settings.ziptimeout; ++i) zip.ziptimerTimer();
            } else {
                ::shutdown(peer, SHUT_WR);
                while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(10000)) {
                }
            }
        }
        Check(s.state() == QAbstractSocket::UnconnectedState, "the exchange ends");
        Check(!zip.ziptimer.isActive(), "the time-out stops with the exchange");
        const QByteArray answer = Drain(peer);
        ::close(peer);
        // Unread bytes on the client's side may cut the answer short.
        if (expected) Check(QByteArray("O\0", 2).startsWith(answer), "a whole archive is acknowledged");
        else Check(answer.isEmpty() || QByteArray("F\0A\0", 4).startsWith(answer), "only an abort otherwise");
    } // a web fallback under way ends here

    const bool success = w.lines.TakeSuccess();
    Check(success == expected.has_value(), "the exchange succeeds exactly for a whole archive");
    const QString archive = w.tmp + QStringLiteral("WZIP.zip");
    if (success) {
        QFile f(archive);
        Check(f.open(QIODevice::ReadOnly), "the archive is kept");
        // Unless an entry of the same name replaced it.
        if (!expected->contains("WZIP.zip")) Check(f.readAll() == *expected, "the archive is the bytes announced");
    } else {
        Check(!QFileInfo::exists(archive), "no archive without a whole transfer");
    }
    qint64 total = 0;
    QDirIterator it(w.tmp, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        Check(it.fileInfo().isFile(), "only plain files in the folder");
        if (it.fileName() != QLatin1String("WZIP.zip")) total += it.fileInfo().size();
    }
    Check(total <= peerlimits::kMaxUnpackedBytes, "the unpacked files are within the bound");
    QDir(w.tmp).removeRecursively();
    // What the socket posted for itself, delivered before the next input.
    QCoreApplication::sendPostedEvents();
    return 0;
}
