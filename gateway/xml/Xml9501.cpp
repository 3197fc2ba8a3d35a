/*
 * Books one securities match as a fill on the order it belongs to. The checks run from branch to
 * account, phase, order, stock and then the numbers, and nothing is added until all of them pass.
 * The result steers the retry: a match whose order is not found gives Wait, while one that fails
 * another check gives Drop.
 */
#include "gateway/xml/Xml9501.h"

#include "model/trading/AccDefs.h"
#include "common/Currency.h"
#include "common/Errors.h"
#include "model/trading/HoldDefs.h"
#include "common/MainThreadCheck.h"
#include "model/trading/OdrDefs.h"
#include "model/core/ProgramState.h"
#include "model/market/QELDefs.h"
#include "model/core/Services.h"
#include "common/LogUtil.h"
#include "common/Sinks.h"
#include "model/market/StkDefs.h"
#include "model/wire/StkOdrReports.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"

namespace {

void Log(const QString& line) { QelLog(EscapeControls(line)); }

bool ToCurrency(const QString& text, Currency& out) { return Currency::tryParse(text.trimmed(), out); }

} // namespace

T9501Try ProcOdr9501(const TWenloXml& xml, int accLen)
{
    // The number after Processed in the log lines below tells at which step the match ended.
    const QString text = LogCut(xml.xmltext()); // for the log
    auto v = [&xml](const char* att) { return xml.getretvalue(QLatin1String(att)); };
    Log(QStringLiteral("ProcOdr9501 Processing"));
    Log(QStringLiteral("9501 Processing=[") + text + u']');

    const QString branch = v("branch_id").trimmed();
    if (branch != LoginIdentityBranchID()) {
        Log(QStringLiteral("9501 Processed1=[") + text + u']');
        return T9501Try::Drop;
    }
    QString accNo = v("cust_id").trimmed();
    if (accLen == 7) accNo = ToAccNo7(accNo);
    TAcc* acc = AccList() ? AccList()->FindAcc(branch, accNo) : nullptr;
    if (!acc) {
        Log(QStringLiteral("9501 Processed2=[") + text + u']');
        return T9501Try::Drop;
    }
    bool ok = false;
    const int phase = v("apcode").trimmed().toInt(&ok);
    if (!ok) {
        Log(QStringLiteral("9501 Processed3=[") + text + u']');
        return T9501Try::Drop;
    }
    const QString ackNo = QString::fromLatin1(FixWidthA(v("ordno").trimmed().toLatin1(), 5));
    // apcode counts from 1 and TRound from 0, so 1 to 4 become 0 to 3; the range test keeps other
    // numbers out of the cast.
    TOdr* odr = (acc->OkOdrs && phase >= 1 && phase <= 4) ? acc->OkOdrs->FindOdr(TRound(phase - 1), ackNo) : nullptr;
    if (!odr) {
        Log(QStringLiteral("9501 Processed4=[") + text + u']');
        return T9501Try::Wait;
    }
    const QString stockNo = v("stock_no").trimmed();
    // An order found by number but held for another stock is not this match's order, and waiting
    // would not change that.
    if (odr->StkId().trimmed() != stockNo) return T9501Try::Drop;

    TDateTime time = 0;
    Currency price, amount;
    int qty = 0;
    const QString mktSeq = v("mkt_seq_num");
    try {
        time = DecodeHHNNSS(v("mat_time").trimmed());
    } catch (const EConvertError&) {
        return T9501Try::Drop;
    }
    qty = v("mat_qty").trimmed().toInt(&ok);
    if (!ok || !ToCurrency(v("mat_price"), price) || !ToCurrency(v("pay_price"), amount) || mktSeq.isEmpty())
        return T9501Try::Drop;

    // mkt_seq_num identifies a match within its order: one that comes again is reported as done
    // and adds no second fill.
    if (odr->Mats->FindMat(mktSeq)) return T9501Try::Applied;
    // Stk() may give null; the unit then falls back to 1 and the fill is still booked, with a line
    // in the log.
    TStk* stk = odr->Stk();
    // Whole lots are counted in trading units; odd shares one by one.
    const std::optional<int> lots = StkFillQty(qty, odr->Round() != pFrac && stk ? stk->ExUnit() : 1);
    // No fill is dealt at no price, for no sum, for no shares or for part of
    // a lot: the books stay as they were, and the match can never apply.
    if (price <= Currency() || amount <= Currency() || !lots) {
        Log(QStringLiteral("9501 not a fill=[") + text + u']');
        return T9501Try::Drop;
    }
    if (!stk) Log(QStringLiteral("not Assigned(aStk)，aStkId=") + stockNo);
    try {
        odr->Mats->AddMat(std::make_unique<TMat>(acc, mktSeq, amount, *lots, price, time, odr));
    } catch (const std::exception& e) {
        Log(QStringLiteral("ProcOdr9501 e2=") + QString::fromUtf8(e.what()));
    }
    Log(QStringLiteral("9501 Processed5=[") + text + u']');
    return T9501Try::Applied;
}
