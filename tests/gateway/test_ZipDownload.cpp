// The day's archive: the zip server exchange, its time-out and the HTTP
// fallback, and unpacking into "Tmp/".
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>
#include <zip.h>

#include "common/PeerLimits.h"
#include "common/WenloIni.h"
#include "tests/support/gateway/SessionTestKit.h"
#include "tests/support/TestSupport.h"
#include "gateway/reffiles/ZipDownload.h"
#include "gateway/reffiles/ZipExchange.h"
#include "gateway/GatewayServices.h"

using namespace comutest;

namespace {

// A zip archive of the given entries (name, content).
// level: the deflate level, 0 for libzip's own; a low one packs large
// entries quickly.
QByteArray MakeZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& entries, int level = 0)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    for (const auto& e : entries) {
        zip_source_t* src = zip_source_buffer(z, e.second.constData(), zip_uint64_t(e.second.size()), 0);
        const zip_int64_t at = zip_file_add(z, e.first.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_RAW);
        EXPECT_GE(at, 0);
        if (level > 0 && at >= 0) zip_set_file_compression(z, zip_uint64_t(at), ZIP_CM_DEFLATE, zip_uint32_t(level));
    }
    EXPECT_EQ(zip_close(z), 0);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QByteArray Pad(QByteArray text, char fill)
{
    text.append(QByteArray(TZipDownload::kHeaderBytes - text.size(), fill));
    return text;
}

// The simulator's text of bytes: every byte escaped.
QByteArray Esc(const QByteArray& bytes)
{
    QByteArray out;
    for (char c : bytes) out += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    return out;
}

// A simulator scenario playing the zip server for one connection: after
// "GETFILE" its chunks go out 50 ms apart, then it waits for the client's
// answer and keeps the connection until the test ends.
QByteArray ZipScenario(const QList<QByteArray>& chunks)
{
    QByteArray sc = "accept\nexpect 7\n";
    for (const QByteArray& p : chunks) sc += "send " + Esc(p) + "\nwait 50\n";
    return sc + "await\n";
}

// An HTTP server answering every request with one status and body, on a
// thread of its own. With `hold` it answers only once the main thread has
// shown it runs events while the answer is awaited (a timer there calls
// Tick); one that waits in vain answers at its deadline with heldWhileBusy.
struct HttpServer {
    static constexpr int kHoldMs = 10000;
    std::atomic<bool> hold = false, holding = false, ticked = false, heldWhileBusy = false;
    void Tick()
    {
        if (holding) ticked = true;
    }
    std::atomic<int> status = 200;
    QByteArray body;
    std::mutex m;
    QByteArrayList paths;
    std::atomic<bool> stop = false;
    std::promise<quint16> portReady;
    std::thread thread;
    quint16 port = 0;
    HttpServer()
    {
        thread = std::thread([this] {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost);
            portReady.set_value(server.serverPort());
            while (!stop) {
                if (!server.waitForNewConnection(100)) continue;
                std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
                QByteArray req;
                while (!req.contains("\r\n\r\n") && s->waitForReadyRead(5000)) req += s->readAll();
                QByteArray b;
                {
                    std::lock_guard lock(m);
                    paths.append(req.split(' ').value(1));
                    b = body;
                }
                if (hold) {
                    ticked = false;
                    holding = true;
                    QElapsedTimer held;
                    held.start();
                    while (!stop && !ticked && held.elapsed() < kHoldMs) QThread::msleep(5);
                    if (!ticked) heldWhileBusy = true;
                    holding = false;
                }
                s->write("HTTP/1.1 " + QByteArray::number(status.load()) + " X\r\nContent-Length: "
                         + QByteArray::number(b.size()) + "\r\nConnection: close\r\n\r\n" + b);
                s->waitForBytesWritten(5000);
                s->disconnectFromHost();
                if (s->state() != QAbstractSocket::UnconnectedState) s->waitForDisconnected(1000);
            }
        });
        port = portReady.get_future().get();
    }
    ~HttpServer()
    {
        stop = true;
        thread.join();
    }
    QByteArrayList Paths()
    {
        std::lock_guard lock(m);
        return paths;
    }
};

} // namespace

class ZipDownload : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        settings.ziptimeout = 2;
        Renew();
        zip = std::make_unique<TZipDownload>(*comu);
        filesReg.Reset();
        fileStepsReg = TRegistration(GatewayServices().FileSteps, zip.get());
        archive = MakeZip(dir.path() + QStringLiteral("/src.zip"), {{"P08.20261214.txt", "line\n"}});
    }
    void TearDown() override
    {
        fileStepsReg.Reset();
        zip.reset();
        SessionTest::TearDown();
    }
    // A step list waiting in step "02", the zip socket aimed at the server
    // as the login reply aims it.
    void Start(quint16 port, const QString& server = QStringLiteral("127.0.0.1"))
    {
        comu->CreateExeLogin01();
        list = comu->ExeLoginList();
        list->MRunInx = 1;
        SetSocketTarget(comu->SktZip.Target, server);
        comu->SktZip.Target.Port = port;
        ASSERT_EQ(zip->GetZip01(), srWait);
    }
    bool Moved() const { return list->MState != srWait; }
    QString Tmp(const char* name) const { return settings.TmpDir + QLatin1String(name); }

    std::unique_ptr<TZipDownload> zip;
    TExeLoginList* list = nullptr;
    QByteArray archive;
    TRegistration fileStepsReg;
};

TEST_F(ZipDownload, TheArchiveArrivesInChunksIsAcknowledgedAndUnpacked)
{
    struct Case {
        const char* name;
        QList<QByteArray> (*chunks)(const QByteArray& header, const QByteArray& body);
        char fill;
        char sep;
    };
    const Case cases[] = {
        {"header split over three writes",
         [](const QByteArray& h, const QByteArray& b) {
             return QList<QByteArray>{h.left(3), h.mid(3, 20), h.mid(23) + b};
         },
         '\0', ' '},
        {"blank padding, body apart",
         [](const QByteArray& h, const QByteArray& b) {
             return QList<QByteArray>{h, b.left(10), b.mid(10)};
         },
         ' ', ':'},
        {"body with bytes past its length",
         [](const QByteArray& h, const QByteArray& b) { return QList<QByteArray>{h + b + "extra"}; }, '\0', ' '},
    };
    PermissiveUmask umask; // what is unpacked is the user's alone all the same
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Tmp("P08.20261214.txt"));
        const QByteArray header = Pad("FILE" + QByteArray(1, c.sep) + QByteArray::number(archive.size()), c.fill);
        GwSim sim(ZipScenario(c.chunks(header, archive)));
        Start(sim.Port());
        ASSERT_TRUE(WaitUntil([&] { return Moved(); }));
        EXPECT_EQ(list->MRunInx, 2); // the step is done
        EXPECT_EQ(zip->filercvlen, archive.size());
        EXPECT_TRUE(sim.WaitTranscript(9));
        EXPECT_EQ(sim.Transcript(), QByteArray("GETFILE\x4F\x00", 9));
        QFile out(Tmp("P08.20261214.txt"));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(out.readAll(), QByteArray("line\n"));
        EXPECT_EQ(ModeOf(Tmp("P08.20261214.txt")), 0600);
    }
}

TEST_F(ZipDownload, TheServerIsReachedByAddressOrByName)
{
    for (const char* server : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(server);
        sink.clear();
        QFile::remove(Tmp("P08.20261214.txt"));
        GwSim sim(ZipScenario({Pad("FILE " + QByteArray::number(archive.size()), ' ') + archive}));
        Start(sim.Port(), QString::fromLatin1(server));
        ASSERT_TRUE(WaitUntil([&] { return Moved(); }));
        EXPECT_EQ(list->MRunInx, 2);
        EXPECT_TRUE(sim.WaitTranscript(9));
        EXPECT_EQ(sim.Transcript(), QByteArray("GETFILE\x4F\x00", 9));
        EXPECT_TRUE(QFile::exists(Tmp("P08.20261214.txt")));
        EXPECT_FALSE(LogHas(QStringLiteral("SktZip no host")));
        EXPECT_TRUE(LogHas(QStringLiteral(" Host = ") + QString::fromLatin1(server)));
    }
}

// The header's length may stand between blanks after its separator: the
// login step reads it as the loader does, and takes the archive.
TEST_F(ZipDownload, ALengthBetweenBlanksIsTheArchivesLength)
{
    GwSim sim(ZipScenario({Pad("FILE  " + QByteArray::number(archive.size()) + " ", '\0') + archive}));
    Start(sim.Port());
    ASSERT_TRUE(WaitUntil([&] { return Moved(); }));
    EXPECT_EQ(list->MRunInx, 2);
    EXPECT_EQ(zip->filercvlen, archive.size());
    EXPECT_TRUE(sim.WaitTranscript(9));
    EXPECT_EQ(sim.Transcript(), QByteArray("GETFILE\x4F\x00", 9));
    EXPECT_TRUE(QFile::exists(Tmp("P08.20261214.txt")));
}

// One reader of the zip server's header for both ways of fetching the archive.
TEST(ZipHeader, ReadAsTheServerWritesIt)
{
    struct Case {
        QByteArray head;
        TZipHeader::Kind kind;
        qint64 length;
    };
    const Case cases[] = {
        {Pad("FILE 1234", '\0'), TZipHeader::File, 1234},
        {Pad("FILE:1234", ' '), TZipHeader::File, 1234},        // any separator byte
        {Pad("FILE  1234", '\0'), TZipHeader::File, 1234},      // blanks before the length
        {Pad("\t FILE 1234\r\n", ' '), TZipHeader::File, 1234}, // blanks and controls at the ends
        {Pad("FILE 12", '\0') + "34", TZipHeader::File, 12},    // the text ends at its NUL
        {Pad("FILE 0", ' '), TZipHeader::File, 0},
        {Pad("EMPTY", ' '), TZipHeader::Empty, 0},
        {Pad("EMPTY", '\0'), TZipHeader::Empty, 0},
        {Pad("EMPTY FILE", ' '), TZipHeader::Bad, 0},
        {Pad("file 1234", ' '), TZipHeader::Bad, 0}, // the word is upper case
        {Pad("FILE 12a4", ' '), TZipHeader::Bad, 0},
        {Pad("FILE -1", ' '), TZipHeader::Bad, 0},
        {Pad("FILE +12", ' '), TZipHeader::Bad, 0},
        {Pad("FILE ", ' '), TZipHeader::Bad, 0},
        {Pad("FILE 1234567890123456789", ' '), TZipHeader::Bad, 0}, // no 64-bit length
        {Pad("FILE " + QByteArray::number(peerlimits::kMaxArchiveBytes), ' '), TZipHeader::File,
         peerlimits::kMaxArchiveBytes},
        {Pad("FILE " + QByteArray::number(peerlimits::kMaxArchiveBytes + 1), ' '), TZipHeader::TooBig,
         peerlimits::kMaxArchiveBytes + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head.toStdString());
        const TZipHeader h = ReadZipHeader(c.head.left(TZipExchange::kHeaderBytes));
        EXPECT_EQ(h.kind, c.kind);
        EXPECT_EQ(h.length, c.length);
        for (const TZipWire* wire : {&ZipSocketWire(), &ZipLoaderWire()}) {
            TZipExchange ex(*wire);
            ex.Take(QByteArrayView(c.head).first(TZipExchange::kHeaderBytes));
            EXPECT_EQ(ex.Header().kind, c.kind);
            EXPECT_EQ(ex.Header().length, c.length);
        }
    }
}

// What each way of fetching sends, and when the archive is whole.
TEST(ZipHeader, EachWayKeepsItsOwnWords)
{
    EXPECT_EQ(ZipSocketWire().request, QByteArray("GETFILE"));
    EXPECT_EQ(ZipSocketWire().done, QByteArray("\x4F\x00", 2));
    EXPECT_EQ(ZipSocketWire().abort, QByteArray("\x46\x00\x41\x00", 4));
    EXPECT_EQ(ZipLoaderWire().request, QByteArray("GETFILE\r\n"));
    EXPECT_EQ(ZipLoaderWire().done, QByteArray("OK\r\n"));
    for (const TZipWire* wire : {&ZipSocketWire(), &ZipLoaderWire()}) {
        TZipExchange ex(*wire);
        EXPECT_EQ(ex.Wanted(), 50);
        EXPECT_EQ(ex.Take(Pad("FILE 3", '\0').left(20)), TZipExchange::Step::Header);
        EXPECT_EQ(ex.Take(QByteArray(31, '\0')), TZipExchange::Step::Header) << "more than the header is refused";
        EXPECT_EQ(ex.Take(QByteArray(30, '\0')), TZipExchange::Step::Archive);
        EXPECT_EQ(ex.Wanted(), 3);
        EXPECT_EQ(ex.Take("PK"), TZipExchange::Step::Archive);
        EXPECT_EQ(ex.Take("K"), TZipExchange::Step::Complete);
        EXPECT_EQ(ex.Received(), 3);
        EXPECT_EQ(ex.Wanted(), 0);
        // "FILE 0": the loader takes it at once; on the socket nothing completes it.
        TZipExchange none(*wire);
        EXPECT_EQ(none.Take(Pad("FILE 0", ' ')),
                  wire->emptyArchiveCompletes ? TZipExchange::Step::Complete : TZipExchange::Step::Archive);
    }
}

// [Params] logzip, read from the settings file at each read: two log lines
// for each chunk of the body; off, none.
TEST_F(ZipDownload, LogzipLogsEachChunkOfTheBody)
{
    TWenloIni globals(dir.path() + QStringLiteral("/QELGlobals.ini"));
    comu->Settings.Globals = &globals;
    const QByteArray header = Pad("FILE " + QByteArray::number(archive.size()), '\0');
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "logzip on" : "logzip off");
        globals.WriteBool(QStringLiteral("Params"), QStringLiteral("logzip"), on);
        sink.clear();
        GwSim sim(ZipScenario({header, archive.left(10), archive.mid(10)}));
        Start(sim.Port());
        ASSERT_TRUE(WaitUntil([&] { return Moved(); }));
        EXPECT_EQ(list->MRunInx, 2);
        EXPECT_EQ(LogHas(QStringLiteral("zip filercvlen=10 RecievedLen=10")), on);
        EXPECT_EQ(LogHas(QStringLiteral("zip  IncommingStream.Write RecievedLen=10")), on);
        const QString rest = QString::number(archive.size() - 10);
        EXPECT_EQ(LogHas(QStringLiteral("zip filercvlen=") + QString::number(archive.size()) + QStringLiteral(" RecievedLen=")
                         + rest),
                  on);
        EXPECT_EQ(LogHas(QStringLiteral("zip  IncommingStream.Write RecievedLen=") + rest), on);
    }
    comu->Settings.Globals = nullptr;
}

TEST_F(ZipDownload, AnEmptyNoticeEndsTheStepWithoutAnArchive)
{
    GwSim sim(ZipScenario({Pad("EMPTY", ' ')}));
    Start(sim.Port());
    ASSERT_TRUE(WaitUntil([&] { return Moved(); }));
    EXPECT_EQ(list->MRunInx, 2);
    EXPECT_FALSE(QFile::exists(Tmp("WZIP.zip")));
}

TEST_F(ZipDownload, AStallFallsBackToHttpOnlyA2xxAnswerCounts)
{
    HttpServer http;
    {
        std::lock_guard lock(http.m);
        http.body = archive;
    }
    comu->Settings.zipserver = QStringLiteral("127.0.0.1:") + QString::number(http.port);
    struct Case {
        const char* name;
        QList<QByteArray> chunks;
        int status;
        QByteArray sent; // what the zip server got
        bool unpacked;
    };
    const QByteArray header = Pad("FILE 99999", '\0');
    const Case cases[] = {
        {"stall in the body", {header, "PK"}, 200, QByteArray("GETFILE\x46\x00\x41\x00", 11), true},
        {"stall in the header", {header.left(10)}, 200, "GETFILE", true},
        {"fallback answers 404", {header, "PK"}, 404, QByteArray("GETFILE\x46\x00\x41\x00", 11), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Tmp("P08.20261214.txt"));
        QFile::remove(Tmp("WZIP.zip"));
        http.status = c.status;
        {
            std::lock_guard lock(http.m);
            http.paths.clear();
        }
        sshell.ticks = 0;
        GwSim sim(ZipScenario(c.chunks));
        Start(sim.Port());
        ASSERT_TRUE(WaitUntil([&] { return Moved(); }));
        // Each second waited ticks the progress line, up to the time-out.
        EXPECT_GE(sshell.ticks, comu->Settings.ziptimeout);
        EXPECT_TRUE(sim.WaitTranscript(c.sent.size()));
        EXPECT_EQ(sim.Transcript(), c.sent);
        const QByteArrayList paths = http.Paths();
        ASSERT_EQ(paths.size(), 1);
        EXPECT_EQ(paths[0], "/qel/Zip/" + TZipDownload::FallbackPath(NowUtc8()).toLatin1());
        EXPECT_EQ(QFile::exists(Tmp("P08.20261214.txt")), c.unpacked);
        if (c.unpacked) {
            EXPECT_EQ(list->MRunInx, 2);
        } else {
            // No archive: the unpack sub-step runs next and fails quietly.
            EXPECT_EQ(list->MRunInx, 1);
            EXPECT_EQ(list->SRunInx, 2);
            EXPECT_FALSE(QFile::exists(Tmp("WZIP.zip")));
        }
    }
}

// The web request is awaited off the main thread: it runs its events while
// the server holds the answer, and the archive still arrives and moves the
// list on.
TEST_F(ZipDownload, TheFallbackIsAwaitedOffTheMainThread)
{
    HttpServer http;
    {
        std::lock_guard lock(http.m);
        http.body = archive;
    }
    http.hold = true;
    comu->Settings.zipserver = QStringLiteral("127.0.0.1:") + QString::number(http.port);
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&http] { http.Tick(); });
    beat.start(20);
    GwSim sim(ZipScenario({Pad("FILE 99999", '\0').left(10)}));
    Start(sim.Port());
    ASSERT_TRUE(WaitUntil([&] { return Moved(); }, 30000));
    EXPECT_EQ(http.Paths().size(), 1);
    EXPECT_FALSE(http.heldWhileBusy) << "the main thread stood still while the server held its answer";
    EXPECT_EQ(list->MRunInx, 2);
    EXPECT_TRUE(QFile::exists(Tmp("P08.20261214.txt")));
}

TEST_F(ZipDownload, TheSimulatorServesTheFallbackOnItsNextConnection)
{
    // One address for both: the zip exchange stalls, the web request that
    // follows is the simulator's next connection (the first is kept until
    // the time-out has struck).
    GwSim sim("accept\nexpect 7\nsend " + Esc(Pad("FILE 99999", '\0')) + "\nwait 6000\naccept\nwait 300\nsend "
              + Esc("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(archive.size())
                    + "\r\nConnection: close\r\n\r\n" + archive)
              + "\ndrop\nawait\n");
    comu->Settings.zipserver = QStringLiteral("127.0.0.1:") + QString::number(sim.Port());
    Start(sim.Port());
    ASSERT_TRUE(WaitUntil([&] { return Moved(); }));
    EXPECT_EQ(list->MRunInx, 2);
    EXPECT_TRUE(QFile::exists(Tmp("P08.20261214.txt")));
    // No body byte came: the client closes without the failure notice.
    EXPECT_TRUE(sim.Transcript().startsWith("GETFILE"));
    EXPECT_TRUE(sim.Transcript().contains("GET /qel/Zip/" + TZipDownload::FallbackPath(NowUtc8()).toLatin1()));
}

TEST_F(ZipDownload, NoZipHostPassesTheStep)
{
    comu->CreateExeLogin01();
    list = comu->ExeLoginList();
    list->MRunInx = 1;
    comu->SktZip.Target = {};
    EXPECT_EQ(zip->GetZip01(), srMNext);
    EXPECT_EQ(list->MRunInx, 2);
}

TEST_F(ZipDownload, EntriesAreWrittenByPlainNameOnly)
{
    const QString src = dir.path() + QStringLiteral("/evil.zip");
    MakeZip(src,
            {{"../x", "out"}, {"/abs", "out"}, {"a\\b", "out"}, {"C:y", "out"}, {"sub/z", "out"}, {"ok.txt", "in"}});
    EXPECT_TRUE(TZipDownload::UnzipInto(src, settings.TmpDir));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/x")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/abs")));
    QDir tmp(settings.TmpDir);
    EXPECT_EQ(tmp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("ok.txt")});
    EXPECT_FALSE(TZipDownload::UnzipInto(dir.path() + QStringLiteral("/missing.zip"), settings.TmpDir));
}

TEST_F(ZipDownload, AnArchiveAnnouncedPastTheLimitGoesStraightToTheFallback)
{
    HttpServer http;
    {
        std::lock_guard lock(http.m);
        http.body = archive;
    }
    comu->Settings.zipserver = QStringLiteral("127.0.0.1:") + QString::number(http.port);
    GwSim sim(ZipScenario({Pad("FILE 100000000000", '\0'), "PK"}));
    Start(sim.Port());
    ASSERT_TRUE(WaitUntil([&] { return Moved(); }));
    EXPECT_TRUE(LogHas(QStringLiteral("zip refused: length 100000000000 > %1").arg(peerlimits::kMaxArchiveBytes)));
    // Neither acknowledged nor aborted: nothing of it was taken.
    EXPECT_EQ(sim.Transcript(), QByteArray("GETFILE"));
    EXPECT_EQ(http.Paths().size(), 1);
    EXPECT_TRUE(QFile::exists(Tmp("P08.20261214.txt")));
    EXPECT_EQ(list->MRunInx, 2);
}

TEST_F(ZipDownload, AnArchivePastTheUnpackLimitsWritesNothing)
{
    struct Case {
        const char* name;
        QList<QPair<QByteArray, QByteArray>> entries;
    };
    QList<QPair<QByteArray, QByteArray>> many;
    for (int i = 0; i <= peerlimits::kMaxArchiveEntries; ++i) many.append({"e" + QByteArray::number(i), "x"});
    // Zeros pack small: a small archive that would unpack large.
    const QByteArray whole(peerlimits::kMaxRefFileBytes, '\0');
    const QByteArray over = whole + '\0';
    QList<QPair<QByteArray, QByteArray>> wide;
    for (int i = 0; i * peerlimits::kMaxRefFileBytes <= peerlimits::kMaxUnpackedBytes; ++i)
        wide.append({"w" + QByteArray::number(i), whole});
    const Case cases[] = {
        {"more entries than the limit", many},
        {"an entry past the file limit", {{"a.txt", "a"}, {"big.txt", over}}},
        {"entries that together pass the unpacked limit", wide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString src = dir.path() + QStringLiteral("/bomb.zip");
        const QByteArray packed = MakeZip(src, c.entries, /*level=*/9);
        EXPECT_LT(packed.size(), 2 << 20);
        const TZipDownload::TUnzipResult r = TZipDownload::Unzip(src, settings.TmpDir);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.why.startsWith(QStringLiteral("archive refused: "))) << r.why.toStdString();
        EXPECT_TRUE(QDir(settings.TmpDir).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    }
}
