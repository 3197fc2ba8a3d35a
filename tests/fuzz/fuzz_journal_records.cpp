// Report records as a stream sends them and a journal keeps them: the input
// is a journal file. Each line is judged by every category's rule, fixed
// width and XML; the resume point read from the file ends an unbroken run
// of its lines, and no line past it is taken.
#include <QFile>
#include <vector>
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
            std::vector<char> have(size_t(resume) + 1, 0);
            for (const TJournalLine& line : lines) {
                fuzz::Check(line.lineno >= 0 && line.resumeLineno >= 0, "a number or none");
                fuzz::Check(!line.resumeLineno || line.resumeLineno == line.lineno, "its own form's number");
                fuzz::Check(!line.taken || line.resumeLineno <= resume, "no line past the resume point is taken");
                if (line.resumeLineno > 0 && line.resumeLineno <= resume) have[size_t(line.resumeLineno)] = 1;
            }
            for (int n = 1; n <= resume; ++n) fuzz::Check(have[size_t(n)], "the run up to the resume point is unbroken");
            fuzz::Check(JournalResumeLineno(path, c, xml) == resume, "the file gives the same resume point");
        }
    return 0;
}
