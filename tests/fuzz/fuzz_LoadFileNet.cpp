// Fuzz target: the loader's readers of what the gateway and the zip server
// send: a reply's lines, hellos and bounds, and the zip server's header.
//
// Input: one byte giving the size of the reads (1 to 256), then the bytes.
//
// However the reads are cut, the lines, the hellos and the outcome are the
// same as when everything comes at once; no line kept passes the line
// bound nor all of them the reply's; a header read as a file announces a
// length within the archive bound.
#include <algorithm>
#include <cstdint>

#include "gateway/reffiles/LoadFileNet.h"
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

    const loadnet::TZipHeader h = loadnet::ReadZipHeader(bytes.left(50));
    if (h.kind == loadnet::TZipHeader::File)
        Check(h.length >= 0 && h.length <= peerlimits::kMaxArchiveBytes, "an archive past its bound is taken");
    if (h.kind == loadnet::TZipHeader::TooBig) Check(h.length > peerlimits::kMaxArchiveBytes, "a fair length refused");
    return 0;
}
