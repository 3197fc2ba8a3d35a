#pragma once
// The zip server's exchange, written once for both ways the day's archive
// is fetched (the login step's socket, ZipDownload.h, and the loader's
// thread, NewLoadFile.h): the request, the 50-byte header ("FILE n" or
// "EMPTY"), the archive up to the length the header announces (never past
// it, never past the table's bound) and the answer at its end. The callers
// read and send; the exchange says what to send, how much to read next and
// what the bytes read mean. Each caller's server speaks its own form of the
// request and the answers (TZipWire).
#include <QByteArray>
#include <QByteArrayView>

// The zip server's header.
struct TZipHeader {
    // "FILE n" within the bound, "EMPTY", unreadable, or a length past the
    // bound of common/PeerLimits.h.
    enum Kind { File, Empty, Bad, TooBig } kind = Bad;
    qint64 length = 0;
    QByteArray text; // the header without its padding
};

// The header's text is its bytes before the first NUL without blanks or
// control characters at either end. It announces a file when it begins with
// "FILE": the length is what follows the separator byte (the fifth), without
// blanks or control characters at either end, in decimal digits. It is the
// empty notice when the whole text is "EMPTY".
TZipHeader ReadZipHeader(QByteArrayView head);

// What a caller's server is sent, byte for byte.
struct TZipWire {
    QByteArray request; // once connected
    QByteArray done;    // once the whole archive is in
    QByteArray abort;   // when a partial archive is given up (empty: nothing)
    // "FILE 0": complete at once, or never (the caller's time-out ends it).
    bool emptyArchiveCompletes = false;
};
// The login step's: "GETFILE", 0x4F 0x00, 0x46 0x00 0x41 0x00.
const TZipWire& ZipSocketWire();
// The loader's, whose texts are sent as lines: "GETFILE" CR LF, "OK" CR LF.
const TZipWire& ZipLoaderWire();

class TZipExchange {
public:
    static constexpr qint64 kHeaderBytes = 50;
    enum class Step { Header, Archive, Complete, Empty, Bad, TooBig };

    explicit TZipExchange(const TZipWire& wire);

    const TZipWire& Wire() const { return wire_; }
    Step step() const { return step_; }
    const TZipHeader& Header() const { return header_; }
    // Archive bytes taken so far.
    qint64 Received() const { return received_; }
    // How many bytes the exchange takes next: the header's rest, then the
    // archive's rest; 0 once it takes no more.
    qint64 Wanted() const;
    // Takes bytes the server sent, at most Wanted() (more are refused: the
    // step does not change): header bytes, or archive bytes, which the
    // caller keeps. The step after them.
    Step Take(QByteArrayView bytes);

private:
    const TZipWire& wire_;
    Step step_ = Step::Header;
    QByteArray head_;
    TZipHeader header_;
    qint64 received_ = 0;
};
