// Fuzz target: a report stream's reading (TAckMatStream): frames cut from
// the bytes, hellos, login answers, records admitted, queued for the order
// worker and journalled.
//
// Input: one mode byte, then the stream. Bits 0-1 pick the category (stock,
// futures, foreign, stock); bit 2 the proxy link; bits 3-7 the size of the
// reads (1 to 32 bytes).
//
// The stream read in chunks queues and journals what it queues and journals
// read whole; every queued record is an "O" or "M" and a frame, every
// journalled record well formed, and the resume point the largest number
// journalled.
#include <QtGlobal>
#include <algorithm>
#include <cstdint>

#include "common/AnsiCodec.h"
#include "gateway/GatewayServices.h"
#include "gateway/link/FormComu.h"
#include "gateway/link/GateFrame.h"
#include "gateway/link/GateFunc.h"
#include "gateway/reports/AckMatStreams.h"
#include "gateway/reports/AckMatUtil.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {
using fuzz::Check;

// The journal in memory under the journal's rule: the resume point is the
// largest number journalled. Every record handed over is kept and checked.
struct Journal : IAckMatShell {
    std::array<int, kTradeCategoryCount> last{};
    QStringList lines;
    int LastLineno(TTradeCategory c) const override { return last[c]; }
    void AddAckMat(TTradeCategory c, const QString& frame) override
    {
        lines.append(frame);
        last[c] = std::max(last[c], ResumeLineno(c, frame, false));
    }
    bool LoadAckMatOK() const override { return false; }
    void DispAckMatMsg(TTradeCategory, const QString& text) override { fuzz::Touch(text); }
    void StreamAnswered(TTradeCategory) override {}
    QString JournalFileName(TTradeCategory) const override { return QString(); }
    void StartAckMat(TTradeCategory) override {}
    void HookOdr(TOdr*) override {}
};

struct Worker : IOrderWorker {
    void ChkPThread() override {}
};

struct FtrHandlers : IFtrAckMatHandlers {
    int xml = 0;
    void Ftr(const QByteArray&, bool, bool) override {}
    void ExFtr(const QByteArray&, bool, bool) override {}
    void FtrXmlResp(const QByteArray& frame) override
    {
        Check(frame.startsWith(GateFrame::STX) && frame.endsWith(GateFrame::ETX));
        ++xml;
    }
};

struct Outcome {
    QByteArrayList queued;
    QStringList journalled;
    int xml = 0;
    int last = 0;
};

void DropQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

TfrmComu& Comu()
{
    static TfrmComu* comu = [] {
        auto* c = new TfrmComu(); // kept for the process
        c->Identity.BranchID = QStringLiteral("9A9");
        c->Identity.ID = QStringLiteral("A123456789");
        return c;
    }();
    return *comu;
}

QByteArrayList& Queue(TfrmComu& comu, TTradeCategory c)
{
    return c == tcFtr ? comu.F9900Q : c == tcExFtr ? comu.F9000Q : comu.F9800Q;
}

Outcome Read(TTradeCategory c, bool proxy, const QByteArray& bytes, qsizetype readSize)
{
    TfrmComu& comu = Comu();
    Queue(comu, c).clear();
    Journal journal;
    Worker worker;
    FtrHandlers handlers;
    TRegistration journalReg(GatewayServices().AckMatShell, &journal);
    TRegistration workerReg(GatewayServices().Worker, &worker);
    TRegistration handlersReg(GatewayServices().FtrAckMatHandlers, &handlers);
    TAckMatSettings settings;
    settings.PROXY = proxy;
    Outcome out;
    {
        TAckMatStream stream(comu, settings, c);
        // Through the proxy the stream has sent its login, so the first
        // "007" or "077" frame is its answer; after it such a frame is a record.
        if (proxy) stream.Connected();
        for (qsizetype at = 0; at < bytes.size(); at += readSize) {
            // As Read does with what the socket gave; the socket is never
            // open here, so a refused login cannot end the reading.
            stream.Buf.Append(QByteArrayView(bytes).sliced(at, std::min(readSize, bytes.size() - at)));
            while (std::optional<QByteArray> frame = stream.Buf.Next()) stream.HandleFrame(*frame);
        }
    }
    out.queued = Queue(comu, c);
    Queue(comu, c).clear();
    out.journalled = journal.lines;
    out.xml = handlers.xml;
    out.last = journal.last[c];
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::EnsureApp("fuzz_ackmat_stream");
    fuzz::DropSinks();
    static const bool quiet = [] {
        // Answers go to a socket that is not open; Qt's warning says so.
        qInstallMessageHandler(DropQtMessages);
        return true;
    }();
    (void)quiet;
    const uint8_t mode = data[0];
    static const TTradeCategory kCats[] = {tcStk, tcFtr, tcExFtr, tcStk};
    const TTradeCategory c = kCats[mode & 3];
    const bool proxy = mode & 4;
    const qsizetype readSize = (mode >> 3) + 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const Outcome whole = Read(c, proxy, bytes, std::max<qsizetype>(1, bytes.size()));
    const Outcome chunked = Read(c, proxy, bytes, readSize);
    Check(whole.queued == chunked.queued && whole.journalled == chunked.journalled && whole.xml == chunked.xml,
          "the records do not depend on how the reads are cut");

    for (const QByteArray& item : whole.queued)
        Check((item.startsWith('O') || item.startsWith('M')) && item.mid(1).startsWith(GateFrame::STX),
              "a queued record is its kind and a frame");
    // Records admitted and futures XML answers go to the journal; hellos,
    // login answers and refused records do not.
    Check(whole.journalled.size() >= whole.queued.size(), "every queued record is journalled");
    for (const QString& line : whole.journalled) {
        // The futures XML frames are journalled as they come, unnumbered;
        // what makes one is the stream's own rule (an "<ack " element
        // anywhere in the frame), not its first byte.
        if (c == tcFtr && GetGateFunc(ToAnsi(line)) == GateCode::ack) continue;
        const int n = std::max(WellFormedLineno(c, line, false), WellFormedLineno(c, line, true));
        Check(n > 0, "a journalled record is well formed");
    }
    int largest = 0;
    for (const QString& line : whole.journalled) largest = std::max(largest, ResumeLineno(c, line, false));
    Check(whole.last == largest && chunked.last == largest, "the resume point is the largest number journalled");
    return 0;
}
