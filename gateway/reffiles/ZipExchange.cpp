/*
 * Follows one exchange with the zip server without touching a socket or a file. The caller reads
 * up to Wanted() bytes, hands them to Take and acts on the step returned. Header bytes are
 * gathered and parsed by ReadZipHeader, while archive bytes are only counted. Complete, Empty, Bad
 * and TooBig are final.
 */
#include "gateway/reffiles/ZipExchange.h"

#include "common/PeerLimits.h"

namespace {

// Without blanks or control characters at either end.
QByteArrayView Trimmed(QByteArrayView t)
{
    while (!t.isEmpty() && uchar(t.front()) <= 0x20) t = t.sliced(1);
    while (!t.isEmpty() && uchar(t.back()) <= 0x20) t.chop(1);
    return t;
}

} // namespace

TZipHeader ReadZipHeader(QByteArrayView head)
{
    TZipHeader h;
    const qsizetype nul = head.indexOf('\0');
    h.text = Trimmed(nul >= 0 ? head.first(nul) : head).toByteArray();
    if (h.text == "EMPTY") {
        h.kind = TZipHeader::Empty;
        return h;
    }
    if (!h.text.startsWith("FILE") || h.text.size() <= 5) return h;
    // "FILE 1234" gives 1234. The fifth byte is skipped whatever it is; a sign or an inner blank
    // leaves the header Bad.
    const QByteArrayView digits = Trimmed(QByteArrayView(h.text).sliced(5));
    // Eighteen digits always fit; more than that is no length at all.
    if (digits.isEmpty() || digits.size() > 18) return h;
    qint64 length = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return h;
        length = length * 10 + (c - '0');
    }
    h.length = length;
    h.kind = length > peerlimits::kMaxArchiveBytes ? TZipHeader::TooBig : TZipHeader::File;
    return h;
}

const TZipWire& ZipSocketWire()
{
    // The lengths are given because the bytes hold NULs, where a plain C string would end.
    static const TZipWire wire{QByteArrayLiteral("GETFILE"), QByteArray("\x4F\x00", 2),
                               QByteArray("\x46\x00\x41\x00", 4), false};
    return wire;
}

const TZipWire& ZipLoaderWire()
{
    static const TZipWire wire{QByteArrayLiteral("GETFILE\r\n"), QByteArrayLiteral("OK\r\n"), QByteArray(), true};
    return wire;
}

// Only a reference is kept, so the wire has to outlive the exchange, as the static ones above do.
TZipExchange::TZipExchange(const TZipWire& wire) : wire_(wire) {}

qint64 TZipExchange::Wanted() const
{
    // After 20 header bytes, 30 are still wanted.
    if (step_ == Step::Header) return kHeaderBytes - head_.size();
    if (step_ == Step::Archive) return header_.length - received_;
    return 0;
}

TZipExchange::Step TZipExchange::Take(QByteArrayView bytes)
{
    // Refused whole, so head_ cannot pass 50 bytes nor received_ the announced length.
    if (bytes.size() > Wanted()) return step_;
    if (step_ == Step::Header) {
        head_ += bytes;
        if (head_.size() < kHeaderBytes) return step_;
        header_ = ReadZipHeader(head_);
        switch (header_.kind) {
        case TZipHeader::File: step_ = Step::Archive; break;
        case TZipHeader::Empty: return step_ = Step::Empty;
        case TZipHeader::TooBig: return step_ = Step::TooBig;
        case TZipHeader::Bad: return step_ = Step::Bad;
        }
        // An empty archive is complete at once only where the caller's
        // server says so; elsewhere nothing completes it.
        if (header_.length == 0 && wire_.emptyArchiveCompletes) step_ = Step::Complete;
        return step_;
    }
    if (step_ != Step::Archive) return step_;
    received_ += bytes.size();
    if (received_ == header_.length && header_.length > 0) step_ = Step::Complete;
    return step_;
}
