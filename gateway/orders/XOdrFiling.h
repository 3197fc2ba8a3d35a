#pragma once
// Filing a derivatives order the gateway accepted, the same for the
// domestic (201) and the foreign (851) reply.
#include <QString>
#include <exception>
#include <optional>

#include "common/DateTime.h"
#include "gateway/orders/OdrAckParse.h"
#include "model/trading/OrderEvents.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"

namespace odrack {

// From the sent book into the accepted one with the reply's time (when it
// read), open code (when it has one of its own), code and number; then the
// event, the status and a retry of the fills that came before the reply.
// False when the filing failed (logged and listed then).
inline bool FileAcceptedXOdr(const QString& func, TXOdrBooks& books, TXOdr* odr, const std::optional<TDateTime>& when,
                             const std::optional<TOC>& oc, const QString& errCode, const QString& ackNo,
                             void (*retryFills)())
{
    const bool filed = FileThenRemove(
        func, odr->OdrSeqNo(),
        [&] {
            if (when) odr->SetOdrTime(*when);
            if (oc && *oc != odr->OC()) odr->SetOC(*oc);
            odr->SetErrCode(errCode);
            odr->SetAckNo(ackNo);
            odr->SetQtyXLeft(odr->Qty());
            books.XOdrsOK.AddXOdr(odr);
        },
        [&] { books.XOdrsSent.DelXOdr(odr); });
    if (!filed) return false;
    try {
        PublishXOdrEvent(TOrderEventKind::Filed, odr);
        odr->SetStatus(osOK);
        retryFills();
    } catch (const std::exception& e) {
        LogAfterFiling(func, e);
    }
    return true;
}

} // namespace odrack
