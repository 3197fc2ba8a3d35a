/*
 * Books fills and quantity changes against an order and keeps the lists that orders are filed in.
 * A TXMat carries its keys from construction; TXOdrMats::AddXMat turns away repeats, feeds the
 * position, adds up the totals and then rewrites the order's quantities and status.
 * TXOdrChgs::AddXChg does the same for reductions. TXOdrList wraps a TOdrBook and calls Filed and
 * Unfiled after each change, and TXAccOkOdrs adds a quantity total and an index by quote built on
 * first use.
 */
#include "model/trading/XMatDefs.h"
#include "common/MainThreadCheck.h"
#include <algorithm>
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "model/core/Services.h"
#include "common/TextUtil.h"
#include "model/trading/XPosDefs.h"

namespace {
const QString LegFirst = QStringLiteral("1");
const QString LegSecond = QStringLiteral("2");

QString SideLetter(TBS bs) { return bs == bsBuy ? QStringLiteral("B") : QStringLiteral("S"); }
} // namespace

// ---- TXMat --------------------------------------------------------------------

TXMat::TXMat(TXAcc* aXAcc, TXOdr* aXOdr, TDateTime aTime, TBS aBS, Currency aPrice, int aQty, const QString& aMktSeqNo)
    : FXAcc(aXAcc),
      FXOdr(aXOdr),
      FTime(aTime),
      FPrice(aPrice),
      FBS(aBS),
      FQty(aQty),
      FMktSeqNo(aMktSeqNo),
      FND2(LegFirst)
{
    // Set before the keys below, which all contain it.
    Fackno = aXOdr ? aXOdr->AckNo() : QString();
    Flistsortkey = FormatStampDigits(FTime, false) + Fackno + BSstr() + FND2;
    // Holds no time, so fills of one order, side and leg share this key, unlike the two others.
    Flistkey = FND2 + Fackno + BSstr();
    // The parts stand in the order FindXMat joins its arguments; change both together or lookups
    // miss.
    FKey = (FXAcc ? FXAcc->BranchID : QString()) + KeyTime(XOdrType(), FTime) + FMktSeqNo + Fackno + BSstr() + FND2;
}

std::unique_ptr<TXMat> TXMat::CreateBy2nd(TXAcc* aXAcc, TXOdr* aXOdr, TDateTime aTime, TBS aBS, Currency aPrice2,
                                          int aQty, const QString& aMktSeqNo)
{
    auto m = std::make_unique<TXMat>(aXAcc, aXOdr, aTime, aBS, aPrice2, aQty, aMktSeqNo);
    // The constructor has already built the keys with leg "1", so all three are made again.
    // Otherwise a second leg with the same side, time and sequence number would carry the first
    // leg's key, and AddXMat would drop it as a repeat.
    m->FND2 = LegSecond;
    m->Flistsortkey = FormatStampDigits(m->FTime, false) + m->Fackno + m->BSstr() + m->FND2;
    m->Flistkey = m->FND2 + m->Fackno + m->BSstr();
    m->FKey = (aXAcc ? aXAcc->BranchID : QString()) + KeyTime(m->XOdrType(), aTime) + aMktSeqNo + m->Fackno + m->BSstr()
              + m->FND2;
    return m;
}

void TXMat::SetOC(TOC oc)
{
    FOC = oc;
    // Values above ocAuto leave the earlier text in place.
    if (oc <= ocAuto) FOCStr = OCText(oc);
}

QString TXMat::BSstr() const { return SideLetter(FBS); }
QString TXMat::BSCstr() const { return FBS == bsBuy ? QStringLiteral("買") : QStringLiteral("賣"); }
TXOdrType TXMat::XOdrType() const { return FXOdr ? FXOdr->XOdrType() : xotF; }

// A time passed to FindXMat must be formatted here with the order's own type, because xotExF uses
// the other form.
QString TXMat::KeyTime(TXOdrType type, TDateTime time) { return FormatStampDigits(time, type != xotExF); }

// ---- TXOdrMats ----------------------------------------------------------------

TXOdrMats::TXOdrMats(TXOdr* aOwner) : OwningKeyedList<TXMat>(true, Duplicates::Ignore, true), FOwner(aOwner) {}

TXMat* TXOdrMats::FindXMat(const QString& aBranchid, const QString& atime, const QString& MktSeq, const QString& aackno,
                           const QString& bbstr, const QString& ND2) const
{
    return findObject(aBranchid + atime + MktSeq + aackno + bbstr + ND2);
}

// Takes ownership either way: a null or repeated fill returns nullptr, is destroyed, and changes
// no total. On success the returned pointer still belongs to this list.
TXMat* TXOdrMats::AddXMat(std::unique_ptr<TXMat> owned)
{
    if (!owned || indexOf(owned->Key()) >= 0) return nullptr;
    TXMat* aXMat = owned.get();
    TXOdr* odr = FOwner;

    // The position first, so its figures are current when the status write
    // below tells the windows.
    if (odr) {
        // Pair orders pass both legs to XAccDouble. Other orders pass only leg "1", and only when
        // the position does not hold the fill yet, so it is not counted twice.
        if (odr->XOdrType() == xotF2 || odr->XOdrType() == xotO2) {
            if (odr->XAccDouble) odr->XAccDouble->AddXMat(aXMat);
        } else if (TXAccFtrOpt* pos = odr->XAccFtrOpt) {
            if (aXMat->ND2() == LegFirst && !pos->XMats.FindXMat(aXMat)) {
                pos->XMats.AddXMat(aXMat);
                pos->SetAPDirty(true);
            }
        }
    }

    const QString key = aXMat->Key();
    add(key, std::move(owned));
    const Currency amount = aXMat->Price() * int64_t(aXMat->Qty());
    // The filled quantity on this fill's own side; the order's dealt quantity is taken from it,
    // not from both sides together.
    int sideTotal;
    if (aXMat->BS() == bsSell) {
        FTotSQty += aXMat->Qty();
        FTotSPrice += amount;
        sideTotal = FTotSQty;
    } else {
        FTotQty += aXMat->Qty();
        FTotPrice += amount;
        sideTotal = FTotQty;
    }
    // The leg totals ignore the side, since the two legs of a pair may be opposite sides;
    // LegAverage reads them.
    if (aXMat->ND2() == LegSecond) {
        FLeg2Qty += aXMat->Qty();
        FLeg2Amt += amount;
    } else {
        FLeg1Qty += aXMat->Qty();
        FLeg1Amt += amount;
    }
    if (!odr) return aXMat;

    odr->SetQtyDealed(std::min(sideTotal, odr->Qty()));
    // Fills win over cancellations. With quantity 10, 4 canceled and fills of 7, the sum 11 is too
    // large, so canceled drops to 3, nothing is left and the order counts as all dealt.
    if (odr->QtyCanceled() + odr->QtyDealed() > odr->Qty()) odr->SetQtyCanceled(odr->Qty() - odr->QtyDealed());
    odr->SetQtyXLeft(odr->Qty() - odr->QtyCanceled() - odr->QtyDealed());
    if (odr->QtyXLeft() > 0 || odr->QtyDealed() == 0) {
        odr->SetStatus(osOK);
    } else {
        odr->SetQtyXLeft(0);
        if (odr->XOdrType() != xotM) odr->SetStatus(osAllDealed);
        else odr->RecountInPosition(); // no status write for a quote: its position still follows
    }

    // Comes after the order's figures are updated, and is skipped until LoadAckMatOK() is true.
    if (odr->XOdrType() == xotExF && LoadAckMatOK()) GetExFtrHold(odr->XAcc(), false);
    return aXMat;
}

Currency TXOdrMats::LegAverage() const
{
    const TXOdrType type = FOwner ? FOwner->XOdrType() : xotF;
    // Near 2 at 100 and far 2 at 103 give (206 - 200) / 2 = 3. The figure holds only when both
    // legs of each fill are in, and the divisor must not be zero.
    if (type == xotF2) return (FLeg2Amt - FLeg1Amt) / FLeg1Qty; // far minus near, per spread
    return FLeg2Amt / FLeg2Qty;                                 // the combination's price
}

Currency TXOdrMats::AvgPrice() const
{
    const TXOdrType type = FOwner ? FOwner->XOdrType() : xotF;
    if (type == xotF2 || type == xotO2) return LegAverage();
    // Needs at least one fill on this side, as FTotQty is the divisor; AvgSPrice has the same need
    // on the sell side. For pair orders both return the one leg average.
    return FTotPrice / int64_t(FTotQty);
}

Currency TXOdrMats::AvgSPrice() const
{
    const TXOdrType type = FOwner ? FOwner->XOdrType() : xotF;
    if (type == xotF2 || type == xotO2) return LegAverage();
    return FTotSPrice / int64_t(FTotSQty);
}

TDateTime TXOdrMats::BTime() const
{
    // Also the answer when there are no fills.
    TDateTime t = NoFillTime;
    for (const auto& it : *this) t = std::min(t, it.obj->Time());
    return t;
}

// ---- TXChg / TXOdrChgs ------------------------------------------------------------

QString TXChg::MakeKey(int before, int after, int sBefore, int sAfter)
{
    // Each number is padded with zeros to four digits: 5, 3, 0, 0 gives "0005000300000000". The
    // padding keeps the parts apart without separators up to 9999.
    return QString::asprintf("%4.4d%4.4d%4.4d%4.4d", before, after, sBefore, sAfter);
}

TXOdrChgs::TXOdrChgs(TXOdr* aOwner) : OwningKeyedList<TXChg>(true, Duplicates::Error, false), FOwner(aOwner) {}

TXChg* TXOdrChgs::FindXChg(int aBefore, int aAfter, int aSBefore, int aSAfter) const
{
    return findObject(TXChg::MakeKey(aBefore, aAfter, aSBefore, aSAfter));
}

// A change with the same four numbers as an earlier one counts as a repeat: it is destroyed and
// nullptr is returned.
TXChg* TXOdrChgs::AddXChg(std::unique_ptr<TXChg> owned)
{
    if (!owned || indexOf(owned->Key()) >= 0) return nullptr;
    TXChg* aXChg = owned.get();
    const QString key = aXChg->Key();
    add(key, std::move(owned));
    // Reductions add up: 10 to 7 and then 7 to 5 make 5 canceled. On an order of 10 without fills
    // 5 are left and it stays osOK; with 5 dealt nothing is left and it becomes osAllDealed.
    FTotQty += aXChg->Before() - aXChg->After();
    FTotSQty += aXChg->SBefore() - aXChg->SAfter();
    TXOdr* odr = FOwner;
    if (!odr) return aXChg;
    odr->SetQtyCanceled(std::min(FTotQty, odr->Qty()));
    odr->SetSQtyCanceled(std::min(FTotSQty, odr->SQty()));
    odr->SetQtyXLeft(std::max(0, odr->Qty() - odr->QtyCanceled() - odr->QtyDealed()));
    odr->SetSQtyLeft(std::max(0, odr->SQty() - odr->SQtyCanceled() - odr->SQtyDealed()));
    // Quantity left on either side keeps the order open; osCanceled needs both sides empty and no
    // fill at all.
    if (odr->QtyXLeft() > 0 || odr->SQtyLeft() > 0) odr->SetStatus(osOK);
    else if (odr->QtyDealed() > 0 || odr->SQtyDealed() > 0) odr->SetStatus(osAllDealed);
    else odr->SetStatus(osCanceled);
    return aXChg;
}

// ---- TXOdrList ------------------------------------------------------------------

TXOdrList::TXOdrList(Order order, Duplicates dup, bool caseSensitive, bool trackObjects, bool hashKeys)
    // The two Order enumerations list the same rules in the same order.
    : dup_(dup),
      book_(static_cast<TOdrBook<TXOdr>::Order>(order), dup, caseSensitive, trackObjects, hashKeys)
{
}

bool TXOdrList::Contains(const TXOdr* odr) const { return book_.Contains(odr); }

qsizetype TXOdrList::Count() const { return book_.Count(); }

TXOdr* TXOdrList::GetXOdr(qsizetype i) const
{
    if (i < 0 || i >= Count()) return nullptr;
    return book_.At(i).obj;
}

QString TXOdrList::Key(qsizetype i) const
{
    if (i < 0 || i >= Count()) return QString();
    return book_.At(i).key;
}

bool TXOdrList::KeyLess(const QString& a, const QString& b) const { return book_.Compare(a, b) < 0; }

bool TXOdrList::HasKey(const QString& key) const { return book_.Find(key) != nullptr; }

TXOdr* TXOdrList::FindKey(const QString& key) const { return book_.Find(key); }

// On a repeated key the list's own rule decides between the exception and false; InsertNew returns
// false under either rule. Filed runs only after the book has taken the order.
bool TXOdrList::Insert(const QString& key, TXOdr* odr)
{
    QEL_ASSERT_MAIN_THREAD();
    if (!book_.Add(key, odr)) {
        if (dup_ == Duplicates::Error) throw EListDuplicate();
        return false;
    }
    Filed(key, odr);
    return true;
}

bool TXOdrList::InsertNew(const QString& key, TXOdr* odr)
{
    QEL_ASSERT_MAIN_THREAD();
    if (!book_.Add(key, odr)) return false;
    Filed(key, odr);
    return true;
}

void TXOdrList::RemoveAt(qsizetype i)
{
    if (i < 0 || i >= Count()) return;
    // Taken out first, so Unfiled sees the book without the order; the entry kept here still
    // supplies its key.
    const auto e = book_.TakeAt(i);
    Unfiled(e.key, e.obj);
}

qsizetype TXOdrList::IndexOfXOdr(const TXOdr* odr) const { return book_.IndexOf(odr); }

bool TXOdrList::RemoveXOdr(const TXOdr* odr)
{
    const qsizetype i = book_.IndexOf(odr);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
}

TXOdr* TXOdrList::FirstWhere(const std::function<bool(const QString&, TXOdr*)>& test) const
{
    const auto* e = book_.FirstWhere([&test](const TOdrBook<TXOdr>::Entry& x) { return test(x.key, x.obj); });
    return e ? e->obj : nullptr;
}

// ---- TXAccOkOdrs ------------------------------------------------------------------

// Many small books, one per account and position: found by search, no hash.
TXAccOkOdrs::TXAccOkOdrs() : TXOdrList(Order::Sorted, Duplicates::Error, true, false, false) {}

QString TXAccOkOdrs::KeyOf(const TXOdr* odr)
{
    if (odr->isEx || !lates_Enabled) return odr->AckNo();
    return odr->AckNo() + u';' + odr->SettleDate() + u';' + odr->DNTrading();
}

QString TXAccOkOdrs::KeyWithin(const TXOdr* odr, const QString& keyOK)
{
    if (odr->isEx || !lates_Enabled) {
        const QStringView ackNo = odr->AckNoView();
        // For keyOK "XYA123" and number "A123" this is 2, and the tail from there matches. It is
        // negative when the number is longer than the key, which must be ruled out before slicing.
        const qsizetype from = keyOK.size() - ackNo.size();
        if (from >= 0 && QStringView(keyOK).sliced(from) == ackNo) return SharedTail(keyOK, from);
    }
    return KeyOf(odr);
}

bool TXAccOkOdrs::AddXOdr(TXOdr* aXOdr)
{
    if (!aXOdr) return false;
    return AddXOdr(aXOdr, KeyOf(aXOdr));
}

bool TXAccOkOdrs::AddXOdr(TXOdr* aXOdr, const QString& key)
{
    if (!aXOdr) return false;
    // InsertNew rather than Insert: this list is made with Duplicates::Error, so Insert would
    // throw where a log line and false are wanted.
    if (!InsertNew(key, aXOdr)) {
        QelLog(QStringLiteral("TXAccOkOdrs.AddXOdr Dup ") + EscapeControls(aXOdr->AckNo()));
        return false;
    }
    // DelXOdr subtracts the Qty() of its own moment, so a quantity changed in between would leave
    // this total off unless it is adjusted too.
    TotXOdrQty += aXOdr->Qty();
    if (byQuoteMade_) byQuote_[aXOdr->Quote()].append(aXOdr);
    return true;
}

// The first call indexes the whole book in list order; orders added later are appended at the end
// of their quote's list. The reference points into the index, so copy the list before adding or
// removing orders while walking it.
const QList<TXOdr*>& TXAccOkOdrs::XOdrsOf(const TQuote* aQuote) const
{
    static const QList<TXOdr*> none;
    if (!byQuoteMade_) {
        for (qsizetype i = 0; i < Count(); ++i) {
            TXOdr* o = GetXOdr(i);
            byQuote_[o->Quote()].append(o);
        }
        byQuoteMade_ = true;
    }
    auto it = byQuote_.constFind(aQuote);
    return it == byQuote_.cend() ? none : *it;
}

bool TXAccOkOdrs::DelXOdr(TXOdr* aXOdr)
{
    if (!aXOdr || !RemoveXOdr(aXOdr)) return false;
    if (byQuoteMade_) {
        // Looked up by the quote the order has now, which must be the one it was indexed under.
        auto it = byQuote_.find(aXOdr->Quote());
        if (it != byQuote_.end()) it->removeOne(aXOdr);
    }
    TotXOdrQty -= aXOdr->Qty();
    return true;
}

TXOdr* TXAccOkOdrs::FindXOdr(const QString& aAckNo) const
{
    // With lates_Enabled the argument must be the whole key as KeyOf makes it. Otherwise only the
    // part before the first semicolon counts, so a longer key still finds its order.
    return FindKey(lates_Enabled ? aAckNo : aAckNo.section(u';', 0, 0));
}

int TXAccOkOdrs::TotXMatCnt() const
{
    int n = 0;
    for (qsizetype i = 0; i < Count(); ++i) {
        TXOdr* o = GetXOdr(i);
        // Counts orders that have fills, not the fills: one order filled 3 and then 2 adds 1 here
        // and 5 in TotXMatQty.
        if (const TXOdrMats* mats = o->XMats.Made(); mats && mats->count() > 0) ++n;
    }
    return n;
}

int TXAccOkOdrs::TotXMatQty() const
{
    int n = 0;
    for (qsizetype i = 0; i < Count(); ++i) {
        TXOdr* o = GetXOdr(i);
        const TXOdrMats* mats = o->XMats.Made();
        if (!mats) continue;
        // Both sides and both legs are summed, so a pair filled 2 on each leg adds 4.
        for (const auto& it : *mats) n += it.obj->Qty();
    }
    return n;
}
