// Report records as a stream sends them and a journal keeps them: the input
// is a journal file. Each line is judged by every category's rule, fixed
// width and XML; every well-formed line is taken, and the resume point read
// from the file, whole or from its tail, is the number of its last line.
#include <QFile>
#include "tests/fuzz/FuzzWorld.h"
#include "gateway/reports/AckMatUtil.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The lines not taken are logged; a log that kept them would make every
    // input look like a leak to the fuzzer and cost a leak scan of its own.
    fuzz::DropSinks();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = fuzz::MemoryTempDir("fuzz_journal_records") + QStringLiteral("journal.tmp");
    {
        QFile f(path);
        fuzz::Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(),
                    "the journal is written");
    }
    for (TTradeCategory c : {tcStk, tcFtr, tcExFtr})
        for (bool xml : {false, true}) {
            int resume = 0;
            const QList<TJournalLine> lines = JournalLines(bytes, c, xml, &resume);
            for (const TJournalLine& line : lines) {
                fuzz::Check(line.lineno >= 0 && line.resumeLineno >= 0, "a number or none");
                fuzz::Check(!line.resumeLineno || line.resumeLineno == line.lineno, "its own form's number");
                fuzz::Check(line.taken == (line.lineno > 0), "every well-formed line is taken, no other");
            }
            // The last line as the tail reader finds it; an empty one (a
            // break at the end of a break) holds no number.
            QByteArray last;
            const bool hasLast = ReadLastJournalLine(path, last, 7);
            fuzz::Check(hasLast == !bytes.isEmpty(), "a file with bytes has a last line");
            const int fromLast = hasLast ? ResumeLineno(c, QString::fromUtf8(last), xml) : 0;
            fuzz::Check(resume == fromLast, "the resume point is the last line's number");
            if (resume) fuzz::Check(!lines.isEmpty() && lines.last().resumeLineno == resume, "and that line's own");
            fuzz::Check(JournalResumeLineno(path, c, xml) == resume, "the file gives the same resume point");
            fuzz::Check(JournalLastLineno(path, c, xml) == resume, "and so does its tail");
        }
    return 0;
}
