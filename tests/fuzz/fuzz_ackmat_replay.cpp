// Fuzz target: the journal replay at login: the day's journal lines of one
// category sorted into queue items (ReplayItems), then applied as the order
// worker applies them, quietly.
//
// Input: one mode byte, then the journal. Bits 0-1 pick the category
// (stock, futures, foreign, stock); bit 2 the XML site setting.
//
// The items are new-order acknowledgements, then fills, then the other
// acknowledgements, one for a line at most; nothing but the readers' own
// errors may leave a handler, and the books keep their rules afterwards.
#include <cstdint>

#include "common/DateTime.h"
#include "common/Errors.h"
#include "gateway/GatewayServices.h"
#include "gateway/link/GateFrame.h"
#include "gateway/reports/FtrAckMat.h"
#include "gateway/reports/LoadAckMatThread.h"
#include "gateway/reports/StkAckMat.h"
#include "gateway/session/SessionGlobals.h"
#include "tests/fuzz/FuzzReports.h"
#include "model/core/ProgramState.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {
using fuzz::Check;

void Apply(TTradeCategory c, bool xml, const QByteArray& item)
{
    const bool ack = item.startsWith('O');
    const QByteArray frame = item.mid(1);
    switch (c) {
    case tcFtr: ProcFtrAckMat(frame, !ack, true); break;
    case tcExFtr: ProcExFtrAckMat(frame, !ack, true); break;
    default:
        if (xml) ack ? StkAckMat().ProcOdr9500(frame) : void(StkAckMat().ProcOdr9501(frame, false));
        else ack ? StkAckMat().ProcOdr9800(frame) : void(StkAckMat().ProcOdr9801(frame, false));
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::EnsureApp("fuzz_ackmat_replay");
    fuzz::DropSinks();
    static const TTradeCategory kCats[] = {tcStk, tcFtr, tcExFtr, tcStk};
    const TTradeCategory c = kCats[data[0] & 3];
    const bool isXML = data[0] & 4;
    const QByteArrayList lines = fuzz::Records(data + 1, size - 1);

    const QByteArrayList items = ReplayItems(lines, c, isXML);
    Check(items.size() <= lines.size(), "one item a line at most");
    // O... M... O...: the letter changes at most twice, and first to M.
    int changes = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        Check(items[i].startsWith('O') || items[i].startsWith('M'), "an item is an acknowledgement or a fill");
        if (i > 0 && items[i][0] != items[i - 1][0]) ++changes;
        if (!isXML && c != tcExFtr) Check(items[i].mid(1).startsWith(GateFrame::STX), "a fixed-width item is a frame");
    }
    Check(changes <= 2, "new orders, then fills, then the rest");
    if (changes == 2) Check(items.first().startsWith('O'), "new orders come first");

    fuzz::ReportWorld world;
    for (const QByteArray& item : items) {
        try {
            Apply(c, isXML || c == tcExFtr, item);
        } catch (const EParseError&) {
        } catch (const EListError&) {
        }
    }
    fuzz::CheckProgramBooks();
    StkAckMat().NoOdrMats.clear();
    ClearXReportLists();
    TradingDate = 0;
    Last1.clear();
    return 0;
}
