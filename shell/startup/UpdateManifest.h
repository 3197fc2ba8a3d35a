#pragma once
// The list of files the update server offers, signed as a whole with the
// site's update key: it binds each file's bytes to its name and version, so
// a signed file served under another component's name, or an older signed
// build, is not taken. One line per file:
//
//     <SHA-256 of the file, 64 hex digits> <version> <file name>
//
// the version as the component's stamp reads ("1,3,3,23"), "-" for a file
// without one ("Solace.ini"). Blank lines and lines starting with "#" are
// not entries. The text comes from a peer: its size, line count and every
// field are checked before use.
#include <QByteArray>
#include <QList>
#include <QString>

struct TManifestEntry {
    QString Name;
    QString Version;   // empty for "-"
    QByteArray Sha256; // 32 bytes
};

class TUpdateManifest {
public:
    // The manifest's name beside the files; its signature is this + ".sig".
    static constexpr const char* FileName = "manifest.txt";
    // A manifest lists a handful of files; well beyond that it is not one.
    static constexpr qint64 kMaxBytes = 64 * 1024;
    static constexpr int kMaxEntries = 256;

    // Reads text; false with the first fault in *why (the entries are then
    // those read before it). A name listed twice is a fault.
    bool Parse(const QByteArray& text, QString* why);
    // The entry of exactly this name; nullptr when there is none.
    const TManifestEntry* Find(const QString& name) const;
    const QList<TManifestEntry>& Entries() const { return entries_; }

private:
    QList<TManifestEntry> entries_;
};

// The SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray FileSha256(const QString& path);
