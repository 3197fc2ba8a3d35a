// Fuzz target: the loader's readers of what the gateway and the zip server
// send: a reply's lines, hellos and bounds, and the zip server's header.
//
// Input: one byte giving the size of the reads (1 to 256), then the bytes.
//
// However the reads are cut, the lines, the hellos and the outcome are the
// same as when everything comes at once; no line kept passes the line
// bound nor all of them the reply's; a header read as a file announces a
// length within the archive bound; the zip exchange, fed the same bytes in
// those reads, reads the header as the reader does and takes no byte past
// the archive it announces.
#include <algorithm>
#include <cstdint>

#include "gateway/reffiles/LoadFileNet.h"
#include "gateway/reffiles/ZipExchange.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {
using fuzz::Check;
using loadnet::TReplySplitter;

// Small bounds, so that inputs reach them.
constexpr qint64 kMaxLine = 512;
constexpr qint64 kMaxBytes = 4096;

struct Outcome {
    TReplySplitter::Step step = TReplySplitter::Step::More;
    QList<QByteArray> lines;
    int hellos = 0;
};

Outcome Read(const QByteArray& bytes, qsizetype readSize)
{
    Outcome o;
    TReplySplitter split(o.lines, 0, kMaxBytes, kMaxLine);
    for (qsizetype at = 0; at < bytes.size(); at += readSize) {
        o.step = split.Feed(QByteArrayView(bytes).sliced(at, std::min(readSize, bytes.size() - at)));
        o.hellos += split.TakeHellos();
    }
    return o;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const qsizetype readSize = qsizetype(data[0]) + 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const Outcome whole = Read(bytes, std::max<qsizetype>(1, bytes.size()));
    const Outcome cut = Read(bytes, readSize);
    Check(whole.step == cut.step, "the cut of the reads changes the outcome");
    Check(whole.lines == cut.lines, "the cut of the reads changes the lines");
    Check(whole.hellos == cut.hellos, "the cut of the reads changes the hellos");
    qint64 held = 0;
    for (const QByteArray& l : whole.lines) {
        Check(l.size() <= kMaxLine, "a line past the line bound is kept");
        held += l.size();
    }
    Check(held <= kMaxBytes, "lines past the reply's bound are kept");

    const TZipHeader h = ReadZipHeader(bytes.left(50));
    if (h.kind == TZipHeader::File)
        Check(h.length >= 0 && h.length <= peerlimits::kMaxArchiveBytes, "an archive past its bound is taken");
    if (h.kind == TZipHeader::TooBig) Check(h.length > peerlimits::kMaxArchiveBytes, "a fair length refused");
    if (h.kind == TZipHeader::File) Check(h.text.startsWith("FILE"), "a file without its word");
    if (h.kind == TZipHeader::Empty) Check(h.text == "EMPTY", "an empty notice of other words");

    for (const TZipWire* wire : {&ZipSocketWire(), &ZipLoaderWire()}) {
        TZipExchange ex(*wire);
        qsizetype at = 0;
        while (at < bytes.size() && ex.Wanted() > 0) {
            const qsizetype n = std::min<qsizetype>({readSize, bytes.size() - at, qsizetype(ex.Wanted())});
            ex.Take(QByteArrayView(bytes).sliced(at, n));
            at += n;
        }
        if (bytes.size() < TZipExchange::kHeaderBytes) {
            Check(ex.step() == TZipExchange::Step::Header, "a header read before its 50 bytes");
            continue;
        }
        Check(ex.Header().kind == h.kind && ex.Header().length == h.length && ex.Header().text == h.text,
              "the exchange reads the header otherwise");
        Check(ex.Received() == std::max<qsizetype>(0, at - TZipExchange::kHeaderBytes),
              "archive bytes taken and counted differ");
        const bool whole =
            h.kind == TZipHeader::File && ex.Received() == h.length && (h.length > 0 || wire->emptyArchiveCompletes);
        Check((ex.step() == TZipExchange::Step::Complete) == whole, "complete other than at the archive's end");
    }
    return 0;
}
