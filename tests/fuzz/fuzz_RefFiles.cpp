// Fuzz target: the reference-file replies of the login step list (get-file
// 119 of every file, the margin list 005, the alarms 006) as the gateway
// might send them, and the same lines through that file's line reader.
//
// Input: one mode byte, then the reply body. The mode picks the file (its
// value modulo the number of files) and, with bit 7, a refused reply.
//
// No reply may make a parser fail; afterwards the lists keep their rules:
// product records and emerging stocks are found by their keys, the product
// ids are sorted and distinct, every filed future is found by its month.
#include <cstdint>

#include "common/AnsiCodec.h"
#include "gateway/link/FormComu.h"
#include "model/market/FtrDefs.h"
#include "model/market/ExFtrDefs.h"
#include "tests/fuzz/FuzzWorld.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "gateway/reffiles/RefFiles.h"
#include "model/market/RefFileLists.h"
#include "common/Sinks.h"

namespace {
using fuzz::Check;

struct TFileCase {
    TGwProc proc;
    const char* func;
};
const TFileCase kCases[] = {
    {TGwProc::ProcGetTseT30, "119"},  {TGwProc::ProcGetOtcT30, "119"}, {TGwProc::ProcGetTseT40, "119"},
    {TGwProc::ProcGetOtcT40, "119"},  {TGwProc::ProcGet119T32, "119"}, {TGwProc::ProcGetEStk, "119"},
    {TGwProc::ProcGetSADNPER, "119"}, {TGwProc::ProcGet119T45, "119"}, {TGwProc::ProcGet119Err, "119"},
    {TGwProc::ProcGetP09FT, "119"},   {TGwProc::ProcGetP09OT, "119"},  {TGwProc::ProcGetP08FT, "119"},
    {TGwProc::ProcGetP08OT, "119"},   {TGwProc::ProcGetRAHSTB, "119"}, {TGwProc::ProcGetMHSTB, "119"},
    {TGwProc::ProcGetRAHRPC, "119"},  {TGwProc::ProcGetSASTCT, "005"}, {TGwProc::ProcGet006, "006"},
};

// STX, the 63-byte header, the body, ETX: made in one buffer, as every
// input makes one.
QByteArray Reply(const char* func, const QByteArray& body, bool refused)
{
    QByteArray frame;
    frame.reserve(1 + 63 + body.size() + 1);
    frame.append('\x02').append("QK99999999000").append(35, ' ').append(func);
    frame.append(refused ? "000001" : "000000");
    char len[5];
    for (qsizetype i = 4, n = body.size() % 100000; i >= 0; --i, n /= 10) len[i] = char('0' + n % 10);
    frame.append(len, 5).append(body).append('\x03');
    return frame;
}

// One line through the reader of the file the mode picked, in the forms
// the loaders use; a reader's own error ends the line.
void ReadLine(TRefFiles& files, TGwProc proc, const QByteArray& line)
{
    try {
        switch (proc) {
        case TGwProc::ProcGetTseT30: TRefFiles::TryT30Line(line, smTse); break;
        case TGwProc::ProcGetOtcT30: TRefFiles::TryT30Line(line, smOtc); break;
        case TGwProc::ProcGetTseT40:
        case TGwProc::ProcGetOtcT40: TRefFiles::ApplyT40Line(FromAnsi(line)); break;
        case TGwProc::ProcGet119T32: TRefFiles::TryT32Line(FromAnsi(line)); break;
        case TGwProc::ProcGetEStk: files.ApplyEStkLine(FromAnsi(line)); break;
        case TGwProc::ProcGetSADNPER: TRefFiles::ApplySADNPERLine(FromAnsi(line)); break;
        case TGwProc::ProcGet119T45: files.ApplyT45Line(FromAnsi(line)); break;
        case TGwProc::ProcGetRAHSTB: TRefFiles::ApplyRAHSTBLine(FromAnsi(line)); break;
        case TGwProc::ProcGetMHSTB: files.ApplyMHSTBLine(FromAnsi(line)); break;
        case TGwProc::ProcGetRAHRPC: TRefFiles::ApplyRAHRPCLine(FromAnsi(line), true); break;
        case TGwProc::ProcGetSASTCT: TRefFiles::TrySASTCTLine(FromAnsi(line)); break;
        case TGwProc::ProcGet006: TRefFiles::Apply006Line(FromAnsi(line)); break;
        default: break; // the error texts and product files: their reply only
        }
    } catch (const EQelError&) {
    }
}

// The link, the loader and the step list, made once: the replies read only
// their settings and move the step list, which every input puts back to its
// start.
struct TLoader {
    explicit TLoader(const QString& tmp) : comu(nullptr, Settings(tmp)), files(comu)
    {
        files.Register();
        comu.CreateExeLogin01();
    }
    void Rewind()
    {
        TExeLoginList* steps = comu.ExeLoginList();
        steps->MState = srMNext;
        steps->MRunInx = 0;
        steps->SRunInx = 1;
    }
    static TComuSettings Settings(const QString& tmp)
    {
        TComuSettings settings;
        settings.PROXY = true;
        settings.OldGetFile = true;
        settings.TmpDir = tmp;
        return settings;
    }
    TfrmComu comu;
    TRefFiles files;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::EnsureApp("fuzz_reffiles");
    static const QString tmp = fuzz::MemoryTempDir("fuzz_reffiles");
    fuzz::DropSinks();
    const uint8_t mode = data[0];
    const TFileCase& c = kCases[(mode & 0x7f) % (sizeof kCases / sizeof kCases[0])];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    fuzz::RefFileState state;
    static TLoader* loader = new TLoader(tmp); // kept for the process
    {
        TRefFiles& files = loader->files;
        loader->Rewind();
        files.ProcReply(c.proc, Reply(c.func, body, mode & 0x80));
        // The same lines straight through the file's own line reader: one
        // reader an input, as the mode picks the file.
        for (const QByteArray& line : body.split('\n'))
            ReadLine(files, c.proc, line);
    }

    TRefFileLists* lists = RefFileLists();
    for (int i = 0; i < lists->EStkList.Count(); ++i) {
        TStk* e = lists->EStkList.GetStk(i);
        Check(e && e->IsEstk && lists->FindEStk(e->Id) != nullptr);
    }
    for (qsizetype i = 1; i < lists->FtrOptIdList.size(); ++i)
        Check(lists->FtrOptIdList[i - 1] < lists->FtrOptIdList[i]);
    for (int i = 0; i < FtrList->Count(); ++i) {
        TFtr* f = FtrList->GetFtr(i);
        Check(FtrList->FindFtr(f->Id, f->YYYYMM) != nullptr);
    }
    for (int i = 0; i < ExFtrList->Count(); ++i) Check(ExFtrList->GetExFtr(i) != nullptr);
    return 0;
}
