/*
 * Works out an account's holding in a stock from the queried quantity and the account's orders,
 * and totals orders per account and per order group. TAccStk::Update copies the inputs on the main
 * thread, the worker runs RecomputeHolds on the copy, and a queued ApplyResults writes the figures
 * back on the main thread. A holding filed in its account's own list also keeps running sums of
 * its orders, so its copy needs no walk over them. FLock guards the queue and the results; the
 * holdings and orders themselves are touched on the main thread only.
 */
#include "model/trading/HoldDefs.h"
#include "common/MainThreadCheck.h"
#include <algorithm>
#include <QCoreApplication>
#include <QMetaObject>
#include <pthread.h>
#include <sched.h>
#include "model/core/Services.h"
#include "common/TextUtil.h"
#include "model/market/QELDefs.h"
#include "common/Sinks.h"
#include "model/market/StkDefs.h"

static const char* const kInvalidStkId = "Invalid StkId passed to TOdr constructor";

// ---- holdings window --------------------------------------------------------

static bool ViewShows(const TAcc* acc)
{
    IHoldsView* view = Services().HoldsView.Get();
    return view && view->ShowsAcc(acc);
}

// ---- TAccStk ----------------------------------------------------------------

TAccStk::TAccStk(TAcc* acc, const QString& comp, const QString& stkId) : FAcc(acc), FComp(comp)
{
    if (stkId.size() > 6) throw EConvertError(kInvalidStkId);
    // The market is asked first, then GwFindEStk. Only when neither knows the id does the holding
    // keep its own text, fixed at six characters, which StkId trims again.
    if (TMarket* market = GlobalMarket()) FStk = market->FindStk(stkId.trimmed(), -1);
    if (!FStk) FStk = GwFindEStk(stkId);
    if (!FStk) FStkId6 = FixWidth(stkId, 6);
}

TAccStk::~TAccStk()
{
    // pending_ counts jobs whose result has not been applied. The worker must drop this address
    // from its index, or a new holding created at the same address would be taken for this one.
    if (pending_ > 0)
        if (TAccStkThread* worker = AccStkThread()) worker->Forget(this);
}

QString TAccStk::StkId() const { return FStk ? FStk->Id : FStkId6.trimmed(); }
QString TAccStk::StkId6() const { return FStk ? FStk->Id6 : FStkId6; }
QString TAccStk::StkName() const { return FStk ? FStk->Name() : FStkId6; }
QString TAccStk::StkId6Name() const { return FStk ? FStk->Id6Name : FStkId6 + FStkId6; }

void TAccStk::Update()
{
    QEL_ASSERT_MAIN_THREAD();
    // Dirty stays set until ApplyResults has taken in the last outstanding job, so calls in
    // between send fresh inputs.
    if (!FAcc || !FStk || !Dirty) return;
    if (TAccStkThread* worker = AccStkThread()) worker->AddAccStk(this);
}

// ---- TAccStks ---------------------------------------------------------------

TAccStk* TAccStks::AddAccStk(std::unique_ptr<TAccStk> accStk, bool /*reload*/)
{
    // The id is read before the move, because accStk is empty afterwards.
    const QString id = accStk->StkId();
    TAccStk* filed = object(add(id, std::move(accStk)));
    // Only the account's own holding keeps the orders' part (an order has room for one).
    if (filed && filed->Acc() && filed->Acc()->AccStks.get() == this) filed->FOwn = true;
    return filed;
}

// ---- TAccOkOdrs -------------------------------------------------------------

// The key written over k, in the room k already has.
static void AccOkKeyInto(TRound round, QStringView ackNo, QString& k)
{
    if (k.size() != 1 + ackNo.size()) k.resize(1 + ackNo.size());
    QChar* out = k.data();
    // The round takes exactly one character, so its value must stay below 10. Round 0 with the
    // number "A0012" gives "0A0012".
    out[0] = QChar(u'0' + int(round));
    std::copy(ackNo.begin(), ackNo.end(), out + 1);
}

// Quantity in trading units: odd-share and emerging orders count shares.
static Currency UnitsOf(const TOdr* odr, int qty)
{
    if (odr->Round() == pFrac || odr->Round() == pEmerging) {
        TStk* stk = odr->Stk();
        // With a unit of 1000, an order for 500 shares counts as 0.5.
        return Currency(qty) / int64_t(stk ? stk->ExUnit() : 1000);
    }
    return Currency(qty);
}

// What the fills of an order add up to; an order without fills has no fill book yet.
static int MatsQty(const TOdr* odr) { return odr->Mats.Made() ? odr->Mats.Made()->TotQty() : 0; }
static Currency MatsPrice(const TOdr* odr) { return odr->Mats.Made() ? odr->Mats.Made()->TotPrice() : Currency(); }

static int64_t ExUnitOf(const TOdr* odr)
{
    TStk* stk = odr->Stk();
    return stk ? stk->ExUnit() : 1000;
}

QString TAccOkOdrs::KeyOf(const TOdr* odr)
{
    QString k;
    AccOkKeyInto(odr->Round(), odr->AckNoView(), k);
    return k;
}

QString TAccOkOdrs::KeyWithin(const TOdr* odr, const QString& keyOK)
{
    // If keyOK already ends in this order's key, that tail is used instead of a newly built text.
    // With keyOK of 12 characters and an ackNo of 5, from is 6: the round digit must stand there
    // and the last five must equal ackNo.
    const QStringView ackNo = odr->AckNoView();
    const qsizetype from = keyOK.size() - 1 - ackNo.size();
    if (from >= 0 && keyOK[from] == QChar(u'0' + int(odr->Round())) && QStringView(keyOK).sliced(from + 1) == ackNo)
        return SharedTail(keyOK, from);
    return KeyOf(odr);
}

void TAccOkOdrs::AddOdr(TOdr* odr) { AddOdr(odr, KeyOf(odr)); }

void TAccOkOdrs::AddOdr(TOdr* odr, const QString& key)
{
    // The key must be the one KeyOf builds, since FindOdr composes the same text to look the order
    // up.
    Insert(key, odr);
    // Before the first OdrsOfStk call there is no index to maintain; that call files the orders
    // already in the list.
    if (byStkMade_) byStk_[odr->StkId6()].append(odr);
    TotOdrQty += UnitsOf(odr, odr->Qty());
    if (ViewShows(odr->Acc())) {
        Services().HoldsView.Get()->SetHoldsDirty();
        // An entry without a job ends the worker's current pass, so holdings queued behind it wait
        // for the next one.
        if (TAccStkThread* worker = AccStkThread()) worker->AddOther();
    }
}

bool TAccOkOdrs::DelOdr(TOdr* odr)
{
    if (!odr || !RemoveOdr(odr)) return false;
    if (byStkMade_) {
        auto it = byStk_.find(odr->StkId6());
        if (it != byStk_.end()) it->removeOne(odr);
    }
    // Taken from the order's Qty as it is now, with the same conversion that AddOdr used.
    TotOdrQty -= UnitsOf(odr, odr->Qty());
    return true;
}

TOdr* TAccOkOdrs::FindOdr(TRound round, QStringView ackNo) const
{
    // A look-up keeps nothing of its key: it is written into a room this
    // thread keeps, not into a new text each time.
    thread_local QString room;
    AccOkKeyInto(round, ackNo, room);
    return FindKey(room);
}

const QList<TOdr*>& TAccOkOdrs::OdrsOfStk(const QString& stkId6) const
{
    // One shared empty list lets a stock without orders be answered by reference, without adding
    // an entry to the index. Callers should not hold the returned reference across AddOdr, which
    // may move the lists.
    static const QList<TOdr*> none;
    if (!byStkMade_) {
        for (qsizetype i = 0; i < Count(); ++i) {
            TOdr* o = GetOdr(i);
            byStk_[o->StkId6()].append(o);
        }
        byStkMade_ = true;
    }
    auto it = byStk_.constFind(stkId6);
    return it == byStk_.cend() ? none : *it;
}

Currency TAccOkOdrs::TotMatCnt() const
{
    Currency sum;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TOdr* o = GetOdr(i);
        // Odd-share and emerging orders add their filled units, other orders count as one once
        // anything is filled. A 500-share odd fill and a three-lot normal fill give 0.5 + 1 = 1.5
        // at a unit of 1000.
        if (o->Round() == pFrac || o->Round() == pEmerging) sum += UnitsOf(o, MatsQty(o));
        else if (MatsQty(o) > 0) sum += Currency(1);
    }
    return sum;
}

Currency TAccOkOdrs::TotMatQty() const
{
    Currency sum;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TOdr* o = GetOdr(i);
        sum += UnitsOf(o, MatsQty(o));
    }
    return sum;
}

Currency TAccOkOdrs::MatPrice(int side) const
{
    Currency sum;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TOdr* o = GetOdr(i);
        // A negative side takes both buys and sells.
        if (side >= 0 && int(o->BS()) != side) continue;
        // Only these two rounds count in lots, so their price sums are multiplied by the shares
        // per lot; the other rounds count in shares already.
        const bool lots = o->Round() == pNormal || o->Round() == pAfter;
        sum += lots ? MatsPrice(o) * ExUnitOf(o) : MatsPrice(o);
    }
    return sum;
}

Currency TAccOkOdrs::TotMatPrice() const { return MatPrice(-1); }
Currency TAccOkOdrs::TotMatPriceB() const { return MatPrice(bsBuy); }
Currency TAccOkOdrs::TotMatPriceS() const { return MatPrice(bsSell); }

Currency TAccOkOdrs::TotOdrPrice() const
{
    Currency sum;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TOdr* o = GetOdr(i);
        const bool lots = o->Round() == pNormal || o->Round() == pAfter;
        sum += o->Price() * (int64_t(o->Qty()) * (lots ? ExUnitOf(o) : 1));
    }
    return sum;
}

// ---- recomputation ----------------------------------------------------------

namespace {

// Adds (sign 1) or takes out (sign -1) one order's part of the figures.
void AddOdrPart(THoldRecs& h, const TAccStkOdrSnap& o, int exUnit, bool cashBuyDealtCounts, int sign)
{
    // An order with nothing filled and nothing working, such as one cancelled in full, has no part
    // in the figures.
    if (o.QtyDealed == 0 && o.QtyLeft == 0) return;
    const bool odd = o.Round == pFrac;
    const int u = (o.Round == pFrac || o.Round == pEmerging) ? 1 : (o.HasStk ? exUnit : 1000);
    const int no = o.TypeNo;
    THoldType r;
    // The type number picks the record that the order's own quantities go to. Type 9 is the one
    // type whose record depends on the side, and 65 is the number of the id "A". Unlisted numbers,
    // including the -1 of an order without a type, are left out.
    switch (no) {
    case 9: r = o.BS == bsBuy ? htBC : htBS; break;
    case 0:
    case 65: r = htC; break;
    case 1:
    case 3:
    case 7: r = htBC; break;
    case 2:
    case 4:
    case 6:
    case 8: r = htBS; break;
    default: return;
    }
    THoldRec& R = h[r];
    // The sign is part of each product, so a second call with the same snapshot and -1 cancels the
    // first exactly. At a unit of 1000, 2 filled and 3 working give d = 2000 and l = 3000.
    const int d = sign * o.QtyDealed * u;
    const int l = sign * o.QtyLeft * u;
    const int open = sign * (o.Qty - o.QtyCanceled - o.QtyDealed) * u;
    const Currency amt = o.MatsTotPrice * int64_t(sign * u);
    if (o.BS == bsSell) {
        if (no == 2 || no == 4 || no == 6 || no == 8 || no == 9) {
            R.TypeDealQty += d;
            R.TypeOpenQty += open;
        } else if (no == 65) {
            // Type 65 nets both sides in one record: a buy adds its fills to TypeDealQty and fills
            // plus working quantity to TypeOpenQty, while a sell takes only its fills out of both.
            R.TypeDealQty -= d;
            R.TypeOpenQty -= d;
        }
        R.SellLeftQty += l;
        R.SellQty += d;
        if (!odd) R.SellLotQty += d;
        R.SellAmt += amt;
        // A sell lowers the current quantity by its working part as well as its fills, so shares
        // already on offer are not counted as available twice.
        if (no == 0) h[htC].CurQty -= l + d;
        else if (no == 1 || no == 3) h[htBC].CurQty -= l + d;
    } else {
        if (no == 1) {
            R.TypeDealQty += d;
        } else if (no == 3 || no == 7 || no == 9) {
            R.TypeDealQty += d;
            R.TypeOpenQty += open;
        } else if (no == 65) {
            R.TypeDealQty += d;
            R.TypeOpenQty += l + d;
        }
        R.BuyLeftQty += l;
        R.BuyQty += d;
        if (!odd) R.BuyLotQty += d;
        R.BuyAmt += amt;
        // These buys draw on the htBS holding, so its current quantity falls by fills and working
        // quantity, although the buy itself is booked under the order's own record.
        if (no == 2 || no == 4) h[htBS].CurQty -= l + d;
        else if (no == 0 && o.Round == pNormal && cashBuyDealtCounts) h[htC].CurQty += d;
    }
}

// QryQty is left out because the parts hold the orders' share only. A figure newly filled by
// AddOdrPart must be added here too, or holdings with kept sums would miss it.
void AddParts(THoldRecs& h, const THoldRecs& parts)
{
    for (int t = 0; t < 3; ++t) {
        THoldRec& R = h[t];
        const THoldRec& P = parts[t];
        R.CurQty += P.CurQty;
        R.BuyLeftQty += P.BuyLeftQty;
        R.SellLeftQty += P.SellLeftQty;
        R.BuyLotQty += P.BuyLotQty;
        R.SellLotQty += P.SellLotQty;
        R.BuyQty += P.BuyQty;
        R.BuyAmt += P.BuyAmt;
        R.SellQty += P.SellQty;
        R.SellAmt += P.SellAmt;
        R.TypeDealQty += P.TypeDealQty;
        R.TypeOpenQty += P.TypeOpenQty;
    }
}

TAccStkOdrSnap SnapOf(const TOdr* o)
{
    TAccStkOdrSnap s;
    s.Round = o->Round();
    s.BS = o->BS();
    s.TypeNo = o->OType() ? o->OType()->No() : -1;
    s.HasStk = o->Stk() != nullptr;
    s.QtyDealed = o->QtyDealed();
    s.QtyLeft = o->QtyLeft();
    s.Qty = o->Qty();
    s.QtyCanceled = o->QtyCanceled();
    // Made() tells whether a fill book exists; without one the price sum keeps its default.
    if (const TOdrMats* mats = o->Mats.Made()) s.MatsTotPrice = mats->TotPrice();
    return s;
}

} // namespace

THoldRecs RecomputeHolds(const TAccStkJob& job)
{
    THoldRecs h;
    for (int t = 0; t < 3; ++t) {
        h[t].QryQty = job.Holds[t].QryQty;
        // The start is the queried quantity, not the previous CurQty, so repeated runs do not pile
        // up. With QryQty 5000 and a cash sell of 1 filled and 2 working lots of 1000, CurQty ends
        // at 2000.
        h[t].CurQty = job.Holds[t].QryQty;
    }
    // The sums already contain the orders' parts, so the order list is not read on this path.
    if (job.Summed) {
        AddParts(h, job.Sums);
        return h;
    }
    const bool cashBuyDealtCounts = job.Edition98 || job.DayTradeAllowed;
    for (const TAccStkOdrSnap& o : job.Odrs) AddOdrPart(h, o, job.ExUnit, cashBuyDealtCounts, 1);
    return h;
}

// Copies on the main thread what the worker reads.
static std::shared_ptr<TAccStkJob> Snapshot(TAccStk* accStk, bool kept)
{
    auto job = std::make_shared<TAccStkJob>();
    job->Target = accStk;
    job->Holds = accStk->Holds;
    TStk* stk = accStk->Stk();
    TAcc* acc = accStk->Acc();
    job->ExUnit = stk ? stk->ExUnit() : 1000;
    auto allows = [](TMarkDayTrade m) { return m == mdY || m == mdX; };
    // Both the stock and the account must allow it; either one missing or marked otherwise means
    // no.
    job->DayTradeAllowed = stk && acc && allows(stk->MarkDayTrade) && allows(acc->MarkDayTrade());
    job->Edition98 = IsEdition98();
    if (kept) {
        job->Summed = true;
        job->Sums = accStk->KeptSums();
    } else if (acc) {
        // Each order is copied by value, so the worker never touches a TOdr that the main thread
        // may change or free.
        for (TOdr* o : acc->OkOdrs->OdrsOfStk(accStk->StkId6())) job->Odrs.push_back(SnapOf(o));
    }
    return job;
}

// The inputs besides the orders that the kept sums depend on. The rules match those in Snapshot
// and must change together with them, or kept and recounted figures would differ.
TAccStk::TParams TAccStk::Params() const
{
    TParams p;
    p.ExUnit = FStk ? FStk->ExUnit() : 1000;
    auto allows = [](TMarkDayTrade m) { return m == mdY || m == mdX; };
    p.CashBuyDealtCounts =
        IsEdition98() || (FStk && FAcc && allows(FStk->MarkDayTrade) && allows(FAcc->MarkDayTrade()));
    return p;
}

void TAccStk::EnsureSums()
{
    const TParams params = Params();
    // Sums made with another unit or cash-buy rule cannot be corrected piece by piece, so a change
    // of either rebuilds them from all the stock's orders.
    if (FSummed && params == FSumParams) return;
    FSums = THoldRecs{};
    FSumParams = params;
    FSummed = true;
    if (!FAcc) return;
    for (TOdr* o : FAcc->OkOdrs->OdrsOfStk(StkId6())) {
        o->HoldShare.Alive = alive_;
        o->HoldShare.Holding = this;
        // The order remembers exactly what was added for it, so Recount can take that out after
        // the order has changed.
        o->HoldShare.Counted = SnapOf(o);
        AddOdrPart(FSums, o->HoldShare.Counted, FSumParams.ExUnit, FSumParams.CashBuyDealtCounts, 1);
    }
}

const THoldRecs& TAccStk::KeptSums()
{
    EnsureSums();
    return FSums;
}

void TAccStk::CountIn(TOdr* odr)
{
    QEL_ASSERT_MAIN_THREAD();
    // Before the first sum there is nothing to add to: EnsureSums will pick the order up from the
    // account's list.
    if (!FOwn || !FSummed || !odr || odr->StkId6() != StkId6()) return;
    odr->HoldShare.Alive = alive_;
    odr->HoldShare.Holding = this;
    odr->HoldShare.Counted = SnapOf(odr);
    AddOdrPart(FSums, odr->HoldShare.Counted, FSumParams.ExUnit, FSumParams.CashBuyDealtCounts, 1);
}

void TAccStk::Recount(TOdr* odr)
{
    QEL_ASSERT_MAIN_THREAD();
    // An order whose share was never counted here has nothing to take out, so it is passed over.
    if (!FSummed || odr->HoldShare.Holding != this) return;
    // The old part goes out with FSumParams, the values it was added with, before the new one
    // comes in. Fills going from 1 to 3 lots of 1000 change the sum by -1000 + 3000.
    AddOdrPart(FSums, odr->HoldShare.Counted, FSumParams.ExUnit, FSumParams.CashBuyDealtCounts, -1);
    odr->HoldShare.Counted = SnapOf(odr);
    AddOdrPart(FSums, odr->HoldShare.Counted, FSumParams.ExUnit, FSumParams.CashBuyDealtCounts, 1);
}

THoldRecs TAccStk::KeptHolds() { return RecomputeHolds(*Snapshot(this, FOwn)); }

// Walks the orders instead of using the kept sums. The const_cast holds because Snapshot calls
// KeptSums, which may rebuild them, only when kept is true.
THoldRecs TAccStk::RecountedHolds() const { return RecomputeHolds(*Snapshot(const_cast<TAccStk*>(this), false)); }

// ---- TAccStkThread ----------------------------------------------------------

TAccStkThread::TAccStkThread()
{
    // Started in the body, when all members are built, because Execute uses them at once.
    thread_ = std::thread([this] { Execute(); });
}

TAccStkThread::~TAccStkThread()
{
    {
        std::lock_guard lock(FLock);
        // Set under the lock so the worker cannot miss it between testing the flag and going to
        // sleep. Jobs still queued are dropped, and the join keeps the members alive until the
        // thread has ended.
        terminated_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void TAccStkThread::AddAccStk(TAccStk* accStk)
{
    QEL_ASSERT_MAIN_THREAD();
    // The copy is made before the lock is taken, so a long order list does not hold up the worker.
    auto job = Snapshot(accStk, accStk->FOwn);
    job->Alive = accStk->alive_;
    std::lock_guard lock(FLock);
    auto queued = queued_.find(accStk);
    if (queued != queued_.end()) {
        // Still waiting: the newer inputs replace the older ones.
        *queued.value() = std::move(*job);
        // pending_ stays as it is, since the replaced job still yields a single result.
        return;
    }
    AccStkList.push_back(Item{job});
    queued_.insert(accStk, job);
    ++accStk->pending_;
}

void TAccStkThread::Forget(TAccStk* accStk)
{
    std::lock_guard lock(FLock);
    // The job itself stays in the list and is computed; ApplyResults discards its result because
    // the holding's alive mark has expired.
    queued_.remove(accStk);
}

void TAccStkThread::AddOther()
{
    std::lock_guard lock(FLock);
    AccStkList.push_back(Item{});
}

void TAccStkThread::Execute()
{
    // Idle priority: holdings never compete with the windows.
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    std::unique_lock lock(FLock);
    while (!terminated_) {
        // Pass takes FLock itself, so it must be free during the call.
        lock.unlock();
        try {
            Pass();
        } catch (const std::exception& e) {
            QelLog(QStringLiteral("TAccStkThread.Execute ") + QString::fromUtf8(e.what()));
        } catch (...) {
            // An exception leaving the thread function would end the program, so both kinds are
            // logged and the loop goes on.
            QelLog(QStringLiteral("TAccStkThread.Execute unknown exception"));
        }
        lock.lock();
        // Adding a job does not wake the worker; it finds new work when this wait runs out. Only
        // the destructor cuts the wait short.
        wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return terminated_; });
    }
}

void TAccStkThread::Pass()
{
    bool delivered = false;
    for (;;) {
        Item item;
        {
            std::lock_guard lock(FLock);
            if (AccStkList.empty() || terminated_) break;
            item = std::move(AccStkList.front());
            AccStkList.pop_front();
            if (!item.job) break; // not a holding: the rest waits for the next pass
            // Once out of the index the job can no longer be replaced, so the worker may read it
            // without the lock.
            queued_.remove(item.job->Target);
            // Raised under the same lock that empties the queue, so Idle never sees an empty list
            // while a job is being computed.
            ++busy_;
        }
        Result result{item.job->Target, item.job->Alive, {}, true};
        try {
            // The job is the worker's own from here: the main thread no longer
            // finds it in queued_.
            result.holds = RecomputeHolds(*item.job);
        } catch (const std::exception& e) {
            QelLog(QStringLiteral("TAccStk.Update e1=") + QString::fromUtf8(e.what()));
            // A failed job is still delivered, because ApplyResults must count pending_ down for
            // it.
            result.ok = false;
        }
        ++recomputed_;
        {
            std::lock_guard lock(FLock);
            results_.push_back(result);
            --busy_;
        }
        delivered = true;
    }
    // One queued call serves all results of the pass and runs in the thread this object belongs
    // to. Without an application object the results wait until ApplyResults is called directly.
    if (delivered && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            this, [this] { ApplyResults(); }, Qt::QueuedConnection);
}

int TAccStkThread::ApplyResults()
{
    QEL_ASSERT_MAIN_THREAD();
    std::vector<Result> done;
    {
        std::lock_guard lock(FLock);
        // Swapping keeps the lock short: the worker can add results while these are applied.
        done.swap(results_);
    }
    for (const Result& r : done) {
        // The target pointer may be read only after this test.
        if (r.alive.expired()) continue; // freed meanwhile
        TAccStk* h = r.target;
        if (r.ok) h->Holds = r.holds;
        // A job queued while an earlier one was being computed makes pending_ 2; the first result
        // then leaves Dirty set, and only the second clears it.
        if (--h->pending_ == 0) h->Dirty = false;
        if (ViewShows(h->Acc())) Services().HoldsView.Get()->SetHoldsDirty();
    }
    return int(done.size());
}

bool TAccStkThread::Idle() const
{
    std::lock_guard lock(FLock);
    // True once the worker has nothing left to compute; results may still be waiting for
    // ApplyResults.
    return AccStkList.empty() && busy_ == 0;
}

static TAccStkThread*& WorkerSlot()
{
    static TAccStkThread* worker = nullptr;
    return worker;
}
TAccStkThread* AccStkThread() { return WorkerSlot(); }
void SetAccStkThread(TAccStkThread* thread) { WorkerSlot() = thread; }

// ---- order groups -----------------------------------------------------------

TGroupAcc* TGroupAccList::AddGroupAcc(std::unique_ptr<TGroupAcc> member)
{
    const QString key = member->Acc()->BranchID + member->Acc()->AccNo;
    return object(add(key, std::move(member)));
}

TGroupAcc* TGroupAccList::FindGroupAcc(const QString& branch, const QString& accNo) const
{
    // Keys have no separator, so a fixed branch length keeps them unambiguous: "12" + "3456" would
    // otherwise match "123" + "456".
    if (branch.size() != 3) return nullptr;
    return findObject(branch + accNo);
}

int TGroupAccList::MaxWeight() const
{
    // Starting at 1 makes that the answer for an empty group too.
    int w = 1;
    for (const auto& it : *this) w = qMax(w, it.obj->Weight());
    return w;
}

TAccGroup::~TAccGroup() = default;

bool TAccGroup::ChkOdrAmtLeftsComplete() const
{
    // One member with an unknown figure makes the whole group incomplete; a group without members
    // counts as complete.
    for (const auto& it : Members)
        if (!it.obj->Acc()->ChkOdrAmtLeftsComplete()) return false;
    return true;
}

TOdrsGroup::TOdrsGroup(TAccGroup* accGroup, bool forChgPrice, Currency price, TBS bs, TRound round, TOType* oType,
                       const QString& stkId, const QString& odrsGroupNo, TDateTime odrTime)
    : KeyedList<TOdr>(false, Duplicates::Accept),
      ForChgPrice(forChgPrice),
      FAccGroup(accGroup),
      FOdrsGroupNo(odrsGroupNo),
      FOdrTime(odrTime),
      FOType(oType),
      FRound(round),
      FBS(bs),
      FBSStr(bs == bsSell ? QStringLiteral("S") : QStringLiteral("B")),
      FPrice(price)
{
    if (TMarket* market = GlobalMarket()) FStk = market->FindStk(stkId.trimmed(), -1);
    if (!FStk) FStkId6 = FixWidth(stkId, 6);
}

QString TOdrsGroup::StkId() const { return FStk ? FStk->Id : FStkId6.trimmed(); }
QString TOdrsGroup::StkId6() const { return FStk ? FStk->Id6 : FStkId6; }
QString TOdrsGroup::StkName() const { return FStk ? FStk->Name() : FStkId6; }
QString TOdrsGroup::StkId6Name() const { return FStk ? FStk->Id6Name : FStkId6 + FStkId6; }

void TOdrsGroup::AddOdr(TOdr* odr)
{
    add(odr->OdrSeqNo(), odr);
    // The ordered quantity grows here only. Update rebuilds the other totals from zero and must be
    // called again whenever a member order changes.
    FQty += odr->Qty();
    Update();
}

void TOdrsGroup::Update()
{
    FQtyCanceled = FQtyLeft = FQtyDealed = 0;
    FCanCancel = false;
    bool anyNew = false, allErr = true, allTimeout = true;
    for (const auto& it : *this) {
        const TOdr* o = it.obj;
        FQtyCanceled += o->QtyCanceled();
        FQtyLeft += o->QtyLeft();
        FQtyDealed += o->QtyDealed();
        if (o->CanCancel()) FCanCancel = true;
        if (o->Status() == osNew) anyNew = true;
        if (o->Status() != osErr && o->Status() != osErrCanForce) allErr = false;
        if (o->Status() != osTimeout) allTimeout = false;
    }
    // The first match wins: any working quantity makes the group osOK, even beside failed orders.
    // With nothing left, a new order comes next, then all failed, then all timed out. One failed
    // order beside one filled in full gives osAllDealed, and with no fills at all the mixed group
    // reads osCanceled.
    if (FQtyLeft > 0) FStatus = osOK;
    else if (anyNew) FStatus = osNew;
    else if (allErr) FStatus = osErr;
    else if (allTimeout) FStatus = osTimeout;
    else if (FQtyLeft == 0) FStatus = FQtyDealed == 0 ? osCanceled : osAllDealed;
}

TOdrsGroup* TOdrsGroups::AddOdrsGroup(std::unique_ptr<TOdrsGroup> group)
{
    // Sorted with duplicates: a new group goes before its equals.
    const QString key = FormatDateTime(QStringLiteral("hhnnss"), group->OdrTime());
    // The key is the time of day as fixed-width text, 09:05:07 becoming "090507", so text order is
    // time order within a day.
    return object(add(key, std::move(group)));
}

static TOdrsGroups*& GroupsSlot()
{
    static TOdrsGroups* groups = nullptr;
    return groups;
}
TOdrsGroups* OdrsGroups() { return GroupsSlot(); }
void SetOdrsGroups(TOdrsGroups* groups) { GroupsSlot() = groups; }

TOdrsGroup* CreateOdrsGroup(TAccGroup* accGroup, bool forChgPrice, Currency price, TBS bs, TRound round, TOType* oType,
                            const QString& stkId, const QString& odrsGroupNo, TDateTime odrTime)
{
    TOdrsGroups* groups = OdrsGroups();
    // Without a list to own it no group is built, so callers must be ready for null.
    if (!groups) return nullptr;
    return groups->AddOdrsGroup(
        std::make_unique<TOdrsGroup>(accGroup, forChgPrice, price, bs, round, oType, stkId, odrsGroupNo, odrTime));
}
