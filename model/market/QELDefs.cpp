/*
 * Turns program-wide settings and raw exchange texts into the codes, dates, ids and prices that
 * trading records use. Nothing is cached here: globals such as Product_NO, ResetTime, FtrList and
 * OptList are read on each call, so a result follows what they hold at that moment. Session code
 * and settlement date come from an order's flow group, with a default worked out here when there
 * is none. Spread symbols are cut by position into leg ids, which are then looked up in the lists.
 */
#include "model/market/QELDefs.h"

#include <algorithm>
#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "common/Errors.h"
#include "model/market/FtrDefs.h"
#include "model/core/Services.h"
#include "common/TextUtil.h"
#include "model/core/QELGlobals.h"
#include "model/market/QuoteDefs.h"
#include "common/Sinks.h"

// ---- Edition ---------------------------------------------------------------

bool IsRolkEdition() { return Product_NO == 0; }
bool IsPultEdition() { return Product_NO == 3; }
bool IsMoskEdition() { return Product_NO == 4; }
bool IsEdition98() { return Product_NO == 98; }
bool IsEdition99() { return Product_NO == 99; }

QString GetEditionCode()
{
    static const char* const kCodes[] = {"ROLK", "KAVO", "DRIM", "PULT", "MOSK"};
    if (Product_NO >= 0 && Product_NO < int(std::size(kCodes))) return QLatin1String(kCodes[Product_NO]);
    return QStringLiteral("Wenlo");
}

// ---- Time and date ---------------------------------------------------------

TDateTime GetResetTime()
{
    bool ok = false;
    // Each half falls back on its own, so "07xx" gives 7:30. Digits that parse but that EncodeTime
    // rejects end in the handler below, which drops both halves for 5:30.
    int h = ResetTime.left(2).toInt(&ok);
    if (!ok) h = 5;
    int n = ResetTime.mid(2, 2).toInt(&ok);
    if (!ok) n = 30;
    try {
        return EncodeTime(h, n, 0, 0);
    } catch (const EConvertError&) {
        return EncodeTime(5, 30, 0, 0);
    }
}

namespace {
int Part(const QString& text, int from, int len, const char* what)
{
    // ok starts false and the length is tested before slicing, so a text that is too short ends in
    // the same exception as one with letters in it.
    bool ok = false;
    // Read in place: no copy of the part.
    const int v = text.size() >= from + len ? QStringView(text).sliced(from, len).toInt(&ok) : 0;
    if (!ok)
        throw EConvertError(QLatin1Char('\'') + EscapeControls(text) + QStringLiteral("' has no valid ")
                            + QLatin1String(what));
    return v;
}
} // namespace

TDateTime DecodeHHNNSS(const QString& text)
{
    return EncodeTime(Part(text, 0, 2, "hour"), Part(text, 2, 2, "minute"), Part(text, 4, 2, "second"), 0);
}

TDateTime DecodeYYYYMMDD(const QString& text)
{
    return EncodeDate(Part(text, 0, 4, "year"), Part(text, 4, 2, "month"), Part(text, 6, 2, "day"));
}

QString BillDateToSettleDate(const QString& text)
{
    if (text.size() >= 8) return text;
    return FormatDateTime(QStringLiteral("yyyymmdd"), GwTradingDate());
}

// ---- Session code and settlement date -------------------------------------------

QString GetNewDNTrading(const TFtrOpt* ftrOpt)
{
    const QString def = IsRolkEdition() ? QStringLiteral("C") : QStringLiteral("R");
    if (IsDemo && IsDemoServer) return def;
    if (!ftrOpt) {
        QelLog(QStringLiteral("GetNewDNTrading FtrOpt nil : ") + def);
        return def;
    }
    if (!ftrOpt->FlowGroup) {
        QelLog(QStringLiteral("GetNewDNTrading FtrOpt.FlowGroup nil : ") + def);
        return def;
    }
    return ftrOpt->FlowGroup->DNTrading();
}

QString GetNewSettleDate(const TFtrOpt* ftrOpt)
{
    // Taking the reset time off moves the start of the day: with a reset at 05:30, 04:00 on the
    // 10th becomes 22:30 on the 9th and still counts as the 9th, while 06:00 gives the 10th.
    const QString def = FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8() - GetResetTime());
    if (IsDemoServer) return def;
    if (!ftrOpt) {
        QelLog(QStringLiteral("GetNewSettleDate FtrOpt nil : ") + def);
        return def;
    }
    if (!ftrOpt->FlowGroup) {
        QelLog(QStringLiteral("GetNewSettleDate FtrOpt.FlowGroup nil : ") + def);
        return def;
    }
    return ftrOpt->FlowGroup->SettleDate();
}

QString ApCodeToDNTrading(const QString& apCode)
{
    if (apCode.isEmpty()) return QStringLiteral("C");
    if (apCode.at(0) == u'6' || apCode.at(0) == u'P') return QStringLiteral("P");
    return IsRolkEdition() ? QStringLiteral("C") : QStringLiteral("R");
}

// ---- Account numbers ---------------------------------------------------------

QString ToAccNo6(const QString& accNo)
{
    bool ok = false;
    int n = accNo.left(6).toInt(&ok);
    if (!ok) n = 0;
    return QString::asprintf("%6.6d", n);
}

QString ToAccNo7(const QString& accNo)
{
    if (accNo.isEmpty()) return BlankText(7);
    if (accNo.size() < 7) return PadLeft(accNo, 7, u'0');
    if (accNo.size() > 7 && !EnFtrSubacc && !IsEdition98()) return accNo.left(7);
    return accNo;
}

// ---- Texts ---------------------------------------------------------------------

QString BlankText(int n) { return n > 0 ? QString(n, u' ') : QString(); }

void SplitText(const QString& text, QStringList& list, QChar separator)
{
    // The list is emptied before text is read, so text must not be an element of list. With ','
    // the text "a,,b," gives "a", "" and "b".
    list.clear();
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0) break;
        list.append(text.mid(from, at - from));
        from = at + 1;
    }
    // A separator at the very end closes the last piece; an empty text is one piece.
    if (from < text.size() || text.isEmpty()) list.append(text.mid(from));
}

// ---- Instruments -------------------------------------------------------------

Currency GetPriceByTicks(TQuote* quote, int ticks, Currency price)
{
    if (!quote) return Currency();
    quote->CheckPriceL();
    const TZVCurrList& ladder = quote->PriceList;
    Currency result;
    if (ladder.Count() > 0) {
        // A price between rungs or beyond the ladder counts from the nearest
        // rung in the direction asked: that rung is the first tick.
        int next = 0; // the price's rung, or the first rung above it
        const bool onRung = ladder.Find(price, next);
        // Summed in 64 bits so that a huge tick count cannot overflow before the clamp. On rungs
        // 10, 11 and 12 a price of 10.5 has next = 1: +1 tick gives 1 + 1 - 1, the rung 11, and -1
        // tick gives 0, the rung 10.
        int64_t at = int64_t(next) + ticks;
        if (!onRung && ticks > 0) {
            at -= 1;
        } else if (!onRung && ticks == 0) {
            // Above the ladder next equals Count(); testing that first keeps Price(next) from
            // being asked for a rung that does not exist.
            const bool lower = next == ladder.Count()
                               || (next > 0 && price - ladder.Price(next - 1) <= ladder.Price(next) - price);
            if (lower) at -= 1;
        }
        const int pos = int(std::clamp<int64_t>(at, 0, ladder.Count() - 1));
        result = ladder.Price(pos);
    }
    // A limit of 0 is not known yet: it does not pull the price to 0.
    if (!quote->CeilPrice().isZero() && result > quote->CeilPrice()) result = quote->CeilPrice();
    // With an empty ladder result is still 0 here, so a known floor above 0 is what comes back.
    if (!quote->FloorPrice().isZero() && result < quote->FloorPrice()) result = quote->FloorPrice();
    return result;
}

QString GetFtr2NewId(const TFtr* legA, const TFtr* legB)
{
    if (!legA || !legB) return QString();
    if (legA->Id == legB->Id) return legA->NewId.left(3) + legA->MY() + u'/' + legB->MY();
    if (legA->Id.contains(u"FIMTX") && legB->Id.contains(u"FIMTX"))
        return legA->NewId.left(3) + legA->MY() + u'/' + legB->NewId.left(3) + legB->MY();
    return QString();
}

bool GetFtrSpreadLegs(const QString& symbol, TFtr*& legA, TFtr*& legB)
{
    legA = nullptr;
    legB = nullptr;
    // The result is true on every path, so a caller learns of a missing leg only from its nullptr.
    if (!FtrList) return true;
    const qsizetype p = symbol.indexOf(u'/');
    const qsizetype n = symbol.size();
    const QString product = symbol.left(3);
    QString a, b;
    // Two characters after the slash mean the same product: "ABCF5/G5" gives ABCF5 and ABCG5. The
    // long form names the second product itself: "ABCF5/DEFG5" gives ABCF5 and DEFG5.
    if (n - p - 1 == 2) {
        a = product + symbol.mid(3, 2);
        b = product + symbol.mid(6, 2);
    } else {
        a = product + symbol.mid(3, 2);
        b = symbol.mid(p + 1, 3) + symbol.right(2);
    }
    legA = FtrList->FindFtrByNewId(a);
    legB = FtrList->FindFtrByNewId(b);
    return true;
}

bool GetOptSpreadLegs(const QString& symbol, TOpt*& legA, TOpt*& legB)
{
    legA = nullptr;
    legB = nullptr;
    qsizetype sep = symbol.indexOf(u'/');
    if (sep < 0) sep = symbol.indexOf(u':');
    if (sep < 0) sep = symbol.indexOf(u'-');
    if (sep < 0) return false;
    if (symbol.size() < 3) return false;
    const QString product = symbol.left(3);
    // A separator before position 3 would make the length negative, which mid() takes as "to the
    // end"; 0 gives an empty part that the size test rejects.
    const QString partA = symbol.mid(3, qMax<qsizetype>(0, sep - 3));
    const QString partB = symbol.mid(sep + 1);
    if (partA.size() != 5 && partA.size() != 7) return false;
    if (partB.size() != 2 && partB.size() != 5 && partB.size() != 7) return false;

    QString strikeA, monthA;
    // Seven characters are a five-character strike and a two-character month. With a strike alone
    // the month is borrowed from the other side: "ABC18000/18100F5" looks up ABC18000F5 and
    // ABC18100F5.
    if (partA.size() == 7) {
        strikeA = partA.left(5);
        monthA = partA.mid(5, 2);
    } else {
        strikeA = partA;
        if (partB.size() == 2) monthA = partB;
        else if (partB.size() == 7) monthA = partB.mid(5, 2);
    }
    QString idB;
    // What the second part leaves out comes from the first: "ABC18000F5/G5" gives ABC18000G5, and
    // "ABC18000F5/DEFG5" gives DEF18000G5.
    if (partB.size() == 2) idB = product + strikeA + partB;
    else if (partB.size() == 5) idB = partB.left(3) + strikeA + partB.mid(3, 2);
    else idB = product + partB.left(5) + partB.mid(5, 2);

    if (OptList) {
        legA = OptList->Find(product + strikeA + monthA);
        legB = OptList->Find(idB);
    }
    return true;
}
