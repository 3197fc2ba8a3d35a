// Fuzz target: the reference-file replies of the login step list (get-file
// 119 of every file, the margin list 005, the alarms 006) as the gateway
// might send them, and the same lines through each file's line reader.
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
        // The same lines straight through the line readers.
        for (const QByteArray& line : body.split('\n')) {
            const QString text = FromAnsi(line);
            // The forms that give a line with a field that is no number
            // as such: the loaders' raising forms read it the same way.
            try {
                if (TRefFiles::TryT30Line(line, smTse) != TRefFiles::TLineResult::Bad)
                    TRefFiles::TryT30Line(line, smOtc);
            } catch (const EQelError&) {
            }
            try {
                TRefFiles::TrySASTCTLine(text);
            } catch (const EQelError&) {
            }
            try {
                TRefFiles::TryT32Line(text);
            } catch (const EQelError&) {
            }
            TRefFiles::ApplyT40Line(text);
            TRefFiles::ApplySADNPERLine(text);
            files.ApplyT45Line(text);
            try {
                files.ApplyEStkLine(text); // a price out of range raises; the loaders skip the line
            } catch (const EQelError&) {
            }
            TRefFiles::Apply006Line(text);
            TRefFiles::ApplyRAHSTBLine(text);
            try {
                files.ApplyMHSTBLine(text);
            } catch (const EQelError&) {
            }
            TRefFiles::ApplyRAHRPCLine(text, true);
        }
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
