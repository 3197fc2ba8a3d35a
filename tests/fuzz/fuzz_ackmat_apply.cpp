// Fuzz target: the apply paths of the report records, where the only
// readers of the fills live: stock 9800 / 9801 (fixed width) and 9500 /
// 9501 (XML), futures 9900 / 9901 and foreign futures 9000 / 9001, with the
// pending fills retried as orders are accepted.
//
// Input: lines (fuzz::Records; a first "!" line picks settings). The first
// byte of a line picks the record (its value modulo 8: 9800, 9801, 9500,
// 9501, 9900, 9901, 9000, 9001); the rest is the record, STX and ETX added
// when missing.
//
// Nothing but the readers' own errors may leave a handler; afterwards no
// order is both accepted and failed, every accepted order is found by its
// key and sits in its account's book, every held fill is a frame.
#include <cstdint>

#include "common/DateTime.h"
#include "common/Errors.h"
#include "gateway/GatewayServices.h"
#include "gateway/link/GateFrame.h"
#include "gateway/reports/AckMatStreams.h"
#include "gateway/reports/FtrAckMat.h"
#include "gateway/reports/StkAckMat.h"
#include "gateway/session/SessionGlobals.h"
#include "tests/fuzz/FuzzReports.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/XOdrBooks.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {
using fuzz::Check;

void Apply(int kind, const QByteArray& frame)
{
    switch (kind) {
    case 0: StkAckMat().ProcOdr9800(frame); break;
    case 1: StkAckMat().ProcOdr9801(frame, false); break;
    case 2: StkAckMat().ProcOdr9500(frame); break;
    case 3: StkAckMat().ProcOdr9501(frame, false); break;
    case 4: ProcOdr9900(frame); break;
    case 5: ProcOdr9901(frame, false); break;
    case 6: ProcOdr9000(frame); break;
    default: ProcOdr9001(frame, false); break;
    }
}

void CheckHeldFills()
{
    for (const QByteArray& m : StkAckMat().NoOdrMats)
        Check(m.startsWith(GateFrame::STX), "a held stock fill is a frame");
    for (const QByteArray& m : NoXOdrXMats()) Check(m.startsWith(GateFrame::STX), "a held futures fill is a frame");
    for (const QByteArray& m : NoExXOdrXMats()) Check(m.startsWith(GateFrame::STX), "a held foreign fill is a frame");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApp("fuzz_ackmat_apply");
    fuzz::DropSinks();
    QList<QByteArray> records = fuzz::Records(data, size);

    fuzz::ReportWorld world(&records);

    for (const QByteArray& r : records) {
        QByteArray frame = r.mid(1);
        if (!frame.startsWith(GateFrame::STX)) frame.prepend(GateFrame::STX);
        if (!frame.endsWith(GateFrame::ETX)) frame.append(GateFrame::ETX);
        try {
            Apply(uchar(r.at(0)) % 8, frame);
        } catch (const EParseError&) {
        } catch (const EListError&) {
        }
    }
    fuzz::CheckProgramBooks();
    CheckHeldFills();

    StkAckMat().NoOdrMats.clear();
    ClearXReportLists();
    TradingDate = 0;
    Last1.clear();
    return 0;
}
