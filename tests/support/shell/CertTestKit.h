#pragma once
// Helpers of the certificate tests: the signing mode for one test, the
// certificate-server stand-in (ca_peer.py) and the decoding of what the
// program sent.
#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
#include "tests/support/PeerProcess.h"
#include "shell/certs/FormFSCAPI.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"
#include "tests/support/TestCerts.h"

// The signing settings of one test, put back afterwards; the program's
// sinks are the recording ones, emptied.
class TSignSettings {
public:
    TSignSettings()
        : fscapi_(FSCAPI),
          dwq_(DWQFSCAPI),
          url_(FSCAPIURL),
          dwqUrl_(DWQFSCAPIURL),
          checkUrl_(DWQFSCAPILoginCheckURL),
          demo_(IsDemo)
    {
        DefaultSink().clear();
    }
    ~TSignSettings()
    {
        FSCAPI = fscapi_;
        DWQFSCAPI = dwq_;
        FSCAPIURL = url_;
        DWQFSCAPIURL = dwqUrl_;
        DWQFSCAPILoginCheckURL = checkUrl_;
        IsDemo = demo_;
        delete frmFSCAPI();
        DefaultSink().clear();
    }
    TSignSettings(const TSignSettings&) = delete;
    TSignSettings& operator=(const TSignSettings&) = delete;

    static void Control()
    {
        FSCAPI = true;
        DWQFSCAPI = false;
    }
    static void SecondBroker()
    {
        FSCAPI = false;
        DWQFSCAPI = true;
    }
    static void Library()
    {
        FSCAPI = false;
        DWQFSCAPI = false;
    }
    // The control mode's hidden form, as the post-login step makes it.
    static void MakeControlForm()
    {
        delete frmFSCAPI();
        new TfrmFSCAPI;
    }

private:
    bool fscapi_, dwq_;
    QString url_, dwqUrl_, checkUrl_;
    bool demo_;
};

// Log lines that hold the text.
inline QStringList LogLinesWith(const QString& text)
{
    QStringList found;
    for (const QString& line : DefaultSink().lines())
        if (line.contains(text)) found << line;
    return found;
}

// The stand-in certificate server on 127.0.0.1.
class TCAPeer {
public:
    TCAPeer()
    {
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        replies_ = dir_.filePath(QStringLiteral("replies.json"));
        transcript_ = dir_.filePath(QStringLiteral("transcript.jsonl"));
        SetReplies({});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        DieWithTest(process_);
        process_.start(QStringLiteral("python3"),
                       {QStringLiteral(QEL_SOURCE_DIR "/tests/support/ca_peer.py"), QStringLiteral("--replies"),
                        replies_, QStringLiteral("--transcript"), transcript_});
        if (process_.waitForStarted(kPeerStartMs) && process_.waitForReadyRead(kPeerStartMs))
            port_ = process_.readLine().trimmed().toInt();
    }
    ~TCAPeer()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }
    TCAPeer(const TCAPeer&) = delete;
    TCAPeer& operator=(const TCAPeer&) = delete;

    bool Started() const { return port_ > 0; }
    QString HostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    QString Url(const QString& path) const { return QStringLiteral("http://") + HostPort() + path; }
    // path -> reply text.
    void SetReplies(const QJsonObject& replies) const
    {
        QFile f(replies_);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QJsonDocument(replies).toJson());
    }
    void Reply(const QString& path, const QString& text) const { SetReplies({{path, text}}); }
    // A reply that misbehaves (ca_peer.py: status, drip, silent, when).
    void Reply(const QString& path, const QJsonObject& how) const { SetReplies({{path, how}}); }
    // What the server was asked, oldest first: method, path (with query), body.
    QList<QJsonObject> Requests() const
    {
        QList<QJsonObject> out;
        QFile f(transcript_);
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                if (const QJsonObject o = QJsonDocument::fromJson(line).object(); o.contains(QStringLiteral("method")))
                    out << o;
        return out;
    }
    // The paths of the dripping or silent answers the client hung up on.
    QStringList HungUp() const
    {
        QStringList out;
        QFile f(transcript_);
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (const QJsonObject o = QJsonDocument::fromJson(line).object(); o.contains(QStringLiteral("closed")))
                out << o.value(QStringLiteral("closed")).toString();
        return out;
    }
    void Clear() const { QFile::remove(transcript_); }

private:
    QTemporaryDir dir_;
    QString replies_, transcript_;
    QProcess process_;
    int port_ = 0;
};

// The value of name in a query or form text ("a=1&b=2"), as sent.
inline QString FieldOf(const QString& query, const QString& name)
{
    for (const QString& pair : query.split(QLatin1Char('&'))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq >= 0 && pair.left(eq) == name) return pair.mid(eq + 1);
    }
    return QString();
}

// %XX back to bytes, "+" to a blank.
inline QByteArray Unescape(const QString& text)
{
    QByteArray b = text.toLatin1();
    b.replace('+', ' ');
    return QByteArray::fromPercentEncoding(b);
}

inline std::string Std(const QByteArray& b) { return std::string(b.constData(), std::size_t(b.size())); }
inline std::string Std(const QString& s) { return s.toStdString(); }

// The bytes library mode's digest covers: as many bytes of the text's
// UTF-16 (little-endian) form as the text has UTF-16 units.
inline std::string LibraryDigestBytes(const QString& text)
{
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return Std(utf16.left(text.size()));
}
