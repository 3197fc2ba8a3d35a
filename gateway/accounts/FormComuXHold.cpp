// Futures positions: the open positions of earlier days (213) and the
// position query (219), into the account's positions and the windows that
// show them.
#include <QFile>

#include "model/trading/AccDefs.h"
#include "gateway/accounts/AcctQueryUtil.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "common/DayText.h"
#include "gateway/link/FormComu.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "gateway/link/SessionHeader.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "model/core/Services.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/trading/XPosDefs.h"

using namespace acctq;

namespace {
// Edition 0 lines shorter than this carry no position.
constexpr int k213Ed0LineMin = 177;
// 219 lines of this length or shorter carry no position record.
constexpr int k219LineMax = 114;
const QString k213Failed = QStringLiteral("213 未平倉查詢失敗: ");

QString TodayYmd() { return FormatDateTime(QStringLiteral("yyyymmdd"), TodayUtc8()); }

// Prices and strikes in ten-thousandths; 0 when not a number.
Currency TenThousandths(const QString& text)
{
    // "000185000000" reads as raw 185000000, which is 18500. Working on the whole number avoids a
    // rounding step.
    bool ok = false;
    const qint64 raw = text.trimmed().toLongLong(&ok);
    return ok ? Currency::fromRaw(raw) : Currency();
}

Currency Decimal(const QString& text)
{
    Currency c;
    return Currency::tryParse(text.trimmed(), c) ? c : Currency();
}

int Qty(const QString& text) { return text.trimmed().toInt(); }

// The two layouts mark a future differently: a blank in edition 0, an F in the others. Apart from
// C, any other letter counts as a put.
TCP KindOf(QChar c, bool blankIsFuture)
{
    if (blankIsFuture ? c == QLatin1Char(' ') : c == QLatin1Char('F')) return cpFtr;
    return c == QLatin1Char('C') ? cpCall : cpPut;
}

// The strike matters for options only. The result is null when the list is not there.
TQuote* FindProduct(const QString& id, const QString& month, TCP kind, Currency strike)
{
    if (kind == cpFtr) return FtrList ? FtrList->FindFtr(id, month) : nullptr;
    return OptList ? OptList->FindOpt(id, month, strike, kind) : nullptr;
}

void MarkRTXHolds(TXAcc* acc)
{
    if (IRTXHoldsView* v = Services().RTXHoldsView.Get())
        if (v->XAcc() == acc) v->SetDirty(true);
}

// Files a reply under the account in its own header, so the marker need not still name that
// account when the reply comes.
TXAcc* HeaderXAcc(const QByteArray& frame)
{
    return XAccList() ? XAccList()->FindXAcc(Branch3(frame), AccNo7(frame)) : nullptr;
}

// The request is a session header without a body. A null account would leave the branch and
// account fields as SessionHeader made them.
QByteArray PositionRequest(TXAcc* acc, const char* txId)
{
    THeader h = SessionHeader(QString::fromLatin1(txId), 0);
    if (acc) {
        h.setBranchId(acc->BranchID);
        h.setAccNo(acc->AccNo);
    }
    return GateFrame::Make(ToAnsi(h.Data()));
}
} // namespace

// Like Req113, this reads the marker, which must be set before the request is queued.
QByteArray TfrmComu::Req213() { return FQueries.Acc213() ? PositionRequest(FQueries.Acc213(), "213") : QByteArray(); }
QByteArray TfrmComu::Req219() { return FQueries.Acc219() ? PositionRequest(FQueries.Acc219(), "219") : QByteArray(); }

void TfrmComu::GetXHold0(TXAcc* aXAcc)
{
    if (!aXAcc) return;
    if (FQueries.Acc213()) {
        // The account is not lost while another 213 query is out: it joins the end of the
        // automatic list, and the timer asks for it once the marker is free.
        LogToMain(QStringLiteral("213 未平倉查詢中 add...") + aXAcc->AccNo);
        AutoQryAccs.append(aXAcc);
        return;
    }
    if (IsDemo) {
        // ProcGetXHold01 finds the demo account through this marker and clears it again, so no
        // time-out needs to be started.
        FQueries.SetAcc213(aXAcc);
        if (Product_NO == 1) ProcGetXHold1(QByteArray());
        else ProcGetXHold0(QByteArray());
        return;
    }
    // The marker stands only for a query that went out.
    if (EnFtrSubacc || !Settings.PROXY) return;
    // The marker and its time go in first, because Req213 takes the account from the marker.
    FQueries.Asked213(aXAcc);
    bool sent = false;
    // The query leaves by one of two routes: the XML service for the PROXYF setting, or the
    // fixed-form 213 request. Each reports in its own way whether something went out.
    if (Settings.PROXYF) {
        IComuXml* xml = GatewayServices().ComuXml.Get();
        sent = xml && xml->GetAcctinfo(aXAcc, QStringLiteral("acctobj,bestsumlist,posilist,posiobj,costobj"));
    } else {
        GWProXY(GatePort(213));
        sent = !ProxyQ.isEmpty() && !ProxyQ.last().isEmpty();
    }
    // A marker for a query that never left would hold back the automatic futures queries until the
    // time-out.
    if (!sent) FQueries.SetAcc213(nullptr);
}

void TfrmComu::GetXHold(TXAcc* aXAcc)
{
    // Nothing waits here as it does for 213: a new call simply replaces the account of a query
    // still out.
    FQueries.SetAcc219(aXAcc);
    if (!EnFtrSubacc && Settings.PROXY && !Settings.PROXYF) GWProXY(GatePort(219));
}

void TfrmComu::ProcGetXHold0(const QByteArray& aAns) { ProcGetXHold01(aAns, true); }
void TfrmComu::ProcGetXHold1(const QByteArray& aAns) { ProcGetXHold01(aAns, false); }

// Handles both layouts of the 213 reply. The start and end are shared; only the field positions,
// the price format and the product lookup depend on the edition.
void TfrmComu::ProcGetXHold01(const QByteArray& aAns, bool edition0)
{
    QByteArray reply = aAns;
    QByteArrayList demoLines;
    if (IsDemo) {
        // Edition 0 takes its demo header and lines from one file. The other edition reads the
        // frame from one file and its position lines from a second.
        const QString name = edition0 ? QStringLiteral("213Files.tmp") : QStringLiteral("213Files.txt");
        if (!QFile::exists(Settings.ExeDir + name)) {
            FQueries.SetAcc213(nullptr);
            return;
        }
        reply = ReadFileBytes(Settings.ExeDir + name);
        if (!edition0) demoLines = SplitLines(ReadFileBytes(Settings.ExeDir + QStringLiteral("213Files2.txt")));
    }
    // Kept before the marker is cleared, since the demo reply is filed under the account that was
    // asked.
    TXAcc* const asked = FQueries.Acc213();
    // Whatever comes of the reply, the query is over.
    FQueries.SetAcc213(nullptr);

    LogToMain(QStringLiteral("213 rsp rcvd=") + LogText(reply));
    const QString retCode = RetCode(reply);
    if (!IsDemo && retCode != kRetOK) {
        // A refusal carries no position lines.
        Report(k213Failed + EscapeControls(retCode));
        return;
    }
    TXAcc* acc = IsDemo ? asked : HeaderXAcc(reply);
    if (!acc) return;
    const QByteArray body = Body(reply);
    // A body of just the three lead characters means no positions. BodyLines then gives no lines,
    // so the loop is passed over and the closing log shows -1.
    if (body.size() == 3) LogToMain(k213Failed + QStringLiteral("無庫存"));
    const QByteArrayList lines = IsDemo && !edition0 ? demoLines : BodyLines(reply);

    const QString today = TodayYmd();
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray& line = lines.at(n);
        QString id, month, ackNo, date;
        TCP kind;
        Currency strike, price;
        bool buy;
        int qty;
        if (edition0) {
            // The length check also keeps the direct reads at indexes 61 and 75 below inside the
            // line.
            if (line.size() < k213Ed0LineMin) {
                LogToMain(QStringLiteral("213 length < 177 :") + QString::number(n) + QLatin1Char(':')
                          + EscapeControls(FromAnsi(line)));
                continue;
            }
            id = Field(line, 46, 10);
            month = Field(line, 56, 6);
            // Index 61 is character 62, since Field counts from 1 and at() from 0. In the same way
            // index 75 is character 76.
            kind = KindOf(QChar::fromLatin1(line.at(61)), true);
            strike = Decimal(Field(line, 63, 13));
            buy = line.at(75) == 'B';
            qty = Qty(Field(line, 87, 10));
            price = Decimal(Field(line, 97, 13));
            ackNo = Field(line, 27, 5);
            const QString ymd = Field(line, 9, 8);
            // A flag, the date and an eight-character field are joined: today's 20240315 with
            // "09301500" gives "02024031509301500". The flag is 0 for today and 1 otherwise. An
            // unreadable date is replaced by today's but keeps the flag 1.
            date = (ymd == today ? QStringLiteral("0") : QStringLiteral("1")) + (ReadYmd(ymd) ? ymd : today)
                   + Field(line, 152, 8);
        } else {
            id = Field(line, 33, 20);
            month = Field(line, 53, 6);
            // This layout has no minimum length, so the direct reads are guarded one by one. A
            // line too short for them counts as a put and a sale.
            kind = line.size() >= 71 ? KindOf(QChar::fromLatin1(line.at(70)), false) : cpPut;
            strike = TenThousandths(Field(line, 59, 12));
            buy = line.size() >= 32 && line.at(31) == 'B';
            qty = Qty(Field(line, 72, 4));
            price = TenThousandths(Field(line, 20, 12));
            ackNo = Field(line, 4, 8);
            date = Field(line, 12, 8);
        }
        TQuote* product = nullptr;
        if (edition0 && kind == cpFtr) {
            // The converted id is tried first. If that finds nothing, the id as received is tried
            // with FI in front, unless it already starts so: "ABC" is looked up as "FIABC".
            product = FtrList ? FtrList->FindFtr(NewId3ToId(id), month) : nullptr;
            if (!product && !id.startsWith(QLatin1String("FI")) && FtrList)
                product = FtrList->FindFtr(QStringLiteral("FI") + id, month);
        } else {
            product = FindProduct(id, month, kind, strike);
        }
        if (!product) {
            LogToMain(QStringLiteral("213 未平倉 Not Assigneed ") + EscapeControls(FromAnsi(line)));
            continue;
        }
        TXAccFtrOpt* pos = acc->XAccFtrOpts->Obtain(acc, product);
        if (!pos) continue;
        // A quantity of 0, which is also what unreadable text gives, adds no record; the position
        // is still obtained and updated.
        if (qty > 0) {
            if (edition0)
                LogToMain(QStringLiteral("213 rsp OldXMat Add ") + QString::number(n) + QLatin1Char(';')
                          + (buy ? QStringLiteral("B") : QStringLiteral("F")) + QLatin1Char(';') + QString::number(qty)
                          + QLatin1Char(';') + price.toString() + QLatin1Char(';') + ackNo + QLatin1Char(';') + date);
            pos->OldXMats.AddOldXMat(std::make_unique<TOldXMat>(buy ? bsBuy : bsSell, qty, price, ackNo, date));
            pos->SetAPDirty(true);
        }
        pos->Update();
    }
    // The count is of lines received, including those skipped above, and is -1 when there were
    // none.
    LogToMain(QStringLiteral("213 rsp processed ") + QString::number(lines.isEmpty() ? -1 : lines.size())
              + QStringLiteral(" records"));
    MarkRTXHolds(acc);
}

// Brings the 219 reply to the positions window and, depending on the view's setting, into the
// records used for averages. The marker is cleared on each way out, which matters because this
// query has no time-out.
void TfrmComu::ProcGetXHold(const QByteArray& aAns)
{
    const QString retCode = RetCode(aAns);
    if (retCode != kRetOK) {
        FQueries.SetAcc219(nullptr);
        Report(QStringLiteral("219 未平倉查詢失敗: ") + EscapeControls(retCode));
        return;
    }
    if (IsDemo) {
        FQueries.SetAcc219(nullptr);
        return;
    }
    TXAcc* acc = HeaderXAcc(aAns);
    FQueries.SetAcc219(nullptr);
    if (!acc) return;
    IAcctQueryViews* views = Views();
    // The window may have moved on to another account since the query; its grid is then left
    // alone.
    const bool shown = views && views->XHoldsAcc() == acc;
    // No positions: the grid is emptied if it shows this account, and the method ends before the
    // average records are touched.
    if (Body(aAns).size() == 3) {
        if (shown) views->ClearXHolds();
        return;
    }
    const QByteArrayList lines = BodyLines(aAns);
    if (shown) {
        QStringList texts;
        // The grid gets every line as text, short ones included. The parsing below stays on the
        // bytes, where the field positions hold.
        for (const QByteArray& l : lines) texts.append(FromAnsi(l));
        views->ReloadGridXHolds(texts);
    }
    // The setting's default keeps today's records for the averages.
    if (!views || views->FtrAve()) return;

    // The reply's records stand for the positions' averages.
    for (qsizetype i = 0; i < acc->XAccFtrOpts->count(); ++i)
        if (TXAccFtrOpt* p = acc->XAccFtrOpts->GetXAccFtrOpt(i)) p->X219XMats.Clear();
    // All the account's 219 records were cleared above, so a position without a line in this reply
    // is left with none.
    const QString today = TodayYmd();
    for (const QByteArray& line : lines) {
        // Only lines of 115 bytes or more pass, which keeps the direct reads at indexes 70 and 31
        // inside the line.
        if (line.size() <= k219LineMax) continue;
        QString id = Field(line, 33, 20);
        const QString month = Field(line, 53, 6);
        const TCP kind = KindOf(QChar::fromLatin1(line.at(70)), false);
        TQuote* product = nullptr;
        if (kind == cpFtr) {
            // An id that starts with FI is used as it came and any other is converted first. There
            // is one lookup, without the second try that edition 0 of 213 makes.
            if (!id.startsWith(QLatin1String("FI"))) id = NewId3ToId(id);
            product = FtrList ? FtrList->FindFtr(id, month) : nullptr;
        } else {
            product = FindProduct(id, month, kind, TenThousandths(Field(line, 59, 12)));
        }
        if (!product) {
            LogToMain(QStringLiteral("219 未平倉 Not Assigneed ") + EscapeControls(FromAnsi(line)));
            continue;
        }
        const int qty = Qty(Field(line, 72, 4));
        const Currency price = TenThousandths(Field(line, 20, 12));
        // Unreadable text also gives 0, so a record lacking a usable quantity or price stays out
        // of the averages.
        if (qty == 0 || price == Currency()) continue;
        QString date = Field(line, 12, 8);
        if (!ReadYmd(date)) date = today;
        TXAccFtrOpt* pos = acc->XAccFtrOpts->Obtain(acc, product);
        if (!pos) continue;
        // These records are kept apart from the 213 ones in OldXMats, so clearing them for a new
        // 219 reply leaves those of earlier days alone.
        pos->X219XMats.Add219XMat(
            std::make_unique<TOldXMat>(line.at(31) == 'B' ? bsBuy : bsSell, qty, price, Field(line, 4, 8), date));
        pos->SetAPDirty(true);
    }
    // Reached only when the reply's records were taken into the positions; with the default
    // setting the method has already returned.
    MarkRTXHolds(acc);
}
