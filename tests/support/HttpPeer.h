#pragma once
// The scripted HTTP peer (http_peer.py) as a test object: started on
// 127.0.0.1 at a free port, stopped with the object, with the transcript of
// what it was asked. Also a port where nothing listens, and openssl-made
// keys, signatures and certificates.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include "tests/support/PeerProcess.h"

class THttpPeer {
public:
    // root: the folder whose files the peer serves under /qel/; cert and key
    // make it speak TLS.
    explicit THttpPeer(const QString& root = QString(), const QString& cert = QString(), const QString& key = QString())
    {
        // A proxy set for the machine must not stand between us and our own peer.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        transcript_ = dir_.filePath(QStringLiteral("transcript.jsonl"));
        QStringList args{QStringLiteral(QEL_SOURCE_DIR "/tests/support/http_peer.py"), QStringLiteral("--transcript"),
                         transcript_};
        if (!root.isEmpty()) args << QStringLiteral("--root") << root;
        if (!cert.isEmpty()) args << QStringLiteral("--tls") << cert << key;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        DieWithTest(process_);
        process_.start(QStringLiteral("python3"), args);
        if (process_.waitForStarted(kPeerStartMs) && process_.waitForReadyRead(kPeerStartMs))
            port_ = process_.readLine().trimmed().toInt();
    }
    ~THttpPeer()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }
    THttpPeer(const THttpPeer&) = delete;
    THttpPeer& operator=(const THttpPeer&) = delete;

    bool Started() const { return port_ > 0; }
    int Port() const { return port_; }
    QString Url(const QString& path, const QString& host = QStringLiteral("127.0.0.1"),
                const QString& scheme = QStringLiteral("http")) const
    {
        return QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(port_).arg(path);
    }
    // What the peer was asked, oldest first.
    QList<QJsonObject> Transcript() const
    {
        QList<QJsonObject> requests;
        QFile f(transcript_);
        if (!f.open(QIODevice::ReadOnly)) return requests;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty()) requests << QJsonDocument::fromJson(line).object();
        return requests;
    }
    QStringList Paths() const
    {
        QStringList paths;
        for (const QJsonObject& r : Transcript())
            paths << r.value(QStringLiteral("method")).toString() + u' ' + r.value(QStringLiteral("path")).toString();
        return paths;
    }
    void ClearTranscript() const { QFile::remove(transcript_); }

private:
    QTemporaryDir dir_;
    QString transcript_;
    QProcess process_;
    int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens: bound, then let go.
inline int RefusedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Runs the openssl command; true when it succeeds.
inline bool OpenSsl(const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    if (out) *out = p.readAllStandardOutput();
    return true;
}

// A test authority and a server certificate it signed for "localhost",
// made by the openssl command in a temporary folder that goes with the
// object: what a TLS peer needs, and the file a client is told to trust.
class TTestAuthority {
public:
    TTestAuthority()
    {
        {
            QFile ext(File("ext.cnf"));
            ok_ = ext.open(QIODevice::WriteOnly) && ext.write("subjectAltName=DNS:localhost\n") > 0;
        }
        const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
        ok_ =
            ok_
            && OpenSsl(QStringList{"req", "-x509"} + ec
                       + QStringList{"-keyout", File("ca.key"), "-out", Ca(), "-subj", "/CN=QEL test CA", "-days", "2"})
            && OpenSsl(QStringList{"req"} + ec
                       + QStringList{"-keyout", Key(), "-out", File("srv.csr"), "-subj", "/CN=localhost"})
            && OpenSsl({"x509", "-req", "-in", File("srv.csr"), "-CA", Ca(), "-CAkey", File("ca.key"),
                        "-CAcreateserial", "-out", Cert(), "-days", "2", "-extfile", File("ext.cnf")});
    }
    bool Ok() const { return ok_; }
    QString Ca() const { return File("ca.pem"); }
    QString Cert() const { return File("srv.pem"); }
    QString Key() const { return File("srv.key"); }

private:
    QString File(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    QTemporaryDir dir_;
    bool ok_ = false;
};

// A key pair made by the openssl command: the public half as the update-key
// setting, the private half to sign files with.
class TSigningKey {
public:
    // algorithm: "EC" (P-256), "RSA" or "ED25519".
    explicit TSigningKey(const QString& algorithm = QStringLiteral("EC"))
    {
        private_ = dir_.filePath(QStringLiteral("key.pem"));
        QStringList gen{QStringLiteral("genpkey"), QStringLiteral("-algorithm"), algorithm};
        if (algorithm == u"EC") gen << QStringLiteral("-pkeyopt") << QStringLiteral("ec_paramgen_curve:P-256");
        if (algorithm == u"RSA") gen << QStringLiteral("-pkeyopt") << QStringLiteral("rsa_keygen_bits:2048");
        ed_ = algorithm == u"ED25519";
        QByteArray der;
        ok_ = OpenSsl(gen << QStringLiteral("-out") << private_)
              && OpenSsl({QStringLiteral("pkey"), QStringLiteral("-in"), private_, QStringLiteral("-pubout"),
                          QStringLiteral("-outform"), QStringLiteral("DER")},
                         &der);
        setting_ = QString::fromLatin1(der.toBase64());
    }
    bool Ok() const { return ok_; }
    // The [Params] UpdateKey value.
    const QString& Setting() const { return setting_; }
    // Writes file + ".sig".
    bool Sign(const QString& file) const
    {
        const QString sig = file + QStringLiteral(".sig");
        if (ed_)
            return OpenSsl({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                            QStringLiteral("-inkey"), private_, QStringLiteral("-in"), file, QStringLiteral("-out"),
                            sig});
        return OpenSsl({QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sign"), private_,
                        QStringLiteral("-out"), sig, file});
    }

private:
    QTemporaryDir dir_;
    QString private_;
    QString setting_;
    bool ok_ = false;
    bool ed_ = false;
};
