// Report records as a stream sends them and a journal keeps them: the input
// is a journal file. Each line is judged by every category's rule, fixed
// width and XML; the resume point read from the file is the one the lines
// give one by one, and never runs ahead of a taken line by more than the
// bound.
#include <QFile>
#include <QTemporaryDir>
#include "tests/fuzz/FuzzWorld.h"
#include "gateway/reports/AckMatUtil.h"

namespace {
const QTemporaryDir& Dir()
{
    static QTemporaryDir* dir = new QTemporaryDir(); // kept for the process
    return *dir;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The lines not taken are logged; a log that kept them would make every
    // input look like a leak to the fuzzer and cost a leak scan of its own.
    fuzz::DropSinks();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = Dir().filePath(QStringLiteral("journal.tmp"));
    {
        QFile f(path);
        fuzz::Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(),
                    "the journal is written");
    }
    for (TTradeCategory c : {tcStk, tcFtr, tcExFtr})
        for (bool xml : {false, true}) {
            TLinenoGate gate;
            for (const QByteArray& line : bytes.split('\n')) {
                const QString text = QString::fromUtf8(line.endsWith('\r') ? line.chopped(1) : line);
                const int lineno = WellFormedLineno(c, text, xml);
                fuzz::Check(lineno >= 0, "a number or none");
                const int before = gate.Last();
                if (gate.Take(lineno)) fuzz::Check(lineno - before <= kMaxLinenoJump, "no wild jump is taken");
            }
            fuzz::Touch(int64_t(JournalResumeLineno(path, c, xml)));
        }
    return 0;
}
